#include "Modules/Physics/DeferredPhysicsMessages.h"

#include <algorithm>
#include <vector>
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/IdMap.h"

namespace
{
std::vector<DeferredMessageEntry*>& PendingMessages()
{
    static std::vector<DeferredMessageEntry*> pending;
    return pending;
}
} // namespace

void QueueDeferredMessage(DeferredMessageEntry& entry, const char* text, InstanceID object, bool isWarning)
{
    entry.text = text;
    entry.object = object;
    entry.isWarning = isWarning;
    if (!entry.linked)
        PendingMessages().push_back(&entry);
    entry.linked = true;
}

void UnlinkDeferredMessage(DeferredMessageEntry& entry)
{
    if (!entry.linked)
        return;
    std::vector<DeferredMessageEntry*>& pending = PendingMessages();
    pending.erase(std::remove(pending.begin(), pending.end(), &entry), pending.end());
    entry.linked = false;
}

void FlushDeferredMessages()
{
    // Taken out first: a message's owner may be destroyed by what the log reaches.
    std::vector<DeferredMessageEntry*> pending;
    pending.swap(PendingMessages());
    for (DeferredMessageEntry* entry : pending)
    {
        entry->linked = false;
        core::string text = entry->text;
        const core::string path = GetSceneHierarchyPathText(DereferenceInstanceID(entry->object));
        if (!path.empty())
            text += " " + path;
        // A problem that stays (a box kept at a negative scale) is reported once, not every step.
        LogMessageOnce(text.c_str(), entry->isWarning ? kLogScriptingWarning : kLogError, entry->object);
    }
}
