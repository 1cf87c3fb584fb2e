/*
 * Keeps the area table and the agent types, the latter as two parallel lists in which a record and
 * its name share an index. Reset fills in the built-in defaults, while Transfer reads or writes
 * the stored state and then lets FixUpAgentTypes put the default type back at the front. Lookups
 * by id run through FindSettingsIndex, and the index it finds serves both lists, so an edit to one
 * must keep the other in step. A changed area cost is also passed to the navmesh manager when
 * there is one.
 */
#include "Modules/AI/NavMeshProjectSettings.h"
#include "Modules/AI/NavMeshManager.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Text/Format.h"
#include "Runtime/Transfer/Transfer.h"

namespace Tovan
{
IMPLEMENT_OBJECT_CLASS(NavMeshProjectSettings, {.persistentTypeID = 126})

namespace
{
// The state from which GenerateAgentTypeID steps; Reset returns to it, so the series of ids starts
// over.
constexpr int32_t kInitialAgentTypeIDState = -887442657;
constexpr float kDefaultAgentClimb = 0.75f;
const char* const kDefaultAgentName = "Humanoid";

void LogIndexOutOfBounds()
{
    LogMessage("Index out of bounds", 0, "", 0, kLogError);
}

NavMeshBuildSettings DefaultAgentType()
{
    NavMeshBuildSettings settings;
    settings.agentClimb = kDefaultAgentClimb;
    return settings;
}
}

template<class TransferFunction>
void NavMeshAreaData::Transfer(TransferFunction& transfer)
{
    TRANSFER(name);
    TRANSFER(cost);
}

NavMeshProjectSettings* GetNavMeshProjectSettings()
{
    return static_cast<NavMeshProjectSettings*>(GetManagerFromContext(kNavMeshProjectSettingsSlot));
}

NavMeshProjectSettings::NavMeshProjectSettings(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

void NavMeshProjectSettings::Reset()
{
    Super::Reset();
    m_Areas[0].name = "Walkable";
    m_Areas[0].cost = 1.0f;
    m_Areas[1].name = "Not Walkable";
    m_Areas[1].cost = 1.0f;
    m_Areas[2].name = "Jump";
    m_Areas[2].cost = 2.0f;
    // The remaining areas get only a cost here; their names are left as they are.
    for (int i = 3; i < kNavMeshMaxAreas; ++i)
        m_Areas[i].cost = 1.0f;
    // Adding a record to an empty list first means the resize only ever shortens it. A record that
    // was already there keeps its other fields, as only the climb is set. The names below follow
    // the same pattern.
    if (m_Settings.empty())
        m_Settings.push_back(NavMeshBuildSettings());
    m_Settings.resize(1);
    m_Settings[0].agentClimb = kDefaultAgentClimb;
    if (m_SettingNames.empty())
        m_SettingNames.push_back(core::string(kMemAI));
    m_SettingNames.resize(1);
    m_SettingNames[0] = kDefaultAgentName;
    m_LastAgentTypeID = kInitialAgentTypeIDState;
}

template<class TransferFunction>
void NavMeshProjectSettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    // The table travels as a list; on reading, entries beyond 32 are dropped and table entries
    // beyond the stored count keep their values.
    dynamic_array<NavMeshAreaData> areas(kMemTempAlloc);
    areas.reserve(kNavMeshMaxAreas);
    for (const NavMeshAreaData& area : m_Areas)
        areas.push_back(area);
    // The list starts as a copy of the current table, so writing sends all 32 areas.
    transfer.Transfer(areas, "areas");
    if constexpr (TransferFunction::kIsReading)
    {
        for (size_t i = 0; i < areas.size() && i < size_t(kNavMeshMaxAreas); ++i)
            m_Areas[i] = areas[i];
    }
    // Renames area 0 in data that still carries the old name, matching the fallback in
    // GetAreaFromName.
    if (m_Areas[0].name == "Default")
        m_Areas[0].name = "Walkable";
    TRANSFER(m_LastAgentTypeID);
    TRANSFER(m_Settings);
    TRANSFER(m_SettingNames);
    // Must come after both lists have been transferred, because it compares and edits them
    // together. It runs when writing as well as when reading.
    FixUpAgentTypes();
}
IMPLEMENT_TRANSFERS(NavMeshProjectSettings)

void NavMeshProjectSettings::FixUpAgentTypes()
{
    // Names are filled in before the records are checked: if there are no records, the name at
    // index 0 already serves the one inserted below, and a second must not be added.
    if (m_SettingNames.empty())
        m_SettingNames.push_back(core::string(kMemAI));
    if (m_SettingNames[0].empty())
        m_SettingNames[0] = kDefaultAgentName;
    if (m_Settings.empty() || m_Settings[0].agentTypeID != 0)
    {
        // The default agent type goes in front of the stored ones; its name goes in front of
        // theirs, so that every name stays beside its record.
        const bool hadSettings = !m_Settings.empty();
        // Records 5 and 9 named A and B become 0, 5 and 9 named Humanoid, A and B.
        m_Settings.insert(m_Settings.begin(), DefaultAgentType());
        if (hadSettings)
            m_SettingNames.insert(m_SettingNames.begin(), core::string(kDefaultAgentName, kMemAI));
    }
}

void NavMeshProjectSettings::SetAreaCost(unsigned int index, float cost)
{
    // The index is unsigned, so a negative value from a caller wraps to a huge one and fails this
    // same test.
    if (index >= unsigned(kNavMeshMaxAreas))
        return LogIndexOutOfBounds();
    m_Areas[index].cost = cost;
    if (NavMeshManager* manager = GetNavMeshManager())
        manager->SetCrowdAreaCost(int(index), cost);
}

float NavMeshProjectSettings::GetAreaCost(unsigned int index) const
{
    if (index >= unsigned(kNavMeshMaxAreas))
    {
        LogIndexOutOfBounds();
        return 0.0f;
    }
    return m_Areas[index].cost;
}

int NavMeshProjectSettings::GetAreaFromName(const core::string& name) const
{
    for (int i = 0; i < kNavMeshMaxAreas; ++i)
        if (m_Areas[i].name == name)
            return i;
    // Reached only when no area matched exactly, so an area that really is called "Default" wins
    // over the old meaning.
    if (name == "Default")
    {
        LogMessage("The area name 'Default' is obsolete, please use 'Walkable' instead.", 0, "", 0, kLogScriptingWarning);
        return 0;
    }
    return -1;
}

// Unnamed areas are left out, so a position in the result is not an area index: with names at 0,
// 1, 2 and 5, the last one comes back at position 3.
dynamic_array<core::string> NavMeshProjectSettings::GetAreaNames() const
{
    dynamic_array<core::string> names(kMemAI);
    for (const NavMeshAreaData& area : m_Areas)
        if (!area.name.empty())
            names.push_back(area.name);
    return names;
}

// Linear search in which the first record with the id wins; -1 means there is none.
int NavMeshProjectSettings::FindSettingsIndex(int32_t agentTypeID) const
{
    for (size_t i = 0; i < m_Settings.size(); ++i)
        if (m_Settings[i].agentTypeID == agentTypeID)
            return int(i);
    return -1;
}

const NavMeshBuildSettings* NavMeshProjectSettings::GetSettingsByIndex(int index) const
{
    return index >= 0 && size_t(index) < m_Settings.size() ? &m_Settings[index] : nullptr;
}

const NavMeshBuildSettings* NavMeshProjectSettings::GetSettingsByID(int32_t agentTypeID) const
{
    const int index = FindSettingsIndex(agentTypeID);
    return index >= 0 ? &m_Settings[index] : nullptr;
}

const core::string* NavMeshProjectSettings::GetSettingsNameFromID(int32_t agentTypeID) const
{
    const int index = FindSettingsIndex(agentTypeID);
    // The name list can be shorter than the record list, so a known id may still have no name and
    // give null.
    return index >= 0 && size_t(index) < m_SettingNames.size() ? &m_SettingNames[index] : nullptr;
}

int32_t NavMeshProjectSettings::GenerateAgentTypeID()
{
    for (;;)
    {
        // Steps a linear congruential sequence in unsigned arithmetic, where overflow wraps; in
        // signed arithmetic it would be undefined. The state is saved before the value is judged,
        // so a rejected value is not tried again. Rejected are 0, the default type's id, -1, which
        // FindAgentType treats as no type, and ids already in use.
        const int32_t next = int32_t(uint32_t(m_LastAgentTypeID) * 1664525u + 1013904223u);
        m_LastAgentTypeID = next;
        if (next == 0 || next == -1 || FindSettingsIndex(next) >= 0)
            continue;
        return next;
    }
}

NavMeshBuildSettings& NavMeshProjectSettings::CreateSettings()
{
    NavMeshBuildSettings settings;
    settings.agentTypeID = GenerateAgentTypeID();
    m_Settings.push_back(settings);

    core::string candidate("New Agent", kMemAI);
    for (int counter = 0;;)
    {
        bool taken = false;
        for (const core::string& name : m_SettingNames)
            taken = taken || name == candidate;
        if (!taken)
            break;
        // Tries names until one is free: with "New Agent" and "New Agent 1" taken, the result is
        // "New Agent 2".
        candidate = FormatString("New Agent %d", ++counter);
    }
    m_SettingNames.push_back(candidate);
    return m_Settings.back();
}

void NavMeshProjectSettings::RemoveSettings(int32_t agentTypeID)
{
    if (agentTypeID == 0)
    {
        LogMessage("Default Agent type cannot be removed", 0, "", 0, kLogError);
        return;
    }
    const int index = FindSettingsIndex(agentTypeID);
    if (index < 0)
        return;
    m_Settings.erase(m_Settings.begin() + index);
    // The name goes with its record; otherwise each later name would stand beside the wrong agent
    // type.
    if (size_t(index) < m_SettingNames.size())
        m_SettingNames.erase(m_SettingNames.begin() + index);
}

// Replaces the record that has the same id. An unknown id is ignored and not added, so new types
// have to come from CreateSettings.
void NavMeshProjectSettings::SetSettings(const NavMeshBuildSettings& settings)
{
    const int index = FindSettingsIndex(settings.agentTypeID);
    if (index >= 0)
        m_Settings[index] = settings;
}

void NavMeshProjectSettings::SetSettingsName(int32_t agentTypeID, const core::string& name)
{
    const int index = FindSettingsIndex(agentTypeID);
    if (index >= 0 && size_t(index) < m_SettingNames.size())
        m_SettingNames[index] = name;
}
} // namespace Tovan
