/*
 * Exercises a controller constant on its way through memory: built by helpers, written to a
 * stream, read back by the block-wise, full and type-tree readers, flattened into a blob, and
 * evaluated or turned into runtime memory. Most round trips are judged by writing the read
 * constant again and comparing bytes, so a lost or altered stored field shows up without naming
 * it. Tests on odd input patch the written stream or the built constant and then expect either a
 * normalised result or a refusal with exactly one logged error. Constants live in the allocator
 * that made them, so that allocator has to outlive each use of the constant.
 */
#include <algorithm>
#include <initializer_list>
#include <cstring>
#include <memory>
#include <gtest/gtest.h>
#include "Runtime/Animation/BlendTreeEvaluation.h"
#include "Runtime/Animation/ControllerMemory.h"
#include "Runtime/Testing/Animation/BlobTransferHelpers.h"
#include "Runtime/Testing/Animation/ControllerTestHelpers.h"
#include "Runtime/Testing/LogCapture.h"

using namespace controller_test;

namespace
{
// Clip IDs with their weights in output order. Equality is exact, floats included, so two
// evaluations match only if they list the same leaves in the same order with identical weights.
struct LeafList
{
    std::vector<std::pair<uint32_t, float>> leaves;
    bool operator==(const LeafList& o) const { return leaves == o.leaves; }
};

// Evaluates one state's tree from scratch with its own values, output and workspace, so calls
// cannot influence each other. Only x and y vary between calls; kA and kB are fixed, which makes
// results for two constants comparable.
LeafList EvaluateState(const ControllerConstant& constant, uint32_t state, float x, float y)
{
    LabelAllocator heap(kMemAnimation);
    ValueArray* values = CreateValueArray(*constant.m_Values, heap);
    SetFloat(*constant.m_Values, *values, kX, x);
    SetFloat(*constant.m_Values, *values, kY, y);
    SetFloat(*constant.m_Values, *values, kA, 0.5f);
    SetFloat(*constant.m_Values, *values, kB, 0.7f);
    BlendTreeInput input{constant.m_Values.Get(), values};
    BlendTreeOutput* output = CreateBlendTreeOutput(8, heap);
    BlendTreeWorkspace* workspace = CreateBlendTreeWorkspace(8, heap);
    EvaluateBlendTree(TreeOfState(constant, state), input, *output, *workspace, BlendTreeClipTable{});
    LeafList list;
    // The list ends at the first entry whose clip ID is kInnerNodeClipID. The capacity test comes
    // first, so an output with all 8 entries in use is not read past its end.
    for (uint32_t i = 0; i < output->m_Capacity && output->m_Leaves[i].m_ClipID != kInnerNodeClipID; ++i)
        list.leaves.emplace_back(output->m_Leaves[i].m_ClipID, output->m_Leaves[i].m_Weight);
    // The leaves have been copied into the list by value, so the output can go before the list is
    // returned.
    DestroyBlendTreeOutput(output, heap);
    DestroyBlendTreeWorkspace(workspace, heap);
    DeallocateWithAllocator(values, heap);
    return list;
}

// Writes the whole constant as a blob just to learn its size. Tests reserve that many bytes up
// front and then check that a read stays within a single chunk.
size_t BlobSizeOf(ControllerConstant& constant)
{
    dynamic_array<uint8_t> blob;
    BlobWrite writer(blob);
    writer.Transfer(constant, "Base");
    return blob.size();
}

// Where the stored bytes after the first copy of the 4-byte marker start.
size_t After(const dynamic_array<uint8_t>& bytes, const void* marker)
{
    // The search compares raw bytes at every offset, so the marker's value has to be one that
    // appears nowhere earlier in the stream. Without a match the result is bytes.size() + 4, which
    // lies past the end.
    const uint8_t* at = std::search(bytes.begin(), bytes.end(), static_cast<const uint8_t*>(marker), static_cast<const uint8_t*>(marker) + 4);
    return size_t(at - bytes.begin()) + 4;
}

// The stream of a controller whose one state machine claims `stateCount` states, then `tail`
// zero bytes.
dynamic_array<uint8_t> ClaimedStates(uint32_t stateCount, size_t tail)
{
    dynamic_array<uint8_t> bytes;
    const uint32_t head[] = {0, 1, stateCount};
    // The three words of the head take 12 bytes, so a tail of 100 gives a stream of 112 bytes
    // however many states it claims.
    bytes.resize_initialized(sizeof(head) + tail, 0);
    memcpy(bytes.data(), head, sizeof(head));
    return bytes;
}
}

