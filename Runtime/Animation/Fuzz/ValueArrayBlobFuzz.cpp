// libFuzzer target: a value layout and its values as stored inside animation constants, read by
// the plain binary read or by the type-tree-driven read, in either byte order, into a chunk
// allocator. Nothing may crash or allocate by an unchecked count; what reads cleanly writes back
// to a stream that reads again to the same bytes, and value arrays made from it copy and blend.
#include "Runtime/Animation/BlobTransfer.h"
#include "Runtime/Animation/Fuzz/BlobFuzzHelpers.h"
#include "Runtime/Animation/ValueArray.h"
#include "Runtime/Animation/ValueArrayBlend.h"

namespace
{
struct ValueRecord
{
    OffsetPtr<ValueArrayConstant> m_Constant;
    OffsetPtr<ValueArray> m_Values;
    DECLARE_SERIALIZE_NO_PPTR(ValueRecord)
};
template<class TransferFunction>
void ValueRecord::Transfer(TransferFunction& transfer)
{
    TransferBlobPointer(transfer, m_Constant, "m_Constant");
    TransferBlobPointer(transfer, m_Values, "m_Values");
}

// Larger inputs add nothing a small one cannot show and slow the exploration down.
const size_t kLargestInput = 1 << 16;

// Values made for the layout take what was read, then are blended over it.
void Exercise(const ValueRecord& record, AnimationAllocator& allocator)
{
    const ValueArrayConstant& constant = *record.m_Constant;
    ValueArray* values = CreateValueArray(constant, allocator);
    ValueArrayMask* mask = CreateValueArrayMask(constant, allocator);
    ValueArrayMask* written = CreateValueArrayMask(constant, allocator);
    ValueArrayWeight* weights = CreateValueArrayWeight(constant, allocator);
    FUZZ_CHECK(values != nullptr && mask != nullptr && written != nullptr && weights != nullptr);
    ValueArrayCopy(*record.m_Values, *values);
    ValueArray* output = CreateValueArray(constant, allocator);
    SetValueArrayMask(*mask, true);
    ValueArrayAccumulate(*values, *mask, *output, *written, *weights, 0.5f);
    ValueArrayFillDefaults(values, *mask, *weights, *output);
    (void)FindValueIndex(&constant, 0);
}

void WriteSeeds(const char* folder)
{
    ChunkAllocator pool(kMemAnimation);
    const uint32_t types[] = {kPositionType, kQuaternionType, kScaleType, kFloatType, kIntType, kBoolType, kTriggerType, kLastType};
    ValueArrayConstant* constant = CreateValueArrayConstantFromTypes(types, 8, pool);
    ValueRecord record;
    record.m_Constant.Set(constant);
    record.m_Values.Set(CreateValueArray(*constant, pool));
    for (bool swap : {false, true})
    {
        dynamic_array<uint8_t> bytes = Write(record, pool, swap);
        for (uint8_t control : {0, 2})
        {
            std::string seed(1, char(control | (swap ? 1 : 0)));
            seed.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
            fuzzsupport::WriteSeed(folder, "values-" + std::to_string(int(seed[0])), seed);
        }
    }
    ValueRecord empty;
    dynamic_array<uint8_t> bytes = Write(empty, pool, false);
    fuzzsupport::WriteSeed(folder, "empty", std::string(1, '\0') + std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    // A count of 0x7FFFFFFF with nothing behind it.
    fuzzsupport::WriteSeed(folder, "huge-count", std::string("\0\xFF\xFF\xFF\x7F", 5));
}
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzsupport::WriteSeedsIfAsked(WriteSeeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > kLargestInput)
        return 0;
    fuzzsupport::FuzzInput input(data, size);
    uint8_t control = input.Byte();
    bool swap = (control & 1) != 0;
    bool safe = (control & 2) != 0;
    dynamic_array<uint8_t> bytes = RemainingBytes(input);

    ChunkAllocator pool(kMemAnimation);
    ValueRecord record;
    bool ok;
    if (safe)
    {
        ValueRecord layout;
        TypeTree tree;
        Describe(layout, tree);
        ok = SafeRead(tree, bytes, record, pool, swap);
    }
    else
        ok = Read(bytes, record, pool, swap);
    if (!ok || record.m_Constant.IsNull() || record.m_Values.IsNull())
        return 0;
    Exercise(record, pool);

    // What was read writes a stream that reads back to the same bytes.
    CheckRewritesAlike(record, pool, swap);
    return 0;
}
