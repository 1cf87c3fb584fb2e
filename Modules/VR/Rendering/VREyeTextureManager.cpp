// Making, selecting and releasing the eye textures, the descriptor scripts see, the memory check
// and the bookkeeping of the graphics device's surface records.
#include "Modules/VR/Rendering/VREyeTextureManager.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include "Modules/VR/VRSinglePass.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Text/Format.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Objects/ObjectDefines.h"
#include "Runtime/Shaders/GraphicsCaps.h"

namespace
{
const float kMinRenderScale = 0.01f;
const float kMaxRenderScale = 10.0f;
// A scale within one millionth of 1 counts as 1, so float noise alone does not force a separate
// engine set in CreateEyeTextures.
const float kScaleTolerance = 0.000001f;
const uint32_t kEyeTextureHideFlags = 61;
const int32_t kDoubleWideAlignment = 128;
const int32_t kDimension2DArray = 5;
const int32_t kArraySlices = 2;

// The word tells the two kinds apart by texture name: the left device texture of set 0 is
// "RTDeviceEyeTextureLeft0", its engine counterpart "RTTovanEyeTextureLeft0".
const char* NameWord(bool device)
{
    return device ? "Device" : "Tovan";
}

bool HasLayout(int32_t layout, int32_t bit)
{
    return (layout & bit) != 0;
}

// The slot is emptied under the lock the graphics device's surface calls take, then the texture goes.
void DestroyEyeTexture(RenderTexture*& texture, Mutex& slotMutex)
{
    RenderTexture* going = nullptr;
    {
        // Once the slot is null, RecordNativeSurface on the render thread can no longer reach the
        // texture. The lock ends before the destruction because dropping surfaces can call
        // ForgetNativeSurface, which takes the same mutex.
        Mutex::AutoLock lock(slotMutex);
        going = texture;
        texture = nullptr;
    }
    // The back buffer first, so that the texture is never the bound target when it goes.
    RenderTexture::SetActive(nullptr, 0, -1, 0, kRTBindDeviceFlag);
    DestroySingleObject(going);
}
} // namespace

int32_t RoundEyePixels(float size, float scale)
{
    float v = size * scale + 0.5f;
    // The cast truncates toward zero, so taking almost one off a negative sum first makes it round
    // down: -1.2 gives -0.7, then about -1.7, then -1. For positive input 1001 at scale 0.5 gives
    // 500.5, then 501.
    if (v < 0.0f)
        v -= 0.99999994f;
    return int32_t(v);
}

// Fills the table that turns the provider's depth values into engine formats: 0 and 1 become 24
// bit with stencil, 2 becomes 16 bit and 3 no depth. GetDepthFormat handles values outside the
// table.
VREyeTextureManager::VREyeTextureManager() : m_DeviceSets(kMemVR), m_DepthFormats(kMemVR)
{
    m_DepthFormats.reserve(3);
    InsertDepthFormat(0, kDepthFormat24Stencil);
    InsertDepthFormat(1, kDepthFormat24Stencil);
    InsertDepthFormat(2, kDepthFormat16);
    InsertDepthFormat(3, kDepthFormatNone);
}

VREyeTextureManager::~VREyeTextureManager() = default;

// Keeps the table sorted by deviceValue, which the binary search in GetDepthFormat depends on. A
// value already present keeps its first entry.
void VREyeTextureManager::InsertDepthFormat(int32_t deviceValue, int32_t engineFormat)
{
    DepthFormatEntry* position = std::lower_bound(m_DepthFormats.begin(), m_DepthFormats.end(), deviceValue,
                                                  [](const DepthFormatEntry& entry, int32_t key) { return entry.deviceValue < key; });
    if (position != m_DepthFormats.end() && position->deviceValue == deviceValue)
        return;
    // The position is kept as an index because push_back may move the storage and leave the
    // pointer dangling.
    const size_t at = size_t(position - m_DepthFormats.begin());
    m_DepthFormats.push_back(DepthFormatEntry{deviceValue, engineFormat});
    // Moves the appended entry from the end to its sorted place: inserting 1 into 0, 2 gives 0, 2,
    // 1 and after the rotation 0, 1, 2.
    std::rotate(m_DepthFormats.begin() + at, m_DepthFormats.end() - 1, m_DepthFormats.end());
}

