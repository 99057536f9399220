// A server frame under a flood on the loopback address: an honest client
// beside 150 datagrams a frame of junk (a wrong length field, from other
// addresses) or of well-formed packets from clients that hold slots.
#include "net/Actor.h"
#include "net/Connection.h"
#include "net/Controller.h"
#include "support/DatagramSender.h"

#include <benchmark/benchmark.h>


#include <memory>
#include <vector>

namespace {

const unsigned loopback = 0x7f000001;

class Silent : public Net::Actor {
public:
    Silent() : Net::Actor(0, 0) {}
    Net::ActorClass* GetClass() override { return nullptr; }
    bool HandleFunctionCall(unsigned, Net::ReadDataStream&, unsigned) override { return false; }
};

using Sender = TestSupport::DatagramSender;

void ServerFrameUnderFlood(benchmark::State& state)
{
    // Argument 0 sends the junk, argument 1 the well-formed packets.
    const bool wellFormed = state.range(0) != 0;
    Net::ServerConnection connection(8, 0);
    Net::Controller server(&connection, nullptr, nullptr);
    Silent serverWorld, clientWorld;
    server.SetObjectForActor(&serverWorld, 0);
    Net::ClientConnection honestConnection(loopback, connection.GetPort());
    Net::Controller honest(&honestConnection, nullptr, nullptr);
    honest.SetObjectForActor(&clientWorld, 0);

    std::vector<std::unique_ptr<Sender>> senders;
    for (int i = 0; i < 6; ++i)
        senders.emplace_back(new Sender(connection.GetPort()));
    // One counter per sender, kept across frames, so a sender's numbers go on rising and no packet
    // repeats an earlier one.
    std::vector<unsigned> sequence(senders.size(), 0);
    // Four bytes of length field and 40 of payload, all 7 until the field is set below.
    std::vector<unsigned char> junk(44, 7);
    junk[0] = junk[1] = junk[2] = 0;
    junk[3] = 41; // one off the payload's 40 bytes

    for (auto _ : state) {
        // Sending the flood and running the honest client are left out of the timing; only the
        // server's Synchronise, with the datagrams already sent, is measured.
        state.PauseTiming();
        for (int i = 0; i < 150; ++i) {
            // Taken in turn, the six senders send 25 datagrams each per frame.
            const std::size_t s = i % senders.size();
            if (wellFormed) {
                const unsigned n = ++sequence[s];
                // A length of 10, then the sequence number with its high byte first and six zero
                // bytes: n = 258 is sent as 0, 0, 1, 2.
                senders[s]->send({0, 0, 0, 10, static_cast<unsigned char>(n >> 24), static_cast<unsigned char>(n >> 16),
                                  static_cast<unsigned char>(n >> 8), static_cast<unsigned char>(n), 0, 0, 0, 0, 0,
                                  0});
            } else {
                senders[s]->send(junk);
            }
        }
        honest.Synchronise();
        state.ResumeTiming();
        server.Synchronise();
    }
    // Read after the last frame, to compare how many peers the two kinds of flood leave on the
    // server.
    state.counters["peers"] = double(server.PeerCount());
}
BENCHMARK(ServerFrameUnderFlood)->Arg(0)->Arg(1)->ArgName("well_formed")->Unit(benchmark::kMicrosecond);

} // namespace
