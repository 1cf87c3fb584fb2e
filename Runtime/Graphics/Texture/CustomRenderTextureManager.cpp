/*
 * Keeps lists of custom render textures and, once a frame, draws those that are due. Registering
 * sorts a texture into lists by its modes, while explicit requests go to the pending lists. Update
 * first rebuilds dependency sets and prepares each texture, then draws initialisations before
 * updates; pending lists are emptied afterwards, realtime lists persist. Each draw binds a face or
 * slice, sets the material's values and issues one call per zone batch. The lists hold raw
 * pointers, so a texture has to be unregistered before it is destroyed.
 */
#include "Runtime/Graphics/Texture/CustomRenderTextureManager.h"
#include <algorithm>
#include <cmath>
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/Interface/GfxRenderStateDesc.h"
#include "Runtime/Graphics/Texture/CustomRenderTexture.h"
#include "Runtime/Graphics/Texture/TextureBlitHooks.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Settings/TimeManager.h"
#include "Runtime/ShaderRuntime/Material.h"
#include "Runtime/ShaderRuntime/ScriptMapper.h"
#include "Runtime/ShaderRuntime/Shader.h"
#include "Runtime/ShaderRuntime/ShaderPassContext.h"

namespace
{
CustomRenderTextureManager* s_Manager = nullptr;

const uint32_t kManagerMaterialHideFlags = 61;
const uint8_t kCompareAlways = 8;
// Two triangles make up the quad of one zone.
const int kVerticesPerZone = 6;

bool Contains(const dynamic_array<CustomRenderTexture*>& list, const CustomRenderTexture* texture)
{
    return std::find(list.begin(), list.end(), texture) != list.end();
}

void AppendUnlessPresent(dynamic_array<CustomRenderTexture*>& list, CustomRenderTexture* texture)
{
    if (!Contains(list, texture))
        list.push_back(texture);
}

void RemoveFirst(dynamic_array<CustomRenderTexture*>& list, const CustomRenderTexture* texture)
{
    CustomRenderTexture** position = std::find(list.begin(), list.end(), texture);
    if (position != list.end())
        list.erase(position);
}

// Needed where a texture may be listed several times, as QueueUpdate adds one entry per requested
// update. The remaining entries keep their order.
void RemoveAll(dynamic_array<CustomRenderTexture*>& list, const CustomRenderTexture* texture)
{
    list.erase(std::remove(list.begin(), list.end(), texture), list.end());
}

// Gives the lower bound of the slice, not its middle: slice 2 of 8 gives 0.25. Both operands are
// converted first, since an integer division would give 0 for slices below the depth.
float SliceParameter(const CustomRenderTexture& texture, int slice)
{
    return float(slice) / float(texture.GetVolumeDepth());
}

// (1 in pixel space, slice / depth, 1 for a volume, 0).
Vector4f ParametersOf(const CustomRenderTexture& texture, int slice)
{
    return Vector4f(texture.GetUpdateZoneSpace() == kCRTZoneSpacePixel ? 1.0f : 0.0f, SliceParameter(texture, slice),
                    texture.GetDimension() == kTexDim3D ? 1.0f : 0.0f, 0.0f);
}

// Width, height, depth and slice, in that order. For a cubemap the callers pass the face index as
// the slice.
Vector4f InfoOf(const CustomRenderTexture& texture, int slice)
{
    return Vector4f(float(texture.GetWidth()), float(texture.GetHeight()), float(texture.GetVolumeDepth()), float(slice));
}

// Zone values come from scripts: a NaN counts as 0 and the result is kept inside the volume
// before it becomes a slice index.
int32_t SliceIndex(double value, int32_t depth)
{
    if (std::isnan(value))
        value = 0.0;
    // Clamping comes before the conversion because casting a double outside the range of int32_t
    // is undefined. The depth itself is allowed, as the result may be the exclusive end of a
    // range.
    return int32_t(std::clamp(std::trunc(value), 0.0, double(depth)));
}

// The slices [first, end) that the zones of a volume texture cover.
void ZoneSliceRange(const CustomRenderTexture& texture, int32_t& first, int32_t& end)
{
    const int32_t depth = texture.GetVolumeDepth();
    const dynamic_array<UpdateZoneInfo>& zones = texture.GetUpdateZones();
    if (zones.empty())
    {
        first = 0;
        end = depth;
        return;
    }
    // Pixel-space depths already count slices; normalised ones are scaled. With depth 16, centre
    // 0.5 and size 0.25, low is 6 and the extent 4, so slices 6 to 9 are covered.
    const double scale = texture.GetUpdateZoneSpace() == kCRTZoneSpacePixel ? 1.0 : double(depth);
    // Starts from an inverted range that the first zone replaces. The result is one span over all
    // zones, gaps included: zones over slices 0 to 1 and 10 to 11 give [0, 12).
    first = depth;
    end = 0;
    for (const UpdateZoneInfo& zone : zones)
    {
        const double low = std::trunc((double(zone.updateZoneCenter.z) - double(zone.updateZoneSize.z) / 2.0) * scale);
        const double extent = std::trunc(double(zone.updateZoneSize.z) * scale);
        first = std::min(first, SliceIndex(low, depth));
        end = std::max(end, SliceIndex(low + extent, depth));
    }
}
}

