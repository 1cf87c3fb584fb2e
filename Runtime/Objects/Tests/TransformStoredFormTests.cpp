// The stored form of Transform in both byte orders, and the repairs of loaded transforms.
#include "Runtime/Objects/SerializeToMemory.h"
#include "Runtime/Objects/Tests/TransformTestClasses.h"
#include "Runtime/Objects/Transform/TransformHierarchy.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/Objects/StoredLayoutSupport.h"
#include "Runtime/Transfer/ByteArrayCache.h"
#include "Runtime/Transfer/StreamedBinaryRead.h"
#include "Runtime/Transfer/StreamedBinaryWrite.h"
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>

using trtest::TestTree;

namespace
{
// Runs the object's streamed write into a byte array, with swap choosing the byte order. The
// writer is cached, so CompleteWriting must come before the return: callers measure and patch the
// finished array.
dynamic_array<uint8_t> Write(Object& object, TransferInstructionFlags flags, bool swap)
{
    dynamic_array<uint8_t> bytes;
    ByteArrayCacheWriter target(bytes);
    StreamedBinaryWrite transfer(flags, swap);
    transfer.GetCachedWriter().InitWrite(target);
    object.TransferStreamedWrite(transfer);
    EXPECT_TRUE(transfer.GetCachedWriter().CompleteWriting());
    return bytes;
}

// Reads the bytes over an existing object. Success means no read error and an end position inside
// the array, so a read that stops early also passes. Callers run CheckConsistency and
// AwakeFromLoad themselves.
bool Read(Object& object, const dynamic_array<uint8_t>& bytes, TransferInstructionFlags flags, bool swap)
{
    ByteArrayCacheReader source(bytes);
    StreamedBinaryRead transfer(flags, object.GetMemoryLabel(), swap);
    transfer.GetCachedReader().InitRead(source, 0, bytes.size());
    object.TransferStreamedRead(transfer);
    return transfer.GetCachedReader().End() <= bytes.size() && !transfer.HasReadError();
}

void ExpectNear(const Vector3f& a, const Vector3f& b)
{
    EXPECT_NEAR(a.x, b.x, 1e-4f);
    EXPECT_NEAR(a.y, b.y, 1e-4f);
    EXPECT_NEAR(a.z, b.z, 1e-4f);
}

class TransformStoredFormTest : public ::testing::TestWithParam<bool>
{
protected:
    void SetUp() override { gotest::EnsureObjectModel(); }
};
}

// Written, scrambled, read back, checked and awakened: the tree has its values and links again.
TEST_P(TransformStoredFormTest, ThreeLevelTreeRoundTrip)
{
    const bool swap = GetParam();
    TestTree tree;
    Transform* root = tree.Root("Root");
    Transform* mid = tree.Child(root, "Mid");
    Transform* leaf = tree.Child(mid, "Leaf");
    root->SetLocalTRS(Vector3f(1, 2, 3), Quaternionf(0, 0.7071068f, 0, 0.7071068f), Vector3f(2, 2, 2));
    mid->SetLocalPosition(Vector3f(0, 1, 0));
    leaf->SetLocalPosition(Vector3f(1, 0, 0));
    leaf->SetLocalScale(Vector3f(1, 3, 1));
    // Taken before anything is overwritten, as the reference for the end. The leaf sits at (1, 1,
    // 0) in root space; scaled by 2 that is (2, 2, 0), turned 90 degrees about y it is (0, 2, -2),
    // and the root's position brings it to (1, 4, 1).
    Vector3f worldLeaf = leaf->GetPosition();

    Transform* all[] = {root, mid, leaf};
    dynamic_array<uint8_t> bytes[3];
    for (int i = 0; i < 3; ++i)
        bytes[i] = Write(*all[i], 0, swap);
    // The 40 bytes are 16 for the rotation and 12 each for position and scale. The 4 are the child
    // count, and each reference takes 12, so the middle transform comes to 80 bytes.
    EXPECT_EQ(bytes[1].size(), 12u + 40u + 4u + 12u + 12u) << "the game object, the values, one child, the father";

    root->SetLocalTRS(Vector3f(9, 9, 9), Quaternionf::Identity(), Vector3f(1, 1, 1));
    leaf->SetLocalPosition(Vector3f(7, 7, 7));
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(Read(*all[i], bytes[i], 0, swap));
    // Starts after all three reads, because the check compares a parent's child list with the
    // father each child names, and both ends must be loaded by then. Awakening comes last, on
    // links already checked.
    for (Transform* t : all)
        t->CheckConsistency();
    for (Transform* t : all)
        t->AwakeFromLoad(kDidLoadFromDisk);

    EXPECT_EQ(mid->GetParent(), root);
    EXPECT_EQ(leaf->GetParent(), mid);
    ExpectNear(root->GetLocalPosition(), Vector3f(1, 2, 3));
    ExpectNear(leaf->GetLocalScale(), Vector3f(1, 3, 1));
    ExpectNear(leaf->GetPosition(), worldLeaf);
}

