#include "Modules/IMGUI/NativeEvents.h"
#include <unordered_set>
#include "Runtime/Input/InputEvent.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Memory/STLAllocator.h"
#include "Runtime/Threads/Mutex.h"

namespace
{
typedef std::unordered_set<const void*, std::hash<const void*>, std::equal_to<const void*>, stl_allocator<const void*, kMemIMGUI>> LiveEventSet;

struct LiveEvents
{
    Mutex mutex;
    LiveEventSet events;
};

// Made on first use and never destroyed: a finalizer may free an event after the module's
// clean-up.
LiveEvents& GetLiveEvents()
{
    static LiveEvents* s_Live = TOVAN_NEW(LiveEvents, kMemIMGUI)();
    return *s_Live;
}

InputEvent* Enter(InputEvent* event)
{
    LiveEvents& live = GetLiveEvents();
    live.mutex.Lock();
    live.events.insert(event);
    live.mutex.Unlock();
    return event;
}
}

InputEvent* NewNativeEvent(int32_t display)
{
    InputEvent* event = TOVAN_NEW(InputEvent, kMemIMGUI)();
    event->Init(display);
    return Enter(event);
}

InputEvent* NewNativeEventCopy(const InputEvent& source)
{
    return Enter(TOVAN_NEW(InputEvent, kMemIMGUI)(source));
}

void DeleteNativeEvent(InputEvent* event)
{
    if (event == nullptr)
        return;
    LiveEvents& live = GetLiveEvents();
    live.mutex.Lock();
    live.events.erase(event);
    live.mutex.Unlock();
    TOVAN_DELETE(event, kMemIMGUI);
}

bool IsLiveNativeEvent(const void* address)
{
    if (address == nullptr)
        return false;
    LiveEvents& live = GetLiveEvents();
    live.mutex.Lock();
    const bool found = live.events.count(address) != 0;
    live.mutex.Unlock();
    return found;
}
