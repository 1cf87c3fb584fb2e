/*
 * Sorts curves into streamed, dense and constant groups and packs them into one muscle clip. The
 * Add calls pick a group and append the curve and its binding; FinalizeMuscleClipBuildInfo then
 * counts values and maps animation-set slots; BuildMuscleClip writes the data. Values in a group
 * run positions, rotations, eulers, scales, floats, object references. Bindings are appended in
 * call order, so the Add calls must follow that same order for bindings and values to match. The
 * shared MuscleClipBuildInfo holds pointers to the curves, which must outlive the build.
 */
#include "Modules/Animation/ClipBuilding/MuscleClipBuilder.h"
#include <cmath>
#include <limits>
#include "Modules/Animation/Bindings/PropertyBindingCache.h"
#include "Runtime/Animation/AnimationAllocator.h"
#include "Runtime/Animation/ClipMemory.h"
#include "Runtime/Animation/ClipMuscleConstantOperations.h"
#include "Runtime/Animation/StreamedClipBuilder.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Objects/Transform.h"

namespace
{
const float kFloatConstantTolerance = 1e-6f;
// Compared with a squared length, so it stands for a distance of 1e-6, the same as the float
// tolerance.
const float kVectorConstantTolerance = 1e-12f;
// The key times of one object-reference curve stay on the stack up to this many keys.
const size_t kStackKeyCount = 499;

// Bytes of one dense frame of a curve (F) and of one key (K): a curve goes dense only when its
// frames cost no more than its keys.
template<class T> struct DenseCost;
template<> struct DenseCost<float> { static const int kFrame = 4, kKey = 28; };
template<> struct DenseCost<Vector3f> { static const int kFrame = 12, kKey = 60; };
template<> struct DenseCost<Quaternionf> { static const int kFrame = 16, kKey = 76; };

template<class T>
bool AllFinite(const T& value)
{
    const float* channels = key_value::Channels(value);
    for (int i = 0; i < key_value::ChannelCount<T>(); ++i)
        if (!std::isfinite(channels[i]))
            return false;
    return true;
}

// |a - b| for floats, the squared length of a - b (or a + b) otherwise.
template<class T>
float Difference(const T& a, const T& b, float sign)
{
    const float* x = key_value::Channels(a);
    const float* y = key_value::Channels(b);
    // One channel gives a plain distance, more give a squared one, which is why the two tolerances
    // differ. A sign of -1 turns the difference into a sum, which is near zero when b is the
    // negative of a.
    if (key_value::ChannelCount<T>() == 1)
        return std::fabs(x[0] - sign * y[0]);
    float sum = 0.0f;
    for (int i = 0; i < key_value::ChannelCount<T>(); ++i)
        sum += (x[i] - sign * y[i]) * (x[i] - sign * y[i]);
    return sum;
}

// Compares each key with the first one and not with its neighbour, so a slow drift over many keys
// is noticed. The slopes must be near zero as well, because a sloped tangent moves the curve
// between two equal keys. With eitherSign a value may also match the negated first key, since q
// and -q are the same rotation.
template<class T>
bool IsConstant(const AnimationCurveTpl<T>& curve, bool eitherSign)
{
    const float tolerance = key_value::ChannelCount<T>() == 1 ? kFloatConstantTolerance : kVectorConstantTolerance;
    const T zero = key_value::Zero<T>();
    // Read before the loop, so the curve must have at least one key; the callers see to that.
    const T& first = curve.GetKey(0).value;
    for (int k = 0; k < curve.GetKeyCount(); ++k)
    {
        const auto& key = curve.GetKey(k);
        // Written so that a NaN fails every comparison.
        const bool same = Difference(key.value, first, 1.0f) <= tolerance || (eitherSign && Difference(key.value, first, -1.0f) <= tolerance);
        // An infinite slope fails too, so a curve with stepped tangents is not constant even when
        // its values are equal.
        if (!same || !(Difference(key.inSlope, zero, 1.0f) <= tolerance) || !(Difference(key.outSlope, zero, 1.0f) <= tolerance))
            return false;
    }
    return true;
}

// A curve is dense when sampling it costs no more than its keys, its slopes are finite and its
// keys are at least about one frame apart. An empty curve is not dense.
template<class T>
bool IsDense(const AnimationCurveTpl<T>& curve, float sampleRate)
{
    const int n = curve.GetKeyCount();
    if (n == 0 || !AllFinite(curve.GetKey(0).inSlope) || !AllFinite(curve.GetKey(0).outSlope))
        return false;
    const float interval = 1.0f / sampleRate;
    // Bytes of the frames, to be weighed against bytes of the keys. A float curve of 10 keys over
    // 2 seconds at a rate of 30 needs 60 frames, 240 bytes, against 280 for its keys, and passes.
    // Over 3 seconds it needs 90 frames, 360 bytes, and fails.
    const float frames = (curve.GetKey(n - 1).time - curve.GetKey(0).time) / interval * float(DenseCost<T>::kFrame);
    // Negated so that a NaN, from a key time for instance, is turned down as well.
    if (!(frames <= float(n * DenseCost<T>::kKey)))
        return false;
    for (int k = 1; k < n; ++k)
    {
        const auto& key = curve.GetKey(k);
        if (!AllFinite(key.inSlope) || !AllFinite(key.outSlope))
            return false;
        // Keys closer than a frame would fall between samples. Half a millisecond of slack allows
        // for rounding: at a rate of 30 a frame is 33.3 ms, so keys 33 ms apart pass and keys 32
        // ms apart do not.
        if (!(std::fabs(key.time - curve.GetKey(k - 1).time) - interval >= -0.0005f))
            return false;
    }
    return true;
}

template<class T>
bool HasFiniteRange(const AnimationCurveTpl<T>& curve)
{
    // Turns away empty curves before their range is asked for.
    if (curve.GetKeyCount() == 0)
        return false;
    float first = 0.0f, last = 0.0f;
    curve.GetRange(first, last);
    return std::isfinite(first) && std::isfinite(last);
}

// -1 when the curve is not added.
template<class T>
int32_t ChooseKind(const AnimationCurveTpl<T>& curve, bool eitherSign, const MuscleClipBuildInfo& info, bool streamedOnly)
{
    // Must come first: it removes empty curves, and IsConstant reads key 0 without asking.
    if (!HasFiniteRange(curve))
        return -1;
    // Tested before streamedOnly, so that flag rules out dense storage but not constant storage.
    if (IsConstant(curve, eitherSign))
        return kConstantCurves;
    if (streamedOnly)
        return kStreamedCurves;
    return IsDense(curve, info.sampleRate) ? kDenseCurves : kStreamedCurves;
}

bool IsBoundToTransform(const GenericBinding& binding)
{
    return binding.typeID == Transform::GetTypeStatic()->persistentTypeID;
}

template<class T>
void AddTransformCurve(AnimationCurveTpl<T>& curve, const core::string& path, MuscleClipBuildInfo& info, bool streamedOnly, uint32_t attribute,
    dynamic_array<AnimationCurveTpl<T>*> ClipCurveGroup::*list, uint8_t customType)
{
    // Only rotations may match with either sign. A position or scale that flips its sign is a real
    // change.
    const int32_t kind = ChooseKind(curve, attribute == kBindTransformRotation, info, streamedOnly);
    // A curve that is turned away leaves neither a curve nor a binding behind, which keeps the two
    // lists in step.
    if (kind < 0)
        return;
    ClipCurveGroup& group = info.groups[kind];
    (group.*list).push_back(&curve);
    GenericBinding& binding = group.bindings.emplace_back();
    PropertyBindingCache::CreateTransformBinding(path.c_str(), int32_t(attribute), binding);
    // Set after the binding is filled in, so that the value given here is the one that stands.
    binding.customType = customType;
}

// Writes the curves of one type into the storage of their kind. The column is the first value slot
// of the next curve and is shared by the successive calls for one group: two positions and a
// rotation take columns 0, 3 and 6, and the next curve starts at 10.
template<class T>
void AddCurves(const dynamic_array<AnimationCurveTpl<T>*>& curves, ClipCurveKind kind, int32_t& column, StreamedClipBuilder& builder, Clip& clip)
{
    const int components = key_value::ChannelCount<T>();
    for (AnimationCurveTpl<T>* curve : curves)
    {
        if (kind == kStreamedCurves)
        {
            // Decided at compile time, since each builder call takes one curve type and the other
            // branches need not compile for T.
            if constexpr (std::is_same_v<T, float>)
                AddFloatCurve(builder, column, *curve);
            else if constexpr (std::is_same_v<T, Vector3f>)
                AddVector3Curve(builder, column, *curve);
            else
                AddQuaternionCurve(builder, column, *curve);
        }
        else if (kind == kDenseCurves)
        {
            if constexpr (std::is_same_v<T, float>)
                clip.m_DenseClip.SampleFloatCurve(column, *curve);
            else if constexpr (std::is_same_v<T, Vector3f>)
                clip.m_DenseClip.SampleVectorCurve(column, *curve);
            else
                clip.m_DenseClip.SampleQuaternionCurve(column, *curve);
        }
        else if (float* constants = clip.m_ConstantClip.data.Get())
        {
            // The first key stands for the whole curve, as the other keys were found equal to it
            // within the tolerance, or for a rotation equal to its negative.
            const float* value = key_value::Channels(curve->GetKey(0).value);
            for (int i = 0; i < components; ++i)
                constants[column + i] = value[i];
        }
        // Moves on even when the constant data could not be allocated, so the columns do not
        // depend on it.
        column += components;
    }
}

// A stepped curve whose value at a time is the index, in the clip's object table, of the object
// in force then; each key appends its object to the table (objects are not shared between keys).
void AddPPtrCurveKeys(StreamedClipBuilder& builder, int32_t curveIndex, AnimationClipBindingConstant& bindings, const PPtrKeyframes& curve)
{
    const size_t n = curve.size();
    // Where this curve's objects begin in the table. With 5 objects already there, a curve of 3
    // keys gets the values 5, 6 and 7.
    const int32_t first = int32_t(bindings.pptrCurveMapping.size());
    float stackTimes[kStackKeyCount];
    int32_t stackValues[kStackKeyCount];
    dynamic_array<float> heapTimes(kMemTempAlloc);
    dynamic_array<int32_t> heapValues(kMemTempAlloc);
    float* times = stackTimes;
    int32_t* values = stackValues;
    // Up to 499 keys use the stack and the heap arrays stay empty; from 500 on both pointers move
    // to the heap.
    if (n > kStackKeyCount)
    {
        heapTimes.resize_uninitialized(n);
        heapValues.resize_uninitialized(n);
        times = heapTimes.data();
        values = heapValues.data();
    }
    for (size_t i = 0; i < n; ++i)
    {
        times[i] = curve[i].time;
        values[i] = first + int32_t(i);
        bindings.pptrCurveMapping.push_back(curve[i].value);
    }
    AddSteppedCurve(builder, curveIndex, times, values, n);
}

// Counts keys per channel and not per curve: a rotation curve with 5 keys counts as 20. The
// streamed group's total goes to the stream builder when it is created.
size_t KeyCount(const ClipCurveGroup& group)
{
    size_t keys = 0;
    for (const AnimationCurveVec3* c : group.positionCurves)
        keys += size_t(c->GetKeyCount()) * 3;
    for (const AnimationCurveQuat* c : group.rotationCurves)
        keys += size_t(c->GetKeyCount()) * 4;
    for (const AnimationCurveVec3* c : group.eulerCurves)
        keys += size_t(c->GetKeyCount()) * 3;
    for (const AnimationCurveVec3* c : group.scaleCurves)
        keys += size_t(c->GetKeyCount()) * 3;
    for (const AnimationCurve* c : group.floatCurves)
        keys += size_t(c->GetKeyCount());
    for (const PPtrKeyframes* c : group.pptrCurves)
        keys += c->size();
    return keys;
}

size_t TransformValueCount(const ClipCurveGroup& group)
{
    return 3 * group.positionCurves.size() + 4 * group.rotationCurves.size() + 3 * group.eulerCurves.size() + 3 * group.scaleCurves.size();
}

// Finds the clip-wide value index of each float curve bound to an animation-set slot. The base is
// the number of values in the groups before this one.
void MapMuscleSlots(const ClipCurveGroup& group, size_t base, MuscleClipBuildInfo& info)
{
    const size_t transformCurves = group.positionCurves.size() + group.rotationCurves.size() + group.eulerCurves.size() + group.scaleCurves.size();
    const size_t transformValues = TransformValueCount(group);
    for (size_t j = 0; j < group.floatCurves.size(); ++j)
    {
        // Bindings are counted per curve and values per channel, so two offsets are needed. With
        // base 10, two positions and a rotation, the first float has binding 3 and value index 10
        // + 10 + 0 = 20.
        const GenericBinding& binding = group.bindings[transformCurves + j];
        // A curve left out of the map still takes up its value, so j goes on counting it.
        if (!PropertyBindingCache::IsAnimatorBinding(binding))
            continue;
        // The map has one entry per animation-set slot; a larger slot would write past it.
        if (binding.attribute >= uint32_t(kClipIndexArrayCount))
        {
            WarningStringFormat("A clip curve bound to animation-set slot %u was left out: the animation set has %d slots.", binding.attribute,
                kClipIndexArrayCount);
            continue;
        }
        // When two curves of the clip are bound to one slot, the later one replaces the earlier.
        info.indexMap[binding.attribute] = int32_t(base + transformValues + j);
    }
}
}

