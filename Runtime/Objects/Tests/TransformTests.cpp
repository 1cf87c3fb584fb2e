/*
 * Drives transforms through their setters, reparenting, sibling and path calls, and looks into the
 * hierarchy block behind them where slot order, counts or waiting flags matter. Trees come from
 * TestTree, and their listeners append what they receive to one shared list. The fixture empties
 * that list before a test starts, and tests clear it again after their setup, so that the messages
 * compared are those of the step under test. The Euler conversions are checked mostly as free
 * functions, without a tree.
 */
#include "Runtime/Objects/EngineMessages.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Tests/TransformTestClasses.h"
#include "Runtime/Objects/Transform/TransformEuler.h"
#include "Runtime/Objects/Transform/TransformHierarchy.h"
#include "Runtime/Objects/Transform/TransformPath.h"
#include "Runtime/Testing/LogCapture.h"
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>

using trtest::FlagsReceivedBy;
using trtest::ReceivedMessages;
using trtest::TestTree;

namespace
{
class TransformTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        gotest::EnsureObjectModel();
        ReceivedMessages().clear();
    }
};

// Follows nextIndices from slot 0 until -1. It starts at the block's first slot, not at the
// transform passed in, so any member of a tree yields the whole tree, root first.
std::vector<Transform*> DepthFirstTransforms(Transform* root)
{
    std::vector<Transform*> order;
    TransformHierarchy* h = root->GetTransformAccess().hierarchy;
    for (int32_t s = 0; s != -1; s = h->nextIndices[s])
        order.push_back(h->mainThreadTransforms[s]);
    return order;
}
}

// ---- Notifications -----------------------------------------------------------------------------

TEST_F(TransformTest, ChangedFlagsPropagateToChildren)
{
    TestTree tree;
    Transform* parent = tree.Root("Parent", true);
    tree.Child(parent, "Plain", true);
    Transform* held = tree.Child(parent, "Held", true);
    // Leaves a scale change waiting on this child. Clearing the list of received messages does not
    // touch it.
    held->SetLocalScaleWithoutNotification(Vector3f(2, 2, 2));
    ReceivedMessages().clear();

    parent->NotifyTransformChanged(0x02);
    EXPECT_EQ(FlagsReceivedBy("Parent"), std::vector<int32_t>{0x02});
    // The plain child gets the parent's 0x02 with 0x01 and 0x10 added, 0x13 in all. The held
    // child's waiting scale change goes out in the same single message: its 0x0B contains 0x08 but
    // not 0x10.
    EXPECT_EQ(FlagsReceivedBy("Plain"), std::vector<int32_t>{0x13});
    EXPECT_EQ(FlagsReceivedBy("Held"), std::vector<int32_t>{0x0B});
    TransformHierarchy* h = parent->GetTransformAccess().hierarchy;
    // Sending must leave no flags behind in any slot, or a later flush would report the same
    // change again.
    for (int32_t s = 0; s != -1; s = h->nextIndices[s])
        EXPECT_EQ(h->pendingChangeFlags[s], 0);
}

TEST_F(TransformTest, SettersSendOnlyRealChanges)
{
    TestTree tree;
    Transform* t = tree.Root("T", true);
    ReceivedMessages().clear();
    t->SetLocalPosition(Vector3f(1, 2, 3));
    // The second call stores equal values and sends nothing, which leaves a single 0x01.
    t->SetLocalPosition(Vector3f(1, 2, 3));
    EXPECT_EQ(FlagsReceivedBy("T"), std::vector<int32_t>{0x01});

    t->SetLocalPosition(Vector3f(0, 0, 0));
    ReceivedMessages().clear();
    // Minus zero compares equal to zero, so this is no change although the bits differ.
    t->SetLocalPosition(Vector3f(-0.0f, -0.0f, -0.0f));
    EXPECT_TRUE(FlagsReceivedBy("T").empty());

    t->SetLocalScale(Vector3f(-1, 1, 1));
    EXPECT_EQ(FlagsReceivedBy("T"), std::vector<int32_t>{0x0B});
    EXPECT_EQ(t->GetTransformAccess().hierarchy->localTransformType[t->GetTransformIndex()], 6);

    // A degenerate rotation stores the identity: no change over the identity.
    ReceivedMessages().clear();
    t->SetLocalRotation(Quaternionf(0, 0, 0, 0));
    EXPECT_TRUE(FlagsReceivedBy("T").empty());
    // An axis of length zero gives no direction to turn about, so the call changes nothing. In the
    // next call the axis (0, 0, 2) is normalized: 0.5 radians about z store z = sin(0.25).
    t->RotateAroundLocal(Vector3f(0, 0, 0), 1.0f);
    EXPECT_TRUE(FlagsReceivedBy("T").empty());
    t->RotateAroundLocal(Vector3f(0, 0, 2), 0.5f);
    EXPECT_EQ(FlagsReceivedBy("T"), std::vector<int32_t>{0x02});
    EXPECT_NEAR(t->GetLocalRotation().z, std::sin(0.25f), 1e-6f);
}

