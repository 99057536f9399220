// Checking an Error's full text: the "In file ... at line N" head by pattern
// (never a fixed line number), then the context lines and the message exactly.
#pragma once

#include <gtest/gtest.h>

#include <exception>
#include <string>
#include <vector>

namespace TestSupport {

std::string escapeRegex(const std::string& text);

// A regular expression for the text of an Error thrown in `source` (a
// repository-relative path such as "src/xml/Element.cpp"; any file under
// src/ when empty) under the given context lines, ending with `message`.
std::string errorPattern(const std::string& source, const std::vector<std::string>& contexts,
                         const std::string& message);

::testing::AssertionResult errorTextIs(const std::string& text, const std::string& source,
                                       const std::vector<std::string>& contexts, const std::string& message);
inline ::testing::AssertionResult errorTextIs(const std::string& text, const std::vector<std::string>& contexts,
                                              const std::string& message)
{
    return errorTextIs(text, std::string(), contexts, message);
}

// Runs f and returns the text of what it throws, "<no exception>" if nothing.
template <class F>
std::string errorTextOf(F&& f)
{
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "<no exception>";
}

} // namespace TestSupport
