/*
 * Gives controls their ids by matching each request against records kept from earlier calls, and
 * moves the keyboard focus with what those requests leave behind. GUIState::GetControlID goes
 * through GetControlIDFromList, which on key-down events also notes the focusable neighbours of
 * the keyboard control. CycleKeyboardFocus reads these notes, so a tab must be handled after the
 * controls have asked for their ids and before ResetControlIDList clears the list. New ids come
 * from one counter in the global state, and named controls tie a name to an id and a window for
 * FocusControl.
 */
#include "Modules/IMGUI/ControlIDs.h"
#include <cstring>
#include <map>
#include "Modules/IMGUI/GUIState.h"
#include "Modules/IMGUI/GUIWindows.h"
#include "Runtime/Input/InputEvent.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Memory/STLAllocator.h"
#include "Runtime/Mono/ControlIDList.h"

// Bytewise, then the shorter first.
struct NameOrder
{
    bool operator()(const core::string& a, const core::string& b) const
    {
        const size_t common = a.size() < b.size() ? a.size() : b.size();
        const int order = std::memcmp(a.c_str(), b.c_str(), common);
        // For "ab" and "abc" the two common bytes tie and 2 < 3 puts "ab" first; equal names give
        // false both ways, as the map's ordering requires.
        return order != 0 ? order < 0 : a.size() < b.size();
    }
};

struct NamedControl
{
    int32_t id;
    int32_t windowId;
};

namespace
{
// While there is no hot control, these types become kIgnore once the mouse is outside the area.
// Moves and drags are not among them, so an enabled control still receives those from anywhere.
bool IsMouseTypeHiddenOutside(uint64_t type)
{
    return type == kMouseDown || type == kMouseUp || type == kDragUpdated || type == kDragPerform || type == kMouseEnterWindow;
}

bool IsMouseGroup(uint64_t type)
{
    return type == kMouseDown || type == kMouseUp || type == kMouseMove || type == kMouseDrag || type == kTouchMouseEvent0 ||
           type == kTouchMouseEvent1;
}

bool IsKeyboardGroup(uint64_t type)
{
    return type == kKeyDown || type == kKeyUp || type == kScrollWheel;
}

// Works as a small state machine fed in request order. With focusable ids 5, 6 and 7 and the
// keyboard control on 6, id 5 becomes first and previous, 6 switches the state, 7 becomes next,
// and last ends at 7.
void NoteKeyboardFocus(ControlIDList& list, const GUIState& state, int32_t id, bool focusable)
{
    const bool isKeyboardControl = id == state.keyboardControl;
    if (!focusable)
    {
        // A control that cannot take focus may still be the keyboard control; it marks the place
        // in the order, so the next focusable control after it becomes the tab target.
        if (isKeyboardControl)
        {
            list.focusSearchState = ControlIDList::kAfterKeyboardControl;
            list.holdsKeyboardControl = true;
        }
        return;
    }
    if (list.focusSearchState == ControlIDList::kBeforeKeyboardControl)
    {
        if (list.firstFocusable == -1)
            list.firstFocusable = id;
        if (isKeyboardControl)
        {
            list.focusSearchState = ControlIDList::kAfterKeyboardControl;
            list.holdsKeyboardControl = true;
        }
        else
            list.previousFocusable = id;
    }
    else if (list.focusSearchState == ControlIDList::kAfterKeyboardControl)
    {
        list.nextFocusable = id;
        list.focusSearchState = ControlIDList::kPastNextFocusable;
    }
    list.lastFocusable = id;
}

int32_t FirstListHoldingKeyboardControl(ControlIDList* const* lists, int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
        if (lists[i]->holdsKeyboardControl)
            return i;
    return -1;
}

int32_t NextFocusTarget(ControlIDList* const* lists, int32_t count)
{
    const int32_t holder = FirstListHoldingKeyboardControl(lists, count);
    if (holder >= 0 && lists[holder]->nextFocusable != -1)
        return lists[holder]->nextFocusable;
    // The search starts in the list after the holder and comes to the holder itself last. With a
    // single list, (0 + 1) % 1 is 0, so a tab from the last control wraps to the first.
    const int32_t start = holder >= 0 ? (holder + 1) % count : 0;
    for (int32_t step = 0; step < count; ++step)
    {
        const ControlIDList& list = *lists[(start + step) % count];
        if (list.firstFocusable != -1)
            return list.firstFocusable;
    }
    return 0;
}

int32_t PreviousFocusTarget(ControlIDList* const* lists, int32_t count)
{
    const int32_t holder = FirstListHoldingKeyboardControl(lists, count);
    // previousFocusable is read only from the holding list. In a list without the keyboard control
    // the search never stops, and the field ends up as that list's last focusable id.
    if (holder >= 0 && lists[holder]->previousFocusable != -1)
        return lists[holder]->previousFocusable;
    // Adding count keeps the index from going negative: with 3 lists and holder 0 the start is 2,
    // and the steps visit lists 2, 1 and 0.
    const int32_t start = holder >= 0 ? holder - 1 + count : count - 1;
    for (int32_t step = 0; step < count; ++step)
    {
        const ControlIDList& list = *lists[(start - step + count) % count];
        if (list.lastFocusable != -1)
            return list.lastFocusable;
    }
    return 0;
}
}

