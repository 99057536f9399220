// Rules of the rendering core that need no window: the extension-token test,
// the effects' requirements, the model cache's reader choice and the texture
// level count.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "gra/Effect.h"
#include "gra/Renderer.h"
#include "gra/Texture.h"

namespace {

// Checks pure rules of the renderer, effects and textures against tables of cases, with no window
// or GL context. Each table row is a small struct that GoogleTest hands to a parameterised test
// through GetParam(), and the stream operator beside the struct describes the row when a test
// fails. Drivers are described by plain extension strings, so combinations the present machine
// lacks can be tried too. A new case is normally just a new row in the matching table.
struct ExtensionCase {
    const char* name;
    const char* extensions;
    bool expected;
};

// GoogleTest finds this operator because it is in the namespace of the type. Rows may hold null
// pointers, and streaming a null C string is undefined, so both are replaced by a readable word.
std::ostream& operator<<(std::ostream& out, const ExtensionCase& c)
{
    return out << '"' << (c.name ? c.name : "(null)") << "\" in \"" << (c.extensions ? c.extensions : "(null)")
               << '"';
}

class ExtensionToken : public ::testing::TestWithParam<ExtensionCase> {};

TEST_P(ExtensionToken, IsFoundOnlyAsAWholeToken)
{
    const ExtensionCase& c = GetParam();
    // The message needs the same guard against null as the stream operator, because it is built
    // from the raw pointers.
    EXPECT_EQ(Gra::Renderer::extensionSupported(c.name, c.extensions), c.expected)
        << "name \"" << (c.name ? c.name : "(null)") << "\" in \"" << (c.extensions ? c.extensions : "(null)")
        << "\"";
}

// A name counts when it is bounded on both sides by a blank or an end of the text. In "GL_A_long
// GL_A" the match at 0 is followed by an underscore, but the one at 10 ends the text, so the
// result is true. Null or empty input on either side gives false.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExtensionToken,
    ::testing::Values(ExtensionCase{"GL_A", "GL_A", true}, ExtensionCase{"GL_A", "GL_B GL_A", true},
                      ExtensionCase{"GL_A", "GL_A GL_B", true}, ExtensionCase{"GL_A", "GL_B GL_A GL_C", true},
                      // the first occurrence is a longer name, the second counts
                      ExtensionCase{"GL_A", "GL_A_long GL_A", true},
                      ExtensionCase{"GL_A", "GL_A_long", false},
                      // preceded by another letter
                      ExtensionCase{"GL_A", "XGL_A", false}, ExtensionCase{"GL_A", "GL_B XGL_A GL_C", false},
                      ExtensionCase{"GL_A", "GL_AB GL_XGL_A", false}, ExtensionCase{"GL_A", "", false},
                      ExtensionCase{"GL_A", nullptr, false}, ExtensionCase{"", "GL_A", false},
                      ExtensionCase{"", "", false}, ExtensionCase{nullptr, "GL_A", false},
                      // two names joined by a blank never count
                      ExtensionCase{"GL_A GL_B", "GL_A GL_B", false}, ExtensionCase{"GL_A ", "GL_A ", false},
                      ExtensionCase{"GL_ARB_vertex_buffer_object", "GL_ARB_vertex_buffer_object_ext GL_ARB_x",
                                    false}));

TEST(ExtensionSupported, RefusesMalformedNamesWithoutAContext)
{
    // No window exists in this process: these must not ask GL at all.
    EXPECT_FALSE(Gra::Renderer::extensionSupported(""));
    // A name with a blank inside cannot be a single token, so the answer does not depend on the
    // driver's list.
    EXPECT_FALSE(Gra::Renderer::extensionSupported("GL_ARB_a GL_ARB_b"));
    EXPECT_FALSE(Gra::Renderer::extensionSupported(nullptr));
}

