// Creating, destroying and releasing the device surfaces of render textures, and the list of every
// awakened render texture.
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/Graphics/Texture/RenderSurfaceMap.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Runtime/Graphics/Texture/RenderTextureHooks.h"
#include "Runtime/Graphics/Texture/TextureSizes.h"
#include "Runtime/Shaders/GraphicsCaps.h"

namespace
{
// Surface creation flags.
const uint32_t kCreateColorMipMaps = 2;
const uint32_t kCreateSRGB = 4;
const uint32_t kCreateShadowMap = 8;
const uint32_t kCreateRandomWrite = 16;
const uint32_t kCreateDepthSurfaceFlag = 32;
const uint32_t kCreateNoTexture = 64;
const uint32_t kCreateAutoGenerateMips = 128;
const uint32_t kCreateVRUsage = 512;
const uint32_t kCreateAllocateWithVRDevice = 1024;
const uint32_t kCreateNoDepthBuffer = 4096;
const uint32_t kCreateMemoryless = 8192;
// Halving stops at this side length, so a shrunken texture never ends up smaller than 4 by 4.
const int kMinHalvedSide = 4;
const int kMaxCreationSamples = 32;

RenderTexture* s_RenderTextureListHead = nullptr;
RenderTexture* s_RenderTextureListTail = nullptr;
// Sum of m_RegisteredMemory over the textures that hold surfaces: creation adds the amount and
// DestroySurfaces takes the same amount off again.
int64_t s_RenderTextureMemory = 0;

// The sample count the device allows: lowered from the request to the first allowed count.
int ChooseSampleCount(int requested, uint64_t allowedMask)
{
    // Bit n of the mask stands for n samples. With a request of 8 and a mask allowing 2 and 4, the
    // loop rejects 8, 7, 6 and 5 and returns 4. The clamp keeps the shift inside 64 bits, and a
    // request of zero or less falls through to 1, which needs no bit in the mask.
    for (int count = std::clamp(requested, 1, kMaxCreationSamples); count >= 2; --count)
        if ((allowedMask & (uint64_t(1) << count)) != 0)
            return count;
    return 1;
}

RenderSurfaceHandle MakeColorSurface(GfxDevice& device, RenderSurfaceHandle existing, TextureID id, int width, int height, int samples,
                                     int volumeDepth, int dimension, int format, uint32_t flags)
{
    // With an existing surface only the id is used; the size, sample count, format and flags
    // passed in have no effect.
    if (existing != nullptr)
        return device.CloneRenderSurfaceWithTexture(id, existing);
    return device.CreateRenderColorSurface(id, width, height, samples, volumeDepth, dimension, format, flags);
}

RenderSurfaceHandle MakeDepthSurface(GfxDevice& device, RenderSurfaceHandle existing, TextureID id, int width, int height, int samples,
                                     int volumeDepth, int dimension, int depth, uint32_t flags)
{
    if (existing != nullptr)
        return device.CloneRenderSurfaceWithTexture(id, existing);
    return device.CreateRenderDepthSurface(id, width, height, samples, volumeDepth, dimension, depth, flags);
}

// The cameras drop their references while the handle is still valid, and only then does the device
// destroy it. The handle is taken by reference and nulled, so a second call on the same field does
// nothing and IsCreated sees the change.
void DestroyRenderTextureSurface(GfxDevice& device, RenderSurfaceHandle& surface)
{
    if (surface == nullptr)
        return;
    if (void (*drop)(RenderSurfaceHandle) = GetRenderTextureCameraHooks().dropSurfaceReferences)
        drop(surface);
    device.DestroyRenderSurface(surface);
    surface = nullptr;
}
}

// Gives null both for a null texture and for one whose creation failed, so callers need a single
// test.
RenderTexture* RenderTexture::EnsureCreated(RenderTexture* texture)
{
    return texture != nullptr && texture->Create() ? texture : nullptr;
}

bool RenderTexture::Create() { return CreateWithSurfaces(nullptr, nullptr); }

