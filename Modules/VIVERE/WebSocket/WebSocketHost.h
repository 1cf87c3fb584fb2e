#pragma once
// The transport's one web-socket host (host id kWebSocketHostId): a listening server and a client
// side on libwebsockets, both speaking the protocol "vodivozud". A message is one binary
// web-socket message: its first byte is the channel, the rest the game's data; a message whose
// first byte is 0xFF is a keep-alive and never reaches the game.
//
// Threads: the game thread calls WsConnect, WsDisconnect, WsSend and WsReceive; the reactor
// thread calls WsService, inside which libwebsockets runs the protocol callback. They meet in two
// single-consumer queues (records the game posts, events the reactor posts), the pools' atomic
// in-use counts, the stop handshake, and the free-id ring with the slot states, which one mutex
// guards. Everything libwebsockets owns is touched only on the reactor thread, so a client
// connect is queued like a send and opened by the next service step.
#include <atomic>
#include <cstdint>
#include "Modules/VIVERE/TimerWheel.h"
#include "Modules/VIVERE/TransportConfig.h"
#include "Modules/VIVERE/TransportTypes.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Threads/Semaphore.h"

struct lws;
struct lws_context;
struct lws_protocols;
class ThreadsafeLinearAllocator;
class TransportReactor;
class WebSocketHost;

enum WebSocketSlotState : int32_t
{
    kWsSlotFree = 1,
    kWsSlotConnecting = 4,   // a client connection waits for the server
    kWsSlotOpened = 8,       // a connect event waits for the game
    kWsSlotConnected = 12,
    kWsSlotClosing = 2,      // the game (or the silence check) asked to close
    kWsSlotClosed = 3,       // a disconnect event waits for the game
};

enum WebSocketRecordKind : uint8_t
{
    kWsRecordData = 0,
    kWsRecordConnectEvent = 1,
    kWsRecordDisconnectEvent = 2,
    kWsRecordClose = 3,       // outgoing: close the connection
    kWsRecordOpen = 4,        // outgoing: open the client connection of the slot
};

struct WebSocketRecord
{
    uint8_t* buffer = nullptr;   // from the web-socket allocator; null for records without data
    uint8_t* payload = nullptr;
    uint32_t length = 0;         // payload bytes (a message may exceed 65535 bytes)
    uint16_t connectionId = 0;
    uint8_t channel = 0;
    WebSocketRecordKind kind = kWsRecordData;
    WebSocketRecord* next = nullptr;  // the slot's send list (reactor only)
};

struct WebSocketSlot
{
    WebSocketTimerRecord timer;
    lws* connection = nullptr;
    std::atomic<int32_t> state{kWsSlotFree};
    uint16_t id = 0;
    bool keepAlivePending = false;
    uint16_t closeStatus = 0;            // the status the writable callback closes with
    WebSocketRecord* sendHead = nullptr;  // reactor only
    WebSocketRecord* sendTail = nullptr;
    dynamic_array<uint8_t> assembly;      // a message arriving in pieces (reactor only)
    char peerAddress[256] = {};           // a client slot's server, for the service step
    int32_t peerPort = 0;
};

// The records of one direction: the queue that carries them to the other thread, the spare
// records coming back, and the in-use count against the limit (0: none). Each of the two queues
// has a single taker: the spares the filling thread, the queue the emptying one.
struct WebSocketRecordPool
{
    PayloadQueue queue;
    PayloadQueue spare;
    std::atomic<int32_t> inUse{0};
    int32_t limit = 0;

    explicit WebSocketRecordPool(int32_t recordLimit);
    ~WebSocketRecordPool();
    // A cleared record, or null at the limit.
    WebSocketRecord* Take();
    // The record goes back to the spares; its buffer is the caller's to free first.
    void Release(WebSocketRecord* record);
};

// The one-pointer user record of each protocol table.
struct WebSocketProtocolUser
{
    WebSocketHost* host;
    bool isServer;
};

class WebSocketHost final : public WebSocketTimerHandlers
{
public:
    // Largest message in either direction: 128 packets of MaxPacketSize.
    WebSocketHost(const HostTopology& topology, ThreadsafeLinearAllocator& allocator, uint32_t largestMessage);
    ~WebSocketHost() override;
    WebSocketHost(const WebSocketHost&) = delete;
    WebSocketHost& operator=(const WebSocketHost&) = delete;

