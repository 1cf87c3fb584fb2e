// Plain, buffered and threaded byte streams over loopback TCP connections.
#include "Modules/NetworkSockets/SocketStream.h"
#include "Modules/NetworkSockets/SocketErrors.h"
#include "Modules/NetworkSockets/TcpSockets.h"
#include "Runtime/Testing/LogCapture.h"
#include <gtest/gtest.h>
#include <chrono>
#include <cstring>
#include <dirent.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace socketstreamtests
{
// Both ends of a loopback TCP connection, non-blocking.
struct ConnectedPair
{
    int near = -1;
    int far = -1;
    ConnectedPair()
    {
        ListeningSocket listener;
        EXPECT_TRUE(listener.StartListening("127.0.0.1", 0, true));
        near = TcpConnect("127.0.0.1", uint16_t(listener.GetPort()), 1000, false, true);
        far = listener.Accept();
        EXPECT_GE(near, 0);
        EXPECT_GE(far, 0);
        EXPECT_TRUE(SetDescriptorBlocking(far, false));
    }
};

int ThreadCount()
{
    int count = 0;
    DIR* tasks = opendir("/proc/self/task");
    while (dirent* entry = readdir(tasks))
        count += entry->d_name[0] != '.';
    closedir(tasks);
    return count;
}

TEST(SocketStreams, BufferedSendsFillRingsThatDoubleTheChain)
{
    ConnectedPair pair;
    BufferedSocketStream stream(pair.near, 10000, 10000);
    std::vector<uint8_t> bytes(3000, 7);
    struct Step
    {
        uint32_t asked;
        int taken;
        uint32_t rings;
        uint32_t capacity;
    };
    const Step steps[] = {{3000, 1024, 2, 2048}, {1976, 1024, 3, 4096}, {952, 952, 3, 4096}};
    for (const Step& step : steps)
    {
        EXPECT_EQ(stream.Send(bytes.data(), step.asked), step.taken);
        EXPECT_EQ(stream.GetSendChain().RingCount(), step.rings);
        EXPECT_EQ(stream.GetSendChain().TotalCapacity(), step.capacity);
    }
    EXPECT_EQ(stream.GetSendChain().Queued(), 3000u);
    EXPECT_TRUE(stream.Poll(100));
    EXPECT_EQ(stream.GetSendChain().Queued(), 0u);
    CloseSocketDescriptor(pair.far);

    ConnectedPair small;
    BufferedSocketStream narrow(small.near, 100, 100);
    EXPECT_FALSE(narrow.CanSendNonblocking(101));
    EXPECT_TRUE(narrow.CanSendNonblocking(100));
    CloseSocketDescriptor(small.far);
}

TEST(SocketStreams, BytesLeftWhenThePeerClosesAreStillReadThenTheStreamEnds)
{
    ConnectedPair pair;
    BufferedSocketStream stream(pair.near, 1000, 1000);
    std::vector<uint8_t> sent(50);
    for (size_t i = 0; i < sent.size(); ++i)
        sent[i] = uint8_t(i);
    ASSERT_EQ(write(pair.far, sent.data(), sent.size()), 50);
    CloseSocketDescriptor(pair.far);
    for (int i = 0; i < 1000 && !stream.IsClosing(); ++i)
    {
        (void)stream.Poll(5);
        usleep(1000);
    }
    ASSERT_TRUE(stream.IsClosing());
    EXPECT_TRUE(stream.IsConnected());
    std::vector<uint8_t> got(64);
    EXPECT_EQ(stream.Recv(got.data(), 64), 50);
    got.resize(50);
    EXPECT_EQ(got, sent);
    EXPECT_FALSE(stream.IsConnected());
    EXPECT_EQ(stream.Recv(got.data(), 64), 0);
}

TEST(SocketStreams, ThreadedStreamsMoveEverythingAndJoinTheirThreads)
{
    // The thread sanitizer's runtime starts a helper thread with the process's first new thread:
    // one started and joined first keeps the counts below to the stream's own threads, whichever
    // tests ran before.
    std::thread([] {}).join();
    const int before = ThreadCount();
    ConnectedPair pair;
    std::vector<uint8_t> sent(300000);
    for (size_t i = 0; i < sent.size(); ++i)
        sent[i] = uint8_t(i * 31u);
    std::vector<uint8_t> echoed(sent.size());
    {
        ThreadedSocketStream stream(pair.near, 65536, 65536);
        EXPECT_EQ(ThreadCount(), before + 2);
        SocketStream peer(pair.far, true);
        std::thread echo([&] {
            std::vector<uint8_t> buffer(sent.size());
            EXPECT_TRUE(ReceiveAll(peer, buffer.data(), uint32_t(buffer.size()), 10000));
            EXPECT_TRUE(SendAll(peer, buffer.data(), uint32_t(buffer.size()), 10000));
        });
        EXPECT_TRUE(SendAll(stream, sent.data(), uint32_t(sent.size()), 10000));
        EXPECT_TRUE(ReceiveAll(stream, echoed.data(), uint32_t(echoed.size()), 10000));
        echo.join();
    }
    EXPECT_EQ(echoed, sent);
    EXPECT_EQ(ThreadCount(), before);
}

TEST(SocketStreams, SendAllGivesUpWhenThePeerStopsReading)
{
    ConnectedPair pair;
    BufferedSocketStream stream(pair.near, 65536, 65536);
    std::vector<uint8_t> bytes(64u << 20);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(SendAll(stream, bytes.data(), uint32_t(bytes.size()), 100));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100));
    CloseSocketDescriptor(pair.far);
}

