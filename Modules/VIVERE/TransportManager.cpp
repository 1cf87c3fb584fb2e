#include "Modules/VIVERE/TransportManager.h"
#include <cstring>
#include "Modules/NetworkSockets/BroadcastAddresses.h"
#include "Modules/NetworkSockets/SocketAddress.h"
#include "Modules/VIVERE/NetworkSimulator.h"
#include "Modules/VIVERE/TransportHost.h"
#include "Modules/VIVERE/TransportReactor.h"
#include "Modules/VIVERE/TransportWorkers.h"
#include "Modules/VIVERE/WebSocket/WebSocketHost.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Memory/ThreadsafeLinearAllocator.h"

namespace
{
// Packet sizes above MaxPacketSize are lowered to it: no datagram longer than that is ever read,
// so a host must not send one.
void LowerPacketSizes(HostTopology& topology, uint16_t maxPacketSize)
{
    if (topology.defaultConfig.PacketSize > maxPacketSize)
    {
        WarningStringFormat("Topology default config PacketSize {%d} is greater than global config MaxPacketSize {%d} and will be decreased to {%d}",
                            int(topology.defaultConfig.PacketSize), int(maxPacketSize), int(maxPacketSize));
        topology.defaultConfig.PacketSize = maxPacketSize;
    }
    for (uint32_t i = 0; i < topology.specialConfigs.size(); ++i)
    {
        ConnectionConfig& special = topology.specialConfigs[i];
        if (special.PacketSize <= maxPacketSize)
            continue;
        WarningStringFormat("Topology exception config {%d} PacketSize {%d} is greater than global config MaxPacketSize {%d} and will be decreased to {%d}",
                            int(i), int(special.PacketSize), int(maxPacketSize), int(maxPacketSize));
        special.PacketSize = maxPacketSize;
    }
}
}

TransportManager::TransportManager(const GlobalConfig* config)
    : m_Config(CopyGlobalConfig(config != nullptr ? *config : GlobalConfig()))
{
    SetUpPools(m_Pools, m_Config);
    m_Hosts.capacity = uint8_t(m_Config.MaxHosts);
    m_Hosts.workerCount = m_Config.ThreadPoolSize;
    m_Hosts.slots = static_cast<HostSlot*>(AllocateMemory(sizeof(HostSlot) * (m_Hosts.capacity != 0 ? m_Hosts.capacity : 1), 16, kMemVivere,
                                                          kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__));
    if (m_Hosts.slots == nullptr)
        m_Hosts.capacity = 0;
    for (uint32_t i = 0; i < m_Hosts.capacity; ++i)
    {
        HostSlot* slot = new (&m_Hosts.slots[i]) HostSlot();
        slot->workerHolds = static_cast<WorkerHold*>(TOVAN_MALLOC_ALIGNED(kMemVivere, sizeof(WorkerHold) * (m_Hosts.workerCount + 1u), 16));
        for (uint32_t w = 0; w < m_Hosts.workerCount; ++w)
        {
            WorkerHold* hold = new (&slot->workerHolds[w]) WorkerHold();
            hold->connections.next = hold->connections.prev = &hold->connections;
        }
    }
    m_Workers = TOVAN_NEW(WorkerPool, kMemVivere)(*this);
    m_Reactor = TOVAN_NEW(TransportReactor, kMemVivere)(*this);
    m_Started = true;
    std::atomic_thread_fence(std::memory_order_seq_cst);
    if (m_Reactor->Model() != kPollReactor)
        m_Reactor->Start();
    m_Workers->Start();
    m_BroadcastAddressCount = ListAnnouncementAddresses(m_BroadcastAddresses, 16);
}

