/*
 * Holds what all texture kinds share: a GPU id taken at construction, sampling settings and their
 * way to the device, streamed uploads, and process-wide limits with a map from id to object.
 * Setters store a value and call the virtual ApplySettings, which ends in ApplySettingsTo; a
 * change to the global anisotropy mode or limits walks the live textures instead. Class
 * initialisation hooks the device and the quality settings into the static functions here.
 * ScheduleAsyncUpload queues streamed pixels and keeps the command and counter that the completion
 * checks need later.
 */
#include "Runtime/Graphics/Texture/Texture.h"
#include "Runtime/Graphics/Texture/AsyncUploadManager.h"
#include "Runtime/Core/Hooks/HookTables.h"
#include "Runtime/Objects/ClassAttributes.h"
#include <algorithm>
#include <cmath>
#include <map>
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceHooks.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/Graphics/Texture/SharedTextureData.h"
#include "Runtime/Graphics/Texture/TextureSizes.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Scene/ProceduralMaterials.h"
#include "Runtime/Settings/QualitySettings.h"
#include "Runtime/Serialization/PersistentManager.h"
#include "Runtime/Shaders/GraphicsHooks.h"
#include "Runtime/Transfer/Transfer.h"

namespace
{
typedef std::map<uint32_t, Texture*> TextureIdToObjectMap;
// Null until IdMap first builds it and again after class clean-up, so lookup and removal test it
// first. A texture may be entered under more than one id, as Texture2D does with its unscaled one.
TextureIdToObjectMap* s_TextureIdToObject = nullptr;

int32_t s_MasterTextureLimit = 0;
int32_t s_AnisotropicFilteringMode = kAnisotropicEnable;
// The texture module's own pair: what forced anisotropy raises to, and the ceiling.
const int32_t kDefaultForcedMinimumAniso = 9;
const int32_t kDefaultMaximumAniso = 16;
// Both limits are kept whatever the mode is; the forced minimum takes effect only under
// kAnisotropicForceEnable, so a value set in another mode waits for the switch.
int32_t s_ForcedMinimumAniso = kDefaultForcedMinimumAniso;
int32_t s_MaximumAniso = kDefaultMaximumAniso;

TextureIdToObjectMap& IdMap()
{
    if (s_TextureIdToObject == nullptr)
        s_TextureIdToObject = TOVAN_NEW(TextureIdToObjectMap, kMemTexture)();
    return *s_TextureIdToObject;
}

// Turns the mode into a range for SetAnisoLimits: with the default limits, disable gives 1 to 1,
// force-enable 9 to 16 and other modes 1 to 16. Both callers follow it with
// ApplySettingsOfEveryTexture, so that live textures are applied again under the new range.
void ApplyAnisoLimitsForMode()
{
    if (s_AnisotropicFilteringMode == kAnisotropicDisable)
        SetAnisoLimits(1, 1);
    else if (s_AnisotropicFilteringMode == kAnisotropicForceEnable)
        SetAnisoLimits(s_ForcedMinimumAniso, s_MaximumAniso);
    else
        SetAnisoLimits(1, s_MaximumAniso);
}

void LiveTextures(dynamic_array<Object*, 16>& textures, bool sortByInstanceID)
{
    Object::FindObjectsOfType(Texture::GetTypeStatic(), textures, sortByInstanceID);
}

void ApplySettingsOfEveryTexture()
{
    dynamic_array<Object*, 16> textures(kMemTempAlloc);
    LiveTextures(textures, false);
    for (Object* object : textures)
        static_cast<Texture*>(object)->ApplySettings();
}

// Runs once after a whole pass over the textures, not per texture, because materials and sprites
// are rebuilt as a group.
void RegenerateAfterReload(bool unloaded, bool reloaded)
{
    GetProceduralMaterials().RebuildAllMaterials(unloaded, reloaded);
    GetSpriteTextureHooks().refreshSpriteTextureData();
}

// These two fit the hook slots of the quality settings: a changed limit reloads textures at once,
// while a mode equal to the current one is ignored because force is false.
void SetMasterTextureLimitFromQuality(int32_t limit) { Texture::SetMasterTextureLimit(limit, true); }
void SetAnisotropicFilteringFromQuality(int32_t mode) { Texture::SetAnisotropicFilteringMode(mode, false); }

// Passing false for forceUnload lets a kind keep a texture it cannot upload again; Texture2D does
// so once its data is discarded.
void ReloadTexturesForDevice() { Texture::ReloadAllTextures(true, true, false); }

void InitializeTextureClass()
{
    IdMap();
    InstallSharedTextureDataReleaseHook();
    InstallHook(GetGfxDeviceHooks().reloadAllTextures, ReloadTexturesForDevice);
    InstallHook(GetQualitySettingsHooks().setMasterTextureLimit, SetMasterTextureLimitFromQuality);
    InstallHook(GetQualitySettingsHooks().setAnisotropicFiltering, SetAnisotropicFilteringFromQuality);
}

// With the pointer null again, FindTextureByID answers null and RemoveTextureFromIdMap does
// nothing instead of reaching into the deleted map.
void CleanupTextureClass()
{
    TOVAN_DELETE(s_TextureIdToObject, kMemTexture);
    s_TextureIdToObject = nullptr;
}
}

