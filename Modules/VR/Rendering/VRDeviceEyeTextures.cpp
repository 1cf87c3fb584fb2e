// The device's side of the eye textures: the layout and anti-aliasing decision that sets them up,
// render scale with its memory check, the graphics device's surface records, the textures
// cameras render into, the device view and the occlusion mesh.
#include "Modules/VR/VRDevice.h"

#include <cmath>
#include "Modules/VR/Rendering/VREyeTextureManager.h"
#include "Modules/VR/VRSinglePass.h"
#include "Runtime/Camera/Component/Camera.h"
#include "Runtime/Camera/Component/RenderingHelpers.h"
#include "Runtime/Core/Hooks/HookTables.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/Interface/PluginInterfaceRegistry.h"
#include "Runtime/Graphics/GraphicsSettings.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Runtime/Graphics/Texture/RenderTextureHooks.h"
#include "Runtime/Math/Rectf.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/Settings/QualitySettings.h"
#include "Runtime/Settings/ScreenManager.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/ShaderRuntime/Material.h"
#include "Runtime/ShaderRuntime/Shader.h"
#include "Runtime/ShaderRuntime/ShaderPassContext.h"

namespace
{
// Two scales closer than this count as the same setting, so rounding noise in a value does not
// lead to new eye textures.
const float kScaleSettingTolerance = 1e-6f;
const int32_t kLinearColorSpace = 1;
// Rendering paths of a graphics tier that cannot multisample their targets.
const int32_t kTierPathDeferred = 2;
const int32_t kTierPathLegacyDeferred = 3;
// Number of the query that asks the plug-ins whether one of them masks the hidden area itself; on
// a yes, IsFullEyeViewport answers false and the device draws no mesh.
const int32_t kOcclusionMaskByPlugin = 4;
const int32_t kClearPassColorDepthStencil = 7;
// Position and colour: what the clear shader's vertex program reads.
const uint32_t kOcclusionChannels = 5;
// Has to stay within the -1 to 100 depth range of the projection that DrawOcclusionMeshOfEye
// loads, or the mesh would be clipped away.
const float kOcclusionDepth = 0.1f;
// Hidden, not saved, not unloaded: a built-in material of the device.
const uint32_t kOcclusionMaterialHideFlags = 61;

// A NaN on either side makes the comparison false, so SetRenderScale does not take it for an
// unchanged value and goes on to reject it.
bool SameScale(float a, float b)
{
    return std::fabs(a - b) <= kScaleSettingTolerance;
}

// Reached through the hook below. The neutral scale of 1 is the answer while there is no device or
// it is not active.
float ViewportScaleOfDevice()
{
    VRDevice* device = GetVRDevice();
    return device != nullptr && device->IsActive() ? device->GetViewportScale() : 1.0f;
}

int32_t QualityAntiAliasing()
{
    const QualitySettings* quality = GetQualitySettingsPtr();
    return quality != nullptr ? quality->GetCurrent().antiAliasing : 0;
}

// The built-in clear shader's material, which draws the occlusion mesh.
Material* OcclusionMaterial()
{
    // Held as a PPtr and not as a raw pointer: if the material has been destroyed meanwhile, Get
    // returns null and a new one is made below.
    static PPtr<Material> s_Material;
    if (Material* cached = s_Material.Get())
        return cached;
    Shader* shader = GetClearShader();
    if (shader == nullptr)
        return nullptr;
    Material* material = Material::CreateMaterial(shader, kOcclusionMaterialHideFlags);
    s_Material = PPtr<Material>(material);
    return material;
}
} // namespace

// The render-texture code reaches the viewport scale through this hook table entry, so it needs no
// direct call into the VR module.
void InstallVRRenderingHooks()
{
    (void)InstallHook(GetRenderTextureCameraHooks().vrRenderViewportScale, &ViewportScaleOfDevice);
}

void ClearVRRenderingHooks()
{
    ClearHook(GetRenderTextureCameraHooks().vrRenderViewportScale);
}

// Path 1 is decided by the single-pass kind: 0 gives separate textures, 2 an array, 3 an array
// only if the description carries kVREyeLayoutHint, and other kinds one double-wide texture. Path
// 2 needs instanced stereo for an array; the remaining paths get separate textures.
int32_t ChooseEyeTextureLayout(int32_t stereoPath, int32_t singlePassKind, bool instancedStereo, uint32_t descriptionFlags)
{
    if (stereoPath == 1)
    {
        if (singlePassKind == 0)
            return kVRLayoutSeparate;
        if (singlePassKind == 2)
            return kVRLayoutArray;
        if (singlePassKind == 3)
            return (descriptionFlags & kVREyeLayoutHint) != 0 ? int32_t(kVRLayoutArray) : int32_t(kVRLayoutSeparate);
        return kVRLayoutDoubleWide;
    }
    if (stereoPath == 2)
        return instancedStereo ? kVRLayoutArray : kVRLayoutSeparate;
    return kVRLayoutSeparate;
}

