#include "Modules/IMGUI/GUIState.h"
#include "Modules/IMGUI/ControlIDs.h"
#include "Modules/IMGUI/GUIWindows.h"
#include "Modules/IMGUI/IMGUIScriptCache.h"
#include "Modules/IMGUI/NativeEvents.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Input/InputEvent.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Mono/ControlIDList.h"

namespace
{
GUIState* s_States[kGUIDisplayCount] = {};
GUIGlobalState* s_GlobalState = nullptr;
bool s_HandlersRegistered = false;

struct DisplayStack
{
    int32_t displays[kGUIDisplayStackDepth];
    int32_t top = -1;
};
DisplayStack s_DisplayStack;

template<class T>
void DeleteOwned(T*& pointer)
{
    if (pointer != nullptr)
        TOVAN_DELETE(pointer, kMemIMGUI);
    pointer = nullptr;
}

void ReplaceTooltip(UTF16String*& slot, const UTF16String& text)
{
    DeleteOwned(slot);
    slot = TOVAN_NEW(UTF16String, kMemIMGUI)(text, kMemIMGUI);
}
}

GUIState::GUIState(int32_t displayIndex)
    : display(displayIndex), global(&GetGUIGlobalState()), event(NewNativeEvent(displayIndex))
{
}

GUIState::~GUIState()
{
    if (eventOwned)
        DeleteNativeEvent(event);
    ClearPerCallStrings();
    DestroyNamedControlMap(namedControls);
    DestroyGUIWindowState(windowState);
}

void GUIState::ClearPerCallStrings()
{
    DeleteOwned(nextControlName);
    DeleteOwned(mouseTooltip);
    DeleteOwned(keyboardTooltip);
}

void GUIState::SetEvent(const InputEvent& source)
{
    CallMakeMasterEventCurrent(source.displayIndex);
    *event = source;
}

void GUIState::SetNativeEvent(InputEvent* source)
{
    if (source == event || source == nullptr)
        return;
    if (eventOwned)
        DeleteNativeEvent(event);
    event = source;
    eventOwned = false;
}

void GUIState::RestoreOwnEvent()
{
    event = NewNativeEvent(display);
    eventOwned = true;
}

void GUIState::BeginOnGUI(ControlIDList* idList)
{
    currentIDList = idList;
    color = backgroundColor = contentColor = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    enabled = 1;
    changed = 0;
    depth = 1;
    if (idList != nullptr)
        ResetControlIDList(*idList);
    ++guiDepthCounter;
}

void GUIState::EndOnGUI()
{
    ClearPerCallStrings();
    currentIDList = nullptr;
    --guiDepthCounter;
}

void GUIState::SetNextControlName(const core::string& name)
{
    DeleteOwned(nextControlName);
    nextControlName = TOVAN_NEW(core::string, kMemIMGUI)(name);
}

void GUIState::SetMouseTooltip(const UTF16String& text)
{
    ReplaceTooltip(mouseTooltip, text);
}

void GUIState::SetKeyboardTooltip(const UTF16String& text)
{
    ReplaceTooltip(keyboardTooltip, text);
}

bool IsValidGUIDisplay(int32_t display)
{
    return display >= 0 && display < kGUIDisplayCount;
}

void CreateGUIState(int32_t display)
{
    if (!IsValidGUIDisplay(display) || s_States[display] != nullptr)
        return;
    s_States[display] = TOVAN_NEW(GUIState, kMemIMGUI)(display);
    if (!s_HandlersRegistered)
    {
        GlobalCallbacks& callbacks = GetGlobalCallbacks();
        (void)callbacks.unraised21.Register(SuspendGUICalls);
        (void)callbacks.unraised26.Register(ResumeGUICalls);
        s_HandlersRegistered = true;
    }
}

void DestroyGUIState(int32_t display)
{
    if (!IsValidGUIDisplay(display))
        return;
    DeleteOwned(s_States[display]);
}

GUIState* GetGUIStateForDisplay(int32_t display)
{
    return IsValidGUIDisplay(display) ? s_States[display] : nullptr;
}

int32_t GetCurrentGUIDisplay()
{
    return s_DisplayStack.top < 0 ? 0 : s_DisplayStack.displays[s_DisplayStack.top];
}

int32_t GetGUIDisplayStackDepth()
{
    return s_DisplayStack.top + 1;
}

GUIState& GetGUIState()
{
    const int32_t display = GetCurrentGUIDisplay();
    if (s_States[display] == nullptr)
        CreateGUIState(display);
    return *s_States[display];
}

bool PushGUIDisplay(int32_t display)
{
    if (!IsValidGUIDisplay(display))
    {
        ErrorStringFormat("GUI event for display %d ignored: displays are numbered 0 to %d", int(display), int(kGUIDisplayCount - 1));
        return false;
    }
    if (s_DisplayStack.top + 1 >= kGUIDisplayStackDepth)
    {
        ErrorStringFormat("GUI passes nested more than %d deep: the inner pass is skipped", int(kGUIDisplayStackDepth));
        return false;
    }
    s_DisplayStack.displays[++s_DisplayStack.top] = display;
    return true;
}

void PopGUIDisplay()
{
    if (s_DisplayStack.top >= 0)
        --s_DisplayStack.top;
}

GUIGlobalState& GetGUIGlobalState()
{
    if (s_GlobalState == nullptr)
        s_GlobalState = TOVAN_NEW(GUIGlobalState, kMemIMGUI)();
    return *s_GlobalState;
}

void ShutdownGUIGlobalState()
{
    DeleteOwned(s_GlobalState);
    if (s_HandlersRegistered)
    {
        GlobalCallbacks& callbacks = GetGlobalCallbacks();
        callbacks.unraised21.Unregister(SuspendGUICalls);
        callbacks.unraised26.Unregister(ResumeGUICalls);
        s_HandlersRegistered = false;
    }
}

void SuspendGUICalls()
{
    GetGUIGlobalState().suspended = true;
}

void ResumeGUICalls()
{
    GetGUIGlobalState().suspended = false;
}
