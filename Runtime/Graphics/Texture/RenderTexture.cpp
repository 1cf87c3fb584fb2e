/*
 * Holds the description of a render texture, checks it, and carries out the operations that work
 * on its surfaces. Loaded data is repaired in AwakeFromLoad, while later changes go through
 * setters that refuse once the surfaces exist, so the description keeps matching what the device
 * allocated. Size and mipmap changes end in UpdateTexelSizeAndMipCount, which derives the texel
 * size and mip count. Resolving, grabbing, discarding and mip generation go to the graphics device
 * after checking for the surfaces they need. The class also installs hooks through which the
 * device layer reaches the surface map and the active target.
 */
#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Runtime/Core/Hooks/HookTables.h"
#include "Runtime/Objects/ClassAttributes.h"
#include <cmath>
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceHooks.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/Graphics/Texture/RenderSurfaceMap.h"
#include "Runtime/Graphics/Texture/RenderTextureHooks.h"
#include "Runtime/Graphics/Texture/TextureSizes.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Shaders/GraphicsHooks.h"

namespace
{
const int kMaxRenderTextureSamples = 32;
// Bytes per pixel by colour format, for the memory estimate only.
const int kRenderTextureFormatBytes[kRTFormatCount] = {4, 4, 8, 4, 2, 2, 2, 4, 4, 8, 8, 16, 8, 4, 4, 2, 1, 16, 8, 4, 4, 4, 4, 4, 8, 2, 8, 4};
// Indexed by depth format, so the value has to pass IsValidDepthFormat first.
const int kDepthFormatBytes[3] = {0, 2, 4};

bool IsValidRenderTextureFormat(int format) { return format >= 0 && format < kRTFormatCount; }
bool IsValidDepthFormat(int depth) { return depth >= kDepthFormatNone && depth <= kDepthFormat24Stencil; }
bool IsValidRenderTextureDimension(int dimension) { return dimension >= kTexDim2D && dimension <= kTexDimCubeArray; }

// Without a device the answer is a fixed format, so descriptions can be filled in before one
// exists.
int DefaultColorFormatOfDevice()
{
    GfxDevice* device = GetThreadOrMainGfxDevice();
    return device != nullptr ? device->GetDefaultRTFormat() : kRTFormatARGB32;
}

int DefaultHDRFormatOfDevice()
{
    GfxDevice* device = GetThreadOrMainGfxDevice();
    return device != nullptr ? device->GetDefaultHDRRTFormat() : kRTFormatDefaultHDR;
}

// The render-texture class installs what the device layer and the player ask of render textures.
void ActivateBackBufferForDevice() { RenderTexture::SetActive(nullptr, 0, -1, 0, 0); }

void InitializeRenderTextureClass()
{
    GfxDeviceHooks& hooks = GetGfxDeviceHooks();
    InstallHook(hooks.createRenderTextureIdMap, CreateRenderSurfaceMap);
    InstallHook(hooks.destroyRenderTextureIdMap, DestroyRenderSurfaceMap);
    InstallHook(hooks.activateBackBuffer, ActivateBackBufferForDevice);
    InstallHook(hooks.recreateAllRenderTextures, RenderTexture::ReleaseAll);
}

void CleanupRenderTextureClass()
{
    GfxDeviceHooks& hooks = GetGfxDeviceHooks();
    // Cleared only while the hook still holds this class's function, so that a replacement
    // installed by other code survives.
    if (hooks.activateBackBuffer == ActivateBackBufferForDevice)
        ClearHook(hooks.activateBackBuffer);
    if (hooks.recreateAllRenderTextures == RenderTexture::ReleaseAll)
        ClearHook(hooks.recreateAllRenderTextures);
}
}

IMPLEMENT_OBJECT_CLASS_WITH_ATTRIBUTES(RenderTexture, (UnloadIgnoresReferencesAttribute), {.persistentTypeID = 84,
                                       .callbacks = {.initialize = InitializeRenderTextureClass, .cleanup = CleanupRenderTextureClass}})

