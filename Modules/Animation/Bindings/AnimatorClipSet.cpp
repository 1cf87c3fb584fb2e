/*
 * Merges the bindings of several clips into one value layout and records, for each clip, which of
 * its curves feeds which value. CreateAnimatorClipSet drives the steps: ReadClipSource checks a
 * clip, AddClipBindings folds its bindings into a BindingSet and tracks which transform values
 * stay constant, and a sorted copy of the entries gets its numbering from AssignKinds. GatherLists
 * and FillClipBindings turn that numbering into lists and curve slots, and BuildValueConstant
 * describes the stored lists. AssignKinds, GatherLists and BuildValueConstant must walk the
 * bindings in the same order, or a clip's slots would point at other values. What the set keeps
 * comes from the caller's allocator, so DestroyAnimatorClipSet needs that same allocator.
 */
#include "Modules/Animation/Bindings/AnimatorClipSet.h"
#include <algorithm>
#include <cmath>
#include "Modules/Animation/Bindings/ClipSetPathIndex.h"
#include "Modules/Animation/Bindings/PropertyBindingCache.h"
#include "Runtime/Animation/AnimationAllocator.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationClipCurves.h"
#include "Runtime/Animation/AnimationNameIdTable.h"
#include "Runtime/Animation/ClipMuscleConstant.h"
#include "Runtime/Animation/ClipMuscleConstantOperations.h"
#include "Runtime/Animation/ClipValues.h"
#include "Runtime/Animation/ValueArray.h"
#include "Runtime/Animation/ValueArrayBlend.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Objects/IdMap.h"

namespace
{
const int32_t kTransformTypeID = 4;
// Constant transform values closer than this count as equal across clips.
const float kConstantTolerance = 0.000001f;
// Slots are int16: a curve index past this one would wrap.
const int32_t kMaxSlotCurveIndex = INT16_MAX;

// Selects the slot array of ClipBindings that an entry's index refers to. Each kind is numbered
// from 0 on its own.
enum BindingKind : int32_t
{
    kKindFloat = 1,
    kKindObjectReference = 3,
    kKindPosition = 6,
    kKindRotation = 7,
    kKindScale = 8,
    // The kind of a new entry, and the final kind of a binding that gets no slot: FillClipBindings
    // steps over its curves without recording them.
    kKindNotEvaluated = 10,
};

// The numeric order matters: SortsBefore puts the larger state first, so kAnimated must stay above
// kConstant.
enum Constancy : int32_t
{
    kNotSeen = 0,
    kConstant = 2,
    kAnimated = 3,
};

// One distinct binding of the whole clip set. The binding is the first one met; later equal ones
// may differ from it in customType, or be Euler where it is a rotation, which is why
// FillClipBindings reads those two from the clip's own binding.
struct SetEntry
{
    GenericBinding binding;
    int32_t kind;
    // Position within the entry's kind, -1 until AssignKinds numbers it.
    int32_t index;
    int32_t state;
    // The components from the first clip that had the binding constant. They mean something only
    // while state is kConstant.
    float values[4];
};

// A rotation and an Euler rotation of one path are one binding.
uint32_t NormalisedAttribute(const GenericBinding& b)
{
    return b.typeID == kTransformTypeID && b.attribute == kBindTransformEuler ? kBindTransformRotation : b.attribute;
}

// `resolved` is set when the answer took the scripts' classes.
bool SameScript(InstanceID a, InstanceID b, bool& resolved)
{
    if (a == b)
        return true;
    // Two missing scripts were already equal above, so here exactly one side lacks a script.
    if (a == kInstanceIDNone || b == kInstanceIDNone)
        return false;
    // Set even if the classes turn out to differ: the layout depended on the answer either way,
    // and CreateAnimatorClipSet then marks the set as not reusable.
    resolved = true;
    MonoScript* first = ResolveScript(a);
    MonoScript* second = ResolveScript(b);
    return first != nullptr && second != nullptr && first->GetClass() == second->GetClass();
}

bool SameBinding(const GenericBinding& a, const GenericBinding& b, bool& resolvedScripts)
{
    // The script comparison stands last so that scripts are looked up only when everything else
    // matches. Otherwise unrelated bindings would set resolvedScripts and cost the set its reuse.
    return a.path == b.path && NormalisedAttribute(a) == NormalisedAttribute(b) && a.typeID == b.typeID && a.isPPtrCurve == b.isPPtrCurve &&
           SameScript(a.script.GetInstanceID(), b.script.GetInstanceID(), resolvedScripts);
}

// Open addressing over entry indices; nothing is ever erased.
class BindingSet
{
public:
    // The bucket count must be a power of two, because Find and Place reduce a hash with a mask.
    // 64 doubles in Grow and so stays one; -1 marks an empty bucket.
    BindingSet() : m_Entries(kMemTempAlloc), m_Buckets(kMemTempAlloc) { m_Buckets.resize_initialized(64, -1); }

