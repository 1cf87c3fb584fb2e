// The engine half of the kit: contexts with their callbacks, handles made from linked blobs,
// input pushes, output passes and the computation.
#include <cmath>
#include <cstring>
#include <new>
#include "Modules/Substance/Kit/Internal/KitDiagnostics.h"
#include "Modules/Substance/Kit/Internal/KitEvaluate.h"
#include "Modules/Substance/Kit/Internal/KitFormat.h"

// A context is a slot of the static table s_Contexts, not a heap block, so its address stays valid
// for the whole process and used tells whether it is taken.
struct SubstanceKitContext
{
    bool used;
    void* userData;
    // Indexed by callback type; null means not registered. The length must match the bound checked
    // in substanceKitContextSetCallback.
    void* callbacks[11];
};

namespace
{
using namespace skit;

constexpr uint32_t kContextCapacity = 8;
constexpr uint32_t kMaxExponent = 12;       // 4096 pixels a side
constexpr uint32_t kDefaultExponent = 8;
constexpr uint32_t kMaxRaisesPerOutput = 4;
// Sizes and node counts come from data: one output's working images stay below this.
constexpr uint64_t kMaxWorkingBytes = uint64_t(1) << 30;
SubstanceKitContext s_Contexts[kContextCapacity];

typedef void (*OutputCompletedFunction)(SubstanceKitHandle*, uint32_t, void*);
typedef void (*RaiseMemoryFunction)(SubstanceKitHandle*, void*);
typedef void (*InputImageFunction)(SubstanceKitHandle*, void*, uint32_t, const SubstanceKitTextureInput*);

// Nothing ties F to the type number: the caller must name the signature that belongs to it, and
// must test the result for null.
template<class F> F Callback(const SubstanceKitContext* context, uint32_t type)
{
    return reinterpret_cast<F>(context->callbacks[type]);
}

// Gives 0 for types without numeric components, such as images, which tells
// substanceKitHandlePushInput that there is nothing to copy.
uint32_t ComponentCount(uint32_t type)
{
    switch (type)
    {
        case kSubstanceKitInputFloat1: case kSubstanceKitInputInt1: return 1;
        case kSubstanceKitInputFloat2: case kSubstanceKitInputInt2: return 2;
        case kSubstanceKitInputFloat3: case kSubstanceKitInputInt3: return 3;
        case kSubstanceKitInputFloat4: case kSubstanceKitInputInt4: return 4;
        default: return 0;
    }
}

bool IsIntegerType(uint32_t type) { return type == kSubstanceKitInputInt1 || (type >= kSubstanceKitInputInt2 && type <= kSubstanceKitInputInt4); }

} // namespace

// Lives in a block of the kit allocator and is built by placement new. The per-input and
// per-output arrays come from the arena and go with it, but the pixel buffers in finished are
// separate blocks that must be freed one by one. The context pointer is borrowed.
struct SubstanceKitHandle
{
    SubstanceKitContext* context = nullptr;
    // The private copy of the blob, or null when a linker blob is reused in place. The document's
    // strings point into whichever is used, so it must outlive them.
    void* ownedData = nullptr;
    KitArena arena;
    KitDocument document{};
    const KitGraph* graph = nullptr;
    // Four floats per input in graph order; integer inputs are stored as floats too.
    float (*values)[4] = nullptr;
    const SubstanceKitTextureInput** imageRecords = nullptr;  // per input: the record last pushed
    uint32_t* selected = nullptr;        // uids of the last value pass, capacity outputCount
    uint32_t selectedCount = 0;
    SubstanceKitImage* finished = nullptr;  // per output: the image not yet taken by the caller
    uint64_t budget = 0;
    // Set during substanceKitHandleStart so that a callback cannot start a second computation on
    // the same handle.
    bool computing = false;
};

namespace
{
// Lets the node evaluator read the handle's current values by uid. It copies no state up front, so
// what a callback pushes during a computation is seen by later reads.
class HandleValues final : public ValueSource
{
public:
    explicit HandleValues(SubstanceKitHandle& handle) : m_Handle(handle) {}

    bool Value(uint32_t uid, float value[4]) override
    {
        const int32_t index = IndexOf(uid);
        if (index < 0)
            return false;
        memcpy(value, m_Handle.values[index], sizeof(float) * 4);
        return true;
    }