// Logs the reason for each refusal. It is not a pure check: FitSizeToDevice may lower m_Width and
// m_Height, so sizes must be read again afterwards.
bool RenderTexture::CheckCreationPreconditions()
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    const RenderTextureCaps& rtCaps = GetRenderTextureCaps();
    if (m_Width < 1 || m_Height < 1)
    {
        ErrorStringObject("RenderTexture.Create failed: width & height must be larger than 0", GetInstanceID());
        return false;
    }
    // Tested before the size is fitted; halving both sides equally keeps a cube face square and a
    // power of two.
    if (m_Dimension == kTexDimCUBE && (!IsPowerOfTwoSize(m_Width) || !IsPowerOfTwoSize(m_Height) || m_Width != m_Height))
    {
        ErrorStringObject("RenderTexture.Create failed: cube maps must be power of two and width must match height", GetInstanceID());
        return false;
    }
    if (!FitSizeToDevice())
        return false;
    // The range test comes first because the code indexes the support tables here and below. The
    // code is checked as set, before a default format is replaced by the device's own.
    if (m_ColorFormat < 0 || m_ColorFormat >= kRTFormatCount || !caps.renderTextureFormatSupport[m_ColorFormat])
    {
        ErrorStringObjectFormat(GetInstanceID(), "RenderTexture.Create failed: format unsupported - %d.", m_ColorFormat);
        return false;
    }
    if ((m_Flags & kRTFlagRandomWrite) != 0 && rtCaps.checkRandomWriteFormats && !caps.randomWriteFormatSupport[m_ColorFormat])
    {
        ErrorStringObjectFormat(GetInstanceID(), "RenderTexture.Create failed: format unsupported for random writes - %d.", m_ColorFormat);
        return false;
    }
    // A support value of 0 refuses such sizes altogether; creation further down needs the value 2
    // before it gives them mipmaps.
    if ((!IsPowerOfTwoSize(m_Width) || !IsPowerOfTwoSize(m_Height)) && caps.renderTextureNpotSupport == 0)
    {
        ErrorStringObject("RenderTexture.Create failed: non-power-of-two sizes not supported.", GetInstanceID());
        return false;
    }
    // At most one dimension message is chosen. A 3D texture passes without 3D render target
    // support when random write is on, but still needs 3D texture support.
    const char* unsupported = nullptr;
    if (m_Dimension == kTexDimCUBE && (!caps.hasRenderToCubemap || IsDepthRenderTextureFormat(m_ColorFormat)))
        unsupported = "RenderTexture.Create failed: cubemap not supported.";
    else if (m_Dimension == kTexDim3D && !(caps.has3DTextures && (caps.has3DRenderTextures || (m_Flags & kRTFlagRandomWrite) != 0)))
        unsupported = "RenderTexture.Create failed: volume texture not supported.";
    else if (m_Dimension == kTexDim2DArray && !caps.hasArrayTextures)
        unsupported = "RenderTexture.Create failed: 2DArray textures are not supported.";
    else if (m_Dimension == kTexDimCubeArray && (caps.shaderCaps & 0x2000u) == 0)
        unsupported = "RenderTexture.Create failed: CubeArray textures are not supported.";
    if (unsupported != nullptr)
    {
        ErrorStringObject(unsupported, GetInstanceID());
        return false;
    }
    return true;
}

// Halves both sides until the device accepts the size. If it takes at most 4096, a request of 8192
// by 2048 becomes 4096 by 1024. Sides that are not powers of two are refused instead of shrunk.
// The members are written only on success, so a failed attempt leaves the requested size in place.
bool RenderTexture::FitSizeToDevice()
{
    GfxDevice& device = GetGfxDevice();
    if (device.IsRenderTextureSizeSupported(m_Width, m_Height))
        return true;
    const char* tooLarge = "RenderTexture.Create failed: requested size is too large.";
    if (!IsPowerOfTwoSize(m_Width) || !IsPowerOfTwoSize(m_Height))
    {
        ErrorStringObject(tooLarge, GetInstanceID());
        return false;
    }
    const int maxSize = GetGraphicsCaps().maxRenderTextureSize;
    // A limit below the smallest halved side could never be met by shrinking.
    if (maxSize <= 3)
    {
        ErrorStringObjectFormat(GetInstanceID(), "RenderTexture.Create failed: maxRenderTextureSize(%d) is too small", maxSize);
        return false;
    }
    // A device may refuse for reasons other than size: stop once neither side can shrink.
    int width = m_Width, height = m_Height;
    do
    {
        if (width <= kMinHalvedSide && height <= kMinHalvedSide)
        {
            ErrorStringObject(tooLarge, GetInstanceID());
            return false;
        }
        // Each side is held at the minimum separately, so the aspect ratio can change: 8192 by 2
        // becomes 4096 by 4.
        width = std::max(width / 2, kMinHalvedSide);
        height = std::max(height / 2, kMinHalvedSide);
    } while (!device.IsRenderTextureSizeSupported(width, height));
    m_Width = width;
    m_Height = height;
    return true;
}

