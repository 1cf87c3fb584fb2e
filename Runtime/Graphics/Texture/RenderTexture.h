#pragma once
// A texture the GPU renders into. On the device it is up to three render surfaces (colour, depth
// and, for multisampled textures sampled as textures, a resolved colour surface); the object itself
// is a description until it is created, which happens lazily the first time anything binds, reads
// or explicitly creates it. Surfaces may be released and recreated at any time; the description can
// change only while none exists. The static part binds render textures (or the back buffer) as the
// device's render targets.
// Main thread only, except FindRenderTextureOfSurface (RenderSurfaceMap.h).
#include "Runtime/Graphics/Texture/Texture.h"

enum RenderTextureFlags : uint32_t
{
    kRTFlagMipMap = 1,
    kRTFlagAutoGenerateMips = 2,
    kRTFlagSRGB = 4,
    kRTFlagEyeTexture = 8,
    kRTFlagRandomWrite = 16,
    kRTFlagCreatedFromScript = 32,
    kRTFlagDepthSurfaceFlag = 64,        // handed to the depth surface as its creation flag 32
    kRTFlagAllowVerticalFlip = 128,
    kRTFlagNoResolvedColorSurface = 256,
    kRTFlagBindMultisampled = 512,       // a multisampled depth-only texture keeps its id on the depth surface
};

// Render-texture colour format codes the code names; 0..27 are valid.
enum RenderTextureFormatCode : int32_t
{
    kRTFormatARGB32 = 0,
    kRTFormatDepth = 1,
    kRTFormatShadowMap = 3,
    kRTFormatDefault = 7,        // the device's default colour format, resolved when set
    kRTFormatDefaultHDR = 9,     // the device's default HDR format, resolved at creation
    kRTFormatCount = 28,
};

enum DepthBufferFormat : int32_t
{
    kDepthFormatNone = 0,
    kDepthFormat16 = 1,
    kDepthFormat24Stencil = 2,
};

enum RenderTextureMemorylessBits : int32_t
{
    kMemorylessColor = 1,
    kMemorylessDepth = 2,
    kMemorylessMSAA = 4,
};

// Bits of the binding flags of SetActive and SetActiveSurfaces.
enum RenderTargetBindFlags : uint32_t
{
    kRTBindKeepViewport = 1,
    kRTBindResolveStayingTargets = 2,
    kRTBindColorDontCare = 4,     // every colour surface bound with load action 2
    kRTBindDepthDontCare = 8,     // the depth surface bound with load action 2
    kRTBindDeviceFlag = 16,       // passed on to the device
    kRTBindNoResolve = 32,
};

// The description scripts and the temporary pool exchange; the first ten fields mirror the render
// texture's fields of the same names.
struct RenderTextureDesc
{
    int32_t width = 256;
    int32_t height = 256;
    int32_t antiAliasing = 1;
    int32_t volumeDepth = 1;
    int32_t format = kRTFormatARGB32;
    int32_t depth = kDepthFormat24Stencil;
    int32_t dimension = kTexDim2D;
    int32_t shadowSamplingMode = kShadowSamplingNone;
    int32_t vrUsage = 0;
    uint32_t flags = kRTFlagAutoGenerateMips | kRTFlagAllowVerticalFlip;
    int32_t memorylessMode = 0;
};

// GPU bytes of a render texture of this description (colour with mips when asked, plus depth).
int64_t EstimateRenderTextureSize(int width, int height, int volumeDepth, int format, int depth, int dimension, bool mipmapped);

class RenderTexture : public Texture
{
    DECLARE_OBJECT_CLASS(RenderTexture, Texture)
public:
    RenderTexture(MemLabelIdentifier label, ObjectCreationMode mode);
    ~RenderTexture() override;

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void MainThreadCleanup() override;
    size_t GetRuntimeMemorySize() const override;

