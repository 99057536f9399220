// Decoding of the entity references in XML attribute values, shared by the
// UTF-8 stream and the XML parser, which reads its buffer directly.
#pragma once

#include <cstdint>
#include <string_view>

namespace EntityReference {

// Called after the '&'. readByte() gives the next byte, or a negative value
// at the end of input. "&#", "&#x", "&x" and plain digits give numbers (their
// leading digits, saturating at 0xFFFFFFFF, as a 32-bit strtoul would); lt,
// gt, amp and quot their characters; anything else 0. The reference runs to
// the next ';' or the end of input, its first byte included even if it is ';'.
template <class ReadByte>
wchar_t Decode(ReadByte&& readByte)
{
    int b = readByte();
    if (b == '#')
        b = readByte();
    if (b < 0)
        return 0;

    int base = 0; // 0 marks a named reference
    std::uint64_t number = 0;
    bool inDigits = true;
    char word[5]; // longer than any known name
    std::size_t wordLength = 0;
    auto take = [&](int ch) {
        if (base == 0) {
            if (wordLength < sizeof word)
                word[wordLength] = static_cast<char>(ch);
            ++wordLength;
            return;
        }
        if (!inDigits)
            return;
        int digit = -1;
        if (ch >= '0' && ch <= '9')
            digit = ch - '0';
        else if (ch >= 'a' && ch <= 'z')
            digit = ch - 'a' + 10;
        else if (ch >= 'A' && ch <= 'Z')
            digit = ch - 'A' + 10;
        if (digit < 0 || digit >= base) {
            inDigits = false;
            return;
        }
        number = number * base + digit;
        if (number > 0xFFFFFFFFu)
            number = 0xFFFFFFFFu;
    };

    if (b == 'x') {
        base = 16;
    } else {
        if (b >= '0' && b <= '9')
            base = 10;
        take(b);
    }
    for (int ch = readByte(); ch >= 0 && ch != ';'; ch = readByte())
        take(ch);

    if (base != 0)
        return static_cast<wchar_t>(static_cast<std::uint32_t>(number));
    const std::string_view text(word, wordLength <= sizeof word ? wordLength : 0);
    if (text == "lt")
        return '<';
    if (text == "gt")
        return '>';
    if (text == "amp")
        return '&';
    if (text == "quot")
        return '"';
    return 0;
}

} // namespace EntityReference
