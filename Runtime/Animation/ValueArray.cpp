/*
 * Builds, copies and frees the records that carry animated values: layouts of typed entries, the
 * value arrays they describe, and the weights and masks beside them. A layout is reduced to counts
 * per kind, and the counts size one allocation that is cut into typed arrays. An entry reaches its
 * value through its type and its index within that kind, which lets the map copies move values
 * between differently ordered layouts. Value arrays are freed as a single block, while layouts,
 * weights and masks are a record with at most one further block, so each needs its matching
 * release function and the allocator it came from.
 */
#include "Runtime/Animation/ValueArray.h"
#include <algorithm>
#include <cstring>

namespace
{
inline size_t AlignSize(size_t size, size_t alignment)
{
    return (size + alignment - 1) & ~(alignment - 1);
}

// The index an entry of `type` takes in its kind's array, advancing that kind's counter; false
// for codes that occupy no storage.
bool NextIndexOfKind(ValueKindCounts& counts, uint32_t type, uint32_t& index)
{
    // Bools and triggers advance the same counter because their values share one array; separate
    // counters would give a bool and a trigger the same slot.
    uint32_t* counter = nullptr;
    switch (type)
    {
        case kPositionType: counter = &counts.positions; break;
        case kQuaternionType: counter = &counts.rotations; break;
        case kScaleType: counter = &counts.scales; break;
        case kFloatType: counter = &counts.floats; break;
        case kIntType: counter = &counts.ints; break;
        case kBoolType:
        case kTriggerType: counter = &counts.bools; break;
        default: return false;
    }
    // The index is the count before the increment, so the first entry of a kind gets 0. On the
    // false path above, index is left untouched.
    index = (*counter)++;
    return true;
}

// Allocates the record and, for a nonzero count, a separate array of entries. Returns null if
// either allocation fails. The caller fills in the entries.
ValueArrayConstant* NewConstant(uint32_t count, AnimationAllocator& allocator)
{
    ValueArrayConstant* constant = AnimationNew<ValueArrayConstant>(allocator);
    if (constant == nullptr || count == 0)
        return constant;
    ValueConstant* entries = AnimationNewArray<ValueConstant>(allocator, count);
    if (entries == nullptr)
    {
        // The record is already allocated here, so it has to be given back before reporting
        // failure.
        allocator.Deallocate(constant);
        return nullptr;
    }
    // Set only once the entries exist, so a record never carries a nonzero count without an array
    // behind it.
    constant->m_Count = count;
    constant->m_ValueArray.Set(entries);
    return constant;
}

// Copies one value of `type` between two arrays; false for a type without storage.
void CopyValue(uint32_t type, const ValueArray& source, uint32_t sourceIndex, ValueArray& destination, uint32_t destinationIndex)
{
    // Neither index is checked here. Both must lie within their kind's array, which holds when
    // each entry comes from the layout its value array was built from.
    switch (type)
    {
        case kPositionType: destination.m_PositionValues[destinationIndex] = source.m_PositionValues[sourceIndex]; break;
        case kQuaternionType: destination.m_QuaternionValues[destinationIndex] = source.m_QuaternionValues[sourceIndex]; break;
        case kScaleType: destination.m_ScaleValues[destinationIndex] = source.m_ScaleValues[sourceIndex]; break;
        case kFloatType: destination.m_FloatValues[destinationIndex] = source.m_FloatValues[sourceIndex]; break;
        case kIntType: destination.m_IntValues[destinationIndex] = source.m_IntValues[sourceIndex]; break;
        case kBoolType:
        case kTriggerType: destination.m_BoolValues[destinationIndex] = source.m_BoolValues[sourceIndex]; break;
        default: break;
    }
}

// Takes the next run of count elements from the block, so the order of calls decides the order of
// the arrays in memory. An empty kind yields null, which is why later bulk writes test the count
// first.
template<class T>
T* Carve(LinearBlockAllocator& carver, uint32_t count, size_t alignment)
{
    return count != 0 ? static_cast<T*>(carver.Allocate(size_t(count) * sizeof(T), alignment)) : nullptr;
}
}

