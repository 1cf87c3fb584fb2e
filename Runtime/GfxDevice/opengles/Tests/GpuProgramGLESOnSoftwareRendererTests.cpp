// GLSL programs on the GL device over Mesa's software renderer: creation through the device
// interface's factory, the real reflection, failures, uniform upload counted on real GL, and a
// uniform-block member reaching the pixel. No draw path of the device is used: the triangle is
// drawn with raw GL through the wrapper. Each case runs in a child (process-wide device records).
#include <gtest/gtest.h>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>
#include "Runtime/Core/Hooks/HookTables.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceHooks.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/opengles/BufferManagerGLES.h"
#include "Runtime/GfxDevice/opengles/ConstantBuffersGLES.h"
#include "Runtime/GfxDevice/opengles/DataBufferGLES.h"
#include "Runtime/GfxDevice/opengles/GLProgramBufferConstants.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLESHooks.h"
#include "Runtime/GfxDevice/opengles/GpuProgramGLES.h"
#include "Runtime/Testing/CountingGL.h"
#include "Runtime/Testing/TemporaryFolder.h"
#include "Runtime/GfxDevice/opengles/ProgramBinaryCacheGLES.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include <dirent.h>
#include "Runtime/Testing/GLES/GLTestSupport.h"
#include "Runtime/Testing/GLES/GfxDeviceGLESTestSupport.h"
#include "Runtime/Testing/GLES/ParameterValueStreamBuilder.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Testing/ChildProcess.h"
#include "Runtime/Testing/LogCapture.h"

#ifndef GL_COLOR_ATTACHMENT0
#define GL_COLOR_ATTACHMENT0 0x8CE0
#endif
#ifndef GL_CURRENT_PROGRAM
#define GL_CURRENT_PROGRAM 0x8B8D
#endif

