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
} // namespace

TEST(GLDebugOutputOnSoftwareRenderer, ErrorBehindTheWrapperPrintsOneLine)
{
    ChildResult result = RunInChild([]() { return RunBadBindWithDebugOutput(); });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}
