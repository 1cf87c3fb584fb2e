// What each command kind does, the requests that queue them, generation on the worker and the
// delivery of generated images on the main thread.
#include <cstring>
#include "Modules/Substance/Assets/ProceduralMaterial.h"
#include "Modules/Substance/Assets/ProceduralMaterialData.h"
#include "Modules/Substance/Assets/ProceduralTexture.h"
#include "Modules/Substance/Assets/SubstanceEngineHandle.h"
#include "Modules/Substance/SubstanceSystem.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Objects/IdMap.h"
#include "Runtime/Objects/ManagerContext.h"

namespace
{
// Runs queued commands, small records of a kind and up to three 64-bit words that hold packed ids,
// pointers or image bytes. QueueSubstance copies a material into a request block and queues it for
// the worker, where Generate computes it and queues the block and its images back to the main
// thread. There AdoptRequest takes the block into the material and destroys it, while the images
// gather in pendingDeliveries until DeliverOutputs uploads them. A request block belongs to the
// command that carries it, so running or discarding that command must free it or pass it on.
ProceduralMaterialData* BlockOf(const SubstanceCommand& command) { return reinterpret_cast<ProceduralMaterialData*>(uintptr_t(command.first)); }
int32_t FirstId(const SubstanceCommand& command) { return int32_t(uint32_t(command.first)); }
int32_t SecondId(const SubstanceCommand& command) { return int32_t(uint32_t(command.first >> 32)); }
// The casts to uint32_t keep a negative id from spreading its sign into the other half:
// PackIds(-2, 5) gives 0x00000005FFFFFFFE, from which FirstId reads -2 and SecondId reads 5.
uint64_t PackIds(int32_t a, int32_t b) { return uint64_t(uint32_t(a)) | (uint64_t(uint32_t(b)) << 32); }
uint64_t PackPointer(const void* pointer) { return uint64_t(uintptr_t(pointer)); }

// An id resolves when it is live or can be read from its file; 0 never resolves.
ProceduralMaterial* ResolveMaterial(int32_t id)
{
    Object* object = id != 0 ? DereferenceInstanceID(id) : nullptr;
    return object != nullptr && object->Is<ProceduralMaterial>() ? static_cast<ProceduralMaterial*>(object) : nullptr;
}

// Looks in the id map alone, without the read from file that ResolveMaterial may cause, so a
// result for an object that is gone is dropped instead of bringing the object back.
template<class T> T* LiveObject(int32_t id)
{
    Object* object = id != 0 ? FindObjectInIdMap(id) : nullptr;
    return object != nullptr && object->Is<T>() ? static_cast<T*>(object) : nullptr;
}

// The image's buffer pointer travels among these bytes, so the command becomes the owner of the
// pixels until DeliverOutputs or DiscardCommands frees them.
void ImageToWords(const SubstanceTexture_& image, SubstanceCommand& command)
{
    static_assert(sizeof(SubstanceTexture_) <= 16, "an image travels in two command words");
    // Zeroed so that the end of the third word is defined even if the structure is smaller than 16
    // bytes.
    uint8_t bytes[16] = {};
    memcpy(bytes, &image, sizeof(image));
    memcpy(&command.second, bytes, 8);
    memcpy(&command.third, bytes + 8, 8);
}

// Inverse of ImageToWords. The copy is shallow: it shares the pixel buffer with the command, so
// the buffer may be freed through one of them only.
SubstanceTexture_ ImageFromWords(const SubstanceCommand& command)
{
    uint8_t bytes[16];
    memcpy(bytes, &command.second, 8);
    memcpy(bytes + 8, &command.third, 8);
    SubstanceTexture_ image;
    memcpy(&image, bytes, sizeof(image));
    return image;
}

// DiscardCommands relies on this list: a new kind whose first word owns a request block has to be
// added here, or the block leaks when its queue is discarded.
bool CarriesRequestBlock(int32_t kind)
{
    return kind == kCmdResetHandleBudget || kind == kCmdGenerate || kind == kCmdAddToLinkList || kind == kCmdLinkedGenerate || kind == kCmdAdoptRequest;
}
} // namespace

