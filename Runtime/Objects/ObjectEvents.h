#pragma once
// Observers of objects: each object keeps a singly linked list of entries from one pool. Entries
// are reference-counted so that callbacks may remove themselves or others during a pass.
#include <atomic>
#include <cstdint>
#include "Runtime/Memory/FixedBlockPool.h"
#include "Runtime/Objects/Object.h"

struct EventEntry
{
    void* userData;
    EventEntry* next;
    ObjectEventCallback callback;
    std::atomic<int32_t> useCount;
};
static_assert(sizeof(EventEntry) == 32, "observer entries are pooled 32-byte blocks");

class EventManager
{
public:
    EventManager();
    ~EventManager();
    // Each returns the list's new first entry.
    EventEntry* AddEvent(EventEntry* first, ObjectEventCallback callback, void* userData);
    EventEntry* RemoveEvent(EventEntry* first, ObjectEventCallback callback, void* userData);
    static bool HasEvent(const EventEntry* first, ObjectEventCallback callback, void* userData);
    void InvokeEvent(EventEntry* first, Object* sender, int32_t kind);
    void ClearEvents(EventEntry* first);

private:
    void Release(EventEntry* entry);
    FixedBlockPool m_Pool;
};

EventManager& GetEventManager();
void CreateEventManager();
void DestroyEventManager();
