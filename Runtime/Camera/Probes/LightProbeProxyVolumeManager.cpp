// The proxy volume manager's frame step, its probe textures and their fill.
#include "Runtime/Camera/Probes/LightProbeProxyVolumeManager.h"
#include <cstring>
#include "Runtime/Camera/LightProbeContext.h"
#include "Runtime/Camera/LightProbes/CurrentLightProbes.h"
#include "Runtime/Camera/LightProbes/LightProbes.h"
#include "Runtime/Camera/Probes/LightProbeProxyVolume.h"
#include "Runtime/Camera/RenderNode.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/GfxDeviceShared/RendererType.h"
#include "Runtime/Graphics/GraphicsSettings.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Graphics/Texture/BuiltinTextures.h"
#include "Runtime/Graphics/Texture/Texture3D.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/IdMap.h"
#include "Runtime/Shaders/GraphicsCaps.h"

namespace
{
// Null until Create and again after Destroy; the callback below and
// GetLightProbeProxyVolumeManagerPtr rely on null meaning that no manager exists.
LightProbeProxyVolumeManager* s_Manager = nullptr;

const uint8_t kManagerUsageProxyVolume = 2;
const uint32_t kProbeTextureHideFlags = 61;
const int32_t kBilinearFilter = 1;
const int32_t kClampWrap = 1;
const uint32_t kProbesPerJob = 64;
// Texels per probe: the red, green and blue coefficient blocks and the occlusion.
const uint32_t kTexelsPerProbe = 4;
const uint32_t kFloatsPerTexel = 4;

void NotifyLightProbesUpdated()
{
    if (s_Manager != nullptr)
        s_Manager->OnLightProbesUpdated();
}

bool IsProxyVolumeDeviceType(int32_t type)
{
    // The device types whose shaders sample proxy volumes.
    switch (type)
    {
    case 2: case 13: case 14: case 16: case kGfxRendererOpenGLCore: case 18: case kGfxRendererVulkan: return true;
    default: return false;
    }
}

// Missing graphics settings count as disabled.
bool IsProxyVolumeEnabledInTier()
{
    GraphicsSettings* settings = GetGraphicsSettingsPtr();
    return settings != nullptr && settings->GetActiveTierSettings().enableLPPV;
}

LightProbeProxyVolume* VolumeOf(const GameObject* go)
{
    return go != nullptr ? go->QueryComponent<LightProbeProxyVolume>() : nullptr;
}

// The grid's probes in fill order: z outermost, then y, then x. Job j takes probes 64j to
// 64j + 63; each job computes its own probes' positions, so the main thread only schedules.
struct ProbeFill
{
    LightProbeContext context;
    // The tetrahedron where the search starts. Each job works on its own copy, so the jobs share
    // no changing state.
    int32_t hint;
    uint32_t resolution[3];
    uint32_t probeCount;
    Vector3f gridMin;
    Vector3f gridSize;
    // Positions go through it when the grid is in volume space.
    Matrix4x4f volumeToWorld;
    bool volumeSpace;
    // The first float of the texture's own pixel memory, borrowed for the length of the fill.
    float* texels;
    // The device takes four-float texels rotated, fourth value first.
    bool rotated;
};

// Probes sit at cell centres, not on the grid's faces: a resolution of 4 over a size of 8 from
// minimum 0 gives x = 1, 3, 5 and 7. The half cell matches the texel centres, so a normalised
// position in the grid lands on the matching probe within a block.
Vector3f ProbePosition(const ProbeFill& fill, uint32_t x, uint32_t y, uint32_t z)
{
    const Vector3f p = fill.gridMin + Vector3f((float(x) + 0.5f) / float(fill.resolution[0]) * fill.gridSize.x,
                                               (float(y) + 0.5f) / float(fill.resolution[1]) * fill.gridSize.y,
                                               (float(z) + 0.5f) / float(fill.resolution[2]) * fill.gridSize.z);
    return fill.volumeSpace ? fill.volumeToWorld.MultiplyPoint3(p) : p;
}

void WriteTexel(float* texel, float x, float y, float z, float w, bool rotated)
{
    if (rotated)
    {
        texel[0] = w;
        texel[1] = x;
        texel[2] = y;
        texel[3] = z;
        return;
    }
    texel[0] = x;
    texel[1] = y;
    texel[2] = z;
    texel[3] = w;
}

// Fills the probes from first up to, but not including, end. A probe's four texels depend on its
// index alone, so ranges that do not overlap can run at the same time.
void FillProbeRange(const ProbeFill& fill, uint32_t first, uint32_t end)
{
    const uint32_t resX = fill.resolution[0], resY = fill.resolution[1];
    int32_t hint = fill.hint;
    for (uint32_t i = first; i < end; ++i)
    {
        // With a resolution of 4 x 3 x 2, probe 13 is x = 1, y = 0, z = 1. Its red texel is 16 *
        // (0 + 3 * 1) + 1 = 49, and the green, blue and occlusion texels follow one block of 4
        // apart, at 53, 57 and 61.
        const uint32_t x = i % resX, y = (i / resX) % resY, z = i / (resX * resY);
        const uint32_t firstTexel = kTexelsPerProbe * resX * (y + resY * z) + x;
        SphericalHarmonicsL2 sh;
        // These defaults stand when the interpolation fails: zero coefficients, and an occlusion
        // of 1 in the four channels.
        sh.Clear();
        float occlusion[4] = {1.0f, 1.0f, 1.0f, 1.0f};
        LightProbeCoordinates coordinates;
        if (InterpolateLightProbeCoordinates(fill.context, ProbePosition(fill, x, y, z), hint, coordinates))
        {
            // The next probe is usually a neighbour along x, so starting from the tetrahedron just
            // found keeps its search short. After a failure the last good one is kept.
            hint = coordinates.tetrahedronIndex;
            fill.context.InterpolateSH(coordinates, sh);
            fill.context.InterpolateOcclusionVector(coordinates, occlusion);
        }
        for (uint32_t channel = 0; channel < 3; ++channel)
        {
            // The coefficients are stored as nine per colour channel. The linear terms go first in
            // x, y, z order (indices 3, 1, 2), then the constant; index 6 belongs to the 3z² - 1
            // term, whose -1 is folded into the constant here.
            const float* c = sh.sh + 9 * channel;
            float* texel = fill.texels + size_t(firstTexel + channel * resX) * kFloatsPerTexel;
            WriteTexel(texel, c[3], c[1], c[2], c[0] - c[6], fill.rotated);
        }
        float* texel = fill.texels + size_t(firstTexel + 3 * resX) * kFloatsPerTexel;
        WriteTexel(texel, occlusion[0], occlusion[1], occlusion[2], occlusion[3], fill.rotated);
    }
}

void FillProbeJob(void* userData, uint32_t index)
{
    const ProbeFill& fill = *static_cast<const ProbeFill*>(userData);
    const uint32_t first = index * kProbesPerJob;
    // The last job is cut at the probe count: with 100 probes, job 1 takes 64 to 99 and not 64 to
    // 127.
    const uint32_t end = first + kProbesPerJob < fill.probeCount ? first + kProbesPerJob : fill.probeCount;
    FillProbeRange(fill, first, end);
}
}

