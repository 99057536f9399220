/*
 * Moves the calling process into a new network namespace with a working loopback device, and tests
 * whether a UDP port is free by binding it. Child processes inherit the namespace, so it has to be
 * entered before any game is started.
 */
#include "harness/PrivateNetwork.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <net/if.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace E2E {

bool EnterPrivateNetwork(std::string& why)
{
    if (unshare(CLONE_NEWNET) != 0) {
        why = std::string("unshare(CLONE_NEWNET): ") + std::strerror(errno);
        return false;
    }
    // A new network starts with its loopback device down.
    const int s = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (s < 0) {
        why = std::string("socket: ") + std::strerror(errno);
        return false;
    }
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    // The current flags are read first so that writing them back adds to them instead of clearing
    // the others.
    bool up = ioctl(s, SIOCGIFFLAGS, &request) == 0;
    if (up) {
        request.ifr_flags |= IFF_UP | IFF_RUNNING;
        up = ioctl(s, SIOCSIFFLAGS, &request) == 0;
    }
    if (!up)
        why = std::string("bringing up lo: ") + std::strerror(errno);
    // The message above is built before this call, which could change errno.
    close(s);
    return up;
}

bool WaitForFreeUdpPort(unsigned short port, int timeoutSeconds)
{
    // A zero timeout still tries once; two seconds make up to 21 tries.
    for (int tenth = 0; tenth <= timeoutSeconds * 10; ++tenth) {
        const int s = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (s < 0)
            return false;
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_ANY);
        const bool free = bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        // The port is let go at once so that the game can bind it; it is not reserved for the
        // caller.
        close(s);
        if (free)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

} // namespace E2E
