/*
 * Moves animation values between flat curve arrays, typed value arrays and skeleton poses. A
 * ClipBindings gives, for each target value, the first curve that feeds it, or -1 for none;
 * sampled curves pass through it into a ValueArray while a mask records what the clip supplied. A
 * clip's start, stop and reference values use the same bindings. The skeleton functions at the end
 * use index triples to turn value arrays into node transforms and back. Indices are not range
 * checked, so bindings and triples have to fit the arrays they are used with.
 */
#include "Runtime/Animation/ClipValues.h"
#include <cmath>
#include <cstring>
#include <initializer_list>
#include "Runtime/Animation/ClipMuscleConstant.h"
#include "Runtime/Animation/SkeletonOperations.h"

namespace
{
// Per rotation order the lane signs (A, B) of q = cy A (sx cz, sx sz, cx sz, cx cz) +
// sy B (cx sz, cx cz, sx cz, sx sz), which equals the order's Hamilton product.
struct EulerSigns
{
    float a[4];
    float b[4];
};
constexpr EulerSigns kEulerSigns[6] = {
    {{1, 1, 1, 1}, {-1, 1, -1, 1}},
    {{1, 1, 1, 1}, {1, 1, -1, -1}},
    {{1, -1, 1, 1}, {-1, 1, 1, 1}},
    {{1, 1, 1, 1}, {-1, 1, 1, -1}},
    {{1, -1, 1, 1}, {1, 1, -1, 1}},
    {{1, -1, 1, 1}, {1, 1, 1, -1}},
};

// The binding stores only the first of three adjacent curves: k = 6 reads curves 6, 7 and 8.
float3 Vector3At(const float* v, int32_t k) { return float3(v[k], v[k + 1], v[k + 2]); }

// Curves are sampled component by component, so a sampled quaternion is generally not of unit
// length. Clip values are normalised for that reason, while the deltas take the components as
// stored. The length test is also false for a NaN, which then gives the identity.
float4 QuaternionAt(const float* v, int32_t k, bool normalise)
{
    float4 q(v[k], v[k + 1], v[k + 2], v[k + 3]);
    if (!normalise)
        return q;
    // A group of zeros (or nearly) has no direction: the identity stands in.
    return math::Dot(q, q) > 1e-30f ? math::Normalize(q) : float4(0.0f, 0.0f, 0.0f, 1.0f);
}

// Quaternion curves win when both kinds are bound. Callers make sure that one of them is, because
// an Euler index of -1 would read before the array. Only quaternion curves need normalise, as the
// Euler conversion gives unit length up to rounding.
float4 RotationAt(const float* v, const ClipBindings& b, int32_t rotation, bool normalise)
{
    int32_t k = b.m_QuaternionIndex[rotation];
    if (k != -1)
        return QuaternionAt(v, k, normalise);
    int32_t e = b.m_EulerIndex[rotation];
    return EulerToQuaternion(v[e], v[e + 1], v[e + 2], b.m_RotationOrder[rotation]);
}

// Without a mask everything is read. The member pointer picks which of the mask's arrays is
// tested, so one function serves all the kinds of value.
bool Reads(const ValueArrayMask* mask, const OffsetPtr<bool> ValueArrayMask::*entries, uint32_t i)
{
    return mask == nullptr || (mask->*entries)[i];
}

// An unbound position takes the default and the caller's flag f; a bound one is marked true
// whatever f is. Scales and rotations follow the same rule.
void PositionFromClip(uint32_t i, const ValueArray& d, const float* v, const ClipBindings& b, ValueArray& o, ValueArrayMask& m, bool f)
{
    int32_t k = b.m_PositionIndex[i];
    o.m_PositionValues[i] = k == -1 ? d.m_PositionValues[i] : Vector3At(v, k);
    m.m_PositionValues[i] = k == -1 ? f : true;
}

void ScaleFromClip(uint32_t i, const ValueArray& d, const float* v, const ClipBindings& b, ValueArray& o, ValueArrayMask& m, bool f)
{
    int32_t k = b.m_ScaleIndex[i];
    o.m_ScaleValues[i] = k == -1 ? d.m_ScaleValues[i] : Vector3At(v, k);
    m.m_ScaleValues[i] = k == -1 ? f : true;
}

void RotationFromClip(uint32_t i, const ValueArray& d, const float* v, const ClipBindings& b, ValueArray& o, ValueArrayMask& m, bool f)
{
    const bool bound = b.m_QuaternionIndex[i] != -1 || b.m_EulerIndex[i] != -1;
    o.m_QuaternionValues[i] = bound ? RotationAt(v, b, int32_t(i), true) : d.m_QuaternionValues[i];
    m.m_QuaternionValues[i] = bound ? true : f;
}

void FloatsFromClip(const ValueArray& d, const float* v, const ClipBindings& b, ValueArray& o, ValueArrayMask& m, bool f, const ValueArrayMask* read)
{
    for (uint32_t i = 0; i < o.m_FloatCount; ++i)
    {
        // A skipped float keeps its old value and mask entry, unlike an unbound one, which gets
        // the default.
        if (!Reads(read, &ValueArrayMask::m_FloatValues, i))
            continue;
        int32_t k = b.m_FloatIndex[i];
        o.m_FloatValues[i] = k == -1 ? d.m_FloatValues[i] : v[k];
        m.m_FloatValues[i] = k == -1 ? f : true;
    }
}

// The table entry a curve value selects, -1 when it selects none: the truncation of a NaN, an
// infinity or a value beyond the table has no entry to read.
int64_t IntTableEntry(float value, uint32_t tableCount)
{
    if (!std::isfinite(value))
        return -1;
    const float n = std::trunc(value);
    // In a table of 5, the value 2.9 selects entry 2, -0.5 truncates to zero and selects entry 0,
    // and 5.0 selects none.
    return n >= 0.0f && n < float(tableCount) ? int64_t(n) : -1;
}

// An int curve holds a position in a table, not the int itself: the selected record starts entry *
// stride bytes in, and its first four bytes are the int. An unbound int, an absent table and a
// value that selects no entry all fall back to the default. No read mask applies here.
void IntsFromClip(const ValueArray& d, const float* v, const ClipBindings& b, int32_t stride, ValueArray& o, ValueArrayMask& m, bool f)
{
    const uint8_t* table = reinterpret_cast<const uint8_t*>(b.m_IntTable);
    for (uint32_t i = 0; i < o.m_IntCount; ++i)
    {
        int32_t k = b.m_IntIndex[i];
        int64_t entry = k == -1 || table == nullptr ? -1 : IntTableEntry(v[k], b.m_IntTableCount);
        if (entry == -1)
        {
            o.m_IntValues[i] = d.m_IntValues[i];
            m.m_IntValues[i] = f;
            continue;
        }
        int32_t value;
        std::memcpy(&value, table + entry * stride, sizeof(value));
        o.m_IntValues[i] = value;
        m.m_IntValues[i] = true;
    }
}

// The start and stop values lie interleaved in the value deltas; they are read through strided
// copies so that the same readers serve all three sources.
struct DeltaValues
{
    LabelAllocator allocator{kMemTempAlloc};
    float* start = nullptr;
    float* stop = nullptr;
    const float* reference = nullptr;

