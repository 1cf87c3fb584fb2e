// Nodes against the real endpoints of the other role on 127.0.0.1, each on its own private
// transport: the other role's endpoint is driven step by step, so a test decides exactly who
// acknowledges what. Only the node under test touches the engine's managers.
#include "Modules/ClusterRenderer/ClusterNode.h"
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include "Modules/ClusterRenderer/ClusterSocket.h"
#include "Modules/VIVERE/TransportManager.h"
#include "Modules/ClusterRenderer/Tests/ClusterTestSupport.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
using clustertests::FrameStateManagersTest;
using clustertests::HostPort;

const char kLoopbackAnyPort[] = "127.0.0.1:0";
// Long enough that no load on the machine makes a prompt answer miss it.
const int32_t kGenerousTimeoutMs = 20000;

std::string AddressOf(ClusterSocket& socket, int32_t hostId)
{
    return "127.0.0.1:" + std::to_string(HostPort(socket.Transport(), hostId));
}

ClusterMasterNode* NewMaster(int32_t slaves, int32_t ackTimeoutMs)
{
    return new ClusterMasterNode(new ClusterPublisher(kLoopbackAnyPort, slaves, {}), new ClusterFrameSerializer(), slaves, ackTimeoutMs);
}

// A slave endpoint that takes the start and one frame; it acknowledges as often as asked.
bool TakeFrame(ClusterSubscriber& slave, int32_t acks)
{
    dynamic_array<uint8_t> frame(kMemTempAlloc);
    if (!slave.ReceiveSyncData(frame, kGenerousTimeoutMs))
        return false;
    for (int32_t i = 0; i < acks; ++i)
        slave.SendAck();
    return true;
}

TEST_F(FrameStateManagersTest, MasterStartsOnlyOnceEveryExpectedSlaveIsThere)
{
    std::unique_ptr<ClusterMasterNode> master(NewMaster(2, kGenerousTimeoutMs));
    const std::string address = AddressOf(master->Publisher(), master->Publisher().HostId());
    std::atomic<bool> frameDone{false};
    std::thread frame([&] {
        master->SynchronizeFrame();
        frameDone = true;
    });
    ClusterSubscriber first(address.c_str(), kLoopbackAnyPort, {});
    first.Subscribe();
    usleep(300 * 1000);
    EXPECT_FALSE(frameDone.load());
    ClusterSubscriber second(address.c_str(), kLoopbackAnyPort, {});
    second.Subscribe();
    EXPECT_TRUE(first.WaitForStart());
    EXPECT_TRUE(second.WaitForStart());
    EXPECT_TRUE(TakeFrame(first, 1));
    EXPECT_TRUE(TakeFrame(second, 1));
    frame.join();
    EXPECT_TRUE(frameDone.load());
    EXPECT_EQ(master->Publisher().Connections().size(), 2u);
    EXPECT_FALSE(master->IsDisconnected());
    EXPECT_TRUE(master->IsMaster());
    EXPECT_EQ(master->GetNodeIndex(), -1);
}

// Acknowledgements carry no frame number: a slave that sends two must still count once, or the
// master would run on without a silent slave.
TEST_F(FrameStateManagersTest, RepeatedAcknowledgementsDoNotStandInForASilentSlave)
{
    const int32_t ackTimeoutMs = 3000;
    std::unique_ptr<ClusterMasterNode> master(NewMaster(2, ackTimeoutMs));
    const std::string address = AddressOf(master->Publisher(), master->Publisher().HostId());
    ClusterSubscriber chatty(address.c_str(), kLoopbackAnyPort, {});
    ClusterSubscriber silent(address.c_str(), kLoopbackAnyPort, {});
    LogCapture log;
    std::thread frame([&] { master->SynchronizeFrame(); });
    chatty.Subscribe();
    silent.Subscribe();
    ASSERT_TRUE(chatty.WaitForStart());
    ASSERT_TRUE(silent.WaitForStart());
    EXPECT_TRUE(TakeFrame(chatty, 2));
    dynamic_array<uint8_t> silentFrame(kMemTempAlloc);
    EXPECT_TRUE(silent.ReceiveSyncData(silentFrame, kGenerousTimeoutMs));
    frame.join();
    EXPECT_EQ(log.Count("Server timed out waiting for client's acknowledgement. Waited : "), 1u) << log.All();
    EXPECT_TRUE(log.Contains("milliseconds and left : 1 clients")) << log.All();
    EXPECT_EQ(master->Publisher().Connections().size(), 1u);

    // The silent slave is dropped for good; the other keeps the lock-step without a new time-out.
    std::thread next([&] { master->SynchronizeFrame(); });
    EXPECT_TRUE(TakeFrame(chatty, 1));
    next.join();
    EXPECT_EQ(log.Count("Server timed out waiting for client's acknowledgement."), 1u);
    EXPECT_FALSE(silent.ReceiveSyncData(silentFrame, 300));
}

