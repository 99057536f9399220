/*
 * Checks the text an Error carries: a head with file and line, the open contexts from outermost to
 * innermost, the message and, when asked for, errno. The contexts form a stack that outlasts a
 * single call, so the fixture empties it after each test.
 */
#include "core/Error.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <regex>
#include <string>

namespace {

// Everything after the "In file F at line N:\n\t" head, which also must be there.
std::string body(const Error& e)
{
    // The match below points into text, so text has to be a named string that lives until the
    // return.
    const std::string text = e.what();
    std::smatch m;
    static const std::regex head("^In file tests/core/ErrorTest\\.cpp at line [0-9]+:\n\t");
    EXPECT_TRUE(std::regex_search(text, m, head)) << text;
    return m.suffix();
}

class ErrorTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        // No test here pushes more than three contexts, and popping an empty stack changes
        // nothing, so ten pops are enough.
        for (int i = 0; i < 10; ++i)
            Error::EndPrefix();
    }
};

} // namespace

TEST_F(ErrorTest, TextWithoutContext)
{
    EXPECT_EQ(body(VT_ERROR("Something broke")), "Something broke");
    EXPECT_EQ(body(VT_ERROR()), "");
    EXPECT_EQ(body(VT_ERROR("Compile failed: ", std::string("log"))), "Compile failed: log");
}

// The classic calling convention: const char* pieces closed by a null pointer.
TEST_F(ErrorTest, NullPieceEndsTheList)
{
    const char* end = nullptr;
    EXPECT_EQ(body(Error(__FILE__, __LINE__, "Can't open ", "model.vtlm", end)), "Can't open model.vtlm");
    // What follows the null piece is dropped, whatever its type.
    EXPECT_EQ(body(Error(__FILE__, __LINE__, "Kept", nullptr, "dropped", std::string("too"))), "Kept");
    EXPECT_EQ(body(Error(__FILE__, __LINE__, end)), "");
    ErrorPrefix("Reading %s", "map");
    EXPECT_EQ(body(Error(__FILE__, __LINE__, "Broken", end)), "Reading map:\n\tBroken");
}

TEST_F(ErrorTest, NestedContextsOutermostFirst)
{
    ErrorPrefix("Loading %s", "a");
    ErrorPrefix("Element %d", 2);
    ErrorPrefix("Inner");
    EXPECT_EQ(body(VT_ERROR("msg")), "Loading a:\n\tElement 2:\n\tInner:\n\tmsg");
    EXPECT_EQ(body(VT_ERROR()), "Loading a:\n\tElement 2:\n\tInner:\n\t");
}

TEST_F(ErrorTest, ErrnoOnlyFromTheInnermostEntry)
{
    ErrorPrefix("Outer");
    Error::SetReadErrno(true);
    ErrorPrefix("Inner");
    // The request went to Outer; Inner, now on top, has none, so errno isn't printed.
    errno = EACCES;
    EXPECT_EQ(body(VT_ERROR("x")), "Outer:\n\tInner:\n\tx");
    Error::SetReadErrno(true);
    // Set again because the calls in between may have changed errno.
    errno = EACCES;
    EXPECT_EQ(body(VT_ERROR("x")), "Outer:\n\tInner:\n\tx\n\t\tErrno has value " + std::to_string(EACCES));
}

TEST_F(ErrorTest, LongPrefixIsCutAt254Characters)
{
    ErrorPrefix("%s", std::string(400, 'p').c_str());
    EXPECT_EQ(body(VT_ERROR("m")), std::string(254, 'p') + ":\n\tm");
}

TEST_F(ErrorTest, EmptyStackOperationsChangeNothing)
{
    Error::EndPrefix();
    Error::SetReadErrno(true);
    EXPECT_EQ(body(VT_ERROR("m")), "m");
}

TEST_F(ErrorTest, ScopedPrefixPopsOnEveryWayOut)
{
    try {
        ScopedErrorPrefix context("Parsing file %s", "f.xml");
        throw VT_ERROR("bad");
    } catch (const std::exception& e) {
        // The handler runs after context is destroyed, yet the prefix is in e, so the text was put
        // together while the context was open.
        EXPECT_EQ(body(static_cast<const Error&>(e)), "Parsing file f.xml:\n\tbad");
    }
    EXPECT_EQ(body(VT_ERROR("after")), "after");
}