TransportManager::~TransportManager()
{
    if (m_Reactor->Model() != kPollReactor)
        m_Reactor->Stop();
    m_Workers->Stop();
    const uint8_t used = m_Hosts.used.load();
    for (uint8_t i = 0; i < used; ++i)
        if (TransportHost* host = m_Hosts.slots[i].host.load())
            host->DropAllEvents();
    TOVAN_DELETE(m_Reactor, kMemVivere);
    TOVAN_DELETE(m_Workers, kMemVivere);
    if (BroadcastDiscovery* discovery = m_Broadcast.exchange(nullptr))
    {
        ReleaseBroadcastDiscovery(*discovery);
        TOVAN_DELETE(discovery, kMemVivere);
    }
    // The reactor is gone, so nothing services the web-socket host any more.
    if (WebSocketHost* webSocket = m_WebSocketHost.exchange(nullptr))
        TOVAN_DELETE(webSocket, kMemVivere);
    m_Reactor = nullptr;
    m_Workers = nullptr;
    {
        Mutex::AutoLock lock(m_Hosts.mutex);
        for (uint32_t i = 0; i < m_Hosts.capacity; ++i)
        {
            HostSlot& slot = m_Hosts.slots[i];
            if (TransportHost* host = slot.host.load())
                TearDownHost(host);
            slot.host.store(nullptr);
            slot.pollRegistered.store(0);
            TOVAN_FREE(kMemVivere, slot.workerHolds);
            slot.~HostSlot();
        }
    }
    TOVAN_FREE(kMemVivere, m_Hosts.slots);
    m_Hosts.slots = nullptr;
    m_Started = false;
    TearDownPools(m_Pools);
}

void TransportManager::TearDownHost(TransportHost* host)
{
    TOVAN_DELETE(host, kMemVivere);
}

TransportEvent* TransportManager::AllocateWorkerEvent()
{
    void* memory = m_Pools.workerEvents->Allocate(sizeof(TransportEvent), kWorkerEventAlignment);
    if (memory == nullptr)
        return nullptr;
    TransportEvent* event = static_cast<TransportEvent*>(memory);
    memset(event, 0, sizeof(TransportEvent));
    event->origin = 1;
    return event;
}

void TransportManager::FreeWorkerEvent(TransportEvent* event)
{
    if (event != nullptr)
        m_Pools.workerEvents->Deallocate(event);
}

int32_t TransportManager::AllocateHostSlot()
{
    Mutex::AutoLock lock(m_Hosts.mutex);
    int32_t index = -1;
    const uint8_t used = m_Hosts.used.load();
    for (uint8_t i = 0; i < used && index == -1; ++i)
        if (m_Hosts.slots[i].state.load() == kHostFree)
            index = i;
    if (index == -1 && used < m_Hosts.capacity)
    {
        index = used;
        m_Hosts.used.store(uint8_t(used + 1));
    }
    if (index == -1)
        return -1;
    HostSlot& slot = m_Hosts.slots[index];
    int32_t expected = 0;
    slot.reactorHold.compare_exchange_strong(expected, 1);
    for (uint32_t w = 0; w < m_Hosts.workerCount; ++w)
    {
        expected = 0;
        slot.workerHolds[w].hold.compare_exchange_strong(expected, 1);
    }
    m_Hosts.activeHosts.fetch_add(1);
    return index;
}

int32_t TransportManager::AddHost(const HostTopology& source, const char* ip, int32_t port)
{
    Mutex::AutoLock lock(m_Hosts.mutex);
    if (uint32_t(source.DefaultConnectionCount) + source.specialConfigs.size() == 0)
    {
        ErrorString("maximum hosts connections cannot be 0");
        return -1;
    }
    if (m_Hosts.activeHosts.load() >= int32_t(m_Hosts.capacity))
    {
        ErrorStringFormat("maximum hosts cannot exceed {%d}", int(m_Hosts.capacity));
        return -1;
    }
    HostTopology topology = CopyHostTopology(source);
    LowerPacketSizes(topology, m_Config.MaxPacketSize);
    if (port < 0 || port > 65535)
    {
        ErrorStringFormat("Cannot open socket on ip {%s} and port {%d}; check please your network, most probably port has been already occupied",
                          ip != nullptr ? ip : "*", int(port));
        return -1;
    }
    TransportHost* host = TOVAN_NEW(TransportHost, kMemVivere)(*this, topology, m_Pools);
    if (!host->Open(ip, uint16_t(port)))
    {
        TearDownHost(host);
        return -1;
    }
    const int32_t id = AllocateHostSlot();
    if (id == -1)
    {
        TearDownHost(host);
        ErrorStringFormat("maximum hosts {%d} has been already reached", int(m_Hosts.capacity));
        return -1;
    }
    host->hostId = id;
    for (uint16_t i = 0; i < host->slotCount; ++i)
    {
        host->connections[i].hostId = id;
        host->connections[i].timers.hostId = id;
    }
    HostSlot& slot = m_Hosts.slots[id];
    slot.pollRegistered.store(0);
    slot.host.store(host);
    std::atomic_thread_fence(std::memory_order_seq_cst);
    slot.state.store(kHostActive);
    m_Reactor->Wake();
    return id;
}

