/*
 * Checks the block that stores a transform tree as parallel per-slot arrays, from its links up to
 * world-space results. Some tests build trees through Transform and inspect the block behind them,
 * others create a bare block and set its links and counts by hand, which they must then destroy
 * themselves. The links form a depth-first list through nextIndices, with a separate free list in
 * the same slots, and most checks compare slot numbers or hand-computed poses. The last tests
 * stress block memory and very deep trees.
 */
#include "Runtime/Math/Matrix3x3f.h"
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Objects/EngineMessages.h"
#include "Runtime/Objects/Tests/TransformTestClasses.h"
#include "Runtime/Objects/Transform/TransformHierarchy.h"
#include <cmath>
#include <gtest/gtest.h>

using trtest::TestTree;

namespace
{
class TransformHierarchyTest : public ::testing::Test
{
protected:
    void SetUp() override { gotest::EnsureObjectModel(); }
};

void ExpectNear(const Vector3f& actual, const Vector3f& expected, float tolerance = 1e-5f)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// Compares component by component, so q and -q count as different although they are the same
// rotation. Expected values must therefore have the right sign.
void ExpectNear(const Quaternionf& actual, const Quaternionf& expected, float tolerance = 1e-5f)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
    EXPECT_NEAR(actual.w, expected.w, tolerance);
}

// The used slots from slot 0 along the depth-first list.
std::vector<int32_t> DepthFirstSlots(const TransformHierarchy& h)
{
    // Slot 0 has to be in use and the list has to end in -1, otherwise the walk runs into free
    // slots or does not stop.
    std::vector<int32_t> slots;
    for (int32_t s = 0; s != -1; s = h.nextIndices[s])
        slots.push_back(s);
    return slots;
}
}

TEST_F(TransformHierarchyTest, BuildingNumbersTheTreeDepthFirst)
{
    TestTree tree;
    Transform* a = tree.Root("A");
    Transform* b = tree.Child(a, "B");
    Transform* c = tree.Child(b, "C");
    Transform* d = tree.Child(a, "D");
    a->RebuildHierarchy();
    // Taken only after the rebuild, as a reference to an earlier block could be stale by then.
    TransformHierarchy& h = *a->GetTransformAccess().hierarchy;
    EXPECT_EQ(h.capacity, 4u);
    EXPECT_EQ(h.firstFree, -1);
    Transform* expected[] = {a, b, c, d};
    // Each count includes the slot itself: A has 4, B has 2 for itself and C. D follows C in the
    // list but has parent 0, so the list order and the parent links are checked apart.
    int32_t deep[] = {4, 2, 1, 1};
    int32_t next[] = {1, 2, 3, -1};
    int32_t parent[] = {-1, 0, 1, 0};
    for (int32_t s = 0; s < 4; ++s)
    {
        EXPECT_EQ(expected[s]->GetTransformAccess().hierarchy, &h);
        EXPECT_EQ(expected[s]->GetTransformIndex(), uint32_t(s));
        EXPECT_EQ(h.mainThreadTransforms[s], expected[s]);
        EXPECT_EQ(h.deepChildCount[s], deep[s]);
        EXPECT_EQ(h.nextIndices[s], next[s]);
        EXPECT_EQ(h.parentIndices[s], parent[s]);
    }
    EXPECT_EQ(a->GetHierarchyCount(), 4);
}

TEST_F(TransformHierarchyTest, SingleRootBlock)
{
    TestTree tree;
    Transform* a = tree.Root("A");
    TransformHierarchy& h = *a->GetTransformAccess().hierarchy;
    EXPECT_EQ(h.capacity, 1u);
    EXPECT_EQ(h.firstFree, -1);
    EXPECT_EQ(h.deepChildCount[0], 1);
    // Setting the current capacity replaces nothing.
    a->SetHierarchyCapacity(1);
    EXPECT_EQ(a->GetTransformAccess().hierarchy, &h);
}

