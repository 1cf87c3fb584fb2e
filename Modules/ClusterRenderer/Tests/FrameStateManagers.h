#pragma once
// The managers a frame state is written from and read into, fresh in their slots of the manager
// context, for the cluster's tests, fuzz target and benchmark (no test framework here).
class InputManager;
class TimeManager;

namespace clustertests
{
struct FrameStateManagers
{
    InputManager* input = nullptr;
    TimeManager* time = nullptr;
};

// Registers the object model's classes the first time.
FrameStateManagers CreateFrameStateManagers();
void DestroyFrameStateManagers(FrameStateManagers& managers);
}
