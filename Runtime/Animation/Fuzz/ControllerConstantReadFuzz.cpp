// libFuzzer target: a controller constant as stored in a controller asset, read by the plain
// binary read or by the type-tree-driven read, in either byte order, into a chunk allocator.
// Nothing may crash or allocate by an unchecked count; a constant that passes the index check
// builds its memory and workspace, evaluates every blend tree of every state and writes a stream
// that reads back to the same bytes.
#include "Runtime/Animation/AnimationSetBindings.h"
#include "Runtime/Animation/ControllerMemory.h"
#include "Runtime/Animation/Fuzz/BlobFuzzHelpers.h"
#include "Runtime/Testing/Animation/ControllerTestHelpers.h"

namespace
{
const size_t kLargestInput = 1 << 16;

// Follows the constant's machine, state and tree pointers without null tests, so it must run after
// CheckControllerConstant has accepted the constant.
void Exercise(const ControllerConstant& constant, AnimationAllocator& allocator)
{
    ControllerMemory* memory = CreateControllerMemory(constant, allocator);
    ControllerWorkspace* workspace = CreateControllerWorkspace(constant, allocator);
    FUZZ_CHECK(memory != nullptr && workspace != nullptr);
    for (uint32_t m = 0; m < constant.m_StateMachineCount; ++m)
    {
        const StateMachineConstant& machine = *constant.m_StateMachineArray[m];
        StateMachineWorkspace* records = workspace->m_StateMachineWorkspace[m];
        // A state machine may have no workspace, and its trees are then skipped.
        if (records == nullptr)
            continue;
        for (uint32_t s = 0; s < machine.m_StateConstantCount; ++s)
        {
            const StateConstant& state = *machine.m_StateConstantArray[s];
            for (uint32_t set = 0; set < machine.m_MotionSetCount; ++set)
            {
                // The motion set selects an entry that in turn selects one of the state's trees; a
                // negative entry means the state has no tree for that set.
                int32_t index = state.m_BlendTreeConstantIndexArray[set];
                if (index < 0)
                    continue;
                const BlendTreeConstant& tree = *state.m_BlendTreeConstantArray[index];
                // The workspace records are indexed by motion set alone, so all states of a
                // machine reuse them and each evaluation writes over the one before.
                BlendTreeInput& input = *records->m_BlendTreeInputs[set];
                // The layout comes from the constant and the values from the memory created above;
                // both are set again before each evaluation.
                input.m_Layout = constant.m_Values.Get();
                input.m_Values = memory->m_Values.Get();
                // The clip table is empty, so the trees are evaluated without any clip data.
                EvaluateBlendTree(tree, input, *records->m_BlendTreeOutputs[set], *records->m_BlendTreeWorkspaces[set], BlendTreeClipTable{});
                // The results of this call and the next are not examined; they are made so that
                // their walks over the tree run on fuzzed data.
                GetBlendTreeMaxActiveLeafCount(tree);
                dynamic_array<int32_t> ids(kMemAnimation);
                CollectBlendTreeParameterIds(tree, ids);
            }
        }
    }
    DestroyControllerWorkspace(workspace, allocator);
    DestroyControllerMemory(memory, allocator);
}

void WriteSeeds(const char* folder)
{
    ChainedBlockAllocator pool(kMemAnimation);
    ControllerConstant* controller = controller_test::MakeController(pool);
    ControllerConstant empty;
    struct Seed { const char* name; ControllerConstant* constant; } seeds[] = {{"controller", controller}, {"empty", &empty}};
    // Writes eight seeds: two constants, two byte orders, and the plain read (0) or the type-tree
    // read (2). With swapping, 2 becomes 3, so the names run from controller-0 to controller-3,
    // and likewise for empty.
    for (const Seed& s : seeds)
        for (bool swap : {false, true})
            for (uint8_t control : {0, 2})
            {
                dynamic_array<uint8_t> bytes = Write(*s.constant, pool, swap);
                std::string seed(1, char(control | (swap ? 1 : 0)));
                seed.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
                fuzzsupport::WriteSeed(folder, std::string(s.name) + "-" + std::to_string(int(seed[0])), seed);
            }
}
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    RegisterAnimationNameConversions();
    fuzzsupport::WriteSeedsIfAsked(WriteSeeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > kLargestInput)
        return 0;
    fuzzsupport::FuzzInput input(data, size);
    // Bit 0 selects the byte order and bit 1 the type-tree read; the other bits have no effect, so
    // many control bytes lead to the same run.
    uint8_t control = input.Byte();
    bool swap = (control & 1) != 0;
    bool safe = (control & 2) != 0;
    dynamic_array<uint8_t> bytes = RemainingBytes(input);

    ChainedBlockAllocator pool(kMemAnimation);
    ControllerConstant constant;
    bool ok;
    if (safe)
    {
        ControllerConstant layout;
        TypeTree tree;
        // The tree is described from a default-constructed constant, so the type-tree read always
        // works against the current layout, whatever the input holds.
        Describe(layout, tree);
        ok = SafeRead(tree, bytes, constant, pool, swap);
    }
    else
        ok = Read(bytes, constant, pool, swap);
    // Unlike a failed FUZZ_CHECK, a constant refused by the index check just ends the run: here a
    // read may succeed and still leave indices that Exercise must not follow.
    if (!ok || !CheckControllerConstant(constant))
        return 0;
    // The memory and workspace come from their own allocator, apart from the pool that holds the
    // constant, and Exercise destroys them itself.
    LabelAllocator heap(kMemAnimation);
    Exercise(constant, heap);
    // Uses the same byte order as the read, so a swapped input also tests the swapped writer.
    CheckRewritesAlike(constant, pool, swap);
    return 0;
}
