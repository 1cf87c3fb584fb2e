#include "Runtime/Animation/ValueArrayBlend.h"
#include <cstring>

namespace
{
// The five flag arrays of a mask in their order, with their counts.
struct MaskArrays
{
    bool* arrays[5];
    uint32_t counts[5];
};

MaskArrays ArraysOf(const ValueArrayMask& mask)
{
    return {{mask.m_PositionValues.Get(), mask.m_QuaternionValues.Get(), mask.m_ScaleValues.Get(), mask.m_FloatValues.Get(), mask.m_IntValues.Get()},
        {mask.m_PositionCount, mask.m_QuaternionCount, mask.m_ScaleCount, mask.m_FloatCount, mask.m_IntCount}};
}

const int kFloatKind = 3;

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

bool TakeSource(bool s, bool) { return s; }
bool EitherSet(bool s, bool d) { return d || s; }
bool BothSet(bool s, bool d) { return d && s; }
}

ValueArrayMask* CreateValueArrayMask(const ValueArrayConstant& constant, AnimationAllocator& allocator)
{
    ValueKindCounts counts = CountValueKinds(constant);
    ValueArrayMask* mask = AnimationNew<ValueArrayMask>(allocator);
    if (mask == nullptr)
        return nullptr;
    size_t total = size_t(counts.positions) + counts.rotations + counts.scales + counts.floats + counts.ints;
    if (total == 0)
        return mask;
    bool* block = static_cast<bool*>(allocator.Allocate(total, 1));
    if (block == nullptr)
    {
        allocator.Deallocate(mask);
        return nullptr;
    }
    memset(block, 0, total);
    // The first pointer designates the block even when there are no positions.
    bool* cursor = block;
    mask->m_PositionCount = counts.positions;
    mask->m_PositionValues.Set(cursor);
    cursor += counts.positions;
    mask->m_QuaternionCount = counts.rotations;
    mask->m_QuaternionValues.Set(cursor);
    cursor += counts.rotations;
    mask->m_ScaleCount = counts.scales;
    mask->m_ScaleValues.Set(cursor);
    cursor += counts.scales;
    mask->m_FloatCount = counts.floats;
    mask->m_FloatValues.Set(cursor);
    cursor += counts.floats;
    mask->m_IntCount = counts.ints;
    mask->m_IntValues.Set(cursor);
    return mask;
}

void SetValueArrayMask(ValueArrayMask& mask, bool value) { SetEntries(mask, 0, 5, value); }
void SetValueArrayMaskFloats(ValueArrayMask& mask, bool value) { SetEntries(mask, kFloatKind, kFloatKind + 1, value); }

void SetValueArrayMaskTransform(int32_t positionIndex, int32_t rotationIndex, int32_t scaleIndex, ValueArrayMask& mask, bool value)
{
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
    if (positionIndex != -1)
        destination.m_PositionValues[positionIndex] = source.m_PositionValues[positionIndex];
    if (rotationIndex != -1)
        destination.m_QuaternionValues[rotationIndex] = source.m_QuaternionValues[rotationIndex];
    if (scaleIndex != -1)
        destination.m_ScaleValues[scaleIndex] = source.m_ScaleValues[scaleIndex];
}

void ValueArrayMaskCopy(const ValueArrayMask& source, ValueArrayMask& destination) { ForEachEntry(source, destination, 0, 5, TakeSource); }
void ValueArrayMaskOr(const ValueArrayMask& source, ValueArrayMask& destination) { ForEachEntry(source, destination, 0, 5, EitherSet); }
void ValueArrayMaskAnd(const ValueArrayMask& source, ValueArrayMask& destination) { ForEachEntry(source, destination, 0, 5, BothSet); }
void ValueArrayMaskInvert(ValueArrayMask& mask) { InvertEntries(mask, 0, 5); }

void ValueArrayMaskCopyFloats(const ValueArrayMask& source, ValueArrayMask& destination) { ForEachEntry(source, destination, kFloatKind, kFloatKind + 1, TakeSource); }
void ValueArrayMaskOrFloats(const ValueArrayMask& source, ValueArrayMask& destination) { ForEachEntry(source, destination, kFloatKind, kFloatKind + 1, EitherSet); }
void ValueArrayMaskAndFloats(const ValueArrayMask& source, ValueArrayMask& destination) { ForEachEntry(source, destination, kFloatKind, kFloatKind + 1, BothSet); }
void ValueArrayMaskInvertFloats(ValueArrayMask& mask) { InvertEntries(mask, kFloatKind, kFloatKind + 1); }
