#pragma once
// The carriers of animated values. A ValueArrayConstant lists values by 32-bit id with their
// type and their index in the array of that type; a ValueArray holds the values themselves in
// one typed array per kind. Code finds a value once by id (FindValueIndex) and then addresses it
// by index. Weights and masks accompany value arrays while they are blended.
#include <cstdint>
#include "Runtime/Animation/AnimationAllocator.h"
#include "Runtime/Animation/AnimationMath.h"
#include "Runtime/Transfer/OffsetPtr.h"

enum ValueType : uint32_t
{
    kFloatType = 1,
    kIntType = 3,
    kBoolType = 4,
    kPositionType = 6,
    kQuaternionType = 7,
    kScaleType = 8,
    kTriggerType = 9,
    // Given to entries a creator has not filled in yet; occupies no storage.
    kLastType = 10,
};

struct ValueConstant
{
    uint32_t m_ID = 0;
    uint32_t m_Type = kLastType;
    uint32_t m_Index = 0;

    static constexpr uint64_t kMinStoredSize = 12;
    DECLARE_SERIALIZE_NO_PPTR(ValueConstant)
};

template<class TransferFunction>
void ValueConstant::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_ID);
    TRANSFER(m_Type);
    TRANSFER(m_Index);
}

struct ValueArrayConstant
{
    uint32_t m_Count = 0;
    OffsetPtr<ValueConstant> m_ValueArray;

    static constexpr uint64_t kMinStoredSize = 4;
    DECLARE_SERIALIZE_NO_PPTR(ValueArrayConstant)
};

// Positions and scales take a four-lane slot of which x, y and z are used and stored.
struct ValueArray
{
    uint32_t m_PositionCount = 0;
    OffsetPtr<float3> m_PositionValues;
    uint32_t m_QuaternionCount = 0;
    OffsetPtr<float4> m_QuaternionValues;
    uint32_t m_ScaleCount = 0;
    OffsetPtr<float3> m_ScaleValues;
    uint32_t m_FloatCount = 0;
    OffsetPtr<float> m_FloatValues;
    uint32_t m_IntCount = 0;
    OffsetPtr<int32_t> m_IntValues;
    uint32_t m_BoolCount = 0;
    OffsetPtr<bool> m_BoolValues;

    static constexpr uint64_t kMinStoredSize = 24;
    DECLARE_SERIALIZE_NO_PPTR(ValueArray)
};
static_assert(sizeof(ValueArray) % 16 == 0, "the arrays after a value array's record stay aligned to 16");

// Per-value blend weights. Integers come before floats here, unlike in ValueArray; all five
// arrays lie in one block that the first pointer designates.
struct ValueArrayWeight
{
    uint32_t m_PositionCount = 0;
    OffsetPtr<float> m_PositionValues;
    uint32_t m_QuaternionCount = 0;
    OffsetPtr<float> m_QuaternionValues;
    uint32_t m_ScaleCount = 0;
    OffsetPtr<float> m_ScaleValues;
    uint32_t m_IntCount = 0;
    OffsetPtr<float> m_IntValues;
    uint32_t m_FloatCount = 0;
    OffsetPtr<float> m_FloatValues;
};

// One flag per value (bools have none); all five arrays lie in one block that begins at the
// first array.
struct ValueArrayMask
{
    uint32_t m_PositionCount = 0;
    OffsetPtr<bool> m_PositionValues;
    uint32_t m_QuaternionCount = 0;
    OffsetPtr<bool> m_QuaternionValues;
    uint32_t m_ScaleCount = 0;
    OffsetPtr<bool> m_ScaleValues;
    uint32_t m_FloatCount = 0;
    OffsetPtr<bool> m_FloatValues;
    uint32_t m_IntCount = 0;
    OffsetPtr<bool> m_IntValues;
};

// Copies the entries of one transform binding between two records of one kind (values or
// masks); an index of -1 is skipped.
template<class Record>
void CopyTransformEntries(int32_t positionIndex, int32_t rotationIndex, int32_t scaleIndex, const Record& source, Record& destination)
{
    if (positionIndex != -1)
        destination.m_PositionValues[positionIndex] = source.m_PositionValues[positionIndex];
    if (rotationIndex != -1)
        destination.m_QuaternionValues[rotationIndex] = source.m_QuaternionValues[rotationIndex];
    if (scaleIndex != -1)
        destination.m_ScaleValues[scaleIndex] = source.m_ScaleValues[scaleIndex];
}