CustomRenderTextureManager* GetCustomRenderTextureManager() { return s_Manager; }

// A repeated call keeps the existing manager and its lists.
void CreateCustomRenderTextureManager()
{
    if (s_Manager == nullptr)
        s_Manager = TOVAN_NEW(CustomRenderTextureManager, kMemTexture)();
}

// Clearing the pointer lets callers such as CustomRenderTexture::Update see that there is no
// manager, and lets a later create call make a new one.
void DestroyCustomRenderTextureManager()
{
    TOVAN_DELETE(s_Manager, kMemTexture);
    s_Manager = nullptr;
}

// The names are resolved once and must match those the update shaders declare.
CustomRenderTextureManager::CustomRenderTextureManager()
    : m_Centers(FastPropertyName::FromName("CustomRenderTextureCenters")),
      m_SizesAndRotations(FastPropertyName::FromName("CustomRenderTextureSizesAndRotations")),
      m_PrimitiveIDs(FastPropertyName::FromName("CustomRenderTexturePrimitiveIDs")),
      m_Parameters(FastPropertyName::FromName("CustomRenderTextureParameters")),
      m_Info(FastPropertyName::FromName("_CustomRenderTextureInfo")),
      m_SelfTexture2D(FastPropertyName::FromName("_SelfTexture2D")),
      m_SelfTexture3D(FastPropertyName::FromName("_SelfTexture3D")),
      m_SelfTextureCube(FastPropertyName::FromName("_SelfTextureCube"))
{
}

CustomRenderTextureManager::~CustomRenderTextureManager() = default;

void CustomRenderTextureManager::Register(CustomRenderTexture& texture)
{
    if (Contains(m_AllTextures, &texture))
        return;
    ResetMaterialZoneArrays(texture);
    if (Material* material = texture.GetMaterialRef().Get())
    {
        Shader* shader = material->GetShader();
        // A texture rejected here enters none of the lists, so Update does not prepare it. Its
        // zone arrays have already been set.
        if (shader == nullptr || !shader->IsSupported())
        {
            material->EnsureBuilt();
            return;
        }
    }
    // The dependency sets are built at the next Update, so sampled textures that come into being
    // before then can still be resolved.
    m_DependencyRebuilds.push_back(&texture);
    m_AllTextures.push_back(&texture);
    RefreshLists(texture);
}

// Has to clear every list that holds the pointer; a list added to the class must be added here.
// Clearing the dependents also makes the textures that sampled this one rebuild their sets.
void CustomRenderTextureManager::Unregister(CustomRenderTexture& texture)
{
    RemoveAll(m_PendingUpdates, &texture);
    RemoveAll(m_PendingInitializations, &texture);
    RemoveAll(m_RealtimeUpdates, &texture);
    RemoveAll(m_RealtimeInitializations, &texture);
    RemoveAll(m_DependencyRebuilds, &texture);
    texture.ClearDependencies();
    texture.ClearDependents();
    RemoveAll(m_AllTextures, &texture);
}

