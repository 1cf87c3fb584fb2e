/*
 * Brings the settings a script or caller fills in into the form the transport runs on. Setters
 * refuse single bad values, the Copy functions repair whole records, and the Build functions
 * flatten them into plain data with raw arrays, a checksum and precomputed totals. Build functions
 * do not repair a missing reliable flag or bandwidth, so configurations should pass through
 * CopyConnectionConfig first, as HostTopology does for its default and AddSpecialConnectionConfig
 * for the others. What a Build function allocates is freed by the matching Release function.
 */
#include "Modules/VIVERE/TransportConfig.h"
#include <algorithm>
#include <cstring>
#include "Runtime/Core/Hash/CRC32.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/ByteSwap.h"
#include "Runtime/Memory/MemoryMacros.h"

namespace
{
// Indexed directly by channel kind, so the rows must stay in the order of the kind constants.
const QosInfo kQosTable[kQosTypeCount] = {
    {0, 3},
    {kQosFlagFragmented, 6},
    {kQosFlagSequenced, 4},
    {kQosFlagReliable, 5},
    {kQosFlagReliable | kQosFlagFragmented, 8},
    {kQosFlagReliable | kQosFlagSequenced, 6},
    {kQosFlagStateUpdate, 4},
    {kQosFlagReliable | kQosFlagStateUpdate, 6},
    {kQosFlagReliable | kQosFlagAllCost, 5},
    {kQosFlagFragmented | kQosFlagSequenced, 6},
    {kQosFlagReliable | kQosFlagFragmented | kQosFlagSequenced, 8},
};

// Row n here belongs to entry n of kVersionKinds. The second row is the version this library
// reports as its own.
const uint8_t kVersionBytes[2][4] = {{1, 0, 1, 0}, {1, 0, 3, 0}};
const uint8_t kVersionKinds[2] = {kProtocolLegacy, kProtocolCurrent};

void NoEventNotify(int32_t, TransportEvent*) {}
void NoSendableNotify(int32_t, uint16_t, int32_t*, int32_t) {}

// An unknown kind is logged by GetQosInfo and judged by the flags of kQosUnreliable.
bool HasReliableKind(const dynamic_array<uint8_t>& channels)
{
    for (uint8_t kind : channels)
        if ((GetQosInfo(kind).flags & kQosFlagReliable) != 0)
            return true;
    return false;
}

// Moves the caller's pointer past what it wrote, so calls can be chained: 0x1234 in 2 bytes
// appends 0x12, 0x34.
void AppendBigEndian(uint8_t*& out, uint32_t value, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i)
        *out++ = uint8_t(value >> (8 * i));
}

// The CRC-32 over the channel kinds and the settings two peers must agree on, bytes reversed.
uint32_t ComputeChannelConfigChecksum(const ConnectionConfigData& data)
{
    uint32_t crc = CRC32Update(CRC32Begin(), data.channels, data.ChannelCount);
    // Two 16-bit sizes, eight 32-bit timeouts and three single bytes make 39. A setting added
    // below must be added to this size too.
    uint8_t settings[2 * 2 + 8 * 4 + 3];
    uint8_t* out = settings;
    AppendBigEndian(out, data.PacketSize, 2);
    AppendBigEndian(out, data.FragmentSize, 2);
    // The order is part of the checksum: swapping two different timeouts gives another result for
    // the same settings.
    const uint32_t timeouts[] = {data.ResendTimeout, data.DisconnectTimeout, data.ConnectTimeout, data.PingTimeout,
                                 data.ReducedPingTimeout, data.RelayRetryTimeout, data.RelayKeepAliveTimeout, data.AllCostTimeout};
    for (uint32_t timeout : timeouts)
        AppendBigEndian(out, timeout, 4);
    *out++ = data.HasReliableChannel ? uint8_t(data.AcksType) : 0;
    *out++ = data.AcksType == 2 ? 1 : 0;
    *out++ = data.UsePlatformSpecificProtocols ? 1 : 0;
    crc = CRC32End(CRC32Update(crc, settings, sizeof(settings)));
    return ByteSwap32(crc);
}

// With a largest timeout of 2000 and a MinUpdateTimeout of 10 the answer is 2010.
uint32_t ComputeLongestTimeout(const ConnectionSettings& s)
{
    const uint32_t longest = std::max({s.ConnectTimeout, s.ResendTimeout, s.PingTimeout, s.ReducedPingTimeout,
                                       s.RelayRetryTimeout, s.RelayKeepAliveTimeout, s.AllCostTimeout, s.DisconnectTimeout});
    return longest + s.MinUpdateTimeout;
}
}

