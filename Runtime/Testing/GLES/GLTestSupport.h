#pragma once
// Shared pieces of the GL wrapper tests: a stub device core, a fixture with a fresh capabilities
// record and a constructed wrapper over FakeGL, and a console capture.
#include <gtest/gtest.h>
#include <string>
#include "Runtime/GfxDevice/opengles/GLFunctionsGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLESCore.h"
#include "Runtime/Testing/GLES/FakeGL.h"

// Answers the default framebuffer {0, current context} and a default vertex array of its own.
class StubDeviceCore : public GfxDeviceGLESCore
{
public:
    static const uint32_t kDefaultVertexArrayName = 5;
    [[nodiscard]] bool Init(int32_t level) override;
    FramebufferHandleGLES GetDefaultFramebuffer() override;
    VertexArrayHandleGLES GetDefaultVertexArray() override;

    int32_t requestedLevel = -1;
    bool initSucceeds = true;
};

// Console text printed while alive.
class ConsoleCapture
{
public:
    ConsoleCapture();
    ~ConsoleCapture();
    static const std::string& Text();

private:
    void* m_PreviousHook;
};

class GLWrapperTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // A desktop 4.5 context with small limits, so that loops in the reset stay short.
    void DescribeDesktop45();
    // An ES 2.0 context with the given extensions.
    void DescribeES2(const std::vector<std::string>& extensions);
    // Initialises the wrapper at the level (written back) and clears the call log.
    GLInitResult InitAt(int32_t& level);

    ConsoleCapture quietConsole;  // the detection prints the device information
    FakeGL fake;
    StubDeviceCore core;
    GLFunctionsGLES wrapper;
};

