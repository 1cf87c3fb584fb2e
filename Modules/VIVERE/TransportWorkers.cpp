/*
 * Runs the transport's worker threads, which carry out the work of the connections bound to them.
 * Other threads bind a connection to a worker, put events and packets into that worker's two
 * queues and signal its semaphore; the thread then runs a step that fires due timers, dispatches
 * packets, delivers datagrams the simulator held back, and handles requests. Removing a host goes
 * through the same request queue, so each worker resets its own connections before giving up its
 * hold on the slot. The host-table lock guards the per-worker connection lists, which binding and
 * removal both change. Start must follow construction, and Stop must end the threads before the
 * pool is destroyed.
 */
#include "Modules/VIVERE/TransportWorkers.h"
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <pthread.h>
#include <sched.h>
#include "Modules/VIVERE/NetworkSimulator.h"
#include "Modules/VIVERE/TransportClock.h"
#include "Modules/VIVERE/TransportHandshake.h"
#include "Modules/VIVERE/TransportHost.h"
#include "Modules/VIVERE/TransportManager.h"
#include "Modules/VIVERE/TransportPools.h"
#include "Modules/VIVERE/TransportSendPath.h"
#include "Modules/VIVERE/TransportWireFormat.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"

namespace
{
// For this long after a step that had work, a worker looks for the next post before it sleeps:
// the answer to what it just did (the game's reply, the reactor's next datagram) usually comes
// within it, and is then taken without the cost of being woken from sleep. The empty steps that
// the reactor's wake after each flush causes do not end the window. Between looks it yields: on
// a machine with more threads to run than cores, the thread it waits for gets the core.
const double kWorkerBusySpinMs = 0.03;

// The signals posted before `until`, or 0 when none came.
int SpinForSignals(Semaphore& semaphore, double until)
{
    // The first look comes before the clock is read, so a signal already pending is taken even
    // when `until` has just passed.
    do
    {
        if (const int taken = semaphore.TakeAllSignals())
            return taken;
        sched_yield();
    } while (GetTimeMsPrecise() < until);
    return 0;
}

// What a worker's timer wheel fires: connect retries, pings with their time-outs, resends of
// unacknowledged messages, delayed sends and acknowledgement flushes.
class WorkerTimerHandlers final : public TimerWheelHandlers
{
public:
    explicit WorkerTimerHandlers(TransportManager& manager) : m_Manager(manager) {}
    bool HostExists(int32_t hostId) override { return m_Manager.ActiveHost(hostId) != nullptr; }
    void ConnectAttempt(TimerWheel& wheel, TimerConnectionLinks& links) override
    {
        // The wheel keeps the connection as an untyped pointer and the host as an id. Looking the
        // id up again on each firing lets a timer that outlived its host fall through without
        // touching the connection.
        if (TransportHost* host = m_Manager.ActiveHost(links.hostId))
            ConnectAttemptDue(*host, wheel, *static_cast<TransportConnection*>(links.connection));
    }
    void PingOrTimeout(TimerWheel& wheel, TimerConnectionLinks& links, uint32_t now) override
    {
        if (TransportHost* host = m_Manager.ActiveHost(links.hostId))
            PingTick(*host, wheel, *static_cast<TransportConnection*>(links.connection), now);
    }
    void Resend(TimerWheel& wheel, ResendEvent& event, uint32_t) override
    {
        TransportHost* host = m_Manager.ActiveHost(event.hostId);
        // A resend event names its connection by index, so the index is checked before it selects
        // a slot: 0 is the id of system packets, and slotCount is one past the last slot.
        if (host != nullptr && event.connectionId != 0 && event.connectionId < host->slotCount)
            ResendMessage(*host, wheel, host->connections[event.connectionId], event);
    }
    void Flush(TimerWheel& wheel, TimerConnectionLinks& links, bool ackOnly) override
    {
        TransportHost* host = m_Manager.ActiveHost(links.hostId);
        if (host == nullptr)
            return;
        TransportConnection& connection = *static_cast<TransportConnection*>(links.connection);
        // With ackOnly set, only the acknowledgements go out; otherwise the due timer runs the
        // connection's whole send step.
        if (ackOnly)
            FlushAcknowledgements(*host, wheel, connection);
        else
            RunSendStep(*host, wheel, connection);
    }

private:
    TransportManager& m_Manager;
};

}

