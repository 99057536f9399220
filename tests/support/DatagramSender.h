// A UDP socket of its own on the loopback address that sends raw datagrams
// to one port there: junk and forged packets for a server under test, from
// an address and port the server has not seen.
#pragma once

#include <netinet/in.h>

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

} // namespace TestSupport
