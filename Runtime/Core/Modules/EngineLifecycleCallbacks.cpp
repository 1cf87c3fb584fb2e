#include "Runtime/Core/Modules/EngineLifecycleCallbacks.h"
#include "Runtime/Core/Modules/EngineModules.h"
#include "Runtime/Core/Modules/RuntimeInitializeAndCleanup.h"

// Constant-initialised (zeroed) rather than allocated on first use: it is reached from static
// initialisers, possibly before the memory manager exists, and lives until the process ends.
static constinit EngineLifecycleCallbacks s_EngineLifecycleCallbacks = {};
static constinit RegisterInternalCallsFunction s_RegisterCoreInternalCalls = nullptr;

EngineLifecycleCallbacks& GetEngineLifecycleCallbacks()
{
    return s_EngineLifecycleCallbacks;
}

void InitializeEngineModulesOnce(EngineLifecycleCallbacks& registry)
{
    if (registry.modulesInitialized)
        return;
    // Set first, so that a runtime initialiser that reaches this again does not register every
    // module a second time.
    registry.modulesInitialized = true;
    RegisterAllEngineModules();
    RegisterRuntimeInitializeAndCleanup::RunInitializers();
    registry.moduleInitializers.Invoke(registry);
}

void SetCoreInternalCallRegistration(RegisterInternalCallsFunction registerCoreInternalCalls)
{
    s_RegisterCoreInternalCalls = registerCoreInternalCalls;
}

void RegisterAllInternalCalls()
{
    if (s_RegisterCoreInternalCalls != nullptr)
        s_RegisterCoreInternalCalls();
    EngineLifecycleCallbacks& registry = GetEngineLifecycleCallbacks();
    InitializeEngineModulesOnce(registry);
    registry.afterInternalCallsRegistered.Invoke();
    registry.bindingBlockRegistrations.Invoke();
}

void AddBindingBlockRegistration(RegisterInternalCallsFunction registerBlocks)
{
    (void)GetEngineLifecycleCallbacks().bindingBlockRegistrations.RegisterOnce(registerBlocks);
}

void RemoveBindingBlockRegistration(RegisterInternalCallsFunction registerBlocks)
{
    GetEngineLifecycleCallbacks().bindingBlockRegistrations.Unregister(registerBlocks);
}