// Always answers a row of the static table, so the reference stays valid and callers need no check
// of their own.
const QosInfo& GetQosInfo(uint8_t kind)
{
    if (kind < kQosTypeCount)
        return kQosTable[kind];
    ErrorStringFormat("Error: wrong qos type: {%d} Unreliable will use instead", int(kind));
    return kQosTable[kQosUnreliable];
}

// 1 to 4 give 32, 64, 96 and 128 bits. The answer 0 doubles as the test for an invalid type in the
// copy and build functions.
uint32_t AckBitsForAcksType(uint32_t acksType)
{
    return acksType >= 1 && acksType <= 4 ? acksType * 32 : 0;
}

GlobalConfig CopyGlobalConfig(const GlobalConfig& source)
{
    GlobalConfig copy = source;
    if (copy.EventNotify == nullptr)
        copy.EventNotify = &NoEventNotify;
    if (copy.SendableNotify == nullptr)
        copy.SendableNotify = &NoSendableNotify;
    if (copy.MaxHosts > kMaxHostCount)
    {
        ErrorStringFormat("maximum hosts should be <= %d", int(kMaxHostCount));
        copy.MaxHosts = kMaxHostCount;
    }
    return copy;
}

// Zero is refused because the timer wheel uses this value as its slot length and divides by it to
// get its slot count.
bool SetMinTimerTimeout(GlobalConfig& config, uint32_t milliseconds)
{
    FAIL_RETURN_VALUE_IF(milliseconds == 0, false, "Min timer timeout {%u} is too small, min {%u}", milliseconds, 1u);
    config.MinTimerTimeout = milliseconds;
    return true;
}

// The order of the repairs matters: an invalid acknowledgement type first becomes 0, and is then
// raised to 1 if the configuration is reliable. HasReliableChannel is only ever set here, never
// cleared, so a caller's true survives without a reliable channel.
ConnectionConfig CopyConnectionConfig(const ConnectionConfig& source)
{
    ConnectionConfig copy = source;
    if (AckBitsForAcksType(copy.AcksType) == 0)
        copy.AcksType = 0;
    if (HasReliableKind(copy.channels))
        copy.HasReliableChannel = true;
    if (copy.HasReliableChannel && copy.AcksType == 0)
        copy.AcksType = 1;
    // The setters keep MinUpdateTimeout from 0 while the bandwidth is to be derived; a record
    // written field by field is still never divided by 0.
    if (copy.InitialBandwidth == 0)
        copy.InitialBandwidth = uint32_t(copy.PacketSize) * 1000u / std::max(copy.MinUpdateTimeout, 1u);
    // A PacketSize of 1400 and a MinUpdateTimeout of 10 give 140000 bytes per second, one full
    // packet per update.
    return copy;
}

bool SetPacketSize(ConnectionConfig& config, uint16_t size)
{
    FAIL_RETURN_VALUE_IF(size < kMinMtu, false, "Packet size {%d} is too small, min MTU {%d}", int(size), int(kMinMtu));
    config.PacketSize = size;
    return true;
}

bool SetFragmentSize(ConnectionConfig& config, uint16_t size)
{
    FAIL_RETURN_VALUE_IF(size == 0, false, "Fragment size {%d} is too small, min {%d}", int(size), 1);
    config.FragmentSize = size;
    return true;
}

// This setter and SetInitialBandwidth guard each other: either value may be 0, but not both, since
// a bandwidth of 0 is later derived by dividing by the update timeout. To set this one to 0, set a
// bandwidth first.
bool SetMinUpdateTimeout(ConnectionConfig& config, uint32_t milliseconds)
{
    FAIL_RETURN_VALUE_IF(milliseconds == 0 && config.InitialBandwidth == 0, false,
                         "Min update timeout {%u} is too small while initial bandwidth is {0}, min {%u}", milliseconds, 1u);
    config.MinUpdateTimeout = milliseconds;
    return true;
}

bool SetInitialBandwidth(ConnectionConfig& config, uint32_t bytesPerSecond)
{
    FAIL_RETURN_VALUE_IF(bytesPerSecond == 0 && config.MinUpdateTimeout == 0, false,
                         "Initial bandwidth {%u} cannot be derived while min update timeout is {0}, min {%u}", bytesPerSecond, 1u);
    config.InitialBandwidth = bytesPerSecond;
    return true;
}