void SubstanceSystem::RunCommand(const SubstanceCommand& command)
{
    switch (command.kind)
    {
        case kCmdRegisterHandleMaterial:
            // The index operator creates the handle's set on first use, and inserting an id twice
            // changes nothing.
            handleMaterials[reinterpret_cast<SubstanceKitHandle*>(uintptr_t(command.first))].insert(int32_t(uint32_t(command.second)));
            break;
        case kCmdResetHandleBudget:
            // The budget is read through the block's engine handle, so the block is destroyed
            // after the reset. Nothing adopts it, so it ends here.
            ResetHandleBudget(BlockOf(command));
            ProceduralMaterialData::DestroyRequestBlock(BlockOf(command));
            break;
        case kCmdReportError:
        {
            ProceduralMaterial* material = ResolveMaterial(FirstId(command));
            // The command carries the bare pointer, so the text must still exist when the main
            // thread gets here; a string literal does.
            const char* message = reinterpret_cast<const char*>(uintptr_t(command.third));
            ErrorStringObjectFormat(material ? material->GetInstanceID() : 0, "%s Material(%s) Error Code (%u)", message ? message : "",
                                    material ? material->GetName() : "INVALID", uint32_t(command.second));
            break;
        }
        case kCmdLinkPending:
            LinkPending();
            break;
        case kCmdEnableRebuilds:
            rebuildsEnabled.store(1, std::memory_order_release);
            break;
        case kCmdGenerate:
            Generate(BlockOf(command));
            break;
        case kCmdClearCacheAfterLink:
        {
            ProceduralMaterial* material = ResolveMaterial(FirstId(command));
            if (material != nullptr && !material->IsBroken())
                QueueSubstance(*material, true);
            break;
        }
        case kCmdAddToLinkList:
            // The list takes the block over, so it is not destroyed here.
            linkList.push_back(BlockOf(command));
            break;
        case kCmdLinkedGenerate:
        {
            // The block is taken into the material first, because QueueSubstance decides by the
            // engine handle the material holds at that moment. The block no longer exists after
            // this call.
            ProceduralMaterial* material = AdoptRequest(BlockOf(command));
            if (material != nullptr && !material->IsBroken())
                QueueSubstance(*material, false);
            break;
        }
        case kCmdReleaseHandle:
            ReleaseEngineHandle(reinterpret_cast<SubstanceKitHandle*>(uintptr_t(command.first)));
            break;
        case kCmdAdoptRequest:
            // A generation's copy-back names how many outputs follow it: they are one generation
            // of the delivery entry they join.
            if (command.second != 0)
                ++pendingDeliveries[BlockOf(command)->ownerId].generations;
            // Must come after the count above, since it destroys the block from which ownerId is
            // read.
            AdoptRequest(BlockOf(command));
            break;
        case kCmdDeliverOutput:
            // Images are grouped by owning material, so several generations of one material can
            // wait in a single entry.
            pendingDeliveries[FirstId(command)].outputs.push_back(SubstanceDelivery{SecondId(command), ImageFromWords(command)});
            pendingOutputs.fetch_add(1, std::memory_order_acq_rel);
            break;
        case kCmdWaitFence:
        {
            // Without a device there is nothing to wait for, but the fence count still falls
            // below, so that it does not stay raised.
            if (GfxDevice* device = GetThreadOrMainGfxDevice())
                device->WaitOnCpuFence(uint32_t(command.first));
            pendingFences.fetch_sub(1, std::memory_order_acq_rel);
            break;
        }
        case kCmdGenerationDone:
            // Ends a generation that has no image to deliver; one with images lowers the count in
            // DeliverOutputs instead.
            if (ProceduralMaterial* material = LiveObject<ProceduralMaterial>(FirstId(command)))
                material->LowerPendingRebuildCount();
            break;
        case kCmdDestroyHandleRecord:
            DestroyEngineHandleRecord(reinterpret_cast<SubstanceEngineHandle*>(uintptr_t(command.first)));
            break;
        default:
            break;
    }
}

// What a command holds is freed as its execution would have freed it: request blocks (with the
// references they count), generated images, records waiting for destruction.
void SubstanceSystem::DiscardCommands(dynamic_array<SubstanceCommand>& commands)
{
    for (const SubstanceCommand& command : commands)
    {
        if (CarriesRequestBlock(command.kind))
            ProceduralMaterialData::DestroyRequestBlock(BlockOf(command));
        else if (command.kind == kCmdDeliverOutput)
            TOVAN_FREE(kMemSubstance, ImageFromWords(command).buffer);
        else if (command.kind == kCmdReleaseHandle)
            ReleaseEngineHandle(reinterpret_cast<SubstanceKitHandle*>(uintptr_t(command.first)));
        else if (command.kind == kCmdDestroyHandleRecord)
            DestroyEngineHandleRecord(reinterpret_cast<SubstanceEngineHandle*>(uintptr_t(command.first)));
        // Falls for every command, including kinds that own nothing, to balance the count of
        // queued commands.
        pendingCommands.fetch_sub(1, std::memory_order_acq_rel);
    }
    commands.clear_dealloc();
}

