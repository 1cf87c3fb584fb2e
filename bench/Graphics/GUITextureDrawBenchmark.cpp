// On Mesa's software renderer with a fixed renderer thread count: a frame of 1,000 nine-sliced GUI
// texture draws (borders of 4, a 16 x 16 texture, the default GUI texture material) into a
// 256 x 256 render texture, against a hand-written GL loop that maps the same vertices and indices
// into a buffer draw by draw and draws them with a program compiled from the same GLSL and a texture
// of the same texels. Each frame ends with glFinish, so that its rendering is counted in it.
// Compared in CPU time (every thread's) in one run (goal: at most 1.5x).
#include <benchmark/benchmark.h>
#include "bench/BenchRatioReporter.h"
#include "bench/Graphics/HandGLProgram.h"
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/opengles/BufferManagerGLES.h"
#include "Runtime/GfxDevice/opengles/GLConstants.h"
#include "Runtime/GfxDevice/opengles/GLDeviceConstants.h"
#include "Runtime/GfxDevice/opengles/GLObjectConstants.h"
#include "Runtime/GfxDevice/opengles/GLProgramBufferConstants.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Camera/GUI/GUITextureDrawing.h"
#include "Runtime/Camera/GUI/GUIVertexFormat.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Math/ColorRGBA32.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Shaders/GraphicsHooks.h"
#include "Runtime/ShaderRuntime/ScriptMapper.h"
#include "Runtime/ShaderRuntime/Shader.h"
#include "Runtime/Testing/Camera/CameraGLTestSupport.h"
#include "Runtime/Testing/GLES/PackedShaderTestSupport.h"
#include "Runtime/Testing/Shaders/ShaderRuntimeTestSupport.h"
#include "tools/shaderpack/ShaderPack.h"

