#include "Runtime/Core/Callbacks/GlobalCallbacks.h"

// Constant-initialised: usable from any static initialiser, never destroyed.
static constinit GlobalCallbacks s_GlobalCallbacks;

GlobalCallbacks& GetGlobalCallbacks()
{
    return s_GlobalCallbacks;
}
