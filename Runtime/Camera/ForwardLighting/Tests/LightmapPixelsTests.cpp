// Lightmaps drawn by the forward jobs on the GL device over Mesa's software renderer: a quad with
// lightmap index 0 samples "tovan_Lightmap" at its second uv set scaled and offset by
// "tovan_LightmapST". A point-filtered 2 x 2 lightmap of four colours shows each texel in its
// quadrant at tiling-offset (1, 1, 0, 0), and texel (1, 1) everywhere at (0.5, 0.5, 0.5, 0.5); a
// lightmap whose texture is missing binds the built-in black texture. Through the whole camera
// road, a mesh renderer's quad lightmapped by a Texture2D of the scene's lightmap settings shows
// each texel decoded by the vector its usage mode gives (plain, double range, RGBM). Each case runs
// in a child (the device, the capabilities and the context module are process-wide).
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include "Runtime/Camera/Component/Camera.h"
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
#include "Runtime/Graphics/MeshRenderer.h"
#include "Runtime/Graphics/Texture/SharedTextureData.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Image/TextureDecodeValues.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ManagerContext.h"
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
#include "Runtime/Testing/Camera/CameraRoadPixelSupport.h"
#include "Runtime/Testing/ChildProcess.h"
#include "Runtime/Testing/GLES/GfxDeviceGLESTestSupport.h"
#include "Runtime/Testing/GLES/PackedShaderTestSupport.h"
#include "Runtime/Testing/Objects/ObjectTestClasses.h"
#include "Runtime/Testing/TemporaryFolder.h"
#include "tools/shaderpack/ShaderPack.h"

namespace lightmappixels
{
// The read-back points are worked out from this size, so it has to match the surface that is drawn
// to.
const int kSize = EglContext::kSurfaceSize;

// Without "LIGHTMAP_ON" the pass draws magenta, so a missing keyword shows.
const char kLightmappedDescription[] = R"({
    "name": "Test/Lightmapped",
    "properties": [],
    "subShaders": [{"passes": [{"name": "LIT", "tags": {"LightMode": "Always"}, "program": "Lightmapped.glsl",
        "state": {"zTest": 4, "zWrite": 0, "cull": 0}, "variants": [[], ["LIGHTMAP_ON"]]}]}]
})";

// The quad's vertex stage: the lightmap uv is the second uv set scaled and offset by
// "tovan_LightmapST".
#define LIGHTMAPPED_QUAD_VERTEX_STAGE \
    "uniform vec4 hlslcc_mtx4x4tovan_ObjectToWorld[4];\n" \
    "uniform vec4 hlslcc_mtx4x4tovan_MatrixVP[4];\n" \
    "uniform vec4 tovan_LightmapST;\n" \
    "uniform vec4 tovan_Lightmap_HDR;\n" \
    "uniform sampler2D tovan_Lightmap;\n" \
    "#ifdef VERTEX\n" \
    "in vec4 in_POSITION0;\n" \
    "in vec2 in_TEXCOORD1;\n" \
    "out vec2 vs_LIGHTMAP0;\n" \
    "void main()\n" \
    "{\n" \
    "    vec4 world = hlslcc_mtx4x4tovan_ObjectToWorld[0] * in_POSITION0.x + hlslcc_mtx4x4tovan_ObjectToWorld[1] * in_POSITION0.y +\n" \
    "                 hlslcc_mtx4x4tovan_ObjectToWorld[2] * in_POSITION0.z + hlslcc_mtx4x4tovan_ObjectToWorld[3];\n" \
    "    vs_LIGHTMAP0 = in_TEXCOORD1 * tovan_LightmapST.xy + tovan_LightmapST.zw;\n" \
    "    gl_Position = hlslcc_mtx4x4tovan_MatrixVP[0] * world.x + hlslcc_mtx4x4tovan_MatrixVP[1] * world.y +\n" \
    "                  hlslcc_mtx4x4tovan_MatrixVP[2] * world.z + hlslcc_mtx4x4tovan_MatrixVP[3] * world.w;\n" \
    "}\n" \
    "#endif\n"