bool IsProxyVolumeSupported()
{
    // Must come first, since the renderer type below is read from the device. The two formats are
    // alternatives: either one is enough, and the fill picks its value order by whether ARGBFloat
    // is there.
    if (!IsGfxDevice())
        return false;
    const GraphicsCaps& caps = GetGraphicsCaps();
    return IsProxyVolumeDeviceType(GetGfxDevice().GetRenderer()) && caps.has3DTextures &&
           (caps.textureFormatSupport[int32_t(TextureFormat::ARGBFloat)] || caps.textureFormatSupport[int32_t(TextureFormat::RGBAFloat)]);
}

Texture3D* CreateProbeTexture(const LightProbeProxyVolume& volume, const char* name)
{
    uint32_t x, y, z;
    volume.GetResolution(x, y, z);
    Texture3D* texture = NewObject<Texture3D>(kMemBaseObject);
    if (texture == nullptr)
        return nullptr;
    // The new object is brought to its default, awake state before any setting is applied, so that
    // Reset cannot undo the flags and sampler settings below.
    texture->Reset();
    texture->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    texture->SetHideFlags(kProbeTextureHideFlags);
    // A refused size or format leaves no pixels to fill: the volume then gets the default record.
    if (!texture->InitTexture(int(kTexelsPerProbe * x), int(y), int(z), TextureFormat::ARGBFloat, false))
    {
        // The object already exists at this point, so it has to be destroyed here or it would stay
        // behind with no owner.
        DestroySingleObject(texture);
        return nullptr;
    }
    texture->SetName(name);
    // Filtering blends neighbouring probes. The four blocks lie side by side along the width, so
    // clamping acts at the outer faces of the texture only, and a sample taken across a block
    // border would mix two channels.
    texture->SetFilterMode(kBilinearFilter);
    texture->SetAnisoLevel(0);
    texture->SetWrapModeU(kClampWrap);
    texture->SetWrapModeV(kClampWrap);
    texture->SetWrapModeW(kClampWrap);
    texture->ApplySettings();
    return texture;
}

