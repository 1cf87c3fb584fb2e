/*
 * Brings the object model up once per process and defines the frame time and playing flag that
 * tests feed to the input manager. Repeated calls to EnsureInputObjectModel return at once.
 */
#include "Runtime/Testing/Input/InputObjectModel.h"
#include <cstdlib>
#include "Runtime/Core/Modules/RuntimeInitializeAndCleanup.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/ObjectModelHooks.h"
#include "Runtime/Objects/TypeManager.h"

namespace inputtests
{
float FrameClock::s_DeltaTime = 0.02f;
bool FrameClock::s_WorldPlaying = true;

void EnsureInputObjectModel()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    RegisterRuntimeInitializeAndCleanup::RunInitializers();
    InitializeObjectModel();
    RegisterMessageParameterTypes();
    // The order matters: classes are registered before they get type indices, and the message
    // handler is initialised from that type table before its callbacks are resolved.
    TypeManager::Get()->RegisterAllLinkedClasses();
    if (!TypeManager::Get()->AssignRuntimeTypeIndices())
        std::abort();
    GetMessageHandler().Initialize(TypeManager::Get(), Object::GetTypeStatic());
    TypeManager::Get()->InitializeAllClasses();
    TypeManager::Get()->PostInitializeAllClasses();
    GetMessageHandler().ResolveCallbacks();
    InitializeManagerContextTypes();
}
}