struct NamedControlMap
{
    std::map<core::string, NamedControl, NameOrder, stl_allocator<std::pair<const core::string, NamedControl>, kMemIMGUI>> entries;
};

bool IsKeyboardFocusable(int32_t focusType)
{
    return focusType == 1 || focusType > 2;
}

void ResetControlIDList(ControlIDList& list)
{
    list.focusSearchState = ControlIDList::kBeforeKeyboardControl;
    list.firstFocusable = list.lastFocusable = list.previousFocusable = list.nextFocusable = -1;
    list.holdsKeyboardControl = false;
    list.position = 0;
    // A wrapped counter meets records last matched 2^32 calls ago: they are unmatched either way.
    if (++list.call == 0)
    {
        list.call = 1;
        for (ControlIDRecord& record : list.records)
            record.matchedInCall = 0;
    }
}

int32_t GetControlIDFromList(ControlIDList& list, GUIState& state, int32_t hint, int32_t focusType, const float* rect)
{
    // A used event returns before any record is touched, so the matching position and the stored
    // ids stay as they were.
    if (state.event->type == kUsed)
        return -1;
    const bool focusable = IsKeyboardFocusable(focusType);
    // The first record of this hint not yet matched in this call. Matching it, rather than the
    // first of the hint after the last match, keeps a control's id when a control of another hint
    // appears in front of it or goes away.
    const int32_t count = int32_t(list.records.size());
    int32_t matched = -1;
    // Records before position are all matched in this call, so the search can begin there without
    // missing a free one.
    for (int32_t i = list.position; i < count; ++i)
        if (list.records[i].hint == hint && list.records[i].matchedInCall != list.call)
        {
            matched = i;
            break;
        }
    if (matched < 0)
    {
        list.records.push_back(ControlIDRecord{hint, 0, uint8_t(focusable ? 1 : 0), Rectf(-1.0f, -1.0f, -1.0f, -1.0f), 0});
        // The record just appended sits at the old size, which is count.
        matched = count;
    }
    ControlIDRecord& record = list.records[matched];
    record.matchedInCall = list.call;
    // An id of 0 marks a record that has not been given one yet; once set, the id stays with the
    // record over later calls.
    if (record.id == 0)
        record.id = state.global->nextId++;
    const int32_t id = record.id;
    // Position moves only over an unbroken run of matched records. If records hold hints A and B
    // and B asks first, index 1 is matched and position stays 0; when A then asks, position jumps
    // to 2.
    while (list.position < int32_t(list.records.size()) && list.records[list.position].matchedInCall == list.call)
        ++list.position;
    if (state.event->type == kKeyDown && state.enabled == 1)
        NoteKeyboardFocus(list, state, id, focusable);
    if (rect != nullptr && focusable && state.event->type != kLayout)
        list.records[matched].rect = Rectf(rect[0], rect[1], rect[2], rect[3]);
    return id;
}

void CycleKeyboardFocus(GUIState& state, ControlIDList* const* lists, int32_t listCount, bool forward)
{
    // Behaviours without GUI layout and no focused window give no list: nothing to cycle over.
    if (listCount <= 0)
        return;
    state.keyboardControl = forward ? NextFocusTarget(lists, listCount) : PreviousFocusTarget(lists, listCount);
}

