/*
 * Drives the input manager through the fixture by setting keys, joystick readings and mouse
 * motion, running frames, and comparing axis and button answers. Expected values follow from the
 * frame time: at 0.02 seconds and a rate of 3 per second, a key axis moves 0.06 a frame.
 * ProcessFrame updates the axes, and EndFrame ends the pressed-this-frame answers. Several tests
 * index the default axes directly, so they depend on the order that DefaultAxesInOrder fixes.
 */
#include <gtest/gtest.h>
#include "Runtime/Testing/Input/InputTestSupport.h"

using namespace inputtests;

namespace
{
using InputAxes = InputManagerTest;

TEST_F(InputAxes, KeyAxisRisesClampsAndFalls)
{
    int32_t right = StringToKey("right");
    input->SetKeyState(right, true);
    ProcessFrame();
    EndFrame();
    EXPECT_FLOAT_EQ(Axis("Horizontal"), 0.06f);
    // Seventeen frames of 0.06 would give 1.02, so the exact 1 shows the clamp.
    for (int i = 1; i < 17; ++i)
        ProcessFrame();
    EXPECT_EQ(Axis("Horizontal"), 1.0f);
    input->SetKeyState(right, false);
    // Sixteen frames down leave about 0.04; the seventeenth would pass zero and stops there.
    for (int i = 0; i < 16; ++i)
        ProcessFrame();
    EXPECT_GT(Axis("Horizontal"), 0.0f);
    ProcessFrame();
    EXPECT_EQ(Axis("Horizontal"), 0.0f);
}

TEST_F(InputAxes, SnapJumpsToZeroOnReversal)
{
    int32_t right = StringToKey("right");
    input->SetKeyState(right, true);
    // 0.5 after a few frames at dt 0.5 / 3.
    FrameClock::s_DeltaTime = 0.5f / 3.0f;
    ProcessFrame();
    EXPECT_FLOAT_EQ(Axis("Horizontal"), 0.5f);
    EndFrame();
    FrameClock::s_DeltaTime = 0.02f;
    input->SetKeyState(right, false);
    input->SetKeyState(StringToKey("left"), true);
    // The opposite key drops 0.5 to 0 in one frame instead of stepping by 0.06; the raw value is
    // already -1, and movement the other way starts a frame later.
    ProcessFrame();
    EXPECT_EQ(Axis("Horizontal"), 0.0f);
    EXPECT_EQ(AxisRaw("Horizontal"), -1.0f);
    ProcessFrame();
    EXPECT_FLOAT_EQ(Axis("Horizontal"), -0.06f);
    EXPECT_EQ(AxisRaw("Horizontal"), -1.0f);
}

TEST_F(InputAxes, BothDirectionsHoldTheLevel)
{
    input->SetKeyState(StringToKey("right"), true);
    ProcessFrame();
    // Opposite keys cancel to a raw 0, yet the value neither rises nor falls back as it would with
    // both released.
    input->SetKeyState(StringToKey("left"), true);
    ProcessFrame();
    EXPECT_FLOAT_EQ(Axis("Horizontal"), 0.06f);
    EXPECT_EQ(input->GetAxes()[0].GetValueRaw(), 0.0f);
}

TEST_F(InputAxes, JoystickDeadZoneScaleAndClamp)
{
    struct Case { float reading, value; };
    // Readings are rescaled past the dead zone of 0.19: (0.595 - 0.19) / (1 - 0.19) = 0.5. 0.1
    // lies inside it, and 1.2 is clamped.
    for (Case c : {Case{0.1f, 0.0f}, Case{0.595f, 0.5f}, Case{1.2f, 1.0f}, Case{-0.595f, -0.5f}})
    {
        input->SetJoystickAxis(1, 0, c.reading);
        ProcessFrame();
        EXPECT_NEAR(Axis("Horizontal"), c.value, 1e-6f) << c.reading;
    }
}

TEST_F(InputAxes, InvertedJoystickAxis)
{
    input->SetJoystickAxis(1, 1, 0.595f);
    ProcessFrame();
    ProcessFrame();
    EXPECT_NEAR(Axis("Vertical"), -0.5f, 1e-6f);
    // The raw reading is inverted but not rescaled, so it is -0.595 where the value is -0.5.
    EXPECT_NEAR(input->GetAxes()[10].GetRawReading(), -0.595f, 1e-6f);
    // The raw query of a joystick axis answers its value.
    EXPECT_NEAR(AxisRaw("Vertical"), -0.5f, 1e-6f);
}

TEST_F(InputAxes, MouseAxesAreUnbounded)
{
    // A factor of 0.1 turns 12 into 1.2; a result above 1 shows that mouse axes skip the clamp.
    input->SetMouseDelta(Vector2f(12, -3));
    input->SetMouseScrollDelta(Vector2f(0, 2));
    ProcessFrame();
    EXPECT_FLOAT_EQ(Axis("Mouse X"), 1.2f);
    EXPECT_FLOAT_EQ(Axis("Mouse Y"), -0.3f);
    EXPECT_FLOAT_EQ(Axis("Mouse ScrollWheel"), 0.2f);
}

TEST_F(InputAxes, LargestMagnitudeWinsFirstOnTie)
{
    // Key axis to 0.3 (dt 0.1 at sensitivity 3), joystick axis to -0.3 and then -0.31.
    input->SetKeyState(StringToKey("right"), true);
    FrameClock::s_DeltaTime = 0.1f;
    dynamic_array<InputAxis>& axes = input->GetAxes();
    // Without a dead zone -0.3 passes unscaled and ties with the key axis in magnitude.
    axes[9].dead = 0.0f;
    input->SetJoystickAxis(1, 0, -0.3f);
    ProcessFrame();
    EXPECT_FLOAT_EQ(axes[0].GetValue(), 0.3f);
    // The tie goes to the earlier entry, 0 before 9.
    EXPECT_FLOAT_EQ(Axis("Horizontal"), axes[0].GetValue());
    EXPECT_EQ(axes[9].GetValue(), -0.3f);
    // dt 0 keeps the key axis at 0.3.
    FrameClock::s_DeltaTime = 0.0f;
    input->SetJoystickAxis(1, 0, -0.31f);
    ProcessFrame();
    EXPECT_FLOAT_EQ(Axis("Horizontal"), -0.31f);
    EXPECT_EQ(Axis("horizontal"), 0.0f);
    EXPECT_EQ(Axis("Nothing"), 0.0f);
}

TEST_F(InputAxes, ButtonsByName)
{
    input->SetKeyState(StringToKey("joystick button 0"), true);
    ProcessFrame();
    EXPECT_TRUE(input->GetButton(core::string("Fire1")));
    EXPECT_TRUE(input->GetButtonDown(core::string("Fire1")));
    EXPECT_TRUE(input->GetButtonDown(core::string("Submit")));
    EndFrame();
    EXPECT_TRUE(input->GetButton(core::string("Fire1")));
    EXPECT_FALSE(input->GetButtonDown(core::string("Fire1")));
    input->SetKeyState(StringToKey("joystick button 0"), false);
    // The release shows at once, before another ProcessFrame.
    EXPECT_TRUE(input->GetButtonUp(core::string("Fire1")));
    EXPECT_FALSE(input->GetButton(core::string("fire1")));
}

TEST_F(InputAxes, DescriptiveNames)
{
    const dynamic_array<InputAxis>& axes = input->GetAxes();
    EXPECT_EQ(axes[0].GetDescriptiveName(false), "Horizontal (+)");
    EXPECT_EQ(axes[0].GetDescriptiveName(true), "Horizontal (-)");
    EXPECT_EQ(axes[5].GetDescriptiveName(false), "Jump");
    EXPECT_EQ(axes[5].GetDescriptiveName(true), "Jump (-)");
    InputAxis named("Move");
    named.negativeButton = 1;
    // Texts that are set are returned as they are, without a (+) or (-) suffix.
    named.descriptiveName = "Right";
    named.descriptiveNegativeName = "Left";
    EXPECT_EQ(named.GetDescriptiveName(false), "Right");
    EXPECT_EQ(named.GetDescriptiveName(true), "Left");
}

TEST_F(InputAxes, DefaultAxesInOrder)
{
    const char* const names[] = {"Horizontal", "Vertical", "Fire1", "Fire2", "Fire3", "Jump", "Mouse X", "Mouse Y", "Mouse ScrollWheel",
                                 "Horizontal", "Vertical", "Fire1", "Fire2", "Fire3", "Jump", "Submit", "Submit", "Cancel"};
    const dynamic_array<InputAxis>& axes = input->GetAxes();
    // Fatal on a mismatch, because the loop below indexes 18 entries.
    ASSERT_EQ(axes.size(), 18u);
    for (size_t i = 0; i < 18; ++i)
        EXPECT_EQ(axes[i].GetName(), names[i]) << i;
    EXPECT_EQ(axes[2].positiveButton, StringToKey("left ctrl"));
    EXPECT_EQ(axes[2].altPositiveButton, StringToKey("mouse 0"));
    EXPECT_EQ(axes[16].altPositiveButton, 32);
    EXPECT_TRUE(axes[10].invert);
    EXPECT_EQ(axes[9].dead, 0.19f);
    EXPECT_EQ(axes[6].dead, 0.0f);
}
}