LightProbeProxyVolumeManager* GetLightProbeProxyVolumeManagerPtr()
{
    return s_Manager;
}

LightProbeProxyVolumeManager::LightProbeProxyVolumeManager() : m_Volumes(kMemDynamicArray), m_RenderData(kMemRenderer) {}

void LightProbeProxyVolumeManager::Create()
{
    // A second call keeps the existing manager and does not register the callback twice.
    if (s_Manager != nullptr)
        return;
    s_Manager = TOVAN_NEW(LightProbeProxyVolumeManager, kMemRenderer)();
    // A full callback array logs its own error; volumes then rebuild only on bounds or
    // resolution changes.
    (void)GetGlobalCallbacks().didChangeLightProbes.Register(&NotifyLightProbesUpdated);
}

void LightProbeProxyVolumeManager::Destroy()
{
    if (s_Manager == nullptr)
        return;
    // The callback goes before the manager it leads to. The volumes are not owned and outlive the
    // manager, so their index is set to -1, which GetRenderData answers with the default record.
    GetGlobalCallbacks().didChangeLightProbes.Unregister(&NotifyLightProbesUpdated);
    for (LightProbeProxyVolume* volume : s_Manager->m_Volumes)
        volume->SetManagerIndex(-1);
    TOVAN_DELETE(s_Manager, kMemRenderer);
    s_Manager = nullptr;
}

// There is no check for duplicates: add a volume once, because RemoveVolume takes out one entry.
// The volume gets its index and record at the next Update.
void LightProbeProxyVolumeManager::AddVolume(LightProbeProxyVolume& volume)
{
    m_Volumes.push_back(&volume);
}

void LightProbeProxyVolumeManager::RemoveVolume(LightProbeProxyVolume& volume)
{
    // Cleared at once, so a renderer asking before the next Update gets -1 and not the record of a
    // removed volume.
    volume.SetManagerIndex(-1);
    for (size_t i = 0; i < m_Volumes.size(); ++i)
    {
        if (m_Volumes[i] != &volume)
            continue;
        // The records are left alone, so the volume moved here still finds its own until the next
        // Update. Removing the first of three puts the third in slot 0, while its index stays 2
        // and still names record 2.
        m_Volumes[i] = m_Volumes.back();
        m_Volumes.pop_back();
        return;
    }
}

void LightProbeProxyVolumeManager::OnLightProbesUpdated()
{
    for (LightProbeProxyVolume* volume : m_Volumes)
    {
        // This only marks the volumes; the refill waits for the next Update. Volumes that refresh
        // every frame need no mark.
        if (volume->GetRefreshMode() == kProxyVolumeRefreshAutomatic)
            volume->SetDirty(true);
    }
}

// ---- the frame step --------------------------------------------------------------------------------

