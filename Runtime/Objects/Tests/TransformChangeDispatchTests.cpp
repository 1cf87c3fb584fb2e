/*
 * Exercises the two dispatchers that tell registered systems which transforms changed, and the
 * batched pose writes that feed them. A test registers a system, which gets an index, and marks
 * transforms as interesting to it. It then writes poses or reparents, and checks what is reported.
 * Position, rotation and scale changes collect as one bit per system in each slot's changedBits,
 * and the block stays on a dirty list until the last bit is drained. Hierarchy events go straight
 * to a callback. The fixture registers on the shared dispatcher, so tests that add systems there
 * unregister them again.
 */
#include "Runtime/Testing/Jobs/JobSystemFixture.h"
#include "Runtime/Objects/Tests/TransformTestClasses.h"
#include "Runtime/Objects/Transform/TransformChangeDispatch.h"
#include "Runtime/Objects/Transform/TransformHierarchy.h"
#include "Runtime/Objects/Transform/TransformHierarchyChangeDispatch.h"
#include "Runtime/Objects/Transform/TransformStructureStamp.h"
#include "Runtime/Testing/LogCapture.h"
#include <algorithm>
#include <cstring>
#include <limits>
#include <mutex>
#include <set>
#include <gtest/gtest.h>

using trtest::FlagsReceivedBy;
using trtest::ReceivedMessages;
using trtest::TestTree;

namespace
{
// Each test runs with its own job system of two workers.
class TransformChangeDispatchTest : public JobSystemFixture
{
protected:
    // The fatal assert matters because tests shift by m_System to build masks, and a shift by the
    // -1 of a failed registration is undefined.
    void SetUp() override
    {
        JobSystemFixture::SetUp();
        gotest::EnsureObjectModel();
        m_System = TransformChangeDispatch::Get().RegisterSystem(kTransformPositionChange | kTransformRotationChange | kTransformScaleChange);
        ASSERT_GE(m_System, 0);
    }
    void TearDown() override
    {
        // Undoes SetUp in reverse, so the system is gone before the base fixture tears down. The
        // call takes the index by reference and leaves -1 in m_System.
        TransformChangeDispatch::Get().UnregisterSystem(m_System);
        JobSystemFixture::TearDown();
    }
    // Makes the comparison independent of the order in which jobs report. A set also swallows
    // duplicates, so a caller that cares about them has to compare the reported count as well.
    static std::set<std::pair<TransformHierarchy*, uint32_t>> AsSet(const dynamic_array<TransformAccess>& list)
    {
        std::set<std::pair<TransformHierarchy*, uint32_t>> set;
        for (const TransformAccess& a : list)
            set.insert({a.hierarchy, a.index});
        return set;
    }

    int32_t m_System = -1;
};

// Collects what ProcessChangedInJobs reports. Batches can be recorded from several workers at
// once, so sizes is only appended to under the mutex; the completion counter is changed without
// it.
struct BatchLog
{
    std::mutex mutex;
    std::vector<uint32_t> sizes;
    int completions = 0;
};

// Keeps the batch size alone, as the tests using it check how changes are split and not which
// transforms are in a batch.
void RecordBatch(void* userData, uint32_t, const TransformAccess*, const uint64_t*, uint32_t count)
{
    auto* log = static_cast<BatchLog*>(userData);
    std::lock_guard<std::mutex> lock(log->mutex);
    log->sizes.push_back(count);
}

void RecordCompletion(void* userData)
{
    static_cast<BatchLog*>(userData)->completions++;
}
}

