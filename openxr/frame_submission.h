// Turning an ended frame's projection layer into a submission to the rendering service: the
// front projection plane of each eye gets the layer's view, the render poses are the head
// poses the views were rendered from. The side planes get nothing (black) until a view
// configuration with four views exists. Quad layers are the session's overlays (quad_overlays.h).
#pragma once
#include <openxr/openxr.h>

namespace qarnix::openxr {

class Session;

// The layer is already validated; XR_ERROR_RUNTIME_FAILURE when the service refuses it.
XrResult SubmitProjectionLayer(Session& session, const XrCompositionLayerProjection& layer, XrTime displayTime);

// A frame without a projection layer (quads alone): the planes show black behind the quads,
// not the last projection, which would no longer follow the head. Rendered from the head's
// pose at the display time, where the quads are placed.
XrResult SubmitBlankFrame(Session& session, XrTime displayTime);

}  // namespace qarnix::openxr