int32_t TransportManager::AddWebSocketHost(const HostTopology& topology, const char* ip, int32_t port)
{
    Mutex::AutoLock lock(m_Hosts.mutex);
    if (m_WebSocketHost.load() != nullptr)
    {
        ErrorString("web socket server has been already existed");
        return -1;
    }
    if (topology.DefaultConnectionCount == 0 || port < 0 || port > 65535)
    {
        ErrorString("Cannot initialize web socket server");
        return -1;
    }
    HostTopology copy = CopyHostTopology(topology);
    LowerPacketSizes(copy, m_Config.MaxPacketSize);
    WebSocketHost* host = TOVAN_NEW(WebSocketHost, kMemVivere)(copy, *m_Pools.webSocketFrames, LargestWebSocketMessage());
    host->SetReactor(m_Reactor);
    if (!host->Start(ip, port))
    {
        TOVAN_DELETE(host, kMemVivere);
        ErrorString("Cannot initialize web socket server");
        return -1;
    }
    std::atomic_thread_fence(std::memory_order_seq_cst);
    m_WebSocketHost.store(host);
    m_Reactor->AttachWebSocketHost(host);
    m_Reactor->Wake();
    return kWebSocketHostId;
}

bool TransportManager::RemoveWebSocketHost()
{
    WebSocketHost* host = m_WebSocketHost.load();
    if (host == nullptr)
        return true;
    // The reactor thread lets go of the host in its next pass, before the mutex is taken here (that
    // pass may need it). Without a reactor thread passes run on this thread: none is running.
    if (m_Reactor->Model() == kPollReactor)
        m_Reactor->AttachWebSocketHost(nullptr);
    else
        host->WsStopAndWait();
    Mutex::AutoLock lock(m_Hosts.mutex);
    m_WebSocketHost.store(nullptr);
    TOVAN_DELETE(host, kMemVivere);
    m_Reactor->GoIdleIfNothingToDo();
    return true;
}

bool TransportManager::RemoveHost(int32_t hostId)
{
    if (hostId == kWebSocketHostId)
        return RemoveWebSocketHost();
    Mutex::AutoLock lock(m_Hosts.mutex);
    if (hostId >= 0 && hostId < int32_t(m_Hosts.used.load()))
    {
        HostSlot& slot = m_Hosts.slots[hostId];
        const int32_t state = slot.state.load();
        if (state == kHostActive || state == kHostFailed)
        {
            slot.state.store(kHostRemoving);
            m_Workers->PostRemoveHost(hostId, slot.generation.load());
            return true;
        }
    }
    ErrorStringFormat("host id {%d} out of bound or host has been already removed", int(hostId));
    return false;
}

void TransportManager::ReleaseReactorHold(int32_t hostId)
{
    int32_t expected = 1;
    if (m_Hosts.slots[hostId].reactorHold.compare_exchange_strong(expected, 0))
        DestroyHostIfReleased(hostId);
}

void TransportManager::ReleaseWorkerHold(int32_t hostId, uint8_t workerIndex)
{
    int32_t expected = 1;
    if (m_Hosts.slots[hostId].workerHolds[workerIndex].hold.compare_exchange_strong(expected, 0))
        DestroyHostIfReleased(hostId);
}

void TransportManager::DestroyHostIfReleased(int32_t hostId)
{
    Mutex::AutoLock lock(m_Hosts.mutex);
    HostSlot& slot = m_Hosts.slots[hostId];
    if (slot.reactorHold.load() == 1)
        return;
    for (uint32_t w = 0; w < m_Hosts.workerCount; ++w)
        if (slot.workerHolds[w].hold.load() == 1)
            return;
    if (slot.state.load() == kHostFree)
        return;
    if (TransportHost* host = slot.host.load())
        TearDownHost(host);
    slot.host.store(nullptr);
    slot.generation.fetch_add(1);
    slot.pollRegistered.store(0);
    std::atomic_thread_fence(std::memory_order_seq_cst);
    m_Hosts.activeHosts.fetch_sub(1);
    slot.state.store(kHostFree);
    m_Reactor->GoIdleIfNothingToDo();
}

