// Umbrella header of the Qarnix runtime API.
#pragma once

#include "qarnix/qarnix_api.h"
#include "qarnix/types.h"
#include "qarnix/logger.h"
#include "qarnix/profiling.h"
#include "qarnix/rendering.h"
#include "qarnix/rendering_types.h"
#include "qarnix/shared_fence.h"
#include "qarnix/sdk.h"
#include "qarnix/settings.h"
#include "qarnix/tracking.h"
#include "qarnix/tracking_setup.h"
#include "qarnix/user_input.h"
#include "qarnix/user_interface.h"
