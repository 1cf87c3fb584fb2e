// Script calls of GUI: the state of the current display that every control reads, the named
// controls, tooltips and the native controls.
#include "Modules/IMGUI/Scripting/IMGUIBindings.h"
#include "Modules/IMGUI/GUIControls.h"
#include "Modules/IMGUI/GUIDrawingResources.h"
#include "Modules/IMGUI/GUIState.h"
#include "Modules/IMGUI/Scripting/GUIContentConversion.h"
#include "Runtime/Mono/Bindings/InternalCallRegistration.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/ShaderRuntime/Material.h"

namespace
{
// A fixed answer that reads no GUI state.
bool GUI_get_usePageScrollbars() { return true; }
// Does nothing, but keeps its entry in the table so that the managed call has a function to reach.
void GUI_InternalRepaintEditorWindow() {}

// Every accessor here fetches the GUI state anew, so a value is read from or written to whichever
// state is current at that moment. A reference kept across calls could belong to another display.
void GUI_INTERNAL_get_color(ColorRGBAf* value) { *value = GetGUIState().color; }
void GUI_INTERNAL_set_color(const ColorRGBAf* value) { GetGUIState().color = *value; }
void GUI_INTERNAL_get_backgroundColor(ColorRGBAf* value) { *value = GetGUIState().backgroundColor; }
void GUI_INTERNAL_set_backgroundColor(const ColorRGBAf* value) { GetGUIState().backgroundColor = *value; }
void GUI_INTERNAL_get_contentColor(ColorRGBAf* value) { *value = GetGUIState().contentColor; }
void GUI_INTERNAL_set_contentColor(const ColorRGBAf* value) { GetGUIState().contentColor = *value; }

// The flags are stored as numbers: any non-zero value reads as true, while the setters write only
// 1 or 0.
bool GUI_get_enabled() { return GetGUIState().enabled != 0; }
void GUI_set_enabled(bool value) { GetGUIState().enabled = value ? 1 : 0; }
bool GUI_get_changed() { return GetGUIState().changed != 0; }
void GUI_set_changed(bool value) { GetGUIState().changed = value ? 1 : 0; }
int32_t GUI_get_depth() { return GetGUIState().depth; }
void GUI_set_depth(int32_t value) { GetGUIState().depth = value; }

void GUI_INTERNAL_CALL_DoLabel(const Rectf* position, ScriptingObjectPtr content, GUIStyle* style)
{
    // The content is the shared temporary, so the control must be done with it before the next
    // conversion overwrites it. The style arrives as a native pointer and not as a managed object,
    // so no receiver is resolved here.
    DoLabel(*position, GetTempGUIContent(content), style);
}

bool GUI_INTERNAL_CALL_DoButton(const Rectf* position, ScriptingObjectPtr content, GUIStyle* style)
{
    return DoButton(*position, GetTempGUIContent(content), style);
}

bool GUI_INTERNAL_CALL_DoToggle(const Rectf* position, int32_t id, bool value, ScriptingObjectPtr content, GUIStyle* style)
{
    // The script keeps the toggle's state: it passes the present value in and takes the new one
    // from the result.
    return DoToggle(*position, id, value, GetTempGUIContent(content), style);
}

// A missing tooltip becomes a null string, which scripts can tell from an empty one.
ScriptingStringPtr TooltipString(const UTF16String* tooltip)
{
    return tooltip != nullptr ? tooltip->ToScriptingString() : nullptr;
}

ScriptingStringPtr GUI_Internal_GetMouseTooltip() { return TooltipString(GetGUIState().mouseTooltip); }
ScriptingStringPtr GUI_Internal_GetTooltip() { return TooltipString(GetGUIState().GetTooltip()); }

void GUI_Internal_SetTooltip(ScriptingStringPtr text)
{
    GUIState& state = GetGUIState();
    // Converted once for both setters, on the temporary allocator, and gone when the call returns.
    // Both tooltips are replaced, whereas GUIStyle's SetMouseTooltip replaces only the mouse one.
    const UTF16String tooltip(text, kMemTempAlloc);
    state.SetMouseTooltip(tooltip);
    state.SetKeyboardTooltip(tooltip);
}

// Both name calls use the same UTF-8 conversion, so equal script strings give equal bytes whether
// a control is being named or focused.
void GUI_FocusControl(ScriptingStringArg name) { GetGUIState().FocusControl(ScriptingStringArgToUtf8(name)); }
void GUI_SetNextControlName(ScriptingStringArg name) { GetGUIState().SetNextControlName(ScriptingStringArgToUtf8(name)); }

ScriptingStringPtr GUI_GetNameOfFocusedControl()
{
    return CreateScriptingStringFromEngineString(GetGUIState().GetNameOfFocusedControl());
}

// Only an existing material is asked for its wrapper; a missing one reaches the script as null.
ScriptingObjectPtr MaterialObject(Material* material)
{
    return material != nullptr ? GetScriptingWrapper(material) : nullptr;
}

// The blend material of the managed side is the texture clip material here; the names differ.
ScriptingObjectPtr GUI_get_blendMaterial() { return MaterialObject(GetGUITextureClipMaterial()); }
ScriptingObjectPtr GUI_get_blitMaterial() { return MaterialObject(GetGUIBlitMaterial()); }
ScriptingObjectPtr GUI_get_roundedRectMaterial() { return MaterialObject(GetGUIRoundedRectMaterial()); }
void GUI_InitializeGUIClipTexture() { InitializeGUIClipTexture(); }

// GUI_CALL(set_depth) gives "TovanEngine.GUI::set_depth" and GUI_set_depth, so a function must
// carry the managed method's name after the prefix. Signatures are lost in the cast and have to be
// kept in step by hand.
#define GUI_CALL(name) {"TovanEngine.GUI::" #name, reinterpret_cast<const void*>(GUI_##name)}
// Read up to the null pair, as no count is returned with the table. A function left out of it
// cannot be found by its managed name.
const InternalCallEntry kGUICalls[] = {
    GUI_CALL(get_usePageScrollbars),
    GUI_CALL(InternalRepaintEditorWindow),
    GUI_CALL(INTERNAL_get_color),
    GUI_CALL(INTERNAL_set_color),
    GUI_CALL(INTERNAL_get_backgroundColor),
    GUI_CALL(INTERNAL_set_backgroundColor),
    GUI_CALL(INTERNAL_get_contentColor),
    GUI_CALL(INTERNAL_set_contentColor),
    GUI_CALL(get_enabled),
    GUI_CALL(set_enabled),
    GUI_CALL(get_changed),
    GUI_CALL(set_changed),
    GUI_CALL(get_depth),
    GUI_CALL(set_depth),
    GUI_CALL(INTERNAL_CALL_DoLabel),
    GUI_CALL(INTERNAL_CALL_DoButton),
    GUI_CALL(INTERNAL_CALL_DoToggle),
    GUI_CALL(Internal_GetMouseTooltip),
    GUI_CALL(Internal_GetTooltip),
    GUI_CALL(Internal_SetTooltip),
    GUI_CALL(FocusControl),
    GUI_CALL(GetNameOfFocusedControl),
    GUI_CALL(SetNextControlName),
    GUI_CALL(get_blendMaterial),
    GUI_CALL(get_blitMaterial),
    GUI_CALL(get_roundedRectMaterial),
    GUI_CALL(InitializeGUIClipTexture),
    {nullptr, nullptr},
};
#undef GUI_CALL
}

const InternalCallEntry* GetGUIInternalCalls()
{
    return kGUICalls;
}
