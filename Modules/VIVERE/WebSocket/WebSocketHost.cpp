/*
 * Runs web socket connections on libwebsockets for a game that calls in without waiting.
 * WsConnect, WsDisconnect and WsSend put records on the outgoing queue; WsService moves them to
 * their slots, ticks the timers and services the contexts. Network callbacks come back through
 * OnCallback, which updates the slot and posts events and messages to the incoming queue that
 * WsReceive drains. Slot states and the ring of free ids are shared by both sides and change under
 * m_Mutex. Send chains, assembly buffers and timers are touched without it, so one thread must run
 * WsService, and only after Start has succeeded.
 */
#include "Modules/VIVERE/WebSocket/WebSocketHost.h"

#include <cstring>
#include <libwebsockets.h>
#include <unistd.h>
#include "Modules/VIVERE/TransportClock.h"
#include "Modules/VIVERE/TransportReactor.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Memory/ThreadsafeLinearAllocator.h"

namespace
{
// A server matches the name a client asks for against its own table, so both ends must be built
// with the same one.
const char* const kProtocolName = "vodivozud";
// OnReceive discards a message whose first byte is this value, and that byte is where WsSend puts
// the channel, so the value cannot serve as a channel number.
const uint8_t kKeepAliveByte = 0xFF;
// Standard web socket close statuses: 1000 for a requested close or a silent peer, 1009 for a
// message above the limit, 1011 when no id or no event record is left for a new connection.
const uint16_t kCloseNormal = 1000;
const uint16_t kCloseTooLarge = 1009;
const uint16_t kCloseUnexpected = 1011;
// The order gives the preference, and a suite marked with "!" stays out even if HIGH would bring
// it in. Used by the server context when a certificate is set.
const char* const kCipherList =
    "ECDHE-ECDSA-AES256-GCM-SHA384:ECDHE-RSA-AES256-GCM-SHA384:DHE-RSA-AES256-GCM-SHA384:ECDHE-RSA-AES256-SHA384:HIGH:!aNULL:!eNULL:"
    "!EXPORT:!DES:!MD5:!PSK:!RC4:!HMAC_SHA1:!SHA1:!DHE-RSA-AES128-GCM-SHA256:!DHE-RSA-AES128-SHA256:!AES128-GCM-SHA256:!AES128-SHA256:"
    "!DHE-RSA-AES256-SHA256:!AES256-GCM-SHA384:!AES256-SHA256";

// Finds the owning host through the protocol table's user pointer, which also tells server and
// client callbacks apart. A connection without a protocol or an owner has no host to ask, so its
// callback is answered with 0, which lets libwebsockets carry on.
int ProtocolCallback(lws* wsi, lws_callback_reasons reason, void* user, void* in, size_t len)
{
    const lws_protocols* protocol = lws_get_protocol(wsi);
    if (protocol == nullptr || protocol->user == nullptr)
        return 0;
    const WebSocketProtocolUser& owner = *static_cast<const WebSocketProtocolUser*>(protocol->user);
    return owner.host->OnCallback(wsi, int(reason), user, in, len, owner.isServer);
}

lws_protocols* MakeProtocols(WebSocketProtocolUser& user, uint16_t receiveBufferSize)
{
    // libwebsockets walks the table until an entry without a name, so the second, zeroed entry
    // ends it.
    lws_protocols* table = static_cast<lws_protocols*>(TOVAN_MALLOC(kMemVivere, sizeof(lws_protocols) * 2));
    memset(table, 0, sizeof(lws_protocols) * 2);
    table[0].name = kProtocolName;
    table[0].callback = &ProtocolCallback;
    // The session data of a server connection is one pointer, filled in on
    // LWS_CALLBACK_ESTABLISHED and read by SlotOf.
    table[0].per_session_data_size = sizeof(WebSocketSlot*);
    table[0].rx_buffer_size = receiveBufferSize;
    // Points into the host itself, so the host must keep its address while a context uses the
    // table.
    table[0].user = &user;
    return table;
}

bool IsReadableFile(const char* path)
{
    return access(path, R_OK) == 0;
}

// Steps back from the timer record to the slot that contains it, so it is valid only for the timer
// member of a WebSocketSlot.
WebSocketSlot& SlotOfTimer(WebSocketTimerRecord& record)
{
    return *reinterpret_cast<WebSocketSlot*>(reinterpret_cast<char*>(&record) - offsetof(WebSocketSlot, timer));
}

}

WebSocketRecordPool::WebSocketRecordPool(int32_t recordLimit) : limit(recordLimit)
{
    CreatePayloadQueue(queue, 0);
    CreatePayloadQueue(spare, 0);
}

