// Packets from hostile peers arriving at live worlds: world function calls,
// helicopter and missile calls and variable entries, fed to a loaded server
// world from two clients and to a client world that has joined, both with
// the game's own actor classes and helicopters. The input format is in
// WorldWire.h.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <string>

#include "FuzzTarget.h"
#include "WorldWire.h"
#include "net/Connection.h"
#include "net/Controller.h"
#include "net/DataStream.h"
#include "os/Path.h"
#include "support/WorldClock.h"
#include "world/HelicopterDescription.h"
#include "world/MapDescription.h"
#include "world/World.h"
#include "world/WorldHost.h"

namespace {

// Allocates with new[] and leaves the buffer to whoever receives the packet. An empty payload
// still gets one byte of storage, while the callers report its length as 0.
unsigned char* copyOut(const std::string& b)
{
    // Exact size, so the sanitizers see any read past a payload's end.
    unsigned char* data = new unsigned char[b.empty() ? 1 : b.size()];
    std::memcpy(data, b.data(), b.size());
    return data;
}

// Reads a sent packet's number back from its first four bytes, high byte first, so 0, 0, 1, 2
// gives 258. This is the field that header() writes first for packets going the other way.
unsigned sequenceOf(const unsigned char* data, unsigned length)
{
    // Aborting makes a packet too short to hold its number show up as a crash, instead of being
    // read past its end.
    if (length < 4)
        std::abort();
    return (unsigned(data[0]) << 24) | (unsigned(data[1]) << 16) | (unsigned(data[2]) << 8) | data[3];
}

// Two client slots; what the server sends is checked against the bound and
// its number kept, so the next packet can acknowledge it.
class ServerWire : public Net::ServerTransport {
public:
    bool RecievePacket(unsigned char** data, unsigned* length, void** handle, bool* known) override
    {
        if (inbox.empty())
            return false;
        // Only toServer() fills the inbox, always with slot 0 or 1, so the two-element arrays are
        // indexed unchecked.
        const unsigned slot = inbox.front().first;
        *known = used[slot];
        // The old value is reported first, so a slot's first packet arrives as unknown and later
        // ones as known.
        used[slot] = true;
        *handle = &handles[slot];
        *data = copyOut(inbox.front().second);
        *length = unsigned(inbox.front().second.size());
        inbox.pop_front();
        return true;
    }
    void SendPacket(const unsigned char* data, unsigned length, void* handle) override
    {
        // RecievePacket gives out the address of an element of handles, so subtracting the array's
        // start recovers the slot.
        const unsigned slot = unsigned(static_cast<char*>(handle) - handles);
        // The range test must come before used[slot]. A send to a slot that has not been heard
        // from, or has been disconnected, also aborts.
        if (length > Net::MaximumPayloadSize || slot >= 2 || !used[slot])
            std::abort();
        lastSent[slot] = sequenceOf(data, length);
    }
    // After this the slot's next packet is reported as unknown again, as if from a new peer.
    void DisconnectClient(void* handle) override { used[unsigned(static_cast<char*>(handle) - handles)] = false; }

    std::deque<std::pair<unsigned, std::string>> inbox;
    unsigned lastSent[2] = {0, 0};

private:
    bool used[2] = {false, false};
    // Only the addresses of these elements matter; their values are never read.
    char handles[2] = {0, 0};
};

class ClientWire : public Net::ClientTransport {
public:
    bool RecievePacket(unsigned char** data, unsigned* length) override
    {
        if (inbox.empty())
            return false;
        *data = copyOut(inbox.front());
        *length = unsigned(inbox.front().size());
        inbox.pop_front();
        return true;
    }
    void SendPacket(const unsigned char* data, unsigned length) override
    {
        if (length > Net::MaximumPayloadSize)
            std::abort();
        lastSent = sequenceOf(data, length);
    }

