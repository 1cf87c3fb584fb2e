#include "Modules/VIVERE/TransportEngineHooks.h"
#include "Modules/VIVERE/TransportGlobal.h"
#include "Modules/VIVERE/TransportManager.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Settings/PlayerLoopCallbacks.h"
#include "Runtime/Testing/LogCapture.h"
#include <gtest/gtest.h>

namespace
{
const char* const kPauseNotice = "Network layer will still work after application suspends";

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
