// The wrapper's shader, program, clear and framebuffer-name calls. The compile and link checks
// are where every GLSL compiler and linker report reaches the log.
#include <cstring>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Logging/LogOutput.h"
#include "Runtime/GfxDevice/opengles/GLFunctionsGLES.h"
#include "Runtime/GfxDevice/opengles/GLProgramBufferConstants.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLESHooks.h"
#include "Runtime/Shaders/GraphicsCaps.h"

namespace
{
struct ShaderStageKindInfo
{
    uint32_t glType;
    const char* printedName;
};

// CreateShader indexes this table by kind, so the rows must stay in the order of the kind codes.
// PrintedStageName searches it the other way, from GL type to text.
const ShaderStageKindInfo kShaderStageKinds[kShaderStageKindCount] = {
    {GL_VERTEX_SHADER, "vertex shader"},
    {GL_TESS_CONTROL_SHADER, "tessellation control shader"},
    {GL_TESS_EVALUATION_SHADER, "tessellation evaluation shader"},
    {GL_GEOMETRY_SHADER, "geometry evaluation shader"},
    {GL_FRAGMENT_SHADER, "fragment evaluation shader"},
    {GL_COMPUTE_SHADER, "compute evaluation shader"},
};

// False for both values that stand for no object, so the delete calls can be repeated on the same
// variable.
bool NamesObject(uint32_t name)
{
    return name != 0 && name != kDeletedObjectName;
}

const char* PrintedStageName(uint32_t glType)
{
    for (const ShaderStageKindInfo& kind : kShaderStageKinds)
    {
        if (kind.glType == glType)
            return kind.printedName;
    }
    return "";
}

// A zero-filled text buffer one longer than GL says, so that it always ends in NUL.
dynamic_array<char> MakeTextBuffer(GLint length)
{
    // A length of 120 gives 121 bytes, and a negative length counts as 0 and gives a single NUL.
    // Callers pass GL the original length, so the extra byte is not written.
    return dynamic_array<char>(size_t(length > 0 ? length : 0) + 1, '\0', kMemTempAlloc);
}
}

// Returns 0 for an unknown kind. The compile result is not looked at here; CheckShader has to be
// called for that. The source must end in NUL, since no length is passed.
uint32_t GLFunctionsGLES::CreateShader(int32_t kind, const char* source)
{
    if (kind < 0 || kind >= kShaderStageKindCount)
        return 0;
    const GLuint name = gl.glCreateShader(kShaderStageKinds[kind].glType);
    gl.glShaderSource(name, 1, &source, nullptr);
    gl.glCompileShader(name);
    return name;
}

// On failure it logs what GL offers, deletes the shader and overwrites the caller's name, so a
// name is usable afterwards only if this returned true.
bool GLFunctionsGLES::CheckShader(uint32_t& name)
{
    GLint status = 0;
    gl.glGetShaderiv(name, GL_COMPILE_STATUS, &status);
    if (status == 1)
        return true;
    GLint logLength = 0;
    gl.glGetShaderiv(name, GL_INFO_LOG_LENGTH, &logLength);
    // The source and stage are printed ahead of the compiler's log, and only if GL still has the
    // source. With no log at all, neither is printed.
    if (logLength != 0)
    {
        dynamic_array<char> log = MakeTextBuffer(logLength);
        gl.glGetShaderInfoLog(name, logLength, nullptr, log.data());
        GLint sourceLength = 0;
        gl.glGetShaderiv(name, GL_SHADER_SOURCE_LENGTH, &sourceLength);
        if (sourceLength > 0)
        {
            dynamic_array<char> source = MakeTextBuffer(sourceLength);
            gl.glGetShaderSource(name, sourceLength, nullptr, source.data());
            GLint type = 0;
            gl.glGetShaderiv(name, GL_SHADER_TYPE, &type);
            PrintConsole("-------- Shader compilation failed\n");
            PrintConsoleLines(source.data(), 1023);
            PrintConsole("-------- failed compiling:\n");
            PrintConsoleLines(PrintedStageName(uint32_t(type)), 1023);
        }
        // The log goes through "%s" because compiler text may itself contain percent signs.
        PrintConsole("%s\n", log.data());
    }
    else
    {
        ErrorString("GLSL compilation failed, no infolog provided");
    }
    DeleteShader(name);
    // DeleteShader leaves a name of 0 as it is, so this makes a failed check end in the deleted
    // marker in that case too.
    name = kDeletedObjectName;
    return false;
}

void GLFunctionsGLES::DeleteShader(uint32_t& name)
{
    if (!NamesObject(name))
        return;
    gl.glDeleteShader(name);
    name = kDeletedObjectName;
}

uint32_t GLFunctionsGLES::CreateProgramObject()
{
    return gl.glCreateProgram();
}