namespace
{
typedef std::function<int(GfxDeviceGLES&)> DeviceCheck;

// Exit codes: 0 passed, 10 no EGL context, 11 device Init failed, 20 + n the n-th check failed.
int WithDeviceOnEgl(EglContextApi api, int32_t level, const DeviceCheck& check)
{
    // The guard keeps a name registry that already exists in this process. It runs first because
    // the programs and value streams made by the checks work with property names.
    if (!FastPropertyName::RegistryExists())
        FastPropertyName::InitializeRegistry();
    // Both installs come before Init and before the check: the triangle takes its vertex buffer
    // from the buffer manager, and CreateGpuProgramForRenderer has to end up in the GLES factory.
    InstallPooledBufferLayerGLES();
    InstallGpuProgramGLESFactory();
    int result = 0;
    {
        // The inner block sets the teardown order: the device and its context go out of scope at
        // its closing brace, and the buffer manager is destroyed after that.
        DeviceOnEgl run(api);
        if (!run.Ready())
            return 10;
        ConsoleCapture quiet;
        if (!run.device->Init(level))
            return 11;
        // The device is published for the length of the check and withdrawn before the block ends,
        // so the global pointer does not outlive the device it points to.
        SetRealGfxDevice(run.device);
        result = check(*run.device);
        SetRealGfxDevice(nullptr);
    }
    DestroyBufferManagerGLES();
    return result;
}

// The lambda captures by reference, which works because RunInChild hands back the finished child's
// result before this function returns. On a mismatch the child's output is attached to the exit
// code, so the failing step can be read from the number.
void ExpectChildPasses(EglContextApi api, int32_t level, const DeviceCheck& check)
{
    ChildResult result = RunInChild([&]() { return WithDeviceOnEgl(api, level, check); });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

// A program made through the device interface, as the shader layer makes it.
struct CreatedProgram
{
    CreateGpuProgramOutput output;
    GpuProgramGLES* program = nullptr;

    explicit CreatedProgram(const char* text)
    {
        output.shaderName = "T";
        // The length excludes the terminating null. The downcast relies on the factory installed
        // by WithDeviceOnEgl, which answers this program type with a GpuProgramGLES. The result
        // can be null or unsupported, so the checks test both before using it.
        program = static_cast<GpuProgramGLES*>(CreateGpuProgramForRenderer(kGpuProgramGLCore32, reinterpret_cast<const uint8_t*>(text), uint32_t(strlen(text)), output));
    }
    ~CreatedProgram() { delete program; }
    // Dereferences createdParameters without a test, so it is to be called after the program has
    // been found non-null and supported.
    const GpuProgramParameters& Parameters() const { return *output.createdParameters; }
};

// A 64x64 colour target cleared to opaque blue, and a triangle around its centre whose corners
// stay blue. Drawn with raw GL through the wrapper.
class TriangleTarget
{
public:
    // Leaves its framebuffer bound and the viewport at 64x64, so later draws and pixel reads go to
    // this target until the destructor binds framebuffer 0 again. It needs a current context and
    // an existing buffer manager, and the device must outlive it because m_Api is a reference.
    explicit TriangleTarget(GfxDeviceGLES& device) : m_Api(device.GetApi())
    {
        GLEntryPoints& gl = m_Api.gl;
        gl.glGenRenderbuffers(1, &m_Renderbuffer);
        gl.glBindRenderbuffer(GL_RENDERBUFFER, m_Renderbuffer);
        gl.glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, 64, 64);
        gl.glGenFramebuffers(1, &m_Framebuffer);
        gl.glBindFramebuffer(GL_FRAMEBUFFER, m_Framebuffer);
        gl.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, m_Renderbuffer);
        gl.glViewport(0, 0, 64, 64);
        // With culling off, the triangle appears whatever winding or cull state the device was
        // initialised with. The call goes through the wrapper, not through raw GL, because the
        // wrapper mirrors GL state.
        m_Api.Disable(kGLCapCullFace);
        // x, y, z, w, u, v per vertex.
        const float vertices[] = {-0.5f, -0.5f, 0, 1, 0, 0, 0.5f, -0.5f, 0, 1, 1, 0, 0, 0.5f, 0, 1, 0.5f, 1};
        // Three vertices of six floats make 72 bytes. In pixels the corners land at (16,16),
        // (48,16) and (32,48), since x = -0.5 maps to (-0.5 + 1) * 32 = 16. Pixel (32,32) is
        // therefore inside the triangle and (0,0) is outside.
        m_Vertices = GetBufferManagerGLES()->AcquireBuffer(sizeof(vertices), 0, false);
        m_Vertices->Upload(0, sizeof(vertices), vertices);
    }
    ~TriangleTarget()
    {
        // The buffer came from the manager, so it is handed back with Release, not deleted. This
        // has to happen while the manager still exists.
        m_Vertices->Release();
        m_Api.gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
        m_Api.gl.glDeleteFramebuffers(1, &m_Framebuffer);
        m_Api.gl.glDeleteRenderbuffers(1, &m_Renderbuffer);
    }
    // Draws with whatever program is current and binds none itself, so a caller applies its
    // program and values first. Clearing to blue on each call removes the previous triangle, which
    // lets one target serve several draws.
    void ClearAndDraw()
    {
        const float blue[4] = {0, 0, 1, 1};
        m_Api.Clear(GL_COLOR_BUFFER_BIT, blue, false, 0, 1.0f);
        GLEntryPoints& gl = m_Api.gl;
        m_Api.BindArrayBuffer(m_Vertices->GetName());
        // The stride of 24 bytes is six floats, and the null pointer means offset 0 in the buffer
        // just bound. Attribute 0 has to be the position and attribute 1 the texture coordinate;
        // DrawsTheUniformColour verifies that the program's inputs were given these locations.
        gl.glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, 24, nullptr);
        // The texture coordinate starts after the four position floats, 4 * 4 = 16 bytes into the
        // vertex.
        gl.glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 24, reinterpret_cast<const void*>(uintptr_t(16)));
        gl.glEnableVertexAttribArray(0);
        gl.glEnableVertexAttribArray(1);
        gl.glDrawArrays(GL_TRIANGLES, 0, 3);
        gl.glFinish();
    }
    // r, g, b, a of a pixel.
    std::vector<int> Pixel(int x, int y)
    {
        // Starts at zero so that a failed read gives {0, 0, 0, 0}. That equals none of the
        // expected colours, which all have alpha 255.
        uint8_t rgba[4] = {};
        m_Api.gl.glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        return {rgba[0], rgba[1], rgba[2], rgba[3]};
    }

private:
    GLFunctionsGLES& m_Api;
    GLuint m_Renderbuffer = 0;
    GLuint m_Framebuffer = 0;
    DataBufferGLES* m_Vertices = nullptr;
};

const std::vector<int> kRed = {255, 0, 0, 255};
const std::vector<int> kGreen = {0, 255, 0, 255};
const std::vector<int> kBlue = {0, 0, 255, 255};

// One text serves both stages, with VERTEX and FRAGMENT selecting the sections and the uniform
// shared above them. step(0.0, uv.x) is 1 over the whole triangle because u runs from 0 to 1, so
// the colour is unchanged, but it keeps uv and with it in_TEXCOORD0 in use. Otherwise the compiler
// could drop the input and its location would read as -1.
const char kColourProgram[] =
    "#version 150\n"
    "uniform vec4 _Color;\n"
    "#ifdef VERTEX\n"
    "in vec4 in_POSITION0;\n"
    "in vec2 in_TEXCOORD0;\n"
    "out vec2 uv;\n"
    "void main() { uv = in_TEXCOORD0; gl_Position = in_POSITION0; }\n"
    "#endif\n"
    "#ifdef FRAGMENT\n"
    "in vec2 uv;\n"
    "out vec4 color;\n"
    "void main() { color = _Color * step(0.0, uv.x); }\n"
    "#endif\n";

