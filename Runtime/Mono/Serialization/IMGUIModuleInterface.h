#pragma once
// The immediate-mode GUI module's interface (registered in the module-interface registry; null
// while the module is absent). The module implements it; without it no transfer table has a
// GUIStyle row and no OnGUI is called. The operations beyond the managed GUIStyle class answer
// neutrally here, so that a stand-in needs to give only what its caller reads.
#include <cstdint>
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Mono/ScriptingRuntimeTypes.h"

struct BehaviourListNode;
struct ControlIDList;

class IMGUIModuleInterface
{
public:
    virtual ~IMGUIModuleInterface() {}
    // Runs one behaviour's OnGUI; answers whether the event ended as used.
    virtual bool DoBehaviourGUI(int32_t display, ControlIDList* idList, int32_t useGUILayout, int32_t skin, ScriptingMethodPtr method,
        int32_t instanceID)
    {
        (void)display, (void)idList, (void)useGUILayout, (void)skin, (void)method, (void)instanceID;
        return false;
    }
    // Links a behaviour's GUI node at the end of the module's listener list.
    virtual void AddGUIListener(BehaviourListNode& node) { (void)node; }
    virtual ScriptingClassPtr GetGUIStyleScriptingClass() = 0;
    virtual void ClearDeveloperConsole() {}
    virtual void SetDeveloperConsoleVisible(bool visible) { (void)visible; }
    virtual bool IsDeveloperConsoleVisible() { return false; }
    // The displays whose events the class's OnGUI receives, as a bit mask.
    virtual int32_t GetGUITargetDisplayMask(ScriptingClassPtr scriptClass)
    {
        (void)scriptClass;
        return 1;
    }
};
