/*
 * Runs the server and client connections against each other over real UDP sockets on the loopback
 * address, and uses a plain socket where a datagram must be malformed or come from a stranger. A
 * datagram is a four-byte length, highest byte first, followed by the payload. Receiving is
 * polled, so the helpers repeat RecievePacket until something acceptable arrives or the tries run
 * out. The payload it hands out belongs to the caller, who copies it and releases it with
 * delete[]. Servers are normally opened on port 0 and asked for the port they got, which keeps the
 * tests free of fixed port numbers.
 */
#include "net/Connection.h"

#include "core/Error.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

using Bytes = std::vector<unsigned char>;
using ::testing::EndsWith;
using ::testing::HasSubstr;

namespace {

const unsigned loopback = 0x7f000001;

// Polls until the condition holds, for at most two seconds.
bool within(const std::function<bool()>& condition)
{
    // The condition is tested before the first sleep, so data that is already there costs no wait.
    // It may run up to 2000 times and must therefore bear being repeated after a failed try.
    for (int i = 0; i < 2000; ++i) {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

// A plain UDP socket on the loopback address for sending crafted datagrams.
class RawSocket {
public:
    RawSocket()
    {
        fd = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = htonl(loopback);
        // Port 0 lets the system pick a free port, which port() reads back.
        local.sin_port = 0;
        // A constructor cannot use the ASSERT macros, since they return from the function, so a
        // failed bind is recorded and the test goes on.
        EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local), 0);
    }
    ~RawSocket() { close(fd); }

    unsigned short port() const
    {
        sockaddr_in local{};
        socklen_t size = sizeof local;
        // The socket was bound to port 0, so only the system knows the real number. It comes back
        // in network byte order.
        getsockname(fd, reinterpret_cast<sockaddr*>(&local), &size);
        return ntohs(local.sin_port);
    }

    void sendTo(unsigned short port, const Bytes& datagram) const
    {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = htonl(loopback);
        to.sin_port = htons(port);
        sendto(fd, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    }

    // One datagram, waiting up to two seconds.
    bool receive(Bytes& out) const
    {
        fd_set set;
        FD_ZERO(&set);
        FD_SET(fd, &set);
        timeval wait = {2, 0};
        // The first argument of select is the highest descriptor plus one. It returns 0 on a
        // timeout and -1 on an error, and both count as nothing received.
        if (select(fd + 1, &set, nullptr, nullptr, &wait) <= 0)
            return false;
        // recv cuts off what does not fit, so the buffer is kept well above the 2000 bytes of the
        // largest framed payload.
        unsigned char buffer[4096];
        const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n < 0)
            return false;
        out.assign(buffer, buffer + n);
        return true;
    }

private:
    int fd;
};

// Puts any length field in front of the payload, whether it is true or not, so tests can build
// datagrams whose field disagrees with what they carry.
Bytes frame(const Bytes& payload, unsigned field)
{
    Bytes d(payload.size() + 4);
    for (unsigned i = 0; i < 4; ++i)
        d[i] = static_cast<unsigned char>(field >> (24 - 8 * i));
    for (std::size_t i = 0; i < payload.size(); ++i)
        d[i + 4] = payload[i];
    return d;
}

// Whether an acceptable datagram is waiting for the client right now
// (junk before it is passed over).
bool clientHasDatagram(Net::ClientConnection& client)
{
    // A false return means nothing is waiting. A true return with null data means a datagram was
    // taken off the socket but rejected, so the loop looks at the next one. An acceptable datagram
    // is consumed and freed here, so a later receive will not see it.
    for (;;) {
        unsigned char* data = nullptr;
        unsigned length = 0;
        if (!client.RecievePacket(&data, &length))
            return false;
        if (data) {
            delete[] data;
            return true;
        }
    }
}

// The honest form, whose field equals the payload size; an empty payload becomes four zero bytes.
Bytes frame(const Bytes& payload)
{
    return frame(payload, unsigned(payload.size()));
}

// What the server reports for one datagram. The handle stands for the sender's slot, and known
// tells whether the sender already had that slot before this datagram.
struct Received {
    Bytes payload;
    void* handle = nullptr;
    bool known = false;
};

bool serverReceive(Net::ServerConnection& server, Received& r)
{
    return within([&] {
        unsigned char* data;
        unsigned length;
        // The order matters: data is uninitialized and may be looked at only after RecievePacket
        // has returned true. Null data counts as a failed try, so polling continues past rejected
        // datagrams.
        if (!server.RecievePacket(&data, &length, &r.handle, &r.known) || !data)
            return false;
        r.payload.assign(data, data + length);
        delete[] data;
        return true;
    });
}

bool clientReceive(Net::ClientConnection& client, Bytes& payload)
{
    return within([&] {
        unsigned char* data;
        unsigned length;
        // An empty payload still succeeds, because it arrives as a non-null pointer with length 0;
        // the caller's vector then becomes empty.
        if (!client.RecievePacket(&data, &length) || !data)
            return false;
        payload.assign(data, data + length);
        delete[] data;
        return true;
    });
}

// Declared ahead because serverQuiet needs it before its definition. The default seed belongs here
// and must not be repeated at the definition.
Bytes pattern(unsigned n, unsigned seed = 0);

// Nothing acceptable is waiting before a marker datagram sent now from
// `from` (datagrams from one socket arrive in order on the loopback address).
bool serverQuiet(Net::ServerConnection& server, const RawSocket& from)
{
    // If anything acceptable were ahead of the marker, r would hold that instead and the
    // comparison would fail. The socket has to be the one that sent the earlier datagrams, since
    // the order holds per sender.
    const Bytes marker = pattern(7, 200);
    from.sendTo(server.GetPort(), frame(marker));
    Received r;
    return serverReceive(server, r) && r.payload == marker;
}

Bytes pattern(unsigned n, unsigned seed)
{
    // Bytes rise by 7 and wrap at 256, so index 37 with seed 0 gives 259 - 256 = 3. Neighbouring
    // bytes differ, which exposes shifted data, and different seeds tell payloads of the same size
    // apart.
    Bytes b(n);
    for (unsigned i = 0; i < n; ++i)
        b[i] = static_cast<unsigned char>(i * 7 + seed);
    return b;
}

} // namespace