int DrawsTheUniformColour(GfxDeviceGLES& device)
{
    CreatedProgram created(kColourProgram);
    if (created.program == nullptr || !created.program->IsSupported())
        return 20;
    GLEntryPoints& gl = device.GetApi().gl;
    const GLuint program = created.program->GetProgramName();
    // Locations are handed out without gaps to the inputs present, so the texture coordinate gets
    // 1 here although its channel bit is 3.
    if (gl.glGetAttribLocation(program, "in_POSITION0") != 0 || gl.glGetAttribLocation(program, "in_TEXCOORD0") != 1)
    {
        fprintf(stderr, "locations %d %d\n", gl.glGetAttribLocation(program, "in_POSITION0"), gl.glGetAttribLocation(program, "in_TEXCOORD0"));
        return 21;
    }
    // The mask is by channel, not by location: 0x9 is bit 0 for the position plus bit 3 for the
    // first texture coordinate.
    if (created.output.vertexInputMask != 0x9)
        return 22;
    TriangleTarget target(device);
    ParameterValueStreamBuilder values(created.Parameters());
    // The first argument is -1 for a uniform outside any block; the block checks below pass 0, the
    // index of their one block.
    values.Add(-1, "_Color", {1, 0, 0, 1}, 1);
    // Applying binds the program and sends the red value, so it has to precede the draw, which
    // uses the current program.
    created.program->ApplyGpuProgram(created.Parameters(), values.Bytes());
    target.ClearAndDraw();
    if (target.Pixel(32, 32) != kRed)
        return 23;
    // The corner lies outside the triangle and must keep the clear colour. This rules out a red
    // result caused by the whole target being filled.
    if (target.Pixel(0, 0) != kBlue)
        return 24;
    return 0;
}

// The colour program with one clip plane that keeps everything.
const char kClippedColourProgram[] =
    "#version 150\n"
    "uniform vec4 _Color;\n"
    "#ifdef VERTEX\n"
    "in vec4 in_POSITION0;\n"
    "in vec2 in_TEXCOORD0;\n"
    "out vec2 uv;\n"
    "out float gl_ClipDistance[1];\n"
    "// HLSLcc_ClipDistances_1\n"
    "void main() { uv = in_TEXCOORD0; gl_Position = in_POSITION0; gl_ClipDistance[0] = 1.0; }\n"
    "#endif\n"
    "#ifdef FRAGMENT\n"
    "in vec2 uv;\n"
    "out vec4 color;\n"
    "void main() { color = _Color * step(0.0, uv.x); }\n"
    "#endif\n";

// The render worker serves program creation between any two commands, so a program can be made
// after a pass bound its own and before the pass draws. Made there, it must leave the draw to the
// bound program (whose values went to it, red here) and keep that program's clip plane.
int ProgramMadeBeforeTheDrawLeavesTheBoundOne(GfxDeviceGLES& device)
{
    CreatedProgram bound(kClippedColourProgram);
    if (bound.program == nullptr || !bound.program->IsSupported())
        return 20;
    TriangleTarget target(device);
    ParameterValueStreamBuilder values(bound.Parameters());
    values.Add(-1, "_Color", {1, 0, 0, 1}, 1);
    bound.program->ApplyGpuProgram(bound.Parameters(), values.Bytes());
    GLFunctionsGLES& api = device.GetApi();
    // Where the driver offers no clip distances, the two clip plane checks are skipped; the
    // program binding and the final colour are still tested.
    const bool clips = GetGraphicsCapsForGLES(nullptr).gl.clipDistances;
    // The shader's marker ends in 1, a mask with bit 0 set, so applying the program must have
    // enabled plane 0. This is established first, so that the later check shows the state was
    // kept.
    if (clips && !api.gl.glIsEnabled(GL_CLIP_DISTANCE0))
        return 21;

    // Its _Color is never set, and GL starts uniforms at zero. If the draw wrongly used this
    // program, the centre would come out as {0, 0, 0, 0} instead of red.
    CreatedProgram madeMeanwhile(kColourProgram);
    if (madeMeanwhile.program == nullptr || !madeMeanwhile.program->IsSupported())
        return 22;
    GLint current = 0;
    api.gl.glGetIntegerv(GL_CURRENT_PROGRAM, &current);
    // GL's own answer and the wrapper's mirror are compared separately. Were only one of them
    // restored, later decisions based on the mirror would no longer match what GL draws with.
    if (GLuint(current) != bound.program->GetProgramName() || api.state.program != bound.program->GetProgramName())
    {
        fprintf(stderr, "program %d bound, mirror %u, expected %u\n", current, api.state.program, bound.program->GetProgramName());
        return 23;
    }
    // A mask of 1 is plane 0 alone. As with the program, both the real enable and the mirrored
    // mask have to survive the creation.
    if (clips && (!api.gl.glIsEnabled(GL_CLIP_DISTANCE0) || api.state.clipDistanceMask != 1))
        return 24;
    target.ClearAndDraw();
    if (target.Pixel(32, 32) != kRed)
        return 25;
    return 0;
}

