// The reflection probe component: its settings with their stored form and limits, the texture it
// supplies and the side effects of its setters on the probes manager.
#include "Runtime/Camera/Probes/ReflectionProbe.h"
#include <cmath>
#include "Runtime/Camera/CameraRender/CubemapFiltering.h"
#include "Runtime/Camera/CameraRender/ImageEffectBlits.h"
#include "Runtime/Camera/Component/RenderingHelpers.h"
#include "Runtime/Camera/Probes/ReflectionProbes.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Runtime/Image/TextureDecodeValues.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Shaders/GraphicsHooks.h"
#include "Runtime/ShaderRuntime/ShaderPassContext.h"
#include "Runtime/Transfer/Transfer.h"

IMPLEMENT_OBJECT_CLASS(ReflectionProbe, {.persistentTypeID = 215})

namespace
{
const int32_t kDefaultResolution = 128;
const int32_t kMinimumProbeTextureSize = 16;
const int32_t kMaximumProbeTextureSize = 2048;
const float kMinimumNearClip = 0.01f;
// The least distance kept between the clip planes, handed to SmallestFarClip.
const float kMinimumClipGap = 0.00001f;
const uint32_t kProbeRenderTextureHideFlags = 61;
const int32_t kTrilinearFilter = 2;
const ColorRGBAf kDefaultBackground(49.0f / 255.0f, 77.0f / 255.0f, 121.0f / 255.0f, 0.0f);

// The stored form's "m_Mode" values outside 0..2 become the nearest known one.
int32_t ClampMode(int32_t mode)
{
    return mode < kReflectionProbeModeBaked ? kReflectionProbeModeBaked : (mode > kReflectionProbeModeCustom ? kReflectionProbeModeCustom : mode);
}

Vector3f AbsoluteVector(const Vector3f& v)
{
    return Vector3f(std::fabs(v.x), std::fabs(v.y), std::fabs(v.z));
}

// The texture a reference names when it is one in memory or loadable.
Texture* ResolveAnyTexture(InstanceID id)
{
    PPtr<Texture> texture;
    texture.SetInstanceID(id);
    return id != kInstanceIDNone ? texture.Get() : nullptr;
}

// Returns the size to use and warns when it differs from the one asked for; the probe's own
// m_Resolution is not changed. A size of 8 gives 16, and 4096 gives 2048.
int32_t ClampProbeTextureSize(int32_t size, const char* probeName, InstanceID probe)
{
    if (size < kMinimumProbeTextureSize)
    {
        LogFormatted(kLogScriptingWarning, __FILE__, __LINE__, probe,
                     "The minimum cubemap resolution is %d. The reflection probe '%s' will use this resolution instead when baking the cubemap.",
                     kMinimumProbeTextureSize, probeName);
        return kMinimumProbeTextureSize;
    }
    if (size > kMaximumProbeTextureSize)
    {
        LogFormatted(kLogScriptingWarning, __FILE__, __LINE__, probe,
                     "The maximum cubemap resolution is %d. The reflection probe '%s' will use this resolution instead when baking the cubemap.",
                     kMaximumProbeTextureSize, probeName);
        return kMaximumProbeTextureSize;
    }
    return size;
}
}

int16_t ReflectionProbeImportanceFromScript(int32_t value)
{
    // Keeps the low 16 bits, so large values wrap: 65537 becomes 1, and 40000 becomes -25536,
    // which SetImportance then turns into 0.
    return int16_t(uint16_t(uint32_t(value) & 0xFFFFu));
}

ReflectionProbe::ReflectionProbe(MemLabelIdentifier label, ObjectCreationMode mode)
    : Super(label, mode), m_Type(kReflectionProbeTypeCube), m_Mode(kReflectionProbeModeBaked), m_RefreshMode(kReflectionProbeRefreshOnAwake),
      m_TimeSlicingMode(kReflectionProbeAllFacesAtOnce), m_Resolution(kDefaultResolution), m_UpdateFrequency(0), m_BoxSize(10.0f, 10.0f, 10.0f),
      m_BoxOffset(0.0f, 0.0f, 0.0f), m_NearClip(0.3f), m_FarClip(1000.0f), m_ShadowDistance(100.0f), m_ClearFlags(1), m_BackGroundColor(kDefaultBackground),
      m_CullingMask(0xFFFFFFFFu), m_IntensityMultiplier(1.0f), m_BlendDistance(1.0f), m_HDR(true), m_BoxProjection(false), m_RenderDynamicObjects(false),
      m_UseOcclusionCulling(true), m_Importance(1)
{
}