IMPLEMENT_OBJECT_CLASS_WITH_ATTRIBUTES(Texture, (UnloadIgnoresReferencesAttribute), {.persistentTypeID = 27, .isAbstract = true,
                                 .callbacks = {.initialize = InitializeTextureClass, .cleanup = CleanupTextureClass}})

namespace
{
// Without the sprite library there are no sprites to refresh.
const SpriteTextureHooks kNullSpriteTextureHooks = {NULL_HOOK(SpriteTextureHooks, refreshSpriteTextureData)};
// Starts as a copy of the null table, so RegenerateAfterReload can call the slot without testing
// it.
SpriteTextureHooks s_SpriteTextureHooks = kNullSpriteTextureHooks;
const HookSlotName kSpriteTextureHooksSlots[] = {HOOK_SLOT(SpriteTextureHooks, refreshSpriteTextureData)};
RegisterHookTable s_SpriteTextureHooksRegistration("SpriteTextureHooks", s_SpriteTextureHooks, kSpriteTextureHooksSlots, &kNullSpriteTextureHooks);
}

SpriteTextureHooks& GetSpriteTextureHooks() { return s_SpriteTextureHooks; }

// The id is taken before any pixels exist, so settings and a name can be sent under it from the
// start. Without a device it stays 0, which the rest of the class treats as no id.
Texture::Texture(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode)
{
    GfxDevice* device = GetRealGfxDeviceUnchecked();
    m_TexID = device != nullptr ? device->CreateTextureID() : 0;
}

template<class TransferFunction>
void Texture::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}

IMPLEMENT_TRANSFERS(Texture)

void Texture::MainThreadCleanup()
{
    if (m_TexID != 0)
    {
        // The map entry goes before the id is given back, so no lookup by that id can reach an
        // object that is being destroyed.
        RemoveTextureFromIdMap(m_TexID);
        GfxDevice* device = GetRealGfxDeviceUnchecked();
        if (device != nullptr)
            device->FreeTextureID(m_TexID);
        m_TexID = 0;
    }
    Super::MainThreadCleanup();
}

void Texture::CheckConsistency()
{
    Super::CheckConsistency();
    ValidateTextureSettings(m_TextureSettings);
}

// The sampling settings are not touched here; Texture2D puts them back to their defaults in its
// own override.
void Texture::Reset()
{
    Super::Reset();
    m_UsageMode = 0;
    m_ColorSpace = 0;
}

void Texture::SetName(const char* name)
{
    // Super::SetName has to come last: the comparison needs GetName to return the old name still.
    if (m_TexID != 0 && strcmp(name, GetName()) != 0)
    {
        GfxDevice* device = GetThreadOrMainGfxDevice();
        if (device != nullptr)
            device->SetTextureName(m_TexID, name);
    }
    Super::SetName(name);
}

