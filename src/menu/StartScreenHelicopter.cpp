/*
 * Draws one carousel helicopter in two parts: the model is registered with the renderer on its
 * own, while render here adds the reflection and the floor. animate advances the turn and rewrites
 * modelMatrix, which places both the model and the floor, so they move together. Show and Hide
 * must treat the two registrations and the model alike.
 */
#include "menu/StartScreenHelicopter.h"

#include "core/Error.h"
#include "gra/ComplexObject.h"
#include "gra/Effect.h"
#include "gra/GLContext.h"
#include "gra/Renderer.h"
#include "gra/Shader.h"
#include "gra/Texture.h"
#include "os/Path.h"
#include "world/HelicopterDescription.h"

namespace Game {

namespace {

// One value shared by all helicopters and read again in each animate, so a change needs no call to
// the individual objects.
float staticAngle = 0.5f;

void useProgram(unsigned program)
{
    Gra::GL().UseProgramObjectARB(program);
}

} // namespace

void StartScreenHelicopter::SetStaticAngle(float angle)
{
    staticAngle = angle;
}

float StartScreenHelicopter::GetStaticAngle()
{
    return staticAngle;
}

StartScreenHelicopter::StartScreenHelicopter(Gra::Renderer* renderer_, const HelicopterDescription* description_)
    : renderer(renderer_), description(description_)
{
    Res::VTLMFile* file = renderer->GetVTLM(description->mesh);
    // Throws for a model without meshes, so the bounds below always have a
    // first mesh to read.
    model = std::make_unique<Gra::ComplexObject>(file, &modelMatrix, renderer);
    model->Hide();

    mirrorEffect = Gra::Effect::EffectWithID("startup_mirror");
    if (mirrorEffect == nullptr)
        throw VT_ERROR("Mirror effect has to be setup prior to using StartScreenHelicopter");

    heights = Carousel::FirstMeshHeights(*file);
    turn.minY = heights.minY;

    if (mirrorEffect->isSupported) {
        mirrorProgram = renderer->GetGLSLProgram("mirror.vert", "")->id;
        // A uniform is set on the program in use, so the program is bound around the call. The
        // value stays in the program, and render does not send it again.
        useProgram(mirrorProgram);
        const Carousel::MirrorDims dims = Carousel::MirrorDimsFor(heights);
        Gra::GL().Uniform2fARB(Gra::GL().GetUniformLocationARB(mirrorProgram, "modelDims"), dims.halfTop,
                               dims.bottom);
        useProgram(0);
    }

    OS::Path floor("mirror.png");
    mirrorTexture = renderer->GetTexture(&floor)->name;
}

StartScreenHelicopter::~StartScreenHelicopter()
{
    // The model goes first because it points to modelMatrix, which is declared after it and would
    // otherwise be destroyed before it.
    model.reset();
    renderer->removeAnimatedObject(this);
    renderer->removeMesh(this);
}

void StartScreenHelicopter::Show()
{
    renderer->addAnimatedObject(this);
    renderer->addMesh(this);
    model->Show();
}

void StartScreenHelicopter::Hide()
{
    renderer->removeAnimatedObject(this);
    renderer->removeMesh(this);
    model->Hide();
}

void StartScreenHelicopter::SetCircleCenter(const Math::Vector& centre)
{
    circleCentre = centre;
    circleCentre.y -= heights.minY;
}

void StartScreenHelicopter::animate(float seconds)
{
    turn.advance(seconds, staticAngle);
    // Assigned in place, so the model's pointer to the matrix stays valid.
    modelMatrix = turn.modelMatrix();
}

void StartScreenHelicopter::render()
{
    // Saves the fog state alone. Culling, blending and the alpha test are put back by hand below,
    // to back faces, off and on.
    glPushAttrib(GL_FOG_BIT);
    glDisable(GL_FOG);

    if (mirrorEffect->isEnabled && mirrorEffect->isSupported) {
        // Mirrored in the floor's plane y = 0, which turns the faces' winding
        // round.
        glPushMatrix();
        useProgram(mirrorProgram);
        glCullFace(GL_FRONT);
        glScalef(1, -1, 1);
        model->render();
        glCullFace(GL_BACK);
        useProgram(0);
        glPopMatrix();
    }

    // The floor blends with the function the start screen's overlay sets
    // every frame.
    glDisable(GL_ALPHA_TEST);
    glEnable(GL_BLEND);
    // Drawn after the reflection so that it blends over it. The square is 10 by 10 in the model's
    // own coordinates, level with the lowest point of its first mesh.
    glPushMatrix();
    glMultMatrixf(modelMatrix.m);
    glBindTexture(GL_TEXTURE_2D, mirrorTexture);
    const float y = heights.minY;
    glBegin(GL_QUADS);
    glTexCoord2f(1, 1);
    glVertex3f(5, y, 5);
    glTexCoord2f(1, 0);
    glVertex3f(5, y, -5);
    glTexCoord2f(0, 0);
    glVertex3f(-5, y, -5);
    glTexCoord2f(0, 1);
    glVertex3f(-5, y, 5);
    glEnd();
    glPopMatrix();
    glDisable(GL_BLEND);
    glEnable(GL_ALPHA_TEST);
    glColor3f(1, 1, 1);
    glPopAttrib();
}

} // namespace Game