TEST(ControllerConstant, WrittenReadAndWrittenAgainIsByteForByteAndPositionIndependent)
{
    ChainedBlockAllocator built(kMemAnimation);
    ControllerConstant* original = MakeController(built);
    ASSERT_TRUE(CheckControllerConstant(*original));
    dynamic_array<uint8_t> bytes = Write(*original, built);

    ChainedBlockAllocator loaded(kMemAnimation);
    size_t size = BlobSizeOf(*original);
    // Reserving the full blob size before the first allocation lets the whole tree land in one
    // chunk. The later move by a single memcpy depends on that.
    loaded.Reserve(size);
    const void* chunk = loaded.GetCurrentChunkData();
    ControllerConstant* read = AnimationNew<ControllerConstant>(loaded);
    // The root has to be the first thing in the chunk, because the moved copy is later used as a
    // ControllerConstant from its first byte.
    ASSERT_EQ(static_cast<const void*>(read), chunk);
    ASSERT_TRUE(Read(bytes, *read, loaded));
    // A second chunk would mean that part of the tree lies outside the bytes copied below, and
    // that the blob size is too small a reservation for a read.
    EXPECT_EQ(loaded.GetChunkCount(), 1u);
    ASSERT_TRUE(CheckControllerConstant(*read));
    // Writing the read constant again compares every stored field at once. The sizes are asserted
    // first so that memcmp stays within both arrays.
    dynamic_array<uint8_t> again = Write(*read, loaded);
    ASSERT_EQ(again.size(), bytes.size());
    EXPECT_EQ(memcmp(again.data(), bytes.data(), bytes.size()), 0);

    // Read through this build's own type tree (its records are then read by the streamed reader),
    // the constant is the same.
    ControllerConstant layout;
    // The tree is described from a default constant: it carries the layout of the types, not the
    // contents of the controller under test.
    TypeTree tree;
    Describe(layout, tree);
    ChainedBlockAllocator safeLoaded(kMemAnimation);
    ControllerConstant* safeRead = AnimationNew<ControllerConstant>(safeLoaded);
    ASSERT_TRUE(SafeRead(tree, bytes, *safeRead, safeLoaded));
    dynamic_array<uint8_t> safeAgain = Write(*safeRead, safeLoaded);
    ASSERT_EQ(safeAgain.size(), bytes.size());
    EXPECT_EQ(memcmp(safeAgain.data(), bytes.data(), bytes.size()), 0);

    // Both reads decide each tree's evaluation shape as the builder did (the 1D state's tree is a
    // row of leaves); the shape is not stored.
    const auto shapeOf = [](const ControllerConstant& constant, uint32_t state) {
        // Looks at the first tree of the state, which is enough here because only the builder's
        // and the readers' results for the same state are compared.
        return constant.m_StateMachineArray[0]->m_StateConstantArray[state]->m_BlendTreeConstantArray[0]->m_Shape;
    };
    // Pins one shape to a known value. The loop below only compares shapes with each other and
    // would also pass if all of them were left at the same default.
    EXPECT_EQ(shapeOf(*original, 0), kBlendTreeShapeLeafRow1d);
    for (uint32_t state = 0; state < 3; ++state)
    {
        EXPECT_EQ(shapeOf(*read, state), shapeOf(*original, state)) << state;
        EXPECT_EQ(shapeOf(*safeRead, state), shapeOf(*original, state)) << state;
    }

    // The read tree moved as bytes evaluates as the original does.
    std::unique_ptr<uint8_t[]> storage(new uint8_t[loaded.GetCurrentChunkCapacity() + 64]);
    // Rounds the address up to a multiple of 64: 0x1005 + 63 is 0x1044, and clearing the low six
    // bits gives 0x1040. The shift is at most 63 bytes, which the 64 extra bytes of storage cover.
    uint8_t* copy = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(storage.get()) + 63) & ~uintptr_t(63));
    // Copies the chunk's whole capacity, not just the root, since the records that the root
    // reaches lie behind it in the same chunk. Their offset pointers keep working because all
    // distances between records stay the same.
    memcpy(copy, chunk, loaded.GetCurrentChunkCapacity());
    const ControllerConstant& moved = *reinterpret_cast<const ControllerConstant*>(copy);
    const float inputs[][2] = {{1.5f, 0.0f}, {0.3f, 0.8f}, {-0.6f, -0.2f}};
    // Each state is tried with each input, and the comparison is exact: both sides run the same
    // arithmetic on the same numbers, so no tolerance is needed.
    for (uint32_t state = 0; state < 3; ++state)
        for (const auto& in : inputs)
            EXPECT_TRUE(EvaluateState(moved, state, in[0], in[1]) == EvaluateState(*original, state, in[0], in[1])) << "state " << state;

    // Fields that evaluating a tree does not touch are checked on their own, here through several
    // levels of offset pointers in the moved copy. A destination of kSelectorStateBase stands for
    // the first selector state instead of an ordinary one.
    const TransitionConstant& transition = *moved.m_StateMachineArray[0]->m_StateConstantArray[2]->m_TransitionConstantArray[0];
    EXPECT_EQ(transition.m_DestinationState, kSelectorStateBase);
    EXPECT_EQ(transition.m_InterruptionSource, kInterruptionSourceThenDestination);
    EXPECT_EQ(transition.m_ConditionConstantArray[0]->m_ConditionMode, uint32_t(kConditionEquals));
    EXPECT_FLOAT_EQ(moved.m_LayerArray[1]->m_DefaultWeight, 0.25f);
}

namespace
{
// One state machine of `count` states, each with two transitions of one condition and a tree of
// one clip: with a few hundred states the stream spans several of the reader's 64 KB blocks.
ControllerConstant* ManyStates(uint32_t count, AnimationAllocator& allocator)
{
    StateMachineConstant* machine = AnimationNew<StateMachineConstant>(allocator);
    machine->m_StateConstantCount = count;
    machine->m_StateConstantArray.Set(AnimationNewArray<OffsetPtr<StateConstant>>(allocator, count));
    // One motion set means that each state needs one entry in its tree index array, which is set
    // up below. CheckControllerConstant refuses a state whose entry count falls short.
    machine->m_MotionSetCount = 1;
    for (uint32_t s = 0; s < count; ++s)
    {
        StateConstant* state = AnimationNew<StateConstant>(allocator);
        // Names, exit times, thresholds and clips are derived from the state's number, so states
        // read in the wrong order or from the wrong offset would not write back to the same bytes.
        state->m_NameID = s;
        state->m_Loop = s % 2 == 0;
        state->m_TransitionConstantCount = 2;
        state->m_TransitionConstantArray.Set(AnimationNewArray<OffsetPtr<TransitionConstant>>(allocator, 2));
        for (uint32_t t = 0; t < 2; ++t)
        {
            TransitionConstant* transition = AnimationNew<TransitionConstant>(allocator);
            // The remainder keeps destinations valid at the end of the array: with 800 states,
            // state 799 leads to states 0 and 1. With a single state both transitions lead back to
            // state 0.
            transition->m_DestinationState = (s + t + 1) % count;
            transition->m_ExitTime = 0.01f * float(s);
            // Only the second transition has the flag set, so the two differ in more than their
            // destination.
            transition->m_HasExitTime = t == 1;
            transition->m_ConditionConstantCount = 1;
            transition->m_ConditionConstantArray.Set(AnimationNewArray<OffsetPtr<ConditionConstant>>(allocator, 1));
            transition->m_ConditionConstantArray[0].Set(AnimationNew<ConditionConstant>(allocator));
            transition->m_ConditionConstantArray[0]->m_EventThreshold = float(s);
            state->m_TransitionConstantArray[t].Set(transition);
        }
        state->m_BlendTreeCount = 1;
        state->m_BlendTreeConstantArray.Set(AnimationNewArray<OffsetPtr<BlendTreeConstant>>(allocator, 1));
        // The clip ID equals the state's number, so the only state of a one-state machine plays
        // clip 0.
        state->m_BlendTreeConstantArray[0].Set(CreateSingleClipBlendTree(s, allocator));
        state->m_BlendTreeConstantIndexCount = 1;
        state->m_BlendTreeConstantIndexArray.Set(AnimationNewArray<int32_t>(allocator, 1));
        machine->m_StateConstantArray[s].Set(state);
    }
    // The layer is created for state machine 0 and motion set 0, the only ones there are.
    LayerConstant* layer = CreateLayerConstant(0, 0, allocator);
    return CreateControllerConstant(1, &layer, 1, &machine, nullptr, nullptr, allocator);
}
}

