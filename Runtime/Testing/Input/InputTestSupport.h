#pragma once
// The object model with the input classes registered, and a fixture that puts a fresh input
// manager in its slot with an injected frame time and world-playing flag.
#include <gtest/gtest.h>
#include "Runtime/Input/InputManager.h"
#include "Runtime/Testing/Input/InputObjectModel.h"

namespace inputtests
{
class InputManagerTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;
    // One frame's input stage as the player loop runs it: only while the world plays, on the
    // frame's scaled delta time.
    void ProcessFrame()
    {
        if (FrameClock::s_WorldPlaying)
            input->ProcessInput(FrameClock::s_DeltaTime);
    }
    void EndFrame() { input->InputEndFrame(); }
    float Axis(const char* name) const { return input->GetAxis(core::string(name)); }
    float AxisRaw(const char* name) const { return input->GetAxisRaw(core::string(name)); }

    InputManager* input = nullptr;
};
}
