// Cost and size of one server frame of a busy game: eight helicopters and
// thirty missiles replicated, twenty calls waiting for acknowledgement.
#include "net/Actor.h"
#include "net/Controller.h"
#include "net/DataStream.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <vector>

namespace {

// Both transports receive nothing and drop what is sent. Packets pass between the controllers by
// direct MakePacket and ReadPacket calls, so no socket cost enters the figure.
class NoServer : public Net::ServerTransport {
public:
    bool RecievePacket(unsigned char**, unsigned*, void**, bool*) override { return false; }
    void SendPacket(const unsigned char*, unsigned, void*) override {}
    void DisconnectClient(void*) override {}
};

class NoClient : public Net::ClientTransport {
public:
    bool RecievePacket(unsigned char**, unsigned*) override { return false; }
    void SendPacket(const unsigned char*, unsigned) override {}
};

// A body whose transform the server writes and the clients read.
class Body : public Net::Actor {
public:
    Body(unsigned id) : Net::Actor(0, id), matrix(Math::EulerMatrix(float(id), 20, 30, 100.0f + id, 50, -20, Math::Degrees)) {}
    Net::ActorClass* GetClass() override { return nullptr; }
    bool HandleFunctionCall(unsigned, Net::ReadDataStream&, unsigned) override { return false; }
    // Only the server side writes, so transforms travel one way. ReadVariables must consume
    // exactly what WriteVariables puts in the stream.
    bool WritesVariables(bool isServer) override { return isServer; }
    void WriteVariables(Net::WriteDataStream& s, bool) override { s.Write(matrix); }
    void ReadVariables(Net::ReadDataStream& s, bool) override { s.Read(matrix); }

    Math::Matrix matrix;
};

class World : public Net::Actor {
public:
    World() : Net::Actor(0, 0) {}
    Net::ActorClass* GetClass() override { return nullptr; }
    bool HandleFunctionCall(unsigned, Net::ReadDataStream& s, unsigned) override
    {
        // Takes the string out of the stream, matching the single argument that BM_BusyFrame
        // writes into its payload.
        std::string text;
        s.Read(text);
        return true;
    }
};

} // namespace

static void BM_BusyFrame(benchmark::State& state)
{
    // The transports are declared before the controllers that hold their addresses, so they are
    // destroyed after them.
    NoServer serverNet;
    NoClient clientNet;
    Net::Controller server(&serverNet, nullptr, nullptr);
    Net::Controller client(&clientNet, nullptr, nullptr);
    World serverWorld, clientWorld;
    server.SetObjectForActor(&serverWorld, 0);
    client.SetObjectForActor(&clientWorld, 0);
    std::vector<std::unique_ptr<Body>> bodies;
    // Each id gets two bodies, one per side, as 8 + 30 = 38 pairs. The controllers keep pointers
    // to the heap objects, which stay put when the vector grows.
    for (unsigned id = 1; id <= 38; ++id) {
        bodies.emplace_back(new Body(id));
        server.SetObjectForActor(bodies.back().get(), id);
        bodies.emplace_back(new Body(id));
        client.SetObjectForActor(bodies.back().get(), id);
    }
    // The client's first packet makes its peer on the server.
    unsigned char first[10] = {0, 0, 0, 1, 0, 0, 0, 0, 0, 0};
    server.ReadPacket(first, sizeof first, &serverNet, false);
    // The number 2 is also the one the calls below are addressed to. The loop dereferences this
    // pointer, so the packet above has to be accepted first.
    Net::Controller::Peer* peer = server.PeerWithNumber(2);
    Net::WriteDataStream payload;
    payload.Write(std::string("a player's name"));
    // Nothing the client produces is handed back to the server in the loop, so no acknowledgement
    // arrives to retire these calls.
    for (int i = 0; i < 20; ++i)
        server.CallFunction(2, 0, 3, payload.GetLength(), payload.GetData());

    // MakePacket fills this in by reference; it lives outside the loop so that the last packet's
    // size can be reported.
    unsigned length = 0;
    for (auto _ : state) {
        const Net::PacketBuffer data = server.MakePacket(length, *peer);
        client.ReadPacket(data.get(), length, nullptr, false);
    }
    state.counters["packet_bytes"] = length;
    // Payload plus the 4-byte length field, sixty frames a second.
    state.counters["bytes_per_second_per_client"] = double(length + 4) * 60;
    // The inverted rate is seconds per frame, printed with an SI prefix: 20 microseconds is the
    // value 0.00002, shown as 20u.
    state.counters["ns_per_frame"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_BusyFrame);
