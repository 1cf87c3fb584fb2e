#pragma once
// The base of every texture kind: the GPU texture id the device knows the texture by, its sampling
// settings and how they reach the device, usage mode, colour space, texel size, mip count, the
// reference to streamed pixels and the pending asynchronous upload. It also holds the process-wide
// texture state: the master texture limit, the anisotropic filtering mode and limits, and the map
// from GPU texture id to texture object.
#include "Runtime/GfxDevice/Interface/GfxDeviceTypes.h"
#include "Runtime/Graphics/Texture/TextureSettings.h"
#include "Runtime/Image/ImageReference.h"
#include "Runtime/Math/Vector2f.h"
#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Transfer/StreamingInfo.h"

class GfxDevice;
struct AsyncTextureUploadRequest;
struct SharedTextureData;

enum AnisotropicFilteringMode : int32_t
{
    kAnisotropicDisable = 0,
    kAnisotropicEnable = 1,
    kAnisotropicForceEnable = 2,
};

// What UploadTexture2DData needs: one 2D texture, all given mips, largest first.
struct TextureUploadInstruction
{
    TextureID textureId = 0;
    const uint8_t* data = nullptr;
    uint64_t dataSize = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t mipCount = 1;
    TextureFormat format = TextureFormat::None;
    uint32_t uploadFlags = 0;
    int32_t usageMode = 0;
    int32_t colorSpace = 0;     // 0 linear, 1 sRGB
    int32_t mipsToSkip = 0;
    GfxDevice* device = nullptr;
};

class Texture : public NamedObject
{
    DECLARE_OBJECT_CLASS(Texture, NamedObject)
public:
    Texture(MemLabelIdentifier label, ObjectCreationMode mode);

    void MainThreadCleanup() override;
    void CheckConsistency() override;
    void Reset() override;
    void SetName(const char* name) override;

    virtual void ApplySettings();
    virtual TextureID GetTextureID() const { return m_TexID; }
    virtual int GetGPUWidth() const { return GetDataWidth(); }
    virtual int GetGPUHeight() const { return GetDataHeight(); }
    virtual Vector2f GetTexelSize() const { return m_TexelSize; }
    virtual bool HasMipMap() const { return m_MipCount > 1; }
    virtual int GetMipmapCount() const { return m_MipCount; }
    virtual int GetShadowSamplingMode() const { return kShadowSamplingNone; }
    virtual bool IsDepthTexture() const { return false; }
    virtual bool IsNonPowerOfTwoAllowed() const { return false; }
    virtual bool CanBeReuploaded() const { return true; }
    virtual bool IsMemoryless() const { return false; }
    virtual int GetDataWidth() const = 0;
    virtual int GetDataHeight() const = 0;
    virtual int GetImageCountPerLevel() const { return 1; }
    virtual int GetDimension() const = 0;
    virtual int GetVRUsage() const { return 0; }
    virtual void FillAsyncUploadRequest(AsyncTextureUploadRequest& request, int mipsToSkip) {}
    virtual bool UploadFromStreamData();
    virtual bool IsReadable() const { return true; }
    virtual void UnloadFromGfxDevice(bool forceUnloadAll) = 0;
    virtual void UploadToGfxDevice() = 0;
    virtual bool ExtractImage(ImageReference& destination, ImageBlitMode mode, bool chooseMip, int image) const = 0;

    // Setters apply the settings only when the value changes (a NaN bias always does).
    void SetFilterMode(int32_t mode);
    void SetAnisoLevel(int32_t level);
    void SetMipMapBias(float bias);
    void SetWrapModeU(int32_t mode);
    void SetWrapModeV(int32_t mode);
    void SetWrapModeW(int32_t mode);
    void SetWrapMode(int32_t mode);
    void SetUsageMode(int32_t mode);
    void SetColorSpace(int32_t colorSpace);
    void SetUsageModeNoApply(int32_t mode) { m_UsageMode = mode; }
    void SetColorSpaceNoApply(int32_t colorSpace) { m_ColorSpace = colorSpace; }

