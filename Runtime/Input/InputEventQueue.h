#pragma once
// The process-wide queue of input events ("GUIEventManager"), oldest at the front. The event pump
// appends during the main loop; the immediate-mode GUI stage reads by index and erases what it
// used; a late player-loop stage clears it, so events never outlive their frame. Created by the
// runtime initialisers and destroyed by the runtime cleanup.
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
    // The newest event of the display, or null.
    InputEvent* FindLastEventForDisplay(int32_t displayIndex);
    void Clear();

private:
    struct Events;
    Events* m_Events;
};

// Null before the runtime initialisers ran and after the cleanup.
InputEventQueue* GetInputEventQueue();
