/*
 * Drives the transport's network input and output: it reads datagrams from the active hosts'
 * sockets, routes them to the workers and sends the packets queued for each host. A pass waits and
 * reads in the way of the configured model, services the web-socket host, then steps broadcast,
 * relay and host removal. Other threads reach it through EnqueueSend, which posts to a host's
 * queue and raises the send wake, and through Wake and Stop, which set the active flag before
 * signalling the semaphore.
 */
#include "Modules/VIVERE/TransportReactor.h"
#include <cerrno>
#include <pthread.h>
#include <sched.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include "Modules/NetworkSockets/Socket.h"
#include "Modules/NetworkSockets/SocketErrors.h"
#include "Modules/VIVERE/TransportClock.h"
#include "Modules/VIVERE/TransportHost.h"
#include "Modules/VIVERE/WebSocket/WebSocketHost.h"
#include "Modules/VIVERE/TransportManager.h"
#include "Modules/VIVERE/TransportWireFormat.h"
#include "Modules/VIVERE/TransportWorkers.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"

namespace
{
// The epoll tag of the send wake; host tags are host-table indexes, below 255.
const uint32_t kSendWakeIndex = 0xFFFFFFFFu;
// A web-socket connection became readable: the pass that follows services the web-socket host.
const uint32_t kWebSocketIndex = 0xFFFFFFFEu;
const int kEpollEvents = 64;
const uint32_t kDropPeriod = 1000;
// How long the reactor looks for events without sleeping after a pass that had work; it yields
// between looks, so that the thread it waits for gets the core on a busy machine.
const double kBusySpinMs = 0.03;
}

// Setting lastUpdate to the present delays the first drop percentage until a whole kDropPeriod has
// been measured. The scratchDrops counter is not touched and keeps running.
void ReceiveStatistics::Reset()
{
    received.store(0);
    receivedAtUpdate.store(0);
    dropped.store(0);
    droppedAtUpdate.store(0);
    dropPercent.store(0);
    lastUpdate.store(GetTimeMs());
}

TransportReactor::TransportReactor(TransportManager& manager) : m_Manager(manager)
{
    const uint8_t model = manager.Config().ReactorModel;
    // The raw byte is checked before the cast: a value above kPollReactor selects the event
    // reactor.
    m_Model = model > kPollReactor ? kEventReactor : ReactorModel(model);
    m_Thread.SetName("VIVERE");
    // Allocated ahead, because it is needed exactly when memory for a packet buffer cannot be had.
    m_Scratch = static_cast<uint8_t*>(TOVAN_MALLOC_ALIGNED(kMemVivere, manager.Config().MaxPacketSize + 1u, 16));
    if (m_Model == kEventReactor)
    {
        m_Epoll = epoll_create(kEpollEvents);
        if (m_Epoll == -1)
            ErrorStringFormat("cannot create epoll {%d}", errno);
        m_Events = static_cast<epoll_event*>(TOVAN_MALLOC_ALIGNED(kMemVivere, sizeof(epoll_event) * kEpollEvents, 16));
        m_SendWake = m_Epoll != -1 ? eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC) : -1;
        epoll_event wake = {};
        // Without EPOLLET the wake is reported by every wait until its counter is read. The flush
        // that is put off while datagrams arrive depends on this.
        wake.events = EPOLLIN;
        wake.data.u32 = kSendWakeIndex;
        // If the wake cannot be watched it is closed and marked absent. WakeForSends then does
        // nothing, and queued sends go out when the wait runs out.
        if (m_SendWake != -1 && epoll_ctl(m_Epoll, EPOLL_CTL_ADD, m_SendWake, &wake) != 0)
        {
            close(m_SendWake);
            m_SendWake = -1;
        }
    }
}

TransportReactor::~TransportReactor()
{
    if (m_SendWake != -1)
        close(m_SendWake);
    if (m_Epoll != -1)
        close(m_Epoll);
    TOVAN_FREE(kMemVivere, m_Events);
    TOVAN_FREE(kMemVivere, m_Scratch);
}

