/*
 * Replaces a set of GL entry points with functions that log their call and answer from a
 * FakeProgramBufferGL. A test sets fields on that object, the wrapper calls through its entry
 * table, and the fake reads the fields through the s_Answers pointer, since a GL entry point has
 * no argument for user data. Install sets both the pointer and the table, so it has to run before
 * a fake is called, and after the wrapper's Init, which fills the same table. Object names come
 * from the current FakeGL, whose log also takes the calls. The fixture at the end performs these
 * steps in the needed order.
 */
#include "Runtime/GfxDevice/opengles/Tests/GLProgramBufferFakes.h"
#include <algorithm>
#include <cstring>
#include "Runtime/GfxDevice/opengles/GLFunctionsGLES.h"
#include "Runtime/GfxDevice/opengles/GLProgramBufferConstants.h"
#include "Runtime/Testing/GLES/FakeGL.h"

namespace
{
// Not owned. Install points it at the latest installed object, and that object's destructor clears
// it.
FakeProgramBufferGL* s_Answers;

template<class... Args>
void RecordFakeCall(const char* name, Args... args)
{
    // Without a current FakeGL the call goes unlogged but still gets its answer.
    if (FakeGL::Current() != nullptr)
        FakeGL::Current()->Record(FakeGL::Call(name, args...));
}

uint32_t NextFakeName()
{
    // With no FakeGL to count names, each object gets the name 1.
    return FakeGL::Current() != nullptr ? FakeGL::Current()->NextObjectName() : 1;
}

void CopyText(const std::string& text, GLsizei bufSize, GLsizei* length, GLchar* out)
{
    // Follows GL's rule for returned strings: bufSize counts the terminator and the reported
    // length does not. "0:2: syntax error" into a buffer of 8 gives "0:2: sy" and length 7. A
    // bufSize of 0 leaves out untouched and reports 0.
    const size_t copied = bufSize > 0 ? std::min(text.size(), size_t(bufSize - 1)) : 0;
    if (bufSize > 0)
    {
        memcpy(out, text.data(), copied);
        out[copied] = '\0';
    }
    if (length != nullptr)
        *length = GLsizei(copied);
}

GLuint Fake_CreateShader(GLenum type)
{
    RecordFakeCall("glCreateShader", type);
    return NextFakeName();
}

GLuint Fake_CreateProgram()
{
    RecordFakeCall("glCreateProgram");
    return NextFakeName();
}

void Fake_ShaderSource(GLuint shader, GLsizei count, const GLchar* const* strings, const GLint* lengths)
{
    RecordFakeCall("glShaderSource", shader, count, strings, lengths);
    std::string text;
    // Each piece is read up to its terminator. The lengths array is logged but not applied, so
    // pieces have to be null-terminated.
    for (GLsizei i = 0; i < count; ++i)
        text += strings[i];
    s_Answers->shaderSources.push_back(text);
}

void Fake_GetShaderiv(GLuint shader, GLenum pname, GLint* params)
{
    RecordFakeCall("glGetShaderiv", shader, pname, params);
    // The shader name plays no part in the lookup: the last source given answers for whichever
    // shader is asked about.
    const std::string source = s_Answers->shaderSources.empty() ? std::string() : s_Answers->shaderSources.back();
    switch (pname)
    {
        case GL_COMPILE_STATUS: *params = s_Answers->compileStatus; break;
        // GL counts the terminator in this length, so a log of 17 characters answers 18, while no
        // log answers 0. A caller can therefore allocate exactly this many bytes for CopyText.
        case GL_INFO_LOG_LENGTH: *params = s_Answers->shaderLog.empty() ? 0 : GLint(s_Answers->shaderLog.size() + 1); break;
        case GL_SHADER_SOURCE_LENGTH: *params = source.empty() ? 0 : GLint(source.size() + 1); break;
        case GL_SHADER_TYPE: *params = s_Answers->shaderType; break;
        default: *params = 0; break;
    }
}

void Fake_GetShaderInfoLog(GLuint shader, GLsizei bufSize, GLsizei* length, GLchar* log)
{
    RecordFakeCall("glGetShaderInfoLog", shader, bufSize, length, log);
    CopyText(s_Answers->shaderLog, bufSize, length, log);
}

void Fake_GetShaderSource(GLuint shader, GLsizei bufSize, GLsizei* length, GLchar* source)
{
    RecordFakeCall("glGetShaderSource", shader, bufSize, length, source);
    CopyText(s_Answers->shaderSources.empty() ? std::string() : s_Answers->shaderSources.back(), bufSize, length, source);
}

void Fake_GetProgramiv(GLuint program, GLenum pname, GLint* params)
{
    RecordFakeCall("glGetProgramiv", program, pname, params);
    // The map is asked first, so an entry for GL_LINK_STATUS or GL_INFO_LOG_LENGTH overrides
    // linkStatus or the length of programLog.
    auto found = s_Answers->programIntegers.find(pname);
    if (found != s_Answers->programIntegers.end())
        *params = found->second;
    else if (pname == GL_LINK_STATUS)
        *params = s_Answers->linkStatus;
    else if (pname == GL_INFO_LOG_LENGTH)
        *params = s_Answers->programLog.empty() ? 0 : GLint(s_Answers->programLog.size() + 1);
    else
        *params = 0;
}

void Fake_GetProgramInfoLog(GLuint program, GLsizei bufSize, GLsizei* length, GLchar* log)
{
    RecordFakeCall("glGetProgramInfoLog", program, bufSize, length, log);
    CopyText(s_Answers->programLog, bufSize, length, log);
}

void Fake_GenBuffers(GLsizei count, GLuint* names)
{
    RecordFakeCall("glGenBuffers", count, names);
    for (GLsizei i = 0; i < count; ++i)
        names[i] = NextFakeName();
}

void* Fake_MapBufferRange(GLenum target, GLintptr offset, GLsizeiptr length, GLbitfield access)
{
    RecordFakeCall("glMapBufferRange", target, offset, length, access);
    if (!s_Answers->mapSucceeds)
        return nullptr;
    // The fill value makes bytes that the caller left unwritten visible in mapped. The block holds
    // just the mapped range, so its index 0 corresponds to the range's offset. The next mapping
    // refills the vector and may move it, which ends the life of the earlier pointer.
    s_Answers->mapped.assign(size_t(length), 0xCD);
    return s_Answers->mapped.data();
}

GLsync Fake_FenceSync(GLenum condition, GLbitfield flags)
{
    RecordFakeCall("glFenceSync", condition, flags);
    // The handle is a number in pointer form and points at nothing. The other sync fakes turn it
    // back into an integer for the log, so a test can compare it by value.
    return reinterpret_cast<GLsync>(uintptr_t(NextFakeName()));
}

GLenum Fake_ClientWaitSync(GLsync sync, GLbitfield flags, GLuint64 timeout)
{
    RecordFakeCall("glClientWaitSync", uintptr_t(sync), flags, timeout);
    return s_Answers->clientWaitResult;
}

void Fake_DeleteSync(GLsync sync)
{
    RecordFakeCall("glDeleteSync", uintptr_t(sync));
}
}

