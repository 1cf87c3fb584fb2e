/*
 * Carries the cluster's messages between master and slaves by polling a transport host and
 * sleeping between polls. The publisher collects connections, sends the start message, then
 * publishes frame states and waits for their acknowledgements, dropping slaves that stay silent.
 * The subscriber connects, waits for the start, then receives states and acknowledges them. The
 * publisher's sends go to the connection list built while waiting for subscribers, and the
 * subscriber's to the connection stored by Subscribe, so those calls have to come first.
 */
#include "Modules/ClusterRenderer/ClusterSocket.h"
#include <algorithm>
#include <cstring>
#include "Modules/VIVERE/TransportConfig.h"
#include "Modules/VIVERE/TransportManager.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Jobs/Thread.h"
#include "Runtime/Memory/MemoryMacros.h"

namespace
{
// In seconds, as Thread::Sleep takes it.
const double kPollInterval = 0.001;

// A wait that polls every millisecond would repeat the same failure a thousand times a second
// (a host that failed to open fails every call): each code is logged once per wait.
class TransportErrorLog
{
public:
    explicit TransportErrorLog(const char* what) : m_What(what) {}
    void Report(uint8_t error)
    {
        // A success in between does not clear the remembered code: the same failure before and
        // after it gives one line, while a different code gives a new one.
        if (error == kTransportOk || error == m_LastLogged)
            return;
        m_LastLogged = error;
        ErrorStringFormat("%s VIVERE Error code: %d", m_What, int(error));
    }

private:
    const char* m_What;
    uint8_t m_LastLogged = kTransportOk;
};

// For single calls outside a wait: the log object lives for this one report, so a failure repeated
// on the next call is logged again.
void LogTransportError(const char* what, uint8_t error)
{
    TransportErrorLog(what).Report(error);
}

struct ReceivedEvent
{
    TransportEventKind kind = TransportEventKind::kNothing;
    uint16_t connection = 0;
    uint8_t channel = 0;
    int32_t size = 0;
    uint8_t error = kTransportOk;
};

// One poll of the host, with its results gathered in one value. The callers loop over it and do
// their own sleeping.
ReceivedEvent ReceiveInto(TransportManager& transport, int32_t hostId, uint8_t* buffer, int32_t bufferSize)
{
    ReceivedEvent event;
    event.kind = transport.ReceiveFromHost(hostId, &event.connection, &event.channel, buffer, bufferSize, &event.size, &event.error);
    return event;
}

// The waits for one-byte messages: a longer message stays queued until someone takes it, so it
// would stand in front of every later event. It is taken and dropped (only a faulty or hostile
// peer sends one), its error still reported.
ReceivedEvent ReceiveSmall(TransportManager& transport, int32_t hostId, uint8_t* buffer, int32_t bufferSize)
{
    ReceivedEvent event = ReceiveInto(transport, hostId, buffer, bufferSize);
    // With a 1-byte buffer and a 200-byte message, the first receive reports kTooLong and size
    // 200, and the second takes the message out with a 200-byte buffer. A size above
    // kClusterMaxReceiveSize is not fetched.
    if (event.error == kTooLong && event.size > bufferSize && event.size <= kClusterMaxReceiveSize)
    {
        dynamic_array<uint8_t> discarded(kMemTempAlloc);
        discarded.resize_uninitialized(size_t(event.size));
        ReceivedEvent dropped = ReceiveInto(transport, hostId, discarded.data(), event.size);
        (void)dropped;
        // The callers then see no event to act on, while event.error still holds the first
        // receive's kTooLong for their log.
        event.kind = TransportEventKind::kNothing;
    }
    return event;
}

int32_t ElapsedMs(const TransportManager& transport, uint32_t start)
{
    // The unsigned subtraction stays right when the timestamp wraps: a start of 0xFFFFFFF0 and a
    // present time of 0x10 give 32 ms.
    return int32_t(transport.GetNetworkTimestamp() - start);
}

bool Contains(const dynamic_array<int32_t>& ids, int32_t id)
{
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

void Remove(dynamic_array<int32_t>& ids, int32_t id)
{
    auto found = std::find(ids.begin(), ids.end(), id);
    // An id that is not listed is no error: WaitForAcks also removes slaves that have not
    // acknowledged yet.
    if (found != ids.end())
        ids.erase(found);
}

GlobalConfig ClusterGlobalConfig(const ClusterTransportSettings& settings)
{
    GlobalConfig config;
    config.ThreadAwakeTimeout = 1;
    // The same setting also goes into the connection configuration below, so the transport and its
    // connections work with one packet size.
    config.MaxPacketSize = settings.packetSize;
    return config;
}

// The channels are added in the order of their numbers: start, acknowledgement, frame state.
// Reordering the AddChannel calls would break the match with the kCluster...Channel constants.
// Only the frame state gets the fragmented kind, since it is the one message whose length varies
// and may exceed a packet.
ConnectionConfig ClusterConnectionConfig(const ClusterTransportSettings& settings)
{
    ConnectionConfig config;
    (void)SetPacketSize(config, settings.packetSize);
    (void)SetFragmentSize(config, settings.fragmentSize);
    config.DisconnectTimeout = 100000;
    config.AcksType = 2;
    (void)SetMinUpdateTimeout(config, 1);
    (void)AddChannel(config, kQosReliable);
    (void)AddChannel(config, kQosReliable);
    (void)AddChannel(config, kQosReliableFragmented);
    return config;
}
}

ClusterSocket::ClusterSocket(const ClusterTransportSettings& settings)
{
    const GlobalConfig config = ClusterGlobalConfig(settings);
    m_Transport = TOVAN_NEW(TransportManager, kMemClusterRenderer)(&config);
}

ClusterSocket::~ClusterSocket()
{
    TOVAN_DELETE(m_Transport, kMemClusterRenderer);
}

int32_t ClusterSocket::OpenHost(const char* localAddress, uint16_t connectionCount, const ClusterTransportSettings& settings)
{
    char host[kClusterHostTextCapacity];
    int32_t port = 0;
    if (!ParseIpAndPort(localAddress, host, port))
        return -1;
    const HostTopology topology(ClusterConnectionConfig(settings), connectionCount);
    // Only the first character decides: "*:*" parses to host "*" and port 0, and the host is then
    // passed as null instead of as text.
    return m_Transport->AddHost(topology, host[0] == '*' ? nullptr : host, port);
}

ClusterPublisher::ClusterPublisher(const char* localAddress, int32_t slaveCount, const ClusterTransportSettings& settings)
    : ClusterSocket(settings), m_Connections(kMemDynamicArray)
{
    // The count becomes the host's connection limit, so the transport is set up for exactly the
    // slaves named on the command line.
    m_HostId = OpenHost(localAddress, uint16_t(slaveCount), settings);
    if (m_HostId == -1)
        ErrorString("Master : Failed to open socket.");
}

// Each connect event adds an id to the list that SendStart, Publish and WaitForAcks work through.
// With 2 expected, the first connect leads straight to another poll without a sleep, and the
// second ends the wait. A disconnect ends it early with the connections gathered so far.
void ClusterPublisher::WaitForSubscribers(int32_t expected)
{
    TransportErrorLog errors("Failed to wait for subscriber.");
    uint8_t buffer[3];
    for (;;)
    {
        const ReceivedEvent event = ReceiveSmall(*m_Transport, m_HostId, buffer, sizeof(buffer));
        errors.Report(event.error);
        if (event.kind == TransportEventKind::kConnect)
        {
            m_Connections.push_back(int32_t(event.connection));
            if (int32_t(m_Connections.size()) == expected)
                return;
        }
        else if (event.kind == TransportEventKind::kDisconnect)
            return;
        else
            Thread::Sleep(kPollInterval);
    }
}

void ClusterPublisher::SendStart()
{
    const uint8_t message = kClusterStartMessage;
    for (int32_t connection : m_Connections)
    {
        // A fresh code for each slave: one failed send is logged and the remaining slaves still
        // get their message.
        uint8_t error = kTransportOk;
        (void)m_Transport->Send(m_HostId, uint16_t(connection), kClusterStartChannel, &message, 1, &error);
        LogTransportError("Failed to send start message.", error);
    }
}

void ClusterPublisher::Publish(const dynamic_array<uint8_t>& bytes)
{
    // A failed send does not unlist the slave here; WaitForAcks does that when no acknowledgement
    // comes.
    for (int32_t connection : m_Connections)
    {
        uint8_t error = kTransportOk;
        (void)m_Transport->Send(m_HostId, uint16_t(connection), kClusterFrameChannel, bytes.data(), int32_t(bytes.size()), &error);
        LogTransportError("Failed to publish.", error);
    }
}

void ClusterPublisher::WaitForAcks(int32_t timeoutMs)
{
    dynamic_array<int32_t> acknowledged(kMemTempAlloc);
    const uint32_t start = m_Transport->GetNetworkTimestamp();
    // Without slaves there is nothing to wait for, so a master that has lost them all runs on
    // without delay.
    if (m_Connections.empty())
        return;
    TransportErrorLog errors("Failed to read ack.");
    uint8_t buffer[1];
    for (;;)
    {
        // Several events are read between two sleeps, so that a burst of acknowledgements does not
        // cost a millisecond each: 3 slaves allow 6 polls. The number is fixed before the inner
        // loop, because a disconnect can shorten the list during it.
        const size_t polls = 2 * m_Connections.size();
        for (size_t poll = 0; poll < polls; ++poll)
        {
            const ReceivedEvent event = ReceiveSmall(*m_Transport, m_HostId, buffer, sizeof(buffer));
            errors.Report(event.error);
            const int32_t connection = int32_t(event.connection);
            // The acknowledgement names no frame: a slave counts once per wait, and only while
            // it is listed, so a repeated or stray one cannot stand in for a silent slave.
            if (event.kind == TransportEventKind::kData && event.error == kTransportOk && event.channel == kClusterAckChannel &&
                event.size == 1 && buffer[0] == kClusterAckMessage && Contains(m_Connections, connection) &&
                !Contains(acknowledged, connection))
                acknowledged.push_back(connection);
            else if (event.kind == TransportEventKind::kDisconnect && Contains(m_Connections, connection))
            {
                ErrorStringFormat("Server gets a disconnection signal from client %d.", int(connection));
                Remove(m_Connections, connection);
                // Taken out of both lists, so that the acknowledged slaves stay a subset of the
                // listed ones; the size comparison below relies on that.
                Remove(acknowledged, connection);
            }
            const int32_t elapsed = ElapsedMs(*m_Transport, start);
            // The limit itself is still in time: with 1000 ms, the wait goes on at 1000 and gives
            // up at 1001.
            if (elapsed > timeoutMs)
            {
                ErrorStringFormat("Server timed out waiting for client's acknowledgement. Waited : %d milliseconds and left : %d clients",
                                  int(elapsed), int(acknowledged.size()));
                // Making the lists equal also ends the wait through the check below: with 3 listed
                // and 2 acknowledged, the list shrinks to those 2 and the sizes match.
                m_Connections.assign(acknowledged.begin(), acknowledged.end());
            }
            // Checked after every poll, so the last acknowledgement returns without a further
            // sleep. It also holds when the last listed slave disconnects, as both lists are then
            // empty.
            if (acknowledged.size() == m_Connections.size())
                return;
        }
        Thread::Sleep(kPollInterval);
    }
}

ClusterSubscriber::ClusterSubscriber(const char* masterAddress, const char* localAddress, const ClusterTransportSettings& settings)
    : ClusterSocket(settings)
{
    m_HostId = OpenHost(localAddress, 1, settings);
    if (m_HostId == -1)
        ErrorString("Slave : Failed to open socket.");
    m_MasterAddress[0] = '\0';
    // Counting stops one past the limit, which is enough to tell a text that is too long: 130
    // characters count as 128 and are refused, while 127 are copied with their terminator and fill
    // the array exactly.
    const size_t length = masterAddress != nullptr ? strnlen(masterAddress, kClusterAddressTextLength + 1) : 0;
    if (length > size_t(kClusterAddressTextLength))
        ErrorString("Invalid IP or Port");
    else if (length != 0)
        memcpy(m_MasterAddress, masterAddress, length + 1);
}

void ClusterSubscriber::Subscribe()
{
    char host[kClusterHostTextCapacity];
    int32_t port = 0;
    // An address that does not parse leaves m_MasterConnection at 0, so a later Unsubscribe has
    // nothing to do.
    if (!ParseIpAndPort(m_MasterAddress, host, port))
        return;
    uint8_t error = kTransportOk;
    m_MasterConnection = int32_t(m_Transport->Connect(m_HostId, host, port, 0, &error));
    LogTransportError("Failed to subscribe.", error);
}

// Takes events off the queue until the start byte comes on its own channel. Other events, the
// connect event among them, are consumed and passed over.
bool ClusterSubscriber::WaitForStart()
{
    TransportErrorLog errors("Failed to listen to start.");
    uint8_t buffer[1];
    for (;;)
    {
        const ReceivedEvent event = ReceiveSmall(*m_Transport, m_HostId, buffer, sizeof(buffer));
        errors.Report(event.error);
        if (event.kind == TransportEventKind::kData && event.error == kTransportOk && event.channel == kClusterStartChannel &&
            event.size == 1 && buffer[0] == kClusterStartMessage)
            return true;
        Thread::Sleep(kPollInterval);
    }
}

bool ClusterSubscriber::ReceiveSyncData(dynamic_array<uint8_t>& bytes, int32_t timeoutMs)
{
    // Starts from the size that earlier frames needed, so a large state costs the extra receive
    // only once.
    bytes.resize_uninitialized(size_t(m_ReceiveBufferSize));
    const uint32_t start = m_Transport->GetNetworkTimestamp();
    TransportErrorLog errors("Failed to get sync data.");
    for (;;)
    {
        const ReceivedEvent event = ReceiveInto(*m_Transport, m_HostId, bytes.data(), int32_t(bytes.size()));
        // The message is still queued after kTooLong, so the loop grows the array and asks again
        // at once. This is normal growth and is not logged; a size above the maximum falls through
        // to the error report.
        if (event.error == kTooLong && event.size > m_ReceiveBufferSize && event.size <= kClusterMaxReceiveSize)
        {
            // Room for the message and a tenth more, kept for later frames; never past what the
            // transport's receive size can express.
            const float grown = float(event.size) * 1.1f;
            // A 1000-byte message makes the buffer 1100 bytes. One of 60000 would give 66000 and
            // is held at 65535. The lower bound of event.size guarantees that the retry has room.
            m_ReceiveBufferSize = std::max(event.size, grown >= float(kClusterMaxReceiveSize) ? kClusterMaxReceiveSize : int32_t(grown));
            bytes.resize_uninitialized(size_t(m_ReceiveBufferSize));
            continue;
        }
        errors.Report(event.error);
        if (event.kind == TransportEventKind::kData && event.error == kTransportOk && event.channel == kClusterFrameChannel)
            return true;
        const int32_t elapsed = ElapsedMs(*m_Transport, start);
        if (elapsed > timeoutMs)
        {
            ErrorStringFormat("Client timed out waiting for server's data. Waited : %d milliseconds.", int(elapsed));
            return false;
        }
        Thread::Sleep(kPollInterval);
    }
}

void ClusterSubscriber::SendAck()
{
    // The byte names no frame, so the master can only count who answered during its current wait.
    const uint8_t message = kClusterAckMessage;
    uint8_t error = kTransportOk;
    (void)m_Transport->Send(m_HostId, uint16_t(m_MasterConnection), kClusterAckChannel, &message, 1, &error);
    LogTransportError("Failed to send ack.", error);
}

void ClusterSubscriber::Unsubscribe()
{
    if (m_MasterConnection == 0)
        return;
    uint8_t error = kTransportOk;
    (void)m_Transport->Disconnect(m_HostId, uint16_t(m_MasterConnection), &error);
    LogTransportError("Failed to unsubscibe.", error);
    // Back to the value for no connection, so a second call returns at the top.
    m_MasterConnection = 0;
}