// The plain reader reads records straight out of its current block and reads a record again
// with its full checks where one crosses into the next block or the data ends.
TEST(ControllerConstant, AConstantAcrossSeveralReadBlocksReadsWholeOrFailsWithOneError)
{
    ChainedBlockAllocator built(kMemAnimation);
    ControllerConstant* original = ManyStates(800, built);
    dynamic_array<uint8_t> bytes = Write(*original, built);
    // Makes sure that 800 states really are enough: more than 196608 bytes means that the stream
    // runs into a fourth block, so the read has to cross three block boundaries.
    ASSERT_GT(bytes.size(), 3u * 65536u);

    ChainedBlockAllocator loaded(kMemAnimation);
    // The reservation is exactly the blob's size, so memory wasted by a record that is read twice
    // would push the tree into a second chunk.
    loaded.Reserve(BlobSizeOf(*original));
    ControllerConstant* read = AnimationNew<ControllerConstant>(loaded);
    ASSERT_TRUE(Read(bytes, *read, loaded));
    // Records read again at a block's end give their first bytes back: the tree still fits.
    EXPECT_EQ(loaded.GetChunkCount(), 1u);
    EXPECT_TRUE(CheckControllerConstant(*read));
    dynamic_array<uint8_t> again = Write(*read, loaded);
    ASSERT_EQ(again.size(), bytes.size());
    EXPECT_EQ(memcmp(again.data(), bytes.data(), bytes.size()), 0);

    // Cut inside the first block, just past a block's start, and a few bytes before the end. Small
    // chunks make the failing full read allocate from chunks the window never saw.
    const size_t cuts[] = {1000, 65536 + 3, 2 * 65536 + 150, bytes.size() - 5};
    for (size_t cut : cuts)
    {
        // Each cut gets a fresh stream, allocator and log, so an error is counted only for the cut
        // that caused it.
        dynamic_array<uint8_t> truncated;
        truncated.assign(bytes.begin(), bytes.begin() + cut);
        ChainedBlockAllocator allocator(kMemAnimation, 256);
        ControllerConstant* partial = AnimationNew<ControllerConstant>(allocator);
        LogCapture log;
        EXPECT_FALSE(Read(truncated, *partial, allocator)) << cut;
        // One damaged stream gives one error, although a record at the cut may be tried first from
        // the block and then again with full checks.
        EXPECT_EQ(log.CountOfType(kLogTypeError), 1u) << cut;
    }
}

TEST(ControllerConstant, AConstantStoredAtAnyAddressReadsAlike)
{
    ChainedBlockAllocator built(kMemAnimation);
    ControllerConstant* original = ManyStates(40, built);
    dynamic_array<uint8_t> bytes = Write(*original, built);
    ASSERT_FALSE(bytes.empty());
    // The stream aligns from its start wherever that lies in memory.
    for (size_t shift : {0, 1, 2, 3})
    {
        std::unique_ptr<uint8_t[]> buffer(new uint8_t[bytes.size() + 8]);
        uint8_t* start = buffer.get() + (8 - reinterpret_cast<uintptr_t>(buffer.get()) % 8) % 8 + shift;
        memcpy(start, bytes.data(), bytes.size());
        ChainedBlockAllocator loaded(kMemAnimation);
        ControllerConstant* read = AnimationNew<ControllerConstant>(loaded);
        // The reader is set up by hand here, because the test has to choose the address the stream
        // is read from. The allocator for the records is handed over as user data, and that has to
        // happen before Transfer starts to make them.
        ByteArrayCacheReader source(start, bytes.size());
        StreamedBinaryRead transfer(0, kMemAnimation, false);
        transfer.SetUserData(&loaded);
        transfer.GetCachedReader().InitRead(source, 0, bytes.size());
        transfer.Transfer(*read, "Base");
        // The cached reader is ended before the error flag is looked at, so the flag is judged on
        // a finished read.
        transfer.GetCachedReader().End();
        ASSERT_FALSE(transfer.HasReadError()) << shift;
        // The output must match the unshifted stream for each shift. If padding were worked out
        // from memory addresses, shifts 1 to 3 would skip the wrong number of bytes and later
        // fields would be read from the wrong place.
        dynamic_array<uint8_t> again = Write(*read, loaded);
        ASSERT_EQ(again.size(), bytes.size()) << shift;
        EXPECT_EQ(memcmp(again.data(), bytes.data(), bytes.size()), 0) << shift;
    }
}

// The plain read's records: every field at its default and the padding zero, whatever the
// memory held (the blob writer copies records with their padding).
template<class T>
class WindowRecordDefault : public ::testing::Test
{
};
using WindowRecords = ::testing::Types<ConditionConstant, TransitionConstant, SelectorTransitionConstant, SelectorStateConstant,
    StateConstant, StateMachineConstant, LayerConstant, SkeletonMask, BlendTreeConstant, BlendTreeNodeConstant, Blend1dDataConstant,
    Blend2dDataConstant, BlendDirectDataConstant, MotionNeighborList>;
// Runs the test below once for each of the fourteen record types in the list. A new record type is
// covered only once it is added there.
TYPED_TEST_SUITE(WindowRecordDefault, WindowRecords);

TYPED_TEST(WindowRecordDefault, HasItsDefaultsAndZeroPaddingWhateverTheMemoryHeld)
{
    // A value-initialised record over zeroed memory; the barrier keeps the zeros from being
    // dropped as stores before the record's lifetime.
    alignas(TypeParam) uint8_t expected[sizeof(TypeParam)];
    memset(expected, 0, sizeof(expected));
    asm volatile("" : : "r"(expected) : "memory");
    new (expected) TypeParam();
    // A fill of 0x00 alone would hide a field that is never set but happens to default to zero.
    // With 0xAA and 0xFF any byte left untouched differs from the expected record in at least one
    // round.
    for (uint8_t fill : {0x00, 0xAA, 0xFF})
    {
        alignas(TypeParam) uint8_t made[sizeof(TypeParam)];
        memset(made, fill, sizeof(made));
        // The barrier has the same use for the fill as for the zeros above: the compiler must
        // treat the bytes as read, so it cannot drop the memset before MakeDefault runs.
        asm volatile("" : : "r"(made) : "memory");
        BlobReadWindow::MakeDefault<TypeParam>(made);
        // Compares all sizeof(TypeParam) bytes rather than the fields, since padding counts as
        // part of the result.
        EXPECT_EQ(memcmp(made, expected, sizeof(made)), 0) << int(fill);
    }
}

