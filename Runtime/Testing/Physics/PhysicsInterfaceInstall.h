/*
 * Registers the module's callbacks and calls the start-up and cleanup ones directly, so a test
 * needs no engine run. Install must come before Remove, which relies on the counts it saved.
 */
#pragma once
// Installs the module's interface object the way engine start-up does, and takes it out again.
#include "Runtime/Core/Modules/EngineLifecycleCallbacks.h"

void RegisterPhysicsModule();

namespace physicstests
{
class InstalledPhysicsInterface
{
public:
    void Install()
    {
        // The counts taken before registering are also the indices of the first entries the module
        // adds.
        EngineLifecycleCallbacks& registry = GetEngineLifecycleCallbacks();
        m_InternalCalls = registry.afterInternalCallsRegistered.GetCount();
        m_EngineInitialized = registry.afterEngineInitialized.GetCount();
        m_Cleanup = registry.engineCleanup.GetCount();
        RegisterPhysicsModule();
        reinterpret_cast<void (*)()>(registry.afterEngineInitialized.GetEntry(m_EngineInitialized).function)();
    }
    void Remove()
    {
        EngineLifecycleCallbacks& registry = GetEngineLifecycleCallbacks();
        // Cleanup has to run while its entry is still registered.
        reinterpret_cast<void (*)()>(registry.engineCleanup.GetEntry(m_Cleanup).function)();
        // Unregisters from the end, so entries that were there before Install stay.
        auto trim = [](CallbackArray<>& array, uint32_t count) {
            while (array.GetCount() > count)
                array.Unregister(reinterpret_cast<CallbackArray<>::Function>(array.GetEntry(array.GetCount() - 1).function));
        };
        trim(registry.afterInternalCallsRegistered, m_InternalCalls);
        trim(registry.afterEngineInitialized, m_EngineInitialized);
        trim(registry.engineCleanup, m_Cleanup);
    }

private:
    uint32_t m_InternalCalls = 0, m_EngineInitialized = 0, m_Cleanup = 0;
};
} // namespace physicstests
