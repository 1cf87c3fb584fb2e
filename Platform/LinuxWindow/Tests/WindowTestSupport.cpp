#include "Platform/LinuxWindow/Tests/WindowTestSupport.h"
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include "Platform/LinuxWindow/DisplayTable.h"
#include "Runtime/Core/Logging/LogOutput.h"

namespace windowtests
{
namespace
{
std::string s_ConsoleText;
LogOutputHook s_PreviousHook = nullptr;

bool CaptureConsoleText(int32_t type, const char* format, va_list args)
{
    if (type != kLogOutputConsole)
        return true;
    char text[1024];
    vsnprintf(text, sizeof(text), format, args);
    s_ConsoleText += text;
    return false;
}
}

ConsoleCapture::ConsoleCapture()
{
    s_ConsoleText.clear();
    s_PreviousHook = GetLogOutputHook();
    SetLogOutputHook(&CaptureConsoleText);
}

ConsoleCapture::~ConsoleCapture()
{
    SetLogOutputHook(s_PreviousHook);
}

const std::string& ConsoleCapture::Text() const
{
    return s_ConsoleText;
}

void ConsoleCapture::Clear()
{
    s_ConsoleText.clear();
}

void AddDisplay(FakeWindowSystem& fake, const char* name, int32_t x, int32_t y, int32_t width, int32_t height)
{
    FakeDisplay display;
    display.name = name;
    display.bounds = DisplayBounds{x, y, width, height};
    fake.displays.push_back(display);
}

ScreenFixtureState::ScreenFixtureState()
{
    AddDisplay(windowSystem.fake, "Fake 0", 0, 0, 1920, 1080);
    InstallScreenManagerLinuxFactory();
    if (!CreateScreenManager())
        std::abort();
}

ScreenFixtureState::~ScreenFixtureState()
{
    ReleaseScreenManager();
    ResetDisplayList();
}
}