// Does nothing when surfaces exist, so it can be called before every use. Otherwise it settles the
// description against the device's abilities, decides which surface carries which texture id,
// makes the surfaces, and registers them only once both colour and depth exist. Some adjustments,
// such as a reduced size or a forced depth format, stay in the description.
bool RenderTexture::CreateWithSurfaces(RenderSurfaceHandle existingColor, RenderSurfaceHandle existingDepth)
{
    if (IsCreated())
        return true;
    if (!CheckCreationPreconditions())
        return false;
    const GraphicsCaps& caps = GetGraphicsCaps();
    const RenderTextureCaps& rtCaps = GetRenderTextureCaps();
    GfxDevice& device = GetGfxDevice();
    const bool randomWrite = (m_Flags & kRTFlagRandomWrite) != 0;

    if (randomWrite && (m_MemorylessMode & kMemorylessColor) != 0)
    {
        WarningStringObject("RenderTexture.Create: enableRandomWrite and RenderTextureMemoryless.Color are not compatible, excluding RenderTextureMemoryles.Color.",
                            GetInstanceID());
        m_MemorylessMode &= ~kMemorylessColor;
    }
    // This looks at the requested sample count, not the one the device grants later, so colour
    // loses its memoryless bit even if multisampling is then turned down.
    if ((m_MemorylessMode & kMemorylessColor) != 0 && m_AntiAliasing > 1)
        m_MemorylessMode &= ~kMemorylessColor;
    if ((m_MemorylessMode & kMemorylessMSAA) != 0 && (m_AntiAliasing <= 1 || !rtCaps.memorylessMultisample))
        m_MemorylessMode &= ~kMemorylessMSAA;

    // For a depth-only texture the depth surface is what gets sampled. Without the matching device
    // ability, the same format codes are treated as ordinary colour formats.
    const bool depthOnly = (m_ColorFormat == kRTFormatDepth && caps.hasDepthTextures) || (m_ColorFormat == kRTFormatShadowMap && rtCaps.nativeShadowMaps);
    if (depthOnly && m_DepthFormat == kDepthFormatNone)
    {
        WarningStringObject("RenderTexture.Create: Depth|ShadowMap RenderTexture requested without a depth buffer. Changing to a 16 bit depth buffer.",
                            GetInstanceID());
        m_DepthFormat = kDepthFormat16;
    }
    const bool nonPowerOfTwo = !IsPowerOfTwoSize(m_Width) || !IsPowerOfTwoSize(m_Height);
    bool mipmaps = MipMapAllowed(GetMipMap()) && (!nonPowerOfTwo || caps.renderTextureNpotSupport == 2);
    int deviceFormat = m_ColorFormat;
    if (deviceFormat == kRTFormatDefault)
        deviceFormat = device.GetDefaultRTFormat();
    else if (deviceFormat == kRTFormatDefaultHDR)
        deviceFormat = device.GetDefaultHDRRTFormat();
    // The resolved format indexes the sample masks below, so anything out of range is replaced
    // before that.
    if (deviceFormat < 0 || deviceFormat >= kRTFormatCount)
        deviceFormat = kRTFormatARGB32;
    const bool sRGB = IsSRGBConversionActive();

    int samples = 1;
    const bool canMultisample = caps.hasMultisampledRenderTargets
        && (m_Dimension == kTexDim2D || (m_Dimension == kTexDim2DArray && rtCaps.multisampledArrays));
    // A count must be allowed for both the colour format and the depth format. If colour allows 2,
    // 4 and 8 but depth only 2 and 4, a request for 8 gives 4.
    if (canMultisample)
        samples = ChooseSampleCount(m_AntiAliasing, caps.renderTextureFormatMasks[sRGB ? 1 : 0][deviceFormat] & rtCaps.depthSampleMasks[m_DepthFormat]);
    const bool multisampled = samples > 1;
    bool autoResolve = false;
    if (multisampled)
    {
        // This also covers the resolved surface, which is created with the same colour flags.
        mipmaps = false;
        autoResolve = m_Dimension == kTexDim2DArray ? rtCaps.implicitResolveArray : rtCaps.implicitResolve2D;
    }

    // The surface given m_TexID is the one sampled as this texture; an id of 0 means the surface
    // is not reachable through either of the texture's ids.
    TextureID colorId = 0, resolvedId = 0, depthId = 0;
    if (depthOnly)
    {
        // A multisampled depth surface gets the id only when the bind-multisampled flag asks for
        // it.
        depthId = multisampled && (m_Flags & kRTFlagBindMultisampled) == 0 ? 0 : m_TexID;
        m_DepthTextureBound = false;
    }
    else
    {
        // Without automatic resolve, the multisampled surface stays without an id and the
        // single-sample resolved surface takes it.
        if (multisampled && !autoResolve)
            resolvedId = m_TexID;
        else
            colorId = m_TexID;
        const bool sampleableDepth = (m_Dimension == kTexDim2D && !multisampled)
            || (m_Dimension == kTexDim2DArray && (!multisampled || (m_VRUsage != 0 && autoResolve)));
        // Kept in a member because the id map step at the end, and callers of IsDepthTextureBound,
        // depend on this decision.
        m_DepthTextureBound = m_DepthFormat != kDepthFormatNone && rtCaps.samplesDepthSurfaces && sampleableDepth;
        depthId = m_DepthTextureBound ? m_DepthTexID : 0;
    }

    uint32_t colorFlags = 0;
    colorFlags |= mipmaps ? kCreateColorMipMaps : 0;
    colorFlags |= GetAutoGenerateMips() ? kCreateAutoGenerateMips : 0;
    colorFlags |= sRGB ? kCreateSRGB : 0;
    colorFlags |= randomWrite ? kCreateRandomWrite : 0;
    colorFlags |= (m_MemorylessMode & (kMemorylessColor | kMemorylessMSAA)) != 0 ? kCreateMemoryless : 0;
    // A multisampled colour surface without an id does not get this flag unless the texture is
    // depth-only.
    colorFlags |= depthOnly || (colorId == 0 && !multisampled) ? kCreateNoTexture : 0;
    colorFlags |= m_AllocateWithVRDevice ? kCreateAllocateWithVRDevice : 0;
    colorFlags |= m_VRUsage != 0 ? kCreateVRUsage : 0;
    m_ColorSurface = MakeColorSurface(device, existingColor, colorId, m_Width, m_Height, samples, m_VolumeDepth, m_Dimension, deviceFormat, colorFlags);
    // Always made new with one sample, even when the other surfaces are clones of existing ones.
    if (multisampled && !autoResolve && (m_Flags & kRTFlagNoResolvedColorSurface) == 0)
        m_ResolvedColorSurface = device.CreateRenderColorSurface(resolvedId, m_Width, m_Height, 1, m_VolumeDepth, m_Dimension, deviceFormat, colorFlags);

    uint32_t depthFlags = 0;
    if (m_ColorFormat == kRTFormatShadowMap)
    {
        m_ShadowSamplingMode = 0;
        depthFlags |= kCreateShadowMap;
    }
    depthFlags |= (m_Flags & kRTFlagDepthSurfaceFlag) != 0 ? kCreateDepthSurfaceFlag : 0;
    depthFlags |= (m_MemorylessMode & kMemorylessDepth) != 0 ? kCreateMemoryless : 0;
    // A depth surface is requested even for a texture without depth, because a null handle counts
    // as failure below. The flag tells the device that no real buffer is wanted.
    if (m_DepthFormat == kDepthFormatNone)
        depthFlags |= kCreateNoDepthBuffer | (depthId == 0 ? kCreateNoTexture : 0);
    depthFlags |= m_VRUsage != 0 ? kCreateVRUsage : 0;
    m_DepthSurface = MakeDepthSurface(device, existingDepth, depthId, m_Width, m_Height, samples, m_VolumeDepth, m_Dimension, m_DepthFormat, depthFlags);

    // Nothing has been registered or counted yet, so the surfaces are destroyed directly instead
    // of through DestroySurfaces. Nulling the handles makes IsCreated false, and a later Create
    // tries again.
    if (m_ColorSurface == nullptr || m_DepthSurface == nullptr)
    {
        ErrorStringObject("RenderTexture.Create failed", GetInstanceID());
        DestroyRenderTextureSurface(device, m_ColorSurface);
        DestroyRenderTextureSurface(device, m_ResolvedColorSurface);
        DestroyRenderTextureSurface(device, m_DepthSurface);
        m_DepthTextureBound = false;
        return false;
    }
    // The amount is remembered so that destruction subtracts exactly what was added, even if the
    // computed size would differ by then.
    m_RegisteredMemory = int64_t(GetRuntimeMemorySize());
    s_RenderTextureMemory += m_RegisteredMemory;
    AddTextureToIdMap(m_TexID, this);
    if (m_DepthTextureBound)
        AddTextureToIdMap(m_DepthTexID, this);
    device.SetRenderSurfaceName(m_ColorSurface, GetName());
    device.SetRenderSurfaceName(m_DepthSurface, GetName());
    // This lets UnbindIfActive trace a bound surface back to its texture.
    RegisterRenderSurface(m_ColorSurface, this);
    RegisterRenderSurface(m_DepthSurface, this);
    m_ColorSpace = sRGB ? 1 : 0;
    // Uses the mipmap decision made above, not the requested flag, which multisampling or the size
    // may have overruled.
    UpdateTexelSizeAndMipCount(mipmaps);
    ApplySettings();
    return true;
}

