// The input formats of the two targets whose bytes arrive from the network,
// shared with the code that makes their seeds.
//
// Controller: one mode byte (a server hearing clients, or a client hearing
// its server), then datagrams, each a slot byte (the sender's slot in its
// low bits; its top bit ends the frame after it: the controller synchronises),
// a 16-bit big-endian length and that many payload bytes.
//
// Data stream: a count byte k, k operation bytes (the read in the low four
// bits, an argument in the high four), then the bytes the reads consume.
#pragma once

#include <algorithm>
#include <cstddef>
#include <deque>
#include <string>
#include <vector>

#include "net/Actor.h"
#include "net/Connection.h"
#include "net/DataStream.h"

namespace Fuzz {

enum class WireMode : unsigned char { Server = 0, Client = 1 };

inline std::string datagram(unsigned slot, bool endsFrame, const std::string& payload)
{
    std::string out;
    out.push_back(char((slot & 0x7f) | (endsFrame ? 0x80 : 0)));
    const std::size_t n = payload.size() > 0xffff ? 0xffff : payload.size();
    out.push_back(char(n >> 8));
    out.push_back(char(n & 0xff));
    return out + payload.substr(0, n);
}

// Both transports in memory: datagrams queued for the controller, with the
// sender's slot; what it sends is kept. A slot's address is its handle.
class WireTransport : public Net::ServerTransport, public Net::ClientTransport {
public:
    static constexpr unsigned Slots = 128;
    struct Datagram {
        unsigned slot;
        std::string bytes;
    };

    bool RecievePacket(unsigned char** data, unsigned* length, void** handle, bool* known) override
    {
        if (inbox.empty())
            return false;
        const unsigned slot = inbox.front().slot % Slots;
        *handle = &handles[slot];
        *known = used[slot];
        used[slot] = true;
        return take(data, length);
    }
    bool RecievePacket(unsigned char** data, unsigned* length) override
    {
        return !inbox.empty() && take(data, length);
    }
    void SendPacket(const unsigned char* data, unsigned length, void*) override { keep(data, length); }
    void SendPacket(const unsigned char* data, unsigned length) override { keep(data, length); }
    void DisconnectClient(void* handle) override { used[unsigned(static_cast<char*>(handle) - handles)] = false; }

    std::deque<Datagram> inbox;
    std::vector<std::string> sent;
    bool keepSent = true;

private:
    bool take(unsigned char** data, unsigned* length)
    {
        const std::string& b = inbox.front().bytes;
        // Exact size, so the sanitizers see any read past a payload's end.
        *data = new unsigned char[b.empty() ? 1 : b.size()];
        std::copy(b.begin(), b.end(), *data);
        *length = unsigned(b.size());
        inbox.pop_front();
        return true;
    }
    void keep(const unsigned char* data, unsigned length)
    {
        if (keepSent)
            sent.emplace_back(reinterpret_cast<const char*>(data), length);
    }

    bool used[Slots] = {};
    char handles[Slots] = {};
};

// The world object of either side: its calls carry one string, its
// variables are an int and a string.
class WireActor : public Net::Actor {
public:
    WireActor(unsigned owner, unsigned id) : Net::Actor(owner, id) {}
    Net::ActorClass* GetClass() override { return nullptr; }
    bool WritesVariables(bool) override { return true; }
    bool ReadsVariables(bool) override { return true; }
    void WriteVariables(Net::WriteDataStream& stream, bool) override
    {
        stream.Write(int(calls));
        stream.Write(last);
    }
    void ReadVariables(Net::ReadDataStream& stream, bool) override
    {
        int n = 0;
        stream.Read(n);
        stream.Read(last);
    }
    bool HandleFunctionCall(unsigned function, Net::ReadDataStream& stream, unsigned) override
    {
        if (function == 4)
            return false; // one function it does not know: the controller skips it
        stream.Read(last);
        ++calls;
        return true;
    }

    unsigned calls = 0;
    std::string last;
};

// The reads of the data-stream target, in operation-code order.
enum StreamOp : unsigned {
    ReadInt, ReadUnsigned, ReadShort, ReadCompressed, ReadString, ReadWString, ReadMatrix, ReadVarint,
    SkipBytes, ReadRaw, StreamOps
};

} // namespace Fuzz
