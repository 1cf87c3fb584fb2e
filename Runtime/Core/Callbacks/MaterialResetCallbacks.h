#pragma once
// The material-reset event: rendering modules that keep materials or passes bound to the graphics
// device register here to drop what a newly started device no longer holds. The device-event
// dispatch raises it each time a graphics device has started, before native plug-ins hear of it.
#include "Runtime/Core/Callbacks/CallbackArray.h"

typedef CallbackArray<> MaterialResetCallbacksArray;
MaterialResetCallbacksArray& MaterialResetCallbacks();
