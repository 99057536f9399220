// Reads UTF-8 bytes as 32-bit code points, with one put-back slot and an
// optional mode that decodes the entity references of XML attribute values.
// The decoder is lenient: continuation bytes and overlong forms go unchecked.
#pragma once

#include <istream>

class utf8stream {
public:
    explicit utf8stream(std::istream& in);

    wchar_t get();
    wchar_t peek();
    void putback(wchar_t c);
    bool good() const;
    bool eof() const;

    wchar_t getUTF32();
    unsigned short getUTF16();

    // Set by the XML parser around attribute values.
    bool decodeEntities = false;

protected:
    // One code point from its first byte (0 for a negative one, the end of
    // input); readByte() gives the bytes that follow, unchecked.
    template <class ReadByte>
    static wchar_t decodeSequence(int first, ReadByte&& readByte)
    {
        if (first < 0)
            return 0;
        if (first < 0x80)
            return first;
        if (first <= 0xDF) {
            const int b1 = readByte();
            return ((first & 0x1F) << 6) | (b1 & 0x3F);
        }
        if (first <= 0xEF) {
            const int b1 = readByte();
            const int b2 = readByte();
            return ((first & 0x0F) << 12) | ((b1 & 0x3F) << 6) | (b2 & 0x3F);
        }
        if (first <= 0xF7) {
            const int b1 = readByte();
            const int b2 = readByte();
            const int b3 = readByte();
            return ((first & 0x07) << 18) | ((b1 & 0x3F) << 12) | ((b2 & 0x3F) << 6) | (b3 & 0x3F);
        }
        return 0;
    }

private:
    int readByte();
    wchar_t readEntity();

    unsigned int pendingLow = 0;
    wchar_t putBack = 0;
    std::istream& in;
};
