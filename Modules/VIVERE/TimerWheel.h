#pragma once
// The hashed timer wheels that drive every timed action of a connection: resending unacknowledged
// reliable data, pings and time-outs, repeated connect requests, delayed acknowledgements and
// delayed sends. Each worker thread owns one TimerWheel and ticks it on every pass; web-socket
// hosts use the smaller WebSocketTimerWheel for their keep-alive and time-out checks.
//
// Entries are owned by their connections or events, never by a wheel: a node whose next is null
// is linked nowhere, and an owner unlinks its nodes before it releases them. Insertion, removal and
// the per-slot check are constant time; a wheel allocates nothing after construction. A wheel is
// touched only by the thread that owns it, so it has no lock.
#include <cstdint>
#include "Modules/VIVERE/TransportClock.h"

struct GlobalConfig;

// A node of a circular doubly linked list; a list's head is a node of the same form, and an empty
// list's head points at itself.
struct TimerListNode
{
    TimerListNode* next = nullptr;
    TimerListNode* prev = nullptr;

    bool IsLinked() const { return next != nullptr; }
    void Unlink();
};

// Links the node right after the head (an unused head becomes an empty list first): the newest
// entry is at the front, the oldest at the back.
void PushFront(TimerListNode& head, TimerListNode& node);

// The timer nodes a connection carries. It is in at most one of the ping and connect lists, so
// those two share a node.
struct TimerConnectionLinks
{
    TimerListNode pingConnectNode;
    TimerListNode ackNode;
    TimerListNode sendNode;
    uint32_t scheduledSendTime = 0;  // written when it enters the send list
    int32_t hostId = 0;
    uint16_t connectionId = 0;
    void* connection = nullptr;      // the connection these links belong to
};

// A sent reliable message waiting for its acknowledgement.
struct ResendEvent
{
    TimerListNode node;
    int32_t hostId = 0;
    uint16_t connectionId = 0;
    uint8_t channelIndex = 0;
};

class TimerWheel;

// What a worker does when an entry fires. Each handler re-inserts its entry when it wants to fire
// again; the wheel re-arms nothing.
class TimerWheelHandlers
{
public:
    virtual ~TimerWheelHandlers() = default;
    // Whether the host of an entry still exists; entries of a removed host are unlinked and
    // otherwise ignored.
    virtual bool HostExists(int32_t hostId) = 0;
    virtual void ConnectAttempt(TimerWheel& wheel, TimerConnectionLinks& connection) = 0;
    virtual void PingOrTimeout(TimerWheel& wheel, TimerConnectionLinks& connection, uint32_t now) = 0;
    virtual void Resend(TimerWheel& wheel, ResendEvent& event, uint32_t now) = 0;
    // The flush of the connection's protocol kind (none for a connection without one).
    virtual void Flush(TimerWheel& wheel, TimerConnectionLinks& connection, bool ackOnly) = 0;
};

class TimerWheel
{
public:
    // MinTimerTimeout ms per slot, MaxTimerTimeout / MinTimerTimeout + 1 slots; the first slot is
    // due at the clock's time now.
    explicit TimerWheel(const GlobalConfig& config, TransportClockFunction clock = &ReadTransportClock, void* clockUser = nullptr);
    ~TimerWheel();
    TimerWheel(const TimerWheel&) = delete;
    TimerWheel& operator=(const TimerWheel&) = delete;

    // Each inserts the entry timeout ms ahead (at least one slot) and answers true, or answers
    // false: for an entry already linked (unchanged), or for a timeout the wheel cannot reach,
    // which goes into the farthest slot.
    bool AddResendEvent(ResendEvent& event, uint32_t timeout);
    bool AddPing(TimerConnectionLinks& connection, uint32_t timeout);
    bool AddConnection(TimerConnectionLinks& connection, uint32_t timeout);
    bool AddAck(TimerConnectionLinks& connection, uint32_t timeout);
    // Also sets the connection's scheduledSendTime to the clock plus the timeout.
    bool AddSend(TimerConnectionLinks& connection, uint32_t timeout);

    // Fires every slot that has come due, catching up one slot per resolution when it fell behind.
    void Tick(TimerWheelHandlers& handlers);
    // Detaches every node (their links become null) and empties every slot.
    void Clear();

    uint32_t GetSlotCount() const { return m_SlotCount; }
    uint32_t GetResolution() const { return m_Resolution; }
    uint32_t GetNextDue() const { return m_NextDue; }

private:
    enum List
    {
        kResendList,
        kPingList,
        kConnectList,
        kAckList,
        kSendList,
        kListCount,
    };
    struct TimerSlot
    {
        TimerListNode lists[kListCount];
        uint8_t hasEntries;
    };

    // The slot timeout ms ahead; false when it is beyond the wheel (the farthest slot is answered).
    bool ChooseSlot(uint32_t timeout, uint32_t* slot) const;
    bool Insert(List list, TimerListNode& node, uint32_t timeout);
    void FireSlot(TimerSlot& slot, TimerWheelHandlers& handlers, uint32_t now);

    TimerSlot* m_Slots;
    uint32_t m_SlotCount;
    uint32_t m_Resolution;
    uint32_t m_Current;
    uint32_t m_NextDue;
    TransportClockFunction m_Clock;
    void* m_ClockUser;
};

// A web-socket connection slot as its host's wheel sees it.
struct WebSocketTimerRecord
{
    TimerListNode node;
    uint32_t lastReceiveTime = 0;
    uint32_t lastSendTime = 0;
};

class WebSocketTimerHandlers
{
public:
    virtual ~WebSocketTimerHandlers() = default;
    // The peer stayed silent longer than DisconnectTimeout: close it (reason 1000, no text).
    virtual void CloseSilent(WebSocketTimerRecord& record) = 0;
    // Nothing was sent for PingTimeout: send the keep-alive message (which re-arms the record).
    virtual void SendKeepAlive(WebSocketTimerRecord& record) = 0;
};

class WebSocketTimerWheel
{
public:
    // Resolution: half the ping timeout (at least 1); DisconnectTimeout / resolution + 1 slots.
    WebSocketTimerWheel(uint32_t pingTimeout, uint32_t disconnectTimeout, TransportClockFunction clock = &ReadTransportClock,
                        void* clockUser = nullptr);
    ~WebSocketTimerWheel();
    WebSocketTimerWheel(const WebSocketTimerWheel&) = delete;
    WebSocketTimerWheel& operator=(const WebSocketTimerWheel&) = delete;

    // Unlinks the record if it is linked and inserts it timeout ms ahead; a timeout beyond the
    // wheel logs "Requested timeout for ping is to big: {%d}" and goes into the farthest slot.
    bool Add(WebSocketTimerRecord& record, uint32_t timeout);
    bool Rearm(WebSocketTimerRecord& record) { return Add(record, m_PingTimeout); }
    void Tick(WebSocketTimerHandlers& handlers);
    void Destroy();

private:
    TimerListNode* m_Slots;
    uint32_t m_SlotCount;
    uint32_t m_Resolution;
    uint32_t m_Current;
    uint32_t m_NextDue;
    uint32_t m_PingTimeout;
    uint32_t m_DisconnectTimeout;
    TransportClockFunction m_Clock;
    void* m_ClockUser;
};
