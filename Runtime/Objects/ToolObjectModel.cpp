#include "Runtime/Objects/ToolObjectModel.h"
#include "Runtime/Core/Modules/EngineLifecycleCallbacks.h"
#include "Runtime/Core/Modules/RuntimeInitializeAndCleanup.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Objects/TypeManager.h"

bool InitializeObjectModelForTool()
{
    RegisterRuntimeInitializeAndCleanup::RunInitializers();
    InitializeObjectModel();
    RegisterMessageParameterTypes();
    TypeManager::Get()->RegisterAllLinkedClasses();
    InitializeEngineModulesOnce(GetEngineLifecycleCallbacks());
    if (!TypeManager::Get()->AssignRuntimeTypeIndices())
        return false;
    // Classes register their message handlers while they initialise: the messages are numbered
    // first, against the type indices just assigned.
    GetMessageHandler().Initialize(TypeManager::Get(), Object::GetTypeStatic());
    InitializeManagerContextTypes();
    // Objects made here are stored, not played: behaviours bound to scripts that no runtime has
    // loaded are expected, not missing.
    SetIsWorldPlaying(false);
    TypeManager::Get()->InitializeAllClasses();
    return true;
}
