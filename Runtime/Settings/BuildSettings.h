#pragma once
// The game as it was built: scenes in build order and the rules that name them, plug-ins to
// load early, VR devices, build tags and identity, capability flags, the building editor's
// version, per-class and per-script hashes, and the preferred graphics device kinds. Manager
// slot 10; read-only at run time except for the build tags.
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/Guid/GUID.h"
#include "Runtime/Core/Hash/Hash128.h"
#include "Runtime/Objects/GameManager.h"

class BuildSettings : public GlobalGameManager
{
    DECLARE_OBJECT_CLASS(BuildSettings, GlobalGameManager)
public:
    struct ClassHash
    {
        // Null for a stored id of -1.
        const RTTI* type;
        Hash128 hash;
    };
    // A stored class id that no class of this program has; kept so that writing gives back
    // what was read.
    struct UnknownClassHash
    {
        int32_t persistentTypeID;
        Hash128 hash;
    };
    struct ScriptHash
    {
        Hash128 key;
        Hash128 hash;
    };

    BuildSettings(MemLabelIdentifier label, ObjectCreationMode mode);
    ~BuildSettings() override;

    void AwakeFromLoad(AwakeFromLoadMode mode) override;

    // Empty outside 0..count-1.
    core::string GetLevelPathName(int32_t buildIndex) const;
    core::string GetSceneName(int32_t buildIndex) const;
    static core::string GetSceneNameFromPath(const core::string& path);
    static core::string GetScenePathFromName(const core::string& name);
    // -1 when no scene matches.
    int32_t GetSceneIndex(const core::string& nameOrPath) const;
    int32_t GetSceneIndexChecked(const core::string& nameOrPath) const;
    core::string GetLevelPathNameForScene(const core::string& nameOrPath) const;

    // All zero when there is no entry.
    Hash128 GetRuntimeClassHash(const RTTI* type) const;
    Hash128 GetScriptHash(const Hash128& script) const;
    const dynamic_array<UnknownClassHash>& GetUnknownClassHashes() const { return m_UnknownClassHashes; }
    // For the tools that write the settings; the tables stay sorted for the look-ups.
    void AddRuntimeClassHash(const RTTI* type, const Hash128& hash);
    void AddScriptHash(const Hash128& script, const Hash128& hash);

    dynamic_array<core::string> scenes;
    dynamic_array<core::string> levelFileNames;
    dynamic_array<core::string> preloadedPlugins;
    dynamic_array<core::string> enabledVRDevices;
    dynamic_array<core::string> buildTags;
    GUID buildGUID;
    bool hasPROVersion;
    bool isNoWatermarkBuild;
    bool enableDynamicBatching;
    bool isPrototypingBuild;
    bool isEducationalBuild;
    bool isEmbedded;
    bool isTrial;
    bool isWatermarkedBuild;
    bool hasShadows;
    bool hasSoftShadows;
    bool hasLocalLightShadows;
    bool isDebugBuild;
    bool usesOnMouseEvents;
    bool hasClusterRendering;
    core::string m_AuthToken;
    core::string m_Version;
    dynamic_array<int32_t> m_GraphicsAPIs;

private:
    template<class TransferFunction> void TransferClassHashes(TransferFunction& transfer);
    template<class TransferFunction> void TransferScriptHashes(TransferFunction& transfer);
    // The version check of both reads; ends the process for builds older than this player reads.
    void CheckBuildVersion() const;

    dynamic_array<ClassHash> m_RuntimeClassHashes;
    dynamic_array<UnknownClassHash> m_UnknownClassHashes;
    dynamic_array<ScriptHash> m_ScriptHashes;
};

BuildSettings& GetBuildSettings();
BuildSettings* GetBuildSettingsPtr();
