// The analytics module's registration. Its manager and session service are not built yet: the
// three lifecycle entries do nothing.
#include "Runtime/Core/Modules/EngineModules.h"

DEFINE_ENGINE_MODULE(TovanAnalytics, nullptr, nullptr, nullptr)
