// The system's side of the procedural kit: the engine context and its callbacks, the hardware
// resources and memory budget applied to engine handles, the processor usage, handle release,
// finished outputs, texture inputs and the computation of one request.
#include <cstring>
#include "Modules/Substance/Assets/ProceduralMaterial.h"
#include "Modules/Substance/Assets/ProceduralMaterialData.h"
#include "Modules/Substance/Assets/ProceduralTexture.h"
#include "Modules/Substance/Assets/SubstanceEngineHandle.h"
#include "Modules/Substance/SubstanceSystem.h"
#include "Modules/Substance/Cache/ProceduralOutputCache.h"
#include "Modules/Substance/Scripting/SubstanceNumbers.h"
#include "Platform/Linux/SystemInformation.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Graphics/Texture/SharedTextureData.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Image/ImageReference.h"
#include "Runtime/Image/NormalMapExpansion.h"
#include "Runtime/Math/ColorRGBA32.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Objects/IdMap.h"
#include "Runtime/Threads/ThreadId.h"

namespace
{
// Connects the system to the kit's function table: it installs the callbacks, sets processors and
// memory per engine handle, and moves pixels in and out of a computation. The callbacks find the
// running request through currentRequest, which Generate sets around it. One handle at a time,
// budgetOwner, holds the generating budget, and AcquireBudget puts the previous one back to its
// idle budget. For image inputs the worker leaves a request and sleeps until
// ServeTextureInputRequest fills the image and signals.
SubstanceKitFunctions s_KitFunctions;
int (*s_ProcessorCountQuery)() = &GetProcessorCount;

// Layout of the block given to switchHardware: one byte per processor slot at offsets 4 to 35, and
// the 64-bit budget at offsets 72 to 79.
constexpr size_t kResourcesSize = 112;
constexpr size_t kProcessorBytesOffset = 4;
constexpr size_t kProcessorSlots = 32;
constexpr size_t kBudgetOffset = 72;
constexpr uint8_t kProcessorAllowed = 9;
constexpr uint8_t kProcessorRefused = 1;
constexpr uint64_t kSmallestGeneratingBudget = 134217728;
constexpr int32_t kNoLimitStep = 3;

// Steps 0 to 2 give 128, 256 and 512 MiB, and step 3 gives 0, which stands for no limit. Other
// steps give 1, which the generating budget replaces with 128 MiB and the idle budget passes on.
uint64_t BudgetOfStep(int32_t step)
{
    switch (step)
    {
        case 0: return 134217728;
        case 1: return 268435456;
        case 2: return 536870912;
        case 3: return 0;
        default: return 1;
    }
}

void* OnMalloc(size_t bytes, size_t alignment)
{
    // Alignment is raised to at least 16, and running out of memory returns null to the kit after
    // logging an error.
    void* block = AllocateMemory(bytes, alignment < 16 ? 16 : alignment, kMemSubstance, kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__);
    if (block == nullptr)
        ErrorStringFormat("Could not allocate %d bytes in OnMalloc (SubstanceSystem)", int32_t(bytes));
    return block;
}

// Must use the same memory label as OnMalloc; output images are freed with that label elsewhere
// too.
void OnFree(void* block) { TOVAN_FREE(kMemSubstance, block); }

void SubstanceNoOpCallback() {}

void RaiseMemoryBudgetCallback(SubstanceKitHandle*, void*)
{
    if (SubstanceSystem* system = GetSubstanceSystem())
        system->RaiseMemoryBudget();
}

void OnOutputCompleted(SubstanceKitHandle* handle, uint32_t outputIndex, void*)
{
    if (SubstanceSystem* system = GetSubstanceSystem())
        system->OnOutputCompleted(handle, outputIndex);
}

constexpr int32_t kNormalMapUsageTwoChannels = 3;

// A texture whose pixel record is still in memory failed to read for its format, not its absence.
bool KeepsPixelsInMemory(const Texture& texture)
{
    if (!texture.Is<Texture2D>())
        return false;
    const SharedTextureData* data = static_cast<const Texture2D&>(texture).GetTextureData();
    // Other texture kinds count as not in memory, which only changes the error message that is
    // logged.
    return data != nullptr && !data->data.empty();
}

// The engine needs an image input's pixels during the computation of the current request.
void OnInputImage(SubstanceKitHandle*, void*, uint32_t inputIndex, const SubstanceKitTextureInput* request)
{
    SubstanceSystem* system = GetSubstanceSystem();
    // Changing a budget also starts the kit, possibly with no request running, so a call without a
    // current request is ignored.
    if (system != nullptr && system->currentRequest != nullptr && request != nullptr)
        system->ApplyTextureInput(*system->currentRequest, inputIndex, *request);
}
} // namespace

SubstanceKitFunctions& GetSubstanceKitFunctions() { return s_KitFunctions; }

// Null restores the default query, so the pointer can be called without a test.
void SetSubstanceProcessorCountQuery(int (*query)()) { s_ProcessorCountQuery = query != nullptr ? query : &GetProcessorCount; }

