// Draws of the GL device through its whole path on Mesa's software renderer: a program made by
// the program factory and bound with SetShaders, a vertex buffer from CreateGpuBuffer, a
// declaration from the device's cache and DrawBuffers; the built-in matrices follow
// SetWorldMatrix, range statistics, GL calls of a repeated draw, texture and sampler binding.
// Each case runs in a child (the device, the capabilities and the context module are process-wide).
#include <gtest/gtest.h>
#include <cstring>
#include <functional>
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/Interface/ParameterValueBuffer.h"
#include "Runtime/GfxDevice/Interface/TextureUploadTypes.h"
#include "Runtime/GfxDeviceShared/PassProgramValues.h"
#include "Runtime/GfxDevice/opengles/BufferManagerGLES.h"
#include "Runtime/GfxDevice/opengles/GLConstants.h"
#include "Runtime/GfxDevice/opengles/GLTextureRecord.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLESHooks.h"
#include "Runtime/GfxDevice/opengles/GpuProgramGLES.h"
#include "Runtime/Testing/CountingGL.h"
#include "Runtime/Testing/GLES/GLTestSupport.h"
#include "Runtime/Testing/GLES/GfxDeviceGLESTestSupport.h"
#include "Runtime/Math/Vector3f.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Testing/ChildProcess.h"

namespace
{
const char* const kWorldTriangleProgram = kWorldRedProgram;

// The same with the world matrix in a uniform block, as per-draw buffers hold it.
const char kBlockWorldTriangleProgram[] =
    "#version 150\n"
    "#ifdef VERTEX\n"
    "in vec4 in_POSITION0;\n"
    "layout(std140) uniform TovanPerDrawTest { vec4 hlslcc_mtx4x4tovan_ObjectToWorld[4]; };\n"
    "uniform vec4 hlslcc_mtx4x4tovan_MatrixVP[4];\n"
    "void main()\n"
    "{\n"
    "    vec4 world = hlslcc_mtx4x4tovan_ObjectToWorld[0] * in_POSITION0.x + hlslcc_mtx4x4tovan_ObjectToWorld[1] * in_POSITION0.y\n"
    "               + hlslcc_mtx4x4tovan_ObjectToWorld[2] * in_POSITION0.z + hlslcc_mtx4x4tovan_ObjectToWorld[3];\n"
    "    gl_Position = hlslcc_mtx4x4tovan_MatrixVP[0] * world.x + hlslcc_mtx4x4tovan_MatrixVP[1] * world.y\n"
    "               + hlslcc_mtx4x4tovan_MatrixVP[2] * world.z + hlslcc_mtx4x4tovan_MatrixVP[3] * world.w;\n"
    "}\n"
    "#endif\n"
    "#ifdef FRAGMENT\n"
    "out vec4 color;\n"
    "void main() { color = vec4(1.0, 0.0, 0.0, 1.0); }\n"
    "#endif\n";

// Three corners of three floats, 12 bytes each. With the identity matrices of the scene they are
// clip-space positions, so the base runs from -0.5 to 0.5: columns 16 to 48 of a 64-pixel
// viewport.
const float kTriangle[9] = {-0.5f, -0.5f, 0.0f, 0.5f, -0.5f, 0.0f, 0.0f, 0.5f, 0.0f};
// The same triangle twice, so that a draw of six indices stays inside the buffer while a draw of
// three uses the first half.
const uint16_t kTriangleIndices[6] = {0, 1, 2, 0, 1, 2};
// The viewport's side in pixels. Clip space is 2 wide, so one clip unit is 32 pixels and a shift
// of 0.5 is 16.
const int kDrawSize = 64;

// The scene of one child: the program bound, the triangle's buffers and declaration, a 64x64
// viewport cleared to blue.
struct TriangleScene
{
    // The constructor reports no failure itself: a program or declaration that could not be made
    // shows in Ready(), which has to be asked before the scene is used. The device is held by
    // reference and must outlive the scene.
    TriangleScene(GfxDeviceGLES& target, const char* programText) : device(target)
    {
        output.shaderName = "DrawBuffersTriangle";
        // The length leaves out the closing zero. One text holds both stages, split by VERTEX and
        // FRAGMENT, so one program object comes back for the two.
        program = static_cast<GpuProgramGLES*>(
            CreateGpuProgramForRenderer(kGpuProgramGLCore32, reinterpret_cast<const uint8_t*>(programText), uint32_t(strlen(programText)), output));
        GfxBufferDesc vertexDesc;
        vertexDesc.size = sizeof(kTriangle);
        vertexDesc.kind = 0;
        // Three floats of 4 bytes; the stream source below has to repeat the same stride.
        vertexDesc.stride = 12;
        vertices = device.CreateGpuBuffer(vertexDesc, kTriangle, 0);
        GfxBufferDesc indexDesc;
        indexDesc.size = sizeof(kTriangleIndices);
        indexDesc.kind = 1;
        indices = device.CreateGpuBuffer(indexDesc, kTriangleIndices, 0);
        VertexChannelLayout layout;
        layout.channels[0] = ChannelInfo{0, 0, 0, 3};
        declaration = device.GetVertexDeclaration(layout);
        streams[0] = VertexStreamSource{vertices, 12};

        RectInt viewport;
        viewport.width = kDrawSize;
        viewport.height = kDrawSize;
        device.SetViewport(viewport);
        // Culling is off so that the triangle appears whichever way its corners wind; these cases
        // are not about face direction.
        GfxRasterStateDesc noCull = DefaultRasterStateDesc();
        noCull.cullMode = 0;
        device.SetRasterState(device.CreateRasterState(noCull));
        // With view, projection and world all identity, a vertex position goes to clip space
        // unchanged, and later shifts can be worked out in pixels by hand.
        Matrix4x4f identity;
        identity.SetIdentity();
        device.SetViewMatrix(identity);
        device.SetProjectionMatrix(identity);
        // Comes after both the view and the projection are set, as the combined matrix is made
        // from the two.
        device.UpdateViewProjectionMatrix();
        device.SetWorldMatrix(identity);
    }
    // Runs while the device still exists, because RunTriangleScene ends the scene's block first.
    ~TriangleScene()
    {
        device.DeleteGpuBuffer(vertices);
        device.DeleteGpuBuffer(indices);
        // Null when the program was never made, or when a case has destroyed it itself and cleared
        // the pointer.
        if (program != nullptr)
            device.DestroyGpuProgram(program);
    }