WebSocketRecordPool::~WebSocketRecordPool()
{
    for (PayloadQueue* list : {&queue, &spare})
    {
        while (WebSocketRecord* record = static_cast<WebSocketRecord*>(TakePayload(*list)))
            TOVAN_DELETE(record, kMemVivere);
        DestroyPayloadQueue(*list);
    }
}

// Reuses a spare record or makes a new one, and returns null once the limit is reached; a limit of
// 0 means none. The record is reset before use, so no buffer pointer or link from its last use
// survives.
WebSocketRecord* WebSocketRecordPool::Take()
{
    if (limit != 0 && inUse.load() >= limit)
        return nullptr;
    WebSocketRecord* record = static_cast<WebSocketRecord*>(TakePayload(spare));
    if (record == nullptr)
        record = TOVAN_NEW(WebSocketRecord, kMemVivere)();
    *record = WebSocketRecord();
    // Counts a record from here until Release, so the ones waiting in a queue or a send chain also
    // use up the limit.
    inUse.fetch_add(1);
    return record;
}

// Does not free the record's buffer: ReleaseIncoming and ReleaseOutgoing do that first, because
// the next Take overwrites the pointer.
void WebSocketRecordPool::Release(WebSocketRecord* record)
{
    inUse.fetch_sub(1);
    PostPayload(spare, record);
}

WebSocketHost::WebSocketHost(const HostTopology& topology, ThreadsafeLinearAllocator& allocator, uint32_t largestMessage)
    : m_Topology(BuildHostTopologyData(topology))
    , m_Allocator(allocator)
    , m_LargestMessage(largestMessage)
    , m_ConnectionCount(topology.DefaultConnectionCount)
    , m_Wheel(m_Topology.defaultConfig.PingTimeout, m_Topology.defaultConfig.DisconnectTimeout)
    , m_FreeIds(kMemVivere)
    , m_Incoming(topology.ReceivedPoolSize)
    , m_Outgoing(topology.SentMessagePoolSize)
    , m_ServerUser{this, true}
    , m_ClientUser{this, false}
{
    // One slot more than there are connections, because id 0 means "no connection". The memory is
    // raw, so each slot is constructed in place and destroyed by hand in the destructor.
    m_Slots = static_cast<WebSocketSlot*>(TOVAN_MALLOC(kMemVivere, sizeof(WebSocketSlot) * (m_ConnectionCount + 1u)));
    const uint32_t now = GetTimeMs();
    for (uint32_t i = 0; i <= m_ConnectionCount; ++i)
    {
        WebSocketSlot* slot = new (&m_Slots[i]) WebSocketSlot();
        slot->id = uint16_t(i);
        slot->timer.node.next = slot->timer.node.prev = nullptr;
        slot->timer.lastSendTime = now;
    }
    // The ring has one entry more than there are ids, so equal read and write positions can only
    // mean empty. With 4 connections, ids 1 to 4 fill entries 0 to 3 of 5 and the write position
    // starts at 4.
    m_FreeIds.resize_uninitialized(m_ConnectionCount + 1u);
    for (uint16_t id = 1; id <= m_ConnectionCount; ++id)
        m_FreeIds[id - 1] = id;
    m_FreeWrite = m_ConnectionCount;
    m_ServerProtocols = MakeProtocols(m_ServerUser, m_Topology.defaultConfig.WebSocketReceiveBufferMaxSize);
    m_ClientProtocols = MakeProtocols(m_ClientUser, m_Topology.defaultConfig.WebSocketReceiveBufferMaxSize);
}

WebSocketHost::~WebSocketHost()
{
    // Destroying a context closes its connections through the callback, which may still queue
    // events: they are released with the rest below.
    if (m_Client != nullptr)
        lws_context_destroy(m_Client);
    if (m_Server != nullptr)
        lws_context_destroy(m_Server);
    // Comes after the contexts, whose closing callbacks still unlink timers, and before the slots
    // that contain the timer records.
    m_Wheel.Destroy();
    for (uint32_t i = 0; i <= m_ConnectionCount; ++i)
    {
        WebSocketSlot& slot = m_Slots[i];
        while (WebSocketRecord* record = slot.sendHead)
        {
            slot.sendHead = record->next;
            FreeBuffer(*record);
            // Deleted directly, since the pool's destructor frees only what is on its own two
            // lists and this record is on neither.
            TOVAN_DELETE(record, kMemVivere);
        }
        slot.~WebSocketSlot();
    }
    TOVAN_FREE(kMemVivere, m_Slots);
    for (WebSocketRecord* record : {m_CurrentIncoming, m_CurrentOutgoing})
        if (record != nullptr)
        {
            FreeBuffer(*record);
            TOVAN_DELETE(record, kMemVivere);
        }
    // Queued records still hold buffers; the pools free the records themselves.
    for (WebSocketRecordPool* pool : {&m_Incoming, &m_Outgoing})
        while (WebSocketRecord* record = static_cast<WebSocketRecord*>(TakePayload(pool->queue)))
        {
            FreeBuffer(*record);
            pool->Release(record);
        }
    // The contexts use these tables until they are destroyed, so they are freed only now.
    TOVAN_FREE(kMemVivere, m_ServerProtocols);
    TOVAN_FREE(kMemVivere, m_ClientProtocols);
    ReleaseHostTopologyData(m_Topology);
}

