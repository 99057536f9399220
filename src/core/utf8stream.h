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

private:
    int readByte();
    wchar_t readEntity();

    unsigned int pendingLow = 0;
    wchar_t putBack = 0;
    std::istream& in;
};
