#pragma once
// The process-wide queue of input events ("GUIEventManager"), oldest at the front. The event pump
// appends during the main loop; the immediate-mode GUI stage reads by index and erases what it
// used; a late player-loop stage clears it, so events never outlive their frame. Created by the
// runtime initialisers and destroyed by the runtime cleanup.
// Every queued event carries a sequence number, rising in queue order and never reused: a reader
// that remembers events across calls that may pop or erase others (a script's OnGUI pops the
// front) finds them again by number, where a remembered position would name another event.
// Threads: main thread only, no lock.
#include <cstddef>
#include <cstdint>

struct InputEvent;

class InputEventQueue
{
public:
    InputEventQueue();
    ~InputEventQueue();
    InputEventQueue(const InputEventQueue&) = delete;
    InputEventQueue& operator=(const InputEventQueue&) = delete;

    // Appends a copy; kIgnore and kMouseEnterWindow events are dropped.
    void QueueEvent(const InputEvent& event);
    uint64_t GetEventCount() const;
    // The caller keeps `index` below the count.
    InputEvent& GetEvent(int32_t index);
    // False on an empty queue (`out` untouched); otherwise moves the front event into `out`.
    bool PopEvent(InputEvent& out);
    // Removes one event, keeping the order of the others. The caller keeps `index` below the count.
    void EraseEvent(int32_t index);
    // The sequence number of the event at `index` (kept below the count by the caller).
    uint64_t GetEventSequence(int32_t index) const;
    // The position of the first event whose number is at least `sequence`; the count when none.
    int32_t FindFirstAtOrAfter(uint64_t sequence) const;
    // Removes the event of that number; false when it is no longer queued.
    bool EraseEventBySequence(uint64_t sequence);
    // The newest event of the display, or null.
    InputEvent* FindLastEventForDisplay(int32_t displayIndex);
    void Clear();

private:
    struct Events;
    Events* m_Events;
};

// Null before the runtime initialisers ran and after the cleanup.
InputEventQueue* GetInputEventQueue();