TEST_F(TransformHierarchyTest, ListSplicingAndSubtreeCopies)
{
    TransformHierarchy* h = TransformHierarchy::Create(5, kMemTransform);
    // A new block has all its slots on the free list. Splitting after slot 4, the last one, turns
    // all five into the used list 0, 1, 2, 3, 4.
    h->SplitFreeListAfter(4);
    // Returns the slot that followed the run. Slot 1 is then linked to 4, and 2 and 3 stay joined
    // so that they can be inserted again as a whole.
    EXPECT_EQ(h->UnlinkRun(2, 3), 4);
    EXPECT_EQ(DepthFirstSlots(*h), (std::vector<int32_t>{0, 1, 4}));
    h->InsertRunAfter(0, 2, 3);
    EXPECT_EQ(DepthFirstSlots(*h), (std::vector<int32_t>{0, 2, 3, 1, 4}));

    // A two-slot subtree (0 with child 1) copied into a fresh block of three.
    TransformHierarchy* source = TransformHierarchy::Create(2, kMemTransform);
    source->SplitFreeListAfter(1);
    // Create knows no tree, so the counts are set by hand; they are what makes slots 0 and 1 one
    // subtree.
    source->deepChildCount[0] = 2;
    source->deepChildCount[1] = 1;
    TransformHierarchy* destination = TransformHierarchy::Create(3, kMemTransform);
    EXPECT_EQ(destination->firstFree, 0);
    TransformSlotRun run = source->CopySubtreeToFreeSlots(0, *destination, 0, false);
    EXPECT_EQ(run.first, 0);
    EXPECT_EQ(run.last, 1);
    // The copy used slots 0 and 1 of the three, so the free list now starts at 2, and the copied
    // run ends in -1 instead of still leading into the free slots.
    EXPECT_EQ(destination->firstFree, 2);
    EXPECT_EQ(destination->nextIndices[1], -1);

    // The free list was empty, so the run becomes all of it: it starts at 2 and ends after 3.
    h->PushRunToFreeList(2, 3);
    EXPECT_EQ(h->firstFree, 2);
    EXPECT_EQ(h->nextIndices[3], -1);
    for (TransformHierarchy* block : {h, source, destination})
        TransformHierarchy::Destroy(block);
}

TEST_F(TransformHierarchyTest, ScaleKinds)
{
    struct Case
    {
        Vector3f scale;
        int32_t kind;
    };
    // Kinds 0, 1 and 2 stand for unit, uniform and non-uniform scale, and 4 is added for an odd
    // number of negative axes. So (-1, 1, 1) gives 2 + 4 = 6, two negatives give plain 2, and (-2,
    // -2, -2) gives 6 and not 5. A deviation of 0.00005 still counts as unit, and -0 counts as
    // negative.
    const Case cases[] = {
        {Vector3f(1, 1, 1), 0},   {Vector3f(2, 2, 2), 1},     {Vector3f(1, 1, 1.00005f), 0}, {Vector3f(1, 2, 1), 2},
        {Vector3f(-1, 1, 1), 6},  {Vector3f(-1, -1, 1), 2},   {Vector3f(-2, -2, -2), 6},     {Vector3f(-0.0f, 1, 1), 6},
    };
    TransformHierarchy* h = TransformHierarchy::Create(2, kMemTransform);
    for (const Case& c : cases)
    {
        h->SetLocalTRS(0, Vector3f(0, 0, 0), Quaternionf::Identity(), c.scale);
        EXPECT_EQ(h->localTransformType[0], c.kind) << c.scale.x << " " << c.scale.y << " " << c.scale.z;
    }
    // Odd negative under odd negative: the mirrors cancel.
    h->parentIndices[0] = -1;
    h->parentIndices[1] = 0;
    h->SetLocalTRS(0, Vector3f(0, 0, 0), Quaternionf::Identity(), Vector3f(-1, 1, 1));
    h->SetLocalTRS(1, Vector3f(0, 0, 0), Quaternionf::Identity(), Vector3f(-1, 1, 1));
    EXPECT_EQ(h->GetWorldTransformType(1), 2);
    // Uniform over non-uniform gives 2, not 3: the kinds are ranked and not simply combined as
    // bits.
    h->SetLocalTRS(0, Vector3f(0, 0, 0), Quaternionf::Identity(), Vector3f(2, 2, 2));
    h->SetLocalTRS(1, Vector3f(0, 0, 0), Quaternionf::Identity(), Vector3f(1, 3, 1));
    EXPECT_EQ(h->GetWorldTransformType(1), 2);
    TransformHierarchy::Destroy(h);
}