// Makes a listening server context if a port is given, and a client context in either case; port 0
// therefore gives a host that can only connect out. Returns false with no server context left if a
// step fails.
bool WebSocketHost::Start(const char* address, int32_t port)
{
    // The log level belongs to the whole library, not to one context, so it also applies to other
    // uses of libwebsockets in the process.
    lws_set_log_level(LLL_ERR, nullptr);
    const ConnectionSettings& config = m_Topology.defaultConfig;
    const bool hasCert = config.SSLCertFilePath[0] != '\0';
    const bool hasKey = config.SSLPrivateKeyFilePath[0] != '\0';
    if (port != 0)
    {
        if (hasCert != hasKey)
        {
            ErrorString("web socket TLS needs both a certificate file and a private key file");
            return false;
        }
        // Checked here so that a wrong path is one clear line; the key's contents are never read
        // or logged by this code.
        for (const char* path : {config.SSLCertFilePath, config.SSLPrivateKeyFilePath, config.SSLCAFilePath})
            if (path[0] != '\0' && !IsReadableFile(path))
            {
                ErrorStringFormat("Cannot read the web socket TLS file {%s}", path);
                return false;
            }
        lws_context_creation_info info = {};
        info.port = port;
        info.iface = address;
        info.protocols = m_ServerProtocols;
        // -1 keeps the process's current group and user.
        info.gid = -1;
        info.uid = -1;
        info.options = LWS_SERVER_OPTION_DISABLE_IPV6;
        if (hasCert)
        {
            info.options |= LWS_SERVER_OPTION_DO_SSL_GLOBAL_INIT;
            info.ssl_cert_filepath = config.SSLCertFilePath;
            info.ssl_private_key_filepath = config.SSLPrivateKeyFilePath;
            // An empty path would be taken as a file name, so a missing CA file is passed as null.
            info.ssl_ca_filepath = config.SSLCAFilePath[0] != '\0' ? config.SSLCAFilePath : nullptr;
            info.ssl_cipher_list = kCipherList;
        }
        m_Server = lws_create_context(&info);
        if (m_Server == nullptr)
        {
            ErrorString("libwebsocket init failed");
            return false;
        }
    }
    lws_context_creation_info info = {};
    info.port = CONTEXT_PORT_NO_LISTEN;
    info.protocols = m_ClientProtocols;
    info.gid = -1;
    info.uid = -1;
    info.options = LWS_SERVER_OPTION_DISABLE_IPV6;
    m_Client = lws_create_context(&info);
    if (m_Client == nullptr)
    {
        if (m_Server != nullptr)
            lws_context_destroy(m_Server);
        // Cleared so that the destructor does not destroy the same context again.
        m_Server = nullptr;
        ErrorString("libwebsocket client init failed");
        return false;
    }
    return true;
}

// Takes the oldest free id, or returns 0 if none is left. Callers hold m_Mutex, because the game's
// WsConnect and incoming server connections draw from the same ring.
uint16_t WebSocketHost::PopFreeId()
{
    if (m_FreeRead == m_FreeWrite)
        return 0;
    const uint16_t id = m_FreeIds[m_FreeRead];
    m_FreeRead = (m_FreeRead + 1) % m_FreeIds.size();
    return id;
}

// Callers hold m_Mutex and must push an id once per pop; a second push could hand the same slot to
// two connections. A freed id goes to the back of the ring and is thus reused as late as possible.
void WebSocketHost::PushFreeId(uint16_t id)
{
    m_FreeIds[m_FreeWrite] = id;
    m_FreeWrite = (m_FreeWrite + 1) % m_FreeIds.size();
}

void WebSocketHost::ReleaseIncoming(WebSocketRecord* record)
{
    FreeBuffer(*record);
    m_Incoming.Release(record);
}