// Answers the new channel's index, which is its id. At the limit nothing is added and the answer
// is 0, the same as for the first channel. HasReliableChannel is not set here;
// CopyConnectionConfig does that.
uint8_t AddChannel(ConnectionConfig& config, uint8_t kind)
{
    FAIL_RETURN_VALUE_IF(config.channels.size() >= kMaxChannelCount, 0, "exceeded channel limit, maximum allowed channels is 255");
    config.channels.push_back(kind);
    if ((GetQosInfo(kind).flags & kQosFlagReliable) != 0 && config.AcksType == 0)
        config.AcksType = 1;
    return uint8_t(config.channels.size() - 1);
}

// An id out of range, which for an empty list is any id, logs an error and answers 0.
uint8_t GetChannel(const ConnectionConfig& config, uint8_t channelId)
{
    FAIL_RETURN_VALUE_IF(channelId >= config.channels.size(), 0, "Channel num out of range max channel {%d} requested channel {%d}",
                         int(config.channels.size()) - 1, int(channelId));
    return config.channels[channelId];
}

HostTopology::HostTopology(const ConnectionConfig& defaultConfiguration, uint16_t defaultConnectionCount)
    : DefaultConnectionCount(defaultConnectionCount)
    , defaultConfig(CopyConnectionConfig(defaultConfiguration))
    , specialConfigs(kMemVivere)
{
}

// The constructor takes only the default configuration and its count, so every other field is
// carried over by hand; a new field of HostTopology has to be added here.
HostTopology CopyHostTopology(const HostTopology& source)
{
    HostTopology copy(source.defaultConfig, source.DefaultConnectionCount);
    copy.ReceivedPoolSize = source.ReceivedPoolSize;
    copy.SentMessagePoolSize = source.SentMessagePoolSize;
    copy.MessagePoolSizeGrowthFactor = source.MessagePoolSizeGrowthFactor;
    for (const ConnectionConfig& special : source.specialConfigs)
        copy.specialConfigs.push_back(CopyConnectionConfig(special));
    return copy;
}

// Answers the number of special configurations after the call, which is the slot of the new one:
// the first gets 1, and GetSlotConnectionConfig maps slot 1 to entry 0. At the limit the unchanged
// count is answered.
uint32_t AddSpecialConnectionConfig(HostTopology& topology, const ConnectionConfig& config)
{
    FAIL_RETURN_VALUE_IF(topology.specialConfigs.size() >= kMaxSpecialConnectionConfigs, uint32_t(topology.specialConfigs.size()),
                         "exceeded special config limit, maximum allowed channels is 65535");
    topology.specialConfigs.push_back(CopyConnectionConfig(config));
    return uint32_t(topology.specialConfigs.size());
}

ConnectionConfigData BuildConnectionConfigData(const ConnectionConfig& config)
{
    ConnectionConfigData data;
    // Copies just the settings both types share; the channel list becomes a raw array of its own
    // below.
    static_cast<ConnectionSettings&>(data) = config;
    if (AckBitsForAcksType(data.AcksType) == 0)
        data.AcksType = 0;
    data.ChannelCount = uint8_t(config.channels.size());
    // At least one byte is requested, so a configuration without channels does not ask for an
    // empty block.
    data.channels = static_cast<uint8_t*>(TOVAN_MALLOC(kMemVivere, data.ChannelCount == 0 ? 1 : data.ChannelCount));
    if (data.ChannelCount != 0)
        memcpy(data.channels, config.channels.data(), data.ChannelCount);
    // Has to come before AcksType is cleared: the checksum also records whether the type is 2,
    // even without a reliable channel, so swapping the steps would change it for such a
    // configuration.
    data.ChannelConfigChecksum = ComputeChannelConfigChecksum(data);
    if (!data.HasReliableChannel)
        data.AcksType = 0;
    data.LongestTimeout = ComputeLongestTimeout(data);
    return data;
}

// Leaves an empty channel list behind, so the record no longer refers to freed memory.
void ReleaseConnectionConfigData(ConnectionConfigData& data)
{
    TOVAN_FREE(kMemVivere, data.channels);
    data.channels = nullptr;
    data.ChannelCount = 0;
}

