#pragma once
// Problems found while a collider is built in the middle of other work wait here and are logged
// at the start of the next simulation step, each with the scene path of the object it concerns.
// An entry is owned by whoever links it and sits in the list at most once.
// Threads: main thread only.
#include "Runtime/Objects/Object.h"

struct DeferredMessageEntry
{
    const char* text = nullptr;
    InstanceID object = kInstanceIDNone;
    bool isWarning = false;
    bool linked = false;
};

// Replaces a pending entry's contents in place.
void QueueDeferredMessage(DeferredMessageEntry& entry, const char* text, InstanceID object, bool isWarning);
void UnlinkDeferredMessage(DeferredMessageEntry& entry);
// Logs (once per text, kind and object) and unlinks every pending entry, oldest first.
void FlushDeferredMessages();
