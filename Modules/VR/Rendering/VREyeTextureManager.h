#pragma once
// The eye textures of the VR device: device textures, which the provider presents (one set per
// swap-chain index), and, when those cannot be rendered into directly, one set of engine textures
// that cameras render into and that is carried into the frame's device set after rendering.
//
// Life: the VR device makes one manager, sets the render options and the provider's description,
// calls CreateEyeTextures once, selects a set each frame, and at the end calls ReleaseEyeTextures
// before destroying it. A change of scale or layout is a new manager, never a re-use.
// Main thread only, except RecordNativeSurface, FindNativeSurface and ForgetNativeSurface, which
// the graphics device calls while it makes or drops a texture's surfaces: on the render thread of
// a threaded device, while the main thread goes on. They and the storing of a texture into its set
// hold m_SlotMutex; the device-set array itself is sized before any texture is made.
#include <cstdint>
#include "Modules/VR/Rendering/VRDistortionPass.h"
#include "Modules/VR/TovanVRDeviceRecords.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceTypes.h"
#include "Runtime/Threads/Mutex.h"

class RenderTexture;
struct RenderTextureDesc;
struct Rectf;

// Description flags of VREyeTextureDescription::flags.
enum VREyeTextureDescriptionFlags : uint32_t
{
    kVREyeAlwaysUseEngineTextures = 1,
    kVREyeNoVerticalFlipFlag = 2,
    kVREyeLayoutHint = 4,
    kVREyeNoDoubleWideAlignment = 8,
    kVREyeDeviceTexturesLinear = 16,
    kVREyeDeviceKeepsDescriptionSize = 32,
};

// What native rendering plug-ins are offered with rendering-extension event 6 (32 bytes).
struct VRBlitRequest
{
    uint32_t sourceTextureId;
    uint32_t padding0;
    void* destinationSurface;  // always null: the back buffer
    int32_t command;           // always 0
    int32_t layout;            // of the set the texture comes from
    uint32_t flags;            // 1 for the right-eye device view (mode 2)
    uint32_t padding1;
};
static_assert(sizeof(VRBlitRequest) == 32, "the plug-in blit request is 32 bytes");

struct VREyeTextureSet
{
    RenderTexture* textures[2] = {nullptr, nullptr};
    // The graphics device's surface records of textures[0] and textures[1].
    const void* nativeSurfaces[2] = {nullptr, nullptr};
    int32_t layout = 0;
};

// The size limits a provider's description must meet before any texture is sized from it.
const int32_t kVRMaxEyeTextureCount = 8;

class VREyeTextureManager
{
public:
    VREyeTextureManager();
    ~VREyeTextureManager();
    VREyeTextureManager(const VREyeTextureManager&) = delete;
    VREyeTextureManager& operator=(const VREyeTextureManager&) = delete;

    void SetRenderOptions(int32_t requestedLayout, bool sRGB, int32_t samples);
    void SetDeviceDescription(const VREyeTextureDescription& description);
    // Makes the device sets and, when needed, the engine set; false when any texture failed.
    [[nodiscard]] bool CreateEyeTextures(float renderScale);
    // Destroys every eye texture; true when at least one existed.
    bool ReleaseEyeTextures();

    void SelectFrameTextures(uint32_t frameIndex);
    RenderTexture* GetCurrentEyeTexture(int32_t eye) const;
    // The first texture of any set, for the memory check of a new render scale.
    RenderTexture* GetAnyEyeTexture() const;
    int32_t GetCurrentLayout() const { return m_CurrentRenderSet != nullptr ? m_CurrentRenderSet->layout : 0; }
    int32_t GetDeviceLayout() const;
    void GetEyeTextureDesc(RenderTextureDesc& out) const;
    int32_t GetDepthFormat() const;
    int32_t GetSamples() const { return m_Samples; }
    float GetRenderScale() const { return m_RenderScale; }
    bool UsesEngineTextures() const { return m_EngineTexturesInUse; }
    const VREyeTextureDescription& GetDescription() const { return m_Description; }
    // Bytes of `texture`'s kind at the scale, 0 when the device cannot afford or make it.
    uint64_t GetEyeTextureMemorySize(const RenderTexture& texture, float scale) const;