int64_t EstimateRenderTextureSize(int width, int height, int volumeDepth, int format, int depth, int dimension, bool mipmapped)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    // Widened before multiplying: 65536 by 65536 would overflow a 32-bit int.
    const int64_t pixels = int64_t(width) * int64_t(height);
    int64_t color = IsValidRenderTextureFormat(format) ? pixels * kRenderTextureFormatBytes[format] : 0;
    // In these cases the image lives in the depth surface alone, so counting colour bytes as well
    // would charge for it twice.
    if ((format == kRTFormatDepth && caps.hasDepthTextures) || (format == kRTFormatShadowMap && GetRenderTextureCaps().nativeShadowMaps))
        color = 0;
    if (dimension == kTexDim3D || dimension == kTexDim2DArray || dimension == kTexDimCubeArray)
        color *= volumeDepth;
    else if (dimension == kTexDimCUBE)
        color *= 6;
    // Each mip level has a quarter of the pixels of the one before, and 1/4 + 1/16 + ...
    // approaches 1/3. For 1024 by 1024 at 4 bytes, 4194304 grows by 1398101 to 5592405.
    if (mipmapped && caps.hasMipMappedRenderTextures)
        color += color / 3;
    // Depth is added once, without layers, faces or mips. A 4-byte depth format brings the 1024 by
    // 1024 example to 9786709 bytes.
    const int64_t depthBytes = IsValidDepthFormat(depth) ? kDepthFormatBytes[depth] : 0;
    return color + pixels * depthBytes;
}

RenderTexture::RenderTexture(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode)
{
    GfxDevice* device = GetRealGfxDeviceUnchecked();
    // A second texture id, beside the one for colour, under which the depth surface can be
    // sampled. Zero means there was no device to give one, and the destructor and
    // MainThreadCleanup test for that.
    m_DepthTexID = device != nullptr ? device->CreateTextureID() : 0;
    m_TextureSettings.m_WrapU = m_TextureSettings.m_WrapV = m_TextureSettings.m_WrapW = kTexWrapClamp;
    UpdateTexelSizeAndMipCount(GetMipMap());
}

RenderTexture::~RenderTexture()
{
    if (m_DepthTexID == 0)
        return;
    // This object owns the depth id and gives it back here, provided a device still exists.
    if (GfxDevice* device = GetThreadOrMainGfxDevice())
        device->FreeTextureID(m_DepthTexID);
}

void RenderTexture::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    m_Width = std::max(m_Width, 1);
    m_Height = std::max(m_Height, 1);
    m_AntiAliasing = std::clamp(m_AntiAliasing, 1, kMaxRenderTextureSamples);
    // Loaded data may hold anything; these index the size tables and reach the device, so each
    // bad one is named on its own and replaced by its default.
    if (!IsValidRenderTextureFormat(m_ColorFormat))
    {
        ErrorStringObjectFormat(GetInstanceID(), "RenderTexture has an invalid color format (%d); using ARGB32", m_ColorFormat);
        m_ColorFormat = kRTFormatARGB32;
    }
    if (!IsValidDepthFormat(m_DepthFormat))
    {
        ErrorStringObjectFormat(GetInstanceID(), "RenderTexture has an invalid depth format (%d); using 24 bits with stencil", m_DepthFormat);
        m_DepthFormat = kDepthFormat24Stencil;
    }
    if (!IsValidRenderTextureDimension(m_Dimension))
    {
        ErrorStringObjectFormat(GetInstanceID(), "RenderTexture has an invalid dimension (%d); using 2D", m_Dimension);
        m_Dimension = kTexDim2D;
    }
    if (m_VolumeDepth < 1)
    {
        ErrorStringObjectFormat(GetInstanceID(), "RenderTexture has an invalid volume depth (%d); using 1", m_VolumeDepth);
        m_VolumeDepth = 1;
    }
    // The format and dimension have been repaired by now, so these rules act on the values that
    // will be used. Depth formats get no mipmaps and clamped wrapping.
    if (IsDepthRenderTextureFormat(m_ColorFormat))
        m_Flags &= ~kRTFlagMipMap;
    // Cube faces are square, and the width decides: 256 by 128 becomes 256 by 256.
    if (m_Dimension == kTexDimCUBE)
        m_Height = m_Width;
    if (IsDepthRenderTextureFormat(m_ColorFormat))
        m_TextureSettings.m_WrapU = m_TextureSettings.m_WrapV = m_TextureSettings.m_WrapW = kTexWrapClamp;
    // Awake can run again on the same object; unlinking first keeps it from appearing in the list
    // twice.
    UnlinkFromGlobalList();
    LinkIntoGlobalList();
    UpdateTexelSizeAndMipCount(GetMipMap());
}

