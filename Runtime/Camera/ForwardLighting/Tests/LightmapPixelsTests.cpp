// Lightmaps drawn by the forward jobs on the GL device over Mesa's software renderer: a quad with
// lightmap index 0 samples "tovan_Lightmap" at its second uv set scaled and offset by
// "tovan_LightmapST". A point-filtered 2 x 2 lightmap of four colours shows each texel in its
// quadrant at tiling-offset (1, 1, 0, 0), and texel (1, 1) everywhere at (0.5, 0.5, 0.5, 0.5); a
// lightmap whose texture is missing binds the built-in black texture. Each case runs in a child
// (the device, the capabilities and the context module are process-wide).
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/ForwardLighting/ForwardLightData.h"
#include "Runtime/Camera/ForwardLighting/ForwardRenderJobs.h"
#include "Runtime/Camera/ForwardLighting/LightmapBindings.h"
#include "Runtime/Testing/Camera/ForwardLightingTestSupport.h"
#include "Runtime/Camera/MeshRendering/ImmediateDraws.h"
#include "Runtime/Camera/RenderLoops/ForwardPrepareJob.h"
#include "Runtime/Camera/RenderLoops/ForwardRenderLoop.h"
#include "Runtime/Camera/RenderNodeDrawArgs.h"
#include "Runtime/GfxDevice/Interface/TextureUploadTypes.h"
#include "Runtime/Graphics/Lightmaps/LightmapServices.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Texture/BuiltinTextures.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Scene/Lightmaps/LightmapSettings.h"
#include "Runtime/Shaders/GraphicsHooks.h"
#include "Runtime/ShaderRuntime/Material.h"
#include "Runtime/ShaderRuntime/ParsedShader.h"
#include "Runtime/ShaderRuntime/Shader.h"
#include "Runtime/ShaderRuntime/ShaderPassContext.h"
#include "Runtime/ShaderRuntime/SharedMaterialData.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Testing/Shaders/ShaderTestSupport.h"
#include "Runtime/Testing/Camera/CameraGLTestSupport.h"
#include "Runtime/Testing/ChildProcess.h"
#include "Runtime/Testing/GLES/GfxDeviceGLESTestSupport.h"
#include "Runtime/Testing/GLES/PackedShaderTestSupport.h"
#include "Runtime/Testing/Objects/ObjectTestClasses.h"
#include "Runtime/Testing/TemporaryFolder.h"
#include "tools/shaderpack/ShaderPack.h"

namespace lightmappixels
{
const int kSize = EglContext::kSurfaceSize;

// Without "LIGHTMAP_ON" the pass draws magenta, so a missing keyword shows.
const char kLightmappedDescription[] = R"({
    "name": "Test/Lightmapped",
    "properties": [],
    "subShaders": [{"passes": [{"name": "LIT", "tags": {"LightMode": "Always"}, "program": "Lightmapped.glsl",
        "state": {"zTest": 4, "zWrite": 0, "cull": 0}, "variants": [[], ["LIGHTMAP_ON"]]}]}]
})";

const char kLightmappedSource[] =
    "uniform vec4 hlslcc_mtx4x4tovan_ObjectToWorld[4];\n"
    "uniform vec4 hlslcc_mtx4x4tovan_MatrixVP[4];\n"
    "uniform vec4 tovan_LightmapST;\n"
    "uniform sampler2D tovan_Lightmap;\n"
    "#ifdef VERTEX\n"
    "in vec4 in_POSITION0;\n"
    "in vec2 in_TEXCOORD1;\n"
    "out vec2 vs_LIGHTMAP0;\n"
    "void main()\n"
    "{\n"
    "    vec4 world = hlslcc_mtx4x4tovan_ObjectToWorld[0] * in_POSITION0.x + hlslcc_mtx4x4tovan_ObjectToWorld[1] * in_POSITION0.y +\n"
    "                 hlslcc_mtx4x4tovan_ObjectToWorld[2] * in_POSITION0.z + hlslcc_mtx4x4tovan_ObjectToWorld[3];\n"
    "    vs_LIGHTMAP0 = in_TEXCOORD1 * tovan_LightmapST.xy + tovan_LightmapST.zw;\n"
    "    gl_Position = hlslcc_mtx4x4tovan_MatrixVP[0] * world.x + hlslcc_mtx4x4tovan_MatrixVP[1] * world.y +\n"
    "                  hlslcc_mtx4x4tovan_MatrixVP[2] * world.z + hlslcc_mtx4x4tovan_MatrixVP[3] * world.w;\n"
    "}\n"
    "#endif\n"
    "#ifdef FRAGMENT\n"
    "in vec2 vs_LIGHTMAP0;\n"
    "out vec4 SV_Target0;\n"
    "void main()\n"
    "{\n"
    "#ifdef LIGHTMAP_ON\n"
    "    SV_Target0 = vec4(texture(tovan_Lightmap, vs_LIGHTMAP0).rgb, 1.0);\n"
    "#else\n"
    "    SV_Target0 = vec4(1.0, 0.0, 1.0, 1.0);\n"
    "#endif\n"
    "}\n"
    "#endif\n";

