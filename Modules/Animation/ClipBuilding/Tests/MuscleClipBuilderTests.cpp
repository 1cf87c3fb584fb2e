// Compiling curves into a clip: which part each curve goes to, the value layout and the slot map
// of finalisation, object-reference curves, and a built clip sampled against its source curves.
#include <gtest/gtest.h>
#include <cmath>
#include "Modules/Animation/Bindings/PropertyBindingCache.h"
#include "Modules/Animation/ClipBuilding/MuscleClipBuilder.h"
#include "Runtime/Animation/AnimationAllocator.h"
#include "Runtime/Animation/ClipMemory.h"
#include "Runtime/Animation/ClipMuscleConstantOperations.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Testing/Graphics/GraphicsTestSupport.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/Objects/TestManagers.h"

namespace muscleclipbuildertest
{
// Most tests declare curves as locals, add them to a MuscleClipBuildInfo, finalise it, and then
// read its counts and slot map or go on to build. The info keeps pointers to the curves, so each
// curve is declared in the scope that also finalises and builds. Values are numbered through the
// streamed part, then the dense, then the constant, and the expected indices rest on that order. A
// test that builds uses one heap for the clip, its memory and its output, and gives everything
// back to that heap, the clip before the constant through which it is reached.
const char kTransformWarning[] = "Cannot bind generic curve on Transform component, only position, rotation and scale curve are supported.";

template<class T>
AnimationCurveTpl<T> Curve(std::initializer_list<KeyframeTpl<T>> keys)
{
    AnimationCurveTpl<T> curve;
    for (const KeyframeTpl<T>& key : keys)
        curve.AddKey(key);
    return curve;
}

// Both slopes take the same value, so the curve has no kink at the key. The default of zero makes
// a flat key, which a constant curve needs: equal values with a slope between them would still
// move.
KeyframeTpl<float> FloatKey(float t, float v, float slope = 0.0f)
{
    KeyframeTpl<float> key(t, v);
    key.inSlope = key.outSlope = slope;
    return key;
}

KeyframeTpl<Vector3f> VectorKey(float t, Vector3f v, Vector3f slope = Vector3f(0, 0, 0))
{
    KeyframeTpl<Vector3f> key(t, v);
    key.inSlope = key.outSlope = slope;
    return key;
}

// The slot travels in `attribute`; finalisation uses it as the index into `indexMap`, so
// MuscleBinding(42) is looked up later as `indexMap[42]`.
GenericBinding MuscleBinding(uint32_t slot)
{
    GenericBinding b;
    b.typeID = kAnimatorPersistentTypeID;
    b.customType = kBindMuscleCustomType;
    b.attribute = slot;
    return b;
}

GenericBinding TransformBinding()
{
    GenericBinding b;
    b.typeID = Transform::GetTypeStatic()->persistentTypeID;
    return b;
}

// A float curve ramping at one frame per 1/30 s: dense at 30 frames per second.
AnimationCurve Ramp()
{
    // A slope of 3 per second over 1/30 s is a rise of 0.1, exactly the step between neighbouring
    // values, so the cubic segments form a straight line. The four keys sit on frames 0 to 3 and
    // end at 0.1 s, the stop time used by the tests that build with this curve.
    return Curve<float>({FloatKey(0, 0, 3), FloatKey(1.0f / 30, 0.1f, 3), FloatKey(2.0f / 30, 0.2f, 3), FloatKey(3.0f / 30, 0.3f, 3)});
}

// Bindings name classes by persistent id: the classes must be registered.
class MuscleClipBuilder : public ::testing::Test
{
protected:
    void SetUp() override
    {
        rendertest::EnsureRendererEnvironment();
        testmanagers::EnsureManagerContext();
    }
};

TEST_F(MuscleClipBuilder, StorageTests)
{
    const float nan = std::nanf("");
    const Quaternionf q(0, 0.6f, 0, 0.8f);
    // q and -q are the same rotation, so a sign flip between keys must not count as movement.
    KeyframeTpl<Quaternionf> plus(0, q), minus(1, -q), plusAgain(2, q);
    EXPECT_TRUE(IsConstantCurve(Curve<Quaternionf>({plus, minus, plusAgain})));
    // The counterpart for vectors: 1 and -1 are different values here, so the tolerance for sign
    // must stay with quaternions.
    EXPECT_FALSE(IsConstantCurve(Curve<Vector3f>({VectorKey(0, Vector3f(1, 0, 0)), VectorKey(1, Vector3f(-1, 0, 0))})));
    // A NaN value may not pass as equal to its neighbour, or the curve would be stored as a single
    // value.
    EXPECT_FALSE(IsConstantCurve(Curve<float>({FloatKey(0, 1), FloatKey(1, nan)})));
    // A lone key with a slope is not constant although it has only one value; the dense table
    // below expects the same curve to be accepted there.
    EXPECT_FALSE(IsConstantCurve(Curve<float>({FloatKey(0, 1, 0.5f)})));

    // Each row isolates one reason at 30 frames per second. The close keys are about 0.0323 s
    // apart, less than the 0.0333 s of a frame, so sampling per frame could miss one. The far keys
    // span 10 s, about 300 frames of samples in place of two keys.
    struct Case
    {
        const char* name;
        AnimationCurve curve;
        bool dense;
    } cases[] = {
        {"ramp", Ramp(), true},
        {"one key with a slope", Curve<float>({FloatKey(0, 1, 0.5f)}), true},
        {"keys closer than a frame", Curve<float>({FloatKey(0, 0, 1), FloatKey(1.0f / 30 - 0.001f, 1, 1)}), false},
        {"a non-finite slope", Curve<float>({FloatKey(0, 0, 1), FloatKey(0.5f, 1, nan)}), false},
        {"two keys far apart", Curve<float>({FloatKey(0, 0, 1), FloatKey(10, 1, 1)}), false},
    };
    for (Case& c : cases)
        EXPECT_EQ(IsDenseCurve(c.curve, 30.0f), c.dense) << c.name;
}

TEST_F(MuscleClipBuilder, CurvesGoToTheirPartsAndTheSlotMapCountsEarlierParts)
{
    MuscleClipBuildInfo info;
    info.startTime = 0;
    info.stopTime = 0.1f;
    AnimationCurveVec3 moving = Curve<Vector3f>({VectorKey(0, Vector3f(0, 0, 0), Vector3f(1, 0, 0)), VectorKey(1, Vector3f(1, 0, 0))});
    AnimationCurve ramp = Ramp();
    AnimationCurve still = Curve<float>({FloatKey(0, 5), FloatKey(1, 5)});
    AnimationCurve empty;
    // `streamedOnly` keeps this curve out of the dense part, so its x, y and z become values 0 to
    // 2.
    AddPositionCurve(moving, core::string("Hips"), info, true);
    AddFloatCurve(ramp, MuscleBinding(42), info, false);
    // Added with `streamedOnly` set, yet expected in the constant part, because the constant test
    // is made regardless of that flag.
    AddFloatCurve(still, MuscleBinding(7), info, true);
    // Has no keys, so it leaves neither a binding nor a slot: the binding count stays at 3 and
    // slot 8 stays at -1.
    AddFloatCurve(empty, MuscleBinding(8), info, false);
    ASSERT_TRUE(FinalizeMuscleClipBuildInfo(info));
    EXPECT_EQ(info.groups[kStreamedCurves].valueCount, 3u);
    EXPECT_EQ(info.groups[kDenseCurves].valueCount, 1u);
    EXPECT_EQ(info.groups[kConstantCurves].valueCount, 1u);
    // The three streamed values come first, so the one dense value has index 3 and the one
    // constant value index 4.
    EXPECT_EQ(info.indexMap[42], 3);
    EXPECT_EQ(info.indexMap[7], 4);
    EXPECT_EQ(info.indexMap[8], -1);
    EXPECT_EQ(info.totalBindingCount, 3u);
    EXPECT_EQ(info.groups[kStreamedCurves].bindings[0].attribute, kBindTransformPosition);

    LabelAllocator heap{kMemAnimation};
    AnimationClipBindingConstant bindings;
    ClipMuscleConstant* constant = BuildMuscleClip(info, bindings, heap);
    ASSERT_NE(constant, nullptr);
    EXPECT_EQ(constant->m_IndexArray[42], 3);
    EXPECT_EQ(bindings.genericBindings.size(), 3u);
    // The built bindings are joined in part order as well: position at 0, the dense curve at 1,
    // the constant one at 2.
    EXPECT_EQ(bindings.genericBindings[1].attribute, 42u);
    EXPECT_EQ(constant->m_Clip->m_ConstantClip.data[0], 5.0f);
    // The clip goes first, since its pointer is read from the constant.
    DestroyClip(constant->m_Clip.Get(), heap);
    DestroyClipMuscleConstant(constant, heap);
}

TEST_F(MuscleClipBuilder, NothingToBuildUnlessAskedFor)
{
    for (bool build : {false, true})
    {
        MuscleClipBuildInfo info;
        info.build = build;
        EXPECT_EQ(FinalizeMuscleClipBuildInfo(info), build);
    }
}

TEST_F(MuscleClipBuilder, TransformBoundGenericCurvesAreRefused)
{
    MuscleClipBuildInfo info;
    AnimationCurve ramp = Ramp();
    AnimationCurve empty;
    PPtrKeyframes objects;
    objects.emplace_back().time = 0;
    LogCapture log;
    AddFloatCurve(ramp, TransformBinding(), info, false);
    // A curve without keys still warns, so the binding is judged before the keys are; hence two
    // warnings for two calls.
    AddFloatCurve(empty, TransformBinding(), info, false);
    EXPECT_EQ(log.Count(kTransformWarning), 2u);
    // Drops the two float warnings, so that the check for silence sees only what the object curve
    // logs.
    log.Clear();
    AddPPtrCurve(objects, TransformBinding(), info);
    EXPECT_TRUE(log.Entries().empty());
    for (const ClipCurveGroup& group : info.groups)
        EXPECT_TRUE(group.bindings.empty() && group.floatCurves.empty() && group.pptrCurves.empty());
}

TEST_F(MuscleClipBuilder, ASlotOutsideTheAnimationSetIsLeftOutWithAWarning)
{
    MuscleClipBuildInfo info;
    info.startTime = 0;
    info.stopTime = 0.1f;
    AnimationCurve ramp = Ramp();
    AddFloatCurve(ramp, MuscleBinding(200), info, false);
    // Capture starts after the add, so the single warning counted comes from finalisation.
    LogCapture log;
    // The curve is only left out of the map; it still counts as something to build, so the answer
    // is true.
    EXPECT_TRUE(FinalizeMuscleClipBuildInfo(info));
    EXPECT_EQ(log.CountOfType(kLogTypeWarning), 1u);
    for (int32_t entry : info.indexMap)
        EXPECT_EQ(entry, -1);
}

TEST_F(MuscleClipBuilder, ObjectCurvesStepThroughTheirOwnTableEntries)
{
    MuscleClipBuildInfo info;
    PPtrKeyframes keys;
    // The repeated 11 shows that the table holds one entry per key and does not merge equal
    // objects.
    const InstanceID ids[] = {11, 12, 11};
    for (int i = 0; i < 3; ++i)
    {
        PPtrKeyframe& key = keys.emplace_back();
        key.time = float(i);
        key.value.SetInstanceID(ids[i]);
    }
    GenericBinding binding;
    binding.isPPtrCurve = 1;
    AddPPtrCurve(keys, binding, info);
    ASSERT_TRUE(FinalizeMuscleClipBuildInfo(info));
    LabelAllocator heap{kMemAnimation};
    AnimationClipBindingConstant bindings;
    ClipMuscleConstant* constant = BuildMuscleClip(info, bindings, heap);
    ASSERT_NE(constant, nullptr);
    ASSERT_EQ(bindings.pptrCurveMapping.size(), 3u);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(bindings.pptrCurveMapping[i].GetInstanceID(), ids[i]);
    ClipMemory* memory = CreateClipMemory(*constant->m_Clip, heap);
    // The sampled value is an index into the object table, not an object id. Sampling half a
    // second after each key avoids the boundary: 0.5 gives 0, 1.5 gives 1, and 2.5, past the last
    // key, holds 2.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(SampleClipCurve(*constant->m_Clip, float(i) + 0.5f, *memory, 0), float(i));
    DestroyClipMemory(memory, heap);
    DestroyClip(constant->m_Clip.Get(), heap);
    DestroyClipMuscleConstant(constant, heap);
}

TEST_F(MuscleClipBuilder, ABuiltClipSamplesLikeItsCurves)
{
    MuscleClipBuildInfo info;
    info.startTime = 0;
    info.stopTime = 0.1f;
    // The middle key at 0.04 s lies at frame 1.2, between frames, and the slopes differ per axis,
    // so the streamed segments are tested away from frame times.
    AnimationCurveVec3 position = Curve<Vector3f>({VectorKey(0, Vector3f(0, 1, 2), Vector3f(1, -2, 0.5f)), VectorKey(0.04f, Vector3f(0.5f, 0, 2)),
        VectorKey(0.1f, Vector3f(-1, 3, 0), Vector3f(4, 0, 0))});
    AnimationCurve ramp = Ramp();
    AnimationCurve still = Curve<float>({FloatKey(0, 5)});
    AddPositionCurve(position, core::string("A"), info, true);
    AddFloatCurve(ramp, MuscleBinding(1), info, false);
    AddFloatCurve(still, MuscleBinding(2), info, false);
    ASSERT_TRUE(FinalizeMuscleClipBuildInfo(info));
    // Without this the comparison of value 3 could pass with the ramp streamed, leaving dense
    // sampling untested.
    ASSERT_EQ(info.groups[kDenseCurves].floatCurves.size(), 1u);
    LabelAllocator heap{kMemAnimation};
    AnimationClipBindingConstant bindings;
    ClipMuscleConstant* constant = BuildMuscleClip(info, bindings, heap);
    ASSERT_NE(constant, nullptr);
    const Clip& clip = *constant->m_Clip;
    ClipMemory* memory = CreateClipMemory(clip, heap);
    ClipOutput* output = CreateClipOutput(clip, heap);
    for (int i = 0; i < 200; ++i)
    {
        // Dividing by 199 makes the last of the 200 samples land on the stop time, so both ends of
        // the clip are covered.
        const float t = 0.1f * float(i) / 199.0f;
        EvaluateClip(clip, t, *memory, *output);
        const Vector3f p = position.EvaluateClamp(t);
        EXPECT_NEAR(output->m_Values[0], p.x, 1e-5f) << t;
        EXPECT_NEAR(output->m_Values[1], p.y, 1e-5f) << t;
        EXPECT_NEAR(output->m_Values[2], p.z, 1e-5f) << t;
        EXPECT_NEAR(output->m_Values[3], ramp.EvaluateClamp(t), 1e-5f) << t;
        // A constant is stored and handed back without interpolation, so it is compared exactly,
        // unlike the others.
        EXPECT_EQ(output->m_Values[4], 5.0f);
    }
    DestroyClipOutput(output, heap);
    DestroyClipMemory(memory, heap);
    DestroyClip(constant->m_Clip.Get(), heap);
    DestroyClipMuscleConstant(constant, heap);
}

// Gives nothing: the build must answer null and say why.
class EmptyAllocator final : public AnimationAllocator
{
public:
    void* Allocate(size_t, size_t) override { return nullptr; }
    void Deallocate(void*) override {}
};

TEST_F(MuscleClipBuilder, NoClipMeansNoConstant)
{
    MuscleClipBuildInfo info;
    // Lets finalisation succeed without curves, so the later null can only come from the failed
    // allocation.
    info.build = true;
    ASSERT_TRUE(FinalizeMuscleClipBuildInfo(info));
    EmptyAllocator none;
    AnimationClipBindingConstant bindings;
    LogCapture log;
    EXPECT_EQ(BuildMuscleClip(info, bindings, none), nullptr);
    EXPECT_EQ(log.CountOfType(kLogTypeError), 1u);
}
}