// Adjacent string literals are joined into one, so the shared vertex stage and this fragment stage
// form a single program text; VERTEX and FRAGMENT select the half to compile.
const char kLightmappedSource[] =
    LIGHTMAPPED_QUAD_VERTEX_STAGE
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

// Writes the program text to a temporary folder, packs the description against that folder and
// reads the packed shader back. programName must be the file named under "program" in the
// description, or the packer does not find it. Returns null if the file cannot be opened or
// packing fails.
Shader* PackShader(const char* description, const char* programName, const char* source)
{
    TemporaryFolder folder;
    FILE* file = fopen(folder.Join(programName).c_str(), "wb");
    if (file == nullptr)
        return nullptr;
    fputs(source, file);
    // Closed before packing, because the text may still sit in the stream's buffer until then.
    fclose(file);
    shaderpack::PackedShader packed;
    if (!shaderpack::PackShaderDescription(description, folder.Path(), packed))
        return nullptr;
    return glpixeltest::ReadBackPackedShader(packed);
}

Shader* LoadLightmappedShader()
{
    return PackShader(kLightmappedDescription, "Lightmapped.glsl", kLightmappedSource);
}

TextureID UploadPointFilteredLightmap(GfxDevice& device)
{
    const TextureID id = glpixeltest::UploadRGBA8Texture(device, kTexels, 2, 2);
    // Starts from all zeros, so the fields not named below have a defined value.
    GfxTextureParams params = {};
    params.dimension = 2;
    // Point filtering keeps the texels apart: a sample inside a quadrant returns one stored colour
    // and no blend with its neighbours.
    params.filterMode = 0;
    params.wrapU = params.wrapV = params.wrapW = 1;
    device.SetTextureParams(id, params);
    return id;
}

// The whole surface (with the identity view), its second uv set from (0, 0) to (1, 1).
Mesh* NewScreenQuad()
{
    Mesh* mesh = NewObject<Mesh>();
    // The view is the identity, so these corners are already the corners of the screen.
    const Vector3f positions[4] = {Vector3f(-1, -1, 0), Vector3f(1, -1, 0), Vector3f(1, 1, 0), Vector3f(-1, 1, 0)};
    const Vector2f uvs[4] = {Vector2f(0, 0), Vector2f(1, 0), Vector2f(1, 1), Vector2f(0, 1)};
    mesh->SetVertices(positions, 4);
    // Channel 1 is the second uv set, which the vertex stage reads as in_TEXCOORD1 and turns into
    // the lightmap uv.
    mesh->SetUVs(1, uvs, 4);
    const uint16_t triangles[6] = {0, 1, 2, 0, 2, 3};
    (void)mesh->SetIndices16(triangles, 6, 0, kMeshTopologyTriangles);
    return mesh;
}