void SubstanceSystem::CreateEngineContext()
{
    SubstanceKitFunctions& kit = GetSubstanceKitFunctions();
    kit.contextInit(&context, this, 0x10005, 0);
    // Without a context no callback can be set, and outputCallback keeps its value.
    if (context == nullptr)
        return;
    // The scope operator picks the free function above; inside this class the plain name means the
    // method.
    outputCallback = &::OnOutputCompleted;
    kit.contextSetCallback(context, kSubstanceKitCallbackMalloc, reinterpret_cast<void*>(&OnMalloc));
    kit.contextSetCallback(context, kSubstanceKitCallbackFree, reinterpret_cast<void*>(&OnFree));
    kit.contextSetCallback(context, kSubstanceKitCallbackInputImage, reinterpret_cast<void*>(&OnInputImage));
    kit.contextSetCallback(context, kSubstanceKitCallbackNoOp, reinterpret_cast<void*>(&SubstanceNoOpCallback));
    kit.contextSetCallback(context, kSubstanceKitCallbackRaiseMemory, reinterpret_cast<void*>(&RaiseMemoryBudgetCallback));
    kit.contextSetCallback(context, kSubstanceKitCallbackOutputCompleted, reinterpret_cast<void*>(outputCallback));
}

// Null restores the default callback. Without a context only the field changes, and
// CreateEngineContext later sets it to the default.
void SubstanceSystem::SetOutputCallback(void (*callback)(SubstanceKitHandle*, uint32_t, void*))
{
    outputCallback = callback != nullptr ? callback : &::OnOutputCompleted;
    if (context != nullptr)
        GetSubstanceKitFunctions().contextSetCallback(context, kSubstanceKitCallbackOutputCompleted, reinterpret_cast<void*>(outputCallback));
}

// Sends the processor choice and the budget in one block, so a changed processorUsage reaches a
// handle the next time this runs for it.
void SubstanceSystem::ApplyMemoryBudget(SubstanceEngineHandle& record, bool generating, bool raise)
{
    uint8_t resources[kResourcesSize] = {};
    const int online = s_ProcessorCountQuery();
    const int processors = online < 1 ? 1 : online;
    // At least one processor stays allowed. With 8 processors, usage 2 allows slots 0 to 3 and
    // usage 1 allows slot 0 alone; other usages allow all 32 slots.
    const int half = processors / 2 == 0 ? 1 : processors / 2;
    for (int i = 0; i < int(kProcessorSlots); ++i)
    {
        const bool refused = (processorUsage == 2 && i >= half) || (processorUsage == 1 && i > 0);
        resources[kProcessorBytesOffset + size_t(i)] = refused ? kProcessorRefused : kProcessorAllowed;
    }
    if (raise)
        record.generatingCacheStep += 1;
    uint64_t generatingBudget = BudgetOfStep(record.generatingCacheStep);
    if (generatingBudget == 1)
        generatingBudget = kSmallestGeneratingBudget;
    const uint64_t budget = generating ? generatingBudget : BudgetOfStep(record.idleCacheStep);
    memcpy(resources + kBudgetOffset, &budget, sizeof(budget));
    SubstanceKitFunctions& kit = GetSubstanceKitFunctions();
    if (kit.switchHardware(record.engineHandle, 0, resources, nullptr, 0) != kSubstanceKitOk)
        ErrorString("Failed to set substance memory budget");
    // A raise comes from inside a running computation, so it must not start the handle again; the
    // other changes need a start to take effect.
    if (!raise && kit.start(record.engineHandle, 0) != kSubstanceKitOk)
        ErrorString("Failed to update substance memory budget");
}

SubstanceEngineHandle* SubstanceSystem::AcquireBudget(SubstanceEngineHandle& record)
{
    // Taking the owner out first leaves no owner while both handles change; the new one is
    // published once its budget is applied.
    SubstanceEngineHandle* previous = budgetOwner.exchange(nullptr, std::memory_order_acq_rel);
    // If the same handle computes again, its idle budget is skipped and just the generating one is
    // applied.
    if (previous != nullptr && previous->engineHandle != record.engineHandle)
        ApplyMemoryBudget(*previous, false, false);
    ApplyMemoryBudget(record, true, false);
    budgetOwner.store(&record, std::memory_order_release);
    return previous;
}

void SubstanceSystem::RaiseMemoryBudget()
{
    SubstanceEngineHandle* record = currentRequest != nullptr ? currentRequest->engineHandle : nullptr;
    // Stops at the step without a limit; a further raise would reach the default case and fall
    // back to 128 MiB.
    if (record != nullptr && record->generatingCacheStep != kNoLimitStep)
        ApplyMemoryBudget(*record, true, true);
}

void SubstanceSystem::ResetHandleBudget(ProceduralMaterialData* block)
{
    if (block->engineHandle != nullptr)
        ApplyMemoryBudget(*block->engineHandle, false, false);
}

// The thread's priority changes at once, while engine handles follow when their budget is next
// applied.
void SubstanceSystem::SetProcessorUsage(int32_t usage)
{
    processorUsage = usage;
    workerThread.SetPriority(usage == 2 || usage == 3 ? ThreadPriority::Normal : ThreadPriority::Low);
}