// The range starts inside out, so that taking a minimum and a maximum with any finite time gives a
// proper one. A slot left at -1 has no curve.
MuscleClipBuildInfo::MuscleClipBuildInfo()
    : startTime(std::numeric_limits<float>::infinity()), stopTime(-std::numeric_limits<float>::infinity())
{
    for (int32_t& entry : indexMap)
        entry = -1;
}

// The key count is tested first because IsConstant reads key 0.
bool IsConstantCurve(const AnimationCurve& curve) { return curve.GetKeyCount() > 0 && IsConstant(curve, false); }
bool IsConstantCurve(const AnimationCurveVec3& curve) { return curve.GetKeyCount() > 0 && IsConstant(curve, false); }
// A rotation may match with either sign, the same choice AddTransformCurve makes.
bool IsConstantCurve(const AnimationCurveQuat& curve) { return curve.GetKeyCount() > 0 && IsConstant(curve, true); }
bool IsDenseCurve(const AnimationCurve& curve, float sampleRate) { return IsDense(curve, sampleRate); }
bool IsDenseCurve(const AnimationCurveVec3& curve, float sampleRate) { return IsDense(curve, sampleRate); }
bool IsDenseCurve(const AnimationCurveQuat& curve, float sampleRate) { return IsDense(curve, sampleRate); }

