/*
 * Holds one global table of manager objects and their types, indexed by slot, plus a separate
 * playing flag that starts true. InitializeManagerContextTypes fills the types by class name, so
 * those classes must be registered before it runs; the manager pointers arrive one at a time
 * through SetManagerInContext.
 */
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Objects/TypeManager.h"

namespace
{
ManagerContext s_ManagerContext = {};
bool s_IsWorldPlaying = true;

// Position is the slot number, so slot 2 gives "TagManager"; reordering names would pair slots
// with the wrong types.
const char* const kSlotClassNames[kManagerCount] = {
    "PlayerSettings", "InputManager", "TagManager", "AudioManager", "ScriptMapper", "MonoManager",
    "GraphicsSettings", "TimeManager", "DelayedCallManager", "PhysicsManager", "BuildSettings",
    "QualitySettings", "ResourceManager", "NetworkManager", "MasterServerInterface",
    "NavMeshProjectSettings", "Physics2DSettings", "ClusterInputManager",
    "RuntimeInitializeOnLoadManager", "CloudWebServicesManager", "TovanAnalyticsManager",
    "TovanConnectSettings", "CrashReportManager", "PerformanceReportingManager",
    "OcclusionCullingSettings", "RenderSettings", "LightmapSettings", "NavMeshSettings",
};

bool IsValidSlot(int32_t slot)
{
    return slot >= 0 && slot < kManagerCount;
}
}

const char* GetManagerContextSlotClassName(int32_t slot)
{
    return IsValidSlot(slot) ? kSlotClassNames[slot] : nullptr;
}

void InitializeManagerContextTypes()
{
    for (int32_t slot = 0; slot < kManagerCount; ++slot)
        s_ManagerContext.managerTypes[slot] = FindTypeByName(kSlotClassNames[slot], false);
}

Object* GetManagerFromContext(int32_t slot)
{
    AssertMsg(IsValidSlot(slot), "Manager context slot out of range");
    // The range is tested again so that a bad slot yields null even where the assertion does not
    // stop execution.
    return IsValidSlot(slot) ? s_ManagerContext.managers[slot] : nullptr;
}

bool IsManagerInContext(int32_t slot)
{
    return GetManagerFromContext(slot) != nullptr;
}

void SetManagerInContext(int32_t slot, Object* manager)
{
    AssertMsg(IsValidSlot(slot), "Manager context slot out of range");
    if (IsValidSlot(slot))
        s_ManagerContext.managers[slot] = manager;
}

ManagerContext& GetManagerContext()
{
    return s_ManagerContext;
}

bool IsWorldPlaying()
{
    return s_IsWorldPlaying;
}

void SetIsWorldPlaying(bool playing)
{
    s_IsWorldPlaying = playing;
}
