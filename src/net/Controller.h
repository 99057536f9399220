// The network engine of one networked game. Once per frame it reads every
// datagram that has arrived and sends each peer one packet: the packet's own
// number, the number of the newest packet received, the function calls the
// peer has not yet acknowledged and the variables of every object this side
// writes. Calls are repeated until acknowledged and carried out once.
//
// The packet (the payload of one datagram; at most MaximumPayloadSize bytes):
//
//   | bytes        | what                                                    |
//   |--------------|---------------------------------------------------------|
//   | u32          | this packet's number (1 for a peer's first, then +1)     |
//   | u32          | number of the newest packet received from the peer       |
//   | varint       | count of function calls                                  |
//   | per call:    | varint sequence (the number of the first packet that     |
//   |              | carried it), varint actor id, varint function,           |
//   |              | varint payload length, the payload                       |
//   | varint       | count of variable entries                                |
//   | per entry:   | varint actor id, then what that actor's WriteVariables    |
//   |              | wrote (no length: the reader must consume exactly that)  |
//
// u32 is big-endian; a varint is 7-bit groups, least significant first, the
// high bit set while another group follows.
//
// Rules that keep a server alive whatever arrives:
// - A packet that fails to read to its end is dropped and reported on
//   standard output (each kind of note at most about once a second, with a
//   count of those held back); calls it already carried out stay carried
//   out, and it is not acknowledged, so the sender repeats what was not
//   read. A new sender whose first packet fails gets neither peer nor slot
//   (if calls were carried out for it, the world hears of it through the
//   time-out callback; otherwise its player number goes to the next client).
// - No packet exceeds MaximumPayloadSize. Calls that do not fit wait for a
//   later packet; a call's sequence is the number of the first packet that
//   carries it. Variable entries that do not fit are rotated across frames.
// - A packet is taken only when its number is plausibly the peer's next:
//   newer than the newest taken, in serial-number arithmetic across the
//   wrap, by at most SequenceWindow. Any other packet is dropped before it
//   changes anything, so one forged or garbled datagram cannot move a peer's
//   numbers out of reach of its real packets. Only a new sender on the server
//   starts from whatever number its first packet has. Packet numbers skip 0,
//   which an acknowledgement uses for "nothing received".
// - An acknowledgement never moves backwards and never names a packet not
//   yet sent; one that does is ignored (the rest of its packet is read).
// - A flood must not starve anyone: each Synchronise drains the socket up to
//   MaximumDatagramsPerFrame datagrams (junk included; far above the one per
//   peer and frame an honest game sends), and takes at most
//   MaximumPacketsPerPeerPerFrame packets of any one peer, dropping the rest
//   unread, so every connected peer is read every frame. Only packets taken
//   count: junk, replays and refused packets from a peer's address are
//   drained and dropped without using up its share.
// - A client's player number is never one in use: 2 for the first, then 3,
//   4, ... as clients join.
// - On the server an entry of variables is accepted only for an object owned
//   by the sending peer; any other entry ends that packet's variables.
// - An entry for an object that does not read variables on this side ends
//   that packet's variables (its bytes cannot be told from the next entry).
// - A peer times out once more than TimeOutPackets have been sent since its
//   last acknowledgement. On the server that holds for a client that has
//   acknowledged nothing too, so one forged datagram draws about two seconds
//   of packets at most. A client never gives up on a server that has not
//   answered; once it has heard it, it times out like any peer when the
//   server's packets stop being taken.
#pragma once

#include "core/Diagnostic.h"
#include "core/hash.h"
#include "net/Connection.h"

#include <list>
#include <memory>
#include <unordered_map>

namespace Net {

class Actor;
class ReadDataStream;
class WriteDataStream;

class Controller {
public:
    static constexpr unsigned TimeOutPackets = 120;
    static constexpr unsigned MaximumDatagramsPerFrame = 4096;
    static constexpr unsigned MaximumPacketsPerPeerPerFrame = 4;
    // How far ahead of the newest packet taken from a peer the next may lie.
    // Within the time-out a live peer's numbers jump by at most
    // TimeOutPackets + 1 (the packets lost in between); anything further is
    // not that peer's next packet but a forged or garbled one.
    static constexpr unsigned SequenceWindow = 1024;

    struct MessageCall {
        unsigned sequence;
        unsigned actor;
        unsigned function;
        unsigned length;
        std::unique_ptr<unsigned char[]> data;
        // Whether a packet has carried the call; until then its sequence is
        // only the packet expected to carry it.
        bool carried = false;
    };