void AddPositionCurve(AnimationCurveVec3& curve, const core::string& path, MuscleClipBuildInfo& info, bool streamedOnly)
{
    AddTransformCurve(curve, path, info, streamedOnly, kBindTransformPosition, &ClipCurveGroup::positionCurves, 0);
}

void AddRotationCurve(AnimationCurveQuat& curve, const core::string& path, MuscleClipBuildInfo& info, bool streamedOnly)
{
    AddTransformCurve(curve, path, info, streamedOnly, kBindTransformRotation, &ClipCurveGroup::rotationCurves, 0);
}

void AddEulerCurve(AnimationCurveVec3& curve, const core::string& path, MuscleClipBuildInfo& info, bool streamedOnly)
{
    // The rotation order travels in the binding's custom type, offset by 10: order 0 gives 10 and
    // order 4 gives 14. The other transform curves carry 0.
    AddTransformCurve(curve, path, info, streamedOnly, kBindTransformEuler, &ClipCurveGroup::eulerCurves, uint8_t(10 + curve.GetRotationOrder()));
}

void AddScaleCurve(AnimationCurveVec3& curve, const core::string& path, MuscleClipBuildInfo& info, bool streamedOnly)
{
    AddTransformCurve(curve, path, info, streamedOnly, kBindTransformScale, &ClipCurveGroup::scaleCurves, 0);
}