    // Both copies share one block of 2n floats: with n = 3, start covers 0 to 2 and stop 3 to 5.
    // Without deltas or memory start stays null, so callers test Ready() before reading.
    explicit DeltaValues(const ClipMuscleConstant& c)
    {
        const uint32_t n = c.m_ValueArrayDeltaCount;
        if (n == 0)
            return;
        start = static_cast<float*>(allocator.Allocate(sizeof(float) * 2 * size_t(n), alignof(float)));
        if (start == nullptr)
            return;
        stop = start + n;
        const ValueDelta* deltas = c.m_ValueArrayDelta.Get();
        for (uint32_t i = 0; i < n; ++i)
        {
            start[i] = deltas[i].m_Start;
            stop[i] = deltas[i].m_Stop;
        }
        // Without a reference pose the start values serve as the reference, through the same
        // pointer.
        reference = c.m_ValueArrayReferencePose.IsNull() ? start : c.m_ValueArrayReferencePose.Get();
    }
    // stop lies inside start's block and reference is borrowed, so start is the only pointer to
    // free.
    ~DeltaValues() { allocator.Deallocate(start); }
    bool Ready() const { return start != nullptr; }
};
}

ClipBindingTable* CreateClipBindingTable(uint32_t count, AnimationAllocator& allocator)
{
    ClipBindingTable* table = AnimationNew<ClipBindingTable>(allocator);
    if (table == nullptr || count == 0)
        return table;
    table->m_Bindings = AnimationNewArray<ClipBindings>(allocator, count);
    if (table->m_Bindings == nullptr)
    {
        AnimationDelete(allocator, table);
        return nullptr;
    }
    // Set only once the array exists, since DestroyClipBindingTable loops up to it.
    table->m_Count = count;
    return table;
}