// Counts entries by their type alone and ignores m_Index. Types {6, 1, 6, 4, 9} give 2 positions,
// 1 float and 2 bools.
ValueKindCounts CountValueKinds(const ValueArrayConstant& constant)
{
    // One tally per type code, summed into kinds at the end: no branch per entry. Codes beyond the
    // table occupy no storage and share its last tally, which is not read.
    const uint32_t kTallies = 16;
    uint32_t tally[kTallies] = {};
    const ValueConstant* entries = constant.m_ValueArray.Get();
    for (uint32_t i = 0; i < constant.m_Count; ++i)
        ++tally[std::min(entries[i].m_Type, kTallies - 1)];
    static_assert(kTriggerType < kTallies - 1, "every type with storage has its own tally");
    ValueKindCounts counts;
    counts.positions = tally[kPositionType];
    counts.rotations = tally[kQuaternionType];
    counts.scales = tally[kScaleType];
    counts.floats = tally[kFloatType];
    counts.ints = tally[kIntType];
    counts.bools = tally[kBoolType] + tally[kTriggerType];
    return counts;
}

// ---- Constants ----------------------------------------------------------------------------------

ValueArrayConstant* CreateValueArrayConstant(uint32_t type, uint32_t count, AnimationAllocator& allocator)
{
    ValueArrayConstant* constant = NewConstant(count, allocator);
    if (constant == nullptr)
        return nullptr;
    ValueConstant* entries = constant->m_ValueArray.Get();
    for (uint32_t i = 0; i < count; ++i)
    {
        entries[i].m_ID = 0;
        entries[i].m_Type = type;
        // All entries share one type, so the position in the list is also the index within the
        // kind.
        entries[i].m_Index = i;
    }
    return constant;
}

// Keeps one running counter per kind while walking the types in order. For types {6, 1, 6, 4, 9}
// the indices are 0, 0, 1, 0, 1: the second position follows the first, and the trigger follows
// the bool.
ValueArrayConstant* CreateValueArrayConstantFromTypes(const uint32_t* types, uint32_t count, AnimationAllocator& allocator)
{
    ValueArrayConstant* constant = NewConstant(count, allocator);
    if (constant == nullptr)
        return nullptr;
    ValueConstant* entries = constant->m_ValueArray.Get();
    ValueKindCounts counts;
    for (uint32_t i = 0; i < count; ++i)
    {
        // Reset for each entry, because a type without storage leaves it unwritten and must end up
        // with 0 rather than the previous entry's index.
        uint32_t index = 0;
        NextIndexOfKind(counts, types[i], index);
        entries[i].m_ID = 0;
        entries[i].m_Type = types[i];
        entries[i].m_Index = index;
    }
    return constant;
}

// Copies the first count entries with their ids, types and indices unchanged; asking for 5 of 3
// gives 3. Where indices were handed out in list order, a shortened copy still fits a value array
// built from it, since its indices depend only on the entries before them.
ValueArrayConstant* CopyValueArrayConstant(const ValueArrayConstant& source, uint32_t count, AnimationAllocator& allocator)
{
    // Never more entries than the source has.
    if (count > source.m_Count)
        count = source.m_Count;
    ValueArrayConstant* constant = NewConstant(count, allocator);
    if (constant != nullptr && count != 0)
        memcpy(constant->m_ValueArray.Get(), source.m_ValueArray.Get(), size_t(count) * sizeof(ValueConstant));
    return constant;
}

void DestroyValueArrayConstant(ValueArrayConstant* constant, AnimationAllocator& allocator)
{
    if (constant == nullptr)
        return;
    // The entries go first because their address is read from the record, which is gone after the
    // second call.
    if (!constant->m_ValueArray.IsNull())
        allocator.Deallocate(constant->m_ValueArray.Get());
    allocator.Deallocate(constant);
}

// ---- Values -------------------------------------------------------------------------------------

ValueArray* CreateValueArray(const ValueArrayConstant& constant, AnimationAllocator& allocator)
{
    // Each array is sized by the number of entries of its kind, not by the highest index found, so
    // every m_Index in the layout must be below that number.
    return CreateValueArray(CountValueKinds(constant), allocator);
}

ValueKindCounts CountsOf(const ValueArray& values)
{
    // The initializer is positional and must follow the field order of ValueKindCounts; swapping
    // two counts would still compile and give the arrays wrong sizes.
    return {values.m_PositionCount, values.m_QuaternionCount, values.m_ScaleCount, values.m_FloatCount, values.m_IntCount, values.m_BoolCount};
}

