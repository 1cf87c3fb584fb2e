/*
 * Decides for each arriving packet or message id whether it is new, repeated or out of range, and
 * reads the lengths inside combined messages. RecordPacketId slides a 512-bit window and counts
 * the ids that leave it unreceived. ReliableReceiveFilter decodes a message's id and passes it to
 * the AckWindow or to the ring, depending on the protocol. Ids are 16 bits and wrap, so distances
 * are taken as uint16_t differences. The windows must be reset before their first use, as every
 * later answer is relative to their newest id or base.
 */
#include "Modules/VIVERE/ReceiveWindows.h"
#include <cstring>
#include "Modules/VIVERE/AckWindow.h"
#include "Modules/VIVERE/TransportClock.h"
#include "Runtime/Core/Logging/LogAssert.h"

namespace
{
const uint8_t kAckRepeats = 3;

// Clear bits among the d most significant of the 512 (the ids that leave the window).
uint32_t CountClearTopBits(const uint64_t bits[8], uint32_t d)
{
    // d must not exceed 512, or word would run below 0; RecordPacketId refuses larger steps first.
    uint32_t lost = 0;
    for (int word = 7; d != 0; --word)
    {
        const uint32_t take = d < 64 ? d : 64;
        // A full word has its own case because shifting by 64 is undefined. A take of 3 gives a
        // mask of the top three bits.
        const uint64_t mask = take == 64 ? ~uint64_t(0) : ~(~uint64_t(0) >> take);
        lost += take - uint32_t(__builtin_popcountll(bits[word] & mask));
        d -= take;
    }
    return lost;
}

void ShiftLeft(uint64_t bits[8], uint32_t d)
{
    const int words = int(d / 64);
    const uint32_t rest = d % 64;
    // Runs from the top word down, so that each word reads lower ones still unshifted. For d = 70,
    // word 7 becomes word 6 shifted left by 6, joined with the top 6 bits of word 5.
    for (int i = 7; i >= 0; --i)
    {
        const int from = i - words;
        uint64_t value = from >= 0 ? bits[from] << rest : 0;
        if (rest != 0 && from - 1 >= 0)
            value |= bits[from - 1] >> (64 - rest);
        bits[i] = value;
    }
}
}

void ClearPacketReceiveWindow(PacketReceiveWindow& window)
{
    // Set bits keep ids from before the start from being counted as lost when they leave the
    // window.
    memset(window.bits, 0xFF, sizeof(window.bits));
    window.newest = 0;
    window.started = false;
}

void ResetPacketReceiveWindow(PacketReceiveWindow& window, uint16_t id)
{
    memset(window.bits, 0xFF, sizeof(window.bits));
    window.newest = id;
    window.started = true;
}

PacketIdRecord RecordPacketId(PacketReceiveWindow& window, uint16_t id)
{
    if (!window.started)
        return {false, 0};
    // Going from 65534 to 2 gives a distance of 4, so the wrap needs no special case.
    const uint16_t d = uint16_t(id - window.newest);
    if (d >= 1 && d <= 32766)
    {
        if (d > kPacketWindowBits)
            return {false, kPacketIdFarAhead};
        uint32_t lost;
        if (d < 64)
        {
            // The common step, a packet or a few ahead: one word's top bits leave, and each word
            // takes the top of the one below it.
            // Mostly every id leaving was received: no count needed (a population count is a
            // library call on the baseline instruction set).
            const uint64_t top = window.bits[7] >> (64 - d);
            // For d = 3, top is compared with 7; a top of binary 101 means that one id was lost.
            lost = top == (uint64_t(1) << d) - 1 ? 0 : d - uint32_t(__builtin_popcountll(top));
            uint64_t* bits = window.bits;
            // d is 1 to 63 here, so neither shift reaches the undefined width of 64.
            const uint32_t back = 64 - d;
            bits[7] = (bits[7] << d) | (bits[6] >> back);
            bits[6] = (bits[6] << d) | (bits[5] >> back);
            bits[5] = (bits[5] << d) | (bits[4] >> back);
            bits[4] = (bits[4] << d) | (bits[3] >> back);
            bits[3] = (bits[3] << d) | (bits[2] >> back);
            bits[2] = (bits[2] << d) | (bits[1] >> back);
            bits[1] = (bits[1] << d) | (bits[0] >> back);
            bits[0] <<= d;
        }
        else
        {
            lost = CountClearTopBits(window.bits, d);
            ShiftLeft(window.bits, d);
        }
        // Skipped ids stay clear: from 100 to 103, bits 1 and 2 stand for 102 and 101, which can
        // still arrive late and count as lost only if clear when they leave the window.
        window.bits[0] |= 1;
        window.newest = id;
        return {false, lost};
    }
    const uint16_t behind = uint16_t(window.newest - id);
    // Too old to tell whether it was seen before, so it is reported as neither duplicate nor lost.
    if (behind >= kPacketWindowBits)
        return {false, 0};
    uint64_t& word = window.bits[behind / 64];
    const uint64_t bit = uint64_t(1) << (behind % 64);
    const bool duplicate = (word & bit) != 0;
    word |= bit;
    return {duplicate, 0};
}

