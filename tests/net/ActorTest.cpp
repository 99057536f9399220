/*
 * Exercises the registry that leads from a class name to its Net::ActorClass object, the factories
 * those objects hold, and the behaviour a Net::Actor has when a class overrides little. The
 * registry belongs to the whole process, so the test that replaces an entry also puts it back
 * before its local object dies. Variables are checked by handing a writing and a reading actor to
 * TestSupport::ExpectVariablesRoundTrip, which compares the bytes written with the bytes consumed.
 */
#include "net/Actor.h"

#include "classes/TestClasses.h"
#include "net/DataStream.h"

#include "support/ActorVariables.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <memory>

using namespace NetTestClasses;

TEST(ActorClass, ClassesOfAStaticLibraryAreRegisteredBeforeMain)
{
    // No registration function has run in this process yet when the test
    // runs alone: the static objects registered themselves.
    EXPECT_EQ(Net::ActorClass::ClassWithName("tglider"), &glider);
    EXPECT_EQ(Net::ActorClass::ClassWithName("trocket"), &rocket);
    EXPECT_EQ(Net::ActorClass::ClassWithName("nothing"), nullptr);
    EXPECT_EQ(Net::ActorClass::ClassWithName(""), nullptr);
}

TEST(ActorClass, RegistrationFunctionFindsTheClasses)
{
    RegisterActorClasses();
    ASSERT_EQ(Net::ActorClass::ClassWithName("tglider"), &glider);
    EXPECT_EQ(glider.GetName(), "tglider");
}

TEST(ActorClass, FactoryMakesTheObjectOrNothing)
{
    RegisterActorClasses();
    std::unique_ptr<Net::Actor> made(Net::ActorClass::ClassWithName("tglider")->newActor(nullptr, "heavy", 3, 17));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->owner, 3u);
    EXPECT_EQ(made->id, 17u);
    EXPECT_EQ(made->GetSubType(), "heavy");
    EXPECT_EQ(made->GetClass(), &glider);
    // The factory declines an unknown subtype by returning null, so a caller has to test the
    // pointer before using it.
    EXPECT_EQ(glider.newActor(nullptr, "paper", 3, 18), nullptr);
}

TEST(ActorClass, LaterRegistrationReplacesTheEarlier)
{
    Net::ActorClass other([](Game::World*, const std::string&, unsigned owner, unsigned id) -> Net::Actor* {
        return new Rocket(owner + 100, id);
    }, "tother");
    EXPECT_EQ(Net::ActorClass::ClassWithName("tother"), &other);
    // One object now stands under two names, "tother" and "trocket", and both entries must stop
    // pointing to it before it goes out of scope.
    Net::ActorClass::RegisterClass(&other, "trocket");
    EXPECT_EQ(Net::ActorClass::ClassWithName("trocket"), &other);
    std::unique_ptr<Net::Actor> made(Net::ActorClass::ClassWithName("trocket")->newActor(nullptr, "t1", 1, 2));
    // Owner 1 comes back as 1 + 100 = 101, which shows that the replacement's factory ran.
    EXPECT_EQ(made->owner, 101u);
    RegisterActorClasses();
    EXPECT_EQ(Net::ActorClass::ClassWithName("trocket"), &rocket);
    // `other` dies at the end of this test; nothing may find it afterwards.
    Net::ActorClass::RegisterClass(nullptr, "tother");
}

TEST(Actor, DefaultsOfTheBase)
{
    Rocket r(4, 9);
    EXPECT_EQ(r.GetSubType(), "t1");
    Rocket s(4, 10);
    // The addresses are compared, not the texts: both rockets must return a reference to one
    // shared string.
    EXPECT_EQ(&r.GetSubType(), &s.GetSubType());
    EXPECT_FALSE(r.WritesVariables(true));
    EXPECT_FALSE(r.WritesVariables(false));
    EXPECT_FALSE(r.ReadsVariables(true));
    EXPECT_TRUE(r.GetsReplicated());
    Net::WriteDataStream w;
    r.WriteVariables(w, true);
    EXPECT_EQ(w.GetLength(), 0u);
    // One byte is on offer, so an unwanted read would move the position from 0 to 1.
    const unsigned char byte = 1;
    Net::ReadDataStream in(&byte, 1);
    r.ReadVariables(in, false);
    EXPECT_EQ(in.GetPosition(), 0u);
}

namespace {

// Writes a transform on the server and reads it on a client, like a vehicle.
class TransformActor : public Net::Actor {
public:
    explicit TransformActor(bool readsTooMuch_ = false) : Net::Actor(0, 1), readsTooMuch(readsTooMuch_) {}
    Net::ActorClass* GetClass() override { return nullptr; }
    bool HandleFunctionCall(unsigned, Net::ReadDataStream&, unsigned) override { return false; }
    void WriteVariables(Net::WriteDataStream& s, bool isServer) override
    {
        if (isServer)
            s.Write(matrix);
    }
    void ReadVariables(Net::ReadDataStream& s, bool isServer) override
    {
        if (!isServer)
            s.Read(matrix);
        if (readsTooMuch) {
            unsigned extra;
            s.Read(extra);
        }
    }
    Math::Matrix matrix = Math::EulerMatrix(10, 20, 30, 1, 2, 3, Math::Degrees);
    bool readsTooMuch;
};

} // namespace

TEST(ActorVariables, RoundTripConsumesExactlyWhatWasWritten)
{
    TransformActor server, client;
    // Both actors start with the same matrix, so without this reset the check of element 12 would
    // pass even if nothing had been transferred.
    client.matrix = Math::Matrix();
    EXPECT_EQ(TestSupport::ExpectVariablesRoundTrip(server, client, true), 20u);
    EXPECT_NEAR(client.matrix.m[12], 1.0f, 0.01f);
    EXPECT_EQ(TestSupport::ExpectVariablesRoundTrip(client, server, false), 0u);

    TransformActor greedy(true);
    // The macro passes only if its statement raises one nonfatal failure with this text: the extra
    // unsigned takes the reader from 20 to 24.
    EXPECT_NONFATAL_FAILURE(TestSupport::ExpectVariablesRoundTrip(server, greedy, true), "consumed 24 of 20");
}
