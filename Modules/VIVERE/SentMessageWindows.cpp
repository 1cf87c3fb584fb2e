/*
 * Sets up, empties and frees the stores of sent reliable messages, and answers whether an id in
 * the ring was acknowledged. The window marks free slots in a bit mask, while the ring keeps a
 * flag bit per id, set once acknowledged. The Destroy functions free only the arrays, so messages
 * still held must first go through the matching Release function, which hands them to the callback
 * and restores the starting state.
 */
#include "Modules/VIVERE/SentMessageWindows.h"
#include <cstring>
#include "Modules/VIVERE/TransportClock.h"
#include "Runtime/Memory/MemoryMacros.h"

namespace
{
TransportEvent** NewSlots(uint32_t count)
{
    // Room for at least one pointer, so a count of 0 does not ask for an empty allocation.
    TransportEvent** slots = static_cast<TransportEvent**>(TOVAN_MALLOC(kMemVivere, sizeof(TransportEvent*) * (count == 0 ? 1 : count)));
    memset(slots, 0, sizeof(TransportEvent*) * count);
    return slots;
}
}

void CreateSentMessageWindow(SentMessageWindow& window, uint32_t bits)
{
    window.size = uint8_t(bits);
    window.inFlight = 0;
    // Starting at the last index makes slot 0 the next one after it, modulo the size.
    window.newest = uint8_t(bits - 1);
    window.slots = NewSlots(bits);
    memset(window.freeMask, 0, sizeof(window.freeMask));
    for (uint32_t i = 0; i < bits; ++i)
        window.freeMask[i / 32] |= 1u << (i % 32);
}

void DestroySentMessageWindow(SentMessageWindow& window)
{
    TOVAN_FREE(kMemVivere, window.slots);
    window.slots = nullptr;
}

void ReleaseSentMessageWindow(SentMessageWindow& window, const MessageCallback& release)
{
    const uint32_t size = window.size;
    for (uint32_t i = 0; i < size; ++i)
    {
        // Adding size keeps the unsigned index from going below zero: with newest 2 and size 32
        // the order is 2, 1, 0, 31 and so on.
        const uint32_t slot = (window.newest + size - i) % size;
        uint32_t& word = window.freeMask[slot / 32];
        const uint32_t bit = 1u << (slot % 32);
        if ((word & bit) != 0)
            continue;
        word |= bit;
        if (window.slots[slot] != nullptr)
            release(window.slots[slot]);
        window.slots[slot] = nullptr;
    }
    // Nothing is in flight any more: the count the game can ask for says so.
    window.inFlight = 0;
    window.newest = uint8_t(size - 1);
}

void CreateSentMessageRing(SentMessageRing& ring, uint32_t bits)
{
    ring.slotCount = uint16_t(bits);
    // With the origin at bits, the ring first covers ids 1 to bits, all unacknowledged.
    ring.idOrigin = uint16_t(bits);
    ring.inFlight = 0;
    ring.headByte = 0;
    ring.slots = NewSlots(bits);
    ring.flags = static_cast<uint8_t*>(TOVAN_MALLOC(kMemVivere, bits / 8 == 0 ? 1 : bits / 8));
    memset(ring.flags, 0, bits / 8);
}

void DestroySentMessageRing(SentMessageRing& ring)
{
    TOVAN_FREE(kMemVivere, ring.slots);
    TOVAN_FREE(kMemVivere, ring.flags);
    ring.slots = nullptr;
    ring.flags = nullptr;
}

void ReleaseSentMessageRing(SentMessageRing& ring, const MessageCallback& release)
{
    const uint32_t bits = ring.slotCount;
    const uint32_t bytes = bits / 8;
    for (uint32_t i = 0; i < bytes; ++i)
    {
        const uint32_t byte = (ring.headByte + i) % bytes;
        // All eight ids are acknowledged, so there is no message left to release.
        if (ring.flags[byte] == 0xFF)
            continue;
        for (uint32_t k = 0; k < 8; ++k)
        {
            // Slot (origin − bits + 8i + k) mod bits: the − bits changes nothing modulo bits.
            const uint32_t slot = (uint32_t(ring.idOrigin) + 8 * i + k) % bits;
            // In a partly acknowledged byte, slots already emptied are null and are passed over.
            if (ring.slots[slot] != nullptr)
                release(ring.slots[slot]);
            ring.slots[slot] = nullptr;
        }
    }
    memset(ring.flags, 0, bytes);
    ring.idOrigin = ring.slotCount;
    ring.inFlight = 0;
    ring.headByte = 0;
}

bool IsSentIdAcknowledged(const SentMessageRing& ring, uint16_t id)
{
    // Without slots there is nothing to wait for, and the modulo below would divide by zero.
    if (ring.slotCount == 0)
        return true;
    // Bit n of flag byte k (from the head) stands for id (origin - slots + 8k + n + 1).
    const uint16_t behindWindow = uint16_t(ring.idOrigin - ring.slotCount);
    if (!IsNewer16(id, behindWindow))
        return true;
    // With 32 slots and origin 40, ids up to 8 are behind the window; id 19 has offset 10, which
    // is the second byte from the head and mask 0x20.
    const uint32_t offset = uint16_t(id - behindWindow - 1);
    if (offset >= ring.slotCount)
        return false;
    const uint32_t bytes = ring.slotCount / 8u;
    return (ring.flags[(ring.headByte + offset / 8u) % bytes] & (0x80u >> (offset % 8u))) != 0;
}
