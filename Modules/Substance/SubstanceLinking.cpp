// The link step on the worker: every request block collected for linking is pushed into one
// linker handle, linked into one blob and bound to one engine handle that all of them share (or
// is marked broken), then travels back to the main thread.
#include <cstring>
#include "Modules/Substance/Assets/ProceduralMaterialData.h"
#include "Modules/Substance/Assets/SubstanceEngineHandle.h"
#include "Modules/Substance/Assets/SubstancePackageData.h"
#include "Modules/Substance/Scripting/SubstanceNumbers.h"
#include "Modules/Substance/SubstanceSystem.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Objects/ManagerContext.h"

namespace
{
// These lists hold bare pointers. The packed list is a second view of blocks that are also in the
// link list, so erasing a block there takes it out of the batch without ending its life.
typedef std::vector<ProceduralMaterialData*, stl_allocator<ProceduralMaterialData*, kMemSubstance>> BlockList;

constexpr uint32_t kLinkerVersion = 0x10001;
constexpr uint32_t kLinkerMode = 19;
// Marks an input that has no place in the linked package. BindInputs counts indices up from 0 and
// stops at the first one the kit refuses.
constexpr uint32_t kNoInputIndex = 0xFFFFFFFFu;
constexpr int32_t kFormatAlphaFirst = 5;

// The block whose package is being pushed: the linker reports UID renames synchronously from
// inside the push, on the worker, and they belong to that block.
ProceduralMaterialData* s_CurrentMaterial = nullptr;

// A UID pair keeps the package's own UID in the high 32 bits and the current linked UID in the low
// 32. For example 0x0000000A00000014 is package UID 10 linked as 20, and SetLinked with 25 gives
// 0x0000000A00000019. The package half is never changed here, so a later pass can start again from
// it.
uint32_t PackageUid(uint64_t pair) { return uint32_t(pair >> 32); }
uint32_t LinkedUid(uint64_t pair) { return uint32_t(pair); }
void SetLinked(uint64_t& pair, uint32_t uid) { pair = (pair & 0xFFFFFFFF00000000ull) | uid; }

// Runs inside a push when a UID in the new graph is already taken in the handle. Kind 1 renames an
// input and kind 0 an output. The old UID is compared with the package UID, and only the linked
// half of the record takes the new one.
void OnLinkerUidCollision(SubstanceKitLinkerContext*, uint32_t kind, uint32_t oldUid, uint32_t newUid)
{
    ProceduralMaterialData* block = s_CurrentMaterial;
    // Null outside the packing loop, when there is no block to which a rename could belong.
    if (block == nullptr)
        return;
    if (kind == 1)
    {
        for (SubstanceInput& input : block->m_Inputs)
            if (input.internalIdentifier == oldUid)
            {
                input.linkedIdentifier = newUid;
                return;
            }
    }
    else if (kind == 0)
    {
        for (ProceduralOutputInfo& output : block->outputs)
        {
            // The two tests are independent, and the loop does not stop at a match: one output can
            // be its own texture and also the alpha source of several others, and each of those
            // references must follow the rename.
            if (PackageUid(output.m_SubstanceTextureUID) == oldUid)
                SetLinked(output.m_SubstanceTextureUID, newUid);
            if (PackageUid(output.m_AlphaSourceUID) == oldUid)
                SetLinked(output.m_AlphaSourceUID, newUid);
        }
    }
}

// Sets the flag and leaves the blocks in their list, so LinkPending still sends them back to the
// main thread, where the request is ended without generating.
void FlagMaterialsBroken(const BlockList& blocks)
{
    for (ProceduralMaterialData* block : blocks)
        block->m_Flags |= kMaterialBroken;
}

// The kit's output code for a texture format: the inverse of the upload's format mapping.
uint32_t OutputFormatCode(int32_t textureFormat)
{
    // Formats not listed give 0. That includes the alpha-first format 5, whose channel order is
    // expressed by the shuffle layout and not by this code.
    switch (textureFormat)
    {
        case 10: return 1;
        case 12: return 17;
        case 19: return 80;
        case 20: return 64;
        case 32: case 33: return 7;
        case 34: return 11;
        default: return 0;
    }
}

// Where one channel of a shuffled texture comes from: a linked output, a channel in it, and the
// levels its values are mapped to. Levels 0 to 1 leave the channel as it is, 1 to 0 invert it, and
// 1 to 1 make it constant.
struct ChannelSource
{
    uint32_t uid;
    uint32_t channel;
    float low;
    float high;
};

// The kit always applies a channel's levels: a layout without levels maps each channel onto
// itself.
SubstanceKitShuffleLayout ToKitLayout(const ChannelSource (&sources)[4], bool levelsUsed)
{
    // When levelsUsed is false the low and high values in the sources are ignored, so callers may
    // leave them at 0. When it is true all four channels must carry real levels.
    SubstanceKitShuffleLayout layout{};
    for (int c = 0; c < 4; ++c)
        layout.channels[c] = SubstanceKitShuffleChannel{sources[c].uid, sources[c].channel, levelsUsed ? sources[c].low : 0.0f, levelsUsed ? sources[c].high : 1.0f};
    layout.channelCount = 4;
    return layout;
}

// One shuffled output per slot, in the channel layout its texture needs. A nonzero kit code
// stops at once.
int32_t ShuffleOutputs(SubstanceKitLinkerHandle* handle, dynamic_array<ProceduralOutputInfo>& outputs, dynamic_array<SubstanceInput>& inputs)
{
    for (ProceduralOutputInfo& output : outputs)
    {
        // Read after the push, so a rename reported by the linker is already in the linked half.
        const uint32_t uid = LinkedUid(output.m_SubstanceTextureUID);
        // The linked half is overwritten with the shuffled UID below. The UID from before is kept
        // because PackSubstances selects the outputs by it.
        output.previousLinkedId = uid;
        const bool alphaFirst = output.derivedTextureFormat == kFormatAlphaFirst;
        // Positions of the colours in the layout. For the alpha-first format alpha goes to 0 and
        // red, green and blue to 1, 2 and 3; otherwise the order is red, green, blue, alpha.
        const int red = alphaFirst ? 1 : 0, green = alphaFirst ? 2 : 1, blue = alphaFirst ? 3 : 2, alpha = alphaFirst ? 0 : 3;
        ChannelSource sources[4] = {};
        bool levelsUsed = false;
        if (output.usageValue == 4)
        {
            // Usage 4 keeps the four channels in place and inverts green, so a 0 in the source
            // becomes 1 and a 1 becomes 0.
            sources[red] = {uid, 0, 0.0f, 1.0f};
            sources[green] = {uid, 1, 1.0f, 0.0f};
            sources[blue] = {uid, 2, 0.0f, 1.0f};
            sources[alpha] = {uid, 3, 0.0f, 1.0f};
            levelsUsed = true;
        }
        else if (output.usageValue == 3)
        {
            // Usage 3 moves channel 0 into alpha and the inverted channel 1 into green. Red and
            // blue have equal levels, so they come out as 1 whatever the source holds.
            sources[red] = {uid, 1, 1.0f, 1.0f};
            sources[green] = {uid, 1, 1.0f, 0.0f};
            sources[blue] = {uid, 1, 1.0f, 1.0f};
            sources[alpha] = {uid, 0, 0.0f, 1.0f};
            levelsUsed = true;
        }
        else
        {
            const uint32_t alphaLinked = LinkedUid(output.m_AlphaSourceUID);
            // Without an alpha source, or with one that has no linked UID, alpha is taken from the
            // output itself.
            const uint32_t alphaUid = output.AlphaSource != 0 && alphaLinked != 0 ? alphaLinked : uid;
            // A grayscale source has its value in channel 0; otherwise the source's own alpha,
            // channel 3, is used.
            const uint32_t alphaChannel = output.AlphaSourceIsGrayscale ? 0 : 3;
            // The zero levels here are placeholders, which ToKitLayout replaces with 0 to 1 unless
            // the inversion below turns levels on.
            sources[red] = {uid, 0, 0.0f, 0.0f};
            sources[green] = {uid, 1, 0.0f, 0.0f};
            sources[blue] = {uid, 2, 0.0f, 0.0f};
            sources[alpha] = {alphaUid, alphaChannel, 0.0f, 0.0f};
            if (output.m_AlphaSourceIsInverted)
            {
                // Levels apply to all four channels or to none. Inverting alpha therefore also
                // needs explicit 0 to 1 levels on the colours, which would otherwise be flattened
                // to 0.
                sources[red].high = sources[green].high = sources[blue].high = 1.0f;
                // Alpha's high is still 0, so its levels become 1 to 0.
                sources[alpha].low = 1.0f;
                levelsUsed = true;
            }
        }
        const SubstanceKitShuffleLayout layout = ToKitLayout(sources, levelsUsed);
        uint32_t shuffled = 0;
        const SubstanceKitStatus status = substanceKitLinkerHandleCreateShuffledOutput(handle, &shuffled, OutputFormatCode(output.derivedTextureFormat),
                                                                                        uint32_t(output.m_Mipmaps), 2, &layout);
        if (status != kSubstanceKitOk)
            return int32_t(status);
        // From here the linked half names the shuffled output. Later outputs that use this one as
        // alpha source are not affected, since they read their own m_AlphaSourceUID.
        SetLinked(output.m_SubstanceTextureUID, shuffled);
        // A texture that takes its alpha from another output is regenerated with it.
        if (output.AlphaSource != 0)
            for (SubstanceInput& input : inputs)
                if (input.alteredTexturesUID.count(PackageUid(output.m_AlphaSourceUID)) != 0)
                    input.alteredTexturesUID.insert(PackageUid(output.m_SubstanceTextureUID));
    }
    return 0;
}

// PackBlock uses this to choose the inputs it turns into constants, and BindInputs to excuse the
// same inputs when they are absent from the linked package. Both must agree, or a frozen material
// would be marked broken.
bool IsFrozenAtLink(const ProceduralMaterialData& block, const SubstanceInput& input)
{
    return (block.m_Flags & kMaterialFixedSizeAndSeed) != 0 && (input.name == "$outputsize" || input.name == "$randomseed");
}

// Inputs stored without their package UID get it from a link of the package alone.
bool RecoverInputIdentifiers(SubstanceKitContext* engineContext, ProceduralMaterialData& block)
{
    // This linker is separate from the pass's own and has no collision callback, so its link
    // cannot rename anything in the block being packed.
    SubstanceKitLinkerContext* linker = nullptr;
    SubstanceKitLinkerHandle* handle = nullptr;
    const void* data = nullptr;
    size_t size = 0;
    SubstancePackageData* package = block.packageData;
    // The chain stops at its first failure. Whatever was not reached stays null, which is what the
    // releases below test.
    const bool linked = substanceKitLinkerContextInit(&linker, kLinkerVersion, kLinkerMode) == kSubstanceKitOk
                        && substanceKitLinkerHandleInit(&handle, linker) == kSubstanceKitOk && package != nullptr
                        && substanceLinkerHandlePushAssemblyMemory(handle, package->GetPackageData(), package->GetPackageSize()) == kSubstanceKitOk
                        && substanceLinkerHandleLink(handle, &data, &size) == kSubstanceKitOk;
    if (linked)
    {
        SubstanceKitHandle* engine = nullptr;
        if (substanceHandleInit(&engine, engineContext, data, size, nullptr) == kSubstanceKitOk)
        {
            SubstanceKitInputDesc description{};
            // Looks up each input by the index stored with it, which must still be its index in
            // the package linked alone. BindInputs replaces these indices later with those of the
            // shared package.
            for (SubstanceInput& input : block.m_Inputs)
                if (SubstanceInputDesc(engine, input.internalIndex, &description) == kSubstanceKitOk)
                    input.internalIdentifier = description.uid;
            // The temporary engine handle was built directly on the linker's blob, so it goes
            // before the linker handle that holds that blob.
            GetSubstanceKitFunctions().handleRelease(engine);
        }
    }
    if (handle != nullptr)
        substanceKitLinkerHandleRelease(handle);
    if (linker != nullptr)
        substanceKitLinkerContextRelease(linker);
    return linked;
}

// Pushes one block's graph into the handle, shuffles its outputs and freezes its size and seed;
// false (the block broken) on any failure.
bool PackBlock(SubstanceKitContext* engineContext, SubstanceKitLinkerHandle* handle, ProceduralMaterialData& block)
{
    // Set before the push below, because the collision callback finds its block through this
    // pointer.
    s_CurrentMaterial = &block;
    // An earlier pass may have left a shuffled UID in the linked half. Each pass starts again from
    // the package UID, and this has to happen before the push, which may then rename it.
    for (ProceduralOutputInfo& output : block.outputs)
        SetLinked(output.m_SubstanceTextureUID, PackageUid(output.m_SubstanceTextureUID));
    // The first input stands for all: if its UID is 0, the UIDs of the whole list are looked up
    // again.
    if (!block.m_Inputs.empty() && block.m_Inputs[0].internalIdentifier == 0 && !RecoverInputIdentifiers(engineContext, block))
    {
        ErrorStringObject("Failed to initialize substance linker", block.ownerId);
        return false;
    }
    // Has to follow the recovery, which fills internalIdentifier, and precede the push, whose
    // renames would otherwise be overwritten.
    for (SubstanceInput& input : block.m_Inputs)
        input.linkedIdentifier = input.internalIdentifier;
    for (ProceduralOutputInfo& output : block.outputs)
        SetLinked(output.m_AlphaSourceUID, PackageUid(output.m_AlphaSourceUID));

    SubstancePackageData* package = block.packageData;
    if (package == nullptr)
    {
        ErrorStringObject("Failed to pack substance (substanceLinkerHandlePushAssemblyMemory)", block.ownerId);
        return false;
    }
    // A second material of one prototype needs its own copy of the graph; other prototypes of a
    // package already pushed are in the handle.
    const bool push = !package->m_Pushed || package->m_NamesLinkedInPass.count(block.m_PrototypeName) != 0;
    // With blocks of prototypes A, B and A from one package, the first A pushes it, B finds it in
    // the handle, and the second A pushes it again. The linker then renames the UIDs that collide.
    if (push)
    {
        if (substanceLinkerHandlePushAssemblyMemory(handle, package->GetPackageData(), package->GetPackageSize()) != kSubstanceKitOk)
        {
            ErrorStringObject("Failed to pack substance (substanceLinkerHandlePushAssemblyMemory)", block.ownerId);
            return false;
        }
        package->m_Pushed = true;
    }
    package->m_NamesLinkedInPass.insert(block.m_PrototypeName);

    // Needs the linked UIDs in their final state for this block, so it comes after the push.
    const int32_t code = ShuffleOutputs(handle, block.outputs, block.m_Inputs);
    if (code != 0)
    {
        ErrorStringFormat("Failed to pack substance (ShuffleOutputs, %d)", code);
        return false;
    }
    if (block.m_Flags & kMaterialFixedSizeAndSeed)
    {
        for (const SubstanceInput& input : block.m_Inputs)
        {
            if (!IsFrozenAtLink(block, input))
                continue;
            int32_t value[4];
            // The kit is given integers here while the block stores floats. Values outside the
            // int32 range are clamped to its ends instead of overflowing in the cast.
            for (int c = 0; c < 4; ++c)
                value[c] = SaturatingFloatToInt32(input.value.scalar[c]);
            if (substanceKitLinkerHandleSetConstantInput(handle, input.linkedIdentifier, value) != kSubstanceKitOk)
                break;
        }
    }
    return true;
}

// The pass's bookkeeping goes whichever way the pass ends.
void ClosePass(const BlockList& blocks, SubstanceKitLinkerHandle*& handle, SubstanceKitLinkerContext*& linker)
{
    // Walks all blocks of the pass and not just the packed ones, since a block that broke after
    // its push has also marked its package. A mark left behind would make the next pass skip the
    // push into its new, empty handle.
    for (ProceduralMaterialData* block : blocks)
        if (block->packageData != nullptr)
        {
            block->packageData->m_Pushed = false;
            block->packageData->m_NamesLinkedInPass.clear();
        }
    // The handle was created from the linker context, so it is released first.
    if (handle != nullptr)
        substanceKitLinkerHandleRelease(handle);
    if (linker != nullptr)
        substanceKitLinkerContextRelease(linker);
    // Both are references to the caller's variables, which are left null so that a released handle
    // cannot be used by accident.
    handle = nullptr;
    linker = nullptr;
    s_CurrentMaterial = nullptr;
}

// Gives the record its own copy of the linker's blob. When memory runs out it flags the packed
// blocks, but releasing the record and closing the pass stay with the caller.
bool CopyLinkedData(SubstanceEngineHandle& record, const void* linkedData, size_t size, const BlockList& packed)
{
    void* copy = AllocateMemory(size, 32, kMemSubstance, kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__);
    if (copy == nullptr)
    {
        ErrorString("Could not allocate memory for Substance linked data");
        FlagMaterialsBroken(packed);
        return false;
    }
    if (size != 0)
        memcpy(copy, linkedData, size);
    record.linkedData = copy;
    return true;
}

// Each packed block finds its inputs' engine indices under their linked UIDs.
bool BindInputs(ProceduralMaterialData& block, SubstanceKitHandle* handle)
{
    bool bound = true;
    for (SubstanceInput& input : block.m_Inputs)
    {
        input.internalIndex = kNoInputIndex;
        SubstanceKitInputDesc description{};
        // The kit reports the end of the inputs by refusing an index, so the search needs no
        // count.
        for (uint32_t index = 0; SubstanceInputDesc(handle, index, &description) == kSubstanceKitOk; ++index)
            if (description.uid == input.linkedIdentifier)
            {
                input.internalIndex = index;
                break;
            }
        // An input that was made constant at link time may be missing. A missing input of another
        // kind fails the block, yet the loop goes on so that the remaining inputs still get their
        // indices.
        if (input.internalIndex == kNoInputIndex && !IsFrozenAtLink(block, input))
            bound = false;
    }
    return bound;
}
} // namespace

