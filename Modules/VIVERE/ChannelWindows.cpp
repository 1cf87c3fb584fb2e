/*
 * Orders and reassembles what arrives on a channel by 8-bit sequence number or message id.
 * Distances are taken modulo 256 from the oldest number still awaited, and early arrivals wait in
 * a circular array whose head slot belongs to that number. When the head is ready, messages go to
 * a callback while head and number advance together. Fragments gather in one slot per message and
 * pass through a caller's assembly once complete. A refusal leaves the message with the caller.
 * Resetting releases what is held; destroying frees only the storage.
 */
#include "Modules/VIVERE/ChannelWindows.h"
#include <cstring>
#include "Modules/VIVERE/TransportClock.h"
#include "Runtime/Memory/MemoryMacros.h"

// 32 ack bits give 34 entries. Ring and channel store the result in 8 bits, so ackBits must not
// exceed 253.
uint32_t ChannelWindowSize(uint32_t ackBits)
{
    return ackBits != 0 ? ackBits + 2 : 32;
}

void CreateSequencedRing(SequencedRing& ring, uint32_t size)
{
    ring.head = 0;
    ring.next = 1;
    ring.size = uint8_t(size);
    ring.slots = static_cast<TransportEvent**>(TOVAN_MALLOC(kMemVivere, sizeof(TransportEvent*) * size));
    memset(ring.slots, 0, sizeof(TransportEvent*) * size);
}

// Frees the slot array only. Messages still held must have been released by ResetSequencedRing
// before this.
void DestroySequencedRing(SequencedRing& ring)
{
    TOVAN_FREE(kMemVivere, ring.slots);
    ring.slots = nullptr;
}

bool SequencedRingHasRoom(const SequencedRing& ring, uint8_t s)
{
    // The 8-bit subtraction handles wrap-around: with next 250 and size 32, sequence 3 is 9 ahead
    // and fits, while 249 comes out as 255 ahead and is refused as already passed.
    return uint8_t(s - ring.next) < ring.size;
}

// From head 0 and next 1, message 3 waits in slot 2. Message 1 is delivered at once, leaving next
// at 2; message 2 then releases both 2 and 3, ending at head 3 and next 4.
bool AcceptSequencedMessage(SequencedRing& ring, uint8_t s, TransportEvent* message, const MessageCallback& deliver)
{
    if (!SequencedRingHasRoom(ring, s))
        return false;
    const uint8_t d = uint8_t(s - ring.next);
    TransportEvent*& slot = ring.slots[(ring.head + d) % ring.size];
    // Sequences inside the ring map to distinct slots, so an occupied slot means this same
    // sequence is already waiting.
    if (slot != nullptr)
        return false;
    slot = message;
    while (ring.slots[ring.head] != nullptr)
    {
        TransportEvent* ready = ring.slots[ring.head];
        // The slot is emptied and next and head are advanced before the callback, so the ring no
        // longer refers to a message that deliver may give away.
        ring.slots[ring.head] = nullptr;
        ring.next = uint8_t(ring.next + 1);
        ring.head = uint8_t(ring.head + 1 == ring.size ? 0 : ring.head + 1);
        deliver(ready);
    }
    return true;
}

void ResetSequencedRing(SequencedRing& ring, const MessageCallback& release)
{
    for (uint32_t i = 0; i < ring.size; ++i)
    {
        if (ring.slots[i] != nullptr)
            release(ring.slots[i]);
        ring.slots[i] = nullptr;
    }
    ring.head = 0;
    ring.next = 1;
}

// Gaps are given up, not waited for: once 8 has followed 5, a late 6 is dropped.
bool AcceptUnreliableSequence(uint8_t& lastSequence, uint8_t s)
{
    if (!IsNewer8(s, lastSequence))
        return false;
    lastSequence = s;
    return true;
}

