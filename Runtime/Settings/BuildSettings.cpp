#include "Runtime/Settings/BuildSettings.h"
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <tuple>
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringCompare.h"
#include "Runtime/Core/Version/EngineVersion.h"
#include "Runtime/Objects/ManagerDefaults.h"
#include "Runtime/Objects/TypeManager.h"
#include "Runtime/Settings/BuildSettingsStoredForms.h"
#include "Runtime/Settings/NativePluginRegistry.h"
#include "Runtime/Transfer/Transfer.h"

IMPLEMENT_OBJECT_CLASS(BuildSettings, {.persistentTypeID = 141})

namespace
{
void LoadPreloadedPluginsWhenManagersLoaded()
{
    LoadPreloadedPlugins();
}

bool EqualNoCase(const char* a, size_t aLength, const char* b, size_t bLength)
{
    return aLength == bLength && EqualBytesIgnoreCase(a, b, aLength);
}

bool EqualNoCase(const core::string& a, const core::string& b)
{
    return EqualNoCase(a.c_str(), a.size(), b.c_str(), b.size());
}

bool StartsWithNoCase(const core::string& text, const char* prefix, size_t prefixLength)
{
    return text.size() >= prefixLength && EqualNoCase(text.c_str(), prefixLength, prefix, prefixLength);
}

bool EndsWithNoCase(const core::string& text, const char* suffix, size_t suffixLength)
{
    return text.size() >= suffixLength && EqualNoCase(text.c_str() + text.size() - suffixLength, suffixLength, suffix, suffixLength);
}

const char kAssetsFolder[] = "Assets/";
const char kSceneExtension[] = ".tovan";

// Everything before the last '.'; the whole text when it has none.
core::string WithoutExtension(const core::string& path)
{
    size_t dot = path.rfind('.');
    return dot == core::string::npos ? path : path.substr(0, dot);
}

// The last path component without its extension.
core::string SceneNameOfPath(const core::string& path)
{
    size_t slash = path.rfind('/');
    core::string last = slash == core::string::npos ? path : path.substr(slash + 1);
    return WithoutExtension(last);
}

// Only the type-tree read can find a field missing.
template<class TransferFunction>
bool DidRead(TransferFunction& transfer)
{
    if constexpr (requires { transfer.DidReadLastProperty(); })
        return transfer.DidReadLastProperty();
    else
        return true;
}

bool HashLess(const Hash128& a, const Hash128& b)
{
    return a < b;
}
}

BuildSettings* GetBuildSettingsPtr()
{
    return static_cast<BuildSettings*>(GetManagerFromContext(kBuildSettingsSlot));
}

BuildSettings& GetBuildSettings()
{
    return ManagerOrDefaults(GetBuildSettingsPtr(), "The build settings were asked for before they were loaded; their defaults are used.");
}

BuildSettings::BuildSettings(MemLabelIdentifier label, ObjectCreationMode mode)
    : Super(label, mode)
    , hasPROVersion(false)
    , isNoWatermarkBuild(false)
    , enableDynamicBatching(true)
    , isPrototypingBuild(false)
    , isEducationalBuild(false)
    , isEmbedded(false)
    , isTrial(false)
    , isWatermarkedBuild(false)
    , hasShadows(true)
    , hasSoftShadows(true)
    , hasLocalLightShadows(true)
    , isDebugBuild(true)
    , usesOnMouseEvents(true)
    , hasClusterRendering(false)
    , m_Version("1.6.0")
{
    GetGlobalCallbacks().didLoadGlobalManagers.RegisterOnce(&LoadPreloadedPluginsWhenManagersLoaded);
}

BuildSettings::~BuildSettings() = default;

void BuildSettings::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    levelFileNames.resize_initialized(scenes.size());
    for (size_t i = 0; i < scenes.size(); ++i)
    {
        char name[32];
        snprintf(name, sizeof(name), "level%d", int(i));
        levelFileNames[i] = name;
    }
}

// ---- Scene names ----------------------------------------------------------------------------

core::string BuildSettings::GetLevelPathName(int32_t buildIndex) const
{
    if (buildIndex < 0 || size_t(buildIndex) >= levelFileNames.size())
        return core::string();
    return levelFileNames[buildIndex];
}

