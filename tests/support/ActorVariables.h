// The rule every replicated object must keep: an entry of variables carries
// no length, so what one side's WriteVariables writes the other side's
// ReadVariables must consume exactly, or the rest of the packet is misread.
// Header-only, so only the tests that use it need the network library.
#pragma once

#include "net/Actor.h"
#include "net/DataStream.h"

#include <gtest/gtest.h>

namespace TestSupport {

// Writes writer's variables as the side writerIsServer says, reads them into
// reader on the other side, and checks that exactly the written bytes were
// consumed (a marker written after them must come next). Returns the entry's
// size in bytes; 0 when the writer writes nothing on that side.
inline unsigned ExpectVariablesRoundTrip(Net::Actor& writer, Net::Actor& reader, bool writerIsServer)
{
    Net::WriteDataStream out;
    writer.WriteVariables(out, writerIsServer);
    const unsigned size = out.GetLength();
    const unsigned marker = 0xC0FFEE42u;
    out.Write(marker);
    Net::ReadDataStream in(out.GetData(), out.GetLength());
    reader.ReadVariables(in, !writerIsServer);
    EXPECT_EQ(in.GetPosition(), size) << "ReadVariables consumed " << in.GetPosition() << " of " << size << " bytes";
    if (in.GetPosition() == size) {
        unsigned next = 0;
        in.Read(next);
        EXPECT_EQ(next, marker);
    }
    return size;
}

} // namespace TestSupport