int32_t Texture::GetActiveTextureColorSpace() const
{
    return GetActiveColorSpace() == kLinearColorSpace ? m_ColorSpace : 0;
}

// The id is a parameter so that a kind with two device textures, such as Texture2D with its
// unscaled one, can send the same settings to both.
void Texture::ApplySettingsTo(TextureID id, bool hasMipMaps, bool isNonPowerOfTwo)
{
    ApplyTextureSettingsToCurrentDevice(m_TextureSettings, id, GetDimension(), hasMipMaps, GetActiveTextureColorSpace(),
                                        GetShadowSamplingMode(), isNonPowerOfTwo);
}

void Texture::ApplySettings()
{
    // A width that is not a power of two decides without asking the height.
    const bool isNonPowerOfTwo = !IsPowerOfTwoSize(GetGPUWidth()) || !IsPowerOfTwoSize(GetGPUHeight());
    ApplySettingsTo(GetTextureID(), HasMipMap(), isNonPowerOfTwo);
}

void* Texture::GetNativeTexturePtr() const
{
    GfxDevice* device = GetThreadOrMainGfxDevice();
    return device != nullptr ? device->GetNativeTexturePointer(m_TexID) : nullptr;
}

// The count starts at 0, so each call must match an earlier Retain; an unmatched one would go to
// -1 and miss the test. The object may be gone on return, so a caller must not use it afterwards.
void Texture::Release()
{
    if (--m_UseCount == 0)
        DestroySingleObject(this);
}

namespace
{
// The result tells a setter whether the device has to hear of the settings again, so storing an
// equal value costs one comparison.
template<class T>
bool StoreIfChanged(T& field, T value)
{
    if (field == value)
        return false;
    field = value;
    return true;
}
}

// Each setter goes through the virtual ApplySettings, so an override that serves a second device
// texture is reached from here too.
void Texture::SetFilterMode(int32_t mode) { if (StoreIfChanged(m_TextureSettings.m_FilterMode, mode)) ApplySettings(); }
void Texture::SetAnisoLevel(int32_t level) { if (StoreIfChanged(m_TextureSettings.m_Aniso, level)) ApplySettings(); }
void Texture::SetWrapModeU(int32_t mode) { if (StoreIfChanged(m_TextureSettings.m_WrapU, mode)) ApplySettings(); }
void Texture::SetWrapModeV(int32_t mode) { if (StoreIfChanged(m_TextureSettings.m_WrapV, mode)) ApplySettings(); }
void Texture::SetWrapModeW(int32_t mode) { if (StoreIfChanged(m_TextureSettings.m_WrapW, mode)) ApplySettings(); }
void Texture::SetUsageMode(int32_t mode) { if (StoreIfChanged(m_UsageMode, mode)) ApplySettings(); }
void Texture::SetColorSpace(int32_t colorSpace) { if (StoreIfChanged(m_ColorSpace, colorSpace)) ApplySettings(); }

void Texture::SetMipMapBias(float bias)
{
    // A NaN never equals the stored value, so it applies every time.
    if (m_TextureSettings.m_MipBias == bias)
        return;
    m_TextureSettings.m_MipBias = bias;
    ApplySettings();
}

// All three axes are compared and stored together, so a change reaches the device in one
// ApplySettings call instead of three.
void Texture::SetWrapMode(int32_t mode)
{
    GLTextureSettings& s = m_TextureSettings;
    if (s.m_WrapU == mode && s.m_WrapV == mode && s.m_WrapW == mode)
        return;
    s.m_WrapU = s.m_WrapV = s.m_WrapW = mode;
    ApplySettings();
}

void Texture::SetMasterTextureLimit(int32_t limit, bool reloadTextures)
{
    // A negative limit would skip a negative number of levels and walk the data pointer backwards.
    limit = std::max(limit, int32_t(0));
    if (limit == s_MasterTextureLimit)
        return;
    // Without a reload the limit is only stored, and textures already on the device stay as they
    // are until something else uploads them again.
    s_MasterTextureLimit = limit;
    if (!reloadTextures)
        return;
    dynamic_array<Object*, 16> textures(kMemTempAlloc);
    LiveTextures(textures, false);
    for (Object* object : textures)
    {
        Texture* texture = static_cast<Texture*>(object);
        // A texture that cannot be uploaded again keeps its present GPU copy; unloading it would
        // leave nothing to replace it.
        if (!texture->CanBeReuploaded())
            continue;
        texture->UnloadFromGfxDevice(false);
        texture->UploadToGfxDevice();
    }
    RegenerateAfterReload(true, true);
}

