// The wrapper's shader, program and clear calls and the GLSL source patches, on FakeGL.
#include <gtest/gtest.h>
#include "Runtime/GfxDevice/opengles/GLLevels.h"
#include "Runtime/GfxDevice/opengles/GLProgramBufferConstants.h"
#include "Runtime/GfxDevice/opengles/GlslSourcePatching.h"
#include "Runtime/GfxDevice/opengles/Tests/GLProgramBufferFakes.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
using ProgramCalls = std::vector<std::string>;
// A null with a pointer type. A bare nullptr would reach the Call template as std::nullptr_t
// instead of as a pointer argument.
const void* const kNullPointer = nullptr;
using GLProgramCallsTest = GLProgramBufferTest;
}

TEST_F(GLProgramCallsTest, CreateShaderCompilesWithoutReadingTheStatus)
{
    const uint32_t name = wrapper.CreateShader(kShaderStageKindGeometry, "void main() {}");
    // This is the complete log, so a glGetShaderiv anywhere in CreateShader would fail the
    // comparison. "ptr" matches the non-null strings argument, and the null is the lengths
    // argument, which means that the source is null-terminated.
    EXPECT_EQ(fake.Calls(), (ProgramCalls{FakeGL::Call("glCreateShader", GL_GEOMETRY_SHADER), FakeGL::Call("glShaderSource", name, 1, "ptr", kNullPointer),
                                          FakeGL::Call("glCompileShader", name)}));
    EXPECT_EQ(answers.shaderSources.back(), "void main() {}");
}

TEST_F(GLProgramCallsTest, FailedCompilePrintsSourceStageAndLogThenDeletes)
{
    uint32_t name = wrapper.CreateShader(kShaderStageKindFragment, "line one\nline two");
    // The failure can be set after CreateShader because the status is first read in CheckShader.
    answers.compileStatus = 0;
    answers.shaderLog = "0:2: syntax error";
    answers.shaderType = GL_FRAGMENT_SHADER;
    EXPECT_FALSE(wrapper.CheckShader(name));
    const std::string& console = ConsoleCapture::Text();
    ASSERT_NE(console.find("-------- Shader"), std::string::npos);
    // Cuts off whatever the console held before the report, then compares to the end, so text
    // printed after the report would also fail. The source comes from glGetShaderSource, which the
    // fake answers with the text given to CreateShader.
    EXPECT_EQ(console.substr(console.find("-------- Shader")), "-------- Shader compilation failed\nline one\nline two\n-------- failed compiling:\nfragment evaluation shader\n0:2: syntax error\n");
    EXPECT_EQ(name, kDeletedObjectName);
    // The literal 1 is the first name the fake hands out. The variable cannot be used here,
    // because CheckShader has already overwritten it with kDeletedObjectName.
    EXPECT_EQ(fake.CountOf(FakeGL::Call("glDeleteShader", 1)), 1u);
}

TEST_F(GLProgramCallsTest, FailedCompileWithoutLogLogsOnlyTheError)
{
    uint32_t name = wrapper.CreateShader(kShaderStageKindVertex, "x");
    answers.compileStatus = 0;
    LogCapture log;
    EXPECT_FALSE(wrapper.CheckShader(name));
    EXPECT_TRUE(log.Contains("GLSL compilation failed, no infolog provided"));
    // The source and stage report belongs to the case with a log. With an empty log the length
    // query answers 0 and just the error line is written.
    EXPECT_EQ(ConsoleCapture::Text().find("-------- Shader"), std::string::npos);
    EXPECT_EQ(name, kDeletedObjectName);
}