void WebSocketHost::ReleaseOutgoing(WebSocketRecord* record)
{
    FreeBuffer(*record);
    m_Outgoing.Release(record);
}

// The payload points into the buffer, so only the buffer is freed. Both are cleared, which makes a
// second call harmless.
void WebSocketHost::FreeBuffer(WebSocketRecord& record)
{
    if (record.buffer != nullptr)
        m_Allocator.Deallocate(record.buffer);
    record.buffer = record.payload = nullptr;
}

// Returns the new id before anything is sent; the outcome comes later from WsReceive as a connect
// or disconnect event. On failure it returns 0 and sets the error.
uint16_t WebSocketHost::WsConnect(const char* address, int32_t port, uint8_t* error)
{
    const size_t addressLength = address != nullptr ? strlen(address) : 0;
    // The address must fit the slot together with its terminating zero, and the port must be 1 to
    // 65535.
    if (addressLength == 0 || addressLength >= sizeof(WebSocketSlot::peerAddress) || port <= 0 || port > 0xFFFF)
    {
        ErrorStringFormat("Cannot create connection to {%s}:{%d}", address != nullptr ? address : "", int(port));
        *error = kBadRequest;
        return 0;
    }
    // The record is taken before the id, so a full pool fails without an id to give back; if the
    // ids run out instead, the record is released below.
    WebSocketRecord* record = TakeOutgoingRecord();
    uint16_t id = 0;
    if (record != nullptr)
    {
        Mutex::AutoLock lock(m_Mutex);
        id = PopFreeId();
        if (id != 0)
            m_Slots[id].state.store(kWsSlotConnecting);
    }
    if (id == 0)
    {
        if (record != nullptr)
            ReleaseOutgoing(record);
        ErrorString("no reosurces for connection");
        *error = kOutOfResources;
        return 0;
    }
    WebSocketSlot& slot = m_Slots[id];
    // The slot's address is filled in before the record is posted, because OpenClientConnection
    // reads it as soon as the record is moved.
    memcpy(slot.peerAddress, address, addressLength + 1);
    slot.peerPort = port;
    record->kind = kWsRecordOpen;
    record->connectionId = id;
    PostPayload(m_Outgoing.queue, record);
    *error = kTransportOk;
    return id;
}

// Works only once WsReceive has reported the connection, since that is what turns an opened slot
// into a connected one. The close itself happens later in OnWritable, after the messages already
// on the slot's send chain.
bool WebSocketHost::WsDisconnect(uint16_t connectionId, uint8_t* error)
{
    if (connectionId == 0 || connectionId > m_ConnectionCount || m_Slots[connectionId].state.load() != kWsSlotConnected)
    {
        *error = kBadRequest;
        return false;
    }
    WebSocketRecord* record = TakeOutgoingRecord();
    if (record == nullptr)
    {
        *error = kOutOfResources;
        return false;
    }
    {
        Mutex::AutoLock lock(m_Mutex);
        int32_t expected = kWsSlotConnected;
        // The state is tested again under the lock, because a timeout or the peer may have ended
        // the connection since the first test.
        if (!m_Slots[connectionId].state.compare_exchange_strong(expected, kWsSlotClosing))
        {
            ReleaseOutgoing(record);
            *error = kBadRequest;
            return false;
        }
        m_Slots[connectionId].closeStatus = kCloseNormal;
    }
    record->kind = kWsRecordClose;
    record->connectionId = connectionId;
    PostPayload(m_Outgoing.queue, record);
    *error = kTransportOk;
    return true;
}

// Success means queued, not sent: the slot's state is not looked at here, and MoveOutgoing drops
// the message if the connection is no longer connected by then.
bool WebSocketHost::WsSend(uint16_t connectionId, uint8_t channel, const void* data, int32_t length, uint8_t* error)
{
    if (length < 0 || (length > 0 && data == nullptr) || connectionId == 0 || connectionId > m_ConnectionCount)
    {
        *error = kBadRequest;
        return false;
    }
    // The peer closes a message above the limit, so it is refused here instead of sent.
    if (uint32_t(length) >= m_LargestMessage)
    {
        // The channel byte counts towards the limit. With a limit of 1000, a length of 999 makes a
        // message of 1000 bytes, which OnReceive still accepts, while 1000 is refused.
        ErrorStringFormat("Message too long; The max message length shoule be <= {%d} bytes", int(m_LargestMessage - 1));
        *error = kTooLong;
        return false;
    }
    WebSocketRecord* record = TakeOutgoingRecord();
    if (record == nullptr)
    {
        *error = kOutOfResources;
        return false;
    }
    // lws_write puts the frame header into the LWS_PRE bytes in front of the payload, so they must
    // belong to the buffer; the extra byte is the channel.
    record->buffer = static_cast<uint8_t*>(m_Allocator.Allocate(LWS_PRE + 1u + uint32_t(length), 16));
    if (record->buffer == nullptr)
    {
        ReleaseOutgoing(record);
        *error = kOutOfResources;
        return false;
    }
    record->payload = record->buffer + LWS_PRE;
    record->payload[0] = channel;
    if (length > 0)
        memcpy(record->payload + 1, data, size_t(length));
    record->length = uint32_t(length) + 1;
    record->channel = channel;
    record->connectionId = connectionId;
    record->kind = kWsRecordData;
    PostPayload(m_Outgoing.queue, record);
    *error = kTransportOk;
    return true;
}

