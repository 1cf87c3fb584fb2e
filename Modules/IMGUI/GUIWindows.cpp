#include "Modules/IMGUI/GUIWindows.h"
#include "Modules/IMGUI/GUIState.h"
#include "Runtime/Memory/MemoryMacros.h"

// No script call makes a window yet, so no display has window state: every step finds none.
struct GUIWindowState
{
    int32_t focusedWindow = -1;
};

void DestroyGUIWindowState(GUIWindowState* windows)
{
    if (windows != nullptr)
        TOVAN_DELETE(windows, kMemIMGUI);
}

bool HasModalWindow(const GUIState&)
{
    return false;
}

void BeginWindows(GUIState&, bool, bool) {}

void EndWindows(GUIState&, bool) {}

void RepaintModalWindow(GUIState&) {}

void ReleaseWindowScriptReferences(GUIState&) {}

ControlIDList* GetFocusedWindowIDList(GUIState&)
{
    return nullptr;
}

int32_t GetRunningWindowID(const GUIState&)
{
    return -1;
}

void FocusWindow(GUIState& state, int32_t windowId)
{
    if (state.windowState != nullptr)
        state.windowState->focusedWindow = windowId;
}
