// The one byte encoding of everything the game sends over the network and of
// every field of the binary model file: big-endian integers, varints for
// counts and ids, length-prefixed strings, floats squeezed into 16 bits and
// rigid transforms packed into 20 bytes.
#pragma once

#include "core/Math.h"

#include <string>

namespace Net {

// The bytes WriteVarint() takes for v.
inline unsigned VarintSize(unsigned v)
{
    unsigned n = 1;
    while (v >= 0x80) {
        v >>= 7;
        ++n;
    }
    return n;
}

// Appends values to a growing heap buffer (malloc/realloc/free). A user that
// keeps the bytes beyond the stream's life takes them with TakeData().
class WriteDataStream {
public:
    WriteDataStream();
    ~WriteDataStream();
    WriteDataStream(const WriteDataStream&) = delete;
    WriteDataStream& operator=(const WriteDataStream&) = delete;

    // The primitive every other writer uses. n = 0 does nothing whatever the
    // pointer; a failed write leaves the stream as it was.
    void Write(const void* data, unsigned n);
    void Write(int v);
    void Write(unsigned int v);
    void Write(short v);
    // Varint of the byte count, then the bytes, no terminator.
    void Write(const std::string& s);
    // Always raises: wide strings have no encoding on the wire.
    void Write(const std::wstring& s);
    // 20 bytes: the rotation as four compressed quaternion components, then
    // the position as three raw floats.
    void Write(const Math::Matrix& m);
    void WriteVarint(unsigned v);
    // [-1, 1] in two bytes; values beyond are clamped and NaN becomes 0.
    void WriteCompressed(float v);

    const unsigned char* GetData() const { return data; }
    unsigned GetLength() const { return length; }
    unsigned GetCapacity() const { return capacity; }
    bool OwnsData() const { return ownsData; }
    // Hands the buffer (GetLength() bytes, to be released with free()) to the
    // caller. The stream is left empty and allocates afresh if written again.
    unsigned char* TakeData();
    // Forgets everything written after the first newLength bytes, so a
    // writer can try a value and take it back when it does not fit.
    void Truncate(unsigned newLength);

private:
    void reserve(unsigned n);

    unsigned capacity;
    unsigned char* data;
    unsigned length;
    bool ownsData;
};

// Takes values back out of bytes it neither owns nor changes. Every failing
// read raises Error and leaves the position where the read began.
class ReadDataStream {
public:
    ReadDataStream(const void* data, unsigned size);

    void Read(void* out, unsigned n);
    void Read(int& v);
    void Read(unsigned int& v);
    void Read(short& v);
    void ReadCompressed(float& v);
    void Read(std::string& s);
    void Read(std::wstring& s);
    void Read(Math::Matrix& m);
    void ReadVarint(unsigned& v);
    void Skip(unsigned n);

    unsigned GetPosition() const { return position; }
    unsigned GetSize() const { return size; }
    unsigned Remaining() const { return size - position; }
    const unsigned char* GetData() const { return data; }

private:
    const unsigned char* data;
    unsigned size;
    unsigned position;
};

} // namespace Net