TEST_F(TransformTest, PendingFlagsWaitForTheFlush)
{
    TestTree tree;
    Transform* t = tree.Root("T", true);
    ReceivedMessages().clear();
    t->SetLocalPositionWithoutNotification(Vector3f(5, 0, 0));
    t->SetLocalRotationWithoutNotification(Quaternionf(0, 1, 0, 0));
    EXPECT_TRUE(FlagsReceivedBy("T").empty());
    // The two silent setters collected 0x01 and 0x02; the flush sends them joined as one 0x03.
    t->SendPendingTransformChanged();
    EXPECT_EQ(FlagsReceivedBy("T"), std::vector<int32_t>{0x03});
}

TEST_F(TransformTest, RoundingSnapsNearIntegers)
{
    TestTree tree;
    Transform* t = tree.Root("T");
    // 2.999995 lies 0.000005 from 3 and snaps to it, while 2.5 is far from any integer and stays.
    t->SetLocalPosition(Vector3f(2.999995f, -0.0000001f, 2.5f));
    t->SetLocalScale(Vector3f(-1.000001f, 1e-30f, 3.0f));
    t->RoundLocalPositionAndScale();
    EXPECT_EQ(t->GetLocalPosition().x, 3.0f);
    EXPECT_EQ(t->GetLocalPosition().y, 0.0f);
    // Needed beside the comparison above, which minus zero would pass as well.
    EXPECT_FALSE(std::signbit(t->GetLocalPosition().y));
    EXPECT_EQ(t->GetLocalPosition().z, 2.5f);
    EXPECT_EQ(t->GetLocalScale().x, -1.0f);
    EXPECT_EQ(t->GetLocalScale().y, 0.0f);
}

TEST_F(TransformTest, WorldSettersConvertThroughTheParent)
{
    TestTree tree;
    Transform* parent = tree.Root("Parent");
    Transform* child = tree.Child(parent, "Child");
    parent->SetLocalTRS(Vector3f(1, 0, 0), Quaternionf(0, 0, 0.70710678f, 0.70710678f), Vector3f(2, 2, 2));
    // The parent is undone step by step: (1, 4, 0) minus its position is (0, 4, 0), turned back 90
    // degrees about z it is (4, 0, 0), and divided by the scale 2 it gives the local (2, 0, 0).
    child->SetPosition(Vector3f(1, 4, 0));
    EXPECT_NEAR(child->GetLocalPosition().x, 2.0f, 1e-5f);
    EXPECT_NEAR(child->GetLocalPosition().y, 0.0f, 1e-5f);
    Quaternionf world(0, 0.6f, 0, 0.8f);
    child->SetRotation(world);
    Quaternionf back = child->GetRotation();
    // A quaternion and its negative are the same rotation, so the absolute dot product is
    // compared, not the components.
    EXPECT_NEAR(std::fabs(back.y * world.y + back.w * world.w + back.x * world.x + back.z * world.z), 1.0f, 1e-5f);
    child->SetPositionAndRotation(Vector3f(3, 3, 3), Quaternionf::Identity());
    Vector3f p;
    Quaternionf q;
    child->GetPositionAndRotation(p, q);
    EXPECT_NEAR(p.x, 3.0f, 1e-5f);
    EXPECT_NEAR(p.z, 3.0f, 1e-5f);
    EXPECT_NEAR(q.w, 1.0f, 1e-5f);
    // Starts from the identity set above, so one radian about z must give sin(0.5).
    child->RotateAround(Vector3f(0, 0, 1), 1.0f);
    EXPECT_NEAR(child->GetRotation().z, std::sin(0.5f), 1e-5f);
    Vector3f d = child->TransformDirection(Vector3f(1, 0, 0));
    Vector3f back3 = child->InverseTransformDirection(d);
    EXPECT_NEAR(back3.x, 1.0f, 1e-5f);
}

