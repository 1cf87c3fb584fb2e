/*
 * Lends render textures for short use and keeps returned ones for reuse. A request first resolves
 * its description, then looks for a matching texture on the free list and creates one only when
 * none fits; the lent texture is recorded in the taken map until release moves it to the list,
 * stamped with the current frame. GarbageCollect advances that frame and destroys textures idle
 * too long, while ReleaseAllTempBuffers destroys everything, borrowed ones included. Both
 * containers hold instance ids instead of pointers, so a texture destroyed elsewhere is noticed by
 * lookup.
 */
#include "Runtime/Graphics/Texture/TempRenderTexturePool.h"
#include <map>
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Modules/RuntimeInitializeAndCleanup.h"
#include "Runtime/Core/Text/Format.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/Graphics/Texture/RenderTextureHooks.h"
#include "Runtime/Graphics/Texture/TextureSizes.h"
#include "Runtime/Memory/FixedBlockPool.h"
#include "Runtime/Objects/IdMap.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Shaders/GraphicsHooks.h"

namespace
{
// Borrowing and giving back every frame must not touch the general heap: list entries and map
// nodes come from two process-wide block pools, one per node size, made on first use.
const int32_t kTempPoolChunkBytes = 32768;
const int32_t kTempPoolAlignment = 16;
// Flag bits two descriptions must share to match (sRGB, random write, vertical flip, no resolve).
const uint32_t kTempMatchedFlags = 340;
const uint32_t kTempHideFlags = 61;
const float kTempHintValue = 1.0f;

TempRenderTexturePool* s_TempRenderTexturePool = nullptr;
}

// Named, not anonymous: the pool's container record holds these types.
namespace temppool
{
template<size_t Size>
FixedBlockPool& TempNodePool()
{
    static FixedBlockPool pool(kMemPoolAlloc, int32_t(Size), kTempPoolChunkBytes, kTempPoolAlignment);
    return pool;
}

// Single nodes use the block pool and larger counts the general allocator; deallocate must branch
// on n exactly as allocate does. It has no state and all instances compare equal, so swapped maps
// can free each other's nodes.
template<class T>
struct TempNodeAllocator
{
    typedef T value_type;
    TempNodeAllocator() noexcept = default;
    template<class U> TempNodeAllocator(const TempNodeAllocator<U>&) noexcept {}
    T* allocate(size_t n)
    {
        if (n != 1)
            return static_cast<T*>(AllocateMemory(n * sizeof(T), alignof(T), kMemPoolAlloc, kAllocateOptionNone, __FILE__, __LINE__));
        return static_cast<T*>(TempNodePool<sizeof(T)>().AllocateBlock());
    }
    void deallocate(T* p, size_t n) noexcept
    {
        if (n != 1)
            FreeMemory(p, kMemPoolAlloc);
        else
            TempNodePool<sizeof(T)>().Deallocate(p);
    }
    template<class U> bool operator==(const TempNodeAllocator<U>&) const noexcept { return true; }
    template<class U> bool operator!=(const TempNodeAllocator<U>&) const noexcept { return false; }
};

// A returned texture waiting for reuse, with the description it was created from.
struct FreeTempEntry
{
    FreeTempEntry* previous;
    FreeTempEntry* next;
    int32_t lastUsedFrame;
    InstanceID instanceId;
    RenderTextureDesc desc;
};
}