int32_t Texture::GetMasterTextureLimit() { return s_MasterTextureLimit; }

void Texture::SetAnisotropicFilteringMode(int32_t mode, bool force)
{
    if (mode == s_AnisotropicFilteringMode && !force)
        return;
    // The mode must be stored before the limits are worked out from it, and the limits set before
    // the textures are applied again.
    s_AnisotropicFilteringMode = mode;
    ApplyAnisoLimitsForMode();
    ApplySettingsOfEveryTexture();
}

int32_t Texture::GetAnisotropicFilteringMode() { return s_AnisotropicFilteringMode; }

void Texture::SetGlobalAnisotropicFilteringLimits(int32_t minLevel, int32_t maxLevel)
{
    // The defaults are filled in before the comparison, so passing -1 and -1 while 9 and 16 are in
    // force returns without touching a texture.
    if (minLevel == -1)
        minLevel = kDefaultForcedMinimumAniso;
    if (maxLevel == -1)
        maxLevel = kDefaultMaximumAniso;
    if (minLevel == s_ForcedMinimumAniso && maxLevel == s_MaximumAniso)
        return;
    s_ForcedMinimumAniso = minLevel;
    s_MaximumAniso = maxLevel;
    ApplyAnisoLimitsForMode();
    ApplySettingsOfEveryTexture();
}

void Texture::GetGlobalAnisotropicFilteringLimits(int32_t& minLevel, int32_t& maxLevel)
{
    minLevel = s_ForcedMinimumAniso;
    maxLevel = s_MaximumAniso;
}

void Texture::ReloadAllTextures(bool unloadFirst, bool upload, bool forceUnload)
{
    dynamic_array<Object*, 16> textures(kMemTempAlloc);
    // Sorting by instance id makes the order of the reload independent of the order in which the
    // objects are found. Unlike SetMasterTextureLimit, the loop does not ask CanBeReuploaded and
    // leaves the decision to each kind's overrides.
    LiveTextures(textures, true);
    for (Object* object : textures)
    {
        Texture* texture = static_cast<Texture*>(object);
        if (unloadFirst)
            texture->UnloadFromGfxDevice(forceUnload);
        if (upload)
            texture->UploadToGfxDevice();
    }
    RegenerateAfterReload(unloadFirst, upload);
}

Texture* Texture::FindTextureByID(TextureID id)
{
    if (s_TextureIdToObject == nullptr)
        return nullptr;
    TextureIdToObjectMap::const_iterator found = s_TextureIdToObject->find(uint32_t(id));
    return found != s_TextureIdToObject->end() ? found->second : nullptr;
}

void Texture::AddTextureToIdMap(TextureID id, Texture* texture) { IdMap().insert(std::make_pair(uint32_t(id), texture)); }

void Texture::RemoveTextureFromIdMap(TextureID id)
{
    if (s_TextureIdToObject != nullptr)
        s_TextureIdToObject->erase(uint32_t(id));
}

bool Texture::ReloadFromDiskKeepingSettings(const SharedTextureData* imageData, bool keepFlag)
{
    // With pixels in memory, or with keepFlag set, the caller is expected to upload by itself.
    if (imageData != nullptr || keepFlag)
        return false;
    // Reading the file overwrites the sampling settings, so values changed at run time would be
    // lost without this copy. It is put back even when the reload fails or the texture has no
    // file, and the result is still true.
    const GLTextureSettings saved = m_TextureSettings;
    if (IsPersistent() && GetPersistentManagerPtr() != nullptr)
    {
        if (!GetPersistentManager().ReloadFromDisk(this))
            ErrorStringObject("Texture could not be reloaded from its file", GetInstanceID());
    }
    m_TextureSettings = saved;
    ApplySettings();
    return true;
}