// Hands out one event or message per call, or kNothing. The current record is kept in a member
// without a lock, so calls must not overlap.
TransportEventKind WebSocketHost::WsReceive(uint16_t* connectionId, uint8_t* channel, uint8_t* buffer, int32_t bufferSize, int32_t* length,
                                            uint8_t* error)
{
    *error = kTransportOk;
    if (m_CurrentIncoming == nullptr)
        m_CurrentIncoming = static_cast<WebSocketRecord*>(TakePayload(m_Incoming.queue));
    WebSocketRecord* record = m_CurrentIncoming;
    if (record == nullptr)
        return TransportEventKind::kNothing;
    WebSocketSlot& slot = m_Slots[record->connectionId];
    TransportEventKind kind = TransportEventKind::kNothing;
    if (record->kind != kWsRecordData)
    {
        *connectionId = record->connectionId;
        *channel = 0;
        *length = 0;
        Mutex::AutoLock lock(m_Mutex);
        // The slot's state decides the event, not the record's kind. If a connection opens and
        // closes before the game looks, two records wait: the first finds the slot closed and
        // reports a disconnect, the second finds it free and yields kNothing.
        int32_t state = slot.state.load();
        if (state == kWsSlotOpened)
        {
            slot.state.store(kWsSlotConnected);
            kind = TransportEventKind::kConnect;
        }
        else if (state == kWsSlotClosed)
        {
            slot.state.store(kWsSlotFree);
            // The id returns to the ring only as the game learns of the disconnect, so it does not
            // meet a new connection under an id it still holds as open.
            PushFreeId(slot.id);
            kind = TransportEventKind::kDisconnect;
        }
    }
    else
    {
        *length = int32_t(record->length);
        // A negative size is tested first, since the cast would turn it into a huge one. On
        // kTooLong the length tells the size needed, but the connection id and channel are left
        // unset.
        if (bufferSize < 0 || record->length > uint32_t(bufferSize))
        {
            // The message stays for a call with a larger buffer.
            *error = kTooLong;
            return TransportEventKind::kData;
        }
        if (record->length > 0)
            memcpy(buffer, record->payload, record->length);
        *connectionId = record->connectionId;
        *channel = record->channel;
        kind = TransportEventKind::kData;
    }
    m_CurrentIncoming = nullptr;
    ReleaseIncoming(record);
    return kind;
}

// Order matters: the moved records and the timers ask for writable callbacks, and these requests
// are in place when the contexts are serviced at the end.
void WebSocketHost::WsService()
{
    // A batch ends one short of the pool's size so the game can always queue; a pool without a
    // limit moves everything queued.
    const uint32_t batch = m_Outgoing.limit > 1 ? uint32_t(m_Outgoing.limit - 1) : 0xFFFFFFFFu;
    for (uint32_t moved = 0; moved < batch; ++moved)
    {
        WebSocketRecord* record = m_CurrentOutgoing != nullptr ? m_CurrentOutgoing : static_cast<WebSocketRecord*>(TakePayload(m_Outgoing.queue));
        m_CurrentOutgoing = nullptr;
        if (record == nullptr)
            break;
        MoveOutgoing(record);
    }
    m_Wheel.Tick(*this);
    if (m_Server != nullptr)
        (void)lws_service(m_Server, -1);
    (void)lws_service(m_Client, -1);
}

