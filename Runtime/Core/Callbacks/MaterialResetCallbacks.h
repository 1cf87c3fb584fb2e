#pragma once
// The material-reset callbacks: rendering modules that cache materials (or passes of them)
// register here to drop what they hold when materials are reset. Main thread.
#include "Runtime/Core/Callbacks/CallbackArray.h"

CallbackArray<>& GetMaterialResetCallbacks();
