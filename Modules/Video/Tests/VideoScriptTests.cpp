// A player's queued events over the real runtime, in a child process: they reach the handler a
// script attached, through the managed player's entries, and after a domain reload through the
// entries looked up again in the new domain.
#include <gtest/gtest.h>
#include "Modules/Video/Bindings/VideoBindings.h"
#include "Modules/Video/Player/VideoManager.h"
#include "Modules/Video/Player/VideoPlayer.h"
#include "Runtime/Mono/MonoManager/MonoManager.h"
#include "Runtime/Mono/ScriptingDomainClasses.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/TypeManager.h"
#include "Runtime/Testing/ChildProcess.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/Mono/MonoTestSupport.h"

namespace
{
// Brings up the managed runtime with the engine assemblies and the test scripts, then readies the
// native class system, the video bindings and the video manager. It answers false when the runtime
// could not be started, and each test turns that into a failed check in its child process.
bool StartDomain()
{
    const char* const engineAssemblies[] = {"TovanEngine.dll", "TovanEngine.CoreModule.dll", "TovanEngine.AudioModule.dll", "TovanEngine.VideoModule.dll"};
    const char* const userAssemblies[] = {"VideoTestScripts.dll"};
    MonoManager* manager = StartTestMonoManagerWithUserAssemblies(engineAssemblies, 4, userAssemblies, 1);
    if (manager == nullptr)
        return false;
    GetMessageHandler().Initialize(TypeManager::Get(), Object::GetTypeStatic());
    TypeManager::Get()->InitializeAllClasses();
    TypeManager::Get()->PostInitializeAllClasses();
    GetMessageHandler().ResolveCallbacks();
    RegisterVideoBindings();
    manager->ReloadAssembly();
    // A manager that already exists by now is kept; a second one is not made over it.
    if (GetVideoManager() == nullptr)
        CreateVideoManager();
    return true;
}

// Calls a method of the script class VideoEventProbe by name. A player is passed as its managed
// wrapper, the object scripts know it by; without one the method is invoked with no arguments at
// all.
ScriptingObjectPtr CallProbe(const char* method, VideoPlayer* player = nullptr)
{
    ScriptingInvocation invocation = ScriptingInvocation::ConstructForAssemblyMethod("VideoTestScripts.dll", "", "VideoEventProbe", method);
    if (player != nullptr)
        invocation.Arguments().AddObject(GetScriptingWrapper(player));
    return invocation.Invoke();
}

// A player that never plays by itself, with the counting handler attached.
VideoPlayer& NewAttachedPlayer(GameObject*& go)
{
    // The list of component names ends with the null pointer. The player is looked up and
    // dereferenced unchecked, as the object has just been created with one.
    go = CreateGameObject("Video", "Transform", "VideoPlayer", nullptr);
    VideoPlayer& player = *go->QueryComponent<VideoPlayer>();
    player.SetPlayOnAwake(false);
    CallProbe("Attach", &player);
    return player;
}

// The probe's running count of handled events. It is not reset between uses, so the tests note it
// first and compare differences.
int Received()
{
    ScriptingInvocation invocation = ScriptingInvocation::ConstructForAssemblyMethod("VideoTestScripts.dll", "", "VideoEventProbe", "Received");
    return invocation.InvokeInt();
}

// The text is copied into a std::string before the temporary that InvokeString returned is gone.
std::string LastError()
{
    ScriptingInvocation invocation = ScriptingInvocation::ConstructForAssemblyMethod("VideoTestScripts.dll", "", "VideoEventProbe", "LastError");
    return invocation.InvokeString().c_str();
}
} // namespace

TEST(VideoPlayerScripts, QueuedEventsReachTheAttachedHandlerBeforeAndAfterADomainReload)
{
    SKIP_WITHOUT_SCRIPTING_RUNTIME();
    ChildResult result = RunInChild([] {
        CHILD_CHECK(StartDomain());
        // Taken after start-up, so that callbacks registered while the domain was starting are not
        // counted against the video code.
        const uint32_t before = GetScriptingDomainSetupCallbackCount();
        // Pass 0 runs in the first domain and pass 1 in the one that the reload at the end of pass
        // 0 made.
        for (int domain = 0; domain < 2; ++domain)
        {
            GameObject* go = nullptr;
            VideoPlayer& player = NewAttachedPlayer(go);
            // The player's reload keeps the script statics: count from here.
            const int received = Received();
            player.QueueScriptEvent(kPrepareCompleted);
            player.QueueScriptEvent(kErrorReceived, "Can't play movie [x.mp4]");
            player.QueueScriptEvent(kFrameReady, core::string(), 7);
            // Queued events wait for the player's update.
            CHILD_CHECK(Received() == received);
            // The update delivers all three events, hence the rise of three, and leaves the queue
            // empty.
            player.Update();
            CHILD_CHECK(Received() == received + 3);
            CHILD_CHECK(LastError() == "Can't play movie [x.mp4]");
            CHILD_CHECK(player.GetPendingEvents().empty());
            DestroyObjectChecked(go);
            // The table's domain callbacks are registered once, on first use.
            CHILD_CHECK(GetScriptingDomainSetupCallbackCount() == before + 1);
            // The player is already destroyed here, so the next pass creates and attaches a new
            // one. The callback count must still be one above the start in that pass: looking the
            // entries up again does not register again.
            GetMonoManager().ReloadAssembly();
        }
        return 0;
    });
    EXPECT_EQ(0, result.exitCode) << result.output;
}

TEST(VideoPlayerScripts, AThrowingHandlerIsLoggedAndTheFlushGoesOnOrItsExceptionIsHandedBack)
{
    SKIP_WITHOUT_SCRIPTING_RUNTIME();
    ChildResult result = RunInChild([] {
        CHILD_CHECK(StartDomain());
        GameObject* go = nullptr;
        VideoPlayer& player = NewAttachedPlayer(go);
        // The throwing handler joins the counting one that NewAttachedPlayer attached.
        CallProbe("AttachThrowing", &player);
        const int received = Received();
        {
            LogCapture log;
            player.QueueScriptEvent(kStarted);
            player.QueueScriptEvent(kPrepareCompleted);
            // No one takes the exception here, so it must be logged, once. The event queued behind
            // the failing one is still delivered: two events go in and the count rises by one, for
            // the prepare completion.
            player.Update();
            CHILD_CHECK(log.Count("handler refused the start") == 1);
            CHILD_CHECK(Received() == received + 1);
        }
        {
            // A capture of its own, so that the message logged by the flush above cannot be
            // counted here.
            LogCapture log;
            ScriptingExceptionPtr exception = nullptr;
            // This call goes past the queue. Because it passes a place for the exception, the
            // caller gets the exception and nothing is written to the log.
            InvokeVideoPlayerScriptEvent(player, kStarted, core::string(), 0, 0.0, &exception);
            CHILD_CHECK(exception != nullptr);
            CHILD_CHECK(log.Count("handler refused the start") == 0);
        }
        DestroyObjectChecked(go);
        return 0;
    });
    EXPECT_EQ(0, result.exitCode) << result.output;
}