// A driver described by its extension string.
Gra::Effect::ExtensionTest driver(const std::string& extensions)
{
    // The string is captured by value because the returned function outlives the parameter; a
    // reference would dangle by the time RequirementMet() calls it.
    return [extensions](const char* name) { return Gra::Renderer::extensionSupported(name, extensions.c_str()); };
}

// The requirement is a plain int so that rows can hold values outside the enumeration, such as 6
// and 42.
struct RequirementCase {
    int requirement;
    const char* extensions;
    bool met;
};

// There is no guard against null here, so every row must give a string, if only an empty one.
std::ostream& operator<<(std::ostream& out, const RequirementCase& c)
{
    return out << c.requirement << " with \"" << c.extensions << '"';
}

class EffectRequirement : public ::testing::TestWithParam<RequirementCase> {};

TEST_P(EffectRequirement, IsMetExactlyByItsExtensions)
{
    const RequirementCase& c = GetParam();
    // The driver is passed in as a function, so the rule is tested without asking GL.
    EXPECT_EQ(Gra::Effect::RequirementMet(c.requirement, driver(c.extensions)), c.met)
        << "requirement " << c.requirement << " with \"" << c.extensions << "\"";
}

// The complete set for both GLSL requirements. The rows expected to fail leave out one or more of
// these names.
const char* const glsl = "GL_ARB_shading_language_100 GL_ARB_shader_objects GL_ARB_vertex_shader GL_ARB_fragment_shader";

// The three failing rows for GLSLVertexShader lack the vertex shader, the language and the shader
// objects in turn, which shows that each is needed. GLSLFragmentShader fails without the fragment
// shader extension even when the vertex one is there. AnyFragmentProgram is met by either the ARB
// or the ATI extension alone.
INSTANTIATE_TEST_SUITE_P(
    Cases, EffectRequirement,
    ::testing::Values(
        RequirementCase{Gra::Effect::VertexProgram, "GL_ARB_vertex_program", true},
        RequirementCase{Gra::Effect::VertexProgram, "GL_ARB_vertex_program_x", false},
        RequirementCase{Gra::Effect::ARBFragmentProgram, "GL_ARB_fragment_program", true},
        RequirementCase{Gra::Effect::ARBFragmentProgram, "GL_ATI_text_fragment_shader", false},
        RequirementCase{Gra::Effect::ATIFragmentProgram, "GL_ATI_text_fragment_shader", true},
        RequirementCase{Gra::Effect::ATIFragmentProgram, "GL_ARB_fragment_program", false},
        RequirementCase{Gra::Effect::AnyFragmentProgram, "GL_ATI_text_fragment_shader", true},
        RequirementCase{Gra::Effect::AnyFragmentProgram, "GL_ARB_fragment_program", true},
        RequirementCase{Gra::Effect::AnyFragmentProgram, "GL_ARB_vertex_program", false},
        RequirementCase{Gra::Effect::GLSLVertexShader, glsl, true},
        RequirementCase{Gra::Effect::GLSLVertexShader,
                        "GL_ARB_shading_language_100 GL_ARB_shader_objects GL_ARB_fragment_shader", false},
        RequirementCase{Gra::Effect::GLSLVertexShader,
                        "GL_ARB_shader_objects GL_ARB_vertex_shader GL_ARB_fragment_shader", false},
        RequirementCase{Gra::Effect::GLSLVertexShader,
                        "GL_ARB_shading_language_100 GL_ARB_vertex_shader", false},
        RequirementCase{Gra::Effect::GLSLFragmentShader, glsl, true},
        RequirementCase{Gra::Effect::GLSLFragmentShader,
                        "GL_ARB_shading_language_100 GL_ARB_shader_objects GL_ARB_vertex_shader", false},
        // unknown requirements are no requirement at all
        RequirementCase{6, "", true}, RequirementCase{42, "", true}));

