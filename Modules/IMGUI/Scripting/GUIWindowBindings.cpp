// Script calls of the GUI windows: the window calls of GUI, GUILayoutUtility's window rects and
// bounds, and GUISettings' cursor flash speed.
#include "Modules/IMGUI/Scripting/IMGUIBindings.h"
#include "Modules/IMGUI/GUIState.h"
#include "Modules/IMGUI/GUIWindows.h"
#include "Modules/IMGUI/Scripting/GUIContentConversion.h"
#include "Runtime/Mono/Bindings/InternalCallRegistration.h"
#include "Runtime/Mono/ScriptingRuntimeServices.h"

namespace
{
// Each call passes the current GUI state to the shared window functions and adds the fixed
// arguments a script cannot choose. Rects come in by pointer and results go out through the last
// pointer. Plain and modal windows both end in DoWindow and differ in its last two flags. One
// macro fills a table for each of two managed classes, and the cursor flash speed is registered
// alone by its full name.
void GUI_Internal_BeginWindows() { BeginWindows(GetGUIState(), false, true); }
void GUI_Internal_EndWindows() { EndWindows(GetGUIState(), true); }
void GUI_FocusWindow(int32_t windowID) { FocusWindow(GetGUIState(), windowID); }
// The id -1 stands for no window, so taking the focus away uses the same path as giving it.
void GUI_UnfocusWindow() { FocusWindow(GetGUIState(), -1); }
void GUI_BringWindowToFront(int32_t windowID) { BringWindowToFront(GetGUIState(), windowID); }
void GUI_BringWindowToBack(int32_t windowID) { BringWindowToBack(GetGUIState(), windowID); }
void GUI_INTERNAL_CALL_DragWindow(const Rectf* position) { DragWindow(GetGUIState(), *position); }

// Only the title is converted, to a GUIContent; the function, style and skin are passed on as
// managed objects. The final false marks the window as not modal.
void GUI_INTERNAL_CALL_Internal_DoWindow(int32_t id, int32_t instanceID, const Rectf* clientRect, ScriptingObjectPtr function,
    ScriptingObjectPtr title, ScriptingObjectPtr style, ScriptingObjectPtr skin, bool forceRectOnLayout, Rectf* result)
{
    *result = DoWindow(GetGUIState(), id, instanceID, *clientRect, function, GetTempGUIContent(title), style, skin, forceRectOnLayout, false);
}

// Both trailing flags are fixed to true: the window is modal, and its rect is forced on layout
// whatever the script wants, which is why this call has no forceRectOnLayout parameter.
void GUI_INTERNAL_CALL_Internal_DoModalWindow(int32_t id, int32_t instanceID, const Rectf* clientRect, ScriptingObjectPtr function,
    ScriptingObjectPtr content, ScriptingObjectPtr style, ScriptingObjectPtr skin, Rectf* result)
{
    *result = DoWindow(GetGUIState(), id, instanceID, *clientRect, function, GetTempGUIContent(content), style, skin, true, true);
}

void GUILayoutUtility_INTERNAL_CALL_Internal_GetWindowRect(int32_t windowID, Rectf* result) { *result = GetWindowRect(GetGUIState(), windowID); }
void GUILayoutUtility_INTERNAL_CALL_Internal_MoveWindow(int32_t windowID, const Rectf* rect) { MoveWindow(GetGUIState(), windowID, *rect); }
void GUILayoutUtility_INTERNAL_CALL_GetWindowsBounds(Rectf* result) { *result = GetWindowsBounds(GetGUIState()); }

// A constant with no setting behind it: every script reads 2.
float GUISettings_Internal_GetCursorFlashSpeed() { return 2.0f; }

// The class is a parameter because two tables share the macro: WINDOW_CALL(GUI, FocusWindow) gives
// "TovanEngine.GUI::FocusWindow" and GUI_FocusWindow. Renaming a native therefore also changes the
// managed name it is bound to.
#define WINDOW_CALL(klass, name) {"TovanEngine." #klass "::" #name, reinterpret_cast<const void*>(klass##_##name)}
const InternalCallEntry kGUIWindowCalls[] = {
    WINDOW_CALL(GUI, Internal_BeginWindows),
    WINDOW_CALL(GUI, Internal_EndWindows),
    WINDOW_CALL(GUI, FocusWindow),
    WINDOW_CALL(GUI, UnfocusWindow),
    WINDOW_CALL(GUI, BringWindowToFront),
    WINDOW_CALL(GUI, BringWindowToBack),
    WINDOW_CALL(GUI, INTERNAL_CALL_DragWindow),
    WINDOW_CALL(GUI, INTERNAL_CALL_Internal_DoWindow),
    WINDOW_CALL(GUI, INTERNAL_CALL_Internal_DoModalWindow),
    {nullptr, nullptr},
};

// This table needs a null pair of its own; without it, registration would read past the last
// entry.
const InternalCallEntry kGUILayoutUtilityCalls[] = {
    WINDOW_CALL(GUILayoutUtility, INTERNAL_CALL_Internal_GetWindowRect),
    WINDOW_CALL(GUILayoutUtility, INTERNAL_CALL_Internal_MoveWindow),
    WINDOW_CALL(GUILayoutUtility, INTERNAL_CALL_GetWindowsBounds),
    {nullptr, nullptr},
};
#undef WINDOW_CALL
}

const InternalCallEntry* GetGUIWindowInternalCalls()
{
    return kGUIWindowCalls;
}

const InternalCallEntry* GetGUILayoutUtilityInternalCalls()
{
    return kGUILayoutUtilityCalls;
}

void RegisterGUISettingsInternalCall()
{
    // The name is written out by hand here, so it has to be kept equal to the managed declaration
    // without the macro's help.
    RegisterInternalCall("TovanEngine.GUISettings::Internal_GetCursorFlashSpeed", reinterpret_cast<const void*>(GUISettings_Internal_GetCursorFlashSpeed));
}
