// The two initialisation functions and the start of the background process.
#pragma once

#include "qarnix/types.h"

namespace qarnix::sdk {

// Initialisation of the library's copy inside the background process
// (handed out by VR_GetGenericInterface under "VR_Init_Background").
EVRInitError VR_InitBackground();

// Starts <SDK>bin/QarnixSystem and waits the start-up pause.
void StartBackgroundProcess();

}  // namespace qarnix::sdk