namespace
{
// Draws the same grid of nine-sliced rects through the engine and through plain GL, then prints
// the ratio of the two times. RunBenchmarks prepares the engine's side first: shader, texture,
// active render target and projection. The hand side is derived from the same sources, with
// s_Texels filling both textures and DrawRect placing both sets of rects. Order matters there:
// MakeTexture and BuildHandVertices must run before BuildHandLoop, which uploads the texels and
// sizes its buffers from the finished vertex and index vectors.
const int kDrawCount = 1000;
const int kTarget = 256;
const int kBorder = 4;
// Four columns by four rows of grid points.
const int kVerticesPerDraw = 16;
// Three by three cells, two triangles per cell and three indices per triangle: 9 * 2 * 3 = 54.
const int kIndicesPerDraw = 54;

GfxDeviceGLES* s_Device = nullptr;
Texture2D* s_Texture = nullptr;
// Kept after the engine's texture is made, because BuildHandLoop uploads the same texels into its
// own texture.
std::vector<ColorRGBA32> s_Texels;

struct HandLoop
{
    uint32_t program = 0;
    uint32_t framebuffer = 0;
    uint32_t texture = 0;
    uint32_t vao = 0;
    // Vertices are in buffers[0] and indices in buffers[1].
    uint32_t buffers[2] = {};
    int objectToWorld = -1, matrixVP = -1, mainTexST = -1, mainTex = -1;
    std::vector<GUIVertex> vertices;
    std::vector<uint16_t> indices;
};
HandLoop s_Hand;

// Draw i's rect: a grid of 40 columns, neighbours overlapping, fractional positions that snap.
Rectf DrawRect(int i)
{
    // Integer division picks the row: draw 41 is column 1 of row 1, at x 10.4 and y 13.6. A step
    // of 6.1 against a width of 24.4 makes neighbours overlap. The last draw, 999, starts at
    // 242.2, 241.3 and reaches past the 256-pixel target, so part of it is clipped.
    return Rectf(4.3f + 6.1f * float(i % 40), 3.7f + 9.9f * float(i / 40), 24.4f, 16.6f);
}

// Fills a gradient whose texels all differ: texel (3, 2) gets red 48 and green 32. The largest
// value is 15 * 16 = 240, which still fits a byte. Alpha is 160, not opaque, so blending affects
// the result.
void MakeTexture()
{
    s_Texels.resize(16 * 16);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            s_Texels[size_t(y * 16 + x)] = ColorRGBA32(uint8_t(x * 16), uint8_t(y * 16), 200, 160);
    s_Texture = NewObject<Texture2D>();
    s_Texture->InitTexture(16, 16, TextureFormat::RGBA32, 0, 1, -1);
    s_Texture->SetAllPixels32(0, s_Texels.data(), int64_t(s_Texels.size()));
    // Matches the nearest filters that BuildHandLoop sets on its own texture.
    s_Texture->SetFilterMode(kTexFilterNearest);
    s_Texture->Apply(false, false);
}

// Puts the mapper in its context slot and adds the shader to it before asking for the default
// material. An unsupported shader or a null material makes RunBenchmarks stop before anything is
// timed.
bool InstallGUIShader()
{
    ScriptMapper* mapper = NewObject<ScriptMapper>();
    SetManagerInContext(kScriptMapperSlot, mapper);
    Shader* shader = glpixeltest::LoadPackedShader("Internal-GUITexture.json");
    if (shader == nullptr || !shader->IsSupported())
        return false;
    mapper->AddShader(*shader);
    return GetGUITextureDefaultMaterial() != nullptr;
}

void SetGUIProjection()
{
    Matrix4x4f projection;
    // One unit is one pixel of the target. The bottom is given as 256 and the top as 0, so y grows
    // downwards. BM_RawGLNineSliced builds the same matrix for itself, and the two have to stay
    // equal.
    projection.SetOrtho(0.0f, float(kTarget), float(kTarget), 0.0f, -1.0f, 100.0f);
    s_Device->SetProjectionMatrix(projection);
    s_Device->SetViewMatrix(IdentityMatrix());
    s_Device->SetWorldMatrix(IdentityMatrix());
}

void BM_DrawGUITextureNineSliced(benchmark::State& state)
{
    const float clear[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    for (auto _ : state)
    {
        GfxDeviceBeginDynamicGeometryFrame(*s_Device);
        s_Device->Clear(kClearColor, clear, 1.0f, 0);
        for (int i = 0; i < kDrawCount; ++i)
            DrawGUITexture(DrawRect(i), s_Texture, Rectf(0.0f, 0.0f, 1.0f, 1.0f), kBorder, kBorder, kBorder, 1.0f, kBorder, 0xFFFFFFFFu, nullptr, -1);
        s_Device->GetApi().gl.glFinish();
        // What a present does for the buffer pool: the frame's buffers become reusable.
        AdvanceBufferManagerGLESFrame();
    }
}

// The vertices the engine writes for draw i, each snapped to whole pixels with an identity GUI matrix.
void BuildHandVertices()
{
    for (int i = 0; i < kDrawCount; ++i)
    {
        const Rectf r = DrawRect(i);
        // Origin and size are rounded separately, not the far edge. Draw 0 has x 4.3 and width
        // 24.4, which become 4 and 24, so x1 is 28; rounding the far edge 28.7 would have given
        // 29. Its y 3.7 and height 16.6 become 4 and 17, so y1 is 21.
        const float x0 = std::floor(r.x + 0.5f), y0 = std::floor(r.y + 0.5f);
        const float x1 = x0 + std::floor(r.width + 0.5f), y1 = y0 + std::floor(r.height + 0.5f);
        // For draw 0 the columns are 4, 8, 24, 28 and the rows 21, 17, 8, 4. The borders keep
        // their 4 pixels and the middle takes up the rest.
        const float columns[4] = {x0, x0 + kBorder, x1 - kBorder, x1};
        // Rows run from the larger y to the smaller while vs rises, so v 0 belongs to the lower
        // edge on a target whose y grows downwards.
        const float rows[4] = {y1, y1 - kBorder, y0 + kBorder, y0};
        // A border of 4 texels in a 16-texel texture is 0.25, giving the coordinates 0, 0.25, 0.75
        // and 1. Each border texel then covers exactly one pixel.
        const float t = float(kBorder) / 16.0f;
        const float us[4] = {0.0f, t, 1.0f - t, 1.0f};
        const float vs[4] = {0.0f, t, 1.0f - t, 1.0f};
        GUIVertex vertices[kVerticesPerDraw];
        uint16_t indices[kIndicesPerDraw];
        WriteNineSliceGrid(vertices, indices, columns, rows, us, vs, 0xFFFFFFFFu);
        // Draws are packed back to back: draw i starts at vertex i * 16 and index i * 54.
        // BM_RawGLNineSliced computes its copy sources and buffer offsets from these same strides.
        s_Hand.vertices.insert(s_Hand.vertices.end(), vertices, vertices + kVerticesPerDraw);
        s_Hand.indices.insert(s_Hand.indices.end(), indices, indices + kIndicesPerDraw);
    }
}

void BuildHandLoop(GLEntryPoints& gl)
{
    // The device keeps its own vertex array bound and mirrors GL's bindings: they are put back.
    GLint savedVertexArray = 0, savedProgram = 0, savedArrayBuffer = 0, savedFramebuffer = 0, savedTexture = 0;
    gl.glGetIntegerv(0x85B5 /* vertex array binding */, &savedVertexArray);
    gl.glGetIntegerv(0x8B8D /* current program */, &savedProgram);
    gl.glGetIntegerv(0x8894 /* array buffer binding */, &savedArrayBuffer);
    gl.glGetIntegerv(0x8CA6 /* draw framebuffer binding */, &savedFramebuffer);
    gl.glGetIntegerv(0x8069 /* texture binding 2D */, &savedTexture);
    const std::string source = handgl::ReadShaderSource("GUITexture.glsl");
    s_Hand.program = gl.glCreateProgram();
    gl.glAttachShader(s_Hand.program, handgl::CompileStage(gl, handgl::kVertexShader, source, "VERTEX"));
    gl.glAttachShader(s_Hand.program, handgl::CompileStage(gl, handgl::kFragmentShader, source, "FRAGMENT"));
    // Attribute locations take effect at the next link, so they must be bound before
    // glLinkProgram. The numbers 0, 1 and 2 are those used by the glVertexAttribPointer calls
    // below.
    gl.glBindAttribLocation(s_Hand.program, 0, "in_POSITION0");
    gl.glBindAttribLocation(s_Hand.program, 1, "in_COLOR0");
    gl.glBindAttribLocation(s_Hand.program, 2, "in_TEXCOORD0");
    gl.glLinkProgram(s_Hand.program);
    s_Hand.objectToWorld = gl.glGetUniformLocation(s_Hand.program, "hlslcc_mtx4x4tovan_ObjectToWorld");
    s_Hand.matrixVP = gl.glGetUniformLocation(s_Hand.program, "hlslcc_mtx4x4tovan_MatrixVP");
    s_Hand.mainTexST = gl.glGetUniformLocation(s_Hand.program, "_MainTex_ST");
    s_Hand.mainTex = gl.glGetUniformLocation(s_Hand.program, "_MainTex");

    gl.glGenTextures(1, &s_Hand.texture);
    gl.glBindTexture(GL_TEXTURE_2D, s_Hand.texture);
    gl.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 16, 16, 0, GL_RGBA, GL_UNSIGNED_BYTE, s_Texels.data());
    // GL's default minification filter expects mipmaps. With level 0 alone the texture would be
    // incomplete, and sampling it would not return the texels.
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);

