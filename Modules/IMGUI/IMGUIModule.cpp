// The module's registration: its script calls, the interface object through which script
// behaviours also reach OnGUI, and the two player-loop entries.
#include "Modules/IMGUI/GUIManager.h"
#include "Modules/IMGUI/IMGUIModuleWiring.h"
#include "Modules/IMGUI/IMGUIScriptCache.h"
#include "Modules/IMGUI/Scripting/IMGUIBindings.h"
#include "Runtime/Core/Hooks/HookTables.h"
#include "Runtime/Core/Modules/EngineModules.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Mono/ScriptingDomainClasses.h"
#include "Runtime/Mono/Serialization/IMGUIModuleInterface.h"
#include "Runtime/Settings/PlayerLoopCallbacks.h"

namespace
{
// Right after the input snapshot of the text-field flag, after the fixed-step loop.
const int32_t kIMGUIStageSlot = 56;

class IMGUIModule final : public IMGUIModuleInterface
{
public:
    bool DoBehaviourGUI(int32_t display, ControlIDList* idList, int32_t useGUILayout, int32_t skin, ScriptingMethodPtr method,
        int32_t instanceID) override
    {
        return ::DoBehaviourGUI(display, idList, useGUILayout, skin, method, instanceID);
    }
    void AddGUIListener(BehaviourListNode& node) override
    {
        if (GUIManager* manager = GetGUIManagerPtr())
            manager->AddGUIListener(node);
    }
    // Null while the assembly has no GUIStyle.
    ScriptingClassPtr GetGUIStyleScriptingClass() override { return FindScriptingClass(kIMGUIModuleAssembly, "TovanEngine", "GUIStyle"); }
    int32_t GetGUITargetDisplayMask(ScriptingClassPtr scriptClass) override { return CallGetGUITargetAttrValue(scriptClass); }
};

void InitializeIMGUIModule()
{
    InstallIMGUIInterface();
    InitializeGUIManager();
    InstallIMGUIPlayerLoopEntries();
}

void CleanupIMGUIModule()
{
    ShutdownGUIManager();
    RemoveIMGUIInterface();
}
} // namespace

namespace
{
// The interface this module made, so that removal never deletes one another owner installed.
IMGUIModuleInterface* s_OwnInterface = nullptr;
}

void InstallIMGUIInterface()
{
    if (GetIMGUIInterface() != nullptr)
        return;
    s_OwnInterface = TOVAN_NEW(IMGUIModule, kMemIMGUI)();
    SetIMGUIInterface(s_OwnInterface);
}

void RemoveIMGUIInterface()
{
    if (s_OwnInterface == nullptr)
        return;
    if (GetIMGUIInterface() == s_OwnInterface)
        SetIMGUIInterface(nullptr);
    TOVAN_DELETE(s_OwnInterface, kMemIMGUI);
    s_OwnInterface = nullptr;
}

void InstallIMGUIPlayerLoopEntries()
{
    (void)INSTALL_PLAYER_LOOP_SLOT(kIMGUIStageSlot, &GUIManager::ProcessInputEvents, "IMGUI");
    (void)INSTALL_PLAYER_LOOP_DISPLAY_HOOK(kDisplayOverlayHookSlot, &GUIManager::RepaintDisplay, "IMGUI");
}

DEFINE_ENGINE_MODULE(IMGUI, RegisterIMGUIInternalCalls, InitializeIMGUIModule, CleanupIMGUIModule)
