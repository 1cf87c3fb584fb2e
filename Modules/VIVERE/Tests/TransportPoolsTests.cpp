/*
 * Checks the sizes, limits and in-use counts of the transport's packet and message pools, and the
 * release of a broadcast discovery's socket and packet. The pool tests share one order of calls:
 * fill a GlobalConfig, pass it to SetUpPools, take buffers or blocks, give them back to the pool
 * they came from, and call TearDownPools last. Packet buffers go through TakePacketBuffer and
 * ReturnPacketBuffer, whereas a reassembled message comes straight from a block allocator.
 */
#include "Modules/VIVERE/TransportPools.h"
#include "Modules/NetworkSockets/Socket.h"
#include "Modules/VIVERE/TransportConfig.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Memory/ThreadsafeLinearAllocator.h"
#include "Runtime/Testing/LogCapture.h"
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace
{
TEST(TransportPools, SizesAndLimitsFollowTheConfiguration)
{
    GlobalConfig config;
    config.MaxPacketSize = 1000;
    config.ReactorMaximumReceivedMessages = 0;
    config.ReactorMaximumSentMessages = 4;
    TransportPools pools;
    SetUpPools(pools, config);
    // A maximum of 0 received messages becomes kNoLimit, while the 4 for sending is kept as the
    // limit itself.
    EXPECT_EQ(pools.receive.limit, PacketPool::kNoLimit);
    EXPECT_EQ(pools.send.limit, 4u);
    // A buffer is 176 bytes larger than MaxPacketSize: 1000 + 176 = 1176.
    EXPECT_EQ(pools.storage.bufferSize, 1176u);
    EXPECT_EQ(pools.fragmentedMessages->GetBlockSize(), 128 * 1000 + 176);
    EXPECT_EQ(pools.webSocketFrames->GetBlockSize(), 128 * 1000 + 176 + 17);
    EXPECT_EQ(pools.workerEvents->GetBlockSize(), int32_t(4 * sizeof(TransportEvent)));
    EXPECT_EQ(pools.largestReassembledMessage, 128000u);
    EXPECT_STREQ(pools.fragmentedMessages->GetName(), "Received fragmented message allocator");
    TearDownPools(pools);

    config.ReactorMaximumSentMessages = 0;
    // With a sending maximum of 0 the block holds 65535 events instead of 4. The size is worked
    // out from the configuration alone, so no pools have to be set up again.
    EXPECT_EQ(WorkerEventBlockSize(config), 65535u * sizeof(TransportEvent));
}

TEST(TransportPools, BuffersComeBackAndAreCounted)
{
    GlobalConfig config;
    config.ReactorMaximumReceivedMessages = 2;
    TransportPools pools;
    SetUpPools(pools, config);
    std::vector<TransportPacket*> taken;
    for (int i = 0; i < 3; ++i)  // one more than pre-allocated: a fresh buffer
        taken.push_back(TakePacketBuffer(pools.receive));
    EXPECT_EQ(pools.receive.inUse.load(), 3);
    for (TransportPacket* packet : taken)
    {
        ASSERT_NE(packet, nullptr);
        EXPECT_EQ(packet->referenceCount.load(), 0);
        EXPECT_EQ(packet->origin, 0);
        EXPECT_EQ(packet->capacity, 2000u);
        packet->Data()[1999] = 0xAB;  // the whole datagram fits
    }
    for (TransportPacket* packet : taken)
        ReturnPacketBuffer(pools.receive, packet);
    EXPECT_EQ(pools.receive.inUse.load(), 0);
    EXPECT_EQ(TakePacketBuffer(pools.receive), taken[0]);  // recycled, oldest first
    ReturnPacketBuffer(pools.receive, taken[0]);
    TearDownPools(pools);
}

// The reactor and the workers take and return buffers at once.
TEST(TransportPools, TwoThreadsShareAPool)
{
    GlobalConfig config;
    config.ReactorMaximumSentMessages = 8;
    TransportPools pools;
    SetUpPools(pools, config);
    // Each thread holds one buffer at a time, so at most two are out at once against a configured
    // maximum of 8.
    auto churn = [&] {
        for (int i = 0; i < 5000; ++i)
        {
            TransportPacket* packet = TakePacketBuffer(pools.send);
            packet->dataLength = 1;
            ReturnPacketBuffer(pools.send, packet);
        }
    };
    std::thread other(churn);
    churn();
    other.join();
    // Read after the join, when all 10000 takes have been matched by a return; a lost update of
    // the counter would leave it off zero.
    EXPECT_EQ(pools.send.inUse.load(), 0);
    TearDownPools(pools);
}

// A reassembled message may wait for the game for any number of frames.
TEST(TransportPools, HeldMessagesAreNoFrameLeak)
{
    GlobalConfig config;
    TransportPools pools;
    SetUpPools(pools, config);
    void* message = pools.fragmentedMessages->Allocate(5000, kFragmentedMessageAlignment);
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(message) % 32, 0u);
    LogCapture log;
    // The message stays allocated through six maintenance passes, and none of them may log it as a
    // leak.
    for (int frame = 0; frame < 6; ++frame)
        pools.fragmentedMessages->FrameMaintenance(false);
    EXPECT_TRUE(log.Entries().empty()) << log.All();
    pools.fragmentedMessages->Deallocate(message);
    TearDownPools(pools);
}

TEST(TransportPools, BroadcastDiscoveryReleasesItsSocketAndPacket)
{
    BroadcastDiscovery discovery;
    ConstructBroadcastDiscovery(discovery);
    EXPECT_EQ(discovery.socket, nullptr);
    ReleaseBroadcastDiscovery(discovery);  // nothing to release yet
    // The discovery takes ownership of both allocations, so the test frees neither itself.
    discovery.socket = TOVAN_NEW(DatagramSocket, kMemVivere)();
    discovery.packet = static_cast<TransportPacket*>(TOVAN_MALLOC(kMemVivere, 2176));
    ReleaseBroadcastDiscovery(discovery);
    EXPECT_EQ(discovery.socket, nullptr);
    EXPECT_EQ(discovery.packet, nullptr);
}
} // namespace