// Destroys the block whether or not the owner resolves, so callers must not touch it afterwards;
// they get the material, or null when it is gone.
ProceduralMaterial* SubstanceSystem::AdoptRequest(ProceduralMaterialData* block)
{
    ProceduralMaterial* material = ResolveMaterial(block->ownerId);
    if (material != nullptr)
    {
        material->AdoptGeneratedData(*block);
        // Nothing will ever generate a material that broke while it was linked: it stops counting
        // as processing, so that waits for it end.
        if (material->IsBroken())
            material->SetPendingRebuildCount(0);
    }
    ProceduralMaterialData::DestroyRequestBlock(block);
    return material;
}

void SubstanceSystem::ReportError(const char* message, int32_t materialId, int32_t errorCode)
{
    // The last argument is true when the caller does not hold the main queue, and false between
    // LockMainQueue and UnlockMainQueue.
    PushToMainThread(SubstanceCommand{kCmdReportError, uint64_t(uint32_t(materialId)), uint64_t(uint32_t(errorCode)), PackPointer(message)}, true);
}

void SubstanceSystem::Generate(ProceduralMaterialData* block)
{
    if (rebuildsEnabled.load(std::memory_order_acquire) <= 0)
    {
        // A dropped request still reports its end, or the material would count as rebuilding
        // forever. The owner's id is read before the block is destroyed.
        PushToMainThread(SubstanceCommand{kCmdGenerationDone, uint64_t(uint32_t(block->ownerId))}, true);
        ProceduralMaterialData::DestroyRequestBlock(block);
        return;
    }
    // Set before the computation because the kit's callbacks find the block through it, and
    // cleared at the end so that later callbacks do not use a block handed over.
    currentRequest = block;
    // Buffers of images already queued for delivery belong to their commands, so the map is
    // emptied without freeing them.
    currentOutputs.clear();
    const bool produced = StartComputation(*block);
    // Copied now because the block passes to the main thread, which destroys it.
    const int32_t owner = block->ownerId;
    // Held over the whole group so that no other command comes between the block and its images.
    // With three images the queue gets one adopt command whose second word is 3, then three
    // deliveries; with none it gets an adopt command with 0 and a kCmdGenerationDone.
    LockMainQueue();
    const uint64_t outputCount = produced ? uint64_t(currentOutputs.size()) : 0;
    PushToMainThread(SubstanceCommand{kCmdAdoptRequest, PackPointer(block), outputCount}, false);
    if (outputCount != 0)
    {
        for (const auto& entry : currentOutputs)
        {
            SubstanceCommand deliver{kCmdDeliverOutput, PackIds(owner, entry.first)};
            ImageToWords(entry.second, deliver);
            PushToMainThread(deliver, false);
        }
    }
    else
        PushToMainThread(SubstanceCommand{kCmdGenerationDone, uint64_t(uint32_t(owner))}, false);
    UnlockMainQueue();
    currentRequest = nullptr;
}

// The count limits materials, not images: with three materials waiting and a count of 2, two are
// delivered with all their images and the third stays for a later call.
void SubstanceSystem::DeliverOutputs(int32_t count)
{
    for (int32_t n = 0; n < count && !pendingDeliveries.empty(); ++n)
    {
        auto entry = pendingDeliveries.begin();
        ProceduralMaterial* material = LiveObject<ProceduralMaterial>(entry->first);
        for (SubstanceDelivery& delivery : entry->second.outputs)
        {
            // If the material or texture has gone, the upload is skipped, but the image is still
            // counted off and freed below.
            if (material != nullptr)
                if (ProceduralTexture* texture = LiveObject<ProceduralTexture>(delivery.textureId))
                    texture->UploadGeneratedImage(delivery.image);
            pendingOutputs.fetch_sub(1, std::memory_order_acq_rel);
            TOVAN_FREE(kMemSubstance, delivery.image.buffer);
        }
        if (material != nullptr)
        {
            ProceduralMaterialData& data = material->GetDataForWriting();
            // Clearing the flag together with the decrement keeps a later delivery from lowering
            // runningComputations a second time for the same link.
            if ((data.m_Flags & kMaterialLinked) && data.engineHandle != nullptr)
            {
                data.m_Flags &= ~kMaterialLinked;
                data.engineHandle->runningComputations.fetch_sub(1, std::memory_order_acq_rel);
            }
            // Two generations that joined this entry lower the count twice, although their images
            // were uploaded in one go.
            for (uint32_t i = 0; i < entry->second.generations; ++i)
                material->LowerPendingRebuildCount();
        }
        pendingDeliveries.erase(entry);
    }
}

