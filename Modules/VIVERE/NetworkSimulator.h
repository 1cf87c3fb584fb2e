#pragma once
// A bad network in front of a connection, for tests and development: each datagram is lost with
// the configured probability, passed on at once, or copied into a pooled block and held in a delay
// wheel until its simulated arrival. One simulator belongs to a worker and serves the connections
// of that worker that carry simulator settings; the player attaches none (its script call refuses
// them), so only the manager's testing seam makes one.
#include <cstdint>
#include <sys/socket.h>
#include "Modules/VIVERE/TimerWheel.h"

struct TransportConnection;

// A connection's settings with the last arrival scheduled per direction (0: none), so that a
// datagram never overtakes the one sent before it.
struct SimulatorState
{
    int32_t OutgoingMinDelay;
    int32_t OutgoingMeanDelay;
    int32_t IncomingMinDelay;
    int32_t IncomingMeanDelay;
    float LossPercent;
    uint32_t lastOutgoing;
    uint32_t lastIncoming;
};

// One held datagram: the header, then its bytes.
struct HeldDatagram
{
    TimerListNode node;
    sockaddr_storage address;
    uint32_t addressLength;
    int32_t hostId;
    uint16_t connectionId;
    uint32_t length;

    uint8_t* Bytes() { return reinterpret_cast<uint8_t*>(this + 1); }
};

struct DelayWheel
{
    TimerListNode* slots = nullptr;
    uint32_t slotCount = 0;
    uint32_t resolution = 1;
    uint32_t current = 0;
    uint32_t nextDue = 0;
};

class NetworkSimulator
{
public:
    NetworkSimulator(uint32_t largestPacket, uint32_t blocksPerChunk, uint32_t resolution, uint32_t largestDelay);
    ~NetworkSimulator();
    NetworkSimulator(const NetworkSimulator&) = delete;
    NetworkSimulator& operator=(const NetworkSimulator&) = delete;

    // True when the simulator took the datagram (lost or held); false when the caller handles it
    // as usual (no settings, no delay drawn, or a datagram longer than the largest packet).
    bool SimulateOutgoing(TransportConnection& connection, const uint8_t* data, uint32_t length);
    bool SimulateIncoming(TransportConnection& connection, const uint8_t* data, uint32_t length, uint32_t wheel);

    // The due slot's list, advancing the wheel, or null when nothing is due yet; the caller sends
    // what it holds and hands it to ReleaseSlot.
    TimerListNode* TakeDueSlot(uint32_t wheel);
    void ReleaseSlot(TimerListNode* list);

    static const uint32_t kOutgoing = 0;
    static const uint32_t kIncoming = 1;
    static const uint32_t kWheelCount = 3;

private:
    bool Simulate(TransportConnection& connection, const uint8_t* data, uint32_t length, DelayWheel& wheel, int32_t minDelay, int32_t meanDelay,
                  uint32_t& last);
    HeldDatagram* TakeBlock();
    void GrowPool();

    DelayWheel m_Wheels[kWheelCount];
    uint32_t m_LargestPacket;
    uint32_t m_BlockSize;
    uint32_t m_ChunkSize;
    uint32_t m_LargestDelay;
    TimerListNode m_FreeBlocks;
    void* m_Chunks = nullptr;  // each chunk starts with the link to the next
};
