/*
 * Checks the platform side of input: the shared mouse state, how a reset passes from it to the
 * manager, and the fixed answers given for touch and sensor queries. The mouse state exists apart
 * from the manager, so a reset has to work with or without one. The query tests also try the
 * setters, to show that switching a sensor on changes nothing.
 */
#include <gtest/gtest.h>
#include "Runtime/Input/PlatformInputState.h"
#include "Runtime/Input/PlatformSensors.h"
#include "Runtime/Testing/Input/InputTestSupport.h"
#include "Runtime/Input/TouchTracker.h"

using namespace inputtests;

namespace
{
using PlatformInput = InputManagerTest;

TEST_F(PlatformInput, ResetEmptiesOnlyTheMouseDeltaAndResetsTheManager)
{
    // The platform state outlives a test, so it is cleared before values are set.
    InitPlatformInput();
    PlatformInputState& state = GetPlatformInputState();
    state.mouseDelta = Vector2f(4, 5);
    state.scrollDelta = Vector2f(0, 1);
    state.mousePosition = Vector2f(7, 8);
    input->SetKeyState(32, true);
    // Clears the platform's mouse delta and the manager's keys; scroll and position stay until
    // InitPlatformInput runs again.
    ResetInputAxes();
    EXPECT_EQ(state.mouseDelta, Vector2f());
    EXPECT_EQ(state.scrollDelta, Vector2f(0, 1));
    EXPECT_EQ(state.mousePosition, Vector2f(7, 8));
    EXPECT_FALSE(input->GetKey(32));
    InitPlatformInput();
    // Read through the reference taken earlier: initialising again clears the same object and does
    // not replace it.
    EXPECT_EQ(state.scrollDelta, Vector2f());
    EXPECT_EQ(state.mousePosition, Vector2f());
}

TEST(PlatformInputWithoutManager, ResetOnlyEmptiesTheMouseDelta)
{
    EnsureInputObjectModel();
    // The case holds only while no manager exists, so a manager left over from another test stops
    // it here.
    ASSERT_EQ(GetInputManager(), nullptr);
    GetPlatformInputState().mouseDelta = Vector2f(1, 1);
    ResetInputAxes();
    EXPECT_EQ(GetPlatformInputState().mouseDelta, Vector2f());
}

TEST(PlatformInputQueries, AnswerConstants)
{
    Touch touch;
    // A marker value: the failed query must leave the caller's touch untouched.
    touch.fingerId = 5;
    EXPECT_EQ(GetActiveTouchCount(), 0);
    EXPECT_FALSE(GetActiveTouch(0, touch));
    EXPECT_EQ(touch.fingerId, 5);
    EXPECT_FALSE(IsMultiTouchEnabled());
    EXPECT_FALSE(IsStylusTouchSupported());
    EXPECT_FALSE(IsTouchPressureSupported());
    EXPECT_TRUE(IsMousePresent());
    Vector3f acceleration = GetAcceleration();
    EXPECT_EQ(acceleration.x + acceleration.y + acceleration.z, 0.0f);
}

TEST(PlatformSensorAnswers, NoHardwareOnADesktop)
{
    PlatformSensors::StartLocationService(1, 1);
    EXPECT_EQ(PlatformSensors::GetLocationStatus(), 0);
    EXPECT_TRUE(PlatformSensors::IsLocationEnabledByUser());
    PlatformSensors::SetGyroEnabled(0, true);
    EXPECT_FALSE(PlatformSensors::IsGyroEnabled(0));
    Quaternionf attitude = PlatformSensors::GetGyroAttitude(0);
    // The attitude is the identity rotation, not all zeros, so code that applies it leaves its
    // vectors unchanged.
    EXPECT_EQ(attitude.w, 1.0f);
    EXPECT_EQ(attitude.x + attitude.y + attitude.z, 0.0f);
    PlatformSensors::SetCompassEnabled(true);
    EXPECT_FALSE(PlatformSensors::IsCompassEnabled());
    EXPECT_EQ(PlatformSensors::GetCompassReading().trueHeading, 0.0f);
    EXPECT_EQ(PlatformSensors::GetLastLocation().latitude, 0.0f);
    EXPECT_FALSE(PlatformSensors::IsGyroAvailable());
    EXPECT_FALSE(PlatformSensors::IsTouchSupported());
    // The setter is accepted but has no effect, as with the gyro and compass above.
    PlatformSensors::SetBackButtonLeavesApp(true);
    EXPECT_FALSE(PlatformSensors::GetBackButtonLeavesApp());
    EXPECT_EQ(PlatformSensors::GetAccelerationEventCount(), 0);
}
}