// Can be called again after a mode change: the realtime entries are removed first and added back
// only if the mode still asks for them. On-load modes queue a single run in the pending lists,
// which Update empties.
void CustomRenderTextureManager::RefreshLists(CustomRenderTexture& texture)
{
    const int update = texture.GetUpdateMode(), initialization = texture.GetInitializationMode();
    if (update == kCRTUpdateRealtime)
        RemoveFirst(m_PendingUpdates, &texture);
    if (initialization == kCRTUpdateRealtime)
        RemoveFirst(m_PendingInitializations, &texture);
    RemoveFirst(m_RealtimeUpdates, &texture);
    RemoveFirst(m_RealtimeInitializations, &texture);
    if (initialization == kCRTUpdateOnLoad)
        AppendUnlessPresent(m_PendingInitializations, &texture);
    else if (initialization == kCRTUpdateRealtime)
        AppendUnlessPresent(m_RealtimeInitializations, &texture);
    if (update == kCRTUpdateOnLoad)
        AppendUnlessPresent(m_PendingUpdates, &texture);
    else if (update == kCRTUpdateRealtime)
    {
        AppendUnlessPresent(m_RealtimeUpdates, &texture);
        // The realtime list stays sorted from frame to frame, so Update sorts it again only when
        // this flag is set.
        m_RealtimeUpdatesChanged = true;
    }
}

void CustomRenderTextureManager::QueueUpdate(CustomRenderTexture& texture, int count)
{
    // Realtime textures are already drawn from their own list. For others, a count of 3 adds three
    // entries, and the texture is drawn three times in the next run.
    if (texture.GetUpdateMode() == kCRTUpdateRealtime || count <= 0)
        return;
    for (int i = 0; i < count; ++i)
        m_PendingUpdates.push_back(&texture);
}

void CustomRenderTextureManager::QueueInitialize(CustomRenderTexture& texture)
{
    // Unlike updates, repeated requests collapse into one, since initialising twice in a row gives
    // nothing new.
    if (texture.GetInitializationMode() != kCRTUpdateRealtime)
        AppendUnlessPresent(m_PendingInitializations, &texture);
}

// Runs at registration, before the texture's first draw, because UpdateSlice sets only as many
// entries as a batch has zones, which may be fewer than the shader arrays hold.
void CustomRenderTextureManager::ResetMaterialZoneArrays(CustomRenderTexture& texture)
{
    Material* material = texture.GetMaterialRef().Get();
    if (material == nullptr)
        return;
    // Fixes the three shader arrays at their full length for this material.
    const Vector4f zeroVectors[kMaxZonesPerBatch] = {};
    const float zeroFloats[kMaxZonesPerBatch] = {};
    material->SetVectorArray(m_Centers, zeroVectors, kMaxZonesPerBatch);
    material->SetVectorArray(m_SizesAndRotations, zeroVectors, kMaxZonesPerBatch);
    material->SetFloatArray(m_PrimitiveIDs, zeroFloats, kMaxZonesPerBatch);
}

void CustomRenderTextureManager::CreateResources()
{
    // Set even when the shader is not found, so the lookup is not repeated each frame; only
    // ReinitializeAll tries again. Without the blit material, InitializeSlice skips initialising
    // from a texture.
    m_ResourcesCreated = true;
    ScriptMapper* mapper = GetScriptMapperPtr();
    Shader* shader = mapper != nullptr ? mapper->FindShader("Hidden/BlitCopy") : nullptr;
    m_BlitMaterial = shader != nullptr ? Material::CreateMaterial(shader, kManagerMaterialHideFlags) : nullptr;
    GfxDepthStateDesc depth = {};
    // Zones neither write depth nor fail the depth test, so where they overlap the later one is
    // drawn on top.
    depth.write = 0;
    depth.compareFunction = kCompareAlways;
    m_DepthState = GetGfxDevice().CreateDepthState(depth);
}

// Runs before the PrepareForFrame calls. It stores the current material checksums, so a newly
// registered texture is not taken for one whose material changed and given an extra update.
void CustomRenderTextureManager::RebuildPendingDependencies()
{
    for (CustomRenderTexture* texture : m_DependencyRebuilds)
        texture->RebuildDependencies();
    m_DependencyRebuilds.clear();
}

