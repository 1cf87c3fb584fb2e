// Rebinding through a kept hierarchy walk and kept target callbacks binds exactly what a fresh
// bind does, whatever changed in between, and leaves callbacks on exactly the bound objects.
#include <gtest/gtest.h>
#include <functional>
#include "Modules/Animation/Bindings/AnimationSetBindings.h"
#include "Modules/Animation/Bindings/AvatarTransformBindings.h"
#include "Modules/Animation/Bindings/BoundTargetCallbacks.h"
#include "Modules/Animation/Bindings/CurveTarget.h"
#include "Modules/Animation/Tests/AnimatorBindingFixture.h"
#include "Runtime/Animation/AvatarConstant.h"
#include "Runtime/Animation/ValueArray.h"
#include "Runtime/Core/Hash/CRC32.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Testing/Animation/BindingTestSupport.h"

using namespace bindingtest;

namespace
{
// Each test builds a small rig, binds it through a BindingReuse kept from an earlier bind, and
// compares the outcome with a fresh bind or a fresh walk of the same scene. A reuse lends
// BindAnimationSet two things: a TransformPathWalk with the walked hierarchy, and
// BoundTargetCallbacks that sit on the bound objects. Callbacks pass from old bindings to new ones
// only in the order BeginHold, destroy the old, bind the new, EndHold. Bindings come from the
// fixture's heap and go back to it.
class BindingReuseTest : public AnimatorBindingTest
{
protected:
    // Plain pointers into the rig. Nothing clears them when a case destroys an object: after
    // DestroyGameObjectHierarchy(*s.b) the members b, c and fields must not be used.
    struct Scene
    {
        GameObject* root;
        GameObject* a;
        GameObject* b;
        GameObject* c;
        AnimatedFields* fields;
    };

    // Gives the paths "A", "B" and "B/C" below the root, with the animated component on B. Nodes
    // are made parent first and in sibling order, which the test of slot order relies on.
    Scene MakeScene()
    {
        Scene scene;
        scene.root = Node("Root");
        scene.a = Node("A", scene.root);
        scene.b = Node("B", scene.root);
        scene.c = Node("C", scene.b);
        scene.fields = AddTo<AnimatedFields>(*scene.b);
        return scene;
    }

    // Lists the transform targets, then the float targets, in binding order. Unbound entries stay
    // in the list as null, so two equal lists mean the same object at the same index.
    static std::vector<Object*> Targets(const AnimationSetBindings& bindings)
    {
        std::vector<Object*> targets;
        for (uint64_t i = 0; i < bindings.transformCount; ++i)
            targets.push_back(bindings.transforms[i].targetObject);
        for (uint64_t i = 0; i < bindings.floatCount; ++i)
            targets.push_back(bindings.floats[i].targetObject);
        return targets;
    }

    // Asks with both the function and this instance's address, since other BoundTargetCallbacks
    // would register the same function.
    static bool HasCallback(Object* target, BoundTargetCallbacks& callbacks)
    {
        return target->HasEvent(BoundTargetCallbacks::OnTargetEvent, &callbacks);
    }
};
}

