// Binding an Animator's clip set to its hierarchy (full and optimised), dropping constant
// transform bindings, and the per-frame writes of the bound values.
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include "Modules/Animation/Bindings/AnimationSetBindings.h"
#include "Modules/Animation/Bindings/AvatarTransformBindings.h"
#include "Modules/Animation/Bindings/CurveTarget.h"
#include "Modules/Animation/Bindings/Internal/SetBindingSupport.h"
#include "Modules/Animation/Bindings/PropertyBindingCache.h"
#include "Modules/Animation/Tests/AnimatorBindingFixture.h"
#include "Runtime/Animation/AnimatedPropertyHandler.h"
#include "Runtime/Animation/AvatarConstant.h"
#include "Runtime/Animation/ValueArray.h"
#include "Runtime/Math/Rotation.h"
#include "Runtime/Objects/EngineMessages.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Objects/Transform/TransformChangeDispatch.h"
#include "Runtime/Objects/Transform/TransformHierarchy.h"
#include "Runtime/Testing/LogCapture.h"

using namespace bindingtest;

namespace
{
const uint32_t kPos = kBindTransformPosition;
const uint32_t kRot = kBindTransformRotation;
const uint32_t kScale = kBindTransformScale;
// An Euler binding takes three curve values, angles in degrees, where kRot takes the four of a
// quaternion.
const uint32_t kEuler = kBindTransformEuler;

// Shorthands shared by the tests below. The reference from Values points into the bindings' own
// value set, so it must not be used after DestroyAnimationSetBindings.
class SetBindingTest : public AnimatorBindingTest
{
protected:
    Transform& T(GameObject* go) { return *go->QueryTransform(); }
    ValueArray& Values(AnimationSetBindings& bindings) { return *bindings.valueSet->values; }
    // Each node is a path with the index of its parent, and -1 marks the root. "Prop/Tip" names 3,
    // the index of "Prop", so parents stand before their children.
    const std::vector<RigNode> rig = {{"", -1}, {"Hips", 0}, {"Hips/Spine", 1}, {"Prop", 0}, {"Prop/Tip", 3}};
};

// The object that transform entry i was bound to, or null when its path found none or the target
// has since been destroyed.
Object* TargetOf(const AnimationSetBindings& bindings, size_t i) { return bindings.transforms[i].targetObject; }
}

namespace bindingtest
{
// Keeps the flags of every "OnTransformChanged" its game object receives.
class ChangeListener : public Component
{
    DECLARE_OBJECT_CLASS_WITHOUT_TRANSFER(ChangeListener, Component)
public:
    using Super::Super;
    std::vector<int32_t> received;
};

namespace
{
// The cast relies on the registration below, which ties this callback to ChangeListener's type.
// The flags arrive as the message's integer.
void RecordChange(Object* receiver, int32_t, MessageData& data)
{
    static_cast<ChangeListener*>(receiver)->received.push_back(data.intValue);
}

// Runs as the class's initialize callback. The parameter type given here has to be the integer
// one, because RecordChange reads intValue.
void InitializeChangeListener()
{
    GetMessageHandler().RegisterMessageCallback(ChangeListener::GetTypeStatic(), kOnTransformChanged, &RecordChange, GetIntMessageParameterType());
}
}

IMPLEMENT_OBJECT_CLASS(ChangeListener, {.persistentTypeID = kFirstTestPersistentTypeID + 15602, .callbacks = {.initialize = InitializeChangeListener}})
}