core::string BuildSettings::GetSceneName(int32_t buildIndex) const
{
    if (buildIndex < 0 || size_t(buildIndex) >= scenes.size())
        return core::string();
    return SceneNameOfPath(scenes[buildIndex]);
}

core::string BuildSettings::GetSceneNameFromPath(const core::string& path)
{
    core::string result = WithoutExtension(path);
    if (StartsWithNoCase(result, kAssetsFolder, sizeof(kAssetsFolder) - 1))
        result = result.substr(sizeof(kAssetsFolder) - 1);
    return result;
}

core::string BuildSettings::GetScenePathFromName(const core::string& name)
{
    core::string result;
    if (!StartsWithNoCase(name, kAssetsFolder, sizeof(kAssetsFolder) - 1))
        result = kAssetsFolder;
    result += name;
    if (!EndsWithNoCase(name, kSceneExtension, sizeof(kSceneExtension) - 1))
        result += kSceneExtension;
    return result;
}

int32_t BuildSettings::GetSceneIndex(const core::string& nameOrPath) const
{
    if (scenes.empty())
        return -1;
    if (nameOrPath.find('/') == core::string::npos)
    {
        for (size_t i = 0; i < scenes.size(); ++i)
            if (EqualNoCase(SceneNameOfPath(scenes[i]), nameOrPath))
                return int32_t(i);
        return -1;
    }
    for (size_t i = 0; i < scenes.size(); ++i)
        if (EqualNoCase(scenes[i], nameOrPath))
            return int32_t(i);
    for (size_t i = 0; i < scenes.size(); ++i)
        if (EqualNoCase(GetSceneNameFromPath(scenes[i]), nameOrPath))
            return int32_t(i);
    return -1;
}

int32_t BuildSettings::GetSceneIndexChecked(const core::string& nameOrPath) const
{
    int32_t index = GetSceneIndex(nameOrPath);
    if (index == -1)
    {
        core::string message("Level ");
        message += nameOrPath;
        message += " couldn't be found because it has not been added to the build settings.\nTo add a level to the build settings use the menu File->Build Settings...";
        ErrorString(message.c_str());
    }
    return index;
}

core::string BuildSettings::GetLevelPathNameForScene(const core::string& nameOrPath) const
{
    int32_t index = GetSceneIndex(nameOrPath);
    return index >= 0 ? GetLevelPathName(index) : core::string();
}

// ---- Hashes ---------------------------------------------------------------------------------

Hash128 BuildSettings::GetRuntimeClassHash(const RTTI* type) const
{
    auto found = std::lower_bound(m_RuntimeClassHashes.begin(), m_RuntimeClassHashes.end(), type,
                                  [](const ClassHash& entry, const RTTI* key) { return std::less<const RTTI*>()(entry.type, key); });
    return found != m_RuntimeClassHashes.end() && found->type == type ? found->hash : Hash128();
}

Hash128 BuildSettings::GetScriptHash(const Hash128& script) const
{
    auto found = std::lower_bound(m_ScriptHashes.begin(), m_ScriptHashes.end(), script,
                                  [](const ScriptHash& entry, const Hash128& key) { return HashLess(entry.key, key); });
    return found != m_ScriptHashes.end() && found->key == script ? found->hash : Hash128();
}

void BuildSettings::AddRuntimeClassHash(const RTTI* type, const Hash128& hash)
{
    auto at = std::lower_bound(m_RuntimeClassHashes.begin(), m_RuntimeClassHashes.end(), type,
                               [](const ClassHash& entry, const RTTI* key) { return std::less<const RTTI*>()(entry.type, key); });
    m_RuntimeClassHashes.insert(at, ClassHash{type, hash});
}

void BuildSettings::AddScriptHash(const Hash128& script, const Hash128& hash)
{
    auto at = std::lower_bound(m_ScriptHashes.begin(), m_ScriptHashes.end(), script,
                               [](const ScriptHash& entry, const Hash128& key) { return HashLess(entry.key, key); });
    m_ScriptHashes.insert(at, ScriptHash{script, hash});
}

