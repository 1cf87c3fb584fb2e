/*
 * Feeds queued input events and per-display repaints to the listening behaviours. For each event
 * the display's saved focus and windows move into its GUIState, behaviours without GUI layout are
 * called at once, and the others run a layout pass that records them in a call list sorted by
 * depth. Input then walks that list from the lowest depth up until something uses the event, while
 * repaint walks it the other way, so that what is drawn last is asked first. Afterwards the state
 * moves back, and used events are erased from the queue once all have been handled.
 */
#include "Modules/IMGUI/GUIManager.h"
#include "Modules/IMGUI/ControlIDs.h"
#include "Modules/IMGUI/GUIWindows.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Input/InputEventQueue.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Memory/FixedBlockPool.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Mono/ControlIDList.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Objects/BehaviourListLinks.h"
#include "Runtime/Objects/IdMap.h"
#include "Runtime/Settings/ScreenManager.h"
#include "Runtime/Settings/TimeManager.h"

// What one display keeps between events. During an event the window state and the named controls
// are moved into the GUIState and the pointers here are null, so each object has one owner at a
// time.
struct DisplayKeyboardState
{
    int32_t keyboardControl = 0;
    int32_t keyboardFocusShown = 1;
    GUIWindowState* windows = nullptr;
    NamedControlMap* namedControls = nullptr;
    int32_t reserved = -1;
};

typedef int32_t (*GUICaller)(MonoBehaviour& behaviour, int32_t useGUILayout, int32_t skin, int32_t display);
typedef ControlIDList* (*IDListGetter)(MonoBehaviour& behaviour);

// A behaviour using GUI layout, in the call list; a block of the call-record pool.
struct GUICallRecord : BehaviourListLink
{
    // The sort key: the state's depth as it stood right after the behaviour's layout call.
    int32_t depth;
    MonoBehaviour* behaviour;
    int32_t instanceID;
    GUICaller doGUI;
    IDListGetter getIDList;
};

struct GUILayoutCall
{
    MonoBehaviour* behaviour;
    int32_t instanceID;
    GUICaller doGUI;
    IDListGetter getIDList;
};

struct GUILayoutCalls
{
    dynamic_array<GUILayoutCall> calls{kMemTempAlloc};
};

namespace
{
const int32_t kCallRecordBlockSize = 56;
const int32_t kCallRecordChunkSize = 0x8000;
static_assert(sizeof(GUICallRecord) <= size_t(kCallRecordBlockSize), "a call record fits its pool block");

GUIManager* s_GUIManager = nullptr;

// Process-wide and never destroyed, so that the per-event rebuild of the call list never touches
// the general heap.
FixedBlockPool& GetCallRecordPool()
{
    static FixedBlockPool* s_Pool = [] {
        FixedBlockPool* pool = TOVAN_NEW(FixedBlockPool, kMemIMGUI)(kMemIMGUI, kCallRecordBlockSize, kCallRecordChunkSize, 16);
        RegisterFixedBlockPool(pool);
        return pool;
    }();
    return *s_Pool;
}

int32_t CallDoGUI(MonoBehaviour& behaviour, int32_t useGUILayout, int32_t skin, int32_t display)
{
    return behaviour.DoGUI(useGUILayout, skin, display);
}

ControlIDList* GetBehaviourIDList(MonoBehaviour& behaviour)
{
    return behaviour.GetGUIState();
}

// A behaviour destroyed since its call was recorded is skipped: its pointer is not touched.
bool IsCallAlive(int32_t instanceID)
{
    // An id of 0 skips the lookup and counts as alive.
    return instanceID == 0 || FindObjectInIdMap(instanceID) != nullptr;
}

bool IsInputType(uint64_t type)
{
    return type == kMouseDown || type == kMouseUp || type == kKeyDown;
}

float RealtimeSinceStartup()
{
    TimeManager* time = GetTimeManagerPtr();
    return time != nullptr ? float(time->GetRealtimeSinceStartup()) : 0.0f;
}

bool IsCursorLocked()
{
    ScreenManager* screen = GetScreenManagerPtr();
    return screen != nullptr && screen->GetLockCursor() == kCursorLocked;
}

GUICallRecord* AsRecord(BehaviourListLink* link)
{
    return static_cast<GUICallRecord*>(link);
}

int32_t CallRecord(GUICallRecord& record, int32_t display)
{
    // A dead behaviour answers 0, the same as an unused event, so the walks simply go on to the
    // next record.
    if (record.behaviour == nullptr || !IsCallAlive(record.instanceID))
        return 0;
    return record.doGUI(*record.behaviour, 1, 0, display);
}

// Stable merge of two sorted, null-terminated singly linked runs (through `next`).
BehaviourListLink* MergeRuns(BehaviourListLink* a, BehaviourListLink* b)
{
    BehaviourListLink start;
    BehaviourListLink* tail = &start;
    while (a != nullptr && b != nullptr)
    {
        // The second run wins only with a strictly smaller depth, so records of equal depth keep
        // their order. The reference names whichever of a and b was chosen, so advancing it below
        // moves that run on.
        BehaviourListLink*& smaller = AsRecord(b)->depth < AsRecord(a)->depth ? b : a;
        tail->next = smaller;
        tail = smaller;
        smaller = smaller->next;
    }
    tail->next = a != nullptr ? a : b;
    return start.next;
}
}