TEST(Connection, AddressesParseAsTyped)
{
    struct Case {
        const wchar_t* text;
        unsigned address;
    };
    // Numbers follow the C prefixes: 010 is octal 8, 0x7f is 127 and 0377 is 255. Blanks or a plus
    // sign may stand before a number, and text after the fourth number is ignored unless it is a
    // dot followed by another number.
    const std::vector<Case> cases = {
        {L"192.168.0.1", 3232235521u},
        {L"10.0.0.010", (10u << 24) | 8u},
        {L"1.2.3.4 and more", 0x01020304u},
        {L"1.2.3.4.", 0x01020304u},
        {L"1.2.3.4.x", 0x01020304u},
        {L"0x7f.0.0.1", 0x7f000001u},
        {L"0377.0xFF.0.1", 0xffff0001u},
        {L" 127. 0. 0. 1", 0x7f000001u},
        {L"+1.2.3.4", 0x01020304u},
        {L"255.255.255.255", 0xffffffffu},
        {L"0.0.0.0", 0u},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Net::IPFromString(c.text), c.address) << "case " << &c - cases.data();
    // A number past 255 or below 0 would reach another address; so would
    // dropping a fifth number.
    const std::vector<const wchar_t*> refused = {
        L"1.2.3", L"", L"abc", L"1.2.3.x", L"1..2.3.4", L"300.1.1.1", L"999.1.1.1", L"300.300.300.300", L"256.0.0.1",
        L"1.2.3.256", L"0x100.0.0.1", L"0400.0.0.1", L"99999999999.1.1.1", L"-1.0.0.1", L"1.2.-3.4", L"1.2.3.4.5",
        L"1.2.3.4. 5", L"1.2.3.4.0x5", L"1.2.3.4.-5", L"1 .2.3.4"};
    // Returning normally counts as a failure here. The limit applies to the value and not to the
    // digits, so 0400 is refused as 256, and a blank is refused when it stands between a number
    // and its dot.
    for (std::size_t i = 0; i < refused.size(); ++i) {
        try {
            Net::IPFromString(refused[i]);
            ADD_FAILURE() << "accepted a bad address, case " << i;
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), "Not an IPv4 address");
        }
    }
}

