// IVRSharedFence: a timeline the application and the runtime raise to hand textures over.
#pragma once

#include <cstdint>

namespace qarnix {

// A timeline shared by the application and the runtime: a 64-bit value that only grows.
//
// How an OpenGL client uses it (the client and the runtime share the process):
//   uint32_t id; rendering->CreateSharedFence(&id);          // once
//   each frame:
//     IVRSharedFence* fence; uint64_t value;
//     rendering->GetSharedFence(id, &fence, &value);  // returns once the runtime has finished
//                                                     // reading the textures of the previous frame
//     ... render the eye textures with the application's own context ...
//     fence->Signal(value);                           // on the rendering thread, context current
//     ClientTexture t{...}; t.sharedFenceId = id;      // on every texture of the submission
//     rendering->Submit(submission);                  // the copy waits for `value`, then the
//                                                     // runtime raises the timeline past it
// The handle stays valid until DestroySharedFence or Shutdown.
class IVRSharedFence {
public:
    // Raises the timeline to `value` once the GL commands issued so far by the calling thread's
    // current context have executed. With an EGL context on the runtime's display this is a GPU
    // sync point; with any other context the call waits for that context's work (glFinish) first;
    // with no context current the value is reached at once.
    virtual bool Signal(uint64_t value) = 0;
    virtual uint64_t CompletedValue() = 0;

protected:
    ~IVRSharedFence() = default;
};

}  // namespace qarnix