void RenderTexture::MainThreadCleanup()
{
    // The texture stops being the active target before its surfaces are destroyed, so the device
    // is not left rendering into surfaces that are gone. Cameras are then told to forget it while
    // the object is still whole; that hook is optional.
    UnbindIfActive();
    DestroySurfacesIfCreated();
    if (void (*forget)(RenderTexture&) = GetRenderTextureCameraHooks().forgetTargetTexture)
        forget(*this);
    UnlinkFromGlobalList();
    if (m_DepthTexID != 0)
        RemoveTextureFromIdMap(m_DepthTexID);
    Super::MainThreadCleanup();
}

size_t RenderTexture::GetRuntimeMemorySize() const
{
    const int64_t bytes = EstimateRenderTextureSize(m_Width, m_Height, m_VolumeDepth, m_ColorFormat, m_DepthFormat, m_Dimension, GetMipMap());
    // The sample count multiplies the whole estimate, mips and depth included: 9786709 bytes at 4
    // samples count as 39146836. A separate resolved surface is not added.
    return size_t(bytes * m_AntiAliasing);
}

int RenderTexture::GetImageCountPerLevel() const
{
    // A cube array uses the volume depth as it stands, with no factor of 6, in agreement with
    // EstimateRenderTextureSize.
    if (m_Dimension == kTexDim3D || m_Dimension == kTexDim2DArray || m_Dimension == kTexDimCubeArray)
        return m_VolumeDepth;
    return m_Dimension == kTexDimCUBE ? 6 : 1;
}

void RenderTexture::UpdateTexelSizeAndMipCount(bool mipmapped)
{
    m_MipCount = 1;
    // A zero size would divide by zero, so the previous texel size stays and the mip count is left
    // at 1.
    if (m_Width == 0 || m_Height == 0)
        return;
    // For positive sizes both parts come out positive, which undoes an earlier
    // SetTexelSizeFlip(true). A 512 by 256 texture gets 0.001953125 and 0.00390625.
    m_TexelSize = Vector2f(1.0f / float(m_Width), 1.0f / float(m_Height));
    if (mipmapped && m_Width > 0 && m_Height > 0)
        m_MipCount = CalculateMipMapCount3D(m_Width, m_Height, 1);
}

void RenderTexture::AfterSizeOrMipChange() { UpdateTexelSizeAndMipCount(GetMipMap()); }

// The gate for description setters: it logs the message and returns true once the surfaces exist,
// and the caller must then leave the field alone. Setters that compare the value first stay silent
// when nothing would change; those for width, height, colour format and mipmaps report even an
// unchanged value.
bool RenderTexture::RefuseWhenCreated(const char* message) const
{
    if (!IsCreated())
        return false;
    ErrorStringObject(message, GetInstanceID());
    return true;
}

// ---- description setters ----

void RenderTexture::SetWidth(int width)
{
    if (RefuseWhenCreated("Setting width of already created render texture is not supported!"))
        return;
    m_Width = width;
    AfterSizeOrMipChange();
}

void RenderTexture::SetHeight(int height)
{
    if (RefuseWhenCreated("Setting height of already created render texture is not supported!"))
        return;
    m_Height = height;
    AfterSizeOrMipChange();
}