void TransportReactor::Start()
{
    m_Started = m_Thread.Run(&TransportReactor::ThreadEntry, this);
    // With no host there is nothing to read, so the thread sleeps on the semaphore until Wake
    // finds one.
    GoIdleIfNothingToDo();
}

// The quit is set before the semaphore is signalled, so a sleeping thread finds it as soon as it
// wakes. A pass already running is finished first, its wait included, and the call returns only
// once the thread has ended.
void TransportReactor::Stop()
{
    if (!m_Started)
        return;
    m_Active.store(true);
    m_Statistics.Reset();
    std::atomic_thread_fence(std::memory_order_seq_cst);
    m_Thread.SignalQuit();
    m_Semaphore.Signal();
    m_Thread.WaitForExit(false);
    m_Started = false;
}

// Has to be called after the new host is visible to HasHosts; before that it returns without
// waking anything.
void TransportReactor::Wake()
{
    if (!m_Manager.HasHosts())
        return;
    m_Active.store(true);
    m_Statistics.Reset();
    std::atomic_thread_fence(std::memory_order_seq_cst);
    m_Semaphore.Signal();
}

void TransportReactor::GoIdleIfNothingToDo()
{
    if (!m_Manager.HasHosts())
    {
        m_Active.store(false);
        std::atomic_thread_fence(std::memory_order_seq_cst);
    }
}

void* TransportReactor::ThreadEntry(void* argument)
{
    TransportReactor& reactor = *static_cast<TransportReactor*>(argument);
    pthread_setname_np(pthread_self(), "VIVERE");
    while (!reactor.m_Thread.IsQuitSignaled())
    {
        // A signal left over from a Wake during activity only makes a later wait return at once;
        // the loop then tests both flags again.
        if (reactor.m_Active.load())
            reactor.Pass();
        else
            (void)reactor.m_Semaphore.WaitForSignal();
    }
    return nullptr;
}

void TransportReactor::Pass()
{
    if (m_Model == kEventReactor)
        EventWaitAndRead();
    else if (m_Model == kTimedReactor)
        TimedWaitAndRead();
    else
        PollRead();
    if (WebSocketHost* webSocket = m_WebSocket.load())
    {
        if (webSocket->IsStopping())
        {
            // The pointer is dropped before the acknowledgement, so no pass touches the host once
            // its stop has been acknowledged.
            m_WebSocket.store(nullptr);
            webSocket->AcknowledgeStop();
        }
        else
            webSocket->WsService();
    }
    m_Manager.BroadcastStep();
    m_Manager.RelaySteps();
    // Comes last, so that a socket closed here is not used again by the reads and sends of the
    // same pass.
    FinishRemovals();
}