void TransportManager::SetHostFailed(int32_t hostId)
{
    Mutex::AutoLock lock(m_Hosts.mutex);
    HostSlot& slot = m_Hosts.slots[hostId];
    TransportHost* host = slot.host.load();
    if (slot.state.load() == kHostRemoving && host != nullptr && host->IsOpen())
        return;
    slot.pollRegistered.store(0);
    if (slot.state.load() == kHostActive)
        slot.state.store(kHostFailed);
}

bool TransportManager::CheckHost(int32_t hostId, bool refuseWebSocket)
{
    if (hostId == kWebSocketHostId)
    {
        if (m_WebSocketHost.load() == nullptr)
        {
            ErrorString("web socket host doesn't exist");
            return false;
        }
        if (refuseWebSocket)
        {
            ErrorString("the function called has not been supported for web sockets communication");
            return false;
        }
        return true;
    }
    const uint8_t used = m_Hosts.used.load();
    if (uint32_t(hostId) >= used)
    {
        ErrorStringFormat("host id out of bound id {%d} max id should be greater 0 and less than {%d}", int(hostId), int(used));
        return false;
    }
    const int32_t state = m_Hosts.slots[hostId].state.load();
    if (state == kHostActive)
        return true;
    if (state == kHostFailed)
    {
        ErrorStringFormat("host id {%d} invoked wrong io operation and will be deleted", int(hostId));
        RemoveHost(hostId);
        return false;
    }
    ErrorStringFormat("host id {%d} has been already deleted", int(hostId));
    return false;
}

TransportHost* TransportManager::ActiveHost(int32_t hostId)
{
    if (hostId < 0 || hostId >= int32_t(m_Hosts.used.load()))
        return nullptr;
    HostSlot& slot = m_Hosts.slots[hostId];
    return slot.state.load() == kHostActive ? slot.host.load() : nullptr;
}

TransportHost* TransportManager::HostForWorker(int32_t hostId, uint8_t generation)
{
    TransportHost* host = ActiveHost(hostId);
    return host != nullptr && m_Hosts.slots[hostId].generation.load() == generation ? host : nullptr;
}

uint8_t TransportManager::Generation(int32_t hostId) const
{
    if (hostId < 0 || hostId >= int32_t(m_Hosts.capacity))
        return 0;
    return m_Hosts.slots[hostId].generation.load();
}

void TransportManager::CountSentPacket(TransportHost& host, TransportConnection* connection, uint32_t length, uint32_t ipOverhead)
{
    m_Counters.CountPacket(length, ipOverhead);
    host.counters.CountPacket(length, ipOverhead);
    if (connection != nullptr)
        connection->counters.CountPacket(length, ipOverhead);
}

bool TransportManager::AttachSimulatorForTesting(int32_t hostId, uint16_t connectionId, const ConnectionSimulatorConfig& settings)
{
    TransportHost* host = ActiveHost(hostId);
    if (host == nullptr || connectionId == 0 || connectionId >= host->slotCount)
        return false;
    SimulatorState* state = static_cast<SimulatorState*>(TOVAN_MALLOC_ALIGNED(kMemVivere, sizeof(SimulatorState), 16));
    *state = SimulatorState{settings.OutgoingMinDelay, settings.OutgoingMeanDelay, settings.IncomingMinDelay, settings.IncomingMeanDelay,
                            settings.LossPercent, 0, 0};
    TOVAN_FREE(kMemVivere, host->connections[connectionId].simulator.exchange(state, std::memory_order_acq_rel));
    return true;
}

void TransportManager::CountSentMessage(TransportHost& host, TransportConnection& connection, uint32_t payloadBytes, bool whole)
{
    for (OutgoingCounters* counters : {&m_Counters, &host.counters, &connection.counters})
    {
        counters->userBytes.fetch_add(payloadBytes, std::memory_order_relaxed);
        if (whole)
            counters->messages.fetch_add(1, std::memory_order_relaxed);
    }
}

