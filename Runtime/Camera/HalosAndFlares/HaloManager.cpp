// The halo list and the halo pass of a camera render: culling, batching, the geometry jobs and
// the one draw.
#include "Runtime/Camera/HalosAndFlares/HaloManager.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include "Runtime/Camera/Component/Camera.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/HalosAndFlares/EffectMaterial.h"
#include "Runtime/Camera/HalosAndFlares/Internal/EffectDrawingCommon.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/GfxDevice/Interface/GeometryJobs.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/Graphics/GraphicsSettings.h"
#include "Runtime/Graphics/Mesh/VertexFormats.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Shaders/GraphicsHooks.h"
#include "Runtime/ShaderRuntime/Material.h"
#include "Runtime/ShaderRuntime/Shader.h"
#include "Runtime/ShaderRuntime/ShaderPassContext.h"

namespace
{
HaloManager* s_HaloManager = nullptr;

// The job block: this header, one device request per possible range, then the batches. The fill
// function receives the requests and finds the header just before them.
struct HaloJobBlock
{
    // Points into the same allocation, past the requests, so freeing the block frees the batches
    // too.
    HaloBatch* batches;
    uint8_t linearColorSpace;
    uint8_t swapRedBlue;
};
const size_t kHaloHeaderBytes = 16;
static_assert(sizeof(HaloJobBlock) <= kHaloHeaderBytes, "the header fits before the requests");

// Lays out header, requests and batches in one 16-byte aligned allocation. The request bytes are
// rounded up to 16 so that the batches start aligned as well. Requests and batches are left
// uninitialised: StartBatch must prepare a batch before its count is read.
HaloJobBlock* AllocateHaloBlock(size_t entryCount, size_t batchCount)
{
    const size_t requestBytes = effectdrawing::RoundUp16(sizeof(DynamicVBOGeometryJobEntry) * entryCount);
    const size_t bytes = kHaloHeaderBytes + requestBytes + sizeof(HaloBatch) * batchCount;
    uint8_t* memory = static_cast<uint8_t*>(TOVAN_MALLOC_ALIGNED(kMemTempJobAlloc, bytes, 16));
    return new (memory) HaloJobBlock{reinterpret_cast<HaloBatch*>(memory + kHaloHeaderBytes + requestBytes), 0, 0};
}

DynamicVBOGeometryJobEntry* HaloRequestsOf(HaloJobBlock* block)
{
    return reinterpret_cast<DynamicVBOGeometryJobEntry*>(reinterpret_cast<uint8_t*>(block) + kHaloHeaderBytes);
}

// The inverse of HaloRequestsOf. It works only on the pointer to the first request inside a block,
// not on a copy of the array.
HaloJobBlock* HaloBlockOf(void* requests)
{
    return reinterpret_cast<HaloJobBlock*>(static_cast<uint8_t*>(requests) - kHaloHeaderBytes);
}

// Fills one range. Request i belongs to batch i, because RenderHalos fills a batch and records its
// range before it opens the next. A range without vertex memory is skipped.
void FillHaloGeometry(void* requests, uint32_t index)
{
    const DynamicVBOGeometryJobEntry& request = static_cast<const DynamicVBOGeometryJobEntry*>(requests)[index];
    const HaloJobBlock* block = HaloBlockOf(requests);
    if (request.vertices != nullptr)
        FillHaloBatchVertices(block->batches[index], request.vertices, block->linearColorSpace != 0, block->swapRedBlue != 0);
}

void FreeHaloGeometryData(void* block)
{
    TOVAN_FREE(kMemTempJobAlloc, block);
}

// RememberHaloFillFence is a plain function with no argument for its caller's data, so the fence
// travels from it to RenderHalos through this variable, one per thread.
thread_local JobFence t_HaloFillFence;

void RememberHaloFillFence(const JobFence& fence)
{
    t_HaloFillFence = fence;
}

// Position (3 floats), colour (4 bytes), texture coordinate 0 (2 floats).
VertexChannelLayout MakeHaloLayout()
{
    // The offsets 0, 12 and 16 must match the 24-byte vertex record that FillHaloBatchVertices
    // writes.
    VertexChannelLayout layout = {};
    layout.channels[0] = ChannelInfo{0, 0, kChannelFormatFloat, 3};
    layout.channels[2] = ChannelInfo{0, 12, kChannelFormatColor, 4};
    layout.channels[3] = ChannelInfo{0, 16, kChannelFormatFloat, 2};
    return layout;
}
const VertexChannelLayout kHaloLayout = MakeHaloLayout();

// A size read from a file or sent by a light may be NaN or negative: such a halo would compare
// false everywhere or reach behind the camera, so it is never drawn.
bool IsDrawableSize(float size)
{
    // Infinity is refused too, while a size of 0 passes.
    return std::isfinite(size) && size >= 0.0f;
}

void StartBatch(HaloBatch& batch, const Vector3f& cameraPosition, bool worldSpace)
{
    // The entries are left as they are, since only the first `count` of them are read.
    batch.count = 0;
    batch.cameraPosition = cameraPosition;
    batch.worldSpace = worldSpace ? 1 : 0;
}
}

