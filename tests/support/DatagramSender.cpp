/*
 * Opens a UDP socket on loopback, fixes the destination when constructed, and hands each buffer to
 * the kernel as one datagram until destruction closes the socket.
 */
#include "support/DatagramSender.h"

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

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

} // namespace TestSupport
