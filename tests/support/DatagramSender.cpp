#include "support/DatagramSender.h"

#include <arpa/inet.h>
#include <netinet/udp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace TestSupport {

namespace {

const unsigned loopback = 0x7f000001;

} // namespace

DatagramSender::DatagramSender(unsigned short port)
{
    fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(loopback);
    // The local port is still zero, so the kernel picks a free one.
    bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local);
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(loopback);
    to.sin_port = htons(port);
}

DatagramSender::~DatagramSender()
{
    close(fd);
}

void DatagramSender::send(const std::vector<unsigned char>& datagram) const
{
    sendto(fd, datagram.data(), datagram.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
}

ForgedSender::ForgedSender() : fd(socket(AF_INET, SOCK_RAW, IPPROTO_UDP)), error(fd < 0 ? errno : 0)
{
    if (fd >= 0) {
        // It would also get a copy of every UDP datagram on the machine.
        const int small = 1;
        setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        shutdown(fd, SHUT_RD);
    }
}

ForgedSender::~ForgedSender()
{
    if (fd >= 0)
        close(fd);
}

bool ForgedSender::usable(std::string& why) const
{
    if (fd >= 0)
        return true;
    why = std::string("raw sockets are refused here: ") + std::strerror(error);
    return false;
}

void ForgedSender::send(unsigned short fromPort, unsigned short toPort, const std::vector<unsigned char>& datagram) const
{
    std::vector<unsigned char> packet(sizeof(udphdr) + datagram.size());
    udphdr header{};
    header.source = htons(fromPort);
    header.dest = htons(toPort);
    header.len = htons(static_cast<unsigned short>(packet.size()));
    header.check = 0; // none, which IPv4 allows
    std::memcpy(packet.data(), &header, sizeof header);
    if (!datagram.empty())
        std::memcpy(packet.data() + sizeof header, datagram.data(), datagram.size());
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(loopback);
    sendto(fd, packet.data(), packet.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
}

} // namespace TestSupport