// Every case runs once per clip set: bind, change the scene, rebind inside a hold, then bind
// afresh as the control. The kept bind must match the control in its targets, and callbacks must
// sit on those targets until the kept bindings go.
TEST_F(BindingReuseTest, AKeptWalkAndKeptCallbacksBindWhatAFreshBindBinds)
{
    struct Case
    {
        const char* name;
        std::function<void(Scene&)> change;
        // The change comes while the old bindings are gone and the new ones not yet made.
        bool duringHold;
    };
    // Cases that make nodes or components capture the fixture; the others work on the scene alone.
    const Case cases[] = {
        {"nothing", [](Scene&) {}, false},
        {"renamed bone", [](Scene& s) { s.a->SetName("D"); }, false},
        {"renamed bone during the hold", [](Scene& s) { s.a->SetName("D"); }, true},
        {"moved bone", [](Scene& s) { s.c->QueryTransform()->SetParent(s.root->QueryTransform()); }, false},
        {"sibling order", [this](Scene& s) {
             // Two siblings are now called "A", the new one in front. The kept bind must settle on
             // the same one as the fresh bind.
             GameObject* second = Node("A", s.root);
             second->QueryTransform()->SetSiblingIndex(0);
         }, false},
        {"destroyed bone", [](Scene& s) { DestroyGameObjectHierarchy(*s.b); }, false},
        {"destroyed bone during the hold", [](Scene& s) { DestroyGameObjectHierarchy(*s.b); }, true},
        {"removed component", [](Scene& s) { DestroyObjectChecked(s.fields); }, false},
        {"removed component during the hold", [](Scene& s) { DestroyObjectChecked(s.fields); }, true},
        {"component added elsewhere", [this](Scene& s) {
             // Afterwards "B" names the object that was C, which carries a component of its own,
             // and "B/C" names nothing. A kept bind that held on to the old B would still find a
             // live object, but the wrong one.
             DestroyObjectChecked(s.fields);
             (void)AddTo<AnimatedFields>(*s.c);
             s.c->SetName("B");
             s.b->SetName("E");
             s.c->QueryTransform()->SetParent(s.root->QueryTransform());
         }, false},
    };
    TestAvatar avatar({{"", -1}});
    // "D" names nothing in the unchanged rig. Renaming A to "D" therefore takes the target from
    // one binding and gives one to another in the same step.
    TestClipSet unindexed({{"A", kBindTransformPosition}, {"B", kBindTransformPosition}, {"B/C", kBindTransformRotation}, {"D", kBindTransformPosition}}, 4,
        {}, {FloatBinding("B", AnimatedFields::GetTypeStatic(), "m_Speed")});
    // A set with its own path index gives a kept bind the key of its transform targets.
    TestClipSet indexed({{"A", kBindTransformPosition}, {"B", kBindTransformPosition}, {"B/C", kBindTransformRotation}, {"D", kBindTransformPosition}}, 4,
        {}, {FloatBinding("B", AnimatedFields::GetTypeStatic(), "m_Speed")});
    // This call is the only difference between the two sets.
    indexed.IndexPaths();
    for (TestClipSet* clipSet : {&unindexed, &indexed})
    {
        for (const Case& test : cases)
        {
            const TestClipSet& set = *clipSet;
            SCOPED_TRACE(clipSet == &indexed ? "indexed set" : "set without an index");
            Scene scene = MakeScene();
            Transform& root = *scene.root->QueryTransform();
            // Walk and callbacks are new in each round, so nothing remembered of one rig reaches
            // the next.
            TransformPathWalk walk;
            BoundTargetCallbacks callbacks;
            BindingReuse reuse;
            // The reuse holds addresses only, so the walk and the callbacks have to outlive the
            // binds made through it.
            reuse.walk = &walk;
            reuse.callbacks = &callbacks;
            AnimationSetBindings* first = BindAnimationSet(set.Set(), root, avatar.Constant(), false, heap, nullptr, reuse);
            ASSERT_NE(first, nullptr) << test.name;
            // Here the first bindings still exist, so the change happens while their callbacks are
            // in use.
            if (!test.duringHold)
                test.change(scene);
            // The hold has to begin before the old bindings are destroyed. Outside a hold,
            // destroying them takes their callbacks off the targets, and nothing would be left to
            // keep.
            callbacks.BeginHold();
            DestroyAnimationSetBindings(first, heap);
            // Now no bindings exist, yet the kept callbacks still sit on the objects that are
            // renamed or destroyed.
            if (test.duringHold)
                test.change(scene);
            AnimationSetBindings* kept = BindAnimationSet(set.Set(), root, avatar.Constant(), false, heap, nullptr, reuse);
            // Ends only after the new bind, so that the new bindings can take over the held
            // callbacks first.
            callbacks.EndHold();
            // The control is made without a reuse, after the change, on the same scene.
            AnimationSetBindings* fresh = BindAnimationSet(set.Set(), root, avatar.Constant(), false, heap, nullptr);
            ASSERT_NE(kept, nullptr) << test.name;
            ASSERT_NE(fresh, nullptr) << test.name;

            const std::vector<Object*> targets = Targets(*kept);
            EXPECT_EQ(targets, Targets(*fresh)) << test.name;
            // Checked after the fresh bind, so it also shows that a bind without a reuse leaves
            // these callbacks with the kept bindings.
            EXPECT_EQ(callbacks.GetBindings(), kept) << test.name;
            for (Object* target : targets)
            {
                // Paths without an object, such as "D" in the unchanged rig, leave null entries
                // that cannot carry a callback.
                if (target != nullptr)
                {
                    EXPECT_TRUE(HasCallback(target, callbacks)) << test.name;
                }
            }
            DestroyAnimationSetBindings(fresh, heap);
            DestroyAnimationSetBindings(kept, heap);
            // The list was taken after the change, so its objects are still alive here. No hold is
            // open, so destroying the kept bindings must have removed every callback.
            for (Object* target : targets)
            {
                if (target != nullptr)
                {
                    EXPECT_FALSE(HasCallback(target, callbacks)) << test.name;
                }
            }
        }
    }
}