void DestroyClipBindingTable(ClipBindingTable* table, AnimationAllocator& allocator)
{
    if (table == nullptr)
        return;
    // The index arrays are separate blocks whose pointers live in the bindings, so they are freed
    // before the bindings array. m_IntTable is not freed here.
    for (uint32_t i = 0; i < table->m_Count; ++i)
    {
        ClipBindings& b = table->m_Bindings[i];
        for (int16_t* indices : {b.m_PositionIndex, b.m_QuaternionIndex, b.m_EulerIndex, b.m_RotationOrder, b.m_ScaleIndex, b.m_FloatIndex, b.m_IntIndex})
            allocator.Deallocate(indices);
    }
    allocator.Deallocate(table->m_Bindings);
    DestroyValueArrayConstant(table->m_ValueConstant, allocator);
    AnimationDelete(allocator, table);
}

float4 EulerToQuaternion(float x, float y, float z, int32_t order)
{
    // Degrees to half angles in radians: 90 becomes 0.785.
    const float k = 0.017453292f * 0.5f;
    const __m128 half = _mm_setr_ps(x * k, y * k, z * k, 0.0f);
    const float4 s(math::Sin4(half));
    const float4 c(math::Cos4(half));
    // An order outside 0 to 5 is treated as 0.
    const EulerSigns& signs = kEulerSigns[order >= 0 && order < 6 ? order : 0];
    // For (90, 0, 0) in order 0, p is (0.707, 0, 0, 0.707) and s.y is 0, so r equals p. For (0,
    // 90, 0), p is (0, 0, 0, 1) and q is (0, 1, 0, 0), which gives (0, 0.707, 0, 0.707).
    const float p[4] = {s.x * c.z, s.x * s.z, c.x * s.z, c.x * c.z};
    const float q[4] = {c.x * s.z, c.x * c.z, s.x * c.z, s.x * s.z};
    float r[4];
    for (int i = 0; i < 4; ++i)
        r[i] = c.y * signs.a[i] * p[i] + s.y * signs.b[i] * q[i];
    return float4(r[0], r[1], r[2], r[3]);
}