TEST(Connection, LargestPayloadTravelsBothWaysAndOneMoreIsRefused)
{
    Net::ServerConnection server(8, 0);
    Net::ClientConnection client(loopback, server.GetPort());
    // The limit counts the payload alone: 1996 bytes travel as a datagram of 2000 with the length
    // field.
    const Bytes largest = pattern(Net::MaximumPayloadSize);
    client.SendPacket(largest.data(), unsigned(largest.size()));
    Received r;
    ASSERT_TRUE(serverReceive(server, r));
    EXPECT_EQ(r.payload, largest);
    EXPECT_FALSE(r.known);

    const Bytes tooLarge = pattern(Net::MaximumPayloadSize + 1);
    try {
        client.SendPacket(tooLarge.data(), unsigned(tooLarge.size()));
        ADD_FAILURE() << "client sent 1997 bytes";
    } catch (const Error& e) {
        EXPECT_THAT(e.what(), EndsWith("Packet size too large"));
    }
    try {
        server.SendPacket(tooLarge.data(), unsigned(tooLarge.size()), r.handle);
        // Error is caught before std::runtime_error so that an Error cannot pass as the plain
        // exception expected from the server. The client, in contrast, has to throw an Error.
        ADD_FAILURE() << "server sent 1997 bytes";
    } catch (const Error&) {
        ADD_FAILURE() << "the server refuses with a runtime_error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Packet size too large");
    }

    server.SendPacket(largest.data(), unsigned(largest.size()), r.handle);
    Bytes back;
    ASSERT_TRUE(clientReceive(client, back));
    EXPECT_EQ(back, largest);
    // Nothing more: the refused sends sent nothing.
    EXPECT_FALSE(clientHasDatagram(client));
}

TEST(Connection, NinthClientCannotJoin)
{
    Net::ServerConnection server(8, 0);
    std::vector<std::unique_ptr<Net::ClientConnection>> clients;
    std::set<void*> handles;
    for (unsigned i = 0; i < 8; ++i) {
        clients.emplace_back(new Net::ClientConnection(loopback, server.GetPort()));
        const Bytes p = pattern(10, i);
        clients.back()->SendPacket(p.data(), unsigned(p.size()));
        Received r;
        // Each client is received before the next one sends, so slots are handed out in loop order
        // and client i gets number i.
        ASSERT_TRUE(serverReceive(server, r));
        EXPECT_EQ(r.payload, p);
        EXPECT_FALSE(r.known);
        EXPECT_EQ(server.ClientNumber(r.handle), i);
        handles.insert(r.handle);
    }
    EXPECT_EQ(handles.size(), 8u);

    Net::ClientConnection ninth(loopback, server.GetPort());
    const Bytes p = pattern(10, 99);
    testing::internal::CaptureStdout();
    ninth.SendPacket(p.data(), unsigned(p.size()));
    ninth.SendPacket(p.data(), unsigned(p.size()));
    // A known client's datagram after them shows both were passed over.
    clients[3]->SendPacket(p.data(), unsigned(p.size()));
    Received r;
    // The result is kept and asserted only after the captured output has been fetched, because a
    // failing ASSERT returns at once and would leave stdout captured for later tests.
    const bool got = serverReceive(server, r);
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(got);
    EXPECT_TRUE(r.known);
    EXPECT_EQ(server.ClientNumber(r.handle), 3u);
    // Said once until a slot frees, so a crowd of newcomers cannot flood the output.
    EXPECT_EQ(out, "-- Cannot let new client join\n");
    EXPECT_FALSE(clientHasDatagram(ninth));
}

