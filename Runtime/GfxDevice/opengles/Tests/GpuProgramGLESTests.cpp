// Stage split, attribute binding, clip distances and build failures of GLSL programs, on FakeGL.
#include <gtest/gtest.h>
#include "Runtime/GfxDevice/Interface/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/opengles/GLProgramBufferConstants.h"
#include "Runtime/GfxDevice/opengles/GpuProgramGLES.h"
#include "Runtime/GfxDevice/opengles/Tests/GLProgramBufferFakes.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// Owns the program made by MakeEmptyProgram and runs it against the base fixture's fake GL: `fake`
// records the calls, and `answers` sets what GL replies and collects the shader sources.
class GpuProgramGLESTest : public GLProgramBufferTest
{
protected:
    // A program made from an empty text: no GL objects yet, ready for CreateFromText.
    GpuProgramGLES* MakeEmptyProgram()
    {
        // To be called once per test, because m_Program holds a single program; tests that need a
        // second one make it a local.
        m_Program = new GpuProgramGLES(kGpuProgramGLCore32, core::string(), m_Request);
        return m_Program;
    }
    void TearDown() override
    {
        // Deleted before the base teardown, while the fake GL is still in place for a destructor
        // that releases GL objects. The pointer is null in tests that made no program, and
        // deleting null does nothing.
        delete m_Program;
        GLProgramBufferTest::TearDown();
    }

    ProgramCreationRequest m_Request;
    GpuProgramGLES* m_Program = nullptr;
};

// The lines above the first #ifdef belong to all stages. The hull section holds just a blank line,
// to show that such a section creates no shader.
const char kTwoStageText[] =
    "#version 150\n"
    "uniform vec4 _Color;\n"
    "#ifdef VERTEX\n"
    "in vec4 in_POSITION0;\n"
    "void main() { gl_Position = in_POSITION0; }\n"
    "#endif\n"
    "#ifdef FRAGMENT\n"
    "out vec4 color;\n"
    "void main() { color = _Color; }\n"
    "#endif\n"
    "#ifdef HULL\n"
    "\n"
    "#endif\n";
}

TEST_F(GpuProgramGLESTest, AnEmptyTextIsSupportedWithoutAProgram)
{
    GpuProgramGLES* program = MakeEmptyProgram();
    EXPECT_TRUE(program->IsSupported());
    EXPECT_EQ(program->GetProgramName(), 0u);
    EXPECT_EQ(program->stage, 6);
    GpuProgramParameters parameters;
    const uint8_t values[4] = {0xFF, 0xFF, 0, 0};
    program->ApplyGpuProgram(parameters, values);
    // Applying a program without a GL object must not reach GL at all, whatever the value stream
    // holds.
    EXPECT_TRUE(fake.Calls().empty());
}

TEST_F(GpuProgramGLESTest, TheTextSplitsIntoCommonCodeAndStageSections)
{
    GpuProgramGLES* program = MakeEmptyProgram();
    int32_t mask = -1;
    ASSERT_TRUE(program->CreateFromText(kGpuProgramGLCore32, core::string(kTwoStageText), mask));
    ASSERT_EQ(answers.shaderSources.size(), 2u) << "a whitespace-only hull section is no stage";
    // A stage receives the common code followed by its own section, without the #ifdef and #endif
    // lines. The version line therefore stays first, where GLSL requires it.
    EXPECT_EQ(answers.shaderSources[0], "#version 150\nuniform vec4 _Color;\n\nin vec4 in_POSITION0;\nvoid main() { gl_Position = in_POSITION0; }");
    EXPECT_EQ(answers.shaderSources[1], "#version 150\nuniform vec4 _Color;\n\nout vec4 color;\nvoid main() { color = _Color; }");
    EXPECT_EQ(mask, 1);
    EXPECT_FALSE(program->UsesTessellation());
    EXPECT_EQ(fake.CountOf(FakeGL::Call("glLinkProgram", program->GetProgramName())), 1u);
}

TEST_F(GpuProgramGLESTest, AChannelWithTwoNamesGetsOneLocation)
{
    int32_t mask = -1;
    ASSERT_TRUE(BindVertexAttributes(core::string("in vec4 _glesVertex; in vec4 in_POSITION0; in vec3 in_NORMAL0;"), 40, mask));
    // Three names but two channels: _glesVertex and in_POSITION0 share location 0, and the normal
    // gets 1. The log shows "ptr" for the name argument, so this checks the locations and not
    // which spelling was bound.
    EXPECT_EQ(fake.Calls(), (std::vector<std::string>{FakeGL::Call("glBindAttribLocation", 40, 0, "ptr"), FakeGL::Call("glBindAttribLocation", 40, 1, "ptr")}));
    EXPECT_EQ(mask, 0x3);
}

TEST_F(GpuProgramGLESTest, TooManyInputsAreReportedAndLeaveTheMaskAlone)
{
    GetGraphicsCaps().gl.maxVertexAttributes = 2;
    int32_t mask = -1;
    LogCapture log;
    EXPECT_FALSE(BindVertexAttributes(core::string("in_POSITION0 in_NORMAL0 in_COLOR0 in_TEXCOORD0"), 40, mask));
    EXPECT_EQ(log.Count("Shader uses too many vertex attributes for this platform (max is 2)"), 1u);
    // The first two inputs are bound before the third goes over the limit of 2. The mask is
    // written on success alone, hence the untouched -1.
    EXPECT_EQ(fake.Calls().size(), 2u);
    EXPECT_EQ(mask, -1);
}

