// Readable, one-line names for table cases: the test runner turns printed
// parameters into test names, so every case prints a short safe label.
#pragma once

#include <string>

namespace TestLabel {

inline std::string label(const std::string& text)
{
    if (text.empty())
        return "(empty)";
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : text) {
        if (c == ' ')
            out += '_';
        else if (c > ' ' && c < 0x7F && c != '\\')
            out += static_cast<char>(c);
        else {
            out += "\\x";
            out += digits[c >> 4];
            out += digits[c & 15];
        }
    }
    return out;
}

inline std::string label(const std::wstring& text)
{
    std::string out;
    for (wchar_t c : text) {
        if (c > L' ' && c < 0x7F && c != L'\\') {
            out += static_cast<char>(c);
        } else {
            out += "\\u" + std::to_string(static_cast<unsigned long>(static_cast<unsigned>(c)));
        }
    }
    return out.empty() ? "(empty)" : out;
}

} // namespace TestLabel