void FakeProgramBufferGL::Install(GLFunctionsGLES& wrapper)
{
    s_Answers = this;
    wrapper.gl.glCreateShader = &Fake_CreateShader;
    wrapper.gl.glCreateProgram = &Fake_CreateProgram;
    wrapper.gl.glShaderSource = &Fake_ShaderSource;
    wrapper.gl.glGetShaderiv = &Fake_GetShaderiv;
    wrapper.gl.glGetShaderInfoLog = &Fake_GetShaderInfoLog;
    wrapper.gl.glGetShaderSource = &Fake_GetShaderSource;
    wrapper.gl.glGetProgramiv = &Fake_GetProgramiv;
    wrapper.gl.glGetProgramInfoLog = &Fake_GetProgramInfoLog;
    wrapper.gl.glGenBuffers = &Fake_GenBuffers;
    wrapper.gl.glMapBufferRange = &Fake_MapBufferRange;
    wrapper.gl.glFenceSync = &Fake_FenceSync;
    wrapper.gl.glClientWaitSync = &Fake_ClientWaitSync;
    wrapper.gl.glDeleteSync = &Fake_DeleteSync;
}

FakeProgramBufferGL::~FakeProgramBufferGL()
{
    // Compares first, so that destroying an older object does not disconnect a newer one that was
    // installed after it.
    if (s_Answers == this)
        s_Answers = nullptr;
}

FakeProgramBufferGL* FakeProgramBufferGL::Current()
{
    return s_Answers;
}

#include "Runtime/GfxDevice/opengles/BufferManagerGLES.h"
#include "Runtime/GfxDevice/opengles/GLLevels.h"

void GLProgramBufferTest::SetUp()
{
    GLWrapperTest::SetUp();
    DescribeDesktop45();
    int32_t level = kGLLevelCore45;
    ASSERT_EQ(InitAt(level), kGLInitSucceeded);
    wrapper.Reset(core);
    answers.Install(wrapper);
    // Comes last, so that the calls made by Init and Reset are gone and a test can compare the
    // complete log with its own calls.
    fake.ClearCalls();
}

void GLProgramBufferTest::TearDown()
{
    DestroyBufferManagerGLES();
    GLWrapperTest::TearDown();
}
