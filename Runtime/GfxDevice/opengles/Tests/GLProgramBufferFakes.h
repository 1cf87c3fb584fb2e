#pragma once
// Answers for the GL queries of the shader, program, buffer and sync calls, which FakeGL's
// recording stubs leave unanswered. Installed into a wrapper's entry table after its Init; each
// answer still records its call in the FakeGL log.
//   FakeProgramBufferGL answers;
//   answers.Install(wrapper);
//   answers.compileStatus = 0; answers.shaderLog = "0:1: error";
#include <cstdint>
#include <map>
#include <string>
#include <vector>

class GLFunctionsGLES;

struct FakeProgramBufferGL
{
    int compileStatus = 1;
    std::string shaderLog;
    int shaderType = 0;  // GL_SHADER_TYPE; the source is the one last given to glShaderSource
    int linkStatus = 1;
    std::string programLog;
    std::map<uint32_t, int> programIntegers;  // further glGetProgramiv answers
    bool mapSucceeds = true;
    std::vector<uint8_t> mapped;              // what the last mapping handed out
    uint32_t clientWaitResult = 0x911B;       // GL_TIMEOUT_EXPIRED
    std::vector<std::string> shaderSources;   // every text given to glShaderSource, in order

    FakeProgramBufferGL() = default;
    ~FakeProgramBufferGL();
    FakeProgramBufferGL(const FakeProgramBufferGL&) = delete;
    FakeProgramBufferGL& operator=(const FakeProgramBufferGL&) = delete;
    void Install(GLFunctionsGLES& wrapper);
    static FakeProgramBufferGL* Current();
};

#include "Runtime/Testing/GLES/GLTestSupport.h"

// A desktop 4.5 wrapper over FakeGL, reset (mirror on), with the answers installed and the call
// log cleared. Tears down the process-wide buffer pool before the wrapper.
class GLProgramBufferTest : public GLWrapperTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    FakeProgramBufferGL answers;
};
