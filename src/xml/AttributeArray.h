// The attributes of one element, read as the types content files need. Every
// getter takes the value to use when the attribute is absent, so each reader
// states its defaults where it reads them.
#pragma once

#include "core/Math.h"

#include <map>
#include <string>

namespace XML {

class AttributeArray {
public:
    AttributeArray();

    // Stores or replaces.
    void set(const std::wstring& name, const std::wstring& value);
    bool hasAttrib(const std::wstring& name) const;

    // The stored text, or def itself when absent (def must outlive the use
    // of the result).
    const std::wstring& String(const std::wstring& name, const std::wstring& def) const;
    // A temporary default would not outlive the call: it comes back by value.
    std::wstring String(const std::wstring& name, std::wstring&& def) const;
    // The stored text, or an empty string when absent.
    const std::wstring& operator[](const std::wstring& name) const;

    // Numbers are read in the classic locale whatever the user's locale is,
    // from the start of the text; whatever cannot continue the number is
    // ignored.
    float Float(const std::wstring& name, float def) const;
    int Int(const std::wstring& name, int def) const;
    // Up to three numbers separated by white space into x, y and z, w = 1;
    // components after the first failed read stay 0.
    Math::Vector Vector(const std::wstring& name, const Math::Vector& def) const;
    // yes/true/1/YES and no/false/0/NO; any other text gives def.
    bool Bool(const std::wstring& name, bool def) const;
    // The variable part: const wchar_t* words ended by a null pointer. The
    // index of the first word equal to the text, or -1.
    int Enum(const wchar_t* name, ...) const;

private:
    template <class Number>
    Number number(const std::wstring& name, Number def) const;

    std::map<std::wstring, std::wstring> attributes;
};

} // namespace XML
