#pragma once
// The top object of a network transport instance: its configuration, packet pools, worker
// threads, reactor and table of hosts; every game-facing operation starts here. Instances are
// independent: the scripts' global one and any private one (a cluster node's) each have their
// own reactor and workers.
#include <atomic>
#include <cstdint>
#include <sys/socket.h>
#include "Modules/VIVERE/TimerWheel.h"
#include "Modules/VIVERE/TransportConfig.h"
#include "Modules/VIVERE/TransportPools.h"
#include "Modules/VIVERE/TransportTypes.h"
#include "Runtime/Threads/Mutex.h"

class TransportHost;
class WebSocketHost;
struct TransportConnection;
class TransportReactor;
class WorkerPool;

enum HostState : int32_t
{
    kHostFree = 0,
    kHostActive = 1,
    kHostRemoving = 2,
    kHostFailed = 3,
};

struct WorkerHold
{
    std::atomic<int32_t> hold{0};
    TimerListNode connections;  // the host's connections bound to that worker
};

struct HostSlot
{
    std::atomic<TransportHost*> host{nullptr};
    std::atomic<int32_t> state{kHostFree};
    WorkerHold* workerHolds = nullptr;
    // Incremented each time the slot's host is destroyed: leftovers of a removed host carry the
    // old value and are recognised after the id is reused.
    std::atomic<uint8_t> generation{0};
    std::atomic<int32_t> reactorHold{0};
    std::atomic<int64_t> pollRegistered{0};
};

struct HostTable
{
    HostSlot* slots = nullptr;
    uint8_t capacity = 0;
    std::atomic<uint8_t> used{0};
    uint8_t workerCount = 0;
    std::atomic<int32_t> activeHosts{0};
    Mutex mutex;  // host creation, removal, destruction and connection binding
};

class TransportManager
{
public:
    // A copy of the configuration is kept (absent hooks filled, MaxHosts capped); null means
    // the defaults.
    explicit TransportManager(const GlobalConfig* config = nullptr);
    ~TransportManager();
    TransportManager(const TransportManager&) = delete;
    TransportManager& operator=(const TransportManager&) = delete;

    bool IsStarted() const { return m_Started; }
    const GlobalConfig& Config() const { return m_Config; }

    int32_t AddHost(const HostTopology& topology, const char* ip, int32_t port);
    // The one web-socket host: kWebSocketHostId, or -1 (a second one logs "web socket server has
    // been already existed"). RemoveHost(kWebSocketHostId) removes it.
    int32_t AddWebSocketHost(const HostTopology& topology, const char* ip, int32_t port);
    // Largest web-socket message in either direction: 128 packets.
    uint32_t LargestWebSocketMessage() const { return 128u * m_Config.MaxPacketSize; }
    bool RemoveHost(int32_t hostId);
    bool CheckHost(int32_t hostId, bool refuseWebSocket = true);

    uint16_t Connect(int32_t hostId, const char* address, int32_t port, uint16_t exceptionId, uint8_t* error);
    uint16_t ConnectEndPoint(int32_t hostId, const sockaddr* address, uint32_t length, uint16_t exceptionId, uint8_t* error);
    uint16_t ConnectWithSimulator(int32_t hostId, const char* address, int32_t port, uint16_t exceptionId, uint8_t* error,
                                  const ConnectionSimulatorConfig* simulator);
    // A connection through the relay server at the address and port to the peer registered there
    // under peerRelayId; bytesPerSecond and a bucketSizeFactor both other than 0 set its bandwidth.
    uint16_t ConnectToNetworkPeer(int32_t hostId, const char* relayAddress, int32_t port, uint16_t exceptionId, uint16_t peerRelayId,
                                  uint64_t networkId, uint64_t sourceId, uint16_t nodeId, uint32_t bytesPerSecond, uint8_t* error,
                                  float bucketSizeFactor);
    bool Disconnect(int32_t hostId, uint16_t connectionId, uint8_t* error);
    bool SendQueuedMessages(int32_t hostId, uint16_t connectionId, uint8_t* error);
    bool NotifyConnectionSendable(int32_t hostId, uint16_t connectionId, uint8_t* error);
    // Queues one message (all of it, or nothing with the error set); Send also asks the
    // connection's worker to frame and send the queue at once.
    bool QueueMessageForSending(int32_t hostId, uint16_t connectionId, uint8_t channelId, const void* data, int32_t length, uint8_t* error);
    bool Send(int32_t hostId, uint16_t connectionId, uint8_t channelId, const void* data, int32_t length, uint8_t* error);
    // One message to several connections of a host: stored once, then sent to each.
    bool StartSendMulticast(int32_t hostId, uint8_t channelId, const void* data, int32_t length, uint8_t* error);
    bool SendMulticast(int32_t hostId, uint16_t connectionId, uint8_t* error);
    bool FinishSendMulticast(int32_t hostId, uint8_t* error);

