/*
 * Owns the single table of persistent manager hooks, registers it by name with its slots, and
 * converts between instance ids and file references through it. Both conversions look the hook up
 * on each call, so one set later takes effect at once.
 */
#include "Runtime/Transfer/PersistentManagerHooks.h"
#include "Runtime/Core/Hooks/HookTables.h"

static PersistentManagerHooks s_PersistentManagerHooks = {};
// Lists each member of the struct; a hook added there needs an entry here as well.
static const HookSlotName kPersistentManagerHooksSlots[] = {
    HOOK_SLOT(PersistentManagerHooks, readObject),
    HOOK_SLOT(PersistentManagerHooks, detachObjectFromFile),
    HOOK_SLOT(PersistentManagerHooks, preallocateObjectThreaded),
    HOOK_SLOT(PersistentManagerHooks, findLoadedThreadedObject),
    HOOK_SLOT(PersistentManagerHooks, isObjectAvailable),
    HOOK_SLOT(PersistentManagerHooks, localReferenceToInstanceID),
    HOOK_SLOT(PersistentManagerHooks, instanceIDToLocalReference),
};
static RegisterHookTable s_PersistentManagerHooksRegistration("PersistentManagerHooks", s_PersistentManagerHooks, kPersistentManagerHooksSlots);

PersistentManagerHooks& GetPersistentManagerHooks() { return s_PersistentManagerHooks; }

void FileIDAndPathIDToInstanceID(const LocalSerializedObjectIdentifier& reference, InstanceID& id)
{
    PersistentManagerHooks& hooks = s_PersistentManagerHooks;
    // Path id 0 means no object, whatever the file id says.
    if (reference.pathID == 0 || hooks.localReferenceToInstanceID == nullptr)
        id = kInstanceIDNone;
    else
        id = hooks.localReferenceToInstanceID(reference.fileID, reference.pathID);
}

void InstanceIDToFileIDAndPathID(InstanceID id, LocalSerializedObjectIdentifier& reference)
{
    // Cleared first so that the caller gets 0/0 when the id is none or the hook is not set.
    reference.fileID = 0;
    reference.pathID = 0;
    PersistentManagerHooks& hooks = s_PersistentManagerHooks;
    if (id != kInstanceIDNone && hooks.instanceIDToLocalReference)
        hooks.instanceIDToLocalReference(id, &reference.fileID, &reference.pathID);
}