bool CheckForTabEvent(GUIState& state, InputEvent& event)
{
    if (state.currentIDList == nullptr)
        return false;
    if (event.type != kKeyDown || (event.character != 9 && event.character != 25))
        return false;
    // The direction comes from the shift modifier alone, not from which of the two characters
    // arrived.
    const bool forward = (event.modifiers & InputEventModifiers::Shift) == 0;
    ControlIDList* windowList = GetFocusedWindowIDList(state);
    ControlIDList* list = windowList != nullptr ? windowList : state.currentIDList;
    CycleKeyboardFocus(state, &list, 1, forward);
    event.type = kUsed;
    return true;
}

NamedControlMap* CreateNamedControlMap()
{
    return TOVAN_NEW(NamedControlMap, kMemIMGUI)();
}

void DestroyNamedControlMap(NamedControlMap* map)
{
    if (map != nullptr)
        TOVAN_DELETE(map, kMemIMGUI);
}

void AddNamedControl(NamedControlMap& map, const core::string& name, int32_t id, int32_t windowId)
{
    // Erasing by id stops a renamed control from answering to its old name: id 7 named "a" and
    // then "b" leaves only "b". The loop must end after the erase, since that iterator is no
    // longer valid.
    for (auto it = map.entries.begin(); it != map.entries.end(); ++it)
        if (it->second.id == id)
        {
            map.entries.erase(it);
            break;
        }
    map.entries[name] = NamedControl{id, windowId};
}

int32_t GUIState::GetControlID(int32_t hint, int32_t focusType, const Rectf* rect)
{
    // Without a list there is nothing to match against, so the id is new on each call and a
    // pending control name stays pending.
    if (currentIDList == nullptr)
        return global->nextId++;
    const float* corners = rect != nullptr ? &rect->x : nullptr;
    const int32_t id = GetControlIDFromList(*currentIDList, *this, hint, focusType, corners);
    // The pending name goes to the first control that asks for an id and is then deleted, so it
    // names one control only.
    if (nextControlName != nullptr)
    {
        if (namedControls == nullptr)
            namedControls = CreateNamedControlMap();
        AddNamedControl(*namedControls, *nextControlName, id, GetRunningWindowID(*this));
        TOVAN_DELETE(nextControlName, kMemIMGUI);
        nextControlName = nullptr;
    }
    return id;
}

int32_t GUIState::GetPermanentControlID()
{
    return global->nextId++;
}

uint64_t GUIState::GetTypeForControl(const InputEvent& e, int32_t id) const
{
    const uint64_t type = e.type;
    const int32_t hot = global->hotControl;
    const bool inside = clipState.IsMouseInside();
    if (hot == 0)
    {
        if (enabled)
            return IsMouseTypeHiddenOutside(type) && !inside ? uint64_t(kIgnore) : type;
        return type == kRepaint || type == kLayout || type == kUsed ? type : uint64_t(kIgnore);
    }
    if (IsMouseGroup(type))
    {
        if (!enabled)
            return kIgnore;
        // The hot control keeps receiving mouse events after the mouse leaves its area, which lets
        // a drag that began inside end outside.
        return inside || id == hot ? type : uint64_t(kIgnore);
    }
    if (IsKeyboardGroup(type))
    {
        if (!enabled)
            return kIgnore;
        return inside || id == hot || id == keyboardControl ? type : uint64_t(kIgnore);
    }
    // Repaint and layout belong to neither group and pass through here, whatever the hot control
    // or the enabled state.
    return type;
}

uint64_t GUIState::GetEventType(const InputEvent& e) const
{
    const uint64_t type = e.type;
    if (enabled)
        return IsMouseTypeHiddenOutside(type) && !clipState.IsMouseInside() ? uint64_t(kIgnore) : type;
    return type == kRepaint || type == kLayout || type == kUsed ? type : uint64_t(kIgnore);
}

void GUIState::FocusControl(const core::string& name)
{
    if (namedControls != nullptr)
    {
        auto found = namedControls->entries.find(name);
        if (found != namedControls->entries.end())
        {
            keyboardControl = found->second.id;
            FocusWindow(*this, found->second.windowId);
            return;
        }
    }
    // An unknown name clears the focus: no keyboard control, and -1 instead of a window id.
    keyboardControl = 0;
    FocusWindow(*this, -1);
}

core::string GUIState::GetNameOfFocusedControl() const
{
    if (namedControls != nullptr)
        for (const auto& entry : namedControls->entries)
            if (entry.second.id == keyboardControl)
                return entry.first;
    return core::string();
}