ReflectionProbe::~ReflectionProbe() = default;

// Repeats the constructor's defaults, so a default changed in one place must be changed in the
// other. It also drops the custom and baked texture references; the realtime texture is not
// touched here.
void ReflectionProbe::Reset()
{
    Super::Reset();
    m_Type = kReflectionProbeTypeCube;
    m_Mode = kReflectionProbeModeBaked;
    m_RefreshMode = kReflectionProbeRefreshOnAwake;
    m_TimeSlicingMode = kReflectionProbeAllFacesAtOnce;
    m_Resolution = kDefaultResolution;
    m_UpdateFrequency = 0;
    m_BoxSize = Vector3f(10.0f, 10.0f, 10.0f);
    m_BoxOffset = Vector3f(0.0f, 0.0f, 0.0f);
    m_NearClip = 0.3f;
    m_FarClip = 1000.0f;
    m_ShadowDistance = 100.0f;
    m_ClearFlags = 1;
    m_BackGroundColor = kDefaultBackground;
    m_CullingMask.m_Bits = 0xFFFFFFFFu;
    m_IntensityMultiplier = 1.0f;
    m_BlendDistance = 1.0f;
    m_HDR = true;
    m_BoxProjection = false;
    m_RenderDynamicObjects = false;
    m_UseOcclusionCulling = true;
    m_Importance = 1;
    m_CustomBakedTexture.SetInstanceID(kInstanceIDNone);
    m_BakedTexture.SetInstanceID(kInstanceIDNone);
    m_RenderID = -1;
}

void ReflectionProbe::CheckConsistency()
{
    Super::CheckConsistency();
    // A floor for the stored value only. The limits of 16 and 2048 are applied later, when
    // CreateProbeTexture picks a size.
    if (m_Resolution < 2)
        m_Resolution = 2;
    // The float tests are written as a negated >= because every comparison with NaN is false: a
    // stored NaN fails the test and is replaced, where a plain < would let it through.
    if (!(m_NearClip >= kMinimumNearClip))
        m_NearClip = kMinimumNearClip;
    if (m_UpdateFrequency < 0)
        m_UpdateFrequency = 0;
    if (!(m_ShadowDistance >= 0.0f))
        m_ShadowDistance = 0.0f;
    if (m_Importance < 0)
        m_Importance = 0;
    if (!(m_BlendDistance >= 0.0f))
        m_BlendDistance = 0.0f;
    // The near plane must already be corrected here, since the far plane's limit is derived from
    // it.
    const float smallestFar = SmallestFarClip(m_NearClip, kMinimumClipGap);
    if (!(m_FarClip >= smallestFar))
        m_FarClip = smallestFar;
    if (!(m_IntensityMultiplier >= 0.0f))
        m_IntensityMultiplier = 0.0f;
    if (m_Mode != ClampMode(m_Mode))
    {
        // Reported before the clamp, so that the message shows the stored value.
        ReportUnknownModeOnce(m_Mode);
        m_Mode = ClampMode(m_Mode);
    }
}

void ReflectionProbe::ReportUnknownModeOnce(int32_t mode) const
{
    // One report per object, as GetTexture can run into the same bad mode again and again. Reset
    // does not clear the mark.
    if (m_ReportedUnknownMode)
        return;
    m_ReportedUnknownMode = true;
    ErrorStringObjectFormat(GetInstanceID(), "Unknown probe mode: %d", mode);
}

void ReflectionProbe::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    m_NeedsUpdate = true;
    // What follows concerns rendering at run time, so baked and custom probes stop here.
    if (!IsRealtime())
        return;
    if (m_RefreshMode == kReflectionProbeRefreshOnAwake)
        ScheduleImmediateRender();
    if (m_HDR)
    {
        GfxDevice* device = IsGfxDevice() ? &GetGfxDevice() : nullptr;
        // Without a device the format is -1, which fails the range test below just like an
        // unsupported one. That test must run before the format is used as an index.
        const int32_t format = device != nullptr ? device->GetDefaultHDRRTFormat() : -1;
        const GraphicsCaps& caps = GetGraphicsCaps();
        if (format < 0 || format >= kRenderTextureFormatCount || !caps.renderTextureFormatSupport[format])
        {
            WarningStringObject("HDR Render Texture not supported, disabling HDR on reflection probe.", GetInstanceID());
            // CreateProbeTexture reads this flag, so textures made from now on use the device's
            // default non-HDR format.
            m_HDR = false;
        }
    }
}