// Takes over the record: it either joins the slot's send chain or is released here. Data that is
// still queued when the slot leaves the connected state is released unsent.
void WebSocketHost::MoveOutgoing(WebSocketRecord* record)
{
    WebSocketSlot& slot = m_Slots[record->connectionId];
    const int32_t state = slot.state.load();
    if (record->kind == kWsRecordOpen)
    {
        ReleaseOutgoing(record);
        OpenClientConnection(slot);
        return;
    }
    if (record->kind == kWsRecordData && state == kWsSlotConnected && slot.connection != nullptr)
    {
        // Appended at the tail, so messages go out in the order they were moved.
        record->next = nullptr;
        if (slot.sendTail != nullptr)
            slot.sendTail->next = record;
        else
            slot.sendHead = record;
        slot.sendTail = record;
        lws_callback_on_writable(slot.connection);
        return;
    }
    if (record->kind == kWsRecordClose && state == kWsSlotClosing && slot.connection != nullptr)
        lws_callback_on_writable(slot.connection);
    ReleaseOutgoing(record);
}

// Runs on the servicing side because WsConnect has already returned the id; a failure can
// therefore reach the game only as a disconnect event.
void WebSocketHost::OpenClientConnection(WebSocketSlot& slot)
{
    lws_client_connect_info info = {};
    info.context = m_Client;
    info.address = slot.peerAddress;
    info.port = slot.peerPort;
    info.path = "/";
    info.host = slot.peerAddress;
    info.origin = slot.peerAddress;
    info.protocol = kProtocolName;
    // Comes back as the user pointer in the client callbacks, which is how SlotOf finds the slot.
    info.userdata = &slot;
    info.pwsi = &slot.connection;
    if (lws_client_connect_via_info(&info) != nullptr)
        return;
    ErrorStringFormat("Cannot create connection to {%s}:{%d}", slot.peerAddress, int(slot.peerPort));
    slot.connection = nullptr;
    PostDisconnect(slot);
}

// Blocks until AcknowledgeStop signals, so the thread that is to acknowledge must not call it. The
// flag is raised before the wait, or nobody would have a reason to signal.
void WebSocketHost::WsStopAndWait()
{
    m_Stopping.store(true);
    if (!m_StopSemaphore.WaitForSignal())
        ErrorStringFormat("Failed to %s a semaphore (%s)\n", "wait on", strerror(errno));
}

void WebSocketHost::AcknowledgeStop()
{
    m_StopSemaphore.Signal();
}

void WebSocketHost::CloseSilent(WebSocketTimerRecord& record)
{
    WebSocketSlot& slot = SlotOfTimer(record);
    {
        Mutex::AutoLock lock(m_Mutex);
        const int32_t state = slot.state.load();
        // A slot that is already closing, closed or free keeps its state, so a requested close is
        // not started twice and a freed slot is not revived.
        if (state != kWsSlotOpened && state != kWsSlotConnected)
            return;
        slot.state.store(kWsSlotClosing);
        slot.closeStatus = kCloseNormal;
    }
    if (slot.connection != nullptr)
        lws_callback_on_writable(slot.connection);
}

// Only marks the keep-alive as due; OnWritable writes it, or drops it if a queued message goes out
// first and does the same job.
void WebSocketHost::SendKeepAlive(WebSocketTimerRecord& record)
{
    WebSocketSlot& slot = SlotOfTimer(record);
    slot.keepAlivePending = true;
    if (slot.connection != nullptr)
        lws_callback_on_writable(slot.connection);
}

// May return null, also for a server connection that was refused before a slot was stored in its
// session data, so callers must test the result.
WebSocketSlot* WebSocketHost::SlotOf(lws*, void* user, bool isServer)
{
    if (user == nullptr)
        return nullptr;
    // A server connection's session data holds its slot; a client connection's user data is it.
    return isServer ? *static_cast<WebSocketSlot**>(user) : static_cast<WebSocketSlot*>(user);
}

