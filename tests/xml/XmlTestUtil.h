// Helpers shared by the XML tests: matching of error texts without
// depending on source line numbers.
#pragma once

#include "core/Error.h"
#include "support/ErrorText.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

namespace XmlTest {

// The full text of an Error thrown from src/xml/<file> under the given
// context lines, with any line number.
inline ::testing::AssertionResult errorTextIs(const std::string& what, const std::string& file,
    const std::vector<std::string>& contexts, const std::string& message)
{
    return TestSupport::errorTextIs(what, "src/xml/" + file, contexts, message);
}

// An Error built here, outside any scope of the code under test, carries no
// context line: proof that every context pushed was popped again.
inline bool contextStackEmpty();

} // namespace XmlTest

inline bool XmlTest::contextStackEmpty()
{
    const std::string text = VT_ERROR("probe").what();
    return text.find(":\n\t") == text.rfind(":\n\t");
}