StateUpdateOutcome AcceptStateUpdate(uint8_t& lastSequence, std::atomic<TransportEvent*>& pending, uint8_t s,
                                     TransportEvent* message, TransportEvent** older)
{
    *older = nullptr;
    // Checked before the exchange, so a stale update cannot displace a newer one in the pending
    // slot.
    if (!IsNewer8(s, lastSequence))
        return StateUpdateOutcome::kDropped;
    lastSequence = s;
    *older = ExchangePointer(pending, message);
    // A non-null old pointer means the game had not taken it yet, so the event queued for it will
    // find the newer message instead.
    return *older != nullptr ? StateUpdateOutcome::kReplaced : StateUpdateOutcome::kNeedsEvent;
}

// Forgets the pointers without releasing them: the completion callback must have taken over the
// previous message's fragments by now.
void FragmentAssembly::Clear()
{
    memset(fragments, 0, sizeof(fragments));
    expected = 0;
    count = 0;
    totalLength = 0;
}

// Fragments may be added in any order since each is stored by its index, but a repeated index
// would be counted twice; PutIntoSlot keeps those out.
void FragmentAssembly::Add(TransportEvent* fragment)
{
    if (count == 0)
        expected = fragment->fragmentCount;
    fragments[fragment->fragmentIndex] = fragment;
    ++count;
    totalLength += fragment->length;
}

TransportEvent* FragmentAssembly::Get(uint32_t index) const
{
    return index < expected ? fragments[index] : nullptr;
}

void CreateFragmentWindow(FragmentWindow& window, uint32_t slotCount)
{
    window.slots = static_cast<FragmentSlot*>(TOVAN_MALLOC(kMemVivere, sizeof(FragmentSlot) * slotCount));
    memset(window.slots, 0, sizeof(FragmentSlot) * slotCount);
    window.slotCount = int32_t(slotCount);
    window.head = 0;
    window.base = 1;
}

void DestroyFragmentWindow(FragmentWindow& window)
{
    TOVAN_FREE(kMemVivere, window.slots);
    window.slots = nullptr;
}

namespace
{
void ReleaseSlotFragments(FragmentSlot& slot, const MessageCallback& release)
{
    // The link is read and cut before release, since the fragment may be reused once it is handed
    // back.
    while (TransportEvent* fragment = slot.fragments)
    {
        slot.fragments = fragment->next;
        fragment->next = nullptr;
        release(fragment);
    }
    slot.received = 0;
    slot.expected = 0;
    slot.delivered = false;
}

// Head and base must move together to keep ids mapped to their slots. The slot left behind next
// serves the id slotCount further on, so it must be empty by then.
void StepWindow(FragmentWindow& window)
{
    window.base = uint8_t(window.base + 1);
    window.head = uint8_t((window.head + 1) % window.slotCount);
}

uint32_t SlotDistance(const FragmentWindow& window, uint8_t id)
{
    return uint8_t(id - window.base);
}

// distance must be below slotCount; a larger one would wrap onto another message's slot.
FragmentSlot& SlotOf(FragmentWindow& window, uint32_t distance)
{
    return window.slots[(window.head + distance) % uint32_t(window.slotCount)];
}

// The header values no peer sends: each would index the assembly outside its fragments.
bool IsMalformedFragment(const TransportEvent& fragment)
{
    return fragment.fragmentCount == 0 || fragment.fragmentIndex >= kMaxFragmentCount || fragment.fragmentIndex >= fragment.fragmentCount;
}

bool SlotHoldsIndex(const FragmentSlot& slot, uint8_t index)
{
    for (const TransportEvent* held = slot.fragments; held != nullptr; held = held->next)
        if (held->fragmentIndex == index)
            return true;
    return false;
}

// Checks the fragment against its slot and links it in.
FragmentOutcome PutIntoSlot(FragmentSlot& slot, TransportEvent* fragment)
{
    if (slot.fragments != nullptr && slot.expected != fragment->fragmentCount)
        return FragmentOutcome::kMalformed;
    // A second copy of one index would count towards completion while another index is missing.
    if (SlotHoldsIndex(slot, fragment->fragmentIndex))
        return FragmentOutcome::kRefused;
    fragment->next = slot.fragments;
    slot.fragments = fragment;
    slot.expected = fragment->fragmentCount;
    ++slot.received;
    return FragmentOutcome::kAdded;
}

bool IsComplete(const FragmentSlot& slot)
{
    // An empty slot has received and expected both 0, so without the null test it would count as
    // complete. Because held indexes are distinct and below 128, a complete message never has more
    // fragments than the assembly can store.
    return slot.fragments != nullptr && slot.received == slot.expected;
}

// The slot of a well-formed fragment inside the window (kAdded), or why there is none.
FragmentOutcome FindFragmentSlot(FragmentWindow& window, const TransportEvent& fragment, uint32_t* distance, FragmentSlot** slot)
{
    if (IsMalformedFragment(fragment))
        return FragmentOutcome::kMalformed;
    *distance = SlotDistance(window, fragment.messageId);
    // Catches both sides of the window: with base 1 and 34 slots, id 34 takes the last slot, while
    // id 35 (distance 34) and id 0 (distance 255) are refused.
    if (*distance >= uint32_t(window.slotCount))
        return FragmentOutcome::kRefused;
    *slot = &SlotOf(window, *distance);
    return FragmentOutcome::kAdded;
}

// Moves the slot's fragments into the assembly and hands the message on; the slot is left empty.
void DeliverSlot(FragmentSlot& slot, FragmentAssembly& assembly, const AssemblyCallback& complete)
{
    assembly.Clear();
    while (TransportEvent* fragment = slot.fragments)
    {
        slot.fragments = fragment->next;
        fragment->next = nullptr;
        assembly.Add(fragment);
    }
    slot.received = 0;
    slot.expected = 0;
    complete.complete(complete.user, assembly);
}
}