TEST(TransformChangeDispatchRegistration, SixtyFourSystemsThenAnError)
{
    // A local dispatcher starts with no systems, so the indices run from 0 whatever the shared
    // instance holds.
    TransformChangeDispatch dispatch;
    for (int32_t i = 0; i < 64; ++i)
        EXPECT_EQ(dispatch.RegisterSystem(kTransformPositionChange), i);
    LogCapture log;
    // Indices 0 to 63 use up the 64 bits of a mask. The next registration has no bit left, so it
    // returns -1 and logs instead of sharing one.
    EXPECT_EQ(dispatch.RegisterSystem(kTransformPositionChange), -1);
    EXPECT_TRUE(log.Contains("Only up to 64 systems are supported in TransformChangeDispatch"));
    int32_t handle = 5;
    dispatch.UnregisterSystem(handle);
    EXPECT_EQ(handle, -1);
    // The handle is already -1 here: unregistering twice through the same variable must do
    // nothing.
    dispatch.UnregisterSystem(handle);
    EXPECT_EQ(dispatch.GetInterestMask(kTransformPositionChange) & (uint64_t(1) << 5), 0u);
    // Index 5 is the only free one, so it has to come back. The new system asks for no kind of
    // change, so its bit must stay out of the position mask although the former owner of index 5
    // had it set.
    EXPECT_EQ(dispatch.RegisterSystem(0), 5);
    EXPECT_EQ(dispatch.GetInterestMask(kTransformPositionChange) & (uint64_t(1) << 5), 0u);
}

TEST(TransformHierarchyChangeDispatchRegistration, ThirtyOneSystemsThenAnError)
{
    // Again a local instance, for indices that start at 0. This dispatcher stops at 31 systems, so
    // the registration after index 30 must fail.
    TransformHierarchyChangeDispatch dispatch;
    auto callback = [](const TransformAccess*, uint32_t) {};
    for (int32_t i = 0; i < 31; ++i)
        EXPECT_EQ(dispatch.RegisterSystem(kHierarchyParentChanged, callback), i);
    LogCapture log;
    EXPECT_EQ(dispatch.RegisterSystem(kHierarchyParentChanged, callback), -1);
    EXPECT_TRUE(log.Contains("TransformHierarchyChangeDispatch only supports up to 31 systems"));
    int32_t handle = 3;
    // Only index 3 may be released, its neighbour 4 stays registered. The following registration
    // gets 3 back even though it asks for a different event.
    dispatch.UnregisterSystem(handle);
    EXPECT_FALSE(dispatch.IsRegistered(3));
    EXPECT_TRUE(dispatch.IsRegistered(4));
    EXPECT_EQ(dispatch.RegisterSystem(kHierarchyAccessChanged, callback), 3);
}

// The index of an unregistered system goes to the next registration, which must start clean.
TEST_F(TransformChangeDispatchTest, ReusedIndexInheritsNoInterestOrPendingChange)
{
    TestTree tree;
    Transform* t = tree.Root("T");
    TransformChangeDispatch& dispatch = TransformChangeDispatch::Get();
    int32_t old = dispatch.RegisterSystem(kTransformPositionChange);
    t->SetChangeSystemInterested(old, true);
    t->SetLocalPosition(Vector3f(1, 2, 3));
    TransformAccess access = t->GetTransformAccess();
    // Makes sure there is a pending bit to inherit. Without it the checks after the reuse would
    // pass even if unregistering cleared nothing.
    ASSERT_NE(access.hierarchy->changedBits[access.index] & (uint64_t(1) << old), 0u);
    // UnregisterSystem overwrites old with -1, so the index is copied first for the comparison
    // with the reused one.
    int32_t released = old;
    dispatch.UnregisterSystem(old);
    int32_t reused = dispatch.RegisterSystem(kTransformPositionChange);
    EXPECT_EQ(reused, released);
    EXPECT_FALSE(dispatch.IsSystemInterested(access, reused));
    // The access read before is still good for this lookup, because nothing has restructured the
    // tree since. Both the interest and the changed bit of the slot must be gone, not just the
    // registration.
    EXPECT_EQ(access.hierarchy->changedBits[access.index] & (uint64_t(1) << reused), 0u);
    dynamic_array<TransformAccess> changed(kMemTempAlloc);
    EXPECT_EQ(dispatch.GetAndClearChangedTransforms(reused, changed), 0u);
    dispatch.UnregisterSystem(reused);
}

