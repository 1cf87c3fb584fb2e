// The linker half of the kit: packages pushed into one handle are merged into one graph; a UID
// that an earlier package already uses is moved by a fixed offset (and the move reported through
// the collision callback); shuffled outputs and frozen constants are added; the selected outputs
// are written as one linked blob.
#include <cstring>
#include <new>
#include "Modules/Substance/Kit/Internal/KitDiagnostics.h"
#include "Modules/Substance/Kit/Internal/KitFormat.h"

// A slot of the fixed table below. The callback is kept as an untyped pointer and cast back to
// CollisionFunction when a move is reported.
struct SubstanceKitLinkerContext
{
    bool used;
    void* collisionCallback;
};

namespace
{
using namespace skit;

constexpr uint32_t kLinkerCapacity = 8;
// Adding this leaves the low 24 bits alone, so a moved UID still shows where it came from:
// 0x00000005 becomes 0x01000005.
constexpr uint32_t kUidRenameOffset = 0x01000000u;
// Limit for each list. Capacity starts at 16 and doubles, so it lands exactly on 4096; the next
// append after that fails.
constexpr uint32_t kMaxMergedItems = 4096;
SubstanceKitLinkerContext s_LinkerContexts[kLinkerCapacity];

typedef void (*CollisionFunction)(SubstanceKitLinkerContext*, uint32_t isInput, uint32_t oldUid, uint32_t newUid);
} // namespace

namespace skit
{
// The four words are kept as given. Whether they are integers or float bit patterns is settled at
// link time from the input's type.
struct FrozenInput
{
    uint32_t uid;
    int32_t value[4];
};

// A list of plain records in the handle's arena; growing copies into a larger block.
template<class T> struct ArenaList
{
    T* items = nullptr;
    uint32_t count = 0;
    uint32_t capacity = 0;

    // Returns a slot for the caller to fill, or null when the list is at its limit or the arena
    // has no room. Growing moves the items to a new block, so a pointer taken before an append may
    // refer to the old copy afterwards. The items are moved with memcpy, so T must be trivially
    // copyable.
    T* Append(KitArena& arena)
    {
        if (count == capacity)
        {
            if (capacity >= kMaxMergedItems)
                return nullptr;
            const uint32_t grown = capacity ? capacity * 2 : 16;
            T* larger = arena.AllocateArray<T>(grown);
            if (!larger)
                return nullptr;
            if (count)
                memcpy(larger, items, sizeof(T) * count);
            items = larger;
            capacity = grown;
        }
        return &items[count++];
    }
};
} // namespace skit

// Everything gathered between init and release. The lists take their storage from the arena, and
// the blob holds the result of the latest link.
struct SubstanceKitLinkerHandle
{
    SubstanceKitLinkerContext* context = nullptr;
    KitArena arena;
    ArenaList<KitInput> inputs;
    ArenaList<KitOutput> outputs;
    ArenaList<FrozenInput> frozen;
    ArenaList<uint32_t> selected;
    KitByteWriter blob;
};

