// The performance reporting module's registration: the script calls of PerformanceReporting. The
// manager is a global manager of the game's settings and needs no start-up of its own.
#include "Modules/PerformanceReporting/PerformanceReportingManager.h"
#include "Runtime/Core/Modules/EngineModules.h"
#include "Runtime/Mono/Bindings/InternalCallRegistration.h"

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

DEFINE_ENGINE_MODULE(PerformanceReporting, &RegisterPerformanceReportingBindings, nullptr, nullptr)