TEST_F(TransformChangeDispatchTest, HasChangedAloneNeverQueuesTheBlock)
{
    TestTree tree;
    Transform* t = tree.Root("T");
    // No system is interested in this transform. The write sets its own has-changed flag but no
    // system bit, so the block keeps the dirtyListIndex of -1 that means it is not queued.
    t->SetLocalPosition(Vector3f(4, 0, 0));
    EXPECT_TRUE(t->GetHasChanged());
    EXPECT_EQ(t->GetTransformAccess().hierarchy->dirtyListIndex, -1);
    t->SetHasChanged(false);
    EXPECT_FALSE(t->GetHasChanged());
    dynamic_array<TransformAccess> changed(kMemTempAlloc);
    EXPECT_EQ(TransformChangeDispatch::Get().GetAndClearChangedTransforms(m_System, changed), 0u);
}

TEST_F(TransformChangeDispatchTest, BatchesHoldAtMostThirtyTwo)
{
    // The two counts sit on either side of the batch limit: 32 changes fit one batch, 33 need a
    // second one holding a single transform.
    for (int count : {32, 33})
    {
        TestTree tree;
        Transform* root = tree.Root("Root");
        root->SetChangeSystemInterested(m_System, true);
        std::vector<Transform*> children;
        // Starts at 1 because the root is one of the counted transforms: for 33 there are 32
        // children.
        for (int i = 1; i < count; ++i)
        {
            children.push_back(tree.Child(root, "Child"));
            children.back()->SetChangeSystemInterested(m_System, true);
        }
        // Moving the root changes the world position of everything below it, so this one write
        // marks all count slots.
        root->SetLocalPosition(Vector3f(float(count), 0, 0));
        BatchLog log;
        TransformChangeDispatch::Get().ProcessChangedInJobs(uint64_t(1) << m_System, RecordBatch, &log, RecordCompletion);
        std::vector<uint32_t> expected = count == 32 ? std::vector<uint32_t>{32} : std::vector<uint32_t>{32, 1};
        EXPECT_EQ(log.sizes, expected);
        EXPECT_EQ(log.completions, 1);
        // Nothing pending any more: the completion still runs, no batch does.
        TransformChangeDispatch::Get().ProcessChangedInJobs(uint64_t(1) << m_System, RecordBatch, &log, RecordCompletion);
        // The log is not reset between the two runs, so an unchanged number of sizes means no
        // batch ran, while completions goes from 1 to 2.
        EXPECT_EQ(log.sizes.size(), expected.size());
        EXPECT_EQ(log.completions, 2);
    }
}

TEST_F(TransformChangeDispatchTest, TwoSystemsClearOnlyTheirOwnBits)
{
    TransformChangeDispatch& dispatch = TransformChangeDispatch::Get();
    int32_t second = dispatch.RegisterSystem(kTransformPositionChange);
    TestTree tree;
    Transform* t = tree.Root("T");
    t->SetChangeSystemInterested(m_System, true);
    t->SetChangeSystemInterested(second, true);
    // One write sets two bits in the same slot, one for each interested system.
    t->SetLocalPosition(Vector3f(1, 0, 0));
    TransformHierarchy* h = t->GetTransformAccess().hierarchy;
    dynamic_array<TransformAccess> changed(kMemTempAlloc);
    EXPECT_EQ(dispatch.GetAndClearChangedTransforms(m_System, changed), 1u);
    // The first drain clears the first system's bit only. The block must stay listed, or the
    // second system would never find its own pending change.
    EXPECT_GE(h->dirtyListIndex, 0);
    EXPECT_EQ(dispatch.GetAndClearChangedTransforms(second, changed), 1u);
    // With the last bit cleared the block leaves the list.
    EXPECT_EQ(h->dirtyListIndex, -1);
    // Clearing interest drops a pending change too.
    t->SetLocalPosition(Vector3f(2, 0, 0));
    t->SetChangeSystemInterested(second, false);
    EXPECT_EQ(dispatch.GetAndClearChangedTransforms(second, changed), 0u);
    dispatch.UnregisterSystem(second);
}