    // The entry of an equal binding, inserted when absent.
    SetEntry& FindOrInsert(const GenericBinding& binding)
    {
        const int32_t found = Find(binding);
        if (found >= 0)
            return m_Entries[size_t(found)];
        // Keeps the table at most half full, so a probe is sure to meet an empty bucket and end.
        // With 64 buckets, the 33rd entry gives 66 > 64 and doubles the table first.
        if ((m_Entries.size() + 1) * 2 > m_Buckets.size())
            Grow();
        m_Entries.push_back(SetEntry{binding, kKindNotEvaluated, -1, kNotSeen, {0, 0, 0, 0}});
        Place(int32_t(m_Entries.size() - 1));
        return m_Entries.back();
    }
    int32_t Find(const GenericBinding& binding) const
    {
        const size_t mask = m_Buckets.size() - 1;
        // The probe steps by 1, 2, 3 and so on, giving offsets 0, 1, 3, 6, 10. With a power-of-two
        // size this sequence reaches every bucket. Place must step in the same way, or Find would
        // miss entries.
        size_t position = Hash(binding) & mask;
        for (size_t step = 1; m_Buckets[position] >= 0; ++step)
        {
            if (SameBinding(m_Entries[size_t(m_Buckets[position])].binding, binding, m_ResolvedScripts))
                return m_Buckets[position];
            position = (position + step) & mask;
        }
        return -1;
    }
    // Callers may change kind, index, state and values in place. Reordering the entries or
    // changing a binding would break the buckets, which hold positions chosen by hash.
    dynamic_array<SetEntry>& Entries() { return m_Entries; }
    // Some comparison took the scripts' classes.
    bool ResolvedScripts() const { return m_ResolvedScripts; }

private:
    // Equal bindings must hash equally, so the attribute is normalised as in SameBinding. The
    // script is left out because different script ids can still be equal through their class; such
    // bindings must meet on one probe path.
    static uint32_t Hash(const GenericBinding& b) { return b.path ^ (NormalisedAttribute(b) * 65537u); }
    void Place(int32_t entry)
    {
        const size_t mask = m_Buckets.size() - 1;
        size_t position = Hash(m_Entries[size_t(entry)].binding) & mask;
        for (size_t step = 1; m_Buckets[position] >= 0; ++step)
            position = (position + step) & mask;
        m_Buckets[position] = entry;
    }
    // Refills every bucket with -1 and places the entries again in insertion order, since a wider
    // mask changes their positions. Entry indices stay the same.
    void Grow()
    {
        const size_t bucketCount = m_Buckets.size() * 2;
        m_Buckets.clear();
        m_Buckets.resize_initialized(bucketCount, -1);
        for (size_t i = 0; i < m_Entries.size(); ++i)
            Place(int32_t(i));
    }
    dynamic_array<SetEntry> m_Entries;
    dynamic_array<int32_t> m_Buckets;
    // Mutable because Find is const and yet has to note that a comparison went through the
    // scripts' classes.
    mutable bool m_ResolvedScripts = false;
};

// What one clip brings: its compiled data and bindings, or nothing.
struct ClipSource
{
    // Stays null for a clip that was not accepted; the slot-filling loop in CreateAnimatorClipSet
    // tests this.
    AnimationClip* clip = nullptr;
    const ClipMuscleConstant* muscle = nullptr;
    const Clip* data = nullptr;
    const GenericBinding* bindings = nullptr;
    size_t bindingCount = 0;
    // Streamed plus dense curves. Curve numbers from here on refer to the constant data.
    int32_t animatedCurveCount = 0;
    const float* constants = nullptr;
    uint32_t constantCount = 0;
};

bool IsTransform(const GenericBinding& b) { return b.typeID == kTransformTypeID; }

// Null for a null or uncompiled clip, and for one whose curve indices would not fit a slot.
bool ReadClipSource(AnimationClip* clip, ClipSource& source)
{
    if (clip == nullptr)
        return false;
    // Compiled: a muscle constant with curve data (a default constant has none).
    const ClipMuscleConstant* muscle = static_cast<const AnimationClip*>(clip)->GetMuscleClip();
    const Clip* data = muscle != nullptr ? muscle->m_Clip.Get() : nullptr;
    if (data == nullptr)
        return false;
    const dynamic_array<GenericBinding>& bindings = clip->GetBindingConstant().genericBindings;
    int64_t curve = 0;
    // Where the last binding starts. Slots store a binding's first curve, so this start has to
    // fit, not the total: 32768 single-curve bindings end with a start of 32767 and pass, while
    // one more gives 32768 and is refused.
    int64_t lastStart = 0;
    for (const GenericBinding& binding : bindings)
    {
        lastStart = curve;
        curve += CountBindingComponents(binding);
    }
    if (lastStart > kMaxSlotCurveIndex)
    {
        ErrorStringObjectFormat(clip->GetInstanceID(), "Animation clip '%s' has %lld curves, more than an Animator can bind (32768): it is left out",
            clip->GetName(), (long long)curve);
        return false;
    }
    // The source is written only after the last check, so a refused clip leaves it untouched.
    source.clip = clip;
    source.muscle = muscle;
    source.data = data;
    source.bindings = bindings.data();
    source.bindingCount = bindings.size();
    source.animatedCurveCount = int32_t(data->m_StreamedClip.curveCount + data->m_DenseClip.m_CurveCount);
    source.constants = data->m_ConstantClip.data.Get();
    source.constantCount = data->m_ConstantClip.dataSize;
    return true;
}

// Folds one clip into the set. Curve numbers are not stored in the clip's bindings: they follow
// from summing the component counts in binding order, and FillClipBindings must repeat the same
// sum.
void AddClipBindings(const ClipSource& source, BindingSet& set)
{
    int32_t curve = 0;
    for (size_t i = 0; i < source.bindingCount; ++i)
    {
        const GenericBinding& binding = source.bindings[i];
        const int32_t components = CountBindingComponents(binding);
        SetEntry& entry = set.FindOrInsert(binding);
        // Constants follow the animated curves. With 15 animated curves, a position starting at
        // curve 17 has constantIndex 2 and needs at least 5 constants. A binding that starts
        // before the constants, or runs past their end, counts as animated.
        const int32_t constantIndex = curve - source.animatedCurveCount;
        const bool constantCurve = curve >= source.animatedCurveCount && constantIndex >= 0 && uint32_t(constantIndex + components) <= source.constantCount;
        if (!constantCurve || !IsTransform(binding))
            entry.state = kAnimated;
        else if (entry.state == kNotSeen)
        {
            for (int32_t c = 0; c < components && c < 4; ++c)
                entry.values[c] = source.constants[constantIndex + c];
            entry.state = kConstant;
        }
        else if (entry.state == kConstant)
        {
            // Compares with the first clip's values, which are never replaced, so small
            // differences cannot add up from clip to clip. The negated test also turns a NaN
            // difference into kAnimated. Once animated, an entry never goes back to constant.
            for (int32_t c = 0; c < components && c < 4; ++c)
                if (!(std::fabs(source.constants[constantIndex + c] - entry.values[c]) <= kConstantTolerance))
                    entry.state = kAnimated;
        }
        curve += components;
    }
}

int32_t ChannelOrder(uint32_t channel)
{
    switch (channel)
    {
    case kBindTransformPosition: return 0;
    case kBindTransformRotation: case kBindTransformEuler: return 1;
    case kBindTransformScale: return 2;
    default: return 3;
    }
}

// Animated before constant, transforms first (by channel, then path), then by class and the rest.
bool SortsBefore(const SetEntry& a, const SetEntry& b)
{
    // Non-transform entries are always animated, so the full order is animated transforms, then
    // the other bindings, then constant transforms. GatherLists needs the animated transforms to
    // come first among the transforms.
    if (a.state != b.state)
        return a.state > b.state;
    const GenericBinding& x = a.binding;
    const GenericBinding& y = b.binding;
    if (IsTransform(x) && IsTransform(y))
    {
        if (ChannelOrder(x.attribute) != ChannelOrder(y.attribute))
            return ChannelOrder(x.attribute) < ChannelOrder(y.attribute);
        return x.path < y.path;
    }
    if (IsTransform(x) != IsTransform(y))
        return IsTransform(x);
    if (x.typeID != y.typeID)
        return x.typeID < y.typeID;
    if (x.isPPtrCurve != y.isPPtrCurve)
        return x.isPPtrCurve < y.isPPtrCurve;
    if (x.customType != y.customType)
        return x.customType < y.customType;
    if (x.path != y.path)
        return x.path < y.path;
    if (x.script.GetInstanceID() != y.script.GetInstanceID())
        return x.script.GetInstanceID() < y.script.GetInstanceID();
    // Distinct non-transform entries differ in at least one of the keys compared here or by this
    // point, so no ties are left and the order does not depend on the order of the clips.
    return NormalisedAttribute(x) < NormalisedAttribute(y);
}

struct KindCounts
{
    int32_t positions = 0, rotations = 0, scales = 0, floats = 0, objectReferences = 0;
};

// Numbers the entries of each kind in sorted order, so an index equals the entry's place among its
// own kind. Transforms sorted as animated position, animated rotation, constant position get
// position 0, rotation 0 and position 1. Bindings that IsAnimatorBinding accepts get no number.
KindCounts AssignKinds(dynamic_array<SetEntry>& entries)
{
    KindCounts counts;
    for (SetEntry& entry : entries)
    {
        const GenericBinding& b = entry.binding;
        if (IsTransform(b))
        {
            switch (b.attribute)
            {
            case kBindTransformPosition: entry.kind = kKindPosition; entry.index = counts.positions++; break;
            case kBindTransformRotation: case kBindTransformEuler: entry.kind = kKindRotation; entry.index = counts.rotations++; break;
            case kBindTransformScale: entry.kind = kKindScale; entry.index = counts.scales++; break;
            default: entry.kind = kKindNotEvaluated; break;
            }
        }
        else if (b.isPPtrCurve)
        {
            entry.kind = kKindObjectReference;
            entry.index = counts.objectReferences++;
        }
        else if (PropertyBindingCache::IsAnimatorBinding(b))
            entry.kind = kKindNotEvaluated;
        else
        {
            entry.kind = kKindFloat;
            entry.index = counts.floats++;
        }
    }
    return counts;
}

// The set's bindings in sorted order, split by kind, with the values of constant transforms.
struct SortedLists
{
    SortedLists() : floats(kMemTempAlloc), objectReferences(kMemTempAlloc), transforms(kMemTempAlloc), constants(kMemTempAlloc) {}
    dynamic_array<GenericBinding> floats;
    dynamic_array<GenericBinding> objectReferences;
    dynamic_array<TransformBindingEntry> transforms;
    dynamic_array<float> constants;
};

// Must follow AssignKinds, whose kind it reads. Floats and object references land at exactly the
// index they were given there, because both loops visit the same order and leave out the same
// bindings.
void GatherLists(const dynamic_array<SetEntry>& sorted, SortedLists& lists, int32_t& animatedTransformCount)
{
    for (const SetEntry& entry : sorted)
    {
        if (IsTransform(entry.binding))
        {
            // The channel comes from the first clip that had the binding, so a rotation first met
            // as Euler is listed as Euler.
            lists.transforms.push_back(TransformBindingEntry{entry.binding.path, entry.binding.attribute});
            if (entry.state == kAnimated)
                animatedTransformCount = int32_t(lists.transforms.size());
            else
                for (int32_t c = 0; c < CountBindingComponents(entry.binding.attribute); ++c)
                    lists.constants.push_back(entry.values[c]);
        }
        else if (entry.kind == kKindObjectReference)
            lists.objectReferences.push_back(entry.binding);
        else if (!PropertyBindingCache::IsAnimatorBinding(entry.binding))
            lists.floats.push_back(entry.binding);
    }
}

// An int16 array of `count` entries set to `value`; null for 0 entries. False when memory ran out.
bool NewSlots(AnimationAllocator& allocator, int32_t count, int16_t value, int16_t*& out)
{
    // Null with a true result means there was nothing to allocate, so callers must go by the
    // result and not by the pointer.
    out = nullptr;
    if (count == 0)
        return true;
    out = static_cast<int16_t*>(allocator.Allocate(sizeof(int16_t) * size_t(count), alignof(int16_t)));
    if (out == nullptr)
        return false;
    std::fill(out, out + count, value);
    return true;
}

// Writes the first curve number of each of the clip's bindings into the slot array of its kind. A
// value this clip does not drive keeps -1. On failure, the arrays already made stay in `out` for
// the table's owner to release.
bool FillClipBindings(const ClipSource& source, const BindingSet& set, dynamic_array<SetEntry>& entries, const KindCounts& counts,
    AnimationAllocator& allocator, ClipBindings& out)
{
    // Quaternion, Euler and rotation order arrays share one rotation index. For a given rotation
    // the clip fills either the quaternion or the Euler slot, and the other stays -1.
    if (!NewSlots(allocator, counts.positions, -1, out.m_PositionIndex) || !NewSlots(allocator, counts.rotations, -1, out.m_QuaternionIndex) ||
        !NewSlots(allocator, counts.rotations, -1, out.m_EulerIndex) || !NewSlots(allocator, counts.rotations, 0, out.m_RotationOrder) ||
        !NewSlots(allocator, counts.scales, -1, out.m_ScaleIndex) || !NewSlots(allocator, counts.floats, -1, out.m_FloatIndex) ||
        !NewSlots(allocator, counts.objectReferences, -1, out.m_IntIndex))
        return false;
    out.m_Clip = source.data;
    int32_t curve = 0;
    int32_t curveCount = 0;
    for (size_t i = 0; i < source.bindingCount; ++i)
    {
        const GenericBinding& binding = source.bindings[i];
        // Every binding here was inserted by AddClipBindings from the same clip, so the lookup
        // relies on finding an entry.
        const int32_t found = set.Find(binding);
        const SetEntry& entry = entries[size_t(found)];
        // The cast cannot wrap: ReadClipSource refused clips with a binding that starts past
        // kMaxSlotCurveIndex.
        const int16_t slot = int16_t(curve);
        switch (entry.kind)
        {
        case kKindPosition: out.m_PositionIndex[entry.index] = slot; break;
        case kKindScale: out.m_ScaleIndex[entry.index] = slot; break;
        case kKindFloat: out.m_FloatIndex[entry.index] = slot; break;
        case kKindObjectReference: out.m_IntIndex[entry.index] = slot; break;
        case kKindRotation:
            if (binding.attribute == kBindTransformEuler)
            {
                out.m_EulerIndex[entry.index] = slot;
                // Taken from this clip's binding, because clips sharing the entry may use
                // different orders. A customType of 12 is stored as 2.
                out.m_RotationOrder[entry.index] = int16_t(int32_t(binding.customType) - 10);
            }
            else
                out.m_QuaternionIndex[entry.index] = slot;
            break;
        default: break;
        }
        // Advances for every binding, with or without a slot, to stay in step with the clip's
        // curve data. curveCount stops after the last animated binding: an animated position
        // followed by a constant rotation gives curve 7 but curveCount 3.
        curve += CountBindingComponents(binding);
        if (entry.state == kAnimated)
            curveCount = curve;
    }
    // The muscle data refers to curves by number as well, so the count must reach past the highest
    // one: an index of 9 asks for at least 10 curves. An index of -1 asks for none.
    for (int32_t i = 0; i < kClipIndexArrayCount; ++i)
        curveCount = std::max(curveCount, source.muscle->m_IndexArray[i] + 1);
    out.m_Reserved = uint32_t(curveCount);
    return true;
}

// Returns null both for an empty list and when memory runs out; CreateAnimatorClipSet tells the
// two apart by checking whether the list was empty.
template<class T>
T* CopyToAllocator(AnimationAllocator& allocator, const dynamic_array<T>& values)
{
    if (values.empty())
        return nullptr;
    T* out = static_cast<T*>(allocator.Allocate(sizeof(T) * values.size(), alignof(T)));
    if (out != nullptr)
        std::copy(values.begin(), values.end(), out);
    return out;
}

// Lists floats first, then object references, then transforms. A float or object reference is
// identified by its attribute, a transform by its path. The last field is the index within the
// value's type.
ValueArrayConstant* BuildValueConstant(const AnimatorClipSet& set, AnimationAllocator& allocator)
{
    const uint32_t total = uint32_t(set.floatBindingCount + set.objectReferenceBindingCount + set.transformBindingCount);
    ValueArrayConstant* constant = CreateValueArrayConstant(kFloatType, total, allocator);
    // A null constant means failure to the caller, while an empty set still gets a constant, with
    // no values in it.
    if (constant == nullptr || total == 0)
        return constant;
    ValueConstant* values = constant->m_ValueArray.Get();
    uint32_t n = 0;
    for (uint64_t i = 0; i < set.floatBindingCount; ++i)
        values[n++] = ValueConstant{set.floatBindings[i].attribute, kFloatType, uint32_t(i)};
    for (uint64_t i = 0; i < set.objectReferenceBindingCount; ++i)
        values[n++] = ValueConstant{set.objectReferenceBindings[i].attribute, kIntType, uint32_t(i)};
    // One counter per type, because the transform list mixes channels: constant positions come
    // after animated scales, yet continue the numbering of the animated positions, as in
    // AssignKinds.
    uint32_t positions = 0, rotations = 0, scales = 0;
    for (uint64_t i = 0; i < set.transformBindingCount; ++i)
    {
        const TransformBindingEntry& t = set.transformBindings[i];
        if (t.channel == kBindTransformPosition)
            values[n++] = ValueConstant{t.path, kPositionType, positions++};
        else if (t.channel == kBindTransformScale)
            values[n++] = ValueConstant{t.path, kScaleType, scales++};
        else
            values[n++] = ValueConstant{t.path, kQuaternionType, rotations++};
    }
    return constant;
}
}