namespace
{
// The block of a value array of these counts with the record's counts and pointers set; the
// values themselves are left for the caller to write.
ValueArray* CarveValueArray(const ValueKindCounts& counts, AnimationAllocator& allocator)
{
    // In size_t: the counts come from constants that may have been read from a file.
    size_t size = sizeof(ValueArray) + 16 * (size_t(counts.positions) + counts.rotations + counts.scales) +
        4 * (size_t(counts.floats) + counts.ints) + size_t(counts.bools);
    // The sum has no room for padding and needs none: the record's size is a multiple of 16, and
    // the arrays follow in falling alignment of 16, 4 and 1. With 2 positions, 1 rotation, 3
    // floats and 5 bools, 48 + 12 + 5 = 65 bytes follow the record. A new kind must be added both
    // to this sum and at the matching place in the carving order.
    void* block = allocator.Allocate(size, 64);
    if (block == nullptr)
        return nullptr;
    LinearBlockAllocator carver(block, size);
    ValueArray* values = new (carver.Allocate(sizeof(ValueArray), alignof(ValueArray))) ValueArray();
    values->m_PositionCount = counts.positions;
    values->m_PositionValues.Set(Carve<float3>(carver, counts.positions, 16));
    values->m_QuaternionCount = counts.rotations;
    values->m_QuaternionValues.Set(Carve<float4>(carver, counts.rotations, 16));
    values->m_ScaleCount = counts.scales;
    values->m_ScaleValues.Set(Carve<float3>(carver, counts.scales, 16));
    values->m_FloatCount = counts.floats;
    values->m_FloatValues.Set(Carve<float>(carver, counts.floats, 4));
    values->m_IntCount = counts.ints;
    values->m_IntValues.Set(Carve<int32_t>(carver, counts.ints, 4));
    values->m_BoolCount = counts.bools;
    values->m_BoolValues.Set(Carve<bool>(carver, counts.bools, 1));
    return values;
}

// A zero count is skipped because the pointers of an empty kind may be null, which memcpy must not
// be given.
template<class T>
void CopyAll(const OffsetPtr<T>& source, OffsetPtr<T>& destination, uint32_t count)
{
    if (count != 0)
        memcpy(destination.Get(), source.Get(), size_t(count) * sizeof(T));
}
}

ValueArray* CreateValueArray(const ValueKindCounts& counts, AnimationAllocator& allocator)
{
    ValueArray* values = CarveValueArray(counts, allocator);
    if (values == nullptr)
        return nullptr;
    float3* positions = values->m_PositionValues.Get();
    float4* rotations = values->m_QuaternionValues.Get();
    float3* scales = values->m_ScaleValues.Get();
    for (uint32_t i = 0; i < counts.positions; ++i)
        new (positions + i) float3(0.0f, 0.0f, 0.0f);
    // A rotation starts as the identity quaternion, with w = 1; all zeros would not be a rotation.
    for (uint32_t i = 0; i < counts.rotations; ++i)
        new (rotations + i) float4(0.0f, 0.0f, 0.0f, 1.0f);
    // Fills all four lanes with one, including the lane that is not used.
    for (uint32_t i = 0; i < counts.scales; ++i)
        new (scales + i) float3(_mm_set1_ps(1.0f));
    if (counts.floats != 0)
        memset(values->m_FloatValues.Get(), 0, size_t(counts.floats) * sizeof(float));
    if (counts.ints != 0)
        memset(values->m_IntValues.Get(), 0, size_t(counts.ints) * sizeof(int32_t));
    if (counts.bools != 0)
        memset(values->m_BoolValues.Get(), 0, counts.bools);
    return values;
}

ValueArray* CreateValueArrayCopy(const ValueArray& source, AnimationAllocator& allocator)
{
    // Only the shape and the values are taken from the source. Its record is not copied, since the
    // new record's pointers must designate arrays in the new block.
    ValueArray* values = CarveValueArray(CountsOf(source), allocator);
    if (values == nullptr)
        return nullptr;
    CopyAll(source.m_PositionValues, values->m_PositionValues, source.m_PositionCount);
    CopyAll(source.m_QuaternionValues, values->m_QuaternionValues, source.m_QuaternionCount);
    CopyAll(source.m_ScaleValues, values->m_ScaleValues, source.m_ScaleCount);
    CopyAll(source.m_FloatValues, values->m_FloatValues, source.m_FloatCount);
    CopyAll(source.m_IntValues, values->m_IntValues, source.m_IntCount);
    CopyAll(source.m_BoolValues, values->m_BoolValues, source.m_BoolCount);
    return values;
}