// Forty blocks gathered by jobs on two workers report exactly the transforms that a serial walk
// finds, and leave no block listed.
TEST_F(TransformChangeDispatchTest, ParallelGatherEqualsSerialSet)
{
    TestTree tree;
    std::vector<Transform*> all;
    std::vector<Transform*> roots;
    for (int r = 0; r < 40; ++r)
    {
        Transform* root = tree.Root("Root");
        roots.push_back(root);
        all.push_back(root);
        Transform* parent = root;
        for (int i = 0; i < 5; ++i)
        {
            // For i from 0 to 4 this gives child, grandchild, child, grandchild, child. Each root
            // thus has three direct children, the first two with one child each, and each block
            // holds six transforms.
            parent = tree.Child(i % 2 == 0 ? root : parent, "Child");
            all.push_back(parent);
        }
    }
    for (Transform* t : all)
        t->SetChangeSystemInterested(m_System, true);
    TransformChangeDispatch& dispatch = TransformChangeDispatch::Get();
    dynamic_array<TransformAccess> changed(kMemTempAlloc);
    // Drains whatever building the trees left pending, so the later result holds only the moves
    // made below.
    dispatch.GetAndClearChangedTransforms(m_System, changed);

    // Move every third root's second child: its subtree is what must come back.
    std::set<std::pair<TransformHierarchy*, uint32_t>> expected;
    // Takes roots 0, 3, 6 up to 39, which are 14 of the 40. Each moved child has one child of its
    // own, so 28 slots are expected back.
    for (size_t r = 0; r < roots.size(); r += 3)
    {
        Transform& child = roots[r]->GetChild(1);
        child.SetLocalPosition(Vector3f(1, 1, 1));
        TransformAccess a = child.GetTransformAccess();
        int32_t s = int32_t(a.index);
        // deepChildCount includes the slot itself and the depth-first list keeps a subtree
        // together, so following nextIndices that many times visits exactly the subtree. Here k
        // runs 2, 1: the moved child, then its child.
        for (int32_t k = a.hierarchy->deepChildCount[s]; k > 0; --k, s = a.hierarchy->nextIndices[s])
            expected.insert({a.hierarchy, uint32_t(s)});
    }
    dynamic_array<uint64_t> masks(kMemTempAlloc);
    // The returned count is compared with the size of the set because AsSet would hide a transform
    // that two jobs both reported.
    EXPECT_EQ(dispatch.GetAndClearChangedTransformsAndMasks(uint64_t(1) << m_System, changed, masks), expected.size());
    EXPECT_EQ(AsSet(changed), expected);
    // The mask of each reported transform must hold the requested system's bit and nothing else.
    for (uint64_t m : masks)
        EXPECT_EQ(m, uint64_t(1) << m_System);
    for (Transform* root : roots)
        EXPECT_EQ(root->GetTransformAccess().hierarchy->dirtyListIndex, -1);
    EXPECT_FALSE(dispatch.AnyChangedAndClear(uint64_t(1) << m_System));
}

