// A script's human description converted to the native one without the scripting runtime: null
// managed arrays empty the native ones, whatever they held, and the parameters are copied.
#include <gtest/gtest.h>
#include "Modules/Animation/AvatarBuilder/AvatarBuilderBindings.h"

namespace humandescriptiontest
{
TEST(HumanDescriptionFromScripting, NullArraysLeaveNoBonesAndTheParametersAreCopied)
{
    HumanDescription native;
    native.m_Skeleton.resize_initialized(3);
    native.m_Human.resize_initialized(2);
    ScriptHumanDescription managed{nullptr, nullptr, {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f}, 1};
    HumanDescriptionFromScripting(managed, native);
    EXPECT_EQ(native.m_Skeleton.size(), 0u);
    EXPECT_EQ(native.m_Human.size(), 0u);
    const float parameters[7] = {native.m_ArmTwist, native.m_ForeArmTwist, native.m_UpperLegTwist, native.m_LegTwist,
                                 native.m_ArmStretch, native.m_LegStretch, native.m_FeetSpacing};
    for (int i = 0; i < 7; ++i)
        EXPECT_FLOAT_EQ(parameters[i], 0.1f * float(i + 1)) << i;
    EXPECT_TRUE(native.m_HasTDoF);
}
}