    std::deque<std::string> inbox;
    unsigned lastSent = 0;
};

// Stands in for the game around both worlds: there is no renderer, and menu and ending requests do
// nothing.
class Host : public Game::WorldHost {
public:
    Gra::Renderer* GetRenderer() override { return nullptr; }
    Game::World* GetWorld() override { return nullptr; }
    void OpenMenu() override {}
    void ShowGameEndingMessage(const std::wstring&, const std::wstring&) override {}
};

void noWork(Game::World*) {}

// Map files are read into element trees that live as long as the process,
// so neither world reads one: every step but the server's helicopter does
// nothing.
void loadWithoutMap(Game::World& w)
{
    // Steps stay in the list and only their function is swapped; a step without a function is left
    // as it is.
    for (auto& entry : w.GetLoadingInformation()->steps)
        if (entry.second.function && entry.first != "HeliServer")
            entry.second.function = &noWork;
}

void setUpOnce()
{
    // The static's initialiser runs once per process, so later inputs reuse the descriptions and
    // actor classes registered by the first.
    static const bool done = [] {
        const char* resources = std::getenv("VORTELIA_RESOURCES");
        if (!resources)
            std::abort();
        Game::HelicopterDescription::ReadDescriptionsBelow(OS::Path(resources));
        Game::MapDescription::ReadDescriptionsBelow(OS::Path(resources));
        Game::RegisterWorldActorClasses();
        TestSupport::SetWorldClockRunning();
        return true;
    }();
    (void)done;
}

// The eight bytes in front of every body: the packet's own number, then the last number received
// from the other side.
std::string header(unsigned sequence, unsigned acknowledgement)
{
    Net::WriteDataStream w;
    w.Write(sequence);
    w.Write(acknowledgement);
    return std::string(reinterpret_cast<const char*>(w.GetData()), w.GetLength());
}

// A body of calls to the world (actor 0) numbered `sequence`, no variables.
std::string worldCalls(unsigned sequence, std::initializer_list<std::pair<unsigned, std::string>> calls)
{
    Net::WriteDataStream w;
    w.WriteVarint(unsigned(calls.size()));
    for (const auto& [function, payload] : calls) {
        w.WriteVarint(sequence);
        w.WriteVarint(0);
        w.WriteVarint(function);
        w.WriteVarint(unsigned(payload.size()));
        w.Write(payload.data(), unsigned(payload.size()));
    }
    // The closing zero is the count of variable entries.
    w.WriteVarint(0);
    return std::string(reinterpret_cast<const char*>(w.GetData()), w.GetLength());
}

template <class F>
std::string encoded(F f)
{
    Net::WriteDataStream w;
    f(w);
    return std::string(reinterpret_cast<const char*>(w.GetData()), w.GetLength());
}

// Built afresh for each input, so worlds and packet numbers do not carry over. The wire pointers
// refer to transports handed to the worlds and are not owned here. host is declared before the
// worlds, so it outlives them on destruction.
struct Worlds {
    Host host;
    ServerWire* serverWire = nullptr;
    ClientWire* clientWire = nullptr;
    std::unique_ptr<Game::World> server, client;
    unsigned serverSequence[2] = {0, 0};
    unsigned clientSequence = 0;

    Worlds()
    {
        const std::string helicopter = Game::DefaultHelicopterId;
        auto s = std::make_unique<ServerWire>();
        // The pointer has to be taken before the move below empties s.
        serverWire = s.get();
        server = std::make_unique<Game::World>(&host, std::move(s), helicopter, Game::DefaultMapId);
        loadWithoutMap(*server);
        while (server->IsLoading())
            server->LoadData();
        // Joins slot 0 with call number 1, which is why the seeds number that client's calls from
        // 2. Slot 1 is left for the input to join.
        toServer(0, worldCalls(1, {{0, encoded([&](Net::WriteDataStream& w) { w.Write(helicopter); })}}));

        auto c = std::make_unique<ClientWire>();
        clientWire = c.get();
        client = std::make_unique<Game::World>(&host, std::move(c), helicopter);
        loadWithoutMap(*client);
        const auto create = [&](unsigned owner, unsigned id) {
            return encoded([&](Net::WriteDataStream& w) {
                w.WriteVarint(owner);
                w.WriteVarint(id);
                w.Write(std::string("hli"));
                w.Write(helicopter);
            });
        };
        // Brings the client to a joined state: it is told number 2 and the map, then given
        // helicopter 1 of owner 0 and helicopter 2 of owner 2, its own.
        toClient(worldCalls(1, {{1, encoded([](Net::WriteDataStream& w) { w.Write(2u); })},
                                {9, encoded([](Net::WriteDataStream& w) { w.Write(std::string(Game::DefaultMapId)); })},
                                {3, encoded([](Net::WriteDataStream& w) { w.Write(0u); })},
                                {7, create(0, 1)},
                                {7, create(2, 2)}}));
    }

    void toServer(unsigned slot, const std::string& body)
    {
        // The increment comes first, so a slot's packets count from 1. The header is always well
        // formed and acknowledges the server's latest packet; only the body comes from the input.
        serverWire->inbox.emplace_back(slot, header(++serverSequence[slot], serverWire->lastSent[slot]) + body);
        server->Update(1.0f / 60.0f);
    }
    void toClient(const std::string& body)
    {
        clientWire->inbox.push_back(header(++clientSequence, clientWire->lastSent) + body);
        // While the client is loading, each packet drives one loading call instead of a frame.
        if (client->IsLoading())
            client->LoadData();
        else
            client->Update(1.0f / 60.0f);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    setUpOnce();
    Worlds worlds;
    std::size_t at = 0;
    // The cap of 64 chunks bounds the time one input can take, and at + 3 <= size keeps the flag
    // and length bytes in range.
    for (int chunk = 0; chunk < 64 && at + 3 <= size; ++chunk) {
        const unsigned flags = data[at];
        std::size_t length = (std::size_t(data[at + 1]) << 8) | data[at + 2];
        at += 3;
        // A length beyond the input is cut to what remains, so a damaged last chunk is still
        // delivered.
        length = std::min(length, size - at);
        // Room for the header the target adds.
        const std::string body = Fuzz::bytes(data + at, std::min<std::size_t>(length, Net::MaximumPayloadSize - 8));
        // Moves on by the whole chunk, not the possibly shortened body, so the next flag byte is
        // found in the right place.
        at += length;
        if (flags & Fuzz::ToServer)
            worlds.toServer((flags & Fuzz::SecondClient) ? 1 : 0, body);
        else
            worlds.toClient(body);
    }
    // Whatever arrived is acted on in the frames after it too.
    for (int frame = 0; frame < 3; ++frame) {
        worlds.server->Update(1.0f / 60.0f);
        if (worlds.client->IsLoading())
            worlds.client->LoadData();
        else
            worlds.client->Update(1.0f / 60.0f);
    }
    return 0;
}