TEST_F(TransformChangeDispatchTest, HierarchyEventsReachOnlyInterestedSlots)
{
    // Static so that the lambda can reach it without a capture. It outlives the test body, hence
    // the clear before use when the test is repeated.
    static std::vector<std::pair<TransformHierarchy*, uint32_t>> s_Delivered;
    s_Delivered.clear();
    TransformHierarchyChangeDispatch& dispatch = TransformHierarchyChangeDispatch::Get();
    int32_t system = dispatch.RegisterSystem(kHierarchyParentChanged, [](const TransformAccess* t, uint32_t count) {
        for (uint32_t i = 0; i < count; ++i)
            s_Delivered.push_back({t[i].hierarchy, t[i].index});
    });
    TestTree tree;
    Transform* a = tree.Root("A");
    Transform* b = tree.Root("B");
    Transform* c = tree.Child(b, "C");
    c->SetHierarchySystemInterested(system, true);
    // Starts at -1, the parent index of a root, so there is no slot to walk up from. The
    // interested child in the same block must not be reported.
    dispatch.DispatchSelfAndParents(b->GetTransformAccess().hierarchy, -1, kHierarchyParentChanged);
    EXPECT_TRUE(s_Delivered.empty());
    // Only c is interested, yet b is the one that is moved: a parent change reaches the whole
    // moved subtree, and a and b themselves are left out.
    b->SetParent(a, 0);
    ASSERT_EQ(s_Delivered.size(), 1u);
    // The delivered pair has to match where c is after the move, not the block it was in before.
    EXPECT_EQ(s_Delivered[0].first, c->GetTransformAccess().hierarchy);
    EXPECT_EQ(s_Delivered[0].second, c->GetTransformIndex());
    dispatch.UnregisterSystem(system);
}