uint16_t TransportManager::Connect(int32_t hostId, const char* address, int32_t port, uint16_t exceptionId, uint8_t* error)
{
    if (!CheckHost(hostId, false))
    {
        *error = kBadHost;
        return 0;
    }
    if (hostId == kWebSocketHostId)
    {
        if (exceptionId != 0)
        {
            ErrorString("Web socket doesn't support exception connections");
            *error = kBadConnection;
            return 0;
        }
        return m_WebSocketHost.load()->WsConnect(address, port, error);
    }
    return m_Hosts.slots[hostId].host.load()->ConnectByName(address, port, exceptionId, error);
}

uint16_t TransportManager::ConnectToNetworkPeer(int32_t hostId, const char* relayAddress, int32_t port, uint16_t exceptionId,
                                                uint16_t peerRelayId, uint64_t networkId, uint64_t sourceId, uint16_t nodeId,
                                                uint32_t bytesPerSecond, uint8_t* error, float bucketSizeFactor)
{
    if (!CheckHost(hostId))
    {
        *error = kBadHost;
        return 0;
    }
    return m_Hosts.slots[hostId].host.load()->ConnectToNetworkPeer(relayAddress, port, exceptionId, peerRelayId, networkId, sourceId, nodeId,
                                                                   bytesPerSecond, bucketSizeFactor, error);
}

uint16_t TransportManager::ConnectEndPoint(int32_t hostId, const sockaddr* address, uint32_t length, uint16_t exceptionId, uint8_t* error)
{
    if (!CheckHost(hostId))
    {
        *error = kBadHost;
        return 0;
    }
    if (address == nullptr || length < sizeof(sa_family_t) || (address->sa_family != AF_INET && address->sa_family != AF_INET6))
    {
        WarningString("Invalid sockaddr object");
        *error = kBadRequest;
        return 0;
    }
    return m_Hosts.slots[hostId].host.load()->ConnectByAddress(address, length, exceptionId, error);
}

uint16_t TransportManager::ConnectWithSimulator(int32_t, const char*, int32_t, uint16_t, uint8_t*, const ConnectionSimulatorConfig*)
{
    ErrorString("network simulation allowed only for editor or developer build or in debug mode only");
    return 0;
}

bool TransportManager::Disconnect(int32_t hostId, uint16_t connectionId, uint8_t* error)
{
    if (hostId == kWebSocketHostId && m_WebSocketHost.load() != nullptr)
        return m_WebSocketHost.load()->WsDisconnect(connectionId, error);
    if (!CheckHost(hostId))
    {
        *error = kBadHost;
        return false;
    }
    return m_Hosts.slots[hostId].host.load()->Disconnect(connectionId, error);
}

bool TransportManager::SendQueuedMessages(int32_t hostId, uint16_t connectionId, uint8_t* error)
{
    if (!CheckHost(hostId))
    {
        *error = kBadHost;
        return false;
    }
    return m_Hosts.slots[hostId].host.load()->SendQueuedMessages(connectionId, error);
}

bool TransportManager::NotifyConnectionSendable(int32_t hostId, uint16_t connectionId, uint8_t* error)
{
    if (!CheckHost(hostId))
    {
        *error = kBadHost;
        return false;
    }
    return m_Hosts.slots[hostId].host.load()->NotifyConnectionSendable(connectionId, error);
}

TransportEventKind TransportManager::Receive(int32_t* hostId, uint16_t* connectionId, uint8_t* channelId, uint8_t* buffer, int32_t bufferSize,
                                             int32_t* received, uint8_t* error)
{
    *error = kTransportOk;
    if (WebSocketHost* webSocket = m_WebSocketHost.load())
    {
        const TransportEventKind kind = webSocket->WsReceive(connectionId, channelId, buffer, bufferSize, received, error);
        if (kind != TransportEventKind::kNothing)
        {
            *hostId = kWebSocketHostId;
            return kind;
        }
    }
    const int32_t used = m_Hosts.used.load();
    if (m_ReceiveCursor >= used)
        m_ReceiveCursor = 0;
    const uint16_t size = uint16_t(bufferSize < 0 ? 0 : bufferSize > 65535 ? 65535 : bufferSize);
    for (int32_t i = 0; i < used; ++i)
    {
        const int32_t index = (i + m_ReceiveCursor) % used;
        TransportHost* host = ActiveHost(index);
        if (host == nullptr)
            continue;
        const TransportEventKind kind = host->ReceiveEvent(connectionId, channelId, buffer, size, received, error);
        if (kind == TransportEventKind::kNothing)
            continue;
        *hostId = index;
        m_ReceiveCursor = index + 1 == used ? 0 : index + 1;
        return kind;
    }
    return TransportEventKind::kNothing;
}