void ResetFragmentWindow(FragmentWindow& window, const MessageCallback& release)
{
    for (int32_t i = 0; i < window.slotCount; ++i)
        ReleaseSlotFragments(window.slots[i], release);
    window.head = 0;
    window.base = 1;
}

bool CheckFragmentWindow(FragmentWindow& window, uint8_t id, uint8_t protocolKind, const MessageCallback& release)
{
    // Other protocol kinds compare the raw values, so with base 250 an id of 3 counts as older
    // there.
    const bool older = protocolKind == kProtocolCurrent ? IsNewer8(window.base, id) : id < window.base;
    if (older)
        return false;
    if (SlotDistance(window, id) < uint32_t(window.slotCount))
        return true;
    // Reached only when id lies at least slotCount ahead, so every slot is emptied on the way.
    // With 34 slots, going from base 1 to id 40 takes 39 steps and leaves id as the oldest
    // message.
    while (window.base != id)
    {
        ReleaseSlotFragments(window.slots[window.head], release);
        StepWindow(window);
    }
    return true;
}

FragmentOutcome AddUnorderedFragment(FragmentWindow& window, TransportEvent* fragment, FragmentAssembly& assembly,
                                     const AssemblyCallback& complete)
{
    uint32_t distance = 0;
    FragmentSlot* found = nullptr;
    const FragmentOutcome checked = FindFragmentSlot(window, *fragment, &distance, &found);
    if (checked != FragmentOutcome::kAdded)
        return checked;
    FragmentSlot& slot = *found;
    const FragmentOutcome outcome = PutIntoSlot(slot, fragment);
    if (outcome != FragmentOutcome::kAdded || !IsComplete(slot))
        return outcome;
    DeliverSlot(slot, assembly, complete);
    // With base 1, completing id 1 only marks its slot. Completing id 2 then steps past 1 to base
    // 2, and completing id 4 steps to base 3 and stops there, as 3 is undelivered.
    slot.delivered = true;
    // A completed message other than the oldest lets the window pass the delivered slots before it.
    for (uint32_t passed = 0; distance != 0 && passed < distance && window.slots[window.head].delivered; ++passed)
    {
        // The mark must not survive the step, or the next message using this slot would look
        // delivered.
        window.slots[window.head].delivered = false;
        StepWindow(window);
    }
    return FragmentOutcome::kAdded;
}