namespace
{
// Inputs and outputs are checked separately, so an input and an output may share a UID.
bool InputUidUsed(const SubstanceKitLinkerHandle& handle, uint32_t uid)
{
    for (uint32_t i = 0; i < handle.inputs.count; ++i)
        if (handle.inputs.items[i].uid == uid)
            return true;
    return false;
}

bool OutputUidUsed(const SubstanceKitLinkerHandle& handle, uint32_t uid)
{
    for (uint32_t i = 0; i < handle.outputs.count; ++i)
        if (handle.outputs.items[i].uid == uid)
            return true;
    return false;
}

// Steps by the fixed offset until the UID is unused. If 0x00000005 and 0x01000005 are both taken,
// the result is 0x02000005; a UID with no clash comes back unchanged.
uint32_t FreeUid(const SubstanceKitLinkerHandle& handle, uint32_t uid, bool input)
{
    while (input ? InputUidUsed(handle, uid) : OutputUidUsed(handle, uid))
        uid += kUidRenameOffset;
    return uid;
}

// Runs the callback at once, in the middle of the merge, on the caller's thread. Without a
// callback the move still happens, just unreported.
void ReportRename(const SubstanceKitLinkerHandle& handle, bool input, uint32_t oldUid, uint32_t newUid)
{
    CollisionFunction report = reinterpret_cast<CollisionFunction>(handle.context->collisionCallback);
    if (report)
        report(handle.context, input ? 1 : 0, oldUid, newUid);
}

// Moves the graph's input with oldUid to newUid, in the graph's programs too.
void RenameInputInGraph(KitGraph& graph, uint32_t oldUid, uint32_t newUid)
{
    // Image nodes are covered as well, because they name their image through the UID of a
    // parameter.
    for (uint32_t o = 0; o < graph.outputCount; ++o)
        for (uint32_t n = 0; n < graph.outputs[o].nodeCount; ++n)
            for (KitParam& param : graph.outputs[o].nodes[n].params)
                if (param.inputUid == oldUid)
                    param.inputUid = newUid;
}

// Appends the graph's inputs first and its outputs second, since each output records the merged
// UIDs of two of the inputs. Packages pushed earlier keep their UIDs, so the order of pushes
// decides which one is moved.
bool MergeGraph(SubstanceKitLinkerHandle& handle, KitGraph& graph)
{
    for (uint32_t i = 0; i < graph.inputCount; ++i)
    {
        KitInput input = graph.inputs[i];
        const uint32_t uid = FreeUid(handle, input.uid, true);
        if (uid != input.uid)
        {
            // Changes the node arrays themselves. The merged outputs point to the same arrays, so
            // they see the new UID without further work.
            RenameInputInGraph(graph, input.uid, uid);
            ReportRename(handle, true, input.uid, uid);
            input.uid = uid;
        }
        KitInput* slot = handle.inputs.Append(handle.arena);
        if (!slot)
            return false;
        *slot = input;
    }
    // Stay 0 when the graph has no such input, meaning that the output has no size or seed input.
    uint32_t sizeUid = 0, seedUid = 0;
    for (uint32_t i = 0; i < graph.inputCount; ++i)
    {
        // This graph's inputs are the last inputCount entries of the merged list, in the same
        // order. With 10 merged inputs, 3 of them from this graph, they sit at 7 to 9. Reading the
        // UID there gives the moved one, while graph.inputs still holds the original.
        if (strcmp(graph.inputs[i].identifier, "$outputsize") == 0)
            sizeUid = handle.inputs.items[handle.inputs.count - graph.inputCount + i].uid;
        if (strcmp(graph.inputs[i].identifier, "$randomseed") == 0)
            seedUid = handle.inputs.items[handle.inputs.count - graph.inputCount + i].uid;
    }
    for (uint32_t i = 0; i < graph.outputCount; ++i)
    {
        KitOutput output = graph.outputs[i];
        // Each output remembers the size and seed inputs of its own graph, because after merging
        // the list may hold several inputs with those names.
        output.sizeUid = sizeUid;
        output.seedUid = seedUid;
        const uint32_t uid = FreeUid(handle, output.uid, false);
        if (uid != output.uid)
            ReportRename(handle, false, output.uid, uid);
        output.uid = uid;
        KitOutput* slot = handle.outputs.Append(handle.arena);
        if (!slot)
            return false;
        *slot = output;
    }
    return true;
}

// The pointer goes into the merged list and can be left behind by a later append that grows it.
const KitOutput* FindMergedOutput(const SubstanceKitLinkerHandle& handle, uint32_t uid)
{
    for (uint32_t i = 0; i < handle.outputs.count; ++i)
        if (handle.outputs.items[i].uid == uid)
            return &handle.outputs.items[i];
    return nullptr;
}

bool IsSelected(const SubstanceKitLinkerHandle& handle, uint32_t uid)
{
    for (uint32_t i = 0; i < handle.selected.count; ++i)
        if (handle.selected.items[i] == uid)
            return true;
    return false;
}

// Whether a shuffled output reads a selected output: selecting an output selects the shuffles
// made of it.
bool ReadsSelectedOutput(const SubstanceKitLinkerHandle& handle, const KitOutput& output)
{
    if (output.kind != 1)
        return false;
    // Looks at the channels in use, and skips UID 0, which stands for a channel that reads no
    // output.
    for (uint32_t c = 0; c < output.shuffle.channelCount; ++c)
        if (output.shuffle.channels[c].outputUid != 0 && IsSelected(handle, output.shuffle.channels[c].outputUid))
            return true;
    return false;
}

// Whether a selected shuffled output reads this output.
bool ReadBySelectedShuffle(const SubstanceKitLinkerHandle& handle, uint32_t uid)
{
    // The opposite direction of ReadsSelectedOutput: a selected shuffle needs its sources in the
    // blob, even if nobody selected them.
    for (uint32_t i = 0; i < handle.outputs.count; ++i)
    {
        const KitOutput& output = handle.outputs.items[i];
        if (output.kind != 1 || !IsSelected(handle, output.uid))
            continue;
        for (uint32_t c = 0; c < output.shuffle.channelCount; ++c)
            if (output.shuffle.channels[c].outputUid == uid)
                return true;
    }
    return false;
}

// A frozen value as the input's float components (float inputs are given as their bit patterns).
void FrozenComponents(const KitInput& input, const FrozenInput& frozen, float out[4])
{
    // Integer inputs are converted by value, so 5 becomes 5.0f. For other types the bits are
    // reinterpreted, so 0x3f800000 becomes 1.0f. All four components are filled, whatever the type
    // uses.
    const bool integer = input.type == kSubstanceKitInputInt1 || (input.type >= kSubstanceKitInputInt2 && input.type <= kSubstanceKitInputInt4);
    for (int i = 0; i < 4; ++i)
    {
        if (integer)
            out[i] = float(frozen.value[i]);
        else
            memcpy(&out[i], &frozen.value[i], 4);
    }
}

// Folds frozen inputs into the programs of the copied outputs, and into the inputs' defaults:
// the engine then reads the constant whatever is pushed.
void FoldConstants(const SubstanceKitLinkerHandle& handle, KitGraph& graph)
{
    // Must run on copied inputs and programs, since it writes to both. The inputs stay in the
    // graph, so their UIDs can still be found in the linked document.
    for (uint32_t f = 0; f < handle.frozen.count; ++f)
    {
        const FrozenInput& frozen = handle.frozen.items[f];
        for (uint32_t i = 0; i < graph.inputCount; ++i)
        {
            if (graph.inputs[i].uid != frozen.uid)
                continue;
            float value[4];
            FrozenComponents(graph.inputs[i], frozen, value);
            memcpy(graph.inputs[i].defaultValue, value, sizeof(value));
            for (uint32_t o = 0; o < graph.outputCount; ++o)
                for (uint32_t n = 0; n < graph.outputs[o].nodeCount; ++n)
                    for (KitParam& param : graph.outputs[o].nodes[n].params)
                        if (param.inputUid == frozen.uid)
                        {
                            // With UID 0 the evaluator takes the constant stored beside it and no
                            // longer asks the value source.
                            param.inputUid = 0;
                            memcpy(param.value, value, sizeof(value));
                        }
        }
    }
}

// Copies a program so that folding constants leaves the pushed packages untouched.
bool CopyProgram(KitArena& arena, KitOutput& output)
{
    // A shuffled output has no nodes to copy.
    if (output.kind != 0)
        return true;
    KitNode* nodes = arena.AllocateArray<KitNode>(output.nodeCount);
    if (!nodes)
        return false;
    // Replaces the pointer in the copied output, while the merged list keeps pointing to the
    // original nodes.
    memcpy(nodes, output.nodes, sizeof(KitNode) * output.nodeCount);
    output.nodes = nodes;
    return true;
}

// Turns any pointer that is not a slot in use into null. The range is tested first, so a foreign
// pointer is never dereferenced. A released context fails the test until its slot is handed out
// again.
SubstanceKitLinkerContext* ValidLinkerContext(SubstanceKitLinkerContext* context)
{
    return context >= s_LinkerContexts && context < s_LinkerContexts + kLinkerCapacity && context->used ? context : nullptr;
}
} // namespace

