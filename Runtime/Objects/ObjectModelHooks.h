#pragma once
// What the object model needs of the persistent manager and the scripting bridge, reached through
// function pointers that those subsystems set when they start. Every hook may be null: the object
// model then behaves as if no file and no script runtime existed.
#include <cstdint>
#include "Runtime/Objects/ObjectDefines.h"

class Object;
struct RTTI;

struct PersistentManagerHooks
{
    // Returns the object, loading it from its file when the id belongs to one; else null.
    Object* (*readObject)(InstanceID id);
    // Forgets the object's file mapping; with recordDestroyed it is also recorded as destroyed.
    void (*detachObjectFromFile)(InstanceID id, bool recordDestroyed);
    // For loading threads: the live object or a not-yet-read placeholder.
    Object* (*preallocateObjectThreaded)(InstanceID id);
    // An object the loading thread finished but the main thread has not integrated yet.
    Object* (*findLoadedThreadedObject)(InstanceID id);
    bool (*isObjectAvailable)(InstanceID id);
    // File-relative references, for the file being read or written.
    InstanceID (*localReferenceToInstanceID)(int32_t fileID, int64_t pathID);
    void (*instanceIDToLocalReference)(InstanceID id, int32_t* fileID, int64_t* pathID);
};

struct ScriptingHooks
{
    // Clears a managed wrapper's pointer to its native object.
    void (*clearWrapperLink)(void* managedObject);
    // Releases a GC handle (strong or weak).
    void (*releaseHandle)(int32_t handle);
    int32_t (*acquireStrongHandle)(void* managedObject);
    void* (*getHandleTarget)(int32_t handle);
    // A script behaviour's execution order (its script's), for objects of script classes.
    int32_t (*scriptExecutionOrder)(Object* behaviour);
};

PersistentManagerHooks& GetPersistentManagerHooks();
ScriptingHooks& GetScriptingHooks();
