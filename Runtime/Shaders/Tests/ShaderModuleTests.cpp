/*
 * Checks the time vectors that SetTimeShaderParams writes for shaders, along with the global
 * maximum LOD and the render pipeline name. The fixture installs two query functions: one hands
 * out a recording writer in place of a device's value block, the other a set of clocks the test
 * controls. A time test calls SetTimeShaderParams and then compares the recorded vectors by index.
 * Both queries and the objects behind them are global, so SetUp and TearDown must install and
 * remove them around each time test.
 */
#include "Runtime/Shaders/ShaderModule.h"
#include "Runtime/Shaders/ShaderTimeParams.h"
#include <cmath>
#include <map>
#include "Runtime/GfxDeviceShared/BuiltinShaderParamNames.h"
#include "Runtime/Math/Vector4f.h"
#include "Runtime/Testing/Shaders/ShaderTestSupport.h"
#include <gtest/gtest.h>

namespace
{
// Stands in for a device's block of built-in values.
class RecordingBuiltinValues : public BuiltinShaderValueWriter
{
public:
    void SetBuiltinVector(int32_t index, const Vector4f& value) override { vectors[index] = value; }
    void MarkBuiltinValuesChanged() override { changed = true; }

    std::map<int32_t, Vector4f> vectors;
    bool changed = false;
};

// The query is a plain function with no context argument, so the fixture's writer is reached
// through this global. Null plays the part of a thread without a device.
RecordingBuiltinValues* s_RecordingValues = nullptr;
ShaderTimeValues s_FakeClocks;

BuiltinShaderValueWriter* RecordingValuesQuery() { return s_RecordingValues; }
void FakeClockQuery(ShaderTimeValues& values) { values = s_FakeClocks; }

class ShaderTimeParamsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        s_RecordingValues = &values;
        // The clocks outlive the fixture object, so they are reset here or one test's deltas would
        // reach the next.
        s_FakeClocks = ShaderTimeValues();
        SetCurrentBuiltinValuesQuery(RecordingValuesQuery);
        SetShaderTimeQuery(FakeClockQuery);
    }
    void TearDown() override
    {
        // The writer dies with the fixture, so the query must be gone before then.
        SetCurrentBuiltinValuesQuery(nullptr);
        SetShaderTimeQuery(nullptr);
        s_RecordingValues = nullptr;
    }
    void ExpectVector(int32_t index, float x, float y, float z, float w)
    {
        // Stops here when the index was never written; operator[] below would otherwise insert an
        // entry for it.
        ASSERT_TRUE(values.vectors.count(index)) << index;
        const Vector4f& v = values.vectors[index];
        EXPECT_FLOAT_EQ(v.x, x) << index;
        EXPECT_FLOAT_EQ(v.y, y) << index;
        EXPECT_FLOAT_EQ(v.z, z) << index;
        EXPECT_FLOAT_EQ(v.w, w) << index;
    }

    RecordingBuiltinValues values;
};
}

TEST_F(ShaderTimeParamsTest, TheTimeParametersAreTheBuiltinVectorsOfTheirNames)
{
    BuiltinShaderParamNames::Initialize();
    const std::pair<const char*, int32_t> names[] = {
        {"_Time", kShaderVecTime}, {"_SinTime", kShaderVecSinTime}, {"_CosTime", kShaderVecCosTime},
        {"_PiTime", kShaderVecPiTime}, {"tovan_DeltaTime", kShaderVecDeltaTime},
    };
    for (const auto& name : names)
    {
        int index = -1;
        EXPECT_TRUE(FindBuiltinVectorParam(name.first, index));
        EXPECT_EQ(index, name.second) << name.first;
    }
}

TEST_F(ShaderTimeParamsTest, TimeZeroWithZeroDeltas)
{
    SetTimeShaderParams(0.0f);
    ExpectVector(kShaderVecTime, 0, 0, 0, 0);
    ExpectVector(kShaderVecSinTime, 0, 0, 0, 0);
    ExpectVector(kShaderVecCosTime, 1, 1, 1, 1);
    ExpectVector(kShaderVecPiTime, 0, 0, 0, 0);
    // A delta of 0 is raised to 0.005, which keeps the reciprocal beside it finite: 1 / 0.005 =
    // 200.
    ExpectVector(kShaderVecDeltaTime, 0.005f, 200, 0.005f, 200);
    EXPECT_TRUE(values.changed);
}