TEST(Connection, ServerDropsMalformedDatagrams)
{
    Net::ServerConnection server(2, 0);
    RawSocket raw;
    const Bytes twelve = pattern(12);
    raw.sendTo(server.GetPort(), frame({}));            // empty payload
    raw.sendTo(server.GetPort(), Bytes{0, 0, 1});        // shorter than a length field
    raw.sendTo(server.GetPort(), frame(twelve, 10));     // field says 10, carries 12
    raw.sendTo(server.GetPort(), frame(twelve, 14));     // field says more than there is
    raw.sendTo(server.GetPort(), frame(pattern(2100))); // longer than any datagram
    // Sent last and from the same socket, so any earlier datagram that was accepted would be
    // received first and fail the payload comparison.
    raw.sendTo(server.GetPort(), frame(twelve));
    Received r;
    ASSERT_TRUE(serverReceive(server, r));
    EXPECT_EQ(r.payload, twelve);
    // None of the dropped datagrams took a slot.
    EXPECT_FALSE(r.known);
    EXPECT_EQ(server.ClientNumber(r.handle), 0u);
    EXPECT_TRUE(serverQuiet(server, raw));
}

TEST(Connection, ClientAcceptsEmptyPayloadAndReportsLengthMismatch)
{
    RawSocket fakeServer;
    Net::ClientConnection client(loopback, fakeServer.port());
    RawSocket stranger;
    const Bytes twelve = pattern(12);
    testing::internal::CaptureStdout();
    stranger.sendTo(client.GetPort(), frame(twelve)); // not from the server
    fakeServer.sendTo(client.GetPort(), Bytes{0, 0});
    fakeServer.sendTo(client.GetPort(), frame(twelve, 10));
    fakeServer.sendTo(client.GetPort(), frame({}));
    // Starts non-empty, so that finding it empty afterwards proves the empty payload was really
    // delivered.
    Bytes payload = {1};
    const bool got = clientReceive(client, payload);
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(got);
    EXPECT_TRUE(payload.empty());
    // The second number counts the whole datagram, 12 bytes of payload plus 4 of length field. The
    // stranger's datagram and the two-byte one leave no line.
    EXPECT_EQ(out, "data length field is 10 and data length is 16\n");

    fakeServer.sendTo(client.GetPort(), frame(twelve));
    ASSERT_TRUE(clientReceive(client, payload));
    EXPECT_EQ(payload, twelve);

    // A flood of them is noted about once a second.
    const auto start = std::chrono::steady_clock::now();
    testing::internal::CaptureStdout();
    for (int i = 0; i < 3000; ++i) {
        fakeServer.sendTo(client.GetPort(), frame(twelve, 10));
        // Draining after every hundred keeps the socket buffer from filling up, which could make
        // the system drop the good datagram sent at the end. The last pass comes at i = 2999, just
        // before that one, so it cannot swallow it.
        if (i % 100 == 99)
            clientHasDatagram(client);
    }
    fakeServer.sendTo(client.GetPort(), frame(twelve));
    const bool last = clientReceive(client, payload);
    const std::string flood = testing::internal::GetCapturedStdout();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ASSERT_TRUE(last);
    // The allowance grows with the time taken: a run of 0.4 seconds may print 2 * (0 + 2) = 4
    // lines, far fewer than the 3000 bad datagrams.
    EXPECT_LE(std::count(flood.begin(), flood.end(), '\n'), 2 * (long(seconds) + 2)) << flood;
}