// The scene holds B's position and C's rotation as the clip set's constants give them, and each
// case shifts one or both. Constants are dropped from the end of the list, so a differing one
// keeps everything before it.
TEST_F(SetBindingTest, ConstantBindingsAreDroppedOnlyWhileTheSceneHoldsTheirValues)
{
    GameObject* root = Node("Root");
    Node("A", root);
    GameObject* b = Node("B", root);
    GameObject* c = Node("C", root);
    T(b).SetLocalPosition(Vector3f(1, 2, 3));
    // EulerToQuaternion takes radians, so the 30 degrees are divided by 57.295776, giving about
    // 0.524. The clip's constant stays in degrees.
    T(c).SetLocalRotation(EulerToQuaternion(Vector3f(0.0f, 30.0f / 57.295776f, 0.0f), kOrderDefault));
    TestAvatar avatar({{"", -1}});

    struct Case
    {
        // `allowed` is the bind's permission to drop constants. The offsets are added to B's x and
        // to C's y angle, `kept` is the number of transform entries left, and `flag` is the
        // expected constantOptimization.
        bool allowed;
        float bOffset;
        float cOffset;
        uint64_t kept;
        bool flag;
    };
    const Case cases[] = {
        {true, 0.0f, 0.0f, 1, true},
        {true, 0.000001f, 0.0f, 1, true},  // within the tolerance
        {true, 0.5f, 0.0f, 2, false},      // B differs: kept up to B
        {true, 0.0f, 1.0f, 3, false},      // C's Euler angles (degrees) differ
        {true, 0.5f, 1.0f, 3, false},
        {false, 0.0f, 0.0f, 3, false},
    };
    for (const Case& test : cases)
    {
        // The 1 says that only the first binding, A, is animated. The values then belong to the
        // constants in order: three for B's position and three for C's angles.
        TestClipSet set({{"A", kPos}, {"B", kPos}, {"C", kEuler}}, 1, {1.0f + test.bOffset, 2, 3, 0, 30.0f + test.cOffset, 0});
        AnimationSetBindings* bindings = BindAnimationSet(set.Set(), T(root), avatar.Constant(), test.allowed, heap, nullptr);
        ASSERT_NE(bindings, nullptr);
        EXPECT_EQ(bindings->transformCount, test.kept) << test.bOffset << " " << test.cOffset;
        // The flag does not mean that something was dropped. With B off by 0.5, C is still dropped
        // (two of three are kept), yet the flag is false; it is true here only when both constants
        // match.
        EXPECT_EQ(bindings->constantOptimization, test.flag) << test.bOffset << " " << test.cOffset;
        // Transforms are the last value descriptions: the dropped ones leave the value set.
        EXPECT_EQ(bindings->valueSet->valueConstant->m_Count, uint32_t(test.kept));
        // A and B each hold a position, while C adds a rotation. The count is therefore 2 once B
        // is kept and stays 2 when C is kept as well.
        EXPECT_EQ(Values(*bindings).m_PositionCount, test.kept >= 2 ? 2u : 1u);
        DestroyAnimationSetBindings(bindings, heap);
    }
}

// Binds six animated entries, some on the root, some on a child and one on a path that does not
// exist, then writes the values in the two separate steps for children and root.
TEST_F(SetBindingTest, TransformEntriesFindTheirTargetsTheRootSlotsAndTheChangeMask)
{
    GameObject* root = Node("Root");
    GameObject* a = Node("A", root);
    // A later transform of the same path is not taken: the first walked one is.
    (void)Node("A", root);
    TestAvatar avatar({{"", -1}});
    TestClipSet set({{"", kPos}, {"Missing", kPos}, {"", kRot}, {"A", kRot}, {"A", kScale}, {"", kScale}}, 6, {});
    AnimationSetBindings* bindings = BindAnimationSet(set.Set(), T(root), avatar.Constant(), false, heap, nullptr);
    ASSERT_NE(bindings, nullptr);
    ASSERT_EQ(bindings->transformCount, 6u);
    const Object* targets[] = {&T(root), nullptr, &T(root), &T(a), &T(a), &T(root)};
    for (size_t i = 0; i < 6; ++i)
        EXPECT_EQ(TargetOf(*bindings, i), targets[i]) << i;
    EXPECT_EQ(bindings->rootPositionSlot, 0);
    EXPECT_EQ(bindings->rootRotationSlot, 0);
    // Slots count within one kind of value, in entry order. A's scale comes first and takes scale
    // slot 0, so the root's scale gets 1, although it is entry 5 of the whole list.
    EXPECT_EQ(bindings->rootScaleSlot, 1);
    // The bound scales raise the mask from 3, the value that position and rotation give in the
    // cases below, to 11.
    EXPECT_EQ(bindings->changeMask, 11);

    // The entry without a target is skipped; the root is written only by the root write.
    ValueArray& values = Values(*bindings);
    values.m_PositionValues[0] = float3(1, 1, 1);
    // This slot belongs to the missing path. An unbound entry keeps its place among the values, so
    // the entries after it do not shift.
    values.m_PositionValues[1] = float3(5, 5, 5);
    values.m_QuaternionValues[1] = float4(0, 0, 1, 0);
    values.m_ScaleValues[0] = float3(3, 3, 3);
    values.m_ScaleValues[1] = float3(2, 2, 2);
    // Writes A from rotation slot 1 and scale slot 0. The root's position is already in the values
    // as (1, 1, 1), so finding it still at zero shows that this step passes the root over.
    ApplyTransformValues(*bindings, values, T(root), 0);
    EXPECT_EQ(T(a).GetLocalRotation(), Quaternionf(0, 0, 1, 0));
    EXPECT_EQ(T(a).GetLocalScale(), Vector3f(3, 3, 3));
    EXPECT_EQ(T(root).GetLocalPosition(), Vector3f(0, 0, 0));
    ApplyRootTransformValues(*bindings, values, T(root), false, false);
    EXPECT_EQ(T(root).GetLocalPosition(), Vector3f(1, 1, 1));
    EXPECT_EQ(T(root).GetLocalScale(), Vector3f(2, 2, 2));
    DestroyAnimationSetBindings(bindings, heap);

    struct MaskCase
    {
        std::vector<TransformBindingDef> transforms;
        int32_t mask;
    };
    const MaskCase masks[] = {
        {{{"A", kPos}, {"A", kRot}}, 3},
        {{{"Missing", kScale}, {"A", kPos}}, 3},  // an unbound scale does not count
        {{{"Missing", kPos}}, 0},
    };
    for (const MaskCase& test : masks)
    {
        // Every entry counts as animated here, so the mask depends on which targets were found and
        // not on dropped constants.
        TestClipSet maskSet(test.transforms, int32_t(test.transforms.size()), {});
        AnimationSetBindings* masked = BindAnimationSet(maskSet.Set(), T(root), avatar.Constant(), false, heap, nullptr);
        ASSERT_NE(masked, nullptr);
        EXPECT_EQ(masked->changeMask, test.mask);
        DestroyAnimationSetBindings(masked, heap);
    }
}