TEST(GpuProgramGLESClipDistances, MarkersAreOredAndLimitedToTheDevice)
{
    struct Case
    {
        const char* source;
        int32_t limit;
        uint32_t mask;
    };
    // The number after a marker is a decimal bit mask. 3 | 4 gives 7; 300 is 0x12C, and a limit of
    // 8 planes keeps its low 8 bits, 0x2C or 44; a limit of 0 leaves nothing. The last case has
    // two markers with no gap, so the scan must continue right after the digits.
    const Case cases[] = {
        {"float HLSLcc_ClipDistances_3 = 0.0; float HLSLcc_ClipDistances_4 = 1.0; void main(){}", 8, 7},
        {"float HLSLcc_ClipDistances_300 = 0.0; padding padding padding", 8, 300 & 0xFF},
        {"float HLSLcc_ClipDistances_5 = 0.0; padding padding padding", 0, 0},
        {"HLSLcc_ClipDistances_1HLSLcc_ClipDistances_2", 8, 3},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FindClipDistanceMask(core::string(c.source), c.limit), c.mask) << c.source;
}

TEST_F(GpuProgramGLESTest, UnsupportedOptionalStagesFailBeforeAnyGLObject)
{
    // Clearing this bit makes the geometry section unsupported. The vertex stage is fine by
    // itself, yet no shader may be created for it, so the stages are checked before any of them is
    // compiled.
    GetGraphicsCaps().shaderCaps &= ~0x1000u;
    GpuProgramGLES* program = MakeEmptyProgram();
    int32_t mask = -1;
    EXPECT_FALSE(program->CreateFromText(kGpuProgramGLCore32,
                                         core::string("#ifdef VERTEX\nvoid main(){}\n#endif\n#ifdef GEOMETRY\nvoid main(){}\n#endif\n"), mask));
    EXPECT_EQ(fake.CountOf(FakeGL::Call("glCreateShader", GL_VERTEX_SHADER)), 0u);
    EXPECT_EQ(fake.CountOf(FakeGL::Call("glCreateProgram")), 0u);
}

TEST_F(GpuProgramGLESTest, AnAdjacencyGeometryInputFailsTheBuild)
{
    // The fake returns this when the linked program is asked for its geometry input type, so the
    // source needs no layout of its own.
    answers.programIntegers[GL_GEOMETRY_INPUT_TYPE] = GL_LINES_ADJACENCY;
    GpuProgramGLES* program = MakeEmptyProgram();
    int32_t mask = -1;
    LogCapture log;
    EXPECT_FALSE(program->CreateFromText(kGpuProgramGLCore32,
                                         core::string("#ifdef VERTEX\nvoid main(){}\n#endif\n#ifdef GEOMETRY\nvoid main(){}\n#endif\n"), mask));
    EXPECT_TRUE(log.Contains("GLSL shader program has a geometry shader with unsupported primitive input type"));
    // A failed build leaves the deleted marker as the name, not the 0 of a program that never had
    // a GL object.
    EXPECT_EQ(program->GetProgramName(), kDeletedObjectName);

    // The same text with another answer now builds, which ties the failure above to the input type
    // alone.
    answers.programIntegers[GL_GEOMETRY_INPUT_TYPE] = GL_LINE_STRIP;
    GpuProgramGLES second(kGpuProgramGLCore32, core::string(), m_Request);
    ASSERT_TRUE(second.CreateFromText(kGpuProgramGLCore32,
                                      core::string("#ifdef VERTEX\nvoid main(){}\n#endif\n#ifdef GEOMETRY\nvoid main(){}\n#endif\n"), mask));
    EXPECT_TRUE(second.HasGeometry());
    EXPECT_EQ(second.GetGeometryInputTopology(), int32_t(kPrimitiveLineStrip));
}

TEST_F(GpuProgramGLESTest, EveryShaderIsCheckedAndPowerVRRetriesTheFragment)
{
    // Makes every compile fail, the retry further down included.
    answers.compileStatus = 0;
    answers.shaderLog = "error";
    GpuProgramGLES* program = MakeEmptyProgram();
    int32_t mask = -1;
    const core::string text("#ifdef VERTEX\nvoid main(){}\n#endif\n#ifdef FRAGMENT\nvoid main(){ textureCubeLodEXT(s, v, 0.0); }\n#endif\n");
    EXPECT_FALSE(program->CreateFromText(kGpuProgramGLCore32, text, mask));
    EXPECT_EQ(program->GetShaderName(kProgramSlotVertex), kDeletedObjectName);
    // The fragment shader was compiled and discarded too, so a failed vertex shader does not end
    // the checks early. No program object is created after that.
    EXPECT_EQ(program->GetShaderName(kProgramSlotFragment), kDeletedObjectName);
    EXPECT_EQ(fake.CountOf(FakeGL::Call("glCreateProgram")), 0u);

    GetGraphicsCaps().gl.isPowerVR = true;
    answers.shaderSources.clear();
    GpuProgramGLES retried(kGpuProgramGLCore32, core::string(), m_Request);
    EXPECT_FALSE(retried.CreateFromText(kGpuProgramGLCore32, text, mask));
    // The vertex source, the fragment source and the rewritten fragment source. The vertex shader
    // gets no second attempt.
    ASSERT_EQ(answers.shaderSources.size(), 3u);
    // The three spaces stand in for the removed EXT, so the replacement is as long as the original
    // name, 17 characters.
    EXPECT_NE(answers.shaderSources[2].find("textureCubeLod   ("), std::string::npos);
}