// The output's counts drive the loops, so defaults, bindings and masks need at least as many
// entries of each kind.
void ValuesFromClip(const ValueArray& defaults, const float* values, const ClipBindings& bindings, int32_t intStride,
    ValueArray& output, ValueArrayMask& written, bool defaultFlag, const ValueArrayMask* readMask)
{
    for (uint32_t i = 0; i < output.m_PositionCount; ++i)
        if (Reads(readMask, &ValueArrayMask::m_PositionValues, i))
            PositionFromClip(i, defaults, values, bindings, output, written, defaultFlag);
    for (uint32_t i = 0; i < output.m_QuaternionCount; ++i)
        if (Reads(readMask, &ValueArrayMask::m_QuaternionValues, i))
            RotationFromClip(i, defaults, values, bindings, output, written, defaultFlag);
    for (uint32_t i = 0; i < output.m_ScaleCount; ++i)
        if (Reads(readMask, &ValueArrayMask::m_ScaleValues, i))
            ScaleFromClip(i, defaults, values, bindings, output, written, defaultFlag);
    IntsFromClip(defaults, values, bindings, intStride, output, written, defaultFlag);
    FloatsFromClip(defaults, values, bindings, output, written, defaultFlag, readMask);
}

void FloatValuesFromClip(const ValueArray& defaults, const float* values, const ClipBindings& bindings,
    ValueArray& output, ValueArrayMask& written, bool defaultFlag, const ValueArrayMask* readMask)
{
    FloatsFromClip(defaults, values, bindings, output, written, defaultFlag, readMask);
}

// The three indices name entries of the value arrays, not curves; -1 leaves that part alone. A
// named entry that has no curve still receives its default.
void TransformValuesFromClip(int32_t positionIndex, int32_t rotationIndex, int32_t scaleIndex, const ValueArray& defaults,
    const float* values, const ClipBindings& bindings, ValueArray& output, ValueArrayMask& written, bool defaultFlag)
{
    if (positionIndex != -1)
        PositionFromClip(uint32_t(positionIndex), defaults, values, bindings, output, written, defaultFlag);
    if (rotationIndex != -1)
        RotationFromClip(uint32_t(rotationIndex), defaults, values, bindings, output, written, defaultFlag);
    if (scaleIndex != -1)
        ScaleFromClip(uint32_t(scaleIndex), defaults, values, bindings, output, written, defaultFlag);
}

// A value that is masked out or unbound keeps what the three arrays held, as no default is written
// here. The counts of start drive the loops, so stop and reference must be at least as large.
void DeltasFromClip(const ClipMuscleConstant& constant, const ClipBindings& b, const ValueArrayMask& readMask,
    ValueArray& start, ValueArray& stop, ValueArray& reference)
{
    DeltaValues d(constant);
    if (!d.Ready())
        return;
    for (uint32_t i = 0; i < start.m_PositionCount; ++i)
    {
        int32_t k = b.m_PositionIndex[i];
        if (!readMask.m_PositionValues[i] || k == -1)
            continue;
        start.m_PositionValues[i] = Vector3At(d.start, k);
        stop.m_PositionValues[i] = Vector3At(d.stop, k);
        reference.m_PositionValues[i] = Vector3At(d.reference, k);
    }
    for (uint32_t i = 0; i < start.m_QuaternionCount; ++i)
    {
        if (!readMask.m_QuaternionValues[i] || (b.m_QuaternionIndex[i] == -1 && b.m_EulerIndex[i] == -1))
            continue;
        start.m_QuaternionValues[i] = RotationAt(d.start, b, int32_t(i), false);
        stop.m_QuaternionValues[i] = RotationAt(d.stop, b, int32_t(i), false);
        reference.m_QuaternionValues[i] = RotationAt(d.reference, b, int32_t(i), false);
    }
    for (uint32_t i = 0; i < start.m_ScaleCount; ++i)
    {
        int32_t k = b.m_ScaleIndex[i];
        if (!readMask.m_ScaleValues[i] || k == -1)
            continue;
        start.m_ScaleValues[i] = Vector3At(d.start, k);
        stop.m_ScaleValues[i] = Vector3At(d.stop, k);
        reference.m_ScaleValues[i] = Vector3At(d.reference, k);
    }
    FloatDeltasFromClip(constant, b, readMask, start, stop, reference);
}