// The result is at least 1, which means no multisampling. A quality level of 4 gives 4 samples on
// a forward tier with multisampled targets, but 1 on either deferred path or without that
// capability. Absent settings objects count as path 0 and quality 0, which also gives 1.
int32_t ChooseEyeTextureSamples()
{
    const GraphicsSettings* graphics = GetGraphicsSettingsPtr();
    const int32_t tierPath = graphics != nullptr ? const_cast<GraphicsSettings*>(graphics)->GetActiveTierSettings().renderingPath : 0;
    const int32_t quality = QualityAntiAliasing();
    if (tierPath == kTierPathDeferred || tierPath == kTierPathLegacyDeferred || quality <= 0)
        return 1;
    return GetGraphicsCaps().hasMultisampledRenderTargets ? quality : 1;
}

bool CheckEyeTextureDescription(const VREyeTextureDescription& description)
{
    // A reported limit of 0 or less is replaced by 1, so that the comparison stays valid as
    // unsigned; only a 1 x 1 texture would then pass.
    const uint32_t maxSize = uint32_t(GetGraphicsCaps().maxTextureSize > 0 ? GetGraphicsCaps().maxTextureSize : 1);
    const bool sizeOk = description.width >= 1 && description.width <= maxSize && description.height >= 1 && description.height <= maxSize;
    if (sizeOk && description.textureCount <= uint32_t(kVRMaxEyeTextureCount))
        return true;
    // The provider's values would size allocations and GL calls: refuse them rather than try.
    ErrorStringFormat("The VR device describes %u eye textures of %d x %d pixels; eye textures need a size of 1 to %u pixels and a count of 0 to %d. "
                      "VR rendering stops.",
                      description.textureCount, int32_t(description.width), int32_t(description.height), maxSize, kVRMaxEyeTextureCount);
    return false;
}

// Returns true without making a manager when the provider asks for no eye textures, so a true
// result does not promise that m_EyeTextures is set. Otherwise the steps depend on their order:
// fill in a missing size, check it, then hand options and description to the manager before it
// creates anything.
bool VRDevice::SetupEyeTextures()
{
    VREyeTextureDescription& description = m_Callbacks.eyeTextureDescription;
    const int32_t layout = ChooseEyeTextureLayout(GetStereoRenderingPath(), GetSinglePassStereoKind(), false, description.flags);
    const int32_t samples = ChooseEyeTextureSamples();
    if (description.textureCount == 0)
        return true;
    if (description.width == 0 || description.height == 0)
        if (const ScreenManager* screen = GetScreenManagerPtr())
        {
            // Each eye gets half the screen's width and its full height: 1920 x 1080 gives 960 x
            // 1080. The description is a reference into m_Callbacks, so the size stays there for
            // later calls. Without a screen manager it stays 0 and the check below refuses it.
            description.width = uint32_t(screen->GetWidth() / 2);
            description.height = uint32_t(screen->GetHeight());
        }
    if (!CheckEyeTextureDescription(description))
        return false;
    if (m_EyeTextures == nullptr)
        m_EyeTextures = TOVAN_NEW(VREyeTextureManager, kMemVR)();
    const PlayerSettings* player = GetPlayerSettingsPtr();
    m_EyeTextures->SetRenderOptions(layout, player != nullptr && player->GetColorSpace() == kLinearColorSpace, samples);
    m_EyeTextures->SetDeviceDescription(description);
    const bool created = m_EyeTextures->CreateEyeTextures(m_RenderScale);
    FlushGpu();
    return created;
}

void VRDevice::ReleaseEyeTextures()
{
    if (m_EyeTextures == nullptr)
        return;
    // Rendering that is already queued may still use the surfaces, so it is flushed before they
    // are released.
    FlushGpu();
    (void)m_EyeTextures->ReleaseEyeTextures();
    // A threaded device drops the surfaces later and asks the manager which eye each was: it
    // must have done so before the manager goes.
    if (IsGfxDevice())
    {
        GfxDevice& device = GetGfxDevice();
        device.WaitOnCpuFence(device.InsertCpuFence());
    }
    // The member is cleared before the delete, so code that looks at the device during the
    // manager's destruction finds no manager instead of a half-destroyed one.
    VREyeTextureManager* going = m_EyeTextures;
    m_EyeTextures = nullptr;
    TOVAN_DELETE(going, kMemVR);
}

int32_t VRDevice::EyeTextureLayout() const
{
    return m_EyeTextures != nullptr ? m_EyeTextures->GetCurrentLayout() : 0;
}