// With kIgnoreHierarchyLinks the game object, the child list and the father are left out, which
// leaves 16 + 12 + 12 = 40 bytes. Read must get the same flags, or it would take the values for
// references.
TEST_P(TransformStoredFormTest, WithoutLinksATransformIsFortyBytes)
{
    TestTree tree;
    Transform* t = tree.Root("T");
    t->SetLocalPosition(Vector3f(1, 2, 3));
    dynamic_array<uint8_t> bytes = Write(*t, kIgnoreHierarchyLinks, GetParam());
    EXPECT_EQ(bytes.size(), 40u);
    t->SetLocalPosition(Vector3f(0, 0, 0));
    ASSERT_TRUE(Read(*t, bytes, kIgnoreHierarchyLinks, GetParam()));
    ExpectNear(t->GetLocalPosition(), Vector3f(1, 2, 3));
}

INSTANTIATE_TEST_SUITE_P(ByteOrders, TransformStoredFormTest, ::testing::Values(false, true));

namespace
{
class TransformRepairTest : public ::testing::Test
{
protected:
    void SetUp() override { gotest::EnsureObjectModel(); }
};
}

TEST_F(TransformRepairTest, ZeroRotationAndNonFiniteValues)
{
    TestTree tree;
    Transform* t = tree.Root("T");
    // Stored values are overwritten by offset below. Without links the rotation starts at 0, the
    // position at 16 and the scale at 28, with 4 bytes for each component, so 36 is the scale's z.
    dynamic_array<uint8_t> bytes = Write(*t, kIgnoreHierarchyLinks, false);
    float zero = 0.0f, nan = std::nanf("");
    for (int i = 0; i < 4; ++i)
        std::memcpy(bytes.data() + 4 * i, &zero, 4);
    std::memcpy(bytes.data() + 16, &nan, 4);
    float inf = INFINITY;
    std::memcpy(bytes.data() + 36, &inf, 4);
    ASSERT_TRUE(Read(*t, bytes, kIgnoreHierarchyLinks, false));
    // The same bytes are read once more after the release, so the repairs must also hold for a
    // transform loaded in that state.
    t->ReleaseHierarchyWithWriteBack();
    ASSERT_TRUE(Read(*t, bytes, kIgnoreHierarchyLinks, false));
    t->CheckConsistency();
    t->AwakeFromLoad(kDidLoadFromDisk);
    // A rotation of four zeros comes back as the identity, and a NaN or infinite component as 0.
    // The comparisons are exact because the values are replaced, not computed.
    Quaternionf q = t->GetLocalRotation();
    EXPECT_EQ(q.x, 0.0f);
    EXPECT_EQ(q.w, 1.0f);
    EXPECT_EQ(t->GetLocalPosition().x, 0.0f);
    EXPECT_EQ(t->GetLocalScale().z, 0.0f);
}

TEST_F(TransformRepairTest, BrokenChildLinks)
{
    TestTree tree;
    Transform* parent = tree.Root("Parent");
    Transform* child = tree.Child(parent, "Child");
    Transform* other = tree.Root("Other");
    Transform* stranger = tree.Child(other, "Stranger");
    // A child reference that resolves to a game object reads as null.
    dynamic_array<uint8_t> bytes = Write(*parent, 0, false);
    InstanceID childId = child->GetInstanceID();
    InstanceID goId = child->GetGameObjectPtr()->GetInstanceID();
    // Skips the game object reference, the rotation and the position, 12 + 16 + 12 = 40 bytes, so
    // a chance match there is ruled out. The child's reference starts at 12 + 40 + 4 = 56.
    uint8_t* at = static_cast<uint8_t*>(memmem(bytes.data() + 40, bytes.size() - 40, &childId, 4));
    ASSERT_NE(at, nullptr);
    std::memcpy(at, &goId, 4);
    ASSERT_TRUE(Read(*parent, bytes, 0, false));
    // Reading keeps the slot of the unresolved child as a null entry; taking it out is left to
    // CheckConsistency.
    ASSERT_EQ(parent->GetChildrenCount(), 1u);
    EXPECT_EQ(parent->GetChildrenInternal()[0], nullptr);

    // The child listed twice, and a child of another parent listed here.
    parent->GetChildrenInternal().push_back(child);
    parent->GetChildrenInternal().push_back(child);
    parent->GetChildrenInternal().push_back(stranger);
    // The list is now null, child, child, stranger. The capture starts here, so the counts cover
    // the check alone.
    LogCapture log;
    parent->CheckConsistency();
    EXPECT_EQ(log.Count("CheckConsistency: Transform child can't be loaded"), 1u);
    EXPECT_EQ(log.Count("CheckConsistency: Transform child is linked multiple times to parent; removed extraneous links from parent"), 1u);
    EXPECT_EQ(log.Count("CheckConsistency: Transform child has another parent"), 1u);
    ASSERT_EQ(parent->GetChildrenCount(), 1u);
    EXPECT_EQ(&parent->GetChild(0), child);
    EXPECT_EQ(stranger->GetParent(), other);
    parent->AwakeFromLoad(kDidLoadFromDisk);
    EXPECT_EQ(parent->GetHierarchyCount(), 2);
}