    // The texture queries.
    int GetShadowSamplingMode() const override { return m_ShadowSamplingMode; }
    bool IsDepthTexture() const override { return IsDepthRenderTextureFormat(m_ColorFormat); }
    bool IsMemoryless() const override { return (m_MemorylessMode & kMemorylessColor) != 0; }
    int GetDataWidth() const override { return m_Width; }
    int GetDataHeight() const override { return m_Height; }
    int GetImageCountPerLevel() const override;
    int GetDimension() const override { return m_Dimension; }
    int GetVRUsage() const override { return m_VRUsage; }
    void UnloadFromGfxDevice(bool) override {}
    void UploadToGfxDevice() override {}
    bool ExtractImage(ImageReference&, ImageBlitMode, bool, int) const override { return false; }
    void ApplySettings() override;

    // Description setters, each refused with an error once created. Width, height, colour format
    // and mipmap mode are refused even for an unchanged value; the others return early on one.
    void SetWidth(int width);
    void SetHeight(int height);
    void SetAntiAliasing(int samples);
    void SetVolumeDepth(int depth);
    void SetColorFormat(int format);
    void SetDepthFormat(int depth);
    void SetDimension(int dimension);
    void SetMipMap(bool mipmap);
    void SetAutoGenerateMips(bool autoGenerate);
    void SetSRGBReadWrite(bool sRGB);
    void SetEnableRandomWrite(bool randomWrite);
    void SetMemorylessMode(int mode);
    void SetVRUsage(int usage);
    void SetEyeTexture(bool eyeTexture);
    void SetAllocateWithVRDevice(bool allocate);
    // Allowed while created; only shadow-map textures take it.
    void SetShadowSamplingMode(int mode);
    void SetRenderTextureDesc(const RenderTextureDesc& desc);
    void SetRenderTextureDescFromScript(const RenderTextureDesc& desc);
    RenderTextureDesc GetRenderTextureDesc() const;
    // The pool's deferred-creation mark (the created-from-script bit); no creation check.
    void SetCreatedFromScript(bool value) { m_Flags = value ? (m_Flags | kRTFlagCreatedFromScript) : (m_Flags & ~kRTFlagCreatedFromScript); }

    int GetWidth() const { return m_Width; }
    int GetHeight() const { return m_Height; }
    int GetAntiAliasing() const { return m_AntiAliasing; }
    int GetVolumeDepth() const { return m_VolumeDepth; }
    int GetColorFormat() const { return m_ColorFormat; }
    int GetDepthFormat() const { return m_DepthFormat; }
    uint32_t GetFlags() const { return m_Flags; }
    int GetMemorylessMode() const { return m_MemorylessMode; }
    bool GetMipMap() const { return (m_Flags & kRTFlagMipMap) != 0; }
    bool GetAutoGenerateMips() const { return (m_Flags & kRTFlagAutoGenerateMips) != 0; }
    TextureID GetDepthTextureID() const { return m_DepthTexID; }
    bool IsDepthTextureBound() const { return m_DepthTextureBound; }
    int64_t GetRegisteredMemory() const { return m_RegisteredMemory; }

    // Creation and release.
    bool IsCreated() const { return m_ColorSurface != nullptr || m_DepthSurface != nullptr; }
    bool Create();
    // Non-null existing surfaces are aliased with this texture's ids instead of new ones created.
    bool CreateWithSurfaces(RenderSurfaceHandle existingColor, RenderSurfaceHandle existingDepth);
    static RenderTexture* EnsureCreated(RenderTexture* texture);
    void DestroySurfaces();
    void DestroySurfacesIfCreated();
    // Binds the back buffer first when this texture is the active target (an error).
    void Release();
    static void ReleaseAll();
    static int GetRenderTextureCount();
    // Bytes of every created render texture (the device's render-texture memory counter).
    static int64_t GetRenderTextureMemory();

    RenderSurfaceHandle GetColorSurface() const { return m_ColorSurface; }
    RenderSurfaceHandle GetResolvedColorSurface() const { return m_ResolvedColorSurface; }
    RenderSurfaceHandle GetDepthSurface() const { return m_DepthSurface; }