// ---- Euler angles ---------------------------------------------------------------------------------

TEST_F(TransformTest, EulerConversions)
{
    Vector3f angles(0.3f, 1.2f, -0.4f);
    Vector3f back = QuaternionToEulerFast(NormalizeSafeForStorage(EulerToQuaternionFast(angles, kOrderXYZ)), kOrderXYZ);
    EXPECT_NEAR(back.x, angles.x, 1e-5f);
    EXPECT_NEAR(back.y, angles.y, 1e-5f);
    EXPECT_NEAR(back.z, angles.z, 1e-5f);

    auto axis = [](float angle, int a) {
        Quaternionf q(0, 0, 0, std::cos(angle * 0.5f));
        q[a] = std::sin(angle * 0.5f);
        return q;
    };
    // The rightmost factor acts first, so kOrderZXY turns about z, then x, then y. The product is
    // built from single-axis rotations, which makes it a check independent of the conversion.
    Quaternionf expected = axis(angles.y, 1) * axis(angles.x, 0) * axis(angles.z, 2);
    Quaternionf order4 = EulerToQuaternionFast(angles, kOrderZXY);
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(order4[i], expected[i], 1e-6f);

    for (int order = 0; order < 6; ++order)
    {
        // Different angles can describe one rotation, so the angles are turned back into a
        // quaternion and the rotations are compared.
        Vector3f round = QuaternionToEulerFast(EulerToQuaternionFast(angles, RotationOrder(order)), RotationOrder(order));
        Quaternionf again = EulerToQuaternionFast(round, RotationOrder(order));
        Quaternionf original = EulerToQuaternionFast(angles, RotationOrder(order));
        EXPECT_NEAR(std::fabs(Dot(again, original)), 1.0f, 1e-5f) << order;
        Vector3f zero = QuaternionToEulerFast(Quaternionf::Identity(), RotationOrder(order));
        EXPECT_EQ(zero.x + zero.y + zero.z, 0.0f);
    }
    // The orders tried above are 0 to 5; for 6 the conversion returns zeros.
    Vector3f invalid = QuaternionToEulerFast(Quaternionf(0.1f, 0.2f, 0.3f, 0.9f), RotationOrder(6));
    EXPECT_EQ(invalid.x, 0.0f);
    EXPECT_EQ(invalid.y, 0.0f);
    EXPECT_EQ(invalid.z, 0.0f);

    // At the pole of the middle axis the last angle folds into the first.
    const float half = 1.5707964f;
    // With the middle angle at 90 degrees, the first and last turn about the same line. The last
    // is set to 0 and the first takes both: 0.3 - 0.7 = -0.4 here, 0.3 + 0.7 = 1.0 at the opposite
    // pole.
    Vector3f up = QuaternionToEulerFast(EulerToQuaternionFast(Vector3f(0.3f, half, 0.7f), kOrderXYZ), kOrderXYZ);
    EXPECT_EQ(up.z, 0.0f);
    // Looser than the rest, since an angle near the pole reacts strongly to rounding: an error of
    // 1e-7 in a sine near 1 moves it by about 4.5e-4.
    EXPECT_NEAR(up.y, half, 2e-3f);
    EXPECT_NEAR(up.x, -0.4f, 1e-4f);
    Vector3f down = QuaternionToEulerFast(EulerToQuaternionFast(Vector3f(0.3f, -half, 0.7f), kOrderXYZ), kOrderXYZ);
    EXPECT_NEAR(down.x, 1.0f, 1e-4f);

    TestTree tree;
    Transform* t = tree.Root("T");
    // These members of Transform take and return degrees, the free functions above radians.
    t->SetLocalEulerAngles(Vector3f(10, 20, 30), kOrderZXY);
    Vector3f degrees = t->GetLocalEulerAngles(kOrderZXY);
    EXPECT_NEAR(degrees.x, 10.0f, 1e-3f);
    EXPECT_NEAR(degrees.y, 20.0f, 1e-3f);
    EXPECT_NEAR(degrees.z, 30.0f, 1e-3f);
}

// ---- Reparenting -----------------------------------------------------------------------------------

