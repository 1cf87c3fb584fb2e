// The script calls of TovanAnalyticsHandler and CustomEventData. Each script object keeps the
// address of its native object in its first field; a script object without one (a game with no
// analytics manager, or a destroyed event) is answered with status 1, false or nothing, and only
// the null arguments named below raise.
#include "Modules/TovanAnalytics/Handler/AnalyticsScriptBindings.h"
#include "Modules/TovanAnalytics/Handler/CustomEvents.h"
#include "Modules/TovanAnalytics/Handler/TovanAnalyticsHandler.h"
#include "Modules/TovanAnalytics/Handler/TovanAnalyticsManager.h"
#include "Modules/TovanAnalytics/Session/AnalyticsSessionService.h"
#include "Modules/TovanAnalytics/Session/SessionCloudChannel.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Mono/Bindings/InternalCallRegistration.h"
#include "Runtime/Mono/Bindings/ScriptingStringArgument.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingObjects.h"

namespace
{
// Copies the script text into a string that owns its characters, so the result outlives the
// temporary argument. The length is passed explicitly rather than found by a terminator.
core::string Text(ScriptingStringPtr string)
{
    ScriptingStringArgumentText text(string);
    return core::string(text.c_str(), text.size(), kMemString);
}

// The cached address is untyped, so the cast is right only for script objects filled in by
// Handler_InternalCreate. Null covers both a null object and one without a handler, and callers
// treat the two alike.
TovanAnalyticsHandler* HandlerOf(ScriptingObjectPtr self)
{
    return self != nullptr ? static_cast<TovanAnalyticsHandler*>(GetScriptingObjectCachedPtr(self)) : nullptr;
}

// Casts back to the exact type Event_InternalCreate stored, which matters because CustomEventData
// has a base class.
CustomEventData* EventOf(ScriptingObjectPtr self)
{
    return self != nullptr ? static_cast<CustomEventData*>(GetScriptingObjectCachedPtr(self)) : nullptr;
}

// Takes one reference on the manager's handler for the script object; Handler_InternalDestroy
// gives it back. Without a manager the field is left as it was.
void Handler_InternalCreate(ScriptingObjectPtr self)
{
    TovanAnalyticsManager* manager = GetTovanAnalyticsManager();
    if (self == nullptr || manager == nullptr)
        return;
    TovanAnalyticsHandler* handler = manager->GetOrCreateHandler();
    handler->AddRef();
    SetScriptingObjectCachedPtr(self, handler);
}

// Also the finalizer's call: the handler defers its destruction to the main thread when needed.
void Handler_InternalDestroy(ScriptingObjectPtr self)
{
    TovanAnalyticsHandler* handler = HandlerOf(self);
    if (handler == nullptr)
        return;
    // Clearing the field first makes a second destroy, such as the finalizer after an explicit
    // one, find null and return, so the reference is given back once. The handler may be gone
    // after Release.
    SetScriptingObjectCachedPtr(self, nullptr);
    handler->Release();
}

// Takes no script object because the setting lives in the session service. Without a service the
// answer is false.
bool Handler_get_limitUserTracking()
{
    AnalyticsSessionService* service = GetAnalyticsSessionService();
    return service != nullptr && service->GetLimitUserTracking();
}

// Without a service the value is dropped silently, and the getter goes on answering false.
void Handler_set_limitUserTracking(bool limit)
{
    if (AnalyticsSessionService* service = GetAnalyticsSessionService())
        service->SetLimitUserTracking(limit);
}

// False means either that the stats are off or that there is no service to ask.
bool Handler_get_deviceStatsEnabled()
{
    AnalyticsSessionService* service = GetAnalyticsSessionService();
    return service != nullptr && service->GetDeviceStatsEnabled();
}

void Handler_set_deviceStatsEnabled(bool enabled)
{
    if (AnalyticsSessionService* service = GetAnalyticsSessionService())
        service->SetDeviceStatsEnabled(enabled);
}

bool Handler_get_enabled(ScriptingObjectPtr self)
{
    TovanAnalyticsHandler* handler = HandlerOf(self);
    return handler != nullptr && handler->IsEnabled();
}

// A script object without a handler ignores the value; get_enabled then still reads false.
void Handler_set_enabled(ScriptingObjectPtr self, bool enabled)
{
    if (TovanAnalyticsHandler* handler = HandlerOf(self))
        handler->SetEnabled(enabled);
}

// The flush goes straight to the session's channel; the handler only has to exist. A missing
// handler, service or channel and a flush that answers false all give the same status.
int32_t Handler_FlushEvents(ScriptingObjectPtr self)
{
    AnalyticsSessionService* service = GetAnalyticsSessionService();
    SessionCloudChannel* channel = service != nullptr ? service->GetChannel() : nullptr;
    if (HandlerOf(self) == nullptr || channel == nullptr)
        return kAnalyticsNoHandler;
    return channel->Flush() ? kAnalyticsAccepted : kAnalyticsNoHandler;
}

int32_t Handler_SetUserId(ScriptingObjectPtr self, ScriptingStringPtr userId)
{
    // Tested before the handler is looked up, so a null id raises even in a game with no analytics
    // manager.
    if (userId == nullptr)
        RaiseNullReferenceException("userId is null");
    TovanAnalyticsHandler* handler = HandlerOf(self);
    return handler != nullptr ? handler->SetUserId(Text(userId)) : kAnalyticsNoHandler;
}

// Passes the script's number on unchanged; the handler turns it into a letter with GenderLetter.
int32_t Handler_SetUserGender(ScriptingObjectPtr self, int32_t gender)
{
    TovanAnalyticsHandler* handler = HandlerOf(self);
    return handler != nullptr ? handler->SetUserGender(gender) : kAnalyticsNoHandler;
}

int32_t Handler_SetUserBirthYear(ScriptingObjectPtr self, int32_t birthYear)
{
    TovanAnalyticsHandler* handler = HandlerOf(self);
    return handler != nullptr ? handler->SetUserBirthYear(birthYear) : kAnalyticsNoHandler;
}

// Shared by both purchase calls and run before the handler lookup. Only null raises: an empty text
// passes here and the handler answers it with kAnalyticsMissingTransactionData. When both are
// null, productId is the one named.
void RaiseForMissingPurchaseData(ScriptingStringPtr productId, ScriptingStringPtr currency)
{
    if (productId == nullptr)
        RaiseNullReferenceException("productId is null");
    if (currency == nullptr)
        RaiseNullReferenceException("currency is null");
}

int32_t Handler_Transaction(ScriptingObjectPtr self, ScriptingStringPtr productId, ScriptingStringPtr currency, double amount)
{
    RaiseForMissingPurchaseData(productId, currency);
    TovanAnalyticsHandler* handler = HandlerOf(self);
    return handler != nullptr ? handler->Transaction(Text(productId), Text(currency), amount) : kAnalyticsNoHandler;
}

// Fills the same kind of event as Handler_Transaction, which leaves the receipt and signature
// empty and iapService false.
int32_t Handler_InternalTransaction(ScriptingObjectPtr self, ScriptingStringPtr productId, ScriptingStringPtr currency,
    ScriptingStringPtr receiptData, ScriptingStringPtr signature, bool iapService, double amount)
{
    RaiseForMissingPurchaseData(productId, currency);
    TovanAnalyticsHandler* handler = HandlerOf(self);
    if (handler == nullptr)
        return kAnalyticsNoHandler;
    return handler->TransactionWithReceipt(Text(productId), Text(currency), Text(receiptData), Text(signature), iapService, amount);
}

// The handler wraps the name in a temporary event without parameters, so of the limits only the
// name size and the hourly count can refuse it.
int32_t Handler_SendCustomEventName(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    if (name == nullptr)
        RaiseNullReferenceException("customEventName is null");
    TovanAnalyticsHandler* handler = HandlerOf(self);
    return handler != nullptr ? handler->SendCustomEventName(Text(name)) : kAnalyticsNoHandler;
}

int32_t Handler_SendCustomEvent(ScriptingObjectPtr self, ScriptingObjectPtr event)
{
    // A destroyed event has null in its field, so it raises just as a null argument does. The
    // event is lent by reference and stays with its script object after sending.
    CustomEventData* native = EventOf(event);
    if (native == nullptr)
        RaiseNullReferenceException("UserCustomEvent is null");
    TovanAnalyticsHandler* handler = HandlerOf(self);
    return handler != nullptr ? handler->SendCustomEvent(*native) : kAnalyticsNoHandler;
}

// The script object becomes the sole owner of the native event; unlike the handler, it has no
// reference count. The field must not already hold an event, since its address is overwritten
// without being freed.
void Event_InternalCreate(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    if (self == nullptr)
        return;
    CustomEventData* event = TOVAN_NEW(CustomEventData, kMemDefault)(Text(name));
    SetScriptingObjectCachedPtr(self, event);
}

void Event_InternalDestroy(ScriptingObjectPtr self)
{
    CustomEventData* event = EventOf(self);
    if (event == nullptr)
        return;
    // Cleared before the delete, so a second destroy does nothing and a later Add call raises
    // through LiveEvent. The memory label must match the one used by TOVAN_NEW.
    SetScriptingObjectCachedPtr(self, nullptr);
    TOVAN_DELETE(event, kMemDefault);
}

// Gives the Add calls an event they can use without a check of their own. It relies on the raise
// not returning, since the reference below would otherwise be made from null.
CustomEventData& LiveEvent(ScriptingObjectPtr self)
{
    CustomEventData* event = EventOf(self);
    if (event == nullptr)
        RaiseNullReferenceException("UserCustomEvent has already been destroyed");
    return *event;
}

// Checks no limit: size and count are judged only when the event is sent, so an event can grow
// past them here.
bool Event_AddString(ScriptingObjectPtr self, ScriptingStringPtr key, ScriptingStringPtr value)
{
    CustomEventData& event = LiveEvent(self);
    return event.AddString(Text(key), Text(value));
}

bool Event_AddBool(ScriptingObjectPtr self, ScriptingStringPtr key, bool value)
{
    CustomEventData& event = LiveEvent(self);
    return event.AddBool(Text(key), value);
}

// Takes the script types whose whole range fits in int32_t: an int8_t of -1 is stored as -1, a
// uint8_t of 255 as 255. Each counts four bytes towards the size limit whatever its script width,
// because AddInt32 sees only the widened value.
template<class Value>
bool Event_AddAsInt32(ScriptingObjectPtr self, ScriptingStringPtr key, Value value)
{
    // Widening to 32 bits sign-extends the signed types and zero-extends the unsigned ones.
    CustomEventData& event = LiveEvent(self);
    return event.AddInt32(Text(key), int32_t(value));
}

// Kept out of the template because values above 2147483647, such as 3000000000, would turn
// negative as int32_t.
bool Event_AddUInt32(ScriptingObjectPtr self, ScriptingStringPtr key, uint32_t value)
{
    CustomEventData& event = LiveEvent(self);
    return event.AddUInt32(Text(key), value);
}

bool Event_AddInt64(ScriptingObjectPtr self, ScriptingStringPtr key, int64_t value)
{
    CustomEventData& event = LiveEvent(self);
    return event.AddInt64(Text(key), value);
}

// Has its own kind so that values above the int64_t range are still written as positive numbers.
bool Event_AddUInt64(ScriptingObjectPtr self, ScriptingStringPtr key, uint64_t value)
{
    CustomEventData& event = LiveEvent(self);
    return event.AddUInt64(Text(key), value);
}

bool Event_AddDouble(ScriptingObjectPtr self, ScriptingStringPtr key, double value)
{
    CustomEventData& event = LiveEvent(self);
    return event.AddDouble(Text(key), value);
}

// The cast drops the function's signature, so the compiler cannot catch a mismatch with the script
// declaration: changing a function's parameters needs the same change on the script side. The
// adjacent literals join into one full name, ending for example in
// "TovanAnalyticsHandler::FlushEvents".
#define HANDLER_CALL(name, function) {"TovanEngine.Analytics.TovanAnalyticsHandler::" name, reinterpret_cast<const void*>(&function)}
const InternalCallEntry kHandlerCalls[] = {
    HANDLER_CALL("InternalCreate", Handler_InternalCreate),
    HANDLER_CALL("InternalDestroy", Handler_InternalDestroy),
    HANDLER_CALL("get_limitUserTracking", Handler_get_limitUserTracking),
    HANDLER_CALL("set_limitUserTracking", Handler_set_limitUserTracking),
    HANDLER_CALL("get_deviceStatsEnabled", Handler_get_deviceStatsEnabled),
    HANDLER_CALL("set_deviceStatsEnabled", Handler_set_deviceStatsEnabled),
    HANDLER_CALL("get_enabled", Handler_get_enabled),
    HANDLER_CALL("set_enabled", Handler_set_enabled),
    HANDLER_CALL("FlushEvents", Handler_FlushEvents),
    HANDLER_CALL("SetUserId", Handler_SetUserId),
    HANDLER_CALL("SetUserGender", Handler_SetUserGender),
    HANDLER_CALL("SetUserBirthYear", Handler_SetUserBirthYear),
    HANDLER_CALL("Transaction", Handler_Transaction),
    HANDLER_CALL("InternalTransaction", Handler_InternalTransaction),
    HANDLER_CALL("SendCustomEventName", Handler_SendCustomEventName),
    HANDLER_CALL("SendCustomEvent", Handler_SendCustomEvent),
    {nullptr, nullptr},
};
#undef HANDLER_CALL

#define EVENT_CALL(name, function) {"TovanEngine.Analytics.CustomEventData::" name, reinterpret_cast<const void*>(&function)}
// The script name, not the argument type, picks the function here. AddChar and AddUInt16 share the
// uint16_t instance, so a character is stored as its numeric code.
const InternalCallEntry kCustomEventCalls[] = {
    EVENT_CALL("InternalCreate", Event_InternalCreate),
    EVENT_CALL("InternalDestroy", Event_InternalDestroy),
    EVENT_CALL("AddString", Event_AddString),
    EVENT_CALL("AddBool", Event_AddBool),
    EVENT_CALL("AddChar", Event_AddAsInt32<uint16_t>),
    EVENT_CALL("AddByte", Event_AddAsInt32<uint8_t>),
    EVENT_CALL("AddSByte", Event_AddAsInt32<int8_t>),
    EVENT_CALL("AddInt16", Event_AddAsInt32<int16_t>),
    EVENT_CALL("AddUInt16", Event_AddAsInt32<uint16_t>),
    EVENT_CALL("AddInt32", Event_AddAsInt32<int32_t>),
    EVENT_CALL("AddUInt32", Event_AddUInt32),
    EVENT_CALL("AddInt64", Event_AddInt64),
    EVENT_CALL("AddUInt64", Event_AddUInt64),
    EVENT_CALL("AddDouble", Event_AddDouble),
    {nullptr, nullptr},
};
#undef EVENT_CALL
} // namespace

void RegisterAnalyticsInternalCalls()
{
    RegisterInternalCallBlock(kHandlerCalls);
    RegisterInternalCallBlock(kCustomEventCalls);
}