TransportEventKind TransportManager::ReceiveFromHost(int32_t hostId, uint16_t* connectionId, uint8_t* channelId, uint8_t* buffer,
                                                     int32_t bufferSize, int32_t* received, uint8_t* error)
{
    *error = kTransportOk;
    if (hostId == kWebSocketHostId && m_WebSocketHost.load() != nullptr)
        return m_WebSocketHost.load()->WsReceive(connectionId, channelId, buffer, bufferSize, received, error);
    if (!CheckHost(hostId))
    {
        *error = kBadHost;
        return TransportEventKind::kNothing;
    }
    const uint16_t size = uint16_t(bufferSize < 0 ? 0 : bufferSize > 65535 ? 65535 : bufferSize);
    return m_Hosts.slots[hostId].host.load()->ReceiveEvent(connectionId, channelId, buffer, size, received, error);
}

void TransportManager::Poll()
{
    // A pass next to the reactor thread's own would share its epoll buffer, statistics and send
    // queues with it: with a reactor thread the call only reports the misuse.
    if (m_Reactor->Model() != kPollReactor)
    {
        ErrorString("This function should be called with kPollReactor model only");
        return;
    }
    m_Reactor->Pass();
}

int32_t TransportManager::GetIncomingPacketCountForAllHosts()
{
    return m_Reactor->Statistics().received.load();
}

int32_t TransportManager::GetIncomingPacketDropCountForAllHosts()
{
    return m_Reactor->Statistics().dropped.load();
}

uint32_t TransportManager::GetNetworkTimestamp() const
{
    return GetTimeMs();
}

int32_t TransportManager::GetIncomingMessageQueueSize(int32_t hostId, uint8_t* error)
{
    if (!CheckHost(hostId))
    {
        *error = kBadHost;
        return 0;
    }
    return m_Hosts.slots[hostId].host.load()->incomingEvents.count.load();
}

uint32_t TransportManager::GetOutgoingCountForHost(int32_t hostId, OutgoingCounter counter, uint8_t* error)
{
    if (!CheckHost(hostId))
    {
        *error = kBadHost;
        return 0;
    }
    return m_Hosts.slots[hostId].host.load()->counters.Read(counter);
}

int32_t TransportManager::GetOutgoingMessageQueueSize(int32_t hostId, uint8_t* error)
{
    if (!CheckHost(hostId))
    {
        *error = kBadHost;
        return 0;
    }
    return m_Hosts.slots[hostId].host.load()->sentEvents.inUse.load();
}

int32_t TransportManager::GetOutgoingMessageQueueSizeForConnection(int32_t hostId, uint16_t connectionId, uint8_t* error)
{
    TransportConnection* connection = QueryConnection(hostId, connectionId, error);
    return connection != nullptr ? m_Hosts.slots[hostId].host.load()->sendQueues[connection->id].messages.count.load() : 0;
}

TransportConnection* TransportManager::QueryConnection(int32_t hostId, uint16_t connectionId, uint8_t* error)
{
    if (!CheckHost(hostId))
    {
        *error = kBadHost;
        return nullptr;
    }
    TransportConnection* connection = m_Hosts.slots[hostId].host.load()->ConnectedConnection(connectionId);
    *error = connection != nullptr ? kTransportOk : kBadConnection;
    return connection;
}

uint32_t TransportManager::GetOutgoingCountForConnection(int32_t hostId, uint16_t connectionId, OutgoingCounter counter, uint8_t* error)
{
    TransportConnection* connection = QueryConnection(hostId, connectionId, error);
    return connection != nullptr ? connection->counters.Read(counter) : 0;
}