// Float entries keep their m_Index, because it counts floats only and does not depend on the kinds
// left out. The other kinds keep a count of zero, so only float entries of the layout may be
// looked up in the result.
ValueArray* CreateFloatValueArray(const ValueArrayConstant& constant, AnimationAllocator& allocator)
{
    uint32_t floatCount = CountValueKinds(constant).floats;
    size_t size = sizeof(ValueArray) + 4 * size_t(floatCount);
    void* block = allocator.Allocate(size, 64);
    if (block == nullptr)
        return nullptr;
    LinearBlockAllocator carver(block, size);
    ValueArray* values = new (carver.Allocate(sizeof(ValueArray), alignof(ValueArray))) ValueArray();
    float* floats = Carve<float>(carver, floatCount, 4);
    if (floats != nullptr)
        memset(floats, 0, size_t(floatCount) * sizeof(float));
    values->m_FloatCount = floatCount;
    values->m_FloatValues.Set(floats);
    return values;
}

// One call releases a whole value array, as its typed arrays lie in the same block as the record.
// No destructor is run.
void DeallocateWithAllocator(void* block, AnimationAllocator& allocator)
{
    if (block != nullptr)
        allocator.Deallocate(block);
}

// The map needs one element per destination entry. With map {2, -1}, destination entry 0 takes
// source entry 2 and entry 1 keeps the value it had.
void ValueArrayCopyByDestinationMap(const ValueArrayConstant& sourceConstant, const ValueArray& source,
    const ValueArrayConstant& destinationConstant, ValueArray& destination, const int32_t* map)
{
    const ValueConstant* sourceEntries = sourceConstant.m_ValueArray.Get();
    const ValueConstant* destinationEntries = destinationConstant.m_ValueArray.Get();
    for (uint32_t i = 0; i < destinationConstant.m_Count; ++i)
    {
        int32_t from = map[i];
        // Any negative number skips the entry, not just -1, and so does an index past the end of
        // the source.
        if (from < 0 || uint32_t(from) >= sourceConstant.m_Count)
            continue;
        const ValueConstant& s = sourceEntries[from];
        const ValueConstant& d = destinationEntries[i];
        // Types are compared, not kinds: a bool is not copied to a trigger although both live in
        // the bool array. On a mismatch the destination value stays as it was.
        if (s.m_Type == d.m_Type)
            CopyValue(d.m_Type, source, s.m_Index, destination, d.m_Index);
    }
}

// Here the map has one element per source entry and names the destination. If two source entries
// name the same destination, the later one wins; destinations that no entry names keep their
// values.
void ValueArrayCopyBySourceMap(const ValueArrayConstant& sourceConstant, const ValueArray& source,
    const ValueArrayConstant& destinationConstant, ValueArray& destination, const int32_t* map)
{
    const ValueConstant* sourceEntries = sourceConstant.m_ValueArray.Get();
    const ValueConstant* destinationEntries = destinationConstant.m_ValueArray.Get();
    for (uint32_t i = 0; i < sourceConstant.m_Count; ++i)
    {
        int32_t to = map[i];
        if (to < 0 || uint32_t(to) >= destinationConstant.m_Count)
            continue;
        const ValueConstant& s = sourceEntries[i];
        const ValueConstant& d = destinationEntries[to];
        if (s.m_Type == d.m_Type)
            CopyValue(s.m_Type, source, s.m_Index, destination, d.m_Index);
    }
}

// ---- Weights and masks --------------------------------------------------------------------------

namespace
{
// Weights and masks: one entry per position, rotation, scale, float and int, in one block laid
// out in that order whatever the order of the record's fields, every byte `fill` (zero unless
// asked); the position pointer designates the block even when there are no positions.
template<class Record, class T>
Record* CreatePerValueRecord(const ValueKindCounts& counts, AnimationAllocator& allocator, uint8_t fill = 0)
{
    Record* record = AnimationNew<Record>(allocator);
    if (record == nullptr)
        return nullptr;
    size_t total = size_t(counts.positions) + counts.rotations + counts.scales + counts.floats + counts.ints;
    // With nothing to hold, the record keeps its zero counts and no block is allocated. A layout
    // of bools alone ends here too.
    if (total == 0)
        return record;
    T* block = static_cast<T*>(allocator.Allocate(total * sizeof(T), alignof(T)));
    if (block == nullptr)
    {
        allocator.Deallocate(record);
        return nullptr;
    }
    // The fill is per byte: 1 makes every bool true, but would not make a float 1.0. Weights
    // therefore start at zero and get other values through SetValueArrayWeight.
    memset(static_cast<void*>(block), fill, total * sizeof(T));
    T* cursor = block;
    // Hands out consecutive runs of the block. With 2 positions, 1 rotation, no scales, 3 floats
    // and 1 int, the runs start at 0, 2, 3, 3 and 6. An empty kind still gets a pointer, to where
    // the next run begins, so test its count and not its pointer.
    auto place = [&cursor](uint32_t& count, OffsetPtr<T>& pointer, uint32_t n) {
        count = n;
        pointer.Set(cursor);
        cursor += n;
    };
    place(record->m_PositionCount, record->m_PositionValues, counts.positions);
    place(record->m_QuaternionCount, record->m_QuaternionValues, counts.rotations);
    place(record->m_ScaleCount, record->m_ScaleValues, counts.scales);
    place(record->m_FloatCount, record->m_FloatValues, counts.floats);
    place(record->m_IntCount, record->m_IntValues, counts.ints);
    return record;
}
}

