// Instanced and batched mesh drawing on the GL device over Mesa's software renderer: per-instance
// matrices and colours reach their grid cells through a "TovanInstancing" uniform block, also in
// chunks; small cubes drawn through dynamic batching read back exactly as the same cubes drawn one
// by one. Each case runs in a child (the device, the capabilities and the context module are
// process-wide).
#include <gtest/gtest.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>
#include "Runtime/Camera/MeshRendering/ImmediateDraws.h"
#include "Runtime/Testing/Camera/CameraGLTestSupport.h"
#include "Runtime/Camera/MeshRendering/MeshNodeBatching.h"
#include "Runtime/Camera/MeshRendering/MeshRendererNodes.h"
#include "Runtime/Camera/RenderNodeDrawArgs.h"
#include "Runtime/Camera/MeshRendering/Tests/MeshNodeTestSupport.h"
#include "Runtime/Camera/MeshRendering/Tests/SoftwareTargetProgram.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/Interface/GpuProgram.h"
#include "Runtime/GfxDevice/Interface/GpuProgramParameters.h"
#include "Runtime/GfxDevice/Interface/ParameterValueBuffer.h"
#include "Runtime/GfxDeviceShared/PassProgramValues.h"
#include "Runtime/GfxDevice/opengles/BufferManagerGLES.h"
#include "Runtime/GfxDevice/opengles/DeviceStateGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Testing/GLES/GfxDeviceGLESTestSupport.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/SharedVertexFormat.h"
#include "Runtime/Graphics/MeshRenderer.h"
#include "Runtime/Graphics/RendererScene.h"
#include "Runtime/Graphics/RendererUpdateManager.h"
#include "Runtime/Testing/Graphics/GraphicsTestSupport.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Math/Vector3f.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Testing/ChildProcess.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// Draws real geometry on a GL device and judges it by the pixels read back. Each test hands a
// check to ExpectChildPasses, which runs it in a child through RunOnDevice; the check's return
// value comes back as the exit code, and 0 is a pass. A check builds a BoundProgram, whose
// identity matrices make clip space the only space that matters: a coordinate x lands at pixel (x
// + 1) * 32. The expected positions and pixel counts follow from that mapping, so the target size,
// grid and mesh sizes have to change together.
const int kTargetSize = 64;
const int kGridCells = 8;
const int kCellPixels = kTargetSize / kGridCells;

// Each instance moves the quad by its matrix and colours it from the colour array; the instance
// is gl_InstanceID within the draw's arrays.
#define INSTANCED_QUAD_PROGRAM(matrices, colours)                                                                   \
    "#version 150\n"                                                                                                \
    "#ifdef VERTEX\n"                                                                                               \
    "in vec4 in_POSITION0;\n"                                                                                       \
    "layout(std140) uniform TovanInstancing { vec4 hlslcc_mtx4x4tovan_ObjectToWorldArray[" #matrices " * 4]; vec4 _ColorArray[" #colours "]; };\n" \
    "uniform float tovan_BaseInstanceID;\n"                                                                         \
    "flat out vec4 colour;\n"                                                                                       \
    "void main()\n"                                                                                                 \
    "{\n"                                                                                                           \
    "    int id = gl_InstanceID + int(tovan_BaseInstanceID);\n"                                                     \
    "    gl_Position = hlslcc_mtx4x4tovan_ObjectToWorldArray[id * 4] * in_POSITION0.x + hlslcc_mtx4x4tovan_ObjectToWorldArray[id * 4 + 1] * in_POSITION0.y\n" \
    "                + hlslcc_mtx4x4tovan_ObjectToWorldArray[id * 4 + 2] * in_POSITION0.z + hlslcc_mtx4x4tovan_ObjectToWorldArray[id * 4 + 3];\n" \
    "    colour = _ColorArray[id];\n"                                                                               \
    "}\n"                                                                                                           \
    "#endif\n"                                                                                                      \
    "#ifdef FRAGMENT\n"                                                                                             \
    "flat in vec4 colour;\n"                                                                                        \
    "out vec4 color;\n"                                                                                             \
    "void main() { color = colour; }\n"                                                                             \
    "#endif\n"

