// The shared value layout of an Animator's clips: binding identity across clips, constant
// transform channels, sort order, per-clip slot tables and the refusal of clips too large for them.
#include <gtest/gtest.h>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>
#include "Modules/Animation/Bindings/AnimatorClipSet.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationNameIdTable.h"
#include "Runtime/Animation/ClipMuscleConstant.h"
#include "Runtime/Animation/ClipValues.h"
#include "Runtime/Core/Hash/CRC32.h"
#include "Runtime/Objects/SerializeToMemory.h"
#include "Runtime/Testing/Animation/ClipStreamPacker.h"
#include "Runtime/Testing/Graphics/GraphicsTestSupport.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/Objects/TestManagers.h"

namespace
{
uint32_t Crc(const char* text) { return ComputeCRC32(text, std::strlen(text)); }

// The attribute is the channel number itself, while a float binding stores the hash of its
// attribute name.
GenericBinding TransformBinding(const char* path, uint32_t channel, uint8_t customType = 0)
{
    GenericBinding b;
    b.path = Crc(path);
    b.attribute = channel;
    b.typeID = 4;
    b.customType = customType;
    return b;
}

GenericBinding FloatBinding(const char* path, const char* attribute, int32_t typeID = 114, uint8_t customType = 0)
{
    GenericBinding b;
    b.path = Crc(path);
    b.attribute = Crc(attribute);
    b.typeID = typeID;
    b.customType = customType;
    return b;
}

// Each test makes clips, builds a set over them and reads its tables. The fixture owns both, and
// holds one set at a time.
class AnimatorClipSetTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Renderer test classes are linked in: their class set-up needs the renderer scene.
        rendertest::EnsureRendererEnvironment();
        testmanagers::EnsureManagerContext();
    }
    // The set goes before the clips, because its records point at the compiled data inside them.
    void TearDown() override
    {
        DestroyAnimatorClipSet(set, allocator);
        for (AnimationClip* clip : clips)
            DestroySingleObject(clip);
    }
    // A compiled clip: `animated` dense curves first, then the constant values, bound in order.
    AnimationClip* MakeClip(const char* name, const std::vector<GenericBinding>& bindings, uint32_t animated, const std::vector<float>& constants = {})
    {
        AnimationClip* clip = NewObject<AnimationClip>();
        clip->SetName(name);
        dynamic_array<uint8_t> bytes;
        WriteObjectToByteArray(*clip, bytes);  // gives the clip its default compiled form
        // Two frames for each curve, all zero: 4 animated curves need 8 samples. The tests look at
        // the layout and not at sampled values.
        std::vector<float> samples(size_t(animated) * 2, 0.0f);
        TestClipDefinition definition;
        definition.denseSamples = samples.data();
        definition.denseFrameCount = 2;
        definition.denseCurveCount = animated;
        definition.denseSampleCount = uint32_t(samples.size());
        definition.constants = constants.data();
        definition.constantCount = uint32_t(constants.size());
        // Allocated from the clip's own runtime pool, so the tests do not free it separately.
        Clip* data = CreateTestClip(definition, clip->GetRuntimePool());
        clip->GetMuscleClip()->m_Clip.Set(data);
        // The order matters, since bindings take the clip's curves one after another: a quaternion
        // rotation uses 4, a position or an Euler rotation 3, a float 1.
        for (const GenericBinding& b : bindings)
            clip->GetBindingConstant().genericBindings.push_back(b);
        clips.push_back(clip);
        return clip;
    }
    // The previous set is freed first, so pointers read from it, including records returned by
    // Table, are dead after a second Build.
    AnimatorClipSet* Build(std::vector<AnimationClip*> list)
    {
        DestroyAnimatorClipSet(set, allocator);
        set = CreateAnimatorClipSet(list.data(), list.size(), allocator);
        return set;
    }
    // Records stand in the order of the clips passed to Build, and a null clip keeps its place.
    const ClipBindings& Table(size_t i) const { return set->clipBindings->m_Bindings[i]; }

    LabelAllocator allocator{kMemAnimation};
    AnimatorClipSet* set = nullptr;
    std::vector<AnimationClip*> clips;
};
}

