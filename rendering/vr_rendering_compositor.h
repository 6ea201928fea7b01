// VRRenderingCompositor: the base of the compositor family (rendering/compositor/). The
// rendering service creates a compositor (the choice in compositor_choice.h), hands it the
// frame resources and the distortion mesh buffers, writes its frame flags, and drives it
// from Present.
#pragma once

#include "rendering/compositor/vr_rendering_compositor.h"