ValueArrayWeight* CreateValueArrayWeight(const ValueArrayConstant& constant, AnimationAllocator& allocator)
{
    return CreatePerValueRecord<ValueArrayWeight, float>(CountValueKinds(constant), allocator);
}

ValueArrayMask* CreateValueArrayMask(const ValueArrayConstant& constant, AnimationAllocator& allocator)
{
    return CreatePerValueRecord<ValueArrayMask, bool>(CountValueKinds(constant), allocator);
}

ValueArrayMask* CreateValueArrayMask(const ValueKindCounts& counts, AnimationAllocator& allocator)
{
    return CreatePerValueRecord<ValueArrayMask, bool>(counts, allocator);
}

ValueArrayMask* CreateValueArrayMask(const ValueKindCounts& counts, bool value, AnimationAllocator& allocator)
{
    return CreatePerValueRecord<ValueArrayMask, bool>(counts, allocator, value ? 1 : 0);
}

// Writes all five arrays in one run from the position pointer, which works only because
// CreatePerValueRecord lays them end to end. A weight record with separately allocated arrays must
// not be passed in. With all counts zero nothing is written.
void SetValueArrayWeight(ValueArrayWeight& weight, float value)
{
    size_t total = size_t(weight.m_PositionCount) + weight.m_QuaternionCount + weight.m_ScaleCount + weight.m_FloatCount + weight.m_IntCount;
    float* block = weight.m_PositionValues.Get();
    for (size_t i = 0; i < total; ++i)
        block[i] = value;
}

void DestroyValueArrayWeight(ValueArrayWeight* weight, AnimationAllocator& allocator)
{
    if (weight == nullptr)
        return;
    // The position pointer is the start of the shared block, even with no positions. The other
    // four point into that block and must not be freed themselves.
    if (!weight->m_PositionValues.IsNull())
        allocator.Deallocate(weight->m_PositionValues.Get());
    allocator.Deallocate(weight);
}

void DestroyValueArrayMask(ValueArrayMask* mask, AnimationAllocator& allocator)
{
    if (mask == nullptr)
        return;
    // As with weights, this one pointer releases all five arrays, and it must be read before the
    // record is freed.
    if (!mask->m_PositionValues.IsNull())
        allocator.Deallocate(mask->m_PositionValues.Get());
    allocator.Deallocate(mask);
}

// ---- Counted float arrays -----------------------------------------------------------------------

void CreateCountedFloatArray(CountedFloatArray& array, uint32_t count, AnimationAllocator& allocator)
{
    // The count is stored before allocating and stays set if that fails, so success is told by the
    // pointer. A block the array already held is not released here.
    array.m_Count = count;
    array.m_Data.Set(nullptr);
    if (count == 0)
        return;
    float* data = static_cast<float*>(allocator.Allocate(size_t(count) * sizeof(float), 4));
    if (data != nullptr)
        memset(data, 0, size_t(count) * sizeof(float));
    array.m_Data.Set(data);
}

// Frees the floats only; the struct belongs to the caller. Its count and pointer are left as they
// were, so it must be created anew before further use.
void DestroyCountedFloatArray(CountedFloatArray& array, AnimationAllocator& allocator)
{
    if (!array.m_Data.IsNull())
        allocator.Deallocate(array.m_Data.Get());
}

// The caller's count decides how much is read and is not compared with m_Count, so it must not
// exceed it. The destination needs room for count floats and must not overlap the array.
void CopyCountedFloats(const CountedFloatArray& array, uint32_t count, float* destination)
{
    if (count != 0)
        memcpy(destination, array.m_Data.Get(), size_t(count) * sizeof(float));
}
