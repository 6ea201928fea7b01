// Where the user-input functions find the service they work on.
#include "input/user_input_service.h"

#include "qarnix/sdk.h"
#include "sdk/sdk_state.h"

namespace qarnix {

IVRUserInput* UserInputService() { return VRUserInput(); }

IVRUserInput* ExistingUserInput() {
    return static_cast<IVRUserInput*>(sdk::ServiceSlot(ComponentType_UserInput).load());
}

}  // namespace qarnix