void CustomRenderTextureManager::Update(bool force)
{
    TimeManager* time = GetTimeManagerPtr();
    const int32_t frame = time != nullptr ? time->GetFrameCount() : 0;
    // m_LastFrame starts at -1, so the first call goes through. Without a time manager the frame
    // stays 0, and later calls run only when forced.
    if (frame == m_LastFrame && !force)
        return;
    // Recorded before the device test, so a call without a device still counts as this frame's
    // run.
    m_LastFrame = frame;
    // Nothing can be prepared or drawn without a device (tools, tests of other stages).
    if (GetGfxDeviceRaw() == nullptr)
        return;
    if (!m_ResourcesCreated)
        CreateResources();
    RebuildPendingDependencies();
    const float deltaTime = time != nullptr ? time->GetDeltaTime() : 0.0f;
    // PrepareForFrame may append to m_PendingUpdates, so the whole loop has to finish before that
    // list is sorted and drawn.
    for (CustomRenderTexture* texture : m_AllTextures)
        texture->PrepareForFrame(deltaTime);
    // Initialisation comes first so that updates in the same frame draw over the initial contents
    // instead of being wiped by them.
    InitializeTextures(m_PendingInitializations);
    InitializeTextures(m_RealtimeInitializations);
    // Pending requests are new each frame and are sorted each time; the realtime list only after
    // its membership changed.
    UpdateTextures(m_PendingUpdates, true);
    UpdateTextures(m_RealtimeUpdates, m_RealtimeUpdatesChanged);
    m_PendingUpdates.clear_dealloc();
    m_PendingInitializations.clear_dealloc();
    m_RealtimeUpdatesChanged = false;
}

// Only queues the work; the drawing happens in the next Update. Realtime textures are ignored by
// the queues because that run draws them anyway.
void CustomRenderTextureManager::ReinitializeAll()
{
    CreateResources();
    for (CustomRenderTexture* texture : m_AllTextures)
    {
        ResetMaterialZoneArrays(*texture);
        texture->Initialize();
        texture->Update(1);
    }
}

// ---- Initialisation ----------------------------------------------------------------------------

void CustomRenderTextureManager::InitializeTextures(const dynamic_array<CustomRenderTexture*>& list)
{
    // An empty list binds nothing, so the active target needs no restoring.
    if (list.empty())
        return;
    RenderTexture* previous = RenderTexture::GetActive(0);
    for (CustomRenderTexture* texture : list)
    {
        const bool cube = texture->GetDimension() == kTexDimCUBE;
        const bool flat = texture->GetDimension() == kTexDim2D;
        // A cubemap is initialised face by face and a volume slice by slice. SetActive takes the
        // two separately: a cubemap passes its face with depth slice 0, a volume passes face -1
        // with its slice.
        const int sliceCount = cube ? 6 : (flat ? 1 : texture->GetVolumeDepth());
        for (int slice = 0; slice < sliceCount; ++slice)
        {
            const int face = cube ? slice : -1;
            const int depthSlice = texture->GetDimension() == kTexDim3D ? slice : 0;
            // A double-buffered texture initialises both buffers.
            RenderTexture* targets[2] = {texture->GetUpdateTarget(), texture->GetDoubleBuffered() ? texture : nullptr};
            // Without double buffering the update target is the texture itself and the second
            // entry is null, so nothing is drawn twice.
            for (RenderTexture* target : targets)
            {
                if (target == nullptr)
                    continue;
                (void)RenderTexture::SetActive(target, 0, face, depthSlice, 0);
                InitializeSlice(*texture, flat ? 0 : slice);
            }
        }
    }
    (void)RenderTexture::SetActive(previous, 0, -1, 0, 0);
}

// Draws into the target that InitializeTextures has bound. The initialisation material wins, then
// the initialisation texture tinted with the colour, then a plain clear to the colour. A texture
// set to use a material but having none falls through to the other two.
void CustomRenderTextureManager::InitializeSlice(CustomRenderTexture& texture, int slice)
{
    TextureBlitHooks& blits = GetTextureBlitHooks();
    if (texture.UsesInitializationMaterial())
    {
        Material& material = *texture.GetInitMaterialRef().Get();
        material.SetSheetVector(m_Parameters, ParametersOf(texture, slice));
        material.SetSheetVector(m_Info, InfoOf(texture, slice));
        blits.blitTextureWithMaterial(nullptr, &texture, material, 0, 0, -1);
        return;
    }
    const ColorRGBAf& color = texture.GetInitColor();
    Texture* initTexture = texture.GetInitTextureRef().Get();
    if (initTexture == nullptr)
    {
        const float rgba[4] = {color.r, color.g, color.b, color.a};
        GetGfxDevice().Clear(kClearColor, rgba, 1.0f, 0);
        return;
    }
    if (m_BlitMaterial == nullptr)
        return;
    static const FastPropertyName s_Color = FastPropertyName::FromName("_Color");
    static const FastPropertyName s_MainTex = FastPropertyName::FromName("_MainTex");
    m_BlitMaterial->SetVector(s_Color, Vector4f(color.r, color.g, color.b, color.a));
    m_BlitMaterial->SetTexture(s_MainTex, initTexture);
    // The blit sets the main texture from its source, so the initialisation texture goes there.
    blits.blitTextureWithMaterial(initTexture, &texture, *m_BlitMaterial, 0, 0, -1);
}