int FragmentGetsPrecisionOnES(GfxDeviceGLES& device)
{
    const char text[] =
        "#version 300 es\n"
        "#ifdef VERTEX\n"
        "in vec4 in_POSITION0;\n"
        "void main() { gl_Position = in_POSITION0; }\n"
        "#endif\n"
        "#ifdef FRAGMENT\n"
        "out vec4 color;\n"
        "void main() { color = vec4(1.0); }\n"
        "#endif\n";
    CreateGpuProgramOutput output;
    // Calls the factory directly because CreatedProgram is fixed to the desktop program type. The
    // program is therefore deleted by hand below.
    GpuProgram* created = CreateGpuProgramForRenderer(kGpuProgramGLES3, reinterpret_cast<const uint8_t*>(text), uint32_t(strlen(text)), output);
    GpuProgramGLES* program = static_cast<GpuProgramGLES*>(created);
    if (program == nullptr || !program->IsSupported())
        return 20;
    char source[512] = {};
    // Reads back the source the driver was given, so the check sees the text after the split and
    // the inserted statement. GLSL ES has no default float precision in fragment shaders, and this
    // text declares none, so it could not compile unpatched.
    device.GetApi().gl.glGetShaderSource(program->GetShaderName(kProgramSlotFragment), sizeof(source), nullptr, source);
    // The statement goes right after the version line, before the first line of code (blank lines
    // left by the removed stage sections stay in between).
    const char* afterVersion = source + strlen("#version 300 es\n");
    while (*afterVersion == '\n')
        ++afterVersion;
    // 16 is the length of the version line with its newline. Requiring the output declaration
    // straight after the precision statement also shows that the statement was inserted once and
    // that nothing else came with it.
    const bool patched = strncmp(source, "#version 300 es\n", 16) == 0 && strncmp(afterVersion, "precision highp float;\nout vec4 color;", strlen("precision highp float;\nout vec4 color;")) == 0;
    if (!patched)
        fprintf(stderr, "fragment source: %s\n", source);
    delete program;
    return patched ? 0 : 21;
}

