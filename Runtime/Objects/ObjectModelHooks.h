#pragma once
// What the object model needs of the scripting bridge, reached through function pointers that it
// sets when it starts. Every hook may be null: the object model then behaves as if no script
// runtime existed. The persistent manager's hooks live with the transfer layer, which needs them
// too.
#include <cstdint>
#include "Runtime/Objects/ObjectDefines.h"
#include "Runtime/Transfer/PersistentManagerHooks.h"

class Object;
struct RTTI;

struct ScriptingHooks
{
    // Clears a managed wrapper's pointer to its native object.
    void (*clearWrapperLink)(void* managedObject);
    // Releases a GC handle (strong or weak).
    void (*releaseHandle)(int32_t handle);
    int32_t (*acquireStrongHandle)(void* managedObject);
    int32_t (*acquireWeakHandle)(void* managedObject);
    void* (*getHandleTarget)(int32_t handle);
    // A script behaviour's execution order (its script's), for objects of script classes.
    int32_t (*scriptExecutionOrder)(Object* behaviour);
    // Gives a freshly produced copy of a script object (its class derives from a script class)
    // the script of the source, before any data is copied into it, so that the copy can fill the
    // script's fields. Called outside the object-creation lock: binding a script may load objects.
    void (*prepareClonedScript)(Object& clone, Object& source);
};

ScriptingHooks& GetScriptingHooks();