// A batch of pose writes stores what SetPositionAndRotation stores and sends the same messages,
// but marks only the systems it is not told to leave out (a system watching rotations alone only
// when the rotation changed); an unchanged pose does nothing.
TEST_F(TransformChangeDispatchTest, BatchedPoseWritesMatchSingleWritesWithoutTheUnmarkedSystems)
{
    TransformChangeDispatch& dispatch = TransformChangeDispatch::Get();
    int32_t marked = dispatch.RegisterSystem(kTransformPositionChange | kTransformRotationChange);
    int32_t turnWatcher = dispatch.RegisterSystem(kTransformRotationChange);
    // The mask names systems to leave out, so the batch must mark every interested system except
    // the fixture's.
    const uint64_t unmarked = uint64_t(1) << m_System;
    // changes tells whether the new pose differs from the stored one at all, turns whether its
    // rotation does.
    struct Case
    {
        const char* name;
        bool underParent;
        Vector3f position;
        Quaternionf rotation;
        bool changes;
        bool turns;
    };
    const Quaternionf turned = Normalize(Quaternionf(0.0f, 0.3f, 0.0f, 1.0f));
    const Case cases[] = {
        {"root moved", false, Vector3f(1, 2, 3), turned, true, true},
        {"child of a turned, scaled parent", true, Vector3f(1, 2, 3), turned, true, true},
        {"pose unchanged", false, Vector3f(0, 0, 0), Quaternionf(0, 0, 0, 1), false, false},
        {"only z moved", false, Vector3f(0, 0, 1), Quaternionf(0, 0, 0, 1), true, false},
        {"only turned", false, Vector3f(0, 0, 0), turned, true, true},
        {"negative zeros equal the stored zeros", false, Vector3f(-0.0f, 0, -0.0f), Quaternionf(-0.0f, 0, 0, 1), false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TestTree tree;
        Transform* single = tree.Root("Single", true);
        Transform* batched = tree.Root("Batched", true);
        // Replaces both locals by children of two separate but identically posed parents. The loop
        // goes through pointers to the locals so that the assignment reaches them; the roots made
        // first stay in the tree and are not written.
        if (c.underParent)
            for (Transform** t : {&single, &batched})
            {
                Transform* parent = tree.Root("Parent");
                parent->SetRotation(Normalize(Quaternionf(0.2f, 0.0f, 0.1f, 1.0f)));
                parent->SetLocalScale(Vector3f(2, 2, 2));
                Transform* child = tree.Child(parent, *t == single ? "Single" : "Batched", true);
                *t = child;
            }
        for (Transform* t : {single, batched})
        {
            t->SetChangeSystemInterested(m_System, true);
            t->SetChangeSystemInterested(marked, true);
            t->SetChangeSystemInterested(turnWatcher, true);
        }
        dynamic_array<TransformAccess> changed(kMemTempAlloc);
        // Empties all three systems and the message log. What setting up the parents and children
        // caused would otherwise be counted with the writes under test.
        dispatch.GetAndClearChangedTransforms(m_System, changed);
        dispatch.GetAndClearChangedTransforms(marked, changed);
        dispatch.GetAndClearChangedTransforms(turnWatcher, changed);
        ReceivedMessages().clear();

        single->SetPositionAndRotation(c.position, c.rotation);
        const TransformPoseWrite write{batched, c.position, c.rotation, {}};
        Transform::SetPositionsAndRotations(&write, 1, unmarked);

        EXPECT_EQ(FlagsReceivedBy("Batched"), FlagsReceivedBy("Single"));
        // An unchanged pose must send no message at all; comparing the two receivers alone would
        // also pass if both were wrongly notified.
        EXPECT_EQ(FlagsReceivedBy("Batched").empty(), !c.changes);
        const Vector3f p = batched->GetLocalPosition(), q = single->GetLocalPosition();
        EXPECT_TRUE(p.x == q.x && p.y == q.y && p.z == q.z);
        EXPECT_TRUE(batched->GetLocalRotation() == single->GetLocalRotation());
        // Only the single write marks the fixture's system, giving 1 where the other systems count
        // both transforms and give 2. For "only z moved" the three results are 1, 2 and 0, since
        // the rotation watcher has nothing to report.
        EXPECT_EQ(dispatch.GetAndClearChangedTransforms(m_System, changed), c.changes ? 1u : 0u);
        EXPECT_EQ(dispatch.GetAndClearChangedTransforms(marked, changed), c.changes ? 2u : 0u);
        EXPECT_EQ(dispatch.GetAndClearChangedTransforms(turnWatcher, changed), c.turns ? 2u : 0u);
    }
    dispatch.UnregisterSystem(turnWatcher);
    dispatch.UnregisterSystem(marked);
}

// Rotations of a batch are normalised four at a time: every lane, the chunk tails and the
// rotations that normalise to the identity store the bits a single write stores.
TEST_F(TransformChangeDispatchTest, BatchedRotationsAreStoredAsSingleWritesStoreThem)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Mixes unit, unnormalised, zero and NaN input with extreme sizes. The fourth-row entry (-3,
    // 4, 12, -84) has length 85, and the two components of 1e19 square and add up to 2e38, still
    // below the largest float of about 3.4e38.
    const Quaternionf rotations[] = {
        Quaternionf(0.0f, 0.3f, 0.0f, 1.0f),     Quaternionf(0.1f, -0.2f, 0.3f, 0.9f), Quaternionf(0, 0, 0, 1),
        Quaternionf(0.0f, 0.0f, 0.0f, 0.0f),     Quaternionf(1e-16f, 0.0f, 0.0f, 0.0f), Quaternionf(nan, 0.0f, 0.0f, 1.0f),
        Quaternionf(-3.0f, 4.0f, 12.0f, -84.0f), Quaternionf(0.5f, 0.5f, 0.5f, 0.5f),  Quaternionf(1e19f, 1e19f, 0.0f, 0.0f),
    };
    // 23 writes: a full chunk, a group of four and a tail of three.
    const size_t kWrites = 23;
    TestTree tree;
    dynamic_array<TransformPoseWrite> writes(kMemTempAlloc);
    dynamic_array<Transform*> singles(kMemTempAlloc);
    for (size_t i = 0; i < kWrites; ++i)
    {
        // 5 and 9 share no factor, so any nine writes in a row use each rotation once, in the
        // order 0, 5, 1, 6, 2, 7, 3, 8, 4. A rotation returns nine writes later, one lane further
        // on: rotation 0 comes at writes 0, 9 and 18, in lanes 0, 1 and 2.
        const Quaternionf& rotation = rotations[(i * 5) % (sizeof(rotations) / sizeof(rotations[0]))];
        const Vector3f position(float(i), 1.0f, -float(i));
        writes.push_back(TransformPoseWrite{tree.Root("Batched"), position, rotation, {}});
        singles.push_back(tree.Root("Single"));
        singles.back()->SetPositionAndRotation(position, rotation);
    }
    Transform::SetPositionsAndRotations(writes.data(), writes.size(), 0);
    for (size_t i = 0; i < kWrites; ++i)
    {
        const Quaternionf a = writes[i].transform->GetLocalRotation(), b = singles[i]->GetLocalRotation();
        // Compares bytes because == would treat 0 and -0 as equal and a NaN as different from
        // itself.
        EXPECT_EQ(std::memcmp(&a, &b, sizeof(a)), 0) << i;
        // Each write has its own x, so a result stored to the wrong transform shows up here.
        EXPECT_EQ(writes[i].transform->GetLocalPosition().x, float(i));
    }
}

// A write's kept block and slot are trusted only under the stamp they were read with: a tree
// changed before the batch, or by a receiver of an earlier write of the batch, sends the write
// to where its transform is now (the kept block is gone by then). Writes packed one by one and
// writes as parallel arrays go the same way.
TEST_F(TransformChangeDispatchTest, KeptAccessesGiveWayToTheTreeAsItIsNow)
{
    struct Case
    {
        const char* name;
        bool movedByReceiver;
        bool asColumns;
    };
    const Case cases[] = {{"moved before the batch", false, false},
                          {"moved by a receiver of an earlier write", true, false},
                          {"moved before the batch, parallel arrays", false, true},
                          {"moved by a receiver of an earlier write, parallel arrays", true, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TestTree tree;
        Transform* first = tree.Root("First", true);
        Transform* moved = tree.Root("Moved");
        Transform* parent = tree.Root("Parent");
        parent->SetPosition(Vector3f(10, 0, 0));
        // Read together with the accesses below and before any reparenting, so that either kind of
        // move makes it out of date.
        const uint64_t stamp = GetTransformStructureStamp();
        const TransformPoseWrite writes[] = {
            {first, Vector3f(1, 0, 0), Quaternionf(0, 0, 0, 1), first->GetTransformAccess()},
            {moved, Vector3f(2, 3, 4), Quaternionf(0, 0, 0, 1), moved->GetTransformAccess()},
        };
        // The listener's lambda captures nothing and reaches the two transforms through these
        // statics, which are set anew for each case.
        static Transform* s_Moved;
        static Transform* s_Parent;
        s_Moved = moved;
        s_Parent = parent;
        if (c.movedByReceiver)
            first->GetGameObject().QueryComponent<trtest::TransformListener>()->onMessage = [](trtest::TransformListener&, const char* message) {
                // The null check makes the move happen once, however many messages the first
                // transform receives.
                if (s_Moved != nullptr && std::string(message) == "OnTransformChanged")
                {
                    s_Moved->SetParent(s_Parent);
                    s_Moved = nullptr;
                }
            };
        else
            ASSERT_TRUE(moved->SetParent(parent));

        // The same two writes split into four arrays, where the entries at one index together form
        // one write.
        if (c.asColumns)
        {
            Transform* const transforms[] = {writes[0].transform, writes[1].transform};
            const TransformAccess accesses[] = {writes[0].access, writes[1].access};
            const Vector3f positions[] = {writes[0].position, writes[1].position};
            const Quaternionf rotations[] = {writes[0].rotation, writes[1].rotation};
            Transform::SetPositionsAndRotations(TransformPoseWriteColumns{transforms, accesses, positions, rotations}, 2, 0, stamp);
        }
        else
            Transform::SetPositionsAndRotations(writes, 2, 0, stamp);

        EXPECT_EQ(moved->GetParent(), parent);
        // The transform now lives in the parent's block, which proves that the kept access was out
        // of date when its write ran.
        EXPECT_NE(moved->GetTransformAccess().hierarchy, writes[1].access.hierarchy);
        EXPECT_EQ(moved->GetPosition().x, 2.0f);
        // The target is a world position: x = 2 below a parent at x = 10 is stored as 2 - 10 = -8.
        // Seeing -8 shows that the write used the new parent.
        EXPECT_EQ(moved->GetLocalPosition().x, -8.0f);
        EXPECT_EQ(parent->GetPosition().x, 10.0f);
        EXPECT_EQ(first->GetPosition().x, 1.0f);
        first->GetGameObject().QueryComponent<trtest::TransformListener>()->onMessage = nullptr;
    }
}

// A receiver of "OnTransformChanged" that moves the written transform into another tree frees the
// block the write found; the write must not touch that block afterwards.
TEST_F(TransformChangeDispatchTest, AReceiverThatMovesTheWrittenTransformLeavesNoFreedBlockBehind)
{
    TestTree tree;
    Transform* written = tree.Root("Written", true);
    Transform* parent = tree.Root("Parent");
    static Transform* s_Written;
    static Transform* s_Parent;
    s_Written = written;
    s_Parent = parent;
    written->GetGameObject().QueryComponent<trtest::TransformListener>()->onMessage = [](trtest::TransformListener&, const char* message) {
        if (s_Written != nullptr && std::string(message) == "OnTransformChanged")
        {
            // The static is cleared before SetParent because the listener sits on the transform
            // being moved: a message sent by the move itself then stops at the null check instead
            // of reparenting again.
            Transform* moving = s_Written;
            s_Written = nullptr;
            moving->SetParent(s_Parent);
        }
    };
    const TransformPoseWrite writes[] = {{written, Vector3f(3, 0, 0), Quaternionf(0, 0, 0, 1), TransformAccess::Null()}};
    Transform::SetPositionsAndRotations(writes, 1, 0);
    EXPECT_EQ(written->GetParent(), parent);
    // The parent was never moved from the origin, and the written world position has to survive
    // the change of tree.
    EXPECT_EQ(written->GetPosition().x, 3.0f);
    written->GetGameObject().QueryComponent<trtest::TransformListener>()->onMessage = nullptr;
}

// Under the stamp they were read with, kept accesses write what the transforms' own would.
TEST_F(TransformChangeDispatchTest, KeptAccessesWriteTheirOwnTransform)
{
    TestTree tree;
    Transform* parent = tree.Root("Parent");
    parent->SetPosition(Vector3f(0, 5, 0));
    Transform* child = tree.Child(parent, "Child");
    Transform* root = tree.Root("Root");
    // Parent and child share one block while the root has its own, and the parent is written
    // before its child. The child's world y of 6 below a parent at y = 5 becomes a local y of 1.
    const TransformPoseWrite writes[] = {
        {parent, Vector3f(1, 5, 0), Quaternionf(0, 0, 0, 1), parent->GetTransformAccess()},
        {child, Vector3f(1, 6, 0), Quaternionf(0, 0, 0, 1), child->GetTransformAccess()},
        {root, Vector3f(7, 0, 0), Quaternionf(0, 0, 0, 1), root->GetTransformAccess()},
    };
    // Moving transforms is no structural change, and nothing was reparented since the accesses
    // were read, so the current stamp still vouches for them.
    Transform::SetPositionsAndRotations(writes, 3, 0, GetTransformStructureStamp());
    EXPECT_EQ(parent->GetPosition().x, 1.0f);
    EXPECT_EQ(child->GetLocalPosition().y, 1.0f);
    EXPECT_EQ(root->GetPosition().x, 7.0f);
}
