// Per-frame renderers drawn through the render manager and the camera road on the GL device over
// Mesa's software renderer. Two cameras render into render textures of their own: a cube made for
// camera B's id shows only in B's texture, a cube made with id 0 in both. A canvas batch of two
// sub-batches draws each index range with the colour of its own property sheet. Each case runs in
// a child.
#include <gtest/gtest.h>
#include <cstdio>
#include <vector>
#include "Runtime/Camera/Component/Camera.h"
#include "Runtime/Camera/CullingParameters.h"
#include "Runtime/Camera/MeshRendering/CanvasBatchIntermediateRenderer.h"
#include "Runtime/Camera/MeshRendering/MeshIntermediateRenderer.h"
#include "Runtime/Testing/Camera/CameraRoadPixelSupport.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/PerCameraRendererScenes.h"
#include "Runtime/Graphics/RendererScene.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Runtime/Image/ImageReference.h"
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Graphics/Mesh/SharedMeshData.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/ShaderRuntime/Material.h"
#include "Runtime/ShaderRuntime/Shader.h"
#include "Runtime/Testing/Camera/CameraGLTestSupport.h"
#include "Runtime/Testing/ChildProcess.h"
#include "Runtime/Testing/GLES/GfxDeviceGLESTestSupport.h"

namespace intermediatepixels
{
using roadpixels::kClearByte;
using roadpixels::kSize;

// Renders real frames and compares single pixels of the middle row with expected colours.
// CameraIds gives each camera a texture from NewTarget and reads it through ReadTarget;
// CanvasSubBatches draws to the surface and reads it by screenshot. Both follow the same order:
// create the renderer pool, build the resources, create the per-frame renderers, render one frame,
// check pixels, clear the scenes, check that no renderer is left, and only then free what the
// renderers used. A failed check ends the child with a non-zero code, which the tests at the end
// compare with zero.
RenderTexture* NewTarget()
{
    RenderTexture* target = NewObject<RenderTexture>();
    target->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    target->SetWidth(kSize);
    target->SetHeight(kSize);
    // Without sRGB conversion the grey clear value is stored as the byte kClearByte, which the
    // pixel checks compare directly.
    target->SetSRGBReadWrite(false);
    if (!target->Create())
    {
        DestroySingleObject(target);
        return nullptr;
    }
    return target;
}

// The caller owns the material and destroys it. The colour goes under the same property name that
// NewColourSheet uses, which is what lets a sheet replace it.
Material* NewColourMaterial(Shader& shader, float r, float g, float b)
{
    Material* material = Material::CreateMaterial(&shader, 0);
    material->SetColor(FastPropertyName::FromName("_Color"), Vector4f(r, g, b, 1.0f));
    return material;
}

bool ReadTarget(GfxDeviceGLES& device, RenderTexture& target, std::vector<uint8_t>& pixels)
{
    if (!RenderTexture::SetActive(&target))
        return false;
    // Sized before the image reference takes the data pointer, since a later resize could move the
    // storage.
    pixels.assign(size_t(kSize) * size_t(kSize) * 4, 0);
    ImageReference image(kSize, kSize, kSize * 4, TextureFormat::RGBA32, pixels.data());
    // The result is held rather than returned at once, so the active target is reset whether or
    // not the read succeeded.
    const bool read = device.ReadbackImage(image, 0, 0, kSize, kSize, 0, 0);
    RenderTexture::SetActive(nullptr);
    return read;
}

// The cubes sit one unit left and right of the axis of cameras 5 units back: their centres land a
// sixth of the width either side of the middle.
const int kLeftColumn = kSize / 2 - kSize / 6;
// With kSize 64 the integer division gives 10, so the sampled columns are 22 and 42.
const int kRightColumn = kSize / 2 + kSize / 6;

// Expected red, green and blue at the two sampled columns of one camera's texture; the name only
// labels the failure message.
struct TargetCase
{
    const char* camera;
    int left[3];
    int right[3];
};

// Both cameras stand at the same place and see the same scene, so any difference between their
// textures comes from the camera id given to the renderers.
int CameraIds(GfxDeviceGLES& device)
{
    CreateMeshIntermediateRendererPool();
    Shader* shader = roadpixels::LoadColourShader(false);
    GLES_CHILD_CHECK(shader != nullptr && shader->IsSupported(), 20);
    Material* red = NewColourMaterial(*shader, 1, 0, 0);
    Material* green = NewColourMaterial(*shader, 0, 1, 0);
    Mesh* cube = roadpixels::NewUnitCube();
    GLES_CHILD_CHECK(cube != nullptr, 21);

    const float position[3] = {0.0f, 0.0f, -5.0f};
    Camera* cameras[2] = {roadpixels::NewCamera(position), roadpixels::NewCamera(position)};
    RenderTexture* targets[2] = {NewTarget(), NewTarget()};
    GLES_CHILD_CHECK(targets[0] != nullptr && targets[1] != nullptr, 22);
    for (int i = 0; i < 2; ++i)
        cameras[i]->SetTargetTexture(targets[i]);

    Matrix4x4f left, right;
    left.SetTranslate(Vector3f(-1.0f, 0.0f, 0.0f));
    right.SetTranslate(Vector3f(1.0f, 0.0f, 0.0f));
    // The red cube carries the second camera's id, so it may appear in targets[1] only.
    GLES_CHILD_CHECK(MeshIntermediateRenderer::Create(left, cube, red->GetInstanceID(), 0, 0, false, 0, kDefaultSceneCullingMask,
                                                      cameras[1]->GetInstanceID()) != nullptr,
                     23);
    GLES_CHILD_CHECK(MeshIntermediateRenderer::Create(right, cube, green->GetInstanceID(), 0, 0, false, 0, kDefaultSceneCullingMask, 0) != nullptr, 24);
    roadpixels::RenderFrame();

    // The green cube in A's texture shows that A did draw, so a clear left column there means the
    // red cube was left out, not that the frame was empty.
    const TargetCase cases[2] = {
        {"A", {kClearByte, kClearByte, kClearByte}, {0, 255, 0}},
        {"B", {255, 0, 0}, {0, 255, 0}},
    };
    for (int i = 0; i < 2; ++i)
    {
        std::vector<uint8_t> pixels;
        GLES_CHILD_CHECK(ReadTarget(device, *targets[i], pixels), 30);
        // Start of the middle row at four bytes a pixel: for kSize 64 that is 32 * 64 * 4 = 8192
        // bytes in.
        const uint8_t* row = &pixels[size_t(kSize / 2) * size_t(kSize) * 4];
        const TargetCase& c = cases[i];
        for (int x : {kLeftColumn, kSize / 2, kRightColumn, 0})
            fprintf(stderr, "DEBUG %d x %d: %d %d %d %d\n", i, x, row[x * 4], row[x * 4 + 1], row[x * 4 + 2], row[x * 4 + 3]);
        if (!cameragltest::PixelNear(row + kLeftColumn * 4, c.left[0], c.left[1], c.left[2]) ||
            !cameragltest::PixelNear(row + kRightColumn * 4, c.right[0], c.right[1], c.right[2]))
        {
            fprintf(stderr, "camera %s\n", c.camera);
            // 31 stands for camera A and 32 for camera B.
            return 31 + i;
        }
    }

    // The frame's scene clears give every block back.
    GetRendererScene().Clear();
    GetPerCameraRendererScenes()->ClearAllScenes();
    // Zero shows that both renderers were given back, the one tied to a camera as well as the one
    // with id 0.
    GLES_CHILD_CHECK(GetMeshIntermediateRendererCount() == 0, 40);
    for (int i = 0; i < 2; ++i)
    {
        // Detached first, so that the camera does not point at a texture about to be destroyed.
        cameras[i]->SetTargetTexture(nullptr);
        DestroyGameObjectHierarchy(cameras[i]->GetGameObject());
        DestroySingleObject(targets[i]);
    }
    DestroySingleObject(cube);
    DestroySingleObject(red);
    DestroySingleObject(green);
    return 0;
}

// Two unit squares in the plane z = 0, centred one unit left and right of the axis, wound
// clockwise as the camera sees them: vertices 0-3 left, 4-7 right; six indices each.
struct TwoSquares
{
    // Tightly packed, three floats or 12 bytes a vertex, which is the stride the canvas batch is
    // given.
    float positions[8][3];
    uint16_t indices[12];
};

TwoSquares MakeTwoSquares()
{
    TwoSquares squares = {};
    // Bottom left, top left, top right, bottom right; the two triangles of quad share the diagonal
    // from corner 0 to corner 2.
    const float corners[4][2] = {{-0.5f, -0.5f}, {-0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, -0.5f}};
    const uint16_t quad[6] = {0, 1, 2, 0, 2, 3};
    for (int q = 0; q < 2; ++q)
    {
        const float centre = q == 0 ? -1.0f : 1.0f;
        for (int v = 0; v < 4; ++v)
        {
            squares.positions[q * 4 + v][0] = centre + corners[v][0];
            squares.positions[q * 4 + v][1] = corners[v][1];
            squares.positions[q * 4 + v][2] = 0.0f;
        }
        // The vertex offset is built into the indices, so entries 6 to 11 read 4, 5, 6, 4, 6, 7
        // and both ranges can share one vertex buffer.
        for (int i = 0; i < 6; ++i)
            squares.indices[q * 6 + i] = uint16_t(q * 4 + quad[i]);
    }
    return squares;
}

// Callers pass kind 0 for vertices and 1 for indices. Returns null if the device makes no buffer;
// otherwise the caller must release the result.
SharedGfxBuffer* NewSharedBuffer(GfxDeviceGLES& device, int32_t kind, const void* data, uint32_t size, int32_t stride)
{
    GfxBufferDesc desc;
    desc.size = size;
    desc.kind = kind;
    desc.stride = stride;
    GfxBuffer* buffer = device.CreateGpuBuffer(desc, data, 0);
    return buffer != nullptr ? SharedGfxBuffer::Create(buffer) : nullptr;
}

ShaderPropertySheet* NewColourSheet(float r, float g, float b)
{
    ShaderPropertySheet* sheet = TOVAN_NEW(ShaderPropertySheet, kMemTempJobAlloc)(kMemTempJobAlloc);
    const Vector4f colour(r, g, b, 1.0f);
    sheet->SetVector(FastPropertyName::FromName("_Color"), &colour, 0);
    // Computed after the colour is set, because the hash depends on the sheet's contents. The
    // caller releases the sheet.
    sheet->ComputeHash();
    return sheet;
}

int CanvasSubBatches(GfxDeviceGLES& device)
{
    CreateCanvasBatchIntermediateRendererPool();
    Shader* shader = roadpixels::LoadColourShader(false);
    GLES_CHILD_CHECK(shader != nullptr && shader->IsSupported(), 20);
    // White unless a sub-batch's sheet says otherwise.
    Material* white = NewColourMaterial(*shader, 1, 1, 1);
    const TwoSquares squares = MakeTwoSquares();
    SharedGfxBuffer* vertices = NewSharedBuffer(device, 0, squares.positions, sizeof(squares.positions), 12);
    SharedGfxBuffer* indices = NewSharedBuffer(device, 1, squares.indices, sizeof(squares.indices), 0);
    GLES_CHILD_CHECK(vertices != nullptr && indices != nullptr, 21);
    // The other channels stay zeroed, so a vertex is just the three position floats.
    VertexChannelLayout layout = {};
    layout.channels[0].dimension = 3;
    ShaderPropertySheet* red = NewColourSheet(1, 0, 0);
    ShaderPropertySheet* green = NewColourSheet(0, 1, 0);

    const float position[3] = {0.0f, 0.0f, -5.0f};
    Camera* camera = roadpixels::NewCamera(position);
    // The settings keep a pointer to this local, so the batch has to be gone before the function
    // returns; the scene clear below sees to that.
    CanvasBatchOwner owner;
    CanvasBatchSettings settings;
    settings.owner = &owner;
    settings.vertexBuffer = vertices;
    settings.vertexDeclaration = device.GetVertexDeclaration(layout);
    settings.stride = 12;
    settings.indexBuffer = indices;
    settings.materialID = white->GetInstanceID();
    Matrix4x4f identity;
    identity.SetIdentity();
    // Centre and half extents: the squares span -1.5 to 1.5 in x and -0.5 to 0.5 in y. The small
    // depth keeps the box of these flat shapes from having no thickness.
    CanvasBatchIntermediateRenderer* batch = CanvasBatchIntermediateRenderer::Create(settings, identity, AABB(Vector3f(0, 0, 0), Vector3f(1.5f, 0.5f, 0.1f)));
    GLES_CHILD_CHECK(batch != nullptr, 22);
    for (int q = 0; q < 2; ++q)
    {
        DrawBuffersRange range;
        range.topology = kMeshTopologyTriangles;
        // In bytes, not indices: the second square starts at 1 * 6 * 2 = 12.
        range.firstIndexByte = uint32_t(q * 6 * sizeof(uint16_t));
        range.indexCount = 6;
        // The whole buffer's vertex count, since the second square's indices reach 7.
        range.vertexCount = 8;
        batch->AddSubBatch(range, q == 0 ? red : green);
    }
    roadpixels::RenderFrame();

    uint8_t left[4] = {}, right[4] = {}, middle[4] = {};
    GLES_CHILD_CHECK(device.CaptureScreenshot(kLeftColumn, kSize / 2, 1, 1, left), 30);
    GLES_CHILD_CHECK(device.CaptureScreenshot(kRightColumn, kSize / 2, 1, 1, right), 31);
    GLES_CHILD_CHECK(device.CaptureScreenshot(kSize / 2, kSize / 2, 1, 1, middle), 32);
    GLES_CHILD_CHECK(cameragltest::PixelNear(left, 255, 0, 0), 33);
    GLES_CHILD_CHECK(cameragltest::PixelNear(right, 0, 255, 0), 34);
    // The gap between the squares runs from x = -0.5 to 0.5, so the middle must keep the clear
    // colour; a triangle joining vertices of both squares would cover it.
    GLES_CHILD_CHECK(cameragltest::PixelNear(middle, kClearByte, kClearByte, kClearByte), 35);

    GetRendererScene().Clear();
    GLES_CHILD_CHECK(GetCanvasBatchIntermediateRendererCount() == 0, 40);
    // The test drops its own references only after the batch that used the sheets and buffers has
    // been given back.
    red->Release();
    green->Release();
    vertices->Release();
    indices->Release();
    DestroyGameObjectHierarchy(camera->GetGameObject());
    DestroySingleObject(white);
    return 0;
}
}

TEST(IntermediateRendererPixels, ARendererForOneCameraDrawsOnlyInItsTargetAndOneForIdZeroInEvery)
{
    // On failure the exit code tells which check stopped the child, and the child's output is
    // added to the message.
    ChildResult result = RunInChild([]() { return roadpixels::RunOnEgl(intermediatepixels::CameraIds); });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

TEST(IntermediateRendererPixels, ACanvasBatchDrawsEachSubBatchWithItsOwnSheet)
{
    ChildResult result = RunInChild([]() { return roadpixels::RunOnEgl(intermediatepixels::CanvasSubBatches); });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}
