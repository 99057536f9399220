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
// - A packet is taken only when it continues the peer's line: newer than
//   the newest taken, in serial-number arithmetic across the wrap, by at
//   most ContinuationWindow. Packet numbers are predictable (they start at 1
//   and rise with the frames), so a number alone proves nothing; what a
//   blind forger cannot fake is a line that goes on while the real one is
//   silent. A packet elsewhere within SequenceWindow, ahead or behind, is
//   held unread as the start of a candidate line; the line moves to a
//   candidate only when a later packet continues it, NewLineDelay or more
//   after it began, and no packet of the believed line has been taken
//   meanwhile (each one taken forgets every candidate). So a real line
//   resumes after a long loss, and even a forged run that took over while
//   the peer was silent gives way once the peer's own packets go on again.
//   Until a client has taken a packet from its server, its line is at 0: the
//   server's first answer is 1, and a forged first answer is only a
//   candidate. Only a new sender on the server starts from whatever number
//   its first packet has. Packet numbers skip 0, which an acknowledgement
//   uses for "nothing received".
// - A packet of the believed line that comes after a newer one (a copy of
//   the newest taken, or fewer than ContinuationWindow behind it) has only
//   its calls read: for a peer's copies and stragglers that carries out
//   nothing, since every call they carry a newer packet carried too, but a
//   forged packet that took a number first cannot take with it the calls of
//   the peer's packets it overtook. Its acknowledgement and variables are
//   older than the newest taken's and are not read.
// - A call numbered after the packet that carries it cannot be the peer's,
//   whose calls take the number of the first packet that carried them: the
//   packet is dropped as unreadable. Calls carried out while the line was a
//   forger's do not hide the peer's own when its line is taken back.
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

#include <array>
#include <cstdint>
#include <exception>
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
    // How far ahead of the newest packet taken the next packet of a live line
    // may lie: what the share of a frame or two leaves unread, or a short loss.
    static constexpr unsigned ContinuationWindow = 2 * MaximumPacketsPerPeerPerFrame;
    // How far from the newest packet taken a candidate line may start. Within
    // the time-out a live peer's numbers jump by at most TimeOutPackets + 1
    // (the packets lost in between); anything further is not that peer's but
    // a forged or garbled one, and is dropped.
    static constexpr unsigned SequenceWindow = 1024;
    // How long a candidate line must have gone on, with the believed one
    // silent, before it is believed: several frames of a live sender, far
    // less than the time-out, which a real line after a long loss must beat.
    static constexpr unsigned NewLineDelayMilliseconds = 100;
    // Candidate lines held per peer; when all are in use a lone number gives
    // way before a line that has gone on, so a live line outlasts a flood of
    // forged guesses.
    static constexpr unsigned CandidateLines = 32;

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

    // What tells a peer's calls carried out from the new ones: the last call
    // read, by (sequence, index among the calls of that sequence). Calls
    // travel in queue order, and calls of one sequence always together.
    struct CallMark {
        unsigned sequence = 0;
        unsigned index = 0;
    };

    // A run of packet numbers away from the believed line, held unread.
    struct CandidateLine {
        bool used = false;
        unsigned first = 0;
        unsigned newest = 0;
        std::uint64_t begunAt = 0;
        std::uint64_t continuedAt = 0;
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

        CallMark lastCall;
        // The mark when the believed line was taken from a candidate, and
        // the packets taken on it since. A line taken back from behind a
        // young one starts from that mark again, so that calls a forged line
        // carried out cannot hide the peer's own; a line that has gone on
        // for a time-out's worth of packets is the peer's.
        CallMark lineStart;
        bool lineTaken = false;
        unsigned packetsOnLine = 0;
        std::array<CandidateLine, CandidateLines> candidates;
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
    // Refuse: dropped unread. Take: the line goes on. TakeNewLine: a
    // candidate line is believed from this packet on. ReadCalls: a packet of
    // the line that came after a newer one; only its calls are read.
    enum class Admission { Refuse, Take, TakeNewLine, ReadCalls };
    // What to do with a packet of this number from a known peer; holds or
    // continues a candidate line on the way.
    Admission admit(Peer& peer, unsigned sequence);
    // Sets carriedOut once a handler has been called, even if the packet
    // then fails. A late packet changes neither the numbers nor variables.
    void readPacket(ReadDataStream& stream, Peer& peer, bool& carriedOut, bool late);
    void noteUnreadable(const std::exception& e);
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