// Draw callback of the quad's node. It expects customData to point at a Mesh, which DrawQuad
// stores there.
void DrawQuadNode(const RenderNodeQueue& queue, uint32_t nodeIndex, const RenderNodeDrawArgs& args)
{
    const RenderNode& node = queue.GetNode(nodeIndex);
    // DrawMeshRaw takes no matrix, so the node's world matrix has to be on the device before the
    // draw.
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
    // Index 0 selects the first entry of the lightmap snapshot passed in; with a valid index the
    // job is expected to switch "LIGHTMAP_ON" on.
    node.rendererData.lightmapIndex = 0;
    node.rendererData.lightmapScaleOffset = scaleOffset;
    // Lives on the stack while the node points at it, so it must outlast the render jobs. The
    // material data acquired here is given back by the Release near the end.
    RenderNodeMaterial slot = {material->AcquireSharedMaterialData(), -1};
    node.materialCount = 1;
    node.materials = &slot;
    node.customData = quad;
    node.drawCallback = DrawQuadNode;
    // The node goes straight into the queue's array, so the count of renderer nodes has to be set
    // by hand to match.
    shared->nodeQueue.GetNodeArray().push_back(node);
    shared->nodeQueue.SetRendererNodeCount(1);

    ForwardRenderLoop* loop = CreateForwardRenderLoop(nullptr, *shared);
    dynamic_array<ForwardRenderObject> objects(kMemTempAlloc);
    ForwardRenderObject object;
    // Clears the fields that are not set below. The cast to void pointer marks the raw fill of a
    // class object as intended.
    std::memset(static_cast<void*>(&object), 0, sizeof(object));
    object.shader = shader;
    object.renderQueue = 2000;
    objects.push_back(object);
    ForwardPrepareJob* job = TOVAN_NEW(ForwardPrepareJob, kMemTempJobAlloc)(*loop, objects);
    // The light data has to be in the job before it runs; the blocks it belongs with are handed
    // over through GetForwardLightBlocks below.
    FillForwardLightData(*job, ForwardLightRequest{0, 0, true, false, 0, 1.0f});
    const SubShader& subShader = shader->GetParsedForm()->GetSubShader(0);
    // The draw record is written by hand in place of the loop's own preparation. Its last word
    // packs two things: the first-pass flag, and the pass type shifted up by
    // kForwardLightModeShift. The type is "Always", as in the pass's LightMode tag.
    job->GetDrawRecords().push_back(ForwardDrawRecord{subShader.GetPass(0), 0, uint32_t(kForwardFirstPass) | (uint32_t(kPassTypeAlways) << kForwardLightModeShift)});

    glpixeltest::SetIdentityView(device);
    const float clearColour[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    // None of the four texels is black, so in the quadrant test a quad that was not drawn cannot
    // be taken for a lightmap.
    device.Clear(kClearColor | kClearDepth, clearColour, 1.0f, 0);
    ForwardRenderSetup setup;
    setup.job = job;
    setup.blocks = &GetForwardLightBlocks();
    setup.queue = &shared->nodeQueue;
    setup.lightmaps = &lightmaps;
    RunForwardRenderJobs(setup, 1, GetDefaultPassContext());
    bool read = true;
    // One quarter and three quarters of the surface are the centres of the quadrants, at uv 0.25
    // and 0.75, and so the centres of the two texels in each direction. The order is that of
    // kTexels, bottom row first.
    const int points[4][2] = {{kSize / 4, kSize / 4}, {3 * kSize / 4, kSize / 4}, {kSize / 4, 3 * kSize / 4}, {3 * kSize / 4, 3 * kSize / 4}};
    // The capture stands on the left of the &&, so all four points are read even after one has
    // failed.
    for (int q = 0; q < 4; ++q)
        read = device.CaptureScreenshot(points[q][0], points[q][1], 1, 1, quadrants[q]) && read;

    // Everything is let go after the jobs have run. The job is released before the loop it was
    // created with.
    ReleaseForwardLightBlocks();
    ForwardPrepareJob::Release(job);
    ForwardRenderLoop::Release(loop);
    slot.sharedMaterialData->Release();
    // Emptied before the shared results are released, since the node still points at the material
    // slot on this function's stack.
    shared->nodeQueue.GetNodeArray().clear();
    CullResultsSharedData::Release(shared);
    return read;
}

// Exit codes tell what failed: 20 the shader, 21 and 22 the two draws, 30 to 33 a quadrant of the
// first draw and 40 to 43 a quadrant of the second.
int QuadrantsShowTheirTexels(GfxDeviceGLES& device)
{
    Shader* shader = LoadLightmappedShader();
    GLES_CHILD_CHECK(shader != nullptr && shader->IsSupported(), 20);
    SharedLightmapData* lightmaps = TOVAN_NEW(SharedLightmapData, kMemDefault)(kMemDefault);
    // One entry with a colour texture alone; the directional and shadowmask ids are 0.
    const LightmapTextureIDs ids = {uint32_t(UploadPointFilteredLightmap(device)), 0, 0};
    lightmaps->SetLightmapTextureIDs(&ids, 1);

    uint8_t quadrants[4][4];
    GLES_CHILD_CHECK(DrawQuad(device, shader, *lightmaps, Vector4f(1, 1, 0, 0), quadrants), 21);
    // Quadrant q shows texel q, whose bytes start at 4 * q. Quadrant 2, top left, is compared with
    // bytes 8 to 10, which are (0, 0, 255).
    for (int q = 0; q < 4; ++q)
        GLES_CHILD_CHECK(cameragltest::PixelNear(quadrants[q], kTexels[4 * q], kTexels[4 * q + 1], kTexels[4 * q + 2]), 30 + q);
    // Scale one half, offset one half: every pixel samples the top-right texel.
    GLES_CHILD_CHECK(DrawQuad(device, shader, *lightmaps, Vector4f(0.5f, 0.5f, 0.5f, 0.5f), quadrants), 22);
    // The uv runs from 0.5 to 1 over the whole screen, which stays inside the white texel.
    for (int q = 0; q < 4; ++q)
        GLES_CHILD_CHECK(cameragltest::PixelNear(quadrants[q], 255, 255, 255), 40 + q);
    lightmaps->Release();
    return 0;
}

int MissingTextureReadsBlack(GfxDeviceGLES& device)
{
    Shader* shader = LoadLightmappedShader();
    GLES_CHILD_CHECK(shader != nullptr && shader->IsSupported(), 20);
    // The built-in textures come first: the black one must have its id before the lightmap
    // settings look for a replacement.
    CreateBuiltinTextures();
    InstallLightmapServices();
    // The lightmap names an object that is not there; the parameter held a coloured lightmap.
    LightmapSettings* settings = NewObject<LightmapSettings>();
    // An instance id for which this test creates no object, so the reference cannot be resolved.
    const LightmapData missing = {424242, 0, 0};
    settings->SetLightmaps(&missing, 1);
    // Acquires a reference to the snapshot, which is given back after the draw.
    SharedLightmapData& lightmaps = settings->AcquireRenderData();
    // The replacement already shows in the snapshot, before anything is drawn. The test for 0
    // keeps two missing ids from passing as equal.
    GLES_CHILD_CHECK(GetBuiltinBlackTextureID() != 0 && lightmaps.GetLightmapTextureIDs()[0].color == uint32_t(GetBuiltinBlackTextureID()), 21);
    // Leaves a coloured lightmap in the slot, so that black on the screen means the draw really
    // bound the black texture over it.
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

// The quad's pass decodes its lightmap texel c with the vector d = "tovan_Lightmap_HDR" the frame
// sets: d.x * (d.w * (c.a - 1) + 1)^d.y * c.rgb, the alpha factor only where d.w is 1.
const char kDecodedDescription[] = R"({
    "name": "Test/DecodedLightmap",
    "properties": [],
    "subShaders": [{"passes": [{"name": "LIT", "tags": {"LightMode": "Always"}, "program": "Decoded.glsl",
        "state": {"zTest": 4, "zWrite": 1, "cull": 0}, "variants": [[], ["LIGHTMAP_ON"]]}]}]
})";