TEST(ControllerConstant, StoredBoolBytesOtherThanZeroReadAsTrue)
{
    ChainedBlockAllocator built(kMemAnimation);
    // A single state keeps the stream short and leaves only one place where the state's marker can
    // be.
    ControllerConstant* original = ManyStates(1, built);
    StateConstant& state = *original->m_StateMachineArray[0]->m_StateConstantArray[0];
    TransitionConstant& transition = *state.m_TransitionConstantArray[0];
    // Values that mark where the bools are stored: the state's four follow its cycle offset, the
    // transition's first two its exit time and its last two its interruption source.
    state.m_CycleOffset = 1234.5f;
    transition.m_ExitTime = 4321.5f;
    transition.m_InterruptionSource = 0x5A5A5A5A;
    const dynamic_array<uint8_t> bytes = Write(*original, built);
    // Each offset is that of the first byte after a marker. The bools take one byte each, so the
    // state's four lie at stateBools to stateBools + 3 and the transition's in two pairs.
    const size_t stateBools = After(bytes, &state.m_CycleOffset), exitBools = After(bytes, &transition.m_ExitTime),
                 lastBools = After(bytes, &transition.m_InterruptionSource);
    ASSERT_LE(lastBools + 2, bytes.size());

    for (uint8_t stored : {uint8_t(0), uint8_t(1), uint8_t(2), uint8_t(0x80), uint8_t(0xFF)})
    {
        dynamic_array<uint8_t> changed = bytes;
        // All eight bools get the same byte at once, so the order in which they are stored does
        // not matter to the checks below.
        for (size_t at : {stateBools, stateBools + 1, stateBools + 2, stateBools + 3, exitBools, exitBools + 1, lastBools, lastBools + 1})
            changed[at] = stored;
        ChainedBlockAllocator loaded(kMemAnimation);
        ControllerConstant* read = AnimationNew<ControllerConstant>(loaded);
        ASSERT_TRUE(Read(changed, *read, loaded)) << int(stored);
        const StateConstant& readState = *read->m_StateMachineArray[0]->m_StateConstantArray[0];
        const TransitionConstant& readTransition = *readState.m_TransitionConstantArray[0];
        const bool* flags[] = {&readState.m_IKOnFeet, &readState.m_WriteDefaultValues, &readState.m_Loop, &readState.m_Mirror,
            &readTransition.m_HasExitTime, &readTransition.m_HasFixedDuration, &readTransition.m_OrderedInterruption,
            &readTransition.m_CanTransitionToSelf};
        for (const bool* flag : flags)
        {
            // The byte is copied out instead of being read as a bool, because a bool whose memory
            // holds anything but 0 or 1 must not be read. It also shows that 0x80 was turned into
            // exactly 1 and not merely kept as a nonzero value.
            uint8_t byte;
            memcpy(&byte, flag, 1);
            EXPECT_EQ(byte, stored != 0 ? 1 : 0) << int(stored);
        }
    }
}

// A leaf stores its three data blocks empty (seven counts of 0, a false flag, padding to 4). Stored
// padding is skipped and a flag byte other than 0 reads as true, as for any other node.
TEST(ControllerConstant, ALeafsEmptyBlocksReadAlikeWhateverTheirPaddingHolds)
{
    ChainedBlockAllocator built(kMemAnimation);
    ControllerConstant* original = ManyStates(1, built);
    const dynamic_array<uint8_t> bytes = Write(*original, built);
    // The leaf's two parameters (both none) and its child count of 0 come right before the blocks.
    const uint8_t marker[12] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0};
    // The marker's twelve bytes are two parameters of -1 and a zero count, so adding 12 to its
    // position gives the first byte of the empty blocks.
    const size_t blocks = size_t(std::search(bytes.begin(), bytes.end(), marker, marker + 12) - bytes.begin()) + 12;
    // The blocks take 32 bytes: seven counts of four bytes make 28, the flag is byte 28, and bytes
    // 29 to 31 are padding.
    ASSERT_LE(blocks + 32, bytes.size());
    ASSERT_TRUE(std::all_of(bytes.begin() + blocks, bytes.begin() + blocks + 32, [](uint8_t b) { return b == 0; }));

    struct Case
    {
        // Offset from the start of the blocks. The case at 0 stores the zero that is already there
        // and serves as a control; those at 29 and 31 hit padding, and those at 28 hit the flag.
        size_t at;
        uint8_t stored;
        bool normalized;
    } const cases[] = {{0, 0, false}, {29, 0x77, false}, {31, 0xFF, false}, {28, 1, true}, {28, 2, true}, {28, 0x80, true}};
    for (const Case& c : cases)
    {
        dynamic_array<uint8_t> changed = bytes;
        changed[blocks + c.at] = c.stored;
        ChainedBlockAllocator loaded(kMemAnimation);
        ControllerConstant* read = AnimationNew<ControllerConstant>(loaded);
        ASSERT_TRUE(Read(changed, *read, loaded)) << c.at;
        const BlendTreeNodeConstant& leaf = *read->m_StateMachineArray[0]->m_StateConstantArray[0]->m_BlendTreeConstantArray[0]->m_NodeArray[0];
        // Empty blocks still have to exist as records. The checks after this one follow the three
        // pointers, so a null one has to end the test here.
        ASSERT_FALSE(leaf.m_Blend1dData.IsNull() || leaf.m_Blend2dData.IsNull() || leaf.m_BlendDirectData.IsNull()) << c.at;
        EXPECT_EQ(leaf.m_Blend1dData->m_ChildCount, 0u) << c.at;
        EXPECT_EQ(leaf.m_Blend2dData->m_ChildCount + leaf.m_Blend2dData->m_ChildNeighborListCount, 0u) << c.at;
        EXPECT_EQ(leaf.m_BlendDirectData->m_ChildCount, 0u) << c.at;
        // Taken as a raw byte for the same reason as above: stored values 2 and 0x80 have to
        // become exactly 1 in memory.
        uint8_t flag;
        memcpy(&flag, &leaf.m_BlendDirectData->m_NormalizedBlendValues, 1);
        EXPECT_EQ(flag, c.normalized ? 1 : 0) << c.at;
        EXPECT_EQ(leaf.m_ClipID, 0u) << c.at;
        // Everything after the blocks is read where it was written.
        dynamic_array<uint8_t> again = Write(*read, loaded);
        dynamic_array<uint8_t> expected = bytes;
        // The flag is the only byte in which the rewritten stream may differ from the original. A
        // stored 0x80 is written back as 1, while a stored 0x77 in the padding is gone and written
        // as 0.
        expected[blocks + 28] = c.normalized ? 1 : 0;
        ASSERT_EQ(again.size(), expected.size()) << c.at;
        EXPECT_EQ(memcmp(again.data(), expected.data(), expected.size()), 0) << c.at;
    }
}

