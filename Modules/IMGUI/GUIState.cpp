/*
 * Keeps one GUI state per display and resolves which one is current. A GUI pass pushes its display
 * index, GetGUIState maps the top of that stack to a slot of s_States, creating a missing state,
 * and the pass pops the index at its end. A state either owns its event record or borrows one, and
 * eventOwned settles who frees it. Events finalized off the main thread wait in a mutex-guarded
 * list until the main thread empties it.
 */
#include "Modules/IMGUI/GUIState.h"
#include "Modules/IMGUI/ControlIDs.h"
#include "Modules/IMGUI/GUIWindows.h"
#include "Modules/IMGUI/IMGUIScriptCache.h"
#include "Modules/IMGUI/NativeEvents.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Input/InputEvent.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Mono/ControlIDList.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Threads/ThreadId.h"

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

// Events finalized on other threads, waiting for the main thread; made on first use and never
// destroyed, since a finalizer may run after the GUI's shut-down.
struct HandedOverEvents
{
    Mutex mutex;
    dynamic_array<InputEvent*> events{kMemIMGUI};
    // Whether a state may point at a handed-over event: from the first state to the shut-down.
    bool statesLive = false;
};
HandedOverEvents& GetHandedOverEvents()
{
    static HandedOverEvents* s_HandedOver = TOVAN_NEW(HandedOverEvents, kMemIMGUI)();
    return *s_HandedOver;
}

// Frees an event that no state owns. States that merely borrow it get a fresh event first, so no
// display keeps a dangling pointer; the loop goes on after a match because several displays may
// borrow the same record.
void DetachAndDeleteEvent(InputEvent* event)
{
    for (int32_t display = 0; display < kGUIDisplayCount; ++display)
    {
        GUIState* state = s_States[display];
        if (state == nullptr || state->event != event)
            continue;
        // An owning state frees the event itself, in its destructor or in SetNativeEvent; deleting
        // it here would free it twice.
        if (state->eventOwned)
            return;
        state->RestoreOwnEvent();
    }
    DeleteNativeEvent(event);
}

void DetachAndDeleteEvents(dynamic_array<InputEvent*>& events)
{
    for (InputEvent* event : events)
        DetachAndDeleteEvent(event);
    events.clear_dealloc();
}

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
    // Passing the current event again must do nothing: going on would free an owned record and
    // then keep pointing at it.
    if (source == event || source == nullptr)
        return;
    if (eventOwned)
        DeleteNativeEvent(event);
    event = source;
    eventOwned = false;
}

// Meant for a state whose current event is borrowed. It frees nothing, so calling it while
// eventOwned is set would lose the owned record.
void GUIState::RestoreOwnEvent()
{
    event = NewNativeEvent(display);
    eventOwned = true;
}

// Must be paired with EndOnGUI, which lowers guiDepthCounter again. Colours, enabled, changed and
// depth start from fixed values, so what a previous OnGUI set does not carry over.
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
    {
        HandedOverEvents& handedOver = GetHandedOverEvents();
        Mutex::AutoLock lock(handedOver.mutex);
        // Set before the state exists: from here on a finalizer thread queues its event instead of
        // freeing one the new state might come to use.
        handedOver.statesLive = true;
    }
    s_States[display] = TOVAN_NEW(GUIState, kMemIMGUI)(display);
    if (!s_HandlersRegistered)
    {
        GlobalCallbacks& callbacks = GetGlobalCallbacks();
        (void)callbacks.unraised21.Register(SuspendGUICalls);
        (void)callbacks.unraised26.Register(ResumeGUICalls);
        s_HandlersRegistered = true;
    }
}

void ReleaseFinalizedEvent(InputEvent* event)
{
    if (event == nullptr)
        return;
    if (IsMainThread())
    {
        DetachAndDeleteEvent(event);
        return;
    }
    HandedOverEvents& handedOver = GetHandedOverEvents();
    {
        Mutex::AutoLock lock(handedOver.mutex);
        // The flag is read under the lock that StopHandingOverEvents takes, so an event is either
        // queued before the final swap and freed there, or finds the flag cleared and is freed
        // below.
        if (handedOver.statesLive)
        {
            handedOver.events.push_back(event);
            return;
        }
    }
    DeleteNativeEvent(event);
}

void ReleaseHandedOverEvents()
{
    HandedOverEvents& handedOver = GetHandedOverEvents();
    dynamic_array<InputEvent*> events(kMemIMGUI);
    {
        Mutex::AutoLock lock(handedOver.mutex);
        // Swapping keeps the lock short: the events are detached and deleted after its release,
        // from a list no other thread can reach.
        events.swap(handedOver.events);
    }
    DetachAndDeleteEvents(events);
}

void StopHandingOverEvents()
{
    HandedOverEvents& handedOver = GetHandedOverEvents();
    dynamic_array<InputEvent*> events(kMemIMGUI);
    {
        Mutex::AutoLock lock(handedOver.mutex);
        // Flag and list change under one lock; with two, an event could be queued after the last
        // swap and never be freed.
        handedOver.statesLive = false;
        events.swap(handedOver.events);
    }
    DetachAndDeleteEvents(events);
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
    // With 128 entries top is 127, and 127 + 1 >= 128 refuses the next push. A refused push adds
    // no entry, so the caller must not pop for it.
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
    // Every GUIState caches this pointer when it is constructed, so the states have to be
    // destroyed before the record.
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
