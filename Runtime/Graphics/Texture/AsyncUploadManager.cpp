/*
 * Streams texture data from files to the graphics device in timed steps, so that no single step
 * has to wait for a whole load. A queued command waits in m_Pending, is given a read slot and a
 * block of the ring, may be converted or decrunched by a job, then waits in m_Ready until it is
 * uploaded and pooled again. Slots and ring bytes are taken and given back in the same order, so
 * one slow read holds back those behind it. AsyncResourceUpload drives every stage; m_SlotMutex
 * guards slot ownership and m_QueueMutex the command lists.
 */
#include "Runtime/Graphics/Texture/AsyncUploadManager.h"
#include <algorithm>
#include <chrono>
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Modules/RuntimeInitializeAndCleanup.h"
#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/PathConfinement.h"
#include "Runtime/Core/Hooks/HookTables.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceHooks.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/Interface/TextureUploadTypes.h"
#include "Runtime/Graphics/Texture/Cubemap.h"
#include "Runtime/Graphics/Texture/Texture.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Graphics/Texture/TextureSettings.h"
#include "Runtime/Graphics/Texture/UploadRingBuffer.h"
#include "Runtime/Image/ImageReference.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Shaders/GraphicsCaps.h"

namespace
{
const int kPreallocatedCommands = 32;
const uint64_t kMegabyte = 1048576;
// The two placeholders are filled in FailCommand with the command's name first and its path
// second; the order must match there.
const char kFailedLoadMessage[] = "async texture load: failed to load %s from %s\n";

AsyncUploadManager* s_Manager = nullptr;

uint64_t NowNanoseconds()
{
    // A steady clock does not jump when the system time is changed, so the unsigned subtraction in
    // UploadReadyCommands cannot wrap.
    return uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count());
}

bool IsPowerOfTwo(int value)
{
    // A power of two has one bit set, so clearing the lowest set bit leaves nothing: 8 & 7 is 0,
    // while 12 & 11 is 8. The first test rules out zero and negative sizes.
    return value > 0 && (value & (value - 1)) == 0;
}

// One pixel of slack after an image run (none for block formats).
uint64_t SlackBytes(TextureFormat format)
{
    return IsCompressedTextureFormat(format) ? 0 : uint64_t(std::max(GetBytesFromTextureFormat(format), 0));
}

// Where the derived images lie in a command's ring bytes: the payload first, then A, then B, each
// followed by one pixel of slack.
struct RequestLayout
{
    uint64_t derivedA = 0;
    uint64_t derivedB = 0;
    uint64_t total = 0;   // rounded up to 4; 0 when the sizes are unusable
};

// 0 when the sizes are unusable (empty, or beyond what any ring can hold); every sum is checked
// against the largest ring before the next is added, so nothing wraps.
RequestLayout LayOutRequest(const AsyncTextureUploadRequest& command)
{
    RequestLayout layout;
    const uint64_t images = uint64_t(std::max(command.imageCount, 1));
    const uint64_t limit = UploadRingBuffer::kMaxCapacity;
    // Dividing the limit instead of multiplying the sizes keeps the test itself from overflowing.
    // An early return leaves total at 0, which TryIssue takes as a failed load.
    if (command.dataSize == 0 || command.dataSize > limit / images)
        return layout;
    // Traced with a 100-byte payload of 4-byte pixels: bytes becomes 104, which is where A starts.
    // If A totals 48 bytes with 2 of slack, B starts at 154. If B totals 10 with 1 of slack, the
    // sum is 165, rounded up to 168.
    uint64_t bytes = command.dataSize * images + SlackBytes(command.format);
    if (command.needsConversion)
    {
        for (const DerivedUploadImage* image : {&command.derivedA, &command.derivedB})
        {
            const uint64_t count = uint64_t(std::max(image->imageCount, 0));
            if (image->IsUsed() && (image->imageSize == 0 || image->imageSize > limit / count))
                return layout;
            (image == &command.derivedA ? layout.derivedA : layout.derivedB) = bytes;
            const uint64_t size = image->TotalBytes() + (image->IsUsed() ? SlackBytes(image->format) : 0);
            // The first half must be tested first: with bytes above the limit, limit - bytes would
            // wrap to a huge number and the second half would pass.
            if (bytes > limit || size > limit - bytes)
                return layout;
            bytes += size;
        }
    }
    bytes = (bytes + 3) & ~uint64_t(3);
    layout.total = bytes > limit ? 0 : bytes;
    return layout;
}

void RunConversionJob(void* command)
{
    DoConvertBeforeUploadJob(static_cast<AsyncTextureUploadRequest*>(command));
}

void RunDecrunchJob(void* command)
{
    DoDeCruncherJob(static_cast<AsyncTextureUploadRequest*>(command));
}

