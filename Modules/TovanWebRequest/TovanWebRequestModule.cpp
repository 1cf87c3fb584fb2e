// The web request module's registration: its script calls, its start (the module initialised and
// its per-frame pump in the player loop's web request slot) and its shutdown.
#include "Modules/TovanWebRequest/WebRequestBindings.h"
#include "Modules/TovanWebRequest/WebRequestModule.h"
#include "Runtime/Core/Modules/EngineModules.h"
#include "Runtime/Settings/PlayerLoopCallbacks.h"

namespace
{
// "web request manager step", early in the frame, before the fixed-step loop.
const int32_t kWebRequestUpdateSlot = 12;

void WebRequestUpdate() { GetWebRequestModule().Update(); }

void StartWebRequestModule()
{
    GetWebRequestModule().Initialize();
    (void)INSTALL_PLAYER_LOOP_SLOT(kWebRequestUpdateSlot, &WebRequestUpdate, "TovanWebRequest");
}

void ShutdownWebRequestModule()
{
    ClearPlayerLoopSlot(kWebRequestUpdateSlot);
    GetWebRequestModule().Shutdown();
}
}

DEFINE_ENGINE_MODULE(TovanWebRequest, RegisterWebRequestBindings, StartWebRequestModule, ShutdownWebRequestModule)
