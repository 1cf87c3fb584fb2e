/*
 * Two timer wheels that keep connections and resend events in rings of slots, each slot covering
 * one resolution step. Entries are intrusive list nodes inside records owned elsewhere, so
 * inserting allocates nothing and clearing only unlinks. An insertion picks a slot relative to the
 * wheel's current position, and Tick walks the slots that have come due, takes their lists out and
 * hands the entries to the handlers, oldest first. Each entry fires once: to be watched again it
 * has to be inserted again. TimerWheel has five lists per slot for different purposes, while
 * WebSocketTimerWheel has one and decides from a record's timestamps what is due.
 */
#include "Modules/VIVERE/TimerWheel.h"
#include <cstddef>
#include "Modules/VIVERE/TransportConfig.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"

// New nodes go to the front and firing takes from the back, which gives oldest first. A head that
// was never set up is made into an empty circle here.
void PushFront(TimerListNode& head, TimerListNode& node)
{
    if (head.next == nullptr)
        head.next = head.prev = &head;
    node.next = head.next;
    node.prev = &head;
    head.next->prev = &node;
    head.next = &node;
}

// Works without knowing the head, so a node can leave whichever list holds it, even one already
// taken out of its slot. Null links mark a node as unlinked, which makes a second call harmless.
void TimerListNode::Unlink()
{
    if (next == nullptr)
        return;
    prev->next = next;
    next->prev = prev;
    next = prev = nullptr;
}

namespace
{
// An empty circular list is a head pointing to itself, so linking and unlinking need no special
// case for the ends.
void MakeEmpty(TimerListNode& head)
{
    head.next = head.prev = &head;
}

bool IsEmpty(const TimerListNode& head)
{
    return head.next == &head;
}

// Moves every node of the list to an empty local head, leaving the list empty.
void Splice(TimerListNode& from, TimerListNode& to)
{
    // The order matters for an empty source: without the early return the target would point at
    // the source's head. Otherwise the outer nodes must be turned to the new head before the old
    // one is reset.
    MakeEmpty(to);
    if (IsEmpty(from))
        return;
    to.next = from.next;
    to.prev = from.prev;
    to.next->prev = &to;
    to.prev->next = &to;
    MakeEmpty(from);
}

// The records are not freed, only marked as unlinked, so they can be inserted again.
void DetachAll(TimerListNode& head)
{
    while (!IsEmpty(head))
        head.next->Unlink();
}

// Steps back from a node to the record around it. The offset must be that of the very list the
// node was in, since TimerConnectionLinks holds three nodes.
template<class Owner>
Owner& OwnerOf(TimerListNode& node, size_t offset)
{
    return *reinterpret_cast<Owner*>(reinterpret_cast<char*>(&node) - offset);
}

// Unlinks each entry of a list taken out of its slot, oldest first, and hands it on when its host
// still exists.
template<class Owner, class Fire>
void ForEachOldestFirst(TimerListNode& list, size_t nodeOffset, TimerWheelHandlers& handlers, Fire fire)
{
    // The tail is read afresh on each turn, so a handler may unlink other entries of this list
    // without upsetting the walk.
    while (!IsEmpty(list))
    {
        TimerListNode& node = *list.prev;
        // Unlinked before the handler runs, because the Add functions refuse or ignore a node that
        // is still linked. An entry whose host is gone stays out of the wheel; its record must
        // still be in memory, as hostId is read from it.
        node.Unlink();
        Owner& owner = OwnerOf<Owner>(node, nodeOffset);
        if (handlers.HostExists(owner.hostId))
            fire(owner);
    }
}

// The slot `ticks` slots ahead of current (at least one); false beyond the wheel, answering the
// farthest slot.
bool SlotAhead(uint32_t timeout, uint32_t resolution, uint32_t current, uint32_t slotCount, uint32_t* slot)
{
    // With resolution 10, 8 slots and current 5, a timeout of 35 is 3 ticks and lands in slot 0. A
    // timeout of 95 is 9 ticks, beyond the wheel, so the answer is slot 4 and false.
    uint32_t ticks = timeout / resolution;
    if (ticks == 0)
        ticks = 1;
    // A full slotCount of ticks would wrap round to the current slot, the next to fire, so the
    // farthest usable distance is slotCount - 1.
    if (ticks < slotCount)
    {
        *slot = (current + ticks) % slotCount;
        return true;
    }
    *slot = (current + slotCount - 1) % slotCount;
    return false;
}
}

