// Pointer fields and counted arrays of animation constant data through every transfer kind, and
// hostile counts.
#include "Runtime/Animation/BlobTransfer.h"
#include "Runtime/Testing/Animation/BlobTransferHelpers.h"
#include "Runtime/Animation/ValueArray.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Transfer/ByteArrayCache.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <cstring>

namespace
{
// Used as a pointee, as an array element and behind an array of pointers. Because it holds a
// counted array of its own, reading an array of leaves also has to follow an array inside each
// element.
struct Leaf
{
    uint32_t m_Value = 5;
    float3 m_Position;
    uint32_t m_CountsCount = 0;
    OffsetPtr<uint32_t> m_Counts;

    // 4 bytes of value, 12 of position (no fourth lane) and 4 for the count of an empty m_Counts.
    // Elements come on top, so a leaf with two counts takes 28. Keep this in step with Transfer.
    static constexpr uint64_t kMinStoredSize = 20;
    DECLARE_SERIALIZE_NO_PPTR(Leaf)
};
template<class TransferFunction>
void Leaf::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_Value);
    TRANSFER_WITH_FLAGS(m_Position, kAnimationVectorNodeFlag);
    // The count travels with the array, so m_CountsCount has no TRANSFER line of its own. Adding
    // one would store the count twice and shift all that follows.
    TransferBlobArray(transfer, m_Counts, m_CountsCount, "m_Counts");
}

// One field for each way constant data can be referenced: a single pointer, then arrays of
// numbers, of vectors, of records that hold arrays, and of pointers. Each count starts at 0 and
// each pointer null, so a test only fills in what it needs.
struct Tree
{
    OffsetPtr<Leaf> m_Leaf;
    uint32_t m_FloatCount = 0;
    OffsetPtr<float> m_Floats;
    uint32_t m_PositionCount = 0;
    OffsetPtr<float3> m_Positions;
    uint32_t m_LeafCount = 0;
    OffsetPtr<Leaf> m_Leaves;
    uint32_t m_ReferenceCount = 0;
    OffsetPtr<OffsetPtr<Leaf>> m_References;

    DECLARE_SERIALIZE_NO_PPTR(Tree)
};
template<class TransferFunction>
void Tree::Transfer(TransferFunction& transfer)
{
    // The order of these calls is the order of the stored bytes, and the size sum in the float3
    // test follows it.
    TransferBlobPointer(transfer, m_Leaf, "m_Leaf");
    TransferBlobArray(transfer, m_Floats, m_FloatCount, "m_Floats");
    TransferBlobArray(transfer, m_Positions, m_PositionCount, "m_Positions");
    TransferBlobArray(transfer, m_Leaves, m_LeafCount, "m_Leaves");
    TransferBlobArray(transfer, m_References, m_ReferenceCount, "m_References");
}

// Records the largest block asked for.
struct WatchingAllocator final : AnimationAllocator
{
    ChainedBlockAllocator pool{kMemAnimation};
    size_t largest = 0;
    void* Allocate(size_t size, size_t alignment) override
    {
        // Noted before the request is passed on, so an oversized request shows up whatever the
        // pool then does with it.
        largest = std::max(largest, size);
        return pool.Allocate(size, alignment);
    }
    // Single blocks are not handed back; they stay with the pool member, which has to outlive the
    // objects read through this allocator.
    void Deallocate(void*) override {}
};

