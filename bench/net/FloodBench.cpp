// A server frame under a flood on the loopback address: an honest client
// beside 150 datagrams a frame of junk (a wrong length field, from other
// addresses) or of well-formed packets from clients that hold slots. And
// what a server writes to standard output in real time at 60 frames a
// second under 9,000 unreadable packets a second.
#include "net/Actor.h"
#include "net/Connection.h"
#include "net/Controller.h"
#include "support/DatagramSender.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

const unsigned loopback = 0x7f000001;

class Silent : public Net::Actor {
public:
    Silent() : Net::Actor(0, 0) {}
    Net::ActorClass* GetClass() override { return nullptr; }
    bool HandleFunctionCall(unsigned, Net::ReadDataStream&, unsigned) override { return false; }
};

using Sender = TestSupport::DatagramSender;

// A server on a port of its own, an honest client of it, and six sockets
// at other addresses to flood it from.
struct Flooded {
    Flooded()
    {
        server.SetObjectForActor(&serverWorld, 0);
        honest.SetObjectForActor(&clientWorld, 0);
        for (int i = 0; i < 6; ++i)
            senders.push_back(std::make_unique<Sender>(connection.GetPort()));
    }

    Net::ServerConnection connection{8, 0};
    Net::Controller server{&connection, nullptr, nullptr};
    Net::ClientConnection honestConnection{loopback, connection.GetPort()};
    Net::Controller honest{&honestConnection, nullptr, nullptr};
    Silent serverWorld, clientWorld;
    std::vector<std::unique_ptr<Sender>> senders;
};

void ServerFrameUnderFlood(benchmark::State& state)
{
    const bool wellFormed = state.range(0) != 0;
    Flooded game;
    Net::Controller& server = game.server;
    Net::Controller& honest = game.honest;
    std::vector<std::unique_ptr<Sender>>& senders = game.senders;
    std::vector<unsigned> sequence(senders.size(), 0);
    std::vector<unsigned char> junk(44, 7);
    junk[0] = junk[1] = junk[2] = 0;
    junk[3] = 41; // one off the payload's 40 bytes

    for (auto _ : state) {
        state.PauseTiming();
        for (int i = 0; i < 150; ++i) {
            const std::size_t s = i % senders.size();
            if (wellFormed) {
                const unsigned n = ++sequence[s];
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
    state.counters["peers"] = double(server.PeerCount());
}
BENCHMARK(ServerFrameUnderFlood)->Arg(0)->Arg(1)->ArgName("well_formed")->Unit(benchmark::kMicrosecond);

// Standard output goes to a file while it lives; size() is what was written.
class CapturedOutput {
public:
    CapturedOutput() : file(std::tmpfile())
    {
        std::fflush(stdout);
        saved = dup(STDOUT_FILENO);
        dup2(fileno(file), STDOUT_FILENO);
    }
    ~CapturedOutput()
    {
        std::fflush(stdout);
        dup2(saved, STDOUT_FILENO);
        close(saved);
        std::fclose(file);
    }
    double size()
    {
        std::fflush(stdout);
        struct stat st;
        return fstat(fileno(file), &st) == 0 ? double(st.st_size) : 0.0;
    }

private:
    std::FILE* file;
    int saved;
};

void ServerOutputUnderUnreadableFlood(benchmark::State& state)
{
    Flooded game;
    Net::Controller& server = game.server;
    Net::Controller& honest = game.honest;
    std::vector<std::unique_ptr<Sender>>& senders = game.senders;
    // Framed right, but the packets end inside their header or their count
    // of calls.
    const std::vector<std::vector<unsigned char>> unreadable = {
        {0, 0, 0, 2, 1, 2}, {0, 0, 0, 9, 0, 0, 0, 1, 0, 0, 0, 0, 0x80}};

    CapturedOutput output;
    const auto frame = std::chrono::microseconds(16667);
    auto next = std::chrono::steady_clock::now();
    unsigned n = 0;
    for (auto _ : state) {
        for (int i = 0; i < 150; ++i, ++n)
            senders[n % senders.size()]->send(unreadable[n % unreadable.size()]);
        honest.Synchronise();
        server.Synchronise();
        next += frame;
        std::this_thread::sleep_until(next);
    }
    const double seconds = double(state.iterations()) / 60.0;
    state.counters["output_bytes_per_minute"] = output.size() / seconds * 60.0;
    state.counters["honest_acknowledged"] = double(honest.PeerWithNumber(0)->acknowledgedSequence);
}
BENCHMARK(ServerOutputUnderUnreadableFlood)->Iterations(600)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