// Where the vector's w is 0, the base of the power is 1 and the result is 1 for any y, so alpha
// drops out and the factor is simply x. Where w is 1, the base is alpha itself.
const char kDecodedSource[] =
    LIGHTMAPPED_QUAD_VERTEX_STAGE
    "#ifdef FRAGMENT\n"
    "in vec2 vs_LIGHTMAP0;\n"
    "out vec4 SV_Target0;\n"
    "void main()\n"
    "{\n"
    "#ifdef LIGHTMAP_ON\n"
    "    vec4 c = texture(tovan_Lightmap, vs_LIGHTMAP0);\n"
    "    float factor = tovan_Lightmap_HDR.x * pow(tovan_Lightmap_HDR.w * (c.a - 1.0) + 1.0, tovan_Lightmap_HDR.y);\n"
    "    SV_Target0 = vec4(factor * c.rgb, 1.0);\n"
    "#else\n"
    "    SV_Target0 = vec4(1.0, 0.0, 1.0, 1.0);\n"
    "#endif\n"
    "}\n"
    "#endif\n";

// Encoded texels in row order from the bottom, alpha the range factor: one saturates in each mode.
const uint8_t kEncodedTexels[16] = {40, 80, 120, 64, 100, 20, 60, 128, 30, 60, 90, 255, 128, 64, 32, 192};