// A frame state longer than the first receive buffer: the slave grows the buffer and takes the
// message in the same frame, quietly; later it times out once and stays on its own.
TEST_F(FrameStateManagersTest, SlaveGrowsItsBufferTakesTheFrameThenTimesOutForGood)
{
    const RandomState sent{101u, 202u, 303u, 404u};
    GetScriptingRandom() = sent;
    time->Update();
    time->Update();
    time->Update();
    dynamic_array<uint8_t> state(kMemTempAlloc);
    ClusterFrameSerializer().WriteFrameState(state);
    ASSERT_GT(state.size(), size_t(kClusterInitialReceiveSize));
    GetScriptingRandom() = RandomState{1u, 2u, 3u, 4u};
    time->ResetTime();

    ClusterPublisher fakeMaster(kLoopbackAnyPort, 1, {});
    const std::string address = AddressOf(fakeMaster, fakeMaster.HostId());
    const int32_t receiveTimeoutMs = 3000;
    ClusterSubscriber* subscriber = new ClusterSubscriber(address.c_str(), kLoopbackAnyPort, {});
    ClusterSlaveNode slave(subscriber, new ClusterFrameSerializer(), 3, receiveTimeoutMs);
    LogCapture log;
    std::thread masterSide([&] {
        fakeMaster.WaitForSubscribers(1);
        fakeMaster.SendStart();
        fakeMaster.Publish(state);
        fakeMaster.WaitForAcks(kGenerousTimeoutMs);
    });
    slave.SynchronizeFrame();
    masterSide.join();
    // Neither side logged: the first too-long receive is no error, and the acknowledgement came.
    EXPECT_TRUE(log.Entries().empty()) << log.All();
    EXPECT_EQ(subscriber->ReceiveBufferSize(), int32_t(float(state.size()) * 1.1f));
    EXPECT_EQ(GetScriptingRandom().x, sent.x);
    EXPECT_EQ(GetScriptingRandom().w, sent.w);
    EXPECT_EQ(time->GetFrameCount(), 3);
    EXPECT_FALSE(slave.IsDisconnected());
    EXPECT_EQ(slave.GetNodeIndex(), 3);

    slave.SynchronizeFrame();
    EXPECT_EQ(log.Count("Client timed out waiting for server's data. Waited : "), 1u) << log.All();
    EXPECT_TRUE(slave.IsDisconnected());
    slave.SynchronizeFrame();
    EXPECT_EQ(log.Entries().size(), 1u);
    EXPECT_TRUE(slave.IsDisconnected());
}

// 1.1 times a message of 60,000 bytes is more than a receive can take: the buffer stops at the
// largest receive size, which still holds every message a send accepts.
TEST(ClusterSubscriber, ReceiveBufferGrowthStopsAtTheLargestReceiveSize)
{
    ClusterPublisher master(kLoopbackAnyPort, 1, {});
    const std::string address = AddressOf(master, master.HostId());
    ClusterSubscriber slave(address.c_str(), kLoopbackAnyPort, {});
    std::thread masterSide([&] {
        master.WaitForSubscribers(1);
        master.SendStart();
        dynamic_array<uint8_t> large(kMemTempAlloc);
        large.resize_initialized(60000, 0x5A);
        master.Publish(large);
    });
    slave.Subscribe();
    ASSERT_TRUE(slave.WaitForStart());
    dynamic_array<uint8_t> frame(kMemTempAlloc);
    LogCapture log;
    EXPECT_TRUE(slave.ReceiveSyncData(frame, kGenerousTimeoutMs));
    masterSide.join();
    EXPECT_TRUE(log.Entries().empty()) << log.All();
    EXPECT_EQ(slave.ReceiveBufferSize(), kClusterMaxReceiveSize);
    ASSERT_EQ(frame.size(), size_t(kClusterMaxReceiveSize));
    EXPECT_EQ(frame[0], 0x5A);
    EXPECT_EQ(frame[59999], 0x5A);
}

// A message too long for the one-byte waits would stay queued in front of every later event; it
// is dropped, so the acknowledgement behind it still counts.
TEST_F(FrameStateManagersTest, ALongMessageFromASlaveDoesNotBlockTheAcknowledgementBehindIt)
{
    std::unique_ptr<ClusterMasterNode> master(NewMaster(1, kGenerousTimeoutMs));
    const std::string address = AddressOf(master->Publisher(), master->Publisher().HostId());
    ClusterSubscriber slave(address.c_str(), kLoopbackAnyPort, {});
    LogCapture log;
    std::thread frame([&] { master->SynchronizeFrame(); });
    slave.Subscribe();
    ASSERT_TRUE(slave.WaitForStart());
    dynamic_array<uint8_t> state(kMemTempAlloc);
    ASSERT_TRUE(slave.ReceiveSyncData(state, kGenerousTimeoutMs));
    const uint8_t junk[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    uint8_t error = 0;
    EXPECT_TRUE(slave.Transport().Send(slave.HostId(), uint16_t(slave.MasterConnection()), kClusterAckChannel, junk, sizeof(junk), &error));
    slave.SendAck();
    frame.join();
    EXPECT_EQ(log.Count("Server timed out"), 0u) << log.All();
    EXPECT_EQ(master->Publisher().Connections().size(), 1u);
}
}
