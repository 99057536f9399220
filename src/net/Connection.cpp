#include "net/Connection.h"

#include "core/Diagnostic.h"
#include "core/Error.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <stdexcept>

namespace Net {

namespace {

const unsigned datagramSize = MaximumPayloadSize + 4;
// Room for bursts: a frame's flood of junk must not push an honest peer's
// datagram out of the socket before the next poll drains it.
const int receiveBufferBytes = 1 << 20;

enum class Poll { Nothing, Skip, Datagram };

// One step of a polling pass: nothing waiting, a datagram to pass over (a
// failed receive or a sender that is not IPv4), or a datagram of *size bytes
// from an IPv4 sender. The non-blocking receive itself tells whether anything
// waits, so no readiness check goes before it.
Poll receiveOne(int socket, unsigned char* buffer, sockaddr_in& from, unsigned& size)
{
    // recvfrom overwrites fromSize with the size of the sender's address, so it has to start at
    // the full size on each call.
    socklen_t fromSize = sizeof from;
    const ssize_t n = recvfrom(socket, buffer, datagramSize, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from),
                               &fromSize);
    // An interrupted receive counts as nothing waiting: the pass ends and the next poll tries
    // again.
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
        return Poll::Nothing;
    // The n < 0 test comes first because from holds no sender after a failed receive.
    if (n < 0 || fromSize != sizeof(sockaddr_in) || from.sin_family != AF_INET)
        return Poll::Skip;
    // n is not negative here, but it can be 0 for an empty datagram, so callers compare size with
    // 4 before they read the length field.
    size = unsigned(n);
    return Poll::Datagram;
}

// Reads four bytes as a big-endian number; the caller makes sure they were received. 00 00 07 CC
// gives 7 * 256 + 204 = 1996. Each byte becomes unsigned before its shift, since a byte of 0x80 or
// more shifted by 24 would not fit an int.
unsigned fieldOf(const unsigned char* b)
{
    return (unsigned(b[0]) << 24) | (unsigned(b[1]) << 16) | (unsigned(b[2]) << 8) | unsigned(b[3]);
}

// Sends the length field and a payload of at most MaximumPayloadSize bytes
// as one datagram to an address and port in network byte order. Whether
// sendto succeeds is not examined.
void sendFramed(int socket, std::uint32_t address, std::uint16_t port, const unsigned char* data, unsigned length)
{
    // The buffer has room for the largest payload only, and length is not checked here: both
    // connections refuse a longer one before they call.
    unsigned char buffer[datagramSize];
    buffer[0] = static_cast<unsigned char>(length >> 24);
    buffer[1] = static_cast<unsigned char>(length >> 16);
    buffer[2] = static_cast<unsigned char>(length >> 8);
    buffer[3] = static_cast<unsigned char>(length);
    // With length 0, data may be null, which memcpy must not be given.
    if (length)
        std::memcpy(buffer + 4, data, length);
    sockaddr_in to;
    std::memset(&to, 0, sizeof to);
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = address;
    to.sin_port = port;
    sendto(socket, buffer, length + 4, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
}

// The result is a new[] buffer that passes to the caller. An empty payload still gets one byte,
// because a null pointer tells the caller that a datagram was passed over.
unsigned char* payloadCopy(const unsigned char* datagram, unsigned payloadLength)
{
    unsigned char* copy = new unsigned char[payloadLength ? payloadLength : 1];
    if (payloadLength)
        std::memcpy(copy, datagram + 4, payloadLength);
    return copy;
}

// Returns a UDP socket bound to the port on all local interfaces, or throws with no descriptor
// left open. Port 0 makes the system pick a free port, as the client does.
int openSocket(unsigned short port)
{
    const int s = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (s < 0)
        throw VT_ERROR("socket(2) failed");
    // Best effort: the system may grant less.
    setsockopt(s, SOL_SOCKET, SO_RCVBUF, &receiveBufferBytes, sizeof receiveBufferBytes);
    sockaddr_in local;
    std::memset(&local, 0, sizeof local);
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    local.sin_port = htons(port);
    if (bind(s, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
        // close can change errno, so the value bind left is put back before the error is raised.
        const int saved = errno;
        close(s);
        errno = saved;
        throw VT_ERROR("bind(2) failed");
    }
    return s;
}

// Asks the system for the bound port, which is the way to learn it after binding to port 0.
// Returns 0 if the query fails.
unsigned short localPort(int socket)
{
    sockaddr_in local;
    socklen_t size = sizeof local;
    if (getsockname(socket, reinterpret_cast<sockaddr*>(&local), &size) != 0)
        return 0;
    return ntohs(local.sin_port);
}

} // namespace

ServerTransport::~ServerTransport() = default;
ClientTransport::~ClientTransport() = default;

ServerConnection::ServerConnection(unsigned clients, unsigned short port)
    : socket(-1), slots(clients, Slot{false, 0, 0})
{
    ScopedErrorPrefix context("Creating server at port %u for %u clients", unsigned(port), clients);
    Error::SetReadErrno(true);
    socket = openSocket(port);
}

ServerConnection::~ServerConnection()
{
    close(socket);
}

unsigned short ServerConnection::GetPort() const
{
    return localPort(socket);
}

ServerConnection::Slot* ServerConnection::slotOf(void* handle)
{
    for (Slot& slot : slots)
        if (handle == &slot)
            return &slot;
    return nullptr;
}

bool ServerConnection::RecievePacket(unsigned char** data, unsigned* length, void** handle, bool* known)
{
    *data = nullptr;
    *length = 0;
    *handle = nullptr;
    *known = false;
    unsigned char buffer[datagramSize];
    sockaddr_in from;
    unsigned n = 0;
    const Poll poll = receiveOne(socket, buffer, from, n);
    if (poll == Poll::Nothing)
        return false;
    // Junk is passed over at the cheapest checks, before any slot or copy.
    if (poll == Poll::Skip || n <= 4 || fieldOf(buffer) != n - 4)
        return true;

    Slot* slot = nullptr;
    bool wasKnown = false;
    for (Slot& s : slots)
        if (s.used && s.address == from.sin_addr.s_addr && s.port == from.sin_port) {
            slot = &s;
            wasKnown = true;
            break;
        }
    for (Slot& s : slots)
        if (!slot && !s.used) {
            slot = &s;
            *slot = Slot{true, from.sin_addr.s_addr, from.sin_port};
        }
    if (!slot) {
        // A crowd of newcomers must not flood the output.
        refusalNotes.Print("-- Cannot let new client join\n");
        return true;
    }
    *length = n - 4;
    *data = payloadCopy(buffer, *length);
    *handle = slot;
    *known = wasKnown;
    return true;
}

void ServerConnection::sendTo(const unsigned char* data, unsigned length, const Slot& slot)
{
    sendFramed(socket, slot.address, slot.port, data, length);
}

void ServerConnection::SendPacket(const unsigned char* data, unsigned length, void* handle)
{
    if (length > MaximumPayloadSize)
        throw std::runtime_error("Packet size too large");
    Slot* slot = slotOf(handle);
    // The handle of a disconnected client still points into the table, so used has to be tested as
    // well.
    if (!slot || !slot->used)
        throw VT_ERROR("Client is not connected");
    sendTo(data, length, *slot);
}

void ServerConnection::SendPacket(const unsigned char* data, unsigned length)
{
    if (length > MaximumPayloadSize)
        throw std::runtime_error("Packet size too large");
    for (const Slot& slot : slots)
        if (slot.used)
            sendTo(data, length, slot);
}

unsigned ServerConnection::ClientNumber(void* handle)
{
    return static_cast<unsigned>(static_cast<Slot*>(handle) - slots.data());
}

void ServerConnection::DisconnectClient(void* handle)
{
    if (Slot* slot = slotOf(handle))
        *slot = Slot{false, 0, 0};
}

ClientConnection::ClientConnection(unsigned address, unsigned short port) : socket(-1)
{
    ScopedErrorPrefix context("Creating client connection to server %u at port %u", address, unsigned(port));
    Error::SetReadErrno(true);
    // Converted once here, so that RecievePacket can compare them with a sender and SendPacket can
    // use them as they are.
    serverAddress = htonl(address);
    serverPort = htons(port);
    socket = openSocket(0);
}

ClientConnection::~ClientConnection()
{
    close(socket);
}

unsigned short ClientConnection::GetPort() const
{
    return localPort(socket);
}

bool ClientConnection::RecievePacket(unsigned char** data, unsigned* length)
{
    *data = nullptr;
    *length = 0;
    unsigned char buffer[datagramSize];
    sockaddr_in from;
    unsigned n = 0;
    const Poll poll = receiveOne(socket, buffer, from, n);
    if (poll == Poll::Nothing)
        return false;
    if (poll == Poll::Skip || from.sin_addr.s_addr != serverAddress || from.sin_port != serverPort || n < 4)
        return true;
    const unsigned field = fieldOf(buffer);
    if (field != n - 4) {
        lengthNotes.Print("data length field is " + std::to_string(field) + " and data length is " + std::to_string(n) +
                          "\n");
        return true;
    }
    *length = field;
    *data = payloadCopy(buffer, field);
    return true;
}

void ClientConnection::SendPacket(const unsigned char* data, unsigned length)
{
    if (length > MaximumPayloadSize)
        throw VT_ERROR("Packet size too large");
    sendFramed(socket, serverAddress, serverPort, data, length);
}

namespace {

// One number of a typed address as the "%i" conversion reads it (white
// space, then decimal, octal after 0 or hexadecimal after 0x), but only
// 0 to 255 and without a minus sign: a mistyped address must not reach
// another one. Advances text past it; false when there is none.
bool addressNumber(const wchar_t*& text, unsigned& value)
{
    const wchar_t* start = text;
    while (std::iswspace(*start))
        ++start;
    if (*start == L'-')
        return false;
    wchar_t* end = nullptr;
    errno = 0;
    const long number = std::wcstol(start, &end, 0);
    if (end == start || errno == ERANGE || number < 0 || number > 255)
        return false;
    value = unsigned(number);
    text = end;
    return true;
}

} // namespace

unsigned IPFromString(const wchar_t* text)
{
    const std::invalid_argument refused("Not an IPv4 address");
    if (!text)
        throw refused;
    unsigned address = 0;
    for (int i = 0; i < 4; ++i) {
        if (i > 0 && *text++ != L'.')
            throw refused;
        unsigned number;
        if (!addressNumber(text, number))
            throw refused;
        address = (address << 8) | number;
    }
    // Other text after the fourth number is ignored, but not a fifth number.
    unsigned fifth;
    const wchar_t* rest = text + 1;
    if (*text == L'.' && (addressNumber(rest, fifth) || *rest == L'-'))
        throw refused;
    return address;
}

} // namespace Net
