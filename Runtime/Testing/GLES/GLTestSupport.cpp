/*
 * Drives the GL wrapper against a recording fake in place of a driver. For each test SetUp makes a
 * fresh capabilities record and then constructs the wrapper; the test describes a context to the
 * fake, and InitAt initialises the wrapper with the stub core. The description has to come first,
 * because the fake answers only what was injected by then. Console text goes to one string shared
 * by the process.
 */
#include "Runtime/Testing/GLES/GLTestSupport.h"
#include <cstdarg>
#include <cstdio>
#include "Runtime/Core/Logging/LogOutput.h"
#include "Runtime/GfxDevice/opengles/GLConstants.h"
#include "Runtime/GfxDevice/opengles/GLLoader.h"
#include "Runtime/Shaders/GraphicsCaps.h"

bool StubDeviceCore::Init(int32_t level)
{
    requestedLevel = level;
    return initSucceeds;
}

FramebufferHandleGLES StubDeviceCore::GetDefaultFramebuffer()
{
    return FramebufferHandleGLES{0, GetCurrentContextGLES()};
}

VertexArrayHandleGLES StubDeviceCore::GetDefaultVertexArray()
{
    return VertexArrayHandleGLES{kDefaultVertexArrayName, GetCurrentContextGLES()};
}

void GLWrapperTest::SetUp()
{
    DestroyGraphicsCapsInstance();
    CreateGraphicsCapsInstance();
    wrapper.Construct();
}

void GLWrapperTest::TearDown()
{
    wrapper.Destroy();
}

void GLWrapperTest::DescribeDesktop45()
{
    fake.SetVersion(4, 5, "4.5 (Core Profile) Mesa 22.3.6");
    fake.SetString(GL_VENDOR, "Mesa");
    fake.SetString(GL_RENDERER, "llvmpipe (LLVM 15.0.6, 256 bits)");
    fake.SetInteger(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS, 2);
    fake.SetInteger(GL_MAX_UNIFORM_BUFFER_BINDINGS, 2);
    fake.SetInteger(GL_MAX_SHADER_STORAGE_BUFFER_BINDINGS, 1);
    fake.SetInteger(GL_MAX_ATOMIC_COUNTER_BUFFER_BINDINGS, 1);
    fake.SetInteger(GL_MAX_IMAGE_UNITS, 8);
    fake.SetInteger(GL_MAX_VERTEX_ATTRIBS, 2);
    fake.SetInteger(GL_MAX_SAMPLES, 4);
    fake.SetInteger(GL_MAX_COLOR_ATTACHMENTS, 8);
}

void GLWrapperTest::DescribeES2(const std::vector<std::string>& extensions)
{
    fake.SetString(GL_VERSION, "OpenGL ES 2.0 Fake");
    fake.SetString(GL_VENDOR, "Fake");
    fake.SetString(GL_RENDERER, "Fake renderer");
    fake.SetExtensions(extensions);
    fake.SetInteger(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS, 8);
    fake.SetInteger(GL_MAX_VERTEX_ATTRIBS, 8);
}

GLInitResult GLWrapperTest::InitAt(int32_t& level)
{
    const GLInitResult result = wrapper.Init(core, level);
    // Init's own calls are dropped, so a test compares only what it triggers afterwards.
    fake.ClearCalls();
    return result;
}

namespace
{
std::string s_ConsoleText;

bool CaptureConsoleText(int32_t type, const char* format, va_list args)
{
    if (type != kLogOutputConsole)
        return true;
    char text[4096];
    // Longer messages are cut to 4095 characters, leaving room for the terminating null.
    vsnprintf(text, sizeof(text), format, args);
    s_ConsoleText += text;
    return false;
}
}

ConsoleCapture::ConsoleCapture()
{
    // The string is shared, so a nested capture also empties what the outer one had gathered;
    // captures must end in reverse order for the right hook to come back.
    s_ConsoleText.clear();
    m_PreviousHook = reinterpret_cast<void*>(GetLogOutputHook());
    SetLogOutputHook(&CaptureConsoleText);
}

ConsoleCapture::~ConsoleCapture()
{
    SetLogOutputHook(reinterpret_cast<LogOutputHook>(m_PreviousHook));
}

const std::string& ConsoleCapture::Text()
{
    return s_ConsoleText;
}
