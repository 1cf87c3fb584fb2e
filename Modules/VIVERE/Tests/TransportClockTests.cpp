#include "Modules/VIVERE/TransportClock.h"
#include "Runtime/Testing/LogCapture.h"
#include <gtest/gtest.h>
#include <set>
#include <thread>
#include <vector>

namespace
{
TEST(TransportClock, WrapAroundComparisons)
{
    struct Case { uint32_t a, b; bool newer; };
    const Case cases16[] = {{1, 65535, true}, {65535, 1, false}, {5, 5, false}, {0, 0x8000, true}, {0x8000, 0, false}, {0x7FFF, 0, true}};
    for (const Case& c : cases16)
        EXPECT_EQ(IsNewer16(uint16_t(c.a), uint16_t(c.b)), c.newer) << c.a << " " << c.b;
    const Case cases8[] = {{2, 200, true}, {200, 2, false}, {0, 128, true}, {128, 0, false}, {127, 0, true}};
    for (const Case& c : cases8)
        EXPECT_EQ(IsNewer8(uint8_t(c.a), uint8_t(c.b)), c.newer) << c.a << " " << c.b;
    EXPECT_TRUE(IsNewer32(0, 0xFFFFFFFFu));
    EXPECT_FALSE(IsNewer32(0xFFFFFFFFu, 0));
    EXPECT_TRUE(IsNewer32(0, 0x80000000u));
    EXPECT_FALSE(IsNewer32(7, 7));
}

// x = 1, then y, z, w each 1812433253 × the previous + 1, and the xorshift-128 step.
TEST(TransportClock, RandomFollowsTheXorshiftStepFromItsSeed)
{
    uint32_t x = 1, y = 1812433253u * x + 1, z = 1812433253u * y + 1, w = 1812433253u * z + 1;
    SeedTransportRandom(1);
    for (int i = 0; i < 4; ++i)
    {
        const uint32_t s = x ^ (x << 11);
        x = y;
        y = z;
        z = w;
        w = w ^ (w >> 19) ^ s ^ (s >> 8);
        EXPECT_EQ(NextRandom(), w) << i;
    }
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(NextOddRandom() & 1u, 1u);
}

// Two threads drawing at once never tear the shared state: the draws of both together are the
// sequence one thread would have drawn.
TEST(TransportClock, ConcurrentDrawsShareOneSequence)
{
    const int kDraws = 20000;
    SeedTransportRandom(12345);
    std::multiset<uint32_t> expected;
    for (int i = 0; i < 2 * kDraws; ++i)
        expected.insert(NextRandom());
    SeedTransportRandom(12345);
    std::vector<uint32_t> a, b;
    std::thread first([&] { for (int i = 0; i < kDraws; ++i) a.push_back(NextRandom()); });
    std::thread second([&] { for (int i = 0; i < kDraws; ++i) b.push_back(NextRandom()); });
    first.join();
    second.join();
    std::multiset<uint32_t> drawn(a.begin(), a.end());
    drawn.insert(b.begin(), b.end());
    EXPECT_EQ(drawn, expected);
}

TEST(TransportClock, BucketConfiguration)
{
    BandwidthBucket bucket;
    bucket.Reset();
    {
        LogCapture log;
        bucket.Configure(100, 300000000u, true, 1.0f);
        EXPECT_TRUE(log.Contains("initial bandwidth is to high {300000000} and will be set to 0xFFFFFFF bytes per sec"));
    }
    EXPECT_EQ(bucket.maxRate, 268435455u);
    EXPECT_EQ(bucket.capacity, 268435456);
    EXPECT_EQ(bucket.tokens, 268435456);
    EXPECT_EQ(bucket.lastRefill, 100u);

    bucket.Configure(0, 1000, true, 0.5f);  // a factor below 1 counts as 1
    EXPECT_EQ(bucket.capacity, 1000);
    bucket.Configure(0, 1000, true, 1e30f);  // any factor a script hands stays a valid capacity
    EXPECT_EQ(bucket.capacity, INT32_MAX);
    bucket.Configure(0, 1000, true, 2.0f);
    bucket.SetRate(5000);
    EXPECT_EQ(bucket.rate, 1000u);
    {
        LogCapture log;
        bucket.Configure(0, 500, false, 2.0f);  // keeps tokens up to the new rate, says nothing
        EXPECT_TRUE(log.Entries().empty());
    }
    EXPECT_EQ(bucket.tokens, 500);
    bucket.Restart();
    EXPECT_EQ(bucket.maxRate, 500u);
    EXPECT_EQ(bucket.rate, 0u);
}

TEST(TransportClock, BucketConsumeWaitsWithoutTakingAndRetrySucceeds)
{
    BandwidthBucket bucket;
    bucket.Reset();
    bucket.Configure(1000, 1000, true, 1.0f);  // 1000 bytes per second, 1000 tokens
    EXPECT_EQ(bucket.Consume(1000, 600), 0u);
    EXPECT_EQ(bucket.tokens, 400);
    EXPECT_EQ(bucket.Consume(1000, 600), 200u);  // 200 bytes short at 1 byte per ms
    EXPECT_EQ(bucket.tokens, 400);
    EXPECT_EQ(bucket.Consume(1200, 600), 0u);
    EXPECT_EQ(bucket.tokens, 0);
    bucket.Configure(0, 1000, true, 1.0f);
    EXPECT_EQ(bucket.Consume(1000000, 1), 0u);  // a long pause refills only up to capacity
    EXPECT_EQ(bucket.tokens, 999);

    BandwidthBucket idle;
    idle.Reset();
    EXPECT_EQ(idle.Consume(10, 100), 0xFFFFFFFFu);  // no rate: never room
}

TEST(TransportClock, BucketOverheadAndRefund)
{
    BandwidthBucket bucket;
    bucket.Reset();
    bucket.Configure(0, 100, true, 1.0f);
    bucket.tokens = 30;
    bucket.ChargePacketOverhead();
    EXPECT_EQ(bucket.tokens, 0);
    bucket.tokens = 100;
    bucket.ChargePacketOverhead();
    EXPECT_EQ(bucket.tokens, 52);
    bucket.Refund(40);
    EXPECT_EQ(bucket.tokens, 92);
    bucket.Refund(60000);
    EXPECT_EQ(bucket.tokens, bucket.capacity);
}

TEST(TransportClock, ExchangePointerAnswersThePreviousValue)
{
    int a = 0, b = 0;
    std::atomic<int*> slot{nullptr};
    EXPECT_EQ(ExchangePointer(slot, &a), nullptr);
    EXPECT_EQ(ExchangePointer(slot, &b), &a);
    EXPECT_EQ(slot.load(), &b);
}
} // namespace