WorkerPool::WorkerPool(TransportManager& manager) : m_Manager(manager)
{
    const GlobalConfig& config = manager.Config();
    m_Count = config.ThreadPoolSize;
    m_Workers = static_cast<TransportWorker*>(AllocateMemory(sizeof(TransportWorker) * (m_Count != 0 ? m_Count : 1), 16, kMemVivere,
                                                             kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__));
    if (m_Workers == nullptr)
    {
        // A count of 0 turns the loops of Start, Stop and WakeAll into no-ops and makes
        // PostRequest free whatever it is given.
        m_Count = 0;
        return;
    }
    for (uint8_t i = 0; i < m_Count; ++i)
    {
        // The memory is raw, so each worker is constructed in place, and the destructor has to end
        // each one by hand before freeing the block.
        TransportWorker* worker = new (&m_Workers[i]) TransportWorker();
        worker->index = i;
        CreatePayloadQueue(worker->requests, config.ReactorMaximumSentMessages);
        CreatePayloadQueue(worker->packets, config.ReactorMaximumReceivedMessages);
        worker->wheel = TOVAN_NEW(TimerWheel, kMemVivere)(config);
    }
    m_Threads = static_cast<WorkerThread*>(TOVAN_MALLOC_ALIGNED(kMemVivere, sizeof(WorkerThread) * (m_Count != 0 ? m_Count : 1), 16));
    for (uint8_t i = 0; i < m_Count; ++i)
    {
        WorkerThread* thread = new (&m_Threads[i]) WorkerThread();
        // The thread keeps a pointer into m_Workers, so that array must neither move nor be freed
        // while the thread object lives.
        thread->worker = &m_Workers[i];
        thread->pool = this;
        snprintf(thread->name, sizeof(thread->name), "zedodadovavo %d", int(i));
        thread->thread.SetName(thread->name);
    }
}

WorkerPool::~WorkerPool()
{
    // Thread objects go first because they point at the workers destroyed below.
    for (uint8_t i = 0; i < m_Count; ++i)
        m_Threads[i].~WorkerThread();
    TOVAN_FREE(kMemVivere, m_Threads);
    for (uint8_t i = 0; i < m_Count; ++i)
    {
        DestroyWorker(m_Workers[i]);
        m_Workers[i].~TransportWorker();
    }
    TOVAN_FREE(kMemVivere, m_Workers);
}

void WorkerPool::DestroyWorker(TransportWorker& worker)
{
    // Entries still queued belong to the pool by now: events go back to the manager, and packets
    // give up the reference PostPacket took. Both queues must be empty before they are destroyed,
    // or those entries would be lost.
    while (void* request = TakePayload(worker.requests))
        m_Manager.FreeWorkerEvent(static_cast<TransportEvent*>(request));
    while (void* packet = TakePayload(worker.packets))
        ReleasePacket(m_Manager.Pools().receive, static_cast<TransportPacket*>(packet));
    DestroyPayloadQueue(worker.requests);
    DestroyPayloadQueue(worker.packets);
    TOVAN_DELETE(worker.simulator, kMemVivere);
    worker.simulator = nullptr;
    TOVAN_DELETE(worker.wheel, kMemVivere);
    worker.wheel = nullptr;
}

void WorkerPool::Start()
{
    for (uint8_t i = 0; i < m_Count; ++i)
    {
        WorkerThread& thread = m_Threads[i];
        if (!thread.thread.Run(&WorkerPool::ThreadEntry, &thread))
            continue;
        // Opens the gate ThreadEntry spins on. The signal after it lets the thread run a first
        // step without waiting for a post.
        thread.started.store(true);
        std::atomic_thread_fence(std::memory_order_seq_cst);
        thread.semaphore.Signal();
    }
}

void WorkerPool::Stop()
{
    for (uint8_t i = 0; i < m_Count; ++i)
    {
        WorkerThread& thread = m_Threads[i];
        // A thread still spinning at the gate would never reach its quit check, and the wait below
        // would not end; opening the gate here covers that case.
        thread.started.store(true);
        // Quit is set before the signal, so a thread woken from its semaphore sees it after at
        // most one more step.
        thread.thread.SignalQuit();
        std::atomic_thread_fence(std::memory_order_seq_cst);
        thread.semaphore.Signal();
        thread.thread.WaitForExit(false);
    }
}