    // A program object alone is not enough: one that exists but is unsupported also makes the
    // scene unusable, and RunTriangleScene then answers 12 without running the check.
    bool Ready() const { return program != nullptr && program->IsSupported() && declaration != nullptr; }

    void Bind()
    {
        // The pass holds only a pointer to this entry, so the entry has to stay alive until
        // SetShaders returns.
        const PassStageEntry entry = {program, output.createdParameters};
        GpuProgramShaderPass pass;
        // Only the fragment slot is filled; the program found there carries the vertex stage as
        // well.
        pass.stages[kShaderStageFragment] = &entry;
        device.SetShaders(pass, nullptr);
    }

    // Depth is cleared together with colour so that a triangle drawn earlier at the same depth
    // can't affect the next one.
    void ClearToBlue()
    {
        const float blue[4] = {0.0f, 0.0f, 1.0f, 1.0f};
        device.Clear(kClearColor | kClearDepth, blue, 1.0f, 0);
    }

    // Makes a draw of one range starting at the range's default offsets. Bind must have run
    // before, since nothing here sets the program.
    void Draw(uint32_t topology, uint32_t indexCount, uint32_t instanceCount)
    {
        DrawBuffersRange range;
        range.topology = topology;
        range.indexCount = indexCount;
        // Stays 3 whatever the index count, because the buffer has three corners. The statistics
        // case relies on it: six indices in three instances count 3 * 3 = 9 vertices, not 18.
        range.vertexCount = 3;
        range.instanceCount = instanceCount;
        device.DrawBuffers(indices, streams, 1, &range, 1, declaration);
    }

