// Gives this test process (and every game it starts afterwards) a network
// of its own with only the loopback device. The game's port is fixed, and
// the ctest lock keeps only the tests of one run apart: suites of other
// builds on the same machine bind it too.
#pragma once

#include <string>

namespace E2E {

// True when the process now has a private network; false (with why) where
// the system does not allow it, leaving the shared one.
bool EnterPrivateNetwork(std::string& why);

// Waits until nothing on this host holds UDP port on 0.0.0.0; false when it
// stays taken for the whole timeout.
bool WaitForFreeUdpPort(unsigned short port, int timeoutSeconds);

} // namespace E2E
