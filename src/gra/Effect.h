// Optional visual features that need graphics extensions the machine may
// lack. Each is a named registry entry that knows whether the driver supports
// it and whether the user wants it (kept in the preferences).
#pragma once

#include <functional>
#include <map>
#include <string>

namespace Gra {

class Effect {
public:
    enum Requirement {
        VertexProgram = 0,
        ARBFragmentProgram = 1,
        ATIFragmentProgram = 2,
        AnyFragmentProgram = 3,
        GLSLVertexShader = 4,
        GLSLFragmentShader = 5,
    };

    // The registered effect with this id, created first when there is none;
    // for an existing id name and defaultEnabled are ignored.
    static Effect* EffectWithID(const std::string& id, const std::wstring& name, bool defaultEnabled);
    // The registered effect or null.
    static Effect* EffectWithID(const std::string& id);
    static std::map<std::string, Effect*>& GetAllEffects();

    Effect(const std::string& id, const std::wstring& name, bool defaultEnabled);

    // Clears isSupported when the driver does not meet r; never sets it.
    void SetRequires(Requirement r);
    // Only while supported: stores the choice and saves the preference.
    void SetIsEnabled(bool enabled);
    void OverrideIsSupported(bool supported);

    static bool GLSLVertexShaderSupported();
    static bool GLSLFragmentShaderSupported();
    static bool ATIFragmentProgramSupported();
    static bool ARBFragmentProgramSupported();
    static bool VertexProgramSupported();

    // The tests behind the above, on any source of extension answers (the
    // current driver's by default). Values above 5 count as met.
    using ExtensionTest = std::function<bool(const char*)>;
    static bool RequirementMet(int r, const ExtensionTest& has);
    static bool PrefersATIFragmentShader(const ExtensionTest& has);

    std::string id;
    std::wstring name;
    bool isEnabled = false;
    bool isSupported = true;
    bool usesATIFragmentShader = false;

    std::string PreferenceKey() const { return "Effect_" + id + "_enabled"; }
};

} // namespace Gra
