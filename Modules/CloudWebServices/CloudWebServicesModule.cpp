// The cloud web services module's registration. Its manager class registers with the object
// model; the three lifecycle entries do nothing in the player.
#include "Runtime/Core/Modules/EngineModules.h"

DEFINE_ENGINE_MODULE(CloudWebServices, nullptr, nullptr, nullptr)