void* WorkerPool::ThreadEntry(void* argument)
{
    WorkerThread& thread = *static_cast<WorkerThread*>(argument);
    // The system keeps 15 characters of a thread's name.
    char systemName[16] = {};
    // The 16th byte stays zero as the terminator. Worker 7 gets a 14-character name that fits
    // whole; a three-digit index would lose its last digit.
    memcpy(systemName, thread.name, 15);
    pthread_setname_np(pthread_self(), systemName);
    double busyUntil = 0.0;
    while (!thread.thread.IsQuitSignaled())
    {
        // Holds the thread back until Start or Stop sets the flag; after that the loop falls
        // through at once on each pass.
        while (!thread.started.load())
            __builtin_ia32_pause();
        // Signals taken together run one step: a step drains both queues, so every further one
        // would find them empty. A failed wait is logged by the semaphore; the step runs as if woken.
        if (GetTimeMsPrecise() > busyUntil || SpinForSignals(thread.semaphore, busyUntil) == 0)
            (void)thread.semaphore.WaitForSignal();
        // Only a step that took a packet or request moves the window. If one ends at 10.00 ms, the
        // thread keeps looking until 10.03 ms; a post at 10.02 is taken without sleeping, while an
        // empty step leaves the limit at 10.03.
        if (thread.pool->Step(*thread.worker))
            busyUntil = GetTimeMsPrecise() + kWorkerBusySpinMs;
        if (thread.thread.IsQuitSignaled())
            break;
    }
    return nullptr;
}

// Answers whether either queue held anything. Timers that fired and held datagrams that were
// delivered do not count, so they do not prolong the busy window.
bool WorkerPool::Step(TransportWorker& worker)
{
    bool worked = false;
    WorkerTimerHandlers handlers(m_Manager);
    worker.wheel->Tick(handlers);
    while (TransportPacket* packet = static_cast<TransportPacket*>(TakePayload(worker.packets)))
    {
        worked = true;
        // The generation tells a packet of the present host from one received for an earlier host
        // in the same slot; a stale packet is not dispatched, but its reference is still given
        // back below.
        if (TransportHost* host = m_Manager.HostForWorker(packet->hostId, packet->hostGeneration))
            if (!SimulateIncoming(*host, *packet, worker))
                DispatchPacket(*host, *worker.wheel, *packet);
        ReleasePacket(m_Manager.Pools().receive, packet);
    }
    // Stays null until a connection on this worker first needs simulation, so ordinary workers
    // skip this.
    if (worker.simulator != nullptr)
        DeliverDueDatagrams(worker);
    while (TransportEvent* request = static_cast<TransportEvent*>(TakePayload(worker.requests)))
    {
        worked = true;
        TransportHost* host = m_Manager.ActiveHost(request->hostId);
        // A request is for the live host only if the generations agree. A mismatch, or no active
        // host, means the host it was posted for is gone, and then only a removal request
        // (connection id 0) still has work to do.
        if (host != nullptr && request->hostGeneration == m_Manager.Generation(request->hostId))
        {
            if (request->connectionId != 0)
                HandleConnectionRequest(*host, *worker.wheel, *request);
        }
        else if (request->connectionId == 0)
            FinishHostRemoval(worker, request->hostId);
        m_Manager.FreeWorkerEvent(request);
    }
    return worked;
}