// Both clips rotate Hips, one with four quaternion curves and one with three Euler curves. The
// layout must give them one value, while each clip's record says in which form that clip stores
// it.
TEST_F(AnimatorClipSetTest, QuaternionAndEulerRotationsOfOnePathShareOneRotationValue)
{
    AnimationClip* a = MakeClip("A", {TransformBinding("Hips", kBindTransformRotation)}, 4);
    // The four curves are one for the float and three for the Euler angles, so the rotation starts
    // at curve 1.
    AnimationClip* b = MakeClip("B", {FloatBinding("", "w"), TransformBinding("Hips", kBindTransformEuler, 12)}, 4);
    ASSERT_NE(Build({a, b}), nullptr);

    ASSERT_EQ(set->transformBindingCount, 1u);
    EXPECT_EQ(set->transformBindings[0].path, Crc("Hips"));
    EXPECT_EQ(set->animatedTransformCount, 1);
    // A slot holds the first curve of the channel in that clip, and -1 means that the clip has no
    // such curve.
    EXPECT_EQ(Table(0).m_QuaternionIndex[0], 0);
    EXPECT_EQ(Table(0).m_EulerIndex[0], -1);
    EXPECT_EQ(Table(1).m_QuaternionIndex[0], -1);
    EXPECT_EQ(Table(1).m_EulerIndex[0], 1) << "after B's float curve";
    EXPECT_EQ(Table(1).m_RotationOrder[0], 2);
    EXPECT_EQ(Table(0).m_FloatIndex[0], -1);
    EXPECT_EQ(Table(1).m_FloatIndex[0], 0);
    // Counts the curves that must be evaluated: 4 quaternion curves in A, 1 float plus 3 Euler
    // curves in B.
    EXPECT_EQ(Table(0).m_Reserved, 4u);
    EXPECT_EQ(Table(1).m_Reserved, 4u);
    // The record refers to the clip's compiled data directly and holds no copy of it.
    EXPECT_EQ(Table(0).m_Clip, a->GetMuscleClip()->m_Clip.Get());
    EXPECT_EQ(set->clips[1], b);

    // Floats first, then transforms, each with its own running index per type.
    const ValueArrayConstant* values = set->clipBindings->m_ValueConstant;
    // The two clips have three bindings between them, but the two rotations became one value.
    ASSERT_EQ(values->m_Count, 2u);
    EXPECT_EQ(values->m_ValueArray.Get()[0].m_Type, uint32_t(kFloatType));
    EXPECT_EQ(values->m_ValueArray.Get()[1].m_ID, Crc("Hips"));
    EXPECT_EQ(values->m_ValueArray.Get()[1].m_Type, uint32_t(kQuaternionType));
    EXPECT_EQ(set->clipBindings->m_SecondIndex, 4);
}

// A channel counts as constant for the set when it is constant in the clips with equal values. One
// differing clip turns it into an animated channel for all of them.
TEST_F(AnimatorClipSetTest, ConstantTransformChannelsEqualInEveryClipSortLastWithTheirValues)
{
    const std::vector<GenericBinding> bindings = {TransformBinding("Hips", kBindTransformRotation), TransformBinding("Hips", kBindTransformPosition)};
    AnimationClip* a = MakeClip("A", bindings, 4, {1, 2, 3});
    AnimationClip* b = MakeClip("B", bindings, 4, {1, 2, 3});
    ASSERT_NE(Build({a, b}), nullptr);
    ASSERT_EQ(set->transformBindingCount, 2u);
    EXPECT_EQ(set->transformBindings[0].channel, kBindTransformRotation) << "animated first";
    EXPECT_EQ(set->transformBindings[1].channel, kBindTransformPosition);
    EXPECT_EQ(set->animatedTransformCount, 1);
    ASSERT_EQ(set->constantValueCount, 3u);
    EXPECT_EQ(std::vector<float>(set->constantValues, set->constantValues + 3), (std::vector<float>{1, 2, 3}));
    // The rotation takes curves 0 to 3, so the constant position starts at 4, counted on from the
    // dense curves.
    EXPECT_EQ(Table(0).m_PositionIndex[0], 4);
    EXPECT_EQ(Table(0).m_Reserved, 4u) << "constant curves need no evaluation";

    // The third component differs from 3 by about 0.00001, which is enough: the position is no
    // longer shared, and the set stores no constants.
    AnimationClip* c = MakeClip("C", bindings, 4, {1, 2, 3.00001f});
    ASSERT_NE(Build({a, c}), nullptr);
    EXPECT_EQ(set->animatedTransformCount, 2);
    EXPECT_EQ(set->constantValueCount, 0u);
    EXPECT_EQ(set->transformBindings[0].channel, kBindTransformPosition) << "animated positions sort before rotations";
    // The 4 rotation curves and the 3 position curves now all need evaluation, although the
    // position is still constant within C.
    EXPECT_EQ(Table(1).m_Reserved, 7u);
}

// Path, attribute and type id are the same and the custom types are 0 and 25, so both clips must
// lead to the same value.
TEST_F(AnimatorClipSetTest, FloatBindingsDifferingOnlyInCustomTypeAreOne)
{
    AnimationClip* a = MakeClip("A", {FloatBinding("Light", "m_Intensity", 108, 0)}, 1);
    AnimationClip* b = MakeClip("B", {FloatBinding("Light", "m_Intensity", 108, 25)}, 1);
    ASSERT_NE(Build({a, b}), nullptr);
    EXPECT_EQ(set->floatBindingCount, 1u);
    EXPECT_EQ(Table(0).m_FloatIndex[0], 0);
    EXPECT_EQ(Table(1).m_FloatIndex[0], 0);
}