namespace
{
using temppool::FreeTempEntry;

// Flags outside the mask may differ. Deferred creation is such a flag, which is why a reused
// texture has it set again from the request.
bool DescriptionsMatch(const RenderTextureDesc& a, const RenderTextureDesc& b)
{
    return a.width == b.width && a.height == b.height && a.volumeDepth == b.volumeDepth && a.depth == b.depth && a.format == b.format
        && a.dimension == b.dimension && a.vrUsage == b.vrUsage && a.antiAliasing == b.antiAliasing && a.memorylessMode == b.memorylessMode
        && (a.flags & kTempMatchedFlags) == (b.flags & kTempMatchedFlags);
}

// Null when the id no longer names an object or names one of another type.
RenderTexture* LiveTexture(InstanceID id)
{
    Object* object = FindObjectInIdMap(id);
    return object != nullptr && object->Is<RenderTexture>() ? static_cast<RenderTexture*>(object) : nullptr;
}

void DestroyTempTexture(InstanceID id)
{
    if (RenderTexture* texture = LiveTexture(id))
        DestroySingleObject(texture);
}

// Camera-relative side: the camera's side divided by n for a request of -n; at least 1.
int CameraRelativeSide(int requested, int cameraSide)
{
    // For a camera side of 1920, 0 gives 1920, -2 gives 960 and -4000 gives 0, raised to 1 below.
    // Negating in 64 bits keeps the smallest int valid.
    const int64_t side = requested < 0 ? int64_t(cameraSide) / -int64_t(requested) : int64_t(cameraSide);
    return int(std::max<int64_t>(side, 1));
}

// The previous borrower may have changed these, so every reuse starts from bilinear, clamped
// sampling.
void ResetPooledSampling(RenderTexture& texture)
{
    GLTextureSettings& settings = texture.GetSettingsForWriting();
    settings.m_FilterMode = kTexFilterBilinear;
    settings.m_Aniso = 0;
    settings.m_MipBias = 0.0f;
    settings.m_WrapU = settings.m_WrapV = settings.m_WrapW = kTexWrapClamp;
    texture.ApplySettings();
}
}

// Entries are appended at the tail, so the head is the texture returned longest ago and the first
// one tried for a match.
struct TempRenderTexturePool::Containers
{
    typedef std::map<InstanceID, RenderTextureDesc, std::less<InstanceID>, temppool::TempNodeAllocator<std::pair<const InstanceID, RenderTextureDesc>>> TakenMap;
    TakenMap taken;
    temppool::FreeTempEntry* head = nullptr;
    temppool::FreeTempEntry* tail = nullptr;

    void Append(int32_t frame, InstanceID id, const RenderTextureDesc& desc)
    {
        void* block = temppool::TempNodePool<sizeof(FreeTempEntry)>().AllocateBlock();
        FreeTempEntry* entry = new (block) FreeTempEntry{tail, nullptr, frame, id, desc};
        (tail != nullptr ? tail->next : head) = entry;
        tail = entry;
    }
    // Unlinks and frees the entry; answers the one after it.
    FreeTempEntry* Remove(FreeTempEntry* entry)
    {
        // Read before the block is given back, because the entry is gone after Deallocate.
        FreeTempEntry* next = entry->next;
        (entry->previous != nullptr ? entry->previous->next : head) = next;
        (next != nullptr ? next->previous : tail) = entry->previous;
        temppool::TempNodePool<sizeof(FreeTempEntry)>().Deallocate(entry);
        return next;
    }
};

TempRenderTexturePool::TempRenderTexturePool() : m_Containers(TOVAN_NEW(Containers, kMemRenderer)()) {}

// Frees the list entries only; ReleaseAllTempBuffers destroys the textures themselves, so it must
// run first if they are to go.
TempRenderTexturePool::~TempRenderTexturePool()
{
    for (FreeTempEntry* entry = m_Containers->head; entry != nullptr;)
        entry = m_Containers->Remove(entry);
    TOVAN_DELETE(m_Containers, kMemRenderer);
}

int TempRenderTexturePool::GetFreeCount() const
{
    int count = 0;
    for (const FreeTempEntry* entry = m_Containers->head; entry != nullptr; entry = entry->next)
        ++count;
    return count;
}

int TempRenderTexturePool::GetTakenCount() const { return int(m_Containers->taken.size()); }

RenderTexture* TempRenderTexturePool::GetTempBuffer(int width, int height, int depthBuffer, int colorFormat, uint32_t requestFlags, int readWrite,
                                                    int antiAliasing, int memorylessMode)
{
    return GetTempBufferWithVolume(width, height, depthBuffer, colorFormat, requestFlags, 1, readWrite, antiAliasing, memorylessMode);
}

