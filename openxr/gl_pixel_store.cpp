// Saving and restoring the pixel store state.
#include "openxr/gl_pixel_store.h"

namespace qarnix::openxr {

namespace {

// Index 0 of each list is the alignment, which the constructor sets to 1; the other entries are
// set to 0, so the rows are tightly packed from the first pixel.
constexpr GLenum kPackStates[] = {GL_PACK_ALIGNMENT, GL_PACK_ROW_LENGTH, GL_PACK_SKIP_ROWS, GL_PACK_SKIP_PIXELS};
constexpr GLenum kUnpackStates[] = {GL_UNPACK_ALIGNMENT, GL_UNPACK_ROW_LENGTH, GL_UNPACK_SKIP_ROWS,
                                    GL_UNPACK_SKIP_PIXELS};

}  // namespace

PixelStoreReset::PixelStoreReset(Direction direction) : pack_(direction == Direction::Pack) {
    const GLenum* states = pack_ ? kPackStates : kUnpackStates;
    const GLenum target = pack_ ? GL_PIXEL_PACK_BUFFER : GL_PIXEL_UNPACK_BUFFER;
    // While a pixel buffer is bound, client pointers are read as offsets into it, so the binding
    // is saved and unbound for the scope.
    glGetIntegerv(pack_ ? GL_PIXEL_PACK_BUFFER_BINDING : GL_PIXEL_UNPACK_BUFFER_BINDING, &buffer_);
    glBindBuffer(target, 0);
    for (int i = 0; i < kStates; ++i) {
        glGetIntegerv(states[i], &values_[i]);
        glPixelStorei(states[i], i == 0 ? 1 : 0);
    }
}

PixelStoreReset::~PixelStoreReset() {
    const GLenum* states = pack_ ? kPackStates : kUnpackStates;
    // The saved values go back in the same order, then the saved buffer is bound again.
    for (int i = 0; i < kStates; ++i) glPixelStorei(states[i], values_[i]);
    glBindBuffer(pack_ ? GL_PIXEL_PACK_BUFFER : GL_PIXEL_UNPACK_BUFFER, static_cast<GLuint>(buffer_));
}

}  // namespace qarnix::openxr