// Covers three failures found at different points: a compile error, a geometry input type rejected
// after linking, and too many samplers. In all of them the factory still returns a program object,
// which merely reports itself unsupported.
int FailuresAreReportedAndUnsupported(GfxDeviceGLES& device)
{
    ConsoleCapture console;
    {
        CreatedProgram broken("#version 150\n#ifdef VERTEX\nvoid main() { gl_Position = vec4(0.0); }\n#endif\n"
                              "#ifdef FRAGMENT\nout vec4 color;\nvoid main() { color = undefinedThing; }\n#endif\n");
        if (broken.program == nullptr || broken.program->IsSupported())
            return 20;
        const std::string& text = ConsoleCapture::Text();
        const char* expected[] = {"-------- Shader compilation failed\n", "void main() { color = undefinedThing; }\n", "-------- failed compiling:\n",
                                  "fragment evaluation shader\n", "Note: Creation of internal variant of shader 'T' failed.\n"};
        // The search for a part begins where the previous one was found, so the parts must appear
        // in this order and not just somewhere in the text. The 'T' in the last one is the shader
        // name set by CreatedProgram.
        size_t at = 0;
        for (const char* part : expected)
        {
            at = text.find(part, at);
            if (at == std::string::npos)
                return 21;
        }
    }
    {
        LogCapture log;
        // The stages are written to compile and link, so that the refusal comes from the
        // lines_adjacency input. Elements 1 and 2 of gl_in are the line's own ends; 0 and 3 are
        // its neighbours.
        CreatedProgram adjacency("#version 150\n"
                                 "#ifdef VERTEX\nvoid main() { gl_Position = vec4(0.0); }\n#endif\n"
                                 "#ifdef GEOMETRY\nlayout(lines_adjacency) in;\nlayout(line_strip, max_vertices = 2) out;\n"
                                 "void main() { gl_Position = gl_in[1].gl_Position; EmitVertex(); gl_Position = gl_in[2].gl_Position; EmitVertex(); EndPrimitive(); }\n#endif\n"
                                 "#ifdef FRAGMENT\nout vec4 color;\nvoid main() { color = vec4(1.0); }\n#endif\n");
        if (adjacency.program == nullptr || adjacency.program->IsSupported())
            return 22;
        if (!log.Contains("GLSL shader program has a geometry shader with unsupported primitive input type"))
            return 23;
    }
    {
        // Pins the limit so that the result does not depend on the driver: 17 samplers exceed 16
        // by one. The caps are process-wide and are not restored, which is fine because the child
        // ends with this check.
        GetGraphicsCaps().textureUnitCount = 16;
        std::string text = "#version 150\n#ifdef VERTEX\nvoid main() { gl_Position = vec4(0.0); }\n#endif\n#ifdef FRAGMENT\nout vec4 color;\n";
        std::string sum = "vec4(0.0)";
        for (int i = 0; i < 17; ++i)
        {
            text += "uniform sampler2D _T" + std::to_string(i) + ";\n";
            // Every sampler contributes to the output colour, since an unused one could be
            // optimised away and bring the active count back down to 16.
            sum += " + texture(_T" + std::to_string(i) + ", vec2(0.5))";
        }
        text += "void main() { color = " + sum + "; }\n#endif\n";
        CreatedProgram many(text.c_str());
        // Unlike a compile failure, this case must still have a nonzero program name: the program
        // was built and then marked unsupported.
        if (many.program == nullptr || many.program->IsSupported() || many.program->GetProgramName() == 0)
            return 24;
        if (ConsoleCapture::Text().find("Warning: Shader 'T' exceeds the number of texture image units, marking as unsupported.\n") == std::string::npos)
            return 25;
    }
    return 0;
}

// The fragment stage adds all four uniforms into its result to keep them active. _A holds 5 vec3
// and _Big 17 vec4, or 68 floats; the check below expects these two arrays to be treated
// differently when nothing changed.
const char kUniformProgram[] =
    "#version 150\n"
    "uniform vec4 _V;\n"
    "uniform int _I;\n"
    "uniform vec3 _A[5];\n"
    "uniform vec4 _Big[17];\n"
    "#ifdef VERTEX\n"
    "in vec4 in_POSITION0;\n"
    "void main() { gl_Position = in_POSITION0; }\n"
    "#endif\n"
    "#ifdef FRAGMENT\n"
    "out vec4 color;\n"
    "void main() {\n"
    "  vec3 a = vec3(0.0); vec4 b = vec4(0.0);\n"
    "  for (int i = 0; i < 5; ++i) a += _A[i];\n"
    "  for (int i = 0; i < 17; ++i) b += _Big[i];\n"
    "  color = _V + vec4(float(_I)) + vec4(a, 0.0) + b;\n"
    "}\n"
    "#endif\n";

int UniformInt(GfxDeviceGLES& device, const CreatedProgram& created, const char* name)
{
    // If the name has no location, the query raises a GL error and leaves the value alone. The -99
    // then shows up as a mismatch, since no expected value equals it.
    GLint value = -99;
    const GLuint program = created.program->GetProgramName();
    device.GetApi().gl.glGetUniformiv(program, device.GetApi().gl.glGetUniformLocation(program, name), &value);
    return value;
}

