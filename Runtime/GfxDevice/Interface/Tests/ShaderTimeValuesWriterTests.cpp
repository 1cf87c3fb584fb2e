/*
 * Checks that SetTimeShaderParams writes the time vector into the builtin values of the installed
 * device and does nothing when none is installed.
 */
#include <gtest/gtest.h>
#include "Runtime/GfxDevice/Interface/BuiltinShaderParamValues.h"
#include "Runtime/GfxDevice/Interface/Tests/GfxDeviceTestSupport.h"
#include "Runtime/Shaders/ShaderTimeParams.h"

namespace
{
class ShaderTimeOnDevice : public RecordingDeviceTest
{
};

int TimeVectorIndex(const char* name)
{
    int index = -1;
    EXPECT_TRUE(FindBuiltinVector(name, &index)) << name;
    return index;
}

TEST_F(ShaderTimeOnDevice, TimeParametersLandInTheInstalledDevicesBuiltinValues)
{
    device->GetBuiltinParamValues().changed = 0;
    SetTimeShaderParams(2.0f);
    const float* time = device->GetBuiltinParamValues().GetVector(TimeVectorIndex("_Time"));
    // For a time t of 2 the vector holds t/20, t, 2t and 3t.
    EXPECT_FLOAT_EQ(0.1f, time[0]);
    EXPECT_FLOAT_EQ(2.0f, time[1]);
    EXPECT_FLOAT_EQ(4.0f, time[2]);
    EXPECT_FLOAT_EQ(6.0f, time[3]);
    EXPECT_NE(0, device->GetBuiltinParamValues().changed);
}

TEST_F(ShaderTimeOnDevice, WithoutADeviceNothingIsWritten)
{
    SetGfxDevice(nullptr);
    SetTimeShaderParams(2.0f);   // must not crash
    // The device goes back first so its values can be read; time[1] would be 2 had the call
    // reached it.
    SetGfxDevice(device);
    const float* time = device->GetBuiltinParamValues().GetVector(TimeVectorIndex("_Time"));
    EXPECT_EQ(0.0f, time[1]);
}
}
