/*
 * Gives each test a new InputManager in its manager slot, with the shared frame clock put back to
 * its defaults.
 */
#include "Runtime/Testing/Input/InputTestSupport.h"

namespace inputtests
{
void InputManagerTest::SetUp()
{
    EnsureInputObjectModel();
    FrameClock::s_DeltaTime = 0.02f;
    FrameClock::s_WorldPlaying = true;
    input = NewObject<InputManager>();
    SetManagerInContext(kInputManagerSlot, input);
}

void InputManagerTest::TearDown()
{
    DestroySingleObject(input);
}
}