    bool Image(uint32_t uid, uint32_t width, uint32_t height, SubstanceKitTextureInput& image) override
    {
        const int32_t index = IndexOf(uid);
        if (index < 0 || m_Handle.graph->inputs[index].type != kSubstanceKitInputImage)
            return false;
        // The package default's first component names the pixel format the input asks for.
        const float wanted = m_Handle.graph->inputs[index].defaultValue[0];
        // The range test comes before the cast because converting a float outside the target's
        // range is undefined. NaN fails both comparisons and gives format 0.
        const uint8_t format = wanted >= 0.0f && wanted < 256.0f ? uint8_t(wanted) : 0;
        const SubstanceKitTextureInput request{nullptr, uint16_t(width), uint16_t(height), format, 0, 1, 0, width, height, {format, 1}};
        // The owner is asked before the record is read, as the callback may push a new record for
        // this very input. Without a callback, the record pushed last is used.
        if (InputImageFunction ask = Callback<InputImageFunction>(m_Handle.context, kSubstanceKitCallbackInputImage))
            ask(&m_Handle, m_Handle.context->userData, uint32_t(index), &request);
        const SubstanceKitTextureInput* record = m_Handle.imageRecords[index];
        if (!record)
            return false;
        image = *record;
        return true;
    }

    uint32_t RandomSeed(uint32_t seedUid) override
    {
        float value[4];
        // The limit rounds to 2147483648 as a float, so accepted values fit int32_t; NaN and
        // larger magnitudes give 0. The step through int32_t lets negative seeds wrap: -1 becomes
        // 4294967295.
        return seedUid && Value(seedUid, value) && std::fabs(value[0]) < 2147483647.0f ? uint32_t(int32_t(value[0])) : 0u;
    }

private:
    int32_t IndexOf(uint32_t uid) const
    {
        for (uint32_t i = 0; i < m_Handle.graph->inputCount; ++i)
            if (m_Handle.graph->inputs[i].uid == uid)
                return int32_t(i);
        return -1;
    }
    SubstanceKitHandle& m_Handle;
};

// The size of an output: base-2 exponents from its graph's "$outputsize".
void OutputSize(const SubstanceKitHandle& handle, const KitOutput& output, uint32_t& width, uint32_t& height)
{
    // Both axes start at 256 pixels, which stays when the output has no size input.
    uint32_t exponents[2] = {kDefaultExponent, kDefaultExponent};
    for (uint32_t i = 0; i < handle.graph->inputCount; ++i)
    {
        if (output.sizeUid == 0 || handle.graph->inputs[i].uid != output.sizeUid)
            continue;
        for (int axis = 0; axis < 2; ++axis)
        {
            const float value = handle.values[i][axis];
            // Each axis falls back on its own, and NaN fails the test as well. The values 9 and 13
            // give 512 x 256, because 13 is above the maximum of 12.
            exponents[axis] = value >= 0.0f && value <= float(kMaxExponent) ? uint32_t(value) : kDefaultExponent;
        }
    }
    width = 1u << exponents[0];
    height = 1u << exponents[1];
}

// Returns the first match or -1. Outputs are addressed by uid in the public calls but by index in
// the handle's arrays, so this is the bridge between them.
int32_t FindOutput(const KitGraph& graph, uint32_t uid)
{
    for (uint32_t i = 0; i < graph.outputCount; ++i)
        if (graph.outputs[i].uid == uid)
            return int32_t(i);
    return -1;
}

// A shuffled output: each channel one channel of another output's image, mapped to [low, high].
bool EvaluateShuffle(SubstanceKitHandle& handle, const KitOutput& output, uint32_t width, uint32_t height, ValueSource& values, uint8_t* pixels)
{
    const size_t bytes = size_t(width) * height * 4;
    // Start from opaque black, so channels that are skipped below, or lie beyond channelCount,
    // keep a defined value: 0 for colour and 255 for alpha.
    memset(pixels, 0, bytes);
    for (size_t i = 3; i < bytes; i += 4)
        pixels[i] = 255;
    uint8_t* source = static_cast<uint8_t*>(KitAllocate(bytes, 16));
    if (!source)
        return false;
    bool ok = true;
    // Just the last source is remembered. Channels that read A, A, B cost two evaluations, while
    // A, B, A cost three.
    int32_t evaluated = -1;  // channels of one source share its evaluation
    for (uint32_t c = 0; c < output.shuffle.channelCount && ok; ++c)
    {
        const SubstanceKitShuffleChannel& channel = output.shuffle.channels[c];
        const int32_t from = FindOutput(*handle.graph, channel.outputUid);
        // A missing source leaves the channel at its initial value. Sources must be program
        // outputs, so a shuffle never reads another shuffle and the evaluation cannot recurse.
        if (from < 0 || handle.graph->outputs[from].kind != 0)
            continue;
        if (from != evaluated)
            ok = EvaluateProgram(handle.graph->outputs[from], width, height, values, source);
        evaluated = from;
        for (size_t i = 0; ok && i < bytes; i += 4)
        {
            // With low 1 and high 0 the channel is inverted: a byte of 200 becomes 55. Results
            // outside [0, 1] are clamped, and adding 0.5 rounds to the nearest byte.
            const float v = channel.low + (channel.high - channel.low) * (float(source[i + channel.channel]) / 255.0f);
            pixels[i + c] = v <= 0.0f ? 0 : (v >= 1.0f ? 255 : uint8_t(v * 255.0f + 0.5f));
        }
    }
    KitFree(source);
    return ok;
}

// An estimate that grows with the node count, computed in 64 bits so that large sizes do not
// overflow. At 4096 x 4096 a program of three nodes needs 56 bytes a pixel and stays below
// kMaxWorkingBytes; four nodes need 72 and exceed it.
uint64_t WorkingBytes(const KitOutput& output, uint32_t width, uint32_t height)
{
    return uint64_t(width) * height * (16ull * (output.kind == 0 ? output.nodeCount : 1) + 8ull);
}

// Asks the owner for more memory while the working images exceed the budget (0: no limit).
void MakeRoom(SubstanceKitHandle& handle, const KitOutput& output, uint32_t width, uint32_t height)
{
    const uint64_t needed = WorkingBytes(output, width, height);
    RaiseMemoryFunction raise = Callback<RaiseMemoryFunction>(handle.context, kSubstanceKitCallbackRaiseMemory);
    // The budget is read again on each round because the callback can raise it through
    // substanceKitHandleSwitchHardware. After four requests the computation goes ahead even if the
    // budget is still too small.
    for (uint32_t i = 0; raise && handle.budget != 0 && handle.budget < needed && i < kMaxRaisesPerOutput; ++i)
        raise(&handle, handle.context->userData);
}

SubstanceKitStatus ComputeOutput(SubstanceKitHandle& handle, uint32_t index)
{
    const KitOutput& output = handle.graph->outputs[index];
    uint32_t width = 0, height = 0;
    OutputSize(handle, output, width, height);
    // Checked before the owner is asked for room and before anything is allocated, since no budget
    // lifts this limit.
    if (WorkingBytes(output, width, height) > kMaxWorkingBytes)
        return kSubstanceKitErrorMemory;
    MakeRoom(handle, output, width, height);
    uint8_t* pixels = static_cast<uint8_t*>(KitAllocate(size_t(width) * height * 4, 16));
    if (!pixels)
        return kSubstanceKitErrorMemory;
    HandleValues values(handle);
    const bool ok = output.kind == 0 ? EvaluateProgram(output, width, height, values, pixels) : EvaluateShuffle(handle, output, width, height, values, pixels);
    if (!ok)
    {
        KitFree(pixels);
        return kSubstanceKitErrorMemory;
    }
    // An image of an earlier pass that nobody took is replaced, so its buffer is released first.
    // From here the handle owns the new pixels until substanceKitHandleGetOutputs passes them on.
    KitFree(handle.finished[index].buffer);
    handle.finished[index] = SubstanceKitImage{pixels, uint16_t(width), uint16_t(height), 0, 0, 1};
    return kSubstanceKitOk;
}

SubstanceKitContext* ValidContext(SubstanceKitContext* context)
{
    // Accepts pointers into the table whose slot is in use, so null and released contexts are
    // refused without being dereferenced outside the table.
    return context >= s_Contexts && context < s_Contexts + kContextCapacity && context->used ? context : nullptr;
}

bool PrepareHandle(SubstanceKitHandle& handle, const void* data, size_t size)
{
    if (!ReadDocument(data, size, kLinkedMagic, handle.arena, handle.document))
        return false;
    // A linked blob holds exactly one graph, so the first is the whole content.
    handle.graph = &handle.document.graphs[0];
    const KitGraph& graph = *handle.graph;
    handle.values = reinterpret_cast<float (*)[4]>(handle.arena.AllocateArray<float>(size_t(graph.inputCount) * 4));
    handle.selected = handle.arena.AllocateArray<uint32_t>(graph.outputCount);
    handle.finished = handle.arena.AllocateArray<SubstanceKitImage>(graph.outputCount);
    handle.imageRecords = handle.arena.AllocateArray<const SubstanceKitTextureInput*>(graph.inputCount);
    // AllocateArray also returns null for a count of zero, so a null array is a failure only when
    // its count is not zero.
    if ((graph.inputCount && (!handle.values || !handle.imageRecords)) || (graph.outputCount && (!handle.selected || !handle.finished)))
        return false;
    for (uint32_t i = 0; i < graph.inputCount; ++i)
    {
        // Values start at the blob's defaults, so a handle can compute before any input is pushed.
        memcpy(handle.values[i], graph.inputs[i].defaultValue, sizeof(float) * 4);
        handle.imageRecords[i] = nullptr;
    }
    return true;
}

void DestroyHandle(SubstanceKitHandle* handle)
{
    if (handle->graph)
        for (uint32_t i = 0; i < handle->graph->outputCount; ++i)
            KitFree(handle->finished[i].buffer);
    // The pointer is saved because the destructor ends the handle's members. The arena goes with
    // the destructor, then the blob copy its strings point into, and last the handle's own block.
    void* owned = handle->ownedData;
    handle->~SubstanceKitHandle();
    KitFree(owned);
    KitFree(handle);
}
} // namespace