namespace
{
// A record's bytes as they lie in memory, padding included, with the offset pointers at the given
// offsets blanked (their values depend on where the targets lie; null ones are 0 either way).
template<class T>
void AppendRecordBytes(std::vector<uint8_t>& bytes, const T& record, std::initializer_list<size_t> references)
{
    // The record's start is remembered before the insert, because the offsets in the list count
    // from the start of this record and not from that of the vector.
    const size_t at = bytes.size();
    bytes.insert(bytes.end(), reinterpret_cast<const uint8_t*>(&record), reinterpret_cast<const uint8_t*>(&record) + sizeof(T));
    // An offset pointer takes 8 bytes. The data is addressed anew after the insert, which may have
    // moved the vector's storage.
    for (size_t offset : references)
        memset(bytes.data() + at + offset, 0, 8);
}

// The bytes of a state's transitions and conditions, and of its first tree with its nodes and
// their data blocks.
std::vector<uint8_t> StateRecordBytes(const StateConstant& state)
{
    // Records are appended in a fixed order that follows the counts, so two states compare equal
    // only if their records agree one by one. A differing number of conditions or nodes changes
    // the length and fails the comparison as well.
    std::vector<uint8_t> bytes;
    for (uint32_t t = 0; t < state.m_TransitionConstantCount; ++t)
    {
        const TransitionConstant& transition = *state.m_TransitionConstantArray[t];
        AppendRecordBytes(bytes, transition, {offsetof(TransitionConstant, m_ConditionConstantArray)});
        for (uint32_t k = 0; k < transition.m_ConditionConstantCount; ++k)
            AppendRecordBytes(bytes, *transition.m_ConditionConstantArray[k], {});
    }
    const BlendTreeConstant& tree = *state.m_BlendTreeConstantArray[0];
    AppendRecordBytes(bytes, tree, {offsetof(BlendTreeConstant, m_NodeArray)});
    for (uint32_t n = 0; n < tree.m_NodeCount; ++n)
    {
        const BlendTreeNodeConstant& node = *tree.m_NodeArray[n];
        AppendRecordBytes(bytes, node, {offsetof(BlendTreeNodeConstant, m_ChildIndices), offsetof(BlendTreeNodeConstant, m_Blend1dData),
                                           offsetof(BlendTreeNodeConstant, m_Blend2dData), offsetof(BlendTreeNodeConstant, m_BlendDirectData)});
        // The data blocks are followed without a null test, so this works only on trees whose
        // nodes all have three blocks, leaves included.
        AppendRecordBytes(bytes, *node.m_Blend1dData, {offsetof(Blend1dDataConstant, m_ChildThresholdArray)});
        AppendRecordBytes(bytes, *node.m_Blend2dData, {});
        AppendRecordBytes(bytes, *node.m_BlendDirectData, {offsetof(BlendDirectDataConstant, m_ChildBlendEventIDArray)});
    }
    return bytes;
}
}