int UniformsAreSentOnlyWhenChanged(GfxDeviceGLES& device)
{
    CreatedProgram created(kUniformProgram);
    if (created.program == nullptr || !created.program->IsSupported())
        return 20;
    const GpuProgramParameters& parameters = created.Parameters();
    // Counting starts after the program is built, so GL calls made during creation do not enter
    // the totals.
    CountingGL counting(device.GetApi());
    // An array element takes four floats in the value stream even for a vec3, so five elements
    // need 20 values.
    std::vector<float> fifteen(20, 0.5f);
    ParameterValueStreamBuilder first(parameters);
    first.Add(-1, "_V", {1, 2, 3, 4}, 1).Add(-1, "_I", {2.9f}, 1).Add(-1, "_A", fifteen, 5);
    created.program->ApplyGpuProgram(parameters, first.Bytes());
    // The whole of _A goes out in a single call, not one per element.
    if (counting.CountOf("glUniform3fv") != 1 || counting.CountOf("glUniform4fv") != 1 || counting.CountOf("glUniform1iv") != 1)
        return 21;
    counting.Reset();
    created.program->ApplyGpuProgram(parameters, first.Bytes());
    // Applying identical values a second time must make no counted GL call of any kind.
    if (counting.Total() != 0)
        return 22;
    ParameterValueStreamBuilder changed(parameters);
    // Differs from the first stream in the last component of _V, 4 against 5. Exactly one call may
    // follow, which shows that the comparison is made per uniform and not for the stream as a
    // whole.
    changed.Add(-1, "_V", {1, 2, 3, 5}, 1).Add(-1, "_I", {2.9f}, 1).Add(-1, "_A", fifteen, 5);
    created.program->ApplyGpuProgram(parameters, changed.Bytes());
    if (counting.Total() != 1 || counting.CountOf("glUniform4fv") != 1)
        return 23;
    if (UniformInt(device, created, "_I") != 2)
        return 24;
    const struct
    {
        float value;
        // Floats are cut toward zero, NaN becomes 0, and values out of range stop at the ends of
        // the 32-bit range. Neighbouring expected values differ, starting from the 2 read above,
        // so a skipped upload would leave the old number and fail. The lowest integer is written
        // as a subtraction because 2147483648 does not fit an int.
        int sent;
    } conversions[] = {{-2.9f, -2}, {NAN, 0}, {1e20f, 2147483647}, {-1e20f, -2147483647 - 1}};
    for (const auto& conversion : conversions)
    {
        ParameterValueStreamBuilder integer(parameters);
        integer.Add(-1, "_I", {conversion.value}, 1);
        created.program->ApplyGpuProgram(parameters, integer.Bytes());
        if (UniformInt(device, created, "_I") != conversion.sent)
            return 25;
    }
    ParameterValueStreamBuilder big(parameters);
    big.Add(-1, "_Big", std::vector<float>(68, 0.25f), 17);
    // Both rounds expect one upload although the values are equal: an array this large is sent
    // again on each apply, unlike the smaller uniforms above.
    for (int apply = 0; apply < 2; ++apply)
    {
        counting.Reset();
        created.program->ApplyGpuProgram(parameters, big.Bytes());
        if (counting.CountOf("glUniform4fv") != 1)
            return 26;
    }
    // A record longer than its parameter sends only what the parameter holds; the records after
    // it are still read in place.
    ParameterValueStreamBuilder overlong(parameters);
    // Three vec4 are given for a parameter that holds one, so 8 of the 12 floats must be stepped
    // over. Reading 7 from _I afterwards proves the position was right; before this apply it held
    // the lowest integer.
    overlong.Add(-1, "_V", std::vector<float>(12, 9.0f), 3).Add(-1, "_I", {7.0f}, 1);
    counting.Reset();
    created.program->ApplyGpuProgram(parameters, overlong.Bytes());
    if (counting.CountOf("glUniform4fv") != 1 || UniformInt(device, created, "_I") != 7)
        return 27;
    return 0;
}

const char kBlockProgram[] =
    "#version 150\n"
    "layout(std140) uniform Props { vec4 _BlockColor; };\n"
    "#ifdef VERTEX\n"
    "in vec4 in_POSITION0;\n"
    "void main() { gl_Position = in_POSITION0; }\n"
    "#endif\n"
    "#ifdef FRAGMENT\n"
    "out vec4 color;\n"
    "void main() { color = _BlockColor; }\n"
    "#endif\n";

int BlockMemberReachesThePixel(GfxDeviceGLES& device)
{
    CreatedProgram created(kBlockProgram);
    if (created.program == nullptr || !created.program->IsSupported() || created.Parameters().constantBuffers.size() != 1)
        return 20;
    ConstantBuffersGLES* buffers = device.GetState().constantBuffers;
    if (buffers == nullptr || buffers->GetCount() != 1)
        return 21;
    TriangleTarget target(device);
    ParameterValueStreamBuilder red(created.Parameters());
    red.Add(0, "_BlockColor", {1, 0, 0, 1}, 1);
    created.program->ApplyGpuProgram(created.Parameters(), red.Bytes());
    // Applying writes block values to the entry's CPU copy, and Upload moves them into the GL
    // buffer. A draw before Upload would not see the new colour.
    buffers->Upload();
    target.ClearAndDraw();
    // Records that a draw used the buffer. The second Upload depends on this, because it must then
    // pick another buffer and not overwrite one a recent frame has drawn from.
    buffers->RecordRender();
    if (target.Pixel(32, 32) != kRed)
        return 22;
    // The name is kept as a number because the entry may point to a different buffer after the
    // next Upload.
    const uint32_t firstName = buffers->GetEntry(0).buffer->GetName();
    AdvanceBufferManagerGLESFrame();
    ParameterValueStreamBuilder green(created.Parameters());
    green.Add(0, "_BlockColor", {0, 1, 0, 1}, 1);
    created.program->ApplyGpuProgram(created.Parameters(), green.Bytes());
    buffers->Upload();
    target.ClearAndDraw();
    // A changed name shows that the buffer was swapped, and the green pixel checked next shows
    // that the new one is also bound to the block.
    if (buffers->GetEntry(0).buffer->GetName() == firstName)
        return 23;
    if (target.Pixel(32, 32) != kGreen)
        return 24;
    return 0;
}