void ReflectionProbe::MainThreadCleanup()
{
    // The realtime texture belongs to this probe and is held by ID only, so it is destroyed here,
    // before the base class cleans up.
    DestroyRealtimeTexture();
    Super::MainThreadCleanup();
}

void ReflectionProbe::AddToManager()
{
    ReflectionProbes* manager = GetReflectionProbesPtr();
    if (manager == nullptr)
        return;
    // The probe is registered before any render is scheduled for it, in line with SettingsChanged,
    // which schedules for registered probes only.
    manager->AddProbe(*this);
    m_NeedsUpdate = true;
    if (ShouldRenderEveryFrame())
        ScheduleImmediateRender();
}

void ReflectionProbe::RemoveFromManager()
{
    // The manager may already be gone; the probe's own texture must be released in either case.
    if (ReflectionProbes* manager = GetReflectionProbesPtr())
        manager->RemoveProbe(*this);
    DestroyRealtimeTexture();
    m_RenderData = nullptr;
}

void ReflectionProbe::ScheduleImmediateRender()
{
    // Without a manager the request is dropped. A probe that renders every frame is scheduled
    // again by AddToManager.
    if (ReflectionProbes* manager = GetReflectionProbesPtr())
        manager->ScheduleTask(kProbeTaskRenderImmediately, *this, kAllCubeFaces);
}

void ReflectionProbe::SettingsChanged()
{
    m_NeedsUpdate = true;
    ReflectionProbes* manager = GetReflectionProbesPtr();
    // A probe that is not registered is only marked for update. Other refresh modes also get just
    // the mark, with no render scheduled from here.
    if (ShouldRenderEveryFrame() && manager != nullptr && manager->IsRegistered(*this))
        ScheduleImmediateRender();
}

// ---- setters ------------------------------------------------------------------------------------

void ReflectionProbe::SetImportance(int16_t importance)
{
    // A negative value is raised to 0 with a log message, the same floor that CheckConsistency
    // applies silently to loaded data.
    if (importance < 0)
    {
        LogMessage("Reflection Probe importance should be positive. The new value will be 0.", 0, __FILE__, __LINE__, kLogLog, GetInstanceID());
        importance = 0;
    }
    m_Importance = importance;
}

void ReflectionProbe::SetResolution(int32_t resolution)
{
    // Unlike the mode and refresh setters, this one and SetTimeSlicingMode do not call
    // SettingsChanged, so a change here schedules no render by itself.
    if (resolution != m_Resolution)
        m_Resolution = resolution;
}

void ReflectionProbe::SetTimeSlicingMode(int32_t mode)
{
    if (mode != m_TimeSlicingMode)
        m_TimeSlicingMode = mode;
}

void ReflectionProbe::SetMode(int32_t mode)
{
    // Clamped before the comparison, so setting an out-of-range mode such as 7 on a probe that is
    // already custom counts as no change.
    mode = ClampMode(mode);
    if (mode == m_Mode)
        return;
    m_Mode = mode;
    SettingsChanged();
}

void ReflectionProbe::SetRefreshMode(int32_t mode)
{
    if (mode == m_RefreshMode)
        return;
    m_RefreshMode = mode;
    SettingsChanged();
}

void ReflectionProbe::SetBakedTexture(InstanceID texture)
{
    // Compares IDs, so no texture is loaded just to find out that nothing changed.
    if (texture == m_BakedTexture.GetInstanceID())
        return;
    m_BakedTexture.SetInstanceID(texture);
    SettingsChanged();
    ReflectionProbes* manager = GetReflectionProbesPtr();
    // The manager keeps its own data for a probe with a slot, so the new texture has to be passed
    // on at once. A slot of -1 means there is nothing to refresh.
    if (m_DataSlot != -1 && manager != nullptr)
        manager->UpdateProbeData(*this, m_DataSlot);
}

void ReflectionProbe::SetCustomBakedTexture(InstanceID texture)
{
    if (texture == m_CustomBakedTexture.GetInstanceID())
        return;
    m_CustomBakedTexture.SetInstanceID(texture);
    SettingsChanged();
    ReflectionProbes* manager = GetReflectionProbesPtr();
    // As for the baked texture: data the manager already holds for this probe must follow the new
    // reference.
    if (m_DataSlot != -1 && manager != nullptr)
        manager->UpdateProbeData(*this, m_DataSlot);
}

// ---- what renderers get -------------------------------------------------------------------------

