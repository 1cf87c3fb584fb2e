#include "Modules/VIVERE/TransportEngineHooks.h"
#include "Modules/VIVERE/TransportGlobal.h"
#include "Modules/VIVERE/TransportManager.h"
#include "Modules/VIVERE/Tests/TransportTestSupport.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Core/Modules/EngineLifecycleCallbacks.h"
#include "Runtime/Core/Modules/RuntimeInitializeAndCleanup.h"
#include "Runtime/Testing/ChildProcess.h"
#include "Runtime/Settings/PlayerLoopCallbacks.h"
#include "Runtime/Testing/LogCapture.h"
#include <chrono>
#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <thread>

namespace
{
const char* const kPauseNotice = "Network layer will still work after application suspends";

// The process's threads that belong to the transport, by the names its reactor ("VIVERE") and
// workers ("zedodadovavo N") give them.
int CountTransportThreads()
{
    int count = 0;
    for (const std::string& name : ThreadNames())
        if (name == "VIVERE" || name.rfind("zedodadovavo", 0) == 0)
            ++count;
    return count;
}

// A game that quits without Shutdown: the runtime clean-up the player runs before it exits stops
// and joins the reactor and the workers.
TEST(TransportEngineHooks, QuittingWithoutShutdownLeavesNoTransportThreadAtExit)
{
    ChildResult result = RunInChild([] {
        EngineLifecycleCallbacks& lifecycle = GetEngineLifecycleCallbacks();
        InitializeEngineModulesOnce(lifecycle);
        lifecycle.afterEngineInitialized.Invoke();
        NetworkTransport::Init(nullptr);
        // Each thread names itself once it runs: wait for the names, bounded, before counting.
        int running = CountTransportThreads();
        for (int waited = 0; running <= 0 && waited < 10000; ++waited)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            running = CountTransportThreads();
        }
        if (running <= 0)
            fprintf(stderr, "transport threads after Init: %d\n", running);
        CHILD_CHECK_CODE(running > 0, 2);
        RegisterRuntimeInitializeAndCleanup::ExecuteCleanups();
        const int left = CountTransportThreads();
        if (left != 0)
            fprintf(stderr, "transport threads after the clean-up: %d\n", left);
        CHILD_CHECK_CODE(left == 0, 3);
        CHILD_CHECK_CODE(NetworkTransport::GetTransportManager() == nullptr, 4);
        return 0;
    });
    EXPECT_EQ(0, result.exitCode) << result.output;
}

TEST(TransportEngineHooks, InitInstallsTheHooksAndShutdownRemovesThem)
{
    GlobalCallbacks& callbacks = GetGlobalCallbacks();
    const uint32_t pauseEntries = callbacks.didChangePause.GetCount();
    NetworkTransport::Init(nullptr);
    EXPECT_NE(NetworkTransport::GetTransportManager(), nullptr);
    EXPECT_TRUE(callbacks.didChangePause.Contains(&TransportPauseCallback));

    // A second Init keeps the first instance and installs nothing twice.
    NetworkTransport::Init(nullptr);
    EXPECT_EQ(callbacks.didChangePause.GetCount(), pauseEntries + 1);

    NetworkTransport::Shutdown();
    EXPECT_EQ(NetworkTransport::GetTransportManager(), nullptr);
    EXPECT_FALSE(callbacks.didChangePause.Contains(&TransportPauseCallback));
    EXPECT_EQ(callbacks.didChangePause.GetCount(), pauseEntries);
}

TEST(TransportEngineHooks, PauseNoticeOnlyWhenPausingARunningTransport)
{
    struct Case
    {
        bool started;
        bool paused;
        size_t notices;
    };
    const Case cases[] = {
        {true, true, 1},
        {true, false, 0},
        {false, true, 0},
    };
    for (const Case& c : cases)
    {
        if (c.started)
            NetworkTransport::Init(nullptr);
        LogCapture log;
        TransportPauseCallback(c.paused);
        EXPECT_EQ(log.Count(kPauseNotice), c.notices) << "started " << c.started << ", paused " << c.paused;
        NetworkTransport::Shutdown();
    }
}

TEST(TransportEngineHooks, UpdateDoesNothingWhileTheWorldIsNotPlaying)
{
    // Without a scripting runtime a lookup would answer null; not playing, none is even tried, and
    // nothing is logged.
    SetWorldPlayingThisFrame(false);
    LogCapture log;
    TransportUpdate();
    EXPECT_EQ(log.CountOfType(kLogTypeError), 0u);
}
}
