// Per-object light indices: the light index map rewriting the lists, the upload into a buffer
// and waiting for the job that fills the lists.
#include <chrono>
#include <cstring>
#include <thread>
#include <gtest/gtest.h>
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/Lighting/LightIndices.h"
#include "Runtime/Testing/Jobs/JobSystemFixture.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// These tests build small per-object light lists by hand, run the light index functions on them
// and compare what comes out. The fixture lays out two linked arrays: entries holding a light
// index and an importance, and offsets marking where each node's run of entries starts. The tests
// either rewrite those arrays through an index map, send the indices to a buffer, or count them
// while a job is still filling them. This buffer stands in for a real one: it reports whatever
// count and stride it was given and keeps a copy of the last upload.
class RecordingIndexBuffer : public LightIndexBuffer
{
public:
    RecordingIndexBuffer(int32_t count, int32_t stride) : m_Count(count), m_Stride(stride) {}
    int32_t GetCount() const override { return m_Count; }
    int32_t GetStride() const override { return m_Stride; }
    void SetData(const void* data, size_t byteCount, size_t offset) override
    {
        ++uploads;
        lastOffset = offset;
        // The bytes are copied during the call, so a test can read the values after the source
        // memory is gone. The length comes in bytes, so 20 bytes give 5 indices.
        values.assign(static_cast<const int32_t*>(data), static_cast<const int32_t*>(data) + byteCount / sizeof(int32_t));
    }
    int uploads = 0;
    // Starts at a value no test expects, so a later 0 proves that SetData was called with offset
    // 0.
    size_t lastOffset = 99;
    std::vector<int32_t> values;

private:
    int32_t m_Count, m_Stride;
};

typedef std::vector<std::pair<int32_t, float>> EntryList;

// Supplies three nodes with five entries between them. The job system must be up before the cull
// results are created, and it goes down after they are destroyed.
class LightIndexTest : public JobSystemFixture
{
protected:
    void SetUp() override
    {
        JobSystemFixture::SetUp();
        // The shared cull data sizes its light lists by the device's render targets.
        CreateGraphicsCapsInstance();
        cull = CreateCullResults();
        shared = &cull->GetOrCreateSharedData();
        // Node 0 is lit by lights 0 and 2, node 1 by light 2 alone, node 2 by lights 1 and 0.
        for (const auto& e : EntryList{{0, 10}, {2, 11}, {2, 12}, {1, 13}, {0, 14}})
            shared->perObjectLightEntries.push_back(PerObjectLightEntry{e.first, e.second});
        // Node n owns the entries from offset n up to offset n + 1, so three nodes need four
        // offsets and the last equals the entry count, 5. The top bit is a flag kept beside the
        // position: 0x80000003 means position 3 with the flag set.
        for (uint32_t offset : {0x80000000u, 2u, 0x80000003u, 5u})
            shared->perObjectLightOffsets.push_back(offset);
    }
    void TearDown() override
    {
        DestroyCullResults(cull);
        JobSystemFixture::TearDown();
    }
    // Turns the entries into pairs, which compare directly against the literal lists in the tests.
    EntryList Entries() const
    {
        EntryList list;
        for (const PerObjectLightEntry& e : shared->perObjectLightEntries)
            list.push_back({e.lightIndex, e.importance});
        return list;
    }
    std::vector<uint32_t> Offsets() const { return std::vector<uint32_t>(shared->perObjectLightOffsets.begin(), shared->perObjectLightOffsets.end()); }

    CullResults* cull = nullptr;
    CullResultsSharedData* shared = nullptr;
};

// Runs as a job and sleeps first, so a caller that fails to wait would find the list still empty.
// It appends without a lock, so the scheduling thread must leave the entries alone until the fence
// is done.
void FillEntriesLate(void* userData)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    auto* target = static_cast<CullResultsSharedData*>(userData);
    for (int32_t i = 0; i < 40; ++i)
        target->perObjectLightEntries.push_back(PerObjectLightEntry{i % 3, 0});
}
}