void RenderTexture::SetAntiAliasing(int samples)
{
    if (samples < 1)
    {
        ErrorStringObject("Invalid antiAliasing value (must be at least 1)", GetInstanceID());
        return;
    }
    if (samples == m_AntiAliasing || RefuseWhenCreated("Setting anti-aliasing of already created render texture is not supported!"))
        return;
    m_AntiAliasing = samples;
}

void RenderTexture::SetVolumeDepth(int depth)
{
    if (depth == m_VolumeDepth || RefuseWhenCreated("Setting volume depth of already created render texture is not supported!"))
        return;
    m_VolumeDepth = depth;
}

void RenderTexture::SetColorFormat(int format)
{
    // The default is resolved before the range check, so the stored format is the concrete one the
    // device chose, or ARGB32 without a device.
    if (format == kRTFormatDefault)
        format = DefaultColorFormatOfDevice();
    if (!IsValidRenderTextureFormat(format))
    {
        ErrorString("Invalid RenderTextureFormat!");
        return;
    }
    if (RefuseWhenCreated("Setting color format of already created render texture is not supported!"))
        return;
    m_ColorFormat = format;
    // Anisotropic filtering is turned off for depth formats and eye textures; ApplySettings
    // repeats this for changes that come from elsewhere.
    if (IsDepthRenderTextureFormat(format) || (m_Flags & kRTFlagEyeTexture) != 0)
        m_TextureSettings.m_Aniso = 0;
}

void RenderTexture::SetDepthFormat(int depth)
{
    if (!IsValidDepthFormat(depth))
    {
        ErrorString("Invalid DepthBufferFormat!");
        return;
    }
    if (depth == m_DepthFormat || RefuseWhenCreated("Setting depth format of already created render texture is not supported!"))
        return;
    m_DepthFormat = depth;
}

void RenderTexture::SetDimension(int dimension)
{
    if (!IsValidRenderTextureDimension(dimension))
    {
        ErrorStringObjectFormat(GetInstanceID(), "Setting unsupported RenderTexture dimension %d (only 2D, Cube, 3D, 2DArray, CubeArray are supported)", dimension);
        return;
    }
    if (dimension == m_Dimension || RefuseWhenCreated("Setting dimension of already created render texture is not supported!"))
        return;
    m_Dimension = dimension;
}

void RenderTexture::SetMipMap(bool mipmap)
{
    if (RefuseWhenCreated("Setting mipmap mode of already created render texture is not supported!"))
        return;
    // A request that MipMapAllowed turns down clears the bit without a message. The check reads
    // the current dimension, so set the dimension before the mipmap mode.
    m_Flags = MipMapAllowed(mipmap) ? (m_Flags | kRTFlagMipMap) : (m_Flags & ~kRTFlagMipMap);
    AfterSizeOrMipChange();
}

// Shared by the setters that change one flag and need nothing recomputed. SetMipMap stays apart
// because it filters the request and updates the mip count.
void RenderTexture::SetDescriptionFlag(uint32_t bit, bool value, const char* refusal)
{
    if (((m_Flags & bit) != 0) == value || RefuseWhenCreated(refusal))
        return;
    m_Flags = value ? (m_Flags | bit) : (m_Flags & ~bit);
}

void RenderTexture::SetAutoGenerateMips(bool autoGenerate)
{
    SetDescriptionFlag(kRTFlagAutoGenerateMips, autoGenerate, "Setting mipmap generation of already created render texture is not supported!");
}

void RenderTexture::SetSRGBReadWrite(bool sRGB)
{
    SetDescriptionFlag(kRTFlagSRGB, sRGB, "Setting sRGB mode of already created render texture is not supported!");
}

void RenderTexture::SetEnableRandomWrite(bool randomWrite)
{
    SetDescriptionFlag(kRTFlagRandomWrite, randomWrite, "Setting random write mode of already created render texture is not supported!");
}

