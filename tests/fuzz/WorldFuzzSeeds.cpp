// Seeds of the world target (input format in WorldWire.h): what a server
// tells a client that has joined, and what two clients tell their server,
// in well-formed packet bodies for the fuzzer to start from.
#include <initializer_list>
#include <string>
#include <vector>

#include "FuzzSeeds.h"
#include "WorldWire.h"
#include "core/Math.h"
#include "net/DataStream.h"

namespace Fuzz {

namespace {

struct Call {
    unsigned actor, function;
    std::string payload;
};

std::string text(const Net::WriteDataStream& w)
{
    return std::string(reinterpret_cast<const char*>(w.GetData()), w.GetLength());
}

// Calls numbered `sequence`, then variable entries given as (id, bytes).
std::string body(unsigned sequence, std::initializer_list<Call> calls,
                 std::initializer_list<std::pair<unsigned, std::string>> entries = {})
{
    Net::WriteDataStream w;
    w.WriteVarint(unsigned(calls.size()));
    for (const Call& c : calls) {
        w.WriteVarint(sequence);
        w.WriteVarint(c.actor);
        w.WriteVarint(c.function);
        w.WriteVarint(unsigned(c.payload.size()));
        w.Write(c.payload.data(), unsigned(c.payload.size()));
    }
    w.WriteVarint(unsigned(entries.size()));
    for (const auto& [id, bytes] : entries) {
        w.WriteVarint(id);
        w.Write(bytes.data(), unsigned(bytes.size()));
    }
    return text(w);
}

std::string number(unsigned n)
{
    Net::WriteDataStream w;
    w.Write(n);
    return text(w);
}
std::string varints(std::initializer_list<unsigned> values)
{
    Net::WriteDataStream w;
    for (unsigned v : values)
        w.WriteVarint(v);
    return text(w);
}
std::string string(const std::string& s)
{
    Net::WriteDataStream w;
    w.Write(s);
    return text(w);
}
std::string creation(unsigned owner, unsigned id, const std::string& className, const std::string& subType)
{
    return varints({owner, id}) + string(className) + string(subType);
}
// A helicopter's or missile's pose, as the server writes it.
std::string pose(float x, float y, float z)
{
    Net::WriteDataStream w;
    w.Write(Math::EulerMatrix(0, 30, 0, x, y, z, Math::Degrees));
    return text(w);
}
// A helicopter's controls, as its owning client writes them.
std::string controls(float lift)
{
    Net::WriteDataStream w;
    for (float f : {lift, 0.25f, 0.5f, -0.5f, 0.125f})
        w.WriteCompressed(f);
    return text(w);
}

} // namespace

std::vector<std::string> worldSeeds()
{
    std::vector<std::string> seeds;
    // The server moves both helicopters, announces a missile, a player and
    // a helicopter of a new client, then takes the missile and the player
    // away again.
    seeds.push_back(worldChunk(ToClient, body(2, {}, {{1, pose(0, 23, -30)}, {2, pose(-30, 23, -30)}})) +
                    worldChunk(ToClient, body(3, {{0, 7, creation(0, 3, "msl", "t1")}, {0, 3, number(3)},
                                                  {0, 7, creation(3, 4, "hli", "hornet")}},
                                              {{1, pose(0, 24, -30)}, {3, pose(5, 25, -28)}, {4, pose(30, 23, -30)}})) +
                    worldChunk(ToClient, body(4, {{0, 8, varints({0, 3})}, {0, 6, varints({3})},
                                                  {0, 8, varints({3, 4})}},
                                              {{2, pose(-30, 22, -30)}})));
    // The server takes the client's own helicopter away, then tells it
    // everything a second time.
    seeds.push_back(worldChunk(ToClient, body(2, {{0, 8, varints({2, 2})}})) +
                    worldChunk(ToClient, body(3, {{0, 1, number(5)}, {0, 9, string("highlands")},
                                                  {0, 7, creation(2, 2, "hli", "kestrel")}, {0, 5, ""}})));
    // The first client flies, fires and restarts; a second client joins,
    // flies, and tries every world function the server must not act on.
    seeds.push_back(worldChunk(ToServer, body(2, {}, {{2, controls(0.8f)}})) +
                    worldChunk(ToServer, body(3, {{2, 1, ""}, {2, 0, ""}}, {{2, controls(1.0f)}})) +
                    worldChunk(ToServer | SecondClient, body(1, {{0, 0, string("goliath")}})) +
                    worldChunk(ToServer | SecondClient, body(2, {{3, 1, ""}}, {{3, controls(0.5f)}, {2, controls(0)}})) +
                    worldChunk(ToServer | SecondClient,
                               body(3, {{0, 1, number(7)}, {0, 3, number(9)}, {0, 7, creation(3, 9, "hli", "kestrel")},
                                        {0, 8, varints({0, 1})}, {0, 9, string("highlands")}, {0, 0, string("kestrel")}})) +
                    worldChunk(ToServer, body(4, {{2, 1, ""}}, {{4, pose(0, 0, 0)}, {2, controls(0.2f)}})));
    return seeds;
}

} // namespace Fuzz