// Chooses between linking, clearing caches and generating. A request that merges into one already
// waiting gives back its pending rebuild count.
void SubstanceSystem::QueueSubstance(ProceduralMaterial& material, bool clearCache)
{
    if (material.IsBroken() || material.IsFrozen())
        return;
    ProceduralMaterialData& data = material.GetDataForWriting();
    const int32_t behaviour = data.m_LoadingBehavior;
    if (data.engineHandle == nullptr)
    {
        if (IsWorldPlaying() && (behaviour == kLoadingNothing || behaviour == kLoadingNothingCached))
            data.m_Flags |= kMaterialGenerateAfterLinking;
        // RequestLink answers true when a link request for this material already waits, so two
        // requests end as one and a count is given back. A playing world with
        // kLoadingBakeAndDiscard keeps the count.
        if (RequestLink(material) && !(IsWorldPlaying() && behaviour == kLoadingBakeAndDiscard))
            material.LowerPendingRebuildCount();
        return;
    }
    if (clearCache)
    {
        ClearHandleInputCaches(data.engineHandle->engineHandle);
        // The reset acts on the engine handle, not on the material, so one waiting command serves
        // all materials that share the handle.
        for (const SubstanceCommand& queued : workerQueue)
            if (queued.kind == kCmdResetHandleBudget && BlockOf(queued)->engineHandle == data.engineHandle)
                return;
        PushToWorker(SubstanceCommand{kCmdResetHandleBudget, PackPointer(ProceduralMaterialData::CreateRequestBlock(material))});
        return;
    }
    for (const SubstanceCommand& queued : workerQueue)
    {
        if (queued.kind == kCmdGenerate && BlockOf(queued)->ownerId == material.GetInstanceID())
        {
            // The waiting command gets the material's current values: three changes before the
            // worker gets to it end in one generation with the last values, and the two merged
            // requests each lower the count.
            BlockOf(queued)->TakeSnapshot(material);
            material.LowerPendingRebuildCount();
            return;
        }
    }
    PushToWorker(SubstanceCommand{kCmdGenerate, PackPointer(ProceduralMaterialData::CreateRequestBlock(material))});
}

// True means only that a link request was already waiting; both a new request and a material that
// needs none give false.
bool SubstanceSystem::RequestLink(ProceduralMaterial& material)
{
    if (material.IsBroken() || material.GetData().engineHandle != nullptr)
        return false;
    for (const SubstanceCommand& queued : workerQueue)
        if (queued.kind == kCmdAddToLinkList && BlockOf(queued)->ownerId == material.GetInstanceID())
            return true;
    PushToWorker(SubstanceCommand{kCmdAddToLinkList, PackPointer(ProceduralMaterialData::CreateRequestBlock(material))});
    linkRequests.fetch_add(1, std::memory_order_acq_rel);
    return false;
}

void SubstanceSystem::StopRebuilds()
{
    // Takes effect at once, while the command that enables rebuilds again waits its turn in the
    // worker's queue. Generations the worker reaches before it are dropped.
    rebuildsEnabled.store(0, std::memory_order_release);
    PushToWorker(SubstanceCommand{kCmdEnableRebuilds});
}

void SubstanceSystem::UnregisterHandleMaterial(SubstanceKitHandle* handle, int32_t materialId) { handleMaterials[handle].erase(materialId); }

// Works on the materials that RegisterHandleMaterial recorded for the handle, those whose image
// inputs the engine asked for.
void SubstanceSystem::ClearHandleInputCaches(SubstanceKitHandle* handle)
{
    for (int32_t id : handleMaterials[handle])
        if (id != 0)
            if (ProceduralMaterial* material = ResolveMaterial(id))
                material->GetDataForWriting().FreeTextureInputImages();
}

void SubstanceSystem::ForgetHandle(SubstanceEngineHandle* record)
{
    handleMaterials.erase(record->engineHandle);
    SubstanceEngineHandle* expected = record;
    // Clears the owner only if it is still this record, so another record's budget stays untouched
    // and AcquireBudget cannot pick up a forgotten one.
    budgetOwner.compare_exchange_strong(expected, nullptr, std::memory_order_acq_rel);
}
