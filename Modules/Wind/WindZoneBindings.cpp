// Script entries of wind zones. Setters store a value only when it differs; the wind queries read
// the new value on their next call.
#include "Modules/Wind/WindZoneBindings.h"

#include "Modules/Wind/WindZone.h"
#include "Runtime/Mono/Bindings/InternalCallRegistration.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/ScriptingWrappers.h"

namespace
{
WindZone& Self(ScriptingObjectPtr self)
{
    // Script code can hold a wrapper whose engine object is gone, so each call resolves the object
    // again instead of keeping a pointer.
    Object* object = GetEngineObjectFromScriptingObject(self);
    // The type test has to come before the static_cast, which checks nothing itself. The cast also
    // dereferences object, so this code relies on the raise leaving the function.
    if (object == nullptr || !object->Is<WindZone>())
        RaiseNullException();
    return static_cast<WindZone&>(*object);
}

int32_t WindZone_get_mode(ScriptingObjectPtr self) { return Self(self).GetMode(); }
void WindZone_set_mode(ScriptingObjectPtr self, int32_t value)
{
    WindZone& zone = Self(self);
    if (zone.GetMode() != value)
        zone.SetMode(value);
}

// Makes one getter and setter pair per float property. A NaN compares unequal to everything, so it
// passes the difference test and reaches the zone's setter, which refuses it and keeps the old
// value.
#define WIND_ZONE_FLOAT_CALLS(Name, Getter, Setter)                        \
    float WindZone_get_##Name(ScriptingObjectPtr self) { return Self(self).Getter(); } \
    void WindZone_set_##Name(ScriptingObjectPtr self, float value)          \
    {                                                                       \
        WindZone& zone = Self(self);                                        \
        if (zone.Getter() != value)                                         \
            zone.Setter(value);                                             \
    }
// The first argument becomes part of the function names, and the table below pastes the same word
// again: radius gives WindZone_get_radius here and the row "TovanEngine.WindZone::get_radius"
// there. Both lists must use identical spelling.
WIND_ZONE_FLOAT_CALLS(radius, GetRadius, SetRadius)
WIND_ZONE_FLOAT_CALLS(windMain, GetWindMain, SetWindMain)
WIND_ZONE_FLOAT_CALLS(windTurbulence, GetWindTurbulence, SetWindTurbulence)
WIND_ZONE_FLOAT_CALLS(windPulseMagnitude, GetWindPulseMagnitude, SetWindPulseMagnitude)
WIND_ZONE_FLOAT_CALLS(windPulseFrequency, GetWindPulseFrequency, SetWindPulseFrequency)
#undef WIND_ZONE_FLOAT_CALLS

#define WIND_ZONE_CALL_ROWS(Name)                                                                   \
    {"TovanEngine.WindZone::get_" #Name, reinterpret_cast<const void*>(WindZone_get_##Name)},      \
    {"TovanEngine.WindZone::set_" #Name, reinterpret_cast<const void*>(WindZone_set_##Name)},
const InternalCallEntry kWindZoneCalls[] = {
    WIND_ZONE_CALL_ROWS(mode)
    WIND_ZONE_CALL_ROWS(radius)
    WIND_ZONE_CALL_ROWS(windMain)
    WIND_ZONE_CALL_ROWS(windTurbulence)
    WIND_ZONE_CALL_ROWS(windPulseMagnitude)
    WIND_ZONE_CALL_ROWS(windPulseFrequency)
    {nullptr, nullptr},
};
#undef WIND_ZONE_CALL_ROWS
} // namespace

void RegisterWindZoneInternalCalls()
{
    // The table ends with a row of two null pointers, so new rows belong before it.
    RegisterInternalCallBlock(kWindZoneCalls);
}
