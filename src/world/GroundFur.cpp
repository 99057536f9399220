// The fur shells over one layer and their shaders, drawn while the
// "ground_fur" effect is supported and enabled.
#include "world/Ground.h"

#include "core/Error.h"
#include "gra/Effect.h"
#include "gra/GLContext.h"
#include "gra/Renderer.h"
#include "gra/Shader.h"
#include "os/Path.h"
#include "world/World.h"

namespace Game {

Ground::FurLayer::FurLayer(World* world, Ground* ground_)
{
    attach(ground_, world->GetRenderer());
}

// The renderer was given a plain pointer to this object, so the registration must end before the
// object does.
Ground::FurLayer::~FurLayer()
{
    if (registeredWith != nullptr)
        registeredWith->removeAlphaMesh(this);
}

// Registers at most once, however often it is called: a later call only replaces ground. After a
// null renderer registeredWith stays null, so another call can still register. That lets the
// constructor and setUpFur both come through here.
void Ground::FurLayer::attach(Ground* ground_, Gra::Renderer* renderer)
{
    ground = ground_;
    if (renderer != nullptr && registeredWith == nullptr) {
        renderer->addAlphaMesh(this);
        registeredWith = renderer;
    }
}

void Ground::FurLayer::render()
{
    // These conditions are checked on each draw because registration outlives them: the effect can
    // be disabled, the graphics may not be built, and furLayer may lie past the end of layers.
    if (ground == nullptr || ground->furEffect == nullptr || !ground->furEffect->isEnabled ||
        !ground->furEffect->isSupported || !ground->graphicsBuilt || ground->furLayer >= ground->layers.size())
        return;
    Gra::GLContext& gl = Gra::GL();
    if (gl.UseProgramObjectARB == nullptr || gl.ActiveTextureARB == nullptr)
        return;
    const bool ati = ground->furEffect->usesATIFragmentShader;
    if (ati && gl.BindProgramARB != nullptr) {
        glEnable(GL_TEXT_FRAGMENT_SHADER_ATI);
        gl.BindProgramARB(GL_TEXT_FRAGMENT_SHADER_ATI, ground->furFragmentShader);
    }
    gl.UseProgramObjectARB(ground->furProgram);
    // The fur texture goes on unit 1, and unit 0 is made active again before the layer draws, so
    // later texture binds do not replace the fur.
    gl.ActiveTextureARB(GL_TEXTURE1_ARB);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, ground->furTexture);
    gl.ActiveTextureARB(GL_TEXTURE0_ARB);
    Layer& layer = ground->layers[ground->furLayer];
    // Draws the same layer ten times at rising heights k / 20, from 0.05 for the first shell to
    // 0.5 for the last. Inner shells come first, so outer ones blend over them.
    for (int k = 1; k <= 10; ++k) {
        if (ground->furHeightLocation >= 0)
            gl.Uniform1fARB(ground->furHeightLocation, float(k) / 20.0f);
        Gra::BindVertexArrays(ground->vertexBuffer, ground->texCoordBuffer, ground->normalBuffer);
        layer.render();
        glEnableClientState(GL_COLOR_ARRAY);
        layer.renderEdges();
        glDisableClientState(GL_COLOR_ARRAY);
        gl.BindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
    }
    // From here the state is undone: no array buffer, unit 1 without texturing, unit 0 active and
    // no program, as fixed-function drawing elsewhere would otherwise inherit them.
    gl.BindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
    gl.ActiveTextureARB(GL_TEXTURE1_ARB);
    glDisable(GL_TEXTURE_2D);
    gl.ActiveTextureARB(GL_TEXTURE0_ARB);
    gl.UseProgramObjectARB(0);
    if (ati)
        glDisable(GL_TEXT_FRAGMENT_SHADER_ATI);
}

// An effect that is not registered is an error and throws, while one that is merely unsupported
// returns quietly, before anything is registered with the renderer or any shader is loaded.
void Ground::setUpFur()
{
    furEffect = Gra::Effect::EffectWithID("ground_fur");
    if (furEffect == nullptr)
        throw VT_ERROR("Fur effect has to be set up prior to using ground!");
    if (!furEffect->isSupported)
        return;
    Gra::Renderer* renderer = world->GetRenderer();
    furLayerObject.attach(this, renderer);
    Gra::GLContext& gl = Gra::GL();
    if (gl.UseProgramObjectARB == nullptr || gl.GetUniformLocationARB == nullptr || gl.Uniform1fARB == nullptr)
        return;
    if (furEffect->usesATIFragmentShader) {
        furProgram = renderer->GetGLSLProgram("fur.vert", "")->id;
        OS::Path shaderPath("fur.atifrag");
        furFragmentShader = renderer->GetShader(&shaderPath, GL_TEXT_FRAGMENT_SHADER_ATI)->id;
        if (gl.BindProgramARB != nullptr && gl.ProgramLocalParameter4fARB != nullptr) {
            gl.BindProgramARB(GL_TEXT_FRAGMENT_SHADER_ATI, furFragmentShader);
            gl.ProgramLocalParameter4fARB(GL_TEXT_FRAGMENT_SHADER_ATI, 0, 0.3f, 0, 0, 0);
        }
        // Uniforms are written to the program in use, so it has to be current before the
        // transparency is set below.
        gl.UseProgramObjectARB(furProgram);
    } else {
        furProgram = renderer->GetGLSLProgram("fur.vert", "fur.frag")->id;
        gl.UseProgramObjectARB(furProgram);
        furHeightLocation = gl.GetUniformLocationARB(furProgram, "furHeight");
        if (furHeightLocation >= 0)
            gl.Uniform1fARB(furHeightLocation, 1.0f);
    }
    // A location of -1 means the linked program has no such active uniform, and the write is then
    // skipped. The value set here stays with the program object, so render need not repeat it.
    transparencyLocation = gl.GetUniformLocationARB(furProgram, "transparency");
    if (transparencyLocation >= 0)
        gl.Uniform1fARB(transparencyLocation, 0.3f);
    gl.UseProgramObjectARB(0);
}

} // namespace Game
