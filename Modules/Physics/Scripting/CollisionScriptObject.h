#pragma once
// The managed Collision handed to scripts with the collision messages.
#include "Runtime/Mono/ScriptingRuntimeTypes.h"

struct CollisionRecord;

// A new Collision read from the receiving side of the record (its view), with its contacts as a
// new ContactPoint array; null without the physics assembly.
ScriptingObjectPtr CreateCollisionScriptObject(const CollisionRecord& record);
// Connects the conversion to script message delivery; run by the module at start.
void InstallCollisionScriptConversion();