GUIManager::GUIManager() : m_KeyboardStates(nullptr)
{
    MakeEmptyBehaviourList(m_Listeners);
    MakeEmptyBehaviourList(m_CallList);
    m_KeyboardStates = static_cast<DisplayKeyboardState*>(TOVAN_MALLOC_ALIGNED(kMemIMGUI, sizeof(DisplayKeyboardState) * kGUIDisplayCount, 16));
    for (int32_t display = 0; display < kGUIDisplayCount; ++display)
    {
        new (&m_KeyboardStates[display]) DisplayKeyboardState();
        // Gives a repaint that comes before any input an initialised event to copy.
        m_LastEvent[display].Init(0);
        m_LastEvent[display].type = 0;
    }
}

GUIManager::~GUIManager()
{
    for (int32_t display = 0; display < kGUIDisplayCount; ++display)
    {
        DestroyGUIWindowState(m_KeyboardStates[display].windows);
        DestroyNamedControlMap(m_KeyboardStates[display].namedControls);
        m_KeyboardStates[display].~DisplayKeyboardState();
    }
    TOVAN_FREE(kMemIMGUI, m_KeyboardStates);
    // The records' blocks belong to the process-wide pool, which outlives the manager, so they are
    // handed back here.
    ClearCallList();
    // Behaviours outliving the manager must not point at its list head.
    while (m_Listeners.next != &m_Listeners)
        UnlinkBehaviourListLink(*m_Listeners.next);
}

void GUIManager::AddGUIListener(BehaviourListNode& node)
{
    if (&node == static_cast<BehaviourListLink*>(&m_Listeners))
        return;
    // Unlinking first means that adding a node that is already listed moves it to the end instead
    // of linking it twice.
    UnlinkBehaviourListLink(node);
    PushBackBehaviourListLink(m_Listeners, node);
}

void GUIManager::ProcessInputEvents()
{
    if (s_GUIManager != nullptr)
        s_GUIManager->ProcessQueue();
}

void GUIManager::ProcessQueue()
{
    InputEventQueue* queue = GetInputEventQueue();
    if (queue == nullptr)
        return;
    // Copied before any event is handled, because handled ones may leave the queue. RepaintDisplay
    // builds its event from this copy, and skipped mouse moves still count here. A display with
    // nothing queued keeps its older copy.
    for (int32_t display = 0; display < kGUIDisplayCount; ++display)
        if (InputEvent* last = queue->FindLastEventForDisplay(display))
            m_LastEvent[display] = *last;

    // Events are remembered by number: an OnGUI may pop the queue's front meanwhile, which moves
    // every position, and the next event is the first one numbered after the last handled.
    dynamic_array<uint64_t> used(kMemTempAlloc);
    uint64_t nextSequence = 0;
    for (;;)
    {
        const int32_t index = queue->FindFirstAtOrAfter(nextSequence);
        // The unsigned comparison ends the loop for a negative index as well as for one past the
        // end.
        if (uint64_t(index) >= queue->GetEventCount())
            break;
        const uint64_t sequence = queue->GetEventSequence(index);
        nextSequence = sequence + 1;
        InputEvent event = queue->GetEvent(index);
        if (event.type == kMouseMove)
            continue;
        // Stamped before the GUI sees the event, so the time counts whether or not anything uses
        // it.
        if (IsInputType(event.type) && IsValidGUIDisplay(event.displayIndex))
            m_LastInputTime[event.displayIndex] = RealtimeSinceStartup();
        DoGUIEvent(event, true);
        if (event.type == kUsed)
            used.push_back(sequence);
    }
    // Erasing waits until the loop is over. The result is ignored because an OnGUI may have popped
    // the event already.
    for (size_t i = used.size(); i > 0; --i)
        (void)queue->EraseEventBySequence(used[i - 1]);
}

