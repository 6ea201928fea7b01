// The scene the sample application shows: a 6 m room with a floor grid, a coloured wall on
// each side with its compass name on it (north is −Z, where an unturned head looks), and a few
// labelled objects around the viewer, so that every projection plane, and the lens
// distortion, has something recognisable to show.
#pragma once

#include <epoxy/gl.h>

#include "qarnix/qarnix.h"

namespace sample {

// Where the room puts the viewer's eyes: the head pose's position is taken relative to this.
inline constexpr float kRoomEyeHeightMm = 1650.0f;

class RoomScene {
public:
    // Needs the application's GL context current; false when a shader or buffer failed.
    bool Create();
    // Draws into the bound framebuffer (colour and depth), `viewProjection` taking room
    // millimetres to clip space.
    void Draw(const qarnix::Matrix44& viewProjection) const;
    void Destroy();

private:
    GLuint program_ = 0;
    GLuint vertexArray_ = 0;
    GLuint vertexBuffer_ = 0;
    GLuint labels_ = 0;
    GLsizei vertexCount_ = 0;
    GLint viewProjectionLocation_ = -1;
};

}  // namespace sample
