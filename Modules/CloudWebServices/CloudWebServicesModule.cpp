// The cloud web services module's registration. Its manager and service handlers are not built
// yet: the three lifecycle entries do nothing, as they do in the player once they are.
#include "Runtime/Core/Modules/EngineModules.h"

DEFINE_ENGINE_MODULE(CloudWebServices, nullptr, nullptr, nullptr)
