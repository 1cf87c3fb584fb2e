#include "Modules/InputSystem/InputSystemModule.h"
#include <gtest/gtest.h>
#include "Runtime/Core/Modules/EngineLifecycleCallbacks.h"
#include "Runtime/Mono/ScriptingDomainClasses.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Settings/TimeManager.h"
#include "Runtime/Testing/ChildProcess.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/Mono/MonoTestSupport.h"
#include "Runtime/Testing/Player/PlayerTestSupport.h"

namespace
{
TEST(InputSystemModule, StubCallsAnswerZeroAndTheRealTimeOrigin)
{
    playertests::EnsurePlayerObjectModel();
    playertests::ScopedFakeTimeManagerClock scoped(12.5);
    TimeManager* time = NewObject<TimeManager>();
    time->Reset();
    time->ResetTime();
    SetManagerInContext(kTimeManagerSlot, time);
    scoped.clock.Advance(3.0);
    EXPECT_EQ(NativeInputSystem_get_zeroEventTime(), 12.5);
    SetManagerInContext(kTimeManagerSlot, nullptr);
    DestroySingleObject(time);

    EXPECT_EQ(NativeInputSystem_SendOutput(1, 2, 3, nullptr), 0);
    EXPECT_EQ(NativeInputSystem_GetDeviceConfiguration(1), nullptr);
    EXPECT_EQ(NativeInputSystem_GetControlConfiguration(1, 2), nullptr);
    EXPECT_EQ(NativeInputSystem_ReportNewInputDevice(nullptr), 0);
}

TEST(InputSystemModule, RegistrationAddsOneEmptyHookPerStage)
{
    ChildResult result = RunInChild([] {
        EngineLifecycleCallbacks& callbacks = GetEngineLifecycleCallbacks();
        const uint32_t before[3] = {callbacks.afterInternalCallsRegistered.GetCount(), callbacks.afterEngineInitialized.GetCount(),
                                    callbacks.engineCleanup.GetCount()};
        RegisterInputModule();
        CHILD_CHECK(callbacks.afterInternalCallsRegistered.GetCount() == before[0] + 1);
        CHILD_CHECK(callbacks.afterEngineInitialized.GetCount() == before[1] + 1);
        CHILD_CHECK(callbacks.engineCleanup.GetCount() == before[2] + 1);
        return 0;
    });
    EXPECT_EQ(0, result.exitCode) << result.output;
}

// In a child: the runtime with one build of the module's assembly and the test calls.
ScriptingClassPtr LoadInputModule(const char* variant)
{
    if (!StartTestScriptingRuntime(kScriptingRuntimeVersionLatest))
        return nullptr;
    RegisterNativeInputSystemBindings();
    std::string folder = std::string("InputModuleTests/") + variant + "/";
    if (LoadTestAssembly((folder + "TovanEngine.InputModule.dll").c_str()) == nullptr)
        return nullptr;
    ScriptingImagePtr calls = LoadTestAssembly((folder + "InputModuleTestCalls.dll").c_str());
    return calls != nullptr ? FindTestClass(calls, "", "InputModuleProbe") : nullptr;
}

int32_t CallInt(ScriptingClassPtr probe, const char* method)
{
    return *static_cast<int32_t*>(UnboxScriptingObject(InvokeStaticMethod(probe, method, nullptr)));
}

TEST(InputSystemModule, InvokersBuildTheMethodRecordOnceAndReachTheManagedSide)
{
    SKIP_WITHOUT_SCRIPTING_RUNTIME();
    ChildResult result = RunInChild([] {
        ScriptingClassPtr probe = LoadInputModule("Complete");
        CHILD_CHECK(probe != nullptr);
        InvokeStaticMethod(probe, "Listen", nullptr);
        // The script calls reach the natives.
        CHILD_CHECK(*static_cast<int64_t*>(UnboxScriptingObject(InvokeStaticMethod(probe, "Output", nullptr))) == 0);

        CHILD_CHECK(PeekInputModuleScriptingClasses() == nullptr);
        const uint32_t setups = GetScriptingDomainSetupCallbackCount();
        const uint32_t cleanups = GetScriptingDomainCleanupCallbackCount();
        InvokeNotifyUpdate(4);
        CHILD_CHECK(PeekInputModuleScriptingClasses() != nullptr);
        CHILD_CHECK(GetScriptingDomainSetupCallbackCount() == setups + 1);
        CHILD_CHECK(GetScriptingDomainCleanupCallbackCount() == cleanups + 1);
        InvokeNotifyUpdate(2);
        CHILD_CHECK(GetScriptingDomainSetupCallbackCount() == setups + 1);
        CHILD_CHECK(CallInt(probe, "Updates") == 2);
        CHILD_CHECK(CallInt(probe, "LastUpdateType") == 2);
        CHILD_CHECK(!InvokeHasDeviceDiscoveredHandler());

        // A domain going away frees the record; the next call builds it again.
        FreeInputModuleScriptingClasses();
        CHILD_CHECK(PeekInputModuleScriptingClasses() == nullptr);
        InvokeNotifyUpdate(1);
        CHILD_CHECK(PeekInputModuleScriptingClasses() != nullptr);
        CHILD_CHECK(GetScriptingDomainSetupCallbackCount() == setups + 1);
        CHILD_CHECK(CallInt(probe, "Updates") == 3);
        return 0;
    });
    EXPECT_EQ(0, result.exitCode) << result.output;
}

TEST(InputSystemModule, MissingMethodIsLoggedAndItsInvokerCallsNothing)
{
    SKIP_WITHOUT_SCRIPTING_RUNTIME();
    ChildResult result = RunInChild([] {
        ScriptingClassPtr probe = LoadInputModule("Lacking");
        CHILD_CHECK(probe != nullptr);
        InvokeStaticMethod(probe, "Listen", nullptr);
        LogCapture log;
        InvokeNotifyUpdate(1);
        CHILD_CHECK(log.Count("Unable to find method NotifyUpdate in [TovanEngine.InputModule.dll]TovanEngineInternal.Input.NativeInputSystem") == 1);
        CHILD_CHECK(GetInputModuleScriptingClasses().notifyUpdate == nullptr);
        CHILD_CHECK(GetInputModuleScriptingClasses().notifyEvents != nullptr);
        CHILD_CHECK(CallInt(probe, "Updates") == 0);
        return 0;
    });
    EXPECT_EQ(0, result.exitCode) << result.output;
}
} // namespace
