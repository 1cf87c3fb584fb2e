#pragma once
// The native record behind a script RectOffset: four ints (left, right, top, bottom) that the
// script object owns. Its constructor's call allocates the record zeroed and its finalizer's call
// deletes it; a record handed out by another binding must come from here so that the finalizer
// frees it under the same label.
#include "Runtime/Mono/ScriptingRuntimeTypes.h"

struct RectOffset;

// A new script RectOffset (no constructor run) that owns a copy of `value`; null without the
// managed class.
ScriptingObjectPtr CreateScriptRectOffset(const RectOffset& value);
// The record of a script RectOffset; null for a null object or one without its record.
RectOffset* GetScriptRectOffset(ScriptingObjectPtr object);

// The script RectOffset's calls (part of the core registration table).
void RegisterRectOffsetBindings();
