#pragma once
// The worker threads ("zedodadovavo N") that do all protocol work on connections. Each connection
// is bound to one worker for its life, so its state needs no lock; received datagrams (from the
// reactor) and requests (from the game's calls) reach a worker through lock-free queues, and the
// worker sleeps on its semaphore between steps: timers, then packets, then requests.
#include <cstdint>
#include "Modules/VIVERE/TimerWheel.h"
#include "Modules/VIVERE/TransportTypes.h"
#include "Runtime/Jobs/Thread.h"
#include "Runtime/Threads/Semaphore.h"

class TransportManager;
class TransportHost;
struct TransportConnection;
struct TransportEvent;
struct TransportPacket;

struct TransportWorker
{
    uint8_t index = 0;
    uint64_t boundConnections = 0;  // only grows
    PayloadQueue requests;
    PayloadQueue packets;
    TimerWheel* wheel = nullptr;
    class NetworkSimulator* simulator = nullptr;  // made when a connection first needs it
};

struct WorkerThread
{
    TransportWorker* worker = nullptr;
    class WorkerPool* pool = nullptr;
    std::atomic<bool> started{false};
    Thread thread;
    Semaphore semaphore;
    char name[20] = {};
};

class WorkerPool
{
public:
    explicit WorkerPool(TransportManager& manager);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    void Start();
    // Returns once every worker thread has exited.
    void Stop();

    // The least-loaded worker (lowest index on ties) for a new connection; recorded in the slot
    // and in the host table's list of that worker, under the host-table lock.
    uint8_t BindConnection(TransportHost& host, TransportConnection& connection);
    void PostRequest(uint8_t workerIndex, TransportEvent* request);
    void PostRemoveHost(int32_t hostId, uint8_t generation);
    void PostPacket(uint8_t workerIndex, TransportPacket* packet);
    // Routes a datagram read by the reactor to the worker of its connection, or drops it.
    void RoutePacket(TransportHost& host, TransportPacket* packet);
    void WakeAll();
    // The worker's simulator, made on first use; only the worker's own thread asks for it.
    NetworkSimulator* SimulatorFor(uint8_t index);

    uint8_t WorkerCount() const { return m_Count; }
    uint64_t BoundConnections(uint8_t index) const { return m_Workers[index].boundConnections; }
    int32_t PacketNodes(uint8_t index) const { return m_Workers[index].packets.nodes.load(); }

private:
    static void* ThreadEntry(void* argument);
    // One step; answers whether it took a packet or a request.
    bool Step(TransportWorker& worker);
    void FinishHostRemoval(TransportWorker& worker, int32_t hostId);
    void DestroyWorker(TransportWorker& worker);
    // Holds back what the simulator delays and hands on what is due.
    bool SimulateIncoming(TransportHost& host, TransportPacket& packet, TransportWorker& worker);
    void DeliverDueDatagrams(TransportWorker& worker);

    TransportManager& m_Manager;
    uint8_t m_Count = 0;
    TransportWorker* m_Workers = nullptr;
    WorkerThread* m_Threads = nullptr;
};