// Reports nothing to its caller: the outcome is in each block's flags and engine handle. A failure
// in one block drops that block, while a failure in a shared step breaks all blocks still in the
// batch.
static void PackSubstances(SubstanceKitContext* engineContext, BlockList& blocks)
{
    if (blocks.empty())
        return;
    SubstanceKitLinkerContext* linker = nullptr;
    SubstanceKitLinkerHandle* handle = nullptr;
    // The callback is installed before the handle exists, so it is in place for the first push.
    if (substanceKitLinkerContextInit(&linker, kLinkerVersion, kLinkerMode) != kSubstanceKitOk
        || substanceKitLinkerContextSetCallback(linker, kSubstanceKitCallbackUidCollision, reinterpret_cast<void*>(&OnLinkerUidCollision)) != kSubstanceKitOk
        || substanceKitLinkerHandleInit(&handle, linker) != kSubstanceKitOk)
    {
        ErrorString("Failed to initialize substance linker");
        FlagMaterialsBroken(blocks);
        if (handle != nullptr)
            substanceKitLinkerHandleRelease(handle);
        if (linker != nullptr)
            substanceKitLinkerContextRelease(linker);
        return;
    }

    BlockList packed;
    for (ProceduralMaterialData* block : blocks)
    {
        // Skipped blocks remain in the link list and still return to the main thread, without an
        // engine handle from this pass.
        if ((block->m_Flags & kMaterialBroken) || block->m_LoadingBehavior == kLoadingBakeAndDiscard)
            continue;
        if (!PackBlock(engineContext, handle, *block))
        {
            block->m_Flags |= kMaterialBroken;
            continue;
        }
        packed.push_back(block);
    }
    // No pushes follow, so a late callback must not find the last block.
    s_CurrentMaterial = nullptr;
    if (packed.empty())
    {
        ClosePass(blocks, handle, linker);
        return;
    }
    // Starts from an empty selection, so that the outputs chosen below are the ones linked.
    if (substanceLinkerHandleSelectOutputs(handle, kSubstanceKitSelectClear, 0) != kSubstanceKitOk)
    {
        ErrorString("Failed to pack substances (substanceLinkerHandleSelectOutputs)");
        FlagMaterialsBroken(packed);
        ClosePass(blocks, handle, linker);
        return;
    }
    // From the last block to the first: a block whose output cannot be selected leaves the batch.
    for (size_t i = packed.size(); i-- > 0;)
    {
        for (const ProceduralOutputInfo& output : packed[i]->outputs)
        {
            const SubstanceKitStatus status = substanceLinkerHandleSelectOutputs(handle, kSubstanceKitSelectOutput, output.previousLinkedId);
            if (status != kSubstanceKitOk)
            {
                ErrorStringFormat("Failed to pack substance (Substance_Linker_Select_Select, %d)", int32_t(status));
                packed[i]->m_Flags |= kMaterialBroken;
                // Going backwards keeps the indices still to visit valid: if B fails in A, B, C,
                // then C moves to index 1 and the next index is 0, which is A. The break is
                // required because packed[i] no longer names the block whose outputs are being
                // walked.
                packed.erase(packed.begin() + std::ptrdiff_t(i));
                break;
            }
        }
    }
    if (packed.empty())
    {
        ClosePass(blocks, handle, linker);
        return;
    }

    SubstanceEngineHandle* record = SubstanceEngineHandle::Create();
    if (record == nullptr)
    {
        ErrorString("Could not allocate memory for Substance data (PackSubstances)");
        FlagMaterialsBroken(packed);
        ClosePass(blocks, handle, linker);
        return;
    }
    record->AddReference();  // the pass's own, dropped at the end

    // A single run-time copy reuses what the first copy of its prototype linked.
    ProceduralMaterialData& first = *packed.front();
    // Sharing is limited to a batch of one because the saved blob is stored under a single
    // prototype name, while the blob of a larger batch holds several blocks.
    const bool sharesThroughPackage = packed.size() == 1 && (first.m_Flags & kMaterialInstanceCopy) != 0 && first.packageData != nullptr;
    const bool reuse = sharesThroughPackage && first.packageData->HasLinkedData(first.m_PrototypeName);
    const void* linkedData = nullptr;
    size_t linkedSize = 0;
    // With reuse the link is skipped, and linkedData and linkedSize stay null and 0.
    if (!reuse && substanceLinkerHandleLink(handle, &linkedData, &linkedSize) != kSubstanceKitOk)
    {
        ErrorStringObject("Failed to pack substances (substanceLinkerHandleLink)", first.ownerId);
        FlagMaterialsBroken(packed);
        record->Release();
        ClosePass(blocks, handle, linker);
        return;
    }
    bool kept = false;
    if (sharesThroughPackage)
    {
        SubstancePackageData& package = *first.packageData;
        if (reuse || package.SaveLinkedData(first.m_PrototypeName, linkedData, uint32_t(linkedSize)))
        {
            // The record borrows the package's blob and is marked as not owning it. If saving
            // failed, the code below makes a private copy instead.
            record->linkedData = const_cast<void*>(package.FindLinkedData(first.m_PrototypeName));
            record->linkedDataNotOwned = 1;
            kept = true;
        }
        else
            WarningStringFormat("Failed to save SBSBIN data for material %s", first.m_PrototypeName.c_str());
    }
    // Reuse always sets kept, so the copy is not attempted with the null blob of a skipped link.
    if (!kept && !CopyLinkedData(*record, linkedData, linkedSize, packed))
    {
        record->Release();
        ClosePass(blocks, handle, linker);
        return;
    }
    // The linker's blob goes with its handle, before the engine handle is made.
    ClosePass(blocks, handle, linker);

    SubstanceKitHandle* engine = nullptr;
    const SubstanceKitStatus initialised = substanceHandleInit(&engine, engineContext, record->linkedData, reuse ? 0 : linkedSize, nullptr);
    // Stored before the status is checked, so the record holds whatever the call produced when it
    // is released on failure.
    record->engineHandle = engine;
    if (initialised != kSubstanceKitOk)
    {
        ErrorStringObject("Failed to pack substances (substanceHandleInit)", first.ownerId);
        FlagMaterialsBroken(packed);
        record->Release();
        return;
    }
    for (ProceduralMaterialData* block : packed)
    {
        // A block that fails here is left out alone; the others keep the shared handle.
        if (!BindInputs(*block, engine))
        {
            ErrorStringObject("Failed to pack substances (SubstanceInputDesc)", block->ownerId);
            block->m_Flags |= kMaterialBroken;
            continue;
        }
        block->SetEngineHandle(record);
        // Counted once for each block that is bound, so three blocks sharing the record add three.
        record->runningComputations.fetch_add(1, std::memory_order_acq_rel);
        block->m_Flags |= kMaterialLinked;
    }
    // Drops the reference taken at creation, which kept the record alive while blocks were being
    // bound or rejected.
    record->Release();
}