    TransportEventKind Receive(int32_t* hostId, uint16_t* connectionId, uint8_t* channelId, uint8_t* buffer, int32_t bufferSize,
                               int32_t* received, uint8_t* error);
    TransportEventKind ReceiveFromHost(int32_t hostId, uint16_t* connectionId, uint8_t* channelId, uint8_t* buffer, int32_t bufferSize,
                                       int32_t* received, uint8_t* error);
    // LAN discovery: one announcement at a time per manager, sent every interval ms to the
    // broadcast addresses on the port; the listening hosts compare the credentials. The payload
    // is at most MaxPacketSize - 49 bytes. The getters read the announcement the host's last
    // Receive answered.
    bool StartBroadcastDiscovery(int32_t hostId, int32_t port, int32_t key, int32_t version, int32_t subversion, const void* payload,
                                 int32_t length, int32_t interval, uint8_t* error);
    void StopBroadcastDiscovery();
    bool IsBroadcastDiscoveryRunning() const;
    bool SetBroadcastCredentials(int32_t hostId, int32_t key, int32_t version, int32_t subversion, uint8_t* error);
    bool GetBroadcastConnectionInfo(int32_t hostId, char* address, uint32_t addressSize, int32_t* port, uint8_t* error);
    int32_t GetBroadcastConnectionMessage(int32_t hostId, uint8_t* buffer, int32_t bufferSize, int32_t* received, uint8_t* error);
    // The reactor's step: sends the announcement when due, completes a stop.
    void BroadcastStep();

    // A UDP host's registration with a relay server, kept alive by the reactor; the outcome
    // comes back through ReceiveRelayEventFromHost (kConnect registered, kDisconnect ended).
    // Only packets from that server's address and port change the registration.
    bool ConnectAsNetworkHost(int32_t hostId, const char* relayAddress, int32_t port, uint64_t networkId, uint64_t sourceId, uint16_t nodeId,
                              uint8_t* error);
    bool DisconnectNetworkHost(int32_t hostId, uint8_t* error);
    TransportEventKind ReceiveRelayEventFromHost(int32_t hostId, uint8_t* error);
    // The reactor's relay step over every active host.
    void RelaySteps();

    // One reactor pass on the caller's thread, for kPollReactor (other models log the misuse).
    void Poll();