// A tree with every construct filled in.
Tree* MakeTree(AnimationAllocator& allocator)
{
    Tree* tree = AnimationNew<Tree>(allocator);
    Leaf* leaf = AnimationNew<Leaf>(allocator);
    leaf->m_Value = 11;
    leaf->m_Position = float3(1, 2, 3);
    tree->m_Leaf.Set(leaf);
    tree->m_FloatCount = 3;
    tree->m_Floats.Set(AnimationNewArray<float>(allocator, 3));
    // 0, 0.5 and 1 are exact in binary, so trees can be compared with plain equality.
    for (int i = 0; i < 3; ++i)
        tree->m_Floats[i] = 0.5f * i;
    tree->m_PositionCount = 2;
    tree->m_Positions.Set(AnimationNewArray<float3>(allocator, 2));
    tree->m_Positions[0] = float3(1, 2, 3);
    tree->m_Positions[1] = float3(4, 5, 6);
    tree->m_LeafCount = 2;
    tree->m_Leaves.Set(AnimationNewArray<Leaf>(allocator, 2));
    // Element 0 keeps its defaults, so the array mixes a leaf whose inner array is empty with one
    // that has two entries.
    tree->m_Leaves[1].m_Value = 22;
    tree->m_Leaves[1].m_CountsCount = 2;
    tree->m_Leaves[1].m_Counts.Set(AnimationNewArray<uint32_t>(allocator, 2));
    tree->m_Leaves[1].m_Counts[0] = 7;
    tree->m_Leaves[1].m_Counts[1] = 8;
    tree->m_ReferenceCount = 2;
    tree->m_References.Set(AnimationNewArray<OffsetPtr<Leaf>>(allocator, 2));
    Leaf* referenced = AnimationNew<Leaf>(allocator);
    referenced->m_Value = 33;
    // Entry 0 is left null on purpose. The first write gives it a default record, so compare
    // against this tree only after it has been written.
    tree->m_References[1].Set(referenced);
    return tree;
}

// The values of a tree, for comparing two trees through their offset pointers.
std::vector<float> Flatten(const Tree& tree)
{
    std::vector<float> out;
    auto leaf = [&out](const Leaf& l) {
        // The w lane is included, so garbage in the lane that is not stored makes two trees
        // differ. The count goes in ahead of its elements, so a wrong array length shows as well.
        out.insert(out.end(), {float(l.m_Value), l.m_Position.x, l.m_Position.y, l.m_Position.z, l.m_Position.w, float(l.m_CountsCount)});
        for (uint32_t i = 0; i < l.m_CountsCount; ++i)
            out.push_back(float(l.m_Counts[i]));
    };
    // The marker tells a null pointer (-1) from a leaf that merely holds default values (1).
    out.push_back(tree.m_Leaf.IsNull() ? -1.0f : 1.0f);
    if (!tree.m_Leaf.IsNull())
        leaf(*tree.m_Leaf);
    for (uint32_t i = 0; i < tree.m_FloatCount; ++i)
        out.push_back(tree.m_Floats[i]);
    for (uint32_t i = 0; i < tree.m_PositionCount; ++i)
        out.insert(out.end(), {tree.m_Positions[i].x, tree.m_Positions[i].y, tree.m_Positions[i].z, tree.m_Positions[i].w});
    for (uint32_t i = 0; i < tree.m_LeafCount; ++i)
        leaf(tree.m_Leaves[i]);
    for (uint32_t i = 0; i < tree.m_ReferenceCount; ++i)
    {
        out.push_back(tree.m_References[i].IsNull() ? -1.0f : 1.0f);
        if (!tree.m_References[i].IsNull())
            leaf(*tree.m_References[i]);
    }
    return out;
}

TEST(BlobTransfer, EmptyArrayWritesItsCountAloneAndReadsAsNull)
{
    ChainedBlockAllocator pool(kMemAnimation);
    ValueArrayConstant constant;
    dynamic_array<uint8_t> bytes = Write(constant, pool);
    EXPECT_EQ(bytes.size(), 4u);
    ValueArrayConstant back;
    // A stale count of 3 shows that reading an empty array overwrites the field and does not just
    // skip it.
    back.m_Count = 3;
    ASSERT_TRUE(Read(bytes, back, pool));
    EXPECT_EQ(back.m_Count, 0u);
    EXPECT_TRUE(back.m_ValueArray.IsNull());
}