// The extra slot lets the largest timeout itself fit: a maximum of 1000 at a resolution of 10
// gives 101 slots, and its 100 ticks stay below that.
TimerWheel::TimerWheel(const GlobalConfig& config, TransportClockFunction clock, void* clockUser)
    // The configuration refuses a resolution of 0; a wheel is never built on one.
    : m_SlotCount(config.MaxTimerTimeout / (config.MinTimerTimeout != 0 ? config.MinTimerTimeout : 1) + 1)
    , m_Resolution(config.MinTimerTimeout != 0 ? config.MinTimerTimeout : 1)
    , m_Current(0)
    , m_Clock(clock)
    , m_ClockUser(clockUser)
{
    m_Slots = static_cast<TimerSlot*>(TOVAN_MALLOC(kMemVivere, sizeof(TimerSlot) * m_SlotCount));
    for (uint32_t i = 0; i < m_SlotCount; ++i)
    {
        // The memory is raw, so each slot is constructed in place, and its heads must become empty
        // circles before IsEmpty or Splice may look at them.
        TimerSlot* slot = new (&m_Slots[i]) TimerSlot;
        for (TimerListNode& head : slot->lists)
            MakeEmpty(head);
        slot->hasEntries = 0;
    }
    m_NextDue = m_Clock(m_ClockUser);
}

TimerWheel::~TimerWheel()
{
    // The nodes belong to records that may outlive the wheel; they must be unlinked before the
    // heads they point to are freed.
    Clear();
    TOVAN_FREE(kMemVivere, m_Slots);
}

bool TimerWheel::ChooseSlot(uint32_t timeout, uint32_t* slot) const
{
    return SlotAhead(timeout, m_Resolution, m_Current, m_SlotCount, slot);
}

// A timeout that is too long is shortened, not refused: the node goes into the farthest slot and
// the result is false.
bool TimerWheel::Insert(List list, TimerListNode& node, uint32_t timeout)
{
    uint32_t index = 0;
    const bool reached = ChooseSlot(timeout, &index);
    PushFront(m_Slots[index].lists[list], node);
    // Unlinking a node does not reset this flag, so it can be set on a slot whose lists are empty;
    // firing such a slot does nothing.
    m_Slots[index].hasEntries = 1;
    return reached;
}

// False has two meanings: the event was already linked and keeps its old slot, or the timeout was
// too long and the event now waits in the farthest slot.
bool TimerWheel::AddResendEvent(ResendEvent& event, uint32_t timeout)
{
    FAIL_RETURN_VALUE_IF(event.node.IsLinked(), false, "Event has already in the list");
    const bool reached = Insert(kResendList, event.node, timeout);
    if (!reached)
        ErrorStringFormat("Requested timeout for RTO timer is too big: {%d}", int(timeout));
    return reached;
}

bool TimerWheel::AddPing(TimerConnectionLinks& connection, uint32_t timeout)
{
    FAIL_RETURN_VALUE_IF(connection.pingConnectNode.IsLinked(), false, "AddPing: Connection {%d} has already in the list", int(connection.connectionId));
    const bool reached = Insert(kPingList, connection.pingConnectNode, timeout);
    if (!reached)
        ErrorStringFormat("Requested timeout for ping is to big: {%d}", int(timeout));
    return reached;
}

// Shares its node with AddPing, so a connection waits either for a connect attempt or for a ping,
// never both.
bool TimerWheel::AddConnection(TimerConnectionLinks& connection, uint32_t timeout)
{
    FAIL_RETURN_VALUE_IF(connection.pingConnectNode.IsLinked(), false, "AddConnection: Connection {%d} has already in the list",
                         int(connection.connectionId));
    const bool reached = Insert(kConnectList, connection.pingConnectNode, timeout);
    if (!reached)
        ErrorStringFormat("Requested timeout for connecting request is to big: {%d}", int(timeout));
    return reached;
}