// The same clip set is bound twice, once with Hips listed as a human bone and once with no human
// bones. Only the Hips entry may change: Prop and the root position are bound either way.
TEST_F(SetBindingTest, HumanBonesOfAHumanAvatarAreLeftToTheHumanPose)
{
    GameObject* root = Node("Root");
    GameObject* hips = Node("Hips", root);
    GameObject* prop = Node("Prop", root);
    TestClipSet set({{"Hips", kRot}, {"Prop", kRot}, {"", kPos}}, 3, {});
    struct Case
    {
        bool human;
        const Object* hipsTarget;
    };
    for (const Case& test : {Case{true, nullptr}, Case{false, &T(hips)}})
    {
        TestAvatar avatar(rig, test.human ? std::vector<const char*>{"Hips"} : std::vector<const char*>{});
        AnimationSetBindings* bindings = BindAnimationSet(set.Set(), T(root), avatar.Constant(), false, heap, nullptr);
        ASSERT_NE(bindings, nullptr);
        EXPECT_EQ(TargetOf(*bindings, 0), test.hipsTarget);
        EXPECT_EQ(TargetOf(*bindings, 1), &T(prop));
        EXPECT_EQ(TargetOf(*bindings, 2), &T(root));
        const SkeletonValueSlots* slots = bindings->valueSet->skeletonSlots;
        ASSERT_NE(slots, nullptr);
        // The slot table is indexed by skeleton node, and -1 means the node takes no value of that
        // kind. Prop's rotation keeps slot 1 even when Hips is left out, because the Hips value
        // still occupies slot 0.
        EXPECT_EQ(slots[avatar.Node("Hips")].rotation, test.human ? -1 : 0);
        EXPECT_EQ(slots[avatar.Node("Prop")].rotation, 1);
        EXPECT_EQ(slots[avatar.Node("")].position, 0);
        DestroyAnimationSetBindings(bindings, heap);
    }
}

// Works on a bare record without a scene. A slot of -1 is absent and 0 is a valid slot, so a test
// for non-zero would be wrong. With scaleOnly set, position and rotation no longer count: {0, 0,
// -1} gives false and {0, 0, 2} gives true.
TEST(AnimationSetBindingRecord, RootTransformValuesByTheSlotsPresent)
{
    struct Case
    {
        int32_t position, rotation, scale;
        bool scaleOnly;
        bool expected;
    };
    const Case cases[] = {
        {-1, -1, 0, false, true},
        {-1, -1, -1, false, false},
        {0, -1, -1, false, true},
        {-1, 0, -1, false, true},
        {0, 0, -1, true, false},
        {0, 0, 2, true, true},
    };
    for (const Case& test : cases)
    {
        AnimationSetBindings bindings;
        bindings.rootPositionSlot = test.position;
        bindings.rootRotationSlot = test.rotation;
        bindings.rootScaleSlot = test.scale;
        EXPECT_EQ(HasRootTransformValues(bindings, test.scaleOnly), test.expected)
            << test.position << " " << test.rotation << " " << test.scale << " " << test.scaleOnly;
    }
}

