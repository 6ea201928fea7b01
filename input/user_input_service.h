// Where the user-input functions find the service they work on.
#pragma once

#include "qarnix/user_input.h"

namespace qarnix {

// The user-input singleton, created on first use.
IVRUserInput* UserInputService();

// The user-input singleton if it exists; never creates it.
IVRUserInput* ExistingUserInput();

}  // namespace qarnix
