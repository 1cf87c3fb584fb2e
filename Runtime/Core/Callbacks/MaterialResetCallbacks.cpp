#include "Runtime/Core/Callbacks/MaterialResetCallbacks.h"

// Constant-initialised, like the global callback arrays: usable from any start-up entry.
static constinit CallbackArray<> s_MaterialResetCallbacks;

CallbackArray<>& GetMaterialResetCallbacks()
{
    return s_MaterialResetCallbacks;
}