void TransportReactor::EventWaitAndRead()
{
    HostTable& table = m_Manager.Hosts();
    const uint8_t used = table.used.load();
    for (uint8_t i = 0; i < used; ++i)
    {
        HostSlot& slot = table.slots[i];
        if (slot.state.load() != kHostActive || slot.pollRegistered.load() != 0)
            continue;
        // Marked before the attempt, so a host that cannot be registered is reported once and not
        // on every pass.
        slot.pollRegistered.store(1);
        TransportHost* host = slot.host.load();
        epoll_event event = {};
        // Edge-triggered: a socket is reported when something new arrives, so ReadHost must empty
        // it. The tag is the slot index, which lets an event be checked against the table before
        // its host is touched.
        event.events = EPOLLIN | EPOLLET;
        event.data.u32 = i;
        if (m_Epoll == -1 || host == nullptr || epoll_ctl(m_Epoll, EPOLL_CTL_ADD, host->socket->GetDescriptor(), &event) != 0)
        {
            // A host that is never read must not look alive: it fails, and its next use removes it.
            ErrorStringFormat("Cannot add socket to poll err {%d}", errno);
            m_Manager.SetHostFailed(i);
        }
    }
    const uint32_t awake = m_Manager.Config().ThreadAwakeTimeout;
    // m_RemainingWait is what is left of the flush beat. With a timeout of 10 ms, a pass that
    // brought datagrams and took 4 ms leaves 6 for the next wait. The unsigned comparison also
    // resets a negative value to the full timeout.
    if (awake < uint32_t(m_RemainingWait))
        m_RemainingWait = int32_t(awake);
    const double start = GetTimeMsPrecise();
    int count = WaitForEvents(start);
    // Without epoll the wait returned at once; this sleep takes its place and keeps the loop from
    // spinning.
    if (m_Epoll == -1)
        Thread::Sleep(awake / 1000.0);
    int hostEvents = 0;
    bool sendWake = false;
    for (int e = 0; e < count; ++e)
    {
        const uint32_t index = m_Events[e].data.u32;
        if (index == kSendWakeIndex)
        {
            sendWake = true;
            continue;
        }
        // Web-socket events are counted too, though their tag lies outside the table: Pass
        // services that host afterwards.
        ++hostEvents;
        if (index < table.used.load() && table.slots[index].state.load() == kHostActive)
            if (TransportHost* host = table.slots[index].host.load())
                ReadHost(int32_t(index), *host);
    }
    m_BusyPass = count != 0;
    // The send wake only ends the wait early: a wait that brought no datagram flushes, as one
    // that timed out does. While datagrams keep arriving the queued sends wait for the beat, or
    // for the first wait that brings none: the wake is left standing until then.
    if (hostEvents == 0)
    {
        if (sendWake)
        {
            // The counter is emptied before the pending flag is cleared. In the other order a wake
            // written in between would be swallowed while the flag stayed set, and later sends
            // would raise no wake. A packet posted before the clearing is picked up by the flush
            // below.
            uint64_t value = 0;
            (void)read(m_SendWake, &value, sizeof(value));
            m_SendWakePending.store(false);
        }
        m_RemainingWait = int32_t(awake);
        FlushSends();
        return;
    }
    // The workers hear of the datagrams just routed to them now, not at the next flush beat.
    m_Manager.Workers().WakeAll();
    m_RemainingWait -= int32_t(GetTimeMsPrecise() - start);
    if (m_RemainingWait < 0)
    {
        m_RemainingWait = int32_t(awake);
        FlushSends();
    }
}

int TransportReactor::WaitForEvents(double start)
{
    if (m_Epoll == -1)
        return 0;
    // After a pass that had work, the next datagram or queued send usually follows within a few
    // microseconds: look for it without sleeping for a short while, then wait for the rest.
    if (m_BusyPass)
    {
        const double until = start + kBusySpinMs;
        do
        {
            const int count = epoll_wait(m_Epoll, m_Events, kEpollEvents, 0);
            if (count != 0)
                return count < 0 ? 0 : count;
            sched_yield();
        } while (GetTimeMsPrecise() < until);
    }
    // A failed wait, such as one interrupted by a signal, counts as one without events, so the
    // caller flushes and carries on.
    const int count = epoll_wait(m_Epoll, m_Events, kEpollEvents, m_RemainingWait);
    return count < 0 ? 0 : count;
}

// Used by the models without epoll: every active socket is tried, so a receive on an empty one
// must return at once instead of blocking.
void TransportReactor::ReadActiveHosts()
{
    HostTable& table = m_Manager.Hosts();
    const uint8_t used = table.used.load();
    for (uint8_t i = 0; i < used; ++i)
        if (table.slots[i].state.load() == kHostActive)
            if (TransportHost* host = table.slots[i].host.load())
                ReadHost(i, *host);
}

void TransportReactor::TimedWaitAndRead()
{
    const double start = GetTimeMsPrecise();
    ReadActiveHosts();
    FlushSends();
    // The sleep fills up the period: with a timeout of 10 and 3.7 ms spent, 10 - 3 leaves 7 ms. A
    // pass that overran gives a negative value and the next one starts without sleeping.
    const int32_t remaining = int32_t(m_Manager.Config().ThreadAwakeTimeout) - int32_t(GetTimeMsPrecise() - start);
    if (remaining >= 0)
        Thread::Sleep(remaining / 1000.0);
}