TEST_F(TransformHierarchyTest, WorldKernels)
{
    TestTree tree;
    Transform* parent = tree.Root("Parent");
    Transform* child = tree.Child(parent, "Child");
    const float h = 0.70710678f;
    // A quarter turn about z with scale 2. The child's (1, 0, 0) is scaled to (2, 0, 0), turned to
    // (0, 2, 0) and moved to (0, 2, 5), the point expected by all the following checks.
    parent->SetLocalTRS(Vector3f(0, 0, 5), Quaternionf(0, 0, h, h), Vector3f(2, 2, 2));
    child->SetLocalPosition(Vector3f(1, 0, 0));
    ExpectNear(child->GetPosition(), Vector3f(0, 2, 5));
    ExpectNear(child->TransformPoint(Vector3f(0, 0, 0)), Vector3f(0, 2, 5));
    ExpectNear(child->InverseTransformPoint(Vector3f(0, 2, 5)), Vector3f(0, 0, 0));
    Matrix4x4f m = child->GetLocalToWorldMatrix();
    ExpectNear(m.MultiplyPoint3(Vector3f(0, 0, 0)), Vector3f(0, 2, 5));
    Matrix4x4f inverse = child->GetWorldToLocalMatrix();
    ExpectNear(inverse.MultiplyPoint3(Vector3f(0, 2, 5)), Vector3f(0, 0, 0));
    ExpectNear(child->GetLossyScale(), Vector3f(2, 2, 2));

    // Mirroring parents flip the rotation's sense.
    parent->SetLocalTRS(Vector3f(0, 0, 0), Quaternionf::Identity(), Vector3f(-1, 1, 1));
    child->SetLocalRotation(Quaternionf(0, h, 0, h));
    Quaternionf world = child->GetRotation();
    ExpectNear(world, Quaternionf(0, -h, 0, h));
    // Two mirrored axes equal a half turn about z, which carries the y axis to -y. The child's
    // rotation about y is therefore negated here too, although this scale is not a mirroring one.
    parent->SetLocalScale(Vector3f(-1, -1, 1));
    ExpectNear(child->GetRotation(), Quaternionf(0, -h, 0, h));

    // A collapsed axis maps to 0 instead of infinities.
    parent->SetLocalScale(Vector3f(0, 1, 1));
    Matrix4x4f collapsed = child->GetWorldToLocalMatrix();
    for (int i = 0; i < 16; ++i)
        EXPECT_TRUE(std::isfinite(collapsed[i]));
    // Dividing by the x scale of 0 would give infinity for 3.
    EXPECT_EQ(parent->InverseTransformPoint(Vector3f(3, 1, 1)).x, 0.0f);
}

