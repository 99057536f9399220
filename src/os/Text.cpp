/*
 * Converts between code points and UTF-8 and puts U+FFFD where something cannot be carried, so
 * both directions return a string even for broken input. Encoding handles one code point at a
 * time. Decoding takes the length, the payload bits and the smallest allowed value from the first
 * byte, then gathers the continuation bytes and checks the result.
 */
#include "os/Text.h"

#include "core/Diagnostic.h"

#include <cstdint>

namespace OS {

namespace {

bool isScalarValue(std::uint32_t c)
{
    return c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF);
}

void appendUTF8(std::string& out, std::uint32_t c)
{
    if (!isScalarValue(c))
        c = 0xFFFD;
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
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

} // namespace

std::string UTF8FromWide(std::wstring_view text)
{
    std::string out;
    out.reserve(text.size());
    for (wchar_t c : text)
        appendUTF8(out, static_cast<std::uint32_t>(c));
    return out;
}

std::wstring WideFromUTF8(std::string_view text, bool* valid)
{
    std::wstring out;
    out.reserve(text.size());
    bool ok = true;
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        const unsigned char b = static_cast<unsigned char>(text[i]);
        if (b < 0x80) {
            out += static_cast<wchar_t>(b);
            ++i;
            continue;
        }
        std::size_t length;
        std::uint32_t c;
        std::uint32_t minimum;
        // C0 and C1 could only start overlong forms and F5 and above only values past U+10FFFF, so
        // they fall through to the replacement branch.
        if (b >= 0xC2 && b <= 0xDF) {
            length = 2;
            c = b & 0x1F;
            minimum = 0x80;
        } else if (b >= 0xE0 && b <= 0xEF) {
            length = 3;
            c = b & 0x0F;
            minimum = 0x800;
        } else if (b >= 0xF0 && b <= 0xF4) {
            length = 4;
            c = b & 0x07;
            minimum = 0x10000;
        } else {
            out += L'\xFFFD';
            ok = false;
            ++i;
            continue;
        }
        std::size_t k = 1;
        while (k < length && i + k < n && (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80) {
            c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
            ++k;
        }
        // The minimum catches overlong forms: E0 80 80 decodes to 0, below 0x800.
        if (k < length || c < minimum || !isScalarValue(c)) {
            out += L'\xFFFD';
            ok = false;
            // Only the bytes accepted so far are skipped, so the byte that broke the sequence is
            // read again as a new start: E2 82 41 gives one U+FFFD and then "A".
            i += k;
            continue;
        }
        out += static_cast<wchar_t>(c);
        i += length;
    }
    if (valid)
        *valid = ok;
    return out;
}

void PrintWide(std::wstring_view text)
{
    PrintDiagnostic(UTF8FromWide(text));
}

} // namespace OS