void AddFloatCurve(AnimationCurve& curve, const GenericBinding& binding, MuscleClipBuildInfo& info, bool streamedOnly)
{
    const int32_t kind = ChooseKind(curve, false, info, streamedOnly);
    // Tested before the kind, so a curve bound to Transform is reported even if it is empty and
    // would have been dropped anyway.
    if (IsBoundToTransform(binding))
    {
        WarningString("Cannot bind generic curve on Transform component, only position, rotation and scale curve are supported.");
        return;
    }
    if (kind < 0)
        return;
    info.groups[kind].floatCurves.push_back(&curve);
    info.groups[kind].bindings.push_back(binding);
}

void AddPPtrCurve(PPtrKeyframes& curve, const GenericBinding& binding, MuscleClipBuildInfo& info)
{
    // Dropped without a warning, unlike a float curve bound to Transform.
    if (curve.empty() || IsBoundToTransform(binding))
        return;
    // Goes to the streamed group without a choice of kind, because BuildMuscleClip writes object
    // references through the stream builder, which is sized from this group alone.
    info.groups[kStreamedCurves].pptrCurves.push_back(&curve);
    info.groups[kStreamedCurves].bindings.push_back(binding);
}

// Must run after the last Add call and before BuildMuscleClip, which sizes its storage from the
// counts made here.
bool FinalizeMuscleClipBuildInfo(MuscleClipBuildInfo& info)
{
    size_t base = 0;
    info.totalBindingCount = 0;
    for (ClipCurveGroup& group : info.groups)
    {
        // An object reference takes one value, as a float does. A group with a position, a
        // rotation and two floats has 3 + 4 + 2 = 9 values.
        group.valueCount = TransformValueCount(group) + group.floatCurves.size() + group.pptrCurves.size();
        group.keyCount = KeyCount(group);
        // Called before the group's own values are added, so base still points at the group's
        // first value.
        MapMuscleSlots(group, base, info);
        base += group.valueCount;
        info.totalBindingCount += group.bindings.size();
    }
    info.totalValueCount = base;
    // False means there is nothing to build: no values, and the build flag does not ask for a clip
    // regardless.
    return info.totalValueCount != 0 || info.build;
}

