// The input format of the world target, shared with the code that makes its
// seeds. An input is a run of chunks, each the body of one packet after its
// header (call count, calls, variable count, entries); the target makes the
// header, numbering the packets of each peer and acknowledging what it was
// sent, so every chunk arrives as a new packet.
//
// Chunk: a flags byte (bit 0: to the server world instead of the client
// world; bit 1: from the second client's slot), a big-endian 16-bit length,
// then that many bytes (cut at the input's end).
//
// The worlds as the target prepares them: the server has loaded and flies
// its own helicopter (actor 1), and the first client (player 2, slot 0) has
// joined with a helicopter (actor 2). The client has been told it is player
// 2 and knows the server's helicopter (actor 1, owner 0) and its own
// (actor 2). Packets of the first client and of the server have number 1
// behind them, the second client's none.
#pragma once

#include <string>

namespace Fuzz {

enum WorldChunk : unsigned char { ToClient = 0, ToServer = 1, SecondClient = 2 };

inline std::string worldChunk(unsigned char flags, const std::string& body)
{
    std::string out(1, char(flags));
    const std::size_t n = body.size() > 0xffff ? 0xffff : body.size();
    out.push_back(char(n >> 8));
    out.push_back(char(n & 0xff));
    return out + body.substr(0, n);
}

} // namespace Fuzz
