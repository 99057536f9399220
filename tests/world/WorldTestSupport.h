// What the world's tests share: a host that records what the world asks of
// the application, installed test maps, stand-in actor classes and a reader
// for the packets a world sends.
#pragma once

#include "net/Actor.h"
#include "net/DataStream.h"
#include "os/Path.h"
#include "support/TempDir.h"
#include "world/MapDescription.h"
#include "world/World.h"
#include "world/WorldHost.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace WorldTest {

class RecordingHost : public Game::WorldHost {
public:
    explicit RecordingHost(Gra::Renderer* r = nullptr) : renderer(r) {}
    Gra::Renderer* GetRenderer() override { return renderer; }
    Game::World* GetWorld() override { return world; }
    void OpenMenu() override { ++menusOpened; }
    void ShowGameEndingMessage(const std::wstring& title, const std::wstring& message) override
    {
        messages.emplace_back(title, message);
    }
    Game::ErrorBox* GetErrorBox() override { return errorBox; }

    Gra::Renderer* renderer;
    Game::World* world = nullptr;
    // The menus' box is out of the world's reach; the world only hands on
    // whatever pointer its host gives.
    Game::ErrorBox* errorBox = nullptr;
    int menusOpened = 0;
    std::vector<std::pair<std::wstring, std::wstring>> messages;
};

// Maps written into a temporary directory and made the installed ones.
class TestMaps {
public:
    // A complete map file around the given children of the root.
    static std::string mapXml(const std::string& id, const std::string& children)
    {
        return "<?xml version=\"1.0\"?>\n<map version=\"3\">\n<description><id>" + id + "</id><name>" + id +
               "</name></description>\n" + children + "</map>\n";
    }
    static std::string threeStarts()
    {
        return "<starts><pos position=\"1 2 3\" /><pos position=\"4 5 6\" /><pos position=\"7 8 9\" /></starts>\n";
    }
    static std::string landscapeAndSky() { return "<landscape /><skybox /><positions />\n"; }

    void add(const std::string& id, const std::string& children)
    {
        dir.write("maps/" + id + "/data.xml", mapXml(id, children));
    }
    void install()
    {
        OS::Path start(dir.path().c_str());
        Game::MapDescription::ReadDescriptionsBelow(start);
    }

    TestSupport::TempDir dir;
};

// Stand-ins for the game's replicated objects, made by class name.
class Dummy : public Net::Actor {
public:
    Dummy(const std::string& className, const std::string& subType, unsigned owner, unsigned id, bool replicated)
        : Net::Actor(owner, id), className(className), subType(subType), replicated(replicated)
    {
        ++alive();
    }
    ~Dummy() override { --alive(); }
    Net::ActorClass* GetClass() override { return Net::ActorClass::ClassWithName(className); }
    const std::string& GetSubType() override { return subType; }
    bool GetsReplicated() override { return replicated; }
    bool HandleFunctionCall(unsigned, Net::ReadDataStream&, unsigned) override { return false; }

    static int& alive()
    {
        static int count = 0;
        return count;
    }

    std::string className, subType;
    bool replicated;
};

// Replaces the class registered under "hli" or "msl" for one test with a
// stand-in, and puts the earlier one back; any other name gets a class of
// objects that are not replicated. The factory makes nothing for the
// subtype "missing".
class ScopedDummyClass {
public:
    explicit ScopedDummyClass(const std::string& name)
        : saved(Net::ActorClass::ClassWithName(name)), name(name),
          own(name == "hli" ? &makeHeli : name == "msl" ? &makeMissile : &makeLocal, name)
    {
    }
    ~ScopedDummyClass() { Net::ActorClass::RegisterClass(saved, name); }
    ScopedDummyClass(const ScopedDummyClass&) = delete;
    ScopedDummyClass& operator=(const ScopedDummyClass&) = delete;

    // The class of makeLocal's objects.
    static constexpr const char* LocalName = "nrp";

private:
    static Net::Actor* make(const char* className, const std::string& subType, unsigned owner, unsigned id,
                            bool replicated)
    {
        if (subType == "missing")
            return nullptr;
        return new Dummy(className, subType, owner, id, replicated);
    }
    static Net::Actor* makeHeli(Game::World*, const std::string& s, unsigned o, unsigned i)
    {
        return make("hli", s, o, i, true);
    }
    static Net::Actor* makeMissile(Game::World*, const std::string& s, unsigned o, unsigned i)
    {
        return make("msl", s, o, i, true);
    }
    static Net::Actor* makeLocal(Game::World*, const std::string& s, unsigned o, unsigned i)
    {
        return make(LocalName, s, o, i, false);
    }

    Net::ActorClass* saved;
    std::string name;
    Net::ActorClass own;
};

// One packet as a world sent it.
struct SentCall {
    unsigned sequence, actor, function;
    std::vector<unsigned char> payload;
};
struct SentPacket {
    unsigned sequence = 0, acknowledgement = 0;
    std::vector<SentCall> calls;
};

inline SentPacket parsePacket(const std::vector<unsigned char>& bytes)
{
    SentPacket p;
    Net::ReadDataStream s(bytes.data(), unsigned(bytes.size()));
    s.Read(p.sequence);
    s.Read(p.acknowledgement);
    unsigned count;
    s.ReadVarint(count);
    for (unsigned i = 0; i < count; ++i) {
        SentCall c;
        unsigned length;
        s.ReadVarint(c.sequence);
        s.ReadVarint(c.actor);
        s.ReadVarint(c.function);
        s.ReadVarint(length);
        c.payload.assign(s.GetData() + s.GetPosition(), s.GetData() + s.GetPosition() + length);
        s.Skip(length);
        p.calls.push_back(std::move(c));
    }
    return p;
}

// A world call as a test states it: function and payload decoded.
struct WorldCall {
    unsigned function;
    std::string text; // what the payload says, "" when it is empty
    bool operator==(const WorldCall& o) const { return function == o.function && text == o.text; }
};

inline std::ostream& operator<<(std::ostream& out, const WorldCall& c)
{
    return out << "{" << c.function << ", " << c.text << "}";
}

// Decodes the payload of a world function as its table gives it.
inline WorldCall describe(const SentCall& c)
{
    Net::ReadDataStream s(c.payload.data(), unsigned(c.payload.size()));
    WorldCall w{c.function, ""};
    switch (c.function) {
    case 0:
    case 9: {
        std::string t;
        s.Read(t);
        w.text = t;
        break;
    }
    case 1:
    case 3: {
        unsigned n;
        s.Read(n);
        w.text = std::to_string(n);
        break;
    }
    case 6: {
        unsigned n;
        s.ReadVarint(n);
        w.text = std::to_string(n);
        break;
    }
    case 7: {
        unsigned owner, id;
        std::string className, subType;
        s.ReadVarint(owner);
        s.ReadVarint(id);
        s.Read(className);
        s.Read(subType);
        w.text = std::to_string(owner) + " " + std::to_string(id) + " " + className + " " + subType;
        break;
    }
    case 8: {
        unsigned owner, id;
        s.ReadVarint(owner);
        s.ReadVarint(id);
        w.text = std::to_string(owner) + " " + std::to_string(id);
        break;
    }
    default:
        break;
    }
    return w;
}

} // namespace WorldTest