// Follows one pair of callbacks through two holds: the first hands them to new bindings, the
// second ends with none to take them.
TEST_F(BindingReuseTest, KeptCallbacksServeTheNewBindingsAndGoWithAHoldNoBindingsTookOver)
{
    Scene scene = MakeScene();
    Transform& root = *scene.root->QueryTransform();
    TestAvatar avatar({{"", -1}});
    TestClipSet set({{"A", kBindTransformPosition}, {"B", kBindTransformPosition}}, 2, {});
    TransformPathWalk walk;
    BoundTargetCallbacks callbacks;
    BindingReuse reuse;
    reuse.walk = &walk;
    reuse.callbacks = &callbacks;
    AnimationSetBindings* first = BindAnimationSet(set.Set(), root, avatar.Constant(), false, heap, nullptr, reuse);
    ASSERT_NE(first, nullptr);
    callbacks.BeginHold();
    DestroyAnimationSetBindings(first, heap);
    AnimationSetBindings* second = BindAnimationSet(set.Set(), root, avatar.Constant(), false, heap, nullptr, reuse);
    callbacks.EndHold();
    ASSERT_NE(second, nullptr);

    // The callback kept from the first bind reaches the second's record.
    DestroyGameObjectHierarchy(*scene.a);
    // Records stand in the order of the set's paths, so 0 is A and 1 is B. Destroying A clears its
    // own record and leaves B's alone.
    EXPECT_EQ(second->transforms[0].targetObject, nullptr);
    EXPECT_EQ(second->transforms[1].targetObject, scene.b->QueryTransform());

    // A hold that ends without new bindings removes what it kept.
    callbacks.BeginHold();
    // Inside the hold this leaves the callback on B, as the next check sees; EndHold then takes it
    // off.
    DestroyAnimationSetBindings(second, heap);
    EXPECT_TRUE(HasCallback(scene.b->QueryTransform(), callbacks));
    callbacks.EndHold();
    EXPECT_FALSE(HasCallback(scene.b->QueryTransform(), callbacks));
}