void RenderTexture::SetEyeTexture(bool eyeTexture)
{
    SetDescriptionFlag(kRTFlagEyeTexture, eyeTexture, "Setting eye texture of already created render texture is not supported!");
}

void RenderTexture::SetMemorylessMode(int mode)
{
    if (mode == m_MemorylessMode || RefuseWhenCreated("Setting memoryless of already created render texture is not supported!"))
        return;
    m_MemorylessMode = mode;
}

void RenderTexture::SetVRUsage(int usage)
{
    if (usage == m_VRUsage || RefuseWhenCreated("Setting XR usage of already created render texture is not supported!"))
        return;
    m_VRUsage = usage;
}

void RenderTexture::SetAllocateWithVRDevice(bool allocate)
{
    if (allocate == m_AllocateWithVRDevice
        || RefuseWhenCreated("Setting allocate with VR device of already created render texture is not supported!"))
        return;
    m_AllocateWithVRDevice = allocate;
}

// Changeable even after creation, because it affects sampling and not the allocated surfaces;
// ApplySettings passes the new state to the device. Without the shadow map format the call is
// ignored.
void RenderTexture::SetShadowSamplingMode(int mode)
{
    if (m_ColorFormat != kRTFormatShadowMap || mode == m_ShadowSamplingMode)
        return;
    m_ShadowSamplingMode = mode;
    ApplySettings();
}

// Applies the fields one by one instead of all or nothing. An invalid format, depth format, sample
// count or dimension is reported and keeps its present value, while the remaining fields are still
// taken.
void RenderTexture::SetRenderTextureDesc(const RenderTextureDesc& desc)
{
    if (RefuseWhenCreated("Setting render texture desc of already created render texture is not supported!"))
        return;
    m_Width = desc.width;
    m_Height = desc.height;
    const int format = desc.format == kRTFormatDefault ? DefaultColorFormatOfDevice() : desc.format;
    if (IsValidRenderTextureFormat(format))
        m_ColorFormat = format;
    else
        ErrorString("Invalid RenderTextureFormat!");
    if (IsValidDepthFormat(desc.depth))
        m_DepthFormat = desc.depth;
    else
        ErrorString("Invalid DepthBufferFormat!");
    // Every flag is taken over; only the mipmap bit is filtered (below).
    m_Flags = desc.flags & ~uint32_t(kRTFlagMipMap);
    if (desc.antiAliasing >= 1)
        m_AntiAliasing = desc.antiAliasing;
    else
        ErrorStringObject("Invalid antiAliasing value (must be at least 1)", GetInstanceID());
    // Tests the format just stored above, so this has to follow the format assignment.
    if (m_ColorFormat == kRTFormatShadowMap)
        m_ShadowSamplingMode = desc.shadowSamplingMode;
    if (IsValidRenderTextureDimension(desc.dimension))
        m_Dimension = desc.dimension;
    else
        ErrorStringObjectFormat(GetInstanceID(), "Setting unsupported RenderTexture dimension %d (only 2D, Cube, 3D, 2DArray, CubeArray are supported)",
                                desc.dimension);
    // The mip filter looks at the dimension, so it runs after it.
    if (MipMapAllowed((desc.flags & kRTFlagMipMap) != 0))
        m_Flags |= kRTFlagMipMap;
    // A depth below 1 would reach the device as a zero or negative layer count.
    m_VolumeDepth = std::max(desc.volumeDepth, 1);
    m_VRUsage = desc.vrUsage;
    m_MemorylessMode = desc.memorylessMode;
    // Needs the new format and the new flags, so it comes after both.
    if (IsDepthRenderTextureFormat(m_ColorFormat) || (m_Flags & kRTFlagEyeTexture) != 0)
        m_TextureSettings.m_Aniso = 0;
    AfterSizeOrMipChange();
}

void RenderTexture::SetRenderTextureDescFromScript(const RenderTextureDesc& desc)
{
    SetRenderTextureDesc(desc);
    // Added after the description is applied, since SetRenderTextureDesc replaces m_Flags and
    // would drop the bit.
    m_Flags |= kRTFlagCreatedFromScript;
}