// Replaces the contents of bindings and returns a new muscle constant, or null when memory runs
// out. The bindings are already replaced by then, so after a failure they do not describe a built
// clip.
ClipMuscleConstant* BuildMuscleClip(const MuscleClipBuildInfo& info, AnimationClipBindingConstant& bindings, AnimationAllocator& allocator)
{
    bindings.genericBindings.clear_dealloc();
    bindings.genericBindings.reserve(info.totalBindingCount);
    // Has to be emptied before the curves are written, because AddPPtrCurveKeys numbers its
    // objects from the size of this table.
    bindings.pptrCurveMapping.clear_dealloc();
    // Flattened group by group, in the order in which Finalize adds up the values.
    for (const ClipCurveGroup& group : info.groups)
        for (const GenericBinding& binding : group.bindings)
            bindings.genericBindings.push_back(binding);

    Clip* clip = CreateClip(allocator);
    FAIL_RETURN_VALUE_IF(clip == nullptr, nullptr, "A muscle clip of %zu values could not be built: no memory for its clip.", info.totalValueCount);
    const ClipCurveGroup& streamed = info.groups[kStreamedCurves];
    const ClipCurveGroup& dense = info.groups[kDenseCurves];
    const ClipCurveGroup& constant = info.groups[kConstantCurves];
    StreamedClipBuilder* builder = CreateStreamedClipBuilder(int32_t(streamed.valueCount), streamed.keyCount);
    if (constant.valueCount > 0)
    {
        clip->m_ConstantClip.data.Set(AnimationNewArray<float>(allocator, constant.valueCount));
        // If the allocation failed the size is 0, and AddCurves tests the pointer and skips the
        // writes.
        clip->m_ConstantClip.dataSize = clip->m_ConstantClip.data.Get() != nullptr ? uint32_t(constant.valueCount) : 0;
    }
    // Without dense curves the range may be unset; there is nothing to sample then.
    if (dense.valueCount > 0)
        clip->m_DenseClip.Init(int32_t(dense.valueCount), allocator, info.startTime, info.stopTime, info.sampleRate);

    for (int32_t kind = 0; kind < kClipCurveKindCount; ++kind)
    {
        const ClipCurveGroup& group = info.groups[kind];
        // Starts again for each group, because each kind has its own storage. The clip-wide
        // indices in the map add the base of the group instead.
        int32_t column = 0;
        // The order of these calls is the value order that MapMuscleSlots counts on. Swapping two
        // of them would make the mapped slots read other curves.
        AddCurves(group.positionCurves, ClipCurveKind(kind), column, *builder, *clip);
        AddCurves(group.rotationCurves, ClipCurveKind(kind), column, *builder, *clip);
        AddCurves(group.eulerCurves, ClipCurveKind(kind), column, *builder, *clip);
        AddCurves(group.scaleCurves, ClipCurveKind(kind), column, *builder, *clip);
        AddCurves(group.floatCurves, ClipCurveKind(kind), column, *builder, *clip);
        for (const PPtrKeyframes* curve : group.pptrCurves)
            AddPPtrCurveKeys(*builder, column++, bindings, *curve);
    }
    // Comes after the loop, when the builder has received the streamed curves; the builder is not
    // needed afterwards.
    BuildStreamedClip(*builder, clip->m_StreamedClip, allocator);
    DestroyStreamedClipBuilder(builder);

    ClipMuscleConstant* muscle = CreateClipMuscleConstant(clip, allocator);
    if (muscle == nullptr)
    {
        // The clip has found no owner yet, so it is freed here.
        DestroyClip(clip, allocator);
        ErrorStringFormat("A muscle clip of %zu values could not be built: no muscle constant could be made for its clip.", info.totalValueCount);
        return nullptr;
    }
    // Copies the slot map, including the -1 of slots that no curve drives.
    for (int32_t i = 0; i < kClipIndexArrayCount; ++i)
        muscle->m_IndexArray[i] = info.indexMap[i];
    return muscle;
}