// Texels in row order from the bottom (v = 0): red, green, then blue, white.
const uint8_t kTexels[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};

Shader* LoadLightmappedShader()
{
    TemporaryFolder folder;
    FILE* file = fopen(folder.Join("Lightmapped.glsl").c_str(), "wb");
    if (file == nullptr)
        return nullptr;
    fputs(kLightmappedSource, file);
    fclose(file);
    shaderpack::PackedShader packed;
    if (!shaderpack::PackShaderDescription(kLightmappedDescription, folder.Path(), packed))
        return nullptr;
    return glpixeltest::ReadBackPackedShader(packed);
}

TextureID UploadPointFilteredLightmap(GfxDevice& device)
{
    const TextureID id = glpixeltest::UploadRGBA8Texture(device, kTexels, 2, 2);
    GfxTextureParams params = {};
    params.dimension = 2;
    params.filterMode = 0;
    params.wrapU = params.wrapV = params.wrapW = 1;
    device.SetTextureParams(id, params);
    return id;
}

// The whole surface (with the identity view), its second uv set from (0, 0) to (1, 1).
Mesh* NewScreenQuad()
{
    Mesh* mesh = NewObject<Mesh>();
    const Vector3f positions[4] = {Vector3f(-1, -1, 0), Vector3f(1, -1, 0), Vector3f(1, 1, 0), Vector3f(-1, 1, 0)};
    const Vector2f uvs[4] = {Vector2f(0, 0), Vector2f(1, 0), Vector2f(1, 1), Vector2f(0, 1)};
    mesh->SetVertices(positions, 4);
    mesh->SetUVs(1, uvs, 4);
    const uint16_t triangles[6] = {0, 1, 2, 0, 2, 3};
    (void)mesh->SetIndices16(triangles, 6, 0, kMeshTopologyTriangles);
    return mesh;
}

void DrawQuadNode(const RenderNodeQueue& queue, uint32_t nodeIndex, const RenderNodeDrawArgs& args)
{
    const RenderNode& node = queue.GetNode(nodeIndex);
    SetDeviceWorldMatrixAndType(node.rendererData.worldMatrix, 0);
    DrawMeshRaw(args.channels, *static_cast<Mesh*>(node.customData), args.subMesh, nullptr);
}

