#pragma once
// GUI windows: floating areas that scripts make from OnGUI with an id, a rect and a window
// function. A display's GUIWindowState remembers its windows between frames (made by the first
// DoWindow of the display), orders them by depth, gives input to the right window first, draws
// them back to front, lets the user drag them and holds at most one modal window. Each window's
// function runs through the managed CallWindowDelegate with the window's own control-id list and
// clip area. Every operation works on the current display's state and does nothing (or answers
// zeros) for a display without windows.
#include <cstdint>
#include "Runtime/Mono/ScriptingRuntimeTypes.h"

struct ControlIDList;
struct GUIContent;
struct GUIState;
struct GUIWindowState;
struct Rectf;

void DestroyGUIWindowState(GUIWindowState* windows);
bool HasModalWindow(const GUIState& state);
// The window steps around the behaviours' calls: resetClip gives the step a clip root of its
// own; noModal is true when no modal window is open.
void BeginWindows(GUIState& state, bool resetClip, bool noModal);
void EndWindows(GUIState& state, bool noModal);
// Draws the modal window over everything (repaint) and drops the script references.
void RepaintModalWindow(GUIState& state);
// Drops the windows' references to script objects at the end of a pass.
void ReleaseWindowScriptReferences(GUIState& state);
// The id list of the window holding keyboard focus; null when no window has it.
ControlIDList* GetFocusedWindowIDList(GUIState& state);
// The id of the window whose function is running; -1 outside windows.
int32_t GetRunningWindowID(const GUIState& state);

// Registers or refreshes a window and answers the rect to use this frame.
Rectf DoWindow(GUIState& state, int32_t id, int32_t owner, const Rectf& rect, ScriptingObjectPtr function, const GUIContent& content,
    ScriptingObjectPtr style, ScriptingObjectPtr skin, bool forceRect, bool isModal);
// Inside a window function: a press in dragRect (window space) drags the window.
void DragWindow(GUIState& state, const Rectf& dragRect);
// -1 unfocuses every window; while a modal window is open only it can take focus.
void FocusWindow(GUIState& state, int32_t windowId);
void BringWindowToFront(GUIState& state, int32_t windowId);
void BringWindowToBack(GUIState& state, int32_t windowId);
void MoveWindow(GUIState& state, int32_t windowId, const Rectf& rect);
Rectf GetWindowRect(const GUIState& state, int32_t windowId);
// The union of every window's rect; it always reaches at least 0 on the right and bottom.
Rectf GetWindowsBounds(const GUIState& state);
int32_t GetFocusedWindowID(const GUIState& state);
// The same of a display's window state kept between passes; -1 and 0 without one.
int32_t FocusedWindowIDOf(const GUIWindowState* windows);
int32_t WindowCountOf(const GUIWindowState* windows);