    // A local name is enough, since the texture is later reached through the framebuffer it is
    // attached to.
    uint32_t colour = 0;
    gl.glGenTextures(1, &colour);
    gl.glBindTexture(GL_TEXTURE_2D, colour);
    gl.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kTarget, kTarget, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    gl.glGenFramebuffers(1, &s_Hand.framebuffer);
    gl.glBindFramebuffer(GL_FRAMEBUFFER, s_Hand.framebuffer);
    gl.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour, 0);

    gl.glGenVertexArrays(1, &s_Hand.vao);
    // The attribute setup and the element buffer binding below are recorded in this vertex array,
    // so it has to be bound before them.
    gl.glBindVertexArray(s_Hand.vao);
    gl.glGenBuffers(2, s_Hand.buffers);
    gl.glBindBuffer(GL_ARRAY_BUFFER, s_Hand.buffers[0]);
    // Reserves room for all 1,000 draws without filling it; the timed loop writes each draw's
    // range through a mapping.
    gl.glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(s_Hand.vertices.size() * sizeof(GUIVertex)), nullptr, GL_DYNAMIC_DRAW);
    gl.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, s_Hand.buffers[1]);
    gl.glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(s_Hand.indices.size() * sizeof(uint16_t)), nullptr, GL_DYNAMIC_DRAW);
    gl.glEnableVertexAttribArray(0);
    // With an array buffer bound, the pointer argument is a byte offset, so null means the start
    // of the vertex.
    gl.glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(GUIVertex), nullptr);
    gl.glEnableVertexAttribArray(1);
    // GL_TRUE normalises the bytes, so 255 reaches the shader as 1.0.
    gl.glVertexAttribPointer(1, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(GUIVertex), reinterpret_cast<void*>(offsetof(GUIVertex, color)));
    gl.glEnableVertexAttribArray(2);
    gl.glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(GUIVertex), reinterpret_cast<void*>(offsetof(GUIVertex, u)));

    // Rebinding the saved vertex array also brings back its element buffer. The array buffer
    // binding is not part of a vertex array, so it is restored by its own call below.
    gl.glBindVertexArray(GLuint(savedVertexArray));
    gl.glUseProgram(GLuint(savedProgram));
    gl.glBindBuffer(GL_ARRAY_BUFFER, GLuint(savedArrayBuffer));
    gl.glBindFramebuffer(GL_FRAMEBUFFER, GLuint(savedFramebuffer));
    gl.glBindTexture(GL_TEXTURE_2D, GLuint(savedTexture));
}