void InitReceivedIdRing(ReceivedIdRing& ring, uint32_t bits)
{
    // A size too large for the array gives a ring of 0 bytes.
    ring.byteCount = uint16_t(bits / 8 <= ReceivedIdRing::kMaxBytes ? bits / 8 : 0);
    ring.sectionLength = uint16_t(ring.byteCount + 2);
    ResetReceivedIdRing(ring);
}

void ResetReceivedIdRing(ReceivedIdRing& ring)
{
    memset(ring.bytes, 0, sizeof(ring.bytes));
    ring.base = uint16_t(ring.byteCount * 8);
    ring.head = 0;
}

bool AcceptReceivedId(ReceivedIdRing& ring, uint16_t id)
{
    const uint32_t n = ring.byteCount;
    if (IsNewer16(id, ring.base))
    {
        const uint16_t d = uint16_t(id - ring.base);
        if (d > n * 8)
            return false;
        // Moving forward drops the oldest bytes: each must have every id received.
        const uint32_t m = (d + 7u) / 8u;
        // All the bytes to be dropped are checked before one is cleared, so a refusal leaves the
        // ring unchanged. With 4 bytes and base 32, id 33 needs ids 1 to 8 complete; then base
        // becomes 40 and bit 7 of the reused byte marks 33.
        for (uint32_t i = 0; i < m; ++i)
            if (ring.bytes[(ring.head + i) % n] != 0xFF)
                return false;
        for (uint32_t i = 0; i < m; ++i)
        {
            ring.bytes[ring.head] = 0;
            ring.head = uint8_t((ring.head + 1) % n);
        }
        ring.base = uint16_t(ring.base + 8 * m);
        ring.bytes[(ring.head + n - 1) % n] |= uint8_t(1u << uint16_t(ring.base - id));
        return true;
    }
    const uint16_t b = uint16_t(ring.base - id);
    // Also refuses whatever reaches this point when n is 0, ahead of the modulo by n.
    if (b >= n * 8)
        return false;
    // Adding n first keeps the unsigned index from going below zero.
    uint8_t& byte = ring.bytes[(n + ring.head - 1 - b / 8u) % n];
    const uint8_t bit = uint8_t(1u << (b % 8u));
    if ((byte & bit) != 0)
        return false;
    byte |= bit;
    return true;
}

bool AcceptLegacyReliableId(ReliableReceiveState& state, uint16_t id)
{
    AckWindow* window = state.ackWindow;
    if (window == nullptr)
        return false;  // a reliable channel always gives the connection a window
    const uint32_t bitCount = window->BitCount();
    const uint16_t d = uint16_t(state.lastReliableId - id);
    if (d <= 32766)
    {
        if (d >= bitCount)
        {
            PrintConsole("Warning: receive reliable message older then window size\n");
            return false;
        }
        // Set before the duplicate test, so a repeated message has its acknowledgement sent again.
        state.ackRepeatCount = kAckRepeats;
        if (window->Test(d))
            return false;
        window->Set(d);
        return true;
    }
    const uint16_t s = uint16_t(id - state.lastReliableId);
    if (s > bitCount)
    {
        PrintConsole("Warning: receive reliable message younger than window size last was {%d} incoming is {%d}\n",
                     int(state.lastReliableId), int(id));
        return false;
    }
    // Set before the check below, so a message refused there renews the acknowledgements too.
    state.ackRepeatCount = kAckRepeats;
    if (window->WouldDropUnacked(s))
    {
        PrintConsole("Warning: not all old messages was acknowledged\n");
        return false;
    }
    // The window and lastReliableId must move together, because positions count back from that id.
    // After going from 10 to 13, id 12 is tested at position 1.
    window->Advance(s);
    window->Set(0);
    state.lastReliableId = id;
    return true;
}

bool ReliableReceiveFilter(ReliableReceiveState& state, uint8_t*& cursor)
{
    const uint16_t id = uint16_t((cursor[0] << 8) | cursor[1]);
    // The bytes are rewritten and the cursor moved even if the message is then refused, so the
    // filter must run once per message, with at least two bytes available. Copying avoids an
    // unaligned write.
    memcpy(cursor, &id, 2);
    cursor += 2;
    if (state.protocolKind == 0)
        return AcceptLegacyReliableId(state, id);
    if (!AcceptReceivedId(state.ring, id))
        return false;
    state.ackRepeatCount = kAckRepeats;
    return true;
}

void ResetReliableReceiveState(ReliableReceiveState& state)
{
    state.lastReliableId = 0;
    // After a reset both protocols treat 1 as the lowest new id.
    if (state.ackWindow != nullptr)
        state.ackWindow->Fill();
    ResetReceivedIdRing(state.ring);
}

int32_t ReadCombinedPartLength(const uint8_t*& cursor, uint32_t& left)
{
    if (left == 0)
        return -1;
    const uint8_t first = cursor[0];
    if ((first & 0x80) == 0)
    {
        // left still includes the length byte: with 5 left, a part may have at most 4 bytes.
        if (first >= left)
            return -1;
        cursor += 1;
        left -= 1;
        return first;
    }
    if (left < 2)
        return -1;
    // Bytes 0x81 0x05 give 261, which needs at least 263 bytes left. The caller takes the part's
    // own bytes off left afterwards.
    const uint32_t length = uint32_t(first & 0x7F) * 256u + cursor[1];
    if (length + 1 >= left)
        return -1;
    cursor += 2;
    left -= 2;
    return int32_t(length);
}