    // Queries of the transport, a host and a connection.
    // The five outgoing counters of the transport, of a host and of a connection.
    uint32_t GetOutgoingCount(OutgoingCounter counter) const { return m_Counters.Read(counter); }
    uint32_t GetOutgoingCountForHost(int32_t hostId, OutgoingCounter counter, uint8_t* error);
    uint32_t GetOutgoingCountForConnection(int32_t hostId, uint16_t connectionId, OutgoingCounter counter, uint8_t* error);
    int32_t GetIncomingPacketCountForAllHosts();
    int32_t GetIncomingPacketDropCountForAllHosts();
    uint32_t GetNetworkTimestamp() const;
    int32_t GetIncomingMessageQueueSize(int32_t hostId, uint8_t* error);
    // The host's outgoing message records in use, and the messages waiting in one connection's queue.
    int32_t GetOutgoingMessageQueueSize(int32_t hostId, uint8_t* error);
    int32_t GetOutgoingMessageQueueSizeForConnection(int32_t hostId, uint16_t connectionId, uint8_t* error);
    // Reliable messages waiting for their acknowledgement.
    uint32_t GetAckBufferCount(int32_t hostId, uint16_t connectionId, uint8_t* error);
    uint32_t GetCurrentRtt(int32_t hostId, uint16_t connectionId, uint8_t* error);
    uint32_t GetIncomingPacketLossCount(int32_t hostId, uint16_t connectionId, uint8_t* error);
    uint32_t GetIncomingPacketCount(int32_t hostId, uint16_t connectionId, uint8_t* error);
    uint32_t GetOutgoingPacketNetworkLossPercent(int32_t hostId, uint16_t connectionId, uint8_t* error);
    uint32_t GetOutgoingPacketOverflowLossPercent(int32_t hostId, uint16_t connectionId, uint8_t* error);
    uint32_t GetMaxAllowedBandwidth(int32_t hostId, uint16_t connectionId, uint8_t* error);
    uint32_t GetRemoteDelayTimeMS(int32_t hostId, uint16_t connectionId, uint32_t remoteTime, uint8_t* error);
    // The peer address as text and its port; with the last two, also the connection's relay
    // network id and the peer's relay id.
    bool GetConnectionInfo(int32_t hostId, uint16_t connectionId, char* address, uint32_t addressSize, int32_t* port, uint8_t* error,
                           uint64_t* networkId = nullptr, uint16_t* peerRelayId = nullptr);
    // The peer's raw socket address into a buffer of at least 128 bytes (kBufferTooSmall below).
    bool GetConnectionAddress(int32_t hostId, uint16_t connectionId, void* buffer, uint32_t bufferSize, uint32_t* length, uint8_t* error);

    // Tests and tools only: loss and delay in front of one existing connection, both directions.
    // The player's ConnectWithSimulator stays refused.
    bool AttachSimulatorForTesting(int32_t hostId, uint16_t connectionId, const ConnectionSimulatorConfig& settings);

    // Used by hosts, workers and the reactor.
    TransportEvent* AllocateWorkerEvent();
    void FreeWorkerEvent(TransportEvent* event);
    TransportHost* ActiveHost(int32_t hostId);
    // The host a worker may still touch: active, or removing before its workers have let go.
    TransportHost* HostForWorker(int32_t hostId, uint8_t generation);
    uint8_t Generation(int32_t hostId) const;
    void SetHostFailed(int32_t hostId);
    void ReleaseReactorHold(int32_t hostId);
    void ReleaseWorkerHold(int32_t hostId, uint8_t workerIndex);
    void CountSentPacket(TransportHost& host, TransportConnection* connection, uint32_t length, uint32_t ipOverhead);
    // A message placed in a packet: its payload bytes, and one message when it is whole or the
    // last fragment of one.
    void CountSentMessage(TransportHost& host, TransportConnection& connection, uint32_t payloadBytes, bool whole);
    bool HasHosts() const { return m_Hosts.activeHosts.load() > 0 || m_WebSocketHost.load() != nullptr; }

    HostTable& Hosts() { return m_Hosts; }
    TransportPools& Pools() { return m_Pools; }
    WorkerPool& Workers() { return *m_Workers; }
    TransportReactor& Reactor() { return *m_Reactor; }

private:
    int32_t AllocateHostSlot();
    bool RemoveWebSocketHost();
    TransportEvent* CurrentAnnouncement(int32_t hostId, uint8_t* error);
    void DestroyHostIfReleased(int32_t hostId);
    void TearDownHost(TransportHost* host);
    // The connection of a connection query (error 1 or 2 and null when refused).
    TransportConnection* QueryConnection(int32_t hostId, uint16_t connectionId, uint8_t* error);

    bool m_Started = false;
    GlobalConfig m_Config;
    TransportPools m_Pools;
    HostTable m_Hosts;
    WorkerPool* m_Workers = nullptr;
    TransportReactor* m_Reactor = nullptr;
    std::atomic<WebSocketHost*> m_WebSocketHost{nullptr};
    std::atomic<BroadcastDiscovery*> m_Broadcast{nullptr};
    int32_t m_ReceiveCursor = 0;
    OutgoingCounters m_Counters;
    uint32_t m_BroadcastAddresses[16] = {};
    int32_t m_BroadcastAddressCount = 16;
};