TEST_F(GLProgramCallsTest, FailedLinkLogsTheReportAndDeletesTheProgram)
{
    uint32_t program = wrapper.CreateProgram(3, 0, 0, 0, 4);
    // Stages passed as 0 are skipped, so the arguments 3, 0, 0, 0, 4 attach two shaders. The list
    // also shows that CreateProgram does not link.
    EXPECT_EQ(fake.Calls(), (ProgramCalls{FakeGL::Call("glCreateProgram"), FakeGL::Call("glAttachShader", program, 3), FakeGL::Call("glAttachShader", program, 4)}));
    answers.linkStatus = 0;
    answers.programLog = "varying mismatch";
    LogCapture log;
    EXPECT_FALSE(wrapper.CheckProgram(program));
    EXPECT_TRUE(log.Contains("-------- GLSL link error: varying mismatch\n\n"));
    EXPECT_EQ(program, kDeletedObjectName);

    // A fresh program is needed because the first one's name is now kDeletedObjectName. linkStatus
    // is still 0, so clearing the log is what selects the other message.
    uint32_t second = wrapper.CreateProgramObject();
    answers.programLog.clear();
    EXPECT_FALSE(wrapper.CheckProgram(second));
    EXPECT_TRUE(log.Contains("-------- GLSL link failed, no info log provided."));
}

TEST_F(GLProgramCallsTest, DeletingNoObjectMakesNoCall)
{
    // Both 0 and kDeletedObjectName mean that there is no object. The delete calls take the name
    // by reference, so the checks also make sure that neither value is replaced by the other.
    for (uint32_t none : {0u, kDeletedObjectName})
    {
        uint32_t shader = none, program = none, buffer = none;
        wrapper.DeleteShader(shader);
        wrapper.DeleteProgram(program);
        wrapper.DeleteBuffer(buffer);
        EXPECT_EQ(shader, none);
        EXPECT_EQ(program, none);
        EXPECT_EQ(buffer, none);
    }
    EXPECT_TRUE(fake.Calls().empty());
}

TEST_F(GLProgramCallsTest, DeletingTheCurrentProgramUnbindsItFirst)
{
    // Four uses and deletes leave four GL calls. The second UseProgram is dropped because the
    // mirror already holds 7. The delete first binds 0, then deletes. The last UseProgram has to
    // reach GL again, which shows that the mirror forgot 7: had it kept the name, a new program
    // reusing it would never be bound.
    wrapper.UseProgram(7, 1);
    wrapper.UseProgram(7, 1);
    uint32_t program = 7;
    wrapper.DeleteProgram(program);
    wrapper.UseProgram(7, 0);
    EXPECT_EQ(fake.Calls(), (ProgramCalls{FakeGL::Call("glUseProgram", 7), FakeGL::Call("glUseProgram", 0), FakeGL::Call("glDeleteProgram", 7),
                                          FakeGL::Call("glUseProgram", 7)}));
    EXPECT_EQ(wrapper.state.programHasTessellation, 0);
}

TEST_F(GLProgramCallsTest, UseProgramReachesGLEveryTimeWithTheMirrorOff)
{
    // With the mirror off, the remembered program must not filter calls, so the repeated bind of 3
    // is counted twice.
    wrapper.state.mirrorEnabled = 0;
    wrapper.UseProgram(3, 0);
    wrapper.UseProgram(3, 0);
    EXPECT_EQ(fake.CountOf(FakeGL::Call("glUseProgram", 3)), 2u);
}

TEST_F(GLProgramCallsTest, ClearSetsOnlyTheValuesOfItsBits)
{
    const float color[4] = {0.0f, 0.5f, 1.0f, 1.0f};
    // An empty mask returns before anything is set, even with the flag that otherwise leads to a
    // colour mask change.
    wrapper.Clear(0, color, true, 1, 1.0f);
    EXPECT_TRUE(fake.Calls().empty());

    wrapper.Clear(GL_STENCIL_BUFFER_BIT, color, false, 3, 1.0f);
    EXPECT_EQ(fake.Calls(), (ProgramCalls{FakeGL::Call("glClearStencil", 3), FakeGL::Call("glClear", GL_STENCIL_BUFFER_BIT)}));

    fake.ClearCalls();
    // Without glClearDepthf the wrapper uses the desktop call, which takes a double. The value
    // 0.25 converts exactly from float, so the logged arguments can be compared. The true flag
    // limits the clear to alpha, and the mask must be opened again afterwards or later draws would
    // write alpha alone.
    GetGraphicsCaps().gl.clearDepthf = false;
    wrapper.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT, color, true, 0, 0.25f);
    EXPECT_EQ(fake.Calls(), (ProgramCalls{FakeGL::Call("glColorMask", 0, 0, 0, 1), FakeGL::Call("glClearColor", 0.0f, 0.5f, 1.0f, 1.0f),
                                          FakeGL::Call("glClearDepth", 0.25), FakeGL::Call("glClear", GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT),
                                          FakeGL::Call("glColorMask", 1, 1, 1, 1)}));
}

