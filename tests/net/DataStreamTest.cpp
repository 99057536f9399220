/*
 * Pins down the byte format of Net::WriteDataStream and Net::ReadDataStream and how they behave at
 * their limits. The early tests compare written bytes with literal tables and read them back;
 * later ones cover buffer growth, ownership, and reads past the end. Failures must raise an Error
 * and leave the position, and where checked the target, as they were. The last part builds whole
 * streams, cuts or corrupts them and reads them again, with the data itself steering the reader.
 */
#include "net/DataStream.h"

#include "core/Error.h"
#include "support/ErrorText.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <vector>

using Bytes = std::vector<unsigned char>;
using ::testing::EndsWith;

namespace {

// Returns a copy, so the bytes stay valid after the stream and its buffer are gone.
Bytes written(const Net::WriteDataStream& s)
{
    return Bytes(s.GetData(), s.GetData() + s.GetLength());
}

template <class F>
Bytes writeWith(F f)
{
    Net::WriteDataStream s;
    f(s);
    return written(s);
}

// Gives the error text raised by f. The tests compare only its end, so whatever precedes the
// message does not matter.
template <class F>
std::string errorOf(F f)
{
    return TestSupport::errorTextOf(f);
}

} // namespace

struct VarintCase {
    unsigned value;
    Bytes bytes;
};

// Each byte carries seven bits, lowest group first, and its high bit says that another byte
// follows. For 300, the low seven bits are 0x2c, written as 0xac, and the remaining 2 becomes
// 0x02. The table takes both sides of each step in length, from 127 and 128 up to the largest
// unsigned.
TEST(DataStream, VarintAtEveryGroupBoundary)
{
    const std::vector<VarintCase> cases = {
        {0, {0x00}},
        {1, {0x01}},
        {127, {0x7f}},
        {128, {0x80, 0x01}},
        {300, {0xac, 0x02}},
        {16383, {0xff, 0x7f}},
        {16384, {0x80, 0x80, 0x01}},
        {2097151, {0xff, 0xff, 0x7f}},
        {2097152, {0x80, 0x80, 0x80, 0x01}},
        {268435455, {0xff, 0xff, 0xff, 0x7f}},
        {268435456, {0x80, 0x80, 0x80, 0x80, 0x01}},
        {4294967295u, {0xff, 0xff, 0xff, 0xff, 0x0f}},
    };
    for (const VarintCase& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(writeWith([&](Net::WriteDataStream& s) { s.WriteVarint(c.value); }), c.bytes);
        Net::ReadDataStream r(c.bytes.data(), unsigned(c.bytes.size()));
        // Starts with a value that is in none of the cases, so a read that stores nothing cannot
        // pass.
        unsigned v = 12345;
        r.ReadVarint(v);
        EXPECT_EQ(v, c.value);
        EXPECT_EQ(r.GetPosition(), c.bytes.size());
    }
}

// Five groups of seven bits already cover 32 bits, so a fifth byte that still announces another
// one is an error. The failed read must not move the position or touch v.
TEST(DataStream, VarintOfSixBytesIsAnError)
{
    const Bytes six = {0x80, 0x80, 0x80, 0x80, 0x80, 0x01};
    Net::ReadDataStream r(six.data(), unsigned(six.size()));
    unsigned v = 7;
    EXPECT_THAT(errorOf([&] { r.ReadVarint(v); }), EndsWith("Varint is longer than five bytes"));
    EXPECT_EQ(r.GetPosition(), 0u);
    EXPECT_EQ(v, 7u);
}

TEST(DataStream, VarintCutShortLeavesPosition)
{
    // The first byte is a whole varint. The next two both announce a further byte that is not
    // there, so the second read has to return to position 1 instead of stopping at 3.
    const Bytes bytes = {0x05, 0x80, 0x80};
    Net::ReadDataStream r(bytes.data(), unsigned(bytes.size()));
    unsigned v;
    r.ReadVarint(v);
    EXPECT_EQ(v, 5u);
    EXPECT_THAT(errorOf([&] { r.ReadVarint(v); }), EndsWith("Trying to access behind end of data"));
    EXPECT_EQ(r.GetPosition(), 1u);
}

// Holding the write as a function lets each row choose its own overload of Write through the type
// of its argument.
struct IntegerCase {
    const char* name;
    std::function<void(Net::WriteDataStream&)> write;
    Bytes bytes;
};

