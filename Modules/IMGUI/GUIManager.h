#pragma once
// The immediate-mode GUI's driver: the list of behaviours with an OnGUI method, the per-frame pass
// that feeds the queued input events to them, and the repaint pass that the frame renderer runs
// once per display after its cameras. One GUI pass handles one event on one display: behaviours
// without GUI layout first (in list order, until one uses the event), then a layout pass over the
// behaviours with GUI layout, sorted by their GUI depth, and the event or repaint pass over them
// with the windows at their place in that order.
// Threads: main thread only.
#include <cstdint>
#include "Modules/IMGUI/GUIState.h"
#include "Runtime/Input/InputEvent.h"
#include "Runtime/Mono/ScriptingRuntimeTypes.h"

#include "Runtime/Objects/BehaviourManager.h"

struct ControlIDList;
struct DisplayKeyboardState;
struct GUICallRecord;
struct GUILayoutCalls;
struct GUIWindowState;

class GUIManager
{
public:
    GUIManager();
    ~GUIManager();
    GUIManager(const GUIManager&) = delete;
    GUIManager& operator=(const GUIManager&) = delete;

    // Links a behaviour's GUI node at the end of the listener list (unlinking it first).
    void AddGUIListener(BehaviourListNode& node);
    // The player loop's GUI stage: every queued event but mouse moves, each through a GUI pass;
    // the events a GUI consumer used are removed from the queue.
    static void ProcessInputEvents();
    // The frame renderer's per-display repaint.
    static void RepaintDisplay(int32_t display);
    // One GUI pass; the event's type becomes 12 when a GUI consumer used it. An event of a display
    // outside 0..7 is dropped with an error.
    void DoGUIEvent(InputEvent& event, bool queued);

    float GetLastInputTime(int32_t display) const;
    void SetDidGUIWindowsEatLastEvent(int32_t display, bool ate);
    bool GetDidGUIWindowsEatLastEvent(int32_t display) const;
    int32_t GetKeyboardControl(int32_t display) const;
    // The display's windows as kept between passes (null before its first window).
    const GUIWindowState* GetWindowState(int32_t display) const;
    bool GetLastMouseUsed() const { return m_LastMouseUsed; }

private:
    void ProcessQueue();
    void LoadKeyboardState(GUIState& state, int32_t display);
    void SaveKeyboardState(GUIState& state, int32_t display);
    void EndPass(GUIState& state, int32_t display);
    bool CallBehavioursWithoutLayout(GUIState& state, int32_t display, int32_t listenerCount, GUILayoutCalls& layoutCalls);
    void RunLayoutPass(GUIState& state, int32_t display, uint64_t incomingType, bool modal, const GUILayoutCalls& layoutCalls);
    bool RunEventPass(GUIState& state, int32_t display, bool modal);
    void RunRepaintPass(GUIState& state, int32_t display, bool modal);
    void CycleFocus(GUIState& state, int32_t tabDirection);
    void ClearCallList();
    void AppendCallRecord(GUICallRecord* record);
    void SortCallList();

    BehaviourListLink m_Listeners;
    bool m_LastMouseUsed = false;
    bool m_WindowsAteEvent[kGUIDisplayCount] = {};
    // Behaviours using GUI layout, by ascending depth; rebuilt by each layout pass.
    BehaviourListLink m_CallList;
    float m_LastInputTime[kGUIDisplayCount] = {};
    InputEvent m_LastEvent[kGUIDisplayCount];
    DisplayKeyboardState* m_KeyboardStates;
};

void InitializeGUIManager();
void ShutdownGUIManager();
// Null before initialisation and after shutdown.
GUIManager* GetGUIManagerPtr();
GUIManager& GetGUIManager();

// Runs one behaviour's OnGUI with the begin/end protocol; answers whether the event ended as used.
// A managed exception never escapes: one the GUI accepts is not logged, any other is logged
// against the behaviour.
bool DoBehaviourGUI(int32_t display, ControlIDList* idList, int32_t useGUILayout, int32_t skin, ScriptingMethodPtr method,
    int32_t instanceID);