TEST(GlslSourcePatching, PreamblePositionSkipsCommentsAndDirectives)
{
    struct Case
    {
        const char* text;
        size_t expected;
    };
    const Case cases[] = {
        {"", 0},
        {"void main(){}", 0},
        {"  \n\tvoid", 4},
        {"#version 150\nvoid", 13},
        {"// c\r\nx", 6},
        {"/* a */ x", 8},
        {"/*/ still comment */x", 20},
        {"#define A /* note\n still */ x", 28},
        {"/* never closed", 15},
        {"#version 100\n// only\n/* comments */\n", 36},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SkipGlslPreamble(c.text), c.expected) << c.text;
}

TEST(GlslSourcePatching, AdrenoDefineGoesBeforeTheFirstCodeLine)
{
    // GLSL wants #version first and #extension ahead of ordinary code, so the define has to follow
    // both. It still comes before the precision line, so that all code can test it.
    const core::string source("#version 300 es\n#extension GL_EXT_foo : enable\n// comment\nprecision highp float;\nvoid main(){}");
    core::string output;
    AddAdrenoES3Define(source, output);
    EXPECT_STREQ(output.c_str(),
                 "#version 300 es\n#extension GL_EXT_foo : enable\n// comment\n#define TOVAN_ADRENO_ES3 1\nprecision highp float;\nvoid main(){}");

    AddAdrenoES3Define(core::string("// only a comment"), output);
    EXPECT_STREQ(output.c_str(), "// only a comment#define TOVAN_ADRENO_ES3 1\n");
}

TEST_F(GLProgramCallsTest, FragmentPrecisionOnlyAtTheESLevels)
{
    struct Case
    {
        int32_t level;
        bool highPrecision;
        const char* source;
        const char* compiled;
    };
    // The inserted line goes below #version, which must stay first. Without high precision support
    // it says mediump, and desktop levels get no line. In the last case the words "precision
    // mediump float" stand in a comment, yet the source is left alone: the check is a plain text
    // search.
    const Case cases[] = {
        {kGLLevelES3, true, "#version 300 es\nvoid main(){}", "#version 300 es\nprecision highp float;\nvoid main(){}"},
        {kGLLevelES2, false, "void main(){}", "precision mediump float;\nvoid main(){}"},
        {kGLLevelCore45, true, "#version 150\nvoid main(){}", "#version 150\nvoid main(){}"},
        {kGLLevelES3, true, "// precision mediump float\nvoid main(){}", "// precision mediump float\nvoid main(){}"},
    };
    for (const Case& c : cases)
    {
        // The compile function takes level and precision from the global caps, so changing these
        // is enough; the wrapper itself stays at the desktop level.
        GetGraphicsCaps().gl.level = c.level;
        GetGraphicsCaps().gl.fragmentHighPrecision = c.highPrecision;
        CompileFragmentShaderGLES(core::string(c.source), false);
        EXPECT_EQ(answers.shaderSources.back(), c.compiled) << c.source;
    }
}

