/*
 * Starts a scripting domain, fills it with test objects and steps it by hand.
 * StartGameScriptDomain has to succeed first, because RunScriptFrame uses the delayed-call manager
 * it installs. From there a script from MakeGameScript goes to AddScriptBehaviour, which attaches
 * it to an object from MakeGameObject, and the frame functions then run it. The timed frames and
 * GetTestGameTime share one clock that lives as long as the process, while the native calls in the
 * first namespace let the scripts act on engine objects.
 */
#include "Runtime/Testing/Mono/ScriptTestSupport.h"
#include <string>
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingReflection.h"
#include "Runtime/Mono/ScriptingRuntimeServices.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Testing/Mono/MonoTestSupport.h"
#include "Runtime/Objects/BehaviourManager.h"
#include "Runtime/Objects/DelayedCallManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/TypeManager.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
void DestroyOwnGameObject(ScriptingObjectPtr behaviour)
{
    // The scripting object may have no engine object behind it, and a component may not be
    // attached to a game object. Either case does nothing.
    Object* object = GetEngineObjectFromScriptingObject(behaviour);
    if (object != nullptr && object->Is<Component>() && static_cast<Component*>(object)->GetGameObjectPtr() != nullptr)
        DestroyObjectChecked(static_cast<Component*>(object)->GetGameObjectPtr());
}

void Disable(ScriptingObjectPtr behaviour)
{
    Object* object = GetEngineObjectFromScriptingObject(behaviour);
    if (object != nullptr && object->Is<MonoBehaviour>())
        static_cast<MonoBehaviour*>(object)->SetEnabled(false);
}

int32_t InstanceIDOf(ScriptingObjectPtr target)
{
    Object* object = GetEngineObjectFromScriptingObject(target);
    // A target without an engine object raises the scripting null exception instead of returning
    // an id.
    if (object == nullptr)
        RaiseNullException();
    return object->GetInstanceID();
}
}

dynamic_array<core::string> GameAssemblyNames()
{
    dynamic_array<core::string> names;
    for (const char* engine : { "TovanEngine.dll", "TovanEngine.CoreModule.dll", "TovanEngine.TilemapModule.dll" })
        names.push_back(core::string(engine));
    // The position of each name matters: the three engine names take 0 to 2, these 41 names take 3
    // to 43, Unused.dll takes 44 and the game's assembly lands on 45, the index ReloadGameScripts
    // checks.
    for (int i = 3; i <= 43; ++i)
        names.push_back(core::string(("AbsentModule" + std::to_string(i) + ".dll").c_str()));
    names.push_back(core::string("Unused.dll"));
    names.push_back(core::string("Assembly-CSharp.dll"));
    return names;
}

bool ReloadGameScripts(MonoManager& manager)
{
    // Registered before the reload, so the calls are in place before code from the game's assembly
    // can run.
    RegisterInternalCall("TestBindings::DestroyOwnGameObject", reinterpret_cast<const void*>(DestroyOwnGameObject));
    RegisterInternalCall("TestBindings::InstanceIDOf", reinterpret_cast<const void*>(InstanceIDOf));
    RegisterInternalCall("TestBindings::Disable", reinterpret_cast<const void*>(Disable));
    manager.SetAssemblyNames(GameAssemblyNames());
    manager.ReloadAssembly();
    // The size test comes first so that index 45 is read only when at least 46 images exist.
    return manager.GetAssemblyImages().size() > 45 && manager.GetAssemblyImages()[45] != nullptr;
}

MonoManager* StartGameScriptDomain()
{
    MonoManager* manager = StartTestMonoManager(MonoTestDataFolder(), nullptr, 0);
    if (manager == nullptr)
        return nullptr;
    // The message handler is set up before class initialisation, where classes register their
    // handlers.
    GetMessageHandler().Initialize(TypeManager::Get(), Object::GetTypeStatic());
    TypeManager::Get()->InitializeAllClasses();
    TypeManager::Get()->PostInitializeAllClasses();
    // A failed reload returns before the delayed-call manager is installed and before the world is
    // set playing.
    if (!ReloadGameScripts(*manager))
        return nullptr;
    SetManagerInContext(kDelayedCallManagerSlot, NewObject<DelayedCallManager>());
    SetIsWorldPlaying(true);
    return manager;
}

ScriptingClassPtr FindGameClass(const char* nameSpace, const char* name)
{
    // The lookup takes the class name before the namespace, the reverse of this function's own
    // parameters.
    return GetMonoManager().GetScriptingClassByAssembly(name, nameSpace, "Assembly-CSharp.dll");
}

MonoScript* MakeGameScript(const char* className, const char* nameSpace)
{
    MonoScript* script = NewObject<MonoScript>();
    script->Init(core::string(), core::string(className), core::string(nameSpace), core::string("Assembly-CSharp.dll"), false);
    script->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    return script;
}

GameObject* MakeGameObject(const char* name, bool active)
{
    GameObject* go = CreateGameObjectWithHideFlags(name, active, 0, "Transform", nullptr);
    return go;
}

MonoBehaviour* AddScriptBehaviour(GameObject& go, MonoScript* script, bool enabled)
{
    MonoBehaviour* behaviour = NewObject<MonoBehaviour>();
    go.AppendComponentBare(behaviour);
    // Disabling first keeps the behaviour out of the managers until it awakes.
    if (!enabled)
        behaviour->SetEnabled(false);
    // The script is set before CompleteAddComponent, so the behaviour already has it when it
    // awakes. A null script leaves it with no script id.
    behaviour->SetScript(script != nullptr ? script->GetInstanceID() : kInstanceIDNone);
    go.CompleteAddComponent(behaviour);
    return behaviour;
}

void RunScriptFrame()
{
    // Fixed update runs exactly once per call, whatever time has passed. The frame-clock calls get
    // two passes, one after the updates and one after the late updates.
    DelayedCallManager* calls = GetDelayedCallManager();
    calls->Update(DelayedCallEarlyPass);
    GetFixedUpdateBehaviourManager()->Update();
    calls->Update(DelayedCallFixedClock);
    GetUpdateBehaviourManager()->Update();
    calls->Update(DelayedCallFrameClock);
    GetLateUpdateBehaviourManager()->Update();
    calls->Update(DelayedCallFrameClock);
}

namespace
{
// Never reset here, so time and frame count carry over from one test to the next within a process.
GameTime s_TestGameTime;
}

void RunTimedScriptFrame(double deltaTime)
{
    // All three times move together: a clock at 1.0 given a deltaTime of 0.5 reads 1.5 in each. It
    // is installed before the frame runs, so scripts see the new time.
    s_TestGameTime.currentTime += deltaTime;
    s_TestGameTime.fixedTime = s_TestGameTime.frameTime = s_TestGameTime.currentTime;
    s_TestGameTime.frameCount += 1;
    SetGameTime(s_TestGameTime);
    RunScriptFrame();
    GetDelayedCallManager()->Update(DelayedCallEndOfFrame);
}

double GetTestGameTime()
{
    return s_TestGameTime.currentTime;
}

std::string JoinedLogLines(const LogCapture& log)
{
    // Entries of other log types are skipped: the log lines "a" and "b" with a warning between
    // them give "a|b".
    std::string joined;
    for (const LogCapture::Entry& entry : log.Entries())
        if (entry.type == kLogTypeLog)
            joined += (joined.empty() ? "" : "|") + entry.message;
    return joined;
}