void TransportReactor::PollRead()
{
    if (m_PollOrigin < 0.0)
        m_PollOrigin = GetTimeMsPrecise();
    ReadActiveHosts();
    const int64_t elapsed = int64_t((GetTimeMsPrecise() - m_PollOrigin) * 1000.0);
    if (int64_t(m_Manager.Config().ThreadAwakeTimeout) < elapsed)
        FlushSends();
}

void TransportReactor::ReadHost(int32_t slotIndex, TransportHost& host)
{
    PacketPool& pool = m_Manager.Pools().receive;
    const uint32_t maxPacketSize = m_Manager.Config().MaxPacketSize;
    for (;;)
    {
        // Taken before it is known whether a datagram waits; the buffer of the last, empty read
        // goes straight back to the pool.
        TransportPacket* packet = TakePacketBuffer(pool);
        uint8_t* into = m_Scratch;
        sockaddr_storage scratchAddress;
        sockaddr* address = reinterpret_cast<sockaddr*>(&scratchAddress);
        if (packet != nullptr)
        {
            packet->capacity = maxPacketSize;
            packet->dataLength = 0;
            packet->addressLength = sizeof(sockaddr_storage);
            // The reactor's own reference, given up after HandleDatagram. Whoever keeps the packet
            // longer needs one of their own.
            packet->referenceCount.store(1, std::memory_order_relaxed);
            into = packet->Data();
            address = reinterpret_cast<sockaddr*>(&packet->address);
        }
        int addressLength = sizeof(sockaddr_storage);
        const int result = host.socket->DatagramReceiveFrom(into, int(maxPacketSize), address, &addressLength);
        // Fetched right after the receive, before another call can overwrite the thread's last
        // error.
        const int error = result < 0 ? GetLastSocketError() : 0;
        if (packet == nullptr)
        {
            // No buffer could be had: the datagram is read away and counted, so that the
            // edge-triggered socket is still drained.
            if (result < 0 && SocketWouldBlock(error))
                return;
            if (result >= 0)
            {
                m_Statistics.scratchDrops.fetch_add(1);
                continue;
            }
        }
        else if (result > 0)
        {
            packet->dataLength = uint16_t(result);
            packet->addressLength = uint32_t(addressLength);
            HandleDatagram(slotIndex, host, packet);
            ReleasePacket(pool, packet);
            continue;
        }
        else
            ReleasePacket(pool, packet);
        if (result == 0)
            continue;  // an empty datagram; the edge-triggered socket is read until it would block
        if (SocketWouldBlock(error))
            return;
        PrintConsole("io: socket error, host {%d} will be closed\n", int(host.hostId));
        m_Manager.SetHostFailed(slotIndex);
        return;
    }
}

void TransportReactor::HandleDatagram(int32_t slotIndex, TransportHost& host, TransportPacket* packet)
{
    const uint32_t now = GetTimeMs();
    packet->receiveTime = now;
    packet->hostId = slotIndex;
    packet->hostGeneration = m_Manager.Generation(slotIndex);
    // Too short to hold a header, so it is dropped before it is counted as received or routed.
    if (packet->dataLength < kMinPacketSize)
    {
        host.remoteWarnings.Print("Warning: Received packet has size less than Packet header, possible hack attack\n");
        return;
    }
    m_Statistics.received.fetch_add(1, std::memory_order_relaxed);
    m_Manager.Workers().RoutePacket(host, packet);
    // Refreshed only when a datagram arrives, so the percentage stands still on a silent network.
    // It covers the counts since the last update: 200 received and 50 dropped give 25.
    if (now - m_Statistics.lastUpdate.load() > kDropPeriod)
    {
        const int32_t received = m_Statistics.received.load() - m_Statistics.receivedAtUpdate.load();
        const int32_t dropped = m_Statistics.dropped.load() - m_Statistics.droppedAtUpdate.load();
        m_Statistics.dropPercent.store(received != 0 ? int32_t(float(dropped) / float(received) * 100.0f) : 0);
        m_Statistics.lastUpdate.store(now);
        m_Statistics.receivedAtUpdate.store(m_Statistics.received.load());
        m_Statistics.droppedAtUpdate.store(m_Statistics.dropped.load());
    }
    std::atomic_thread_fence(std::memory_order_seq_cst);
}

