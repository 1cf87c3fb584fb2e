// The wiring list connects the layers; a row left out shows up in the start-up check by the
// slots it fills, and a second writer into a wired slot is refused by name. Process-wide hooks,
// hence the children.
#include <gtest/gtest.h>
#include "Player/EngineWiring.h"
#include "Runtime/Core/Hooks/HookTables.h"
#include "Runtime/Jobs/AdvertisingIdentifierRequests.h"
#include "Runtime/Testing/ChildProcess.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/Player/PlayerTestSupport.h"

namespace
{
double NoTime() { return 0.0; }

// Runs the wiring without skippedLibrary and the start-up check; 0 when the check named the
// texture queries' slot exactly when expected.
int CheckReportsSavedTextureSlot(const char* skippedLibrary, bool expectNamed)
{
    playertests::EnsurePlayerObjectModel();
    InstallEngineWiring(skippedLibrary);
    LogCapture log;
    ReportEmptyHookSlots();
    bool named = log.Contains("Hook slot SavedTextureHooks.resolve is empty after start-up");
    if (named != expectNamed)
    {
        fprintf(stderr, "%s", log.All().c_str());
        return 10;
    }
    return 0;
}
}

TEST(EngineWiring, StartupCheckNamesTheSlotOfALeftOutRow)
{
    struct Case
    {
        const char* skippedLibrary;
        bool expectNamed;
    };
    const Case cases[] = {{nullptr, false}, {"Graphics", true}};
    for (const Case& c : cases)
    {
        ChildResult result = RunInChild([&c] { return CheckReportsSavedTextureSlot(c.skippedLibrary, c.expectNamed); });
        EXPECT_EQ(result.exitCode, 0) << (c.skippedLibrary != nullptr ? c.skippedLibrary : "whole list") << "\n" << result.output;
    }
}

TEST(EngineWiring, ASecondWriterIntoAWiredSlotIsRefused)
{
    ChildResult result = RunInChild([] {
        playertests::EnsurePlayerObjectModel();
        InstallEngineWiring();
        double (*wired)() = GetAdvertisingIdentifierHooks().timeSinceStartup;
        LogCapture log;
        CHILD_CHECK_CODE(!InstallHook(GetAdvertisingIdentifierHooks().timeSinceStartup, &NoTime), 10);
        CHILD_CHECK_CODE(GetAdvertisingIdentifierHooks().timeSinceStartup == wired, 11);
        CHILD_CHECK_CODE(log.Contains("Hook slot AdvertisingIdentifierHooks.timeSinceStartup already has a writer"), 12);
        return 0;
    });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

TEST(EngineWiring, RemovalTakesTheRowsDownAgain)
{
    ChildResult result = RunInChild([] {
        playertests::EnsurePlayerObjectModel();
        InstallEngineWiring();
        CHILD_CHECK_CODE(GetAdvertisingIdentifierHooks().timeSinceStartup != nullptr, 10);
        RemoveEngineWiring();
        CHILD_CHECK_CODE(GetAdvertisingIdentifierHooks().timeSinceStartup == nullptr, 11);
        return 0;
    });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}