// Unregistering needs the handles, so it comes before they are nulled. Clearing the registered
// amount keeps a repeated call from subtracting it twice.
void RenderTexture::DestroySurfaces()
{
    UnregisterRenderSurface(m_ColorSurface);
    UnregisterRenderSurface(m_DepthSurface);
    s_RenderTextureMemory -= m_RegisteredMemory;
    m_RegisteredMemory = 0;
    GfxDevice* device = GetThreadOrMainGfxDevice();
    if (device == nullptr)
    {
        // The device is gone and its surfaces with it.
        m_ColorSurface = m_ResolvedColorSurface = m_DepthSurface = nullptr;
        return;
    }
    DestroyRenderTextureSurface(*device, m_ColorSurface);
    DestroyRenderTextureSurface(*device, m_ResolvedColorSurface);
    DestroyRenderTextureSurface(*device, m_DepthSurface);
}

void RenderTexture::DestroySurfacesIfCreated()
{
    if (IsCreated())
        DestroySurfaces();
}

void RenderTexture::UnbindIfActive()
{
    GfxDevice* device = GetThreadOrMainGfxDevice();
    if (device == nullptr)
        return;
    // The first colour surface identifies the bound texture; the depth surface stands in when no
    // colour surface is bound.
    RenderSurfaceHandle bound = device->GetActiveRenderTargetCount() > 0 ? device->GetActiveRenderColorSurface(0) : nullptr;
    if (bound == nullptr)
        bound = device->GetActiveRenderDepthSurface();
    if (bound == nullptr || FindRenderTextureOfSurface(bound) != this)
        return;
    ErrorStringObject("Releasing render texture that is set to be RenderTexture.active!", GetInstanceID());
    SetActiveForDepthSlice(nullptr, 0);
}