Texture2D* NewEncodedLightmap(int32_t usageMode)
{
    Texture2D* texture = NewObject<Texture2D>();
    // Two by two RGBA32 texels take 16 bytes, exactly the size of the array copied in below. Null
    // is returned if the texture cannot be set up.
    if (!texture->InitTexture(2, 2, TextureFormat::RGBA32, 0, 1, -1))
        return nullptr;
    std::memcpy(texture->GetWritableTextureData()->GetImagePixels(0), kEncodedTexels, sizeof(kEncodedTexels));
    texture->SetFilterMode(0);
    texture->SetWrapMode(1);
    texture->SetUsageMode(usageMode);
    // Uploads the pixels, so it has to follow the copy into the image data.
    texture->Apply(false, false);
    // An id of 0 means that nothing reached the device; the caller then gets null.
    return texture->GetTextureID() != 0 ? texture : nullptr;
}

// A 2 x 2 quad at the origin facing the road's cameras (along -z), its second uv set 0 to 1.
GameObject* NewLightmappedQuad(Shader& shader, Mesh*& mesh, Material*& material)
{
    // Mesh and material go back through the reference parameters, because the caller destroys them
    // separately from the game object. If the indices are refused, the material is left as the
    // caller set it.
    mesh = NewObject<Mesh>();
    const Vector3f positions[4] = {Vector3f(-1, -1, 0), Vector3f(1, -1, 0), Vector3f(1, 1, 0), Vector3f(-1, 1, 0)};
    const Vector2f uvs[4] = {Vector2f(0, 0), Vector2f(1, 0), Vector2f(1, 1), Vector2f(0, 1)};
    mesh->SetVertices(positions, 4);
    mesh->SetUVs(1, uvs, 4);
    const uint16_t triangles[6] = {0, 1, 2, 0, 2, 3};
    if (!mesh->SetIndices16(triangles, 6, 0, kMeshTopologyTriangles))
        return nullptr;
    material = Material::CreateMaterial(&shader, 0);
    MeshRenderer* renderer = roadpixels::NewMeshRendererObject("Lightmapped quad", *mesh, *material);
    GameObject* go = &renderer->GetGameObject();
    // Index and scale-offset are set for the baked slot, which is separate from the realtime one.
    // (1, 1, 0, 0) uses the second uv set unchanged.
    renderer->SetLightmapIndex(0, kBakedLightmap);
    renderer->SetLightmapScaleOffset(Vector4f(1, 1, 0, 0), kBakedLightmap);
    // Activated last, when mesh, material and lightmap are all in place.
    go->Activate();
    return go;
}

