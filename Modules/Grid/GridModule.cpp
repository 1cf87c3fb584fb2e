// The grid module's registration. Its classes register through their own records; the script
// calls of grids and grid layouts join the internal-call stage with their bindings.
#include "Runtime/Core/Modules/EngineModules.h"

namespace
{
void RegisterGridInternalCalls() {}
void StartGridModule() {}
void ShutdownGridModule() {}
} // namespace

DEFINE_ENGINE_MODULE(Grid, RegisterGridInternalCalls, StartGridModule, ShutdownGridModule)