// Under std140 _BI sits at byte 0, the _BV elements at 16 and 32 because array elements are spaced
// 16 bytes apart, and _BF at 48. The vertex stage reads from every member so that the block stays
// active.
const char kIntBlockProgram[] =
    "#version 150\n"
    "layout(std140) uniform IntBlock { int _BI; ivec2 _BV[2]; vec3 _BF; };\n"
    "#ifdef VERTEX\n"
    "in vec4 in_POSITION0;\n"
    "void main() { gl_Position = in_POSITION0 + vec4(float(_BI) + float(_BV[0].x + _BV[1].y) + _BF.x); }\n"
    "#endif\n"
    "#ifdef FRAGMENT\n"
    "out vec4 color;\n"
    "void main() { color = vec4(1.0); }\n"
    "#endif\n";

int BlockMembersAreConvertedInPlace(GfxDeviceGLES& device)
{
    CreatedProgram created(kIntBlockProgram);
    if (created.program == nullptr || !created.program->IsSupported() || created.Parameters().constantBuffers.size() != 1)
        return 20;
    ParameterValueStreamBuilder values(created.Parameters());
    // The 7s and the final 9 are components the members do not have. They must be dropped, not
    // written into the padding, where the zeros expected below would reveal them.
    values.Add(0, "_BI", {2.9f}, 1).Add(0, "_BV", {-2.9f, 1.5f, 7, 7, NAN, 3, 7, 7}, 2).Add(0, "_BF", {0.5f, 0.25f, 2, 9}, 1);
    created.program->ApplyGpuProgram(created.Parameters(), values.Bytes());
    // The CPU copy is inspected straight after applying, so neither Upload nor a draw is needed.
    const ConstantBufferEntryGLES& entry = device.GetState().constantBuffers->GetEntry(0);
    int32_t words[12];
    memcpy(words, entry.shadow, sizeof(words));
    // Twelve words cover bytes 0 to 47. Word 0 is 2.9 cut to 2; words 4 and 5 are -2.9 and 1.5 cut
    // to -2 and 1; words 8 and 9 are NaN as 0 and 3. The rest is padding and stays zero.
    const int32_t expectedInts[12] = {2, 0, 0, 0, -2, 1, 0, 0, 0, 3, 0, 0};
    if (memcmp(words, expectedInts, sizeof(words)) != 0)
        return 21;
    float floats[4];
    memcpy(floats, entry.shadow + 48, sizeof(floats));
    if (floats[0] != 0.5f || floats[1] != 0.25f || floats[2] != 2.0f || floats[3] != 0.0f)
        return 22;
    return 0;
}
}

TEST(GpuProgramGLESOnSoftwareRenderer, OneTextProgramDrawsItsUniformColour)
{
    ExpectChildPasses(EglContextApi::DesktopCore45, 12, &DrawsTheUniformColour);
}

TEST(GpuProgramGLESOnSoftwareRenderer, AProgramMadeBeforeADrawLeavesTheDrawToTheBoundProgram)
{
    ExpectChildPasses(EglContextApi::DesktopCore45, 12, &ProgramMadeBeforeTheDrawLeavesTheBoundOne);
}

TEST(GpuProgramGLESOnSoftwareRenderer, FragmentSourceGetsPrecisionAtLevel2)
{
    // The source is GLSL ES 3.00, so this case runs on an ES context while the others use a
    // desktop core one.
    ExpectChildPasses(EglContextApi::ES32, 2, &FragmentGetsPrecisionOnES);
}

TEST(GpuProgramGLESOnSoftwareRenderer, FailuresAreReportedAndLeaveTheProgramUnsupported)
{
    ExpectChildPasses(EglContextApi::DesktopCore45, 12, &FailuresAreReportedAndUnsupported);
}

TEST(GpuProgramGLESOnSoftwareRenderer, UniformsAreSentOnlyWhenTheyChange)
{
    ExpectChildPasses(EglContextApi::DesktopCore45, 12, &UniformsAreSentOnlyWhenChanged);
}

TEST(GpuProgramGLESOnSoftwareRenderer, UniformBlockMemberReachesThePixelAndSwapsWhileInFlight)
{
    ExpectChildPasses(EglContextApi::DesktopCore45, 12, &BlockMemberReachesThePixel);
}