// The format adjustment comes after all fields are filled and before they are applied, so it can
// override what the command asked for.
void ApplySampling(GfxDevice& device, const AsyncTextureUploadRequest& command, TextureID id, bool nonPowerOfTwo)
{
    GLTextureSettings settings;
    settings.m_FilterMode = GetRequestFilterMode(command);
    settings.m_Aniso = GetRequestAniso(command);
    settings.m_MipBias = command.mipBias;
    settings.m_WrapU = GetRequestWrap(command, 0);
    settings.m_WrapV = GetRequestWrap(command, 1);
    settings.m_WrapW = GetRequestWrap(command, 2);
    AdjustSettingsForTextureFormat(settings, command.format);
    ApplyTextureSettings(settings, device, id, GetRequestDimension(command), command.hasMipMaps, command.colorSpace, kShadowSamplingNone,
                         nonPowerOfTwo);
}

// The array uploads take the device format of the colour-space column, or the linear one.
int32_t DeviceFormatFor(const AsyncTextureUploadRequest& command)
{
    // A result of 0 counts as no format in the requested column. The fallback value is returned as
    // it is, even if that is 0 too.
    const int32_t format = GetGraphicsFormatForTexture(command.format, command.colorSpace);
    return format != 0 ? format : GetGraphicsFormatForTexture(command.format, 0);
}

// The size is a parameter because array uploads pass arrayDataSize where 3D uploads pass dataSize.
// A cube array puts its layer count in depth; the other dimensions use the command's own depth.
TextureUploadDesc DescribeUpload(const AsyncTextureUploadRequest& command, const uint8_t* data, uint64_t size, int32_t graphicsFormat)
{
    TextureUploadDesc desc{};
    desc.dimension = GetRequestDimension(command);
    desc.data = data;
    desc.dataSize = size;
    desc.width = command.width;
    desc.height = command.height;
    desc.graphicsFormat = graphicsFormat;
    desc.mipCount = GetRequestMipCount(command);
    desc.uploadFlags = command.uploadOption;
    desc.usageMode = GetRequestUsageMode(command);
    desc.depth = desc.dimension == kTexDimCubeArray ? command.layerCount : command.depth;
    desc.imageSize = command.imageSize;
    return desc;
}
}

// The list is threaded through the command's own link field, so a command can be in one list at a
// time; pushing it while it is still in another would cut that list short. Once other threads can
// reach the manager, callers hold m_QueueMutex.
void AsyncUploadManager::CommandList::Push(AsyncTextureUploadRequest* command)
{
    command->link = nullptr;
    if (tail != nullptr)
        tail->link = command;
    else
        head = command;
    tail = command;
}

AsyncTextureUploadRequest* AsyncUploadManager::CommandList::Pop()
{
    AsyncTextureUploadRequest* command = head;
    if (command == nullptr)
        return nullptr;
    head = command->link;
    // Without this, the next Push would append to the command just removed, and the new one could
    // never be reached from head.
    if (head == nullptr)
        tail = nullptr;
    command->link = nullptr;
    return command;
}

AsyncUploadManager::AsyncUploadManager()
{
    for (ReadSlot& slot : m_Slots)
    {
        // Re-created so that the outcome is known; a slot without a working semaphore stays unused.
        slot.usable = slot.read.semaphore.Destroy() && slot.read.semaphore.Create();
    }
    // This is a starting stock and not a cap: AcquireUploadCommand allocates when the pool is
    // empty, and those extra commands join the pool when they finish.
    for (int i = 0; i < kPreallocatedCommands; ++i)
        m_Pool.Push(TOVAN_NEW(AsyncTextureUploadRequest, kMemGfxDevice)());
}

AsyncUploadManager::~AsyncUploadManager()
{
    // Reads and decrunch jobs still in a slot use the ring: let them end before it goes.
    for (ReadSlot& slot : m_Slots)
        if (slot.owner != nullptr)
        {
            AsyncReadWaitForCommand(slot.read);
            SyncJobFence(slot.owner->jobFence);
        }
    // A command that was decrunched but never uploaded still owns its pixels, which come from a
    // different allocator than the command itself.
    auto drain = [](CommandList& list) {
        while (AsyncTextureUploadRequest* command = list.Pop())
        {
            if (command->decompressedPixels != nullptr)
                TOVAN_FREE(kMemTempJobAlloc, command->decompressedPixels);
            TOVAN_DELETE(command, kMemGfxDevice);
        }
    };
    drain(m_Pool);
    drain(m_Pending);
    drain(m_Ready);
    // A command in a slot is in none of the lists, so the drains above did not reach it.
    for (ReadSlot& slot : m_Slots)
        if (slot.owner != nullptr)
            TOVAN_DELETE(slot.owner, kMemGfxDevice);
    if (m_Held != nullptr)
        TOVAN_DELETE(m_Held, kMemGfxDevice);
    if (m_Ring != nullptr)
        TOVAN_DELETE(m_Ring, kMemGfxDevice);
}

