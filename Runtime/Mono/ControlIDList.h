#pragma once
// The immediate-mode GUI's list of control ids of one OnGUI owner (a behaviour, a window, a
// container): the ids handed out in call order, matched again by hint and order (the n-th request
// of a hint in a call takes the n-th record of that hint) so that a control keeps its id across
// the events of a frame and across frames, whatever controls of other hints come and go around
// it, and the keyboard-focus
// bookkeeping of the current key-down event. The record is plain data so that a behaviour can own
// one without knowing the GUI module, which holds everything the list does.
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Math/Rectf.h"

struct ControlIDRecord
{
    int32_t hint;
    int32_t id;
    uint8_t focusable;
    // (-1, -1, -1, -1) until a focusable control records where it is.
    Rectf rect;
    // The list's call that last matched this record; a record is matched at most once a call.
    uint32_t matchedInCall;
};

struct ControlIDList
{
    // Where a key-down event's walk over the controls is relative to the keyboard control.
    enum FocusSearch : int32_t
    {
        kBeforeKeyboardControl = 1,
        kAfterKeyboardControl = 2,
        kPastNextFocusable = 3,
    };

    int32_t focusSearchState = kBeforeKeyboardControl;
    // Focusable ids met in the current key-down event; -1 for none.
    int32_t firstFocusable = -1;
    int32_t lastFocusable = -1;
    int32_t previousFocusable = -1;
    int32_t nextFocusable = -1;
    bool holdsKeyboardControl = false;
    dynamic_array<ControlIDRecord> records{kMemDynamicArray};
    // Every record before this one is matched in the current call: the next request searches
    // from here.
    int32_t position = 0;
    // Counts the calls (advanced by each reset); records matched in the current call carry it.
    uint32_t call = 1;
};
