// The navigation module over the scripting runtime, in child processes: its script calls reach
// the runtime in block order at the internal-call stage, the class cache and its record check are
// built again at a domain reload, every navigation frame runs the current domain's pre-update, and
// an assembly without the pre-update method is reported once per cache build.
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>
#include "Modules/AI/Bindings/AIModuleScriptingClasses.h"
#include "Modules/AI/Bindings/NavigationBindings.h"
#include "Modules/AI/NavMeshManager.h"
#include "Runtime/Core/Modules/EngineLifecycleCallbacks.h"
#include "Runtime/Mono/Bindings/InternalCallRegistration.h"
#include "Runtime/Mono/MonoManager/MonoManager.h"
#include "Runtime/Mono/ScriptingDomainClasses.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/ScriptingReflection.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "Runtime/Mono/ScriptingRuntimeFunctions.h"
#include "Runtime/Mono/ScriptingRuntimeServices.h"
#include "Runtime/Testing/ChildProcess.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/Mono/MonoTestSupport.h"

void RegisterAIModule();

namespace
{
const char kAIAssembly[] = "TovanEngine.AIModule.dll";

MonoManager* StartNavigationDomain()
{
    const char* const engineAssemblies[] = {"TovanEngine.dll", "TovanEngine.CoreModule.dll", kAIAssembly};
    const char* const userAssemblies[] = {"NavigationTestScripts.dll"};
    MonoManager* manager = StartTestMonoManagerWithUserAssemblies(engineAssemblies, 3, userAssemblies, 1);
    if (manager == nullptr)
        return nullptr;
    Tovan::RegisterAIInternalCalls();
    manager->ReloadAssembly();
    return manager->GetAssemblyImages().size() > size_t(kFirstUserAssemblyIndex) ? manager : nullptr;
}

// The counter script of the domain now loaded.
ScriptingClassPtr Counter(MonoManager& manager)
{
    return FindScriptingClassInImage(manager.GetAssemblyImages()[kFirstUserAssemblyIndex], "NavigationTests", "PreUpdateCounter");
}

int CounterCalls(MonoManager& manager)
{
    ScriptingObjectPtr boxed = InvokeStaticMethod(Counter(manager), "Calls", nullptr);
    return boxed != nullptr ? *static_cast<int*>(UnboxScriptingObject(boxed)) : -1;
}
} // namespace

TEST(NavigationScripts, TheInternalCallStageRegistersTheSixBlocksInOrderOnceEach)
{
    SKIP_WITHOUT_SCRIPTING_RUNTIME();
    ChildResult result = RunInChild([] {
        CHILD_CHECK(StartTestScriptingRuntime(kScriptingRuntimeVersionLatest));
        static std::vector<std::string> recorded;
        SetInternalCallObserver([](const char* name, const void*) { recorded.emplace_back(name); });
        // The module's registration alone, as at engine start, only queues its calls for the
        // internal-call stage.
        GetEngineLifecycleCallbacks().afterInternalCallsRegistered.Clear();
        RegisterAIModule();
        CHILD_CHECK(recorded.empty());
        GetEngineLifecycleCallbacks().afterInternalCallsRegistered.Invoke();
        std::vector<std::string> expected;
        for (const InternalCallEntry* block : {Tovan::GetNavMeshDataInternalCalls(), Tovan::GetNavMeshPathInternalCalls(),
                 Tovan::GetNavMeshAgentInternalCalls(), Tovan::GetNavMeshObstacleInternalCalls(), Tovan::GetOffMeshLinkInternalCalls(),
                 Tovan::GetNavMeshBuilderInternalCalls()})
            for (const InternalCallEntry* entry = block; entry->name != nullptr; ++entry)
                expected.emplace_back(entry->name);
        CHILD_CHECK(recorded.size() == 174);
        CHILD_CHECK(recorded == expected);
        CHILD_CHECK(std::set<std::string>(recorded.begin(), recorded.end()).size() == 174);
        SetInternalCallObserver(nullptr);
        return 0;
    });
    EXPECT_EQ(0, result.exitCode) << result.output;
}