// Writes the root twice from the same values: first with both flags set, then with both clear.
// Each write is observed in two ways, by a change system's bit on the transform and by the flags
// of the message sent to the game object.
TEST_F(SetBindingTest, RootWritesMarkAnimationChangesOnlyWhenAskedAndCanSkipPositionAndRotation)
{
    GameObject* root = Node("Root");
    ChangeListener* listener = AddTo<ChangeListener>(*root);
    TestAvatar avatar({{"", -1}});
    TestClipSet set({{"", kPos}, {"", kRot}, {"", kScale}}, 3, {});
    AnimationSetBindings* bindings = BindAnimationSet(set.Set(), T(root), avatar.Constant(), false, heap, nullptr);
    ASSERT_NE(bindings, nullptr);
    TransformChangeDispatch& dispatch = TransformChangeDispatch::Get();
    int32_t system = dispatch.RegisterSystem(kTransformAnimationWriteChange);
    ASSERT_GE(system, 0);
    // The system has to be registered and this transform marked as interesting to it before the
    // first write, or there would be no bit to look at.
    T(root).SetChangeSystemInterested(system, true);
    const TransformAccess access = T(root).GetTransformAccess();
    // The system's index is also its bit position in the transform's changedBits entry.
    const uint64_t bit = uint64_t(1) << system;

    ValueArray& values = Values(*bindings);
    values.m_PositionValues[0] = float3(1, 2, 3);
    values.m_QuaternionValues[0] = float4(0, 1, 0, 0);
    values.m_ScaleValues[0] = float3(2, 2, 2);
    // Position and rotation stay as they were in the scene although the values differ, and the
    // scale is still written.
    ApplyRootTransformValues(*bindings, values, T(root), true, true);
    EXPECT_EQ(T(root).GetLocalPosition(), Vector3f(0, 0, 0));
    EXPECT_EQ(T(root).GetLocalRotation(), Quaternionf(0, 0, 0, 1));
    EXPECT_EQ(T(root).GetLocalScale(), Vector3f(2, 2, 2));
    EXPECT_NE(access.hierarchy->changedBits[access.index] & bit, 0u) << "an animation write with notify";
    ASSERT_FALSE(listener->received.empty());
    EXPECT_EQ(listener->received.back() & int32_t(kTransformAnimationWriteChange), int32_t(kTransformAnimationWriteChange));

    // Clears the mark left by the first write; otherwise the check after the second write would
    // see the old bit.
    dispatch.SetChangedBits(access, bit, false);
    ApplyRootTransformValues(*bindings, values, T(root), false, false);
    EXPECT_EQ(T(root).GetLocalPosition(), Vector3f(1, 2, 3));
    EXPECT_EQ(access.hierarchy->changedBits[access.index] & bit, 0u) << "no animation mark without notify";
    ASSERT_FALSE(listener->received.empty());
    // This also proves that the second write sent a message. Had it sent none, back() would still
    // be the first write's message, which carries the flag.
    EXPECT_EQ(listener->received.back() & int32_t(kTransformAnimationWriteChange), 0);
    // The dispatch is shared beyond this test, so the system registered here has to be given back.
    dispatch.UnregisterSystem(system);
    DestroyAnimationSetBindings(bindings, heap);
}

