#pragma once
// The managed Collision2D of a 2D collision message, made from the message's native report when
// a script handler takes the argument.
#include "Runtime/Mono/ScriptingRuntimeTypes.h"

struct ContactReport2D;

// Null when the assembly or its Collision2D class is missing: the handler then gets no object.
ScriptingObjectPtr CreateCollision2DScriptObject(const ContactReport2D& report);