void VRDevice::SetRenderScale(float scale)
{
    if (SameScale(scale, m_RenderScale))
        return;
    // A scale of no size cannot be afforded either; NaN compares false with everything.
    bool affordable = scale > 0.0f && std::isfinite(scale);
    // The manager estimates the memory for the new scale from an existing eye texture, and a size
    // of 0 means it does not fit. Before any texture exists there is nothing to measure, so a
    // positive, finite scale is accepted.
    if (affordable && m_EyeTextures != nullptr)
        if (const RenderTexture* texture = m_EyeTextures->GetAnyEyeTexture())
            affordable = m_EyeTextures->GetEyeTextureMemorySize(*texture, scale) != 0;
    if (!affordable)
    {
        WarningStringFormat("The Requested Render Scale: %f, is too large. Not enough memory to allocate Eye Textures. VRSettings.renderScale reverted to %f.",
                            double(scale), double(m_RenderScale));
        return;
    }
    m_RenderScale = scale;
    // While rendering, the textures are only marked dirty and not rebuilt inside this call. When
    // not rendering, the stored scale is picked up by the next SetupEyeTextures.
    if (m_Rendering)
    {
        SendEvent(kVREventRenderScale, VRFloatBits(scale));
        m_EyeTexturesDirty = true;
    }
}

int32_t VRDevice::GetEyeTextureDepthFormat() const
{
    return m_Rendering && m_EyeTextures != nullptr ? m_EyeTextures->GetDepthFormat() : int32_t(kDepthFormat24Stencil);
}

// Matches a newly created surface to its eye and texture set, then passes it to the provider. The
// result is the provider's own, or 0 when there is no manager, no record, no match or no callback.
int32_t VRDevice::RegisterEyeTexture(void* target, const void* nativeSurfaceRecord, bool* outFlag, intptr_t value)
{
    if (m_EyeTextures == nullptr || nativeSurfaceRecord == nullptr)
        return 0;
    int32_t eye = 0;
    int32_t setIndex = 0;
    bool flag = false;
    if (!m_EyeTextures->RecordNativeSurface(nativeSurfaceRecord, eye, setIndex, flag))
        return 0;
    // Written before the callback check, so the caller gets the flag, inverted from the manager's,
    // even if the provider takes no textures.
    if (outFlag != nullptr)
        *outFlag = !flag;
    if (m_Callbacks.setEyeTexture == nullptr)
        return 0;
    // The record's size and format words follow its texture id; bit 2 of its flag word is sRGB.
    const uint32_t* words = static_cast<const uint32_t*>(nativeSurfaceRecord);
    VREyeTextureSurfaceInfo info = {};
    for (int i = 0; i < 4; ++i)
        info.words[i] = words[1 + i];
    info.flagBit2 = (words[5] & 0x4u) != 0;
    return m_Callbacks.setEyeTexture(setIndex, eye, target, m_EyeTextures->GetDeviceLayout(), &info, value);
}

// Counterpart of RegisterEyeTexture: the eye and set come from the record stored there, so the
// manager has to be alive when this is called.
int32_t VRDevice::ReleaseEyeTexture(const void* nativeSurfaceRecord)
{
    int32_t eye = 0;
    int32_t setIndex = 0;
    if (m_EyeTextures == nullptr || !m_EyeTextures->FindNativeSurface(nativeSurfaceRecord, eye, setIndex))
        return 0;
    // The released record's address may come back for another surface: it must not match.
    m_EyeTextures->ForgetNativeSurface(eye, setIndex);
    return m_Callbacks.releaseEyeTexture != nullptr ? m_Callbacks.releaseEyeTexture(setIndex, eye) : 0;
}

RenderTexture* VRDevice::GetEyeTexture(int32_t index)
{
    return m_EyeTextures != nullptr ? m_EyeTextures->GetCurrentEyeTexture(index) : nullptr;
}

void VRDevice::GetEyeTextureDescriptor(RenderTextureDesc& out) const
{
    if (m_EyeTextures != nullptr)
    {
        m_EyeTextures->GetEyeTextureDesc(out);
        return;
    }
    // Without a manager the caller still gets a usable description, built from the device's eye
    // size instead of an existing texture.
    out = RenderTextureDesc();
    out.width = GetEyeTextureWidth();
    out.height = GetEyeTextureHeight();
    out.shadowSamplingMode = 2;
    out.flags = kRTFlagAllowVerticalFlip | kRTFlagAutoGenerateMips;
}

void VRDevice::CheckAntiAliasing(Camera* camera)
{
    if (!m_Rendering || camera == nullptr || !camera->GetAllowMSAA() || m_EyeTextures == nullptr)
        return;
    const int32_t quality = QualityAntiAliasing();
    // A quality value of 0 means the same as 1 here, so it does not count as a change against
    // textures made with one sample.
    if ((quality < 1 ? 1 : quality) != m_EyeTextures->GetSamples())
        m_EyeTexturesDirty = true;
}