// A return of -1 makes libwebsockets close the connection, while 0 keeps it.
int WebSocketHost::OnCallback(lws* wsi, int reason, void* user, void* in, size_t len, bool isServer)
{
    switch (reason)
    {
        case LWS_CALLBACK_ESTABLISHED:
        {
            uint16_t id;
            {
                Mutex::AutoLock lock(m_Mutex);
                id = PopFreeId();
                if (id != 0)
                    m_Slots[id].state.store(kWsSlotOpened);
            }
            if (id == 0)
            {
                lws_close_reason(wsi, lws_close_status(kCloseUnexpected), nullptr, 0);
                return -1;
            }
            *static_cast<WebSocketSlot**>(user) = &m_Slots[id];
            return OnEstablished(wsi, m_Slots[id]);
        }
        case LWS_CALLBACK_CLIENT_ESTABLISHED:
        {
            WebSocketSlot* slot = SlotOf(wsi, user, false);
            if (slot == nullptr)
                return -1;
            {
                Mutex::AutoLock lock(m_Mutex);
                slot->state.store(kWsSlotOpened);
            }
            return OnEstablished(wsi, *slot);
        }
        // A failed connection attempt ends like a closed one: the slot is still connecting, so
        // OnClosed posts the disconnect event that answers WsConnect.
        case LWS_CALLBACK_CLIENT_CONNECTION_ERROR:
        case LWS_CALLBACK_CLOSED:
        case LWS_CALLBACK_CLIENT_CLOSED:
        {
            WebSocketSlot* slot = SlotOf(wsi, user, isServer);
            return slot != nullptr ? OnClosed(*slot) : 0;
        }
        case LWS_CALLBACK_RECEIVE:
        case LWS_CALLBACK_CLIENT_RECEIVE:
        {
            WebSocketSlot* slot = SlotOf(wsi, user, isServer);
            return slot != nullptr ? OnReceive(wsi, *slot, static_cast<const uint8_t*>(in), len) : 0;
        }
        case LWS_CALLBACK_CLIENT_RECEIVE_PONG:
        {
            if (WebSocketSlot* slot = SlotOf(wsi, user, false))
                slot->timer.lastReceiveTime = GetTimeMs();
            return 0;
        }
        case LWS_CALLBACK_SERVER_WRITEABLE:
        case LWS_CALLBACK_CLIENT_WRITEABLE:
        {
            WebSocketSlot* slot = SlotOf(wsi, user, isServer);
            return slot != nullptr ? OnWritable(wsi, *slot) : 0;
        }
        default:
            return 0;
    }
}

// Expects the slot already in the opened state. The connect event record is taken first, because
// without it the game could not learn of the connection, which is then refused.
int WebSocketHost::OnEstablished(lws* wsi, WebSocketSlot& slot)
{
    WebSocketRecord* record = TakeIncomingRecord();
    if (record == nullptr)
    {
        {
            Mutex::AutoLock lock(m_Mutex);
            // The slot is freed here, so the OnClosed call that follows the refusal finds it free
            // and posts nothing.
            slot.state.store(kWsSlotFree);
            PushFreeId(slot.id);
        }
        lws_close_reason(wsi, lws_close_status(kCloseUnexpected), nullptr, 0);
        return -1;
    }
    slot.connection = wsi;
    if (m_Reactor != nullptr)
        m_Reactor->WatchWebSocket(lws_get_socket_fd(wsi));
    slot.timer.lastReceiveTime = GetTimeMs();
    slot.keepAlivePending = false;
    slot.closeStatus = 0;
    record->kind = kWsRecordConnectEvent;
    record->connectionId = slot.id;
    PostPayload(m_Incoming.queue, record);
    m_Wheel.Rearm(slot.timer);
    return 0;
}

int WebSocketHost::OnClosed(WebSocketSlot& slot)
{
    // Whatever was still waiting for this connection dies with it, so a later connection that
    // takes the slot never receives it.
    slot.connection = nullptr;
    slot.assembly.clear_dealloc();
    while (WebSocketRecord* record = slot.sendHead)
    {
        slot.sendHead = record->next;
        ReleaseOutgoing(record);
    }
    slot.sendTail = nullptr;
    // A slot that OnWritable closed is already closed, or free if the game has read the event, so
    // the disconnect is not posted a second time.
    const int32_t state = slot.state.load();
    if (state == kWsSlotFree || state == kWsSlotClosed)
        return 0;
    PostDisconnect(slot);
    return -1;
}

// Ends the slot's life on the network side and leaves it closed until WsReceive frees it.
void WebSocketHost::PostDisconnect(WebSocketSlot& slot)
{
    // Unlinked first, so the wheel cannot time out a slot that is ending.
    slot.timer.node.Unlink();
    slot.keepAlivePending = false;
    WebSocketRecord* record = TakeIncomingRecord();
    Mutex::AutoLock lock(m_Mutex);
    if (record == nullptr)
    {
        // Without an event the game never hears of the slot again: it is free at once.
        ErrorString("No free events for disconnection events");
        slot.state.store(kWsSlotFree);
        PushFreeId(slot.id);
        return;
    }
    slot.state.store(kWsSlotClosed);
    record->kind = kWsRecordDisconnectEvent;
    record->connectionId = slot.id;
    PostPayload(m_Incoming.queue, record);
}

