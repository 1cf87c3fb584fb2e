// Script calls of Event. Every member that reads or writes the event first checks the managed
// object and its native pointer ("GetRef"); calls that take a native address accept only events
// the module handed out.
#include "Modules/IMGUI/Scripting/IMGUIBindings.h"
#include <cstring>
#include "Modules/IMGUI/GUIState.h"
#include "Modules/IMGUI/NativeEvents.h"
#include "Runtime/Input/InputEvent.h"
#include "Runtime/Input/InputEventQueue.h"
#include "Runtime/Mono/Bindings/BindingReceivers.h"
#include "Runtime/Mono/Bindings/InternalCallRegistration.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingObjects.h"

namespace
{
// Each member reaches its event through here, apart from those that set up or clear the pointer or
// take a native address. A failed lookup is only recorded in the pending exception, and
// RaisePending raises it before the dereference below, which relies on not being reached in that
// case.
InputEvent& Self(ScriptingObjectPtr self)
{
    PendingScriptingException pending;
    InputEvent* event = static_cast<InputEvent*>(ResolveHandleReceiver(self, pending));
    RaisePending(pending);
    return *event;
}

// A native address from a script: only a live event of the module.
InputEvent* CheckedNativeEvent(void* address)
{
    // The check must come before anything reads through the address. The raise must leave the
    // function, since the cast below hands the address on as a valid event.
    if (!IsLiveNativeEvent(address))
        RaiseArgumentException("The pointer does not name a live native event");
    return static_cast<InputEvent*>(address);
}

// Only the managed object is checked, not its pointer, because the initialising calls run while
// that pointer is still null and Self would refuse them.
void SetSelfPointer(ScriptingObjectPtr self, InputEvent* event)
{
    if (self == nullptr)
        RaiseNullReferenceException("GetRef");
    SetScriptingObjectCachedPtr(self, event);
}

void Event_InitPtr(ScriptingObjectPtr self, void* ptr)
{
    // The address is checked before the object is written, so a refused pointer leaves the object
    // as it was.
    InputEvent* event = CheckedNativeEvent(ptr);
    SetSelfPointer(self, event);
}

int32_t Event_GetEventCount()
{
    InputEventQueue* queue = GetInputEventQueue();
    // Without a queue the count is 0, matching Event_PopEvent, which then returns false.
    return queue != nullptr ? int32_t(queue->GetEventCount()) : 0;
}

void Event_Internal_SetNativeEvent(void* ptr)
{
    // The check also guards the read of displayIndex on the next line. The event's own display
    // picks the GUI state, not the current one; an index that has no state makes the call do
    // nothing.
    InputEvent* event = CheckedNativeEvent(ptr);
    if (GUIState* state = GetGUIStateForDisplay(event->displayIndex))
        state->SetNativeEvent(event);
}

// Runs on the runtime's finalizer thread, where the GUI states the main thread uses are not to be
// touched: the event is released through the main thread.
void Event_Cleanup(ScriptingObjectPtr self)
{
    // A null object is passed over silently here, where the other members raise.
    if (self == nullptr)
        return;
    InputEvent* event = static_cast<InputEvent*>(GetScriptingObjectCachedPtr(self));
    // The pointer is cleared before the event is handed over, so the managed object never names an
    // event that is being released. An object that was never initialised hands on null.
    SetScriptingObjectCachedPtr(self, nullptr);
    ReleaseFinalizedEvent(event);
}

void Event_Init(ScriptingObjectPtr self, int32_t displayIndex)
{
    // A repeated Init keeps the event the object already has. Replacing it would lose the pointer
    // that Event_Cleanup needs to release it.
    if (self != nullptr && GetScriptingObjectCachedPtr(self) != nullptr)
        return;
    SetSelfPointer(self, NewNativeEvent(displayIndex));
}

void Event_InitCopy(ScriptingObjectPtr self, ScriptingObjectPtr other)
{
    // The source is resolved first, so a bad source raises even when self already has an event and
    // the call would otherwise do nothing.
    const InputEvent& source = Self(other);
    if (self != nullptr && GetScriptingObjectCachedPtr(self) != nullptr)
        return;
    SetSelfPointer(self, NewNativeEventCopy(source));
}

void Event_CopyFromPtr(ScriptingObjectPtr self, void* ptr)
{
    // Copies into the event self already has and leaves self's pointer alone, where Event_InitPtr
    // points self at the given address. Both checks come before the assignment, so a failure
    // changes nothing.
    InputEvent& event = Self(self);
    event = *CheckedNativeEvent(ptr);
}

// Using an event overwrites its type and touches no other field here. The earlier type is not
// kept, so get_rawType reports kUsed afterwards.
void Event_Internal_Use(ScriptingObjectPtr self) { Self(self).type = kUsed; }

bool Event_PopEvent(ScriptingObjectPtr outEvent)
{
    // The queue writes into the script's own event, so a script can reuse one object for a whole
    // loop. The receiver is checked before the queue, so a bad object raises even when there is no
    // queue.
    InputEvent& event = Self(outEvent);
    InputEventQueue* queue = GetInputEventQueue();
    return queue != nullptr && queue->PopEvent(event);
}

int32_t Event_get_rawType(ScriptingObjectPtr self) { return int32_t(Self(self).type); }
// Going through uint32_t prevents sign extension into the upper 32 bits: -1 becomes 4294967295,
// and the cast in get_rawType turns that back into -1.
void Event_set_type(ScriptingObjectPtr self, int32_t type) { Self(self).type = uint64_t(uint32_t(type)); }

// Outside 0..7 there is no state to filter with: the stored type.
int32_t Event_get_type(ScriptingObjectPtr self)
{
    const InputEvent& event = Self(self);
    const GUIState* state = GetGUIStateForDisplay(event.displayIndex);
    return int32_t(state != nullptr ? state->GetEventType(event) : event.type);
}

int32_t Event_GetTypeForControl(ScriptingObjectPtr self, int32_t controlID)
{
    // Follows the same path as get_type with the control's ID added. In the fallback the ID plays
    // no part and the stored type is returned.
    const InputEvent& event = Self(self);
    const GUIState* state = GetGUIStateForDisplay(event.displayIndex);
    return int32_t(state != nullptr ? state->GetTypeForControl(event, controlID) : event.type);
}

// Vectors cross the script boundary by pointer in both directions: setters read through it, and
// getters write their result into it.
void Event_INTERNAL_CALL_Internal_SetMousePosition(ScriptingObjectPtr self, const Vector2f* value) { Self(self).mousePosition = *value; }
void Event_Internal_GetMousePosition(ScriptingObjectPtr self, Vector2f* value) { *value = Self(self).mousePosition; }
void Event_INTERNAL_CALL_Internal_SetMouseDelta(ScriptingObjectPtr self, const Vector2f* value) { Self(self).delta = *value; }
void Event_Internal_GetMouseDelta(ScriptingObjectPtr self, Vector2f* value) { *value = Self(self).delta; }

int32_t Event_get_button(ScriptingObjectPtr self) { return Self(self).button; }
void Event_set_button(ScriptingObjectPtr self, int32_t value) { Self(self).button = value; }
int32_t Event_get_modifiers(ScriptingObjectPtr self) { return Self(self).modifiers; }
void Event_set_modifiers(ScriptingObjectPtr self, int32_t value) { Self(self).modifiers = value; }
float Event_get_pressure(ScriptingObjectPtr self) { return Self(self).pressure; }
void Event_set_pressure(ScriptingObjectPtr self, float value) { Self(self).pressure = value; }
int32_t Event_get_clickCount(ScriptingObjectPtr self) { return Self(self).clickCount; }
void Event_set_clickCount(ScriptingObjectPtr self, int32_t value) { Self(self).clickCount = value; }
uint16_t Event_get_character(ScriptingObjectPtr self) { return Self(self).character; }
void Event_set_character(ScriptingObjectPtr self, uint16_t value) { Self(self).character = value; }
int32_t Event_get_keyCode(ScriptingObjectPtr self) { return Self(self).keyCode; }
// The value is cut to 16 bits: 65549, which is 65536 + 13, is stored as 13, and -1 is cast to
// 65535.
void Event_set_keyCode(ScriptingObjectPtr self, int32_t value) { Self(self).keyCode = uint16_t(value); }
int32_t Event_get_displayIndex(ScriptingObjectPtr self) { return Self(self).displayIndex; }
// No range is enforced here. The index decides which GUI state get_type and GetTypeForControl ask
// from now on, and one outside 0..7 makes them return the stored type.
void Event_set_displayIndex(ScriptingObjectPtr self, int32_t value) { Self(self).displayIndex = value; }

ScriptingStringPtr Event_get_commandName(ScriptingObjectPtr self)
{
    const InputEvent& event = Self(self);
    // An event without a command name gives scripts an empty string, not null.
    return CreateScriptingString(event.commandName != nullptr ? event.commandName : "");
}

void Event_set_commandName(ScriptingObjectPtr self, ScriptingStringPtr value)
{
    InputEvent& event = Self(self);
    // The new name is complete in a local before the old buffer is freed.
    const core::string name = ScriptingStringToUtf8(value);
    delete[] event.commandName;
    // The size counts UTF-8 bytes, and one more holds the terminating zero: "Copy" takes 5 bytes,
    // all copied from c_str(). The array form of new matches the delete[] above.
    event.commandName = new char[name.size() + 1];
    std::memcpy(event.commandName, name.c_str(), name.size() + 1);
}

// One name gives both the managed name and the function: Init becomes "TovanEngine.Event::Init"
// and Event_Init, so the two must stay spelled alike. The cast drops the signature, so the
// compiler cannot check the parameters against the managed declaration.
#define EVENT_CALL(name) {"TovanEngine.Event::" #name, reinterpret_cast<const void*>(Event_##name)}
// The null pair marks the end, since GetEventInternalCalls returns a bare pointer without a count.
// New entries go before it.
const InternalCallEntry kEventCalls[] = {
    EVENT_CALL(InitPtr),
    EVENT_CALL(GetEventCount),
    EVENT_CALL(Internal_SetNativeEvent),
    EVENT_CALL(Cleanup),
    EVENT_CALL(Init),
    EVENT_CALL(Internal_Use),
    EVENT_CALL(PopEvent),
    EVENT_CALL(InitCopy),
    EVENT_CALL(CopyFromPtr),
    EVENT_CALL(get_rawType),
    EVENT_CALL(set_type),
    EVENT_CALL(get_type),
    EVENT_CALL(GetTypeForControl),
    EVENT_CALL(INTERNAL_CALL_Internal_SetMousePosition),
    EVENT_CALL(Internal_GetMousePosition),
    EVENT_CALL(INTERNAL_CALL_Internal_SetMouseDelta),
    EVENT_CALL(Internal_GetMouseDelta),
    EVENT_CALL(get_button),
    EVENT_CALL(set_button),
    EVENT_CALL(get_modifiers),
    EVENT_CALL(set_modifiers),
    EVENT_CALL(get_pressure),
    EVENT_CALL(set_pressure),
    EVENT_CALL(get_clickCount),
    EVENT_CALL(set_clickCount),
    EVENT_CALL(get_character),
    EVENT_CALL(set_character),
    EVENT_CALL(get_keyCode),
    EVENT_CALL(set_keyCode),
    EVENT_CALL(get_displayIndex),
    EVENT_CALL(set_displayIndex),
    EVENT_CALL(get_commandName),
    EVENT_CALL(set_commandName),
    {nullptr, nullptr},
};
#undef EVENT_CALL
}

const InternalCallEntry* GetEventInternalCalls()
{
    return kEventCalls;
}
