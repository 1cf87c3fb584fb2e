// The module's registration: its classes come with their own records; the lifecycle callbacks
// make the manager after engine initialisation and take it down at clean-up.
#include "Modules/Physics2D/Physics2DSetup.h"
#include "Runtime/Core/Modules/EngineModules.h"

namespace
{
// The module's script calls arrive with the classes that answer them.
void Physics2DRegisterInternalCalls() {}
} // namespace

DEFINE_ENGINE_MODULE(Physics2D, Physics2DRegisterInternalCalls, CreatePhysics2DManager, DestroyPhysics2DManager)
