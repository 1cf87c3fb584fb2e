// The update manager keeps registered renderers' matrices and bounds in step with their
// transforms, in jobs on two workers.
#include <gtest/gtest.h>
#include "Runtime/Graphics/RendererScene.h"
#include "Runtime/Graphics/RendererUpdateManager.h"
#include "Runtime/Testing/Graphics/GraphicsTestSupport.h"
#include "Runtime/Testing/Jobs/JobSystemFixture.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Objects/Transform/TransformChangeDispatch.h"

using namespace rendertest;

namespace
{
class RendererUpdateManagerTest : public JobSystemFixture
{
protected:
    void SetUp() override
    {
        // The job system comes up before the renderers and goes down after them, so TearDown runs
        // in the opposite order.
        JobSystemFixture::SetUp();
        EnsureRendererEnvironment();
        box = NewRendererObject<TestBoxRenderer>("Box");
        box->SetLocalBounds(AABB(Vector3f(0, 0, 0), Vector3f(1, 2, 3)));
        transform = box->GetGameObject().QueryTransform();
        transform->SetPosition(Vector3f(5, 0, 0));
    }
    void TearDown() override
    {
        DestroyRendererObject(box);
        JobSystemFixture::TearDown();
    }
    void Update() { GetRendererUpdateManager().UpdateAll(GetRendererScene()); }
    // Row 0, column 3 of the matrix is the x translation, enough to follow a box that moves along
    // x alone.
    float WorldX() const { return box->GetRendererData().worldMatrix.Get(0, 3); }
    float PreviousX() const { return box->GetRendererData().previousWorldMatrix.Get(0, 3); }

    TestBoxRenderer* box = nullptr;
    Transform* transform = nullptr;
};

// Counts the calls of the callbacks a test manager's types registered with.
struct CallCounts
{
    int prepare = 0;
    // Sums the renderers handed to the job, not the number of calls.
    int job = 0;
    int finish = 0;
};
// Shared by the three callbacks, which are plain function pointers and can carry no state of their
// own. A test resets it before the pass it counts.
CallCounts s_Counts;

// Hands the work to the default callback, so the data is of the kind FinishDefaultJobData expects.
// The two have to stay a pair.
void* CountingPrepare(RendererScene& scene, MemLabelIdentifier label)
{
    ++s_Counts.prepare;
    return RendererUpdateManager::PrepareDefaultJobData(scene, label);
}
void CountingFinish(void* data, MemLabelIdentifier label)
{
    ++s_Counts.finish;
    RendererUpdateManager::FinishDefaultJobData(data, label);
}
void CountingJob(void*, uint32_t, const TransformAccess*, const uint64_t*, uint32_t count)
{
    s_Counts.job += int(count);
}
}

TEST_F(RendererUpdateManagerTest, ANewRendererIsUpdatedAtTheNextPassEvenWithoutMoving)
{
    box->GetGameObject().Activate();
    EXPECT_FALSE(GetRendererUpdateManager().IsRendererUpToDate(*box));
    Update();
    EXPECT_TRUE(GetRendererUpdateManager().IsRendererUpToDate(*box));
    EXPECT_EQ(WorldX(), 5.0f);
    // Previous and current matrix are equal after the first pass, so a renderer that has just
    // appeared at x = 5 shows no motion from the origin.
    EXPECT_EQ(PreviousX(), 5.0f) << "the first update has no earlier matrix";
    const AABB& sceneBounds = GetRendererScene().GetBounds()[box->GetSceneHandle()];
    EXPECT_EQ(sceneBounds.m_Center.x, 5.0f);
    EXPECT_EQ(sceneBounds.m_Extent.z, 3.0f);
    // The stamp is the frame counter's value at the update, by which the manager can tell how old
    // the data is.
    EXPECT_EQ(box->GetLastUpdateStamp(), int32_t(GetRendererUpdateManager().GetFrameCounter()));
}

TEST_F(RendererUpdateManagerTest, WithMotionFramesAStoppedRendererReportsNoMotion)
{
    box->GetGameObject().Activate();
    RendererUpdateManager& manager = GetRendererUpdateManager();
    Update();
    // Frame N: moved.
    manager.IncrementFrameCounter();
    transform->SetPosition(Vector3f(7, 0, 0));
    Update();
    // The move from 5 to 7 within this frame leaves the old position in the previous matrix.
    EXPECT_EQ(PreviousX(), 5.0f);
    EXPECT_EQ(WorldX(), 7.0f);
    // Frame N+1: still.
    manager.IncrementFrameCounter();
    // Nothing has moved since the last pass, yet the previous matrix has to catch up from 5 to 7.
    // If still renderers were simply skipped, this one would go on reporting a motion of 2.
    Update();
    EXPECT_EQ(PreviousX(), 7.0f);
}

