// Checks an Error's full text: the "In file ... at line N" head by pattern
// (never a fixed line number), then the context lines and the message
// exactly.
#pragma once

#include <gtest/gtest.h>

#include "core/Error.h"

#include <functional>
#include <regex>
#include <string>
#include <vector>

inline ::testing::AssertionResult errorTextIs(const std::string& text, const std::vector<std::string>& contexts,
                                              const std::string& message)
{
    const std::size_t headEnd = text.find(":\n\t");
    if (headEnd == std::string::npos)
        return ::testing::AssertionFailure() << "no head in: " << text;
    const std::string head = text.substr(0, headEnd);
    if (!std::regex_match(head, std::regex(R"(In file src/\S+ at line [0-9]+)")))
        return ::testing::AssertionFailure() << "bad head: " << head;
    std::string expected;
    for (const std::string& c : contexts)
        expected += c + ":\n\t";
    expected += message;
    const std::string rest = text.substr(headEnd + 3);
    if (rest != expected)
        return ::testing::AssertionFailure() << "text\n[" << rest << "]\nexpected\n[" << expected << "]";
    return ::testing::AssertionSuccess();
}

// Runs f, which must throw Error (seen as std::exception), and returns its text.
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