// A null clip keeps its record so that indices still match the caller's list, but it gets no slot
// tables at all. That differs from a real clip without a curve, whose table holds -1.
TEST_F(AnimatorClipSetTest, NullClipsGetEmptyRecordsAndGravityWeightIsFoundByName)
{
    AnimationClip* a = MakeClip("A", {FloatBinding("", "Speed"), FloatBinding("", "GravityWeight")}, 2);
    ASSERT_NE(Build({nullptr, a}), nullptr);
    EXPECT_EQ(set->clips[0], nullptr);
    EXPECT_EQ(Table(0).m_Clip, nullptr);
    EXPECT_EQ(Table(0).m_FloatIndex, nullptr);
    // Ties the literal hash to the name table first, so that a failure further down points at the
    // layout and not at the name.
    ASSERT_EQ(GetAnimationNameId(kGravityWeightNameIndex), 0x7D7FBE84u);
    const int32_t expected = FindValueIndex(set->clipBindings->m_ValueConstant, 0x7D7FBE84u);
    EXPECT_GE(expected, 0);
    EXPECT_EQ(set->clipBindings->m_GravityWeightIndex, expected);

    // Without a curve of that name the index must be -1, since 0 would be a valid value index.
    AnimationClip* b = MakeClip("B", {FloatBinding("", "Speed")}, 1);
    ASSERT_NE(Build({b}), nullptr);
    EXPECT_EQ(set->clipBindings->m_GravityWeightIndex, -1);

    ASSERT_NE(Build({nullptr}), nullptr) << "a set of nothing is an empty layout";
    // The null clip is still counted as one record, although no values are laid out.
    EXPECT_EQ(set->clipBindings->m_Count, 1u);
    EXPECT_EQ(set->clipBindings->m_ValueConstant->m_Count, 0u);
}

// Slots are signed sixteen-bit numbers, so the highest curve index they hold is 32,767. A clip
// beyond that is dropped whole, with one error naming it, and its place in the set stays null.
TEST_F(AnimatorClipSetTest, AClipTooLargeForSixteenBitSlotsIsRefusedAndTheOthersLaidOut)
{
    std::vector<GenericBinding> many;
    // The names differ, so the bindings do not merge and each one needs a curve of its own.
    for (int i = 0; i < 40000; ++i)
        many.push_back(FloatBinding("", ("f" + std::to_string(i)).c_str()));
    AnimationClip* huge = MakeClip("Huge", many, 40000);
    AnimationClip* small = MakeClip("Small", {FloatBinding("", "f1")}, 1);
    LogCapture log;
    ASSERT_NE(Build({huge, small}), nullptr);
    EXPECT_EQ(log.CountOfType(kLogTypeError), 1u) << log.All();
    EXPECT_TRUE(log.Contains("'Huge'"));
    EXPECT_EQ(set->clips[0], nullptr);
    EXPECT_EQ(Table(0).m_FloatIndex, nullptr);
    // The single binding is Small's, which shows that Huge added nothing to the layout before it
    // was refused.
    EXPECT_EQ(set->floatBindingCount, 1u);
    EXPECT_EQ(Table(1).m_FloatIndex[0], 0);

    // 32,768 single curves still fit: the last one starts at 32,767.
    many.resize(32768);
    AnimationClip* largest = MakeClip("Largest", many, 32768);
    LogCapture quiet;
    ASSERT_NE(Build({largest}), nullptr);
    EXPECT_EQ(quiet.CountOfType(kLogTypeError), 0u);
    int32_t highest = -1;
    // The set sorts its bindings, so the clip's last curve need not be the last entry and the
    // highest slot has to be searched for.
    for (uint64_t i = 0; i < set->floatBindingCount; ++i)
        highest = std::max<int32_t>(highest, Table(0).m_FloatIndex[i]);
    EXPECT_EQ(highest, 32767);
}

// Ids that name no clip, whether the none id or an unused number, give null entries, and the set
// keeps the length of the id list.
TEST_F(AnimatorClipSetTest, ClipsAreFoundByInstanceId)
{
    AnimationClip* a = MakeClip("A", {FloatBinding("", "Speed")}, 1);
    const InstanceID ids[3] = {a->GetInstanceID(), kInstanceIDNone, 123456789};
    // Stored in the fixture's member so that TearDown frees it; no earlier set exists in this
    // test.
    set = CreateAnimatorClipSetFromIds(ids, 3, allocator);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->clips[0], a);
    EXPECT_EQ(set->clips[1], nullptr);
    EXPECT_EQ(set->clips[2], nullptr);
    EXPECT_EQ(set->floatBindingCount, 1u);
}
