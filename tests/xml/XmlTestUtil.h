// Helpers shared by the XML tests: wide/narrow conversion and matching of
// error texts without depending on source line numbers.
#pragma once

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

namespace XmlTest {

inline std::string utf8(const std::wstring& w)
{
    std::string out;
    for (wchar_t wc : w) {
        const unsigned c = static_cast<unsigned>(wc);
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | ((c >> 18) & 0x07));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

inline std::string escapeRegex(const std::string& text)
{
    static const std::string special = "\\^$.|?*+()[]{}";
    std::string out;
    for (char c : text) {
        if (special.find(c) != std::string::npos)
            out += '\\';
        out += c;
    }
    return out;
}

// The full text of an Error thrown from src/xml/<file> under the given
// context lines, with any line number.
inline ::testing::AssertionResult errorTextIs(const std::string& what, const std::string& file,
    const std::vector<std::string>& contexts, const std::string& message)
{
    std::string pattern = escapeRegex("In file src/xml/" + file + " at line ") + "[0-9]+" + escapeRegex(":\n\t");
    for (const std::string& c : contexts)
        pattern += escapeRegex(c + ":\n\t");
    pattern += escapeRegex(message);
    if (std::regex_match(what, std::regex(pattern)))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "error text was:\n" << what;
}

// An Error built here, outside any scope of the code under test, carries no
// context line: proof that every context pushed was popped again.
inline bool contextStackEmpty();

} // namespace XmlTest

#include "core/Error.h"

inline bool XmlTest::contextStackEmpty()
{
    const std::string text = VT_ERROR("probe").what();
    return text.find(":\n\t") == text.rfind(":\n\t");
}