// Asks whether one more buffer would pass the limit: with a limit of 100, 99 in use is accepted
// and 100 counts as a drop. A pool with kNoLimit does not drop.
bool TransportReactor::CountReceiveDrop()
{
    const PacketPool& pool = m_Manager.Pools().receive;
    if (uint32_t(pool.inUse.load() + 1) > pool.limit)
    {
        m_Statistics.dropped.fetch_add(1);
        return true;
    }
    return false;
}

// On true the caller's reference has been used up; on false the packet is still the caller's to
// release. The packet is itself among those in use, so with a sendLimit of 10 the tenth is
// accepted and the eleventh refused.
bool TransportReactor::EnqueueSend(TransportHost& host, TransportPacket* packet)
{
    if (uint32_t(m_Manager.Pools().send.inUse.load()) > uint32_t(host.sendLimit))
        return false;
    // The queue's reference is added before posting, because the reactor may send and release the
    // packet before this function goes on.
    packet->referenceCount.fetch_add(1, std::memory_order_relaxed);
    PostPayload(host.sendQueue, packet);
    ReleasePacket(m_Manager.Pools().send, packet);
    WakeForSends();
    return true;
}

// The registration only ends the reactor's wait early. Where nothing is watched, the web-socket
// host is still serviced on every pass.
void TransportReactor::WatchWebSocket(int descriptor)
{
    if (m_Epoll == -1 || descriptor < 0)
        return;
    epoll_event event = {};
    event.events = EPOLLIN | EPOLLET;
    event.data.u32 = kWebSocketIndex;
    if (epoll_ctl(m_Epoll, EPOLL_CTL_ADD, descriptor, &event) != 0)
        ErrorStringFormat("Cannot add socket to poll err {%d}", errno);
}

void TransportReactor::WakeForSends()
{
    // The exchange lets only the first send of a burst write to the descriptor; the rest rely on
    // the wake already standing.
    if (m_SendWake != -1 && !m_SendWakePending.exchange(true))
    {
        const uint64_t one = 1;
        (void)write(m_SendWake, &one, sizeof(one));
    }
}

void TransportReactor::FlushSends()
{
    HostTable& table = m_Manager.Hosts();
    const uint8_t used = table.used.load();
    PacketPool& pool = m_Manager.Pools().send;
    for (uint8_t i = 0; i < used; ++i)
    {
        HostSlot& slot = table.slots[i];
        if (slot.state.load() != kHostActive)
            continue;
        TransportHost* host = slot.host.load();
        if (host == nullptr)
            continue;
        while (TransportPacket* packet = static_cast<TransportPacket*>(TakePayload(host->sendQueue)))
        {
            // A failed send is not reported: what must arrive is sent again by its sender.
            host->socket->DatagramSendTo(packet->Data(), packet->dataLength, reinterpret_cast<const sockaddr*>(&packet->address),
                                         int(packet->addressLength));
            // Gives back the reference that EnqueueSend added for the queue.
            ReleasePacket(pool, packet);
        }
    }
    // Done even when nothing was sent, so the flush beat also serves as the workers' regular wake.
    m_Manager.Workers().WakeAll();
}

// The reactor's part in removing a host. The socket is closed here, on the thread that reads it,
// so it cannot disappear in the middle of a read.
void TransportReactor::FinishRemovals()
{
    HostTable& table = m_Manager.Hosts();
    const uint8_t used = table.used.load();
    for (uint8_t i = 0; i < used; ++i)
    {
        HostSlot& slot = table.slots[i];
        if (slot.state.load() != kHostRemoving || slot.reactorHold.load() != 1)
            continue;
        if (TransportHost* host = slot.host.load())
            if (host->IsOpen())
                host->CloseSocket();
        // Released last: once the reactor has let go the host may be destroyed, so it must not be
        // touched after this.
        m_Manager.ReleaseReactorHold(i);
    }
}
