// Reporting of GL errors where foreign code (native plug-ins) touches the device's context, so
// that what they leave behind is not blamed on the engine.
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/opengles/GLConstants.h"
#include "Runtime/GfxDevice/opengles/GLFunctionsGLES.h"
#include "Runtime/GfxDevice/opengles/GLLoader.h"

namespace
{
// One more than the limit that CheckErrors() prints: eleven errors are logged, and the notice that
// the count exceeds 10 appears when the twelfth read still returns an error.
const int kMaxReportedGLErrors = 11;
const int kReportedGLErrorLimit = 10;

struct GLErrorName
{
    uint32_t code;
    const char* text;
};

const GLErrorName kGLErrorNames[] = {
    {0x0000, "GL_NO_ERROR: No error occurred"},
    {0x0500, "GL_INVALID_ENUM: enum argument out of range"},
    {0x0501, "GL_INVALID_VALUE: Numeric argument out of range"},
    {0x0502, "GL_INVALID_OPERATION: Operation illegal in current state"},
    {0x0503, "GL_STACK_OVERFLOW_KHR: OpenGL stack overflow"},
    {0x0504, "GL_STACK_UNDERFLOW_KHR: OpenGL stack underflow"},
    {0x0505, "GL_OUT_OF_MEMORY: Not enough memory left to execute command"},
    {0x0506, "GL_INVALID_FRAMEBUFFER_OPERATION: Framebuffer is not complete or incompatible with command"},
};

void LogWithPrefix(const char* prefix, const char* text, const char* file, int32_t line)
{
    core::string message;
    // A null prefix drops the colon as well, so the message is then the bare text.
    if (prefix != nullptr)
    {
        message = prefix;
        message += ": ";
    }
    message += text;
    LogMessage(message.c_str(), 0, file, line, kLogAssert);
}
}

const char* GetGLErrorText(uint32_t code)
{
    for (const GLErrorName& name : kGLErrorNames)
    {
        if (name.code == code)
            return name.text;
    }
    return "Unknown error";
}

void LogGLError(const char* prefix, const char* text, const char* file, int32_t line)
{
    LogWithPrefix(prefix, text, file, line);
}

// Returns true when nothing was pending and false once something was logged. Reading an error also
// takes it off the context, so one logged here is not logged again by the next check.
bool GLFunctionsGLES::CheckErrors(const char* prefix, const char* file, int32_t line)
{
    // A null pointer means that the function table is not loaded yet, which counts as no error.
    if (gl.glGetError == nullptr)
        return true;
    uint32_t code = gl.glGetError();
    if (code == 0)
        return true;
    // GL can hold several errors at once, so it is read until it returns 0. The bound ends the
    // loop on a context that keeps returning an error.
    for (int reported = 0; reported < kMaxReportedGLErrors; ++reported)
    {
        LogGLError(prefix, GetGLErrorText(code), file, line);
        code = gl.glGetError();
        if (code == 0)
            return false;
    }
    PrintConsole("GLES: error count exceeds %i, stop reporting errors\n", kReportedGLErrorLimit);
    return false;
}

void GLFunctionsGLES::CheckCurrentContext(const char* prefix, const char* file, int32_t line)
{
    // The call site is recorded before the check and whatever its result. Destroy() sets callSite
    // to null, hence the test.
    if (callSite != nullptr)
    {
        callSite->prefix = prefix;
        callSite->file = file;
        callSite->line = line;
    }
    if (GetCurrentContextGLES() == NoContextMarker)
        LogWithPrefix(prefix, "no current context", file, line);
}