void SubstanceSystem::ReleaseEngineHandle(SubstanceKitHandle* handle)
{
    if (handle == nullptr)
        return;
    // No handle disappears under a batch the worker is running.
    if (IsMainThread() && workerBusy.load(std::memory_order_acquire) == 1)
    {
        // The worker releases the handle when it reaches this command, after the batch it is
        // running.
        PushToWorker(SubstanceCommand{kCmdReleaseHandle, uint64_t(uintptr_t(handle))});
        return;
    }
    GetSubstanceKitFunctions().handleRelease(handle);
}

void SubstanceSystem::OnOutputCompleted(SubstanceKitHandle* handle, uint32_t outputIndex)
{
    SubstanceKitFunctions& kit = GetSubstanceKitFunctions();
    SubstanceKitOutputDesc description{};
    if (kit.getOutputDesc(handle, outputIndex, &description) != kSubstanceKitOk)
        return;
    // Outputs that ApplyOutputs did not list for this request have no entry and are ignored.
    auto found = outputsByUid.find(description.uid);
    if (found == outputsByUid.end())
        return;
    if (found->second->LinkedUid() != description.uid)
    {
        WarningStringFormat("Received Substance output %08x with no associated texture", description.uid);
        return;
    }
    // Keyed by texture id, the id that Generate packs into the delivery command. The kit writes
    // the image straight into the map's entry.
    SubstanceTexture_& image = currentOutputs[found->second->textureInstanceId];
    // Outputs are fetched from the request's own handle; the handle passed in serves only when no
    // request is running.
    SubstanceKitHandle* current = currentRequest != nullptr ? currentRequest->GetKitHandle() : handle;
    if (kit.getOutputs(current, kSubstanceKitGetOutputByUid, description.uid, 1, &image) != kSubstanceKitOk)
        ErrorStringObject("Failed to retrieve substance texture data", currentRequest != nullptr ? currentRequest->ownerId : 0);
}

void SubstanceSystem::RequestTextureInput(int32_t materialId, int32_t textureId, ImageReference* image)
{
    textureInputTextureId = textureId;
    textureInputImage = image;
    textureInputMaterialId = materialId;
    // Raised after the three fields are written, so that the main thread sees them complete once
    // it sees the flag.
    textureInputRequested.exchange(1, std::memory_order_acq_rel);
    (void)WaitForReply();
}

// The main thread's half of RequestTextureInput. Once it has taken a request it must reach the
// signal at the end, or the worker waits forever.
void SubstanceSystem::ServeTextureInputRequest()
{
    int32_t requested = 1;
    // Swapping 1 for 0 takes a request once; with none waiting the call returns without
    // signalling.
    if (!textureInputRequested.compare_exchange_strong(requested, 0, std::memory_order_acq_rel))
        return;
    ImageReference& image = *textureInputImage;
    Object* object = textureInputTextureId != 0 ? DereferenceInstanceID(textureInputTextureId) : nullptr;
    Texture* texture = object != nullptr && object->Is<Texture>() ? static_cast<Texture*>(object) : nullptr;
    bool served = false;
    if (texture != nullptr)
    {
        served = texture->ExtractImage(image, ImageBlitMode(2), true, 0);
        if (served)
        {
            // Two-channel normal maps reach the kit as three channels; only four-byte pixels
            // hold the two-channel layout.
            if (texture->GetUsageMode() == kNormalMapUsageTwoChannels && image.GetFormat() == TextureFormat::RGBA32)
                ExpandTwoChannelNormalMap(image);
            // The kit reads rows bottom first.
            image.FlipImageY();
        }
        else
        {
            Object* material = textureInputMaterialId != 0 ? DereferenceInstanceID(textureInputMaterialId) : nullptr;
            const char* name = material != nullptr ? material->GetName() : "INVALID";
            if (KeepsPixelsInMemory(*texture))
                ErrorStringObjectFormat(texture->GetInstanceID(),
                                        "ProceduralMaterial(%s): Texture input is compressed in undecompressable format, you should switch it to RAW, then reimport the material",
                                        name);
            else
                ErrorStringObjectFormat(texture->GetInstanceID(), "ProceduralMaterial(%s): Unexpected error (Texture input is not in RAM), try a reimport", name);
        }
    }
    // Opaque red stands for a texture that cannot be read.
    if (!served)
        image.ClearImage(ColorRGBA32(255, 0, 0, 255), 3);
    replySemaphore.Signal();
}

// Frees the images held so far and takes over the given ones. Images already queued for delivery
// must be out of the map by then, which is why Generate clears it first.
void SubstanceSystem::SetCurrentOutputs(SubstanceOutputMap& outputs)
{
    for (auto& entry : currentOutputs)
        TOVAN_FREE(kMemSubstance, entry.second.buffer);
    currentOutputs.swap(outputs);
    // After the swap this map holds the entries just freed, so they are removed before the caller
    // can use them.
    outputs.clear();
}
