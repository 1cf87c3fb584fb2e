/*
 * Connects the script calls, the operation scripting and the wait before a domain reload, and
 * takes them down in reverse order.
 */
#include "Runtime/Scene/SceneWiring.h"
#include "Runtime/Mono/MonoManager/MonoManager.h"
#include "Runtime/Scene/AsyncOperationScripting.h"
#include "Runtime/Scene/PreloadManager.h"
#include "Runtime/Scene/SceneManagerBindings.h"

namespace
{
// No background load may run while the script domain changes under it.
void FinishPreloadingBeforeDomainReload()
{
    GetPreloadManager().WaitForAllAsyncOperationsToComplete();
}
}

void InstallSceneWiring()
{
    InstallSceneBindingBlocks();
    InstallAsyncOperationScripting();
    SetWaitForAllAsyncOperationsHook(&FinishPreloadingBeforeDomainReload);
}

void RemoveSceneWiring()
{
    // Cleared first, so a reload during teardown no longer reaches the preload manager through
    // this hook.
    SetWaitForAllAsyncOperationsHook(nullptr);
    RemoveAsyncOperationScripting();
    RemoveSceneBindingBlocks();
}