TEST_F(GLProgramCallsTest, PowerVRRewriteKeepsTheTextLength)
{
    GetGraphicsCaps().gl.isPowerVR = true;
    const char* source = "a = textureCubeLodEXT(s, v, 1.0); b = textureCubeGradEXT(s, v, x, y); c = textureCube(s, v);";
    CompileFragmentShaderGLES(core::string(source), false);
    // With false as second argument the source passes through unchanged, even on PowerVR.
    EXPECT_EQ(answers.shaderSources.back(), source);
    CompileFragmentShaderGLES(core::string(source), true);
    // "textureCubeLodEXT" has 17 characters, so its 14-character replacement is padded with three
    // spaces. "textureCubeGradARB" needs no padding. The equal length lets the names be replaced
    // in place, and the plain textureCube call is untouched.
    EXPECT_EQ(answers.shaderSources.back(), "a = textureCubeLod   (s, v, 1.0); b = textureCubeGradARB(s, v, x, y); c = textureCube(s, v);");
    EXPECT_NE(ConsoleCapture::Text().find("GL_EXT_shader_texture_lod extension is buggy on PowerVR drivers.\n"), std::string::npos);
}

TEST_F(GLProgramCallsTest, VertexTexturesWithoutVertexTextureUnitsGetNoShader)
{
    GetGraphicsCaps().gl.hasVertexTextureUnits = 0;
    struct Case
    {
        const char* source;
        bool refused;
    };
    // The search does not tell comments from code, so a mention in a comment is enough to refuse
    // the source. "tex2" is shorter than either searched name and passes.
    const Case cases[] = {
        {"// texture2D in a comment\nvoid main(){}", true},
        {"a tex2D ", true},  // 8 characters: too short for "texture2D", searched for "tex2D"
        {"tex2", false},
        {"void main(){}", false},
    };
    for (const Case& c : cases)
    {
        core::string source(c.source);
        // Created anew for each case, so that a message from an earlier source cannot satisfy a
        // later check.
        LogCapture log;
        EXPECT_EQ(PatchVertexSourceGLES(source), !c.refused) << c.source;
        EXPECT_EQ(log.Contains("GLES20: vprog textures are used, but not supported.\n"), c.refused) << c.source;
    }
}

TEST_F(GLProgramCallsTest, NvidiaExternalImageExtensionLineIsRemoved)
{
    GraphicsCapsGL& caps = GetGraphicsCaps().gl;
    caps.hasVertexTextureUnits = 0;
    caps.isNvidia = true;
    core::string source("#version 100\n#extension GL_OES_EGL_image_external : require\nvoid main(){}");
    ASSERT_TRUE(PatchVertexSourceGLES(source));
    // The directive's text goes but its line break stays, so the lines below keep their numbers in
    // compile messages.
    EXPECT_STREQ(source.c_str(), "#version 100\n\nvoid main(){}");

    caps.isNvidia = false;
    caps.adrenoRules = true;
    // The Nvidia flag is off here, so the define is the sole change. It lands after #version, as
    // in the define's own test.
    core::string adreno("#version 100\nvoid main(){}");
    ASSERT_TRUE(PatchVertexSourceGLES(adreno));
    EXPECT_STREQ(adreno.c_str(), "#version 100\n#define TOVAN_ADRENO_ES3 1\nvoid main(){}");
}

TEST(GlslSourcePatching, VersionLineOnlyAtESLevelsAndOnlyWhenMissing)
{
    core::string es("void main(){}");
    // The level decides whether a line is added, not which version it names: ES 3.1 also gets 100.
    // A "#version" inside a comment counts as present, so the second source is left as it is. The
    // third stays unchanged because its level is a desktop one.
    AddGLESVersionLine(es, kGLLevelES31);
    EXPECT_STREQ(es.c_str(), "#version 100\nvoid main(){}");
    core::string named("// #version 300 es\nvoid main(){}");
    AddGLESVersionLine(named, kGLLevelES2);
    EXPECT_STREQ(named.c_str(), "// #version 300 es\nvoid main(){}");
    core::string desktop("void main(){}");
    AddGLESVersionLine(desktop, kGLLevelCore32);
    EXPECT_STREQ(desktop.c_str(), "void main(){}");
}
