#pragma once
// Filling a script's List<T> from native results. The item array, size and version fields are
// found by name in the core library's List`1 when the runtime starts: the runtime's own layout,
// never assumed offsets, since writing by a wrong offset corrupts the managed heap.
//
// The filling: when the item array is shorter than the count n (or absent), a new array of the
// element class with exactly n elements replaces it; otherwise the array stays and its elements
// past n keep their values. Elements 0 to n-1 are written, the size becomes n and the version goes
// up by one. No source (null elements, count 0) sets the size to 0 and still raises the version.
#include <cstdint>
#include "Runtime/Mono/ScriptingRuntimeTypes.h"

// Looks the three fields up; false (logged) when the core library's List`1 lacks one of them,
// after which every fill refuses.
bool ResolveScriptingListLayout();
// Forgets the layout (the runtime is going away).
void ForgetScriptingListLayout();
// The resolved offsets of the item array and the size in a list object; false (both -1) while
// the layout is unresolved.
bool GetScriptingListLayout(int32_t& itemsOffset, int32_t& sizeOffset);

// The two halves of a fill, for callers that write the elements themselves: Begin answers the
// item array to write elements 0 to count-1 into (null, with the list untouched, for a null list,
// a negative count or an unresolved layout); End sets the size and raises the version.
ScriptingArrayPtr BeginScriptingListFill(ScriptingObjectPtr list, ScriptingClassPtr elementClass, int32_t elementSize, int32_t count);
void EndScriptingListFill(ScriptingObjectPtr list, int32_t count);

// Value elements of elementSize bytes each (holding no managed references), copied bit for bit.
// False, with the list untouched, as Begin refuses, and for a null source with a positive count.
bool FillScriptingList(ScriptingObjectPtr list, ScriptingClassPtr elementClass, int32_t elementSize, const void* elements, int32_t count);
// Reference elements, stored through the write barrier.
bool FillScriptingListWithObjects(ScriptingObjectPtr list, ScriptingClassPtr elementClass, const ScriptingObjectPtr* elements, int32_t count);

// Reading a script's List<T>: its item array and the number of elements in use, never more than
// the array holds. False for a null list or an unresolved layout.
bool ReadScriptingList(ScriptingObjectPtr list, ScriptingArrayPtr& items, int32_t& count);

// A list's item array as the scripts' ExtractArrayFromList calls hand it back: null for a null
// list (or an unresolved layout).
ScriptingArrayPtr ExtractArrayFromScriptingList(ScriptingObjectPtr list);
