/*
 * Checks that the initialization started by Begin runs on another thread, that Finish repeats one
 * stored answer and that destruction waits for work still running.
 */
#include <gtest/gtest.h>
#include "Platform/LinuxWindow/SDLStartup.h"
#include "Platform/LinuxWindow/Tests/FakeWindowSystem.h"

TEST(SDLStartup, FinishAnswersWhatTheWindowSystemAnsweredOnItsOwnThreadOnce)
{
    for (bool answer : {true, false})
    {
        SCOPED_TRACE(answer);
        ScopedFakeWindowSystem windowSystem;
        windowSystem.fake.initializeAnswer = answer;
        SDLStartup sdl;
        sdl.Begin();
        EXPECT_EQ(sdl.Finish(), answer);
        // The second call must give the same answer without a second initialization, hence the
        // count of 1 below.
        EXPECT_EQ(sdl.Finish(), answer);
        EXPECT_EQ(windowSystem.fake.initializations, 1);
        EXPECT_FALSE(IsSameThread(windowSystem.fake.initializingThread, GetCurrentThreadID()));
    }
}

TEST(SDLStartup, NeverBegunInitializesNothingAndAnswersFalse)
{
    ScopedFakeWindowSystem windowSystem;
    {
        SDLStartup sdl;
        EXPECT_FALSE(sdl.Finish());
    }
    EXPECT_EQ(windowSystem.fake.initializations, 0);
}

TEST(SDLStartup, LeftUnfinishedItIsJoinedBeforeItGoes)
{
    ScopedFakeWindowSystem windowSystem;
    {
        SDLStartup sdl;
        sdl.Begin();
    }
    // The count is read after the scope has closed, so the destructor must have waited for the
    // thread by then.
    EXPECT_EQ(windowSystem.fake.initializations, 1);
}