HostTopologyData BuildHostTopologyData(const HostTopology& topology)
{
    HostTopologyData data;
    data.DefaultConnectionCount = topology.DefaultConnectionCount;
    data.ReceivedPoolSize = topology.ReceivedPoolSize;
    data.SentMessagePoolSize = topology.SentMessagePoolSize;
    data.MessagePoolSizeGrowthFactor = topology.MessagePoolSizeGrowthFactor;
    data.defaultConfig = BuildConnectionConfigData(topology.defaultConfig);
    data.SpecialCount = uint16_t(topology.specialConfigs.size());
    // Raw memory, so each entry is constructed in place in the loop below. The extra entry keeps
    // the size above zero when there are no special configurations.
    data.specialConfigs = static_cast<ConnectionConfigData*>(TOVAN_MALLOC(kMemVivere, sizeof(ConnectionConfigData) * (data.SpecialCount + 1u)));

    // Slot 0 is counted on top of the connections: 10 default and 2 special ones make 13 slots,
    // with the special ones at 1 and 2.
    data.ConnectionSlotCount = uint16_t(data.DefaultConnectionCount + data.SpecialCount + 1);
    // Slot 0 uses the default configuration, hence the + 1; the loop adds the channels of each
    // special one.
    data.TotalChannelCount = (uint32_t(data.DefaultConnectionCount) + 1) * data.defaultConfig.ChannelCount;
    data.LongestTimeout = data.defaultConfig.LongestTimeout;
    data.LargestPacketSize = data.defaultConfig.PacketSize;
    data.SmallestMinUpdateTimeout = uint16_t(data.defaultConfig.MinUpdateTimeout);
    for (uint16_t i = 0; i < data.SpecialCount; ++i)
    {
        ConnectionConfigData* special = new (&data.specialConfigs[i]) ConnectionConfigData(BuildConnectionConfigData(topology.specialConfigs[i]));
        data.TotalChannelCount += special->ChannelCount;
        // The extremes start from the default configuration and are widened by each special one,
        // so they hold for every slot of the host.
        data.LongestTimeout = std::max(data.LongestTimeout, special->LongestTimeout);
        data.LargestPacketSize = std::max(data.LargestPacketSize, special->PacketSize);
        if (special->MinUpdateTimeout < data.SmallestMinUpdateTimeout)
            data.SmallestMinUpdateTimeout = uint16_t(special->MinUpdateTimeout);
    }
    return data;
}

// Channel lists go first, because their pointers are stored in the array freed after them.
// SpecialCount ends at 0, so a second call walks no entries.
void ReleaseHostTopologyData(HostTopologyData& data)
{
    ReleaseConnectionConfigData(data.defaultConfig);
    for (uint16_t i = 0; i < data.SpecialCount; ++i)
        ReleaseConnectionConfigData(data.specialConfigs[i]);
    TOVAN_FREE(kMemVivere, data.specialConfigs);
    data.specialConfigs = nullptr;
    data.SpecialCount = 0;
}

// Slots from 1 to SpecialCount have their own configuration; slot 0 and those above share the
// default.
const ConnectionConfigData& GetSlotConnectionConfig(const HostTopologyData& data, uint32_t slot)
{
    return slot >= 1 && slot <= data.SpecialCount ? data.specialConfigs[slot - 1] : data.defaultConfig;
}

// Copied byte for byte, so the number depends on the machine's byte order, and the input needs no
// alignment.
uint32_t LibraryVersionFromBytes(const uint8_t bytes[4])
{
    uint32_t version;
    memcpy(&version, bytes, 4);
    return version;
}

uint32_t GetLibraryVersion()
{
    return LibraryVersionFromBytes(kVersionBytes[1]);
}

// Only an exact match counts; any other version answers kProtocolNone.
ProtocolKind ProtocolKindForVersion(uint32_t version)
{
    for (int row = 0; row < 2; ++row)
        if (LibraryVersionFromBytes(kVersionBytes[row]) == version)
            return ProtocolKind(kVersionKinds[row]);
    return kProtocolNone;
}

// The reverse lookup. An unknown kind answers 0, which neither row of the table can produce.
uint32_t VersionForProtocolKind(uint8_t kind)
{
    for (int row = 0; row < 2; ++row)
        if (kVersionKinds[row] == kind)
            return LibraryVersionFromBytes(kVersionBytes[row]);
    return 0;
}