void BuildSettings::CheckBuildVersion() const
{
    EngineVersion stored;
    EngineVersion oldest;
    (void)ParseEngineVersion(stored, m_Version.c_str());
    (void)ParseEngineVersion(oldest, "5.0.0a1");
    auto key = [](const EngineVersion& v) {
        return std::make_tuple(v.majorNumber, v.minorNumber, v.revisionNumber, v.releaseType, v.buildNumber);
    };
    if (key(stored) < key(oldest))
    {
        ErrorString("Incompatible build settings.");
        // The process ends here; what the log still buffers must reach its file first.
        fflush(nullptr);
        exit(1);
    }
}

template<class TransferFunction>
void BuildSettings::TransferClassHashes(TransferFunction& transfer)
{
    StoredPairList<StoredTypeKey, Hash128> stored;
    if constexpr (TransferFunction::kIsWriting)
    {
        for (const ClassHash& entry : m_RuntimeClassHashes)
            stored.insert({StoredTypeKey{entry.type != nullptr ? entry.type->persistentTypeID : -1}, entry.hash});
        for (const UnknownClassHash& entry : m_UnknownClassHashes)
            stored.insert({StoredTypeKey{entry.persistentTypeID}, entry.hash});
    }
    transfer.Transfer(stored, "runtimeClassHashes");
    if constexpr (TransferFunction::kIsReading)
    {
        if (!DidRead(transfer))
            return;
        m_RuntimeClassHashes.clear();
        m_UnknownClassHashes.clear();
        for (auto& pair : stored)
        {
            int32_t id = pair.first.persistentTypeID;
            const RTTI* type = id == -1 ? nullptr : FindTypeByPersistentID(id);
            if (id != -1 && type == nullptr)
                m_UnknownClassHashes.push_back(UnknownClassHash{id, pair.second});
            else
                m_RuntimeClassHashes.push_back(ClassHash{type, pair.second});
        }
        std::sort(m_RuntimeClassHashes.begin(), m_RuntimeClassHashes.end(), [](const ClassHash& a, const ClassHash& b) {
            if (a.type != b.type)
                return std::less<const RTTI*>()(a.type, b.type);
            return HashLess(a.hash, b.hash);
        });
    }
}

template<class TransferFunction>
void BuildSettings::TransferScriptHashes(TransferFunction& transfer)
{
    StoredPairList<Hash128, Hash128> stored;
    if constexpr (TransferFunction::kIsWriting)
        for (const ScriptHash& entry : m_ScriptHashes)
            stored.insert({entry.key, entry.hash});
    transfer.Transfer(stored, "scriptHashes");
    if constexpr (TransferFunction::kIsReading)
    {
        if (!DidRead(transfer))
            return;
        m_ScriptHashes.clear();
        for (auto& pair : stored)
            m_ScriptHashes.push_back(ScriptHash{pair.first, pair.second});
        // Lookups search by key, so the list is kept sorted whatever order the file has.
        std::stable_sort(m_ScriptHashes.begin(), m_ScriptHashes.end(),
                         [](const ScriptHash& a, const ScriptHash& b) { return HashLess(a.key, b.key); });
    }
}

template<class TransferFunction>
void BuildSettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    TRANSFER(scenes);
    TRANSFER(preloadedPlugins);
    TRANSFER(enabledVRDevices);
    TRANSFER(buildTags);
    TRANSFER(buildGUID);
    TRANSFER(hasPROVersion);
    TRANSFER(isNoWatermarkBuild);
    TRANSFER(isPrototypingBuild);
    TRANSFER(isEducationalBuild);
    TRANSFER(isEmbedded);
    TRANSFER(isTrial);
    TRANSFER(hasShadows);
    TRANSFER(hasSoftShadows);
    TRANSFER(hasLocalLightShadows);
    TRANSFER(isWatermarkedBuild);
    TRANSFER(enableDynamicBatching);
    TRANSFER(isDebugBuild);
    TRANSFER(usesOnMouseEvents);
    TRANSFER_WITH_FLAGS(hasClusterRendering, kAlignBytesFlag);
    TRANSFER(m_Version);
    // A type-tree read that found no stored version has nothing to check.
    bool versionRead = DidRead(transfer);
    TRANSFER(m_AuthToken);
    if constexpr (TransferFunction::kIsReading)
        if (versionRead)
            CheckBuildVersion();
    TransferClassHashes(transfer);
    TransferScriptHashes(transfer);
    TRANSFER_WITH_FLAGS(m_GraphicsAPIs, kAlignBytesFlag);
}

IMPLEMENT_TRANSFERS(BuildSettings)