TEST(BlobTransfer, Float3ArrayTakesTwelveStoredBytesPerElementAndSixteenInMemory)
{
    ChainedBlockAllocator pool(kMemAnimation);
    Leaf leafValue;
    OffsetPtr<float3> positions;
    uint32_t count = 2;
    float3 stored[2] = {float3(1, 2, 3), float3(4, 5, 6)};
    // A fourth lane that must not survive: it is not among the 12 stored bytes, so it has to come
    // back as 0.
    stored[0].w = 9.0f;
    positions.Set(stored);
    struct Holder
    {
        OffsetPtr<float3>* data;
        uint32_t* count;
    };
    // Through a tree whose only filled array is the positions.
    Tree tree;
    // The write takes this leaf's record. Its array is empty, so it adds exactly 20 bytes.
    tree.m_Leaf.Set(&leafValue);
    tree.m_PositionCount = count;
    tree.m_Positions.Set(stored);
    dynamic_array<uint8_t> bytes = Write(tree, pool);
    // Leaf (4 + 12 + 4), then the counts: floats 4, positions 4 + 24, leaves 4, references 4.
    EXPECT_EQ(bytes.size(), 20u + 4u + 28u + 4u + 4u);
    Tree back;
    ASSERT_TRUE(Read(bytes, back, pool));
    ASSERT_EQ(back.m_PositionCount, 2u);
    // The elements sit 16 bytes apart in memory and need that alignment, although their stored
    // form is packed at 12.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(back.m_Positions.Get()) % 16, 0u);
    EXPECT_EQ(back.m_Positions[1], float3(4, 5, 6));
    EXPECT_EQ(back.m_Positions[0].w, 0.0f);
    EXPECT_EQ(back.m_Positions[1].w, 0.0f);
}

// Writing changes its source: a null pointer is pointed at a new default leaf, taken from the
// allocator handed to Write. The tree therefore cannot be const, and that allocator has to live as
// long as the tree is used.
TEST(BlobTransfer, WritingANullPointerWritesADefaultRecordAndRepointsTheField)
{
    ChainedBlockAllocator pool(kMemAnimation);
    Tree tree;
    tree.m_ReferenceCount = 1;
    OffsetPtr<Leaf> reference;
    // The array is the local variable itself, so the repointing inside an array element can be
    // seen on it directly.
    tree.m_References.Set(&reference);
    dynamic_array<uint8_t> bytes = Write(tree, pool);
    ASSERT_FALSE(tree.m_Leaf.IsNull());
    EXPECT_EQ(tree.m_Leaf->m_Value, 5u);
    ASSERT_FALSE(reference.IsNull());
    EXPECT_EQ(reference->m_Value, 5u);
    Tree back;
    ASSERT_TRUE(Read(bytes, back, pool));
    // Equal only because the source now holds the same default leaves that were stored. Before the
    // write its pointers were null and would have flattened to -1.
    EXPECT_EQ(Flatten(back), Flatten(tree));
}

// Reserving the measured size lets a whole tree be read into one block, which can then be moved as
// plain bytes. The order counts: write, measure, reserve, create the root, read.
TEST(BlobTransfer, TreeReadIntoAReservedChunkLandsInItAndSurvivesAByteCopy)
{
    LabelAllocator heap(kMemAnimation);
    ChainedBlockAllocator source(kMemAnimation);
    Tree* tree = MakeTree(source);
    // Writing gives the null reference its default record first; the blob then measures the tree
    // as it will be read.
    dynamic_array<uint8_t> bytes = Write(*tree, source);
    dynamic_array<uint8_t> blob;
    BlobWrite blobWrite(blob);
    blobWrite.Transfer(*tree, "Base");

    ChainedBlockAllocator pool(kMemAnimation, 16);
    // Takes up part of the small first chunk, so the reservation has to open a second one and the
    // chunk count below means something.
    pool.Allocate(8, 8);
    pool.Reserve(blob.size());
    // Created straight after the reservation, so that the root is the first object in the chunk
    // and its address is the start of the block.
    Tree* back = AnimationNew<Tree>(pool);
    ASSERT_TRUE(Read(bytes, *back, pool));
    // Still two chunks after the read: the tree fitted the measured size. Had it needed more, a
    // third chunk would have been opened.
    ASSERT_EQ(pool.GetChunkCount(), 2u);
    ASSERT_EQ(static_cast<const void*>(back), pool.GetCurrentChunkData());
    EXPECT_EQ(Flatten(*back), Flatten(*tree));

    void* copy = heap.Allocate(blob.size(), 16);
    // Works because an offset pointer is relative to its own place: when field and target move
    // together, the distance between them stays right.
    memcpy(copy, back, blob.size());
    // Wrecks the original, so a pointer in the copy that still led back to it would produce
    // garbage in the comparison.
    memset(static_cast<void*>(back), 0xCD, blob.size());
    EXPECT_EQ(Flatten(*static_cast<Tree*>(copy)), Flatten(*tree));
    heap.Deallocate(copy);
}