MonoScript* ResolveScript(InstanceID id)
{
    Object* object = DereferenceInstanceID(id);
    // The type is checked before the cast, so an id that now belongs to another kind of object
    // gives null.
    return object != nullptr && object->Is<MonoScript>() ? static_cast<MonoScript*>(object) : nullptr;
}

int32_t CountBindingComponents(uint32_t channel)
{
    switch (channel)
    {
    case kBindTransformPosition: case kBindTransformScale: case kBindTransformEuler: return 3;
    case kBindTransformRotation: return 4;
    default: return 1;
    }
}

int32_t CountBindingComponents(const GenericBinding& binding)
{
    // The type is tested first because another type's attribute may happen to equal a transform
    // channel number; it still stands for one curve.
    return IsTransform(binding) ? CountBindingComponents(binding.attribute) : 1;
}

AnimatorClipSet* CreateAnimatorClipSet(AnimationClip* const* clips, size_t count, AnimationAllocator& allocator)
{
    ClipBindingTable* table = CreateClipBindingTable(uint32_t(count), allocator);
    AnimatorClipSet* set = AnimationNew<AnimatorClipSet>(allocator);
    // With no clips the array stays null, which the check below must not take for a failed
    // allocation.
    AnimationClip** clipArray = count != 0 ? AnimationNewArray<AnimationClip*>(allocator, count) : nullptr;
    if (table == nullptr || set == nullptr || (count != 0 && clipArray == nullptr))
    {
        DestroyClipBindingTable(table, allocator);
        AnimationDelete(allocator, set);
        allocator.Deallocate(clipArray);
        return nullptr;
    }
    // From here on the set owns the table and the clip array, so one DestroyAnimatorClipSet call
    // can release a partly built set.
    set->clipBindings = table;
    set->clips = clipArray;
    table->m_SecondIndex = 4;

    dynamic_array<ClipSource> sources(count, kMemTempAlloc);
    BindingSet bindingSet;
    for (size_t i = 0; i < count; ++i)
    {
        if (!ReadClipSource(clips[i], sources[i]))
        {
            // An uncompiled clip may be compiled later without telling its users.
            set->reusable = set->reusable && clips[i] == nullptr;
            continue;
        }
        clipArray[i] = sources[i].clip;
        // One clip with root or motion curves is enough to set the flag for the whole table.
        if (HasRootCurves(*sources[i].muscle) || HasMotionCurves(*sources[i].muscle))
            table->m_Flag = true;
        AddClipBindings(sources[i], bindingSet);
    }

    dynamic_array<SetEntry> sorted(kMemTempAlloc);
    // A copy is sorted because the BindingSet's buckets hold entry positions; sorting its own
    // array would make Find return the wrong entries.
    sorted.assign(bindingSet.Entries().begin(), bindingSet.Entries().end());
    std::sort(sorted.begin(), sorted.end(), SortsBefore);
    const KindCounts counts = AssignKinds(sorted);
    // The set's own entries take the kinds and indices too, for the per-clip lookups below.
    for (const SetEntry& entry : sorted)
    {
        SetEntry& own = bindingSet.Entries()[size_t(bindingSet.Find(entry.binding))];
        own.kind = entry.kind;
        own.index = entry.index;
    }

    set->reusable = set->reusable && !bindingSet.ResolvedScripts();

    SortedLists lists;
    GatherLists(sorted, lists, set->animatedTransformCount);
    dynamic_array<GenericBinding>& floats = lists.floats;
    dynamic_array<GenericBinding>& objectReferences = lists.objectReferences;
    dynamic_array<TransformBindingEntry>& transforms = lists.transforms;
    dynamic_array<float>& constants = lists.constants;

    bool complete = true;
    // The call stands before `&& complete`, so the remaining clips are still filled after one has
    // failed. Clips that were not accepted are skipped.
    for (size_t i = 0; i < count; ++i)
        if (sources[i].clip != nullptr)
            complete = FillClipBindings(sources[i], bindingSet, bindingSet.Entries(), counts, allocator, table->m_Bindings[i]) && complete;

    set->floatBindingCount = floats.size();
    set->floatBindings = CopyToAllocator(allocator, floats);
    set->objectReferenceBindingCount = objectReferences.size();
    set->objectReferenceBindings = CopyToAllocator(allocator, objectReferences);
    set->transformBindingCount = transforms.size();
    set->transformBindings = CopyToAllocator(allocator, transforms);
    set->constantValueCount = constants.size();
    set->constantValues = CopyToAllocator(allocator, constants);
    set->pathIndex = CreateClipSetPathIndex(*set, allocator);
    table->m_ValueConstant = BuildValueConstant(*set, allocator);
    table->m_GravityWeightIndex = FindValueIndex(table->m_ValueConstant, GetAnimationNameId(kGravityWeightNameIndex));
    if (table->m_ValueConstant != nullptr)
    {
        set->valueKindCounts = CountValueKinds(*table->m_ValueConstant);
        set->valueKindCountsKnown = true;
        // Optional: without them every Animator makes its own.
        set->rootPassMaskWithoutRootCurves = CreateValueArrayMask(set->valueKindCounts, false, allocator);
        set->posePassMaskWithoutRootCurves = CreateValueArrayMask(set->valueKindCounts, true, allocator);
    }
    // A null list counts as a failure only if there was something to copy. The two pass masks are
    // not checked, since a set works without them.
    complete = complete && table->m_ValueConstant != nullptr && set->pathIndex != nullptr && (floats.empty() || set->floatBindings != nullptr) &&
               (objectReferences.empty() || set->objectReferenceBindings != nullptr) && (transforms.empty() || set->transformBindings != nullptr) &&
               (constants.empty() || set->constantValues != nullptr);
    if (!complete)
    {
        DestroyAnimatorClipSet(set, allocator);
        return nullptr;
    }
    return set;
}