void GUIManager::RepaintDisplay(int32_t display)
{
    // Comes before the checks, so the flag is dropped even when nothing gets repainted.
    if (InputManager* input = GetInputManager())
        input->SetTextFieldInput(false);
    if (s_GUIManager == nullptr)
        return;
    if (!IsValidGUIDisplay(display))
    {
        ErrorStringFormat("GUI repaint for display %d ignored: displays are numbered 0 to %d", int(display), int(kGUIDisplayCount - 1));
        return;
    }
    // Only the type and the display are replaced; the mouse position and modifiers stay those of
    // the last remembered event.
    InputEvent repaint = s_GUIManager->m_LastEvent[display];
    repaint.type = kRepaint;
    repaint.displayIndex = display;
    s_GUIManager->DoGUIEvent(repaint, false);
}

// Moves the saved objects into the state rather than copying them: the state's own object is
// destroyed first, and the saved pointer is cleared so that it is not freed twice. If nothing is
// saved, the state keeps what it has.
void GUIManager::LoadKeyboardState(GUIState& state, int32_t display)
{
    DisplayKeyboardState& saved = m_KeyboardStates[display];
    state.keyboardControl = saved.keyboardControl;
    state.keyboardFocusShown = saved.keyboardFocusShown;
    if (saved.windows != nullptr)
    {
        DestroyGUIWindowState(state.windowState);
        state.windowState = saved.windows;
        saved.windows = nullptr;
    }
    if (saved.namedControls != nullptr)
    {
        DestroyNamedControlMap(state.namedControls);
        state.namedControls = saved.namedControls;
        saved.namedControls = nullptr;
    }
}

// The reverse move. A null pointer in the state leaves the saved object alone.
void GUIManager::SaveKeyboardState(GUIState& state, int32_t display)
{
    DisplayKeyboardState& saved = m_KeyboardStates[display];
    saved.keyboardControl = state.keyboardControl;
    saved.keyboardFocusShown = state.keyboardFocusShown;
    if (state.windowState != nullptr)
    {
        DestroyGUIWindowState(saved.windows);
        saved.windows = state.windowState;
        state.windowState = nullptr;
    }
    if (state.namedControls != nullptr)
    {
        DestroyNamedControlMap(saved.namedControls);
        saved.namedControls = state.namedControls;
        state.namedControls = nullptr;
    }
}

void GUIManager::EndPass(GUIState& state, int32_t display)
{
    SaveKeyboardState(state, display);
    ReleaseWindowScriptReferences(state);
}