const char kInstancedQuads64[] = INSTANCED_QUAD_PROGRAM(64, 64);
// The colour array has 25 entries while the matrix array has 100, so the shorter one sets the
// instance limit. The 64 quads cannot fit into one draw and need at least three, for example 25 +
// 25 + 14.
const char kInstancedQuads25[] = INSTANCED_QUAD_PROGRAM(100, 25);


// The device with a 64x64 viewport, no culling and identity view and projection, and one bound
// program.
struct BoundProgram : meshnodetest::SoftwareTargetProgram
{
    BoundProgram(GfxDeviceGLES& target, const char* text) : SoftwareTargetProgram(target, text, "MeshDrawing", kTargetSize)
    {
        Matrix4x4f identity;
        identity.SetIdentity();
        device.SetViewMatrix(identity);
        device.SetProjectionMatrix(identity);
        // The combined matrix is refreshed only after both setters, so it is built from the new
        // pair.
        device.UpdateViewProjectionMatrix();
        device.SetWorldMatrix(identity);
        Bind();
    }
};

typedef std::function<int(GfxDeviceGLES&)> DeviceCheck;

// Exit codes: 0 passed (or no pbuffer to draw into), 11 Init failed, 20 + n the n-th check failed.
int RunOnDevice(const DeviceCheck& check)
{
    // The registry may already exist in this process, so it is created only when missing. It has
    // to be there before a check looks up property names.
    if (!FastPropertyName::RegistryExists())
        FastPropertyName::InitializeRegistry();
    InstallGfxDeviceGLESFactory();
    InstallProgramValuesWriter();
    InstallSharedMeshDataReleaseHooks();
    CreateJobSystem(2);
    cameragltest::SoftwareGLRun options;
    options.quiet = false;
    options.passContext = false;
    const int result = cameragltest::RunOnSoftwareGL(options, [&check](GfxDeviceGLES& device) {
        const int checked = check(device);
        // The caches are emptied inside the callback, after the check's own objects are gone but
        // while the device still exists.
        GetVertexFormatManager().ClearDeclarationCaches();
        return checked;
    });
    DestroyJobSystem();
    return result;
}