    // Operations.
    void GenerateMips();
    void DiscardContents();
    void DiscardContents(bool discardColor, bool discardDepth);
    void ResolveAntiAliasedSurface();
    void ResolveAntiAliasedSurfaceInto(RenderTexture& target);
    void GrabFromActiveTarget(int x, int y, int width, int height);
    static void ClipGrabRect(const RenderTexture& texture, int& x, int& y, int& width, int& height);
    void* GetNativeDepthBufferPtr() const;
    bool NeedsVerticalFlip() const;
    void SetTexelSizeFlip(bool flipped);
    bool IsSRGBConversionActive() const;
    bool MipMapAllowed(bool requested) const;
    // Usage hints for pooled textures; the devices of this player ignore them.
    void NotifySurfacesReleased(bool) {}
    void NotifySurfacesAcquired(int, int, int, int, float) {}

    // Render targets.
    static bool SetActive(RenderTexture* texture, int mipLevel = 0, int cubeFace = -1, int depthSlice = 0, uint32_t flags = 0);
    // Null colour or depth surfaces stand for the back buffer's; owners gives each colour
    // surface's render texture (null for the back buffer), of which only the first is used.
    static bool SetActiveSurfaces(int count, RenderSurfaceHandle* colors, RenderSurfaceHandle depth, RenderTexture** owners,
                                  int mipLevel, int cubeFace, int depthSlice, uint32_t flags);
    static bool SetActiveForDepthSlice(RenderTexture* texture, int depthSlice);
    // Clears to (0, 0, 0, 0), depth 1 and stencil 0, leaving the bound targets and viewport as
    // they were. A texture that cannot be created is left alone (nothing is cleared).
    static void ClearContents(RenderTexture* texture);
    // The owner of the active colour surface of that index (or of the depth surface when the slot
    // is empty); null for the back buffer or an unowned surface.
    static RenderTexture* GetActive(int index = 0);

private:
    void AfterSizeOrMipChange();
    void UpdateTexelSizeAndMipCount(bool mipmapped);
    bool RefuseWhenCreated(const char* message) const;
    // Sets one description flag: returns on no change, refuses (logging) when created.
    void SetDescriptionFlag(uint32_t bit, bool value, const char* refusal);
    bool CheckCreationPreconditions();
    bool FitSizeToDevice();
    void LinkIntoGlobalList();
    void UnlinkFromGlobalList();
    // The active-target check of release: binds the back buffer when this texture is bound.
    void UnbindIfActive();

    int32_t m_Width = 256;
    int32_t m_Height = 256;
    int32_t m_AntiAliasing = 1;
    int32_t m_VolumeDepth = 1;
    int32_t m_ColorFormat = kRTFormatARGB32;
    int32_t m_DepthFormat = kDepthFormat24Stencil;
    int32_t m_Dimension = kTexDim2D;
    int32_t m_ShadowSamplingMode = kShadowSamplingNone;
    int32_t m_VRUsage = 0;
    uint32_t m_Flags = kRTFlagAutoGenerateMips | kRTFlagAllowVerticalFlip;
    int32_t m_MemorylessMode = 0;
    TextureID m_DepthTexID = 0;
    RenderSurfaceHandle m_ColorSurface = nullptr;
    RenderSurfaceHandle m_ResolvedColorSurface = nullptr;
    RenderSurfaceHandle m_DepthSurface = nullptr;
    int64_t m_RegisteredMemory = 0;
    RenderTexture* m_ListPrevious = nullptr;
    RenderTexture* m_ListNext = nullptr;
    bool m_InGlobalList = false;
    bool m_DepthTextureBound = false;
    bool m_AllocateWithVRDevice = false;
};

// Marks the contents as not needed; a null texture stands for the back buffer.
void DiscardRenderTextureContents(RenderTexture* texture, bool discardColor, bool discardDepth);