// The values hold until the first Update. With no transform, the world position stays at the
// origin.
HaloEntry::HaloEntry(int32_t inHandle)
    : transform(nullptr), worldPosition(0, 0, 0), viewPosition(0, 0, 0), color(0, 0, 0, 255), size(1.0f), handle(inHandle), layerBit(1)
{
}

HaloManager::HaloManager() : m_Entries(kMemRenderer), m_Material(kInstanceIDNone) {}

HaloManager::~HaloManager() = default;

int32_t HaloManager::Add()
{
    // One more than the last entry's handle, starting at 1, so 0 stays free to mean no entry. With
    // handles 1, 2, 3, removing 2 makes the next one 4; removing 3 instead would hand out 3 again,
    // so a holder must drop its handle on removal.
    const int32_t handle = m_Entries.empty() ? 1 : m_Entries.back().handle + 1;
    m_Entries.push_back(HaloEntry(handle));
    return handle;
}

// A linear search. The pointer leads into m_Entries, so it must not be kept across an Add or
// Remove.
HaloEntry* HaloManager::Find(int32_t handle)
{
    for (HaloEntry& entry : m_Entries)
        if (entry.handle == handle)
            return &entry;
    return nullptr;
}

const HaloEntry* HaloManager::FindEntry(int32_t handle) const
{
    // The cast only lets the search be shared; Find changes nothing.
    return const_cast<HaloManager*>(this)->Find(handle);
}

void HaloManager::Update(int32_t handle, Transform* transform, ColorRGBA32 color, uint32_t layerBit, float size)
{
    // An unknown handle, 0 included, is ignored.
    HaloEntry* entry = Find(handle);
    if (entry == nullptr)
        return;
    entry->transform = transform;
    entry->color = color;
    entry->layerBit = layerBit;
    entry->size = size;
}

void HaloManager::Remove(int32_t handle)
{
    if (HaloEntry* entry = Find(handle))
        m_Entries.erase(entry);
}

bool HaloManager::HasHalosToRender(const CullResults& results) const
{
    // A camera that renders with a replacement shader draws no halos.
    return !m_Entries.empty() && results.camera.replacementShader == nullptr;
}