// The five curves put three entries in a row on A's component, one on B's and one on a missing
// path. Neighbouring entries with the same target form a run, and a component hears of its changes
// once at the end of that run.
TEST_F(SetBindingTest, FloatWritesTellEachChangedComponentOncePerRun)
{
    GameObject* root = Node("Root");
    GameObject* a = Node("A", root);
    GameObject* b = Node("B", root);
    AnimatedFields* first = AddTo<AnimatedFields>(*a);
    AnimatedFields* second = AddTo<AnimatedFields>(*b);
    first->m_Speed = 7.0f;
    const RTTI* type = AnimatedFields::GetTypeStatic();
    TestClipSet set({}, 0, {},
        {FloatBinding("A", type, "m_Speed"), FloatBinding("A", type, "m_On"), FloatBinding("A", type, "m_Offset.y"),
            FloatBinding("B", type, "m_Speed"), FloatBinding("Missing", type, "m_Speed")});
    TestAvatar avatar({{"", -1}});
    AnimationSetBindings* bindings = BindAnimationSet(set.Set(), T(root), avatar.Constant(), false, heap, nullptr);
    ASSERT_NE(bindings, nullptr);
    ValueArray& values = Values(*bindings);
    // The curve on the missing path still has a value, so value and binding indices stay equal:
    // index 4 exists in both, with a null target.
    ASSERT_EQ(values.m_FloatCount, 5u);
    EXPECT_EQ(values.m_FloatValues[0], 7.0f) << "defaults are read from the scene";
    EXPECT_EQ(bindings->floats[4].targetObject, nullptr);

    // Counts are compared as differences, because the components may have been awakened before the
    // write under test.
    const int32_t firstBefore = first->awakeCount;
    const int32_t secondBefore = second->awakeCount;
    values.m_FloatValues[0] = 1.0f;
    // A bool field is driven through a float value too; 1 sets m_On to true.
    values.m_FloatValues[1] = 1.0f;
    values.m_FloatValues[2] = 2.0f;
    values.m_FloatValues[3] = 3.0f;
    ApplyFloatBindings(*bindings, values);
    EXPECT_EQ(first->m_Speed, 1.0f);
    EXPECT_TRUE(first->m_On);
    EXPECT_EQ(first->m_Offset.y, 2.0f);
    EXPECT_EQ(second->m_Speed, 3.0f);
    // Speed, flag and offset all changed on this component, yet it is told once and not three
    // times.
    EXPECT_EQ(first->awakeCount - firstBefore, 1);
    EXPECT_EQ(second->awakeCount - secondBefore, 1);
    EXPECT_EQ(first->lastAwakeMode, 16);

    // The same values are applied again. Each one equals what the field already holds, so neither
    // a write nor a notification is due.
    ApplyFloatBindings(*bindings, values);
    EXPECT_EQ(first->awakeCount - firstBefore, 1) << "writes that change nothing tell nobody";
    DestroyAnimationSetBindings(bindings, heap);
}

namespace
{
// Serves one object-reference property, "m_Target", and keeps the ids written to it.
class ReferenceHandler : public AnimatedPropertyHandler
{
public:
    float GetFloatValue(const ResolvedCurve&) override { return 0.0f; }
    void SetFloatValue(const ResolvedCurve&, float) override {}
    // Records the id and the target instead of changing the component, so the test can see exactly
    // what came through the binding.
    void SetObjectReferenceValue(const ResolvedCurve& curve, InstanceID value) override
    {
        written = value;
        writtenTo = curve.target;
    }
    InstanceID GetObjectReferenceValue(const ResolvedCurve&) override { return current; }
    // Accepts a path only when the curve is an object reference and the name is "m_Target". A
    // float curve of the same name is refused, which leaves the float accessors above as mere
    // stubs.
    bool ParseAttribute(const char* path, bool objectReference, PropertyCurveBinding& binding) override
    {
        binding.attribute = 1;
        binding.isObjectReferenceCurve = objectReference;
        return objectReference && std::string(path) == "m_Target";
    }
    const RTTI* ResolveAttribute(const PropertyCurveBinding&, uint32_t& resolved) override
    {
        resolved = 1;
        return Object::GetTypeStatic();
    }

    InstanceID current = kInstanceIDNone;
    InstanceID written = kInstanceIDNone;
    Object* writtenTo = nullptr;
};
}

// An object reference travels as an instance id in the integer values. The handler stands between
// the binding and the component: its current id becomes the default value, and the applied id ends
// up in `written`.
TEST_F(SetBindingTest, ObjectReferenceCurvesWriteInstanceIdsThroughTheirBinding)
{
    const int32_t kSlot = 21;
    ReferenceHandler handler;
    handler.current = 55;
    // Registered before the clip set is bound, since the bind needs the handler to resolve
    // "m_Target".
    GetPropertyBindingCache()->RegisterCustomBinding(*AnimatedFields::GetTypeStatic(), kSlot, &handler);
    GameObject* root = Node("Root");
    GameObject* a = Node("A", root);
    GameObject* referenced = Node("Referenced");
    AnimatedFields* fields = AddTo<AnimatedFields>(*a);
    TestClipSet set({}, 0, {}, {}, {FloatBinding("A", AnimatedFields::GetTypeStatic(), "m_Target", true)});
    TestAvatar avatar({{"", -1}});
    AnimationSetBindings* bindings = BindAnimationSet(set.Set(), T(root), avatar.Constant(), false, heap, nullptr);
    ASSERT_NE(bindings, nullptr);
    ASSERT_EQ(bindings->intCount, 1u);
    EXPECT_EQ(bindings->ints[0].targetObject, fields);
    ValueArray& values = Values(*bindings);
    // The 55 is passed along as a plain id; no object with that id is created here.
    EXPECT_EQ(values.m_IntValues[0], 55) << "the current reference is the default";
    values.m_IntValues[0] = referenced->GetInstanceID();
    ApplyIntBindings(*bindings, values);
    EXPECT_EQ(handler.written, referenced->GetInstanceID());
    EXPECT_EQ(handler.writtenTo, fields);
    DestroyAnimationSetBindings(bindings, heap);
    // The handler lives on this test's stack while the cache goes on, so the registration must end
    // before the function returns.
    GetPropertyBindingCache()->UnregisterCustomBinding(kSlot);
}