// Hands out a pooled command, or a new one when the pool is empty. Descriptive fields of a pooled
// command, such as path and format, still hold what the previous upload left there, so the caller
// has to fill in all that apply.
AsyncTextureUploadRequest* AsyncUploadManager::AcquireUploadCommand()
{
    AsyncTextureUploadRequest* command;
    {
        Mutex::AutoLock lock(m_QueueMutex);
        command = m_Pool.Pop();
    }
    if (command == nullptr)
        return TOVAN_NEW(AsyncTextureUploadRequest, kMemGfxDevice)();
    // Only a counter still at 0 is raised to 1. Any other value is kept, because tickets from
    // earlier uploads compare against it.
    int32_t expected = 0;
    command->completionCounter.compare_exchange_strong(expected, 1, std::memory_order_acq_rel);
    return command;
}

AsyncUploadTicket AsyncUploadManager::QueueUploadCommand(AsyncTextureUploadRequest* command)
{
    // The counter is read before the push. Afterwards another thread could finish the command and
    // raise the counter, and a ticket taken then would wait for a completion that never comes.
    AsyncUploadTicket ticket{command, command->completionCounter.load(std::memory_order_acquire)};
    command->readFailed = false;
    command->allocatedBytes = 0;
    command->conversionState = 0;
    {
        Mutex::AutoLock lock(m_QueueMutex);
        m_Pending.Push(command);
    }
    m_QueuedCount.fetch_add(1, std::memory_order_acq_rel);
    return ticket;
}

// Leaves completionCounter alone, so pooling a command does not by itself complete a ticket. The
// caller must not touch the command afterwards, since another thread may acquire it at once.
void AsyncUploadManager::ReleaseUploadCommand(AsyncTextureUploadRequest* command)
{
    Mutex::AutoLock lock(m_QueueMutex);
    m_Pool.Push(command);
}

// A ticket is complete as soon as the counter differs from the value it stored, so it stays
// complete while the command is reused for later uploads. A ticket without a command counts as
// complete.
bool AsyncUploadManager::IsUploadComplete(const AsyncTextureUploadRequest* command, int32_t counter)
{
    return command == nullptr || command->completionCounter.load(std::memory_order_acquire) != counter;
}

uint64_t AsyncUploadManager::GetRingCapacity() const
{
    return m_Ring != nullptr ? m_Ring->GetCapacity() : 0;
}

// Counts slots that have an owner. A slot whose read has ended but whose conversion is still
// running is therefore included, until ResetSlot clears it.
int32_t AsyncUploadManager::GetReadsInFlight()
{
    Mutex::AutoLock lock(m_SlotMutex);
    int32_t count = 0;
    for (ReadSlot& slot : m_Slots)
        count += slot.owner != nullptr ? 1 : 0;
    return count;
}

// Waits for the slot that ProcessFinishedReads will look at next, because no later read can move
// on before it. It waits for the read only, not for a conversion job that follows.
void AsyncUploadManager::WaitForCurrentRead()
{
    if (m_QueuedCount.load(std::memory_order_acquire) == 0)
        return;
    ReadSlot& slot = m_Slots[m_CompletionIndex];
    if (slot.owner != nullptr)
        AsyncReadWaitForCommand(slot.read);
}

// The common end of successful and failed commands. It has to run in the order in which ring
// blocks were allocated, and once for each issued command, since ResizeRingWhenIdle compares the
// issued and completed counts to decide that the ring is unused.
void AsyncUploadManager::FinishCommand(AsyncTextureUploadRequest& command)
{
    if (command.decompressedPixels != nullptr)
    {
        TOVAN_FREE(kMemTempJobAlloc, command.decompressedPixels);
        command.decompressedPixels = nullptr;
    }
    // allocatedBytes is 0 for a command that was rejected before it got a block, so nothing is
    // given back for it.
    if (m_Ring != nullptr)
        m_Ring->Release(command.allocatedBytes);
    command.allocatedBytes = 0;
    command.sourcePixels = nullptr;
    m_LastFinishedTextureId = command.mainTextureId;
    ++m_CompletedCount;
    // Counted before the command goes back to the pool: once pooled it may be queued again, and
    // that new upload's ticket must not see this completion.
    command.completionCounter.fetch_add(1, std::memory_order_acq_rel);
    ReleaseUploadCommand(&command);
}

void AsyncUploadManager::FailCommand(AsyncTextureUploadRequest& command)
{
    // Printed first: after FinishCommand the command is in the pool, and its name and path may
    // already belong to another upload.
    PrintConsole(kFailedLoadMessage, command.name.c_str(), command.path.c_str());
    FinishCommand(command);
}

// Takes the lock because CollectTexturesReadingFile and CloseUploadFile read the owner and path
// under it. The command keeps its ring block; only the slot becomes free for another read.
void AsyncUploadManager::ResetSlot(ReadSlot& slot)
{
    Mutex::AutoLock lock(m_SlotMutex);
    slot.owner = nullptr;
    slot.read.path.clear();
    slot.read.buffer = nullptr;
    slot.read.size = 0;
    slot.read.offset = 0;
}

