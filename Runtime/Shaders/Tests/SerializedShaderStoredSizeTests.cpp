// A count read from a stored shader is held to the bytes left at the smallest size its records
// can be stored in, so a hostile count is refused before anything is allocated for it.
#include <gtest/gtest.h>
#include <algorithm>
#include "Runtime/Memory/BaseAllocator.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Shaders/Tests/ShaderRecordStreams.h"
#include "Runtime/Testing/Shaders/ShaderTestSupport.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Transfer/Transfer.h"

namespace
{
// The fewest bytes the stored layout can take: an array (and so a text) is its count alone, a
// fixed-size field its size; padding only ever adds.
uint64_t TreeMinimum(TypeTreeIterator node)
{
    if (node.GetNode().m_IsArray)
        return 4;
    if (!node.Children())
        return uint64_t(node.GetNode().m_ByteSize);
    uint64_t size = 0;
    for (TypeTreeIterator child = node.Children(); child; child = child.Next())
        size += TreeMinimum(child);
    return size;
}

struct StoredSizeCase
{
    const char* record;
    uint64_t declared;
    uint64_t (*measure)();
};

template<class T>
uint64_t MeasureFromTree()
{
    T value;
    TypeTree tree;
    shaderrecords::Describe(value, tree);
    return TreeMinimum(tree.Root());
}

#define STORED_SIZE_CASE(Record) {#Record, SerializeTraits<Record>::kMinStoredSize, &MeasureFromTree<Record>}
const StoredSizeCase kStoredSizeCases[] = {
    STORED_SIZE_CASE(SerializedShaderFloatValue),
    STORED_SIZE_CASE(SerializedShaderVectorValue),
    STORED_SIZE_CASE(SerializedShaderRTBlendState),
    STORED_SIZE_CASE(SerializedStencilOp),
    STORED_SIZE_CASE(SerializedTagMap),
    STORED_SIZE_CASE(SerializedShaderState),
    STORED_SIZE_CASE(ShaderBindChannel),
    STORED_SIZE_CASE(ParserBindChannels),
    STORED_SIZE_CASE(VectorParameter),
    STORED_SIZE_CASE(MatrixParameter),
    STORED_SIZE_CASE(TextureParameter),
    STORED_SIZE_CASE(BufferBinding),
    STORED_SIZE_CASE(ConstantBuffer),
    STORED_SIZE_CASE(UAVParameter),
    STORED_SIZE_CASE(SamplerParameter),
    STORED_SIZE_CASE(SerializedSubProgram),
    STORED_SIZE_CASE(SerializedProgram),
    STORED_SIZE_CASE(SerializedPass),
    STORED_SIZE_CASE(SerializedTextureProperty),
    STORED_SIZE_CASE(SerializedProperty),
    STORED_SIZE_CASE(SerializedProperties),
    STORED_SIZE_CASE(SerializedShaderDependency),
    STORED_SIZE_CASE(SerializedSubShader),
    STORED_SIZE_CASE(SerializedShader),
};
#undef STORED_SIZE_CASE

// `count` as the stream's first value, then `count` zero bytes: room for one byte per element and
// no more.
dynamic_array<uint8_t> CountThenOneBytePerElement(int32_t count)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    bytes.resize_initialized(4 + size_t(count), 0);
    memcpy(bytes.data(), &count, 4);
    return bytes;
}

size_t ShaderLabelPeak()
{
    BaseAllocator* allocator = GetMemoryManager().GetAllocatorForLabel(kMemShader);
    return allocator != nullptr ? allocator->GetPeakAllocatedMemorySize() : 0;
}

size_t ShaderLabelInUse()
{
    BaseAllocator* allocator = GetMemoryManager().GetAllocatorForLabel(kMemShader);
    return allocator != nullptr ? allocator->GetAllocatedMemorySize() : 0;
}
}

// The declared figures are what the records' transfers store: a field added to a transfer without
// its figure (or the reverse) fails here.
TEST(SerializedShaderStoredSize, EveryRecordDeclaresTheMinimumOfItsStoredLayout)
{
    EnsureShaderRuntime();
    for (const StoredSizeCase& c : kStoredSizeCases)
        EXPECT_EQ(c.declared, c.measure()) << c.record;
}

TEST(SerializedShaderStoredSize, HostileCountIsRefusedBeforeAnythingIsAllocated)
{
    EnsureShaderRuntime();
    // 256 Ki elements at one byte each: held to one byte per element, the read would reserve
    // 256 Ki sub-programs (over 100 MB, above anything the other tests allocate) before running
    // out of data.
    const int32_t count = 256 * 1024;
    const dynamic_array<uint8_t> bytes = CountThenOneBytePerElement(count);
    const size_t inUseBefore = ShaderLabelInUse();
    const size_t peakBefore = ShaderLabelPeak();

    LogCapture log;
    SerializedProgram program;
    EXPECT_FALSE(shaderrecords::Read(bytes, program));
    EXPECT_TRUE(log.Contains("[Position out of bounds!]"));
    EXPECT_EQ(program.m_SubPrograms.size(), 0u);
    EXPECT_EQ(program.m_SubPrograms.capacity(), 0u);

    // Where the label keeps statistics, its peak shows no block of that size either.
    const size_t hostileBytes = size_t(count) * sizeof(SerializedSubProgram);
    EXPECT_LE(ShaderLabelPeak(), std::max(peakBefore, inUseBefore + hostileBytes / 16));
}

namespace
{
// A sub-program whose stored tree holds one byte: no version of the record was ever this small.
struct OneByteSubProgram
{
    uint8_t m_ShaderHardwareTier = 1;
    DECLARE_SERIALIZE_NO_PPTR(SerializedSubProgram)
};
template<class TransferFunction>
void OneByteSubProgram::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_ShaderHardwareTier);
}

struct ProgramOfOneByteSubPrograms
{
    dynamic_array<OneByteSubProgram> m_SubPrograms = dynamic_array<OneByteSubProgram>(kMemShader);
    DECLARE_SERIALIZE_NO_PPTR(SerializedProgram)
};
template<class TransferFunction>
void ProgramOfOneByteSubPrograms::Transfer(TransferFunction& transfer)
{
    TRANSFER_WITH_FLAGS(m_SubPrograms, kAlignBytesFlag);
}
}

// Through the stored tree the count is held to the smallest stored version of the record, not to
// the element size the tree itself claims.
TEST(SerializedShaderStoredSize, TreeClaimingOneByteRecordsCannotSizeTheirAllocation)
{
    EnsureShaderRuntime();
    ProgramOfOneByteSubPrograms stored;
    stored.m_SubPrograms.resize_initialized(64 * 1024, OneByteSubProgram());
    const size_t inUseBefore = ShaderLabelInUse();
    const size_t peakBefore = ShaderLabelPeak();

    LogCapture log;
    SerializedProgram program;
    EXPECT_FALSE(shaderrecords::StoreAndSafeRead(stored, program));
    EXPECT_TRUE(log.Contains("[Position out of bounds!]"));
    EXPECT_EQ(program.m_SubPrograms.size(), 0u);
    EXPECT_EQ(program.m_SubPrograms.capacity(), 0u);
    const size_t hostileBytes = stored.m_SubPrograms.size() * sizeof(SerializedSubProgram);
    EXPECT_LE(ShaderLabelPeak(), std::max(peakBefore, inUseBefore + stored.m_SubPrograms.size() + hostileBytes / 16));
}