// ---- Updates -----------------------------------------------------------------------------------

void CustomRenderTextureManager::SortByDependencies(dynamic_array<CustomRenderTexture*>& list)
{
    // The distinct textures in order of first appearance, each with its complete dependency set.
    dynamic_array<CustomRenderTexture*> distinct(kMemTempAlloc);
    for (CustomRenderTexture* texture : list)
        AppendUnlessPresent(distinct, texture);
    const size_t count = distinct.size();
    dynamic_array<dynamic_array<InstanceID>> sets(kMemTempAlloc);
    sets.resize_initialized(count);
    // The sets include indirect dependencies, so the order holds even when a link is not listed:
    // if A samples B and B samples C, a list of A and C still puts C first.
    for (size_t i = 0; i < count; ++i)
        CustomRenderTexture::GetAllDependencies(distinct[i], sets[i]);
    auto dependsOn = [&](size_t a, size_t b) {
        return std::binary_search(sets[a].begin(), sets[a].end(), distinct[b]->GetInstanceID());
    };
    // A stable topological pass: repeatedly take the first texture (textures without any
    // dependency first) whose listed dependencies are all placed. Two textures that depend on
    // each other form a cycle and are not ordered against each other.
    dynamic_array<bool> placed(count, false, kMemTempAlloc);
    dynamic_array<CustomRenderTexture*> ordered(kMemTempAlloc);
    ordered.reserve(list.size());
    // Each round places one texture. For the list A, B, A where A samples B, round one takes B,
    // whose set is empty, and round two takes A, giving B, A, A.
    for (size_t round = 0; round < count; ++round)
    {
        size_t chosen = count;
        for (int pass = 0; pass < 2 && chosen == count; ++pass)
        {
            for (size_t i = 0; i < count && chosen == count; ++i)
            {
                if (placed[i] || (pass == 0 && !sets[i].empty()))
                    continue;
                bool ready = true;
                // A texture waits for an unplaced one only if the dependency is one-way. If A and
                // B sample each other, neither waits, and the one listed first goes first.
                for (size_t j = 0; j < count && ready; ++j)
                    ready = placed[j] || j == i || !dependsOn(i, j) || dependsOn(j, i);
                if (ready)
                    chosen = i;
            }
        }
        // Unresolvable objects could leave nothing ready: list order then decides.
        for (size_t i = 0; i < count && chosen == count; ++i)
            if (!placed[i])
                chosen = i;
        placed[chosen] = true;
        // Takes over every entry of the chosen texture, so repeated updates end up next to each
        // other.
        for (CustomRenderTexture* texture : list)
            if (texture == distinct[chosen])
                ordered.push_back(texture);
    }
    list.swap(ordered);
}

// The sorted order is written back to the list, which is how the realtime list keeps it for frames
// without a sort.
void CustomRenderTextureManager::UpdateTextures(dynamic_array<CustomRenderTexture*>& list, bool sort)
{
    if (list.empty())
        return;
    if (sort)
        SortByDependencies(list);
    RenderTexture* previous = RenderTexture::GetActive(0);
    for (size_t i = 0; i < list.size(); ++i)
        UpdateTexture(*list[i]);
    (void)RenderTexture::SetActive(previous, 0, -1, 0, 0);
}