void VRDevice::DrawDeviceView()
{
    if (!m_ShowDeviceView || m_Callbacks.deviceViewAvailable == 0 || m_EyeTextures == nullptr)
        return;
    const int32_t layout = EyeTextureLayout();
    Rectf left = GetEyeViewport(Rectf(0.0f, 0.0f, 1.0f, 1.0f), 0, false, layout);
    Rectf right = GetEyeViewport(Rectf(0.0f, 0.0f, 1.0f, 1.0f), 1, false, layout);
    if (m_Callbacks.providesDeviceViewRect != 0)
    {
        const float* r = m_Callbacks.deviceViewRect;
        const float s = m_ViewportScale;
        // In the double-wide layout an eye owns half the texture, so x and width are halved as
        // well as scaled. With a viewport scale of 0.8, a provider rectangle of (0, 0, 1, 1)
        // becomes (0, 0, 0.4, 0.8) for the left eye, and the right eye's starts at x 0.5.
        const float sx = layout == kVRLayoutDoubleWide ? s * 0.5f : s;
        left = Rectf(r[0] * sx, r[1] * s, r[2] * sx, r[3] * s);
        right = left;
        if (layout == kVRLayoutDoubleWide)
            right.x += 0.5f;
    }
    if (m_DeviceViewTarget != nullptr)
        m_EyeTextures->DrawDeviceViewToTarget(m_Callbacks, 1, false, left, right, m_DeviceViewTarget);
    else
        m_EyeTextures->DrawDeviceView(m_Callbacks, left, right);
}

// The occlusion mesh is shaped for a whole eye, so a camera that draws to only part of it must not
// get the mesh. At a viewport scale of 0.8 the full rectangle is (0, 0, 0.8, 0.8), unless the
// provider gives its own.
bool VRDevice::IsFullEyeViewport(const Rectf& viewport) const
{
    if (!m_Rendering || m_CurrentEye < 0 || QueryRenderingExtensions(kOcclusionMaskByPlugin, 1))
        return false;
    const Rectf full = m_Callbacks.providesEyeViewport != 0
                           ? Rectf(m_Callbacks.eyeViewport[0], m_Callbacks.eyeViewport[1], m_Callbacks.eyeViewport[2], m_Callbacks.eyeViewport[3])
                           : Rectf(0.0f, 0.0f, m_ViewportScale, m_ViewportScale);
    return viewport == full;
}

bool VRDevice::DrawOcclusionMesh(const Rectf& viewport)
{
    if (!IsFullEyeViewport(viewport))
        return false;
    if (m_Callbacks.prepareOcclusionMesh != nullptr)
        m_Callbacks.prepareOcclusionMesh(m_CurrentEye);
    if (m_Callbacks.getOcclusionMesh != nullptr)
        DrawOcclusionMeshOfEye(m_CurrentEye);
    // True says that the viewport qualified, not that something was drawn: the provider may have
    // no mesh callback or return an empty mesh.
    return true;
}

void VRDevice::DrawOcclusionMeshOfEye(int32_t eye)
{
    const float* vertices = nullptr;
    const uint32_t* indices = nullptr;
    uint32_t count = 0;
    m_Callbacks.getOcclusionMesh(eye, &vertices, &indices, &count);
    if (!IsGfxDevice() || count == 0 || vertices == nullptr || indices == nullptr)
        return;
    Material* material = OcclusionMaterial();
    if (material == nullptr)
        return;
    GfxDevice& device = GetGfxDevice();
    DeviceMatricesState matrices(device);
    const Shader* shader = material->GetShader();
    // SetPass returns the vertex channels the pass reads, or -1, in which case position and colour
    // are used.
    const int32_t applied =
        material->SetPass(kClearPassColorDepthStencil, GetDefaultPassContext(), shader != nullptr ? shader->GetActiveSubShaderIndex() : 0, false);
    Matrix4x4f identity;
    identity.SetIdentity();
    device.SetWorldMatrix(identity);
    device.LoadFullScreenOrtho(-1.0f, 100.0f);
    const float m = m_OcclusionMaskScale;
    device.ImmediateBegin(kPrimitiveTriangles, applied == -1 ? kOcclusionChannels : uint32_t(applied));
    device.ImmediateColor(0.0f, 0.0f, 0.0f, 0.0f);
    for (uint32_t i = 0; i < count; ++i)
    {
        // Vertices are x, y pairs, hence the factor 2. The mask scale works around the centre 0.5:
        // with 0.9, an x of 1 moves to 0.95 and an x of 0 to 0.05, while 0.5 stays put.
        const float* v = vertices + size_t(indices[i]) * 2;
        device.ImmediateVertex((v[0] - 0.5f) * m + 0.5f, (v[1] - 0.5f) * m + 0.5f, kOcclusionDepth);
    }
    device.ImmediateEnd();
}
