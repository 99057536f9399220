/*
 * Keeps an element's attributes as text in a map and converts them only when a getter asks, so one
 * attribute can be read as several types. The typed getters look the name up first and return the
 * caller's default if it is absent. Numbers and vectors then share one stream helper, which fixes
 * the locale, while flags and word lists compare the text exactly.
 */
#include "xml/AttributeArray.h"

#include <cstdarg>
#include <locale>
#include <sstream>

namespace XML {

namespace {

// The classic locale, whatever the user has made the global one: content
// files write 1.5, not 1,5.
std::wistringstream numberStream(const std::wstring& text)
{
    std::wistringstream in;
    in.imbue(std::locale::classic());
    in.str(text);
    return in;
}

} // namespace

AttributeArray::AttributeArray() = default;

void AttributeArray::set(const std::wstring& name, const std::wstring& value)
{
    attributes[name] = value;
}

bool AttributeArray::hasAttrib(const std::wstring& name) const
{
    return attributes.find(name) != attributes.end();
}

const std::wstring& AttributeArray::String(const std::wstring& name, const std::wstring& def) const
{
    const auto it = attributes.find(name);
    return it == attributes.end() ? def : it->second;
}

std::wstring AttributeArray::String(const std::wstring& name, std::wstring&& def) const
{
    const auto it = attributes.find(name);
    return it == attributes.end() ? std::move(def) : it->second;
}

const std::wstring& AttributeArray::operator[](const std::wstring& name) const
{
    // Allocated once and never freed, so the returned reference stays valid even in destructors
    // that run at exit.
    static const std::wstring* const empty = new std::wstring;
    const auto it = attributes.find(name);
    return it == attributes.end() ? *empty : it->second;
}

template <class Number>
Number AttributeArray::number(const std::wstring& name, Number def) const
{
    const auto it = attributes.find(name);
    if (it == attributes.end())
        return def;
    // The default covers only a missing attribute: present text that is no number, such as "abc",
    // gives 0. Int stops at the point in "1.5" and gives 1.
    Number n = 0;
    std::wistringstream in = numberStream(it->second);
    in >> n;
    return n;
}

float AttributeArray::Float(const std::wstring& name, float def) const
{
    return number(name, def);
}

int AttributeArray::Int(const std::wstring& name, int def) const
{
    return number(name, def);
}

Math::Vector AttributeArray::Vector(const std::wstring& name, const Math::Vector& def) const
{
    const auto it = attributes.find(name);
    if (it == attributes.end())
        return def;
    Math::Vector v(0, 0, 0, 1);
    std::wistringstream in = numberStream(it->second);
    // Each number goes through c, so a failed read never touches v: "1 x 3" gives (1, 0, 0)
    // because nothing after the x is tried.
    float c = 0;
    if (in >> c) {
        v.x = c;
        if (in >> c) {
            v.y = c;
            if (in >> c)
                v.z = c;
        }
    }
    return v;
}

bool AttributeArray::Bool(const std::wstring& name, bool def) const
{
    const auto it = attributes.find(name);
    if (it == attributes.end())
        return def;
    const std::wstring& t = it->second;
    // The match is exact, so "True" or " yes" falls through to the default.
    if (t == L"yes" || t == L"true" || t == L"1" || t == L"YES")
        return true;
    if (t == L"no" || t == L"false" || t == L"0" || t == L"NO")
        return false;
    return def;
}

// The name is a plain pointer, unlike in the other getters, because va_start must not be given a
// reference. With the words a, b and a closing null, the text "b" gives 1.
int AttributeArray::Enum(const wchar_t* name, ...) const
{
    va_list words;
    va_start(words, name);
    const wchar_t* word = va_arg(words, const wchar_t*);
    int result = -1;
    const auto it = word ? attributes.find(name) : attributes.end();
    if (it != attributes.end()) {
        for (int index = 0; word; ++index, word = va_arg(words, const wchar_t*)) {
            if (it->second == word) {
                result = index;
                // Leaves by break instead of returning, so that va_end runs on every path.
                break;
            }
        }
    }
    va_end(words);
    return result;
}

} // namespace XML
