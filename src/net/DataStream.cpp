/*
 * Converts values to big-endian bytes and back. Each encoder builds its bytes in a local array and
 * passes them to Write(const void*, unsigned), which makes room through reserve() and then moves
 * length; the fixed-size decoders fetch theirs through Read(void*, unsigned), which checks the
 * bounds and then moves position. The bytes carry no type marks, so a reader must call the
 * matching methods in the order the writer used. Strings and matrices are composed from the
 * smaller encodings, and they secure their whole size first so that they cannot stop halfway.
 */
#include "net/DataStream.h"

#include "core/Error.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace Net {

namespace {

const unsigned initialCapacity = 512;
const unsigned growthStep = 256;
// With the truncating cast in WriteCompressed(), 1 becomes 32767 and -1 becomes -32767, so the
// range is symmetric and -32768 is never written.
const float compressionScale = 32767.5f;

std::uint32_t floatBits(float f)
{
    // Copying the bits keeps the float exact, and memcpy avoids the aliasing rules that a pointer
    // cast would break.
    std::uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}

float bitsFloat(std::uint32_t bits)
{
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

} // namespace

WriteDataStream::WriteDataStream()
    : capacity(initialCapacity), data(static_cast<unsigned char*>(std::malloc(initialCapacity))), length(0),
      ownsData(true)
{
    if (!data)
        throw VT_ERROR("Could not allocate new data");
}

WriteDataStream::~WriteDataStream()
{
    if (ownsData)
        std::free(data);
}

unsigned char* WriteDataStream::TakeData()
{
    unsigned char* taken = data;
    if (!ownsData)
        taken = nullptr;
    // A null buffer with zero capacity is a valid state: the next reserve() calls realloc on null,
    // which allocates like malloc, and ownsData must be true for the destructor to free that new
    // block.
    data = nullptr;
    capacity = 0;
    length = 0;
    ownsData = true;
    return taken;
}

void WriteDataStream::Truncate(unsigned newLength)
{
    // Only shrinks; a larger value is ignored because the bytes past length were never written.
    // The capacity stays for reuse.
    if (newLength < length)
        length = newLength;
}

void WriteDataStream::reserve(unsigned n)
{
    // Sizes are worked out in 64 bits so that no length near the 32-bit limit
    // can wrap round to a small buffer.
    const std::uint64_t needed = std::uint64_t(length) + n;
    if (needed <= capacity)
        return;
    // Rounds the shortfall up to whole growth steps. With capacity 512, length 510 and n = 10,
    // needed is 520, the shortfall of 8 becomes one step of 256, and the new capacity is 768.
    std::uint64_t grown = capacity + (needed - capacity + growthStep - 1) / growthStep * growthStep;
    if (grown > UINT32_MAX)
        throw VT_ERROR("Could not allocate new data");
    // The result goes into a separate pointer because a failed realloc leaves the old block
    // allocated; data must still point to it.
    void* bigger = std::realloc(data, static_cast<std::size_t>(grown));
    if (!bigger)
        throw VT_ERROR("Could not allocate new data");
    data = static_cast<unsigned char*>(bigger);
    capacity = static_cast<unsigned>(grown);
}

void WriteDataStream::Write(const void* bytes, unsigned n)
{
    if (n == 0)
        return;
    if (!bytes)
        throw VT_ERROR("Some Data is NULL");
    reserve(n);
    std::memcpy(data + length, bytes, n);
    length += n;
}

void WriteDataStream::Write(int v)
{
    Write(static_cast<unsigned int>(v));
}

void WriteDataStream::Write(unsigned int v)
{
    const unsigned char bytes[4] = {static_cast<unsigned char>(v >> 24), static_cast<unsigned char>(v >> 16),
                                    static_cast<unsigned char>(v >> 8), static_cast<unsigned char>(v)};
    Write(bytes, 4);
}

void WriteDataStream::Write(short v)
{
    // Going through unsigned short keeps the sign from spreading into the upper bits: -2 becomes
    // 0xFFFE and is written as FF FE.
    const unsigned u = static_cast<unsigned short>(v);
    const unsigned char bytes[2] = {static_cast<unsigned char>(u >> 8), static_cast<unsigned char>(u)};
    Write(bytes, 2);
}

void WriteDataStream::Write(const std::string& s)
{
    // Leaves room for the longest varint, five bytes, so that the sum passed to reserve() cannot
    // wrap.
    if (s.size() > UINT32_MAX - 5)
        throw VT_ERROR("Could not allocate new data");
    // Room for both parts first, so that a failure writes neither.
    const unsigned n = static_cast<unsigned>(s.size());
    reserve(n + VarintSize(n));
    WriteVarint(n);
    Write(s.data(), n);
}

void WriteDataStream::Write(const std::wstring&)
{
    throw VT_ERROR("Writing Unicode Strings is currently not supported.");
}

// Writes seven bits at a time, lowest group first, with the top bit set on all but the last byte.
// 300 gives AC 02. The loop body runs before the test, so 0 still takes one byte.
void WriteDataStream::WriteVarint(unsigned v)
{
    unsigned char bytes[5];
    unsigned n = 0;
    do {
        unsigned char group = v & 0x7f;
        v >>= 7;
        if (v)
            group |= 0x80;
        bytes[n++] = group;
    } while (v);
    Write(bytes, n);
}

void WriteDataStream::WriteCompressed(float v)
{
    float scaled;
    // NaN fails both comparisons below, so without this test it would reach the integer cast,
    // where its result is undefined.
    if (std::isnan(v))
        scaled = 0;
    else if (v > 1)
        scaled = compressionScale;
    else if (v < -1)
        scaled = -compressionScale;
    else
        scaled = v * compressionScale;
    // The cast drops the fraction: 0.5 scales to 16383.75, is stored as 16383 and reads back as
    // about 0.49998.
    Write(static_cast<short>(static_cast<int>(scaled)));
}

void WriteDataStream::Write(const Math::Matrix& matrix)
{
    const float* m = matrix.m;
    float x, y, z, w;
    // For a rotation this sum equals 4w². The identity gives t = 4, s = 4, w = 1 and zeros for the
    // rest. When t is near zero, dividing by s would blow up rounding errors, so the branches
    // below divide by a value taken from the largest diagonal element instead.
    const float t = ((m[0] + 1.0f) + m[5]) + m[10];
    if (std::fabs(t) > 1e-7f) {
        const float s = 2.0f * std::sqrt(t);
        x = (m[9] - m[6]) / s;
        y = (m[2] - m[8]) / s;
        z = (m[4] - m[1]) / s;
        w = s * 0.25f;
    } else if (m[0] > m[5] && m[0] > m[10]) {
        const float s = 2.0f * std::sqrt(m[0] + 1.0f - m[5] - m[10]);
        x = s * 0.25f;
        y = (m[1] + m[4]) / s;
        z = (m[8] + m[2]) / s;
        w = (m[6] - m[9]) / s;
    } else if (m[5] > m[10]) {
        const float s = 2.0f * std::sqrt(m[5] + 1.0f - m[0] - m[10]);
        x = (m[1] + m[4]) / s;
        y = s * 0.25f;
        z = (m[6] + m[9]) / s;
        w = (m[8] - m[2]) / s;
    } else {
        const float s = 2.0f * std::sqrt(m[10] + 1.0f - m[0] - m[5]);
        x = (m[8] + m[2]) / s;
        y = (m[6] + m[9]) / s;
        z = s * 0.25f;
        w = (m[1] - m[4]) / s;
    }
    // Four shorts and three floats make 20 bytes; with the room secured here, none of the writes
    // below can fail and leave part of a matrix.
    reserve(20);
    WriteCompressed(x);
    WriteCompressed(y);
    WriteCompressed(z);
    WriteCompressed(w);
    Write(floatBits(m[12]));
    Write(floatBits(m[13]));
    Write(floatBits(m[14]));
}

// Keeps the pointer without copying, so the bytes must outlive the stream.
ReadDataStream::ReadDataStream(const void* bytes, unsigned n)
    : data(static_cast<const unsigned char*>(bytes)), size(n), position(0)
{
}

void ReadDataStream::Read(void* out, unsigned n)
{
    // Position never exceeds size, so the subtraction cannot wrap, whereas position + n could for
    // a large n.
    if (n > size - position)
        throw VT_ERROR("Trying to access behind end of data");
    if (n == 0)
        return;
    std::memcpy(out, data + position, n);
    position += n;
}

void ReadDataStream::Skip(unsigned n)
{
    if (n > size - position)
        throw VT_ERROR("Trying to skip to behind end of data");
    position += n;
}

void ReadDataStream::Read(unsigned int& v)
{
    unsigned char b[4];
    Read(b, 4);
    // Each byte is widened to unsigned first; as a plain int, a top byte of 0x80 or more would be
    // shifted into the sign bit.
    v = (unsigned(b[0]) << 24) | (unsigned(b[1]) << 16) | (unsigned(b[2]) << 8) | unsigned(b[3]);
}

void ReadDataStream::Read(int& v)
{
    unsigned u;
    Read(u);
    v = static_cast<int>(u);
}

void ReadDataStream::Read(short& v)
{
    unsigned char b[2];
    Read(b, 2);
    v = static_cast<short>(static_cast<unsigned short>((b[0] << 8) | b[1]));
}

void ReadDataStream::ReadCompressed(float& v)
{
    short s;
    Read(s);
    v = static_cast<float>(s) / compressionScale;
}

void ReadDataStream::ReadVarint(unsigned& v)
{
    // A 32-bit value needs at most five groups; a sixth is never written, so a
    // longer varint is corrupt data rather than a number.
    const unsigned start = position;
    unsigned value = 0;
    for (unsigned index = 0;; ++index) {
        if (index == 5) {
            // Bytes already consumed are given back before raising, and v is assigned only after
            // the loop, so a failure changes neither.
            position = start;
            throw VT_ERROR("Varint is longer than five bytes");
        }
        if (position == size) {
            position = start;
            throw VT_ERROR("Trying to access behind end of data");
        }
        const unsigned char byte = data[position++];
        value |= unsigned(byte & 0x7f) << (7 * index);
        if (!(byte & 0x80))
            break;
    }
    v = value;
}

void ReadDataStream::Read(std::string& s)
{
    const unsigned start = position;
    unsigned n;
    ReadVarint(n);
    // The length is checked against what is left before anything is
    // allocated, so a hostile length costs nothing.
    if (n > size - position) {
        // ReadVarint() has already moved past the length, so the position goes back to before it.
        position = start;
        throw VT_ERROR("Trying to access behind end of data");
    }
    const char* text = reinterpret_cast<const char*>(data + position);
    const void* zero = std::memchr(text, 0, n);
    // The text ends at the first zero byte, yet the position moves by the full length to stay in
    // step with the writer: a length of 5 over "ab", a zero and "cd" yields "ab" and consumes all
    // five.
    s.assign(text, zero ? static_cast<const char*>(zero) - text : n);
    position += n;
}

void ReadDataStream::Read(std::wstring&)
{
    throw VT_ERROR("Reading Unicode Strings is currently not supported.");
}

void ReadDataStream::Read(Math::Matrix& matrix)
{
    // Checking all 20 bytes at once means that none of the reads below can fail and the matrix is
    // never half filled.
    if (20 > size - position)
        throw VT_ERROR("Trying to access behind end of data");
    float x, y, z, w;
    ReadCompressed(x);
    ReadCompressed(y);
    ReadCompressed(z);
    ReadCompressed(w);
    unsigned px, py, pz;
    Read(px);
    Read(py);
    Read(pz);
    float* m = matrix.m;
    // The quaternion is expanded as read, without normalising. The diagonal does not use w, so an
    // identity whose w came back as 0.99998 still gives exact ones. The last column is not in the
    // stream and is set to constants.
    m[0] = (y * y + z * z) * -2.0f + 1.0f;
    m[1] = 2.0f * (x * y - z * w);
    m[2] = 2.0f * (x * z + y * w);
    m[3] = 0;
    m[4] = 2.0f * (x * y + z * w);
    m[5] = (z * z + x * x) * -2.0f + 1.0f;
    m[6] = 2.0f * (y * z - x * w);
    m[7] = 0;
    m[8] = 2.0f * (x * z - y * w);
    m[9] = 2.0f * (x * w + y * z);
    m[10] = (x * x + y * y) * -2.0f + 1.0f;
    m[11] = 0;
    m[12] = bitsFloat(px);
    m[13] = bitsFloat(py);
    m[14] = bitsFloat(pz);
    m[15] = 1;
}

} // namespace Net