TEST(BlobTransfer, TypeTreeDescribesArraysPointersAndVectorFlags)
{
    Tree tree;
    TypeTree types;
    Describe(tree, types);
    // An array field is described as a "vector" node holding an "Array" node, whose children are
    // the size and then one element that stands for all of them. Hence the Children and Next steps
    // below.
    TypeTreeIterator positions = types.Root().FindChild("m_Positions");
    ASSERT_TRUE(positions);
    EXPECT_STREQ(positions.GetType(), "vector");
    TypeTreeIterator array = positions.Children();
    EXPECT_STREQ(array.GetType(), "Array");
    EXPECT_STREQ(array.Children().GetName(), "size");
    TypeTreeIterator element = array.Children().Next();
    EXPECT_STREQ(element.GetType(), "float3");
    EXPECT_TRUE(element.GetNode().m_MetaFlag & kAnimationVectorNodeFlag);
    // The stored size, not the 16 bytes an element takes in memory.
    EXPECT_EQ(element.GetNode().m_ByteSize, 12);

    // Field, then Array, then size, then Next to the element. A pointer adds a level of its own,
    // with the pointed-to record as its child.
    TypeTreeIterator reference = types.Root().FindChild("m_References").Children().Children().Next();
    EXPECT_STREQ(reference.GetType(), "OffsetPtr");
    EXPECT_STREQ(reference.Children().GetType(), "Leaf");
    TypeTreeIterator leaf = types.Root().FindChild("m_Leaf");
    EXPECT_STREQ(leaf.GetType(), "OffsetPtr");
    EXPECT_STREQ(leaf.Children().GetName(), "data");
}

// Fixed-size elements (numbers, float3) are read by position, records holding arrays element by
// element; both give what was written, in either byte order.
TEST(BlobTransfer, SafeReadAgreesWithTheWrittenTreeInBothByteOrders)
{
    for (bool swap : {false, true})
    {
        ChainedBlockAllocator pool(kMemAnimation);
        Tree* tree = MakeTree(pool);
        TypeTree types;
        Describe(*tree, types);
        // Has to come before the comparisons, since it fills the null reference in the source
        // tree. The same bytes then go through the reader that follows the type tree and through
        // the plain one.
        dynamic_array<uint8_t> bytes = Write(*tree, pool, swap);
        Tree back;
        ASSERT_TRUE(SafeRead(types, bytes, back, pool, swap)) << swap;
        EXPECT_EQ(Flatten(back), Flatten(*tree)) << swap;
        Tree streamed;
        ASSERT_TRUE(Read(bytes, streamed, pool, swap));
        EXPECT_EQ(Flatten(streamed), Flatten(*tree)) << swap;
    }
}

// A stored float3 element that lacks "y" and "z": the missing lanes read as zero, never as
// whatever the allocator held.
struct StoredXOnly
{
    // Not zero, so a lane that was read can be told from one that was filled in.
    float x = 7.0f;
    // Registered under the name float3, so the stored element carries the type name the reader
    // expects while having only an x child.
    DECLARE_SERIALIZE_NO_PPTR(float3)
};
template<class TransferFunction>
void StoredXOnly::Transfer(TransferFunction& transfer)
{
    TRANSFER(x);
}

struct StoredPositions
{
    uint32_t m_Count = 2;
    // Has to be transferred under the same field name as in PositionsOnly, because the safe read
    // finds fields by name.
    OffsetPtr<StoredXOnly> m_Positions;
    DECLARE_SERIALIZE_NO_PPTR(StoredPositions)
};
template<class TransferFunction>
void StoredPositions::Transfer(TransferFunction& transfer)
{
    TransferBlobArray(transfer, m_Positions, m_Count, "m_Positions");
}

// Stores nothing but one array, so the count is the first four bytes of its data. The tests on
// counts below overwrite it there.
struct PositionsOnly
{
    uint32_t m_PositionCount = 0;
    OffsetPtr<float3> m_Positions;
    DECLARE_SERIALIZE_NO_PPTR(PositionsOnly)
};
template<class TransferFunction>
void PositionsOnly::Transfer(TransferFunction& transfer)
{
    TransferBlobArray(transfer, m_Positions, m_PositionCount, "m_Positions");
}

