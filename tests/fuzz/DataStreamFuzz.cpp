// The data-stream reads every packet and binary model goes through. Besides
// staying inside its bytes, a read that fails must leave the position where
// it began (callers rely on it to skip what they cannot use).
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "FuzzTarget.h"
#include "FuzzWire.h"
#include "core/Math.h"
#include "net/DataStream.h"

// The first byte says how many operation bytes follow, and the rest is the data the stream reads.
// One input thus chooses both the calls and the bytes they meet.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    // Capped to what is there: with 10 bytes and a first byte of 3 there are 3 operations and 6
    // data bytes; with a first byte of 200, 9 operations and an empty stream.
    const std::size_t count = std::min<std::size_t>(data[0], size - 1);
    const std::uint8_t* ops = data + 1;
    Net::ReadDataStream stream(data + 1 + count, unsigned(size - 1 - count));
    for (std::size_t i = 0; i < count; ++i) {
        // 0x59 gives op 9 and argument 5. The argument is at most 15, so it fits the raw buffer of
        // 16.
        const unsigned op = ops[i] & 0x0f, argument = ops[i] >> 4;
        const unsigned before = stream.GetPosition();
        try {
            switch (op % Fuzz::StreamOps) {
            case Fuzz::ReadInt: { int v; stream.Read(v); break; }
            case Fuzz::ReadUnsigned: { unsigned v; stream.Read(v); break; }
            case Fuzz::ReadShort: { short v; stream.Read(v); break; }
            case Fuzz::ReadCompressed: { float v; stream.ReadCompressed(v); break; }
            case Fuzz::ReadString: { std::string v; stream.Read(v); break; }
            case Fuzz::ReadWString: { std::wstring v; stream.Read(v); break; }
            case Fuzz::ReadMatrix: { Math::Matrix v; stream.Read(v); break; }
            case Fuzz::ReadVarint: { unsigned v; stream.ReadVarint(v); break; }
            case Fuzz::SkipBytes: stream.Skip(argument); break;
            case Fuzz::ReadRaw: { unsigned char raw[16]; stream.Read(raw, argument); break; }
            }
        } catch (const std::exception&) {
            // An exception is an expected answer to short or bad data; only a moved position
            // counts as a failure.
            if (stream.GetPosition() != before) {
                std::fprintf(stderr, "a failed read (op %u) moved the position from %u to %u\n", op, before,
                             stream.GetPosition());
                std::abort();
            }
        }
        // Checked after successful and failed reads alike.
        if (stream.GetPosition() > stream.GetSize())
            std::abort();
    }
    return 0;
}
