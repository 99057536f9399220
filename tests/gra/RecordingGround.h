// A stand-in for the terrain in tests of the frame: the real one is built by
// the world, a library above this one, so these tests give the frame a
// terrain of their own that only records what it is handed and what GL state
// it is drawn in. Only the rendering tests define this type; nothing that
// links the world includes it.
#pragma once

#include <string>
#include <vector>

#include <GL/gl.h>

#include "gra/Renderer.h"

namespace Game {

class Ground : public Gra::GroundDrawing {
public:
    explicit Ground(std::vector<std::string>* log_ = nullptr) : log(log_) {}

    void render(const Math::Vector& eyePosition, float distance) override
    {
        ++calls;
        eye = eyePosition;
        viewDistance = distance;
        depthTest = glIsEnabled(GL_DEPTH_TEST);
        cullFace = glIsEnabled(GL_CULL_FACE);
        alphaTest = glIsEnabled(GL_ALPHA_TEST);
        blend = glIsEnabled(GL_BLEND);
        fog = glIsEnabled(GL_FOG);
        arrays = glIsEnabled(GL_VERTEX_ARRAY) && glIsEnabled(GL_TEXTURE_COORD_ARRAY) && glIsEnabled(GL_NORMAL_ARRAY);
        glGetIntegerv(GL_ALPHA_TEST_FUNC, &alphaFunction);
        glGetFloatv(GL_ALPHA_TEST_REF, &alphaReference);
        glGetFloatv(GL_MODELVIEW_MATRIX, modelview);
        if (log != nullptr)
            log->push_back("ground");
        if (paint) {
            // A white square 4 units in front of the eye, facing it.
            glDisable(GL_TEXTURE_2D);
            glColor3f(1, 1, 1);
            glBegin(GL_QUADS);
            glVertex3f(eye.x - 1, eye.y - 1, eye.z - 4);
            glVertex3f(eye.x + 1, eye.y - 1, eye.z - 4);
            glVertex3f(eye.x + 1, eye.y + 1, eye.z - 4);
            glVertex3f(eye.x - 1, eye.y + 1, eye.z - 4);
            glEnd();
            glEnable(GL_TEXTURE_2D);
        }
    }

    std::vector<std::string>* log;
    bool paint = false;
    int calls = 0;
    Math::Vector eye{-1, -1, -1, -1};
    float viewDistance = -1;
    bool depthTest = false, cullFace = false, alphaTest = false, blend = true, fog = false, arrays = false;
    GLint alphaFunction = 0;
    GLfloat alphaReference = 0;
    GLfloat modelview[16] = {};
};

} // namespace Game