// One worker's share of removing a host: it resets the connections bound to it and then gives up
// its hold. It acts only while the slot is being removed and this worker's hold reads 1; otherwise
// it leaves the slot alone.
void WorkerPool::FinishHostRemoval(TransportWorker& worker, int32_t hostId)
{
    HostTable& table = m_Manager.Hosts();
    if (hostId < 0 || hostId >= int32_t(table.used.load()))
        return;
    HostSlot& slot = table.slots[hostId];
    if (slot.state.load() != kHostRemoving || slot.workerHolds[worker.index].hold.load() != 1)
        return;
    {
        // BindConnection links connections into these lists under the same lock, so none can be
        // added during the walk.
        Mutex::AutoLock lock(table.mutex);
        TransportHost* host = slot.host.load();
        TimerListNode& list = slot.workerHolds[worker.index].connections;
        // The list is circular, so a head pointing at itself is empty; a null next is a head that
        // was never linked.
        while (list.next != nullptr && list.next != &list)
        {
            TimerListNode* node = list.next;
            // Unlinking first moves the head on to the next node, which is what ends the loop, and
            // keeps the reset from working on a connection still in the list.
            node->Unlink();
            // The node is a member inside the connection, so subtracting its offset gives the
            // connection's start.
            TransportConnection* connection = reinterpret_cast<TransportConnection*>(reinterpret_cast<char*>(node) - offsetof(TransportConnection, workerNode));
            if (host != nullptr)
                host->FullReset(*connection);
        }
    }
    // Comes last: until the hold is released, this worker may still be using the host's
    // connections.
    m_Manager.ReleaseWorkerHold(hostId, worker.index);
}

// Picks the worker with the fewest bound connections and answers its index. Ties go to the lowest
// index: with counts 3, 2, 2, worker 1 is chosen and its count becomes 3.
uint8_t WorkerPool::BindConnection(TransportHost& host, TransportConnection& connection)
{
    HostTable& table = m_Manager.Hosts();
    // The game's connect calls and the reactor's acceptance of a peer bind at the same time; the
    // counts and the lists the removal walks change under the host-table lock.
    Mutex::AutoLock lock(table.mutex);
    uint8_t chosen = 0;
    for (uint8_t i = 1; i < m_Count; ++i)
        if (m_Workers[i].boundConnections < m_Workers[chosen].boundConnections)
            chosen = i;
    m_Workers[chosen].boundConnections += 1;
    // The node can be in one list at a time, so it leaves any earlier one before joining the
    // chosen worker's list for this host, where FinishHostRemoval will find it.
    connection.workerNode.Unlink();
    if (host.hostId >= 0 && host.hostId < int32_t(table.capacity))
        PushFront(table.slots[host.hostId].workerHolds[chosen].connections, connection.workerNode);
    // Published after the connection is linked. SimulateIncoming compares this value with its own
    // index to tell whether the connection is its worker's.
    connection.slot->worker.store(chosen);
    std::atomic_thread_fence(std::memory_order_seq_cst);
    return chosen;
}

// Takes over the event: it is either queued for the worker, whose step frees it, or freed here
// when the index is out of range.
void WorkerPool::PostRequest(uint8_t workerIndex, TransportEvent* request)
{
    if (workerIndex >= m_Count)
    {
        m_Manager.FreeWorkerEvent(request);
        return;
    }
    // Queued before the signal, so the step that the signal wakes finds it.
    PostPayload(m_Workers[workerIndex].requests, request);
    m_Threads[workerIndex].semaphore.Signal();
}

// Each worker gets its own request because each holds the slot separately. Step acts on it only
// once the host is no longer active under this generation; while it still is, an event with
// connection id 0 is just freed.
void WorkerPool::PostRemoveHost(int32_t hostId, uint8_t generation)
{
    for (uint8_t i = 0; i < m_Count; ++i)
    {
        TransportEvent* request = m_Manager.AllocateWorkerEvent();
        if (request == nullptr)
            continue;
        request->hostId = hostId;
        request->hostGeneration = generation;
        request->connectionId = 0;
        request->session = 0;
        PostRequest(i, request);
    }
}

void WorkerPool::PostPacket(uint8_t workerIndex, TransportPacket* packet)
{
    // The worker's reference is added before the packet becomes visible in the queue, since the
    // worker may release it at once. The caller keeps its own reference. No signal is sent here,
    // so a sleeping worker needs one from elsewhere, such as WakeAll.
    packet->referenceCount.fetch_add(1, std::memory_order_relaxed);
    PostPayload(m_Workers[workerIndex].packets, packet);
}

void WorkerPool::RoutePacket(TransportHost& host, TransportPacket* packet)
{
    // The first two bytes are the big-endian connection id, so 01 02 is connection 258. They are
    // read without a look at dataLength; the caller must pass a packet that has them.
    const uint8_t* data = packet->Data();
    const uint16_t connectionId = uint16_t((data[0] << 8) | data[1]);
    const uint8_t worker = connectionId != 0 ? host.WorkerForUserPacket(*packet) : host.RouteSystemPacket(*packet);
    // An index outside the pool means no worker takes the packet; no reference is added then.
    if (worker < m_Count)
        PostPacket(worker, packet);
}

