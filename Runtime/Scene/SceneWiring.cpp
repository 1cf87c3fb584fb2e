#include "Runtime/Scene/SceneWiring.h"
#include "Runtime/Scene/AsyncOperationScripting.h"
#include "Runtime/Scene/SceneManagerBindings.h"

void InstallSceneWiring()
{
    InstallSceneBindingBlocks();
    InstallAsyncOperationScripting();
}

void RemoveSceneWiring()
{
    RemoveAsyncOperationScripting();
    RemoveSceneBindingBlocks();
}