// Moves finished reads to m_Ready in the order they were issued. It starts at m_CompletionIndex
// and stops at the first slot that is empty or still busy: if the read in slot 3 is running and
// the one in slot 4 is done, neither moves until slot 3 ends. One call looks at each slot at most
// once.
void AsyncUploadManager::ProcessFinishedReads()
{
    for (int step = 0; step < kSlotCount; ++step)
    {
        ReadSlot& slot = m_Slots[m_CompletionIndex];
        if (!slot.usable)
        {
            m_CompletionIndex = (m_CompletionIndex + 1) % kSlotCount;
            continue;
        }
        if (slot.owner == nullptr || slot.read.status.load(std::memory_order_acquire) == kAsyncReadInProgress)
            return;
        AsyncTextureUploadRequest& command = *slot.owner;
        const bool failed = slot.read.status.load(std::memory_order_acquire) != kAsyncReadDone;
        if (!failed && (command.needsConversion || IsCrunchedTextureFormat(command.format)))
        {
            // The same slot is visited on every step while its job runs; a state other than 0
            // keeps the job from being started twice. 1 stands for a conversion, 2 for a plain
            // decrunch.
            if (command.conversionState == 0)
            {
                // A conversion decrunches by itself; otherwise a crunched payload is decrunched.
                command.conversionState = command.needsConversion ? 1 : 2;
                const JobFunc job = command.needsConversion ? &RunConversionJob : &RunDecrunchJob;
                // Without worker threads the job runs right here, within this step, and the code
                // below goes on with its result.
                if (JobSystemExists() && GetJobWorkerCount() >= 1)
                    ScheduleJob(command.jobFence, job, &command);
                else
                    job(&command);
            }
            // Still converting: this slot is looked at again next step.
            if (!command.jobFence.IsEmpty() && !IsJobFenceDone(command.jobFence))
                return;
            SyncJobFence(command.jobFence);
            if (command.conversionState == 2)
            {
                // The decrunch job reports its outcome only through decompressedPixels, so null is
                // taken as a failure. For a cube map, UploadCommand prefers a positive faceSize to
                // imageSize; replacing it here keeps a value set before decrunching from being
                // used.
                if (command.decompressedPixels == nullptr)
                    command.readFailed = true;
                else if (GetRequestDimension(command) == kTexDimCUBE)
                    command.faceSize = int64_t(command.imageSize);
            }
        }
        // This must come before m_QueueMutex is taken. TryIssue can take the queue lock while it
        // holds the slot lock, so taking them the other way round here could deadlock.
        ResetSlot(slot);
        m_CompletionIndex = (m_CompletionIndex + 1) % kSlotCount;
        Mutex::AutoLock lock(m_QueueMutex);
        if (failed && m_Ready.head == nullptr)
        {
            // Nothing older holds ring bytes: give these back now.
            FailCommand(command);
            continue;
        }
        // Ring bytes are given back in allocation order, so a failed read behind waiting uploads
        // is finished in its turn.
        command.readFailed = command.readFailed || failed;
        m_Ready.Push(&command);
    }
}

namespace
{
// A 2D upload of a command's pixels (the payload or a derived image) with its settings.
TextureUploadInstruction Describe2DUpload(GfxDevice& device, const AsyncTextureUploadRequest& command, const uint8_t* data, uint64_t size,
                                          int32_t width, int32_t height, int32_t mipCount, TextureFormat format)
{
    // textureId is left for the caller to set, which lets one description serve several textures.
    TextureUploadInstruction instruction;
    instruction.data = data;
    instruction.dataSize = size;
    instruction.width = width;
    instruction.height = height;
    instruction.mipCount = mipCount;
    instruction.format = format;
    instruction.uploadFlags = command.uploadOption;
    instruction.usageMode = GetRequestUsageMode(command);
    instruction.colorSpace = command.colorSpace;
    instruction.mipsToSkip = Texture::GetMasterTextureLimit();
    instruction.device = &device;
    return instruction;
}

// One derived image as a 2D texture, with the command's mip count and sampling.
bool UploadDerivedImage(GfxDevice& device, const AsyncTextureUploadRequest& command, const DerivedUploadImage& image, TextureID id)
{
    // TryIssue sets pixels to null for a derived image that is not used, so asking for such an
    // image counts as a failed upload.
    if (image.pixels == nullptr)
        return false;
    // The smaller mip count wins: if the command asks for 10 levels and the derived image has 8, 8
    // are uploaded.
    TextureUploadInstruction instruction = Describe2DUpload(device, command, image.pixels, image.TotalBytes(), image.width, image.height,
                                                            std::min(GetRequestMipCount(command), image.mipCount), image.format);
    instruction.textureId = id;
    const bool ok = UploadTexture2DData(instruction);
    ApplySampling(device, command, id, false);
    return ok;
}
}