void ExpectChildPasses(const DeviceCheck& check)
{
    // The check runs entirely in the child, so its device and globals never touch the test
    // process. The output captured there is the only trace of which pixels were wrong, hence its
    // use as the failure message.
    ChildResult result = RunInChild([&]() { return RunOnDevice(check); });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

// Adding 0.5 rounds to the nearest step: 1/7 gives 36.43 and becomes 36, while 0.5 gives 127.5 and
// becomes 128.
uint8_t Expected8Bit(float value) { return uint8_t(value * 255.0f + 0.5f); }
// One step of slack covers values such as 0.5, which fall halfway between two steps and may be
// rounded either way. The subtraction is done in int so that it can go negative.
bool Near(uint8_t a, uint8_t b) { return std::abs(int(a) - int(b)) <= 1; }

// 64 quads of one cell each, instance i in cell (i % 8, i / 8), coloured by its cell.
int GridFillsItsCells(GfxDeviceGLES& device, const char* programText, uint32_t expectedMaxInstances)
{
    BoundProgram bound(device, programText);
    GLES_CHILD_CHECK(bound.Ready(), 20);
    InstancingLayout layout;
    // Only the first stage supplies parameters; the entries for the other stages stay null.
    const GpuProgramParameters* stages[kInstancingStageCount] = {bound.output.createdParameters, nullptr, nullptr, nullptr, nullptr, nullptr};
    BuildInstancingLayout(layout, stages);
    // This confirms that the limit came from the program's array sizes, which decides whether the
    // draw below has to be split.
    GLES_CHILD_CHECK(layout.maxInstanceCount == expectedMaxInstances, 21);

    // Clip space is 2 wide, so a cell is 2 / 8 = 0.25, or 8 pixels. The quad starts at the origin
    // and grows to the right and up, so a translation names the lower corner of its cell.
    const float cell = 2.0f / kGridCells;
    const float quad[12] = {0, 0, 0, cell, 0, 0, cell, cell, 0, 0, cell, 0};
    const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
    GfxBufferDesc desc;
    desc.size = sizeof(quad);
    desc.stride = 12;
    GfxBuffer* vertices = device.CreateGpuBuffer(desc, quad, 0);
    desc.size = sizeof(indices);
    desc.kind = 1;
    desc.stride = 2;
    GfxBuffer* indexBuffer = device.CreateGpuBuffer(desc, indices, 0);
    VertexChannelLayout channels;
    channels.channels[0] = ChannelInfo{0, 0, 0, 3};
    InstancedMeshBuffers buffers;
    buffers.indexBuffer = indexBuffer;
    buffers.streamCount = 1;
    buffers.streams[0] = VertexStreamSource{vertices, 12};
    buffers.declaration = device.GetVertexDeclaration(channels);
    DrawBuffersRange range;
    range.indexCount = 6;
    range.vertexCount = 4;

    const int instances = kGridCells * kGridCells;
    std::vector<Matrix4x4f> matrices(instances);
    std::vector<Vector4f> colours(instances);
    for (int i = 0; i < instances; ++i)
    {
        // Instance 10 is column 2, row 1: it moves to (-0.5, -0.75) and covers pixels 16..23 in x
        // and 8..15 in y.
        matrices[size_t(i)].SetTranslate(Vector3f(-1.0f + cell * float(i % kGridCells), -1.0f + cell * float(i / kGridCells), 0));
        // Dividing by 7 spreads the eight columns and rows over 0..1, so each cell has its own
        // colour. The constant blue keeps cell 0, whose red and green are zero, distinct from the
        // black background.
        colours[size_t(i)] = Vector4f(float(i % kGridCells) / 7.0f, float(i / kGridCells) / 7.0f, 0.5f, 1.0f);
    }
    // The arrays are stored under names without the prefix that the matrix array carries in the
    // program text. The draw only works if the layout links the two spellings.
    ShaderPropertySheet arrays(kMemTempAlloc);
    (void)arrays.SetArrayProperty(FastPropertyName::FromName("tovan_ObjectToWorldArray"), kShaderPropMatrix, matrices.data(), instances);
    (void)arrays.SetArrayProperty(FastPropertyName::FromName("_ColorArray"), kShaderPropVector, colours.data(), instances);

    bound.ClearToBlack();
    DrawMeshInstancedFromArrays(device, layout, arrays, buffers, range);
    const std::vector<uint8_t> pixels = bound.Capture();
    GLES_CHILD_CHECK(!pixels.empty(), 22);
    int wrong = 0;
    for (int i = 0; i < instances; ++i)
    {
        // The centre of the cell is sampled, so rounding along quad edges cannot affect the
        // result. For instance 10 this is pixel (20, 12).
        const int x = (i % kGridCells) * kCellPixels + kCellPixels / 2;
        const int y = (i / kGridCells) * kCellPixels + kCellPixels / 2;
        const uint8_t* p = pixels.data() + (size_t(y) * kTargetSize + size_t(x)) * 4;
        const Vector4f& c = colours[size_t(i)];
        if (!Near(p[0], Expected8Bit(c.x)) || !Near(p[1], Expected8Bit(c.y)) || !Near(p[2], Expected8Bit(c.z)))
        {
            // The counter rises for every bad cell, but only the first four are printed.
            if (wrong++ < 4)
                fprintf(stderr, "cell %d at (%d, %d): %d %d %d\n", i, x, y, p[0], p[1], p[2]);
        }
    }
    GLES_CHILD_CHECK(wrong == 0, 23);
    device.DeleteGpuBuffer(vertices);
    device.DeleteGpuBuffer(indexBuffer);
    return 0;
}

// A cube of edge 1/8 around the origin: four vertices and two triangles per face.
meshnodetest::MeshContent CubeContent(std::vector<float>& positions, std::vector<float>& normals, std::vector<uint16_t>& indices)
{
    // Half the edge length. In pixels the whole edge is 0.125 * 32 = 4.
    const float h = 0.0625f;
    const float faces[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (int f = 0; f < 6; ++f)
    {
        const Vector3f n(faces[f][0], faces[f][1], faces[f][2]);
        // Two axes across the face.
        const Vector3f u = n.x != 0 ? Vector3f(0, 1, 0) : Vector3f(1, 0, 0);
        // The pair is y and z for an x face, x and z for a y face, and x and y for a z face, so
        // neither axis is ever parallel to the normal.
        const Vector3f v = n.z != 0 ? Vector3f(0, 1, 0) : Vector3f(0, 0, 1);
        // Both faces of an axis use this same corner order, so they wind opposite ways when seen
        // from outside. The mesh therefore relies on culling being off.
        const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
        // Counts the vertices already written, so the indices of each face start at its own four:
        // 0, 4, 8 and so on up to 20. The finished cube has 24 vertices and 36 indices.
        const uint16_t base = uint16_t(positions.size() / 3);
        for (const auto& c : corners)
        {
            const Vector3f p = n * h + u * (c[0] * h) + v * (c[1] * h);
            positions.insert(positions.end(), {p.x, p.y, p.z});
            normals.insert(normals.end(), {n.x, n.y, n.z});
        }
        indices.insert(indices.end(), {base, uint16_t(base + 1), uint16_t(base + 2), base, uint16_t(base + 2), uint16_t(base + 3)});
    }
    // The result points into the caller's vectors and owns nothing. They must outlive it and must
    // not grow while it is in use.
    return meshnodetest::MeshContent{uint32_t(positions.size() / 3), positions.data(), normals.data(), indices.data(), uint32_t(indices.size())};
}

// Shows which path a batch took: it stays put while nodes are merged and rises by one for each
// node drawn singly. Nothing resets it, so the checks count on a fresh child.
int s_AloneDraws = 0;

// The single-node draw of a mesh node: its buffers and sub-mesh range.
void DrawMeshNodeAlone(const RenderNodeQueue& queue, uint32_t nodeIndex, const RenderNodeDrawArgs& args)
{
    // Counted before the buffers are prepared, so the number is of calls, including one that ends
    // up drawing nothing.
    ++s_AloneDraws;
    InstancedMeshBuffers buffers;
    DrawBuffersRange range;
    if (PrepareMeshNodeBuffers(queue.GetNode(nodeIndex).customData, args.channels, args.subMesh, buffers, range))
        GetGfxDevice().DrawBuffers(buffers.indexBuffer, buffers.streams, buffers.streamCount, &range, 1, buffers.declaration);
}

// Renders the same sixteen cubes twice, first merged and then one by one, and requires identical
// bytes. The call counter proves that the two passes really took different paths, without which
// equal images would mean little.
int BatchedCubesMatchCubesDrawnAlone(GfxDeviceGLES& device)
{
    BoundProgram bound(device, meshnodetest::kWorldNormalColourProgram);
    GLES_CHILD_CHECK(bound.Ready(), 20);
    std::vector<float> positions, normals;
    std::vector<uint16_t> indices;
    meshnodetest::TestMeshData cube(device, CubeContent(positions, normals, indices));
    RenderNodeQueue queue(kMemTempJobAlloc);
    std::vector<BatchItem> items;
    for (int i = 0; i < 16; ++i)
    {
        RenderNode node;
        memset(static_cast<void*>(&node), 0, sizeof(node));
        // Quarter steps and sixteenth-sized cubes keep every coordinate exact on both paths.
        node.rendererData.worldMatrix.SetTranslate(Vector3f(-0.75f + 0.5f * float(i % 4), -0.75f + 0.5f * float(i / 4), 0.25f));
        node.rendererData.typeByte = kRendererMesh;
        node.meshIndex = 1;
        // All sixteen nodes share one mesh record and differ only in their matrices, so the merged
        // draw must apply each translation itself.
        node.customData = &cube.record;
        node.drawCallback = DrawMeshNodeAlone;
        queue.GetNodeArray().push_back(node);
        items.push_back(BatchItem{i, 0});
    }
    const uint32_t channels = kChannelMaskVertex | kChannelMaskNormal;

    bound.ClearToBlack();
    // The true flag asks for merging; the second pass below uses the same items with false.
    const MeshNodeBatch batched = {items.data(), uint32_t(items.size()), true, nullptr};
    RenderMeshNodesBatch(queue, batched, channels);
    // A single call here would mean that some node fell back to its own draw and the comparison no
    // longer tested merging.
    GLES_CHILD_CHECK(s_AloneDraws == 0, 21);
    const std::vector<uint8_t> batchedPixels = bound.Capture();

    bound.ClearToBlack();
    const MeshNodeBatch alone = {items.data(), uint32_t(items.size()), false, nullptr};
    RenderMeshNodesBatch(queue, alone, channels);
    GLES_CHILD_CHECK(s_AloneDraws == 16, 22);
    const std::vector<uint8_t> alonePixels = bound.Capture();

    // Equal sizes are required before the loop, because it reads both images at the same offsets.
    GLES_CHILD_CHECK(!batchedPixels.empty() && batchedPixels.size() == alonePixels.size(), 23);
    int lit = 0;
    int different = 0;
    for (size_t p = 0; p < batchedPixels.size(); p += 4)
    {
        // A pixel counts as lit by its red channel alone, so the program must give the visible
        // face some red.
        lit += batchedPixels[p] != 0 ? 1 : 0;
        different += memcmp(&batchedPixels[p], &alonePixels[p], 4) != 0 ? 1 : 0;
    }
    if (different != 0 || lit != 16 * 16)
        fprintf(stderr, "%d lit pixels, %d differ\n", lit, different);
    // Each cube covers 4 by 4 pixels and none overlap: the first spans clip -0.8125 to -0.6875,
    // which is pixels 6..9. Sixteen cubes of 16 pixels give 256. This check also stops two empty
    // images from passing as equal.
    GLES_CHILD_CHECK(lit == 16 * 16, 24);
    GLES_CHILD_CHECK(different == 0, 25);
    return 0;
}
const char* const kRedProgram = kWorldRedProgram;

// A mesh object holding the cube of extent 0.5 around the origin.
Mesh* NewUnitCubeMesh()
{
    std::vector<float> positions, normals;
    std::vector<uint16_t> indices;
    CubeContent(positions, normals, indices);
    std::vector<Vector3f> corners;
    // The cube's half edge of 0.0625 times 8 is 0.5. Only the positions are scaled and the normals
    // are not passed on, so the mesh is meant for programs that do not need them.
    for (size_t i = 0; i < positions.size(); i += 3)
        corners.push_back(Vector3f(positions[i], positions[i + 1], positions[i + 2]) * 8.0f);
    Mesh* mesh = NewObject<Mesh>();
    mesh->SetVertices(corners.data(), uint32_t(corners.size()));
    // A null result tells the caller that the mesh refused the indices.
    if (!mesh->SetIndices16(indices.data(), uint32_t(indices.size()), 0, kMeshTopologyTriangles))
        return nullptr;
    mesh->UploadMeshData(false);
    return mesh;
}

// Red exactly on pixels 16..47 in x and y, the clear colour elsewhere.
int WrongPixelsOfCentredSquare(const std::vector<uint8_t>& pixels)
{
    int wrong = 0;
    for (int y = 0; y < kTargetSize; ++y)
        for (int x = 0; x < kTargetSize; ++x)
        {
            const uint8_t* p = pixels.data() + (size_t(y) * kTargetSize + size_t(x)) * 4;
            // These bounds come from the mesh and target sizes: -0.5 maps to 16 and 0.5 to 48,
            // whose pixel lies just outside. They are written out, so they do not follow a change
            // of kTargetSize.
            const bool inside = x >= 16 && x <= 47 && y >= 16 && y <= 47;
            // Outside the square the test demands the blue of the clear, so a pixel left black by
            // a missing clear also counts as wrong.
            const bool ok = inside ? Near(p[0], 255) && Near(p[1], 0) && Near(p[2], 0) : Near(p[0], 0) && Near(p[1], 0) && Near(p[2], 255);
            if (!ok && wrong++ < 4)
                fprintf(stderr, "pixel (%d, %d): %d %d %d\n", x, y, p[0], p[1], p[2]);
        }
    return wrong;
}

// Draws one cube by two routes, immediately and through a renderer's node, and expects the same
// image from both. The immediate image is checked against known bounds first, which makes it a
// sound reference for the second.
int CubeDrawnNowAndAsRendererNodeCoverTheCentre(GfxDeviceGLES& device)
{
    rendertest::EnsureRendererEnvironment();
    BoundProgram bound(device, kRedProgram);
    GLES_CHILD_CHECK(bound.Ready(), 20);
    Mesh* mesh = NewUnitCubeMesh();
    GLES_CHILD_CHECK(mesh != nullptr, 21);
    const float blue[4] = {0, 0, 1, 1};

    Matrix4x4f before;
    // A deliberately wrong matrix is left on the device. If the immediate draw used it instead of
    // its own argument, the square would sit 8 pixels too far right and the pixel check would
    // fail.
    before.SetTranslate(Vector3f(0.25f, 0, 0));
    device.SetWorldMatrix(before);
    Matrix4x4f identity;
    identity.SetIdentity();
    device.Clear(kClearColor | kClearDepth, blue, 1.0f, 0);
    DrawMeshNow(kChannelMaskVertex, *mesh, -1, identity, 0);
    const std::vector<uint8_t> now = bound.Capture();
    GLES_CHILD_CHECK(!now.empty(), 22);
    GLES_CHILD_CHECK(WrongPixelsOfCentredSquare(now) == 0, 23);
    // The immediate draw must put back the world matrix it found, bit for bit.
    GLES_CHILD_CHECK(memcmp(&device.GetWorldMatrix(), &before, sizeof(before)) == 0, 24);

    MeshRenderer* renderer = rendertest::NewRendererObject<MeshRenderer>("Cube");
    renderer->SetSharedMesh(mesh->GetInstanceID());
    renderer->GetGameObject().Activate();
    GetRendererUpdateManager().UpdateAll(GetRendererScene());
    RenderNodeQueue queue(kMemTempJobAlloc);
    // The slot must exist before the context takes the node pointer below.
    queue.GetNodeArray().resize_initialized(1, RenderNode());
    SceneNode sceneNode = SceneNode::Make(renderer, 0);
    const int32_t visible = 0;
    RenderNodePrepareData data;
    data.queue = &queue;
    // The context only points at the scene node, the index and the prepare data, so these locals
    // have to stay alive until the fill has run.
    RenderNodePrepareContext context;
    context.prepareData = &data;
    context.nodes = queue.GetNodes();
    context.sceneNodes = &sceneNode;
    context.visibleIndices = &visible;
    context.endIndex = 1;
    context.pageBlock.Init(&queue.GetPageAllocator());
    PrepareMeshRendererNodesMainThread(context);
    GLES_CHILD_CHECK(context.outputNodeIndex == 1, 25);
    queue.SetRendererNodeCount(1);
    const RenderNode& node = queue.GetNode(0);
    GLES_CHILD_CHECK(node.drawFlags == 3u && node.drawCallback != nullptr, 26);

    device.Clear(kClearColor | kClearDepth, blue, 1.0f, 0);
    // The device still holds the shifted matrix from above, so the node's own matrix is set before
    // its callback runs. Without this the cube would again land 8 pixels to the right.
    SetDeviceWorldMatrixAndType(node.rendererData.worldMatrix, int32_t(node.rendererData.transformType));
    RenderNodeDrawArgs args;
    args.channels = kChannelMaskVertex;
    node.drawCallback(queue, 0, args);
    const std::vector<uint8_t> asNode = bound.Capture();
    // No tolerance is allowed here: both routes draw the same mesh with the same program and
    // transform, so every byte has to agree.
    GLES_CHILD_CHECK(asNode == now, 27);
    // The queue is emptied before the renderer and mesh that its node was filled from are
    // destroyed.
    queue.Cleanup();
    rendertest::DestroyRendererObject(renderer);
    DestroySingleObject(mesh);
    return 0;
}
}

TEST(MeshDrawingOnSoftwareRenderer, CubeDrawnNowAndAsMeshRendererNodeCoverTheCentre)
{
    ExpectChildPasses(CubeDrawnNowAndAsRendererNodeCoverTheCentre);
}


TEST(MeshDrawingOnSoftwareRenderer, InstancedQuadsFillTheirGridCells)
{
    // With room for 64 instances the whole grid fits into one draw.
    ExpectChildPasses([](GfxDeviceGLES& device) { return GridFillsItsCells(device, kInstancedQuads64, 64); });
}

TEST(MeshDrawingOnSoftwareRenderer, InstancedQuadsFillTheirGridCellsInChunks)
{
    // The same grid and the same expected pixels, but with the lower limit. Instances past the
    // first chunk land in the right cells only if each chunk reads its own part of the arrays.
    ExpectChildPasses([](GfxDeviceGLES& device) { return GridFillsItsCells(device, kInstancedQuads25, 25); });
}

TEST(MeshDrawingOnSoftwareRenderer, DynamicallyBatchedCubesMatchCubesDrawnAlone)
{
    ExpectChildPasses(BatchedCubesMatchCubesDrawnAlone);
}