// Attaches the stages but does not link; LinkProgram and then CheckProgram must follow. Only 0
// means that a stage is absent, so a deleted marker must not be passed.
uint32_t GLFunctionsGLES::CreateProgram(uint32_t vertex, uint32_t hull, uint32_t domain, uint32_t geometry, uint32_t fragment)
{
    const GLuint program = gl.glCreateProgram();
    // The hint takes effect at the next link, so it is set before the caller links.
    if (GetGraphicsCapsForGLES(nullptr).gl.programBinaryRetrievable)
        gl.glProgramParameteri(program, GL_PROGRAM_BINARY_RETRIEVABLE_HINT, GL_TRUE);
    const uint32_t shaders[] = {vertex, hull, domain, geometry, fragment};
    for (uint32_t shader : shaders)
    {
        if (shader != 0)
            gl.glAttachShader(program, shader);
    }
    return program;
}

// Unlike CreateProgram this links at once, but success is still known only through CheckProgram.
uint32_t GLFunctionsGLES::CreateProgramWithShader(uint32_t shader)
{
    const GLuint program = gl.glCreateProgram();
    gl.glAttachShader(program, shader);
    gl.glLinkProgram(program);
    return program;
}

void GLFunctionsGLES::LinkProgram(uint32_t program)
{
    gl.glLinkProgram(program);
}

// The report is fetched before the deletion, while the program still exists. Unlike CheckShader, a
// name of 0 stays 0 on failure.
bool GLFunctionsGLES::CheckProgram(uint32_t& name)
{
    GLint status = 0;
    gl.glGetProgramiv(name, GL_LINK_STATUS, &status);
    if (status == 1)
        return true;
    LogProgramReport(name);
    DeleteProgram(name);
    return false;
}

void GLFunctionsGLES::LogProgramReport(uint32_t program)
{
    GLint logLength = 0;
    gl.glGetProgramiv(program, GL_INFO_LOG_LENGTH, &logLength);
    if (logLength != 0)
    {
        dynamic_array<char> log = MakeTextBuffer(logLength);
        gl.glGetProgramInfoLog(program, logLength, nullptr, log.data());
        ErrorStringFormat("-------- GLSL link error: %s\n\n", log.data());
    }
    else
    {
        ErrorString("-------- GLSL link failed, no info log provided.");
    }
}

void GLFunctionsGLES::DeleteProgram(uint32_t& name)
{
    if (!NamesObject(name))
        return;
    // GL keeps a deleted program alive while it is current, so it is unbound first. Clearing the
    // mirror also matters because GL may reuse the name, and UseProgram would then skip binding
    // the new program.
    if (state.program == name)
    {
        state.program = 0;
        state.programHasTessellation = 0;
        gl.glUseProgram(0);
    }
    gl.glDeleteProgram(name);
    name = kDeletedObjectName;
}

void GLFunctionsGLES::UseProgram(uint32_t program, int32_t hasTessellation)
{
    // The skip also ignores hasTessellation, so the flag must be the same on every call for a
    // given program. The draw calls depend on it to choose GL_PATCHES.
    if (state.mirrorEnabled && state.program == program)
        return;
    state.program = program;
    state.programHasTessellation = hasTessellation;
    gl.glUseProgram(program);
}

// Only the values whose bits are in mask are set, so color is not read without the colour bit.
// Depth and stencil clears still obey the write masks in force, which the caller must have opened.
void GLFunctionsGLES::Clear(uint32_t mask, const float color[4], bool alphaOnly, int32_t stencil, float depth)
{
    if (mask == 0)
        return;
    if (alphaOnly)
        gl.glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_TRUE);
    if ((mask & GL_COLOR_BUFFER_BIT) != 0)
        gl.glClearColor(color[0], color[1], color[2], color[3]);
    if ((mask & GL_DEPTH_BUFFER_BIT) != 0)
    {
        if (GetGraphicsCapsForGLES(nullptr).gl.clearDepthf)
            gl.glClearDepthf(depth);
        else
            gl.glClearDepth(double(depth));
    }
    if ((mask & GL_STENCIL_BUFFER_BIT) != 0)
        gl.glClearStencil(stencil);
    gl.glClear(mask);
    // All four channels are switched on again, not the mask that was set before, so a caller with
    // a narrower mask must set it anew.
    if (alphaOnly)
        gl.glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
}

// The name is paired with the context stored by Init or Reset, which DeleteFramebuffer later uses
// to translate it. No attachments exist yet.
FramebufferHandleGLES GLFunctionsGLES::GenFramebuffer()
{
    GLuint name = 0;
    gl.glGenFramebuffers(1, &name);
    return FramebufferHandleGLES{name, state.context};
}
