#pragma once
// Control ids and keyboard focus. A control is known only by the id it asks for each time its
// OnGUI code runs; ids stay stable across the events of a frame and across frames because each
// owner's ControlIDList matches the requests by hint in call order. The keyboard control lives in
// the display's GUIState, the hot control (mouse capture) in the shared GUIGlobalState.
#include <cstdint>
#include "Runtime/Core/Containers/String.h"

struct ControlIDList;
struct GUIState;
struct InputEvent;
struct NamedControlMap;

// Focus types: 1 and every value above 2 make a control keyboard-focusable; 0 and 2 (the passive
// type of window dragging) do not.
bool IsKeyboardFocusable(int32_t focusType);

// Ready for a new call: the records stay, the search starts from the first one.
void ResetControlIDList(ControlIDList& list);
// The id for the next request of the list (-1 once the event is used); a rect is recorded for a
// focusable control outside layout events.
int32_t GetControlIDFromList(ControlIDList& list, GUIState& state, int32_t hint, int32_t focusType, const float* rect);

// Moves the keyboard control to the next (or previous) focusable control over the lists, in order
// and wrapping; 0 when no list has one. An empty set of lists changes nothing.
void CycleKeyboardFocus(GUIState& state, ControlIDList* const* lists, int32_t listCount, bool forward);
// For a key-down tab (character 9 or 25): cycles over the focused window's list, else the
// state's current list (backwards with shift), uses the event and answers true.
bool CheckForTabEvent(GUIState& state, InputEvent& event);

// Names for controls, per display (made on first use).
NamedControlMap* CreateNamedControlMap();
void DestroyNamedControlMap(NamedControlMap* map);
// Drops the first entry holding the id, then sets the name's entry.
void AddNamedControl(NamedControlMap& map, const core::string& name, int32_t id, int32_t windowId);
