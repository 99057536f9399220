/*
 * Checks an error's text against one regular expression built from the source path, the context
 * lines and the message. What the caller supplies is escaped and must match literally; the line
 * number stays open, and so does the path under src/ when no source is given.
 */
#include "support/ErrorText.h"

#include <regex>

namespace TestSupport {

std::string escapeRegex(const std::string& text)
{
    static const std::string special = "\\^$.|?*+()[]{}";
    std::string out;
    for (char c : text) {
        // A backslash goes before each special character, so the dot in "Element.cpp" matches just
        // a dot.
        if (special.find(c) != std::string::npos)
            out += '\\';
        out += c;
    }
    return out;
}

std::string errorPattern(const std::string& source, const std::vector<std::string>& contexts,
                         const std::string& message)
{
    std::string pattern = "In file " + (source.empty() ? std::string("src/\\S+") : escapeRegex(source)) +
                          " at line [0-9]+" + escapeRegex(":\n\t");
    for (const std::string& c : contexts)
        pattern += escapeRegex(c + ":\n\t");
    return pattern + escapeRegex(message);
}

::testing::AssertionResult errorTextIs(const std::string& text, const std::string& source,
                                       const std::vector<std::string>& contexts, const std::string& message)
{
    // regex_match needs the whole text to fit, so extra text at either end fails.
    if (std::regex_match(text, std::regex(errorPattern(source, contexts, message))))
        return ::testing::AssertionSuccess();
    std::string expected;
    for (const std::string& c : contexts)
        expected += c + ":\n\t";
    return ::testing::AssertionFailure() << "error text was\n[" << text << "]\nexpected after the head\n["
                                         << expected << message << "]";
}

} // namespace TestSupport