TEST(NavigationScripts, EveryNavigationFrameRunsThePreUpdateOfTheCacheADomainLoadBuilt)
{
    SKIP_WITHOUT_SCRIPTING_RUNTIME();
    ChildResult result = RunInChild([] {
        MonoManager* manager = StartNavigationDomain();
        CHILD_CHECK(manager != nullptr);
        LogCapture log;
        Tovan::AIModuleScriptingClasses& classes = Tovan::GetAIModuleScriptingClasses();
        CHILD_CHECK(classes.preUpdateMethod != nullptr && classes.buildSourceClass != nullptr && classes.triangulationClass != nullptr);
        // The shipped assembly's records and the runtime's list layout pass the check.
        CHILD_CHECK(Tovan::CheckAIModuleRecordLayouts());
        CHILD_CHECK(log.CountOfType(kLogTypeError) == 0);

        // One pre-update per navigation frame.
        Tovan::CreateNavMeshManager();
        CHILD_CHECK(InvokeStaticMethod(Counter(*manager), "Listen", nullptr) == nullptr);
        for (int frame = 0; frame < 3; ++frame)
            Tovan::PlayerLoopNavMeshAgentsUpdate();
        CHILD_CHECK(CounterCalls(*manager) == 3);
        CHILD_CHECK(log.CountOfType(kLogTypeError) == 0);

        // A cache that lost its method, as a stale one would, runs nothing; a reload frees it and
        // builds it from the reloaded assemblies, and the next frame runs their method again.
        classes.preUpdateMethod = nullptr;
        Tovan::PlayerLoopNavMeshAgentsUpdate();
        CHILD_CHECK(CounterCalls(*manager) == 3);
        manager->ReloadAssembly();
        Tovan::AIModuleScriptingClasses& rebuilt = Tovan::GetAIModuleScriptingClasses();
        CHILD_CHECK(rebuilt.buildSourceClass == FindScriptingClass(kAIAssembly, "TovanEngine.AI", "NavMeshBuildSource"));
        CHILD_CHECK(rebuilt.preUpdateMethod != nullptr &&
            GetScriptingMethodClass(rebuilt.preUpdateMethod) == FindScriptingClass(kAIAssembly, "TovanEngine.AI", "NavMesh"));
        Tovan::PlayerLoopNavMeshAgentsUpdate();
        CHILD_CHECK(CounterCalls(*manager) == 4);
        Tovan::DestroyNavMeshManager();
        return 0;
    });
    EXPECT_EQ(0, result.exitCode) << result.output;
}

TEST(NavigationScripts, AnAssemblyWithoutThePreUpdateIsReportedOncePerCacheBuild)
{
    SKIP_WITHOUT_SCRIPTING_RUNTIME();
    ChildResult result = RunInChild([] {
        CHILD_CHECK(StartTestScriptingRuntime(kScriptingRuntimeVersionLatest));
        const std::string path = MonoTestDataPath("NoAIPreUpdate/TovanEngine.AIModule.dll");
        CHILD_CHECK(g_ScriptingRuntime.mono_domain_assembly_open(GetRootScriptingDomain(), path.c_str()) != nullptr);
        const char missing[] = "Unable to find method Internal_CallOnNavMeshPreUpdate in [TovanEngine.AIModule.dll]TovanEngine.AI.NavMesh";
        LogCapture log;
        Tovan::AIModuleScriptingClasses& classes = Tovan::GetAIModuleScriptingClasses();
        CHILD_CHECK(log.Count(missing) == 1);
        CHILD_CHECK(classes.preUpdateMethod == nullptr && classes.buildSourceClass == nullptr);
        // The record check names the hit record that lost a field.
        CHILD_CHECK(log.Count("The navigation assembly's NavMeshHit is 32 bytes where the engine's record is 36") == 1);
        // Without the method the frame's pre-update does nothing and says nothing more.
        Tovan::InvokeNavMeshPreUpdate();
        CHILD_CHECK(log.Count(missing) == 1);
        Tovan::RebuildAIModuleScriptingClasses();
        CHILD_CHECK(log.Count(missing) == 2);
        return 0;
    });
    EXPECT_EQ(0, result.exitCode) << result.output;
}
