#pragma once
// The reactor: the only code that reads the transport's UDP sockets and the code that sends what
// the workers queue. One per TransportManager; unless the configuration selects kPollReactor it
// runs the thread "VIVERE", which sleeps while the manager has no host and otherwise runs passes
// back to back: read every active host's socket until it would block, hand each datagram to the
// worker of its connection, flush the send queues about once every ThreadAwakeTimeout ms (and
// wake the workers, whose timers need the beat), and finish the removal of hosts.
#include <atomic>
#include <cstdint>
#include "Runtime/Jobs/Thread.h"
#include "Runtime/Threads/Semaphore.h"

class TransportManager;
class TransportHost;
class WebSocketHost;
struct TransportPacket;

enum ReactorModel : int32_t
{
    kEventReactor = 0,
    kTimedReactor = 1,
    kPollReactor = 2,
};

// Transport-wide receive counts since the reactor's last wake; the drop percentage travels to the
// peers in every ping. The reactor updates them while the game's thread may reset them (a wake),
// so every field is atomic.
struct ReceiveStatistics
{
    std::atomic<int32_t> received{0};
    std::atomic<int32_t> receivedAtUpdate{0};
    std::atomic<int32_t> dropped{0};
    std::atomic<int32_t> droppedAtUpdate{0};
    std::atomic<int32_t> dropPercent{0};
    std::atomic<uint32_t> lastUpdate{0};
    // Datagrams read into the scratch buffer because no receive buffer could be had.
    std::atomic<int32_t> scratchDrops{0};

    void Reset();
};

class TransportReactor
{
public:
    explicit TransportReactor(TransportManager& manager);
    ~TransportReactor();
    TransportReactor(const TransportReactor&) = delete;
    TransportReactor& operator=(const TransportReactor&) = delete;

    void Start();
    void Stop();
    void Wake();
    void GoIdleIfNothingToDo();
    // One pass on the caller's thread (the poll model's driver).
    void Pass();
    // The web-socket host each pass services; a host whose stop flag is up is let go of by the
    // next pass, which then posts the host's stop semaphore.
    void AttachWebSocketHost(WebSocketHost* host) { m_WebSocket.store(host); }

    // Hands a finished datagram to the host's send queue; false when the host is at its limit.
    bool EnqueueSend(TransportHost& host, TransportPacket* packet);
    // Ends the event reactor's wait early so that queued sends (UDP packets, web-socket records)
    // go out now rather than on its next beat.
    void WakeForSends();
    // Adds a web-socket connection's socket to the event reactor's wait, so that its bytes start
    // a pass at once; a closed socket leaves the wait by itself. No effect in the other models.
    void WatchWebSocket(int descriptor);
    // Whether the receive path should drop a user packet because the receive pool is over its
    // limit (counted).
    bool CountReceiveDrop();

    ReactorModel Model() const { return m_Model; }
    ReceiveStatistics& Statistics() { return m_Statistics; }

private:
    static void* ThreadEntry(void* argument);
    void EventWaitAndRead();
    // The events of one wait of the event model (0 when there is no epoll set).
    int WaitForEvents(double start);
    void TimedWaitAndRead();
    void PollRead();
    void ReadActiveHosts();
    void ReadHost(int32_t slotIndex, TransportHost& host);
    void HandleDatagram(int32_t slotIndex, TransportHost& host, TransportPacket* packet);
    void FlushSends();
    void FinishRemovals();

    TransportManager& m_Manager;
    ReactorModel m_Model;
    std::atomic<bool> m_Active{false};
    Thread m_Thread;
    Semaphore m_Semaphore;
    bool m_Started = false;
    int32_t m_RemainingWait = 10000;
    int m_Epoll = -1;
    // Written when a worker queues a datagram: it ends the event reactor's wait, and a wait that
    // brought no datagram flushes (one with datagrams leaves it standing for the next wait); the
    // flag keeps it to one write per flush.
    int m_SendWake = -1;
    std::atomic<bool> m_SendWakePending{false};
    bool m_BusyPass = false;  // the last wait brought events: the next one looks before it sleeps
    struct epoll_event* m_Events = nullptr;
    double m_PollOrigin = -1.0;
    ReceiveStatistics m_Statistics;
    std::atomic<WebSocketHost*> m_WebSocket{nullptr};
    uint8_t* m_Scratch = nullptr;
};