extern "C" {

SubstanceKitStatus substanceKitContextInit(SubstanceKitContext** context, void* userData, uint32_t version, uint32_t)
{
    SKIT_ENTER(kKitOpContextInit);
    if (!context || version != 0x10005)
        return kSubstanceKitErrorArgument;
    // Takes the first free slot. With all eight in use the call reports a memory error.
    for (SubstanceKitContext& slot : s_Contexts)
    {
        if (slot.used)
            continue;
        // Overwriting the whole slot clears the callbacks, so nothing registered by an earlier
        // owner remains.
        slot = SubstanceKitContext{true, userData, {}};
        *context = &slot;
        return kSubstanceKitOk;
    }
    return kSubstanceKitErrorMemory;
}

SubstanceKitStatus substanceKitContextSetCallback(SubstanceKitContext* context, uint32_t type, void* function)
{
    SKIT_ENTER(kKitOpContextSetCallback);
    context = ValidContext(context);
    if (!context || type >= 11 || type == kSubstanceKitCallbackUidCollision)
        return kSubstanceKitErrorArgument;
    context->callbacks[type] = function;
    // The allocation pair is also stored process-wide, so the latest registration from any context
    // serves all of them. Blocks must be freed by a function that matches the one that allocated
    // them, so the pair should not change while blocks are alive.
    if (type == kSubstanceKitCallbackMalloc)
        SetMallocFunction(reinterpret_cast<MallocFunction>(function));
    if (type == kSubstanceKitCallbackFree)
        SetFreeFunction(reinterpret_cast<FreeFunction>(function));
    return kSubstanceKitOk;
}

SubstanceKitStatus substanceKitContextRelease(SubstanceKitContext* context)
{
    SKIT_ENTER(kKitOpContextRelease);
    // Releasing empties the slot but leaves the process-wide allocation pair in place. Handles
    // still pointing at the slot find null callbacks there until it is taken again.
    context = ValidContext(context);
    if (!context)
        return kSubstanceKitErrorArgument;
    *context = SubstanceKitContext{};
    return kSubstanceKitOk;
}

SubstanceKitStatus substanceHandleInit(SubstanceKitHandle** out, SubstanceKitContext* context, const void* linkedData, size_t size, void*)
{
    SKIT_ENTER(kKitOpHandleInit);
    context = ValidContext(context);
    if (!out || !context || !linkedData)
        return kSubstanceKitErrorArgument;
    *out = nullptr;
    void* memory = KitAllocate(sizeof(SubstanceKitHandle), 16);
    if (!memory)
        return kSubstanceKitErrorMemory;
    SubstanceKitHandle* handle = new (memory) SubstanceKitHandle();
    handle->context = context;
    const void* data = linkedData;
    // A size of zero means the blob is used in place: at least the twelve header bytes must be
    // readable, and the blob must outlive the handle. Any other size is copied, and the caller may
    // drop its bytes after the call.
    if (size == 0)
    {
        // Reused data is the linker's own blob: its header states its size.
        uint32_t header[3] = {};
        memcpy(header, linkedData, sizeof(header));
        size = header[0] == kLinkedMagic ? header[2] : 0;
    }
    else
    {
        handle->ownedData = KitAllocate(size, 16);
        if (handle->ownedData)
            memcpy(handle->ownedData, linkedData, size);
        data = handle->ownedData;
    }
    if (!data || !PrepareHandle(*handle, data, size))
    {
        DestroyHandle(handle);
        // Null data here means the copy could not be allocated; otherwise the failure came from
        // preparing the document.
        return data ? kSubstanceKitErrorData : kSubstanceKitErrorMemory;
    }
    *out = handle;
    return kSubstanceKitOk;
}

SubstanceKitStatus SubstanceInputDesc(SubstanceKitHandle* handle, uint32_t index, SubstanceKitInputDesc* description)
{
    SKIT_ENTER(kKitOpInputDesc);
    if (!handle || !description)
        return kSubstanceKitErrorArgument;
    // An index past the end has its own status, so a caller can list inputs by counting up until
    // the call stops succeeding.
    if (index >= handle->graph->inputCount)
        return kSubstanceKitErrorIndex;
    // The identifier points into the blob the handle reads and is valid as long as that is. The
    // value reported is the blob's default, not what was pushed since.
    const KitInput& input = handle->graph->inputs[index];
    *description = SubstanceKitInputDesc{input.uid, input.type, {}, input.identifier};
    memcpy(description->defaultValue, input.defaultValue, sizeof(description->defaultValue));
    return kSubstanceKitOk;
}

SubstanceKitStatus substanceKitHandleSwitchHardware(SubstanceKitHandle* handle, uint32_t, const void* resources, void*, uint32_t)
{
    SKIT_ENTER(kKitOpSwitchHardware);
    if (!handle || !resources)
        return kSubstanceKitErrorArgument;
    // The budget is the 64-bit value at byte 72 of the resources, so the block must hold at least
    // 80 bytes. The memcpy avoids any demand on its alignment.
    memcpy(&handle->budget, static_cast<const uint8_t*>(resources) + 72, sizeof(handle->budget));
    return kSubstanceKitOk;
}

SubstanceKitStatus substanceKitHandlePushInput(SubstanceKitHandle* handle, uint32_t flags, uint32_t inputIndex, uint32_t type, const void* value, void*)
{
    SKIT_ENTER(kKitOpPushInput);
    if (!handle || inputIndex >= handle->graph->inputCount || handle->graph->inputs[inputIndex].type != type)
        return kSubstanceKitErrorArgument;
    // A hint returns before the value is looked at, so it may be null and the stored input does
    // not change.
    if (flags & kSubstanceKitPushHintOnly)
        return kSubstanceKitOk;
    // An image input keeps the record pushed; it is read when a computation needs the image.
    if (type == kSubstanceKitInputImage)
    {
        // The pointer is kept, not the record: it must stay valid until another push replaces it
        // or the handle is done computing. Pushing null removes the record.
        handle->imageRecords[inputIndex] = static_cast<const SubstanceKitTextureInput*>(value);
        return kSubstanceKitOk;
    }
    const uint32_t components = ComponentCount(type);
    if (components == 0)
        return kSubstanceKitOk;  // string inputs are not read by any node
    if (!value)
        return kSubstanceKitErrorArgument;
    float* slot = handle->values[inputIndex];
    for (uint32_t i = 0; i < components; ++i)
    {
        // The caller's array is read as the declared type and has to hold that many components.
        // Integers above 16777216 in magnitude may round when stored as floats.
        if (IsIntegerType(type))
            slot[i] = float(static_cast<const int32_t*>(value)[i]);
        else
            slot[i] = static_cast<const float*>(value)[i];
    }
    return kSubstanceKitOk;
}

SubstanceKitStatus substanceKitHandlePushOutputs(SubstanceKitHandle* handle, uint32_t flags, const uint32_t* outputUids, uint32_t count, void*)
{
    SKIT_ENTER(kKitOpPushOutputs);
    if (!handle || (count && !outputUids) || count > handle->graph->outputCount)
        return kSubstanceKitErrorArgument;
    // All uids are checked before the selection is touched, so a refused call leaves the earlier
    // one intact. The count test above keeps the copy within the capacity of selected.
    for (uint32_t i = 0; i < count; ++i)
        if (FindOutput(*handle->graph, outputUids[i]) < 0)
            return kSubstanceKitErrorArgument;
    if (flags == kSubstanceKitOutputsHintPass)
        return kSubstanceKitOk;
    if (flags != kSubstanceKitOutputsValuePass)
        return kSubstanceKitErrorArgument;
    // A value pass replaces the selection and does not add to it.
    memcpy(handle->selected, outputUids, sizeof(uint32_t) * count);
    handle->selectedCount = count;
    return kSubstanceKitOk;
}

SubstanceKitStatus substanceKitHandleStart(SubstanceKitHandle* handle, uint32_t)
{
    SKIT_ENTER(kKitOpStart);
    if (!handle || handle->computing)
        return kSubstanceKitErrorState;
    handle->computing = true;
    // Runs on the calling thread, one output after another, and stops at the first failure. Images
    // finished before that stay available.
    OutputCompletedFunction completed = Callback<OutputCompletedFunction>(handle->context, kSubstanceKitCallbackOutputCompleted);
    SubstanceKitStatus status = kSubstanceKitOk;
    for (uint32_t i = 0; i < handle->selectedCount && status == kSubstanceKitOk; ++i)
    {
        // The cast is sound because substanceKitHandlePushOutputs accepted just uids found in this
        // graph, and the graph does not change afterwards.
        const uint32_t index = uint32_t(FindOutput(*handle->graph, handle->selected[i]));
        status = ComputeOutput(*handle, index);
        // The callback may take the image at once through substanceKitHandleGetOutputs. It must
        // not release the handle, which the loop goes on using.
        if (status == kSubstanceKitOk && completed)
            completed(handle, index, handle->context->userData);
    }
    // The selection is used up even after a failure, so another computation needs a new push of
    // outputs.
    handle->selectedCount = 0;
    handle->computing = false;
    return status;
}

SubstanceKitStatus substanceKitHandleClosePush(SubstanceKitHandle* handle)
{
    SKIT_ENTER(kKitOpClosePush);
    // Closing does no work of its own; the call is still traced and can be made to fail.
    return handle ? kSubstanceKitOk : kSubstanceKitErrorArgument;
}

// Returns a count and not a status, so it bypasses SKIT_ENTER: it is not traced and no fault can
// be injected.
uint32_t substanceKitHandleOutputCount(const SubstanceKitHandle* handle) { return handle ? handle->graph->outputCount : 0; }

SubstanceKitStatus substanceKitHandleGetOutputDesc(SubstanceKitHandle* handle, uint32_t outputIndex, SubstanceKitOutputDesc* description)
{
    SKIT_ENTER(kKitOpGetOutputDesc);
    if (!handle || !description || outputIndex >= handle->graph->outputCount)
        return kSubstanceKitErrorArgument;
    const KitOutput& output = handle->graph->outputs[outputIndex];
    *description = SubstanceKitOutputDesc{output.uid, output.pixelFormat, output.mipmaps, output.identifier};
    return kSubstanceKitOk;
}

SubstanceKitStatus substanceKitHandleGetOutputs(SubstanceKitHandle* handle, uint32_t mode, uint32_t outputUid, uint32_t count, SubstanceKitImage* image)
{
    SKIT_ENTER(kKitOpGetOutputs);
    if (!handle || !image || mode != kSubstanceKitGetOutputByUid || count != 1)
        return kSubstanceKitErrorArgument;
    const int32_t index = FindOutput(*handle->graph, outputUid);
    // Fails when the output was not computed, or when its image has already been taken.
    if (index < 0 || !handle->finished[index].buffer)
        return kSubstanceKitErrorState;
    *image = handle->finished[index];
    // Clearing the slot hands the buffer to the caller, who must free it with the function that
    // matches the registered allocator. Without this, the next computation or the release of the
    // handle would free it again.
    handle->finished[index] = SubstanceKitImage{};
    return kSubstanceKitOk;
}

SubstanceKitStatus substanceKitHandleRelease(SubstanceKitHandle* handle)
{
    // An injected fault returns here, before anything is destroyed, so the handle stays alive and
    // still has to be released.
    SKIT_ENTER(kKitOpHandleRelease);
    if (!handle)
        return kSubstanceKitErrorArgument;
    DestroyHandle(handle);
    return kSubstanceKitOk;
}

} // extern "C"