TEST_F(TransformTest, ReparentingKeepsDepthFirstOrder)
{
    TestTree tree;
    Transform* a = tree.Root("A");
    Transform* b = tree.Child(a, "B");
    Transform* c = tree.Child(b, "C");
    // C becomes the last child of A. The depth-first order reads a, b, c as before, so the child
    // list and the counts below are what tell the two shapes apart.
    EXPECT_TRUE(c->SetParent(a));
    EXPECT_EQ(DepthFirstTransforms(a), (std::vector<Transform*>{a, b, c}));
    ASSERT_EQ(a->GetChildrenCount(), 2u);
    EXPECT_EQ(&a->GetChild(0), b);
    EXPECT_EQ(&a->GetChild(1), c);
    TransformHierarchy* h = a->GetTransformAccess().hierarchy;
    // The count includes the transform itself: 3 for A with B and C, 1 for B now that C has left.
    EXPECT_EQ(h->deepChildCount[0], 3);
    EXPECT_EQ(h->deepChildCount[b->GetTransformIndex()], 1);
    EXPECT_EQ(h->parentIndices[c->GetTransformIndex()], 0);

    // Out to a root of its own and back in under another tree.
    Transform* d = tree.Root("D");
    EXPECT_TRUE(b->SetParent(nullptr));
    EXPECT_EQ(b->GetHierarchyCount(), 1);
    EXPECT_EQ(a->GetHierarchyCount(), 2);
    EXPECT_TRUE(b->SetParent(d));
    EXPECT_TRUE(c->SetParent(b));
    EXPECT_EQ(DepthFirstTransforms(d), (std::vector<Transform*>{d, b, c}));
    EXPECT_EQ(a->GetHierarchyCount(), 1);
    EXPECT_EQ(d->GetHierarchyCount(), 3);
}

TEST_F(TransformTest, ReparentingKeepsTheWorldPose)
{
    TestTree tree;
    Transform* a = tree.Root("A");
    Transform* b = tree.Root("B");
    a->SetLocalTRS(Vector3f(1, 2, 3), Quaternionf(0, 0, 0.70710678f, 0.70710678f), Vector3f(2, 2, 2));
    b->SetLocalPosition(Vector3f(5, 0, 0));
    // Without a second argument SetParent keeps the world pose: under a parent scaled by 2, a
    // world scale of 1 needs a local scale of 0.5.
    EXPECT_TRUE(b->SetParent(a));
    EXPECT_NEAR(b->GetPosition().x, 5.0f, 1e-5f);
    EXPECT_NEAR(b->GetLossyScale().x, 1.0f, 1e-5f);
    EXPECT_NEAR(b->GetLocalScale().x, 0.5f, 1e-5f);
}

TEST_F(TransformTest, DestroyingASubtreeGivesBackItsIdsAndLeavesTheRestWhole)
{
    TestTree tree;
    Transform* root = tree.Root("Root");
    Transform* sibling = tree.Child(root, "Sibling");
    Transform* doomed = tree.Child(root, "Doomed");
    Transform* below = tree.Child(doomed, "Below");
    Transform* deepest = tree.Child(below, "Deepest");
    Transform* beside = tree.Child(doomed, "Beside");
    root->SetLocalPosition(Vector3f(1, 0, 0));
    sibling->SetLocalPosition(Vector3f(0, 2, 0));
    TransformHierarchy* h = root->GetTransformAccess().hierarchy;
    std::vector<int32_t> ids;
    // The ids are requested while the transforms still exist, one for each of the four that will
    // be destroyed.
    for (Transform* t : {doomed, below, deepest, beside})
        ids.push_back(h->GetOrCreateTransformId(int32_t(t->GetTransformIndex())));

    DestroyGameObjectHierarchy(doomed->GetGameObject());

    ASSERT_EQ(root->GetChildrenCount(), 1u);
    EXPECT_EQ(&root->GetChild(0), sibling);
    EXPECT_EQ(DepthFirstTransforms(root), (std::vector<Transform*>{root, sibling}));
    EXPECT_EQ(root->GetHierarchyCount(), 2);
    EXPECT_NEAR(sibling->GetPosition().x, 1.0f, 1e-6f);
    EXPECT_NEAR(sibling->GetPosition().y, 2.0f, 1e-6f);
    // Every id of the destroyed transforms is handed out again before any new one.
    TransformHierarchy* other = TransformHierarchy::Create(4, kMemTransform);
    std::vector<int32_t> again;
    for (int32_t s = 0; s < 4; ++s)
        again.push_back(other->GetOrCreateTransformId(s));
    std::sort(ids.begin(), ids.end());
    std::sort(again.begin(), again.end());
    EXPECT_EQ(again, ids);
    // Kept out of the pool, so that the pool is as this test found it.
    TransformHierarchy::Destroy(other);
}

