#pragma once
// The stages of engine start-up and shutdown, as callback arrays. Feature modules append their
// work here from their registration functions (see EngineModules.h); the player invokes each
// array at its stage, so the core never names a module.
#include "Runtime/Core/Callbacks/CallbackArray.h"

// Every library with script calls adds its registration here, more than a callback array holds.
const uint32_t kMaxBindingBlockRegistrations = 256;

struct EngineLifecycleCallbacks
{
    // Runs once the engine without graphics is initialised: module types, player-loop slots,
    // global callbacks, module interfaces.
    CallbackArray<> afterEngineInitialized;
    // Runs once the core script internal calls are registered: the modules' internal calls.
    CallbackArray<> afterInternalCallsRegistered;
    // Runs right after it: the binding blocks of the libraries, added by their wiring rows.
    CallbackArrayOf<kMaxBindingBlockRegistrations> bindingBlockRegistrations;
    // Runs at engine shutdown: modules destroy their interfaces.
    CallbackArray<> engineCleanup;
    // Runs once inside InitializeEngineModulesOnce. No module uses it at present.
    CallbackArray<EngineLifecycleCallbacks&> moduleInitializers;
    // Set once InitializeEngineModulesOnce has run.
    bool modulesInitialized;
};

// The process-wide registry; usable from static initialisers, never destroyed.
EngineLifecycleCallbacks& GetEngineLifecycleCallbacks();

// The first call registers every engine module, runs the runtime initialisers registered so
// far and invokes the module initialisers; later calls do nothing. Reached from whichever of
// internal-call registration, class registration, engine initialisation or clean-up comes first.
void InitializeEngineModulesOnce(EngineLifecycleCallbacks& registry);

// Registers the core script internal calls, initialises the engine modules and runs the
// after-internal-calls array, then the libraries' binding blocks. The scripting bridge calls it once when its runtime starts.
void RegisterAllInternalCalls();

// The core's script binding blocks live above the core; the layer that owns them installs the
// function that registers them all before the scripting runtime starts. Null registers none.
typedef void (*RegisterInternalCallsFunction)();
void SetCoreInternalCallRegistration(RegisterInternalCallsFunction registerCoreInternalCalls);

// A library's binding blocks, registered once the runtime starts and after the core's: each
// library that owns blocks adds its one registration function from its row of the engine's wiring
// list, and takes it away again at removal. Adding a function twice keeps one entry.
void AddBindingBlockRegistration(RegisterInternalCallsFunction registerBlocks);
void RemoveBindingBlockRegistration(RegisterInternalCallsFunction registerBlocks);
