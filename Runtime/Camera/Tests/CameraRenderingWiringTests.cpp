// The camera library's wiring fills the slots the library owns, once, and takes them down again;
// installing it a second time is not a second writer. Process-wide hooks, hence the child.
#include <gtest/gtest.h>
#include <cstdio>
#include "Runtime/Camera/CameraRenderingWiring.h"
#include "Runtime/Core/Hooks/HookTables.h"
#include "Runtime/Testing/ChildProcess.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// One slot of each connection the wiring makes.
const char* const kWiredSlots[] = {
    "Hook slot GraphicsSettingsHooks.refreshAllLights is empty",
};

// 0 when every wired slot is named by the start-up check exactly when expected.
int CheckWiredSlotsNamed(bool expectNamed)
{
    LogCapture log;
    ReportEmptyHookSlots();
    for (const char* slot : kWiredSlots)
        if (log.Contains(slot) != expectNamed)
        {
            fprintf(stderr, "%s: expected %s\n", slot, expectNamed ? "named" : "filled");
            return 1;
        }
    return 0;
}
}

TEST(CameraRenderingWiring, FillsItsSlotsOnceAndRemovesThem)
{
    ChildResult result = RunInChild([] {
        RemoveCameraRenderingWiring();
        CHILD_CHECK_CODE(CheckWiredSlotsNamed(true) == 0, 10);
        InstallCameraRenderingWiring();
        CHILD_CHECK_CODE(CheckWiredSlotsNamed(false) == 0, 11);
        {
            LogCapture log;
            InstallCameraRenderingWiring();
            CHILD_CHECK_CODE(!log.Contains("already has a writer"), 12);
        }
        RemoveCameraRenderingWiring();
        CHILD_CHECK_CODE(CheckWiredSlotsNamed(true) == 0, 13);
        return 0;
    });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}
