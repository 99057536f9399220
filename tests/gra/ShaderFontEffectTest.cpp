// Shaders, programs, fonts and effects against the real driver: compile
// failures and their log, the program cache and shared shader objects, the
// installed shader files, the font cache, and the effect registry with its
// preference.
#include <gtest/gtest.h>

#include <string>
#include <unistd.h>

#include <FTGL/ftgl.h>

#include "support/GlCapture.h"
#include "support/GlWindow.h"
#include "core/Error.h"
#include "gra/Effect.h"
#include "gra/GLContext.h"
#include "gra/Shader.h"
#include "os/Path.h"
#include "os/UserDefaults.h"
#include "support/TempDir.h"

namespace {

// Checks shader loading, the renderer's caches and the effect registry in a live GL context. Tests
// that need a renderer call CleanRenderer() first and then work on the caches it exposes. The
// cache tests repeat a request and compare pointers, then look into the maps to see which key an
// entry has and that a failed request left none. Expected failures are recognised by parts of the
// text of a thrown Error. Effects live in a static registry and keep their choice in the user
// defaults, so the effect tests use ids of their own that begin with test_.
bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// glGetError hands out and clears one recorded error per call, and several may be pending, so the
// loop runs until none is left. Otherwise an expected error would show up in a later check. Needs
// a current context.
void drainGLErrors()
{
    while (glGetError() != GL_NO_ERROR) {
    }
}

TEST(ShaderSource, EveryLineEndsWithALineFeed)
{
    TestSupport::TempDir dir;
    // The last line has no line feed in the file, so one is added: 15 characters become 16.
    EXPECT_EQ(Gra::ReadShaderSource(dir.write("a.vert", "void main()\n{\n}").c_str()), "void main()\n{\n}\n");
    // The blank line survives, and a file that already ends with a line feed gets no second one.
    EXPECT_EQ(Gra::ReadShaderSource(dir.write("b.vert", "x\n\ny\n").c_str()), "x\n\ny\n");
    // An empty file has no lines, so not even a lone line feed comes back.
    EXPECT_EQ(Gra::ReadShaderSource(dir.write("c.vert", "").c_str()), "");
}

TEST(GLSLShader, CompileFailurePrintsTheLogAndThrowsWithIt)
{
    TestSupport::CleanRenderer();
    TestSupport::TempDir dir;
    // The undeclared name makes the compiler reject the shader.
    const std::string file = dir.write("broken.vert", "void main()\n{\n    gl_Position = undefinedThing;\n}");
    ::testing::internal::CaptureStdout();
    std::string message;
    try {
        Gra::GLSLShader shader(file.c_str(), GL_VERTEX_SHADER_ARB);
        // FAIL() would return from the test here and leave standard output captured. ADD_FAILURE()
        // goes on to the call that ends the capture.
        ADD_FAILURE() << "a broken shader compiled";
    } catch (const Error& e) {
        message = e.what();
    }
    const std::string printed = ::testing::internal::GetCapturedStdout();
    EXPECT_TRUE(contains(message, "Shader did not compile: ")) << message;
    EXPECT_TRUE(contains(message, "Loading GLSL shader file " + file)) << message;
    EXPECT_TRUE(contains(printed, "info log has length ")) << printed;
    EXPECT_TRUE(contains(printed, " and contents: \"")) << printed;
    // The log the driver wrote is the one thrown, and it is in the message.
    const std::size_t open = printed.find('"');
    // Searching from the end keeps quotation marks inside the log as part of it.
    const std::size_t close = printed.rfind('"');
    // Equal positions mean one quotation mark or none. The length computed next would then wrap
    // around, so the test has to stop here.
    ASSERT_NE(open, close);
    const std::string log = printed.substr(open + 1, close - open - 1);
    // An empty log would be found in any message and make the next check pass without proving
    // anything.
    EXPECT_FALSE(log.empty());
    EXPECT_TRUE(contains(message, log)) << message;
    // The text "info log has length " is 20 characters long, so the number starts at index 20 and
    // ends at the next blank. With "57 and contents" that blank is at 22, and two characters are
    // taken.
    const std::string length = printed.substr(20, printed.find(' ', 20) - 20);
    // The printed length counts the text alone, without the terminating zero that GL includes in
    // the log length it reports.
    EXPECT_EQ(std::stoul(length), log.size()) << printed;
}

TEST(GLSLShader, MissingFileNamesItInTheContext)
{
    TestSupport::CleanRenderer();
    try {
        Gra::GLSLShader shader("no-such-mirror.vert", GL_VERTEX_SHADER_ARB);
        FAIL();
    } catch (const Error& e) {
        // The cause and the file being loaded are both in the one message.
        EXPECT_TRUE(contains(e.what(), "Kann Shader-Datei nicht oeffnen!")) << e.what();
        EXPECT_TRUE(contains(e.what(), "Loading GLSL shader file no-such-mirror.vert")) << e.what();
    }
}

TEST(ProgramCache, MirrorProgramHasAVertexShaderOnlyAndItsUniform)
{
    Gra::Renderer& renderer = TestSupport::CleanRenderer();
    // An empty fragment name stands for no fragment shader; the program is linked from the vertex
    // shader alone.
    Gra::GLSLProgram* mirror = renderer.GetGLSLProgram("mirror.vert", "");
    ASSERT_NE(mirror, nullptr);
    EXPECT_NE(mirror->id, 0u);
    ASSERT_NE(mirror->vertexShader, nullptr);
    EXPECT_EQ(mirror->fragmentShader, nullptr);
    // The key is the vertex name, a line feed and the fragment name, so an empty fragment name
    // leaves the line feed at the end.
    EXPECT_EQ(renderer.glslPrograms.count("mirror.vert\n"), 1u);
    EXPECT_EQ(renderer.GetGLSLProgram("mirror.vert", ""), mirror);
    // GL gives -1 for a uniform the linked program does not use, so modelDims must really take
    // part in the shader.
    EXPECT_NE(Gra::GL().GetUniformLocationARB(mirror->id, "modelDims"), -1);
    EXPECT_EQ(renderer.GetGLSLShader("mirror.vert", GL_FRAGMENT_SHADER_ARB), mirror->vertexShader)
        << "the shader cache is keyed by the file name alone";

    // Another fragment name makes another key and so a new program, though its vertex shader comes
    // from the shader cache.
    Gra::GLSLProgram* withFragment = renderer.GetGLSLProgram("mirror.vert", "fur.frag");
    EXPECT_NE(withFragment, mirror);
    EXPECT_EQ(withFragment->vertexShader, mirror->vertexShader) << "shader objects are shared";
    ASSERT_NE(withFragment->fragmentShader, nullptr);

    Gra::GLSLProgram* fur = renderer.GetGLSLProgram("fur.vert", "fur.frag");
    EXPECT_EQ(fur->fragmentShader, withFragment->fragmentShader);

    try {
        renderer.GetGLSLProgram("", "");
        FAIL();
    } catch (const Error& e) {
        EXPECT_TRUE(contains(e.what(), "NULL for both vertex and fragment shader")) << e.what();
    }
    // Two empty names would make the key "\n"; the refused request must not leave an entry under
    // it.
    EXPECT_EQ(renderer.glslPrograms.count("\n"), 0u);
    EXPECT_THROW(renderer.GetGLSLShader("", GL_VERTEX_SHADER_ARB), Error);
}

TEST(ProgramCache, MirrorShaderDarkensTheCopyAwayFromTheFloor)
{
    Gra::Renderer& renderer = TestSupport::CleanRenderer();
    const Gra::GLContext& gl = Gra::GL();
    Gra::GLSLProgram* mirror = renderer.GetGLSLProgram("mirror.vert", "");
    TestSupport::enterWindowPixels(renderer.width, renderer.height);
    // Without a texture the pixel shows just the colour computed at the vertices.
    glDisable(GL_TEXTURE_2D);
    gl.UseProgramObjectARB(mirror->id);
    // The floor at y = 0, half the model's height 100 pixels above it.
    gl.Uniform2fARB(gl.GetUniformLocationARB(mirror->id, "modelDims"), 100, 0);
    glColor3f(1, 1, 1);
    // Shading is per vertex: rows of vertices at 0, 100 and 200.
    glBegin(GL_QUAD_STRIP);
    // Two vertices per row and three rows give two quads, 50 wide and 200 high, with the colour
    // interpolated between rows.
    for (float y : {0.0f, 100.0f, 200.0f}) {
        glVertex2f(0, y);
        glVertex2f(50, y);
    }
    glEnd();
    // Program 0 returns to the fixed pipeline; otherwise later drawing would still run through the
    // mirror shader.
    gl.UseProgramObjectARB(0);
    glEnable(GL_TEXTURE_2D);
    TestSupport::leaveWindowPixels();

    TestSupport::Pixel nearFloor = TestSupport::backBufferPixel(25, 1);
    // Row 150 lies halfway between the vertex rows at 100 and 200, so it shows a blend of their
    // two shades.
    TestSupport::Pixel far = TestSupport::backBufferPixel(25, 150);
    // x = 100 is to the right of the strip, which ends at 50, so this pixel must still be black.
    TestSupport::Pixel outside = TestSupport::backBufferPixel(100, 100);
    EXPECT_NEAR(nearFloor.r, 140, 8);
    EXPECT_NEAR(far.r, 31, 4);
    EXPECT_EQ(outside.r, 0);
    TestSupport::keepPictureIfFailed(renderer.width, renderer.height);
}

TEST(ProgramCache, AssemblyShaderIsCachedByPathWhateverTheTarget)
{
    Gra::Renderer& renderer = TestSupport::CleanRenderer();
    OS::Path path("fur.atifrag");
    Gra::AssemblyShader* first = renderer.GetShader(&path, GL_TEXT_FRAGMENT_SHADER_ATI);
    drainGLErrors(); // this driver has no ATI text fragment shaders
    OS::Path again("fur.atifrag");
    // A different Path object with equal text finds the same entry, and the other target is
    // ignored once the path is cached.
    EXPECT_EQ(renderer.GetShader(&again, GL_FRAGMENT_PROGRAM_ARB), first);
    EXPECT_NE(first->id, 0u);
    OS::Path missing("no-such.atifrag");
    try {
        renderer.GetShader(&missing, GL_TEXT_FRAGMENT_SHADER_ATI);
        FAIL();
    } catch (const Error& e) {
        EXPECT_TRUE(contains(e.what(), "Kann Shader-Datei nicht oeffnen!")) << e.what();
        EXPECT_TRUE(contains(e.what(), "Loading shader file ")) << e.what();
    }
    drainGLErrors();
    EXPECT_EQ(renderer.shaders.count(missing), 0u);
    EXPECT_THROW(renderer.GetShader(nullptr, GL_TEXT_FRAGMENT_SHADER_ATI), Error);
}

TEST(FontCache, OneFontPerSizeFromTheInstalledFile)
{
    Gra::Renderer& renderer = TestSupport::CleanRenderer();
    FTGLTextureFont* large = renderer.GetFont(30);
    ASSERT_NE(large, nullptr);
    EXPECT_EQ(renderer.GetFont(30), large);
    FTGLTextureFont* small = renderer.GetFont(15);
    EXPECT_NE(small, large);
    // Checking the size as well as the pointers shows that each font was really set to the size it
    // was asked for.
    EXPECT_EQ(large->FaceSize(), 30u);
    EXPECT_GT(large->Advance("Vortelia"), small->Advance("Vortelia"));
}

TEST(FontCache, MissingFontFileThrowsAndCachesNothing)
{
    Gra::Renderer& renderer = TestSupport::CleanRenderer();
    char here[4096];
    // Without the old directory there would be no way back, so the test stops before it leaves.
    ASSERT_NE(getcwd(here, sizeof here), nullptr);
    TestSupport::TempDir empty;
    // The font file is looked up from the working directory, so an empty one makes it missing.
    ASSERT_EQ(chdir(empty.path().c_str()), 0);
    try {
        // The size must not be cached yet, as a cached font would be returned without opening the
        // file. The other font test uses 30 and 15.
        renderer.GetFont(47);
        // Not FAIL(), which would return before the working directory is restored.
        ADD_FAILURE();
    } catch (const Error& e) {
        EXPECT_TRUE(contains(e.what(), "Could not open font")) << e.what();
    }
    EXPECT_EQ(chdir(here), 0);
    EXPECT_EQ(renderer.fonts.count(47), 0u);
    EXPECT_NE(renderer.GetFont(47), nullptr) << "a later request tries again";
}

TEST(Effects, RegistryKeepsTheFirstEffectOfAnId)
{
    TestSupport::CleanRenderer();
    Gra::Effect* first = Gra::Effect::EffectWithID("test_registry", L"First", false);
    // For a known id the new name and default are ignored.
    EXPECT_EQ(Gra::Effect::EffectWithID("test_registry", L"Second", true), first);
    EXPECT_EQ(first->name, L"First");
    EXPECT_EQ(Gra::Effect::EffectWithID("test_registry"), first);
    // Asking by id alone looks up and does not create, so an unknown id gives null.
    EXPECT_EQ(Gra::Effect::EffectWithID("test_never_made"), nullptr);
    EXPECT_EQ(Gra::Effect::GetAllEffects().at("test_registry"), first);
}

TEST(Effects, EnablingFollowsSupportAndTheStoredChoice)
{
    TestSupport::CleanRenderer();
    OS::UserDefaults* defaults = OS::UserDefaults::StandardDefaults();
    // Stored before the effect exists, because the choice is read when the effect is first made.
    // The key is "Effect_", the id and "_enabled".
    defaults->SetBoolForKey(true, "Effect_test_stored_enabled");

    Gra::Effect* stored = Gra::Effect::EffectWithID("test_stored", L"Stored", false);
    EXPECT_TRUE(stored->isEnabled) << "the stored choice wins over the default";
    EXPECT_TRUE(stored->isSupported);
    // The override changes support alone and leaves the enabled flag as it was.
    stored->OverrideIsSupported(false);
    EXPECT_TRUE(stored->isEnabled) << "enabled and unsupported at once";
    stored->SetIsEnabled(false);
    EXPECT_TRUE(stored->isEnabled) << "an unsupported effect does not change";
    EXPECT_TRUE(defaults->GetBoolForKey("Effect_test_stored_enabled"));

    Gra::Effect* fresh = Gra::Effect::EffectWithID("test_fresh", L"Fresh", false);
    EXPECT_FALSE(fresh->isEnabled);
    EXPECT_TRUE(defaults->HasValueForKey("Effect_test_fresh_enabled")) << "the default is written";
    fresh->SetIsEnabled(true);
    EXPECT_TRUE(fresh->isEnabled);
    EXPECT_TRUE(defaults->GetBoolForKey("Effect_test_fresh_enabled"));
    // 6 names no known requirement and counts as none, so the effect stays supported.
    fresh->SetRequires(static_cast<Gra::Effect::Requirement>(6));
    EXPECT_TRUE(fresh->isSupported);
}

TEST(Effects, RequirementsFollowTheCurrentDriver)
{
    TestSupport::CleanRenderer();
    Gra::Effect* mirror = Gra::Effect::EffectWithID("test_mirror", L"Mirror", false);
    mirror->SetRequires(Gra::Effect::GLSLVertexShader);
    // SetRequires() works out isSupported at once, from the extensions of the running driver.
    EXPECT_EQ(mirror->isSupported, Gra::Effect::GLSLVertexShaderSupported());
    EXPECT_EQ(Gra::Effect::GLSLVertexShaderSupported(),
              Gra::Renderer::extensionSupported("GL_ARB_shading_language_100")
                  && Gra::Renderer::extensionSupported("GL_ARB_shader_objects")
                  && Gra::Renderer::extensionSupported("GL_ARB_vertex_shader"));
    // The renderer does not open without this extension, so it must be found here.
    EXPECT_TRUE(Gra::Renderer::extensionSupported("GL_ARB_vertex_buffer_object"));

    Gra::Effect* ati = Gra::Effect::EffectWithID("test_ati", L"ATI", false);
    // Asked at run time, so the test holds on drivers with and without the extension.
    const bool hasATI = Gra::Renderer::extensionSupported("GL_ATI_text_fragment_shader");
    ati->SetRequires(Gra::Effect::ATIFragmentProgram);
    EXPECT_EQ(ati->isSupported, hasATI);
    ati->OverrideIsSupported(true);
    // Setting a requirement works out support afresh and discards the override made just before.
    ati->SetRequires(Gra::Effect::VertexProgram);
    EXPECT_EQ(ati->isSupported, Gra::Renderer::extensionSupported("GL_ARB_vertex_program"));
}

} // namespace