// Sets the complete state once per frame, then maps, copies and draws once per rect, so that the
// per-draw work resembles a stream of separate GUI draws rather than one big batch.
void BM_RawGLNineSliced(benchmark::State& state)
{
    GLEntryPoints& gl = s_Device->GetApi().gl;
    Matrix4x4f projection;
    projection.SetOrtho(0.0f, float(kTarget), float(kTarget), 0.0f, -1.0f, 100.0f);
    const Matrix4x4f identity = IdentityMatrix();
    // Scale 1 and offset 0 leave the texture coordinates unchanged.
    const float mainTexST[4] = {1.0f, 1.0f, 0.0f, 0.0f};
    const size_t vertexBytes = kVerticesPerDraw * sizeof(GUIVertex), indexBytes = kIndicesPerDraw * sizeof(uint16_t);
    for (auto _ : state)
    {
        gl.glBindFramebuffer(GL_FRAMEBUFFER, s_Hand.framebuffer);
        gl.glViewport(0, 0, kTarget, kTarget);
        // The scissor rectangle also limits glClear, so the test is turned off before clearing.
        gl.glDisable(GL_SCISSOR_TEST);
        gl.glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
        gl.glClear(GL_COLOR_BUFFER_BIT);
        gl.glDisable(GL_DEPTH_TEST);
        gl.glDepthMask(GL_FALSE);
        gl.glDisable(GL_CULL_FACE);
        gl.glEnable(GL_BLEND);
        // The result is source * alpha + target * (1 - alpha), for the alpha channel too. As the
        // rects overlap, the image depends on the draws keeping their order.
        gl.glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        gl.glUseProgram(s_Hand.program);
        gl.glActiveTexture(GL_TEXTURE0);
        gl.glBindTexture(GL_TEXTURE_2D, s_Hand.texture);
        gl.glUniform1i(s_Hand.mainTex, 0);
        // Each matrix goes up as four vec4s, the form in which the shader declares it, so
        // glUniformMatrix4fv would not fit here.
        gl.glUniform4fv(s_Hand.objectToWorld, 4, identity.m_Data);
        gl.glUniform4fv(s_Hand.matrixVP, 4, projection.m_Data);
        gl.glUniform4fv(s_Hand.mainTexST, 1, mainTexST);
        // Must precede the element buffer binding, which would otherwise be recorded in whichever
        // vertex array was bound before.
        gl.glBindVertexArray(s_Hand.vao);
        gl.glBindBuffer(GL_ARRAY_BUFFER, s_Hand.buffers[0]);
        gl.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, s_Hand.buffers[1]);
        for (int i = 0; i < kDrawCount; ++i)
        {
            const size_t vertexOffset = size_t(i) * vertexBytes, indexOffset = size_t(i) * indexBytes;
            // Discards the old contents of this draw's range alone. Draw 2, for example, maps its
            // indices from byte 2 * 108 = 216. The glFinish that ends a frame means that no
            // earlier frame is still reading the range.
            void* vertices = gl.glMapBufferRange(GL_ARRAY_BUFFER, GLintptr(vertexOffset), GLsizeiptr(vertexBytes), GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_RANGE_BIT);
            std::memcpy(vertices, &s_Hand.vertices[size_t(i) * kVerticesPerDraw], vertexBytes);
            // GL does not allow drawing from a buffer that is still mapped this way, so both
            // buffers are unmapped before the draw.
            gl.glUnmapBuffer(GL_ARRAY_BUFFER);
            void* indices = gl.glMapBufferRange(GL_ELEMENT_ARRAY_BUFFER, GLintptr(indexOffset), GLsizeiptr(indexBytes), GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_RANGE_BIT);
            std::memcpy(indices, &s_Hand.indices[size_t(i) * kIndicesPerDraw], indexBytes);
            gl.glUnmapBuffer(GL_ELEMENT_ARRAY_BUFFER);
            // The pointer is a byte offset into the element buffer. The indices of each draw count
            // from its own first vertex, and the base vertex shifts them: draw 999 adds 15,984.
            // This keeps the 16-bit indices small however many draws there are.
            gl.glDrawElementsBaseVertex(GL_TRIANGLES, kIndicesPerDraw, GL_UNSIGNED_SHORT, reinterpret_cast<void*>(indexOffset), i * kVerticesPerDraw);
        }
        gl.glFinish();
    }
}

