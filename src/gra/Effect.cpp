/*
 * Keeps a process-wide registry of effects, each created on first request and found by its id
 * afterwards. Creation reads the user's choice from the preferences, and later SetRequires calls
 * can only withdraw support. Questions about the driver go through currentDriverHas to the GL
 * extension string, so a context must be current before an effect is created or a requirement is
 * tested.
 */
#include "gra/Effect.h"

#include "gra/Renderer.h"
#include "os/UserDefaults.h"

namespace Gra {

namespace {

bool currentDriverHas(const char* name)
{
    return Renderer::extensionSupported(name);
}

} // namespace

std::map<std::string, Effect*>& Effect::GetAllEffects()
{
    // Effects live until the process ends, and so does their registry.
    static auto* effects = new std::map<std::string, Effect*>;
    return *effects;
}

Effect* Effect::EffectWithID(const std::string& id, const std::wstring& name, bool defaultEnabled)
{
    std::map<std::string, Effect*>& effects = GetAllEffects();
    auto found = effects.find(id);
    if (found != effects.end())
        return found->second;
    // Effects live as long as the process; the registry never deletes them.
    Effect* effect = new Effect(id, name, defaultEnabled);
    effects.emplace(id, effect);
    return effect;
}

Effect* Effect::EffectWithID(const std::string& id)
{
    std::map<std::string, Effect*>& effects = GetAllEffects();
    auto found = effects.find(id);
    return found == effects.end() ? nullptr : found->second;
}

Effect::Effect(const std::string& id_, const std::wstring& name_, bool defaultEnabled)
    : id(id_), name(name_), isSupported(true)
{
    OS::UserDefaults* defaults = OS::UserDefaults::StandardDefaults();
    const std::string key = PreferenceKey();
    // The default goes in before the value is read, so that it can answer when no choice was
    // saved.
    defaults->SetDefaultBoolForKey(defaultEnabled, key.c_str());
    isEnabled = defaults->GetBoolForKey(key.c_str());
    usesATIFragmentShader = PrefersATIFragmentShader(currentDriverHas);
}

bool Effect::PrefersATIFragmentShader(const ExtensionTest& has)
{
    // A driver that offers both interfaces gets the ARB one; only ATI without ARB gives true.
    return has("GL_ATI_text_fragment_shader") && !has("GL_ARB_fragment_program");
}

bool Effect::RequirementMet(int r, const ExtensionTest& has)
{
    switch (r) {
    case VertexProgram:
        return has("GL_ARB_vertex_program");
    case ARBFragmentProgram:
        return has("GL_ARB_fragment_program");
    case ATIFragmentProgram:
        return has("GL_ATI_text_fragment_shader");
    case AnyFragmentProgram:
        return has("GL_ATI_text_fragment_shader") || has("GL_ARB_fragment_program");
    case GLSLVertexShader:
        // The language, the object interface and the shader stage are separate extensions, and a
        // driver must list all three.
        return has("GL_ARB_shading_language_100") && has("GL_ARB_shader_objects") && has("GL_ARB_vertex_shader");
    case GLSLFragmentShader:
        return has("GL_ARB_shading_language_100") && has("GL_ARB_shader_objects")
            && has("GL_ARB_fragment_shader");
    default:
        return true;
    }
}

void Effect::SetRequires(Requirement r)
{
    // Calls add up: after VertexProgram and ARBFragmentProgram the effect stays supported only if
    // the driver meets both.
    if (!RequirementMet(r, currentDriverHas))
        isSupported = false;
}

void Effect::SetIsEnabled(bool enabled)
{
    // For an unsupported effect the saved preference stays untouched too, so an earlier choice is
    // not overwritten.
    if (!isSupported)
        return;
    isEnabled = enabled;
    OS::UserDefaults::StandardDefaults()->SetBoolForKey(enabled, PreferenceKey().c_str());
}

void Effect::OverrideIsSupported(bool supported)
{
    // Sets the flag either way without asking the driver; a later SetRequires can still clear it.
    isSupported = supported;
}

bool Effect::GLSLVertexShaderSupported()
{
    return RequirementMet(GLSLVertexShader, currentDriverHas);
}

bool Effect::GLSLFragmentShaderSupported()
{
    return RequirementMet(GLSLFragmentShader, currentDriverHas);
}

bool Effect::ATIFragmentProgramSupported()
{
    return RequirementMet(ATIFragmentProgram, currentDriverHas);
}

bool Effect::ARBFragmentProgramSupported()
{
    return RequirementMet(ARBFragmentProgram, currentDriverHas);
}

bool Effect::VertexProgramSupported()
{
    return RequirementMet(VertexProgram, currentDriverHas);
}

} // namespace Gra
