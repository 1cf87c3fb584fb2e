// The module's registration: its classes come with their own records; the lifecycle callbacks
// register the script calls, make the manager after engine initialisation and take it down at
// clean-up.
#include "Modules/Physics2D/Physics2DSetup.h"
#include "Modules/Physics2D/Scripting/Physics2DBindings.h"
#include "Runtime/Core/Modules/EngineModules.h"

namespace
{
void Physics2DRegisterInternalCalls()
{
    RegisterPhysics2DBindings();
}

// The manager answers the module interface, which also gives collision messages their managed
// argument.
void Physics2DStartUp()
{
    CreatePhysics2DManager();
}
} // namespace

DEFINE_ENGINE_MODULE(Physics2D, Physics2DRegisterInternalCalls, Physics2DStartUp, DestroyPhysics2DManager)