void FloatDeltasFromClip(const ClipMuscleConstant& constant, const ClipBindings& b, const ValueArrayMask& readMask,
    ValueArray& start, ValueArray& stop, ValueArray& reference)
{
    // A float is a single curve, so the interleaved deltas are read in place without the temporary
    // copies of DeltaValues.
    const ValueDelta* deltas = constant.m_ValueArrayDelta.Get();
    const float* referencePose = constant.m_ValueArrayReferencePose.Get();
    for (uint32_t i = 0; i < start.m_FloatCount; ++i)
    {
        int32_t k = b.m_FloatIndex[i];
        if (!readMask.m_FloatValues[i] || k == -1)
            continue;
        start.m_FloatValues[i] = deltas[k].m_Start;
        stop.m_FloatValues[i] = deltas[k].m_Stop;
        reference.m_FloatValues[i] = referencePose != nullptr ? referencePose[k] : deltas[k].m_Start;
    }
}

void TransformDeltasFromClip(int32_t positionIndex, int32_t rotationIndex, int32_t scaleIndex, const ClipMuscleConstant& constant,
    const ClipBindings& b, const ValueArrayMask& readMask, xform& start, xform& stop, xform& reference)
{
    // Reset first, so a part that is not asked for, masked out or unbound ends as in a default
    // xform instead of keeping old contents.
    start = stop = reference = xform();
    DeltaValues d(constant);
    if (!d.Ready())
        return;
    // The test for -1 has to come first, because the index is then used on the mask and the
    // bindings.
    if (positionIndex != -1 && readMask.m_PositionValues[positionIndex] && b.m_PositionIndex[positionIndex] != -1)
    {
        int32_t k = b.m_PositionIndex[positionIndex];
        start.t = Vector3At(d.start, k);
        stop.t = Vector3At(d.stop, k);
        reference.t = Vector3At(d.reference, k);
    }
    if (rotationIndex != -1 && readMask.m_QuaternionValues[rotationIndex] &&
        (b.m_QuaternionIndex[rotationIndex] != -1 || b.m_EulerIndex[rotationIndex] != -1))
    {
        start.q = RotationAt(d.start, b, rotationIndex, false);
        stop.q = RotationAt(d.stop, b, rotationIndex, false);
        reference.q = RotationAt(d.reference, b, rotationIndex, false);
    }
    if (scaleIndex != -1 && readMask.m_ScaleValues[scaleIndex] && b.m_ScaleIndex[scaleIndex] != -1)
    {
        int32_t k = b.m_ScaleIndex[scaleIndex];
        start.s = Vector3At(d.start, k);
        stop.s = Vector3At(d.stop, k);
        reference.s = Vector3At(d.reference, k);
    }
}

namespace
{
// Each part is chosen by itself: a node with only a rotation entry takes its position and scale
// from the fallback.
void TripleToXform(const ValueIndexTriple& triple, const ValueArray& values, const xform& fallback, xform& x)
{
    x.t = triple.m_PositionIndex != -1 ? values.m_PositionValues[triple.m_PositionIndex] : fallback.t;
    x.q = triple.m_RotationIndex != -1 ? values.m_QuaternionValues[triple.m_RotationIndex] : fallback.q;
    x.s = triple.m_ScaleIndex != -1 ? values.m_ScaleValues[triple.m_ScaleIndex] : fallback.s;
}

// Reverse of TripleToXform without a fallback: a part that has no entry is dropped.
void XformToTriple(const xform& x, const ValueIndexTriple& triple, ValueArray& values)
{
    if (triple.m_PositionIndex != -1)
        values.m_PositionValues[triple.m_PositionIndex] = x.t;
    if (triple.m_RotationIndex != -1)
        values.m_QuaternionValues[triple.m_RotationIndex] = x.q;
    if (triple.m_ScaleIndex != -1)
        values.m_ScaleValues[triple.m_ScaleIndex] = x.s;
}

// Passes each transform to write, so the xform and matrix outputs share one loop. In skip, -1
// marks a node to convert; another value leaves that node's output as it was. A negative firstNode
// starts at node 0.
template<class Write>
void ForPoseNodes(const Skeleton& skeleton, const SkeletonPose& defaultPose, const ValueArray& values,
    const ValueIndexTriple* triples, const int32_t* skip, int32_t firstNode, Write write)
{
    for (int32_t i = firstNode < 0 ? 0 : firstNode; i < int32_t(skeleton.m_Count); ++i)
    {
        if (skip != nullptr && skip[i] != -1)
            continue;
        xform x;
        TripleToXform(triples[i], values, defaultPose.m_X[i], x);
        write(i, x);
    }
}
}

