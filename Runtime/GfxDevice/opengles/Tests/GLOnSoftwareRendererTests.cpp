// The wrapper on Mesa's software renderer through EGL: real entry points, real limits. Each case
// runs in a child so that the renderer's environment and the global records start clean.
#include <gtest/gtest.h>
#include <cstdlib>
#include <string>
#include "Runtime/GfxDevice/opengles/GLLevels.h"
#include "Runtime/GfxDevice/opengles/GLLoader.h"
#include "Runtime/Testing/GLES/GLTestSupport.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Testing/ChildProcess.h"
#include "Runtime/Testing/EglContext.h"

namespace
{
// Exit codes of the child: 0 passed, 10 no context, 11 init failed, 20 + n the n-th check failed.
struct SoftwareRun
{
    int32_t requestedLevel;
    EglContextApi api;
    const char* versionOverride;
};

// Returns at the first check that fails, so the exit code names that check and later ones stay
// unrun. Codes 22 to 26 can occur just with fullChecks, which compares fixed capability values.
int RunWrapperOnEgl(const SoftwareRun& run, int32_t expectedLevel, const std::vector<int32_t>& expectedTypes, bool fullChecks)
{
    // Has to happen before the context is created, because Mesa reads the override while it sets
    // the context up. The variable stays set for the rest of the process, which is one reason for
    // the child.
    if (run.versionOverride != nullptr)
        setenv("MESA_GL_VERSION_OVERRIDE", run.versionOverride, 1);
    EglContext context(run.api);
    if (!context.IsCurrent())
        return 10;
    SetGLLoader(&EglContext::LoaderProcAddress, &EglContext::LoaderCurrentContext);
    CreateGraphicsCapsInstance();
    StubDeviceCore core;
    GLFunctionsGLES wrapper;
    wrapper.Construct();
    // Init takes the level by reference and may lower it: a request of 12 under the "3.3" override
    // comes back as 6. The copy keeps the request in run unchanged.
    int32_t level = run.requestedLevel;
    ConsoleCapture console;
    if (wrapper.Init(core, level) != kGLInitSucceeded)
        return 11;
    wrapper.Reset(core);
    const GraphicsCaps& caps = GetGraphicsCaps();
    // Copies the used part of the array, programTypeCount entries, so the comparison covers the
    // order as well as the values: {4, 3, 2} and {2, 3, 4} differ.
    const std::vector<int32_t> types(caps.gl.programTypes, caps.gl.programTypes + caps.gl.programTypeCount);
    if (level != expectedLevel)
        return 20;
    if (types != expectedTypes)
        return 21;
    if (fullChecks)
    {
        if (!caps.isGLCore)
            return 22;
        if (caps.textureUnitCount != 32)
            return 23;
        if (caps.formatSupport[8] != 14)
            return 24;
        if (ConsoleCapture::Text().find(" GL_ARB_") == std::string::npos)
            return 25;
        if (!caps.textureFormatSupport[4] || !caps.renderTextureFormatSupport[0])
            return 26;
    }
    wrapper.Destroy();
    return 0;
}
} // namespace

TEST(GLOnSoftwareRenderer, CoreContextKeepsLevel12)
{
    // The checks run in another process and reach the parent as an exit code, so the child's
    // output is attached to tell what happened.
    ChildResult result = RunInChild([]() { return RunWrapperOnEgl({12, EglContextApi::DesktopCore45, nullptr}, 12, {6, 7, 8}, true); });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

TEST(GLOnSoftwareRenderer, Version33OverrideGivesLevel6)
{
    ChildResult result = RunInChild([]() { return RunWrapperOnEgl({12, EglContextApi::DesktopCore45, "3.3"}, 6, {6}, false); });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

TEST(GLOnSoftwareRenderer, ES32ContextAtLevel4)
{
    ChildResult result = RunInChild([]() { return RunWrapperOnEgl({4, EglContextApi::ES32, nullptr}, 4, {4, 3, 2}, false); });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}