TEST_F(TransformHierarchyTest, WorldPoseSetterStoresLocalValues)
{
    TestTree tree;
    Transform* parent = tree.Root("Parent");
    Transform* child = tree.Child(parent, "Child");
    parent->SetLocalScale(Vector3f(2, 2, 2));
    TransformHierarchy& h = *child->GetTransformAccess().hierarchy;
    int32_t slot = int32_t(child->GetTransformIndex());
    Matrix3x3f unitScale;
    unitScale.SetIdentity();
    // World x = 2 under a parent scaled by 2 is stored as 1, and world scale 1 as 0.5. The result
    // tells whether the stored values changed, so the same call repeated below returns false.
    EXPECT_TRUE(h.SetWorldPositionRotationAndScale(slot, Vector3f(2, 0, 0), Quaternionf::Identity(), unitScale));
    ExpectNear(h.localTransforms[slot].position, Vector3f(1, 0, 0));
    ExpectNear(h.localTransforms[slot].scale, Vector3f(0.5f, 0.5f, 0.5f));
    EXPECT_FALSE(h.SetWorldPositionRotationAndScale(slot, Vector3f(2, 0, 0), Quaternionf::Identity(), unitScale));

    // A degenerate rotation is stored as the identity; a mirroring parent negates y and z.
    parent->SetLocalScale(Vector3f(-1, 1, 1));
    h.SetWorldPositionRotationAndScale(slot, Vector3f(0, 0, 0), Quaternionf(0, 0, 0, 0), unitScale);
    ExpectNear(h.localTransforms[slot].rotation, Quaternionf::Identity());
    // Normalised beforehand so that the expected components are compared with a stored rotation of
    // unit length.
    const Quaternionf q = NormalizeSafeForStorage(Quaternionf(0.1f, 0.2f, 0.3f, 0.9f));
    h.SetWorldPositionRotationAndScale(slot, Vector3f(0, 0, 0), q, unitScale);
    ExpectNear(h.localTransforms[slot].rotation, Quaternionf(q.x, -q.y, -q.z, q.w));

    // The inverse conversion below the parent agrees.
    Vector3f p(4, 0, 0);
    Quaternionf r = Quaternionf::Identity();
    parent->GetTransformAccess().InverseTransformPositionAndRotation(p, r);
    ExpectNear(p, Vector3f(-4, 0, 0));
}

TEST_F(TransformHierarchyTest, TransformIdsComeBackNewestFirst)
{
    TransformHierarchy* h = TransformHierarchy::Create(4, kMemTransform);
    int32_t first = h->GetOrCreateTransformId(0);
    int32_t second = h->GetOrCreateTransformId(1);
    EXPECT_EQ(h->GetOrCreateTransformId(0), first);
    // Released in the order first, second, so the next two requests get second and then first,
    // whichever slot asks.
    h->ReleaseTransformId(0);
    h->ReleaseTransformId(1);
    EXPECT_EQ(h->GetOrCreateTransformId(2), second);
    EXPECT_EQ(h->GetOrCreateTransformId(3), first);
    int32_t fresh = h->GetOrCreateTransformId(0);
    // Both released ids are in use again, so the third request needs a new one, higher than
    // either.
    EXPECT_GT(fresh, std::max(first, second));
    // Slot 1 has held no id since its release above, so this also covers releasing a slot without
    // one.
    for (int32_t s = 0; s < 4; ++s)
        h->ReleaseTransformId(s);
    TransformHierarchy::Destroy(h);
}

namespace
{
// Fills every per-slot array of the block with values made from tag, or checks that they still
// hold them.
bool FillOrCheckSlots(TransformHierarchy& h, int32_t tag, bool fill)
{
    bool intact = true;
    // One visitor serves both directions, so filling and checking cannot disagree about which
    // fields they cover or which values they use.
    auto visit = [&](auto& field, auto value) {
        if (fill)
            field = value;
        else
            intact = intact && field == value;
    };
    for (uint32_t s = 0; s < h.capacity; ++s)
    {
        // Leaves 100 values to each tag, more than the ten slots of the largest block here, so no
        // two blocks share a value. Only the 8-bit flags wrap: 302 is stored as 46.
        const int32_t v = tag * 100 + int32_t(s);
        visit(h.localTransforms[s].position.x, float(v));
        visit(h.localTransforms[s].scale.z, float(-v));
        visit(h.changedBits[s], uint64_t(v));
        visit(h.interestBits[s], uint64_t(v) << 32);
        // A made-up pointer that is only compared, never followed.
        visit(h.mainThreadTransforms[s], reinterpret_cast<Transform*>(uintptr_t(v) << 4));
        visit(h.parentIndices[s], v);
        visit(h.deepChildCount[s], v + 1);
        visit(h.allocatedId[s], v + 2);
        visit(h.localTransformType[s], v + 3);
        visit(h.nextIndices[s], v + 4);
        visit(h.prevIndices[s], v + 5);
        visit(h.hierarchySystemInterest[s], uint32_t(v + 6));
        visit(h.pendingChangeFlags[s], uint8_t(v));
    }
    // One bit per slot, 32 to a word, rounded up: capacity 10 gives 41 / 32 = 1 word.
    for (uint32_t word = 0; word < (h.capacity + 31) / 32; ++word)
        visit(h.wantsChangedMessage[word], uint32_t(tag) + word);
    return intact;
}
}