// A uint32 count and that many floats (a clip's constant-curve values).
struct CountedFloatArray
{
    uint32_t m_Count = 0;
    OffsetPtr<float> m_Data;
};

// How many values of each kind a constant describes (bools and triggers together).
struct ValueKindCounts
{
    uint32_t positions = 0, rotations = 0, scales = 0, floats = 0, ints = 0, bools = 0;
    bool operator==(const ValueKindCounts&) const = default;
};
ValueKindCounts CountValueKinds(const ValueArrayConstant& constant);

// ---- Constants ----------------------------------------------------------------------------------

// n entries {id 0, type, index i}; the entry pointer is null for n = 0.
ValueArrayConstant* CreateValueArrayConstant(uint32_t type, uint32_t count, AnimationAllocator& allocator);
// One entry per type code; each entry's index counts the earlier entries of its kind (bools and
// triggers share one kind); other codes keep index 0.
ValueArrayConstant* CreateValueArrayConstantFromTypes(const uint32_t* types, uint32_t count, AnimationAllocator& allocator);
ValueArrayConstant* CopyValueArrayConstant(const ValueArrayConstant& source, uint32_t count, AnimationAllocator& allocator);
void DestroyValueArrayConstant(ValueArrayConstant* constant, AnimationAllocator& allocator);
// Index of the first entry with that id; -1 when none, for a null constant or one without entries.
// Inline: blend trees and state machines look parameters up on every evaluation.
inline int32_t FindValueIndex(const ValueArrayConstant* constant, uint32_t id)
{
    if (constant == nullptr)
        return -1;
    const ValueConstant* entries = constant->m_ValueArray.Get();
    for (uint32_t i = 0; i < constant->m_Count; ++i)
        if (entries[i].m_ID == id)
            return int32_t(i);
    return -1;
}

// ---- Values -------------------------------------------------------------------------------------

// One block aligned to 64: the record, then positions (0, 0, 0, 0), rotations (0, 0, 0, 1),
// scales (1, 1, 1, 1), floats, ints and bools (zero). Freed with DeallocateWithAllocator.
ValueArray* CreateValueArray(const ValueArrayConstant& constant, AnimationAllocator& allocator);
// The same from counts, without walking a layout: CountsOf gives another array's shape.
ValueArray* CreateValueArray(const ValueKindCounts& counts, AnimationAllocator& allocator);
ValueKindCounts CountsOf(const ValueArray& values);
// A block of the same shape holding a copy of every value of `source`: spares setting values
// that a copy would overwrite at once.
ValueArray* CreateValueArrayCopy(const ValueArray& source, AnimationAllocator& allocator);
// The same single block with only the floats (one per type-1 entry, zero).
ValueArray* CreateFloatValueArray(const ValueArrayConstant& constant, AnimationAllocator& allocator);
void DeallocateWithAllocator(void* block, AnimationAllocator& allocator);

// For each destination entry i with map[i] != -1, the value of source entry map[i] when both
// have the same type.
void ValueArrayCopyByDestinationMap(const ValueArrayConstant& sourceConstant, const ValueArray& source,
    const ValueArrayConstant& destinationConstant, ValueArray& destination, const int32_t* map);
// For each source entry i with map[i] != -1, into destination entry map[i] when both have the
// same type.
void ValueArrayCopyBySourceMap(const ValueArrayConstant& sourceConstant, const ValueArray& source,
    const ValueArrayConstant& destinationConstant, ValueArray& destination, const int32_t* map);

// ---- Weights and masks --------------------------------------------------------------------------

ValueArrayWeight* CreateValueArrayWeight(const ValueArrayConstant& constant, AnimationAllocator& allocator);
void SetValueArrayWeight(ValueArrayWeight& weight, float value);
void DestroyValueArrayWeight(ValueArrayWeight* weight, AnimationAllocator& allocator);
void DestroyValueArrayMask(ValueArrayMask* mask, AnimationAllocator& allocator);

// ---- Counted float arrays -----------------------------------------------------------------------

// n zero floats; the pointer stays null for n = 0 or a failed allocation.
void CreateCountedFloatArray(CountedFloatArray& array, uint32_t count, AnimationAllocator& allocator);
void DestroyCountedFloatArray(CountedFloatArray& array, AnimationAllocator& allocator);
inline float GetCountedFloat(const CountedFloatArray& array, uint32_t i) { return array.m_Data.Get()[i]; }
void CopyCountedFloats(const CountedFloatArray& array, uint32_t count, float* destination);