void LightProbeProxyVolumeManager::Update()
{
    if (m_Volumes.empty())
        return;
    // The records are rebuilt from nothing, and the loop adds exactly one per volume in list
    // order. That is what makes a volume's index also the index of its record.
    m_RenderData.clear();
    LightProbes* probes = GetCurrentLightProbes();
    // The null test must precede GetCount. The result is kept for the frame, since
    // GetRenderDataIndex and HasRenderData depend on it.
    m_Usable = probes != nullptr && probes->GetCount() > 0 && IsProxyVolumeSupported() && IsProxyVolumeEnabledInTier();
    for (size_t i = 0; i < m_Volumes.size(); ++i)
    {
        LightProbeProxyVolume& volume = *m_Volumes[i];
        volume.SetManagerIndex(int16_t(i));
        // Bounds and resolution come before the textures, because EnsureProbeTextures compares the
        // texture sizes with the new resolution.
        volume.UpdateBounds();
        volume.UpdateResolution();
        bool refused = false;
        // While proxy volumes are unusable the dirty mark stays set, so the refill happens in the
        // first frame in which they are usable again.
        if (m_Usable && (volume.GetRefreshMode() == kProxyVolumeRefreshEveryFrame || volume.IsDirty()))
        {
            // Both slots must be valid before the flip, as either one may become the current
            // texture.
            refused = !EnsureProbeTextures(volume);
            if (!refused)
            {
                // Filling goes to the other slot, so the texture written by the previous rebuild
                // is left untouched.
                volume.FlipCurrentTexture();
                Texture3D* texture = volume.GetCurrentTexture();
                LightProbeContext probeContext;
                InitLightProbeContext(probeContext);
                FillProxyVolumeTexture(probeContext, volume, *texture);
                if (GetGraphicsCaps().has3DTextures)
                    texture->UploadTexture();
                // Cleared only after a fill. When the textures were refused the volume stays dirty
                // and tries again next frame.
                volume.SetDirty(false);
            }
        }
        ProbeVolumeData record;
        // After a refusal a slot may hold a new texture that was not filled, so the default record
        // is used in place of the volume's own.
        if (refused)
            GetRenderData(-1, record);
        else
            FillRenderData(volume, record);
        m_RenderData.push_back(record);
    }
}

bool LightProbeProxyVolumeManager::EnsureProbeTextures(LightProbeProxyVolume& volume)
{
    uint32_t x, y, z;
    volume.GetResolution(x, y, z);
    bool complete = true;
    for (int32_t slot = 0; slot < 2; ++slot)
    {
        PPtr<Texture3D> reference;
        reference.SetInstanceID(volume.GetTextureID(slot));
        Texture3D* texture = volume.GetTextureID(slot) != kInstanceIDNone ? reference.Get() : nullptr;
        // The width holds four blocks, so a resolution of 8 x 4 x 4 needs a texture of 32 x 4 x 4.
        // Any other size is replaced, because the fill computes its offsets from the resolution
        // and not from the texture.
        if (texture != nullptr && (uint32_t(texture->GetDataWidth()) != kTexelsPerProbe * x || uint32_t(texture->GetDataHeight()) != y ||
                                   uint32_t(texture->GetDepth()) != z))
        {
            DestroySingleObject(texture);
            texture = nullptr;
        }
        if (texture == nullptr)
            texture = CreateProbeTexture(volume, "LPPV_SHCoefficients");
        // Written on failure too, so that the slot does not keep the ID of a texture destroyed
        // above.
        volume.SetTextureID(slot, texture != nullptr ? texture->GetInstanceID() : kInstanceIDNone);
        // A failure in the first slot does not stop the loop; the second slot is still brought to
        // the right size.
        complete = complete && texture != nullptr;
    }
    return complete;
}