RenderTexture* TempRenderTexturePool::GetTempBufferWithVolume(int width, int height, int depthBuffer, int colorFormat, uint32_t requestFlags,
                                                              int volumeDepth, int readWrite, int antiAliasing, int memorylessMode)
{
    RenderTextureDesc desc;
    desc.width = width;
    desc.height = height;
    desc.antiAliasing = antiAliasing;
    desc.volumeDepth = volumeDepth;
    desc.format = colorFormat;
    desc.depth = depthBuffer;
    desc.dimension = (requestFlags & kTempBufferCube) != 0 ? kTexDimCUBE : (requestFlags & kTempBuffer2DArray) != 0 ? kTexDim2DArray : kTexDim2D;
    desc.shadowSamplingMode = kShadowSamplingNone;
    desc.vrUsage = 0;
    desc.memorylessMode = memorylessMode;
    desc.flags = kRTFlagAllowVerticalFlip | kRTFlagAutoGenerateMips;
    // Any value but 1 asks for sRGB; GetTempBufferFromDesc drops the flag again where it does not
    // apply.
    desc.flags |= readWrite != 1 ? uint32_t(kRTFlagSRGB) : 0u;
    desc.flags |= (requestFlags & kTempBufferRandomWrite) != 0 ? uint32_t(kRTFlagRandomWrite) : 0u;
    desc.flags |= (requestFlags & kTempBufferDeferCreation) != 0 ? uint32_t(kRTFlagCreatedFromScript) : 0u;
    desc.flags |= (requestFlags & kTempBufferDepthSurfaceFlag) != 0 ? uint32_t(kRTFlagDepthSurfaceFlag) : 0u;
    return GetTempBufferFromDesc(desc);
}

RenderTexture* TempRenderTexturePool::GetTempBufferFromDesc(RenderTextureDesc desc)
{
    GfxDevice* device = GetThreadOrMainGfxDevice();
    // The default formats are resolved before matching, so a request for the default can reuse a
    // texture made with that format by name.
    if (desc.format == kRTFormatDefault && device != nullptr)
        desc.format = device->GetDefaultRTFormat();
    else if (desc.format == kRTFormatDefaultHDR && device != nullptr)
        desc.format = device->GetDefaultHDRRTFormat();
    const int defaultHDR = device != nullptr ? device->GetDefaultHDRRTFormat() : kRTFormatDefaultHDR;
    // Clearing the bit ahead of the search lets requests that differ only in an sRGB flag without
    // effect share textures.
    if (GetActiveColorSpace() != kLinearColorSpace || desc.format == defaultHDR)
        desc.flags &= ~uint32_t(kRTFlagSRGB);
    const bool cube = desc.dimension == kTexDimCUBE;
    // A side below 1 means relative to the current camera; cubes cannot use this, and without a
    // camera the request yields null.
    if (desc.width < 1 || desc.height < 1)
    {
        CurrentCameraInfo camera;
        bool (*getCamera)(CurrentCameraInfo&) = GetRenderTextureCameraHooks().getCurrentCamera;
        if (cube || getCamera == nullptr || !getCamera(camera))
            return nullptr;
        desc.width = CameraRelativeSide(desc.width, camera.pixelWidth);
        desc.height = CameraRelativeSide(desc.height, camera.pixelHeight);
    }
    // Cube sides must be equal powers of two: 256x256 passes, while 256x128 and 300x300 give null.
    if ((cube && (!IsPowerOfTwoSize(desc.width) || desc.width != desc.height)) || desc.antiAliasing < 1)
        return nullptr;

    // The loop leaves texture set to the last entry's lookup even when nothing matched, so match
    // decides and the else branch clears texture.
    RenderTexture* texture = nullptr;
    FreeTempEntry* match = m_Containers->head;
    for (; match != nullptr; match = match->next)
        if ((texture = LiveTexture(match->instanceId)) != nullptr && DescriptionsMatch(match->desc, desc))
            break;
    if (match != nullptr)
    {
        // The creation description is kept, not the request, since it describes the real surfaces.
        // This copy must come before Remove frees the entry.
        m_Containers->taken[match->instanceId] = match->desc;
        m_Containers->Remove(match);
        ResetPooledSampling(*texture);
        const bool defer = (desc.flags & kRTFlagCreatedFromScript) != 0;
        texture->SetCreatedFromScript(defer);
        if (defer)
            texture->DiscardContents();
        texture->SetTexelSizeFlip(false);
    }
    else
        texture = nullptr;
    if (texture == nullptr)
    {
        ++m_CreatedCount;
        texture = NewObject<RenderTexture>(kMemBaseObject);
        if (texture == nullptr)
            return nullptr;
        texture->Reset();
        texture->SetHideFlags(kTempHideFlags);
        texture->SetName(FormatString("TempBuffer %d %ix%i", m_CreatedCount, desc.width, desc.height).c_str());
        texture->SetRenderTextureDesc(desc);
        texture->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
        if ((desc.flags & kRTFlagCreatedFromScript) == 0)
            (void)texture->Create();
        // Stored with the resolved format and size, which is what later requests are compared with
        // once the texture is returned.
        m_Containers->taken[texture->GetInstanceID()] = desc;
    }
    // Runs for reused and new textures alike, and is paired with NotifySurfacesReleased on return.
    texture->NotifySurfacesAcquired(14, 0, 1, 0, kTempHintValue);
    return texture;
}

