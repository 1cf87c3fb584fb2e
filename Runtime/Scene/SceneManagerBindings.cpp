// The scripts' asynchronous scene load: SceneManager.LoadSceneAsyncNameIndexInternal. The
// call joins the scripting runtime's table once its core calls are registered, since the scene
// manager sits above the scripting bridge.
#include "Runtime/Scene/SceneManagerBindings.h"
#include "Runtime/Core/Modules/EngineLifecycleCallbacks.h"
#include "Runtime/Mono/Bindings/InternalCallRegistration.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Scene/PreloadManagerOperation.h"
#include "Runtime/Scene/SceneManager.h"

namespace
{
// The scene manager logs its own errors for a scene the build lacks. Scripts get no operation
// object yet, so the call's reference is given back at once; the load runs on regardless.
void SceneManager_LoadSceneAsyncNameIndexInternal(ScriptingStringPtr sceneName, int32_t sceneBuildIndex, bool isAdditive, bool mustCompleteNextFrame)
{
    core::string name = sceneName != nullptr ? ScriptingStringToUtf8(sceneName) : core::string();
    if (PreloadManagerOperation* operation = GetSceneManager().LoadSceneByNameOrIndex(name, sceneBuildIndex, isAdditive, mustCompleteNextFrame))
        operation->Release();
}

const InternalCallEntry kSceneManagerCalls[] = {
    { "TovanEngine.SceneManagement.SceneManager::LoadSceneAsyncNameIndexInternal",
      reinterpret_cast<const void*>(SceneManager_LoadSceneAsyncNameIndexInternal) },
    { nullptr, nullptr },
};

}

void RegisterSceneManagerBindings()
{
    RegisterInternalCallBlock(kSceneManagerCalls);
}

void InstallSceneBindingBlocks() { AddBindingBlockRegistration(&RegisterSceneManagerBindings); }
void RemoveSceneBindingBlocks() { RemoveBindingBlockRegistration(&RegisterSceneManagerBindings); }