// The transforms of the walk stay the same while the skeleton node indices depend on the avatar,
// so each use has to match a collection made from nothing for that same avatar.
TEST_F(BindingReuseTest, AKeptWalkNamesTheNodesOfTheAvatarOfEachUse)
{
    Scene scene = MakeScene();
    Transform& root = *scene.root->QueryTransform();
    // B and C have skeleton nodes and A has none, so named and plain uses must differ in the items
    // of B and C.
    TestAvatar named({{"", -1}, {"B", 0}, {"B/C", 1}});
    const AvatarConstant plain;
    // Avatars without nodes in a row leave the items as they are; one with nodes names them again.
    const AvatarConstant* const uses[] = {&named.Constant(), &plain, &plain, &named.Constant(), &plain};
    TransformPathWalk walk;
    for (const AvatarConstant* avatar : uses)
    {
        // A reference rather than a copy, so it is read within this round, before the walk is used
        // again.
        const dynamic_array<TransformPathItem>& kept = WalkTransformPaths(walk, root, *avatar, true);
        dynamic_array<TransformPathItem> fresh(kMemTempAlloc);
        CollectTransformPathHashes(root, CRC32Begin(), fresh, *avatar, true);
        // Stops the test on a size mismatch, because the loop below indexes both arrays by the
        // size of the fresh one.
        ASSERT_EQ(kept.size(), fresh.size());
        for (size_t i = 0; i < fresh.size(); ++i)
        {
            EXPECT_EQ(kept[i].transform, fresh[i].transform) << i;
            EXPECT_EQ(kept[i].skeletonNodeIndex, fresh[i].skeletonNodeIndex) << (avatar == &plain ? "plain " : "named ") << i;
        }
    }
}

// A kept walk remembers where its paths sit in the set it bound last; binding other sets in turn
// through it still binds what a fresh bind binds.
TEST_F(BindingReuseTest, AKeptWalkBindsSetsInTurnAsFreshBindsDo)
{
    Scene scene = MakeScene();
    Transform& root = *scene.root->QueryTransform();
    TestAvatar avatar({{"", -1}});
    // The sets share paths at different places: "A" is at 0 here and at 3 in the second set, "B/C"
    // at 1 here and at 0 there. A place remembered from the other set would bind the wrong object.
    TestClipSet first({{"A", kBindTransformPosition}, {"B/C", kBindTransformRotation}}, 2, {});
    TestClipSet second({{"B/C", kBindTransformPosition}, {"D", kBindTransformScale}, {"B", kBindTransformPosition}, {"A", kBindTransformRotation}}, 4, {});
    first.IndexPaths();
    second.IndexPaths();
    TransformPathWalk walk;
    BindingReuse reuse;
    // No callbacks are lent, so these binds need no hold.
    reuse.walk = &walk;
    // The order covers a repeat of each set and the switch in both directions.
    for (TestClipSet* set : {&first, &first, &second, &first, &second, &second})
    {
        AnimationSetBindings* kept = BindAnimationSet(set->Set(), root, avatar.Constant(), false, heap, nullptr, reuse);
        AnimationSetBindings* fresh = BindAnimationSet(set->Set(), root, avatar.Constant(), false, heap, nullptr);
        ASSERT_NE(kept, nullptr);
        ASSERT_NE(fresh, nullptr);
        EXPECT_EQ(Targets(*kept), Targets(*fresh)) << (set == &first ? "first" : "second");
        DestroyAnimationSetBindings(fresh, heap);
        DestroyAnimationSetBindings(kept, heap);
    }
}