// The producer fills the whole emptied head ring in one write, and so links a new ring, just while
// the consumer looks at that head: the bytes are read in order, never freed with the ring. Rows:
// the first ring, and a later ring after one whole ring went through.
TEST(SocketStreams, ARingFilledWhileTheConsumerChecksTheEmptyHeadIsReadNotDropped)
{
    struct Interleaving
    {
        ByteRingChain* chain = nullptr;
        bool done = false;
        uint32_t ringsAfterWrite = 0;
        std::vector<uint8_t> written;
    };
    for (uint32_t passedBefore : {0u, ByteRingChain::kFirstRingSize})
    {
        SCOPED_TRACE(passedBefore);
        ByteRingChain chain(10000, kMemNetwork);
        std::vector<uint8_t> scratch(passedBefore);
        ASSERT_EQ(chain.Write(scratch.data(), passedBefore), passedBefore);
        ASSERT_EQ(chain.Read(scratch.data(), passedBefore), passedBefore);

        Interleaving step;
        step.chain = &chain;
        chain.SetHeadCheckHookForTests([](void* context) {
            Interleaving& step = *static_cast<Interleaving*>(context);
            if (step.done)
                return;
            step.done = true;
            uint32_t room = 0;
            uint8_t* at = step.chain->WritePointer(room);
            for (uint32_t i = 0; i < room; ++i)
                step.written.push_back(uint8_t(i * 7u + 1u));
            memcpy(at, step.written.data(), room);
            step.chain->CommitWrite(room);
            step.ringsAfterWrite = step.chain->RingCount();
        }, &step);

        std::vector<uint8_t> got(4 * ByteRingChain::kFirstRingSize);
        uint32_t received = 0;
        for (int attempt = 0; attempt < 4; ++attempt)
            received += chain.Read(got.data() + received, uint32_t(got.size()) - received);
        got.resize(received);
        ASSERT_TRUE(step.done);
        EXPECT_EQ(step.written.size(), ByteRingChain::kFirstRingSize);
        EXPECT_EQ(step.ringsAfterWrite, 2u);
        EXPECT_EQ(got, step.written);
        EXPECT_EQ(chain.Queued(), 0u);
    }
}

// A producer thread posts while the consumer waits at the gate, over and over: every byte
// arrives in order and no wake-up is lost.
TEST(SocketStreams, AGateWithAPostingProducerLosesNoWakeUp)
{
    ByteRingChain chain(64, kMemNetwork);
    StreamGate dataGate;
    StreamGate spaceGate;
    constexpr uint32_t kCycles = 10000;
    std::thread producer([&] {
        for (uint32_t i = 0; i < kCycles; ++i)
        {
            const uint8_t byte = uint8_t(i);
            while (chain.Write(&byte, 1) == 0)
                spaceGate.Wait([&] { return chain.FreeSpace() > 0; });
            dataGate.Signal();
        }
    });
    uint32_t received = 0;
    bool inOrder = true;
    while (received < kCycles)
    {
        uint8_t byte = 0;
        if (chain.Read(&byte, 1) == 0)
        {
            dataGate.Wait([&] { return chain.Queued() > 0; });
            continue;
        }
        inOrder = inOrder && byte == uint8_t(received);
        ++received;
        spaceGate.Signal();
    }
    producer.join();
    EXPECT_TRUE(inOrder);
    EXPECT_EQ(chain.Queued(), 0u);
}
} // namespace socketstreamtests
