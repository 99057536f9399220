#include "core/utf8stream.h"

#include "core/EntityReference.h"

#include <string>

utf8stream::utf8stream(std::istream& input) : in(input) {}

int utf8stream::readByte()
{
    const int b = in.get();
    return b == std::char_traits<char>::eof() ? -1 : b;
}

wchar_t utf8stream::get()
{
    if (putBack != 0) {
        const wchar_t c = putBack;
        putBack = 0;
        return c;
    }
    return getUTF32();
}

wchar_t utf8stream::peek()
{
    const wchar_t c = get();
    putback(c);
    return c;
}

void utf8stream::putback(wchar_t c)
{
    putBack = c;
}

bool utf8stream::good() const
{
    return in.good();
}

bool utf8stream::eof() const
{
    return in.eof();
}

wchar_t utf8stream::getUTF32()
{
    const int b = readByte();
    if (decodeEntities && b == '&')
        return readEntity();
    if (b < 0)
        return 0;
    if (b < 0x80)
        return b;
    if (b <= 0xDF) {
        const int b1 = readByte();
        return ((b & 0x1F) << 6) | (b1 & 0x3F);
    }
    if (b <= 0xEF) {
        const int b1 = readByte();
        const int b2 = readByte();
        return ((b & 0x0F) << 12) | ((b1 & 0x3F) << 6) | (b2 & 0x3F);
    }
    if (b <= 0xF7) {
        const int b1 = readByte();
        const int b2 = readByte();
        const int b3 = readByte();
        return ((b & 0x07) << 18) | ((b1 & 0x3F) << 12) | ((b2 & 0x3F) << 6) | (b3 & 0x3F);
    }
    return 0;
}

wchar_t utf8stream::readEntity()
{
    return EntityReference::Decode([this] { return readByte(); });
}

unsigned short utf8stream::getUTF16()
{
    if (pendingLow != 0) {
        const unsigned short low = static_cast<unsigned short>(pendingLow);
        pendingLow = 0;
        return low;
    }
    const unsigned int c = static_cast<unsigned int>(getUTF32());
    if (c > 0xFFFF) {
        pendingLow = 0xDC00 + ((c - 0x10000) & 0x3FF);
        return static_cast<unsigned short>(0xD800 + ((c - 0x10000) >> 10));
    }
    return static_cast<unsigned short>(c);
}
