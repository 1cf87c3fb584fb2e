#pragma once
// One process-wide pointer per module service, so that the core and other modules can reach a
// module that may be absent. A module stores its interface object in its start-up callback and
// clears it in its clean-up callback; a reader treats null as "module absent", and the player's
// start-up check names every interface still null once it has started.
//
// Set and cleared on the main thread during start-up and shutdown; read from any thread in
// between. The registry owns none of the objects.

#define MODULE_INTERFACE(Name, Class) class Class;
#include "Runtime/Core/Modules/ModuleInterfaces.inc"
#undef MODULE_INTERFACE

#define MODULE_INTERFACE(Name, Class) \
    Class* Get##Name##Interface(); \
    void Set##Name##Interface(Class* moduleInterface);
#include "Runtime/Core/Modules/ModuleInterfaces.inc"
#undef MODULE_INTERFACE

// For an interface whose base class gives the neutral answers of an absent module: the module's
// object, or one base-class object standing in for it, so that callers need no null test.
template <class Class>
Class& ModuleOrNullObject(Class* moduleInterface)
{
    static Class s_NullObject;
    return moduleInterface != nullptr ? *moduleInterface : s_NullObject;
}
