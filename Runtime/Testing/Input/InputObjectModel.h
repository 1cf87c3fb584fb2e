#pragma once
// The object model with the input classes registered and the frame hooks injected; shared by the
// tests and the fuzz target (no test framework here).
namespace inputtests
{
struct FrameClock
{
    static float s_DeltaTime;
    static bool s_WorldPlaying;
};

void EnsureInputObjectModel();
}