TEST(BlobTransfer, SafeReadFillsVectorLanesThatAreNotStoredWithZeros)
{
    struct Garbage final : AnimationAllocator
    {
        ChainedBlockAllocator pool{kMemAnimation};
        void* Allocate(size_t size, size_t alignment) override
        {
            void* block = pool.Allocate(size, alignment);
            // Every block starts out non-zero, so a lane the reader forgets to clear cannot pass
            // as 0 by luck.
            memset(block, 0x7F, size);
            return block;
        }
        void Deallocate(void*) override {}
    } allocator;
    StoredXOnly elements[2];
    StoredPositions stored;
    stored.m_Positions.Set(elements);
    TypeTree types;
    Describe(stored, types);
    dynamic_array<uint8_t> bytes = Write(stored, allocator);
    PositionsOnly back;
    ASSERT_TRUE(SafeRead(types, bytes, back, allocator));
    ASSERT_EQ(back.m_PositionCount, 2u);
    // x comes from the data. y has no stored node here, and w is not stored for a full float3
    // either, so both have to be cleared.
    EXPECT_EQ(back.m_Positions[1].x, 7.0f);
    EXPECT_EQ(back.m_Positions[1].y, 0.0f);
    EXPECT_EQ(back.m_Positions[1].w, 0.0f);
}

// A field unknown to the stored type is left alone, count and pointer together, and the read still
// succeeds. This differs from an array stored as empty, which resets the field to 0 and null.
TEST(BlobTransfer, SafeReadOfAMissingArrayKeepsTheField)
{
    ChainedBlockAllocator pool(kMemAnimation);
    ValueArrayConstant stored;
    TypeTree types;
    Describe(stored, types);
    dynamic_array<uint8_t> bytes = Write(stored, pool);
    PositionsOnly back;
    float3 kept[1];
    back.m_PositionCount = 1;
    back.m_Positions.Set(kept);
    ASSERT_TRUE(SafeRead(types, bytes, back, pool));
    EXPECT_EQ(back.m_PositionCount, 1u);
    EXPECT_EQ(back.m_Positions.Get(), kept);
}

// ---- Hostile counts ------------------------------------------------------------------------------

TEST(BlobTransfer, AHugeStoredCountFailsWithOneErrorAndNoLargeAllocation)
{
    for (bool safe : {false, true})
    {
        WatchingAllocator allocator;
        PositionsOnly stored;
        float3 one[1];
        stored.m_PositionCount = 1;
        stored.m_Positions.Set(one);
        TypeTree types;
        Describe(stored, types);
        dynamic_array<uint8_t> bytes = Write(stored, allocator);
        // The 4-byte count and 100 bytes behind it, room for 8 elements.
        bytes.resize(104);
        // About 2.1 billion elements, or some 25 GB at 12 bytes each, so the count has to be
        // refused before memory is asked for.
        uint32_t hostile = 0x7FFFFFFF;
        memcpy(bytes.data(), &hostile, 4);

        // Created after the setup, so that only messages from the read are counted.
        LogCapture log;
        PositionsOnly back;
        bool ok = safe ? SafeRead(types, bytes, back, allocator) : Read(bytes, back, allocator);
        EXPECT_FALSE(ok) << safe;
        EXPECT_EQ(log.CountOfType(kLogTypeError), 1u) << safe << log.All();
        EXPECT_EQ(back.m_PositionCount, 0u);
        EXPECT_TRUE(back.m_Positions.IsNull());
        // The allocator also served the write, so the limit covers both. No block may be larger
        // than the data itself.
        EXPECT_LE(allocator.largest, bytes.size()) << safe;
    }
}

// 100 bytes hold 8 stored float3 values (12 bytes each) but would take 16 in memory: a count
// that fits the bytes only at a smaller element size is refused as well.
TEST(BlobTransfer, ACountIsCheckedAgainstTheElementsSmallestStoredSize)
{
    ChainedBlockAllocator pool(kMemAnimation);
    // Behind the count lie 100 bytes. Nine elements need 108 and are refused. Eight need 96 and
    // fit, though they take 128 in memory, so a check against the memory size would wrongly turn
    // them down.
    dynamic_array<uint8_t> bytes(4 + 8 * 12 + 4, 0);
    uint32_t count = 9;
    memcpy(bytes.data(), &count, 4);
    LogCapture log;
    PositionsOnly back;
    // Must leave the field empty, since the same object is used again for the read that succeeds.
    EXPECT_FALSE(Read(bytes, back, pool));
    EXPECT_EQ(back.m_PositionCount, 0u);
    count = 8;
    memcpy(bytes.data(), &count, 4);
    EXPECT_TRUE(Read(bytes, back, pool));
    EXPECT_EQ(back.m_PositionCount, 8u);
}

