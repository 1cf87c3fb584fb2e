#pragma once
// The transport's configuration records: GlobalConfig (the whole transport), ConnectionConfig (one
// kind of connection and its channels), HostTopology (the connection slots of a host) and
// ConnectionSimulatorConfig, the quality-of-service kinds of channels, and the fixed forms a host
// keeps: ConnectionConfigData with its channel-configuration checksum, and HostTopologyData.
//
// The builder records are filled field by field; the transport only ever works on copies: copying
// a GlobalConfig validates it, copying a ConnectionConfig derives HasReliableChannel, AcksType and
// InitialBandwidth, and a host turns its topology into the fixed form when it is created.
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"

struct TransportEvent;

enum QosType : uint8_t
{
    kQosUnreliable = 0,
    kQosUnreliableFragmented = 1,
    kQosUnreliableSequenced = 2,
    kQosReliable = 3,
    kQosReliableFragmented = 4,
    kQosReliableSequenced = 5,
    kQosStateUpdate = 6,
    kQosReliableStateUpdate = 7,
    kQosAllCost = 8,
    kQosUnreliableFragmentedSequenced = 9,
    kQosReliableFragmentedSequenced = 10,
    kQosTypeCount = 11,
};

enum QosFlags : uint8_t
{
    kQosFlagReliable = 0x01,     // acknowledged and resent until acknowledged; duplicates filtered
    kQosFlagFragmented = 0x02,   // longer messages are cut into fragments and reassembled
    kQosFlagStateUpdate = 0x04,  // only the newest message of the channel survives
    kQosFlagSequenced = 0x08,    // delivered in sequence order
    kQosFlagAllCost = 0x10,      // a reliable kind resent every AllCostTimeout
};

struct QosInfo
{
    uint8_t flags;
    uint8_t HeaderSize;  // bytes a message of this kind takes in a packet before its payload
};

// The entry of a kind; a kind above 10 logs "Error: wrong qos type: {%d} Unreliable will use
// instead" and answers the unreliable entry.
const QosInfo& GetQosInfo(uint8_t kind);

// 32, 64, 96 or 128 bits of acknowledgement window for acks types 1 to 4; 0 for anything else.
uint32_t AckBitsForAcksType(uint32_t acksType);

const uint16_t kMinMtu = 38;                    // smallest PacketSize, and the header room of every packet
const uint16_t kCurrentProtocolHeaderRoom = 10; // bytes kept in front of a queued message (current framing)
const uint32_t kMaxChannelCount = 254;          // channel bytes 254 and 255 are framing codes
const uint16_t kMaxHostCount = 255;
const uint32_t kMaxSpecialConnectionConfigs = 65535;

typedef void (*EventNotifyHook)(int32_t hostId, TransportEvent* event);
typedef void (*SendableNotifyHook)(int32_t hostId, uint16_t connectionId, int32_t* notifyCounter, int32_t count);

struct GlobalConfig
{
    uint32_t ThreadAwakeTimeout = 10;
    uint8_t ReactorModel = 0;
    uint16_t ReactorMaximumReceivedMessages = 1024;
    uint16_t ReactorMaximumSentMessages = 1024;
    uint16_t MaxPacketSize = 2000;
    uint16_t MaxHosts = 16;
    uint8_t ThreadPoolSize = 1;
    uint32_t MinTimerTimeout = 1;
    uint32_t MaxTimerTimeout = 12000;
    uint32_t MinNetSimulatorTimeout = 1;
    uint32_t MaxNetSimulatorTimeout = 12000;
    EventNotifyHook EventNotify = nullptr;       // null stands for the no-op
    SendableNotifyHook SendableNotify = nullptr;
};

// The copy Init works on: absent hooks become the no-ops, and MaxHosts above 255 logs "maximum
// hosts should be <= 255" and becomes 255.
GlobalConfig CopyGlobalConfig(const GlobalConfig& source);
// MinTimerTimeout is the timer wheels' resolution, a divisor: 0 is refused with "Min timer timeout
// {0} is too small, min {1}" and the previous value is kept.
bool SetMinTimerTimeout(GlobalConfig& config, uint32_t milliseconds);

// Every scalar setting of a connection kind: shared by the builder record and its fixed form.
struct ConnectionSettings
{
    uint16_t PacketSize = 1500;
    uint16_t FragmentSize = 500;
    uint32_t ResendTimeout = 1200;
    uint32_t DisconnectTimeout = 2000;
    uint32_t ConnectTimeout = 2000;
    uint32_t PingTimeout = 500;
    uint32_t ReducedPingTimeout = 100;
    uint32_t RelayRetryTimeout = 5000;
    uint32_t RelayKeepAliveTimeout = 5000;
    uint32_t AllCostTimeout = 20;
    uint32_t AcksType = 0;
    bool HasReliableChannel = false;
    bool UsePlatformSpecificProtocols = false;
    uint8_t NetworkDropThreshold = 5;
    uint8_t OverflowDropThreshold = 5;
    uint8_t MaxConnectionAttempt = 10;
    uint32_t AckDelay = 33;
    uint32_t SendDelay = 10;
    uint32_t MinUpdateTimeout = 10;
    uint16_t MaxCombinedReliableMessageSize = 100;
    uint16_t MaxCombinedReliableMessageCount = 10;
    uint16_t MaxSentMessageQueueSize = 1024;
    uint32_t InitialBandwidth = 150000;
    float BandwidthPeakFactor = 2.0f;
    uint16_t WebSocketReceiveBufferMaxSize = 0;
    uint32_t UdpSocketReceiveBufferMaxSize = 0;
    char SSLCertFilePath[1024] = {};
    char SSLPrivateKeyFilePath[1024] = {};
    char SSLCAFilePath[1024] = {};
};

