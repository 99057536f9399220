/*
 * Checks the conversion between wide strings and UTF-8 in both directions against fixed tables.
 * Each table row becomes one test, and PrintTo gives gtest a label for it. A wide character holds
 * a whole code point here, so the tables need a 32-bit wchar_t. Bad input does not make either
 * direction fail: U+FFFD takes its place, and decoding also reports the text as invalid.
 */
#include "os/Text.h"

#include "Label.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct EncodeCase {
    std::wstring wide;
    std::string utf8;
};

void PrintTo(const EncodeCase& c, std::ostream* os)
{
    *os << TestLabel::label(c.wide);
}


class Encode : public testing::TestWithParam<EncodeCase> {};

TEST_P(Encode, ToUtf8)
{
    EXPECT_EQ(OS::UTF8FromWide(GetParam().wide), GetParam().utf8);
}

// A lone surrogate, a value past U+10FFFF and a negative value each encode as EF BF BD, the bytes
// of U+FFFD.
INSTANTIATE_TEST_SUITE_P(Cases, Encode,
    testing::Values(EncodeCase{L"abc", "abc"}, EncodeCase{L"\u00E9", "\xC3\xA9"},
        EncodeCase{L"\u07FF\u0800", "\xDF\xBF\xE0\xA0\x80"}, EncodeCase{L"\uFFFF", "\xEF\xBF\xBF"},
        EncodeCase{L"\U00010000\U0010FFFF", "\xF0\x90\x80\x80\xF4\x8F\xBF\xBF"},
        EncodeCase{std::wstring(1, static_cast<wchar_t>(0xD800)), "\xEF\xBF\xBD"},
        EncodeCase{std::wstring(1, static_cast<wchar_t>(0x110000)), "\xEF\xBF\xBD"},
        EncodeCase{std::wstring(1, static_cast<wchar_t>(-5)), "\xEF\xBF\xBD"}));

struct DecodeCase {
    std::string utf8;
    std::wstring wide;
    bool valid;
};

void PrintTo(const DecodeCase& c, std::ostream* os)
{
    *os << TestLabel::label(c.utf8);
}


class Decode : public testing::TestWithParam<DecodeCase> {};

TEST_P(Decode, FromUtf8)
{
    // Starts as the opposite of the expected flag, so the test passes only if the call writes it,
    // for valid text too.
    bool valid = !GetParam().valid;
    EXPECT_EQ(OS::WideFromUTF8(GetParam().utf8, &valid), GetParam().wide);
    EXPECT_EQ(valid, GetParam().valid);
}

// The number of U+FFFD matters: C0 AF gives two, one for each byte, but E0 80 AF gives one for the
// whole sequence.
INSTANTIATE_TEST_SUITE_P(Cases, Decode,
    testing::Values(DecodeCase{"abc", L"abc", true}, DecodeCase{"\xC3\xA9", L"\u00E9", true},
        DecodeCase{"\xF0\x9F\x9A\x81", L"\U0001F681", true},
        DecodeCase{"\xC0\xAF", L"\uFFFD\uFFFD", false},          // overlong
        DecodeCase{"\xE0\x80\xAF", L"\uFFFD", false},            // overlong three bytes
        DecodeCase{"\xED\xA0\x80", L"\uFFFD", false},            // encoded surrogate
        DecodeCase{"\xF4\x90\x80\x80", L"\uFFFD", false},        // past U+10FFFF
        DecodeCase{"a\xE2\x82", L"a\uFFFD", false},              // truncated at the end
        DecodeCase{"\xE2\x82x", L"\uFFFDx", false},              // truncated before ASCII
        DecodeCase{"\x80z", L"\uFFFDz", false},                  // stray continuation
        DecodeCase{"\xFF", L"\uFFFD", false}));

} // namespace