FragmentOutcome AddSequencedFragment(FragmentWindow& window, TransportEvent* fragment, FragmentAssembly& assembly,
                                     const AssemblyCallback& complete)
{
    uint32_t distance = 0;
    FragmentSlot* found = nullptr;
    const FragmentOutcome checked = FindFragmentSlot(window, *fragment, &distance, &found);
    if (checked != FragmentOutcome::kAdded)
        return checked;
    FragmentSlot& slot = *found;
    // Refused here because PutIntoSlot would report a differing count as malformed, which closes
    // the connection.
    if (slot.fragments != nullptr && fragment->fragmentCount == 1)
        return FragmentOutcome::kRefused;
    const FragmentOutcome outcome = PutIntoSlot(slot, fragment);
    if (outcome != FragmentOutcome::kAdded)
        return outcome;
    // Only the head is tested, which keeps id order: if id 2 completes before id 1 it stays in its
    // slot, and the fragment completing 1 delivers both.
    while (IsComplete(window.slots[window.head]))
    {
        DeliverSlot(window.slots[window.head], assembly, complete);
        StepWindow(window);
    }
    return FragmentOutcome::kAdded;
}

void CreateTransportChannel(TransportChannel& channel, uint8_t channelId, uint8_t kind, uint32_t ackBits)
{
    channel.channelId = channelId;
    channel.qos = GetQosInfo(kind);
    channel.pending[0].store(nullptr, std::memory_order_relaxed);
    channel.pending[1].store(nullptr, std::memory_order_relaxed);
    channel.sequenced = nullptr;
    channel.fragments = nullptr;
    channel.lastSequence = 0;
    channel.sendCounter = 0;
    channel.queuedMessageId.store(0, std::memory_order_relaxed);
    channel.sentBlockIds = nullptr;
    channel.oldestUnacknowledged = 1;
    channel.placedInPacket = 0;
    const uint32_t size = ChannelWindowSize(ackBits);
    channel.windowSize = uint8_t(size);
    // Tested before the sequenced flag, so a fragmented sequenced kind gets a window and no ring.
    const bool fragmented = (channel.qos.flags & kQosFlagFragmented) != 0;
    if (fragmented)
    {
        channel.fragments = TOVAN_NEW(FragmentWindow, kMemVivere);
        CreateFragmentWindow(*channel.fragments, size);
    }
    else if ((channel.qos.flags & kQosFlagSequenced) != 0)
    {
        channel.sequenced = TOVAN_NEW(SequencedRing, kMemVivere);
        CreateSequencedRing(*channel.sequenced, size);
        if ((channel.qos.flags & kQosFlagReliable) != 0 && (channel.qos.flags & kQosFlagStateUpdate) == 0)
        {
            // 256 entries let any 8-bit sequence number index the table directly.
            channel.sentBlockIds = static_cast<uint16_t*>(TOVAN_MALLOC(kMemVivere, sizeof(uint16_t) * 256));
            memset(channel.sentBlockIds, 0, sizeof(uint16_t) * 256);
        }
    }
}

// Does not release held messages, so ResetTransportChannel must come first. The inner arrays are
// freed before the structures that point to them.
void DestroyTransportChannel(TransportChannel& channel)
{
    if (channel.fragments != nullptr)
        DestroyFragmentWindow(*channel.fragments);
    if (channel.sequenced != nullptr)
        DestroySequencedRing(*channel.sequenced);
    TOVAN_DELETE(channel.fragments, kMemVivere);
    TOVAN_DELETE(channel.sequenced, kMemVivere);
    if (channel.sentBlockIds != nullptr)
        TOVAN_FREE(kMemVivere, channel.sentBlockIds);
    channel.sentBlockIds = nullptr;
    channel.fragments = nullptr;
    channel.sequenced = nullptr;
}

void ResetTransportChannel(TransportChannel& channel, const MessageCallback& release)
{
    // The exchange matters because the game's thread may take the same message at this moment;
    // only one side gets the pointer.
    for (std::atomic<TransportEvent*>& slot : channel.pending)
        if (TransportEvent* held = slot.exchange(nullptr, std::memory_order_acq_rel))
            release(held);
    if (channel.sequenced != nullptr)
        ResetSequencedRing(*channel.sequenced, release);
    if (channel.fragments != nullptr)
        ResetFragmentWindow(*channel.fragments, release);
    channel.lastSequence = 0;
    channel.sendCounter = 0;
    channel.oldestUnacknowledged = 1;
    channel.placedInPacket = 0;
}
