#pragma once
// The project's navigation settings: the 32 navigation areas (name and default traversal cost)
// and the agent types, each a build settings record with a display name; the record at index 0
// is the default agent type, id 0. One global manager, read from the game's settings; main
// thread only. Returned records and names stay valid only until the lists change.
#include "Modules/AI/NavMesh/NavMeshBuildSettings.h"
#include "Modules/AI/NavMesh/NavMeshTileFormat.h"
#include "Runtime/Objects/GameManager.h"

namespace Tovan
{
struct NavMeshAreaData
{
    core::string name{kMemAI};
    float cost = 0.0f;
    DECLARE_SERIALIZE_NO_PPTR(NavMeshAreaData)
    static constexpr uint64_t kMinStoredSize = 4 + 4;
};

class NavMeshProjectSettings : public GlobalGameManager
{
    DECLARE_OBJECT_CLASS(NavMeshProjectSettings, GlobalGameManager)
public:
    NavMeshProjectSettings(MemLabelIdentifier label, ObjectCreationMode mode);

    void Reset() override;

    // Areas; an index above 31 logs "Index out of bounds".
    void SetAreaCost(unsigned int index, float cost);
    float GetAreaCost(unsigned int index) const;
    // The lowest index with exactly this name, -1 for none ("Default" is the old name of area 0).
    int GetAreaFromName(const core::string& name) const;
    dynamic_array<core::string> GetAreaNames() const;
    const NavMeshAreaData& GetArea(int index) const { return m_Areas[index]; }

    // Agent types.
    int GetSettingsCount() const { return int(m_Settings.size()); }
    const NavMeshBuildSettings* GetSettingsByIndex(int index) const;
    const NavMeshBuildSettings* GetSettingsByID(int32_t agentTypeID) const;
    const core::string* GetSettingsNameFromID(int32_t agentTypeID) const;
    NavMeshBuildSettings& CreateSettings();
    void RemoveSettings(int32_t agentTypeID);
    void SetSettings(const NavMeshBuildSettings& settings);
    void SetSettingsName(int32_t agentTypeID, const core::string& name);
    int32_t GenerateAgentTypeID();

    const dynamic_array<NavMeshBuildSettings>& GetAllSettings() const { return m_Settings; }
    const dynamic_array<core::string>& GetSettingNames() const { return m_SettingNames; }

private:
    int FindSettingsIndex(int32_t agentTypeID) const;
    void FixUpAgentTypes();

    NavMeshAreaData m_Areas[kNavMeshMaxAreas];
    int32_t m_LastAgentTypeID = 0;
    dynamic_array<NavMeshBuildSettings> m_Settings = dynamic_array<NavMeshBuildSettings>(kMemAI);
    dynamic_array<core::string> m_SettingNames = dynamic_array<core::string>(kMemAI);
};

// The manager in the project navigation settings slot, or null.
NavMeshProjectSettings* GetNavMeshProjectSettings();
} // namespace Tovan