// The defaults a kept walk reads from its transforms' slots are the values the transforms hold
// at the rebind, whichever channel moved since the walk.
TEST_F(BindingReuseTest, AKeptWalkReadsTheDefaultsTheTransformsHoldNow)
{
    struct Case
    {
        const char* name;
        std::function<void(Scene&)> change;
    };
    const Case cases[] = {
        {"position", [](Scene& s) { s.a->QueryTransform()->SetLocalPosition(Vector3f(1.5f, -2.0f, 3.25f)); }},
        {"rotation", [](Scene& s) { s.c->QueryTransform()->SetLocalRotation(Quaternionf(0.0f, 0.6f, 0.0f, 0.8f)); }},
        {"scale", [](Scene& s) { s.b->QueryTransform()->SetLocalScale(Vector3f(2.0f, 0.5f, 4.0f)); }},
        // The walked values' block is gone: the rig moved into another tree's block, or its own
        // block grew into a new one.
        {"position, the rig moved into another tree", [this](Scene& s) {
             s.root->QueryTransform()->SetParent(Node("Holder")->QueryTransform());
             s.a->QueryTransform()->SetLocalPosition(Vector3f(-4.0f, 0.5f, 1.0f));
         }},
        {"rotation, the rig's block grew", [this](Scene& s) {
             for (int i = 0; i < 100; ++i)
                 Node("Extra", s.root);
             s.c->QueryTransform()->SetLocalRotation(Quaternionf(0.8f, 0.0f, 0.6f, 0.0f));
         }},
    };
    TestAvatar avatar({{"", -1}});
    // One binding of each kind, so the position, rotation and scale to compare are each at index 0
    // of their value array.
    TestClipSet set({{"A", kBindTransformPosition}, {"B/C", kBindTransformRotation}, {"B", kBindTransformScale}}, 3, {});
    // A rig made top down has its transforms' slots in walk order; a child made last but moved
    // first puts a slot out of that order.
    for (const bool slotsInWalkOrder : {true, false})
    {
        for (const Case& test : cases)
        {
            SCOPED_TRACE(slotsInWalkOrder ? "slots in walk order" : "a slot out of walk order");
            Scene scene = MakeScene();
            // E is made last but visited first, and no path of the set names it, so it changes the
            // slot order without changing the targets.
            if (!slotsInWalkOrder)
                Node("E", scene.root)->QueryTransform()->SetSiblingIndex(0);
            Transform& root = *scene.root->QueryTransform();
            TransformPathWalk walk;
            BindingReuse reuse;
            reuse.walk = &walk;
            // Only the walk that this bind fills is wanted, so the bindings go at once.
            DestroyAnimationSetBindings(BindAnimationSet(set.Set(), root, avatar.Constant(), false, heap, nullptr, reuse), heap);
            // Makes sure both rounds of the outer loop really reach the situation they are named
            // for.
            EXPECT_EQ(walk.slotsFollowItems, slotsInWalkOrder);
            // The change comes after the walk, so values remembered from the walk would now be out
            // of date.
            test.change(scene);
            AnimationSetBindings* kept = BindAnimationSet(set.Set(), root, avatar.Constant(), false, heap, nullptr, reuse);
            AnimationSetBindings* fresh = BindAnimationSet(set.Set(), root, avatar.Constant(), false, heap, nullptr);
            ASSERT_NE(kept, nullptr) << test.name;
            ASSERT_NE(fresh, nullptr) << test.name;
            const ValueArray& keptValues = *kept->valueSet->values;
            const ValueArray& freshValues = *fresh->valueSet->values;
            // The expected values come from the transforms themselves, so an error shared by the
            // kept and the fresh bind would still show.
            const Vector3f position = scene.a->QueryTransform()->GetLocalPosition();
            const Quaternionf rotation = scene.c->QueryTransform()->GetLocalRotation();
            const Vector3f scale = scene.b->QueryTransform()->GetLocalScale();
            for (const ValueArray* values : {&keptValues, &freshValues})
            {
                const float3 p = values->m_PositionValues.Get()[0];
                const float4 q = values->m_QuaternionValues.Get()[0];
                const float3 s = values->m_ScaleValues.Get()[0];
                EXPECT_EQ(Vector3f(p.x, p.y, p.z), position) << test.name;
                EXPECT_EQ(Quaternionf(q.x, q.y, q.z, q.w), rotation) << test.name;
                EXPECT_EQ(Vector3f(s.x, s.y, s.z), scale) << test.name;
            }
            DestroyAnimationSetBindings(fresh, heap);
            DestroyAnimationSetBindings(kept, heap);
        }
    }
}
