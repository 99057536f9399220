/*
 * Decodes a byte stream into code points or UTF-16 units. Only get and peek use the put-back slot;
 * getUTF32 and getUTF16 read straight from the stream.
 */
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
    // 0 marks the slot as empty, so putting back the 0 of the end of input stores nothing and the
    // next get reads the stream again.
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
    return decodeSequence(b, [this] { return readByte(); });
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
        // The low half waits for the next call: 0x1F600 gives 0xD83D now and 0xDE00 then. It is
        // never 0, so 0 can mean none.
        pendingLow = 0xDC00 + ((c - 0x10000) & 0x3FF);
        return static_cast<unsigned short>(0xD800 + ((c - 0x10000) >> 10));
    }
    return static_cast<unsigned short>(c);
}
