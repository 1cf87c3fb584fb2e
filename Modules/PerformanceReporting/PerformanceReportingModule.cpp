// The performance reporting module's registration: the script calls of PerformanceReporting, and
// at its start the frame-time sample step, which does nothing without an active manager (a global
// manager of the game's settings).
#include "Modules/PerformanceReporting/PerformanceReportingManager.h"
#include "Runtime/Core/Modules/EngineModules.h"
#include "Runtime/Mono/Bindings/InternalCallRegistration.h"
#include "Runtime/Settings/PlayerLoopCallbacks.h"

namespace
{
bool PerformanceReporting_get_enabled()
{
    PerformanceReportingManager* manager = GetPerformanceReportingManager();
    return manager != nullptr && manager->IsEnabled();
}

void PerformanceReporting_set_enabled(bool enabled)
{
    if (PerformanceReportingManager* manager = GetPerformanceReportingManager())
        manager->SetEnabled(enabled);
}

const InternalCallEntry kPerformanceReportingCalls[] = {
    {"TovanEngine.Analytics.PerformanceReporting::get_enabled", reinterpret_cast<const void*>(&PerformanceReporting_get_enabled)},
    {"TovanEngine.Analytics.PerformanceReporting::set_enabled", reinterpret_cast<const void*>(&PerformanceReporting_set_enabled)},
    {nullptr, nullptr},
};

void RegisterPerformanceReportingBindings() { RegisterInternalCallBlock(kPerformanceReportingCalls); }
} // namespace

void StartPerformanceReportingModule()
{
    (void)INSTALL_PLAYER_LOOP_SLOT(kPerformanceFrameSampleLoopSlot, &PerformanceReportingManager::SampleFrame, "PerformanceReporting");
}

void ShutdownPerformanceReportingModule()
{
    ClearPlayerLoopSlot(kPerformanceFrameSampleLoopSlot);
}

DEFINE_ENGINE_MODULE(PerformanceReporting, &RegisterPerformanceReportingBindings, StartPerformanceReportingModule, ShutdownPerformanceReportingModule)