// Reports the stored state after checks and filtering, so a refused mipmap request shows as a
// cleared bit. The VR device allocation setting is not written into the description.
RenderTextureDesc RenderTexture::GetRenderTextureDesc() const
{
    RenderTextureDesc desc;
    desc.width = m_Width;
    desc.height = m_Height;
    desc.antiAliasing = m_AntiAliasing;
    desc.volumeDepth = m_VolumeDepth;
    desc.format = m_ColorFormat;
    desc.depth = m_DepthFormat;
    desc.dimension = m_Dimension;
    desc.shadowSamplingMode = m_ShadowSamplingMode;
    desc.vrUsage = m_VRUsage;
    desc.flags = m_Flags;
    desc.memorylessMode = m_MemorylessMode;
    return desc;
}

// ---- queries and small operations ----

bool RenderTexture::MipMapAllowed(bool requested) const
{
    if (!requested || !GetGraphicsCaps().hasMipMappedRenderTextures)
        return false;
    // On devices with this restriction 3D textures get no mipmaps, even where other dimensions do.
    return !(m_Dimension == kTexDim3D && GetRenderTextureCaps().restrictsMipMapped3D);
}

bool RenderTexture::IsSRGBConversionActive() const
{
    // The flag alone is not enough: conversion also needs the linear colour space, and a texture
    // in the device's default HDR format is left out.
    return (m_Flags & kRTFlagSRGB) != 0 && GetActiveColorSpace() == kLinearColorSpace && m_ColorFormat != DefaultHDRFormatOfDevice();
}

bool RenderTexture::NeedsVerticalFlip() const
{
    return (m_Flags & kRTFlagAllowVerticalFlip) != 0 && !GetRenderTextureCaps().uvStartsAtTop;
}

void RenderTexture::SetTexelSizeFlip(bool flipped)
{
    if (GetRenderTextureCaps().uvStartsAtTop)
        return;
    // Working from the magnitude makes repeated calls harmless: at height 256 the result is
    // -0.00390625 or 0.00390625 however often it is called. Where texture coordinates start at the
    // top, the sign is left alone.
    const float magnitude = std::fabs(m_TexelSize.y);
    m_TexelSize.y = flipped ? -magnitude : magnitude;
}

void RenderTexture::ApplySettings()
{
    // This changes the stored setting, so the earlier anisotropy does not come back when the
    // condition ends.
    if (IsDepthRenderTextureFormat(m_ColorFormat) || m_DepthTextureBound || (m_Flags & kRTFlagEyeTexture) != 0)
        m_TextureSettings.m_Aniso = 0;
    AdjustSettingsForRenderTextureFormat(m_TextureSettings, m_ColorFormat);
    // One odd side is enough: 512 by 300 counts as non-power-of-two.
    const bool isNonPowerOfTwo = !IsPowerOfTwoSize(m_Width) || !IsPowerOfTwoSize(m_Height);
    ApplySettingsTo(m_TexID, HasMipMap(), isNonPowerOfTwo);
    // A depth surface bound as a texture has its own id, so it needs the same settings applied
    // separately.
    if (m_DepthTextureBound)
        ApplySettingsTo(m_DepthTexID, HasMipMap(), isNonPowerOfTwo);
}

void RenderTexture::GenerateMips()
{
    // The checks run in order and only the first failure is reported. The surface test must come
    // first among them, as the last branch reads the texture id through that pointer.
    if (m_ColorSurface == nullptr)
        ErrorStringObject("RenderTexture.GenerateMips failed: render texture is not rendered into yet, or does not have a color surface.", GetInstanceID());
    else if (!GetMipMap())
        ErrorStringObject("RenderTexture.GenerateMips failed: render texture does not have mip maps (set useMipMap to true).", GetInstanceID());
    else if (GetAutoGenerateMips())
        ErrorStringObject("RenderTexture.GenerateMips failed:  mipmaps for this render texture are generated automatically (set autoGenerateMips to false to disable that behavior).",
                          GetInstanceID());
    else
        GetGfxDevice().GenerateMips(m_ColorSurface->textureID);
}