// Collects the pieces of a message, then splits the whole into channel and payload and queues it.
// Bytes 2, 'h', 'i' become a message of length 2 on channel 2.
int WebSocketHost::OnReceive(lws* wsi, WebSocketSlot& slot, const uint8_t* bytes, size_t length)
{
    const int32_t state = slot.state.load();
    if (state != kWsSlotOpened && state != kWsSlotConnected)
        return 0;
    slot.timer.lastReceiveTime = GetTimeMs();
    // A message may arrive in several pieces; it is whole only after the final one.
    if (slot.assembly.size() + length > m_LargestMessage)
    {
        // The pieces already held count too: with a limit of 1000, 600 held bytes and a new piece
        // of 500 make 1100 and close the connection with 1009.
        PrintConsole("Received web socket message is too long to be handled. Max message length should be <= {%d}\n", int(m_LargestMessage));
        slot.assembly.clear_dealloc();
        lws_close_reason(wsi, lws_close_status(kCloseTooLarge), nullptr, 0);
        return -1;
    }
    const bool whole = lws_is_final_fragment(wsi) != 0;
    // A message that arrives in one piece skips the assembly buffer and is read straight from the
    // library's memory.
    if (!whole || !slot.assembly.empty())
    {
        const size_t held = slot.assembly.size();
        slot.assembly.resize_uninitialized(held + length);
        if (length > 0)
            memcpy(slot.assembly.data() + held, bytes, length);
        if (!whole)
            return 0;
        bytes = slot.assembly.data();
        length = slot.assembly.size();
    }
    // An empty message carries no channel, and a keep-alive nothing for the game.
    if (length == 0 || bytes[0] == kKeepAliveByte)
    {
        slot.assembly.clear_dealloc();
        return 0;
    }
    WebSocketRecord* record = TakeIncomingRecord();
    if (record == nullptr)
    {
        PrintConsole("No free events for incoming message\n");
        slot.assembly.clear_dealloc();
        // The message is lost but the connection stays open.
        return 0;
    }
    // One byte more than the payload needs, so a message of just a channel byte does not ask for
    // zero bytes.
    record->buffer = static_cast<uint8_t*>(m_Allocator.Allocate(length, 16));
    if (record->buffer == nullptr)
    {
        ReleaseIncoming(record);
        PrintConsole("No free events for incoming message\n");
        slot.assembly.clear_dealloc();
        return 0;
    }
    record->payload = record->buffer;
    memcpy(record->payload, bytes + 1, length - 1);
    record->length = uint32_t(length - 1);
    record->channel = bytes[0];
    record->connectionId = slot.id;
    record->kind = kWsRecordData;
    // For a message in pieces, bytes points into the assembly buffer, so it may be released only
    // after the copy above.
    slot.assembly.clear_dealloc();
    PostPayload(m_Incoming.queue, record);
    return 0;
}

// Sends in a fixed order: queued messages, then a keep-alive, then the close. A closing slot thus
// empties its send chain before the connection ends.
int WebSocketHost::OnWritable(lws* wsi, WebSocketSlot& slot)
{
    if (slot.sendHead != nullptr)
    {
        slot.timer.lastSendTime = GetTimeMs();
        m_Wheel.Rearm(slot.timer);
        slot.keepAlivePending = false;
        // As many queued messages as the socket takes now; the rest on the next writable call.
        do
        {
            WebSocketRecord* record = slot.sendHead;
            slot.sendHead = record->next;
            if (slot.sendHead == nullptr)
                slot.sendTail = nullptr;
            const int written = lws_write(wsi, record->payload, record->length, LWS_WRITE_BINARY);
            // Released whatever the result, since libwebsockets keeps its own copy of bytes the
            // socket did not take.
            ReleaseOutgoing(record);
            if (written < 0)
                return -1;
        } while (slot.sendHead != nullptr && !lws_send_pipe_choked(wsi));
        // Also asks again when the chain is empty but the slot is closing; otherwise no further
        // call would come to perform the close.
        if (slot.sendHead != nullptr || slot.state.load() == kWsSlotClosing)
            lws_callback_on_writable(wsi);
        return 0;
    }
    if (slot.state.load() != kWsSlotClosing)
    {
        if (slot.keepAlivePending)
        {
            m_Wheel.Rearm(slot.timer);
            slot.keepAlivePending = false;
            slot.timer.lastSendTime = GetTimeMs();
            uint8_t keepAlive[LWS_PRE + 1];
            keepAlive[LWS_PRE] = kKeepAliveByte;
            if (lws_write(wsi, keepAlive + LWS_PRE, 1, LWS_WRITE_BINARY) < 0)
                return -1;
        }
        return 0;
    }
    const uint16_t status = slot.closeStatus != 0 ? slot.closeStatus : kCloseNormal;
    // Posted before the return of -1 makes the library report the close; this sets the state that
    // tells OnClosed the event is already out.
    PostDisconnect(slot);
    slot.connection = nullptr;
    lws_close_reason(wsi, lws_close_status(status), nullptr, 0);
    return -1;
}
