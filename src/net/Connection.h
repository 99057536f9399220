// The game's datagrams over UDP on IPv4: a server socket with a table of
// client slots and a client socket that talks to one server. Every datagram
// is a 4-byte big-endian payload length and the payload; polling never waits.
#pragma once

#include "core/Diagnostic.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Net {

// The largest payload one datagram carries (2000 bytes with the length field).
constexpr unsigned MaximumPayloadSize = 1996;
// The game's port and the number of clients a server takes.
constexpr unsigned short DefaultPort = 43021;
constexpr unsigned DefaultClientSlots = 8;

// A packet's bytes, received or about to be sent.
using PacketBuffer = std::unique_ptr<unsigned char[]>;

// What the network controller needs of a server connection; tests hand the
// controller their own.
class ServerTransport {
public:
    virtual ~ServerTransport();
    // Takes one datagram: false when none waits. On true with a non-null
    // *data, *data is a new[] buffer the caller delete[]s (a PacketBuffer),
    // *handle is the sender's slot and *known whether it held the slot
    // before; true with a null *data means a datagram was passed over as
    // junk, and more may wait.
    virtual bool RecievePacket(unsigned char** data, unsigned* length, void** handle, bool* known) = 0;
    virtual void SendPacket(const unsigned char* data, unsigned length, void* handle) = 0;
    virtual void DisconnectClient(void* handle) = 0;
};

class ClientTransport {
public:
    virtual ~ClientTransport();
    // As the server's: one datagram a call, a null *data for one passed over.
    virtual bool RecievePacket(unsigned char** data, unsigned* length) = 0;
    virtual void SendPacket(const unsigned char* data, unsigned length) = 0;
};

class ServerConnection : public ServerTransport {
public:
    // port 0 lets the system choose (see GetPort).
    ServerConnection(unsigned clients, unsigned short port);
    ~ServerConnection() override;
    ServerConnection(const ServerConnection&) = delete;
    ServerConnection& operator=(const ServerConnection&) = delete;

    bool RecievePacket(unsigned char** data, unsigned* length, void** handle, bool* known) override;
    void SendPacket(const unsigned char* data, unsigned length, void* handle) override;
    // To every connected client.
    void SendPacket(const unsigned char* data, unsigned length);
    unsigned ClientNumber(void* handle);
    void DisconnectClient(void* handle) override;

    // The local port in host byte order.
    unsigned short GetPort() const;

    struct Slot {
        bool used;
        std::uint32_t address; // network byte order
        std::uint16_t port;    // network byte order
    };

private:
    Slot* slotOf(void* handle);
    void sendTo(const unsigned char* data, unsigned length, const Slot& slot);

    int socket;
    // Sized once and never resized: a slot's address is its client's handle
    // for the connection's life.
    std::vector<Slot> slots;
    DiagnosticThrottle refusalNotes;
};

class ClientConnection : public ClientTransport {
public:
    // address in host byte order, as IPFromString gives it.
    ClientConnection(unsigned address, unsigned short port);
    ~ClientConnection() override;
    ClientConnection(const ClientConnection&) = delete;
    ClientConnection& operator=(const ClientConnection&) = delete;

    bool RecievePacket(unsigned char** data, unsigned* length) override;
    void SendPacket(const unsigned char* data, unsigned length) override;

    unsigned short GetPort() const;

private:
    int socket;
    std::uint32_t serverAddress; // network byte order
    std::uint16_t serverPort;    // network byte order
    DiagnosticThrottle lengthNotes;
};

// a.b.c.d as the player types it (each number 0 to 255, decimal, octal after
// 0 or hex after 0x, white space and a plus sign allowed before it; text after
// the fourth is ignored unless it is a fifth dotted number) in host byte
// order. Raises std::invalid_argument "Not an IPv4 address".
unsigned IPFromString(const wchar_t* text);

} // namespace Net
