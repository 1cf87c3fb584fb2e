// A script's coroutine that yields an asynchronous operation waits for the operation's completion,
// the managed "completed" event follows, and the coroutine lets go of the operation when it ends;
// a second coroutine yielding the same pending operation is refused and goes on in the next frame.
// A script domain reload first finishes the loads on the preload thread.
#include <gtest/gtest.h>
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Settings/AsyncOperation.h"
#include "Runtime/Scene/AsyncOperationBindings.h"
#include "Runtime/Scene/AsyncOperationScripting.h"
#include "Runtime/Scene/PreloadManager.h"
#include "Runtime/Scene/PreloadManagerOperation.h"
#include "Runtime/Scene/SceneWiring.h"
#include "Runtime/Testing/ChildProcess.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/Mono/MonoTestSupport.h"
#include "Runtime/Testing/Mono/ScriptTestSupport.h"

namespace
{
const double kFrameTime = 0.02;

class ManualOperation final : public AsyncOperation
{
public:
    ManualOperation() : AsyncOperation(kMemDefault) {}
    bool IsDone() const override { return done; }
    float GetProgress() const override { return done ? 1.0f : 0.0f; }
    bool done = false;
};

class RecordingLoad final : public PreloadManagerOperation
{
public:
    RecordingLoad() : PreloadManagerOperation(kMemDefault) {}
    void Perform() override {}
    void IntegrateMainThread() override { integrated = true; }
    bool integrated = false;
};

void AddWaiter(const char* name)
{
    AddScriptBehaviour(*MakeGameObject(name, true), MakeGameScript("OperationWaiter"));
}
}

TEST(AsyncOperationScripting, ACoroutineYieldingAnOperationResumesWhenItCompletes)
{
    SKIP_WITHOUT_SCRIPTING_RUNTIME();
    ChildResult result = RunInChild([] {
        CHILD_CHECK(StartGameScriptDomain() != nullptr);
        InstallAsyncOperationScripting();
        ManualOperation* operation = TOVAN_NEW(ManualOperation, kMemDefault)();
        // The wrapper holds the operation's first reference, as after a script's load call.
        ScriptingObjectPtr wrapper = WrapOperationForScript(operation, kCoreAsyncOperation);
        CHILD_CHECK(wrapper != nullptr);
        void* arguments[] = {wrapper};
        InvokeStaticMethod(FindGameClass("", "OperationWaiter"), "Use", arguments);

        LogCapture log;
        AddWaiter("First");
        for (int frame = 0; frame < 3; ++frame)
            RunTimedScriptFrame(kFrameTime);
        CHILD_CHECK(JoinedLogLines(log) == "waiting");
        CHILD_CHECK(operation->GetReferenceCount() == 2);

        AddWaiter("Second");
        RunTimedScriptFrame(kFrameTime);
        CHILD_CHECK(log.Contains("This asynchronous operation is already being yielded from another coroutine."));
        RunTimedScriptFrame(kFrameTime);
        CHILD_CHECK(JoinedLogLines(log) == "waiting|waiting|resumed");
        CHILD_CHECK(operation->GetReferenceCount() == 2);

        operation->done = true;
        operation->InvokeCompletion();
        CHILD_CHECK(JoinedLogLines(log) == "waiting|waiting|resumed|resumed|completed event");
        CHILD_CHECK(operation->GetReferenceCount() == 1);
        RemoveAsyncOperationScripting();
        return 0;
    });
    EXPECT_EQ(0, result.exitCode) << result.output;
}

TEST(AsyncOperationScripting, ADomainReloadFinishesTheLoadsInFlightFirst)
{
    SKIP_WITHOUT_SCRIPTING_RUNTIME();
    ChildResult result = RunInChild([] {
        InstallSceneWiring();
        RecordingLoad* load = TOVAN_NEW(RecordingLoad, kMemDefault)();
        GetPreloadManager().AddToQueue(load);
        CHILD_CHECK(GetPreloadManager().IsLoading());
        CHILD_CHECK(StartGameScriptDomain() != nullptr);
        CHILD_CHECK(load->integrated);
        CHILD_CHECK(!GetPreloadManager().IsLoading());
        load->Release();   // the creator's reference; the queue dropped its own
        RemoveSceneWiring();
        return 0;
    });
    EXPECT_EQ(0, result.exitCode) << result.output;
}