// A plain test can share the suite name with the table above, because the parameterised tests are
// registered under the prefix Cases/. The four checks cover each combination of the two fragment
// extensions; the ATI path is chosen in just one of them.
TEST(EffectRequirement, AtiPathOnlyWithoutTheArbFragmentProgram)
{
    EXPECT_TRUE(Gra::Effect::PrefersATIFragmentShader(driver("GL_ATI_text_fragment_shader")));
    EXPECT_FALSE(Gra::Effect::PrefersATIFragmentShader(driver("GL_ATI_text_fragment_shader GL_ARB_fragment_program")));
    EXPECT_FALSE(Gra::Effect::PrefersATIFragmentShader(driver("GL_ARB_fragment_program")));
    EXPECT_FALSE(Gra::Effect::PrefersATIFragmentShader(driver("")));
}

struct ModelNameCase {
    const char* path;
    bool xml;
};

// The path alone identifies the row; the expected answer appears in the failed comparison anyway.
std::ostream& operator<<(std::ostream& out, const ModelNameCase& c)
{
    return out << c.path;
}

class ModelReaderChoice : public ::testing::TestWithParam<ModelNameCase> {};

TEST_P(ModelReaderChoice, FollowsTheTextFromTheLastDot)
{
    // The path is also streamed into the message, so a failure names the file name that was judged
    // wrongly.
    EXPECT_EQ(Gra::Renderer::IsXMLModelName(GetParam().path), GetParam().xml) << GetParam().path;
}

// The text from the last dot to the end must be exactly .vtlmprep or .xml, in lower case. For
// "/r/h.xml/model" the last dot is in the directory, which leaves ".xml/model" and no match.
// "model.vtlmprep.bak" is judged by ".bak", and a bare ".xml" counts although nothing stands
// before the dot.
INSTANTIATE_TEST_SUITE_P(Cases, ModelReaderChoice,
                         ::testing::Values(ModelNameCase{"/r/h/model.vtlmprep", true},
                                           ModelNameCase{"/r/h/model.xml", true},
                                           ModelNameCase{"/r/h/model.vtlm", false},
                                           ModelNameCase{"/r/h/model.XML", false},
                                           ModelNameCase{"/r/h/model.vtlmprep.bak", false},
                                           ModelNameCase{"/r/h/model", false},
                                           ModelNameCase{"/r/h.xml/model", false},
                                           ModelNameCase{"/r/h.d/model", false},
                                           ModelNameCase{"/r/h/.xml", true},
                                           ModelNameCase{"/r/h/model.xmlx", false}));

// The sides are in texels, and levels includes the full-size image, so a 1x1 texture has one
// level.
struct LevelCase {
    unsigned width, height, levels;
};

std::ostream& operator<<(std::ostream& out, const LevelCase& c)
{
    return out << c.width << "x" << c.height;
}

class TextureLevels : public ::testing::TestWithParam<LevelCase> {};

// The sides are halved, rounding down, until the smaller one is 1. For 256x64 the smaller side
// goes 64, 32, 16, 8, 4, 2, 1, which is 7 levels, while the larger side is still 4.
TEST_P(TextureLevels, EndWhenTheSmallerSideReachesOne)
{
    EXPECT_EQ(Gra::Texture::LevelCount(GetParam().width, GetParam().height), GetParam().levels)
        << GetParam().width << "x" << GetParam().height;
}

// The odd sizes test the rounding: 3x5 goes from 3 to 1 and has 2 levels, and 1023 has 10 where
// 1024 has 11. 4096x1 starts with a side of 1, so it has a single level however long the other
// side is.
INSTANTIATE_TEST_SUITE_P(Cases, TextureLevels,
                         ::testing::Values(LevelCase{512, 512, 10}, LevelCase{256, 64, 7}, LevelCase{1024, 512, 10},
                                           LevelCase{2048, 2048, 12}, LevelCase{1, 1, 1}, LevelCase{3, 5, 2},
                                           LevelCase{4096, 1, 1}, LevelCase{1023, 1023, 10},
                                           LevelCase{1024, 1024, 11}));

} // namespace