    GfxDeviceGLES& device;
    // Kept as a member because Bind hands its createdParameters to the device after the
    // constructor has ended.
    CreateGpuProgramOutput output;
    // Owned by the scene. A case that destroys the program must set this to null, or the
    // destructor would destroy it a second time.
    GpuProgramGLES* program = nullptr;
    GfxBuffer* vertices = nullptr;
    GfxBuffer* indices = nullptr;
    VertexDeclaration* declaration = nullptr;
    VertexStreamSource streams[1];
};

// Gets a scene that is Ready but not yet bound or cleared, and returns 0 or the exit code of the
// check that failed.
typedef std::function<int(TriangleScene&)> SceneCheck;

// Exit codes: 0 passed (or no pbuffer to draw into), 11 Init failed, 12 the scene could not be
// made, 20 + n the n-th check of the case failed.
int RunTriangleScene(const SceneCheck& check, const char* programText)
{
    // Both hooks go in before the scene makes its program and before a draw needs matrix values
    // written.
    InstallGfxDeviceGLESFactory();
    InstallProgramValuesWriter();
    int result = 0;
    {
        // The nested blocks fix the order of teardown: first the scene with its buffers and
        // program, then the global device pointer, then the device and its context, and last the
        // buffer manager.
        DeviceOnEgl run(EglContextApi::DesktopCore45);
        if (!run.Ready() || !run.egl.HasSurface())
            return 0;
        ConsoleCapture quiet;
        if (!run.device->Init(12))
            return 11;
        // Set only after Init has succeeded, and cleared below before the device is destroyed, so
        // the global pointer never refers to a dead device.
        SetRealGfxDevice(run.device);
        {
            TriangleScene scene(*run.device, programText);
            // The check's own code is passed on, so the parent can tell a scene that could not be
            // made (12) from a failed check (21 and up).
            result = scene.Ready() ? check(scene) : 12;
        }
        SetRealGfxDevice(nullptr);
    }
    DestroyBufferManagerGLES();
    return result;
}

void ExpectSceneCheckPasses(const SceneCheck& check, const char* programText = kWorldTriangleProgram)
{
    // Capturing by reference works because the call gives back the child's result, so both
    // arguments are still alive while the check runs. The output is printed on failure, next to
    // the exit code.
    ChildResult result = RunInChild([&]() { return RunTriangleScene(check, programText); });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

// The first and last red column of a row of the back buffer, -1 when the row has none.
void RedSpanOfRow(GfxDeviceGLES& device, int row, int& first, int& last)
{
    // One row of four bytes per pixel, 64 * 4 = 256 bytes.
    uint8_t pixels[kDrawSize * 4] = {};
    // Set before the capture, so a failed read looks the same to the caller as a row without red.
    first = last = -1;
    if (!device.CaptureScreenshot(0, row, kDrawSize, 1, pixels))
        return;
    for (int x = 0; x < kDrawSize; ++x)
    {
        // Red is told from the blue clear colour by the first and third bytes; green and alpha are
        // not looked at.
        if (pixels[x * 4] != 255 || pixels[x * 4 + 2] != 0)
            continue;
        if (first < 0)
            first = x;
        // Moves on with each red pixel and ends at the rightmost one. A gap inside the span would
        // not show.
        last = x;
    }
}

// A failed capture counts as a mismatch. Alpha must be 255, which both the clear colour and the
// red fragment write.
bool PixelIsColour(GfxDeviceGLES& device, int x, int y, uint8_t r, uint8_t g, uint8_t b)
{
    uint8_t pixel[4] = {};
    return device.CaptureScreenshot(x, y, 1, 1, pixel) && pixel[0] == r && pixel[1] == g && pixel[2] == b && pixel[3] == 255;
}
} // namespace

namespace
{
// The triangle at the centre of the blue target, then 16 columns to the right once the world
// matrix moves it by a quarter of the clip-space width.
int CheckTriangleFollowsTheWorldMatrix(TriangleScene& scene)
{
    GfxDeviceGLES& device = scene.device;
    scene.ClearToBlue();
    scene.Bind();
    scene.Draw(kPrimitiveTriangles, 3, 1);
    // The centre lies inside the triangle, while the four corners below lie outside it and must
    // keep the clear colour. A draw that filled the whole target would fail there.
    GLES_CHILD_CHECK(PixelIsColour(device, 32, 32, 255, 0, 0), 21);
    GLES_CHILD_CHECK(PixelIsColour(device, 0, 0, 0, 0, 255), 22);
    GLES_CHILD_CHECK(PixelIsColour(device, 63, 63, 0, 0, 255), 23);
    GLES_CHILD_CHECK(PixelIsColour(device, 0, 63, 0, 0, 255), 24);
    GLES_CHILD_CHECK(PixelIsColour(device, 63, 0, 0, 0, 255), 25);
    int first = 0;
    int last = 0;
    RedSpanOfRow(device, 24, first, last);
    // Rules out the -1 of an empty row or a failed read. Without it the comparison after the move
    // would start from a meaningless span.
    GLES_CHILD_CHECK(first > 0 && last > first, 26);

    Matrix4x4f moved;
    moved.SetIdentity();
    moved.SetTranslate(Vector3f(0.5f, 0.0f, 0.0f));
    // The program is not bound again: the draw itself has to notice the new world matrix and send
    // it.
    device.SetWorldMatrix(moved);
    // Without a second clear the first triangle would stay visible and the span would still begin
    // at its old left edge.
    scene.ClearToBlue();
    scene.Draw(kPrimitiveTriangles, 3, 1);
    int movedFirst = 0;
    int movedLast = 0;
    RedSpanOfRow(device, 24, movedFirst, movedLast);
    if (movedFirst != first + 16 || movedLast != last + 16)
        fprintf(stderr, "span %d..%d moved to %d..%d\n", first, last, movedFirst, movedLast);
    // An exact comparison is possible because 0.5 * 32 is a whole 16 pixels, so the edges cut the
    // pixels just as before and both ends move equally.
    GLES_CHILD_CHECK(movedFirst == first + 16 && movedLast == last + 16, 27);
    // Asked last, so that an error raised by one of the calls above fails the case even when the
    // pixels are right.
    GLES_CHILD_CHECK(device.GetApi().CheckErrors(nullptr, __FILE__, __LINE__), 28);
    return 0;
}
} // namespace

TEST(GfxDeviceGLESDrawBuffers, TriangleReachesTheBackBufferAndFollowsTheWorldMatrix)
{
    ExpectSceneCheckPasses(&CheckTriangleFollowsTheWorldMatrix);
}

TEST(GfxDeviceGLESDrawBuffers, WorldMatrixInAUniformBlockFollowsTheWorldMatrix)
{
    // The check and its numbers are the same; only the place the shader reads the world matrix
    // from differs. The view-projection matrix is still a plain uniform array here, so both ways
    // are used in one draw.
    ExpectSceneCheckPasses(&CheckTriangleFollowsTheWorldMatrix, kBlockWorldTriangleProgram);
}

TEST(GfxDeviceGLESDrawBuffers, RangesCountInstancesAndPrimitivesOfTheirTopology)
{
    ExpectSceneCheckPasses([](TriangleScene& scene) {
        struct RangeCase
        {
            uint32_t topology;
            uint32_t indexCount;
            uint32_t instanceCount;
            // Totals over all instances. In the third row, 6 indices make 2 triangles, times 3
            // instances gives 6, and 3 vertices times 3 gives 9.
            uint32_t primitives;
            uint32_t vertices;
        };
        // An instance count of 0 is one instance; quads count 6 / 4 * 2 in integer steps.
        const RangeCase cases[] = {
            {kPrimitiveTriangles, 3, 0, 1, 3},
            {kPrimitiveTriangles, 3, 1, 1, 3},
            {kPrimitiveTriangles, 6, 3, 6, 9},
            {kPrimitiveQuads, 6, 0, 2, 3},
        };
        scene.Bind();
        // Rises with each row, so the exit code names the row: 23 is the third one.
        int check = 21;
        for (const RangeCase& c : cases)
        {
            GfxDeviceCounters& counters = scene.device.GetFrameStats().counters;
            // The counters add up over a frame, so they are zeroed before each draw to show that
            // draw alone.
            memset(&counters, 0, sizeof(counters));
            scene.Draw(c.topology, c.indexCount, c.instanceCount);
            if (counters.drawCalls != 1 || counters.triangles != c.primitives || counters.vertices != c.vertices || counters.batches != 1)
                fprintf(stderr, "topology %u: draws %u primitives %u vertices %u\n", c.topology, counters.drawCalls, counters.triangles, counters.vertices);
            GLES_CHILD_CHECK(counters.drawCalls == 1 && counters.triangles == c.primitives && counters.vertices == c.vertices, check);
            ++check;
        }
        // Stereo instancing draws each instance once per eye.
        GfxDeviceCounters& counters = scene.device.GetFrameStats().counters;
        memset(&counters, 0, sizeof(counters));
        DrawBuffersRange stereo;
        stereo.indexCount = 3;
        stereo.vertexCount = 3;
        stereo.instanceCount = 3;
        // Called directly because the scene's Draw has no way to ask for stereo. One triangle in 3
        // instances for 2 eyes gives 6 primitives, and 3 * 3 * 2 gives 18 vertices.
        scene.device.DrawBuffersRanges(scene.indices, scene.streams, 1, &stereo, 1, scene.declaration, scene.program->GetVertexInputMask(), 3, true);
        GLES_CHILD_CHECK(counters.triangles == 6 && counters.vertices == 18, 29);
        GLES_CHILD_CHECK(scene.device.GetApi().CheckErrors(nullptr, __FILE__, __LINE__), 30);
        return 0;
    });
}

TEST(GfxDeviceGLESDrawBuffers, RepeatedDrawSendsOnlyTheChangedWorldMatrixAndTheDraw)
{
    ExpectSceneCheckPasses([](TriangleScene& scene) {
        scene.Bind();
        // The first draw's new index-buffer binding makes the next one send the world matrix again.
        scene.Draw(kPrimitiveTriangles, 3, 1);
        scene.Draw(kPrimitiveTriangles, 3, 1);
        // Counting starts after the two warm-up draws, so only the third, unchanged draw is
        // measured.
        CountingGL counting(scene.device.GetApi());
        scene.Draw(kPrimitiveTriangles, 3, 1);
        if (counting.Total() != 1)
            fprintf(stderr, "unchanged draw made %u calls\n", counting.Total());
        // The total is checked along with the draw: a program, buffer or attribute set again
        // without need would raise it above 1.
        GLES_CHILD_CHECK(counting.Total() == 1 && counting.CountOf("glDrawElements") == 1, 21);

        counting.Reset();
        Matrix4x4f moved;
        moved.SetIdentity();
        moved.SetTranslate(Vector3f(0.25f, 0.0f, 0.0f));
        scene.device.SetWorldMatrix(moved);
        scene.Draw(kPrimitiveTriangles, 3, 1);
        // One glUniform4fv for the matrix and one draw; anything else sent again would make the
        // total 3 or more.
        if (counting.Total() != 2)
            fprintf(stderr, "draw after a world change made %u calls\n", counting.Total());
        GLES_CHILD_CHECK(counting.Total() == 2 && counting.CountOf("glUniform4fv") == 1, 22);

        // With the bound program destroyed the next draw has no matrices to send.
        scene.device.DestroyGpuProgram(scene.program);
        // The program is gone, so the scene's destructor must not destroy it again.
        scene.program = nullptr;
        counting.Reset();
        scene.device.SetWorldMatrix(moved);
        scene.Draw(kPrimitiveTriangles, 3, 1);
        // Both upload functions are looked at, so neither the vec4 array form nor the matrix form
        // can slip through.
        GLES_CHILD_CHECK(counting.CountOf("glUniform4fv") == 0 && counting.CountOf("glUniformMatrix4fv") == 0, 23);
        return 0;
    });
}

TEST(GfxDeviceGLESDrawBuffers, WithoutBaseVertexDrawsStreamsAreSetOncePerDistinctBaseVertex)
{
    ExpectSceneCheckPasses([](TriangleScene& scene) {
        scene.Bind();
        // Changes process-wide capabilities. The child ends after this case, so there is nothing
        // to restore.
        GetGraphicsCapsForGLES(nullptr).gl.baseVertex = false;
        struct BaseVertexCase
        {
            int32_t baseVertices[3];
            int rangeCount;
            uint32_t expectedSetups;
        };
        // In the first row two ranges are used and the third value is ignored: 0 then 100 needs
        // two set-ups. In the second row the two zeros share one and 100 needs another. In the
        // third row one serves all three ranges.
        const BaseVertexCase cases[] = {{{0, 100, 0}, 2, 2}, {{0, 0, 100}, 3, 2}, {{0, 0, 0}, 3, 1}};
        int check = 21;
        for (const BaseVertexCase& c : cases)
        {
            DrawBuffersRange ranges[3];
            for (int i = 0; i < c.rangeCount; ++i)
            {
                ranges[i].indexCount = 3;
                ranges[i].vertexCount = 3;
                ranges[i].baseVertex = c.baseVertices[i];
            }
            // Leave the attribute pointing elsewhere so that the first set-up reaches GL.
            scene.device.GetApi().SetVertexAttribute(0, 0, 0, 3, 12, 4);
            // Made after the attribute was moved, so that call is not counted among the set-ups.
            CountingGL counting(scene.device.GetApi());
            scene.device.DrawBuffers(scene.indices, scene.streams, 1, ranges, c.rangeCount, scene.declaration);
            if (counting.CountOf("glVertexAttribPointer") != c.expectedSetups)
                fprintf(stderr, "case %d: %u set-ups\n", check, counting.CountOf("glVertexAttribPointer"));
            GLES_CHILD_CHECK(counting.CountOf("glVertexAttribPointer") == c.expectedSetups, check);
            ++check;
        }
        return 0;
    });
}

TEST(GfxDeviceGLESDrawBuffers, TextureParamsMakeANameAndSamplerKeysShareOneObject)
{
    ExpectSceneCheckPasses([](TriangleScene& scene) {
        GfxDeviceGLES& device = scene.device;
        const TextureID texture = 777;
        GfxTextureParams params;
        // Each field not set below is zero, so the case doesn't depend on leftover stack values.
        memset(&params, 0, sizeof(params));
        params.dimension = 2;
        params.filterMode = 1;
        device.SetTextureParams(texture, params);
        const GLTextureRecord* record = FindGLTextureRecord(texture);
        // The record and its GL name exist after SetTextureParams alone; no image has been
        // uploaded.
        GLES_CHILD_CHECK(record != nullptr && record->name != 0 && record->target == GL_TEXTURE_2D, 21);
        // The new name is found on unit 0, where the parameters were applied.
        GLES_CHILD_CHECK(device.GetApi().state.textureNames[0] == record->name, 22);

        // An unsupported dimension does nothing.
        params.dimension = 7;
        // A fresh id is used because the first one already has a record, which would hide whether
        // this call made one.
        device.SetTextureParams(texture + 1, params);
        GLES_CHILD_CHECK(FindGLTextureRecord(texture + 1) == nullptr, 23);

        CountingGL counting(device.GetApi());
        // The key is 1 | 4 = 5, well inside the range that gets a sampler object.
        const int32_t key = 1 | (1 << 2);
        device.SetTexture(record->name, GL_TEXTURE_2D, 1, key);
        device.SetTexture(record->name, GL_TEXTURE_2D, 2, key);
        // Two units with one key: the object is generated once and bound twice.
        GLES_CHILD_CHECK(counting.CountOf("glGenSamplers") == 1 && counting.CountOf("glBindSampler") == 2, 24);
        GLES_CHILD_CHECK(device.GetApi().state.samplerNames[1] != 0 && device.GetApi().state.samplerNames[1] == device.GetApi().state.samplerNames[2], 25);
        counting.Reset();
        device.SetTexture(record->name, GL_TEXTURE_2D, 2, key);
        // Texture and sampler are already on unit 2, so the recorded state answers and nothing
        // reaches GL.
        GLES_CHILD_CHECK(counting.Total() == 0, 26);
        // A key past 511 unbinds the sampler object.
        device.SetTexture(record->name, GL_TEXTURE_2D, 2, 600);
        GLES_CHILD_CHECK(device.GetApi().state.samplerNames[2] == 0, 27);
        GLES_CHILD_CHECK(device.GetApi().CheckErrors(nullptr, __FILE__, __LINE__), 28);
        return 0;
    });
}

TEST(GfxDeviceGLESDrawBuffers, IndirectDrawReadsItsArgumentsFromTheBuffer)
{
    ExpectSceneCheckPasses([](TriangleScene& scene) {
        GfxDeviceGLES& device = scene.device;
        scene.Bind();
        scene.ClearToBlue();
        CountingGL counting(device.GetApi());
        // No arguments buffer, or no declaration: nothing is drawn.
        device.DrawBuffersIndirect(scene.indices, scene.streams, 1, nullptr, 0, kPrimitiveTriangles, scene.declaration);
        // The index buffer stands in as a non-null arguments buffer, so the missing declaration is
        // the only reason left to refuse.
        device.DrawBuffersIndirect(scene.indices, scene.streams, 1, scene.indices, 0, kPrimitiveTriangles, nullptr);
        device.DrawProceduralIndirect(kPrimitiveTriangles, 12345, 0);
        GLES_CHILD_CHECK(counting.CountOf("glDrawElementsIndirect") == 0 && counting.CountOf("glDrawArraysIndirect") == 0, 21);

        // Elements: count, instances, first index, base vertex, base instance.
        const uint32_t arguments[5] = {3, 1, 0, 0, 0};
        GfxBufferDesc desc;
        // Five 32-bit words, 20 bytes.
        desc.size = sizeof(arguments);
        desc.kind = 0;
        GfxBuffer* argumentBuffer = device.CreateGpuBuffer(desc, arguments, 0);
        device.DrawBuffersIndirect(scene.indices, scene.streams, 1, argumentBuffer, 0, kPrimitiveTriangles, scene.declaration);
        GLES_CHILD_CHECK(counting.CountOf("glDrawElementsIndirect") == 1, 22);
        // Shows that the arguments were really read: a count or instance number of 0 would have
        // left the centre blue.
        GLES_CHILD_CHECK(PixelIsColour(device, 32, 32, 255, 0, 0), 23);
        GLES_CHILD_CHECK(PixelIsColour(device, 0, 0, 0, 0, 255), 24);
        // Deleted before the error check, so that an error from the deletion is caught too.
        device.DeleteGpuBuffer(argumentBuffer);
        GLES_CHILD_CHECK(device.GetApi().CheckErrors(nullptr, __FILE__, __LINE__), 25);
        return 0;
    });
}