// Runs the link pass and hands each block back with a command that tells the main thread whether
// to generate. Broken blocks take the same path, so their requests end too.
void SubstanceSystem::LinkPending()
{
    if (linkList.empty())
        return;
    PackSubstances(context, linkList);
    bool batchGenerates = false;
    // Once a block is pushed, the main thread owns it and may already have freed it, so the
    // last owner's id is read before its push.
    int32_t lastOwner = 0;
    for (ProceduralMaterialData* block : linkList)
    {
        // Held across both pushes, so the main thread cannot drain the queue between the adoption
        // and the end of the request. The pushes pass false because the lock is not recursive.
        LockMainQueue();
        const bool broken = (block->m_Flags & kMaterialBroken) != 0;
        const bool inactive = block->m_LoadingBehavior == kLoadingNothing || block->m_LoadingBehavior == kLoadingNothingCached;
        // A broken block never generates. Otherwise one reason is enough: the flag asks for it,
        // the world is not playing, or the loading behaviour is not one of the two inactive ones.
        const bool generate = !broken && ((block->m_Flags & kMaterialGenerateAfterLinking) || !IsWorldPlaying() || !inactive);
        const int32_t owner = block->ownerId;
        lastOwner = owner;
        PushToMainThread(SubstanceCommand{generate ? kCmdLinkedGenerate : kCmdAdoptRequest, uint64_t(uintptr_t(block))}, false);
        // A material linked without generating still ends the request that raised its count.
        if (!generate)
            PushToMainThread(SubstanceCommand{kCmdGenerationDone, uint64_t(uint32_t(owner))}, false);
        batchGenerates |= generate && !inactive;
        UnlockMainQueue();
    }
    // Sent once for the batch and after its blocks, so the main thread runs it behind their
    // commands. Inactive materials that generate do not cause it by themselves.
    if (batchGenerates)
        PushToMainThread(SubstanceCommand{kCmdClearCacheAfterLink, uint64_t(uint32_t(lastOwner))}, true);
    // Ownership went out with the commands, so the pointers are dropped and not freed.
    linkList.clear();
}
