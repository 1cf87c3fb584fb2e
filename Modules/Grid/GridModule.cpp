// The grid module's registration. Its classes register through their own records; the script
// calls of grids and grid layouts are registered at the internal-call stage, and the module has
// nothing to start or shut down.
#include "Modules/Grid/Scripting/GridBindings.h"
#include "Runtime/Core/Modules/EngineModules.h"

namespace
{
void RegisterGridInternalCalls() { RegisterGridBindings(); }
void StartGridModule() {}
void ShutdownGridModule() {}
} // namespace

DEFINE_ENGINE_MODULE(Grid, RegisterGridInternalCalls, StartGridModule, ShutdownGridModule)