bool TimerWheel::AddAck(TimerConnectionLinks& connection, uint32_t timeout)
{
    // An acknowledgement already waiting keeps its earlier slot; this is an ordinary case and logs
    // nothing.
    if (connection.ackNode.IsLinked())
        return false;
    const bool reached = Insert(kAckList, connection.ackNode, timeout);
    if (!reached)
        ErrorStringFormat("Requested timeout for ping is to big: {%d}", int(timeout));
    return reached;
}

bool TimerWheel::AddSend(TimerConnectionLinks& connection, uint32_t timeout)
{
    if (connection.sendNode.IsLinked())
        return false;
    // Set only when the node is newly scheduled, and to the full requested time even if the slot
    // is nearer.
    connection.scheduledSendTime = m_Clock(m_ClockUser) + timeout;
    return Insert(kSendList, connection.sendNode, timeout);
}

void TimerWheel::FireSlot(TimerSlot& slot, TimerWheelHandlers& handlers, uint32_t now)
{
    // The lists leave the slot before any handler runs: a handler that re-inserts into this very
    // slot (a timeout of a whole turn) then waits for its next turn instead of being walked again,
    // and its insertion's flag survives.
    TimerListNode taken[kListCount];
    for (int list = 0; list < kListCount; ++list)
        Splice(slot.lists[list], taken[list]);
    slot.hasEntries = 0;

    // Connect and ping entries use the same node of the connection, hence one offset for both
    // walks.
    const size_t ping = offsetof(TimerConnectionLinks, pingConnectNode);
    ForEachOldestFirst<TimerConnectionLinks>(taken[kConnectList], ping, handlers, [&](TimerConnectionLinks& connection) {
        handlers.ConnectAttempt(*this, connection);
    });
    ForEachOldestFirst<TimerConnectionLinks>(taken[kPingList], ping, handlers, [&](TimerConnectionLinks& connection) {
        handlers.PingOrTimeout(*this, connection, now);
    });
    ForEachOldestFirst<ResendEvent>(taken[kResendList], offsetof(ResendEvent, node), handlers, [&](ResendEvent& event) {
        handlers.Resend(*this, event, now);
    });
    // The final argument tells the two flushes apart: false for a scheduled send, true for a due
    // acknowledgement. Sends come first, so if a handler unlinks the connection's ackNode, the
    // second flush does not happen.
    ForEachOldestFirst<TimerConnectionLinks>(taken[kSendList], offsetof(TimerConnectionLinks, sendNode), handlers,
                                             [&](TimerConnectionLinks& connection) { handlers.Flush(*this, connection, false); });
    ForEachOldestFirst<TimerConnectionLinks>(taken[kAckList], offsetof(TimerConnectionLinks, ackNode), handlers,
                                             [&](TimerConnectionLinks& connection) { handlers.Flush(*this, connection, true); });
}

void TimerWheel::Tick(TimerWheelHandlers& handlers)
{
    const uint32_t now = m_Clock(m_ClockUser);
    // Catches up on the slots passed since the last call: with resolution 10, m_NextDue at 100 and
    // now at 125, the slots due at 100, 110 and 120 fire, all with the same now, and m_NextDue
    // ends at 130.
    while (IsNewer32(now, m_NextDue))
    {
        TimerSlot& slot = m_Slots[m_Current];
        // The position moves on before the handlers run, so what they insert is counted from the
        // next slot and not from the one being fired.
        m_Current = (m_Current + 1) % m_SlotCount;
        m_NextDue += m_Resolution;
        if (slot.hasEntries)
            FireSlot(slot, handlers, now);
    }
}

void TimerWheel::Clear()
{
    for (uint32_t i = 0; i < m_SlotCount; ++i)
    {
        for (TimerListNode& head : m_Slots[i].lists)
            DetachAll(head);
        m_Slots[i].hasEntries = 0;
    }
}

