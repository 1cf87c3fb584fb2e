/*
 * Stores copies of input events in arrival order, each stamped from a rising counter, and owns the
 * single process-wide queue. Readers take the front event, address events by position, or find
 * them by number through a linear search that erasing by number shares. Runtime initialise and
 * cleanup callbacks create and destroy the instance, and the accessor returns the pointer they
 * maintain.
 */
#include "Runtime/Input/InputEventQueue.h"
#include <deque>
#include "Runtime/Core/Modules/RuntimeInitializeAndCleanup.h"
#include "Runtime/Input/InputEvent.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Memory/STLAllocator.h"

// A double-ended queue in blocks: appending and removing at either end copies one event and
// allocates at most one block.
struct QueuedInputEvent
{
    InputEvent event;
    uint64_t sequence;
};

struct InputEventQueue::Events
{
    std::deque<QueuedInputEvent, stl_allocator<QueuedInputEvent, kMemInput>> events;
    // Starting at 1 lets a search from 0 find the front event. Clear leaves the counter alone, so
    // numbers handed out earlier do not come back.
    uint64_t nextSequence = 1;
};

InputEventQueue::InputEventQueue() : m_Events(TOVAN_NEW(Events, kMemInput)()) {}

InputEventQueue::~InputEventQueue()
{
    TOVAN_DELETE(m_Events, kMemInput);
}

void InputEventQueue::QueueEvent(const InputEvent& event)
{
    if (event.type == kIgnore || event.type == kMouseEnterWindow)
        return;
    m_Events->events.push_back(QueuedInputEvent{event, m_Events->nextSequence++});
}

uint64_t InputEventQueue::GetEventCount() const
{
    return m_Events->events.size();
}

InputEvent& InputEventQueue::GetEvent(int32_t index)
{
    // The reference points into the deque: appending leaves it valid, but erasing from the middle
    // can invalidate it.
    return m_Events->events[size_t(index)].event;
}

uint64_t InputEventQueue::GetEventSequence(int32_t index) const
{
    return m_Events->events[size_t(index)].sequence;
}

int32_t InputEventQueue::FindFirstAtOrAfter(uint64_t sequence) const
{
    // Numbers rise along the queue, so the first match ends the search.
    int32_t index = 0;
    for (const QueuedInputEvent& queued : m_Events->events)
    {
        // With 4, 6 and 7 queued, a search for 5 returns position 1 and a search for 8 returns 3,
        // the count.
        if (queued.sequence >= sequence)
            return index;
        ++index;
    }
    return index;
}

bool InputEventQueue::EraseEventBySequence(uint64_t sequence)
{
    const int32_t index = FindFirstAtOrAfter(sequence);
    // The search may stop at a later number or past the end, so the bound is tested before the
    // element is read, and then the number must match exactly.
    if (size_t(index) >= m_Events->events.size() || m_Events->events[size_t(index)].sequence != sequence)
        return false;
    EraseEvent(index);
    return true;
}

bool InputEventQueue::PopEvent(InputEvent& out)
{
    if (m_Events->events.empty())
        return false;
    // Assignment gives the caller its own command name, which therefore survives the pop.
    out = m_Events->events.front().event;
    m_Events->events.pop_front();
    return true;
}

void InputEventQueue::EraseEvent(int32_t index)
{
    m_Events->events.erase(m_Events->events.begin() + index);
}

InputEvent* InputEventQueue::FindLastEventForDisplay(int32_t displayIndex)
{
    for (auto it = m_Events->events.rbegin(); it != m_Events->events.rend(); ++it)
        if (it->event.displayIndex == displayIndex)
            return &it->event;
    return nullptr;
}

void InputEventQueue::Clear()
{
    m_Events->events.clear();
}

namespace
{
struct QueueRecord
{
    InputEventQueue* instance;
    MemLabelIdentifier label;
    size_t alignment;
    char name[64];
};
QueueRecord s_Queue = {nullptr, kMemInput, 16, "GUIEventManager"};

void CreateQueue(void* userData)
{
    QueueRecord* record = static_cast<QueueRecord*>(userData);
    // A repeated initialise keeps the existing queue and its events.
    if (record->instance == nullptr)
        record->instance = TOVAN_NEW_ALIGNED(InputEventQueue, record->label, record->alignment)();
}

void DestroyQueue(void* userData)
{
    QueueRecord* record = static_cast<QueueRecord*>(userData);
    TOVAN_DELETE(record->instance, record->label);
    // Null lets a later CreateQueue build a new queue and keeps the accessor from returning a
    // freed one.
    record->instance = nullptr;
}

RegisterRuntimeInitializeAndCleanup s_QueueRegistration(CreateQueue, DestroyQueue, 0, &s_Queue);
}

InputEventQueue* GetInputEventQueue()
{
    return s_Queue.instance;
}
