/*
 * Follows a path request through its slot: Request hands out an id, Update spends an iteration
 * budget on the search, GetStatus tells how far it is, and GetResult gives the polygons out once
 * and frees the slot. The tests cover the normal course, a result nobody collects and a search
 * made stale while it runs. They share a fixture whose start and end lie in the outer quads of a
 * row of four, so a full path has four polygons.
 */
#include "Modules/AI/Crowd/PathRequestSlot.h"
#include <gtest/gtest.h>
#include "Modules/AI/Tests/NavMeshTestMeshes.h"

namespace Tovan
{
namespace
{
// A row of four unit quads along x.
class PathRequestSlotTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        NavMeshPolyRef polys[4];
        ASSERT_TRUE(AddUnitQuadRow(mesh, 4, polys));
        startRef = polys[0];
        endRef = polys[3];
        ASSERT_TRUE(slot.Init(2, 4096, &mesh));
    }

    NavMesh mesh;
    QueryFilter filter;
    const Vector3f start{0.5f, 0, 0.5f};
    const Vector3f end{3.5f, 0, 0.5f};
    NavMeshPolyRef startRef = 0, endRef = 0;
    PathRequestSlot slot;
};
} // namespace

TEST_F(PathRequestSlotTest, OneSearchAtATimeAndTheResultComesOnce)
{
    const uint32_t first = slot.Request(startRef, endRef, start, end, filter);
    EXPECT_EQ(first, 1u);
    EXPECT_EQ(slot.Request(endRef, startRef, end, start, filter), 0u);  // busy
    EXPECT_EQ(slot.GetStatus(first), 0u);

    int used = -1;
    slot.Update(0, &used);  // no budget: started, not advanced
    EXPECT_EQ(used, 0);
    EXPECT_NE(slot.GetStatus(first) & kNavMeshInProgress, 0u);
    slot.Update(100, &used);
    EXPECT_GT(used, 0);
    ASSERT_NE(slot.GetStatus(first) & kNavMeshSuccess, 0u);
    ASSERT_EQ(slot.GetResultSize(first), 4);  // grown past the chunk of 2

    NavMeshPolyRef path[8];
    int count = 0;
    Vector3f endPos;
    uint32_t stamp = 0;
    // Asking with a foreign id fails without using up the result, which the next call still
    // collects.
    EXPECT_EQ(slot.GetResult(first + 1, path, &count, &endPos, &stamp, 8), kNavMeshFailure);
    // Room for 3 of the 4 polygons still counts as success: the path is cut at its end, and the
    // result is collected all the same.
    EXPECT_EQ(slot.GetResult(first, path, &count, &endPos, &stamp, 3), kNavMeshSuccess);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(path[0], startRef);
    EXPECT_EQ(endPos, end);
    EXPECT_EQ(stamp, mesh.GetChangeCounter());
    EXPECT_EQ(slot.GetStatus(first), kNavMeshFailure);  // collected: the slot is empty
    // Ids count up by one per accepted request; the one refused while busy used none.
    EXPECT_EQ(slot.Request(endRef, startRef, end, start, filter), 2u);
}

TEST_F(PathRequestSlotTest, UncollectedResultIsDroppedAtTheThirdUpdate)
{
    const uint32_t id = slot.Request(startRef, endRef, start, end, filter);
    int used = 0;
    slot.Update(100, &used);
    ASSERT_NE(slot.GetStatus(id) & kNavMeshSuccess, 0u);
    // The update that finishes the search does not count: the result survives two more and is gone
    // after the third.
    for (int kept = 0; kept < 2; ++kept)
    {
        slot.Update(100, &used);
        EXPECT_NE(slot.GetStatus(id) & kNavMeshSuccess, 0u) << kept;
    }
    slot.Update(100, &used);
    EXPECT_EQ(slot.GetStatus(id), kNavMeshFailure);
    EXPECT_EQ(slot.GetRequestId(), 0u);
}

TEST_F(PathRequestSlotTest, StaleSearchHandsBackStampZero)
{
    const uint32_t id = slot.Request(startRef, endRef, start, end, filter);
    int used = 0;
    // A budget of 0 starts the search without finishing it, so MakeStale meets one that is
    // running.
    slot.Update(0, &used);
    slot.MakeStale(id);
    slot.Update(100, &used);
    NavMeshPolyRef path[8];
    int count = 0;
    Vector3f endPos;
    uint32_t stamp = 7;
    // The running search goes on; only the version it began at is forgotten.
    ASSERT_EQ(slot.GetResult(id, path, &count, &endPos, &stamp, 8), kNavMeshSuccess);
    EXPECT_EQ(stamp, 0u);
}
} // namespace Tovan