void SkeletonPoseToValues(const Skeleton& skeleton, const SkeletonPose& pose, const ValueIndexTriple* triples, ValueArray& values)
{
    // Triples are indexed by node here, while the chain functions below go through nodeToTriple.
    for (uint32_t i = 0; i < skeleton.m_Count; ++i)
        XformToTriple(pose.m_X[i], triples[i], values);
}

void ValuesToSkeletonPose(const Skeleton& skeleton, const SkeletonPose& defaultPose, const ValueArray& values,
    const ValueIndexTriple* triples, SkeletonPose& output, const int32_t* skip, int32_t firstNode)
{
    ForPoseNodes(skeleton, defaultPose, values, triples, skip, firstNode, [&output](int32_t i, const xform& x) { output.m_X[i] = x; });
}

void ValuesToSkeletonMatrixPose(const Skeleton& skeleton, const SkeletonPose& defaultPose, const ValueArray& values,
    const ValueIndexTriple* triples, SkeletonMatrixPose& output, const int32_t* skip, int32_t firstNode)
{
    // Each matrix holds the node's own transform; no parent is multiplied in.
    ForPoseNodes(skeleton, defaultPose, values, triples, skip, firstNode,
        [&output](int32_t i, const xform& x) { output.m_X[i] = XformToMatrix(x); });
}

// Converts the chain from below stop down to node, parents first. If node 4 has parent 1 and node
// 1 has parent 0, a stop of 0 writes nodes 1 and 4. When stop is not on the chain, the walk ends
// at a parent of -1.
void ValuesToSkeletonPoseChain(const Skeleton& skeleton, const SkeletonPose& defaultPose, const ValueArray& values,
    const ValueIndexTriple* triples, const int32_t* nodeToTriple, SkeletonPose& output, int32_t node, int32_t stop)
{
    // Parents have smaller indices than their nodes (checked when a skeleton is loaded), so the
    // recursion is as deep as the chain is long and ends.
    if (node == -1 || node == stop)
        return;
    ValuesToSkeletonPoseChain(skeleton, defaultPose, values, triples, nodeToTriple, output, skeleton.m_Node[node].m_ParentId, stop);
    // The default pose is indexed like the triples, by j, and the output by node; swapping them
    // would pick up another node's transform.
    const int32_t j = nodeToTriple[node];
    TripleToXform(triples[j], values, defaultPose.m_X[j], output.m_X[node]);
}

// Covers the same chain as ValuesToSkeletonPoseChain with the data going the other way. Where two
// nodes share a triple, the one nearer to node is written last and wins.
void SkeletonPoseChainToValues(const Skeleton& skeleton, const SkeletonPose& pose, const ValueIndexTriple* triples,
    const int32_t* nodeToTriple, ValueArray& values, int32_t node, int32_t stop)
{
    if (node == -1 || node == stop)
        return;
    SkeletonPoseChainToValues(skeleton, pose, triples, nodeToTriple, values, skeleton.m_Node[node].m_ParentId, stop);
    XformToTriple(pose.m_X[node], triples[nodeToTriple[node]], values);
}