    struct Peer {
        void* handle = nullptr;
        unsigned outgoingSequence = 0;
        unsigned incomingSequence = 0;
        unsigned acknowledgedSequence = 0;
        unsigned peerNumber = 0;
        std::list<MessageCall> calls;
        // Whether the peer has acknowledged a packet of ours; from then on it
        // times out like any peer, whatever a later packet says.
        bool answered = false;

        // The last call of this peer read: calls travel in queue order, and
        // calls of one sequence always travel together, so (sequence, index
        // among the calls of that sequence) orders them.
        unsigned lastCallSequence = 0;
        unsigned callsReadOfSequence = 0;
        // Where the rotation of variable entries goes on when a packet
        // cannot take them all.
        unsigned variableCursor = 0;
        // Packets of this peer read in the current Synchronise.
        unsigned readThisFrame = 0;
    };

    typedef void (*TimeOutCallback)(unsigned number, void* data);
    // Milliseconds of a monotonic clock, for the throttles of its notes;
    // null is the steady clock, and tests hand in their own.
    using Clock = DiagnosticThrottle::Clock;

    Controller(ServerTransport* connection, TimeOutCallback callback, void* data, Clock clock = nullptr);
    Controller(ClientTransport* connection, TimeOutCallback callback, void* data, Clock clock = nullptr);
    ~Controller();
    Controller(const Controller&) = delete;
    Controller& operator=(const Controller&) = delete;

    unsigned FreeActorID();
    void SetObjectForActor(Actor* actor, unsigned id);
    Actor* ObjectForActor(unsigned id);
    void RemoveActor(unsigned id);
    // Every object known, by id. Collect ids before removing any.
    const std::unordered_map<unsigned, Actor*>& Objects() const { return actors; }

    void CallFunction(unsigned number, unsigned actor, unsigned function, unsigned length, const unsigned char* data);
    void CallFunction(unsigned actor, unsigned function, unsigned length, const unsigned char* data);
    void CallFunctionExcept(unsigned number, unsigned actor, unsigned function, unsigned length,
                            const unsigned char* data);

    void Synchronise();

    // The next packet for peer.
    PacketBuffer MakePacket(unsigned& length, Peer& peer);
    // Never throws for what the packet holds: a packet that cannot be read
    // is dropped and reported.
    void ReadPacket(unsigned char* data, unsigned length, void* handle, bool known);

    bool IsServer() const { return isServer; }
    unsigned WriterCount() const { return writerCount; }
    std::size_t PeerCount() const { return peers.size(); }
    Peer* PeerForHandle(void* handle);
    Peer* PeerWithNumber(unsigned number);
    // Calls to actor's function queued for the peer that CallFunction picks
    // for peerNumber and not yet acknowledged; 0 when no peer has it.
    unsigned QueuedCallCount(unsigned peerNumber, unsigned actor, unsigned function) const;

private:
    void queueCall(Peer& peer, unsigned actor, unsigned function, unsigned length, const unsigned char* data);
    // ReadPacket's work: true when the packet was taken.
    bool takePacket(unsigned char* data, unsigned length, void* handle, bool known);
    // Whether a packet of this number may be taken from the peer (null for a
    // new sender).
    bool plausible(const Peer* peer, unsigned sequence) const;
    // Sets carriedOut once a handler has been called, even if the packet
    // then fails.
    void readPacket(ReadDataStream& stream, Peer& peer, bool& carriedOut);
    // Undoes the peer made for a new sender whose first packet was not taken.
    void forgetNewcomer(void* handle, bool carriedOut);
    unsigned newPlayerNumber() const;
    bool timedOut(const Peer& peer) const;
    // Reads one datagram from the transport; false when none waits.
    bool receiveOne();

    unsigned nextActorId;
    std::unordered_map<void*, Peer, hash::hashPointer> peers;
    bool isServer;
    ServerTransport* server;
    ClientTransport* client;
    std::unordered_map<unsigned, Actor*> actors;
    unsigned writerCount;
    TimeOutCallback timeOutCallback;
    void* timeOutData;
    unsigned nextPlayerNumber;
    Clock clock;
    // Each kind of note that what arrives can repeat, about once a second.
    DiagnosticThrottle unreadableNotes;
    DiagnosticThrottle oversizedCallNotes;
};

} // namespace Net
