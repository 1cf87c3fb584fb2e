#pragma once
// The GUI pass's window steps. A display's GUIWindowState holds its windows, their focus and the
// modal window; it exists only once a window has been made on that display, and each step below
// does nothing for a display without one.
#include <cstdint>

struct ControlIDList;
struct GUIState;
struct GUIWindowState;

void DestroyGUIWindowState(GUIWindowState* windows);
bool HasModalWindow(const GUIState& state);
// The window steps around the behaviours' calls: resetClip empties the clip stack around the
// step; ignoreModal is true when no modal window is open.
void BeginWindows(GUIState& state, bool resetClip, bool ignoreModal);
void EndWindows(GUIState& state, bool ignoreModal);
// Draws the modal window over everything (repaint only).
void RepaintModalWindow(GUIState& state);
// Drops the windows' references to script objects at the end of a pass.
void ReleaseWindowScriptReferences(GUIState& state);
// The id list of the window holding keyboard focus; null when no window has it.
ControlIDList* GetFocusedWindowIDList(GUIState& state);
// The id of the window whose function is running; -1 outside windows.
int32_t GetRunningWindowID(const GUIState& state);
// -1 unfocuses every window.
void FocusWindow(GUIState& state, int32_t windowId);
