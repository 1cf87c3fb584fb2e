// The map from render surfaces to their render textures: entries, table size, and lookups while
// another thread registers and removes surfaces.
#include <gtest/gtest.h>
#include <atomic>
#include <thread>
#include <vector>
#include "Runtime/Graphics/Texture/RenderSurfaceMap.h"

namespace
{
// Exercises the surface-to-texture map purely through its free functions, with made-up addresses
// in place of real surfaces and textures. The map can store, hash and compare these pointers but
// must not follow them. The fixture creates a fresh map before each of its tests and destroys it
// afterwards, so entry and bucket counts start from a known state. The last case shares one map
// between a writer and eight readers, and checks the counts only after they have all been joined.
RenderSurfaceHandle FakeSurface(uintptr_t n) { return reinterpret_cast<RenderSurfaceHandle>(n * 64); }
RenderTexture* FakeTexture(uintptr_t n) { return reinterpret_cast<RenderTexture*>(n * 128); }

class RenderSurfaceMapTest : public ::testing::Test
{
protected:
    void SetUp() override { CreateRenderSurfaceMap(); }
    void TearDown() override { DestroyRenderSurfaceMap(); }
};

TEST_F(RenderSurfaceMapTest, NullHandleChangesNothing)
{
    RegisterRenderSurface(nullptr, FakeTexture(1));
    EXPECT_EQ(GetRenderSurfaceMapStats().liveEntries, 0u);
    EXPECT_EQ(FindRenderTextureOfSurface(nullptr), nullptr);
}

TEST_F(RenderSurfaceMapTest, SameHandleKeepsOneEntryWithTheLatestTexture)
{
    RegisterRenderSurface(FakeSurface(1), FakeTexture(1));
    RegisterRenderSurface(FakeSurface(1), FakeTexture(2));
    EXPECT_EQ(GetRenderSurfaceMapStats().liveEntries, 1u);
    EXPECT_EQ(FindRenderTextureOfSurface(FakeSurface(1)), FakeTexture(2));
}

TEST_F(RenderSurfaceMapTest, RemovedAndAbsentHandles)
{
    RegisterRenderSurface(FakeSurface(1), FakeTexture(1));
    RegisterRenderSurface(FakeSurface(2), FakeTexture(2));
    UnregisterRenderSurface(FakeSurface(1));
    // Handle 7 was never registered. Removing it must not lower the count, which goes from 2 to 1
    // through handle 1 alone.
    UnregisterRenderSurface(FakeSurface(7));
    EXPECT_EQ(FindRenderTextureOfSurface(FakeSurface(1)), nullptr);
    EXPECT_EQ(FindRenderTextureOfSurface(FakeSurface(2)), FakeTexture(2));
    EXPECT_EQ(GetRenderSurfaceMapStats().liveEntries, 1u);
}

TEST_F(RenderSurfaceMapTest, GrowsAndShrinksButNeverBelow32Buckets)
{
    EXPECT_EQ(GetRenderSurfaceMapStats().bucketCount, 32u);
    for (uintptr_t i = 1; i <= 1000; ++i)
        RegisterRenderSurface(FakeSurface(i), FakeTexture(i));
    EXPECT_EQ(GetRenderSurfaceMapStats().bucketCount, 2048u);
    for (uintptr_t i = 1; i <= 990; ++i)
        UnregisterRenderSurface(FakeSurface(i));
    // Ten surfaces, 991 to 1000, are still live here, yet the table keeps the size it had for
    // 1000.
    EXPECT_EQ(GetRenderSurfaceMapStats().bucketCount, 2048u);   // removals alone never rebuild
    // A registration is what triggers the rebuild. It brings the live count to 11, and the table
    // drops straight from 2048 buckets to 64 instead of halving once.
    RegisterRenderSurface(FakeSurface(5000), FakeTexture(5000));
    const RenderSurfaceMapStats shrunk = GetRenderSurfaceMapStats();
    EXPECT_EQ(shrunk.liveEntries, 11u);
    EXPECT_EQ(shrunk.bucketCount, 64u);
    // The rebuild moves the surviving entries to new buckets, so each must still be found with its
    // own texture.
    for (uintptr_t i = 991; i <= 1000; ++i)
        EXPECT_EQ(FindRenderTextureOfSurface(FakeSurface(i)), FakeTexture(i));

    for (uintptr_t i = 991; i <= 1000; ++i)
        UnregisterRenderSurface(FakeSurface(i));
    UnregisterRenderSurface(FakeSurface(5000));
    RegisterRenderSurface(FakeSurface(1), FakeTexture(1));
    EXPECT_EQ(GetRenderSurfaceMapStats().bucketCount, 32u);
}

TEST_F(RenderSurfaceMapTest, ErasedBucketsAreReusedWithoutGrowing)
{
    // Each round uses a new handle, so 200 different ones pass through 32 buckets. If erased
    // buckets stayed used up, the table would have to grow.
    for (int round = 0; round < 200; ++round)
    {
        RegisterRenderSurface(FakeSurface(uintptr_t(round) + 1), FakeTexture(1));
        UnregisterRenderSurface(FakeSurface(uintptr_t(round) + 1));
    }
    EXPECT_EQ(GetRenderSurfaceMapStats().bucketCount, 32u);
    EXPECT_EQ(GetRenderSurfaceMapStats().liveEntries, 0u);
}

// Uses plain TEST instead of the fixture because no map may exist here. A bucket count of 0 is how
// the statistics show that, as a live map has at least 32.
TEST(RenderSurfaceMapWithoutDevice, EveryCallIsHarmless)
{
    RegisterRenderSurface(FakeSurface(1), FakeTexture(1));
    EXPECT_EQ(FindRenderTextureOfSurface(FakeSurface(1)), nullptr);
    UnregisterRenderSurface(FakeSurface(1));
    EXPECT_EQ(GetRenderSurfaceMapStats().bucketCount, 0u);
}

// Readers must always find the surfaces that stay registered while a writer churns others
// (which makes the table grow and shrink under them).
TEST_F(RenderSurfaceMapTest, EightReadersBesideOneWriter)
{
    const uintptr_t kStable = 16;
    for (uintptr_t i = 1; i <= kStable; ++i)
        RegisterRenderSurface(FakeSurface(i), FakeTexture(i));
    // The lock lets readers starve a writer, so readers make a fixed number of passes rather than
    // run until the writer is done: on a small machine they could otherwise keep it out for ever.
    const int kReaderPasses = 4000;
    // Reader threads only count mismatches; the expectation runs on the main thread after the
    // joins. The counter is atomic because eight threads may add to it at once.
    std::atomic<int> wrongAnswers{0};
    std::thread writer([&] {
        for (int round = 0; round < 20; ++round)
        {
            // Each round takes the map from 16 live entries to 216 and back.
            for (uintptr_t i = 1000; i < 1200; ++i)
                RegisterRenderSurface(FakeSurface(i), FakeTexture(i));
            for (uintptr_t i = 1000; i < 1200; ++i)
                UnregisterRenderSurface(FakeSurface(i));
        }
    });
    std::vector<std::thread> readers;
    for (int r = 0; r < 8; ++r)
        readers.emplace_back([&] {
            for (int pass = 0; pass < kReaderPasses; ++pass)
            {
                for (uintptr_t i = 1; i <= kStable; ++i)
                    if (FindRenderTextureOfSurface(FakeSurface(i)) != FakeTexture(i))
                        wrongAnswers.fetch_add(1);
                // Surface 1100 lies in the churned range, so null and its own texture are both
                // right answers. Another texture would mean a lookup saw a half-changed entry.
                RenderTexture* churned = FindRenderTextureOfSurface(FakeSurface(1100));
                if (churned != nullptr && churned != FakeTexture(1100))
                    wrongAnswers.fetch_add(1);
            }
        });
    writer.join();
    for (std::thread& reader : readers)
        reader.join();
    EXPECT_EQ(wrongAnswers.load(), 0);
    EXPECT_EQ(GetRenderSurfaceMapStats().liveEntries, kStable);
}
}
