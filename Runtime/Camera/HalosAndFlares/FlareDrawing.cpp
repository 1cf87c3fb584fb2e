// The flare draw of a camera: one geometry job per visible flare into one chunk of the device's
// dynamic buffer, drawn in runs of consecutive flares that share a texture.
#include <cstring>
#include <new>
#include "Runtime/Camera/Component/Camera.h"
#include "Runtime/Camera/Environment/RenderSettings.h"
#include "Runtime/Camera/HalosAndFlares/EffectMaterial.h"
#include "Runtime/Camera/HalosAndFlares/Internal/EffectDrawingCommon.h"
#include "Runtime/Camera/HalosAndFlares/Flare.h"
#include "Runtime/Camera/HalosAndFlares/FlareGeometry.h"
#include "Runtime/Camera/HalosAndFlares/FlareManager.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/GfxDevice/Interface/GeometryJobs.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/Graphics/GraphicsSettings.h"
#include "Runtime/Graphics/Mesh/VertexFormats.h"
#include "Runtime/Graphics/Texture/Texture.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Shaders/GraphicsHooks.h"
#include "Runtime/ShaderRuntime/Material.h"
#include "Runtime/ShaderRuntime/Shader.h"
#include "Runtime/ShaderRuntime/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

namespace
{
// The job block: this header, the device's requests, the draw records, then the copied elements.
struct FlareJobBlock
{
    FlareDrawRecord* records;
};
// A multiple of 16, so the requests after the header keep the block's 16-byte alignment.
const size_t kFlareHeaderBytes = 16;
static_assert(sizeof(FlareJobBlock) <= kFlareHeaderBytes, "the header fits before the requests");

// Steps back from the request array to the header. It holds only for the array that DrawFlares
// places exactly kFlareHeaderBytes into its block.
FlareJobBlock* FlareBlockOf(void* requests)
{
    return reinterpret_cast<FlareJobBlock*>(static_cast<uint8_t*>(requests) - kFlareHeaderBytes);
}

// The job gets just the requests pointer and an index; the same index picks the request and its
// draw record. An entry without vertex memory is skipped.
void FlareGeometryJob(void* requests, uint32_t index)
{
    const DynamicVBOGeometryJobEntry& request = static_cast<const DynamicVBOGeometryJobEntry*>(requests)[index];
    if (request.vertices != nullptr)
        WriteFlareVertices(FlareBlockOf(requests)->records[index], request.vertices);
}

// Header, requests, records and elements are one allocation, so one free releases them all.
void FlareGeometryJobCleanup(void* block)
{
    TOVAN_FREE(kMemTempJobAlloc, block);
}

// The fence callback has no parameter for user data, so it leaves the fence here for DrawFlares.
// One per thread keeps draws on different threads apart; the callback has to run on the scheduling
// thread.
thread_local JobFence t_FlareFillFence;

void RememberFlareFillFence(const JobFence& fence)
{
    t_FlareFillFence = fence;
}

// Position at byte 0, colour at 12 and texture coordinates at 16 give 24 bytes, the same order as
// the FlareVertexRecord that the jobs write.
VertexChannelLayout MakeFlareLayout()
{
    VertexChannelLayout layout = {};
    layout.channels[0] = ChannelInfo{0, 0, kChannelFormatFloat, 3};
    layout.channels[2] = ChannelInfo{0, 12, kChannelFormatColor, 4};
    layout.channels[3] = ChannelInfo{0, 16, kChannelFormatFloat, 2};
    return layout;
}
const VertexChannelLayout kFlareLayout = MakeFlareLayout();

// Borrowed pointers, used within one DrawFlares call; m_Entries must not change size while they
// are held.
struct CollectedFlare
{
    const FlareEntry* entry;
    const Flare* flare;
    Texture* texture;
    float fade;
};

// Draws one run, in parts of at most 16,384 quads: every part's indices start again at its first
// vertex, so no index passes 65,535 however many elements the run's flares hold.
void DrawRun(GfxDevice& device, const DynamicVBOChunk& chunk, uint32_t channels, uint32_t firstVertex, uint32_t vertexCount)
{
    void* declaration = device.GetVertexDeclaration(kFlareLayout);
    const uint32_t maxVertices = kMaxFlareQuadsPerDraw * kFlareVerticesPerElement;
    while (vertexCount > 0)
    {
        // 20,000 quads are 80,000 vertices, drawn as 65,536 and then 14,464, with 98,304 and
        // 21,696 indices.
        const uint32_t count = vertexCount < maxVertices ? vertexCount : maxVertices;
        const DynamicVBODrawRange part = {kFlareVertexStride, firstVertex * kFlareVertexStride, count, 0, count / 4 * 6};
        device.GetDynamicVBO().DrawChunkParts(chunk, channels, declaration, &part, 1);
        firstVertex += count;
        vertexCount -= count;
    }
}

FastPropertyName FlareTextureName()
{
    static FastPropertyName name = FastPropertyName::FromName("_FlareTexture");
    return name;
}
}

