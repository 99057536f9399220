// A UDP socket of its own on the loopback address that sends raw datagrams
// to one port there: junk and forged packets for a server under test, from
// an address and port the server has not seen. ForgedSender sends them from
// any port of the loopback address, as an attacker forging the source of a
// player or a server would.
#pragma once

#include <netinet/in.h>

#include <string>
#include <vector>

namespace TestSupport {

class DatagramSender {
public:
    explicit DatagramSender(unsigned short port);
    ~DatagramSender();
    DatagramSender(const DatagramSender&) = delete;
    DatagramSender& operator=(const DatagramSender&) = delete;

    // Best effort, as a flood is: a datagram the kernel refuses is lost.
    void send(const std::vector<unsigned char>& datagram) const;

private:
    int fd;
    sockaddr_in to{};
};

// A raw socket (it needs CAP_NET_RAW) that writes the UDP header itself.
class ForgedSender {
public:
    ForgedSender();
    ~ForgedSender();
    ForgedSender(const ForgedSender&) = delete;
    ForgedSender& operator=(const ForgedSender&) = delete;

    // False, with the reason, where the system refuses raw sockets.
    bool usable(std::string& why) const;
    // One datagram from 127.0.0.1:fromPort to 127.0.0.1:toPort.
    void send(unsigned short fromPort, unsigned short toPort, const std::vector<unsigned char>& datagram) const;

private:
    int fd;
    int error;
};

} // namespace TestSupport
