// The link step on the worker: every request block collected for linking gets an engine handle
// made from its package (or is marked broken), then travels back to the main thread.
#include <cstring>
#include "Modules/Substance/Assets/ProceduralMaterialData.h"
#include "Modules/Substance/Assets/SubstanceEngineHandle.h"
#include "Modules/Substance/Assets/SubstancePackageData.h"
#include "Modules/Substance/SubstanceSystem.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Objects/ManagerContext.h"

namespace
{
// The linked blob of one material's graph: its package pushed alone, its outputs selected.
bool LinkBlock(ProceduralMaterialData& block, void*& linkedData, size_t& linkedSize)
{
    SubstancePackageData* package = block.packageData;
    if (package == nullptr || package->GetPackageSize() == 0 || block.outputs.empty())
        return false;
    SubstanceKitLinkerContext* linker = nullptr;
    SubstanceKitLinkerHandle* handle = nullptr;
    bool linked = substanceKitLinkerContextInit(&linker, 0x10001, 19) == kSubstanceKitOk && substanceKitLinkerHandleInit(&handle, linker) == kSubstanceKitOk
                  && substanceLinkerHandlePushAssemblyMemory(handle, package->GetPackageData(), package->GetPackageSize()) == kSubstanceKitOk
                  && substanceLinkerHandleSelectOutputs(handle, kSubstanceKitSelectClear, 0) == kSubstanceKitOk;
    for (const ProceduralOutputInfo& output : block.outputs)
        linked = linked && substanceLinkerHandleSelectOutputs(handle, kSubstanceKitSelectOutput, output.LinkedUid()) == kSubstanceKitOk;
    const void* data = nullptr;
    size_t size = 0;
    linked = linked && substanceLinkerHandleLink(handle, &data, &size) == kSubstanceKitOk;
    if (linked)
    {
        linkedData = AllocateMemory(size, 32, kMemSubstance, kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__);
        linked = linkedData != nullptr;
        if (linked)
            memcpy(linkedData, data, size);
        linkedSize = size;
    }
    if (handle != nullptr)
        substanceKitLinkerHandleRelease(handle);
    if (linker != nullptr)
        substanceKitLinkerContextRelease(linker);
    return linked;
}

// Inputs find their engine index by their UID in the package.
void BindInputs(ProceduralMaterialData& block, SubstanceKitHandle* handle)
{
    SubstanceKitInputDesc description{};
    for (uint32_t index = 0; SubstanceInputDesc(handle, index, &description) == kSubstanceKitOk; ++index)
        for (SubstanceInput& input : block.m_Inputs)
            if (input.internalIdentifier == description.uid)
            {
                input.internalIndex = index;
                input.linkedIdentifier = description.uid;
            }
}

void PackSubstance(SubstanceKitContext* context, ProceduralMaterialData& block)
{
    void* linkedData = nullptr;
    size_t linkedSize = 0;
    SubstanceKitHandle* handle = nullptr;
    if (!LinkBlock(block, linkedData, linkedSize) || substanceHandleInit(&handle, context, linkedData, linkedSize, nullptr) != kSubstanceKitOk)
    {
        TOVAN_FREE(kMemSubstance, linkedData);
        block.m_Flags |= kMaterialBroken;
        return;
    }
    SubstanceEngineHandle* record = SubstanceEngineHandle::Create();
    record->linkedData = linkedData;
    record->engineHandle = handle;
    block.SetEngineHandle(record);
    record->runningComputations.fetch_add(1, std::memory_order_acq_rel);
    block.m_Flags |= kMaterialLinked;
    BindInputs(block, handle);
}
} // namespace

void SubstanceSystem::LinkPending()
{
    if (linkList.empty())
        return;
    for (ProceduralMaterialData* block : linkList)
        PackSubstance(context, *block);
    bool batchGenerates = false;
    for (ProceduralMaterialData* block : linkList)
    {
        LockMainQueue();
        const bool broken = (block->m_Flags & kMaterialBroken) != 0;
        const bool inactive = block->m_LoadingBehavior == kLoadingNothing || block->m_LoadingBehavior == kLoadingNothingCached;
        const bool generate = !broken && ((block->m_Flags & kMaterialGenerateAfterLinking) || !IsWorldPlaying() || !inactive);
        const int32_t owner = block->ownerId;
        PushToMainThread(SubstanceCommand{generate ? kCmdLinkedGenerate : kCmdAdoptRequest, uint64_t(uintptr_t(block))}, false);
        // A material linked without generating still ends the request that raised its count.
        if (!generate)
            PushToMainThread(SubstanceCommand{kCmdGenerationDone, uint64_t(uint32_t(owner))}, false);
        batchGenerates |= generate && !inactive;
        UnlockMainQueue();
    }
    if (batchGenerates)
        PushToMainThread(SubstanceCommand{kCmdClearCacheAfterLink, uint64_t(uint32_t(linkList.back()->ownerId))}, true);
    linkList.clear();
}