TEST(Connection, ClientSendsFramedDatagramsToItsServer)
{
    RawSocket fakeServer;
    Net::ClientConnection client(loopback, fakeServer.port());
    // 300 does not fit in one byte, so the comparison also checks the byte order of the field,
    // which must read 0, 0, 1, 44.
    const Bytes p = pattern(300);
    client.SendPacket(p.data(), unsigned(p.size()));
    Bytes datagram;
    ASSERT_TRUE(fakeServer.receive(datagram));
    EXPECT_EQ(datagram, frame(p));
}

TEST(Connection, DisconnectedClientTakesTheFirstFreeSlotAgain)
{
    Net::ServerConnection server(3, 0);
    Net::ClientConnection a(loopback, server.GetPort()), b(loopback, server.GetPort());
    const Bytes p = pattern(5);
    // Two new senders in one polling pass take two slots.
    a.SendPacket(p.data(), 5);
    b.SendPacket(p.data(), 5);
    Received first, second;
    // The steps below take the first handle to be the slot of a, which relies on a having sent
    // before b.
    ASSERT_TRUE(serverReceive(server, first));
    ASSERT_TRUE(serverReceive(server, second));
    EXPECT_NE(first.handle, second.handle);
    EXPECT_FALSE(first.known);
    EXPECT_FALSE(second.known);

    void* bHandle = second.handle;
    server.DisconnectClient(first.handle);
    try {
        // The handle is still a usable pointer value after the disconnect, but sending through it
        // has to be refused.
        server.SendPacket(p.data(), 5, first.handle);
        ADD_FAILURE() << "sent to a free slot";
    } catch (const Error& e) {
        EXPECT_THAT(e.what(), EndsWith("Client is not connected"));
    }
    // Freeing one slot must not disturb the other: b stays known and keeps its handle.
    b.SendPacket(p.data(), 5);
    Received again;
    ASSERT_TRUE(serverReceive(server, again));
    EXPECT_TRUE(again.known);
    EXPECT_EQ(again.handle, bHandle);
    // The client object was never told of the disconnect and simply sends again. The server treats
    // it as new and gives it the lowest free slot, number 0, so the old handle value comes back.
    a.SendPacket(p.data(), 5);
    ASSERT_TRUE(serverReceive(server, again));
    EXPECT_FALSE(again.known);
    EXPECT_EQ(again.handle, first.handle);
    EXPECT_EQ(server.ClientNumber(again.handle), 0u);

    // The broadcast reaches both.
    server.SendPacket(p.data(), 5);
    Bytes got;
    ASSERT_TRUE(clientReceive(a, got));
    ASSERT_TRUE(clientReceive(b, got));
    EXPECT_EQ(got, p);
}

TEST(Connection, BusyPortFailsWithContextAndErrno)
{
    Net::ServerConnection first(8, 0);
    const unsigned port = first.GetPort();
    try {
        // The first server still holds the port, so the constructor itself must throw; reaching
        // the next line means that two servers shared it.
        Net::ServerConnection second(8, static_cast<unsigned short>(port));
        ADD_FAILURE() << "bound a busy port";
    } catch (const Error& e) {
        const std::string text = e.what();
        EXPECT_THAT(text, HasSubstr("Creating server at port " + std::to_string(port) + " for 8 clients"));
        EXPECT_THAT(text, HasSubstr("bind(2) failed"));
        EXPECT_THAT(text, HasSubstr("Errno has value " + std::to_string(EADDRINUSE)));
    }
    // The failed construction left no context behind.
    try {
        // An Error carries the context notes active when it is thrown. A note left over from the
        // failed constructor would therefore show up in the text of this unrelated one.
        throw VT_ERROR("probe");
    } catch (const Error& e) {
        EXPECT_THAT(e.what(), ::testing::Not(HasSubstr("Creating server")));
    }
}