// Draws the quad once through a forward job with the snapshot and scale-offset given, then reads
// the centres of the four quadrants (bottom-left, bottom-right, top-left, top-right).
bool DrawQuad(GfxDeviceGLES& device, Shader* shader, const SharedLightmapData& lightmaps, const Vector4f& scaleOffset, uint8_t (&quadrants)[4][4])
{
    Material* material = Material::CreateMaterial(shader, 0);
    Mesh* quad = NewScreenQuad();
    CullResultsSharedData* shared = TOVAN_NEW(CullResultsSharedData, kMemRenderer)(kMemRenderer);
    RenderNode node = fwdtest::MakeNode(Vector3f(0, 0, 0), Vector3f(1, 1, 0.1f));
    node.rendererData.worldMatrix.SetIdentity();
    node.rendererData.lightmapIndex = 0;
    node.rendererData.lightmapScaleOffset = scaleOffset;
    RenderNodeMaterial slot = {material->AcquireSharedMaterialData(), -1};
    node.materialCount = 1;
    node.materials = &slot;
    node.customData = quad;
    node.drawCallback = DrawQuadNode;
    shared->nodeQueue.GetNodeArray().push_back(node);
    shared->nodeQueue.SetRendererNodeCount(1);

    ForwardRenderLoop* loop = CreateForwardRenderLoop(nullptr, *shared);
    dynamic_array<ForwardRenderObject> objects(kMemTempAlloc);
    ForwardRenderObject object;
    std::memset(static_cast<void*>(&object), 0, sizeof(object));
    object.shader = shader;
    object.renderQueue = 2000;
    objects.push_back(object);
    ForwardPrepareJob* job = TOVAN_NEW(ForwardPrepareJob, kMemTempJobAlloc)(*loop, objects);
    FillForwardLightData(*job, ForwardLightRequest{0, 0, true, false, 0, 1.0f});
    const SubShader& subShader = shader->GetParsedForm()->GetSubShader(0);
    job->GetDrawRecords().push_back(ForwardDrawRecord{subShader.GetPass(0), 0, uint32_t(kForwardFirstPass) | (uint32_t(kPassTypeAlways) << kForwardLightModeShift)});

    glpixeltest::SetIdentityView(device);
    const float clearColour[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    device.Clear(kClearColor | kClearDepth, clearColour, 1.0f, 0);
    ForwardRenderSetup setup;
    setup.job = job;
    setup.blocks = &GetForwardLightBlocks();
    setup.queue = &shared->nodeQueue;
    setup.lightmaps = &lightmaps;
    RunForwardRenderJobs(setup, 1, GetDefaultPassContext());
    bool read = true;
    const int points[4][2] = {{kSize / 4, kSize / 4}, {3 * kSize / 4, kSize / 4}, {kSize / 4, 3 * kSize / 4}, {3 * kSize / 4, 3 * kSize / 4}};
    for (int q = 0; q < 4; ++q)
        read = device.CaptureScreenshot(points[q][0], points[q][1], 1, 1, quadrants[q]) && read;

    ReleaseForwardLightBlocks();
    ForwardPrepareJob::Release(job);
    ForwardRenderLoop::Release(loop);
    slot.sharedMaterialData->Release();
    shared->nodeQueue.GetNodeArray().clear();
    CullResultsSharedData::Release(shared);
    return read;
}

int QuadrantsShowTheirTexels(GfxDeviceGLES& device)
{
    Shader* shader = LoadLightmappedShader();
    GLES_CHILD_CHECK(shader != nullptr && shader->IsSupported(), 20);
    SharedLightmapData* lightmaps = TOVAN_NEW(SharedLightmapData, kMemDefault)(kMemDefault);
    const LightmapTextureIDs ids = {uint32_t(UploadPointFilteredLightmap(device)), 0, 0};
    lightmaps->SetLightmapTextureIDs(&ids, 1);

    uint8_t quadrants[4][4];
    GLES_CHILD_CHECK(DrawQuad(device, shader, *lightmaps, Vector4f(1, 1, 0, 0), quadrants), 21);
    for (int q = 0; q < 4; ++q)
        GLES_CHILD_CHECK(cameragltest::PixelNear(quadrants[q], kTexels[4 * q], kTexels[4 * q + 1], kTexels[4 * q + 2]), 30 + q);
    // Scale one half, offset one half: every pixel samples the top-right texel.
    GLES_CHILD_CHECK(DrawQuad(device, shader, *lightmaps, Vector4f(0.5f, 0.5f, 0.5f, 0.5f), quadrants), 22);
    for (int q = 0; q < 4; ++q)
        GLES_CHILD_CHECK(cameragltest::PixelNear(quadrants[q], 255, 255, 255), 40 + q);
    lightmaps->Release();
    return 0;
}

int MissingTextureReadsBlack(GfxDeviceGLES& device)
{
    Shader* shader = LoadLightmappedShader();
    GLES_CHILD_CHECK(shader != nullptr && shader->IsSupported(), 20);
    CreateBuiltinTextures();
    InstallLightmapServices();
    // The lightmap names an object that is not there; the parameter held a coloured lightmap.
    LightmapSettings* settings = NewObject<LightmapSettings>();
    const LightmapData missing = {424242, 0, 0};
    settings->SetLightmaps(&missing, 1);
    SharedLightmapData& lightmaps = settings->AcquireRenderData();
    GLES_CHILD_CHECK(GetBuiltinBlackTextureID() != 0 && lightmaps.GetLightmapTextureIDs()[0].color == uint32_t(GetBuiltinBlackTextureID()), 21);
    BindBuiltinTexture2D(device, kBuiltinTexLightmap, int32_t(UploadPointFilteredLightmap(device)));

    uint8_t quadrants[4][4];
    GLES_CHILD_CHECK(DrawQuad(device, shader, lightmaps, Vector4f(1, 1, 0, 0), quadrants), 22);
    for (int q = 0; q < 4; ++q)
        GLES_CHILD_CHECK(cameragltest::PixelNear(quadrants[q], 0, 0, 0), 30 + q);
    lightmaps.Release();
    RemoveLightmapServices();
    DestroySingleObject(settings);
    return 0;
}

void ExpectPassesInChild(int (*scenario)(GfxDeviceGLES&))
{
    ChildResult result = RunInChild([scenario]() {
        EnsureShaderRuntime();
        testclasses::EnsureObjectModel();
        cameragltest::InstallPackedShaderDrawing(kGammaColorSpace);
        cameragltest::SoftwareGLRun options;
        return cameragltest::RunOnSoftwareGL(options, scenario);
    });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}
}

TEST(LightmapPixels, EachQuadrantShowsItsTexelAndAnOffsetHalfShowsTheLastOne)
{
    lightmappixels::ExpectPassesInChild(lightmappixels::QuadrantsShowTheirTexels);
}

TEST(LightmapPixels, ALightmapWithoutItsTextureReadsBlack)
{
    lightmappixels::ExpectPassesInChild(lightmappixels::MissingTextureReadsBlack);
}
