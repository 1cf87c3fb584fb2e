// Script calls of the four configuration wrappers. Each wrapper owns one native record, made by
// its InitWrapper (or constructor) call and freed by Dispose; the setters store the value given
// into the field the call names, and the transport validates the whole record when Init copies
// it or a host is made from it.
#include "Modules/VIVERE/Bindings/TransportBindings.h"

#include <cstring>
#include "Modules/VIVERE/Bindings/TransportConfigHandles.h"
#include "Modules/VIVERE/TransportConfig.h"
#include "Runtime/Core/Containers/ScriptHandleTable.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Mono/Bindings/InternalCallRegistration.h"
#include "Runtime/Mono/Bindings/ScriptingStringArgument.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingObjects.h"

namespace
{
// Each record type gets its own table, created on first use. A lookup therefore searches only
// records of the type the call expects, which is what the cast in Find relies on. Using the wrong
// type argument would search a different table.
template<class Record>
ScriptHandleTable& Handles()
{
    static ScriptHandleTable s_Table(kMemVivere);
    return s_Table;
}

ScriptHandle WrapperHandle(ScriptingObjectPtr wrapper)
{
    // The wrapper's cached pointer field holds a handle number, not an address, so it must not be
    // dereferenced. A null wrapper is given the null handle instead of being read.
    return wrapper != nullptr ? ScriptHandle(reinterpret_cast<uintptr_t>(GetScriptingObjectCachedPtr(wrapper))) : kNullScriptHandle;
}

template<class Record>
Record* Find(ScriptingObjectPtr wrapper)
{
    ScriptHandleStatus status;
    // The status is not passed on: callers see only a record or null, whatever the reason the
    // handle did not resolve.
    return static_cast<Record*>(Handles<Record>().Resolve(WrapperHandle(wrapper), status));
}

// Raises from the call's outermost frame: nothing is held at any call site.
template<class Record>
Record& Get(ScriptingObjectPtr wrapper)
{
    // Used by setters and getters, which cannot go on without a record. Calls that tolerate a
    // missing one, such as Dispose, use Find instead. The reference is good only until the wrapper
    // is disposed or initialized again.
    Record* record = Find<Record>(wrapper);
    if (record == nullptr)
        RaiseNullReferenceException("GetRef");
    return *record;
}

// Does nothing when the wrapper has no live record, which lets Adopt call it on a wrapper that was
// never initialized.
template<class Record>
void Release(ScriptingObjectPtr wrapper)
{
    Record* record = Find<Record>(wrapper);
    if (record == nullptr)
        return;
    (void)Handles<Record>().Release(WrapperHandle(wrapper));
    // The record was looked up before its handle was given back, because the handle could not be
    // relied on to find it afterwards. It is deleted under the same memory label it was created
    // with.
    TOVAN_DELETE(record, kMemVivere);
    SetScriptingObjectCachedPtr(wrapper, nullptr);
}

// A wrapper made twice lets its first record go rather than leak it.
template<class Record>
void Adopt(ScriptingObjectPtr wrapper, Record* record)
{
    // Must come before the new handle is stored. In the reverse order Release would find the new
    // record through the wrapper and delete it. The new record is already built at this point, so
    // the old one lives until its replacement exists.
    Release<Record>(wrapper);
    SetScriptingObjectCachedPtr(wrapper, reinterpret_cast<void*>(uintptr_t(Handles<Record>().Register(record))));
}

// Also part of the PathField type, so StorePath accepts only fields that are arrays of exactly
// this size, and its copies are bounded by the same number.
const uint32_t kPathFieldSize = 1024;

// Answers 1024 and stores nothing for a path that would not fit with its terminator.
typedef char (ConnectionSettings::*PathField)[kPathFieldSize];
uint32_t StorePath(ScriptingObjectPtr self, ScriptingStringPtr path, PathField field)
{
    // The path goes through this local buffer so that the converted string is gone before Get,
    // which can raise. Copying straight from the string would keep it alive across the exception.
    char text[kPathFieldSize];
    {
        ScriptingStringArgumentText utf8(path);
        // The size leaves out the terminator, so 1023 bytes are the most that fit and 1024 are
        // refused. This comes before the wrapper is resolved, so a path that is too long answers
        // 1024 even for a wrapper without a record.
        if (utf8.size() >= kPathFieldSize)
            return kPathFieldSize;
        memcpy(text, utf8.c_str(), utf8.size() + 1);
    }
    ConnectionConfig& config = Get<ConnectionConfig>(self);
    // Copies up to the first zero byte, so a path with one inside is stored only as far as that
    // byte. Whatever lies beyond the terminator in the field is left as it was.
    memcpy(config.*field, text, strlen(text) + 1);
    return 0;
}

// ConnectionSimulatorConfig
void Simulator_ctor(ScriptingObjectPtr self, int32_t outgoingMin, int32_t outgoingMean, int32_t incomingMin, int32_t incomingMean,
                    float lossPercent)
{
    // Checked before the record is created: once it exists, an exception would leave it without an
    // owner. The other init calls test self before allocating for the same reason.
    if (self == nullptr)
        RaiseNullReferenceException("GetRef");
    Adopt(self, TOVAN_NEW(ConnectionSimulatorConfig, kMemVivere)(outgoingMin, outgoingMean, incomingMin, incomingMean, lossPercent));
}
// Uses the tolerant Release, so disposing a wrapper that holds no record passes quietly instead of
// raising.
void Simulator_Dispose(ScriptingObjectPtr self) { Release<ConnectionSimulatorConfig>(self); }

// ConnectionConfigInternal
void Connection_InitWrapper(ScriptingObjectPtr self)
{
    if (self == nullptr)
        RaiseNullReferenceException("GetRef");
    Adopt(self, TOVAN_NEW(ConnectionConfig, kMemVivere)());
}
uint8_t Connection_AddChannel(ScriptingObjectPtr self, uint8_t kind) { return AddChannel(Get<ConnectionConfig>(self), kind); }
uint8_t Connection_GetChannel(ScriptingObjectPtr self, uint8_t channelId)
{
    const ConnectionConfig& config = Get<ConnectionConfig>(self);
    // With 3 channels, ids 0 to 2 pass and 3 raises. The test keeps GetChannel from being asked
    // for a channel the record does not have.
    if (channelId >= GetChannelCount(config))
        RaiseIndexOutOfRangeException("requested channel greater than channel size");
    return GetChannel(config, channelId);
}
uint8_t Connection_get_ChannelSize(ScriptingObjectPtr self) { return uint8_t(GetChannelCount(Get<ConnectionConfig>(self))); }
void Connection_InitPacketSize(ScriptingObjectPtr self, uint16_t size)
{
    // A refused packet size raises, unlike the setters that follow, where the answer is dropped
    // and the script carries on without an exception.
    if (!SetPacketSize(Get<ConnectionConfig>(self), size))
        RaiseIndexOutOfRangeException("PacketSize is too small");
}
// These three values divide others later: the record's own setters refuse a zero with a logged
// error and keep the previous value.
void Connection_InitFragmentSize(ScriptingObjectPtr self, uint16_t size) { (void)SetFragmentSize(Get<ConnectionConfig>(self), size); }
void Connection_InitMinUpdateTimeout(ScriptingObjectPtr self, uint32_t value) { (void)SetMinUpdateTimeout(Get<ConnectionConfig>(self), value); }
void Connection_InitInitialBandwidth(ScriptingObjectPtr self, uint32_t value) { (void)SetInitialBandwidth(Get<ConnectionConfig>(self), value); }
void Connection_InitUsePlatformSpecificProtocols(ScriptingObjectPtr self, uint8_t value)
{
    // Any nonzero byte counts as true, so the record holds a proper bool whatever the script
    // passed.
    Get<ConnectionConfig>(self).UsePlatformSpecificProtocols = value != 0;
}
// Stored without a range check. A negative value turns into a large unsigned one, -1 into
// 4294967295, which lies outside the 1 to 4 that the acknowledgement windows accept.
void Connection_InitAcksType(ScriptingObjectPtr self, int32_t value) { Get<ConnectionConfig>(self).AcksType = uint32_t(value); }
void Connection_Dispose(ScriptingObjectPtr self) { Release<ConnectionConfig>(self); }

// Field names both the function and the record member it writes, so renaming a member renames the
// function and breaks its table row. The value is stored as given; a wrapper without a record
// raises in Get before anything is written.
#define CONNECTION_SETTER(Field, Type) \
    void Connection_Init##Field(ScriptingObjectPtr self, Type value) { Get<ConnectionConfig>(self).Field = value; }
// FragmentSize, MinUpdateTimeout and InitialBandwidth are deliberately absent: a plain store would
// let in the zero their own setters refuse. Type is the width of the script's argument and must
// match the script declaration.
CONNECTION_SETTER(ResendTimeout, uint32_t)
CONNECTION_SETTER(DisconnectTimeout, uint32_t)
CONNECTION_SETTER(ConnectTimeout, uint32_t)
CONNECTION_SETTER(PingTimeout, uint32_t)
CONNECTION_SETTER(ReducedPingTimeout, uint32_t)
CONNECTION_SETTER(AllCostTimeout, uint32_t)
CONNECTION_SETTER(NetworkDropThreshold, uint8_t)
CONNECTION_SETTER(OverflowDropThreshold, uint8_t)
CONNECTION_SETTER(MaxConnectionAttempt, uint8_t)
CONNECTION_SETTER(AckDelay, uint32_t)
CONNECTION_SETTER(SendDelay, uint32_t)
CONNECTION_SETTER(MaxCombinedReliableMessageSize, uint16_t)
CONNECTION_SETTER(MaxCombinedReliableMessageCount, uint16_t)
CONNECTION_SETTER(MaxSentMessageQueueSize, uint16_t)
CONNECTION_SETTER(BandwidthPeakFactor, float)
CONNECTION_SETTER(WebSocketReceiveBufferMaxSize, uint16_t)
CONNECTION_SETTER(UdpSocketReceiveBufferMaxSize, uint32_t)
#undef CONNECTION_SETTER

uint32_t Connection_InitSSLCertFilePath(ScriptingObjectPtr self, ScriptingStringPtr path)
{
    // Answers 0 when the path was stored and 1024 when it was too long. The three path calls
    // differ only in the member they name.
    return StorePath(self, path, &ConnectionSettings::SSLCertFilePath);
}
uint32_t Connection_InitSSLPrivateKeyFilePath(ScriptingObjectPtr self, ScriptingStringPtr path)
{
    return StorePath(self, path, &ConnectionSettings::SSLPrivateKeyFilePath);
}
uint32_t Connection_InitSSLCAFilePath(ScriptingObjectPtr self, ScriptingStringPtr path)
{
    return StorePath(self, path, &ConnectionSettings::SSLCAFilePath);
}

// HostTopologyInternal
void Topology_InitWrapper(ScriptingObjectPtr self, ScriptingObjectPtr defaultConfig, int32_t count)
{
    // The default configuration is resolved before self is tested and before anything is
    // allocated, so either failure raises with nothing to free.
    const ConnectionConfig& config = Get<ConnectionConfig>(defaultConfig);
    if (self == nullptr)
        RaiseNullReferenceException("GetRef");
    Adopt(self, TOVAN_NEW(HostTopology, kMemVivere)(config, uint16_t(count)));
}
uint16_t Topology_AddSpecialConnectionConfigWrapper(ScriptingObjectPtr self, ScriptingObjectPtr config)
{
    // Both wrappers need live records and either one can raise. Nothing has been changed by then,
    // because the configuration is resolved before the topology is touched.
    HostTopology& topology = Get<HostTopology>(self);
    return uint16_t(AddSpecialConnectionConfig(topology, Get<ConnectionConfig>(config)));
}
void Topology_InitReceivedPoolSize(ScriptingObjectPtr self, uint16_t value) { Get<HostTopology>(self).ReceivedPoolSize = value; }
void Topology_InitSentMessagePoolSize(ScriptingObjectPtr self, uint16_t value) { Get<HostTopology>(self).SentMessagePoolSize = value; }
void Topology_InitMessagePoolSizeGrowthFactor(ScriptingObjectPtr self, float value)
{
    Get<HostTopology>(self).MessagePoolSizeGrowthFactor = value;
}
// Frees only the topology's record. The wrapper of its default configuration keeps its own record
// and needs its own Dispose.
void Topology_Dispose(ScriptingObjectPtr self) { Release<HostTopology>(self); }

// GlobalConfigInternal
void Global_InitWrapper(ScriptingObjectPtr self)
{
    if (self == nullptr)
        RaiseNullReferenceException("GetRef");
    Adopt(self, TOVAN_NEW(GlobalConfig, kMemVivere)());
}
// Works like CONNECTION_SETTER, but on the global record. A value set here reaches the transport
// when the wrapper is handed to Init.
#define GLOBAL_SETTER(Field, Type) \
    void Global_Init##Field(ScriptingObjectPtr self, Type value) { Get<GlobalConfig>(self).Field = value; }
// MinTimerTimeout is left out of this list because it needs the checked setter below.
GLOBAL_SETTER(ThreadAwakeTimeout, uint32_t)
GLOBAL_SETTER(ReactorModel, uint8_t)
GLOBAL_SETTER(ReactorMaximumReceivedMessages, uint16_t)
GLOBAL_SETTER(ReactorMaximumSentMessages, uint16_t)
GLOBAL_SETTER(MaxPacketSize, uint16_t)
GLOBAL_SETTER(MaxHosts, uint16_t)
GLOBAL_SETTER(ThreadPoolSize, uint8_t)
GLOBAL_SETTER(MaxTimerTimeout, uint32_t)
GLOBAL_SETTER(MinNetSimulatorTimeout, uint32_t)
GLOBAL_SETTER(MaxNetSimulatorTimeout, uint32_t)
#undef GLOBAL_SETTER
// The timer wheels divide by it: a zero is refused with a logged error.
void Global_InitMinTimerTimeout(ScriptingObjectPtr self, uint32_t value) { (void)SetMinTimerTimeout(Get<GlobalConfig>(self), value); }
void Global_Dispose(ScriptingObjectPtr self) { Release<GlobalConfig>(self); }

// The class and method are turned into text, so even .ctor, which is not a valid C++ name, can be
// given as a method. The cast drops the function's type, so a mismatch with the script declaration
// goes unnoticed at compile time.
#define CALL(Class, Method, Function) {"TovanEngine.Networking." #Class "::" #Method, reinterpret_cast<const void*>(Function)}
// CONNECTION_CALL(InitAckDelay) pairs the script's ConnectionConfigInternal::InitAckDelay with
// Connection_InitAckDelay. The prefix keeps apart functions that would otherwise share a name,
// such as InitWrapper and Dispose of the different wrappers.
#define CONNECTION_CALL(Method) CALL(ConnectionConfigInternal, Method, Connection_##Method)
#define GLOBAL_CALL(Method) CALL(GlobalConfigInternal, Method, Global_##Method)
#define TOPOLOGY_CALL(Method) CALL(HostTopologyInternal, Method, Topology_##Method)
// The setter macros define functions but do not register them, so each new setter also needs a row
// here, above the closing null pair.
const InternalCallEntry kTransportConfigCalls[] = {
    CALL(ConnectionSimulatorConfig, .ctor, Simulator_ctor),
    CALL(ConnectionSimulatorConfig, Dispose, Simulator_Dispose),
    CONNECTION_CALL(InitWrapper),
    CONNECTION_CALL(AddChannel),
    CONNECTION_CALL(GetChannel),
    CONNECTION_CALL(get_ChannelSize),
    CONNECTION_CALL(InitPacketSize),
    CONNECTION_CALL(InitFragmentSize),
    CONNECTION_CALL(InitResendTimeout),
    CONNECTION_CALL(InitDisconnectTimeout),
    CONNECTION_CALL(InitConnectTimeout),
    CONNECTION_CALL(InitMinUpdateTimeout),
    CONNECTION_CALL(InitPingTimeout),
    CONNECTION_CALL(InitReducedPingTimeout),
    CONNECTION_CALL(InitAllCostTimeout),
    CONNECTION_CALL(InitNetworkDropThreshold),
    CONNECTION_CALL(InitOverflowDropThreshold),
    CONNECTION_CALL(InitMaxConnectionAttempt),
    CONNECTION_CALL(InitAckDelay),
    CONNECTION_CALL(InitSendDelay),
    CONNECTION_CALL(InitMaxCombinedReliableMessageSize),
    CONNECTION_CALL(InitMaxCombinedReliableMessageCount),
    CONNECTION_CALL(InitMaxSentMessageQueueSize),
    CONNECTION_CALL(InitAcksType),
    CONNECTION_CALL(InitUsePlatformSpecificProtocols),
    CONNECTION_CALL(InitInitialBandwidth),
    CONNECTION_CALL(InitBandwidthPeakFactor),
    CONNECTION_CALL(InitWebSocketReceiveBufferMaxSize),
    CONNECTION_CALL(InitUdpSocketReceiveBufferMaxSize),
    CONNECTION_CALL(InitSSLCertFilePath),
    CONNECTION_CALL(InitSSLPrivateKeyFilePath),
    CONNECTION_CALL(InitSSLCAFilePath),
    CONNECTION_CALL(Dispose),
    TOPOLOGY_CALL(InitWrapper),
    TOPOLOGY_CALL(AddSpecialConnectionConfigWrapper),
    TOPOLOGY_CALL(InitReceivedPoolSize),
    TOPOLOGY_CALL(InitSentMessagePoolSize),
    TOPOLOGY_CALL(InitMessagePoolSizeGrowthFactor),
    TOPOLOGY_CALL(Dispose),
    GLOBAL_CALL(InitWrapper),
    GLOBAL_CALL(InitThreadAwakeTimeout),
    GLOBAL_CALL(InitReactorModel),
    GLOBAL_CALL(InitReactorMaximumReceivedMessages),
    GLOBAL_CALL(InitReactorMaximumSentMessages),
    GLOBAL_CALL(InitMaxPacketSize),
    GLOBAL_CALL(InitMaxHosts),
    GLOBAL_CALL(InitThreadPoolSize),
    GLOBAL_CALL(InitMinTimerTimeout),
    GLOBAL_CALL(InitMaxTimerTimeout),
    GLOBAL_CALL(InitMinNetSimulatorTimeout),
    GLOBAL_CALL(InitMaxNetSimulatorTimeout),
    GLOBAL_CALL(Dispose),
    {nullptr, nullptr},
};
#undef TOPOLOGY_CALL
#undef GLOBAL_CALL
#undef CONNECTION_CALL
#undef CALL
}

// These lookups are the way other units reach the records, since the tables are private to this
// one. They answer null instead of raising and leave the reaction to the caller: a missing
// topology raises with a message of its own, while a missing global configuration is passed to
// Init as null.
ConnectionConfig* FindConnectionConfigRecord(ScriptingObjectPtr wrapper) { return Find<ConnectionConfig>(wrapper); }
HostTopology* FindHostTopologyRecord(ScriptingObjectPtr wrapper) { return Find<HostTopology>(wrapper); }
GlobalConfig* FindGlobalConfigRecord(ScriptingObjectPtr wrapper) { return Find<GlobalConfig>(wrapper); }
ConnectionSimulatorConfig* FindSimulatorConfigRecord(ScriptingObjectPtr wrapper) { return Find<ConnectionSimulatorConfig>(wrapper); }

void RegisterTransportConfigInternalCalls()
{
    // Registers the rows of all four wrappers together, separately from the NetworkTransport
    // block.
    RegisterInternalCallBlock(kTransportConfigCalls);
}