// A converted payload: an always padded texture takes B; another takes A, and B goes to its
// unscaled texture when it has one.
bool AsyncUploadManager::UploadDerivedImages(GfxDevice& device, const AsyncTextureUploadRequest& command)
{
    if (GetRequestUsageMode(command) == kTexUsageAlwaysPadded)
        return UploadDerivedImage(device, command, command.derivedB, command.mainTextureId);
    bool ok = UploadDerivedImage(device, command, command.derivedA, command.mainTextureId);
    // The upload stands to the left of && so that B is still tried after A has failed; the result
    // is true only if both succeed.
    if (command.hasUnscaledTexture)
        ok = UploadDerivedImage(device, command, command.derivedB, command.unscaledTextureId) && ok;
    return ok;
}

// Picks the upload path by dimension. A false result leads to an error message in
// UploadReadyCommands, but the command is finished all the same.
bool AsyncUploadManager::UploadCommand(GfxDevice& device, AsyncTextureUploadRequest& command)
{
    // Decrunched pixels take the place of the payload in the ring when there are any.
    const uint8_t* data = command.decompressedPixels != nullptr ? static_cast<const uint8_t*>(command.decompressedPixels) : command.sourcePixels;
    const GraphicsCaps& caps = GetGraphicsCaps();
    switch (GetRequestDimension(command))
    {
        case kTexDim2D:
        {
            if (command.needsConversion)
                return UploadDerivedImages(device, command);
            const bool nonPowerOfTwo = !IsPowerOfTwo(command.width) || !IsPowerOfTwo(command.height);
            TextureUploadInstruction instruction =
                Describe2DUpload(device, command, data, command.dataSize, command.width, command.height, GetRequestMipCount(command), command.format);
            bool ok = true;
            const TextureID ids[2] = {command.mainTextureId, command.unscaledTextureId};
            for (int i = 0; i < (command.hasUnscaledTexture ? 2 : 1); ++i)
            {
                // The delete has to come before the upload, as both use the same id and the other
                // order would remove the new texture.
                device.DeleteTexture(ids[i]);
                instruction.textureId = ids[i];
                ok = UploadTexture2DData(instruction) && ok;
                ApplySampling(device, command, ids[i], nonPowerOfTwo);
            }
            return ok;
        }
        case kTexDim3D:
            // On a device without 3D textures the upload is skipped and still reported as a
            // success, so no error is logged. Array textures are handled the same way below.
            if (caps.has3DTextures)
            {
                device.UploadTexture3D(command.mainTextureId,
                                       DescribeUpload(command, data, command.dataSize, GetGraphicsFormatForTexture(command.format, 0)));
                ApplySampling(device, command, command.mainTextureId, false);
            }
            return true;
        case kTexDimCUBE:
        {
            device.DeleteTexture(command.mainTextureId);
            // A face size of 0 or less means none was given, and the image size stands in for it.
            const uint64_t faceSize = command.faceSize > 0 ? uint64_t(command.faceSize) : command.imageSize;
            const bool ok = UploadCubemapFaces(command.mainTextureId, data, command.dataSize, faceSize,
                                               command.width, command.height, GetRequestMipCount(command), command.format,
                                               command.uploadOption, command.colorSpace, &device);
            ApplySampling(device, command, command.mainTextureId, false);
            return ok;
        }
        case kTexDim2DArray:
        case kTexDimCubeArray:
            if (caps.hasArrayTextures)
            {
                // A negative arrayDataSize is raised to 0 before the cast; cast directly, -1 would
                // become 18446744073709551615 bytes.
                const TextureUploadDesc desc =
                    DescribeUpload(command, data, uint64_t(std::max<int64_t>(command.arrayDataSize, 0)), DeviceFormatFor(command));
                if (desc.dimension == kTexDim2DArray)
                    device.UploadTexture2DArray(command.mainTextureId, desc);
                else
                    device.UploadTextureCubeArray(command.mainTextureId, desc);
                ApplySampling(device, command, command.mainTextureId, false);
            }
            return true;
        default:
            return false;
    }
}

// Uploads ready commands until the time slice is used up. The clock started at the top of
// AsyncResourceUpload, so time spent on finished reads counts as well. Time is checked before a
// command and not during it: with a 2 ms slice, an upload begun at 1.9 ms still runs to its end. A
// slice of 0 uploads nothing.
void AsyncUploadManager::UploadReadyCommands(GfxDevice& device, double sliceSeconds, int32_t stopTextureId, uint64_t startNanoseconds)
{
    while (double(NowNanoseconds() - startNanoseconds) * 1e-9 < sliceSeconds)
    {
        AsyncTextureUploadRequest* command;
        {
            Mutex::AutoLock lock(m_QueueMutex);
            command = m_Ready.Pop();
        }
        if (command == nullptr)
            return;
        // Worked out before the command is finished, because from then on its texture id may
        // belong to another upload. A stopTextureId of 0 means no early stop.
        const bool stop = stopTextureId != 0 && command->mainTextureId == stopTextureId;
        if (command->readFailed)
            FailCommand(*command);
        else
        {
            // A failed upload is not retried. The command is still finished, so its ring bytes
            // return and its ticket completes.
            if (!UploadCommand(device, *command))
                ErrorString("AsyncResourceUpload failed.");
            if (!command->name.empty())
                device.SetTextureName(command->mainTextureId, command->name.c_str());
            FinishCommand(*command);
        }
        if (stop)
            return;
    }
}

