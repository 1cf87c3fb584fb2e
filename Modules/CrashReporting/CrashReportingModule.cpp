// The crash reporting module's registration: the script calls of CrashReportHandler. The manager
// is a global manager of the game's settings; it needs no start-up or clean-up of its own.
#include "Modules/CrashReporting/CrashReportManager.h"
#include "Modules/CrashReporting/CrashReporter.h"
#include "Runtime/Core/Modules/EngineModules.h"
#include "Runtime/Mono/Bindings/InternalCallRegistration.h"

namespace
{
bool CrashReportHandler_get_enableCaptureExceptions()
{
    CrashReportManager* manager = GetCrashReportManager();
    CrashReporter* reporter = manager != nullptr ? manager->GetReporter() : nullptr;
    return reporter != nullptr && reporter->GetCaptureExceptions();
}

// Without a reporter nothing is kept: each new reporter starts capturing.
void CrashReportHandler_set_enableCaptureExceptions(bool capture)
{
    CrashReportManager* manager = GetCrashReportManager();
    if (CrashReporter* reporter = manager != nullptr ? manager->GetReporter() : nullptr)
        reporter->SetCaptureExceptions(capture);
}

const InternalCallEntry kCrashReportHandlerCalls[] = {
    {"TovanEngine.CrashReportHandler.CrashReportHandler::get_enableCaptureExceptions",
        reinterpret_cast<const void*>(&CrashReportHandler_get_enableCaptureExceptions)},
    {"TovanEngine.CrashReportHandler.CrashReportHandler::set_enableCaptureExceptions",
        reinterpret_cast<const void*>(&CrashReportHandler_set_enableCaptureExceptions)},
    {nullptr, nullptr},
};

void RegisterCrashReportHandlerBindings() { RegisterInternalCallBlock(kCrashReportHandlerCalls); }
} // namespace

DEFINE_ENGINE_MODULE(CrashReporting, &RegisterCrashReportHandlerBindings, nullptr, nullptr)