// The plain read takes a transition of one condition and a tree of one leaf whole from its block,
// and any other form field by field; either way the records come out as the full reader makes them
// (it reads when the allocator may free single blocks), padding included, whatever the stored
// padding holds.
TEST(ControllerConstant, StatesReadAlikeThroughTheBlockAndTheFullReader)
{
    struct Case
    {
        // Conditions of the first transition only. The second keeps the one condition that
        // ManyStates gave it, so in each case the state also holds a transition of the form that
        // is taken whole.
        uint32_t conditions;
        uint32_t leaves;
        // Written over each padding byte found below; a reader that copied stored padding into its
        // records would show 0xFF, 0xA5 or 0x5A there.
        uint8_t storedPadding;
        // The leaf's mirror byte as stored. The value 2 checks that a whole leaf taken from the
        // block still has its flag reduced to 0 or 1.
        uint8_t storedMirror;
    } const cases[] = {
        {1, 1, 0x00, 0}, {1, 1, 0xFF, 1}, {1, 1, 0x00, 2}, {0, 1, 0x00, 0}, {2, 1, 0xA5, 0}, {1, 2, 0x00, 0}, {1, 2, 0x5A, 1},
    };
    for (const Case& c : cases)
    {
        ChainedBlockAllocator built(kMemAnimation);
        ControllerConstant* original = ManyStates(1, built);
        StateConstant& state = *original->m_StateMachineArray[0]->m_StateConstantArray[0];
        TransitionConstant& transition = *state.m_TransitionConstantArray[0];
        // Markers that stored padding follows: two bytes after each pair of bools, three after the
        // leaf's mirror flag.
        transition.m_ExitTime = 4321.5f;
        transition.m_InterruptionSource = 0x5A5A5A5A;
        transition.m_FullPathID = 77;
        transition.m_TransitionDuration = 0.25f;
        transition.m_HasFixedDuration = true;
        transition.m_CanTransitionToSelf = true;
        transition.m_OrderedInterruption = false;
        transition.m_ConditionConstantCount = c.conditions;
        // Without conditions the array pointer is null instead of pointing to an array of length
        // zero.
        transition.m_ConditionConstantArray.Set(c.conditions == 0 ? nullptr : AnimationNewArray<OffsetPtr<ConditionConstant>>(built, c.conditions));
        for (uint32_t k = 0; k < c.conditions; ++k)
        {
            ConditionConstant* condition = AnimationNew<ConditionConstant>(built);
            condition->m_ConditionMode = kConditionGreater;
            // IDs count up from 10, so the last of two conditions has ID 11 and can be told from
            // the first.
            condition->m_EventID = 10 + k;
            condition->m_EventThreshold = 1.5f + float(k);
            transition.m_ConditionConstantArray[k].Set(condition);
        }
        if (c.leaves != 1)
        {
            BlendTreeNodeConstant* leaves[] = {CreateBlendTreeLeafNode(3, false, 1.0f, 0.0f, built), CreateBlendTreeLeafNode(4, false, 1.0f, 0.0f, built)};
            // The pointer now leads to the tree of two leaves. The single-clip tree stays in the
            // allocator's memory, but nothing leads to it any more, so it is not written.
            state.m_BlendTreeConstantArray[0].Set(CreateBlendTreeConstant(2, leaves, built));
        }
        // The last leaf is the one marked. With two leaves that is the second, so its values come
        // back right only if the leaf before it was read at its full length.
        BlendTreeNodeConstant& leaf = *state.m_BlendTreeConstantArray[0]->m_NodeArray[c.leaves - 1];
        leaf.m_CycleOffset = 2345.5f;
        leaf.m_Duration = 0.75f;
        dynamic_array<uint8_t> bytes = Write(*original, built);
        // Two bools follow each of the transition's markers, so adding 2 skips them and lands on
        // the padding. The mirror flag comes directly after the leaf's cycle offset and needs no
        // such step.
        const size_t exitPadding = After(bytes, &transition.m_ExitTime) + 2, lastPadding = After(bytes, &transition.m_InterruptionSource) + 2,
                     mirror = After(bytes, &leaf.m_CycleOffset);
        ASSERT_LE(mirror + 4, bytes.size());
        for (size_t at : {exitPadding, exitPadding + 1, lastPadding, lastPadding + 1, mirror + 1, mirror + 2, mirror + 3})
        {
            // The writer stores padding as zero, so a nonzero byte here means that the offset hit
            // a real field and the case would damage data instead of padding.
            ASSERT_EQ(bytes[at], 0) << at;
            bytes[at] = c.storedPadding;
        }
        bytes[mirror] = c.storedMirror;

        ChainedBlockAllocator windowed(kMemAnimation);
        ControllerConstant* read = AnimationNew<ControllerConstant>(windowed);
        ASSERT_TRUE(Read(bytes, *read, windowed)) << c.conditions;
        // The linear allocator works in this fixed storage and picks the full reader. Four times
        // the blob size leaves it ample room for a tree of this size.
        std::vector<uint8_t> storage(BlobSizeOf(*original) * 4);
        LinearBlockAllocator whole(storage.data(), storage.size());
        ControllerConstant* fullRead = AnimationNew<ControllerConstant>(whole);
        ASSERT_TRUE(Read(bytes, *fullRead, whole)) << c.conditions;

        const StateConstant& readState = *read->m_StateMachineArray[0]->m_StateConstantArray[0];
        const TransitionConstant& readTransition = *readState.m_TransitionConstantArray[0];
        EXPECT_EQ(readTransition.m_ConditionConstantCount, c.conditions);
        EXPECT_EQ(readTransition.m_FullPathID, 77u);
        EXPECT_EQ(readTransition.m_ExitTime, 4321.5f);
        EXPECT_EQ(readTransition.m_InterruptionSource, 0x5A5A5A5A);
        EXPECT_TRUE(readTransition.m_HasFixedDuration && readTransition.m_CanTransitionToSelf && !readTransition.m_OrderedInterruption);
        if (c.conditions != 0)
        {
            // Condition k has ID 10 + k and the last k is conditions - 1, hence 9 + conditions: 10
            // for one condition, 11 for two.
            EXPECT_EQ(readTransition.m_ConditionConstantArray[c.conditions - 1]->m_EventID, 9 + c.conditions);
        }
        const BlendTreeConstant& readTree = *readState.m_BlendTreeConstantArray[0];
        ASSERT_EQ(readTree.m_NodeCount, c.leaves);
        const BlendTreeNodeConstant& readLeaf = *readTree.m_NodeArray[c.leaves - 1];
        EXPECT_EQ(readLeaf.m_CycleOffset, 2345.5f);
        EXPECT_EQ(readLeaf.m_Duration, 0.75f);
        EXPECT_EQ(readLeaf.m_Mirror, c.storedMirror != 0);
        // Compares the block reader's records with the full reader's byte for byte, so the field
        // checks above only need to show that both are right and not merely alike.
        EXPECT_TRUE(StateRecordBytes(readState) == StateRecordBytes(*fullRead->m_StateMachineArray[0]->m_StateConstantArray[0]))
            << c.conditions << " conditions, " << c.leaves << " leaves, padding " << int(c.storedPadding) << ", mirror " << int(c.storedMirror);
        EXPECT_TRUE(CheckControllerConstant(*read));
    }
}

TEST(ControllerConstant, EmptyControllerWritesEmptyRecordsAndReadsThemBack)
{
    ChainedBlockAllocator allocator(kMemAnimation);
    ControllerConstant empty;
    dynamic_array<uint8_t> bytes = Write(empty, allocator);
    // Two counts, an empty layout and six empty value arrays.
    ASSERT_EQ(bytes.size(), 36u);
    for (uint8_t b : bytes)
        EXPECT_EQ(b, 0);
    // The test set neither pointer, yet after the write both the value layout and the default
    // values have to be there.
    EXPECT_FALSE(empty.m_Values.IsNull());
    EXPECT_FALSE(empty.m_DefaultValues.IsNull());

    // Reading goes into the same allocator, next to whatever the write placed there; nothing in
    // this test depends on where the records lie.
    ControllerConstant* read = AnimationNew<ControllerConstant>(allocator);
    ASSERT_TRUE(Read(bytes, *read, allocator));
    ASSERT_FALSE(read->m_Values.IsNull());
    ASSERT_FALSE(read->m_DefaultValues.IsNull());
    EXPECT_EQ(read->m_Values->m_Count, 0u);
    EXPECT_EQ(read->m_DefaultValues->m_FloatCount, 0u);
    EXPECT_TRUE(CheckControllerConstant(*read));
}

TEST(ControllerConstant, ClaimedCountBeyondTheDataFailsWithoutALargeAllocation)
{
    ChainedBlockAllocator allocator(kMemAnimation);
    // The stream claims 2147483647 states but has only 100 bytes after its head. The count has to
    // be held against the data that is left before an array of that length is allocated.
    dynamic_array<uint8_t> bytes = ClaimedStates(0x7FFFFFFF, 100);
    LogCapture log;
    ControllerConstant* read = AnimationNew<ControllerConstant>(allocator);
    EXPECT_FALSE(Read(bytes, *read, allocator));
    EXPECT_EQ(log.CountOfType(kLogTypeError), 1u);
    // The root alone already needs a chunk, so a count of one shows that the refused array took no
    // further one.
    EXPECT_EQ(allocator.GetChunkCount(), 1u);

    // The same through the stored type tree.
    ChainedBlockAllocator safeAllocator(kMemAnimation);
    ControllerConstant layout;
    TypeTree tree;
    Describe(layout, tree);
    ControllerConstant* safeRead = AnimationNew<ControllerConstant>(safeAllocator);
    LogCapture safeLog;
    EXPECT_FALSE(SafeRead(tree, bytes, *safeRead, safeAllocator));
    EXPECT_EQ(safeLog.CountOfType(kLogTypeError), 1u);
    EXPECT_EQ(safeAllocator.GetChunkCount(), 1u);
}