// Frees, creates or grows the ring, and only while issued and completed counts are equal, since
// otherwise reads, jobs or waiting uploads still point into it. Once nothing is left to do, it
// also brings m_QueuedCount back down, which is what the waiting loops look for.
void AsyncUploadManager::ResizeRingWhenIdle(int32_t bufferSizeMegabytes)
{
    if (m_IssuedCount != m_CompletedCount)
        return;
    const int32_t issued = m_IssuedCount;
    bool holding;
    {
        Mutex::AutoLock lock(m_QueueMutex);
        // QueueUploadCommand pushes before it counts, so a command can already be held while
        // m_QueuedCount does not include it. Without this test the ring could be dropped although
        // that command is waiting for it.
        holding = m_Held != nullptr;
    }
    if (m_QueuedCount.load(std::memory_order_acquire) == issued && !holding)
    {
        if (m_Ring != nullptr)
            TOVAN_DELETE(m_Ring, kMemGfxDevice);
        m_Ring = nullptr;
        m_RingSize = 0;
        // Forgets the size that large requests called for, so the next batch starts again from the
        // configured size.
        m_RequiredSize = 0;
        m_IssuedCount = 0;
        m_CompletedCount = 0;
        // Subtracted rather than stored: a command queued meanwhile keeps its count.
        m_QueuedCount.fetch_sub(issued, std::memory_order_acq_rel);
        return;
    }
    const int32_t megabytes = std::clamp(bufferSizeMegabytes, kMinBufferMegabytes, kMaxBufferMegabytes);
    // The configured size is a lower bound, and TryIssue may have asked for more. A setting of 16
    // that passes the clamp gives 16777216 bytes; if a 20971520-byte request was seen, that larger
    // number stays.
    m_RequiredSize = std::max(uint64_t(megabytes) * kMegabyte, m_RequiredSize);
    // The ring is not made smaller while work remains; a lower setting takes effect only after the
    // ring has been freed.
    if (m_RequiredSize <= m_RingSize && m_Ring != nullptr)
        return;
    if (m_Ring != nullptr)
        TOVAN_DELETE(m_Ring, kMemGfxDevice);
    m_Ring = TOVAN_NEW(UploadRingBuffer, kMemGfxDevice)(m_RequiredSize);
    // With m_Ring null, IssueUploadReads leaves the commands queued, and the next step tries the
    // allocation again.
    if (!m_Ring->IsValid())
    {
        ErrorStringFormat("AsyncUploadManager: could not allocate an upload buffer of %llu bytes", (unsigned long long)m_RequiredSize);
        TOVAN_DELETE(m_Ring, kMemGfxDevice);
        m_Ring = nullptr;
        m_RingSize = 0;
        return;
    }
    m_RingSize = m_RequiredSize;
    m_PeakRingSize = std::max(m_PeakRingSize, m_RingSize);
}

// The held command goes first because it is older than everything in m_Pending.
AsyncTextureUploadRequest* AsyncUploadManager::PopPending()
{
    Mutex::AutoLock lock(m_QueueMutex);
    if (m_Held != nullptr)
    {
        AsyncTextureUploadRequest* held = m_Held;
        m_Held = nullptr;
        return held;
    }
    return m_Pending.Pop();
}