TEST(DataStream, IntegersAndStringsAreBigEndian)
{
    // Integers go out highest byte first, in two's complement: -2 as a short is 0xfffe. A string
    // is a varint length and then its characters without a terminator, so the empty string is the
    // single byte 0x00. The raw overload adds no length at all.
    const std::vector<IntegerCase> cases = {
        {"int -2", [](Net::WriteDataStream& s) { s.Write(int(-2)); }, {0xff, 0xff, 0xff, 0xfe}},
        {"int 0x01020304", [](Net::WriteDataStream& s) { s.Write(int(0x01020304)); }, {1, 2, 3, 4}},
        {"unsigned", [](Net::WriteDataStream& s) { s.Write(0xdeadbeefu); }, {0xde, 0xad, 0xbe, 0xef}},
        {"short -2", [](Net::WriteDataStream& s) { s.Write(short(-2)); }, {0xff, 0xfe}},
        {"short 0x1234", [](Net::WriteDataStream& s) { s.Write(short(0x1234)); }, {0x12, 0x34}},
        {"abc", [](Net::WriteDataStream& s) { s.Write(std::string("abc")); }, {0x03, 'a', 'b', 'c'}},
        {"empty string", [](Net::WriteDataStream& s) { s.Write(std::string()); }, {0x00}},
        {"float 1.5 raw", [](Net::WriteDataStream& s) { s.Write(int(0x3fc00000)); }, {0x3f, 0xc0, 0, 0}},
        {"raw bytes", [](Net::WriteDataStream& s) { s.Write("xyz", 3); }, {'x', 'y', 'z'}},
    };
    for (const IntegerCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(writeWith(c.write), c.bytes);
    }
}

// 200 is 1 * 128 + 72, so the length is written as 0xc8 (72 with the continuation bit) and 0x01,
// giving 202 bytes in all. A reader that took only one length byte would misplace the text.
TEST(DataStream, LongStringHasTwoByteLength)
{
    const std::string text(200, 'q');
    const Bytes bytes = writeWith([&](Net::WriteDataStream& s) { s.Write(text); });
    ASSERT_EQ(bytes.size(), 202u);
    EXPECT_EQ(bytes[0], 0xc8);
    EXPECT_EQ(bytes[1], 0x01);
    Net::ReadDataStream r(bytes.data(), unsigned(bytes.size()));
    std::string back;
    r.Read(back);
    EXPECT_EQ(back, text);
}

TEST(DataStream, IntegersReadBack)
{
    // The last two bytes have the sign bit set: 0x8001 must come back as -32767, not as 32769.
    const Bytes bytes = {0xff, 0xff, 0xff, 0xfe, 0xde, 0xad, 0xbe, 0xef, 0x80, 0x01};
    Net::ReadDataStream r(bytes.data(), unsigned(bytes.size()));
    int i;
    unsigned u;
    short s;
    r.Read(i);
    r.Read(u);
    r.Read(s);
    EXPECT_EQ(i, -2);
    EXPECT_EQ(u, 0xdeadbeefu);
    EXPECT_EQ(s, -32767);
    EXPECT_EQ(r.Remaining(), 0u);
}

struct CompressedCase {
    float value;
    Bytes bytes;
};

// The value is limited to -1 to 1, multiplied by 32767.5 and cut towards zero to a signed 16-bit
// number. So 0.5 gives 16383.75 and is stored as 16383, or 0x3fff, while -0.5 gives -16383, or
// 0xc001. Infinities end at the limits and NaN is written as zero, so no input leads to an
// out-of-range conversion.
TEST(DataStream, CompressedFloatsAtTheClamps)
{
    const float inf = std::numeric_limits<float>::infinity();
    const std::vector<CompressedCase> cases = {
        {1.0f, {0x7f, 0xff}},
        {-1.0f, {0x80, 0x01}},
        {0.5f, {0x3f, 0xff}},
        {-0.5f, {0xc0, 0x01}},
        {2.0f, {0x7f, 0xff}},
        {-3.0f, {0x80, 0x01}},
        {inf, {0x7f, 0xff}},
        {-inf, {0x80, 0x01}},
        {std::numeric_limits<float>::quiet_NaN(), {0x00, 0x00}},
        {-std::numeric_limits<float>::quiet_NaN(), {0x00, 0x00}},
        {0.0f, {0x00, 0x00}},
        {1.0f / 32767.5f, {0x00, 0x01}},
        {1.00000012f, {0x7f, 0xff}},
    };
    for (const CompressedCase& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(writeWith([&](Net::WriteDataStream& s) { s.WriteCompressed(c.value); }), c.bytes);
    }
}

