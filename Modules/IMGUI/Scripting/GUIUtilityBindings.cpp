// Script calls of GUIUtility: control ids, the hot and keyboard controls, the flags of the current
// GUI state, skins and containers.
#include "Modules/IMGUI/Scripting/IMGUIBindings.h"
#include "Modules/IMGUI/BuiltinSkins.h"
#include "Modules/IMGUI/ControlIDs.h"
#include "Modules/IMGUI/GUIManager.h"
#include "Modules/IMGUI/GUIWindows.h"
#include "Modules/IMGUI/IMGUIScriptCache.h"
#include "Platform/LinuxWindow/Clipboard.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Mono/Bindings/BindingReceivers.h"
#include "Runtime/Mono/Bindings/InternalCallRegistration.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Objects/IdMap.h"

namespace
{
// These natives look up the current GUI state again on each call and keep nothing between calls.
// Keyboard focus and the changed and mouse flags are fields of that state, while the hot control
// sits in the global state and the text field flag in the input manager. A container call opens an
// OnGUI call on the state with a behaviour's id list, and control ids asked for until it ends are
// matched against that list. The table at the end binds each function to its managed name, and
// RegisterIMGUIInternalCalls hands it to the runtime with the tables of the other GUI classes.
float GUIUtility_Internal_GetPixelsPerPoint() { return GetGUIState().pixelsPerPoint; }
int32_t GUIUtility_Internal_GetGUIDepth() { return GetGUIState().guiDepthCounter; }

// Inside an OnGUI call an id is matched by hint and by order among equal hints, so a script has to
// ask for the same controls on each event to get the same ids. A used event gives -1.
int32_t GUIUtility_GetControlID(int32_t hint, int32_t focusType) { return GetGUIState().GetControlID(hint, focusType); }

int32_t GUIUtility_INTERNAL_CALL_Internal_GetNextControlID2(int32_t hint, int32_t focusType, const Rectf* rect)
{
    return GetGUIState().GetControlID(hint, focusType, rect);
}

int32_t GUIUtility_GetPermanentControlID() { return GetGUIState().GetPermanentControlID(); }
// Read from the global state, unlike the keyboard control, which is a field of the current GUI
// state.
int32_t GUIUtility_Internal_GetHotControl() { return GetGUIGlobalState().hotControl; }

// The capture calls run even when the value does not change.
void GUIUtility_Internal_SetHotControl(int32_t id)
{
    // Any id other than 0 takes the capture, -1 included; only 0 gives it up.
    if (id != 0)
        CallTakeCapture();
    else
        CallRemoveCapture();
    // Stored after the capture calls, so whatever they run still reads the previous hot control.
    GetGUIGlobalState().hotControl = id;
}

int32_t GUIUtility_Internal_GetKeyboardControl() { return GetGUIState().keyboardControl; }
void GUIUtility_Internal_SetKeyboardControl(int32_t id) { GetGUIState().keyboardControl = id; }
bool GUIUtility_GetChanged() { return GetGUIState().changed != 0; }
// The flag is kept as a number: the setter stores 1 or 0, and the getter takes any non-zero value
// as true.
void GUIUtility_SetChanged(bool changed) { GetGUIState().changed = changed ? 1 : 0; }
bool GUIUtility_get_mouseUsed() { return GetGUIState().mouseUsed != 0; }
void GUIUtility_set_mouseUsed(bool used) { GetGUIState().mouseUsed = used ? 1 : 0; }
bool GUIUtility_get_hasModalWindow() { return HasModalWindow(GetGUIState()); }

void GUIUtility_SetDidGUIWindowsEatLastEvent(bool ate)
{
    // The flag is stored per display, under the one current at this call. Without a manager it is
    // dropped.
    if (GUIManager* manager = GetGUIManagerPtr())
        manager->SetDidGUIWindowsEatLastEvent(GetCurrentGUIDisplay(), ate);
}

bool GUIUtility_get_textFieldInput()
{
    InputManager* input = GetInputManager();
    // Without an input manager the answer is false, and the setter drops its value in that case.
    return input != nullptr && input->GetTextFieldInput();
}

void GUIUtility_set_textFieldInput(bool value)
{
    if (InputManager* input = GetInputManager())
        input->SetTextFieldInput(value);
}

ScriptingObjectPtr SkinWrapper(Object* skin)
{
    // No skin becomes a null managed reference; a wrapper is asked for only when there is a native
    // object.
    return skin != nullptr ? GetScriptingWrapper(skin) : nullptr;
}

// The argument is ignored, so every value gives the same default skin, while the builtin call
// below passes its number on.
ScriptingObjectPtr GUIUtility_Internal_GetDefaultSkin(int32_t) { return SkinWrapper(GetDefaultSkin()); }
ScriptingObjectPtr GUIUtility_Internal_GetBuiltinSkin(int32_t skin) { return SkinWrapper(GetBuiltinSkin(skin)); }

// A container runs with its behaviour's id list, when the behaviour is loaded.
void GUIUtility_Internal_BeginContainer(int32_t instanceID)
{
    Object* object = FindObjectInIdMap(instanceID);
    // The type test has to come before the static_cast, which checks nothing itself. The two
    // GetGUIState calls differ: the free function gives the current GUI state, the behaviour's own
    // gives its id list.
    if (object != nullptr && object->Is<MonoBehaviour>())
        GetGUIState().BeginOnGUI(static_cast<MonoBehaviour*>(object)->GetGUIState());
}

void GUIUtility_Internal_EndContainer() { GetGUIState().EndOnGUI(); }

bool GUIUtility_CheckForTabEvent(ScriptingObjectPtr evt)
{
    PendingScriptingException pending;
    InputEvent* event = static_cast<InputEvent*>(ResolveHandleReceiver(evt, pending));
    // Has to come before the dereference below: an event that did not resolve raises here.
    RaisePending(pending);
    // Tests the event the script passed in, not the state's own. A Tab key press is turned into a
    // used event and moves the keyboard focus; other events are left as they are and give false.
    return CheckForTabEvent(GetGUIState(), *event);
}

// Without a window system the clipboard reads as empty and ignores writes.
ScriptingStringPtr GUIUtility_get_systemCopyBuffer() { return CreateScriptingStringFromEngineString(GetClipboardText()); }
void GUIUtility_set_systemCopyBuffer(ScriptingStringArg text) { SetClipboardText(ScriptingStringArgToUtf8(text)); }

void GUIUtility_UpdateUndoName() {}
void GUIUtility_Internal_ExitGUI() {}

// One name makes both halves of an entry: GetChanged gives "TovanEngine.GUIUtility::GetChanged"
// and GUIUtility_GetChanged. The cast drops the signature, so the compiler cannot notice when a
// native's parameters differ from the managed declaration.
#define GUIUTILITY_CALL(name) {"TovanEngine.GUIUtility::" #name, reinterpret_cast<const void*>(GUIUtility_##name)}
const InternalCallEntry kGUIUtilityCalls[] = {
    GUIUTILITY_CALL(Internal_GetPixelsPerPoint),
    GUIUTILITY_CALL(Internal_GetGUIDepth),
    GUIUTILITY_CALL(GetControlID),
    GUIUTILITY_CALL(INTERNAL_CALL_Internal_GetNextControlID2),
    GUIUTILITY_CALL(GetPermanentControlID),
    GUIUTILITY_CALL(Internal_GetHotControl),
    GUIUTILITY_CALL(Internal_SetHotControl),
    GUIUTILITY_CALL(Internal_GetKeyboardControl),
    GUIUTILITY_CALL(Internal_SetKeyboardControl),
    GUIUTILITY_CALL(GetChanged),
    GUIUTILITY_CALL(SetChanged),
    GUIUTILITY_CALL(get_mouseUsed),
    GUIUTILITY_CALL(set_mouseUsed),
    GUIUTILITY_CALL(get_hasModalWindow),
    GUIUTILITY_CALL(SetDidGUIWindowsEatLastEvent),
    GUIUTILITY_CALL(get_textFieldInput),
    GUIUTILITY_CALL(set_textFieldInput),
    GUIUTILITY_CALL(get_systemCopyBuffer),
    GUIUTILITY_CALL(set_systemCopyBuffer),
    GUIUTILITY_CALL(Internal_GetDefaultSkin),
    GUIUTILITY_CALL(Internal_GetBuiltinSkin),
    GUIUTILITY_CALL(Internal_BeginContainer),
    GUIUTILITY_CALL(Internal_EndContainer),
    GUIUTILITY_CALL(CheckForTabEvent),
    GUIUTILITY_CALL(UpdateUndoName),
    GUIUTILITY_CALL(Internal_ExitGUI),
    {nullptr, nullptr},
};
#undef GUIUTILITY_CALL
}

// The table has static storage, so the returned pointer stays valid for the life of the program.
const InternalCallEntry* GetGUIUtilityInternalCalls()
{
    return kGUIUtilityCalls;
}

void RegisterIMGUIInternalCalls()
{
    RegisterInternalCallBlock(GetEventInternalCalls());
    RegisterInternalCallBlock(GetGUIInternalCalls());
    RegisterInternalCallBlock(GetGUIWindowInternalCalls());
    RegisterInternalCallBlock(GetGUILayoutUtilityInternalCalls());
    // This class has a single call and no table, so it registers itself instead of returning a
    // block.
    RegisterGUISettingsInternalCall();
    RegisterInternalCallBlock(GetGUIStyleInternalCalls());
    RegisterInternalCallBlock(GetGUIStyleStateInternalCalls());
    ReleaseScriptGUIStylesAtShutdown();
    RegisterInternalCallBlock(GetGUIUtilityInternalCalls());
    RegisterInternalCallBlock(GetGUIClipInternalCalls());
    RegisterInternalCallBlock(GetStylePainterInternalCalls());
}