// Call before CreateEyeTextures, which reads these values when it makes the textures. Changing
// them later leaves existing textures as they are but alters what GetDeviceLayout and
// GetEyeTextureDesc report. A sample count below 1 becomes 1.
void VREyeTextureManager::SetRenderOptions(int32_t requestedLayout, bool sRGB, int32_t samples)
{
    m_RequestedLayout = requestedLayout;
    m_SRGB = sRGB;
    m_Samples = samples > 0 ? samples : 1;
}

void VREyeTextureManager::SetDeviceDescription(const VREyeTextureDescription& description)
{
    m_Description = description;
}

// Binary search for the provider's value. An unknown value is logged on each call and falls back
// to 24 bit with stencil, so the caller still gets a usable format.
int32_t VREyeTextureManager::GetDepthFormat() const
{
    const int32_t key = int32_t(m_Description.depthFormat);
    const DepthFormatEntry* position = std::lower_bound(m_DepthFormats.begin(), m_DepthFormats.end(), key,
                                                        [](const DepthFormatEntry& entry, int32_t value) { return entry.deviceValue < value; });
    if (position != m_DepthFormats.end() && position->deviceValue == key)
        return position->engineFormat;
    ErrorString("The assigned VR depth buffer format is invalid.  Defaulting to a 24 bit depth buffer.");
    return kDepthFormat24Stencil;
}

// Picks the device sets' layout from the provider's mask: the requested bits it supports, else
// separate textures, else the whole mask. The result can hold several bits, and
// CreateEyeTextureSet then takes the first match in its own order. With an empty mask it is 0, for
// which no texture is made.
int32_t VREyeTextureManager::GetDeviceLayout() const
{
    const int32_t mask = int32_t(m_Description.supportedLayouts);
    if (mask == 0)
        return 0;
    const int32_t chosen = mask & m_RequestedLayout;
    if (chosen != 0)
        return chosen;
    return HasLayout(mask, kVRLayoutSeparate) ? int32_t(kVRLayoutSeparate) : mask;
}

bool VREyeTextureManager::CreateEyeTextures(float renderScale)
{
    m_RenderScale = std::clamp(renderScale, kMinRenderScale, kMaxRenderScale);
    // Sharing starts afresh, so the first texture made for each eye gets its own surfaces and
    // later device sets reuse them.
    for (int eye = 0; eye < 2; ++eye)
        m_SharedColor[eye] = m_SharedDepth[eye] = nullptr;
    const int32_t chosen = GetDeviceLayout();
    const bool scaleIsOne = std::fabs(m_RenderScale - 1.0f) <= kScaleTolerance;
    // Cameras can render straight into the device textures only if those have the requested
    // layout, the provider does not demand engine textures, and their size follows the render
    // scale. At scale 0.5 a provider that keeps its description size still has full-size textures,
    // so a half-size engine set is needed.
    const bool direct = chosen == m_RequestedLayout && (m_Description.flags & kVREyeAlwaysUseEngineTextures) == 0 &&
                        (scaleIsOne || (m_Description.flags & kVREyeDeviceKeepsDescriptionSize) == 0);
    bool result = false;
    if (direct)
        result = CreateEyeTextureSets(chosen, true, m_Samples);
    else
    {
        // Must be set before the device sets are made, because CreateEyeTexture reads it to leave
        // out their depth buffer.
        m_EngineTexturesInUse = true;
        // Multisampling belongs to the set that cameras draw into, so here the device sets get one
        // sample and the engine set the requested count. If the device sets fail, the engine set
        // is not attempted.
        result = CreateEyeTextureSets(chosen, true, 1) && CreateEyeTextureSets(m_RequestedLayout, false, m_Samples);
    }
    // Runs after a failure too; textures that never got a surface are skipped.
    ClearCreatedTextures();
    return result;
}

