// Debug output on Mesa's software renderer through EGL, in a child so that the global records
// start clean: a GL error made behind the wrapper reaches the console as one line.
#include <gtest/gtest.h>
#include <string>
#include "Runtime/GfxDevice/opengles/GLConstants.h"
#include "Runtime/GfxDevice/opengles/GLDebugOutput.h"
#include "Runtime/GfxDevice/opengles/GLLoader.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Testing/ChildProcess.h"
#include "Runtime/Testing/EglContext.h"
#include "Runtime/Testing/GLES/GLTestSupport.h"

namespace
{
size_t CountOf(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// Exit codes: 0 passed, 10 no context, 11 init failed, 20 + n the n-th check failed.
int RunBadBindWithDebugOutput()
{
    EglContext context(EglContextApi::DesktopCore45);
    if (!context.IsCurrent())
        return 10;
    SetGLLoader(&EglContext::LoaderProcAddress, &EglContext::LoaderCurrentContext);
    CreateGraphicsCapsInstance();
    StubDeviceCore core;
    GLFunctionsGLES wrapper;
    wrapper.Construct();
    int32_t level = 12;
    ConsoleCapture console;
    if (wrapper.Init(core, level) != kGLInitSucceeded)
        return 11;
    wrapper.Reset(core);
    GetGraphicsCaps().gl.debugOutput = true;
    EnableGLDebugOutput(*wrapper.callSite, wrapper);
    const size_t before = ConsoleCapture::Text().size();
    wrapper.gl.glBindBuffer(GL_ARRAY_BUFFER, 12345);
    const std::string printed = ConsoleCapture::Text().substr(before);
    wrapper.Destroy();
    if (CountOf(printed, "OPENGL DEBUG: ") != 1)
        return 20;
    if (printed.find("OPENGL DEBUG: OpenGL: error(high) ") != 0)
        return 21;
    if (printed.back() != '\n')
        return 22;
    return 0;
}
// Exit codes as above. A group pushed through the wrapper deepens GL's group stack and its pop
// restores it; an application message reaches the callback with its text once the quiet
// notifications are let through again.
int RunGroupsAndMessages()
{
    EglContext context(EglContextApi::DesktopCore45);
    if (!context.IsCurrent())
        return 10;
    SetGLLoader(&EglContext::LoaderProcAddress, &EglContext::LoaderCurrentContext);
    CreateGraphicsCapsInstance();
    StubDeviceCore core;
    GLFunctionsGLES wrapper;
    wrapper.Construct();
    int32_t level = 12;
    ConsoleCapture console;
    if (wrapper.Init(core, level) != kGLInitSucceeded)
        return 11;
    wrapper.Reset(core);
    GetGraphicsCaps().gl.debugOutput = true;
    GetGraphicsCaps().gl.debugMarkers = true;
    EnableGLDebugOutput(*wrapper.callSite, wrapper);
    const GLenum kGroupStackDepth = 0x826D;
    int result = 0;
    wrapper.PushDebugGroup("Shadows");
    if (wrapper.GetInteger(kGroupStackDepth) != 2)
        result = 20;
    wrapper.PopDebugGroup();
    if (result == 0 && wrapper.GetInteger(kGroupStackDepth) != 1)
        result = 21;
    wrapper.gl.glDebugMessageControl(0x1100, 0x8251, 0x826B, 0, nullptr, GL_TRUE);
    const size_t before = ConsoleCapture::Text().size();
    wrapper.InsertDebugMessage("frame 7");
    const std::string printed = ConsoleCapture::Text().substr(before);
    if (result == 0 && printed.find("OPENGL DEBUG: Application: message(notification) 0: frame 7 ") != 0)
        result = 22;
    wrapper.Destroy();
    return result;
}
} // namespace

TEST(GLDebugOutputOnSoftwareRenderer, GroupsAndMessagesReachTheDebugStream)
{
    ChildResult result = RunInChild([]() { return RunGroupsAndMessages(); });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

TEST(GLDebugOutputOnSoftwareRenderer, ErrorBehindTheWrapperPrintsOneLine)
{
    ChildResult result = RunInChild([]() { return RunBadBindWithDebugOutput(); });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}