// Takes one event through the direct calls, the layout pass and then either the event pass or the
// repaint pass. Once PushGUIDisplay has succeeded, each way out has to run EndPass and then
// PopGUIDisplay; otherwise the display's windows and named controls would stay behind in the
// GUIState. The final event type is written back into the caller's event.
void GUIManager::DoGUIEvent(InputEvent& event, bool queued)
{
    ReleaseHandedOverEvents();
    const int32_t display = event.displayIndex;
    if (!PushGUIDisplay(display))
        return;
    GUIState& state = GetGUIState();
    state.SetEvent(event);
    LoadKeyboardState(state, display);
    state.pixelsPerPoint = 1.0f;
    state.clipState.SetPixelsPerPoint(1.0f);
    InputEvent& current = *state.event;

    if (IsBehaviourListEmpty(m_Listeners))
    {
        EndPass(state, display);
        m_LastMouseUsed = false;
        PopGUIDisplay();
        return;
    }
    // A locked cursor points at nothing, so the mouse is moved far away from ordinary controls.
    if (IsCursorLocked())
        current.mousePosition = Vector2f(-10000.0f, -10000.0f);

    // Kept apart because the layout pass overwrites the type and a control may turn it into kUsed,
    // while the checks after the passes still ask what came in.
    const uint64_t incomingType = current.type;
    int32_t tabDirection = 0;
    if (incomingType == kKeyDown && (current.character == 9 || current.character == 25))
        tabDirection = (current.modifiers & InputEventModifiers::Shift) != 0 ? -1 : 1;

    int32_t listenerCount = 0;
    for (BehaviourListLink* link = m_Listeners.next; link != &m_Listeners; link = link->next)
        ++listenerCount;
    GUILayoutCalls layoutCalls;
    bool used = CallBehavioursWithoutLayout(state, display, listenerCount, layoutCalls);
    const bool modal = HasModalWindow(state);
    // Dropped even when no layout pass follows, so the passes below cannot call records left from
    // an earlier event.
    ClearCallList();
    if (!layoutCalls.calls.empty())
        RunLayoutPass(state, display, incomingType, modal, layoutCalls);

    if (queued)
    {
        // The flag carries over from event to event until a repaint, or an event without
        // listeners, clears it.
        state.mouseUsed = m_LastMouseUsed ? 1 : 0;
        if (!used && m_CallList.next != &m_CallList)
            used = RunEventPass(state, display, modal);
        // A press that nothing used takes the keyboard focus away, as when clicking on empty
        // space.
        if (incomingType == kMouseDown && !used)
            state.keyboardControl = 0;
        if ((incomingType == kMouseDown || incomingType == kMouseUp) && used)
            state.mouseUsed = 1;
    }
    else
        RunRepaintPass(state, display, modal);

    // Runs only if no control used the tab itself, and before EndPass, which saves the focus it
    // may change.
    if (tabDirection != 0 && !used)
        CycleFocus(state, tabDirection);

    EndPass(state, display);
    m_LastMouseUsed = state.mouseUsed != 0;
    if (m_LastMouseUsed)
        (void)CoreSetMouseMoved::Invoke();
    // ProcessQueue reads kUsed from here to decide which events to erase.
    event.type = state.event->type;
    PopGUIDisplay();
}

// The walk survives behaviours that join or leave the list meanwhile: each node moves from a
// private head back to the end of the real list before its behaviour runs.
bool GUIManager::CallBehavioursWithoutLayout(GUIState& state, int32_t display, int32_t listenerCount, GUILayoutCalls& layoutCalls)
{
    (void)state;
    layoutCalls.calls.reserve(size_t(listenerCount));
    BehaviourListLink pending;
    MakeEmptyBehaviourList(pending);
    SpliceAllBehaviourListLinks(pending, m_Listeners);
    bool used = false;
    while (pending.next != &pending)
    {
        BehaviourListLink* link = pending.next;
        UnlinkBehaviourListLink(*link);
        PushBackBehaviourListLink(m_Listeners, *link);
        MonoBehaviour& behaviour = *static_cast<MonoBehaviour*>(static_cast<BehaviourListNode*>(link)->behaviour);
        // One bit per display: display 2 tests the mask 4.
        if ((behaviour.GetGUITargetValue() & (1 << display)) == 0)
            continue;
        // Behaviours with layout are only collected, together with their instance id, because one
        // may be destroyed before its turn comes. Once the event is used the remaining direct
        // calls are skipped, but the walk goes on so that every pending node returns to the real
        // list and the layout calls are complete.
        if (behaviour.GetUseGUILayout())
            layoutCalls.calls.push_back(GUILayoutCall{&behaviour, behaviour.GetInstanceID(), CallDoGUI, GetBehaviourIDList});
        else if (!used)
            used = CallDoGUI(behaviour, 0, 0, display) != 0;
    }
    // Nodes the walk never reached (another list took them) are left where they are.
    return used;
}