void WorkerPool::WakeAll()
{
    for (uint8_t i = 0; i < m_Count; ++i)
        m_Threads[i].semaphore.Signal();
}

NetworkSimulator* WorkerPool::SimulatorFor(uint8_t index)
{
    if (index >= m_Count)
        return nullptr;
    TransportWorker& worker = m_Workers[index];
    // Created on first use and kept until the worker is destroyed.
    if (worker.simulator == nullptr)
    {
        const GlobalConfig& config = m_Manager.Config();
        worker.simulator = TOVAN_NEW(NetworkSimulator, kMemVivere)(config.MaxPacketSize, 64, config.MinNetSimulatorTimeout, config.MaxNetSimulatorTimeout);
    }
    return worker.simulator;
}

// True means the simulator has dealt with the datagram and the caller must not dispatch it. System
// packets, ids out of range and connections without simulation answer false and go the normal way.
bool WorkerPool::SimulateIncoming(TransportHost& host, TransportPacket& packet, TransportWorker& worker)
{
    uint16_t id = 0;
    if (!ParsePacketConnectionId(packet.Data(), packet.dataLength, &id) || id == 0 || id >= host.slotCount)
        return false;
    TransportConnection& connection = host.connections[id];
    // Each worker has its own simulator, so a packet of a connection bound to another worker is
    // not put into this one.
    if (connection.simulator.load(std::memory_order_acquire) == nullptr || connection.slot->worker.load() != worker.index)
        return false;
    NetworkSimulator* simulator = SimulatorFor(worker.index);
    return simulator != nullptr && simulator->SimulateIncoming(connection, packet.Data(), packet.dataLength, NetworkSimulator::kIncoming);
}

void WorkerPool::DeliverDueDatagrams(TransportWorker& worker)
{
    NetworkSimulator& simulator = *worker.simulator;
    for (uint32_t wheel = 0; wheel < NetworkSimulator::kWheelCount; ++wheel)
        while (TimerListNode* list = simulator.TakeDueSlot(wheel))
        {
            // Held at the front of their slot: the oldest is at the back.
            for (TimerListNode* node = list->prev; node != list; node = node->prev)
            {
                // The cast relies on the list node being at the very start of HeldDatagram.
                HeldDatagram& held = *reinterpret_cast<HeldDatagram*>(node);
                TransportHost* host = m_Manager.ActiveHost(held.hostId);
                if (host == nullptr)
                    continue;
                if (wheel == NetworkSimulator::kOutgoing)
                {
                    TransportPacket* packet = host->NewSendPacket();
                    if (packet == nullptr)
                        continue;
                    memcpy(packet->Data(), held.Bytes(), held.length);
                    packet->dataLength = uint16_t(held.length);
                    // SendTo answering false leaves the packet with this function, which must
                    // return it to the send pool; on success it must not be touched again.
                    if (!host->SendTo(packet, reinterpret_cast<const sockaddr*>(&held.address), held.addressLength))
                        ReleasePacket(host->pools.send, packet);
                    continue;
                }
                TransportPacket* packet = TakePacketBuffer(m_Manager.Pools().receive);
                if (packet == nullptr)
                    continue;
                packet->hostId = held.hostId;
                packet->hostGeneration = m_Manager.Generation(held.hostId);
                // The single reference is this function's own, given back after the dispatch.
                // Dispatching directly, without SimulateIncoming, keeps a datagram from being held
                // a second time.
                packet->referenceCount.store(1, std::memory_order_relaxed);
                packet->capacity = m_Manager.Pools().receive.elementSize;
                packet->origin = 0;
                memcpy(&packet->address, &held.address, sizeof(packet->address));
                packet->addressLength = held.addressLength;
                memcpy(packet->Data(), held.Bytes(), held.length);
                packet->dataLength = uint16_t(held.length);
                DispatchPacket(*host, *worker.wheel, *packet);
                ReleasePacket(m_Manager.Pools().receive, packet);
            }
            // The walk reads each node's prev link and bytes, so the slot is given back only after
            // all its datagrams have been visited.
            simulator.ReleaseSlot(list);
        }
}
