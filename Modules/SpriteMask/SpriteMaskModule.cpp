// The module's registration: the mask's script calls. The class, its render nodes and its
// graphics start-up are registered with the class itself.
#include "Modules/SpriteMask/SpriteMaskBindings.h"
#include "Runtime/Core/Modules/EngineModules.h"

namespace
{
void StartSpriteMaskModule() {}
void ShutdownSpriteMaskModule() {}
}

DEFINE_ENGINE_MODULE(SpriteMask, RegisterSpriteMaskBindings, StartSpriteMaskModule, ShutdownSpriteMaskModule)