void FillProxyVolumeTexture(const LightProbeContext& probes, const LightProbeProxyVolume& volume, Texture3D& texture)
{
    uint32_t resX, resY, resZ;
    volume.GetResolution(resX, resY, resZ);
    float* texels = reinterpret_cast<float*>(texture.GetWritablePixelData());
    // Without writable pixels the texture is left as it is.
    if (texels == nullptr)
        return;
    ProbeFill fill;
    fill.context = probes;
    fill.hint = -1;
    volume.FindRendererTetrahedronHint(fill.hint);
    fill.resolution[0] = resX;
    fill.resolution[1] = resY;
    fill.resolution[2] = resZ;
    fill.probeCount = resX * resY * resZ;
    const AABB grid = volume.GetProbeGridBounds();
    // The extent is half the size, hence the doubling; the minimum corner is the centre less one
    // extent.
    fill.gridSize = grid.m_Extent * 2.0f;
    fill.gridMin = grid.m_Center - grid.m_Extent;
    fill.volumeSpace = volume.GetVolumeToWorldMatrix(fill.volumeToWorld);
    fill.texels = texels;
    fill.rotated = !GetGraphicsCaps().textureFormatSupport[int32_t(TextureFormat::ARGBFloat)];
    if (!JobSystemExists())
    {
        FillProbeRange(fill, 0, fill.probeCount);
        return;
    }
    // Rounded up, so a partial last group gets a job: 64 probes need one job, 65 need two.
    const uint32_t jobCount = (fill.probeCount + kProbesPerJob - 1) / kProbesPerJob;
    JobFence fence;
    ScheduleJobForEach(fence, &FillProbeJob, &fill, jobCount);
    // The jobs hold a pointer to the fill on this stack frame and write into the texture's memory,
    // so the wait must come before the return, and before Update uploads the texture.
    SyncJobFence(fence);
}

void LightProbeProxyVolumeManager::FillRenderData(const LightProbeProxyVolume& volume, ProbeVolumeData& out) const
{
    Texture3D* texture = volume.GetCurrentTexture();
    // A volume that has not been filled yet has no texture and shares the default record.
    if (texture == nullptr)
    {
        GetRenderData(-1, out);
        return;
    }
    const AABB grid = volume.GetProbeGridBounds();
    out.textureID = uint32_t(texture->GetTextureID());
    // The width of one texel in normalised coordinates: a data width of 32 gives 0.03125.
    out.texelValue = 1.0f / float(texture->GetDataWidth());
    out.center = grid.m_Center;
    out.extents = grid.m_Extent;
    out.worldToObject = volume.GetWorldToVolumeMatrix();
    const int32_t mode = volume.GetBoundingBoxMode();
    out.spaceFlag = mode == kProxyVolumeAutomaticLocal || mode == kProxyVolumeCustomBox ? 1 : 0;
}

// ---- renderers ------------------------------------------------------------------------------------

int16_t LightProbeProxyVolumeManager::GetRenderDataIndex(const BaseRenderer& renderer) const
{
    // The type test also guards the cast below: from kRendererIntermediate on, the object is not
    // treated as a Renderer component.
    if (!m_Usable || renderer.GetLightProbeUsage() != kManagerUsageProxyVolume || renderer.GetRendererType() >= kRendererIntermediate)
        return -1;
    const Renderer& component = static_cast<const Renderer&>(renderer);
    // A volume on the renderer's own game object wins outright, even when its index is still -1;
    // the override is not consulted then.
    if (LightProbeProxyVolume* own = VolumeOf(component.GetGameObjectPtr()))
        return own->GetManagerIndex();
    const InstanceID overrideID = component.GetLightProbeVolumeOverride();
    // The ID may name an object of another type, so it is tested before the cast to GameObject.
    Object* object = overrideID != kInstanceIDNone ? FindObjectInIdMap(overrideID) : nullptr;
    LightProbeProxyVolume* other = object != nullptr && object->Is<GameObject>() ? VolumeOf(static_cast<GameObject*>(object)) : nullptr;
    return other != nullptr ? other->GetManagerIndex() : int16_t(-1);
}

void LightProbeProxyVolumeManager::GetRenderData(int16_t index, ProbeVolumeData& out) const
{
    // The sign is tested before the cast, as -1 would turn into a huge unsigned value.
    if (index >= 0 && size_t(index) < m_RenderData.size())
        out = m_RenderData[size_t(index)];
    else
        out = ProbeVolumeData::MakeDefault(uint32_t(GetDefaultTextureIDForDimension(kTexDim3D)));
}
