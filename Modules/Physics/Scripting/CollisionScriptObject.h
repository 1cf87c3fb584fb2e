#pragma once
// The managed Collision handed to scripts with the collision messages.
#include "Runtime/Mono/ScriptingRuntimeTypes.h"

struct CollisionRecord;

// A new Collision read from the receiving side of the record (its view), with its contacts as a
// new ContactPoint array; null without the physics assembly.
ScriptingObjectPtr CreateCollisionScriptObject(const CollisionRecord& record);
// Gives script message delivery the collision message types; run by the module at start (the
// conversion itself is the module interface's CreateCollisionScriptObject).
void InstallCollisionScriptConversion();
