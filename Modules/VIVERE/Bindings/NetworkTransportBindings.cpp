// Script calls of NetworkTransport. Each converts its arguments, calls one operation of the
// global transport and converts the answer back; refusals come back through the one-byte error
// argument, and only a transport that is not started (or a missing topology) raises.
//
// Every (array, size) pair from a script is checked against the array's real length before the
// operation sees it: a size the array cannot back would read or write past managed memory.
// Such a call answers error 8 and touches nothing.
#include "Modules/VIVERE/Bindings/TransportBindings.h"

#include <cstdint>
#include <cstring>
#include <sys/socket.h>
#include "Modules/VIVERE/Bindings/TransportConfigHandles.h"
#include "Modules/VIVERE/TransportConfig.h"
#include "Modules/VIVERE/TransportGlobal.h"
#include "Modules/VIVERE/TransportManager.h"
#include "Modules/VIVERE/TransportTypes.h"
#include "Runtime/Mono/Bindings/InternalCallRegistration.h"
#include "Runtime/Mono/Bindings/ScriptingStringArgument.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingObjects.h"

namespace
{
// The next scene id to hand out. It starts at 1 and belongs to the process, not to a started
// transport, so Init and Shutdown calls here do not reset it.
int32_t g_NextSceneId = 1;

// Raises when the transport is not started; call it before anything that needs freeing.
TransportManager& Manager()
{
    // Looked up again on each call rather than kept, so a call made after Shutdown is judged by
    // the state at that moment.
    TransportManager* manager = NetworkTransport::GetTransportManager();
    if (manager == nullptr)
        RaiseNullReferenceException("Before using the library you should call Init() and do not forget to call Shutdown() afterwards");
    return *manager;
}

// Turns the null that FindHostTopologyRecord gives for a missing record into a script exception.
// Like Manager, it belongs before any local that needs freeing.
HostTopology& TopologyOrRaise(ScriptingObjectPtr wrapper)
{
    HostTopology* topology = FindHostTopologyRecord(wrapper);
    if (topology == nullptr)
        RaiseNullReferenceException("topology is not defined");
    return *topology;
}

// The first `size` bytes of a script array, or null when the array cannot back them (a null
// array backs only a size of 0, and then stands for no data).
uint8_t* ArrayBytes(ScriptingArrayPtr array, int32_t size, bool& fits)
{
    // The length is counted in elements and the elements are one byte wide, so it compares
    // directly with size. For an array of 10, sizes 0 to 10 fit, while 11 and -1 do not.
    const int32_t length = GetScriptingArrayLength(array);
    fits = size >= 0 && size <= length;
    // An empty array has no element 0 to point at, so it gives null just as a null array does. A
    // null result therefore does not mean refusal: callers must test fits, not the pointer.
    return fits && array != nullptr && length > 0 ? static_cast<uint8_t*>(GetScriptingArrayElementPtr(array, 0, 1)) : nullptr;
}

// Script ids arrive as int32: a value the transport's narrower ids cannot hold is refused rather
// than cut down to some other connection or channel.
bool NarrowConnectionId(int32_t id, uint16_t& narrowed)
{
    // The cut-down value is written even when the id is refused: 65536 leaves 0 here and -1 leaves
    // 65535. Callers may use narrowed only after a true answer. Exception ids and peer relay ids
    // go through this check as well, since they are 16 bits wide too.
    narrowed = uint16_t(id);
    return id >= 0 && id <= 0xFFFF;
}

bool NarrowChannelId(int32_t id, uint8_t& narrowed)
{
    // The same contract as for connections with an 8-bit range: 255 passes, while 256 would wrap
    // to channel 0 and is refused.
    narrowed = uint8_t(id);
    return id >= 0 && id <= 0xFF;
}

// Start and stop
void InitWithNoParameters() { NetworkTransport::Init(nullptr); }
// A wrapper without a live record yields null here, which makes the call the same as
// InitWithNoParameters rather than an error.
void InitWithParameters(ScriptingObjectPtr config) { NetworkTransport::Init(FindGlobalConfigRecord(config)); }
void Shutdown() { NetworkTransport::Shutdown(); }
// Asks NetworkTransport directly instead of going through Manager, so a script can call it before
// Init without an exception. Booleans cross to scripts as one byte holding 0 or 1.
uint8_t get_IsStarted() { return NetworkTransport::IsStarted() ? 1 : 0; }
ScriptingStringPtr GetAssetId(ScriptingObjectPtr) { return CreateScriptingString(""); }
// The counter functions have external linkage and are declared in TransportBindings.h, so native
// code and scripts draw ids from the same sequence.
void AddSceneId(int32_t id) { AddTransportSceneId(id); }
int32_t GetNextSceneId() { return TakeNextTransportSceneId(); }
// Stands behind the statistic names that the table below maps to it. They answer 0 without
// touching the transport, so they do not raise when it is not started.
int32_t GetStatisticStub() { return 0; }

// Hosts
int32_t AddHostWrapper(ScriptingObjectPtr topology, ScriptingStringPtr ip, int32_t port, int32_t, int32_t)
{
    // Both lookups that can raise come before the address text is built, so an exception leaves no
    // converted string behind. The two unnamed integers are accepted to match the call's signature
    // and are ignored.
    TransportManager& manager = Manager();
    const HostTopology& record = TopologyOrRaise(topology);
    ScriptingStringArgumentText address(ip);
    return manager.AddHost(record, address.c_str(), port);
}
int32_t AddHostWrapperWithoutIp(ScriptingObjectPtr topology, int32_t port, int32_t, int32_t)
{
    TransportManager& manager = Manager();
    // A null address is what tells AddHost that the script gave no ip. Manager has already run by
    // now, so a stopped transport is reported before a missing topology.
    return manager.AddHost(TopologyOrRaise(topology), nullptr, port);
}
int32_t AddWsHostWrapper(ScriptingObjectPtr topology, ScriptingStringPtr ip, int32_t port)
{
    // Follows the same order as AddHostWrapper: transport, topology, then the text that needs
    // freeing.
    TransportManager& manager = Manager();
    const HostTopology& record = TopologyOrRaise(topology);
    ScriptingStringArgumentText address(ip);
    return manager.AddWebSocketHost(record, address.c_str(), port);
}
int32_t AddWsHostWrapperWithoutIp(ScriptingObjectPtr topology, int32_t port)
{
    TransportManager& manager = Manager();
    return manager.AddWebSocketHost(TopologyOrRaise(topology), nullptr, port);
}
uint8_t RemoveHost(int32_t hostId) { return Manager().RemoveHost(hostId) ? 1 : 0; }
uint16_t GetMaxPacketSize() { return Manager().Config().MaxPacketSize; }

// Connections
int32_t Connect(int32_t hostId, ScriptingStringPtr address, int32_t port, int32_t exceptionId, uint8_t* error)
{
    TransportManager& manager = Manager();
    uint16_t exception;
    // An exception id outside 0 to 65535 is a malformed request rather than a bad connection,
    // hence kBadRequest. The returned 0 is not a connection here, so the script has to read error.
    if (!NarrowConnectionId(exceptionId, exception))
    {
        *error = kBadRequest;
        return 0;
    }
    ScriptingStringArgumentText text(address);
    return manager.Connect(hostId, text.c_str(), port, exception, error);
}
int32_t Internal_ConnectEndPoint(int32_t hostId, ScriptingArrayPtr addressBytes, int32_t length, int32_t exceptionId, uint8_t* error)
{
    TransportManager& manager = Manager();
    bool fits;
    const uint8_t* bytes = ArrayBytes(addressBytes, length, fits);
    uint16_t exception;
    // The order matters: fits has already ruled out a negative length, so the unsigned cast cannot
    // turn one into a huge value. The next test bounds the length by the local record that the
    // bytes are copied into, and the narrowing runs last.
    if (!fits || uint32_t(length) > sizeof(sockaddr_storage) || !NarrowConnectionId(exceptionId, exception))
    {
        *error = kBadRequest;
        return 0;
    }
    // Copied so the address is aligned and no longer than the record the host reads.
    sockaddr_storage address = {};
    // A length of 0 can come with a null pointer, and memcpy must not be given one. Bytes beyond
    // length stay zero from the initializer.
    if (bytes != nullptr)
        memcpy(&address, bytes, size_t(length));
    // The host gets null when the script supplied no bytes, not a pointer to a zeroed address, so
    // it can tell the two apart. The length passed on is the script's, not the size of the record.
    return manager.ConnectEndPoint(hostId, bytes != nullptr ? reinterpret_cast<const sockaddr*>(&address) : nullptr, uint32_t(length),
                                   exception, error);
}
int32_t ConnectWithSimulator(int32_t hostId, ScriptingStringPtr address, int32_t port, int32_t exceptionId, uint8_t* error,
                             ScriptingObjectPtr simulator)
{
    TransportManager& manager = Manager();
    ScriptingStringArgumentText text(address);
    return manager.ConnectWithSimulator(hostId, text.c_str(), port, uint16_t(exceptionId), error, FindSimulatorConfigRecord(simulator));
}

// Generates a script call whose name is also the TransportManager method it forwards to, so
// renaming either one means renaming both. The connection id is narrowed first, and a refused id
// reaches neither the manager nor any connection.
#define CONNECTION_CALL(Name)                                                        \
    uint8_t Name(int32_t hostId, int32_t connectionId, uint8_t* error)               \
    {                                                                                \
        TransportManager& manager = Manager();                                       \
        uint16_t id;                                                                 \
        if (!NarrowConnectionId(connectionId, id))                                   \
        {                                                                            \
            *error = kBadConnection;                                                 \
            return 0;                                                                \
        }                                                                            \
        return manager.Name(hostId, id, error) ? 1 : 0;                              \
    }
// These operations share one shape: host, connection and error in, a yes or no out. A call with
// further arguments needs a function of its own.
CONNECTION_CALL(Disconnect)
CONNECTION_CALL(SendQueuedMessages)
CONNECTION_CALL(NotifyConnectionSendable)
CONNECTION_CALL(SendMulticast)
#undef CONNECTION_CALL

// Sending
typedef bool (TransportManager::*SendOperation)(int32_t, uint16_t, uint8_t, const void*, int32_t, uint8_t*);
// The checks shared by immediate and queued sends, with the operation passed as a member pointer.
// Both methods must therefore keep exactly the SendOperation signature.
uint8_t SendThrough(SendOperation operation, int32_t hostId, int32_t connectionId, int32_t channelId, ScriptingArrayPtr buffer, int32_t size,
                    uint8_t* error)
{
    TransportManager& manager = Manager();
    bool fits;
    const uint8_t* bytes = ArrayBytes(buffer, size, fits);
    uint16_t connection;
    uint8_t channel;
    // The first failing check decides the error: size, then connection, then channel. A call with
    // both a bad size and a bad connection reports kBadRequest. The connection and channel
    // variables are read only in the last branch, after both narrowings have succeeded.
    if (!fits)
        *error = kBadRequest;
    else if (!NarrowConnectionId(connectionId, connection))
        *error = kBadConnection;
    else if (!NarrowChannelId(channelId, channel))
        *error = kBadChannel;
    else
        return (manager.*operation)(hostId, connection, channel, bytes, size, error) ? 1 : 0;
    // Reached only after a refusal above; an operation that ran has already returned its own
    // answer.
    return 0;
}
uint8_t SendWrapper(int32_t hostId, int32_t connectionId, int32_t channelId, ScriptingArrayPtr buffer, int32_t size, uint8_t* error)
{
    return SendThrough(&TransportManager::Send, hostId, connectionId, channelId, buffer, size, error);
}
uint8_t QueueMessageForSendingWrapper(int32_t hostId, int32_t connectionId, int32_t channelId, ScriptingArrayPtr buffer, int32_t size,
                                      uint8_t* error)
{
    return SendThrough(&TransportManager::QueueMessageForSending, hostId, connectionId, channelId, buffer, size, error);
}
uint8_t StartSendMulticast(int32_t hostId, int32_t channelId, ScriptingArrayPtr buffer, int32_t size, uint8_t* error)
{
    // Repeats the size and channel checks of SendThrough instead of using it, because a multicast
    // starts without a connection id and the method's signature differs. Connections are named
    // later, through SendMulticast.
    TransportManager& manager = Manager();
    bool fits;
    const uint8_t* bytes = ArrayBytes(buffer, size, fits);
    uint8_t channel;
    if (!fits)
        *error = kBadRequest;
    else if (!NarrowChannelId(channelId, channel))
        *error = kBadChannel;
    else
        return manager.StartSendMulticast(hostId, channel, bytes, size, error) ? 1 : 0;
    return 0;
}
uint8_t FinishSendMulticast(int32_t hostId, uint8_t* error) { return Manager().FinishSendMulticast(hostId, error) ? 1 : 0; }

// Receiving: nothing is taken from the queue when the buffer size is more than the array holds.
template<class Operation>
int32_t ReceiveThrough(ScriptingArrayPtr buffer, int32_t bufferSize, int32_t* connectionId, int32_t* channelId, int32_t* received,
                       uint8_t* error, Operation receive)
{
    *connectionId = *channelId = *received = 0;
    // The outputs were zeroed before this check, so a refused call leaves the script with zeros
    // rather than values from an earlier receive.
    bool fits;
    uint8_t* bytes = ArrayBytes(buffer, bufferSize, fits);
    if (!fits)
    {
        *error = kBadRequest;
        // The same kind can come back from the receive operation itself, so a script tells a
        // refused buffer from an ordinary answer by error.
        return int32_t(TransportEventKind::kNothing);
    }
    // The transport writes 16-bit and 8-bit ids, while the script's outputs are 32 bits wide.
    // Passing the script's pointers directly would fill only part of each, so the ids land here
    // and are widened afterwards. Starting at 0 keeps the outputs defined if the operation leaves
    // them alone.
    uint16_t connection = 0;
    uint8_t channel = 0;
    // Runs at most once per call and only after the size check, so an event cannot be taken out
    // and then lost for want of room.
    const TransportEventKind kind = receive(&connection, &channel, bytes);
    *connectionId = connection;
    *channelId = channel;
    return int32_t(kind);
}
int32_t Receive(int32_t* hostId, int32_t* connectionId, int32_t* channelId, ScriptingArrayPtr buffer, int32_t bufferSize, int32_t* received,
                uint8_t* error)
{
    // Runs before any output is written, so a call that raises leaves the script's variables as
    // they were. The host id is cleared separately because only this variant reports one.
    TransportManager& manager = Manager();
    *hostId = 0;
    return ReceiveThrough(buffer, bufferSize, connectionId, channelId, received, error, [&](uint16_t* connection, uint8_t* channel, uint8_t* bytes) {
        // Capturing by reference works because ReceiveThrough calls the lambda before it returns
        // and does not keep it. The received count and error go straight to the script's
        // variables, since their types already match.
        return manager.Receive(hostId, connection, channel, bytes, bufferSize, received, error);
    });
}
int32_t ReceiveFromHost(int32_t hostId, int32_t* connectionId, int32_t* channelId, ScriptingArrayPtr buffer, int32_t bufferSize,
                        int32_t* received, uint8_t* error)
{
    TransportManager& manager = Manager();
    return ReceiveThrough(buffer, bufferSize, connectionId, channelId, received, error, [&](uint16_t* connection, uint8_t* channel, uint8_t* bytes) {
        // Here the host id is an input, so the captured value is passed on and nothing is written
        // back for it.
        return manager.ReceiveFromHost(hostId, connection, channel, bytes, bufferSize, received, error);
    });
}

// Queries
int32_t GetIncomingMessageQueueSize(int32_t hostId, uint8_t* error) { return Manager().GetIncomingMessageQueueSize(hostId, error); }
// Host ids go to the manager as they came: they stay int32 all the way, so there is nothing to
// narrow.
int32_t GetOutgoingMessageQueueSize(int32_t hostId, uint8_t* error) { return Manager().GetOutgoingMessageQueueSize(hostId, error); }

// The counterpart of CONNECTION_CALL for calls that answer a number. The script name and the
// manager's method are separate parameters because they can differ in spelling, as with
// GetCurrentRTT and GetCurrentRtt. A refused id answers 0, which can also be a real reading, so
// error is what separates them.
#define CONNECTION_QUERY(Name, Operation)                                   \
    int32_t Name(int32_t hostId, int32_t connectionId, uint8_t* error)      \
    {                                                                       \
        TransportManager& manager = Manager();                              \
        uint16_t id;                                                        \
        if (!NarrowConnectionId(connectionId, id))                          \
        {                                                                   \
            *error = kBadConnection;                                        \
            return 0;                                                       \
        }                                                                   \
        return int32_t(manager.Operation(hostId, id, error));               \
    }
CONNECTION_QUERY(GetCurrentRTT, GetCurrentRtt)
CONNECTION_QUERY(GetIncomingPacketLossCount, GetIncomingPacketLossCount)
CONNECTION_QUERY(GetIncomingPacketCount, GetIncomingPacketCount)
CONNECTION_QUERY(GetOutgoingPacketNetworkLossPercent, GetOutgoingPacketNetworkLossPercent)
CONNECTION_QUERY(GetOutgoingPacketOverflowLossPercent, GetOutgoingPacketOverflowLossPercent)
CONNECTION_QUERY(GetMaxAllowedBandwidth, GetMaxAllowedBandwidth)
CONNECTION_QUERY(GetAckBufferCount, GetAckBufferCount)
#undef CONNECTION_QUERY

int32_t GetIncomingPacketDropCountForAllHosts() { return Manager().GetIncomingPacketDropCountForAllHosts(); }
// Covers every host, so there is no id to refuse and no error argument; a transport that is not
// started is the one failure raised here.
int32_t GetIncomingPacketCountForAllHosts() { return Manager().GetIncomingPacketCountForAllHosts(); }

// The script calls carry no counter argument, so the counter is fixed at compile time. Each
// instantiation is a separate function with an address of its own for the table. The answer is
// converted to int32, the width the script receives.
template<OutgoingCounter Counter>
int32_t OutgoingCount() { return int32_t(Manager().GetOutgoingCount(Counter)); }
// Adds a host id and an error argument; whether the host exists is left to the manager.
template<OutgoingCounter Counter>
int32_t OutgoingCountForHost(int32_t hostId, uint8_t* error) { return int32_t(Manager().GetOutgoingCountForHost(hostId, Counter, error)); }
template<OutgoingCounter Counter>
int32_t OutgoingCountForConnection(int32_t hostId, int32_t connectionId, uint8_t* error)
{
    // Only this per-connection form has an id to narrow. The check stands outside the manager call
    // so that an oversized id cannot read another connection's counter.
    TransportManager& manager = Manager();
    uint16_t id;
    if (!NarrowConnectionId(connectionId, id))
    {
        *error = kBadConnection;
        return 0;
    }
    return int32_t(manager.GetOutgoingCountForConnection(hostId, id, Counter, error));
}

// The node id answered is the peer's relay id: the one a connection through the relay talks to.
ScriptingStringPtr GetConnectionInfo(int32_t hostId, int32_t connectionId, int32_t* port, uint64_t* network, uint16_t* node, uint8_t* error)
{
    TransportManager& manager = Manager();
    *port = 0;
    *network = 0;
    *node = 0;
    // Zeroed so that it is a valid empty string whatever happens next. A refused connection id
    // skips the manager but still reaches the return, so the script gets a string object rather
    // than null.
    char address[256] = {};
    uint16_t id;
    if (!NarrowConnectionId(connectionId, id))
        *error = kBadConnection;
    else
        (void)manager.GetConnectionInfo(hostId, id, address, sizeof(address), port, error, network, node);
    return CreateScriptingString(address);
}
// The time crosses to scripts as a signed number, so a value above 2147483647 shows as negative
// there.
int32_t GetNetworkTimestamp() { return int32_t(Manager().GetNetworkTimestamp()); }
int32_t GetRemoteDelayTimeMS(int32_t hostId, int32_t connectionId, int32_t remoteTime, uint8_t* error)
{
    TransportManager& manager = Manager();
    uint16_t id;
    if (!NarrowConnectionId(connectionId, id))
    {
        *error = kBadConnection;
        return 0;
    }
    // The cast restores the bits of a time that went negative in the script: 3000000000 arrives as
    // -1294967296 and becomes 3000000000 again.
    return int32_t(manager.GetRemoteDelayTimeMS(hostId, id, uint32_t(remoteTime), error));
}
// Relay registration of a host
void ConnectAsNetworkHost(int32_t hostId, ScriptingStringPtr relayAddress, int32_t port, uint64_t network, uint64_t source, uint16_t node,
                          uint8_t* error)
{
    // The call has no return value, so the manager's answer is dropped and error is the script's
    // only sign of the outcome.
    TransportManager& manager = Manager();
    ScriptingStringArgumentText address(relayAddress);
    (void)manager.ConnectAsNetworkHost(hostId, address.c_str(), port, network, source, node, error);
}
int32_t ConnectToNetworkPeer(int32_t hostId, ScriptingStringPtr relayAddress, int32_t port, int32_t exceptionId, int32_t peerRelayId,
                             uint64_t network, uint64_t source, uint16_t node, int32_t bytesPerSecond, float bucketSizeFactor, uint8_t* error)
{
    TransportManager& manager = Manager();
    uint16_t exception, peer;
    // Any of the three failures gives the same kBadRequest. The negative rate has to be stopped
    // here, because the unsigned cast below would turn -1 into 4294967295 bytes per second.
    if (!NarrowConnectionId(exceptionId, exception) || !NarrowConnectionId(peerRelayId, peer) || bytesPerSecond < 0)
    {
        *error = kBadRequest;
        return 0;
    }
    ScriptingStringArgumentText address(relayAddress);
    // Mind the argument order: the manager takes error before the bucket size factor, the reverse
    // of the script call.
    return manager.ConnectToNetworkPeer(hostId, address.c_str(), port, exception, peer, network, source, node, uint32_t(bytesPerSecond), error,
                                        bucketSizeFactor);
}
void DisconnectNetworkHost(int32_t hostId, uint8_t* error) { (void)Manager().DisconnectNetworkHost(hostId, error); }
// The event comes back as its plain number, so the numeric values of the native enumeration are
// part of the script interface.
int32_t ReceiveRelayEventFromHost(int32_t hostId, uint8_t* error) { return int32_t(Manager().ReceiveRelayEventFromHost(hostId, error)); }

// LAN discovery
uint8_t StartBroadcastDiscoveryWithoutData(int32_t hostId, int32_t port, int32_t key, int32_t version, int32_t subversion, int32_t interval,
                                           uint8_t* error)
{
    // Uses the same manager operation as the variant with data, passing null and 0 for the
    // payload. There is no array, so there is no size to check.
    return Manager().StartBroadcastDiscovery(hostId, port, key, version, subversion, nullptr, 0, interval, error) ? 1 : 0;
}
uint8_t StartBroadcastDiscoveryWithData(int32_t hostId, int32_t port, int32_t key, int32_t version, int32_t subversion, ScriptingArrayPtr buffer,
                                        int32_t size, int32_t interval, uint8_t* error)
{
    TransportManager& manager = Manager();
    bool fits;
    // A null array with size 0 fits and passes null and 0, making the call equal to the variant
    // without data.
    const uint8_t* bytes = ArrayBytes(buffer, size, fits);
    if (!fits)
    {
        *error = kBadRequest;
        return 0;
    }
    return manager.StartBroadcastDiscovery(hostId, port, key, version, subversion, bytes, size, interval, error) ? 1 : 0;
}
void StopBroadcastDiscovery() { Manager().StopBroadcastDiscovery(); }
// Unlike get_IsStarted, this raises when the transport is not started instead of answering 0.
uint8_t IsBroadcastDiscoveryRunning() { return Manager().IsBroadcastDiscoveryRunning() ? 1 : 0; }
void SetBroadcastCredentials(int32_t hostId, int32_t key, int32_t version, int32_t subversion, uint8_t* error)
{
    (void)Manager().SetBroadcastCredentials(hostId, key, version, subversion, error);
}
ScriptingStringPtr GetBroadcastConnectionInfo(int32_t hostId, int32_t* port, uint8_t* error)
{
    TransportManager& manager = Manager();
    *port = 0;
    // Works as in GetConnectionInfo: the zeroed buffer makes the result a valid string even if the
    // manager writes nothing into it.
    char address[256] = {};
    (void)manager.GetBroadcastConnectionInfo(hostId, address, sizeof(address), port, error);
    return CreateScriptingString(address);
}
void GetBroadcastConnectionMessage(int32_t hostId, ScriptingArrayPtr buffer, int32_t bufferSize, int32_t* received, uint8_t* error)
{
    // The count is cleared after this line, so a refused buffer reports 0 bytes received along
    // with its error.
    TransportManager& manager = Manager();
    *received = 0;
    bool fits;
    uint8_t* bytes = ArrayBytes(buffer, bufferSize, fits);
    if (!fits)
    {
        *error = kBadRequest;
        return;
    }
    (void)manager.GetBroadcastConnectionMessage(hostId, bytes, bufferSize, received, error);
}

void SetPacketStat(int32_t direction, int32_t statId, int32_t messageCount, int32_t byteCount)
{
    // Goes to NetworkTransport itself rather than through Manager, so this binding does not raise
    // when the transport is not started.
    NetworkTransport::SetPacketStat(direction, statId, messageCount, byteCount);
}

// Builds one table row: the full script name as a string and the function's address. The cast to a
// plain pointer drops the signature, so the compiler cannot notice a function whose parameters no
// longer match the script declaration. Change both sides together.
#define CALL(Method, Function) {"TovanEngine.Networking.NetworkTransport::" #Method, reinterpret_cast<const void*>(Function)}
// For rows where the native function has the script method's name. CALL is used directly for the
// stubs, the aliases and the counter templates.
#define SAME(Method) CALL(Method, Method)
// Several script names may share one function: GetCurrentRTT and GetCurrentRtt do, as do
// GetIncomingPacketLossCount and GetNetworkLostPacketNum. The null pair closes the table, so new
// rows go above it. A function without a row cannot be reached from scripts.
const InternalCallEntry kNetworkTransportCalls[] = {
    SAME(InitWithNoParameters),
    SAME(InitWithParameters),
    SAME(Shutdown),
    SAME(GetAssetId),
    SAME(AddSceneId),
    SAME(GetNextSceneId),
    SAME(ConnectAsNetworkHost),
    SAME(DisconnectNetworkHost),
    SAME(ReceiveRelayEventFromHost),
    SAME(ConnectToNetworkPeer),
    CALL(GetCurrentIncomingMessageAmount, GetStatisticStub),
    CALL(GetCurrentOutgoingMessageAmount, GetStatisticStub),
    CALL(GetPacketSentRate, GetStatisticStub),
    CALL(GetPacketReceivedRate, GetStatisticStub),
    CALL(GetRemotePacketReceivedRate, GetStatisticStub),
    CALL(GetNetIOTimeuS, GetStatisticStub),
    SAME(GetIncomingMessageQueueSize),
    SAME(GetOutgoingMessageQueueSize),
    SAME(GetCurrentRTT),
    CALL(GetCurrentRtt, GetCurrentRTT),
    SAME(GetIncomingPacketLossCount),
    CALL(GetNetworkLostPacketNum, GetIncomingPacketLossCount),
    SAME(GetIncomingPacketCount),
    SAME(GetOutgoingPacketNetworkLossPercent),
    SAME(GetOutgoingPacketOverflowLossPercent),
    SAME(GetMaxAllowedBandwidth),
    SAME(GetAckBufferCount),
    SAME(GetIncomingPacketDropCountForAllHosts),
    SAME(GetIncomingPacketCountForAllHosts),
    CALL(GetOutgoingPacketCount, OutgoingCount<OutgoingCounter::kPackets>),
    CALL(GetOutgoingMessageCount, OutgoingCount<OutgoingCounter::kMessages>),
    CALL(GetOutgoingUserBytesCount, OutgoingCount<OutgoingCounter::kUserBytes>),
    CALL(GetOutgoingSystemBytesCount, OutgoingCount<OutgoingCounter::kSystemBytes>),
    CALL(GetOutgoingFullBytesCount, OutgoingCount<OutgoingCounter::kFullBytes>),
    CALL(GetOutgoingPacketCountForHost, OutgoingCountForHost<OutgoingCounter::kPackets>),
    CALL(GetOutgoingMessageCountForHost, OutgoingCountForHost<OutgoingCounter::kMessages>),
    CALL(GetOutgoingUserBytesCountForHost, OutgoingCountForHost<OutgoingCounter::kUserBytes>),
    CALL(GetOutgoingSystemBytesCountForHost, OutgoingCountForHost<OutgoingCounter::kSystemBytes>),
    CALL(GetOutgoingFullBytesCountForHost, OutgoingCountForHost<OutgoingCounter::kFullBytes>),
    CALL(GetOutgoingPacketCountForConnection, OutgoingCountForConnection<OutgoingCounter::kPackets>),
    CALL(GetOutgoingMessageCountForConnection, OutgoingCountForConnection<OutgoingCounter::kMessages>),
    CALL(GetOutgoingUserBytesCountForConnection, OutgoingCountForConnection<OutgoingCounter::kUserBytes>),
    CALL(GetOutgoingSystemBytesCountForConnection, OutgoingCountForConnection<OutgoingCounter::kSystemBytes>),
    CALL(GetOutgoingFullBytesCountForConnection, OutgoingCountForConnection<OutgoingCounter::kFullBytes>),
    SAME(GetConnectionInfo),
    SAME(GetNetworkTimestamp),
    SAME(GetRemoteDelayTimeMS),
    SAME(StartSendMulticast),
    SAME(SendMulticast),
    SAME(FinishSendMulticast),
    SAME(GetMaxPacketSize),
    SAME(AddWsHostWrapper),
    SAME(AddWsHostWrapperWithoutIp),
    SAME(AddHostWrapper),
    SAME(AddHostWrapperWithoutIp),
    SAME(RemoveHost),
    SAME(get_IsStarted),
    SAME(Connect),
    SAME(Internal_ConnectEndPoint),
    SAME(ConnectWithSimulator),
    SAME(Disconnect),
    SAME(SendQueuedMessages),
    SAME(NotifyConnectionSendable),
    SAME(SendWrapper),
    SAME(QueueMessageForSendingWrapper),
    SAME(Receive),
    SAME(ReceiveFromHost),
    SAME(SetPacketStat),
    SAME(StartBroadcastDiscoveryWithoutData),
    SAME(StartBroadcastDiscoveryWithData),
    SAME(StopBroadcastDiscovery),
    SAME(IsBroadcastDiscoveryRunning),
    SAME(SetBroadcastCredentials),
    SAME(GetBroadcastConnectionInfo),
    SAME(GetBroadcastConnectionMessage),
    {nullptr, nullptr},
};
#undef SAME
#undef CALL
}

// Keeps handed-out ids above those already in use. With the counter at 3, adding id 7 moves it to
// 8, while adding id 2 changes nothing, so scenes can be added in any order and more than once.
void AddTransportSceneId(int32_t id)
{
    // The counter cannot pass the largest id; a script giving that id keeps it there.
    if (g_NextSceneId <= id)
        g_NextSceneId = id < INT32_MAX ? id + 1 : INT32_MAX;
}

int32_t TakeNextTransportSceneId()
{
    return g_NextSceneId++;
}

void RegisterNetworkTransportInternalCalls()
{
    // Hands over the whole table in one call. The rows hold addresses of functions private to this
    // unit, so this is their one way out to the scripting side.
    RegisterInternalCallBlock(kNetworkTransportCalls);
}