TEST(BlobTransfer, ReadingWithoutAnAllocatorFailsWithAnError)
{
    ChainedBlockAllocator pool(kMemAnimation);
    Tree* tree = MakeTree(pool);
    dynamic_array<uint8_t> bytes = Write(*tree, pool);
    ByteArrayCacheReader source(bytes);
    // Set up by hand, not through the Read helper, because the point is a transfer that has been
    // given no allocator. The cached reader has to be started before the transfer and ended after
    // it.
    StreamedBinaryRead transfer(0, kMemAnimation, false);
    transfer.GetCachedReader().InitRead(source, 0, bytes.size());
    LogCapture log;
    Tree back;
    transfer.Transfer(back, "Base");
    transfer.GetCachedReader().End();
    EXPECT_TRUE(transfer.HasReadError());
    EXPECT_TRUE(log.Contains("without an allocator"));
}
}

namespace
{
TEST(BlobTransfer, ValueArrayStoresItsKindsAsVectorsOfTheirElementTypes)
{
    ChainedBlockAllocator pool(kMemAnimation);
    // One value of each kind, so index 0 is valid in every array below.
    const uint32_t types[] = {kPositionType, kQuaternionType, kScaleType, kFloatType, kIntType, kBoolType};
    ValueArrayConstant* constant = CreateValueArrayConstantFromTypes(types, 6, pool);
    ValueArray* values = CreateValueArray(*constant, pool);
    values->m_PositionValues[0] = float3(1, 2, 3);
    values->m_IntValues[0] = -4;
    values->m_BoolValues[0] = true;
    TypeTree tree;
    Describe(*values, tree);
    const char* expected[][2] = {{"m_PositionValues", "float3"}, {"m_QuaternionValues", "float4"}, {"m_ScaleValues", "float3"},
        {"m_FloatValues", "float"}, {"m_IntValues", "int"}, {"m_BoolValues", "bool"}};
    for (auto& field : expected)
    {
        TypeTreeIterator element = tree.Root().FindChild(field[0]).ArrayElement();
        ASSERT_TRUE(element) << field[0];
        EXPECT_STREQ(element.GetType(), field[1]);
        // True for "float" plus one more character, so float3 and float4 but not float itself,
        // which is five long.
        bool vector = strncmp(field[1], "float", 5) == 0 && strlen(field[1]) == 6;
        EXPECT_EQ((element.GetNode().m_MetaFlag & kAnimationVectorNodeFlag) != 0, vector) << field[0];
    }
    // Six counts, 12 + 16 + 12 + 4 + 4 + 1 element bytes, padded to 4.
    dynamic_array<uint8_t> bytes = Write(*values, pool);
    // 24 + 49 + 3 = 76: the single bool byte comes last and brings the padding.
    EXPECT_EQ(bytes.size(), 6u * 4u + 49u + 3u);
    ValueArray streamed, safe;
    ASSERT_TRUE(Read(bytes, streamed, pool));
    ASSERT_TRUE(SafeRead(tree, bytes, safe, pool));
    for (const ValueArray* back : {&streamed, &safe})
    {
        EXPECT_EQ(back->m_PositionValues[0], float3(1, 2, 3));
        // Neither this nor the scale was set above. The identity rotation and the scale of 1 are
        // what CreateValueArray starts with.
        EXPECT_EQ(back->m_QuaternionValues[0], float4(0, 0, 0, 1));
        EXPECT_EQ(back->m_ScaleValues[0].x, 1.0f);
        EXPECT_EQ(back->m_ScaleValues[0].w, 0.0f);
        EXPECT_EQ(back->m_IntValues[0], -4);
        EXPECT_TRUE(back->m_BoolValues[0]);
    }
}
}