InstanceID ReflectionProbe::GetTexture() const
{
    switch (m_Mode)
    {
    case kReflectionProbeModeRealtime:
        // The target texture comes first, but only while its ID still resolves; a destroyed target
        // falls through to the probe's own texture.
        if (m_TargetTexture != kInstanceIDNone && ResolveAnyTexture(m_TargetTexture) != nullptr)
            return m_TargetTexture;
        // The probe's own texture counts only after FinishRealtimeTexture has set the ready mark.
        // Until then renderers get the baked texture.
        if (m_RealtimeTextureReady && GetRealtimeTexture() != nullptr)
            return m_RealtimeTexture;
        return m_BakedTexture.GetInstanceID();
    case kReflectionProbeModeCustom: return m_CustomBakedTexture.GetInstanceID();
    case kReflectionProbeModeBaked: return m_BakedTexture.GetInstanceID();
    default: ReportUnknownModeOnce(m_Mode); return kInstanceIDNone;
    }
}

Vector3f ReflectionProbe::GetBoxExtents() const
{
    // The absolute value keeps the extents positive when a box size is negative: (-4, 2, 2) gives
    // (2, 1, 1).
    return AbsoluteVector(m_BoxSize * 0.5f);
}

AABB ReflectionProbe::GetWorldBounds() const
{
    GameObject* go = GetGameObjectPtr();
    Transform* transform = go != nullptr ? go->QueryComponent<Transform>() : nullptr;
    const Vector3f position = transform != nullptr ? transform->GetPosition() : Vector3f(0.0f, 0.0f, 0.0f);
    // The offset is added without the transform's rotation or scale, so the box stays aligned to
    // the world axes. Position (5, 0, 0), offset (0, 1, 0) and size 10 give centre (5, 1, 0) and
    // extents of 5. Without a transform the box is placed around the origin.
    return AABB(position + m_BoxOffset, GetBoxExtents());
}

Vector4f ReflectionProbe::GetTextureHDRDecodeValues() const
{
    // The values depend on the texture that GetTexture picks at this moment, so they have to be
    // fetched again when that choice or the intensity changes.
    return GetProbeTextureDecodeValues(ResolveAnyTexture(GetTexture()), m_IntensityMultiplier);
}

RenderTexture* ReflectionProbe::GetRealtimeTexture() const
{
    return ResolveProbeTexture(m_RealtimeTexture);
}

RenderTexture* ReflectionProbe::ResolveTargetTexture() const
{
    Texture* target = ResolveAnyTexture(m_TargetTexture);
    // The reference may name a texture of any kind, so its type is tested before the cast; other
    // kinds count as no target.
    return target != nullptr && target->Is<RenderTexture>() ? static_cast<RenderTexture*>(target) : nullptr;
}

// ---- realtime textures --------------------------------------------------------------------------

RenderTexture* ReflectionProbe::CreateProbeTexture(bool mipmaps) const
{
    GfxDevice* device = IsGfxDevice() ? &GetGfxDevice() : nullptr;
    const int32_t format = device == nullptr ? kRTFormatARGB32 : (m_HDR ? device->GetDefaultHDRRTFormat() : device->GetDefaultRTFormat());
    // Conversion to sRGB is for non-HDR textures in linear colour space; HDR formats hold linear
    // values as they are.
    const bool sRGB = GetActiveColorSpace() == kLinearColorSpace && !m_HDR;
    int32_t size = m_Resolution;
    if (RenderTexture* target = ResolveTargetTexture())
    {
        // A target overrides the probe's resolution, and mips are kept only if both the caller and
        // the target have them. Only the target's width is used, as the new texture is square.
        size = target->GetWidth();
        mipmaps = mipmaps && target->GetMipMap();
    }
    // Applied after the target's width is taken, so that size is limited as well.
    size = ClampProbeTextureSize(size, GetName(), GetInstanceID());

    RenderTexture* texture = NewObject<RenderTexture>();
    if (texture == nullptr)
        return nullptr;
    texture->Reset();
    texture->SetHideFlags(kProbeRenderTextureHideFlags);
    texture->SetName(GetName());
    // Size, format, dimension and mip settings are all made before Create, which builds the
    // surface from them.
    texture->SetWidth(size);
    texture->SetHeight(size);
    texture->SetColorFormat(format);
    texture->SetDepthFormat(kDepthFormatNone);
    texture->SetDimension(IsCubeProbe() ? kTexDimCUBE : kTexDim2D);
    texture->SetSRGBReadWrite(sRGB);
    texture->SetMipMap(mipmaps);
    // Automatic generation is off because cube captures bring their own mips, which generated ones
    // would overwrite.
    texture->SetAutoGenerateMips(false);
    if (mipmaps)
        texture->SetFilterMode(kTrilinearFilter);
    texture->SetAnisoLevel(0);
    (void)texture->Create();
    texture->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    return texture;
}

