#pragma once
// What the window tests share: the console text a scope printed, and a global Linux screen
// manager on a fake 1920 x 1080 desktop.
#include <string>
#include "Platform/LinuxWindow/ScreenManagerLinux.h"
#include "Platform/LinuxWindow/Tests/FakeWindowSystem.h"
#include "Platform/LinuxWindow/Tests/RecordingGraphicsDevice.h"

namespace windowtests
{
// Collects console text (and suppresses it) while alive.
class ConsoleCapture
{
public:
    ConsoleCapture();
    ~ConsoleCapture();
    const std::string& Text() const;
    void Clear();
};

void AddDisplay(FakeWindowSystem& fake, const char* name, int32_t x, int32_t y, int32_t width, int32_t height);

// A fake window system with one 1920 x 1080 display, a recording OpenGL core device and the
// global screen manager made by the Linux factory (not yet initialised).
class ScreenFixtureState
{
public:
    ScreenFixtureState();
    ~ScreenFixtureState();
    ScreenManagerLinux& Screen() { return *GetScreenManagerLinuxPtr(); }

    ScopedFakeWindowSystem windowSystem;
    ScopedRecordingGraphicsDevice graphics;
};
}