    const GLTextureSettings& GetSettings() const { return m_TextureSettings; }
    GLTextureSettings& GetSettingsForWriting() { return m_TextureSettings; }
    int32_t GetFilterMode() const { return m_TextureSettings.m_FilterMode; }
    int32_t GetAnisoLevel() const { return m_TextureSettings.m_Aniso; }
    float GetMipMapBias() const { return m_TextureSettings.m_MipBias; }
    int32_t GetWrapModeU() const { return m_TextureSettings.m_WrapU; }
    int32_t GetWrapModeV() const { return m_TextureSettings.m_WrapV; }
    int32_t GetWrapModeW() const { return m_TextureSettings.m_WrapW; }
    int32_t GetUsageMode() const { return m_UsageMode; }
    int32_t GetColorSpace() const { return m_ColorSpace; }
    // The colour space the device sees: the texture's own only in linear projects.
    int32_t GetActiveTextureColorSpace() const;
    const StreamingInfo& GetStreamData() const { return m_StreamData; }
    void* GetNativeTexturePtr() const;

    // The use count that pending asynchronous uploads hold; the release that reaches 0 destroys
    // the texture.
    void Retain() { ++m_UseCount; }
    void Release();

    // The limit is clamped to 0 or more: stored quality settings may hold anything.
    static void SetMasterTextureLimit(int32_t limit, bool reloadTextures = true);
    static int32_t GetMasterTextureLimit();
    static void SetAnisotropicFilteringMode(int32_t mode, bool force = false);
    static int32_t GetAnisotropicFilteringMode();
    // -1 stands for the defaults 9 and 16.
    static void SetGlobalAnisotropicFilteringLimits(int32_t minLevel, int32_t maxLevel);
    static void GetGlobalAnisotropicFilteringLimits(int32_t& minLevel, int32_t& maxLevel);
    static void ReloadAllTextures(bool unloadFirst, bool upload, bool forceUnload);
    static Texture* FindTextureByID(TextureID id);
    // Keeps an existing entry for an id already present.
    static void AddTextureToIdMap(TextureID id, Texture* texture);
    static void RemoveTextureFromIdMap(TextureID id);

    // The queued upload's command and the counter it was queued with (non-zero), or 0 when no
    // upload is in flight: what a scene load waits on before the texture joins the scene.
    uint32_t GetUploadInFlight(void** command) const;
protected:
    // The texture has no CPU pixels and keepFlag is false: reload it from its file (when
    // persistent) keeping the current settings; true when that path was taken.
    bool ReloadFromDiskKeepingSettings(const SharedTextureData* imageData, bool keepFlag);
    bool IsPersistentAndAvailable() const;
    // The base settings step with explicit non-power-of-two answer, id and mip flag.
    void ApplySettingsTo(TextureID id, bool hasMipMaps, bool isNonPowerOfTwo);
    // Queues the upload of the pixels that stay in the resource file (nothing without a stream
    // path or an upload manager); uploadOption is handed to the 2D upload, mipsToSkip to the kind.
    void ScheduleAsyncUpload(int uploadOption, int mipsToSkip);
    // True when no upload was queued or the queued one has finished.
    bool IsAsyncUploadComplete() const;

    GLTextureSettings m_TextureSettings;
    TextureID m_TexID = 0;
    int32_t m_UsageMode = 0;
    int32_t m_ColorSpace = 0;
    int32_t m_UseCount = 0;
    Vector2f m_TexelSize = Vector2f(1.0f, 1.0f);
    int32_t m_MipCount = 1;
    StreamingInfo m_StreamData;
    uint64_t m_AsyncUploadHandle = 0;
    uint32_t m_AsyncUploadHandleVersion = 0;
};

// Uploads one 2D texture: decrunches crunched data, skips top mips under the limit and the
// device's maximum size (a 1 x 1 stand-in when nothing fits) and picks the graphics format.
[[nodiscard]] bool UploadTexture2DData(const TextureUploadInstruction& instruction);
// The graphics format of a texture format in the colour-space column (0 linear, 1 sRGB); 0 none.
int32_t GetGraphicsFormatForTexture(TextureFormat format, int32_t colorSpace);

// What textures ask of the sprites above them.
struct SpriteTextureHooks
{
    // After textures reloaded: every loaded sprite prepares its geometry again.
    void (*refreshSpriteTextureData)();
};
SpriteTextureHooks& GetSpriteTextureHooks();
