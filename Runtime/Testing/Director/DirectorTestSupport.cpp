/*
 * Starts a script domain with the director's test assembly and drives playable directors through
 * frames by hand. StartDirectorTestDomain must succeed first: it stores the script image in which
 * the class lookups search, and creates the director manager that RunDirectorFrame steps. The
 * small native functions at the top are bound to the test scripts, which use them to build and
 * check graphs. Time comes from one shared step value instead of a real clock.
 */
#include "Runtime/Testing/Director/DirectorTestSupport.h"
#include "Modules/Director/DirectorScriptBindings.h"
#include "Modules/Director/PlayableDirector.h"
#include "Modules/Director/ScriptPlayables.h"
#include "Runtime/Director/DirectorManager.h"
#include "Runtime/Director/Playable.h"
#include "Runtime/Director/PlayableArgumentChecks.h"
#include "Runtime/Director/PlayableGraph.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Mono/MonoManager/MonoManager.h"
#include "Runtime/Mono/ScriptObjectServices.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/ScriptingReflection.h"
#include "Runtime/Mono/ScriptingRuntimeServices.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Objects/BehaviourManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/TypeManager.h"
#include "Runtime/Testing/Mono/MonoTestSupport.h"

namespace directortest
{
namespace
{
ScriptingImagePtr s_Scripts = nullptr;
float s_DeltaTime = 0.0f;

// Leaves the handle null when the graph's handle no longer leads to a graph. The playable joins
// the graph before its duration and script instance are set, and its handle is given out last.
void CreateScriptPlayable(PlayableGraphHandle* graph, ScriptingObjectPtr behaviour, double duration, PlayableHandle* handle)
{
    *handle = PlayableHandle();
    PlayableGraph* target = static_cast<PlayableGraph*>(graph->Target());
    if (target == nullptr)
        return;
    Playable* playable = TOVAN_NEW(Playable, kMemDirector)();
    target->AddPlayable(*playable);
    playable->SetDuration(duration);
    playable->SetScriptInstance(behaviour);
    *handle = playable->GetHandle();
}

void CheckGraph(PlayableGraphHandle* graph) { ValidatePlayableGraphHandle(*graph); }
uint8_t CheckPlayable(PlayableHandle* handle, uint8_t allowNull) { return ValidatePlayableHandleArgument(*handle, allowNull != 0) ? 1 : 0; }

void SetInputCount(PlayableHandle* handle, int32_t count)
{
    // Does nothing unless the handle passes the check; a null handle is not allowed here.
    if (ValidatePlayableHandleArgument(*handle, false))
        static_cast<Playable*>(handle->Target())->SetInputCount(count);
}

uint8_t Connect(PlayableGraphHandle* graph, PlayableHandle* source, PlayableHandle* destination)
{
    return ConnectPlayablesInGraph(*graph, *source, 0, *destination, -1) ? 1 : 0;
}
}

// The types are initialised and the native calls registered before ReloadAssembly loads the
// assemblies, and the director manager exists before its clocks are set and the script playables
// are started. Returns false when the manager cannot be started or the test assembly has no image
// after the reload; the later steps are then not run.
bool StartDirectorTestDomain()
{
    static const char* const kEngineAssemblies[] = {"TovanEngine.dll", "TovanEngine.CoreModule.dll", "TovanEngine.TilemapModule.dll", "TovanEngine.DirectorModule.dll"};
    static const char* const kUserAssemblies[] = {"DirectorTestScripts.dll"};
    MonoManager* manager = StartTestMonoManagerWithUserAssemblies(kEngineAssemblies, 4, kUserAssemblies, 1);
    if (manager == nullptr)
        return false;
    GetMessageHandler().Initialize(TypeManager::Get(), Object::GetTypeStatic());
    TypeManager::Get()->InitializeAllClasses();
    TypeManager::Get()->PostInitializeAllClasses();
    RegisterDirectorScriptBindings();
    RegisterInternalCall("DirectorTests.Native::CreateScriptPlayable", reinterpret_cast<const void*>(CreateScriptPlayable));
    RegisterInternalCall("DirectorTests.Native::CheckGraph", reinterpret_cast<const void*>(CheckGraph));
    RegisterInternalCall("DirectorTests.Native::CheckPlayable", reinterpret_cast<const void*>(CheckPlayable));
    RegisterInternalCall("DirectorTests.Native::SetInputCount", reinterpret_cast<const void*>(SetInputCount));
    RegisterInternalCall("DirectorTests.Native::Connect", reinterpret_cast<const void*>(Connect));
    // Binds the test scripts' call to the director's own function, so both reach the same code.
    RegisterInternalCall("DirectorTests.Native::GetCurrentGraph",
        FindInternalCallInBlock(kPlayableDirectorCalls, "TovanEngine.Playables.PlayableDirector::INTERNAL_CALL_InternalGetCurrentGraph"));
    manager->ReloadAssembly();
    if (manager->GetAssemblyImages().size() <= size_t(kFirstUserAssemblyIndex))
        return false;
    s_Scripts = manager->GetAssemblyImages()[kFirstUserAssemblyIndex];
    if (s_Scripts == nullptr)
        return false;
    SetIsWorldPlaying(true);
    CreateDirectorManager();
    // The clocks read s_DeltaTime each time they are asked, so one assignment in RunDirectorFrame
    // changes the scaled and the unscaled step together. The time scale stays at 1.
    DirectorClocks clocks;
    clocks.deltaTime = [] { return s_DeltaTime; };
    clocks.unscaledDeltaTime = [] { return s_DeltaTime; };
    clocks.timeScale = [] { return 1.0f; };
    GetDirectorManagerPtr()->SetClocks(clocks);
    StartDirectorPlayableScripts();
    return true;
}

ScriptingClassPtr TestClass(const char* name)
{
    return FindScriptingClassInImage(s_Scripts, "DirectorTests", name);
}

ScriptingObjectPtr NewTestObject(const char* name)
{
    ScriptingObjectPtr object = CreateScriptingObject(TestClass(name));
    RunScriptingDefaultConstructor(object);
    return object;
}

Object* NewAsset(const char* className)
{
    // The asset is made on the script side first, and the engine object behind it is what the
    // caller gets, ready for AddDirector.
    ScriptingObjectPtr asset = CreateScriptableObjectFromType(GetScriptingSystemType(TestClass(className)), true);
    return GetEngineObjectFromScriptingObject(asset);
}

// The method must be a static one of the class Calls and return a string, because its result is
// cast to one without a check.
std::string CallText(const char* method, void** arguments)
{
    ScriptingObjectPtr result = InvokeStaticMethod(TestClass("Calls"), method, arguments);
    return ScriptingStringToUtf8(reinterpret_cast<ScriptingStringPtr>(result)).c_str();
}

std::string TakeLog()
{
    ScriptingObjectPtr result = InvokeStaticMethod(TestClass("LoggingBehaviour"), "TakeLog", nullptr);
    return ScriptingStringToUtf8(reinterpret_cast<ScriptingStringPtr>(result)).c_str();
}

PlayableDirector* AddDirector(Object* asset, bool activeObject, bool enabled, int32_t initialState)
{
    GameObject* go = CreateGameObjectWithHideFlags("Director", activeObject, 0, "Transform", nullptr);
    PlayableDirector* director = NewObject<PlayableDirector>();
    // The component is attached bare, then configured, and CompleteAddComponent runs last, so the
    // enabled flag, the initial state and the asset are already in place when the adding is
    // completed.
    go->AppendComponentBare(director);
    if (!enabled)
        director->SetEnabled(false);
    director->SetInitialState(PlayState(initialState));
    director->SetPlayableAsset(asset);
    go->CompleteAddComponent(director);
    return director;
}

void RunDirectorFrame(float deltaTime)
{
    // Set before anything runs, because the clocks read it during the frame. It keeps its value
    // until the next call.
    s_DeltaTime = deltaTime;
    DirectorManager& manager = *GetDirectorManagerPtr();
    manager.FrameStart();
    // The order of a frame: passes 0 to 4, then the deferred evaluation, then the late update of
    // behaviours, and passes 5 and 6 only after that. Moving a pass across the late update would
    // change what scripts see there.
    for (int32_t pass = 0; pass <= 4; ++pass)
        manager.UpdatePass(pass);
    manager.DeferredEvaluationStage();
    GetLateUpdateBehaviourManager()->Update();
    manager.UpdatePass(5);
    manager.UpdatePass(6);
}
}
