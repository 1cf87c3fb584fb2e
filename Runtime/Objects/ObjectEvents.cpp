#include "Runtime/Objects/ObjectEvents.h"
#include "Runtime/Memory/MemoryMacros.h"

static EventManager* s_EventManager = nullptr;

EventManager& GetEventManager() { return *s_EventManager; }

void CreateEventManager()
{
    if (s_EventManager == nullptr)
        s_EventManager = TOVAN_NEW(EventManager, kMemManager)();
}

void DestroyEventManager()
{
    TOVAN_DELETE(s_EventManager, kMemManager);
    s_EventManager = nullptr;
}

EventManager::EventManager() : m_Pool(kMemManager, sizeof(EventEntry), 4096, 16) {}
EventManager::~EventManager() {}

EventEntry* EventManager::AddEvent(EventEntry* first, ObjectEventCallback callback, void* userData)
{
    void* block = m_Pool.AllocateBlock();
    if (block == nullptr)
        return first; // the pool has logged it; the observer is not added
    EventEntry* e = new (block) EventEntry();
    e->userData = userData;
    e->callback = callback;
    e->useCount.store(1);
    e->next = first;
    return e;
}

void EventManager::Release(EventEntry* entry)
{
    if (entry->useCount.fetch_sub(1) == 1)
    {
        entry->~EventEntry();
        m_Pool.Deallocate(entry);
    }
}

EventEntry* EventManager::RemoveEvent(EventEntry* first, ObjectEventCallback callback, void* userData)
{
    EventEntry** link = &first;
    for (EventEntry* e = first; e != nullptr; link = &e->next, e = e->next)
    {
        if (e->callback == callback && e->userData == userData)
        {
            // A running pass keeps its own pin, so the entry stays alive until that pass ends.
            *link = e->next;
            Release(e);
            break;
        }
    }
    return first;
}

bool EventManager::HasEvent(const EventEntry* first, ObjectEventCallback callback, void* userData)
{
    for (const EventEntry* e = first; e != nullptr; e = e->next)
        if (e->callback == callback && e->userData == userData)
            return true;
    return false;
}

void EventManager::InvokeEvent(EventEntry* first, Object* sender, int32_t kind)
{
    if (first == nullptr)
        return;
    // Pin a snapshot of the list: callbacks may unlink entries (their own or later ones), and
    // every pinned entry must still be visited to drop its pin.
    size_t count = 0;
    for (EventEntry* e = first; e != nullptr; e = e->next)
        ++count;
    EventEntry* stackEntries[32];
    EventEntry** entries = count <= 32 ? stackEntries : static_cast<EventEntry**>(TOVAN_MALLOC(kMemTempAlloc, count * sizeof(EventEntry*)));
    size_t n = 0;
    for (EventEntry* e = first; e != nullptr; e = e->next)
    {
        e->useCount.fetch_add(1);
        entries[n++] = e;
    }
    for (size_t i = 0; i < n; ++i)
    {
        EventEntry* e = entries[i];
        // A count of 1 means only our pin is left: the entry was removed meanwhile.
        if (e->useCount.load() > 1)
            e->callback(e->userData, sender, kind);
    }
    for (size_t i = 0; i < n; ++i)
        Release(entries[i]);
    if (entries != stackEntries)
        TOVAN_FREE(kMemTempAlloc, entries);
}

void EventManager::ClearEvents(EventEntry* first)
{
    while (first != nullptr)
    {
        EventEntry* next = first->next;
        Release(first);
        first = next;
    }
}
