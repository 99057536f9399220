/*
 * Builds the starting inputs of the fuzz targets in memory. A seed list is read line by line, and
 * each line either loads files from disk or calls a generator. The generators run the real
 * controller, stream writer and preferences code, so their bytes are well formed, and the layouts
 * they add around them are the ones the targets parse. Among the controller seeds order matters:
 * the server's run needs a packet that the client's run has already sent.
 */
#include "FuzzSeeds.h"

#include <fnmatch.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <stdexcept>

#include "FuzzWire.h"
#include "core/Math.h"
#include "net/Actor.h"
#include "net/Controller.h"
#include "net/DataStream.h"
#include "os/UserDefaults.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;

namespace Fuzz {

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened throws, while an
// empty one gives an empty string.
std::string readWhole(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

namespace {

// The pattern is tested against the file name alone, so it applies at every depth below the
// directory. A missing directory gives an empty list, and an error during the walk ends it with
// what was found so far.
std::vector<fs::path> matching(const std::string& dir, const std::string& pattern)
{
    std::vector<fs::path> found;
    std::error_code ec;
    if (!fs::is_directory(dir, ec))
        return found;
    for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_regular_file(ec) && fnmatch(pattern.c_str(), it->path().filename().c_str(), 0) == 0)
            found.push_back(it->path());
    // Directory iteration has no fixed order; sorting keeps the order of the seeds the same from
    // run to run.
    std::sort(found.begin(), found.end());
    return found;
}

// The description, then every file it names (and they name) beside it.
std::string bundle(const fs::path& first)
{
    // A name with a slash does not match, so every reference is looked up beside the first file.
    static const std::regex source("src=\"([^\"/]+)\"");
    std::string out = readWhole(first.string());
    std::vector<std::string> pending{out};
    std::set<std::string> added;
    while (!pending.empty()) {
        // A copy, because the regex iterators point into this text while pending grows below.
        const std::string text = pending.back();
        pending.pop_back();
        for (std::sregex_iterator m(text.begin(), text.end(), source), end; m != end; ++m) {
            const std::string name = (*m)[1];
            const fs::path file = first.parent_path() / name;
            std::error_code ec;
            // The name is recorded before the file is looked for, so each one is tried once, found
            // or not. This also ends the loop when files name each other.
            if (!added.insert(name).second || !fs::is_regular_file(file, ec))
                continue;
            const std::string bytes = readWhole(file.string());
            // The separator has to agree with the marker that Fuzz::sections splits at: rotor.obj
            // is introduced by a line "=== rotor.obj".
            out += "\n=== " + name + "\n" + bytes;
            pending.push_back(bytes);
        }
    }
    return out;
}

// Varies count, function and payload with the frame: frame 5 makes three calls to function 0 with
// "aaaaa", "bbbbb" and "ccccc". Frame 0 sends an empty string, and frames 4 and 9 call function 4,
// which WireActor refuses.
void callsInto(Net::Controller& controller, unsigned frame)
{
    for (unsigned k = 0; k < 1 + frame % 3; ++k) {
        Net::WriteDataStream payload;
        payload.Write(std::string(frame % 13, char('a' + k)));
        controller.CallFunction(0, frame % 5, payload.GetLength(), payload.GetData());
    }
}

} // namespace

std::vector<std::string> controllerSeeds()
{
    std::vector<std::string> seeds;
    // A client's packets, as a server receives them from one peer.
    WireTransport clientSide;
    {
        // WireTransport is both kinds of transport, so the cast decides which side this controller
        // plays. The transport is declared outside the block because its sent packets are used
        // after the controller is gone.
        Net::Controller client(static_cast<Net::ClientTransport*>(&clientSide), nullptr, nullptr);
        WireActor world(0, 0);
        client.SetObjectForActor(&world, 0);
        for (unsigned frame = 0; frame < 12; ++frame) {
            callsInto(client, frame);
            client.Synchronise();
        }
    }
    std::string toServer(1, char(WireMode::Server));
    // Spreads the one client's packets over three slots and ends a frame after every second one:
    // packets 0 to 3 go to slots 0, 1, 2, 0, and packets 1 and 3 end a frame.
    for (std::size_t i = 0; i < clientSide.sent.size(); ++i)
        toServer += datagram(unsigned(i % 3), i % 2 == 1, clientSide.sent[i]);
    seeds.push_back(toServer);

    // A server's packets, as a client receives them.
    WireTransport serverSide;
    {
        Net::Controller server(static_cast<Net::ServerTransport*>(&serverSide), nullptr, nullptr);
        WireActor world(0, 0);
        server.SetObjectForActor(&world, 0);
        // One client's first packet makes it a peer the server then sends to.
        if (!clientSide.sent.empty())
            serverSide.inbox.push_back(WireTransport::Datagram{0, clientSide.sent.front()});
        for (unsigned frame = 0; frame < 12; ++frame) {
            callsInto(server, frame);
            server.Synchronise();
        }
    }
    std::string toClient(1, char(WireMode::Client));
    for (const std::string& p : serverSide.sent)
        toClient += datagram(0, true, p);
    seeds.push_back(toClient);
    return seeds;
}

std::vector<std::string> dataStreamSeeds()
{
    // One of every read, in the order the ops name them.
    std::string ops;
    // The low four bits hold the operation and the high four its argument, here 3: operation 8
    // becomes 0x38. That argument has to equal the length of the raw "abc" and "xyz" written
    // below.
    for (unsigned op = 0; op < StreamOps; ++op)
        ops.push_back(char(op | (3 << 4)));
    Net::WriteDataStream stream;
    stream.Write(-7);
    stream.Write(40000u);
    stream.Write(short(-3));
    stream.WriteCompressed(1.5f);
    stream.Write(std::string("rotor"));
    stream.Write(std::string("wide")); // the writer has no wide strings; the reader takes these bytes as one
    stream.Write(Math::Matrix(Math::Vector(1, 2, 3)));
    stream.WriteVarint(300);
    stream.Write("abc", 3); // skipped
    stream.Write("xyz", 3); // read raw
    // The count byte, the operations, then the data they read. The writes above must stay in
    // StreamOp order, or the reads fall on the wrong bytes.
    return {std::string(1, char(ops.size())) + ops +
            std::string(reinterpret_cast<const char*>(stream.GetData()), stream.GetLength())};
}

std::vector<std::string> preferencesSeeds()
{
    // A file as the game saves it, with a value of every kind.
    TestSupport::TempDir dir;
    {
        OS::UserDefaults defaults(dir.path());
        defaults.SetIntForKey(1024, "display_width");
        defaults.SetIntForKey(768, "display_height");
        defaults.SetBoolForKey(false, "display_fullscreen");
        defaults.SetFloatForKey(0.35f, "mouse_sensitivity");
        defaults.SetStringForKey("127.0.0.1", "server_address");
        defaults.SetWStringForKey(L"Pil\u00f6t \"7\"\t", "player_name");
        defaults.SetStringForKey("de", "language");
    }
    // The file is read after the block has destroyed defaults. The second seed is written by hand
    // for forms the first may lack: a comment, a hexadecimal float (0x1p-2 is 0.25), escapes, a
    // character above U+FFFF and a line of no known kind.
    return {readWhole(dir.file("preferences")),
            "# comment\nint display_width 800\nfloat mouse_sensitivity 0x1p-2\nbool display_fullscreen true\n"
            "string server_address \\x41\\n\nwstring player_name \\u{1F681} x\nbogus line\n"};
}

std::vector<Seed> seedsOf(const std::string& listFile)
{
    std::vector<Seed> seeds;
    std::istringstream list(readWhole(listFile));
    std::string line;
    while (std::getline(list, line)) {
        // Words are split at white space, so neither a directory nor a pattern can contain a
        // blank.
        std::istringstream words(line);
        std::string kind, a, b;
        words >> kind >> a >> b;
        if (kind.empty() || kind[0] == '#')
            continue;
        if (kind == "files" || kind == "bundle") {
            for (const fs::path& p : matching(a, b))
                seeds.push_back(Seed{p.string(), kind == "files" ? readWhole(p.string()) : bundle(p)});
        } else if (kind == "generate" && a == "controller") {
            for (std::string& s : controllerSeeds())
                seeds.push_back(Seed{"controller", std::move(s)});
        } else if (kind == "generate" && a == "preferences") {
            for (std::string& s : preferencesSeeds())
                seeds.push_back(Seed{"preferences", std::move(s)});
        } else if (kind == "generate" && a == "world") {
            for (std::string& s : worldSeeds())
                seeds.push_back(Seed{"world", std::move(s)});
        } else if (kind == "generate" && a == "datastream") {
            for (std::string& s : dataStreamSeeds())
                seeds.push_back(Seed{"datastream", std::move(s)});
        } else {
            // A misspelt line stops the run instead of quietly leaving the target with fewer
            // seeds.
            throw std::runtime_error("unknown seed line in " + listFile + ": " + line);
        }
    }
    return seeds;
}

} // namespace Fuzz