// Calls the collected behaviours with the event type set to kLayout, records each with its depth,
// sorts the records and puts the incoming type back for the pass that follows.
void GUIManager::RunLayoutPass(GUIState& state, int32_t display, uint64_t incomingType, bool modal, const GUILayoutCalls& layoutCalls)
{
    state.event->type = kLayout;
    BeginWindows(state, true, !modal);
    for (const GUILayoutCall& call : layoutCalls.calls)
    {
        if (call.behaviour != nullptr && IsCallAlive(call.instanceID))
            (void)call.doGUI(*call.behaviour, 1, 0, display);
        void* block = GetCallRecordPool().AllocateBlock();
        if (block == nullptr)
            continue;
        GUICallRecord* record = new (block) GUICallRecord();
        // Read straight after the call, since the state has a single depth that the next behaviour
        // may overwrite.
        record->depth = state.depth;
        record->behaviour = call.behaviour;
        record->instanceID = call.instanceID;
        record->doGUI = call.doGUI;
        record->getIDList = call.getIDList;
        AppendCallRecord(record);
    }
    // The windows end outside any behaviour's GUI call, so a clip stack is opened just for them.
    state.clipState.BeginOnGUI(*state.event);
    EndWindows(state, !modal);
    state.clipState.EndOnGUI(*state.event);
    SortCallList();
    state.event->type = incomingType;
}

// Asks the records from the lowest depth up and stops at the first that uses the event. The
// windows are handled around one record: the first with a depth of at least 1, else the last, or
// the very first if a window is modal. With depths -1, 0 and 2 they go with 2; with -1 and 0 they
// go with 0.
bool GUIManager::RunEventPass(GUIState& state, int32_t display, bool modal)
{
    bool windowsDone = false;
    for (BehaviourListLink* link = m_CallList.next; link != &m_CallList; link = link->next)
    {
        GUICallRecord& record = *AsRecord(link);
        const bool last = link->next == &m_CallList;
        if (!windowsDone && (modal || last || record.depth >= 1))
        {
            windowsDone = true;
            BeginWindows(state, true, !modal);
            const bool used = CallRecord(record, display) != 0;
            // Called before the result is looked at, so that BeginWindows is matched even when the
            // record used the event.
            EndWindows(state, !modal);
            if (used)
                return true;
            continue;
        }
        if (CallRecord(record, display) != 0)
            return true;
    }
    return false;
}

// Draws from the highest depth down, so lower depths end up on top. The windows come after the
// last record with a positive depth, or after the first one drawn if there is none: depths -1, 0
// and 2 draw as 2, windows, 0, -1, the mirror image of the event pass.
void GUIManager::RunRepaintPass(GUIState& state, int32_t display, bool modal)
{
    state.mouseUsed = 0;
    m_LastMouseUsed = false;
    BeginWindows(state, true, !modal);
    bool decided = false;
    for (BehaviourListLink* link = m_CallList.previous; link != &m_CallList; link = link->previous)
    {
        bool drawWindows = false;
        if (!decided)
        {
            // The walk runs backwards, so the record drawn next is the previous link.
            BehaviourListLink* next = link->previous;
            drawWindows = next == &m_CallList || AsRecord(next)->depth <= 0;
            decided = drawWindows;
        }
        (void)CallRecord(*AsRecord(link), display);
        if (drawWindows)
        {
            state.clipState.BeginOnGUI(*state.event);
            EndWindows(state, !modal);
            state.clipState.EndOnGUI(*state.event);
        }
    }
    // Drawn after all the records, so a modal window also covers those in front of the ordinary
    // windows.
    if (modal)
    {
        state.clipState.BeginOnGUI(*state.event);
        RepaintModalWindow(state);
        state.clipState.EndOnGUI(*state.event);
    }
}

// A focused window keeps the tab within its own ids. Otherwise the focus moves through the id
// lists of the recorded behaviours in order of depth; behaviours without GUI layout have no record
// and are left out.
void GUIManager::CycleFocus(GUIState& state, int32_t tabDirection)
{
    dynamic_array<ControlIDList*> lists(kMemTempAlloc);
    if (ControlIDList* windowList = GetFocusedWindowIDList(state))
        lists.push_back(windowList);
    else
        for (BehaviourListLink* link = m_CallList.next; link != &m_CallList; link = link->next)
        {
            GUICallRecord& record = *AsRecord(link);
            if (record.behaviour != nullptr && IsCallAlive(record.instanceID))
                lists.push_back(record.getIDList(*record.behaviour));
        }
    CycleKeyboardFocus(state, lists.data(), int32_t(lists.size()), tabDirection == 1);
}

