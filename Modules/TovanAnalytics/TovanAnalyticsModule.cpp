// The analytics module's registration: the script calls of the remote settings, the connect
// settings and the session information, then those of the scripts' analytics handler; after engine initialisation the player session tracker and then the analytics
// session service, which scripts hear through the connect module's assembly; at clean-up the
// service, then the tracker.
#include "Modules/TovanAnalytics/Handler/AnalyticsScriptBindings.h"
#include "Modules/TovanAnalytics/Session/AnalyticsSessionService.h"
#include "Modules/TovanAnalytics/Session/ConnectModuleScriptingClasses.h"
#include "Modules/TovanConnect/PlayerSessionTracker.h"
#include "Runtime/Core/Modules/EngineModules.h"

namespace
{
void RegisterAnalyticsModuleInternalCalls()
{
    RegisterConnectModuleInternalCalls();
    RegisterAnalyticsInternalCalls();
}

void StartAnalyticsModule()
{
    CreatePlayerSessionTracker();
    SetSessionStateScriptObserver(&NotifyScriptsOfSessionState);
    AnalyticsSessionService::Create();
    GetAnalyticsSessionService()->GetRemoteSettings().SetUpdateNotifier(&NotifyScriptsOfRemoteSettings);
}

void ShutdownAnalyticsModule()
{
    AnalyticsSessionService::Destroy();
    SetSessionStateScriptObserver(nullptr);
    DestroyPlayerSessionTracker();
}
} // namespace

DEFINE_ENGINE_MODULE(TovanAnalytics, &RegisterAnalyticsModuleInternalCalls, &StartAnalyticsModule, &ShutdownAnalyticsModule)