// The active check has to come first, since it finds the texture through surface registrations
// that destruction removes.
void RenderTexture::Release()
{
    UnbindIfActive();
    DestroySurfacesIfCreated();
}

void RenderTexture::ReleaseAll()
{
    // Binding the back buffer up front keeps Release from logging the active-texture error for
    // whichever texture was bound.
    if (GetThreadOrMainGfxDevice() != nullptr)
        SetActiveForDepthSlice(nullptr, 0);
    // Release leaves the list links alone, so the walk can continue from the released texture.
    for (RenderTexture* texture = s_RenderTextureListHead; texture != nullptr; texture = texture->m_ListNext)
        texture->Release();
}

// Counts by walking the list, including textures without surfaces.
int RenderTexture::GetRenderTextureCount()
{
    int count = 0;
    for (RenderTexture* texture = s_RenderTextureListHead; texture != nullptr; texture = texture->m_ListNext)
        ++count;
    return count;
}

int64_t RenderTexture::GetRenderTextureMemory() { return s_RenderTextureMemory; }

// Appends at the tail. The texture must not be linked already, because its old links are
// overwritten.
void RenderTexture::LinkIntoGlobalList()
{
    m_ListPrevious = s_RenderTextureListTail;
    m_ListNext = nullptr;
    if (s_RenderTextureListTail != nullptr)
        s_RenderTextureListTail->m_ListNext = this;
    else
        s_RenderTextureListHead = this;
    s_RenderTextureListTail = this;
    m_InGlobalList = true;
}

// A texture at either end has no neighbour there, so the head or tail pointer is updated in its
// place. The flag makes a call on an unlinked texture harmless.
void RenderTexture::UnlinkFromGlobalList()
{
    if (!m_InGlobalList)
        return;
    (m_ListPrevious != nullptr ? m_ListPrevious->m_ListNext : s_RenderTextureListHead) = m_ListNext;
    (m_ListNext != nullptr ? m_ListNext->m_ListPrevious : s_RenderTextureListTail) = m_ListPrevious;
    m_ListPrevious = m_ListNext = nullptr;
    m_InGlobalList = false;
}