int DecodedTexelsThroughTheCamera(GfxDeviceGLES& device)
{
    Shader* shader = PackShader(kDecodedDescription, "Decoded.glsl", kDecodedSource);
    GLES_CHILD_CHECK(shader != nullptr && shader->IsSupported(), 20);
    CreateBuiltinTextures();
    InstallLightmapServices();
    LightmapSettings* settings = NewObject<LightmapSettings>();
    // Puts the settings where the frame finds the current lightmaps; later SetLightmaps calls on
    // this object then reach the renderer.
    SetManagerInContext(kLightmapSettingsSlot, settings);
    Mesh* mesh = nullptr;
    Material* material = nullptr;
    GameObject* quad = NewLightmappedQuad(*shader, mesh, material);
    GLES_CHILD_CHECK(quad != nullptr, 21);
    // The camera 2 in front of the quad: its 2 x 2 spans 1 / tan(30 degrees) of the half screen,
    // so a quadrant's centre lies 0.5 tan(60 degrees) / 2 of the half screen from the middle.
    const float position[3] = {0.0f, 0.0f, -2.0f};
    Camera* camera = roadpixels::NewCamera(position);
    const int half = roadpixels::kSize / 2;
    // 0.5 / (2 * 0.5774) = 0.433 of the half screen. With a half size of 32 that would be 13.9,
    // rounded to 14 pixels from the middle.
    const int offset = int(std::lround(0.5f / (2.0f * std::tan(30.0f * 3.1415927f / 180.0f)) * float(half)));
    // Bottom left, bottom right, top left, top right: the order in which the texels are stored.
    const int points[4][2] = {{half - offset, half - offset}, {half + offset, half - offset}, {half - offset, half + offset}, {half + offset, half + offset}};

    const int32_t usageModes[] = {0, 7, 5};
    // Each mode gets its own texture with the same bytes, so the modes differ in nothing but the
    // decode vector.
    for (const int32_t mode : usageModes)
    {
        Texture2D* lightmap = NewEncodedLightmap(mode);
        GLES_CHILD_CHECK(lightmap != nullptr, 22);
        const LightmapData entry = {lightmap->GetInstanceID(), 0, 0};
        settings->SetLightmaps(&entry, 1);
        roadpixels::RenderFrame();
        Vector4f decode;
        // The expectation uses the engine's own vector for the mode, so the test checks that this
        // vector reaches the shader and carries no decode constants of its own.
        GetTextureHDRDecodeValues(decode, mode, false);
        for (int q = 0; q < 4; ++q)
        {
            const uint8_t* texel = &kEncodedTexels[4 * q];
            const float alpha = float(texel[3]) / 255.0f;
            // The same formula as in the fragment stage, worked out on the CPU from the stored
            // bytes.
            const float factor = decode.x * std::pow(decode.w * (alpha - 1.0f) + 1.0f, decode.y);
            int want[3];
            // Capped at 1 as the render target caps it. With a factor of 2, the texel (128, 64,
            // 32) would give (255, 128, 64): red would be 256 and saturates.
            for (int c = 0; c < 3; ++c)
                want[c] = int(std::lround(std::min(1.0f, factor * float(texel[c]) / 255.0f) * 255.0f));
            uint8_t pixel[4] = {};
            GLES_CHILD_CHECK(device.CaptureScreenshot(points[q][0], points[q][1], 1, 1, pixel), 23);
            if (!cameragltest::PixelNear(pixel, want[0], want[1], want[2]))
            {
                // The exit code names only the quadrant, so usage mode and decode vector are
                // printed for the child's output.
                fprintf(stderr, "usage mode %d, quadrant %d, decode (%g, %g, %g, %g)\n", mode, q, decode.x, decode.y, decode.z, decode.w);
                return 30 + q;
            }
        }
        // The table is emptied before the texture goes, so the settings do not keep an entry for a
        // destroyed object into the next mode.
        settings->SetLightmaps(nullptr, 0);
        DestroySingleObject(lightmap);
    }
    // Users go before what they use: camera and quad first, then the quad's material and mesh. The
    // manager slot is cleared before the settings object in it is destroyed.
    DestroyGameObjectHierarchy(camera->GetGameObject());
    DestroyGameObjectHierarchy(*quad);
    DestroySingleObject(material);
    DestroySingleObject(mesh);
    SetManagerInContext(kLightmapSettingsSlot, nullptr);
    DestroySingleObject(settings);
    RemoveLightmapServices();
    return 0;
}

// Runs a scenario in a child process with the shader runtime, the object model and the
// packed-shader drawing installed, in that order, before the device starts. The scenario returns 0
// on success; any other value becomes the exit code and fails the test together with the child's
// output.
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

TEST(LightmapPixels, ThroughTheCameraEachTexelShowsDecodedByItsUsageModesVector)
{
    // Started through the camera road's own runner and not through ExpectPassesInChild, since the
    // scenario goes on to use the road's camera and its RenderFrame.
    ChildResult result = RunInChild([]() { return roadpixels::RunOnEgl(lightmappixels::DecodedTexelsThroughTheCamera); });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}