AnimatorClipSet* CreateAnimatorClipSetFromIds(const InstanceID* ids, size_t count, AnimationAllocator& allocator)
{
    // Ids that do not resolve to a clip stay in place as null, so entry i of the set still belongs
    // to ids[i].
    dynamic_array<AnimationClip*> clips(count, kMemDynamicArray);
    for (size_t i = 0; i < count; ++i)
    {
        Object* object = DereferenceInstanceID(ids[i]);
        clips[i] = object != nullptr && object->Is<AnimationClip>() ? static_cast<AnimationClip*>(object) : nullptr;
    }
    return CreateAnimatorClipSet(clips.data(), count, allocator);
}

void DestroyAnimatorClipSet(AnimatorClipSet* set, AnimationAllocator& allocator)
{
    if (set == nullptr)
        return;
    allocator.Deallocate(set->floatBindings);
    allocator.Deallocate(set->objectReferenceBindings);
    allocator.Deallocate(set->transformBindings);
    allocator.Deallocate(set->constantValues);
    DestroyClipSetPathIndex(set->pathIndex, allocator);
    DestroyValueArrayMask(set->rootPassMaskWithoutRootCurves, allocator);
    DestroyValueArrayMask(set->posePassMaskWithoutRootCurves, allocator);
    DestroyClipBindingTable(set->clipBindings, allocator);
    // Frees the array of pointers only; the clips themselves do not belong to the set.
    allocator.Deallocate(set->clips);
    AnimationDelete(allocator, set);
}