TEST(DataStream, CompressedFloatsReadBackScaled)
{
    // Reading divides by the same 32767.5, so a written 1.0 comes back as about 0.99998. The last
    // pair, 0x8000, lies beyond the writer's lower limit of 0x8001, yet the reader accepts it and
    // returns slightly less than -1.
    const Bytes bytes = {0x7f, 0xff, 0x80, 0x01, 0x00, 0x00, 0x80, 0x00};
    Net::ReadDataStream r(bytes.data(), unsigned(bytes.size()));
    float a, b, c, d;
    r.ReadCompressed(a);
    r.ReadCompressed(b);
    r.ReadCompressed(c);
    r.ReadCompressed(d);
    EXPECT_EQ(a, 32767.0f / 32767.5f);
    EXPECT_NEAR(a, 0.99998474f, 1e-7);
    EXPECT_EQ(b, -32767.0f / 32767.5f);
    EXPECT_EQ(c, 0.0f);
    EXPECT_EQ(d, -32768.0f / 32767.5f);
}

// A transform takes 20 bytes: the rotation as a quaternion of four compressed floats in the order
// x, y, z, w, then the position as three raw big-endian floats. With no rotation only w is set, to
// 0x7fff, and the 1 of the position appears as 0x3f800000.
TEST(DataStream, IdentityTransformAtOneTwoThree)
{
    Math::Matrix m(Math::Vector(1, 2, 3));
    const Bytes expected = {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x7f, 0xff, 0x3f, 0x80,
                            0x00, 0x00, 0x40, 0x00, 0x00, 0x00, 0x40, 0x40, 0x00, 0x00};
    const Bytes bytes = writeWith([&](Net::WriteDataStream& s) { s.Write(m); });
    EXPECT_EQ(bytes, expected);

    Net::ReadDataStream r(bytes.data(), unsigned(bytes.size()));
    Math::Matrix back;
    // Filling the matrix first shows up elements that Read fails to set, including the fixed 0 and
    // 1 entries that are not in the stream.
    for (float& f : back.m)
        f = 99;
    r.Read(back);
    // The position sits in elements 12 to 14. The diagonal is exactly 1 although w comes back as
    // less than 1, because x, y and z are exactly zero.
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1};
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(back.m[i], identity[i]) << "element " << i;
}

// In a half turn w is zero, as 1 plus the three diagonal elements is 1 - 1 + 1 - 1 = 0, so the
// quaternion cannot be found by dividing by w. The largest diagonal element decides instead; here
// that is m[5], and the whole rotation lands in y.
TEST(DataStream, HalfTurnAboutUpTakesTheSecondCase)
{
    Math::Matrix m(Math::Vector(-1, 0, 0, 0), Math::Vector(0, 1, 0, 0), Math::Vector(0, 0, -1, 0),
                   Math::Vector(0, 0, 0, 1));
    const Bytes bytes = writeWith([&](Net::WriteDataStream& s) { s.Write(m); });
    ASSERT_EQ(bytes.size(), 20u);
    const Bytes quaternion(bytes.begin(), bytes.begin() + 8);
    EXPECT_EQ(quaternion, (Bytes{0x00, 0x00, 0x7f, 0xff, 0x00, 0x00, 0x00, 0x00}));

    Net::ReadDataStream r(bytes.data(), unsigned(bytes.size()));
    Math::Matrix back;
    r.Read(back);
    // The stored y returns as about 0.99998, and 1 - 2 * y * y is then about -0.99994 instead of
    // -1. Element 5 depends only on x and z, which are zero, so it stays exact.
    EXPECT_NEAR(back.m[0], -0.99994f, 1e-5);
    EXPECT_NEAR(back.m[10], -0.99994f, 1e-5);
    EXPECT_EQ(back.m[5], 1.0f);
}

