#include "Runtime/Core/Callbacks/MaterialResetCallbacks.h"

// Constant-initialised: usable from any static initialiser, never destroyed.
static constinit MaterialResetCallbacksArray s_MaterialResetCallbacks;

MaterialResetCallbacksArray& MaterialResetCallbacks()
{
    return s_MaterialResetCallbacks;
}
