// The frame renders display 0 alone until the multi-display owner installs its answers, and goes
// back to that when they are taken down.
#include <gtest/gtest.h>
#include "Runtime/Settings/DisplayActivation.h"

namespace
{
int32_t ThreeDisplays() { return 3; }
bool SecondDisplayOnly(int32_t display) { return display == 1; }

void ExpectDisplays(int32_t count, bool first, bool second)
{
    EXPECT_EQ(GetRenderedDisplayCount(), count);
    EXPECT_EQ(IsDisplayRendered(0), first);
    EXPECT_EQ(IsDisplayRendered(1), second);
}
}

TEST(DisplayActivation, OneDisplayUntilItsOwnerInstallsAndAfterItLeaves)
{
    ExpectDisplays(1, true, false);
    SetDisplayActivationHooks({&ThreeDisplays, &SecondDisplayOnly});
    ExpectDisplays(3, false, true);
    SetDisplayActivationHooks({});
    ExpectDisplays(1, true, false);
}