TEST(ControllerConstant, DamagedIndicesAreRefusedWithOneError)
{
    struct Case
    {
        const char* name;
        // Each damage is a lambda without captures, which converts to a plain function pointer, so
        // the whole table can be constant.
        void (*damage)(ControllerConstant&);
    };
    const Case cases[] = {
        {"child at its parent", [](ControllerConstant& c) {
             // Makes node 0 a child of itself. A child has to come after its parent in the node
             // array, which rules out cycles and lets a tree be walked without a record of visited
             // nodes.
             c.m_StateMachineArray[0]->m_StateConstantArray[0]->m_BlendTreeConstantArray[0]->m_NodeArray[0]->m_ChildIndices[1] = 0;
         }},
        {"child before its parent", [](ControllerConstant& c) {
             BlendTreeConstant& tree = *c.m_StateMachineArray[0]->m_StateConstantArray[0]->m_BlendTreeConstantArray[0];
             // Node 1 is one of the row's leaves and gets both a child count and a list here. It
             // borrows the root's list and claims a single entry of it.
             tree.m_NodeArray[1]->m_ChildCount = 1;
             tree.m_NodeArray[1]->m_ChildIndices.Set(tree.m_NodeArray[0]->m_ChildIndices.Get());
         }},
        {"child past the tree", [](ControllerConstant& c) {
             c.m_StateMachineArray[0]->m_StateConstantArray[1]->m_BlendTreeConstantArray[0]->m_NodeArray[0]->m_ChildIndices[4] = 6;
         }},
        {"selector 30005 of one", [](ControllerConstant& c) {
             // Destinations from kSelectorStateBase on are selector states and are checked against
             // the number of selectors, not that of states.
             c.m_StateMachineArray[0]->m_StateConstantArray[2]->m_TransitionConstantArray[0]->m_DestinationState = 30005;
         }},
        {"state 3 of three", [](ControllerConstant& c) {
             // With three states the valid destinations are 0 to 2, so 3 is the first index that
             // has to be refused.
             c.m_StateMachineArray[0]->m_SelectorStateConstantArray[0]->m_TransitionConstantArray[0]->m_Destination = 3;
         }},
        {"missing motion-set entry", [](ControllerConstant& c) { c.m_StateMachineArray[0]->m_StateConstantArray[1]->m_BlendTreeConstantIndexCount = 1; }},
        {"tree index past the trees", [](ControllerConstant& c) { c.m_StateMachineArray[0]->m_StateConstantArray[1]->m_BlendTreeConstantIndexArray[1] = 1; }},
        {"default state", [](ControllerConstant& c) { c.m_StateMachineArray[0]->m_DefaultState = 3; }},
        {"layer's state machine", [](ControllerConstant& c) { c.m_LayerArray[1]->m_StateMachineIndex = 1; }},
        {"layer's motion set", [](ControllerConstant& c) { c.m_LayerArray[1]->m_StateMachineMotionSetIndex = 2; }},
        // Without states nothing else bounds the motion sets that memories and workspaces are sized by.
        {"motion sets beyond the layers", [](ControllerConstant& c) {
             // The states are removed first, because otherwise their missing motion-set entries
             // would be reason enough to refuse the constant and the case would prove nothing
             // about the motion-set count itself.
             c.m_StateMachineArray[0]->m_StateConstantCount = 0;
             c.m_StateMachineArray[0]->m_MotionSetCount = 0x10000000;
         }},
        {"thresholds per child", [](ControllerConstant& c) {
             // Only the threshold block's own count is changed. It then disagrees with the node's
             // child count, and a walk over the node's children would run past the thresholds.
             c.m_StateMachineArray[0]->m_StateConstantArray[0]->m_BlendTreeConstantArray[0]->m_NodeArray[0]->m_Blend1dData->m_ChildCount = 2;
         }},
        {"pair entries per pair", [](ControllerConstant& c) {
             c.m_StateMachineArray[0]->m_StateConstantArray[1]->m_BlendTreeConstantArray[0]->m_NodeArray[0]->m_Blend2dData->m_ChildPairVectorCount = 5;
         }},
        {"neighbour past the children", [](ControllerConstant& c) {
             Blend2dDataConstant& data = *c.m_StateMachineArray[0]->m_StateConstantArray[1]->m_BlendTreeConstantArray[0]->m_NodeArray[0]->m_Blend2dData;
             // The tree has five children, numbered 0 to 4, so neighbour 5 is the first one out of
             // range.
             data.m_ChildNeighborListArray[0].m_NeighborArray[0] = 5;
         }},
        {"direct parameters per child", [](ControllerConstant& c) {
             c.m_StateMachineArray[0]->m_StateConstantArray[2]->m_BlendTreeConstantArray[0]->m_NodeArray[0]->m_BlendDirectData->m_ChildCount = 1;
         }},
        {"parameter index past its kind", [](ControllerConstant& c) { c.m_Values->m_ValueArray[0].m_Index = 4; }},
    };
    for (const Case& c : cases)
    {
        ChainedBlockAllocator allocator(kMemAnimation);
        // A new controller for each case keeps damages from adding up. The undamaged controller
        // passes the check in the first controller test, so the refusal here is due to the damage.
        ControllerConstant* constant = MakeController(allocator);
        c.damage(*constant);
        LogCapture log;
        EXPECT_FALSE(CheckControllerConstant(*constant)) << c.name;
        // Exactly one error means that the check reports the first fault it meets and does not go
        // on to log others that follow from it.
        EXPECT_EQ(log.CountOfType(kLogTypeError), 1u) << c.name;
    }
}

