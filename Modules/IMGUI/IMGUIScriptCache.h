#pragma once
// The managed classes and methods through which the GUI core calls back into script code, all in
// the assembly "TovanEngine.IMGUIModule.dll", namespace "TovanEngine". The record is built on first
// use and again after each domain set-up, and dropped before each domain clean-up. Without the
// assembly every entry is null and every call below does nothing (and answers its neutral value).
#include <cstdint>
#include "Runtime/Mono/ScriptingRuntimeTypes.h"

extern const char kIMGUIModuleAssembly[];

enum IMGUIScriptCacheEntry : int32_t
{
    kIMGUIMakeMasterEventCurrent = 0,
    kIMGUICallWindowDelegate = 1,
    kIMGUIGUISkinClass = 2,
    kIMGUIGUIStyleClass = 3,
    kIMGUIGetGUITargetAttrValue = 4,
    kIMGUIEndContainerGUIFromException = 5,
    kIMGUIEndGUIFromException = 6,
    kIMGUIProcessEvent = 7,
    kIMGUIBeginGUI = 8,
    kIMGUIEndGUI = 9,
    kIMGUIRemoveCapture = 10,
    kIMGUITakeCapture = 11,
    kIMGUIStylePainterClass = 12,
    kIMGUIScriptCacheEntryCount = 13,
};

struct IMGUIScriptCache
{
    void* entries[kIMGUIScriptCacheEntryCount];

    ScriptingMethodPtr Method(IMGUIScriptCacheEntry entry) const { return static_cast<ScriptingMethodPtr>(entries[entry]); }
};

IMGUIScriptCache& GetIMGUIScriptCache();
void ClearIMGUIScriptCache();

// The calls of the GUI core; a managed exception is logged.
void CallMakeMasterEventCurrent(int32_t display);
void CallTakeCapture();
void CallRemoveCapture();
void CallBeginGUI(int32_t skin, int32_t instanceID, int32_t useGUILayout);
void CallEndGUI(int32_t useGUILayout);
// Whether the exception was the GUI's own way out of a call (not to be logged); false after a
// further exception.
bool CallEndGUIFromException(ScriptingExceptionPtr exception);
// The display mask of a class's OnGUI: 1 when the method is missing, the class is null, the call
// throws or it answers -1.
int32_t CallGetGUITargetAttrValue(ScriptingClassPtr klass);