void RenderTexture::DiscardContents() { DiscardContents(true, true); }

void RenderTexture::DiscardContents(bool discardColor, bool discardDepth)
{
    if (IsCreated())
        DiscardRenderTextureContents(this, discardColor, discardDepth);
}

void DiscardRenderTextureContents(RenderTexture* texture, bool discardColor, bool discardDepth)
{
    GfxDevice& device = GetGfxDevice();
    // A null texture stands for the back buffer, which has no resolved surface here.
    RenderSurfaceHandle color = texture != nullptr ? texture->GetColorSurface() : device.GetBackBufferColorSurface();
    RenderSurfaceHandle resolved = texture != nullptr ? texture->GetResolvedColorSurface() : nullptr;
    RenderSurfaceHandle depth = texture != nullptr ? texture->GetDepthSurface() : device.GetBackBufferDepthSurface();
    if (discardColor && color != nullptr)
        device.DiscardContents(color);
    // A multisampled texture holds its colour twice, in the sample surface and in the resolved
    // one, so discarding colour covers both.
    if (discardColor && resolved != nullptr)
        device.DiscardContents(resolved);
    if (discardDepth && depth != nullptr)
        device.DiscardContents(depth);
}

void RenderTexture::ResolveAntiAliasedSurface()
{
    // Does nothing unless both surfaces exist, so callers need not check the sample count first.
    if (m_ColorSurface != nullptr && m_ResolvedColorSurface != nullptr)
        GetGfxDevice().ResolveColorSurface(m_ColorSurface, m_ResolvedColorSurface);
}

void RenderTexture::ResolveAntiAliasedSurfaceInto(RenderTexture& target)
{
    // A multisampled target is sampled through its resolved surface: that is where the samples go.
    RenderSurfaceHandle destination = target.m_ResolvedColorSurface != nullptr ? target.m_ResolvedColorSurface : target.m_ColorSurface;
    if (m_ColorSurface != nullptr && destination != nullptr)
        GetGfxDevice().ResolveColorSurface(m_ColorSurface, destination);
}

// Clips the rectangle in place. A negative origin moves to 0 and takes the overhang off the size:
// x = -10 with width 100 becomes x = 0 with width 90.
void RenderTexture::ClipGrabRect(const RenderTexture& texture, int& x, int& y, int& width, int& height)
{
    if (x < 0)
    {
        width += x;
        x = 0;
    }
    if (y < 0)
    {
        height += y;
        y = 0;
    }
    // The cap is the texture's own size, and x and y are not subtracted: on a 256 wide texture, x
    // = 50 with width 512 becomes width 256.
    width = std::min(width, texture.m_Width);
    height = std::min(height, texture.m_Height);
}

void RenderTexture::GrabFromActiveTarget(int x, int y, int width, int height)
{
    // Create has to succeed before the surfaces are read, since a texture that was never used has
    // none yet.
    if (!Create())
        return;
    // With two or more samples the grab goes into the resolved surface, the one that is sampled
    // later.
    RenderSurfaceHandle target = m_AntiAliasing >= 2 ? m_ResolvedColorSurface : m_ColorSurface;
    if (target == nullptr)
        return;
    ClipGrabRect(*this, x, y, width, height);
    GetGfxDevice().GrabIntoRenderTexture(target, m_DepthSurface, x, y, width, height);
}

void* RenderTexture::GetNativeDepthBufferPtr() const
{
    // When depth is not bound as its own texture, the main texture's native pointer is returned,
    // so a non-null result does not prove that separate depth exists.
    if (!m_DepthTextureBound)
        return GetNativeTexturePtr();
    GfxDevice* device = GetThreadOrMainGfxDevice();
    return device != nullptr ? device->GetNativeTexturePointer(m_DepthTexID) : nullptr;
}
