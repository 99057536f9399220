// Packets arriving at the controller from peers: a server hearing clients
// in any slot, or a client hearing its server. The input format is in
// FuzzWire.h.
#include <memory>

#include "FuzzTarget.h"
#include "FuzzWire.h"
#include "net/Controller.h"

namespace {

void ignoreTimeOut(unsigned, void*) {}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    Fuzz::WireTransport wire;
    wire.keepSent = false;
    const bool server = (data[0] & 1) == unsigned(Fuzz::WireMode::Server);
    std::unique_ptr<Net::Controller> controller(
        server ? new Net::Controller(static_cast<Net::ServerTransport*>(&wire), ignoreTimeOut, nullptr)
               : new Net::Controller(static_cast<Net::ClientTransport*>(&wire), ignoreTimeOut, nullptr));
    Fuzz::WireActor world(0, 0);
    controller->SetObjectForActor(&world, 0);

    std::size_t at = 1;
    while (at + 3 <= size) {
        const unsigned slot = data[at];
        const std::size_t length = std::min<std::size_t>((std::size_t(data[at + 1]) << 8) | data[at + 2],
                                                         size - at - 3);
        wire.inbox.push_back(Fuzz::WireTransport::Datagram{slot & 0x7f, Fuzz::bytes(data + at + 3, length)});
        at += 3 + length;
        if (slot & 0x80)
            controller->Synchronise();
    }
    // Whatever a frame left waiting is read in the next ones.
    for (int frame = 0; frame < 4; ++frame)
        controller->Synchronise();
    return 0;
}