int RunBenchmarks(GfxDeviceGLES& device)
{
    s_Device = &device;
    if (!InstallGUIShader())
    {
        fprintf(stderr, "the GUI texture shader is not supported\n");
        return 1;
    }
    MakeTexture();
    RenderTexture* target = NewObject<RenderTexture>();
    target->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    target->SetWidth(kTarget);
    target->SetHeight(kTarget);
    // The target must be active before the viewport is set and before the engine's benchmark
    // clears and draws, since those calls name no target themselves.
    if (!target->Create() || !RenderTexture::SetActive(target))
    {
        fprintf(stderr, "the render target was not created\n");
        return 1;
    }
    device.SetViewport(RectInt{0, 0, kTarget, kTarget});
    SetGUIProjection();
    BuildHandVertices();
    BuildHandLoop(device.GetApi().gl);
    // The hand loop changed bindings behind the device's back.
    device.InvalidateState();
    BenchAddEnvironmentContext("LP_NUM_THREADS");
    benchmark::AddCustomContext("draws of vertices and indices",
                                std::to_string(kDrawCount) + " of " + std::to_string(kVerticesPerDraw) + " and " + std::to_string(kIndicesPerDraw));
    BenchRatioReporter reporter(BenchClock::kCpu);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.TimeRatio("BM_DrawGUITextureNineSliced", "BM_RawGLNineSliced", TimeGoal::AtMost(1.5));
    return 0;
}
}

// The engine's run comes first: the hand loop leaves GL state the device's mirror does not know.
BENCHMARK(BM_DrawGUITextureNineSliced)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RawGLNineSliced)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    // A thread count already set in the environment wins over the 2, because the last argument is
    // 0. The setting must come before Mesa's renderer starts.
    setenv("LP_NUM_THREADS", "2", 0);
    benchmark::Initialize(&argc, argv);
    shaderruntimetests::EnsureShaderObjectModel();
    cameragltest::InstallPackedShaderDrawing(kGammaColorSpace);
    cameragltest::SoftwareGLRun options;
    options.renderTextures = true;
    const int result = cameragltest::RunOnSoftwareGL(options, RunBenchmarks);
    benchmark::Shutdown();
    fflush(stdout);
    // Leaves without running static destructors or exit handlers. Buffered output would be lost
    // with them, so stdout is flushed first.
    _exit(result);
}