TEST(ControllerMemory, StartsFromTheConstantsDefaults)
{
    ChainedBlockAllocator constantAllocator(kMemAnimation);
    ControllerConstant* constant = MakeController(constantAllocator);
    LabelAllocator heap(kMemAnimation);
    ControllerInput* input = CreateControllerInput(*constant, heap);
    ControllerMemory* memory = CreateControllerMemory(*constant, heap);
    ControllerWorkspace* workspace = CreateControllerWorkspace(*constant, heap);

    // The counts come from the constant's shape, so changing the helper's controller changes the
    // numbers expected here.
    EXPECT_EQ(workspace->m_ResetFlagCount, 3u);
    EXPECT_EQ(workspace->m_MotionSetWeightCount, 2u);
    ASSERT_EQ(memory->m_LayerCount, 2u);
    EXPECT_FLOAT_EQ(memory->m_LayerWeights[0], 1.0f);
    EXPECT_FLOAT_EQ(memory->m_LayerWeights[1], 0.25f);
    EXPECT_FLOAT_EQ(memory->m_Values->m_FloatValues[0], 1.5f);
    EXPECT_EQ(memory->m_Values->m_IntValues[0], 3);
    ASSERT_EQ(memory->m_StateMachineCount, 1u);
    const StateMachineMemory& machine = *memory->m_StateMachineMemory[0];
    // State 2 and the second layer's weight of 0.25 are not what zeroed memory would hold, so they
    // show that the constant was really consulted.
    EXPECT_EQ(machine.m_CurrentStateIndex, 2u);
    EXPECT_EQ(machine.m_MotionSetCount, 2u);
    // An index of -1 means that no transition is running; 0 would name the first transition.
    EXPECT_EQ(machine.m_TransitionIndex, -1);
    EXPECT_EQ(workspace->m_StateMachineOutput[0]->m_CurrentStateEvent, kNoStateEvent);
    EXPECT_EQ(workspace->m_StateMachineWorkspace[0]->m_BlendTreeOutputs[1]->m_Capacity, 6u);
    EXPECT_EQ(input->m_LayerCount, 2u);
    EXPECT_FLOAT_EQ(input->m_SpeedScale, 1.0f);

    DestroyControllerInput(input, heap);
    DestroyControllerMemory(memory, heap);
    DestroyControllerWorkspace(workspace, heap);

    ControllerConstant empty;
    ValueArrayConstant layout;
    ValueArray defaults;
    // The constant points to locals, which therefore have to stay alive while the three create
    // calls read the layout and the defaults through it.
    empty.m_Values.Set(&layout);
    empty.m_DefaultValues.Set(&defaults);
    ControllerMemory* emptyMemory = CreateControllerMemory(empty, heap);
    ControllerWorkspace* emptyWorkspace = CreateControllerWorkspace(empty, heap);
    ControllerInput* emptyInput = CreateControllerInput(empty, heap);
    // Counts of zero leave the pointers null instead of giving arrays of length zero, so code that
    // uses them has to go by the counts. The destroy calls below have to cope with those null
    // pointers.
    EXPECT_TRUE(emptyMemory->m_LayerWeights.IsNull());
    EXPECT_TRUE(emptyMemory->m_StateMachineMemory.IsNull());
    EXPECT_EQ(emptyWorkspace->m_MotionSetWeights, nullptr);
    EXPECT_EQ(emptyInput->m_GotoStateRequests, nullptr);
    DestroyControllerMemory(emptyMemory, heap);
    DestroyControllerWorkspace(emptyWorkspace, heap);
    DestroyControllerInput(emptyInput, heap);
}

TEST(ControllerMemory, BlobCopyAndStoredFormKeepEveryValue)
{
    ChainedBlockAllocator constantAllocator(kMemAnimation);
    ControllerConstant* constant = MakeController(constantAllocator);
    LabelAllocator heap(kMemAnimation);
    ControllerMemory* memory = CreateControllerMemory(*constant, heap);
    StateMachineMemory& machine = *memory->m_StateMachineMemory[0];
    // These values are changed away from the start values, so a copy that was merely created from
    // the constant again would fail the checks at the end.
    machine.m_TransitionTime = 0.75f;
    machine.m_InTransition = true;
    machine.m_MotionSetAutoWeightArray[1] = 0.5f;
    memory->m_FirstEval = 2;

    dynamic_array<uint8_t> blob;
    BlobWrite writer(blob);
    writer.Transfer(*memory, "Base");
    std::unique_ptr<uint8_t[]> storage(new uint8_t[blob.size() + 64]);
    // The same rounding up to 64 bytes as for the moved controller, again paid for by 64 spare
    // bytes in the storage.
    uint8_t* block = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(storage.get()) + 63) & ~uintptr_t(63));
    memcpy(block, blob.data(), blob.size());

    // Both the blob and the stored form are taken before the memory is destroyed. From here on
    // they have to stand on their own, and an offset pointer in the blob that still led to the old
    // memory would now lead to freed bytes.
    dynamic_array<uint8_t> stored = Write(*memory, heap);
    DestroyControllerMemory(memory, heap);

    const ControllerMemory& copy = *reinterpret_cast<const ControllerMemory*>(block);
    ChainedBlockAllocator readAllocator(kMemAnimation);
    ControllerMemory* read = AnimationNew<ControllerMemory>(readAllocator);
    ASSERT_TRUE(Read(stored, *read, readAllocator));
    // The blob copy and the memory read from the stream go through the same checks, so neither
    // form can lose a value that the other keeps.
    for (const ControllerMemory* m : {&copy, static_cast<const ControllerMemory*>(read)})
    {
        ASSERT_EQ(m->m_StateMachineCount, 1u);
        const StateMachineMemory& s = *m->m_StateMachineMemory[0];
        EXPECT_FLOAT_EQ(s.m_TransitionTime, 0.75f);
        EXPECT_TRUE(s.m_InTransition);
        // This value, the layer weight and the float and int values were not touched by the test;
        // they show that the defaults taken from the constant survive along with the changed
        // fields.
        EXPECT_EQ(s.m_CurrentStateIndex, 2u);
        EXPECT_FLOAT_EQ(s.m_MotionSetAutoWeightArray[1], 0.5f);
        EXPECT_FLOAT_EQ(m->m_LayerWeights[1], 0.25f);
        EXPECT_FLOAT_EQ(m->m_Values->m_FloatValues[0], 1.5f);
        EXPECT_EQ(m->m_Values->m_IntValues[0], 3);
        EXPECT_EQ(m->m_Values->m_BoolCount, 3u);
        EXPECT_EQ(m->m_FirstEval, 2);
    }
}
