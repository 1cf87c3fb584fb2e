#include "Runtime/Core/Modules/EngineModules.h"
#include "Runtime/Core/Modules/EngineLifecycleCallbacks.h"

// Every module library is optional: a partial build must link, and a module that is not built
// must register nothing. The registration functions are therefore weak references: one that no
// linked library defines resolves to null and is skipped. A weak reference does not pull a
// member out of a static library, so executables link the module libraries whole
// (tovan_link_engine_modules), which also keeps the modules' own static data. Linking and
// registration then cannot disagree: a module registers exactly when it is linked in.
#define ENGINE_MODULE(Name) extern void Register##Name##Module() __attribute__((weak));
#define EMPTY_ENGINE_MODULE(Name)
#define ENGINE_MODULE_EARLY_ENTRY(Name) extern void Register##Name##ModuleEarlyEntry() __attribute__((weak));
#include "Modules/ModuleList.inc"
#undef ENGINE_MODULE
#undef EMPTY_ENGINE_MODULE
#undef ENGINE_MODULE_EARLY_ENTRY

static void NoModuleWork()
{
}

void RegisterEngineModuleCallbacks(void (*registerInternalCalls)(), void (*startUp)(), void (*shutdown)())
{
    EngineLifecycleCallbacks& registry = GetEngineLifecycleCallbacks();
    // A module registered twice would register each of its script calls twice.
    if (registerInternalCalls != nullptr)
        registry.afterInternalCallsRegistered.RegisterOnce(registerInternalCalls);
    else
        registry.afterInternalCallsRegistered.Register(&NoModuleWork);
    registry.afterEngineInitialized.Register(startUp != nullptr ? startUp : &NoModuleWork);
    registry.engineCleanup.Register(shutdown != nullptr ? shutdown : &NoModuleWork);
}

void RegisterAllEngineModules()
{
#define ENGINE_MODULE(Name) if (&Register##Name##Module != nullptr) Register##Name##Module();
#define EMPTY_ENGINE_MODULE(Name) RegisterEngineModuleCallbacks(nullptr, nullptr, nullptr);
#define ENGINE_MODULE_EARLY_ENTRY(Name) \
    if (&Register##Name##ModuleEarlyEntry != nullptr) \
        Register##Name##ModuleEarlyEntry(); \
    else \
        RegisterEngineModuleCallbacks(nullptr, nullptr, nullptr);
#include "Modules/ModuleList.inc"
#undef ENGINE_MODULE
#undef EMPTY_ENGINE_MODULE
#undef ENGINE_MODULE_EARLY_ENTRY
}