// Blocks of small trees share pools: blocks of every size and label, made, given back and made
// again in a mixed order, never overlap another block.
TEST_F(TransformHierarchyTest, BlocksOfEverySizeAndLabelKeepTheirOwnBytes)
{
    struct Made
    {
        TransformHierarchy* block;
        uint32_t capacity;
        MemLabelIdentifier label;
    };
    const MemLabelIdentifier labels[] = {kMemTransform, kMemBaseObject};
    std::vector<Made> made;
    // Each round adds 2 labels times 10 capacities times 3 copies, 60 blocks, to those kept from
    // the rounds before.
    for (int round = 0; round < 4; ++round)
    {
        for (MemLabelIdentifier label : labels)
            for (uint32_t capacity = 1; capacity <= 10; ++capacity)
                for (int copy = 0; copy < 3; ++copy)
                    made.push_back(Made{TransformHierarchy::Create(capacity, label), capacity, label});
        // All blocks are filled before any is checked, since an overlap shows only once the other
        // block has been written. Survivors are filled again because erasing changed their index
        // and so their tag.
        for (size_t i = 0; i < made.size(); ++i)
            FillOrCheckSlots(*made[i].block, int32_t(i), true);
        for (size_t i = 0; i < made.size(); ++i)
        {
            const TransformHierarchy& h = *made[i].block;
            ASSERT_EQ(h.capacity, made[i].capacity) << "round " << round << ", block " << i;
            EXPECT_EQ(h.memLabel, made[i].label);
            EXPECT_TRUE(FillOrCheckSlots(*made[i].block, int32_t(i), false)) << "round " << round << ", block " << i << " of capacity " << h.capacity;
            EXPECT_EQ(uintptr_t(&h) % 16, 0u);
        }
        // Every other block goes back before the next round takes new ones.
        for (size_t i = made.size(); i-- > 0;)
        {
            if (i % 2 == size_t(round % 2))
            {
                TransformHierarchy::Destroy(made[i].block);
                made.erase(made.begin() + std::ptrdiff_t(i));
            }
        }
    }
    for (const Made& m : made)
        TransformHierarchy::Destroy(m.block);
}

// A chain this deep would overflow the stack if building the block, messaging the tree or
// converting through the chain recursed.
TEST_F(TransformHierarchyTest, VeryDeepChainWithoutRecursion)
{
    const size_t kDepth = 100000;
    std::vector<Transform*> chain(kDepth);
    for (size_t i = 0; i < kDepth; ++i)
    {
        chain[i] = NewObject<Transform>();
        chain[i]->SetLocalPosition(Vector3f(1, 0, 0));
        // Back to the serialized values only, so the links below are plain object links.
        chain[i]->ReleaseHierarchyWithWriteBack();
    }
    for (size_t i = 1; i < kDepth; ++i)
    {
        // Both directions of the link are set by hand, parent and child list, so that no block
        // exists until the whole chain is built at once.
        chain[i]->SetParentInternal(chain[i - 1]);
        chain[i - 1]->GetChildrenInternal().push_back(chain[i]);
    }
    chain[0]->EnsureHierarchy();
    EXPECT_EQ(chain.back()->GetHierarchyCount(), int32_t(kDepth));
    // Each link adds 1, and whole numbers up to 100000 are exact in a float, so equality is safe
    // to ask for here. The inverse conversion below is given a tolerance instead.
    EXPECT_EQ(chain.back()->GetPosition().x, float(kDepth));
    EXPECT_NEAR(chain.back()->InverseTransformPoint(Vector3f(0, 0, 0)).x, -float(kDepth), 1.0f);
    chain[0]->SendMessageToHierarchy(kOnTransformParentChanged);
    for (Transform* t : chain)
        DestroySingleObject(t);
}