TEST(GpuProgramGLESOnSoftwareRenderer, UniformBlockMembersAreConvertedAndPaddedInPlace)
{
    ExpectChildPasses(EglContextApi::DesktopCore45, 12, &BlockMembersAreConvertedInPlace);
}

namespace
{
// A global because the cache folder hook is a plain function and cannot capture a path. The test
// sets it before starting its children, which see the same value.
std::string s_BinaryCacheBase;
core::string BinaryCacheBase() { return core::string(s_BinaryCacheBase.c_str()); }

// Builds the colour program with the binary cache on; `compiles` receives the glCompileShader count.
int BuildColourProgramWithCache(GfxDeviceGLES& device, uint32_t& compiles)
{
    GetGraphicsCaps().gl.programBinaryCache = true;
    // The order matters: the caps flag and the folder hook are set before InitProgramBinaryCache
    // looks for its folder, and the cache is ready before the program is created.
    InstallOrClearHook(GetGfxDeviceHooks().cacheFolder, &BinaryCacheBase);
    InitProgramBinaryCache();
    if (GetProgramBinaryCacheFolder() == nullptr)
        return 30;
    // Set up before the creation, so that the glCompileShader calls made there are counted.
    CountingGL counting(device.GetApi());
    CreatedProgram created(kColourProgram);
    compiles = counting.CountOf("glCompileShader");
    if (created.program == nullptr || !created.program->IsSupported())
        return 31;
    // A program loaded from a binary must report the same inputs as a compiled one, so this check
    // and the draw below run on both paths.
    if (created.output.vertexInputMask != 0x9)
        return 32;
    TriangleTarget target(device);
    ParameterValueStreamBuilder values(created.Parameters());
    values.Add(-1, "_Color", {1, 0, 0, 1}, 1);
    created.program->ApplyGpuProgram(created.Parameters(), values.Bytes());
    target.ClearAndDraw();
    return target.Pixel(32, 32) == kRed ? 0 : 33;
}

// The folder's entries other than the stamp: the program files.
std::vector<std::string> CachedPrograms(const std::string& folder)
{
    std::vector<std::string> names;
    // A folder that cannot be opened gives an empty list, which the caller's size check then
    // reports.
    if (DIR* dir = opendir(folder.c_str()))
    {
        while (dirent* entry = readdir(dir))
            if (entry->d_name[0] != '.' && strcmp(entry->d_name, "version") != 0)
                names.push_back(entry->d_name);
        closedir(dir);
    }
    return names;
}
}

TEST(GpuProgramGLESOnSoftwareRenderer, SecondRunLoadsTheProgramBinaryWithoutCompiling)
{
    TemporaryFolder temp;
    s_BinaryCacheBase = temp.Path();
    const std::string folder = temp.Path() + "/TovanShaderCache/";
    ExpectChildPasses(EglContextApi::DesktopCore45, 12, [](GfxDeviceGLES& device) {
        uint32_t compiles = 0;
        const int result = BuildColourProgramWithCache(device, compiles);
        // Two compiles are the vertex and the fragment stage. The builder's own codes are 30 to
        // 33, so 40 and above point to a wrong compile count.
        return result != 0 ? result : compiles == 2 ? 0 : 40;
    });
    const std::vector<std::string> files = CachedPrograms(folder);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(temp.ReadFile("TovanShaderCache/version"), std::string(20, '\0'));
    const std::string stored = temp.ReadFile("TovanShaderCache/" + files[0]);
    // The file starts with a four-byte format word, so anything useful has to be longer than that.
    ASSERT_GT(stored.size(), 4u);

    // A fresh child keeps nothing in memory from the first one, so zero compiles means the program
    // came from the file.
    ExpectChildPasses(EglContextApi::DesktopCore45, 12, [](GfxDeviceGLES& device) {
        uint32_t compiles = 0;
        const int result = BuildColourProgramWithCache(device, compiles);
        return result != 0 ? result : compiles == 0 ? 0 : 41;
    });

    // A file too short for its format word, or of a format the driver does not list, is compiled again.
    for (const std::string& damaged : {std::string("abc"), std::string("\xEF\xBE\xAD\xDE") + stored.substr(4)})
    {
        // "abc" is one byte short of the format word. The other variant replaces those four bytes
        // and keeps the payload, so the format is all that is wrong. In both cases the child must
        // compile two stages again and still draw red.
        temp.WriteFile("TovanShaderCache/" + files[0], damaged);
        ExpectChildPasses(EglContextApi::DesktopCore45, 12, [](GfxDeviceGLES& device) {
            uint32_t compiles = 0;
            const int result = BuildColourProgramWithCache(device, compiles);
            return result != 0 ? result : compiles == 2 ? 0 : 42;
        });
    }
}
