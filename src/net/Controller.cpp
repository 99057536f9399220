#include "net/Controller.h"

#include "core/Diagnostic.h"
#include "core/Error.h"
#include "net/Actor.h"
#include "net/DataStream.h"

#include <cstdlib>
#include <cstring>
#include <exception>
#include <utility>
#include <vector>

namespace Net {

namespace {

// The server is the client's only peer and has this handle.
void* const serverHandle = reinterpret_cast<void*>(1);

// Two u32 fields, the packet's number and the acknowledgement, take 8 bytes; 32 bits in groups of
// 7 need at most 5 bytes as a varint. That leaves calls 1996 - 8 - 5 = 1983 bytes.
const unsigned headerSize = 8;
const unsigned largestVarint = 5;
// Calls, their count included, may fill a packet up to the room for an
// empty count of variables; so calls a packet has carried always fit again.
const unsigned callBudget = MaximumPayloadSize - headerSize - largestVarint;

// Serial-number arithmetic over the 32-bit packet numbers: a is before b
// when b lies less than half the number space ahead of it.
bool before(unsigned a, unsigned b)
{
    return a != b && b - a < 0x80000000u;
}

unsigned sequenceOf(const unsigned char* packet)
{
    return (unsigned(packet[0]) << 24) | (unsigned(packet[1]) << 16) | (unsigned(packet[2]) << 8) | unsigned(packet[3]);
}

// Whether a is the better candidate line to give up for a new one than b: a
// free entry first, then a lone number (a guess; a live line goes on within
// a frame), the oldest first, and only then the line continued longest ago.
bool givesWayTo(const Controller::CandidateLine& a, const Controller::CandidateLine& b)
{
    if (a.used != b.used)
        return !a.used;
    const bool aLone = a.first == a.newest, bLone = b.first == b.newest;
    if (aLone != bLone)
        return aLone;
    return aLone ? a.begunAt < b.begunAt : a.continuedAt < b.continuedAt;
}

// The bytes a call takes in a packet. The sequence is passed separately because a call not yet
// carried will travel under the packet's number, not the one stored in it. Sequence 300, actor 5,
// function 1 and 10 bytes of payload take 2 + 1 + 1 + 1 + 10 = 15.
unsigned callSize(const Controller::MessageCall& call, unsigned sequence)
{
    return VarintSize(sequence) + VarintSize(call.actor) + VarintSize(call.function) + VarintSize(call.length) +
           call.length;
}

} // namespace

Controller::Controller(ServerTransport* connection, TimeOutCallback callback, void* data, Clock clock_)
    : nextActorId(1), isServer(true), server(connection), client(nullptr), writerCount(0), timeOutCallback(callback),
      timeOutData(data), nextPlayerNumber(2), clock(clock_ ? clock_ : SteadyMilliseconds),
      unreadableNotes(1000, clock), oversizedCallNotes(1000, clock)
{
}

Controller::Controller(ClientTransport* connection, TimeOutCallback callback, void* data, Clock clock_)
    : nextActorId(1), isServer(false), server(nullptr), client(connection), writerCount(0), timeOutCallback(callback),
      timeOutData(data), nextPlayerNumber(2), clock(clock_ ? clock_ : SteadyMilliseconds),
      unreadableNotes(1000, clock), oversizedCallNotes(1000, clock)
{
    Peer& peer = peers[serverHandle];
    peer.handle = serverHandle;
    peer.peerNumber = 0;
}

Controller::~Controller() = default;

// Only looks at the next id and does not reserve it: two calls with no SetObjectForActor between
// them return the same one.
unsigned Controller::FreeActorID()
{
    return nextActorId;
}

void Controller::SetObjectForActor(Actor* actor, unsigned id)
{
    if (!actor)
        return;
    Actor*& entry = actors[id];
    // writerCount follows the registered objects that write variables on this side: a replaced
    // writer is counted out and a new one in, while registering the same object again changes
    // nothing.
    if (entry && entry != actor && entry->WritesVariables(isServer) && writerCount > 0)
        --writerCount;
    if (entry != actor && actor->WritesVariables(isServer))
        ++writerCount;
    entry = actor;
    // Keeps the next id past the highest one registered: id 7 makes it 8, and a later id 3 leaves
    // it at 8.
    if (nextActorId <= id)
        nextActorId = id + 1;
}

Actor* Controller::ObjectForActor(unsigned id)
{
    const auto found = actors.find(id);
    return found == actors.end() ? nullptr : found->second;
}

// Asks the actor whether it writes variables, so it must be called while the object is still
// alive. The object itself is not deleted.
void Controller::RemoveActor(unsigned id)
{
    const auto found = actors.find(id);
    if (found == actors.end())
        return;
    if (found->second->WritesVariables(isServer) && writerCount > 0)
        --writerCount;
    actors.erase(found);
}

// The pointer survives the insertion of other peers, but not the removal of this one.
Controller::Peer* Controller::PeerForHandle(void* handle)
{
    const auto found = peers.find(handle);
    return found == peers.end() ? nullptr : &found->second;
}

Controller::Peer* Controller::PeerWithNumber(unsigned number)
{
    for (auto& entry : peers)
        if (entry.second.peerNumber == number)
            return &entry.second;
    return nullptr;
}

unsigned Controller::QueuedCallCount(unsigned peerNumber, unsigned actor, unsigned function) const
{
    for (const auto& entry : peers) {
        if (entry.second.peerNumber != peerNumber)
            continue;
        unsigned count = 0;
        for (const MessageCall& call : entry.second.calls)
            count += call.actor == actor && call.function == function;
        return count;
    }
    return 0;
}

void Controller::queueCall(Peer& peer, unsigned actor, unsigned function, unsigned length, const unsigned char* data)
{
    MessageCall call;
    call.sequence = peer.outgoingSequence + 1;
    call.actor = actor;
    call.function = function;
    call.length = length;
    // A call that could not travel even alone would block the queue for good.
    if (length > callBudget || callSize(call, ~0u) + 1 > callBudget) {
        oversizedCallNotes.Print("-- Dropping a function call too large for a packet (" + std::to_string(length) +
                                 " bytes)\n");
        return;
    }
    if (length) {
        if (!data)
            throw VT_ERROR("Some Data is NULL");
        call.data.reset(new unsigned char[length]);
        std::memcpy(call.data.get(), data, length);
    }
    peer.calls.push_back(std::move(call));
}

// A number that belongs to no peer is ignored. On a client, 0 addresses the server.
void Controller::CallFunction(unsigned number, unsigned actor, unsigned function, unsigned length,
                              const unsigned char* data)
{
    if (Peer* peer = PeerWithNumber(number))
        queueCall(*peer, actor, function, length, data);
}

void Controller::CallFunction(unsigned actor, unsigned function, unsigned length, const unsigned char* data)
{
    // Each peer gets its own copy of the call, because each acknowledges on its own.
    for (auto& entry : peers)
        queueCall(entry.second, actor, function, length, data);
}

void Controller::CallFunctionExcept(unsigned number, unsigned actor, unsigned function, unsigned length,
                                    const unsigned char* data)
{
    for (auto& entry : peers)
        if (entry.second.peerNumber != number)
            queueCall(entry.second, actor, function, length, data);
}

PacketBuffer Controller::MakePacket(unsigned& length, Peer& peer)
{
    WriteDataStream stream;
    if (++peer.outgoingSequence == 0)
        ++peer.outgoingSequence;
    const unsigned sequence = peer.outgoingSequence;
    stream.Write(sequence);
    stream.Write(peer.incomingSequence);

    // The longest prefix of the queue that fits. Calls already carried come
    // first and fitted before, so they always fit again.
    unsigned callCount = 0, callBytes = 0;
    for (const MessageCall& call : peer.calls) {
        const unsigned size = callSize(call, call.carried ? call.sequence : sequence);
        if (VarintSize(callCount + 1) + callBytes + size > callBudget)
            break;
        callBytes += size;
        ++callCount;
    }
    stream.WriteVarint(callCount);
    auto call = peer.calls.begin();
    for (unsigned i = 0; i < callCount; ++i, ++call) {
        if (!call->carried) {
            call->sequence = sequence;
            call->carried = true;
        }
        stream.WriteVarint(call->sequence);
        stream.WriteVarint(call->actor);
        stream.WriteVarint(call->function);
        stream.WriteVarint(call->length);
        stream.Write(call->data.get(), call->length);
    }

    std::vector<std::pair<unsigned, Actor*>> writers;
    writers.reserve(writerCount);
    for (const auto& entry : actors)
        if (entry.second->WritesVariables(isServer))
            writers.push_back(entry);
    const unsigned writerTotal = static_cast<unsigned>(writers.size());
    const unsigned room = MaximumPayloadSize - stream.GetLength() - VarintSize(writerTotal);
    WriteDataStream entries;
    unsigned written = 0, lastWritten = 0;
    const unsigned start = peer.variableCursor < writerTotal ? peer.variableCursor : 0;
    for (unsigned k = 0; k < writerTotal; ++k) {
        const unsigned index = (start + k) % writerTotal;
        const unsigned before = entries.GetLength();
        entries.WriteVarint(writers[index].first);
        writers[index].second->WriteVariables(entries, isServer);
        if (entries.GetLength() > room) {
            entries.Truncate(before);
            continue;
        }
        ++written;
        lastWritten = index;
    }
    if (written == writerTotal)
        peer.variableCursor = 0;
    else if (written > 0)
        peer.variableCursor = (lastWritten + 1) % writerTotal;
    stream.WriteVarint(written);
    stream.Write(entries.GetData(), entries.GetLength());

    length = stream.GetLength();
    PacketBuffer packet(new unsigned char[length]);
    std::memcpy(packet.get(), stream.GetData(), length);
    return packet;
}

void Controller::ReadPacket(unsigned char* data, unsigned length, void* handle, bool known)
{
    takePacket(data, length, handle, known);
}

bool Controller::takePacket(unsigned char* data, unsigned length, void* handle, bool known)
{
    if (!isServer)
        handle = serverHandle;
    Peer* peer = PeerForHandle(handle);
    const bool fresh = isServer && (!known || !peer);
    // Whether the packet continues the peer's line shows in its first bytes;
    // junk goes before anything has changed, and a new sender whose first
    // packet it is gets neither peer nor slot.
    Admission admission = Admission::Refuse;
    if (length < headerSize)
        unreadableNotes.Print("-- Dropped a packet that could not be read: too short for its header\n");
    else if (sequenceOf(data) != 0)
        admission = fresh ? Admission::Take : admit(*peer, sequenceOf(data));
    if (admission == Admission::Refuse) {
        if (fresh && !peer)
            server->DisconnectClient(handle);
        return false;
    }
    if (admission == Admission::ReadCalls) {
        ReadDataStream stream(data, length);
        bool carriedOut = false;
        try {
            readPacket(stream, *peer, carriedOut, true);
        } catch (const std::exception& e) {
            noteUnreadable(e);
        }
        return false;
    }
    if (fresh) {
        Peer entry;
        entry.handle = handle;
        entry.peerNumber = newPlayerNumber();
        nextPlayerNumber = entry.peerNumber + 1;
        peers[handle] = std::move(entry);
        peer = PeerForHandle(handle);
    }

    const unsigned previousIncoming = peer->incomingSequence;
    // A line taken back from behind the believed one is the peer's own
    // resumed: it starts from the calls read before the believed line began.
    const bool takenBack = admission == Admission::TakeNewLine && before(sequenceOf(data), previousIncoming) &&
                           peer->lineTaken && peer->packetsOnLine <= TimeOutPackets;
    if (takenBack)
        peer->lastCall = peer->lineStart;
    const CallMark lineStart = peer->lastCall;

    ReadDataStream stream(data, length);
    bool carriedOut = false;
    try {
        readPacket(stream, *peer, carriedOut, false);
        for (CandidateLine& candidate : peer->candidates)
            candidate.used = false;
        ++peer->packetsOnLine;
        if (admission == Admission::TakeNewLine) {
            peer->lineStart = lineStart;
            peer->lineTaken = true;
            peer->packetsOnLine = 0;
        }
        return true;
    } catch (const std::exception& e) {
        noteUnreadable(e);
    }
    // Dropped: not acknowledged, so the sender repeats what was not read.
    peer = PeerForHandle(handle);
    if (!peer)
        return false;
    peer->incomingSequence = previousIncoming;
    // Calls it carried out stay carried out, on whichever line comes next.
    if (takenBack)
        peer->lineStart = peer->lastCall;
    if (fresh)
        forgetNewcomer(handle, carriedOut);
    return false;
}

void Controller::noteUnreadable(const std::exception& e)
{
    // Error is a std::exception too: one catch serves both.
    unreadableNotes.Print(std::string("-- Dropped a packet that could not be read: ") + e.what() + "\n");
}

Controller::Admission Controller::admit(Peer& peer, unsigned sequence)
{
    const unsigned newest = peer.incomingSequence;
    if (before(newest, sequence) && sequence - newest <= ContinuationWindow)
        return Admission::Take;
    if (!before(newest, sequence) && newest - sequence < ContinuationWindow)
        return newest == 0 ? Admission::Refuse : Admission::ReadCalls;
    const unsigned distance = before(newest, sequence) ? sequence - newest : newest - sequence;
    if (distance > SequenceWindow)
        return Admission::Refuse;

    const std::uint64_t now = clock();
    CandidateLine* replaced = nullptr;
    for (CandidateLine& candidate : peer.candidates) {
        if (candidate.used) {
            if (before(candidate.newest, sequence) && sequence - candidate.newest <= ContinuationWindow) {
                candidate.newest = sequence;
                candidate.continuedAt = now;
                return now - candidate.begunAt >= NewLineDelayMilliseconds ? Admission::TakeNewLine
                                                                           : Admission::Refuse;
            }
            // A copy of a packet the candidate holds already.
            if (!before(sequence, candidate.first) && !before(candidate.newest, sequence))
                return Admission::Refuse;
        }
        if (!replaced || givesWayTo(candidate, *replaced))
            replaced = &candidate;
    }
    *replaced = CandidateLine{true, sequence, sequence, now, now};
    return Admission::Refuse;
}

void Controller::forgetNewcomer(void* handle, bool carriedOut)
{
    Peer* peer = PeerForHandle(handle);
    if (!peer)
        return;
    const unsigned number = peer->peerNumber;
    if (carriedOut) {
        if (timeOutCallback)
            timeOutCallback(number, timeOutData);
    } else if (number + 1 == nextPlayerNumber) {
        // Nothing on this side ever acted for that number, so the next
        // real client may have it: a first client is 2 however much
        // junk came before it.
        nextPlayerNumber = number;
    }
    server->DisconnectClient(handle);
    peers.erase(handle);
}

void Controller::readPacket(ReadDataStream& stream, Peer& peer, bool& carriedOut, bool late)
{
    unsigned sequence;
    stream.Read(sequence);
    if (!late)
        peer.incomingSequence = sequence;

    unsigned acknowledgement;
    stream.Read(acknowledgement);
    // Taken only when it lies between the last one taken and the last packet
    // sent: a garbled or forged acknowledgement must not make the peer look
    // silent.
    if (!late && acknowledgement != 0 &&
        acknowledgement - peer.acknowledgedSequence <= peer.outgoingSequence - peer.acknowledgedSequence) {
        peer.acknowledgedSequence = acknowledgement;
        peer.answered = true;
        while (!peer.calls.empty() && peer.calls.front().carried &&
               !before(acknowledgement, peer.calls.front().sequence))
            peer.calls.pop_front();
    }

    unsigned callCount;
    stream.ReadVarint(callCount);
    CallMark& mark = peer.lastCall;
    unsigned groupSequence = 0, groupIndex = 0;
    for (unsigned i = 0; i < callCount; ++i) {
        unsigned callSequence, actorId, function, callLength;
        stream.ReadVarint(callSequence);
        stream.ReadVarint(actorId);
        stream.ReadVarint(function);
        stream.ReadVarint(callLength);
        if (before(sequence, callSequence))
            throw VT_ERROR("A call is numbered after the packet that carries it");
        if (i == 0 || callSequence != groupSequence) {
            groupSequence = callSequence;
            groupIndex = 0;
        } else {
            ++groupIndex;
        }
        const bool seen = mark.sequence != 0 && (before(callSequence, mark.sequence) ||
                                                 (callSequence == mark.sequence && groupIndex < mark.index));
        if (seen) {
            stream.Skip(callLength);
            continue;
        }
        // The whole payload must be there before anything acts on the call,
        // and a handler sees only its own payload.
        if (callLength > stream.Remaining())
            throw VT_ERROR("Trying to skip to behind end of data");
        ReadDataStream payload(stream.GetData() + stream.GetPosition(), callLength);
        stream.Skip(callLength);
        mark = CallMark{callSequence, groupIndex + 1};
        if (Actor* actor = ObjectForActor(actorId)) {
            carriedOut = true;
            actor->HandleFunctionCall(function, payload, peer.peerNumber);
        }
    }
    if (late)
        return;

    unsigned entries;
    stream.ReadVarint(entries);
    for (unsigned i = 0; i < entries; ++i) {
        unsigned id;
        stream.ReadVarint(id);
        Actor* actor = ObjectForActor(id);
        if (!actor)
            break;
        if (isServer && actor->owner != peer.peerNumber)
            break;
        // An entry carries no length: an object that reads nothing here
        // would leave its bytes to be taken for the next entry's id.
        if (!actor->ReadsVariables(isServer))
            break;
        actor->ReadVariables(stream, isServer);
    }
}

// Finds the first number from nextPlayerNumber up that is at least 2 and held by no peer. It
// reserves nothing; ReadPacket advances nextPlayerNumber.
unsigned Controller::newPlayerNumber() const
{
    unsigned number = nextPlayerNumber;
    for (;;) {
        bool used = number < 2;
        for (const auto& entry : peers)
            used = used || entry.second.peerNumber == number;
        if (!used)
            return number;
        ++number;
    }
}

bool Controller::timedOut(const Peer& peer) const
{
    if (peer.answered)
        return peer.outgoingSequence - peer.acknowledgedSequence > TimeOutPackets;
    return isServer && peer.outgoingSequence > TimeOutPackets;
}

bool Controller::receiveOne()
{
    unsigned char* data = nullptr;
    unsigned length = 0;
    void* handle = serverHandle;
    bool known = false;
    const bool got = isServer ? server->RecievePacket(&data, &length, &handle, &known)
                              : client->RecievePacket(&data, &length);
    if (!got)
        return false;
    PacketBuffer owned(data);
    if (!data)
        return true;
    Peer* peer = PeerForHandle(handle);
    if (peer && (known || !isServer) && peer->readThisFrame >= MaximumPacketsPerPeerPerFrame)
        return true;
    // Only a packet taken counts against the peer's share: junk or replays
    // from its address must not crowd out its own packet.
    if (takePacket(data, length, handle, known) && (peer = PeerForHandle(handle)))
        ++peer->readThisFrame;
    return true;
}

// Receives before it sends, so the outgoing packets acknowledge what was read in the same frame
// and leave out calls just confirmed.
void Controller::Synchronise()
{
    for (auto& entry : peers)
        entry.second.readThisFrame = 0;
    for (unsigned n = 0; n < MaximumDatagramsPerFrame && receiveOne(); ++n) {
    }

    if (isServer) {
        for (auto entry = peers.begin(); entry != peers.end();) {
            Peer& peer = entry->second;
            if (timedOut(peer)) {
                // The callback runs while the peer is still in the map, so its number can still be
                // looked up. erase then returns the next entry, which is why this branch skips
                // ++entry.
                if (timeOutCallback)
                    timeOutCallback(peer.peerNumber, timeOutData);
                server->DisconnectClient(peer.handle);
                entry = peers.erase(entry);
                continue;
            }
            unsigned length = 0;
            const PacketBuffer packet = MakePacket(length, peer);
            server->SendPacket(packet.get(), length, peer.handle);
            ++entry;
        }
        return;
    }

    Peer* peer = PeerForHandle(serverHandle);
    if (!peer)
        return;
    // The client keeps the peer and sends nothing more, so the callback comes again on each
    // Synchronise until a newer acknowledgement arrives.
    if (timedOut(*peer)) {
        if (timeOutCallback)
            timeOutCallback(0, timeOutData);
        return;
    }
    unsigned length = 0;
    const PacketBuffer packet = MakePacket(length, *peer);
    client->SendPacket(packet.get(), length);
}

} // namespace Net