extern "C" {

// Hands out the first free slot of the table. With all eight in use it reports a memory error,
// although nothing is allocated here.
SubstanceKitStatus substanceKitLinkerContextInit(SubstanceKitLinkerContext** context, uint32_t version, uint32_t)
{
    SKIT_ENTER(kKitOpLinkerContextInit);
    if (!context || version != 0x10001)
        return kSubstanceKitErrorArgument;
    for (SubstanceKitLinkerContext& slot : s_LinkerContexts)
    {
        if (slot.used)
            continue;
        slot = SubstanceKitLinkerContext{true, nullptr};
        *context = &slot;
        return kSubstanceKitOk;
    }
    return kSubstanceKitErrorMemory;
}

SubstanceKitStatus substanceKitLinkerContextSetCallback(SubstanceKitLinkerContext* context, uint32_t kind, void* function)
{
    SKIT_ENTER(kKitOpLinkerSetCallback);
    context = ValidLinkerContext(context);
    if (!context || kind != kSubstanceKitCallbackUidCollision)
        return kSubstanceKitErrorArgument;
    // A null function is accepted and turns reporting off.
    context->collisionCallback = function;
    return kSubstanceKitOk;
}

// The handle borrows the context and reads the callback from it at each reported move, so the
// context should be released after its handles.
SubstanceKitStatus substanceKitLinkerHandleInit(SubstanceKitLinkerHandle** out, SubstanceKitLinkerContext* context)
{
    SKIT_ENTER(kKitOpLinkerHandleInit);
    context = ValidLinkerContext(context);
    if (!out || !context)
        return kSubstanceKitErrorArgument;
    void* memory = KitAllocate(sizeof(SubstanceKitLinkerHandle), 16);
    if (!memory)
        return kSubstanceKitErrorMemory;
    // Built in place in memory from the kit's allocator, which is why the release calls the
    // destructor and KitFree instead of using delete.
    SubstanceKitLinkerHandle* handle = new (memory) SubstanceKitLinkerHandle();
    handle->context = context;
    *out = handle;
    return kSubstanceKitOk;
}

SubstanceKitStatus substanceLinkerHandlePushAssemblyMemory(SubstanceKitLinkerHandle* handle, const void* package, size_t size)
{
    SKIT_ENTER(kKitOpPushAssembly);
    if (!handle || !package)
        return kSubstanceKitErrorArgument;
    // The package's strings are kept by pointer: the bytes are copied so that the caller's may go.
    void* copy = handle->arena.Allocate(size);
    if (!copy)
        return kSubstanceKitErrorMemory;
    memcpy(copy, package, size);
    KitDocument document{};
    // The whole package is parsed before any of it is merged, so malformed data adds nothing to
    // the lists. The copied bytes stay in the arena either way.
    if (!ReadDocument(copy, size, kPackageMagic, handle->arena, document))
        return kSubstanceKitErrorData;
    for (uint32_t g = 0; g < document.graphCount; ++g)
        if (!MergeGraph(*handle, document.graphs[g]))
            return kSubstanceKitErrorMemory;
    return kSubstanceKitOk;
}

// Adds an output whose channels are taken from outputs already merged, so the packages that hold
// the sources must be pushed first.
SubstanceKitStatus substanceKitLinkerHandleCreateShuffledOutput(SubstanceKitLinkerHandle* handle, uint32_t* newUid, uint32_t pixelFormat,
                                                                uint32_t mipmaps, uint32_t, const SubstanceKitShuffleLayout* layout)
{
    SKIT_ENTER(kKitOpShuffledOutput);
    if (!handle || !newUid || !layout || layout->channelCount == 0 || layout->channelCount > 4)
        return kSubstanceKitErrorArgument;
    for (uint32_t c = 0; c < layout->channelCount; ++c)
    {
        const SubstanceKitShuffleChannel& channel = layout->channels[c];
        const KitOutput* source = channel.outputUid ? FindMergedOutput(*handle, channel.outputUid) : nullptr;
        // A source must be an output with a program. This keeps shuffles one level deep: no
        // shuffle made here reads another shuffle.
        if (channel.channel > 3 || (channel.outputUid && (!source || source->kind != 0)))
            return kSubstanceKitErrorArgument;
    }
    // One above the highest output UID: with 3 and 9 present the new one is 10. Starting at 1
    // keeps 0 free for "no output", even when the list is empty.
    uint32_t uid = 1;
    for (uint32_t i = 0; i < handle->outputs.count; ++i)
        uid = handle->outputs.items[i].uid >= uid ? handle->outputs.items[i].uid + 1 : uid;
    // Appending may move the list, so the first channel's source is looked up after this and not
    // before.
    KitOutput* output = handle->outputs.Append(handle->arena);
    if (!output)
        return kSubstanceKitErrorMemory;
    // Static because the output keeps a pointer to the name. The length passed on leaves out the
    // NUL, giving 7.
    static const char kShuffleName[] = "shuffle";
    // A shuffled output takes the size of the output its first channel reads.
    const KitOutput* first = layout->channels[0].outputUid ? FindMergedOutput(*handle, layout->channels[0].outputUid) : nullptr;
    // The kit generates 8-bit RGBA whatever output format it is asked for.
    (void)pixelFormat;
    *output = KitOutput{uid, kShuffleName, uint32_t(sizeof(kShuffleName) - 1), 0, mipmaps, 1,
                        first ? first->sizeUid : 0, first ? first->seedUid : 0, 0, nullptr, *layout};
    *newUid = uid;
    return kSubstanceKitOk;
}

// Takes the UID as it is after merging, so a caller has to use the moved UID if the input was
// renamed. The value is just recorded here; linking folds it into the programs.
SubstanceKitStatus substanceKitLinkerHandleSetConstantInput(SubstanceKitLinkerHandle* handle, uint32_t inputUid, const int32_t value[4])
{
    SKIT_ENTER(kKitOpConstantInput);
    if (!handle || !value || !InputUidUsed(*handle, inputUid))
        return kSubstanceKitErrorArgument;
    FrozenInput* frozen = handle->frozen.Append(handle->arena);
    if (!frozen)
        return kSubstanceKitErrorMemory;
    frozen->uid = inputUid;
    memcpy(frozen->value, value, sizeof(frozen->value));
    return kSubstanceKitOk;
}

SubstanceKitStatus substanceLinkerHandleSelectOutputs(SubstanceKitLinkerHandle* handle, uint32_t mode, uint32_t outputUid)
{
    SKIT_ENTER(kKitOpSelectOutputs);
    if (!handle)
        return kSubstanceKitErrorArgument;
    if (mode == kSubstanceKitSelectClear)
    {
        // Resets the count and keeps the block for later selections.
        handle->selected.count = 0;
        return kSubstanceKitOk;
    }
    if (mode != kSubstanceKitSelectOutput || !FindMergedOutput(*handle, outputUid))
        return kSubstanceKitErrorArgument;
    // Selecting an output twice succeeds without adding a second entry.
    if (IsSelected(*handle, outputUid))
        return kSubstanceKitOk;
    uint32_t* slot = handle->selected.Append(handle->arena);
    if (!slot)
        return kSubstanceKitErrorMemory;
    *slot = outputUid;
    return kSubstanceKitOk;
}

// Builds a separate graph from the merged lists and serialises it, so the handle can be linked
// again with another selection. At least one output must be selected, or the call reports a state
// error.
SubstanceKitStatus substanceLinkerHandleLink(SubstanceKitLinkerHandle* handle, const void** data, size_t* size)
{
    SKIT_ENTER(kKitOpLink);
    if (!handle || !data || !size)
        return kSubstanceKitErrorArgument;
    if (handle->selected.count == 0)
        return kSubstanceKitErrorState;
    KitGraph graph{"", 0, handle->inputs.count, nullptr, 0, nullptr};
    graph.inputs = handle->arena.AllocateArray<KitInput>(handle->inputs.count);
    // Sized for every merged output; outputCount starts at 0 and grows with each one that is kept.
    graph.outputs = handle->arena.AllocateArray<KitOutput>(handle->outputs.count);
    if ((handle->inputs.count && !graph.inputs) || !graph.outputs)
        return kSubstanceKitErrorMemory;
    // All inputs are written, including those that no kept output reads. The copy is needed
    // because folding changes the defaults.
    if (handle->inputs.count)
        memcpy(graph.inputs, handle->inputs.items, sizeof(KitInput) * handle->inputs.count);
    for (uint32_t i = 0; i < handle->outputs.count; ++i)
    {
        const KitOutput& output = handle->outputs.items[i];
        // An output is kept if it is selected, if a selected shuffle reads it, or if it is a
        // shuffle of a selected output. With a shuffle S that reads A, selecting either one brings
        // in both.
        if (!IsSelected(*handle, output.uid) && !ReadBySelectedShuffle(*handle, output.uid) && !ReadsSelectedOutput(*handle, output))
            continue;
        graph.outputs[graph.outputCount] = output;
        if (!CopyProgram(handle->arena, graph.outputs[graph.outputCount]))
            return kSubstanceKitErrorMemory;
        ++graph.outputCount;
    }
    // Runs after every kept program has been copied, so the merged nodes keep their input UIDs.
    FoldConstants(*handle, graph);
    // The writer is reused between links, and the size is patched at an offset counted from its
    // start. The returned data belongs to this blob, so the caller should copy it before linking
    // again or releasing the handle.
    handle->blob.Clear();
    if (!WriteLinkedDocument(graph, handle->blob))
        return kSubstanceKitErrorMemory;
    *data = handle->blob.Data();
    *size = handle->blob.Size();
    return kSubstanceKitOk;
}

SubstanceKitStatus substanceKitLinkerHandleRelease(SubstanceKitLinkerHandle* handle)
{
    SKIT_ENTER(kKitOpLinkerHandleRelease);
    if (!handle)
        return kSubstanceKitErrorArgument;
    // Destroys the arena and the blob along with the handle, so data returned by an earlier link
    // must not be used after this.
    handle->~SubstanceKitLinkerHandle();
    KitFree(handle);
    return kSubstanceKitOk;
}

// Clearing the slot makes it available to the next init and drops the callback. Releasing the same
// context again before then is refused as an argument error.
SubstanceKitStatus substanceKitLinkerContextRelease(SubstanceKitLinkerContext* context)
{
    SKIT_ENTER(kKitOpLinkerContextRelease);
    context = ValidLinkerContext(context);
    if (!context)
        return kSubstanceKitErrorArgument;
    *context = SubstanceKitLinkerContext{};
    return kSubstanceKitOk;
}

} // extern "C"
