#include "Modules/VIVERE/TransportConfig.h"
#include "Runtime/Testing/LogCapture.h"
#include <gtest/gtest.h>
#include <cstring>

namespace
{
std::vector<uint8_t> KeptChecksumBytes(const ConnectionConfigData& data)
{
    std::vector<uint8_t> bytes(4);
    memcpy(bytes.data(), &data.ChannelConfigChecksum, 4);
    return bytes;
}

TEST(TransportConfig, DefaultConfigurationFixedForm)
{
    ConnectionConfig config;
    ConnectionConfigData data = BuildConnectionConfigData(CopyConnectionConfig(config));
    EXPECT_EQ(data.ChannelCount, 0);
    EXPECT_EQ(data.AcksType, 0u);
    EXPECT_EQ(data.LongestTimeout, 5010u);
    // The CRC over the scalar bytes alone is 0xDB7956AD (zlib.crc32); kept reversed, so the
    // bytes in memory are those of the wire, most significant first.
    EXPECT_EQ(KeptChecksumBytes(data), (std::vector<uint8_t>{0xDB, 0x79, 0x56, 0xAD}));
    ReleaseConnectionConfigData(data);
}

TEST(TransportConfig, ReliableChannelsRaiseAcksTypeAndEnterTheChecksum)
{
    ConnectionConfig config;
    EXPECT_EQ(AddChannel(config, kQosUnreliable), 0);
    EXPECT_EQ(config.AcksType, 0u);
    EXPECT_EQ(AddChannel(config, kQosReliable), 1);
    EXPECT_EQ(config.AcksType, 1u);
    EXPECT_FALSE(config.HasReliableChannel);  // only a copy derives it
    EXPECT_EQ(AddChannel(config, kQosReliableFragmented), 2);

    // As a host's topology takes it.
    HostTopology topology(config, 4);
    EXPECT_TRUE(topology.defaultConfig.HasReliableChannel);
    ConnectionConfigData data = BuildConnectionConfigData(topology.defaultConfig);
    EXPECT_EQ(data.AcksType, 1u);
    EXPECT_EQ(data.ChannelCount, 3);
    // zlib.crc32 of 00 03 04, the scalar bytes, then 01 (acks type), 00 (not 2), 00 (no platform
    // protocols).
    EXPECT_EQ(__builtin_bswap32(data.ChannelConfigChecksum), 0x8DEE143Cu);
    ReleaseConnectionConfigData(data);
}

TEST(TransportConfig, AcksTwoWithoutReliableChannelStillMarksTheChecksum)
{
    ConnectionConfig config;
    config.AcksType = 2;
    ConnectionConfigData data = BuildConnectionConfigData(config);
    EXPECT_EQ(data.AcksType, 0u);
    ConnectionConfig plain;
    ConnectionConfigData other = BuildConnectionConfigData(plain);
    EXPECT_NE(data.ChannelConfigChecksum, other.ChannelConfigChecksum);
    ReleaseConnectionConfigData(data);
    ReleaseConnectionConfigData(other);
}

TEST(TransportConfig, AcksTypeWithoutAWindowReadsAsZero)
{
    ConnectionConfig config;
    config.AcksType = 7;
    EXPECT_EQ(CopyConnectionConfig(config).AcksType, 0u);
    AddChannel(config, kQosReliable);
    EXPECT_EQ(CopyConnectionConfig(config).AcksType, 1u);
    EXPECT_EQ(AckBitsForAcksType(7), 0u);
    EXPECT_EQ(AckBitsForAcksType(4), 128u);
}

TEST(TransportConfig, DerivedInitialBandwidth)
{
    ConnectionConfig config;
    ASSERT_TRUE(SetInitialBandwidth(config, 0));
    EXPECT_EQ(CopyConnectionConfig(config).InitialBandwidth, 150000u);

    // Both 0 would divide by zero: each setter refuses the second and keeps its old value.
    LogCapture log;
    EXPECT_FALSE(SetMinUpdateTimeout(config, 0));
    EXPECT_EQ(config.MinUpdateTimeout, 10u);
    EXPECT_TRUE(log.Contains("Min update timeout {0} is too small while initial bandwidth is {0}, min {1}"));
    ConnectionConfig other;
    ASSERT_TRUE(SetMinUpdateTimeout(other, 0));
    EXPECT_FALSE(SetInitialBandwidth(other, 0));
    EXPECT_EQ(other.InitialBandwidth, 150000u);

    GlobalConfig global;
    EXPECT_FALSE(SetMinTimerTimeout(global, 0));
    EXPECT_EQ(global.MinTimerTimeout, 1u);
    EXPECT_TRUE(log.Contains("Min timer timeout {0} is too small, min {1}"));
    EXPECT_TRUE(SetMinTimerTimeout(global, 5));
}

TEST(TransportConfig, RefusalsAndTheirMessages)
{
    ConnectionConfig config;
    {
        LogCapture log;
        EXPECT_FALSE(SetPacketSize(config, 37));
        EXPECT_TRUE(log.Contains("Packet size {37} is too small, min MTU {38}"));
        EXPECT_EQ(config.PacketSize, 1500);
        EXPECT_TRUE(SetPacketSize(config, 38));
        EXPECT_EQ(config.PacketSize, 38);
    }
    {
        LogCapture log;
        EXPECT_EQ(GetChannel(config, 0), 0);
        EXPECT_TRUE(log.Contains("Channel num out of range max channel {-1} requested channel {0}"));
    }
    for (uint32_t i = 0; i < 253; ++i)
        AddChannel(config, kQosUnreliable);
    EXPECT_EQ(AddChannel(config, kQosUnreliable), 253);  // the 254th
    LogCapture log;
    EXPECT_EQ(AddChannel(config, kQosUnreliable), 0);    // the 255th
    EXPECT_TRUE(log.Contains("exceeded channel limit, maximum allowed channels is 255"));
    EXPECT_EQ(GetChannelCount(config), 254u);
}

TEST(TransportConfig, UnknownKindIsStoredAndReadAsUnreliable)
{
    ConnectionConfig config;
    LogCapture log;
    EXPECT_EQ(AddChannel(config, 11), 0);
    EXPECT_TRUE(log.Contains("Error: wrong qos type: {11} Unreliable will use instead"));
    EXPECT_EQ(GetChannel(config, 0), 11);
    EXPECT_EQ(GetQosInfo(11).flags, GetQosInfo(kQosUnreliable).flags);
    // The checksum covers the byte as stored.
    ConnectionConfig unreliable;
    AddChannel(unreliable, kQosUnreliable);
    ConnectionConfigData eleven = BuildConnectionConfigData(config);
    ConnectionConfigData zero = BuildConnectionConfigData(unreliable);
    EXPECT_NE(eleven.ChannelConfigChecksum, zero.ChannelConfigChecksum);
    ReleaseConnectionConfigData(eleven);
    ReleaseConnectionConfigData(zero);
    EXPECT_EQ(GetQosInfo(kQosAllCost).flags, 0x11);
    EXPECT_EQ(GetQosInfo(kQosReliableFragmentedSequenced).HeaderSize, 8);
}

TEST(TransportConfig, GlobalCopyCapsHostsAndFillsHooks)
{
    GlobalConfig config;
    config.MaxHosts = 300;
    LogCapture log;
    GlobalConfig copy = CopyGlobalConfig(config);
    EXPECT_EQ(copy.MaxHosts, 255);
    EXPECT_TRUE(log.Contains("maximum hosts should be <= 255"));
    EXPECT_NE(copy.EventNotify, nullptr);
    EXPECT_NE(copy.SendableNotify, nullptr);
    copy.EventNotify(0, nullptr);  // the no-op
}

TEST(TransportConfig, TopologySlotsAndAggregates)
{
    ConnectionConfig base;
    AddChannel(base, kQosReliable);
    HostTopology topology(base, 10);
    ConnectionConfig first;
    first.PacketSize = 1200;
    first.MinUpdateTimeout = 4;
    AddChannel(first, kQosUnreliable);
    AddChannel(first, kQosUnreliable);
    ConnectionConfig second;
    second.PingTimeout = 9000;
    EXPECT_EQ(AddSpecialConnectionConfig(topology, first), 1u);
    EXPECT_EQ(AddSpecialConnectionConfig(topology, second), 2u);

    HostTopologyData data = BuildHostTopologyData(CopyHostTopology(topology));
    EXPECT_EQ(data.ConnectionSlotCount, 13);
    EXPECT_EQ(data.SpecialCount, 2);
    EXPECT_EQ(data.TotalChannelCount, 11u * 1 + 2 + 0);
    EXPECT_EQ(data.LongestTimeout, 9010u);
    EXPECT_EQ(data.LargestPacketSize, 1500);
    EXPECT_EQ(data.SmallestMinUpdateTimeout, 4);
    EXPECT_EQ(GetSlotConnectionConfig(data, 1).PacketSize, 1200);
    EXPECT_EQ(GetSlotConnectionConfig(data, 2).PingTimeout, 9000u);
    for (uint32_t slot : {0u, 3u, 12u})
        EXPECT_EQ(GetSlotConnectionConfig(data, slot).ChannelCount, 1) << slot;
    ReleaseHostTopologyData(data);
}

TEST(TransportConfig, LibraryVersionTable)
{
    const uint8_t current[4] = {1, 0, 3, 0};
    const uint8_t legacy[4] = {1, 0, 1, 0};
    EXPECT_EQ(GetLibraryVersion(), LibraryVersionFromBytes(current));
    EXPECT_EQ(ProtocolKindForVersion(LibraryVersionFromBytes(legacy)), kProtocolLegacy);
    EXPECT_EQ(ProtocolKindForVersion(LibraryVersionFromBytes(current)), kProtocolCurrent);
    EXPECT_EQ(ProtocolKindForVersion(0x12345678u), kProtocolNone);
    EXPECT_EQ(VersionForProtocolKind(kProtocolLegacy), LibraryVersionFromBytes(legacy));
    EXPECT_EQ(VersionForProtocolKind(kProtocolNone), 0u);

    // The word as it is read, the codes of the two rows and of no row, and a version between them.
    const uint8_t between[4] = {1, 0, 2, 0};
    EXPECT_EQ(GetLibraryVersion(), 0x00030001u);
    EXPECT_EQ(int(kProtocolLegacy), 0);
    EXPECT_EQ(int(kProtocolCurrent), 2);
    EXPECT_EQ(int(ProtocolKindForVersion(LibraryVersionFromBytes(between))), 3);
}
} // namespace