TEST_F(TransformTest, RefusedReparenting)
{
    TestTree tree;
    Transform* a = tree.Root("A", true);
    Transform* b = tree.Child(a, "B", true);
    ReceivedMessages().clear();
    EXPECT_TRUE(b->SetParent(a));
    EXPECT_TRUE(ReceivedMessages().empty());
    LogCapture log;
    // Both calls would make a loop of fathers, a under its own child and a under itself. They are
    // refused through the result, without an error in the log.
    EXPECT_FALSE(a->SetParent(b));
    EXPECT_FALSE(a->SetParent(a));
    EXPECT_EQ(log.CountOfType(kLogTypeError), 0u);

    // From a component's deactivation while the parent deactivates.
    Transform* other = tree.Root("Other");
    gotest::EventComponent* watcher = NewObject<gotest::EventComponent>();
    b->GetGameObject().AppendComponent(watcher);
    a->GetGameObject().SetActive(true);
    b->GetGameObject().SetActive(true);
    static Transform* s_Other;
    static bool s_Result;
    s_Other = other;
    // Starts as true, so a false at the end proves that the callback ran and was refused.
    s_Result = true;
    watcher->onDeactivate = [](gotest::EventComponent& self) { s_Result = self.GetGameObject().QueryTransform()->SetParent(s_Other); };
    a->GetGameObject().SetActive(false);
    EXPECT_FALSE(s_Result);
    EXPECT_TRUE(log.Contains("Cannot change GameObject hierarchy while activating or deactivating the parent."));
    EXPECT_EQ(b->GetParent(), a);
    watcher->onDeactivate = nullptr;
}

TEST_F(TransformTest, ReparentingSendsTheTreeMessages)
{
    TestTree tree;
    Transform* a = tree.Root("A", true);
    Transform* b = tree.Root("B", true);
    Transform* c = tree.Child(b, "C", true);
    (void)c;
    ReceivedMessages().clear();
    EXPECT_TRUE(b->SetParent(a, 0));
    std::vector<std::string> sequence;
    for (const trtest::Received& r : ReceivedMessages())
        sequence.push_back(r.gameObject + ":" + r.message);
    // Each of the first three stages passes through the whole subtree, parent before child, before
    // the next begins; the new parent hears last. B was a root, so there is no former parent to
    // tell.
    std::vector<std::string> expected = {"B:OnBeforeTransformParentChanged", "C:OnBeforeTransformParentChanged",
                                         "B:OnTransformChanged",             "C:OnTransformChanged",
                                         "B:OnTransformParentChanged",       "C:OnTransformParentChanged",
                                         "A:OnTransformChildrenChanged"};
    EXPECT_EQ(sequence, expected);
    EXPECT_EQ(FlagsReceivedBy("B"), std::vector<int32_t>{0x8B});
}

// A receiver that destroys another transform of the tree being messaged breaks nothing: the
// receivers were collected first and the destroyed one is skipped.
TEST_F(TransformTest, ReceiversMayChangeTheTreeWhileMessaged)
{
    TestTree tree;
    Transform* a = tree.Root("A");
    Transform* b = tree.Root("B", true);
    Transform* doomed = tree.Child(b, "Doomed", true);
    Transform* last = tree.Child(b, "Last", true);
    (void)last;
    static GameObject* s_Doomed;
    s_Doomed = &doomed->GetGameObject();
    // The hook sits on B, which is messaged before its children. Setting s_Doomed to null makes it
    // act once.
    b->GetGameObject().QueryComponent<trtest::TransformListener>()->onMessage = [](trtest::TransformListener&, const char* message) {
        if (s_Doomed != nullptr && std::string(message) == "OnBeforeTransformParentChanged")
        {
            gotest::DestroyGameObjectHierarchy(s_Doomed);
            s_Doomed = nullptr;
        }
    };
    ReceivedMessages().clear();
    EXPECT_TRUE(b->SetParent(a, 0));
    EXPECT_EQ(b->GetChildrenCount(), 1u);
    EXPECT_EQ(a->GetHierarchyCount(), 3);
    bool lastGotIt = false;
    for (const trtest::Received& r : ReceivedMessages())
    {
        // Not even the first message may be recorded for it: it was gone by the time B's own
        // callback returned.
        EXPECT_NE(r.gameObject, "Doomed");
        lastGotIt |= r.gameObject == "Last" && r.message == "OnTransformParentChanged";
    }
    EXPECT_TRUE(lastGotIt);
    b->GetGameObject().QueryComponent<trtest::TransformListener>()->onMessage = nullptr;
}