    // Creates the libwebsockets contexts: the server only for a port other than 0 (address null
    // for every interface). With a certificate and key in the default configuration the server
    // speaks TLS; an unreadable file, or only one of the two, fails with one error line and never
    // falls back to plain text.
    bool Start(const char* address, int32_t port);
    // The reactor whose wait each established connection's socket joins.
    void SetReactor(TransportReactor* reactor) { m_Reactor = reactor; }

    uint16_t WsConnect(const char* address, int32_t port, uint8_t* error);
    bool WsDisconnect(uint16_t connectionId, uint8_t* error);
    bool WsSend(uint16_t connectionId, uint8_t channel, const void* data, int32_t length, uint8_t* error);
    TransportEventKind WsReceive(uint16_t* connectionId, uint8_t* channel, uint8_t* buffer, int32_t bufferSize, int32_t* length,
                                 uint8_t* error);

    // One reactor pass: moves queued records to their connections, checks silence and keep-alives
    // and lets libwebsockets do its socket work without waiting.
    void WsService();
    // The removal handshake: the remover raises the flag and waits; the reactor sees it, lets go
    // of the host and posts.
    void WsStopAndWait();
    bool IsStopping() const { return m_Stopping.load(); }
    void AcknowledgeStop();

    // libwebsockets' callback, for both contexts.
    int OnCallback(lws* wsi, int reason, void* user, void* in, size_t len, bool isServer);

    void CloseSilent(WebSocketTimerRecord& record) override;
    void SendKeepAlive(WebSocketTimerRecord& record) override;

private:
    uint16_t PopFreeId();
    void PushFreeId(uint16_t id);
    WebSocketRecord* TakeIncomingRecord() { return m_Incoming.Take(); }
    void ReleaseIncoming(WebSocketRecord* record);
    WebSocketRecord* TakeOutgoingRecord() { return m_Outgoing.Take(); }
    void ReleaseOutgoing(WebSocketRecord* record);
    void FreeBuffer(WebSocketRecord& record);
    // The slot leaves the timer wheel and waits, closed, for the game to take its disconnect.
    void PostDisconnect(WebSocketSlot& slot);
    void MoveOutgoing(WebSocketRecord* record);
    void OpenClientConnection(WebSocketSlot& slot);
    int OnEstablished(lws* wsi, WebSocketSlot& slot);
    int OnClosed(WebSocketSlot& slot);
    int OnReceive(lws* wsi, WebSocketSlot& slot, const uint8_t* bytes, size_t length);
    int OnWritable(lws* wsi, WebSocketSlot& slot);
    WebSocketSlot* SlotOf(lws* wsi, void* user, bool isServer);

    HostTopologyData m_Topology;
    ThreadsafeLinearAllocator& m_Allocator;
    uint32_t m_LargestMessage;
    uint16_t m_ConnectionCount;
    WebSocketTimerWheel m_Wheel;
    WebSocketSlot* m_Slots;
    // Free connection ids, oldest first; one entry more than there are ids, so every connection
    // can be in use at once. Guarded by m_Mutex with the slot states.
    dynamic_array<uint16_t> m_FreeIds;
    uint32_t m_FreeRead = 0;
    uint32_t m_FreeWrite = 0;
    Mutex m_Mutex;
    WebSocketRecordPool m_Incoming;  // events: the reactor fills, the game empties
    WebSocketRecordPool m_Outgoing;  // sends, closes and connects: the game fills, the reactor empties
    WebSocketRecord* m_CurrentIncoming = nullptr;  // game only
    WebSocketRecord* m_CurrentOutgoing = nullptr;  // reactor only
    lws_context* m_Server = nullptr;
    lws_context* m_Client = nullptr;
    lws_protocols* m_ServerProtocols = nullptr;
    lws_protocols* m_ClientProtocols = nullptr;
    WebSocketProtocolUser m_ServerUser;
    WebSocketProtocolUser m_ClientUser;
    TransportReactor* m_Reactor = nullptr;
    std::atomic<bool> m_Stopping{false};
    Semaphore m_StopSemaphore;
};