// A map gives the new index at the position of the old one, and -1 drops the light. Removing light
// 2 takes out entries 1 and 2, leaving the nodes with 1, 0 and 2 entries, hence offsets 0, 1, 1,
// 3. A node that loses all its lights keeps its offset, with an empty range.
TEST_F(LightIndexTest, MapRewritesTheListsWithoutReordering)
{
    struct Case
    {
        const char* what;
        std::vector<int32_t> map;
        EntryList entries;
        std::vector<uint32_t> offsets;
        size_t warnings;
    };
    const Case cases[] = {
        {"identity keeps the lists, clears the flags", {0, 1, 2}, {{0, 10}, {2, 11}, {2, 12}, {1, 13}, {0, 14}}, {0, 2, 3, 5}, 0},
        {"light 2 removed", {0, 1, -1}, {{0, 10}, {1, 13}, {0, 14}}, {0, 1, 1, 3}, 0},
        {"light 0 renamed 5", {5, 1, 2}, {{5, 10}, {2, 11}, {2, 12}, {1, 13}, {5, 14}}, {0, 2, 3, 5}, 0},
        {"short map drops uncovered lights", {0, 1}, {{0, 10}, {1, 13}, {0, 14}}, {0, 1, 1, 3}, 1},
        {"empty map drops everything", {}, {}, {0, 0, 0, 0}, 1},
    };
    for (const Case& c : cases)
    {
        // The map changes the lists in place, so each case needs fresh ones. Tearing down first
        // balances the SetUp already done for the test and leaves the last one for the final
        // TearDown.
        TearDown();
        SetUp();
        LogCapture log;
        SetLightIndexMap(*cull, c.map.data(), c.map.size());
        EXPECT_EQ(Entries(), c.entries) << c.what;
        EXPECT_EQ(Offsets(), c.offsets) << c.what;
        EXPECT_EQ(log.CountOfType(kLogTypeWarning), c.warnings) << c.what;
        dynamic_array<int32_t> stored = GetLightIndexMap(*cull);
        // The map reads back exactly as given, including a short or empty one.
        EXPECT_EQ(std::vector<int32_t>(stored.begin(), stored.end()), c.map) << c.what;
    }
}

TEST_F(LightIndexTest, FillLightIndicesNeedsRoomForEveryIndex)
{
    const char* kMessage = "FillLightIndices Compute buffer size must be big enough to hold the full light index count.";
    EXPECT_EQ(GetLightIndicesCount(*cull), 5);
    RecordingIndexBuffer exact(5, 4);
    FillLightIndices(*cull, &exact);
    // Importances are left out of the upload; the indices keep list order, repeats included.
    EXPECT_EQ(exact.values, (std::vector<int32_t>{0, 2, 2, 1, 0}));
    EXPECT_EQ(exact.lastOffset, 0u);

    struct Refused
    {
        const char* what;
        RecordingIndexBuffer* buffer;
    };
    // Four elements cannot hold five indices. The count of -1 has to be refused too, although it
    // would look enormous if read as unsigned.
    RecordingIndexBuffer short1(4, 4), negative(-1, 4);
    for (const Refused& r : {Refused{"one element short", &short1}, Refused{"negative count", &negative}, Refused{"no buffer", nullptr}})
    {
        LogCapture log;
        FillLightIndices(*cull, r.buffer);
        EXPECT_EQ(log.Count(kMessage), 1u) << r.what;
        if (r.buffer != nullptr)
        {
            EXPECT_EQ(r.buffer->uploads, 0) << r.what;
        }
    }

    // Count times stride passes 32 bits: still big enough.
    RecordingIndexBuffer huge(0x40000001, 4);
    // 0x40000001 times 4 is 0x100000004, which cut to 32 bits would be 4 bytes, less than the 20
    // needed. The fake allocates nothing from its count, so this size costs no memory.
    FillLightIndices(*cull, &huge);
    EXPECT_EQ(huge.uploads, 1);
}

TEST_F(LightIndexTest, LongListsUploadThroughTemporaryMemory)
{
    shared->perObjectLightEntries.clear();
    for (int32_t i = 0; i < 1000; ++i)
        shared->perObjectLightEntries.push_back(PerObjectLightEntry{i, 0});
    RecordingIndexBuffer buffer(1000, 4);
    FillLightIndices(*cull, &buffer);
    ASSERT_EQ(buffer.values.size(), 1000u);
    // The last index is checked because a copy cut short would lose the tail first.
    EXPECT_EQ(buffer.values[999], 999);
}

TEST_F(LightIndexTest, CountWaitsForTheJobThatFillsTheLists)
{
    // With the old entries cleared, a count of 40 can come from the job alone.
    shared->perObjectLightEntries.clear();
    ScheduleJob(shared->perObjectLightFence, &FillEntriesLate, shared);
    EXPECT_EQ(GetLightIndicesCount(*cull), 40);
    // The count call leaves the fence empty, so later readers have nothing left to wait for.
    EXPECT_TRUE(shared->perObjectLightFence.IsEmpty());
}