// Destroys one bound component alone and one bound transform along with its game object, while the
// root stays alive. That covers targets that vanish before the bindings and a target that outlives
// them.
TEST_F(SetBindingTest, DestroyedTargetsLeaveTheWritesAndNoCallbackOutlivesTheBindings)
{
    GameObject* root = Node("Root");
    GameObject* a = Node("A", root);
    GameObject* b = Node("B", root);
    AnimatedFields* fields = AddTo<AnimatedFields>(*a);
    TestClipSet set({{"", kPos}, {"B", kPos}}, 2, {}, {FloatBinding("A", AnimatedFields::GetTypeStatic(), "m_Speed")});
    TestAvatar avatar({{"", -1}});
    AnimationSetBindings* bindings = BindAnimationSet(set.Set(), T(root), avatar.Constant(), false, heap, nullptr);
    ASSERT_NE(bindings, nullptr);
    // Kept as a key for the event lookups at the end. The bindings are gone by then, so the
    // address must not be read through.
    const void* user = bindings;
    for (Object* target : std::initializer_list<Object*>{&T(root), &T(b), fields})
        EXPECT_TRUE(target->HasEvent(setbinding::OnBoundTargetEvent, bindings));

    // Destroying a target reaches the bindings through the registered event, which clears the
    // matching entry. The root's entry has to stay untouched.
    DestroyObjectChecked(fields);
    DestroyGameObjectHierarchy(*b);
    EXPECT_EQ(bindings->floats[0].targetObject, nullptr);
    EXPECT_EQ(bindings->floats[0].kind, kCurveTargetUnbound);
    EXPECT_EQ(TargetOf(*bindings, 1), nullptr);
    EXPECT_EQ(TargetOf(*bindings, 0), &T(root));
    ValueArray& values = Values(*bindings);
    // Values are set for the two cleared entries, and both write steps then have to pass over them
    // without touching the destroyed objects.
    values.m_FloatValues[0] = 4.0f;
    values.m_PositionValues[1] = float3(9, 9, 9);
    ApplyFloatBindings(*bindings, values);
    ApplyTransformValues(*bindings, values, T(root), 0);

    DestroyAnimationSetBindings(bindings, heap);
    // The root is the target that survived, so its event must be removed by destroying the
    // bindings; left in place, it would later call back with a freed pointer.
    EXPECT_FALSE(T(root).HasEvent(setbinding::OnBoundTargetEvent, const_cast<void*>(user)));
    EXPECT_FALSE(T(a).HasEvent(setbinding::OnBoundTargetEvent, const_cast<void*>(user)));
}

namespace
{
// Gives the first `allowed` blocks, filled with a pattern no record starts from, and refuses the rest.
class RunningOutAllocator final : public AnimationAllocator
{
public:
    // Keeps a reference to the inner allocator, which therefore has to outlive this one.
    RunningOutAllocator(AnimationAllocator& inner, int allowed) : m_Inner(inner), m_Allowed(allowed) {}
    void* Allocate(size_t size, size_t alignment) override
    {
        // With `allowed` at 2, the first and second calls succeed and the third is refused. The
        // count keeps falling below zero, so later calls are refused as well.
        if (m_Allowed-- <= 0)
            return nullptr;
        void* block = m_Inner.Allocate(size, alignment);
        // Fresh memory that happens to be zero would hide a field read before it was set. With
        // this pattern such a pointer is not null, and cleaning up a half-made record would follow
        // it.
        if (block != nullptr)
            memset(block, 0xA5, size);
        return block;
    }
    void Deallocate(void* block) override { m_Inner.Deallocate(block); }

private:
    AnimationAllocator& m_Inner;
    int m_Allowed;
};
}

