#pragma once
// Per channel of a connection, what its kind of delivery needs: the SequencedRing that holds early
// messages of a reliable sequenced channel, the last sequence of an unreliable sequenced or
// state-update channel with the state-update pending slot, and the FragmentWindow that reassembles
// fragmented messages through a FragmentAssembly.
//
// Only the worker that owns the connection touches these, except the state-update pending slot:
// the worker swaps messages in while the game's thread takes them out.
#include <atomic>
#include <cstdint>
#include "Modules/VIVERE/TransportConfig.h"
#include "Modules/VIVERE/TransportRecords.h"

// Entries of a channel's sequenced ring or fragment window: bits + 2, or 32 without acks.
uint32_t ChannelWindowSize(uint32_t ackBits);

struct SequencedRing
{
    uint8_t head;
    uint8_t next;   // the sequence number expected next
    uint8_t size;
    TransportEvent** slots;
};

void CreateSequencedRing(SequencedRing& ring, uint32_t size);
void DestroySequencedRing(SequencedRing& ring);
// Whether a message of sequence s falls inside the ring (not behind next, less than size ahead).
bool SequencedRingHasRoom(const SequencedRing& ring, uint8_t s);
// Holds the message with sequence s, then delivers every message now in order, oldest first.
// False when it is dropped (too far ahead, or a duplicate): the caller releases it.
bool AcceptSequencedMessage(SequencedRing& ring, uint8_t s, TransportEvent* message, const MessageCallback& deliver);
void ResetSequencedRing(SequencedRing& ring, const MessageCallback& release);

// An unreliable sequenced channel delivers only what is newer than the last delivered.
bool AcceptUnreliableSequence(uint8_t& lastSequence, uint8_t s);

enum class StateUpdateOutcome
{
    kDropped,     // not newer than the last: the caller releases the message
    kReplaced,    // swapped in for an older one (in *older) that the caller releases; an event waits already
    kNeedsEvent,  // the slot was empty: the caller queues an event for it
};
StateUpdateOutcome AcceptStateUpdate(uint8_t& lastSequence, std::atomic<TransportEvent*>& pending, uint8_t s,
                                     TransportEvent* message, TransportEvent** older);

const uint32_t kMaxFragmentCount = 128;

// One message's fragments, indexed by fragment index, while the receive path joins them.
struct FragmentAssembly
{
    TransportEvent* fragments[kMaxFragmentCount];
    uint8_t expected;   // the fragment count of the first fragment added
    uint8_t count;
    uint32_t totalLength;

    void Clear();
    // index must be below kMaxFragmentCount (the windows check every fragment first).
    void Add(TransportEvent* fragment);
    // The fragment of an index below expected, else null.
    TransportEvent* Get(uint32_t index) const;
};

struct FragmentSlot
{
    TransportEvent* fragments;  // linked through next
    uint8_t received;
    uint8_t expected;
    bool delivered;
};

// Message id `id` lives in slot (head + (id − base) mod 256) mod slotCount.
struct FragmentWindow
{
    FragmentSlot* slots;
    uint8_t head;   // the slot of the oldest message
    uint8_t base;   // the id of the oldest message held
    int32_t slotCount;
};

void CreateFragmentWindow(FragmentWindow& window, uint32_t slotCount);
void DestroyFragmentWindow(FragmentWindow& window);
// Releases every fragment held and starts over at head 0, base 1.
void ResetFragmentWindow(FragmentWindow& window, const MessageCallback& release);

enum class FragmentOutcome
{
    kAdded,      // held (and any messages it completed were handed on)
    kRefused,    // outside the window, or not wanted: the caller releases it
    kMalformed,  // a fragment no peer sends (index 128 or more, index not below its count, count 0,
                 // a count that differs within one message): the connection is closed with error 5
};

// For an unreliable fragmented channel, before the fragment is added: false when its id is older
// than the window (the caller releases it); an id beyond the window moves the window up to it,
// releasing what the passed slots still hold.
bool CheckFragmentWindow(FragmentWindow& window, uint8_t id, uint8_t protocolKind, const MessageCallback& release);

// Called with each completed message's fragments; the receive path joins them into one message.
struct AssemblyCallback
{
    void (*complete)(void* user, FragmentAssembly& assembly);
    void* user;
};

// The fragment's messageId, fragmentIndex and fragmentCount are those of its header.
FragmentOutcome AddUnorderedFragment(FragmentWindow& window, TransportEvent* fragment, FragmentAssembly& assembly,
                                     const AssemblyCallback& complete);
// Completed messages leave in id order.
FragmentOutcome AddSequencedFragment(FragmentWindow& window, TransportEvent* fragment, FragmentAssembly& assembly,
                                     const AssemblyCallback& complete);

// The receiving state of one channel.
struct TransportChannel
{
    uint8_t channelId;
    QosInfo qos;
    std::atomic<TransportEvent*> pending[2];  // shared with the channel's event record
    SequencedRing* sequenced;                 // a sequenced kind that is not fragmented
    FragmentWindow* fragments;                // a fragmented kind
    uint8_t lastSequence;
    // The send path's: the counter behind outgoing sequence numbers and fragmented-message ids,
    // and the id of the channel's last fragmented message queued by the game.
    uint8_t sendCounter;
    std::atomic<uint8_t> queuedMessageId;
    // A reliable sequenced channel's sending side: the reliable block that carries each sequence
    // number (indexed by it), the oldest sequence the peer has not acknowledged and the messages
    // placed in the packet being built. The peer's ring holds `windowSize` sequences from its
    // next one, so the sender never runs that far ahead of its oldest unacknowledged message:
    // further on, 8-bit sequence numbers would also come round to ones the ring still waits for.
    uint16_t* sentBlockIds;
    uint8_t oldestUnacknowledged;
    uint8_t placedInPacket;
    uint8_t windowSize;
};

void CreateTransportChannel(TransportChannel& channel, uint8_t channelId, uint8_t kind, uint32_t ackBits);
void DestroyTransportChannel(TransportChannel& channel);
// Back to the starting state; every message held is released.
void ResetTransportChannel(TransportChannel& channel, const MessageCallback& release);
