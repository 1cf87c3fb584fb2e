#pragma once
// What the transfer kinds and the object model need of the persistent manager, reached through
// function pointers that the manager sets when it starts. Every hook may be null: references
// then behave as if no file existed (a stored reference reads as none, a written one as 0/0).
#include <cstdint>
#include "Runtime/Transfer/InstanceID.h"

class Object;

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

PersistentManagerHooks& GetPersistentManagerHooks();

// A reference as stored in a file: the file (0 = this file) and the object's path id in it.
struct LocalSerializedObjectIdentifier
{
    int32_t fileID;
    int64_t pathID;
};
void FileIDAndPathIDToInstanceID(const LocalSerializedObjectIdentifier& reference, InstanceID& id);
void InstanceIDToFileIDAndPathID(InstanceID id, LocalSerializedObjectIdentifier& reference);