    // A surface record the graphics device made for a texture allocated with the VR device: its
    // first 32 bits are the texture id. Stores it with the set and eye whose texture has that id.
    bool RecordNativeSurface(const void* record, int32_t& outEye, int32_t& outSetIndex, bool& outFlag);
    // The set and eye holding the record; false when none does.
    bool FindNativeSurface(const void* record, int32_t& outEye, int32_t& outSetIndex) const;
    // Forgets the record of a released surface, so that a new surface at the same address is
    // not taken for the old one.
    void ForgetNativeSurface(int32_t eye, int32_t setIndex);

    size_t GetDeviceSetCount() const { return m_DeviceSets.size(); }
    const VREyeTextureSet& GetDeviceSet(size_t index) const { return m_DeviceSets[index]; }
    const VREyeTextureSet& GetEngineSet() const { return m_EngineSet; }
    const VRDistortionPass& GetDistortionPass() const { return m_Distortion; }

    // Presentation: the engine set into the frame's device set, and the device view.
    void CopyToDeviceTextures();
    void DrawDeviceView(VRDeviceCallbacks& callbacks, const Rectf& leftEye, const Rectf& rightEye);
    void DrawDeviceViewToTarget(VRDeviceCallbacks& callbacks, int32_t mode, bool letterbox, const Rectf& leftEye, const Rectf& rightEye,
                                RenderTexture* target);

private:
    struct DepthFormatEntry
    {
        int32_t deviceValue;
        int32_t engineFormat;
    };

    [[nodiscard]] bool CreateEyeTextureSets(int32_t layout, bool device, int32_t samples);
    [[nodiscard]] bool CreateEyeTextureSet(int32_t layout, bool device, int32_t samples, int32_t index, VREyeTextureSet& set, bool sRGB);
    [[nodiscard]] bool CreateEyeTexture(RenderTexture*& slot, bool device, int32_t eyeCount, int32_t width, int32_t height, int32_t samples,
                                        bool sRGB, bool array, int32_t eyeIndex, const char* name);
    void ClearCreatedTextures();
    void InsertDepthFormat(int32_t deviceValue, int32_t engineFormat);
    void OfferPluginBlit(const VREyeTextureSet& set, uint32_t flags);
    void DrawEyeView(const VREyeTextureSet& set, int32_t eye, const Rectf& eyeRect, const Rectf& targetRect, float sourceWidth,
                     float sourceHeight, float targetWidth, float targetHeight, bool letterbox, RenderTexture* target) const;

    dynamic_array<VREyeTextureSet> m_DeviceSets;
    VREyeTextureSet m_EngineSet;
    VREyeTextureSet* m_CurrentRenderSet = nullptr;
    VREyeTextureSet* m_CurrentDeviceSet = nullptr;
    int32_t m_RequestedLayout = 0;
    VREyeTextureDescription m_Description = {};
    RenderSurfaceHandle m_SharedColor[2] = {nullptr, nullptr};
    RenderSurfaceHandle m_SharedDepth[2] = {nullptr, nullptr};
    float m_RenderScale = 1.0f;
    int32_t m_Samples = 1;
    bool m_EngineTexturesInUse = false;
    bool m_SRGB = false;
    dynamic_array<DepthFormatEntry> m_DepthFormats;
    VRDistortionPass m_Distortion;
    mutable Mutex m_SlotMutex;
    // The plug-in blit request lives here: a threaded device reads it on its render thread later.
    VRBlitRequest m_BlitRequest = {};
};

// The rounding of eye sizes: s·k + 0.5 truncated toward zero (halves up for non-negative values).
int32_t RoundEyePixels(float size, float scale);