TEST_F(TransformTest, SiblingOrder)
{
    TestTree tree;
    Transform* root = tree.Root("Root", true);
    Transform* x = tree.Child(root, "X");
    Transform* y = tree.Child(root, "Y");
    Transform* z = tree.Child(root, "Z");
    tree.Child(x, "X1");
    // Too large an index is clamped to the last place, 2 with three children.
    x->SetSiblingIndex(2147483647);
    EXPECT_EQ(x->GetSiblingIndex(), 2);
    EXPECT_EQ(DepthFirstTransforms(root)[1], y);
    EXPECT_EQ(DepthFirstTransforms(root).back()->GetParent(), x);
    x->SetSiblingIndex(0);
    EXPECT_EQ(DepthFirstTransforms(root)[1], x);
    z->MoveAfterSibling(x);
    EXPECT_EQ(z->GetSiblingIndex(), 1);
    EXPECT_EQ(z->GetPreviousSibling(), x);
    EXPECT_EQ(root->GetSiblingIndex(), 0);

    // The current index changes nothing and tells nobody; a move tells the parent.
    ReceivedMessages().clear();
    z->SetSiblingIndex(1);
    EXPECT_TRUE(ReceivedMessages().empty());
    // An index of -1 means the last place. Root has the only listener, so the one message is the
    // parent's.
    z->SetSiblingIndex(-1);
    ASSERT_EQ(ReceivedMessages().size(), 1u);
    EXPECT_EQ(ReceivedMessages()[0].message, "OnTransformChildrenChanged");
    EXPECT_EQ(z->GetSiblingIndex(), 2);
    EXPECT_EQ(DepthFirstTransforms(root).back(), z);
}

TEST_F(TransformTest, PathsAndNames)
{
    TestTree tree;
    Transform* root = tree.Root("Root");
    Transform* child = tree.Child(root, "Child");
    Transform* sibling = tree.Child(root, "Sib");
    Transform* grandchild = tree.Child(child, "Grand");
    EXPECT_EQ(child->FindByPath("../Sib"), sibling);
    EXPECT_EQ(child->FindByPath(".."), root);
    EXPECT_EQ(root->FindByPath("Child/Grand"), grandchild);
    EXPECT_EQ(root->FindByPath(""), root);
    EXPECT_EQ(root->FindByPath("Chil"), nullptr);
    EXPECT_EQ(root->FindDescendantByName("Grand"), grandchild);
    // The transform the path starts from is not named in it, so the path from the root to itself
    // is empty.
    EXPECT_EQ(BuildTransformPath(*grandchild, root), "Child/Grand");
    EXPECT_EQ(BuildTransformPath(*root, root), "");
    core::string path;
    // No separator goes before the first component, since the path is still empty.
    AppendTransformPathComponent(path, "a");
    AppendTransformPathComponent(path, "b");
    EXPECT_EQ(path, "a/b");
    EXPECT_EQ(grandchild->GetDepth(), 2);
    EXPECT_TRUE(grandchild->IsChildOf(root));
    EXPECT_FALSE(root->IsChildOf(grandchild));
    EXPECT_FALSE(root->IsChildOf(nullptr));
}

TEST_F(TransformTest, DeepPathsStopAtTheNestingLimit)
{
    TestTree tree;
    Transform* root = tree.Root("R");
    Transform* leaf = root;
    std::string path;
    for (int i = 0; i < 2100; ++i)
    {
        leaf = tree.Child(leaf, "n");
        path += i == 0 ? "n" : "/n";
    }
    // All 2100 names exist, yet the search gives up. The test places the limit between 1500 names,
    // which must still be found, and 2100.
    EXPECT_EQ(root->FindByPath(path.c_str()), nullptr);
    std::string shorter = path.substr(0, 2 * 1500 - 1);
    EXPECT_NE(root->FindByPath(shorter.c_str()), nullptr);
    // The path of a deep transform keeps every name.
    core::string built = BuildTransformPath(*leaf, root);
    // Building the path does not stop there: 2100 names and 2099 separators make 4199 characters.
    EXPECT_EQ(built.size(), path.size());
}
