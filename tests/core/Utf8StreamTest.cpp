/*
 * Checks the decoding of characters and entity references, peeking and putting back, and the split
 * into UTF-16 units.
 */
#include "core/utf8stream.h"

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

namespace {

std::vector<wchar_t> decode(const std::string& bytes, bool entities)
{
    std::istringstream in(bytes);
    utf8stream s(in);
    s.decodeEntities = entities;
    std::vector<wchar_t> out;
    for (;;) {
        wchar_t c = s.get();
        // The read that meets the end returns a character too, so the state is checked before it
        // is kept.
        if (!s.good())
            break;
        out.push_back(c);
    }
    return out;
}

struct Case {
    const char* bytes;
    bool entities;
    std::vector<wchar_t> expected;
};

} // namespace

TEST(utf8stream, DecodesTable)
{
    // Broken input gives a value instead of an error. After a stray 0x80 the 'A' counts as a
    // continuation byte, 0x41 & 0x3F = 1; a number too large gives 0xFFFFFFFF; an unknown name
    // gives 0. "\x80" is a literal of its own because the A would join the hex escape.
    const Case cases[] = {
        {"\xC3\xA9", false, {0xE9}},
        {"\xE2\x82\xAC", false, {0x20AC}},
        {"\xF0\x9F\x98\x80", false, {0x1F600}},
        {"\x80" "A", false, {1}},
        {"\xF8z", false, {0, 'z'}},
        {"&lt;", true, {60}},
        {"&#65;&65;", true, {65, 65}},
        {"&#x41;&x41;", true, {65, 65}},
        {"&gt;&amp;&quot;", true, {'>', '&', '"'}},
        {"&apos;", true, {0}},
        {"&;x;b", true, {0, 'b'}},
        {"&lt;", false, {'&', 'l', 't', ';'}},
        {"&#x7FFFFFFF;", true, {0x7FFFFFFF}},
        {"&#99999999999;", true, {static_cast<wchar_t>(0xFFFFFFFFu)}},
        {"&#12ab;", true, {12}},
        {"&#xz;", true, {0}},
        {"&#x4a;&#x4A;", true, {0x4A, 0x4A}},
        {"&#X41;&X41;", true, {0, 0}},
        {"&LT;&lt ;", true, {0, 0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(decode(c.bytes, c.entities), c.expected) << c.bytes;
}

TEST(utf8stream, PeekAndPutBack)
{
    std::istringstream in("\xC3\xA9" "b");
    utf8stream s(in);
    EXPECT_EQ(s.peek(), 0xE9);
    EXPECT_EQ(s.get(), 0xE9);
    EXPECT_EQ(s.get(), 'b');

    std::istringstream in2("q");
    utf8stream t(in2);
    t.putback(0);
    EXPECT_EQ(t.get(), 'q');
    t.putback('x');
    t.putback('y');
    // There is room for one character: y replaced x, so the next read meets the end.
    EXPECT_EQ(t.get(), 'y');
    EXPECT_EQ(t.get(), 0);
    EXPECT_FALSE(t.good());
    EXPECT_TRUE(t.eof());
}

TEST(utf8stream, SplitsIntoUtf16)
{
    std::istringstream in("\xF0\x9F\x98\x80" "a");
    utf8stream s(in);
    // 0x1F600 - 0x10000 is 0xF600; its upper bits, 0x3D, are added to 0xD800 and its lower ten,
    // 0x200, to 0xDC00.
    EXPECT_EQ(s.getUTF16(), 0xD83D);
    EXPECT_EQ(s.getUTF16(), 0xDE00);
    EXPECT_EQ(s.getUTF16(), 'a');
}