void GUIManager::ClearCallList()
{
    while (m_CallList.next != &m_CallList)
    {
        BehaviourListLink* link = m_CallList.next;
        UnlinkBehaviourListLink(*link);
        GetCallRecordPool().Deallocate(AsRecord(link));
    }
}

void GUIManager::AppendCallRecord(GUICallRecord* record)
{
    PushBackBehaviourListLink(m_CallList, *record);
}

// In place by relinking: a bottom-up merge sort over 64 bucket runs, stable, then the back links
// are rebuilt.
void GUIManager::SortCallList()
{
    if (IsBehaviourListEmpty(m_CallList))
        return;
    // Cuts the ring open, since the merging needs runs that end in null.
    m_CallList.previous->next = nullptr;
    BehaviourListLink* input = m_CallList.next;
    BehaviourListLink* buckets[64] = {};
    while (input != nullptr)
    {
        BehaviourListLink* run = input;
        input = input->next;
        run->next = nullptr;
        int32_t level = 0;
        // Works like a binary counter: bucket n holds a sorted run of 2^n records. The first
        // record fills bucket 0, the second merges with it into bucket 1, and the third fills
        // bucket 0 again. The older run is passed first, which keeps equal depths in order.
        for (; level < 64 && buckets[level] != nullptr; ++level)
        {
            run = MergeRuns(buckets[level], run);
            buckets[level] = nullptr;
        }
        buckets[level == 64 ? 63 : level] = run;
    }
    BehaviourListLink* sorted = nullptr;
    // Lower buckets hold later records, so each bucket goes in ahead of what has been merged so
    // far to keep the sort stable.
    for (BehaviourListLink* bucket : buckets)
        if (bucket != nullptr)
            sorted = MergeRuns(bucket, sorted);
    MakeEmptyBehaviourList(m_CallList);
    while (sorted != nullptr)
    {
        // Read first, because linking the node into the list overwrites its next pointer.
        BehaviourListLink* next = sorted->next;
        PushBackBehaviourListLink(m_CallList, *sorted);
        sorted = next;
    }
}

float GUIManager::GetLastInputTime(int32_t display) const
{
    return IsValidGUIDisplay(display) ? m_LastInputTime[display] : 0.0f;
}

void GUIManager::SetDidGUIWindowsEatLastEvent(int32_t display, bool ate)
{
    if (IsValidGUIDisplay(display))
        m_WindowsAteEvent[display] = ate;
}

bool GUIManager::GetDidGUIWindowsEatLastEvent(int32_t display) const
{
    return IsValidGUIDisplay(display) && m_WindowsAteEvent[display];
}

// Answers the saved value, so during an event it is still the focus from before that event.
int32_t GUIManager::GetKeyboardControl(int32_t display) const
{
    return IsValidGUIDisplay(display) ? m_KeyboardStates[display].keyboardControl : 0;
}

// Null while an event is running on the display if its windows have moved into the GUIState.
const GUIWindowState* GUIManager::GetWindowState(int32_t display) const
{
    return IsValidGUIDisplay(display) ? m_KeyboardStates[display].windows : nullptr;
}

void InitializeGUIManager()
{
    if (s_GUIManager == nullptr)
        s_GUIManager = TOVAN_NEW(GUIManager, kMemIMGUI)();
    for (int32_t display = 0; display < kGUIDisplayCount; ++display)
        CreateGUIState(display);
}

void ShutdownGUIManager()
{
    // The GUI states go before the global state, because each of them points to it.
    StopHandingOverEvents();
    for (int32_t display = 0; display < kGUIDisplayCount; ++display)
        DestroyGUIState(display);
    if (s_GUIManager != nullptr)
        TOVAN_DELETE(s_GUIManager, kMemIMGUI);
    // With the pointer null, ProcessInputEvents does nothing and a later InitializeGUIManager
    // makes a new manager.
    s_GUIManager = nullptr;
    ShutdownGUIGlobalState();
}

GUIManager* GetGUIManagerPtr()
{
    return s_GUIManager;
}

// Valid only between InitializeGUIManager and ShutdownGUIManager; callers that may run outside
// that span need GetGUIManagerPtr and a null check.
GUIManager& GetGUIManager()
{
    return *s_GUIManager;
}
