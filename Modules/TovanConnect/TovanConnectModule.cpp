// The connect module's registration. Its settings class registers with the object model; the
// services that read it start elsewhere, so the three lifecycle entries do nothing yet.
#include "Runtime/Core/Modules/EngineModules.h"

DEFINE_ENGINE_MODULE(TovanConnect, nullptr, nullptr, nullptr)