TEST_F(RendererUpdateManagerTest, WithoutMotionFramesThePreviousMatrixIsSavedOnlyOnce)
{
    box->GetGameObject().Activate();
    Update();
    // The frame counter stands still through these passes, so the previous matrix keeps 5 and does
    // not step on to 6 and 7.
    for (float x : {6.0f, 7.0f, 8.0f})
    {
        transform->SetPosition(Vector3f(x, 0, 0));
        Update();
        EXPECT_EQ(WorldX(), x);
        EXPECT_EQ(PreviousX(), 5.0f);
    }
}

TEST_F(RendererUpdateManagerTest, MarkingWithoutMovingUpdatesAgain)
{
    box->GetGameObject().Activate();
    Update();
    // New local bounds mark the renderer as changed though its transform is the same. The next
    // pass moves the scene's bounds centre to 5 + 1 = 6.
    box->SetLocalBounds(AABB(Vector3f(1, 0, 0), Vector3f(1, 1, 1)));
    EXPECT_FALSE(GetRendererUpdateManager().IsRendererUpToDate(*box));
    Update();
    EXPECT_EQ(GetRendererScene().GetBounds()[box->GetSceneHandle()].m_Center.x, 6.0f);
}

TEST_F(RendererUpdateManagerTest, UpdateNowOfAnUnregisteredRendererWritesNoSceneBounds)
{
    // Owns the one node in the scene, so slot 0 of the bounds array belongs to it and not to the
    // box.
    Renderer* other = NewRendererObject<TestBoxRenderer>("Other");
    other->GetGameObject().Activate();
    // Disabled before activation, so the box gets no scene handle and stays at -1.
    box->SetEnabled(false);
    box->GetGameObject().Activate();
    ASSERT_EQ(box->GetSceneHandle(), -1);
    RendererScene& scene = GetRendererScene();
    ASSERT_EQ(scene.GetNodeCount(), 1u);
    const AABB marker(Vector3f(-9, -9, -9), Vector3f(0, 0, 0));
    // A value no update would produce here; if the box wrote to slot 0, it would be gone.
    scene.GetBounds()[0] = marker;

    // Asking for world bounds updates the renderer at once from its transform, without a pass:
    // centre 0 + 5 and the local extents.
    AABB world = box->GetWorldBounds();
    EXPECT_EQ(world.m_Center.x, 5.0f);
    EXPECT_EQ(world.m_Extent.y, 2.0f);
    EXPECT_EQ(scene.GetBounds()[0].m_Center.x, -9.0f);
    DestroyRendererObject(other);
}

TEST_F(RendererUpdateManagerTest, UpdateNowLeavesTheChangedBitForThePass)
{
    box->GetGameObject().Activate();
    // The immediate update brings the matrix to 5, but the renderer still counts as changed until
    // a full pass has handled it.
    box->GetWorldBounds();
    EXPECT_EQ(WorldX(), 5.0f);
    EXPECT_FALSE(GetRendererUpdateManager().IsRendererUpToDate(*box));
    Update();
    EXPECT_TRUE(GetRendererUpdateManager().IsRendererUpToDate(*box));
}

TEST_F(RendererUpdateManagerTest, TypesWithIdenticalCallbacksShareOneSystemBit)
{
    // A manager of the test's own, so the counting callbacks do not replace those registered with
    // the global one.
    RendererUpdateManager manager;
    manager.RegisterRendererType(kRendererMesh, &CountingJob, &CountingPrepare, nullptr, &CountingFinish);
    // Differs from the line above in the fourth argument, and the two types still get the same
    // bit: that callback does not split a system.
    manager.RegisterRendererType(kRendererLine, &CountingJob, &CountingPrepare, &RendererUpdateManager::PrepareDefaultSingleJobData, &CountingFinish);
    // Has to hold before the bit is used as a shift count below.
    ASSERT_GE(manager.GetSystemBit(kRendererMesh), 0);
    EXPECT_EQ(manager.GetSystemBit(kRendererLine), manager.GetSystemBit(kRendererMesh));
    EXPECT_NE(manager.GetDirtyMask() & (uint64_t(1) << manager.GetSystemBit(kRendererMesh)), 0u);

    Renderer* line = NewRendererObject<TestStripRenderer>("Line");
    line->GetGameObject().Activate();
    manager.AddRenderer(*line);
    // Reset right before the pass, so the counts cover this UpdateAll alone.
    s_Counts = CallCounts();
    manager.UpdateAll(GetRendererScene());
    EXPECT_EQ(s_Counts.prepare, 1) << "one pass for both types";
    EXPECT_EQ(s_Counts.finish, 1);
    EXPECT_EQ(s_Counts.job, 1);
    // The renderer leaves the manager before the systems are unregistered and before it is
    // destroyed, so the manager holds no entry for a dead object.
    manager.RemoveRenderer(*line);
    manager.UnregisterAllSystems();
    DestroyRendererObject(line);
}