void FlareManager::RenderFlares(const Matrix4x4f& worldToCamera, EffectPassApplier applyPass)
{
    // Without a material or a camera the function returns before UpdateVisibility, so visibility
    // is not updated either.
    Material* material = RefreshEffectMaterial(kBuiltinShaderLensFlare, m_Material);
    if (material == nullptr)
        return;
    // The shader is not null here, because RefreshEffectMaterial answers null for a material
    // without one.
    const int32_t subShader = material->GetShader()->GetActiveSubShaderIndex();
    Camera* camera = effectdrawing::CurrentRenderCamera();
    if (camera == nullptr)
        return;
    UpdateVisibility();
    if (m_Entries.empty())
        return;
    DrawFlares(*camera, worldToCamera, *material, subShader, applyPass);
}

// Collects the flares to draw, copies what the jobs need into one block, schedules the vertex
// jobs, then draws the chunk in runs. The order of `collected` sets the order of requests,
// vertices and runs alike.
void FlareManager::DrawFlares(Camera& camera, const Matrix4x4f& worldToCamera, Material& material, int32_t subShader, EffectPassApplier applyPass)
{
    const dynamic_array<float>* fades = FindFades(camera.GetInstanceID());
    if (fades == nullptr)
        return;
    dynamic_array<CollectedFlare> collected(kMemTempAlloc);
    size_t elementTotal = 0;
    for (size_t i = 0; i < m_Entries.size(); ++i)
    {
        const FlareEntry& entry = m_Entries[i];
        // Fades run parallel to m_Entries, so index i serves both. The negated comparison also
        // skips a NaN fade.
        if (!entry.inUse || !((*fades)[i] > 0.0f))
            continue;
        PPtr<Flare> flarePtr;
        flarePtr.SetInstanceID(entry.flare);
        const Flare* flare = entry.flare != kInstanceIDNone ? flarePtr.Get() : nullptr;
        Texture* texture = flare != nullptr ? flare->GetTexture().Get() : nullptr;
        if (texture == nullptr)
            continue;
        // A flare without elements is still collected; it takes a request of zero vertices and
        // adds nothing to its run.
        collected.push_back(CollectedFlare{&entry, flare, texture, (*fades)[i]});
        elementTotal += flare->GetElements().size();
    }
    if (collected.empty())
        return;

    Matrix4x4f cameraToWorld;
    if (!worldToCamera.InvertGeneral(cameraToWorld))
        cameraToWorld.SetIdentity();
    const RenderSettings* settings = GetRenderSettingsPtr();
    // Density 0 makes the fog factor exp(0) = 1, so a flare that uses fog keeps its full
    // intensity.
    const float fogDensity = settings != nullptr && settings->GetUseFog() ? settings->GetFogDensity() : 0.0f;
    const bool stereo = camera.GetStereoEnabled();
    const bool linear = GetActiveColorSpace() == kLinearColorSpace;
    const bool swapRedBlue = GetGraphicsCaps().hasSwappedColorByteOrder;

    const size_t count = collected.size();
    // Rounded up so that the records, and after them the elements, also start on 16-byte
    // boundaries.
    const size_t requestBytes = effectdrawing::RoundUp16(sizeof(DynamicVBOGeometryJobEntry) * count);
    const size_t recordBytes = effectdrawing::RoundUp16(sizeof(FlareDrawRecord) * count);
    uint8_t* memory = static_cast<uint8_t*>(
        TOVAN_MALLOC_ALIGNED(kMemTempJobAlloc, kFlareHeaderBytes + requestBytes + recordBytes + sizeof(FlareElement) * elementTotal, 16));
    FlareJobBlock* block = new (memory) FlareJobBlock{reinterpret_cast<FlareDrawRecord*>(memory + kFlareHeaderBytes + requestBytes)};
    DynamicVBOGeometryJobEntry* requests = reinterpret_cast<DynamicVBOGeometryJobEntry*>(memory + kFlareHeaderBytes);
    FlareElement* elements = reinterpret_cast<FlareElement*>(memory + kFlareHeaderBytes + requestBytes + recordBytes);
    for (size_t f = 0; f < count; ++f)
    {
        const CollectedFlare& source = collected[f];
        const dynamic_array<FlareElement>& flareElements = source.flare->GetElements();
        const uint32_t elementCount = uint32_t(flareElements.size());
        // The jobs read this copy and not the asset's own array, which may change before they run.
        if (elementCount > 0)
            std::memcpy(static_cast<void*>(elements), flareElements.data(), sizeof(FlareElement) * elementCount);
        const int width = source.texture->GetDataWidth();
        const int height = source.texture->GetDataHeight();
        FlareDrawRecord& record = *new (&block->records[f]) FlareDrawRecord();
        record.worldToCamera = worldToCamera;
        record.cameraToWorld = cameraToWorld;
        record.intensity = source.entry->brightness * source.fade;
        record.sourceColor = source.entry->color;
        record.textureLayout = source.flare->GetTextureLayout();
        record.fogDensity = fogDensity;
        // A directional source is placed against its direction at this distance, beyond the near
        // plane: near 0.3 gives 0.6 for a direction of length 1.
        record.directionalDistance = 2.0f * camera.GetNear();
        record.position = source.entry->position;
        // Half a texel in texture coordinates, 0.5 / 256 = 0.00195 for a width of 256; a size of
        // zero gives no inset instead of a division by zero.
        record.halfTexelX = width > 0 ? 0.5f / float(width) : 0.0f;
        record.halfTexelY = height > 0 ? 0.5f / float(height) : 0.0f;
        record.elements = elements;
        record.elementCount = elementCount;
        record.directional = source.entry->directional;
        record.useFog = source.flare->GetUseFog();
        record.stereo = stereo;
        record.linearColorSpace = linear;
        record.swapRedBlue = swapRedBlue;
        requests[f] = DynamicVBOGeometryJobEntry{nullptr, nullptr, elementCount * kFlareVerticesPerElement, 0, kFlareVertexStride};
        elements += elementCount;
    }

    GfxDevice& device = GetGfxDevice();
    DynamicVBOChunk chunk;
    // Cleared first, so the cleanup cannot wait on the fence of an earlier draw if the callback is
    // not called.
    t_FlareFillFence = JobFence();
    device.ScheduleDynamicVBOGeometryJobs(&FlareGeometryJob, &RememberFlareFillFence, requests, uint32_t(count), kDynamicVBOQuads, chunk);
    JobFence freed;
    // From here on the block may be freed at any moment, so the code below reads `collected` and
    // never the records or requests.
    ScheduleJobAfterFence(freed, &FlareGeometryJobCleanup, block, t_FlareFillFence);
    // The chunk is drawn only once its fill jobs are done and it is committed (which also turns
    // its quads into indexed triangles).
    device.EndGeometryJobFrame();
    chunk.vertexCount = uint32_t(elementTotal) * kFlareVerticesPerElement;

    const Matrix4x4f savedView = device.GetViewMatrix();
    const Matrix4x4f savedWorld = device.GetWorldMatrix();
    // Without stereo the jobs write camera-space corners, so the view must be identity; stereo
    // quads are in world space and keep the camera's view.
    if (!stereo)
        device.SetViewMatrix(effectdrawing::Identity());
    device.SetWorldMatrix(effectdrawing::Identity());
    ShaderPassContext& context = GetDefaultPassContext();
    const Texture* runTexture = nullptr;
    int32_t channels = -1;
    uint32_t runStart = 0;
    uint32_t runVertices = 0;
    for (size_t f = 0; f < count; ++f)
    {
        const uint32_t vertices = uint32_t(collected[f].flare->GetElements().size()) * kFlareVerticesPerElement;
        // A new texture ends the run. Flares with textures A, A, B and 2, 3, 1 elements give 20
        // vertices from 0, then 4 from 20. The order A, B, A would give three runs.
        if (f == 0 || collected[f].texture != runTexture)
        {
            // The finished run is drawn before the next texture and pass are applied, while its
            // own are still set.
            if (runVertices > 0 && channels != -1)
                DrawRun(device, chunk, uint32_t(channels), runStart, runVertices);
            // Advances even when the run was not drawn, so later runs still start at their own
            // vertices.
            runStart += runVertices;
            runVertices = 0;
            runTexture = collected[f].texture;
            // Set before applyPass, which receives this context.
            if (context.properties != nullptr)
                context.properties->SetTextureByName(FlareTextureName(), runTexture);
            channels = applyPass(material, subShader, context);
        }
        runVertices += vertices;
    }
    // The loop draws a run only when the next one begins, so the last run is drawn here.
    if (runVertices > 0 && channels != -1)
        DrawRun(device, chunk, uint32_t(channels), runStart, runVertices);
    if (!stereo)
        device.SetViewMatrix(savedView);
    device.SetWorldMatrix(savedWorld);
}
