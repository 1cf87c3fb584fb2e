#include "Runtime/Transfer/PersistentManagerHooks.h"

static PersistentManagerHooks s_PersistentManagerHooks = {};

PersistentManagerHooks& GetPersistentManagerHooks() { return s_PersistentManagerHooks; }

void FileIDAndPathIDToInstanceID(const LocalSerializedObjectIdentifier& reference, InstanceID& id)
{
    PersistentManagerHooks& hooks = s_PersistentManagerHooks;
    if (reference.pathID == 0 || hooks.localReferenceToInstanceID == nullptr)
        id = kInstanceIDNone;
    else
        id = hooks.localReferenceToInstanceID(reference.fileID, reference.pathID);
}

void InstanceIDToFileIDAndPathID(InstanceID id, LocalSerializedObjectIdentifier& reference)
{
    reference.fileID = 0;
    reference.pathID = 0;
    PersistentManagerHooks& hooks = s_PersistentManagerHooks;
    if (id != kInstanceIDNone && hooks.instanceIDToLocalReference)
        hooks.instanceIDToLocalReference(id, &reference.fileID, &reference.pathID);
}