TEST_F(ShaderTimeParamsTest, DeltasAreClampedAndAGivenTimeWins)
{
    s_FakeClocks.timeSinceLevelLoad = 100.0;
    s_FakeClocks.deltaTime = 0.5f;
    s_FakeClocks.smoothDeltaTime = 0.1f;
    SetTimeShaderParams(2.0f);
    // The given 2 is used, not the clock's 100: t/20 = 0.1, then t, 2t and 3t.
    ExpectVector(kShaderVecTime, 0.1f, 2, 4, 6);
    // The delta 0.5 is cut to 0.2, with reciprocal 5. The smoothed 0.1 is in range and stays, with
    // reciprocal 10.
    ExpectVector(kShaderVecDeltaTime, 0.2f, 5, 0.1f, 10);
    // The sine row takes t/8, t/4, t/2 and t.
    ExpectVector(kShaderVecSinTime, std::sin(0.25f), std::sin(0.5f), std::sin(1.0f), std::sin(2.0f));
    // Holds t, 2t, 3t and 4t, each modulo pi; 2 is below pi and stays as it is.
    ExpectVector(kShaderVecPiTime, 2.0f, std::fmod(4.0f, 3.1415927f), std::fmod(6.0f, 3.1415927f), std::fmod(8.0f, 3.1415927f));
}

TEST_F(ShaderTimeParamsTest, NegativeOrNaNTimeTakesTheTimeSinceLevelLoad)
{
    s_FakeClocks.timeSinceLevelLoad = 8.0;
    s_FakeClocks.deltaTime = std::nanf("");
    SetTimeShaderParams(-1.0f);
    ExpectVector(kShaderVecTime, 0.4f, 8, 16, 24);
    // A NaN delta counts as too small.
    EXPECT_FLOAT_EQ(values.vectors[kShaderVecDeltaTime].x, 0.005f);
    // Without this the second check could pass on the vectors left by the first call.
    values.vectors.clear();
    SetTimeShaderParams(std::nanf(""));
    ExpectVector(kShaderVecTime, 0.4f, 8, 16, 24);
}

TEST_F(ShaderTimeParamsTest, EachTimeGetsItsOwnRowsWhenTimesRepeatAndAlternate)
{
    // Repeats and returns to an earlier time would expose rows kept from a different time. -0.0f
    // compares equal to 0.0f, so it is not a negative time.
    for (float t : {3.0f, 3.0f, 0.75f, 3.0f, -0.0f, 0.0f, 0.75f})
    {
        SCOPED_TRACE(t);
        values.vectors.clear();
        SetTimeShaderParams(t);
        ExpectVector(kShaderVecTime, 0.05f * t, t, 2 * t, 3 * t);
        ExpectVector(kShaderVecSinTime, std::sin(0.125f * t), std::sin(0.25f * t), std::sin(0.5f * t), std::sin(t));
        ExpectVector(kShaderVecCosTime, std::cos(0.125f * t), std::cos(0.25f * t), std::cos(0.5f * t), std::cos(t));
        ExpectVector(kShaderVecPiTime, std::fmod(t, 3.1415927f), std::fmod(2 * t, 3.1415927f), std::fmod(3 * t, 3.1415927f), std::fmod(4 * t, 3.1415927f));
    }
}

TEST_F(ShaderTimeParamsTest, AThreadWithoutADeviceWritesNothing)
{
    s_RecordingValues = nullptr;
    SetTimeShaderParams(1.0f);
    EXPECT_TRUE(values.vectors.empty());
    EXPECT_FALSE(values.changed);
}

TEST(ShaderModule, MaximumLODIsResetOnceUntilAllowedAgain)
{
    // The LOD and its one-time reset are global, so the test first makes sure a reset is
    // available.
    AllowGlobalMaximumLODReset();
    SetGlobalMaximumLOD(300);
    ResetGlobalMaximumLODOnce();
    EXPECT_EQ(GetGlobalMaximumLOD(), 2147483647);
    // The reset has been used up, so the next call must leave 200 in place.
    SetGlobalMaximumLOD(200);
    ResetGlobalMaximumLODOnce();
    EXPECT_EQ(GetGlobalMaximumLOD(), 200);
    AllowGlobalMaximumLODReset();
    ResetGlobalMaximumLODOnce();
    EXPECT_EQ(GetGlobalMaximumLOD(), 2147483647);
}

TEST(ShaderModule, RenderPipelineNameStartsEmpty)
{
    EnsureShaderRuntime();
    ASSERT_NE(GetGlobalRenderPipelineName(), nullptr);
    EXPECT_TRUE(GetGlobalRenderPipelineName()->empty());
}