void HaloManager::RenderHalos(const CullResults& results, ShaderPassContext& context, const Matrix4x4f& view, EffectPassApplier applyPass)
{
    if (!HasHalosToRender(results))
        return;
    // The checks that can end the pass early come before the block is allocated, so they have
    // nothing to free.
    Material* material = RefreshEffectMaterial(kBuiltinShaderLightHalo, m_Material);
    Camera* camera = effectdrawing::CurrentRenderCamera();
    if (material == nullptr || camera == nullptr)
        return;
    Shader* shader = material->GetShader();
    const int32_t subShader = shader->GetActiveSubShaderIndex();
    GfxDevice& device = GetGfxDevice();

    const size_t entryCount = m_Entries.size();
    // Rounded up, so there is room even if every entry is visible: one entry more than a full
    // batch gives 2.
    const size_t batchCapacity = (entryCount + kHalosPerBatch - 1) / kHalosPerBatch;
    HaloJobBlock* block = AllocateHaloBlock(entryCount, batchCapacity);
    // The fill jobs get only the request pointer, so the device settings they need travel in the
    // block's header.
    block->linearColorSpace = GetActiveColorSpace() == kLinearColorSpace ? 1 : 0;
    block->swapRedBlue = GetGraphicsCaps().hasSwappedColorByteOrder ? 1 : 0;
    DynamicVBOGeometryJobEntry* ranges = HaloRequestsOf(block);

    const uint32_t cullingMask = camera->GetCullingMask();
    const Vector3f cameraPosition = camera->GetPosition();
    // With stereo on, the vertices are built in world space and the device's view matrix stays in
    // use. Otherwise they are built in view space.
    const bool worldSpace = camera->GetStereoEnabled();
    // The first batch is open from the start, so batchCount - 1 is a valid index even when nothing
    // is visible.
    uint32_t batchCount = 1;
    uint32_t rangeCount = 0;
    StartBatch(block->batches[0], cameraPosition, worldSpace);
    for (HaloEntry& entry : m_Entries)
    {
        if (entry.transform != nullptr)
            entry.worldPosition = entry.transform->GetPosition();
        entry.viewPosition = view.MultiplyPoint3(entry.worldPosition);
        // The view looks along negative z, so a halo is kept only if it lies at least its size in
        // front of the camera: with size 2, z = -2 is kept and z = -1.5 is not. The distance fade
        // in HaloVertexColor relies on this limit. At z = -3 its factor is 129, which turns a
        // channel of 255 into 128.
        const bool visible = IsDrawableSize(entry.size) && entry.viewPosition.z <= -entry.size && (entry.layerBit & cullingMask) != 0;
        if (!visible)
            continue;
        HaloBatch* batch = &block->batches[batchCount - 1];
        // A new batch opens only when another visible halo needs it, so batchCount cannot pass the
        // capacity and a list that exactly fills its batches leaves no empty one behind.
        if (batch->count == kHalosPerBatch)
        {
            batch = &block->batches[batchCount++];
            StartBatch(*batch, cameraPosition, worldSpace);
        }
        // The entry is copied, with the positions just computed, so the jobs do not depend on the
        // manager's list, which may change while they run.
        batch->entries[batch->count++] = entry;
        if (batch->count == kHalosPerBatch)
            ranges[rangeCount++] = DynamicVBOGeometryJobEntry{nullptr, nullptr, uint32_t(kHalosPerBatch * kHaloVertexCount), 0, kHaloVertexStride};
    }
    const HaloBatch& last = block->batches[batchCount - 1];
    // A full last batch already has its range from the loop, and an empty one means nothing was
    // visible. Three halos of 21 vertices give a range of 63.
    if (last.count > 0 && last.count < kHalosPerBatch)
        ranges[rangeCount++] = DynamicVBOGeometryJobEntry{nullptr, nullptr, uint32_t(last.count * kHaloVertexCount), 0, kHaloVertexStride};
    if (rangeCount == 0)
    {
        // No job has been scheduled yet, so the block is freed directly.
        FreeHaloGeometryData(block);
        return;
    }

    // Summed before scheduling, because the ranges lie in the block, which may be gone afterwards.
    uint32_t vertexTotal = 0;
    for (uint32_t r = 0; r < rangeCount; ++r)
        vertexTotal += ranges[r].vertexCount;
    DynamicVBOChunk chunk;
    // Cleared first, so that a fence left by an earlier pass is not taken for this one.
    t_HaloFillFence = JobFence();
    device.ScheduleDynamicVBOGeometryJobs(&FillHaloGeometry, &RememberHaloFillFence, ranges, rangeCount, kDynamicVBOTriangleStrip, chunk);
    // The block outlives the fill jobs that read it: a job of its own frees it after them, so
    // nothing in it is read from here on.
    JobFence freed;
    ScheduleJobAfterFence(freed, &FreeHaloGeometryData, block, t_HaloFillFence);
    // The chunk is drawn only once its fill jobs are done and it is committed.
    device.EndGeometryJobFrame();
    chunk.vertexCount = vertexTotal;

    // View-space vertices need an identity view matrix, and neither kind needs a world matrix.
    // Both matrices are put back even when the pass is not applied.
    const Matrix4x4f savedView = device.GetViewMatrix();
    const Matrix4x4f savedWorld = device.GetWorldMatrix();
    if (!worldSpace)
        device.SetViewMatrix(effectdrawing::Identity());
    device.SetWorldMatrix(effectdrawing::Identity());
    const int32_t channels = applyPass(*material, subShader, context);
    if (channels != -1)
    {
        // One strip covers all the batches. Each fan starts and ends with its centre twice, so the
        // triangles joining two halos have no area.
        const DynamicVBODrawRange whole = {kHaloVertexStride, 0, vertexTotal, 0, 0};
        device.GetDynamicVBO().DrawChunkParts(chunk, uint32_t(channels), device.GetVertexDeclaration(kHaloLayout), &whole, 1);
    }
    if (!worldSpace)
        device.SetViewMatrix(savedView);
    device.SetWorldMatrix(savedWorld);
}

void CreateHaloManager()
{
    // A second call keeps the existing manager and its entries.
    if (s_HaloManager == nullptr)
        s_HaloManager = TOVAN_NEW(HaloManager, kMemRenderer)();
}

void DestroyHaloManager()
{
    TOVAN_DELETE(s_HaloManager, kMemRenderer);
    // Cleared so that GetHaloManager returns null from here on, which the halos check before they
    // use it.
    s_HaloManager = nullptr;
}

HaloManager* GetHaloManager()
{
    return s_HaloManager;
}

void RenderHalosForCamera(CullResults& results, Camera* camera)
{
    HaloManager* manager = GetHaloManager();
    ShaderPassContext* context = GetDefaultPassContextPtr();
    // Tested before the view matrix is fetched, so a camera with nothing to draw costs little.
    if (manager == nullptr || camera == nullptr || context == nullptr || !manager->HasHalosToRender(results))
        return;
    manager->RenderHalos(results, *context, camera->GetWorldToCameraMatrix());
}