struct ConnectionConfig : ConnectionSettings
{
    ConnectionConfig() : channels(kMemVivere) {}
    dynamic_array<uint8_t> channels;  // the QosType of each channel, stored as given
};

// The copy a topology keeps: derives HasReliableChannel and AcksType from the channels (an
// AcksType above 4, which has no window, counts as 0 first) and InitialBandwidth 0 from one packet
// per MinUpdateTimeout.
ConnectionConfig CopyConnectionConfig(const ConnectionConfig& source);

// Stores the size when it is at least kMinMtu; otherwise logs "Packet size {%d} is too small, min
// MTU {38}" and keeps the old one.
bool SetPacketSize(ConnectionConfig& config, uint16_t size);
// Messages are cut into fragments of this many bytes: 0 is refused with a logged error and the
// previous value is kept.
bool SetFragmentSize(ConnectionConfig& config, uint16_t size);
// InitialBandwidth 0 is derived by dividing by MinUpdateTimeout, so the two may not both be 0:
// such a value is refused with a logged error and the previous value is kept.
bool SetMinUpdateTimeout(ConnectionConfig& config, uint32_t milliseconds);
bool SetInitialBandwidth(ConnectionConfig& config, uint32_t bytesPerSecond);
// Appends a channel of the kind (stored as given, also above 10) and answers its id; with 254
// channels held logs "exceeded channel limit, maximum allowed channels is 255" and answers 0.
uint8_t AddChannel(ConnectionConfig& config, uint8_t kind);
// The kind of a channel; 0 with "Channel num out of range max channel {%d} requested channel {%d}"
// logged when the id is not below the channel count.
uint8_t GetChannel(const ConnectionConfig& config, uint8_t channelId);
inline uint32_t GetChannelCount(const ConnectionConfig& config) { return uint32_t(config.channels.size()); }

struct HostTopology
{
    // The default configuration is copied (CopyConnectionConfig).
    HostTopology(const ConnectionConfig& defaultConfig, uint16_t defaultConnectionCount);

    uint16_t DefaultConnectionCount;
    uint16_t ReceivedPoolSize = 1024;
    uint16_t SentMessagePoolSize = 1024;
    float MessagePoolSizeGrowthFactor = 0.75f;
    ConnectionConfig defaultConfig;
    dynamic_array<ConnectionConfig> specialConfigs;  // special configuration i (from 1) serves slot i
};

HostTopology CopyHostTopology(const HostTopology& source);
// Appends a copy and answers the new number of special configurations, the id of the one added.
// With 65535 held the configuration could not be addressed: "exceeded special config limit,
// maximum allowed channels is 65535" is logged and nothing is added.
uint32_t AddSpecialConnectionConfig(HostTopology& topology, const ConnectionConfig& config);

struct ConnectionSimulatorConfig
{
    ConnectionSimulatorConfig(int32_t outgoingMin, int32_t outgoingMean, int32_t incomingMin, int32_t incomingMean, float lossPercent)
        : OutgoingMinDelay(outgoingMin), OutgoingMeanDelay(outgoingMean), IncomingMinDelay(incomingMin), IncomingMeanDelay(incomingMean), LossPercent(lossPercent) {}
    int32_t OutgoingMinDelay;
    int32_t OutgoingMeanDelay;
    int32_t IncomingMinDelay;
    int32_t IncomingMeanDelay;
    float LossPercent;
};

// The fixed form of one ConnectionConfig, shared read-only by every connection that uses it.
struct ConnectionConfigData : ConnectionSettings
{
    uint8_t* channels = nullptr;   // owned, under the transport's label
    uint8_t ChannelCount = 0;
    // The CRC-32 of the channel configuration with its bytes reversed, so that the kept value
    // written in host order puts the CRC on the wire most significant byte first.
    uint32_t ChannelConfigChecksum = 0;
    uint32_t LongestTimeout = 0;
};

ConnectionConfigData BuildConnectionConfigData(const ConnectionConfig& config);
void ReleaseConnectionConfigData(ConnectionConfigData& data);

struct HostTopologyData
{
    uint16_t DefaultConnectionCount = 0;
    uint16_t ReceivedPoolSize = 0;
    uint16_t SentMessagePoolSize = 0;
    float MessagePoolSizeGrowthFactor = 0.0f;
    ConnectionConfigData defaultConfig;
    uint16_t SpecialCount = 0;
    ConnectionConfigData* specialConfigs = nullptr;
    uint32_t LongestTimeout = 0;
    uint16_t LargestPacketSize = 0;
    uint16_t ConnectionSlotCount = 0;   // slot 0, the default slots and the special ones
    uint32_t TotalChannelCount = 0;
    uint16_t SmallestMinUpdateTimeout = 0;
};

HostTopologyData BuildHostTopologyData(const HostTopology& topology);
void ReleaseHostTopologyData(HostTopologyData& data);
// The configuration of a connection slot: slot i for i from 1 to the special count uses special
// configuration i, every other slot the default.
const ConnectionConfigData& GetSlotConnectionConfig(const HostTopologyData& data, uint32_t slot);

// Library versions are four bytes kept as one 32-bit word in memory order.
enum ProtocolKind : uint8_t
{
    kProtocolLegacy = 0,
    kProtocolCurrent = 2,
    kProtocolNone = 3,
};
uint32_t LibraryVersionFromBytes(const uint8_t bytes[4]);
// 01 00 03 00.
uint32_t GetLibraryVersion();
// The kind whose row holds the version, or kProtocolNone.
ProtocolKind ProtocolKindForVersion(uint32_t version);
// The version of a kind's row, or 0 for a kind without one.
uint32_t VersionForProtocolKind(uint8_t kind);