uint32_t TransportManager::GetAckBufferCount(int32_t hostId, uint16_t connectionId, uint8_t* error)
{
    TransportConnection* connection = QueryConnection(hostId, connectionId, error);
    if (connection == nullptr)
        return 0;
    if (!connection->config->HasReliableChannel || !connection->hasAckWindows)
    {
        ErrorString("This connection has not got reliable channels");
        *error = kBadRequest;
        return 0;
    }
    return connection->ackBufferCount.load(std::memory_order_relaxed);
}

uint32_t TransportManager::GetCurrentRtt(int32_t hostId, uint16_t connectionId, uint8_t* error)
{
    TransportConnection* connection = QueryConnection(hostId, connectionId, error);
    return connection != nullptr ? connection->rtt.load(std::memory_order_relaxed) : 0;
}

uint32_t TransportManager::GetIncomingPacketLossCount(int32_t hostId, uint16_t connectionId, uint8_t* error)
{
    TransportConnection* connection = QueryConnection(hostId, connectionId, error);
    return connection != nullptr ? connection->lost.load(std::memory_order_relaxed) : 0;
}

uint32_t TransportManager::GetIncomingPacketCount(int32_t hostId, uint16_t connectionId, uint8_t* error)
{
    TransportConnection* connection = QueryConnection(hostId, connectionId, error);
    return connection != nullptr ? connection->expected.load(std::memory_order_relaxed) : 0;
}

uint32_t TransportManager::GetOutgoingPacketNetworkLossPercent(int32_t hostId, uint16_t connectionId, uint8_t* error)
{
    TransportConnection* connection = QueryConnection(hostId, connectionId, error);
    return connection != nullptr ? connection->peerLossPercent.load(std::memory_order_relaxed) : 0;
}

uint32_t TransportManager::GetOutgoingPacketOverflowLossPercent(int32_t hostId, uint16_t connectionId, uint8_t* error)
{
    TransportConnection* connection = QueryConnection(hostId, connectionId, error);
    return connection != nullptr ? connection->peerOverflowPercent.load(std::memory_order_relaxed) : 0;
}

uint32_t TransportManager::GetMaxAllowedBandwidth(int32_t hostId, uint16_t connectionId, uint8_t* error)
{
    TransportConnection* connection = QueryConnection(hostId, connectionId, error);
    return connection != nullptr ? connection->allowedRate.load(std::memory_order_relaxed) : 0;
}

uint32_t TransportManager::GetRemoteDelayTimeMS(int32_t hostId, uint16_t connectionId, uint32_t remoteTime, uint8_t* error)
{
    TransportConnection* connection = QueryConnection(hostId, connectionId, error);
    if (connection == nullptr)
        return 0;
    if (connection->smallestRtt.load(std::memory_order_relaxed) == -1)
    {
        *error = kBadRequest;
        return 0;
    }
    const uint32_t now = GetTimeMs();
    const uint32_t offset = connection->remoteDelay.load(std::memory_order_relaxed);
    return IsNewer32(now, remoteTime + offset) ? now - remoteTime - offset : 0;
}

bool TransportManager::GetConnectionInfo(int32_t hostId, uint16_t connectionId, char* address, uint32_t addressSize, int32_t* port,
                                         uint8_t* error, uint64_t* networkId, uint16_t* peerRelayId)
{
    if (hostId == kWebSocketHostId)
    {
        *error = kBadRequest;
        return false;
    }
    TransportConnection* connection = QueryConnection(hostId, connectionId, error);
    if (connection == nullptr)
        return false;
    int peerPort = -1;
    GetNumericHostAndPort(reinterpret_cast<const sockaddr*>(&connection->peerAddress), int(connection->peerAddressLength), address,
                          addressSize, &peerPort);
    *port = peerPort;
    if (networkId != nullptr)
        *networkId = connection->relay.networkId;
    if (peerRelayId != nullptr)
        *peerRelayId = connection->relay.peerRelayId;
    return true;
}

bool TransportManager::GetConnectionAddress(int32_t hostId, uint16_t connectionId, void* buffer, uint32_t bufferSize, uint32_t* length,
                                            uint8_t* error)
{
    TransportConnection* connection = QueryConnection(hostId, connectionId, error);
    if (connection == nullptr)
        return false;
    if (bufferSize < 128)
    {
        *error = kBufferTooSmall;
        return false;
    }
    memcpy(buffer, &connection->peerAddress, 128);
    *length = connection->peerAddressLength;
    return true;
}
