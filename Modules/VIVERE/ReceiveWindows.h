#pragma once
// The windows that turn a connection's stream of datagrams into its channels' guarantees, on the
// receiving side: duplicates and losses of packet ids, whether a reliable message is new, and the
// reliable ids the acknowledgement section reports. They are touched only by the worker that owns
// the connection, so none of them locks.
#include <cstdint>

class AckWindow;

// 512 bits over the newest packet ids: bit i stands for id newest − i, a set bit for received
// (or not to be counted as lost). Bit i is bit i mod 64 of word i / 64.
struct PacketReceiveWindow
{
    uint64_t bits[8];
    uint16_t newest;
    bool started;  // false until the connection is established
};

struct PacketIdRecord
{
    bool duplicate;
    // Ids that left the window unreceived; 0xFFFFFFFF for an id more than 512 ahead, which
    // leaves the window as it was.
    uint32_t lost;
};

const uint32_t kPacketWindowBits = 512;
const uint32_t kPacketIdFarAhead = 0xFFFFFFFFu;

// Every bit set, newest 0, not started: a connection constructed or reset.
void ClearPacketReceiveWindow(PacketReceiveWindow& window);
// Every bit set, newest = id, started: the connection is established.
void ResetPacketReceiveWindow(PacketReceiveWindow& window, uint16_t id);
PacketIdRecord RecordPacketId(PacketReceiveWindow& window, uint16_t id);

// The reliable ids a current-protocol connection has received, in bytes of eight ids. The last
// byte (index head − 1, modulo byteCount) covers base − 7 to base (bit k for base − k); the byte j
// places before it covers base − 8j − 7 to base − 8j. base only moves in steps of 8.
struct ReceivedIdRing
{
    static constexpr uint32_t kMaxBytes = 16;
    uint16_t byteCount;       // bits / 8: 4, 8, 12 or 16 (0 without acknowledgements)
    uint16_t sectionLength;   // byteCount + 2: the acknowledgement section it yields
    uint16_t base;
    uint8_t head;             // index of the oldest byte
    uint8_t bytes[kMaxBytes];
};

void InitReceivedIdRing(ReceivedIdRing& ring, uint32_t bits);
// Zero bytes, base = bytes × 8, head 0: the ring covers ids 1 to bits again.
void ResetReceivedIdRing(ReceivedIdRing& ring);
// Whether the id is new: records it and answers true, or refuses an id beyond the window, one
// older than it, a duplicate, or a newer one while an older byte still misses ids (the peer sends
// it again later).
bool AcceptReceivedId(ReceivedIdRing& ring, uint16_t id);

// What one connection keeps to decide whether a reliable message is new.
struct ReliableReceiveState
{
    uint8_t protocolKind;      // 0 legacy (the AckWindow), 2 current (the ring)
    AckWindow* ackWindow;      // legacy; null when AcksType is 0
    uint16_t lastReliableId;   // legacy: the newest reliable id received
    ReceivedIdRing ring;       // current
    // Set to 3 whenever an id is recorded (legacy: also when one inside the window is seen
    // again); the send path counts it down as packets carry acknowledgements.
    uint8_t ackRepeatCount;
};

// The legacy-protocol decision for one id; its refusals print their warnings to the console.
bool AcceptLegacyReliableId(ReliableReceiveState& state, uint16_t id);
// cursor is at a 2-byte big-endian reliable id: converts it to host order in place, moves the
// cursor past it and answers whether the message is new.
bool ReliableReceiveFilter(ReliableReceiveState& state, uint8_t*& cursor);
// lastReliableId 0, the AckWindow filled, the ring reset.
void ResetReliableReceiveState(ReliableReceiveState& state);

// Reads the 1- or 2-byte length in front of each part of a combined message handed to the game:
// −1 when nothing is left, or when the length (+1 for the 2-byte form) is not below the bytes
// left; otherwise moves the cursor past it and takes its size off the bytes left.
int32_t ReadCombinedPartLength(const uint8_t*& cursor, uint32_t& left);
