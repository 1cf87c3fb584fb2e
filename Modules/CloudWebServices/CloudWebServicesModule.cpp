// The cloud web services module's registration. Its manager class registers with the object
// model; the module's start fills the frame step of the cloud services, which does nothing until
// a manager exists.
#include "Modules/CloudWebServices/CloudWebServicesManager.h"
#include "Runtime/Core/Modules/EngineModules.h"
#include "Runtime/Settings/PlayerLoopCallbacks.h"

void StartCloudWebServicesModule()
{
    (void)INSTALL_PLAYER_LOOP_SLOT(kCloudWebServicesLoopSlot, &CloudWebServicesManager::ProcessFrame, "CloudWebServices");
}

void ShutdownCloudWebServicesModule()
{
    ClearPlayerLoopSlot(kCloudWebServicesLoopSlot);
}

DEFINE_ENGINE_MODULE(CloudWebServices, nullptr, StartCloudWebServicesModule, ShutdownCloudWebServicesModule)