// Steps of half the ping timeout: 50 and 300 give a resolution of 25 and 300 / 25 + 1 = 13 slots,
// so the disconnect timeout itself still fits. A ping timeout of 0 or 1 gives a resolution of 1,
// which keeps the division valid.
WebSocketTimerWheel::WebSocketTimerWheel(uint32_t pingTimeout, uint32_t disconnectTimeout, TransportClockFunction clock, void* clockUser)
    : m_Resolution(pingTimeout > 1 ? pingTimeout / 2 : 1)
    , m_Current(0)
    , m_PingTimeout(pingTimeout)
    , m_DisconnectTimeout(disconnectTimeout)
    , m_Clock(clock)
    , m_ClockUser(clockUser)
{
    m_SlotCount = disconnectTimeout / m_Resolution + 1;
    m_Slots = static_cast<TimerListNode*>(TOVAN_MALLOC(kMemVivere, sizeof(TimerListNode) * m_SlotCount));
    for (uint32_t i = 0; i < m_SlotCount; ++i)
        MakeEmpty(*new (&m_Slots[i]) TimerListNode);
    m_NextDue = m_Clock(m_ClockUser);
}

WebSocketTimerWheel::~WebSocketTimerWheel()
{
    Destroy();
}

bool WebSocketTimerWheel::Add(WebSocketTimerRecord& record, uint32_t timeout)
{
    // Unlike TimerWheel's insertions, adding a record that is already linked moves it to the new
    // slot.
    record.node.Unlink();
    uint32_t index = 0;
    const bool reached = SlotAhead(timeout, m_Resolution, m_Current, m_SlotCount, &index);
    if (!reached)
        ErrorStringFormat("Requested timeout for ping is to big: {%d}", int(timeout));
    PushFront(m_Slots[index], record.node);
    return reached;
}

void WebSocketTimerWheel::Tick(WebSocketTimerHandlers& handlers)
{
    const uint32_t now = m_Clock(m_ClockUser);
    // A destroyed wheel has no slots, so ticking it does nothing; this is tested again before each
    // slot is read.
    while (m_Slots != nullptr && IsNewer32(now, m_NextDue))
    {
        TimerListNode taken;
        Splice(m_Slots[m_Current], taken);
        m_Current = (m_Current + 1) % m_SlotCount;
        m_NextDue += m_Resolution;
        while (!IsEmpty(taken))
        {
            TimerListNode& node = *taken.prev;
            node.Unlink();
            WebSocketTimerRecord& record = OwnerOf<WebSocketTimerRecord>(node, offsetof(WebSocketTimerRecord, node));
            // Silence is tested first, so a peer past both deadlines is closed and gets no further
            // keep-alive. In both handler cases the record is out of the wheel until someone adds
            // it again.
            if (IsNewer32(now, record.lastReceiveTime + m_DisconnectTimeout))
                handlers.CloseSilent(record);
            else if (IsNewer32(now, record.lastSendTime + m_PingTimeout))
                handlers.SendKeepAlive(record);
            else
            {
                // Neither is due yet: a record left out of the wheel would go unwatched until the
                // host's next write, however long its peer stays silent. It comes back for
                // whichever deadline is nearer.
                const uint32_t untilSilent = record.lastReceiveTime + m_DisconnectTimeout - now;
                // Neither deadline has passed, so the differences do not go below zero. With
                // timeouts 50 and 300, last receipt at 1000, last send at 1200 and now 1230, 70
                // and 20 remain, and the record returns for 20, which Add turns into one tick.
                const uint32_t untilKeepAlive = record.lastSendTime + m_PingTimeout - now;
                Add(record, untilSilent < untilKeepAlive ? untilSilent : untilKeepAlive);
            }
        }
    }
}

// May be called before the destructor, which calls it again: the null pointer marks the work as
// done.
void WebSocketTimerWheel::Destroy()
{
    if (m_Slots == nullptr)
        return;
    for (uint32_t i = 0; i < m_SlotCount; ++i)
        DetachAll(m_Slots[i]);
    TOVAN_FREE(kMemVivere, m_Slots);
    m_Slots = nullptr;
}