void TempRenderTexturePool::ReleaseTempBuffer(RenderTexture* texture)
{
    if (texture == nullptr)
        return;
    // A second release of the same texture finds nothing in the map and logs an error, so it
    // cannot enter the free list twice.
    Containers::TakenMap::iterator it = m_Containers->taken.find(texture->GetInstanceID());
    if (it == m_Containers->taken.end())
    {
        ErrorStringObject("Attempting to release RenderTexture that were not gotten as a temp buffer", texture->GetInstanceID());
        return;
    }
    m_Containers->Append(m_Frame, it->first, it->second);
    m_Containers->taken.erase(it);
    texture->NotifySurfacesReleased(false);
}

// Each call counts as one frame. With a limit of 2, a texture returned at frame 10 survives frames
// 11 and 12 and is destroyed at 13, when its age is 3. A negative age also counts as expired.
void TempRenderTexturePool::GarbageCollect(int maxUnusedFrames)
{
    ++m_Frame;
    for (FreeTempEntry* entry = m_Containers->head; entry != nullptr;)
    {
        const int32_t age = m_Frame - entry->lastUsedFrame;
        if (age <= maxUnusedFrames && age >= 0)
        {
            entry = entry->next;
            continue;
        }
        // The id is copied first because Remove frees the entry that holds it.
        const InstanceID id = entry->instanceId;
        entry = m_Containers->Remove(entry);
        DestroyTempTexture(id);
    }
}

void TempRenderTexturePool::ReleaseAllTempBuffers()
{
    // The shared map is emptied before any texture is destroyed, so the loop walks a local map
    // that destruction cannot change. Borrowers must not use their pointers afterwards.
    Containers::TakenMap taken;
    taken.swap(m_Containers->taken);
    for (const auto& entry : taken)
        DestroyTempTexture(entry.first);
    while (m_Containers->head != nullptr)
    {
        const InstanceID id = m_Containers->head->instanceId;
        m_Containers->Remove(m_Containers->head);
        DestroyTempTexture(id);
    }
}

// Null before creation and after deletion, so callers check it.
TempRenderTexturePool* GetTempRenderTexturePool() { return s_TempRenderTexturePool; }

void CreateTempRenderTexturePool()
{
    if (s_TempRenderTexturePool == nullptr)
        s_TempRenderTexturePool = TOVAN_NEW(TempRenderTexturePool, kMemRenderer)();
}

// Clearing the pointer makes later collect and release calls do nothing.
void DeleteTempRenderTexturePool()
{
    TOVAN_DELETE(s_TempRenderTexturePool, kMemRenderer);
    s_TempRenderTexturePool = nullptr;
}

void CollectTempRenderTextures(int32_t unusedFrames)
{
    if (s_TempRenderTexturePool != nullptr)
        s_TempRenderTexturePool->GarbageCollect(unusedFrames);
}

void ReleaseTempRenderTextures()
{
    if (s_TempRenderTexturePool != nullptr)
        s_TempRenderTexturePool->ReleaseAllTempBuffers();
}

namespace
{
// The pool outlives engine clean-up's releases; the runtime's clean-up deletes it last.
void DeletePoolAtRuntimeCleanup(void*)
{
    DeleteTempRenderTexturePool();
}

// Only a clean-up function is registered; the pool has to be made by calling
// CreateTempRenderTexturePool.
RegisterRuntimeInitializeAndCleanup s_TempRenderTexturePoolRegistration(nullptr, DeletePoolAtRuntimeCleanup, 0);
}