// Allows one more block on each pass, so every allocation of the bind in turn becomes the first to
// fail. The passes end with the first bind that succeeds, and 15 blocks is the most it is given.
TEST_F(SetBindingTest, RunningOutOfMemoryPartWayFailsWithOneErrorAfterAnyBlock)
{
    GameObject* root = Node("Root");
    Node("A", root);
    TestClipSet set({{"", kPos}, {"A", kRot}}, 2, {}, {});
    TestAvatar avatar({{"", -1}});
    bool bound = false;
    for (int allowed = 0; allowed < 16 && !bound; ++allowed)
    {
        RunningOutAllocator memory(heap, allowed);
        LogCapture log;
        AnimationSetBindings* bindings = BindAnimationSet(set.Set(), T(root), avatar.Constant(), false, memory, nullptr);
        if (bindings != nullptr)
        {
            bound = true;
            EXPECT_EQ(TargetOf(*bindings, 1), &T(root).GetChild(0));
            // Freed through the allocator that made it, which hands the blocks on to the fixture's
            // heap. Freed blocks do not raise the allowance.
            DestroyAnimationSetBindings(bindings, memory);
            continue;
        }
        // Freeing what was made reads no target that the bind had not made yet.
        EXPECT_EQ(log.Count("Out of memory binding the animations of 'Root'"), 1u) << allowed;
    }
    // Without this, a bind that failed on all sixteen passes would satisfy the error check each
    // time and the test would pass.
    EXPECT_TRUE(bound);
}

// In the scene all three transforms hang directly under the root, while the rig places Spine below
// Hips and Tip below Prop. The expected flags follow the rig's parents, not the scene's.
TEST_F(SetBindingTest, OptimisedScaleFlagsReachExposedTransformsBelowAScaleButStopAtHumanBones)
{
    GameObject* root = Node("Root");
    Node("Hips", root);
    Node("Spine", root);
    Node("Tip", root);
    TestAvatar avatar(rig, {"Hips"});
    AvatarTransformBindings* exposed = BindExposedTransforms(T(root), avatar.Constant(), heap);
    ASSERT_NE(exposed, nullptr);
    // The rig's Prop has no transform in the scene, so three nodes are exposed. Prop still matters
    // as the link by which the root's scale reaches Tip.
    ASSERT_EQ(exposed->exposedCount, 3u);

    struct Case
    {
        std::vector<TransformBindingDef> transforms;
        uint8_t flags[3];  // Hips, Spine, Tip
    };
    // In the first case the scale on the root passes through Prop to Tip, while Hips, being human,
    // stops it and so keeps it from Spine. In the third, Spine has its own scale and is flagged
    // although its parent is human.
    const Case cases[] = {
        {{{"", kScale}}, {0, 0, 1}},           // from the root down, not through Hips
        {{{"Hips", kScale}}, {0, 0, 0}},       // a human bone's own scale is the human pose's
        {{{"Hips/Spine", kScale}}, {0, 1, 0}},
        {{{"Prop", kPos}}, {0, 0, 0}},
    };
    for (const Case& test : cases)
    {
        TestClipSet set(test.transforms, int32_t(test.transforms.size()), {});
        AnimationSetBindings* bindings = BindAnimationSetOptimized(set.Set(), T(root), avatar.Constant(), *exposed, false, heap);
        ASSERT_NE(bindings, nullptr);
        // The optimised bind makes no transform entries and no root slots, even for a curve on the
        // root path. What the exposed transforms need is carried by the flags.
        EXPECT_EQ(bindings->transformCount, 0u);
        EXPECT_EQ(bindings->rootPositionSlot, -1);
        ASSERT_EQ(bindings->exposedCount, 3u);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(bindings->exposedScaleFlags[i], test.flags[i]) << test.transforms[0].path << " " << i;
        DestroyAnimationSetBindings(bindings, heap);
    }
    // One set of exposed transforms serves all the cases, so it is freed once, after the loop.
    DestroyAvatarTransformBindings(exposed, heap);
}

// "Hips" is a node of the rig and binds to the transform of that name. "Nowhere" is not in the
// rig, and neither are Extra and Other, so its curve goes to Extra, the earlier of the two.
TEST_F(SetBindingTest, OptimisedCurvesBindByNameAndPathsOffTheSkeletonGoToTheFirstUnnamedTransform)
{
    GameObject* root = Node("Root");
    GameObject* hips = Node("Hips", root);
    GameObject* extra = Node("Extra", root);
    GameObject* other = Node("Other", root);
    AnimatedFields* onHips = AddTo<AnimatedFields>(*hips);
    AnimatedFields* onExtra = AddTo<AnimatedFields>(*extra);
    // Other carries the same component, so it would be an equally possible target; what decides
    // for Extra is its place in the order.
    AddTo<AnimatedFields>(*other);
    const RTTI* type = AnimatedFields::GetTypeStatic();
    TestClipSet set({}, 0, {}, {FloatBinding("Hips", type, "m_Speed"), FloatBinding("Nowhere", type, "m_Speed")});
    TestAvatar avatar(rig);
    AvatarTransformBindings* exposed = BindExposedTransforms(T(root), avatar.Constant(), heap);
    AnimationSetBindings* bindings = BindAnimationSetOptimized(set.Set(), T(root), avatar.Constant(), *exposed, false, heap);
    ASSERT_NE(bindings, nullptr);
    EXPECT_EQ(bindings->floats[0].targetObject, onHips);
    EXPECT_EQ(bindings->floats[1].targetObject, onExtra);
    DestroyAnimationSetBindings(bindings, heap);
    DestroyAvatarTransformBindings(exposed, heap);
}