// Starts the read for one command. True means the command is dealt with, including when it has
// failed; false means there is no slot or ring space yet, and the caller has to keep it and try
// again later.
bool AsyncUploadManager::TryIssue(AsyncTextureUploadRequest* command)
{
    const RequestLayout layout = LayOutRequest(*command);
    const uint64_t request = layout.total;
    // The path comes from a serialized file, possibly a downloaded one: it must not reach a local
    // file outside the game's folders, whose bytes scripts could read back as pixels.
    if (request == 0 || !IsConfinedPath(command->path.c_str()))
    {
        // Counted as issued and finished at once: it never holds ring bytes or a slot.
        ++m_IssuedCount;
        FailCommand(*command);
        return true;
    }
    // Only notes the wish, as the ring may be in use. A 20 MB request against a 16 MB ring is held
    // back until the earlier uploads finish; then ResizeRingWhenIdle builds a 20 MB ring and the
    // request is tried again.
    if (request >= m_RingSize)
        m_RequiredSize = std::max(m_RequiredSize, request);

    Mutex::AutoLock lock(m_SlotMutex);
    // Skips unusable slots just as ProcessFinishedReads does, so both indexes visit the same slots
    // in the same order. After kSlotCount skips every slot has been seen, and the command fails
    // because no later step could help it.
    for (int skipped = 0; !m_Slots[m_IssueIndex].usable; ++skipped)
    {
        if (skipped == kSlotCount)
        {
            ++m_IssuedCount;
            FailCommand(*command);
            return true;
        }
        m_IssueIndex = (m_IssueIndex + 1) % kSlotCount;
    }
    ReadSlot& slot = m_Slots[m_IssueIndex];
    // Tested before the ring allocation: returning false after a block had been taken would leave
    // bytes that no command gives back.
    if (slot.owner != nullptr)
        return false;
    uint8_t* block = m_Ring->Allocate(request);
    if (block == nullptr)
        return false;
    command->sourcePixels = block;
    command->allocatedBytes = request;
    if (command->needsConversion)
    {
        // Turns the offsets from LayOutRequest into addresses inside this block, where the
        // conversion job's output is later uploaded from.
        command->derivedA.pixels = command->derivedA.IsUsed() ? block + layout.derivedA : nullptr;
        command->derivedB.pixels = command->derivedB.IsUsed() ? block + layout.derivedB : nullptr;
    }
    slot.owner = command;
    slot.read.path = command->path;
    slot.read.buffer = block;
    // Only the payload is read from the file; the slack and the derived images are not part of the
    // read. LayOutRequest has already checked that this product stays within the limit.
    slot.read.size = command->dataSize * uint64_t(std::max(command->imageCount, 1));
    slot.read.offset = command->streamOffset;
    slot.read.cancel.store(0, std::memory_order_relaxed);
    ++m_IssuedCount;
    // Comes after the slot is filled in, since the read may begin at once. From here until its
    // status leaves kAsyncReadInProgress, neither the slot's read fields nor the block may be
    // changed.
    AsyncReadRequest(slot.read);
    m_IssueIndex = (m_IssueIndex + 1) % kSlotCount;
    return true;
}

void AsyncUploadManager::IssueUploadReads()
{
    if (m_Ring == nullptr)
        return;
    while (AsyncTextureUploadRequest* command = PopPending())
    {
        if (!TryIssue(command))
        {
            Mutex::AutoLock lock(m_QueueMutex);
            // Kept aside and not pushed back, because Push would place it behind younger commands.
            m_Held = command;
            return;
        }
    }
}

// One step of the whole pipeline, and the order matters. Finished reads come first so that they
// can be uploaded in the same step. Uploads then free ring bytes, the ring is resized if that left
// it idle, and new reads are issued last into the space gained.
void AsyncUploadManager::AsyncResourceUpload(GfxDevice& device, int32_t timeSliceMilliseconds, int32_t bufferSizeMegabytes, int32_t stopTextureId)
{
    const uint64_t start = NowNanoseconds();
    m_LastBufferMegabytes = bufferSizeMegabytes;
    ProcessFinishedReads();
    UploadReadyCommands(device, double(timeSliceMilliseconds) / 1000.0, stopTextureId, start);
    ResizeRingWhenIdle(bufferSizeMegabytes);
    IssueUploadReads();
}

// Runs steps until the ticket completes. Each step gets 2 ms and stops early at textureId, so the
// caller is not kept for uploads queued behind it.
void AsyncUploadManager::SyncAsyncResourceUpload(GfxDevice& device, int32_t textureId, AsyncUploadTicket ticket, int32_t bufferSizeMegabytes)
{
    while (!IsUploadComplete(ticket.command, ticket.counter))
    {
        // Nothing queued or in flight: the command is not this manager's and would never finish.
        if (m_QueuedCount.load(std::memory_order_acquire) == 0)
        {
            ErrorString("AsyncUploadManager: waited for an upload that was never queued");
            return;
        }
        AsyncResourceUpload(device, 2, bufferSizeMegabytes, textureId);
        // Checked again before the wait, which would otherwise block on the read of some other
        // texture.
        if (IsUploadComplete(ticket.command, ticket.counter))
            return;
        WaitForCurrentRead();
    }
}

// Returns once an upload for textureId has finished. With 0, or an id that has nothing queued, it
// runs until the whole queue is empty.
void AsyncUploadManager::SyncUploadsThroughTexture(GfxDevice& device, int32_t textureId)
{
    // Cleared so that an upload of the same texture finished before this call is not mistaken for
    // the one being waited for.
    m_LastFinishedTextureId = 0;
    while (m_QueuedCount.load(std::memory_order_acquire) != 0)
    {
        AsyncResourceUpload(device, 2, m_LastBufferMegabytes, textureId);
        if (textureId != 0 && m_LastFinishedTextureId == textureId)
            return;
        WaitForCurrentRead();
    }
}

// Gathers the main texture ids of commands that use this path. An id appears once for each such
// command, so it may be repeated. The two locks are taken one after the other and never nested
// here.
void AsyncUploadManager::CollectTexturesReadingFile(const core::string& path, dynamic_array<int32_t>& textureIds)
{
    auto collect = [&](const AsyncTextureUploadRequest* command) {
        if (command != nullptr && command->path == path)
            textureIds.push_back(command->mainTextureId);
    };
    {
        Mutex::AutoLock lock(m_SlotMutex);
        for (const ReadSlot& slot : m_Slots)
            collect(slot.owner);
    }
    Mutex::AutoLock lock(m_QueueMutex);
    collect(m_Held);
    for (const AsyncTextureUploadRequest* command = m_Pending.head; command != nullptr; command = command->link)
        collect(command);
    for (const AsyncTextureUploadRequest* command = m_Ready.head; command != nullptr; command = command->link)
        collect(command);
}