void ReflectionProbe::DestroyRealtimeTexture()
{
    DestroyProbeTexture(m_RealtimeTexture);
    m_RealtimeTexture = kInstanceIDNone;
    // Cleared together with the ID, so GetTexture falls back to the baked texture until the next
    // capture is finished.
    m_RealtimeTextureReady = false;
}

void ReflectionProbe::FinishRealtimeTexture(ProbeRenderTargets& data, int32_t frame)
{
    RenderTexture* destination = ResolveTargetTexture();
    if (destination != nullptr)
    {
        // With a target the probe's own texture is no longer written, so it is released. This also
        // clears the ready mark, which is set again below.
        DestroyRealtimeTexture();
    }
    else
    {
        destination = GetRealtimeTexture();
        // An existing texture is reused as it is; a new one is made only when none resolves. If
        // creation fails the ID is none and the copy below is skipped.
        if (destination == nullptr)
        {
            destination = CreateProbeTexture(GetGraphicsCaps().hasMipMappedRenderTextures);
            m_RealtimeTexture = destination != nullptr ? destination->GetInstanceID() : kInstanceIDNone;
        }
    }
    // Cube captures are copied with all their mips; a planar probe's one view is blitted.
    RenderTexture* capture = data.GetRenderTarget();
    // The marks below are set even when nothing could be copied, so the probe does not stay
    // pending; GetTexture still checks that the texture exists.
    if (destination != nullptr && capture != nullptr)
    {
        if (IsCubeProbe())
        {
            (void)BlendCubemap(capture, capture, destination, 1.0f);
        }
        else
        {
            const float unitScale[2] = {1.0f, 1.0f}, noOffset[2] = {0.0f, 0.0f};
            BlitTexture(GetDefaultPassContext(), capture, destination, 0, unitScale, noOffset, false);
        }
    }
    m_RealtimeTextureReady = true;
    m_RefreshPending = false;
    m_LastFinishedFrame = frame;
}

// ---- stored form ----------------------------------------------------------------------------------

template<class TransferFunction>
void ReflectionProbe::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // Version 2 marks data whose intensity is already a gamma value. Raising the number needs a
    // matching conversion at the end of this method.
    transfer.SetVersion(2);
    // Formats without field names read values in this order, so fields must not be reordered
    // without a version change.
    TRANSFER(m_Type);
    TRANSFER(m_Mode);
    TRANSFER(m_RefreshMode);
    TRANSFER(m_TimeSlicingMode);
    TRANSFER(m_Resolution);
    TRANSFER(m_UpdateFrequency);
    TRANSFER_WITH_FLAGS(m_BoxSize, 0x200000);
    TRANSFER_WITH_FLAGS(m_BoxOffset, 0x200000);
    TRANSFER(m_NearClip);
    TRANSFER(m_FarClip);
    TRANSFER(m_ShadowDistance);
    TRANSFER(m_ClearFlags);
    TRANSFER_WITH_FLAGS(m_BackGroundColor, 0x200000);
    TRANSFER(m_CullingMask);
    TRANSFER(m_IntensityMultiplier);
    TRANSFER(m_BlendDistance);
    TRANSFER(m_HDR);
    TRANSFER(m_BoxProjection);
    TRANSFER(m_RenderDynamicObjects);
    TRANSFER(m_UseOcclusionCulling);
    // Pads the stream after the bools and the importance, so the texture references that follow
    // start on an aligned position.
    TRANSFER_WITH_FLAGS(m_Importance, kAlignBytesFlag);
    TRANSFER(m_CustomBakedTexture);
    TRANSFER(m_BakedTexture);
    // Version 1 stored the intensity as a linear value.
    if constexpr (requires { transfer.IsVersionSmallerOrEqual(1); })
    {
        // Must run after the intensity has been read, and only for old data, or the value would be
        // converted twice. An intensity of 1 stays 1, while 0.5 becomes roughly 0.73. Transfer
        // types without a version test skip this at compile time.
        if (transfer.IsVersionSmallerOrEqual(1))
            m_IntensityMultiplier = LinearToGammaValue(m_IntensityMultiplier);
    }
}
IMPLEMENT_TRANSFERS(ReflectionProbe)