// The scene has a root and no children, so the defaults checked here can come only from the
// avatar's pose. The same clip set is bound with and without permission to drop constants.
TEST_F(SetBindingTest, OptimisedDefaultsComeFromTheAvatarPoseAndConstantsDropAgainstIt)
{
    GameObject* root = Node("Root");
    TestAvatar avatar(rig);
    // The pose is changed before anything is bound, because the binds read their defaults from it
    // and compare constants against it.
    avatar.Pose().m_X[avatar.Node("Hips")].t = float3(1, 2, 3);
    avatar.Pose().m_X[avatar.Node("Prop")].q = float4(0, 1, 0, 0);
    avatar.Pose().m_X[avatar.Node("Prop")].s = float3(4, 4, 4);
    AvatarTransformBindings* exposed = BindExposedTransforms(T(root), avatar.Constant(), heap);
    ASSERT_NE(exposed, nullptr);
    // Prop's rotation and scale are constant and equal to the avatar pose.
    TestClipSet set({{"Hips", kPos}, {"Prop", kRot}, {"Prop", kScale}}, 1, {0, 1, 0, 0, 4, 4, 4});

    // Without permission to drop, all three curves keep their values, and each is first in its
    // kind. The pose values are therefore found at index 0 of positions, rotations and scales.
    AnimationSetBindings* all = BindAnimationSetOptimized(set.Set(), T(root), avatar.Constant(), *exposed, false, heap);
    ASSERT_NE(all, nullptr);
    EXPECT_FALSE(all->constantOptimization);
    EXPECT_EQ(Values(*all).m_PositionValues[0], float3(1, 2, 3));
    EXPECT_EQ(Values(*all).m_QuaternionValues[0], float4(0, 1, 0, 0));
    EXPECT_EQ(Values(*all).m_ScaleValues[0], float3(4, 4, 4));

    // The set marks one curve as animated, Hips' position. The remaining seven values are Prop's
    // rotation (0, 1, 0, 0) and scale (4, 4, 4), both equal to the pose, so both are dropped.
    AnimationSetBindings* dropped = BindAnimationSetOptimized(set.Set(), T(root), avatar.Constant(), *exposed, true, heap);
    ASSERT_NE(dropped, nullptr);
    EXPECT_TRUE(dropped->constantOptimization);
    // Dropped curves show as -1 in the bindings' own slot table, and the animated Hips position
    // keeps its slot.
    const SkeletonValueSlots& prop = dropped->valueSet->skeletonSlots[avatar.Node("Prop")];
    EXPECT_EQ(prop.rotation, -1);
    EXPECT_EQ(prop.scale, -1);
    EXPECT_EQ(dropped->valueSet->skeletonSlots[avatar.Node("Hips")].position, 0);

    // The full slot table covers the dropped bindings too.
    SkeletonValueSlots* slots = CreateSkeletonValueSlots(avatar.Constant(), set.Set(), heap);
    ASSERT_NE(slots, nullptr);
    EXPECT_EQ(slots[avatar.Node("Hips")].position, 0);
    EXPECT_EQ(slots[avatar.Node("Prop")].rotation, 0);
    EXPECT_EQ(slots[avatar.Node("Prop")].scale, 0);
    // No curve of the set addresses the root, so its slot is absent in the full table too. Absence
    // here comes from the clip set, not from dropping.
    EXPECT_EQ(slots[avatar.Node("")].position, -1);
    // The table from CreateSkeletonValueSlots belongs to the caller, who returns it to the
    // allocator passed in; destroying the bindings does not cover it.
    heap.Deallocate(slots);

    DestroyAnimationSetBindings(all, heap);
    DestroyAnimationSetBindings(dropped, heap);
    DestroyAvatarTransformBindings(exposed, heap);
}