bool Texture::IsPersistentAndAvailable() const
{
    return IsPersistent() && GetPersistentManagerPtr() != nullptr && GetPersistentManager().IsObjectAvailable(GetInstanceID());
}

// Describes the whole upload with defaults, lets the kind correct them in FillAsyncUploadRequest,
// and only then queues the command. The kind's step must stay after the defaults, which would
// otherwise overwrite its values, and before the queuing.
void Texture::ScheduleAsyncUpload(int uploadOption, int mipsToSkip)
{
    AsyncUploadManager* manager = GetAsyncUploadManager();
    if (m_StreamData.path.empty() || manager == nullptr)
        return;
    AsyncTextureUploadRequest* command = manager->AcquireUploadCommand();
    command->mainTextureId = GetTextureID();
    command->name = core::string(GetName(), kMemString);
    command->path = m_StreamData.path;
    command->width = GetDataWidth();
    command->height = GetDataHeight();
    command->uploadOption = uint32_t(uploadOption);
    command->mipBias = m_TextureSettings.m_MipBias;
    command->mipsToSkip = mipsToSkip;
    command->colorSpace = GetActiveTextureColorSpace();
    command->imageCount = 1;
    command->needsConversion = false;
    command->derivedA = DerivedUploadImage();
    command->derivedB = DerivedUploadImage();
    command->hasUnscaledTexture = false;
    command->decompressedPixels = nullptr;
    command->faceSize = 0;
    command->arrayDataSize = 0;
    command->packedMipsAndDimension =
        PackRequestMipsAndDimension(m_MipCount, GetDimension()) |
        PackRequestSampling(GetEffectiveAnisotropy(m_TextureSettings), m_UsageMode, m_TextureSettings.m_FilterMode, m_TextureSettings.m_WrapU,
                            m_TextureSettings.m_WrapV, m_TextureSettings.m_WrapW);
    command->streamOffset = m_StreamData.offset;
    command->dataSize = m_StreamData.size;
    FillAsyncUploadRequest(*command, mipsToSkip);
    // The size was set to 0 above, so 0 here means the kind gave none and the whole stream counts:
    // 4096 streamed bytes give 4096.
    if (command->arrayDataSize == 0)
        command->arrayDataSize = int64_t(command->dataSize);
    const AsyncUploadTicket ticket = manager->QueueUploadCommand(command);
    // Pointer and counter belong together: IsAsyncUploadComplete passes both to find out whether
    // this particular upload has finished.
    m_AsyncUploadHandle = reinterpret_cast<uintptr_t>(ticket.command);
    m_AsyncUploadHandleVersion = uint32_t(ticket.counter);
}

bool Texture::IsAsyncUploadComplete() const
{
    return m_AsyncUploadHandle == 0 ||
           AsyncUploadManager::IsUploadComplete(reinterpret_cast<const AsyncTextureUploadRequest*>(uintptr_t(m_AsyncUploadHandle)),
                                                int32_t(m_AsyncUploadHandleVersion));
}

uint32_t Texture::GetUploadInFlight(void** command) const
{
    // On a result of 0 the caller's pointer is left unwritten, so the result must be looked at
    // first.
    if (IsAsyncUploadComplete())
        return 0;
    *command = reinterpret_cast<void*>(uintptr_t(m_AsyncUploadHandle));
    return m_AsyncUploadHandleVersion;
}

// True means the pixels come from the stream and the caller must not upload from memory; it is
// returned even when the error for an upload that was never queued is logged.
bool Texture::UploadFromStreamData()
{
    if (m_StreamData.path.empty())
        return false;
    // The upload command names the texture by its id, and this entry leads from that id back to
    // the object.
    AddTextureToIdMap(GetTextureID(), this);
    if (m_AsyncUploadHandle == 0)
        ErrorStringObject("No texture data available. Please mark the texture readable or don't instantiate it.", GetInstanceID());
    return true;
}