// The period applies only to realtime textures; queued updates are drawn at once. With a period of
// 0.5 and frames of 0.2 seconds, the texture is skipped at 0.2 and 0.4 and drawn at 0.6.
void CustomRenderTextureManager::UpdateTexture(CustomRenderTexture& texture)
{
    // A NaN period never skips.
    if (texture.GetUpdateMode() == kCRTUpdateRealtime && texture.GetUpdatePeriod() > texture.GetElapsedTime())
        return;
    texture.ResetElapsedTime();
    // Brings the previous result into the texture before drawing, so the shader can read it as the
    // self texture. What is drawn now goes to the second buffer and reaches the texture with the
    // next copy.
    texture.CopyDoubleBufferToTexture();
    if (texture.GetDimension() == kTexDimCUBE)
    {
        for (int face = 0; face < 6; ++face)
        {
            // Bit n selects face n: a mask of 5 updates faces 0 and 2.
            if ((texture.GetCubemapFaceMask() & (1u << face)) == 0)
                continue;
            (void)RenderTexture::SetActive(texture.GetUpdateTarget(), 0, face, 0, 0);
            UpdateSlice(texture, face);
        }
        return;
    }
    if (texture.GetDimension() == kTexDim3D)
    {
        int32_t first = 0, end = 0;
        // Only the slices the zones span are drawn. A zone of zero depth gives an empty range, and
        // the loop does not run.
        ZoneSliceRange(texture, first, end);
        for (int32_t slice = first; slice < end; ++slice)
        {
            (void)RenderTexture::SetActive(texture.GetUpdateTarget(), 0, -1, slice, 0);
            UpdateSlice(texture, slice);
        }
        return;
    }
    (void)RenderTexture::SetActive(texture.GetUpdateTarget(), 0, -1, 0, 0);
    UpdateSlice(texture, 0);
}

void CustomRenderTextureManager::UpdateSlice(CustomRenderTexture& texture, int slice)
{
    Material* material = texture.GetMaterialRef().Get();
    if (material == nullptr)
        return;
    GfxDevice& device = GetGfxDevice();
    device.SetViewport(RectInt{0, 0, texture.GetWidth(), texture.GetHeight()});
    material->SetSheetVector(m_Info, InfoOf(texture, slice));
    material->SetSheetVector(m_Parameters, ParametersOf(texture, slice));
    // The texture can be read while drawing only when the second buffer is the target; otherwise
    // it would be both source and target. At most one of the three names gets it, by dimension,
    // and null clears what an earlier draw with the same material left behind.
    const bool doubleBuffered = texture.GetDoubleBuffered();
    material->SetTexture(m_SelfTexture2D, doubleBuffered && texture.GetDimension() == kTexDim2D ? &texture : nullptr);
    material->SetTexture(m_SelfTexture3D, doubleBuffered && texture.GetDimension() == kTexDim3D ? &texture : nullptr);
    material->SetTexture(m_SelfTextureCube, doubleBuffered && texture.GetDimension() == kTexDimCUBE ? &texture : nullptr);
    device.SetDepthState(m_DepthState);
    const dynamic_array<UpdateZoneBatch>& batches = texture.GetZoneBatches();
    size_t first = 0;
    for (size_t i = 0; i < batches.size(); ++i)
    {
        const UpdateZoneBatch& batch = batches[i];
        // Later batches that ask for a swap see what the earlier ones drew. The first needs no
        // copy, as UpdateTexture makes one before drawing starts.
        if (batch.needSwap && i > 0)
            texture.CopyDoubleBufferToTexture();
        // Pass -1 stands for the texture's own shader pass, as in the default zone that
        // BuildUpdateZoneArrays adds.
        const int pass = batch.pass == -1 ? int(texture.GetShaderPass()) : batch.pass;
        // The running offset picks this batch's part of the parallel arrays: batches of 3 and 2
        // zones read entries 0 to 2, then 3 to 4. The values are set before SetPass so that the
        // draw uses them.
        material->SetVectorArray(m_Centers, texture.GetZoneCenters().data() + first, batch.zoneCount);
        material->SetVectorArray(m_SizesAndRotations, texture.GetZoneSizesAndRotations().data() + first, batch.zoneCount);
        material->SetFloatArray(m_PrimitiveIDs, texture.GetZonePrimitiveIDs().data() + first, batch.zoneCount);
        (void)material->SetPass(pass, GetDefaultPassContext(), 0, true);
        // No vertex buffer is involved: the shader builds the quads from the vertex index and the
        // zone arrays. Three zones take 18 vertices.
        device.DrawProcedural(kPrimitiveTriangles, kVerticesPerZone * batch.zoneCount, 1);
        first += size_t(batch.zoneCount);
    }
}
