// In-memory transports and recording actors for the controller's tests.
#pragma once

#include "net/Actor.h"
#include "net/Connection.h"
#include "net/DataStream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <string>
#include <vector>

namespace NetTest {

using Bytes = std::vector<unsigned char>;

inline unsigned char* copyOut(const Bytes& bytes)
{
    // Exact size, so the sanitizer catches any read past a payload's end.
    unsigned char* data = new unsigned char[bytes.size() ? bytes.size() : 1];
    if (!bytes.empty())
        std::memcpy(data, bytes.data(), bytes.size());
    return data;
}

// A server transport with a fixed table of slots; a slot's address is its
// handle, as on the real connection.
class FakeServer : public Net::ServerTransport {
public:
    struct Datagram {
        Bytes payload;
        unsigned slot;
    };
    struct Sent {
        unsigned slot;
        Bytes payload;
    };

    explicit FakeServer(unsigned slotCount = 8) : used(slotCount, false), handles(slotCount) {}

    void* handle(unsigned slot) { return &handles[slot]; }
    unsigned slotOf(void* h) const { return unsigned(static_cast<const char*>(h) - &handles[0]); }

    void deliver(unsigned slot, const Bytes& payload) { inbox.push_back(Datagram{payload, slot}); }

    bool RecievePacket(unsigned char** data, unsigned* length, void** h, bool* known) override
    {
        if (inbox.empty()) {
            *data = nullptr;
            *length = 0;
            *h = nullptr;
            *known = false;
            return false;
        }
        Datagram d = inbox.front();
        inbox.pop_front();
        *known = used[d.slot];
        used[d.slot] = true;
        *data = copyOut(d.payload);
        *length = unsigned(d.payload.size());
        *h = handle(d.slot);
        return true;
    }

    void SendPacket(const unsigned char* data, unsigned length, void* h) override
    {
        EXPECT_LE(length, Net::MaximumPayloadSize);
        const unsigned slot = slotOf(h);
        EXPECT_TRUE(slot < used.size() && used[slot]) << "sent to a free slot";
        sent.push_back(Sent{slot, Bytes(data, data + length)});
    }

    void DisconnectClient(void* h) override
    {
        const unsigned slot = slotOf(h);
        disconnected.push_back(slot);
        used[slot] = false;
    }

    std::deque<Datagram> inbox;
    std::vector<Sent> sent;
    std::vector<unsigned> disconnected;
    std::vector<bool> used;

private:
    std::vector<char> handles;
};

class FakeClient : public Net::ClientTransport {
public:
    bool RecievePacket(unsigned char** data, unsigned* length) override
    {
        if (inbox.empty()) {
            *data = nullptr;
            *length = 0;
            return false;
        }
        Bytes b = inbox.front();
        inbox.pop_front();
        *data = copyOut(b);
        *length = unsigned(b.size());
        return true;
    }

    void SendPacket(const unsigned char* data, unsigned length) override
    {
        EXPECT_LE(length, Net::MaximumPayloadSize);
        sent.push_back(Bytes(data, data + length));
    }

    std::deque<Bytes> inbox;
    std::vector<Bytes> sent;
};

// Records every call it carries out; its payload is one string.
class Recorder : public Net::Actor {
public:
    struct Call {
        unsigned function;
        std::string payload;
        unsigned from;
        bool operator==(const Call& o) const
        {
            return function == o.function && payload == o.payload && from == o.from;
        }
    };

    Recorder(unsigned owner, unsigned id) : Net::Actor(owner, id) {}
    Net::ActorClass* GetClass() override { return nullptr; }
    bool HandleFunctionCall(unsigned function, Net::ReadDataStream& stream, unsigned from) override
    {
        if (function == declined)
            return false;
        std::string payload;
        if (function != silent)
            stream.Read(payload);
        calls.push_back(Call{function, payload, from});
        return true;
    }

    std::vector<Call> calls;
    // Calls of this number are declined; calls of `silent` read nothing.
    unsigned declined = 1000;
    unsigned silent = 1001;
};

inline std::ostream& operator<<(std::ostream& out, const Recorder::Call& c)
{
    return out << "{" << c.function << ", \"" << c.payload << "\", " << c.from << "}";
}

inline Bytes stringPayload(const std::string& s)
{
    Net::WriteDataStream w;
    w.Write(s);
    return Bytes(w.GetData(), w.GetData() + w.GetLength());
}

// Writes and reads a fixed-size entry of variables; counts what it read.
class Writer : public Net::Actor {
public:
    Writer(unsigned owner, unsigned id, unsigned size, bool writesOnServer, bool writesOnClient)
        : Net::Actor(owner, id), size(size), onServer(writesOnServer), onClient(writesOnClient)
    {
    }
    Net::ActorClass* GetClass() override { return nullptr; }
    bool HandleFunctionCall(unsigned, Net::ReadDataStream&, unsigned) override { return false; }
    bool WritesVariables(bool isServer) override { return isServer ? onServer : onClient; }
    bool ReadsVariables(bool) override { return readsHere; }
    void WriteVariables(Net::WriteDataStream& stream, bool) override
    {
        const Bytes b(size, static_cast<unsigned char>(id));
        stream.Write(b.data(), size);
    }
    void ReadVariables(Net::ReadDataStream& stream, bool) override
    {
        Bytes b(size);
        stream.Read(b.data(), size);
        ++reads;
        last = b;
    }

    unsigned size;
    bool onServer, onClient;
    unsigned reads = 0;
    Bytes last;
    // Whether this side takes the object's variables at all.
    bool readsHere = true;
};

// Packets built by hand, field by field.
class PacketBuilder {
public:
    PacketBuilder(unsigned sequence, unsigned acknowledgement)
    {
        w.Write(sequence);
        w.Write(acknowledgement);
    }
    struct Call {
        unsigned sequence, actor, function;
        Bytes payload;
    };
    PacketBuilder& calls(const std::vector<Call>& list)
    {
        w.WriteVarint(unsigned(list.size()));
        for (const Call& c : list) {
            w.WriteVarint(c.sequence);
            w.WriteVarint(c.actor);
            w.WriteVarint(c.function);
            w.WriteVarint(unsigned(c.payload.size()));
            w.Write(c.payload.data(), unsigned(c.payload.size()));
        }
        return *this;
    }
    PacketBuilder& raw(const Bytes& b)
    {
        w.Write(b.data(), unsigned(b.size()));
        return *this;
    }
    PacketBuilder& varint(unsigned v)
    {
        w.WriteVarint(v);
        return *this;
    }
    Bytes bytes() const { return Bytes(w.GetData(), w.GetData() + w.GetLength()); }

private:
    Net::WriteDataStream w;
};

} // namespace NetTest