// Gives new textures defined contents, transparent black with depth 1 and stencil 0, before a
// frame is drawn, then binds the previously active target again.
void VREyeTextureManager::ClearCreatedTextures()
{
    RenderTexture* previous = RenderTexture::GetActive(0);
    if (!IsGfxDevice())
        return;
    GfxDevice& device = GetGfxDevice();
    const float black[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    auto clear = [&device, &black](RenderTexture* texture) {
        if (texture == nullptr || (texture->GetColorSurface() == nullptr && texture->GetDepthSurface() == nullptr))
            return;
        // An array texture is bound with all its slices, so that one clear reaches both eyes.
        const int32_t slice = texture->GetDimension() == kDimension2DArray ? -1 : 0;
        if (RenderTexture::SetActive(texture, 0, -1, slice))
            device.Clear(kClearAll, black, 1.0f, 0);
    };
    for (VREyeTextureSet& set : m_DeviceSets)
        for (RenderTexture* texture : set.textures)
            clear(texture);
    if (m_EngineTexturesInUse)
        for (RenderTexture* texture : m_EngineSet.textures)
            clear(texture);
    RenderTexture::SetActive(previous, 0, -1, 0);
}

bool VREyeTextureManager::CreateEyeTextureSets(int32_t layout, bool device, int32_t samples)
{
    if (!device)
        return CreateEyeTextureSet(layout, false, samples, 0, m_EngineSet, m_SRGB);
    // The array gets its final size before a texture exists, because the render thread walks it in
    // RecordNativeSurface and the current-set pointers point into it. Resizing it later would
    // break both.
    m_DeviceSets.resize_initialized(m_Description.textureCount, VREyeTextureSet());
    // A size that differs from the request means the array could not grow, and indexing it below
    // would run past its end.
    if (m_DeviceSets.size() != m_Description.textureCount)
        return false;
    const bool sRGB = m_SRGB && (m_Description.flags & kVREyeDeviceTexturesLinear) == 0;
    // Stops at the first failure. Sets made so far stay in the array, where ReleaseEyeTextures
    // finds them.
    bool all = true;
    for (uint32_t i = 0; i < m_Description.textureCount && all; ++i)
        all = CreateEyeTextureSet(layout, true, samples, int32_t(i), m_DeviceSets[i], sRGB);
    return all;
}

// Works out the size of one eye, then makes the textures of the first layout that matches:
// separate, double-wide, array. Separate eyes take two textures, the other layouts one texture for
// both eyes in textures[0].
bool VREyeTextureManager::CreateEyeTextureSet(int32_t layout, bool device, int32_t samples, int32_t index, VREyeTextureSet& set, bool sRGB)
{
    const char* word = NameWord(device);
    const bool keepSize = device && (m_Description.flags & kVREyeDeviceKeepsDescriptionSize) != 0;
    const float scale = keepSize ? 1.0f : m_RenderScale;
    int32_t width = RoundEyePixels(float(m_Description.width), scale);
    // Rounds one eye's width up to a multiple of 128 before it is doubled: 1100 becomes 1152, and
    // the double-wide texture is 2304 wide. GetEyeTextureDesc repeats this step, so change both
    // together.
    if (HasLayout(layout, kVRLayoutDoubleWide) && (m_Description.flags & kVREyeNoDoubleWideAlignment) == 0)
        width = (width + kDoubleWideAlignment - 1) / kDoubleWideAlignment * kDoubleWideAlignment;
    const int32_t height = RoundEyePixels(float(m_Description.height), scale);
    if (HasLayout(layout, kVRLayoutSeparate))
    {
        set.layout = kVRLayoutSeparate;
        const core::string left = FormatString("RT%sEyeTexture%s%d", word, "Left", index);
        const core::string right = FormatString("RT%sEyeTexture%s%d", word, "Right", index);
        return CreateEyeTexture(set.textures[0], device, 1, width, height, samples, sRGB, false, 0, left.c_str()) &&
               CreateEyeTexture(set.textures[1], device, 1, width, height, samples, sRGB, false, 1, right.c_str());
    }
    if (HasLayout(layout, kVRLayoutDoubleWide))
    {
        set.layout = kVRLayoutDoubleWide;
        const core::string name = FormatString("RT%sEyeTextureDoubleWide%d", word, index);
        return CreateEyeTexture(set.textures[0], device, 2, 2 * width, height, samples, sRGB, false, 0, name.c_str());
    }
    if (HasLayout(layout, kVRLayoutArray))
    {
        set.layout = kVRLayoutArray;
        const core::string name = FormatString("RT%sEyeTextureArray%d", word, index);
        return CreateEyeTexture(set.textures[0], device, 2, width, height, samples, sRGB, true, 0, name.c_str());
    }
    // A layout with none of the known bits leaves the set without textures and still counts as
    // success.
    set.layout = 0;
    return true;
}

// Makes one texture, stores it in its slot, checks its size and then creates its surfaces. On
// failure after the slot is filled the texture stays there, and ReleaseEyeTextures destroys it.
bool VREyeTextureManager::CreateEyeTexture(RenderTexture*& slot, bool device, int32_t eyeCount, int32_t width, int32_t height, int32_t samples,
                                           bool sRGB, bool array, int32_t eyeIndex, const char* name)
{
    RenderTexture* texture = NewObject<RenderTexture>(kMemBaseObject);
    if (texture == nullptr)
        return false;
    texture->Reset();
    texture->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    texture->SetWidth(width);
    texture->SetHeight(height);
    texture->SetColorFormat(int32_t(m_Description.colorFormat));
    // The table is consulted in every case, so that an invalid value is reported.
    const int32_t depth = GetDepthFormat();
    // With engine textures in use, cameras do their depth testing in the engine set, so device
    // textures carry no depth buffer.
    texture->SetDepthFormat(device && m_EngineTexturesInUse ? int32_t(kDepthFormatNone) : depth);
    texture->SetSRGBReadWrite(sRGB);
    texture->SetAntiAliasing(samples);
    texture->SetHideFlags(kEyeTextureHideFlags);
    texture->SetVRUsage(eyeCount);
    texture->SetEyeTexture(true);
    texture->SetAllocateWithVRDevice(device);
    const bool allowFlip = (m_Description.flags & kVREyeNoVerticalFlipFlag) == 0;
    // The descriptor is a local copy: only the vertical-flip bit changes, and it takes effect when
    // the descriptor is set back.
    RenderTextureDesc desc = texture->GetRenderTextureDesc();
    desc.flags = allowFlip ? (desc.flags | kRTFlagAllowVerticalFlip) : (desc.flags & ~uint32_t(kRTFlagAllowVerticalFlip));
    texture->SetRenderTextureDesc(desc);
    texture->SetAutoGenerateMips(false);
    if (array)
    {
        texture->SetDimension(kDimension2DArray);
        texture->SetVolumeDepth(kArraySlices);
    }
    if (name != nullptr)
        texture->SetName(name);
    // Kept by the set before any check, so that a texture that fails below is destroyed with it.
    {
        // The slot must be filled before the surfaces are created, since RecordNativeSurface looks
        // for the new texture's id in the slots. The lock is released again first, so that this
        // call can take it.
        Mutex::AutoLock lock(m_SlotMutex);
        slot = texture;
    }
    if (GetEyeTextureMemorySize(*texture, m_RenderScale) == 0)
        return false;
    if (!device)
        return texture->Create();
    const int32_t eye = eyeIndex == 1 ? 1 : 0;
    // The handles are null for the first texture of an eye. Later sets pass the surfaces kept from
    // that one.
    if (!texture->CreateWithSurfaces(m_SharedColor[eye], m_SharedDepth[eye]))
        return false;
    const GraphicsCaps& caps = GetGraphicsCaps();
    const bool implicitResolve = array ? caps.hasMultiviewMultisampledRenderToTexture : caps.hasMultisampledRenderToTexture;
    // Colour is shared only when the texture is multisampled and the device lacks the matching
    // multisampled render-to-texture support; otherwise each texture keeps its own colour surface.
    // Depth is shared regardless: with three sets, sets 1 and 2 reuse set 0's depth for the same
    // eye.
    if (m_SharedColor[eye] == nullptr && samples > 1 && !implicitResolve)
        m_SharedColor[eye] = texture->GetColorSurface();
    if (m_SharedDepth[eye] == nullptr)
        m_SharedDepth[eye] = texture->GetDepthSurface();
    return true;
}

// Estimates from the description's size for one eye at the given scale, truncated rather than
// rounded, and multiplies by the sample count: 10 MB at 4 samples counts as 40 MB.
// CreateEyeTexture treats 0 as a refusal.
uint64_t VREyeTextureManager::GetEyeTextureMemorySize(const RenderTexture& texture, float scale) const
{
    const int32_t width = int32_t(float(m_Description.width) * scale);
    const int32_t height = int32_t(float(m_Description.height) * scale);
    const int64_t bytes = EstimateRenderTextureSize(width, height, texture.GetVolumeDepth(), texture.GetColorFormat(), texture.GetDepthFormat(),
                                                    texture.GetDimension(), texture.GetMipMap());
    // Tested while still signed, as a negative estimate would turn into a huge unsigned number.
    if (bytes <= 0)
        return 0;
    const uint64_t total = uint64_t(bytes) * uint64_t(texture.GetAntiAliasing() > 0 ? texture.GetAntiAliasing() : 1);
    if (!IsGfxDevice() || !GetGfxDevice().IsRenderTextureSizeSupported(width, height))
        return 0;
    return total;
}

// Each slot is nulled as its texture goes, so a second call finds nothing and returns false. The
// device-set array keeps its size.
bool VREyeTextureManager::ReleaseEyeTextures()
{
    bool any = false;
    if (m_EngineTexturesInUse)
        for (RenderTexture*& texture : m_EngineSet.textures)
            if (texture != nullptr)
            {
                DestroyEyeTexture(texture, m_SlotMutex);
                any = true;
            }
    for (VREyeTextureSet& set : m_DeviceSets)
        for (RenderTexture*& texture : set.textures)
            if (texture != nullptr)
            {
                DestroyEyeTexture(texture, m_SlotMutex);
                any = true;
            }
    // Without this, GetCurrentEyeTexture and GetCurrentLayout would go on reading a set whose
    // textures are gone.
    m_CurrentRenderSet = nullptr;
    m_CurrentDeviceSet = nullptr;
    return any;
}

// Call once per frame before asking for the current textures. The index wraps around the sets:
// with three sets, frame 7 uses set 1. Before the device sets exist the call changes nothing.
void VREyeTextureManager::SelectFrameTextures(uint32_t frameIndex)
{
    if (m_Description.textureCount == 0 || m_DeviceSets.empty())
        return;
    VREyeTextureSet& deviceSet = m_DeviceSets[frameIndex % m_DeviceSets.size()];
    if (m_EngineTexturesInUse)
    {
        m_CurrentRenderSet = &m_EngineSet;
        m_CurrentDeviceSet = &deviceSet;
    }
    else
        m_CurrentRenderSet = &deviceSet;
}

RenderTexture* VREyeTextureManager::GetCurrentEyeTexture(int32_t eye) const
{
    if (m_CurrentRenderSet == nullptr)
        return nullptr;
    // Both eyes share one texture in these layouts, so the eye number does not matter.
    if (m_CurrentRenderSet->layout == kVRLayoutDoubleWide || m_CurrentRenderSet->layout == kVRLayoutArray)
        return m_CurrentRenderSet->textures[0];
    return m_CurrentRenderSet->textures[eye == 1 ? 1 : 0];
}

// Tries the frame's selected set, then the engine set, then device set 0, so it also works before
// the first SelectFrameTextures. Returns null if none of them has a texture.
RenderTexture* VREyeTextureManager::GetAnyEyeTexture() const
{
    if (RenderTexture* current = GetCurrentEyeTexture(0))
        return current;
    if (m_EngineSet.textures[0] != nullptr)
        return m_EngineSet.textures[0];
    return m_DeviceSets.empty() ? nullptr : m_DeviceSets[0].textures[0];
}

// Describes the textures cameras render into, so it follows the requested layout and the render
// scale, not the layout chosen for the device sets.
void VREyeTextureManager::GetEyeTextureDesc(RenderTextureDesc& out) const
{
    out = RenderTextureDesc();
    out.shadowSamplingMode = 2;
    int32_t width = RoundEyePixels(float(m_Description.width), m_RenderScale);
    if (HasLayout(m_RequestedLayout, kVRLayoutDoubleWide) && (m_Description.flags & kVREyeNoDoubleWideAlignment) == 0)
        width = (width + kDoubleWideAlignment - 1) / kDoubleWideAlignment * kDoubleWideAlignment;
    out.width = width;
    out.height = RoundEyePixels(float(m_Description.height), m_RenderScale);
    if (HasLayout(m_RequestedLayout, kVRLayoutArray))
    {
        out.vrUsage = 2;
        out.volumeDepth = kArraySlices;
        out.dimension = kDimension2DArray;
    }
    else if (HasLayout(m_RequestedLayout, kVRLayoutDoubleWide))
    {
        out.vrUsage = 2;
        // Doubled after the alignment, as when the texture is made: an aligned eye of 1152 gives
        // 2304.
        out.width *= 2;
    }
    else if (HasLayout(m_RequestedLayout, kVRLayoutSeparate))
        out.vrUsage = 1;
    out.format = int32_t(m_Description.colorFormat);
    out.depth = GetDepthFormat();
    out.flags = kRTFlagEyeTexture | ((m_Description.flags & kVREyeNoVerticalFlipFlag) == 0 ? uint32_t(kRTFlagAllowVerticalFlip) : 0u) |
                (m_SRGB ? uint32_t(kRTFlagSRGB) : 0u);
}

bool VREyeTextureManager::RecordNativeSurface(const void* record, int32_t& outEye, int32_t& outSetIndex, bool& outFlag)
{
    if (record == nullptr)
        return false;
    uint32_t textureId = 0;
    // Copies the id out bytewise, so the record needs no particular type or alignment.
    std::memcpy(&textureId, record, sizeof(textureId));
    Mutex::AutoLock lock(m_SlotMutex);
    for (size_t i = 0; i < m_DeviceSets.size(); ++i)
    {
        VREyeTextureSet& set = m_DeviceSets[i];
        for (int slot = 0; slot < 2; ++slot)
        {
            const RenderTexture* texture = set.textures[slot];
            if (texture == nullptr || uint32_t(texture->GetTextureID()) != textureId)
                continue;
            // Stores the pointer, not a copy, so it has to be dropped through ForgetNativeSurface
            // when the record goes. The outputs are written only when a texture matches.
            set.nativeSurfaces[slot] = record;
            outEye = slot;
            outSetIndex = int32_t(i);
            outFlag = (m_Description.flags & kVREyeAlwaysUseEngineTextures) != 0;
            return true;
        }
    }
    return false;
}

bool VREyeTextureManager::FindNativeSurface(const void* record, int32_t& outEye, int32_t& outSetIndex) const
{
    // Empty slots hold null, so a null record would otherwise match the first of them.
    if (record == nullptr)
        return false;
    Mutex::AutoLock lock(m_SlotMutex);
    for (size_t i = 0; i < m_DeviceSets.size(); ++i)
        for (int slot = 0; slot < 2; ++slot)
            if (m_DeviceSets[i].nativeSurfaces[slot] == record)
            {
                // Records are compared by address and never read, so the outputs name the slot
                // that RecordNativeSurface filled.
                outEye = slot;
                outSetIndex = int32_t(i);
                return true;
            }
    return false;
}

void VREyeTextureManager::ForgetNativeSurface(int32_t eye, int32_t setIndex)
{
    Mutex::AutoLock lock(m_SlotMutex);
    // An eye or set index out of range is ignored.
    if (setIndex >= 0 && size_t(setIndex) < m_DeviceSets.size() && (eye == 0 || eye == 1))
        m_DeviceSets[size_t(setIndex)].nativeSurfaces[eye] = nullptr;
}
