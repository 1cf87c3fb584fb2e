#pragma once
// Shader property ids from script strings, for the shader, command-buffer and compute bindings.
#include <cstdint>
#include "Runtime/Mono/ScriptingRuntimeTypes.h"

// The interned property name id of the string; -1 for null. Short ASCII names are converted on
// the stack; others go through UTF-8 on the heap, so a name with non-ASCII characters gets the
// same id as the same name registered in UTF-8.
int32_t PropertyIdFromManagedString(ScriptingStringPtr name);
