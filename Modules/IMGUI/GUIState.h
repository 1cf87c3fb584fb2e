#pragma once
// The state that every immediate-mode GUI operation reads and writes: one GUIState per display
// (eight), found through a stack of display indices that a GUI pass pushes and pops, and one
// GUIGlobalState shared by all displays (the id counter, the hot control, the suspended flag).
// Threads: main thread only; the display stack, the eight slots and the global state are plain
// globals.
#include <cstdint>
#include "Modules/IMGUI/GUIClipState.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/Encoding/UTF16String.h"
#include "Runtime/Math/ColorRGBAf.h"
#include "Runtime/Math/Rectf.h"

struct ControlIDList;
struct InputEvent;
struct GUIWindowState;
struct NamedControlMap;

const int32_t kGUIDisplayCount = 8;
// Deeper nesting of GUI passes than this is refused: a pass pushes one entry and pops it.
const int32_t kGUIDisplayStackDepth = 128;

struct GUIGlobalState
{
    // The counter of control ids and permanent ids; 0 means no control.
    int32_t nextId = 1;
    // The control that holds the mouse capture, shared by every display.
    int32_t hotControl = 0;
    bool hoverAllowed = true;
    // While set no OnGUI is called.
    bool suspended = false;
};

// The native form of a managed GUIContent.
struct GUIContent
{
    UTF16String text;
    UTF16String tooltip;
    // Instance id of the texture; 0 for none.
    int32_t image = 0;
};

struct GUIState
{
    explicit GUIState(int32_t display);
    ~GUIState();
    GUIState(const GUIState&) = delete;
    GUIState& operator=(const GUIState&) = delete;

    // Makes the managed master event of the event's display current, then copies the event into
    // this state's current event; later steps of the pass work on that copy.
    void SetEvent(const InputEvent& source);
    // Uses another event record, not owned (an owned current event is freed first).
    void SetNativeEvent(InputEvent* source);
    // Points the state back at an event of its own; the pointer it held is not touched.
    void RestoreOwnEvent();
    // Around one OnGUI call (or a window function or container).
    void BeginOnGUI(ControlIDList* idList);
    void EndOnGUI();

    void SetNextControlName(const core::string& name);
    void SetMouseTooltip(const UTF16String& text);
    void SetKeyboardTooltip(const UTF16String& text);
    // The mouse tooltip when set, else the keyboard tooltip; null when neither.
    const UTF16String* GetTooltip() const { return mouseTooltip != nullptr ? mouseTooltip : keyboardTooltip; }

    // Control ids, event filtering and named controls (ControlIDs.cpp).
    int32_t GetControlID(int32_t hint, int32_t focusType, const Rectf* rect = nullptr);
    int32_t GetPermanentControlID();
    uint64_t GetTypeForControl(const InputEvent& e, int32_t id) const;
    uint64_t GetEventType(const InputEvent& e) const;
    void FocusControl(const core::string& name);
    core::string GetNameOfFocusedControl() const;

    int32_t display;
    int32_t keyboardControl = 0;
    NamedControlMap* namedControls = nullptr;
    GUIWindowState* windowState = nullptr;
    ColorRGBAf color{1.0f, 1.0f, 1.0f, 1.0f};
    ColorRGBAf backgroundColor{1.0f, 1.0f, 1.0f, 1.0f};
    ColorRGBAf contentColor{1.0f, 1.0f, 1.0f, 1.0f};
    int32_t enabled = 1;
    int32_t changed = 0;
    // The depth of the running OnGUI: 1 at the start of every call; scripts change it.
    int32_t depth = 0;
    int32_t keyboardFocusShown = 1;
    core::string* nextControlName = nullptr;
    UTF16String* mouseTooltip = nullptr;
    UTF16String* keyboardTooltip = nullptr;
    ControlIDList* currentIDList = nullptr;
    GUIClipState clipState;
    int32_t mouseUsed = 0;
    GUIGlobalState* global;
    InputEvent* event;
    bool eventOwned = true;
    // Nested OnGUI calls running on this display.
    int32_t guiDepthCounter = 0;
    float pixelsPerPoint = 1.0f;

private:
    void ClearPerCallStrings();
};

// The first creation also registers the suspend and resume handlers.
void CreateGUIState(int32_t display);
void DestroyGUIState(int32_t display);
// Null outside 0..7 or before creation.
GUIState* GetGUIStateForDisplay(int32_t display);
bool IsValidGUIDisplay(int32_t display);

// The display on top of the display stack, 0 when it is empty.
int32_t GetCurrentGUIDisplay();
int32_t GetGUIDisplayStackDepth();
// The state of the current display; every internal call finds its state this way.
GUIState& GetGUIState();
// False (logged) when the stack is full or the display is outside 0..7: the pass is skipped.
[[nodiscard]] bool PushGUIDisplay(int32_t display);
void PopGUIDisplay();

// The native event of a managed Event that was finalized. On the main thread it is freed at once:
// a state still pointing at it gets an event of its own first, and an event a state owns stays
// with it. From another thread (the runtime's finalizer) it is handed to the main thread, which
// may be using it through a state, and freed at its next GUI event or at the GUI's shut-down;
// while no state exists nothing can point at it and it is freed at once.
void ReleaseFinalizedEvent(InputEvent* event);
// Main thread: frees the events other threads handed over.
void ReleaseHandedOverEvents();
// Main thread, at the GUI's shut-down before its states go: frees what was handed over; later
// finalized events are freed by their own thread.
void StopHandingOverEvents();

GUIGlobalState& GetGUIGlobalState();
// Frees the shared record and removes the suspend and resume handlers.
void ShutdownGUIGlobalState();
void SuspendGUICalls();
void ResumeGUICalls();