// Refuses to close a file while a slot is assigned to it. Commands still pending have not asked
// for a read, and those in m_Ready have finished theirs, so only the slots are checked.
void AsyncUploadManager::CloseUploadFile(const core::string& path)
{
    if (m_QueuedCount.load(std::memory_order_acquire) > 0)
    {
        Mutex::AutoLock lock(m_SlotMutex);
        for (int step = 0, index = m_CompletionIndex; step < kSlotCount; ++step, index = (index + 1) % kSlotCount)
        {
            const ReadSlot& slot = m_Slots[index];
            if (!slot.usable)
                continue;
            // Slots are filled and emptied in order, so the first empty usable one marks the end
            // of those in use.
            if (slot.owner == nullptr)
                break;
            if (slot.read.path == path)
            {
                ErrorStringFormat("AsyncUploadManager: Failed to close file %s. Ensure all async operations are complete before unloading bundles.",
                                  path.c_str());
                return;
            }
        }
    }
    AsyncReadCloseCachedFile(path);
}

// Stricter than closing one file: any counted upload blocks it. The count drops in
// ResizeRingWhenIdle and not when an upload finishes, so a step may still be needed after the last
// one.
void AsyncUploadManager::CloseAllUploadFiles()
{
    if (m_QueuedCount.load(std::memory_order_acquire) > 0)
    {
        ErrorString("AsyncUploadManager: Cannot close all files. Ensure all async operations are complete before unloading bundles.");
        return;
    }
    AsyncReadCloseAllCachedFiles();
}

AsyncUploadManager* GetAsyncUploadManager()
{
    return s_Manager;
}

// A second call keeps the existing manager and what it has queued.
void CreateAsyncUploadManager()
{
    if (s_Manager == nullptr)
        s_Manager = TOVAN_NEW(AsyncUploadManager, kMemManager)();
}

void DestroyAsyncUploadManager()
{
    if (s_Manager != nullptr)
        TOVAN_DELETE(s_Manager, kMemManager);
    s_Manager = nullptr;
}

namespace
{
// The manager is looked up on every call, so the hook can be installed before the manager exists
// and simply does nothing without one.
void StepOnDevice(GfxDevice& device, int timeSliceMs, int bufferSizeMB, TextureID stopTexture)
{
    if (AsyncUploadManager* manager = GetAsyncUploadManager())
        manager->AsyncResourceUpload(device, timeSliceMs, bufferSizeMB, stopTexture);
}

void SyncOnDevice(GfxDevice& device, TextureID texture)
{
    if (AsyncUploadManager* manager = GetAsyncUploadManager())
        manager->SyncUploadsThroughTexture(device, texture);
}

void CreateAtInitialize(void*)
{
    CreateAsyncUploadManager();
}

void DestroyAtCleanup(void*)
{
    DestroyAsyncUploadManager();
}

}

// Waits for the uploads that use a file, then closes it. The ids are collected first because
// waiting needs them one by one; a repeated id is waited for again, since one wait can end after a
// single upload of that texture.
void FinishUploadsAndCloseFile(const core::string& path)
{
    AsyncUploadManager* manager = GetAsyncUploadManager();
    if (manager == nullptr)
    {
        AsyncReadCloseCachedFile(path);
        return;
    }
    dynamic_array<int32_t> textureIds(kMemTempAlloc);
    manager->CollectTexturesReadingFile(path, textureIds);
    // Without a device nothing is waited for, and CloseUploadFile then reports an error if a slot
    // is still assigned to the file.
    if (GfxDevice* device = GetThreadOrMainGfxDevice())
    {
        // Through the device: on a threaded device the uploads belong to the render thread.
        for (int32_t id : textureIds)
            device->SyncAsyncResourceUpload(uint32_t(id));
    }
    manager->CloseUploadFile(path);
}

// Lets device code step and wait for uploads through function hooks, without calling the manager
// directly.
void InstallAsyncUploadDeviceHooks()
{
    InstallHook(GetGfxDeviceHooks().asyncResourceUpload, &StepOnDevice);
    InstallHook(GetGfxDeviceHooks().syncAsyncResourceUpload, &SyncOnDevice);
}

void RemoveAsyncUploadDeviceHooks()
{
    ClearHook(GetGfxDeviceHooks().asyncResourceUpload);
    ClearHook(GetGfxDeviceHooks().syncAsyncResourceUpload);
}

namespace
{
// Constructing this static object registers the two callbacks that tie the manager's lifetime to
// runtime initialization and cleanup.
RegisterRuntimeInitializeAndCleanup s_AsyncUploadManagerRegistration(CreateAtInitialize, DestroyAtCleanup, 0);
}
