/*
 * Sets, copies, combines and inverts mask flags, over the five kinds or over the floats alone. The
 * whole-mask functions pass a half-open range of kinds to shared helpers, which view a mask as a
 * table of array pointers and counts and loop over that range. The tables point into the mask
 * itself, so writing through them changes the caller's mask. Operations on two masks stop at the
 * smaller count of a kind and leave further destination entries as they were. The transform
 * functions address single entries by index instead.
 */
#include "Runtime/Animation/ValueArrayBlend.h"
#include <cstring>

namespace
{
// The five flag arrays of a mask in their order, with their counts.
struct MaskArrays
{
    // The position in these tables is the kind number that the ranges below refer to, so both
    // tables must keep the same order.
    bool* arrays[5];
    uint32_t counts[5];
};

// Gives writable pointers even for a const mask, because sources and destinations share this
// function; the helpers write through the destination's table alone.
MaskArrays ArraysOf(const ValueArrayMask& mask)
{
    return {{mask.m_PositionValues.Get(), mask.m_QuaternionValues.Get(), mask.m_ScaleValues.Get(), mask.m_FloatValues.Get(), mask.m_IntValues.Get()},
        {mask.m_PositionCount, mask.m_QuaternionCount, mask.m_ScaleCount, mask.m_FloatCount, mask.m_IntCount}};
}

// Index of the floats in ArraysOf. The range from 3 up to but excluding 4 selects that one kind,
// so this number must follow the order there.
const int kFloatKind = 3;

// The operation gets the source flag first and the destination flag second, and its result
// replaces the latter. With counts 4 and 6, entries 0 to 3 are combined and 4 and 5 keep their
// values.
template<class Operation>
void ForEachEntry(const ValueArrayMask& source, ValueArrayMask& destination, int firstKind, int endKind, Operation operation)
{
    MaskArrays from = ArraysOf(source);
    MaskArrays to = ArraysOf(destination);
    for (int kind = firstKind; kind < endKind; ++kind)
    {
        uint32_t count = from.counts[kind] < to.counts[kind] ? from.counts[kind] : to.counts[kind];
        for (uint32_t i = 0; i < count; ++i)
            to.arrays[kind][i] = operation(from.arrays[kind][i], to.arrays[kind][i]);
    }
}

void CopyEntries(const ValueArrayMask& source, ValueArrayMask& destination, int firstKind, int endKind)
{
    MaskArrays from = ArraysOf(source);
    MaskArrays to = ArraysOf(destination);
    for (int kind = firstKind; kind < endKind; ++kind)
    {
        uint32_t count = from.counts[kind] < to.counts[kind] ? from.counts[kind] : to.counts[kind];
        // A kind without entries may have no array, and memmove must not be given a null pointer
        // even for zero bytes. The count serves as a byte count, which relies on one-byte bools.
        if (count != 0)
            memmove(to.arrays[kind], from.arrays[kind], count);
    }
}

void SetEntries(ValueArrayMask& mask, int firstKind, int endKind, bool value)
{
    MaskArrays arrays = ArraysOf(mask);
    for (int kind = firstKind; kind < endKind; ++kind)
        if (arrays.counts[kind] != 0)
            memset(arrays.arrays[kind], value ? 1 : 0, arrays.counts[kind]);
}

void InvertEntries(ValueArrayMask& mask, int firstKind, int endKind)
{
    MaskArrays arrays = ArraysOf(mask);
    for (int kind = firstKind; kind < endKind; ++kind)
        for (uint32_t i = 0; i < arrays.counts[kind]; ++i)
            arrays.arrays[kind][i] = !arrays.arrays[kind][i];
}

// Function objects rather than functions, so that each loop inlines its operation (a function
// pointer would be called once per entry).
struct EitherSetEntry
{
    bool operator()(bool s, bool d) const { return d || s; }
};
struct BothSetEntry
{
    bool operator()(bool s, bool d) const { return d && s; }
};
const EitherSetEntry EitherSet;
const BothSetEntry BothSet;
}

void SetValueArrayMask(ValueArrayMask& mask, bool value) { SetEntries(mask, 0, 5, value); }
void SetValueArrayMaskFloats(ValueArrayMask& mask, bool value) { SetEntries(mask, kFloatKind, kFloatKind + 1, value); }

void SetValueArrayMaskTransform(int32_t positionIndex, int32_t rotationIndex, int32_t scaleIndex, ValueArrayMask& mask, bool value)
{
    // Only -1 is skipped; another index must lie within the mask's count for that kind.
    if (positionIndex != -1)
        mask.m_PositionValues[positionIndex] = value;
    if (rotationIndex != -1)
        mask.m_QuaternionValues[rotationIndex] = value;
    if (scaleIndex != -1)
        mask.m_ScaleValues[scaleIndex] = value;
}

void ClearValueArrayMaskTransform(int32_t positionIndex, int32_t rotationIndex, int32_t scaleIndex, ValueArrayMask& mask)
{
    SetValueArrayMaskTransform(positionIndex, rotationIndex, scaleIndex, mask, false);
}

void CopyValueArrayMaskTransform(int32_t positionIndex, int32_t rotationIndex, int32_t scaleIndex, const ValueArrayMask& source, ValueArrayMask& destination)
{
    CopyTransformEntries(positionIndex, rotationIndex, scaleIndex, source, destination);
}

void ValueArrayMaskCopy(const ValueArrayMask& source, ValueArrayMask& destination) { CopyEntries(source, destination, 0, 5); }
void ValueArrayMaskOr(const ValueArrayMask& source, ValueArrayMask& destination) { ForEachEntry(source, destination, 0, 5, EitherSet); }
// A source with fewer entries does not count as false beyond its end: those destination entries
// stay set.
void ValueArrayMaskAnd(const ValueArrayMask& source, ValueArrayMask& destination) { ForEachEntry(source, destination, 0, 5, BothSet); }
void ValueArrayMaskInvert(ValueArrayMask& mask) { InvertEntries(mask, 0, 5); }

void ValueArrayMaskCopyFloats(const ValueArrayMask& source, ValueArrayMask& destination) { CopyEntries(source, destination, kFloatKind, kFloatKind + 1); }
void ValueArrayMaskOrFloats(const ValueArrayMask& source, ValueArrayMask& destination) { ForEachEntry(source, destination, kFloatKind, kFloatKind + 1, EitherSet); }
void ValueArrayMaskAndFloats(const ValueArrayMask& source, ValueArrayMask& destination) { ForEachEntry(source, destination, kFloatKind, kFloatKind + 1, BothSet); }
void ValueArrayMaskInvertFloats(ValueArrayMask& mask) { InvertEntries(mask, kFloatKind, kFloatKind + 1); }