// Before the consistency check cuts it, a loop of father links (A under C under B under A) must not
// keep the walks up going round: each stops, and the transform and its game object stand for the
// loop's top.
TEST_F(TransformRepairTest, WalksUpStopInAFatherLoopNotYetCut)
{
    TestTree tree;
    Transform* a = tree.Root("A");
    Transform* b = tree.Root("B");
    Transform* c = tree.Root("C");
    Transform* outside = tree.Root("Outside");
    for (Transform* t : {a, b, c})
    {
        t->GetGameObjectPtr()->SetActive(true);
        t->ReleaseHierarchyWithWriteBack();
    }
    a->SetParentInternal(c);
    c->SetParentInternal(b);
    b->SetParentInternal(a);
    EXPECT_EQ(&a->GetRoot(), a);
    EXPECT_LE(a->GetDepth(), 3);
    // The walk from a meets c and then b. The outside transform is on none of these links, so the
    // answer for it needs the walk to stop by itself.
    EXPECT_TRUE(a->IsChildOf(b));
    EXPECT_FALSE(a->IsChildOf(outside));
    // Every member of the loop is active, so the walk climbs it until it finds it a loop.
    EXPECT_TRUE(a->GetGameObjectPtr()->IsActiveUncached());
    // TestTree destroys the roots that have no father. With the loop left in place, none of the
    // three would be picked.
    for (Transform* t : {a, b, c})
        t->SetParentInternal(nullptr);
}

// Loaded data where two transforms are each other's father: the loop is cut, and building the
// block ends.
TEST_F(TransformRepairTest, FatherLoopIsCut)
{
    TestTree tree;
    Transform* a = tree.Root("A");
    Transform* b = tree.Root("B");
    a->ReleaseHierarchyWithWriteBack();
    b->ReleaseHierarchyWithWriteBack();
    a->SetParentInternal(b);
    b->SetParentInternal(a);
    a->GetChildrenInternal().push_back(b);
    b->GetChildrenInternal().push_back(a);
    LogCapture log;
    // The first one checked is cut loose: a loses its father and becomes the root. The second
    // check then finds b under a with no loop left, hence the single message.
    a->CheckConsistency();
    b->CheckConsistency();
    EXPECT_EQ(log.Count("CheckConsistency: Transform father chain loops back to itself; detached it from its father"), 1u);
    EXPECT_EQ(a->GetParent(), nullptr);
    EXPECT_EQ(b->GetParent(), a);
    a->AwakeFromLoad(kDidLoadFromDisk);
    b->AwakeFromLoad(kDidLoadFromDisk);
    EXPECT_EQ(a->GetHierarchyCount(), 2);
}

// Every node of the generated tree, flags included, as the stored form gives it.
TEST_F(TransformRepairTest, TypeTreeIsTheStoredFormNodeByNode)
{
    TestTree tree;
    Transform* t = tree.Root("T");
    TypeTree generated;
    GenerateObjectTypeTree(*t, generated, 0);
    // A size of -1 marks a node whose length depends on the data: the base, the children and their
    // array. Fixed sizes add up from below, 4 + 8 = 12 for a reference. A changed name, order,
    // size or flag fails the comparison.
    const char* const expected =
        "Base:Transform -1 flags=0x8000\n"
        "  m_GameObject:PPtr<GameObject> 12 flags=0x41\n"
        "    m_FileID:int 4 flags=0x41\n"
        "    m_PathID:SInt64 8 flags=0x41\n"
        "  m_LocalRotation:Quaternionf 16 flags=0x200000\n"
        "    x:float 4 flags=0x200000\n"
        "    y:float 4 flags=0x200000\n"
        "    z:float 4 flags=0x200000\n"
        "    w:float 4 flags=0x200000\n"
        "  m_LocalPosition:Vector3f 12 flags=0x200000\n"
        "    x:float 4 flags=0x200000\n"
        "    y:float 4 flags=0x200000\n"
        "    z:float 4 flags=0x200000\n"
        "  m_LocalScale:Vector3f 12 flags=0x200000\n"
        "    x:float 4 flags=0x200000\n"
        "    y:float 4 flags=0x200000\n"
        "    z:float 4 flags=0x200000\n"
        "  m_Children:vector -1 flags=0x8041\n"
        "    Array:Array -1 flags=0x4041 array\n"
        "      size:int 4 flags=0x41\n"
        "      data:PPtr<Transform> 12 flags=0x41\n"
        "        m_FileID:int 4 flags=0x41\n"
        "        m_PathID:SInt64 8 flags=0x41\n"
        "  m_Father:PPtr<Transform> 12 flags=0x1\n"
        "    m_FileID:int 4 flags=0x1\n"
        "    m_PathID:SInt64 8 flags=0x1\n";
    EXPECT_EQ(storedlayout::DescribeTree(generated), expected);
}