TEST(DataStream, HalfTurnsAboutOtherAxesTakeTheirCases)
{
    // About x: m[0] largest (first case); about z: the last case.
    Math::Matrix aboutX(Math::Vector(1, 0, 0, 0), Math::Vector(0, -1, 0, 0), Math::Vector(0, 0, -1, 0),
                        Math::Vector(0, 0, 0, 1));
    Math::Matrix aboutZ(Math::Vector(-1, 0, 0, 0), Math::Vector(0, -1, 0, 0), Math::Vector(0, 0, 1, 0),
                        Math::Vector(0, 0, 0, 1));
    // Only the quaternion part is compared. A half turn about x fills the first pair of bytes, one
    // about z the third, and w stays zero in both.
    const Bytes x = writeWith([&](Net::WriteDataStream& s) { s.Write(aboutX); });
    const Bytes z = writeWith([&](Net::WriteDataStream& s) { s.Write(aboutZ); });
    EXPECT_EQ(Bytes(x.begin(), x.begin() + 8), (Bytes{0x7f, 0xff, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(Bytes(z.begin(), z.begin() + 8), (Bytes{0, 0, 0, 0, 0x7f, 0xff, 0, 0}));
}

TEST(DataStream, RotationsSurviveTheRoundTrip)
{
    std::mt19937 rng(1234);
    std::uniform_real_distribution<float> angle(-180, 180), coordinate(-5000, 5000);
    for (int i = 0; i < 500; ++i) {
        const Math::Matrix m = Math::EulerMatrix(angle(rng), angle(rng), angle(rng), coordinate(rng),
                                                 coordinate(rng), coordinate(rng), Math::Degrees);
        // Near a half turn the encoding divides by a small, badly rounded
        // trace and loses precision; that belongs to the format.
        if (1 + m.m[0] + m.m[5] + m.m[10] < 0.5f)
            continue;
        Net::WriteDataStream w;
        w.Write(m);
        ASSERT_EQ(w.GetLength(), 20u);
        Net::ReadDataStream r(w.GetData(), w.GetLength());
        Math::Matrix back;
        r.Read(back);
        // Rotation elements are rebuilt from four rounded 16-bit numbers, hence the tolerance. The
        // position travels as full floats and must match exactly.
        for (int k = 0; k < 12; ++k)
            ASSERT_NEAR(back.m[k], m.m[k], 3e-4) << "case " << i << " element " << k;
        for (int k = 12; k < 15; ++k)
            ASSERT_EQ(back.m[k], m.m[k]);
        ASSERT_EQ(back.m[15], 1.0f);
    }
}

// Both refusals come before any effect: nothing is appended to the writer, and the reader does not
// consume the length byte even though a plausible string follows.
TEST(DataStream, WideStringsAreRefused)
{
    Net::WriteDataStream w;
    EXPECT_THAT(errorOf([&] { w.Write(std::wstring(L"x")); }),
                EndsWith("Writing Unicode Strings is currently not supported."));
    EXPECT_EQ(w.GetLength(), 0u);
    const Bytes bytes = {0x01, 'x'};
    Net::ReadDataStream r(bytes.data(), 2);
    std::wstring s;
    EXPECT_THAT(errorOf([&] { r.Read(s); }), EndsWith("Reading Unicode Strings is currently not supported."));
    EXPECT_EQ(r.GetPosition(), 0u);
}

// Capacity starts at 512 and grows to the next multiple of 256 that holds the data, so 512 bytes
// still fit, 513 lead to 768 and 1025 to 1280.
TEST(DataStream, WriterGrowsInSteps)
{
    struct Case {
        unsigned bytes;
        unsigned capacity;
    };
    const std::vector<Case> cases = {{0, 512}, {512, 512}, {513, 768}, {600, 768}, {1000, 1024}, {1025, 1280}};
    const std::vector<unsigned char> source(2000, 0x5a);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        Net::WriteDataStream w;
        EXPECT_EQ(w.GetCapacity(), 512u);
        w.Write(source.data(), c.bytes);
        EXPECT_EQ(w.GetCapacity(), c.capacity);
        EXPECT_EQ(w.GetLength(), c.bytes);
    }
}

TEST(DataStream, NullDataIsRefusedUnlessEmpty)
{
    Net::WriteDataStream w;
    // A null pointer is accepted when the count is zero, since nothing is read through it. With a
    // count of one it must raise an error and leave the length alone.
    w.Write(nullptr, 0);
    EXPECT_EQ(w.GetLength(), 0u);
    EXPECT_THAT(errorOf([&] { w.Write(nullptr, 1); }), EndsWith("Some Data is NULL"));
    EXPECT_EQ(w.GetLength(), 0u);
}

TEST(DataStream, WriterSizeCannotOverflow)
{
    Net::WriteDataStream w;
    w.Write("a", 1);
    const unsigned char* before = w.GetData();
    // The length must not wrap the 32-bit size: the write is refused before
    // any byte is copied.
    EXPECT_THAT(errorOf([&] { w.Write("b", 0xffffffffu); }), EndsWith("Could not allocate new data"));
    EXPECT_EQ(w.GetLength(), 1u);
    EXPECT_EQ(w.GetCapacity(), 512u);
    EXPECT_EQ(w.GetData(), before);
    // This sum, 0xfffffff1, does not wrap by itself, but rounding it up to a multiple of 256
    // would. Both steps need the guard.
    EXPECT_THAT(errorOf([&] { w.Write("b", 0xfffffff0u); }), EndsWith("Could not allocate new data"));
    EXPECT_EQ(w.GetLength(), 1u);
}

// TakeData hands the buffer to the caller and leaves the writer empty but usable. The length has
// to be fetched first, because it reads as 0 afterwards.
TEST(DataStream, TakenDataIsTheCallers)
{
    Net::WriteDataStream w;
    w.Write(0x01020304u);
    const unsigned length = w.GetLength();
    unsigned char* data = w.TakeData();
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(length, 4u);
    EXPECT_EQ(data[3], 4);
    EXPECT_EQ(w.GetLength(), 0u);
    // Writing again starts a new buffer and leaves the taken one alone.
    w.Write(short(7));
    EXPECT_EQ(written(w), (Bytes{0x00, 0x07}));
    EXPECT_EQ(data[0], 1);
    // The buffer now belongs to the test and is released with free, not delete.
    std::free(data);
}

TEST(DataStream, ReadBehindEndLeavesPosition)
{
    const Bytes bytes = {1, 2, 3, 4, 5};
    Net::ReadDataStream r(bytes.data(), 5);
    // Three bytes remain after this, one too few for an int, and the failed read must not use up
    // those three.
    r.Skip(2);
    int v;
    EXPECT_THAT(errorOf([&] { r.Read(v); }), EndsWith("Trying to access behind end of data"));
    EXPECT_EQ(r.GetPosition(), 2u);
    EXPECT_THAT(errorOf([&] { r.Skip(4); }), EndsWith("Trying to skip to behind end of data"));
    // Position 2 plus 0xffffffff wraps to 1 in 32 bits, so a check on the plain sum would let this
    // skip move backwards.
    EXPECT_THAT(errorOf([&] { r.Skip(0xffffffffu); }), EndsWith("Trying to skip to behind end of data"));
    EXPECT_EQ(r.GetPosition(), 2u);
    r.Skip(3);
    // At the very end, empty skips and reads are still allowed.
    r.Skip(0);
    EXPECT_EQ(r.GetPosition(), 5u);
    unsigned char none;
    r.Read(&none, 0);
}

TEST(DataStream, HostileStringLengthFailsBeforeAllocating)
{
    // The prefix announces 4294967295 characters while two follow. The length must be held against
    // the remaining bytes before the string is sized. On failure the old text stays, and the
    // position goes back to before the prefix.
    const Bytes bytes = {0xff, 0xff, 0xff, 0xff, 0x0f, 'a', 'b'};
    Net::ReadDataStream r(bytes.data(), unsigned(bytes.size()));
    std::string s = "kept";
    EXPECT_THAT(errorOf([&] { r.Read(s); }), EndsWith("Trying to access behind end of data"));
    EXPECT_EQ(s, "kept");
    EXPECT_EQ(r.GetPosition(), 0u);

    const Bytes oneShort = {0x03, 'a', 'b'};
    Net::ReadDataStream r2(oneShort.data(), unsigned(oneShort.size()));
    EXPECT_THAT(errorOf([&] { r2.Read(s); }), EndsWith("Trying to access behind end of data"));
    EXPECT_EQ(r2.GetPosition(), 0u);
}

TEST(DataStream, StringIsCutAtZeroByteButFullyConsumed)
{
    // The prefix says four characters, but the text ends at the zero byte and yields "a". The
    // position still moves by 1 + 4, so the next read starts at 0x2a and not in the middle of the
    // string.
    const Bytes bytes = {0x04, 'a', 0, 'b', 'c', 0x2a};
    Net::ReadDataStream r(bytes.data(), unsigned(bytes.size()));
    std::string s;
    r.Read(s);
    EXPECT_EQ(s, "a");
    EXPECT_EQ(r.GetPosition(), 5u);
}

namespace {

// One of every encoding; reading it back must consume exactly what was written.
Bytes everyEncoding()
{
    // The stream holds no type marks, so readEveryEncoding must repeat this order exactly. A new
    // line here needs its partner there.
    Net::WriteDataStream w;
    w.Write(int(-5));
    w.Write(0x80000000u);
    w.Write(short(300));
    w.WriteVarint(0);
    w.WriteVarint(1u << 31);
    w.Write(std::string("hello"));
    w.Write(std::string());
    w.WriteCompressed(-0.25f);
    w.Write(Math::EulerMatrix(10, 20, 30, 1, 2, 3, Math::Degrees));
    w.Write("raw", 3);
    return written(w);
}

void readEveryEncoding(Net::ReadDataStream& r)
{
    int i;
    unsigned u, v;
    short s;
    std::string a, b;
    float f;
    Math::Matrix m;
    char raw[3];
    r.Read(i);
    r.Read(u);
    r.Read(s);
    r.ReadVarint(v);
    r.ReadVarint(v);
    r.Read(a);
    r.Read(b);
    r.ReadCompressed(f);
    r.Read(m);
    r.Read(raw, 3);
}

} // namespace

TEST(DataStream, EveryTruncationRaisesAnError)
{
    // The full stream is 48 bytes long and is first read to its end. That makes the loop
    // meaningful: with every byte needed, each shorter length from 0 to 47 has to raise an Error.
    const Bytes full = everyEncoding();
    {
        Net::ReadDataStream r(full.data(), unsigned(full.size()));
        readEveryEncoding(r);
        EXPECT_EQ(r.Remaining(), 0u);
    }
    for (std::size_t cut = 0; cut < full.size(); ++cut) {
        SCOPED_TRACE(cut);
        // An exact-size heap copy so the sanitizer sees any read past the end.
        std::unique_ptr<unsigned char[]> copy(new unsigned char[cut]);
        std::memcpy(copy.get(), full.data(), cut);
        Net::ReadDataStream r(copy.get(), unsigned(cut));
        EXPECT_THROW(readEveryEncoding(r), Error);
        // Even after a failure the position may not lie beyond the data.
        EXPECT_LE(r.GetPosition(), cut);
    }
}

namespace {

// A reader driven by the data itself, as a packet or model reader is: counts
// decide how much follows, so corrupt counts exercise every guard.
void readDriven(Net::ReadDataStream& r)
{
    unsigned records;
    r.ReadVarint(records);
    // A corrupt count can be huge, but the loop still ends: each record takes at least one byte
    // for its kind, so the data runs out and a read raises an Error.
    for (unsigned i = 0; i < records; ++i) {
        unsigned kind;
        r.ReadVarint(kind);
        // The remainder maps a corrupt kind onto one of the six cases, so reading goes on with the
        // wrong layout instead of stopping at an unknown kind.
        switch (kind % 6) {
        case 0: {
            std::string s;
            r.Read(s);
            break;
        }
        case 1: {
            Math::Matrix m;
            r.Read(m);
            break;
        }
        case 2: {
            unsigned n;
            r.ReadVarint(n);
            r.Skip(n);
            break;
        }
        case 3: {
            float f;
            r.ReadCompressed(f);
            int v;
            r.Read(v);
            break;
        }
        case 4: {
            short s;
            r.Read(s);
            break;
        }
        default: {
            unsigned n;
            r.ReadVarint(n);
            // The count is compared with what is left before the vector is allocated, so a corrupt
            // count cannot ask for gigabytes. A count that is too large reads one byte instead,
            // which raises an Error only if nothing is left; otherwise the next record starts
            // after that byte.
            if (n <= r.Remaining()) {
                std::vector<unsigned char> out(n);
                r.Read(out.data(), n);
            } else {
                unsigned char probe[1];
                r.Read(probe, n > 0 ? 1 : 0);
            }
        }
        }
    }
}

// Writes 1 to 12 records in the layout readDriven expects, so the two must change together. Kinds
// 2 and 5 look alike in the stream, a count and that many bytes; the reader skips the one and
// copies the other.
Bytes drivenSample(std::mt19937& rng)
{
    Net::WriteDataStream w;
    const unsigned records = 1 + rng() % 12;
    w.WriteVarint(records);
    for (unsigned i = 0; i < records; ++i) {
        const unsigned kind = rng() % 6;
        w.WriteVarint(kind);
        switch (kind) {
        case 0:
            w.Write(std::string(rng() % 40, 'z'));
            break;
        case 1:
            w.Write(Math::EulerMatrix(float(rng() % 360), 0, 0, 1, 2, 3, Math::Degrees));
            break;
        case 2:
        case 5: {
            const unsigned n = rng() % 30;
            w.WriteVarint(n);
            for (unsigned k = 0; k < n; ++k)
                w.Write("x", 1);
            break;
        }
        case 3:
            w.WriteCompressed(0.3f);
            w.Write(int(rng()));
            break;
        default:
            w.Write(short(rng()));
        }
    }
    return written(w);
}

} // namespace

TEST(DataStream, CorruptStreamsFailCleanly)
{
    std::mt19937 rng(20261218);
    int completed = 0, failed = 0;
    for (int round = 0; round < 4000; ++round) {
        Bytes bytes = drivenSample(rng);
        {
            // The untouched sample must be read to its last byte first. A later failure can then
            // only come from the damage.
            Net::ReadDataStream r(bytes.data(), unsigned(bytes.size()));
            readDriven(r);
            ASSERT_EQ(r.Remaining(), 0u) << "round " << round;
        }
        // Zero flips are possible, and the cut and the overwrite below are also left to chance, so
        // some streams stay intact and can complete.
        const unsigned flips = rng() % 4;
        for (unsigned f = 0; f < flips && !bytes.empty(); ++f)
            bytes[rng() % bytes.size()] ^= static_cast<unsigned char>(1u << (rng() % 8));
        if (rng() % 2 && !bytes.empty())
            bytes.resize(rng() % bytes.size());
        if (rng() % 8 == 0)
            for (unsigned char& b : bytes)
                b = static_cast<unsigned char>(rng());
        // The copy is exactly as long as the damaged data, which lets a memory checker notice a
        // read just past its end.
        std::unique_ptr<unsigned char[]> copy(new unsigned char[bytes.size()]);
        std::memcpy(copy.get(), bytes.data(), bytes.size());
        Net::ReadDataStream r(copy.get(), unsigned(bytes.size()));
        // Only Error counts as a proper failure. Another exception type, such as one from a failed
        // allocation, would leave the loop and fail the test.
        try {
            readDriven(r);
            ++completed;
        } catch (const Error&) {
            ++failed;
        }
        ASSERT_LE(r.GetPosition(), bytes.size());
    }
    // Both outcomes must occur, or the mutations are not reaching the guards.
    EXPECT_GT(completed, 100);
    EXPECT_GT(failed, 100);
}

TEST(DataStream, StringGrowsTheBufferOnlyAsFarAsItNeeds)
{
    Net::WriteDataStream w;
    // 505 bytes, one length byte and six characters make exactly 512, so the buffer must not grow
    // yet. The next string needs two more bytes and moves it to 768.
    const std::vector<unsigned char> filler(505, 1);
    w.Write(filler.data(), unsigned(filler.size()));
    w.Write(std::string("abcdef"));
    EXPECT_EQ(w.GetLength(), 512u);
    EXPECT_EQ(w.GetCapacity(), 512u);
    w.Write(std::string("g"));
    EXPECT_EQ(w.GetCapacity(), 768u);
}

TEST(DataStream, TruncateTakesBackOnlyWhatFollowsTheMark)
{
    Net::WriteDataStream w;
    w.Write(short(0x0102));
    const unsigned mark = w.GetLength();
    w.Write(std::string("dropped"));
    // The length is 10 here: two bytes for the short, one for the string length and seven
    // characters. A mark beyond that must not extend the stream.
    w.Truncate(mark + 100); // past the end: nothing changes
    EXPECT_EQ(w.GetLength(), 10u);
    w.Truncate(mark);
    // Writing goes on directly at the mark, so 0xac 0x02 replaces the dropped string.
    w.WriteVarint(300);
    EXPECT_EQ(written(w), (Bytes{0x01, 0x02, 0xac, 0x02}));
}
