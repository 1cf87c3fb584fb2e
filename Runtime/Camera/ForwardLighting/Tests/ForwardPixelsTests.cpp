// Forward drawing on the GL device over Mesa's software renderer. A lit cube: the base pass lights
// each visible face by the white sun, the add pass adds a red point light through the attenuation
// texture, and the corners keep the clear colour. Two hundred lit cubes drawn through the threaded
// device client give the same frame whether the forward jobs record in parallel or in turn. A projector: an additive red projection over a
// grey plane reddens only the pixels inside its box, and a plane on an ignored layer stays grey.
// Each case runs in a child (the device, the capabilities and the context module are
// process-wide).
#include <gtest/gtest.h>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/ForwardLighting/ForwardLightData.h"
#include "Runtime/Camera/ForwardLighting/ForwardRenderJobs.h"
#include "Runtime/Camera/ForwardLighting/Projector.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RenderNodeFill.h"
#include "Runtime/Camera/ForwardLighting/LightShaderData.h"
#include "Runtime/Testing/Camera/ForwardLightingTestSupport.h"
#include "Runtime/Camera/MeshRendering/ImmediateDraws.h"
#include "Runtime/Camera/RenderLoops/ForwardPrepareJob.h"
#include "Runtime/Camera/RenderLoops/ForwardRenderLoop.h"
#include "Runtime/Camera/RenderNodeDrawArgs.h"
#include "Runtime/Testing/Camera/CameraGLTestSupport.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceHooks.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/GfxDevice/Interface/ParameterValueBuffer.h"
#include "Runtime/GfxDevice/Interface/TextureUploadTypes.h"
#include "Runtime/GfxDevice/opengles/BufferManagerGLES.h"
#include "Runtime/GfxDevice/opengles/ConstantBuffersGLES.h"
#include "Runtime/GfxDevice/opengles/GpuProgramGLES.h"
#include "Runtime/Testing/GLES/GfxDeviceGLESTestSupport.h"
#include "Runtime/Testing/GLES/PackedShaderTestSupport.h"
#include "Runtime/Camera/Component/Camera.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Objects/SerializeToMemory.h"
#include "Runtime/Testing/Objects/ObjectTestClasses.h"
#include "Runtime/Scene/Lightmaps/SharedLightmapData.h"
#include "Runtime/Shaders/GraphicsHooks.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/ShaderRuntime/Material.h"
#include "Runtime/ShaderRuntime/ParsedShader.h"
#include "Runtime/ShaderRuntime/Shader.h"
#include "Runtime/ShaderRuntime/ShaderPassContext.h"
#include "Runtime/ShaderRuntime/SharedMaterialData.h"
#include "Runtime/Testing/Shaders/ShaderTestSupport.h"
#include "Runtime/Testing/ChildProcess.h"
#include "Runtime/Testing/TemporaryFolder.h"
#include "tools/shaderpack/ShaderPack.h"

namespace forwardpixels
{
// Side in pixels of the square surface that every case draws to. The viewports, the projection of
// sample points and the frame buffers of kSize * kSize * 4 bytes all follow it, and so does the
// size of the stored frame, which a new surface size would no longer match.
const int kSize = EglContext::kSurfaceSize;

// The order of the passes matters: the draw records fetch the base pass as GetPass(0) and the add
// pass as GetPass(1). The add pass blends onto what the base pass left and writes no depth, so it
// gives the right colour only after the base pass of the same cube.
const char kLitDescription[] = R"({
    "name": "Test/ForwardLit",
    "properties": [{"name": "_Color", "description": "Albedo", "type": "color", "value": [1, 1, 1, 1]}],
    "subShaders": [{"passes": [
        {"name": "BASE", "tags": {"LightMode": "ForwardBase"}, "program": "Base.glsl", "state": {"zTest": 4, "zWrite": 1, "cull": 2},
         "variants": [["DIRECTIONAL"]]},
        {"name": "ADD", "tags": {"LightMode": "ForwardAdd"}, "program": "Add.glsl", "state": {"zTest": 4, "zWrite": 0, "cull": 2, "blend": [1, 1]},
         "variants": [["POINT"]]}]}]
})";

// A macro, so that the string pastes in front of both fragment sources at compile time. Both
// passes then compute the position with the same expression, and the add pass lands on the depths
// the base pass wrote. The normal goes through without the world matrix, which holds only while
// cubes are moved and scaled evenly, never rotated.
#define LIT_VERTEX_STAGE                                                                                                          \
    "uniform vec4 hlslcc_mtx4x4tovan_ObjectToWorld[4];\n"                                                                         \
    "uniform vec4 hlslcc_mtx4x4tovan_MatrixVP[4];\n"                                                                              \
    "#ifdef VERTEX\n"                                                                                                             \
    "in vec4 in_POSITION0;\n"                                                                                                     \
    "in vec3 in_NORMAL0;\n"                                                                                                       \
    "out vec3 vs_NORMAL0;\n"                                                                                                      \
    "out vec3 vs_WORLD0;\n"                                                                                                       \
    "void main()\n"                                                                                                               \
    "{\n"                                                                                                                         \
    "    vec4 world = hlslcc_mtx4x4tovan_ObjectToWorld[0] * in_POSITION0.x + hlslcc_mtx4x4tovan_ObjectToWorld[1] * in_POSITION0.y +\n" \
    "                 hlslcc_mtx4x4tovan_ObjectToWorld[2] * in_POSITION0.z + hlslcc_mtx4x4tovan_ObjectToWorld[3];\n"                 \
    "    vs_WORLD0 = world.xyz;\n"                                                                                                \
    "    vs_NORMAL0 = in_NORMAL0;\n"                                                                                              \
    "    gl_Position = hlslcc_mtx4x4tovan_MatrixVP[0] * world.x + hlslcc_mtx4x4tovan_MatrixVP[1] * world.y +\n"                    \
    "                  hlslcc_mtx4x4tovan_MatrixVP[2] * world.z + hlslcc_mtx4x4tovan_MatrixVP[3] * world.w;\n"                     \
    "}\n"                                                                                                                         \
    "#endif\n"

// Here the light position is used as a unit direction towards the sun. For the +z face under a sun
// from (1, 2, 3) / √14 the dot product is 3 / √14 = 0.802, so an albedo of 0.8 gives a red of 255
// * 0.8 * 0.802 = 163.6.
const char kBaseSource[] = LIT_VERTEX_STAGE
    "uniform vec4 _Color;\n"
    "uniform vec4 _LightColor0;\n"
    "uniform vec4 _WorldSpaceLightPos0;\n"
    "#ifdef FRAGMENT\n"
    "in vec3 vs_NORMAL0;\n"
    "in vec3 vs_WORLD0;\n"
    "out vec4 SV_Target0;\n"
    "void main() { SV_Target0 = vec4(_Color.rgb * _LightColor0.rgb * max(0.0, dot(normalize(vs_NORMAL0), _WorldSpaceLightPos0.xyz)), 1.0); }\n"
    "#endif\n";

// Here the light position is a point in the world. The matrix to light space divides by the range,
// so the squared length is d² / r², the coordinate of the attenuation texture. The step factor is
// 1 up to a squared length of 1 and 0 past it, so nothing beyond the range is lit, whatever the
// sampler returns there.
const char kAddSource[] = LIT_VERTEX_STAGE
    "uniform vec4 _Color;\n"
    "uniform vec4 _LightColor0;\n"
    "uniform vec4 _WorldSpaceLightPos0;\n"
    "uniform vec4 hlslcc_mtx4x4tovan_WorldToLight[4];\n"
    "uniform sampler2D _LightTexture0;\n"
    "#ifdef FRAGMENT\n"
    "in vec3 vs_NORMAL0;\n"
    "in vec3 vs_WORLD0;\n"
    "out vec4 SV_Target0;\n"
    "void main()\n"
    "{\n"
    "    vec3 toLight = normalize(_WorldSpaceLightPos0.xyz - vs_WORLD0);\n"
    "    vec3 lightSpace = (hlslcc_mtx4x4tovan_WorldToLight[0] * vs_WORLD0.x + hlslcc_mtx4x4tovan_WorldToLight[1] * vs_WORLD0.y +\n"
    "                       hlslcc_mtx4x4tovan_WorldToLight[2] * vs_WORLD0.z + hlslcc_mtx4x4tovan_WorldToLight[3]).xyz;\n"
    "    float attenuation = texture(_LightTexture0, vec2(dot(lightSpace, lightSpace), 0.5)).r * step(dot(lightSpace, lightSpace), 1.0);\n"
    "    SV_Target0 = vec4(_Color.rgb * _LightColor0.rgb * max(0.0, dot(normalize(vs_NORMAL0), toLight)) * attenuation, 1.0);\n"
    "}\n"
    "#endif\n";

// Writes the text up to its terminating zero and tells whether all of it reached the file. Binary
// mode keeps the line ends as they are.
bool WriteText(const std::string& path, const char* text)
{
    FILE* file = fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    const bool written = fwrite(text, 1, strlen(text), file) == strlen(text);
    // The file is closed before `written` is looked at, so a short write doesn't leak the handle.
    // A failing fclose counts as a failed write, because buffered bytes may reach the disk only
    // there.
    return fclose(file) == 0 && written;
}

// One program file for LoadShader to write. The name has to equal the "program" entry of a pass in
// the description; both pointers are borrowed and refer to constants that outlive the call.
struct ProgramSource
{
    const char* name;
    const char* text;
};

// Packed, stored and read back with the device current, as a player reads a shader.
Shader* LoadShader(const char* description, std::initializer_list<ProgramSource> programs)
{
    // Holds the program files while the description is packed. It's declared first so that it
    // lives until the function returns, after the packing has read them.
    TemporaryFolder folder;
    for (const ProgramSource& program : programs)
        if (!WriteText(folder.Join(program.name), program.text))
            return nullptr;
    shaderpack::PackedShader packed;
    // The description names its programs by file name only, so the folder path goes along with it.
    // A null result covers both a failed write and a failed packing; the callers turn it into exit
    // code 20.
    if (!shaderpack::PackShaderDescription(description, folder.Path(), packed))
        return nullptr;
    return glpixeltest::ReadBackPackedShader(packed);
}

// The attenuation curve over x = d² / r² in 1024 texels of red, the last one 0.
TextureID UploadAttenuation(GfxDevice& device)
{
    // The texture bindings further down repeat this width as 1 / 1024 and 1024, so the two must
    // change together.
    const int kWidth = 1024;
    static uint8_t texels[kWidth * 4];
    for (int i = 0; i < kWidth; ++i)
    {
        // A texel stands for the squared distance over the squared range. A point 3 units from a
        // lamp of range 10 has x = 0.09 and falls into texel 92 (0.09 * 1024 = 92.16). Forcing the
        // last texel to 0 makes the light end in black at the range.
        const float value = i == kWidth - 1 ? 0.0f : EvaluateLightAttenuation(float(i) / float(kWidth));
        // Adding 0.5 before the cast rounds to the nearest byte instead of down: 0.5 becomes 128,
        // not 127. All four channels hold the same value, while the add shader reads just the red
        // one.
        texels[4 * i] = texels[4 * i + 1] = texels[4 * i + 2] = texels[4 * i + 3] = uint8_t(value * 255.0f + 0.5f);
    }
    return glpixeltest::UploadRGBA8Texture(device, texels, kWidth, 1);
}

// A unit cube around the origin: four vertices and two triangles per face.
Mesh* NewUnitCube()
{
    // Each face has its own four vertices, so its normal is constant and the sun gives the whole
    // face one colour. That's why sampling a single pixel at a face centre is enough.
    std::vector<Vector3f> positions, normals;
    std::vector<uint16_t> indices;
    glpixeltest::UnitCubeGeometry(positions, normals, indices);
    Mesh* mesh = NewObject<Mesh>();
    mesh->SetVertices(positions.data(), uint32_t(positions.size()));
    mesh->SetNormals(normals.data(), uint32_t(normals.size()));
    (void)mesh->SetIndices16(indices.data(), uint32_t(indices.size()), 0, kMeshTopologyTriangles);
    return mesh;
}

// A preparation job over one geometry-queue object drawn with `shader`.
ForwardPrepareJob* NewOpaqueJobOfOneObject(ForwardRenderLoop& loop, Shader* shader)
{
    dynamic_array<ForwardRenderObject> objects(kMemTempAlloc);
    ForwardRenderObject object;
    // Zeroing gives the fields not set below a defined value. The node index stays 0, so the
    // object refers to the first node of the queue; cases with more cubes build their objects
    // themselves.
    std::memset(static_cast<void*>(&object), 0, sizeof(object));
    object.shader = shader;
    object.renderQueue = 2000;
    objects.push_back(object);
    // The caller owns the job and gives it back with ForwardPrepareJob::Release, before it
    // releases the loop the job was built on.
    return TOVAN_NEW(ForwardPrepareJob, kMemTempJobAlloc)(loop, objects);
}

// Draw callback of the nodes in all the cases, the grey square included. It trusts customData to
// be a Mesh, since the cast checks nothing. Under graphics jobs it runs on several threads at
// once, so it must only read the queue and the node.
void DrawCubeNode(const RenderNodeQueue& queue, uint32_t nodeIndex, const RenderNodeDrawArgs& args)
{
    const RenderNode& node = queue.GetNode(nodeIndex);
    // The world matrix has to be on the device before the mesh is drawn: the vertex stage takes
    // its ObjectToWorld from it, and a draw without it would use the matrix of an earlier node.
    SetDeviceWorldMatrixAndType(node.rendererData.worldMatrix, 0);
    DrawMeshRaw(args.channels, *static_cast<Mesh*>(node.customData), args.subMesh, nullptr);
}

// Camera at (4, 4, 4) looking at the origin, 60 degrees, square.
Matrix4x4f ViewProjection(GfxDevice& device)
{
    const Vector3f eye(4, 4, 4);
    // The view looks down its own negative z, so its third axis points from the target back to the
    // eye, here (0.577, 0.577, 0.577).
    const Vector3f back = Normalize(eye);
    // The cross product with the world's up vanishes for an eye straight above or below the
    // origin, so the eye can't be moved there without choosing another helper axis.
    const Vector3f right = Normalize(Cross(Vector3f(0, 1, 0), back));
    // Both factors are unit vectors at right angles, so the product already has length 1.
    const Vector3f up = Cross(back, right);
    Matrix4x4f view;
    view.SetIdentity();
    const Vector3f axes[3] = {right, up, back};
    for (int r = 0; r < 3; ++r)
    {
        view.Get(r, 0) = axes[r].x;
        view.Get(r, 1) = axes[r].y;
        view.Get(r, 2) = axes[r].z;
        // Moves the eye to the origin of view space. The world origin ends up at (0, 0, -6.93),
        // since the eye is 4 * √3 away from it and lies on the back axis.
        view.Get(r, 3) = -Dot(axes[r], eye);
    }
    Matrix4x4f projection;
    projection.SetPerspective(60.0f, 1.0f, 0.3f, 100.0f);
    RectInt viewport;
    viewport.width = kSize;
    viewport.height = kSize;
    device.SetViewport(viewport);
    // The device takes projection and view apart, while the caller gets their product. Two of the
    // cases call this function just for what it sets on the device.
    device.SetProjectionMatrix(projection);
    device.SetViewMatrix(view);
    Matrix4x4f result = projection;
    // The view is multiplied on the right, so a point goes through the view first and the
    // projection second, the order in which PixelOf uses the rows.
    result *= view;
    return result;
}

// The window pixel of a world point.
void PixelOf(const Matrix4x4f& viewProjection, const Vector3f& p, int& x, int& y)
{
    // The matrix is applied row by row, then x and y are divided by w. The point must lie in front
    // of the camera, where w is positive.
    float clip[4];
    for (int r = 0; r < 4; ++r)
        clip[r] = viewProjection.Get(r, 0) * p.x + viewProjection.Get(r, 1) * p.y + viewProjection.Get(r, 2) * p.z + viewProjection.Get(r, 3);
    // Maps [-1, 1] to [0, kSize] and cuts down to the pixel that holds the point; the world origin
    // lands on kSize / 2. A point exactly on the right or top border would give kSize, one pixel
    // outside.
    x = int((clip[0] / clip[3] * 0.5f + 0.5f) * float(kSize));
    y = int((clip[1] / clip[3] * 0.5f + 0.5f) * float(kSize));
}

// Compares red, green and blue but not alpha. The expected values are on the 0 to 255 scale and
// rounded first: 163.6 with a tolerance of 2 accepts 162 to 166. The first channel that is off
// prints the whole pixel, which shows up in the message of the failed test.
bool Near(const uint8_t* pixel, const float expected[3], int tolerance)
{
    for (int c = 0; c < 3; ++c)
        if (std::abs(int(pixel[c]) - int(std::lround(expected[c]))) > tolerance)
        {
            fprintf(stderr, "pixel %d %d %d, expected %.1f %.1f %.1f\n", pixel[0], pixel[1], pixel[2], expected[0], expected[1], expected[2]);
            return false;
        }
    return true;
}

// Draws one cube and compares the centres of its three visible faces with lighting worked out on
// the CPU. Each check carries its own number, which becomes the exit code of the child: 30 to 32
// are failed read-backs of a face, 40 to 42 wrong colours, in the order of `faces`.
int DrawLitCube(GfxDeviceGLES& device, bool withPointLight)
{
    const float albedo[3] = {0.8f, 0.6f, 0.4f};
    Shader* shader = LoadShader(kLitDescription, {{"Base.glsl", kBaseSource}, {"Add.glsl", kAddSource}});
    GLES_CHILD_CHECK(shader != nullptr && shader->IsSupported(), 20);
    Material* material = Material::CreateMaterial(shader, 0);
    material->SetColor(FastPropertyName::FromName("_Color"), Vector4f(albedo[0], albedo[1], albedo[2], 1.0f));
    Mesh* cube = NewUnitCube();

    CullResultsSharedData* shared = TOVAN_NEW(CullResultsSharedData, kMemRenderer)(kMemRenderer);
    RenderNode node = fwdtest::MakeNode(Vector3f(0, 0, 0), Vector3f(0.5f, 0.5f, 0.5f));
    // With an identity matrix the normals of the mesh are world normals as they stand, as the
    // vertex stage requires.
    node.rendererData.worldMatrix.SetIdentity();
    // Takes a reference to the material data that this function gives back by hand at the end. The
    // node only points to this local, so it must be gone from the queue before the function
    // returns.
    RenderNodeMaterial slot = {material->AcquireSharedMaterialData(), -1};
    node.materialCount = 1;
    node.materials = &slot;
    node.customData = cube;
    node.drawCallback = DrawCubeNode;
    shared->nodeQueue.GetNodeArray().push_back(node);
    shared->nodeQueue.SetRendererNodeCount(1);

    // The white sun shining along -(1, 2, 3), then a red lamp of range 10 three units in front of
    // the +z face.
    fwdtest::LightList lights;
    // This is the way the light travels, the negative of the direction towards the sun that the
    // shader and the factors in `faces` use.
    const Vector3f sunDirection = -Normalize(Vector3f(1, 2, 3));
    lights.Add({.type = kLightDirectional, .direction = sunDirection});
    if (withPointLight)
    {
        const uint32_t lamp = lights.Add({.type = kLightPoint, .position = Vector3f(0, 0, 3.5f), .range = 10.0f});
        lights[lamp].light->m_Color = ColorRGBAf(1, 0, 0, 1);
        // Runs after the colour is changed, so that values derived from the light are worked out
        // for the red and not for the colour it was added with.
        lights[lamp].light->ComputeDerived();
        lights[lamp].worldPosition = Vector3f(0, 0, 3.5f);
        // The rectangle spans the full unit square, so the lamp isn't limited to a part of the
        // view.
        lights[lamp].screenRect[0] = Rectf(0, 0, 1, 1);
    }
    // The loop goes by reference because the luminance must also change in `lights.lights`, which
    // is handed to BuildLightLists below. Each copy put into the shared list gets its own
    // reference to the light, the one that shared->lights.Release() drops at the end.
    for (ActiveLight& light : lights.lights.lights)
    {
        light.light->AddRef();
        light.luminance = 1.0f;
        shared->lights.lights.push_back(light);
    }
    shared->lights.hasMainLight = true;
    // Needs the finished lights and the finished node queue, and has to come before
    // FillForwardLightData, which uses the lists for the object.
    fwdtest::BuildLightLists(*shared, lights.lights);

    ForwardRenderLoop* loop = CreateForwardRenderLoop(nullptr, *shared);
    ForwardPrepareJob* job = NewOpaqueJobOfOneObject(*loop, shader);
    // The fifth value is the budget of pixel lights. One is enough here: the sun is the main light
    // and belongs to the base pass, which leaves the place to the lamp.
    FillForwardLightData(*job, ForwardLightRequest{0, 0, false, false, 1, 1.0f});
    const SubShader& subShader = shader->GetParsedForm()->GetSubShader(0);
    // The base record comes first and carries the flag of an object's first pass. It writes opaque
    // colour and depth, so an add record ahead of it would be painted over.
    job->GetDrawRecords().push_back(ForwardDrawRecord{subShader.GetPass(0), 0, uint32_t(kForwardFirstPass) | (uint32_t(kPassTypeForwardBase) << kForwardLightModeShift)});
    // The add record is there in the case without a lamp too. With no light to add it must leave
    // no trace, because the expected colours then hold the sun alone.
    job->GetDrawRecords().push_back(ForwardDrawRecord{subShader.GetPass(1), 0, 1u | (uint32_t(kPassTypeForwardAdd) << kForwardLightModeShift)});

    const Matrix4x4f viewProjection = ViewProjection(device);
    // Pure blue, with no red or green. The corner checks look for exactly this colour, which none
    // of the lit faces can have.
    const float clearColour[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    device.Clear(kClearColor | kClearDepth, clearColour, 1.0f, 0);
    // The first vector holds 1 / width, 1 / height, width and height of the 1024 x 1 texture, the
    // second a scale of 1 and an offset of 0.
    TextureBindingInfo attenuation = {int32_t(UploadAttenuation(device)), 2, 0, Vector4f(1.0f / 1024.0f, 1.0f, 1024.0f, 1.0f), Vector4f(1, 1, 0, 0)};
    ForwardRenderSetup setup;
    setup.job = job;
    setup.blocks = &GetForwardLightBlocks();
    setup.queue = &shared->nodeQueue;
    setup.attenuation = &attenuation;
    // A job count of 1 draws on this thread, so the frame is complete in order before the pixels
    // are read.
    RunForwardRenderJobs(setup, 1, GetDefaultPassContext());

    const float invRoot14 = 1.0f / std::sqrt(14.0f);
    // The three faces turned to the eye at (4, 4, 4). k is the cosine between the face normal and
    // the direction to the sun, that is one component of (1, 2, 3) / √14: 0.267, 0.535 and 0.802.
    const struct Face
    {
        Vector3f centre;
        float k;
    } faces[] = {{Vector3f(0.5f, 0, 0), 1.0f * invRoot14}, {Vector3f(0, 0.5f, 0), 2.0f * invRoot14}, {Vector3f(0, 0, 0.5f), 3.0f * invRoot14}};
    for (int f = 0; f < 3; ++f)
    {
        int x, y;
        PixelOf(viewProjection, faces[f].centre, x, y);
        uint8_t pixel[4] = {};
        GLES_CHILD_CHECK(device.CaptureScreenshot(x, y, 1, 1, pixel), 30 + f);
        // The +y face, for example, comes to 109.0, 81.8 and 54.5. The values aren't clamped to
        // 255, so brighter lights or albedos would need that here.
        float expected[3] = {255.0f * albedo[0] * faces[f].k, 255.0f * albedo[1] * faces[f].k, 255.0f * albedo[2] * faces[f].k};
        // The lamp stands straight in front of the +z centre, so its cosine is 1, and 3 units at
        // range 10 give 3² / 10² = 0.09. The other two faces get nothing: seen from the centre of
        // +x, for instance, the lamp lies behind the face and the dot product is negative. Being
        // red, it leaves green and blue alone.
        if (withPointLight && f == 2)
            expected[0] += 255.0f * albedo[0] * EvaluateLightAttenuation(0.09f);
        // The lamp's face may be off by 3 instead of 2, since the texture and the second blended
        // pass each add a rounding to 8 bits.
        GLES_CHILD_CHECK(Near(pixel, expected, withPointLight && f == 2 ? 3 : 2), 40 + f);
    }
    const float clearExpected[3] = {0, 0, 255};
    // Two opposite corners, compared without tolerance, because nothing may have been drawn or
    // blended there.
    for (const int corner : {0, kSize - 1})
    {
        uint8_t pixel[4] = {};
        GLES_CHILD_CHECK(device.CaptureScreenshot(corner, corner, 1, 1, pixel), 50);
        GLES_CHILD_CHECK(Near(pixel, clearExpected, 0), 51);
    }

    ReleaseForwardLightBlocks();
    // The job goes before the loop it was built on.
    ForwardPrepareJob::Release(job);
    ForwardRenderLoop::Release(loop);
    shared->lights.Release();
    slot.sharedMaterialData->Release();
    // The node still points at `slot`, whose reference was given back one line earlier. Emptying
    // the array keeps the release of the shared data from touching that material a second time.
    shared->nodeQueue.GetNodeArray().clear();
    CullResultsSharedData::Release(shared);
    return 0;
}

// The pass isn't bound to forward lighting, so its draw record carries no light mode and the setup
// needs neither light blocks nor an attenuation texture.
const char kGreyDescription[] = R"({
    "name": "Test/Grey",
    "properties": [],
    "subShaders": [{"passes": [{"name": "GREY", "tags": {"LightMode": "Always"}, "program": "Grey.glsl", "state": {"zTest": 4, "zWrite": 1, "cull": 0}}]}]
})";

// A flat grey without any lighting: 0.5 * 255 = 127.5, which the checks accept as 128 within 2.
const char kGreySource[] =
    "uniform vec4 hlslcc_mtx4x4tovan_ObjectToWorld[4];\n"
    "uniform vec4 hlslcc_mtx4x4tovan_MatrixVP[4];\n"
    "#ifdef VERTEX\n"
    "in vec4 in_POSITION0;\n"
    "void main()\n"
    "{\n"
    "    vec4 world = hlslcc_mtx4x4tovan_ObjectToWorld[0] * in_POSITION0.x + hlslcc_mtx4x4tovan_ObjectToWorld[1] * in_POSITION0.y +\n"
    "                 hlslcc_mtx4x4tovan_ObjectToWorld[2] * in_POSITION0.z + hlslcc_mtx4x4tovan_ObjectToWorld[3];\n"
    "    gl_Position = hlslcc_mtx4x4tovan_MatrixVP[0] * world.x + hlslcc_mtx4x4tovan_MatrixVP[1] * world.y +\n"
    "                  hlslcc_mtx4x4tovan_MatrixVP[2] * world.z + hlslcc_mtx4x4tovan_MatrixVP[3] * world.w;\n"
    "}\n"
    "#endif\n"
    "#ifdef FRAGMENT\n"
    "out vec4 SV_Target0;\n"
    "void main() { SV_Target0 = vec4(0.5, 0.5, 0.5, 1.0); }\n"
    "#endif\n";

// The pass adds to the grey beneath it and writes no depth. Inside the box it contributes 0.25 *
// 255 = 64 to red, outside it adds 0, although the whole square is drawn again.
const char kProjectedDescription[] = R"({
    "name": "Test/Projected",
    "properties": [],
    "subShaders": [{"passes": [{"name": "PROJECTED", "tags": {"LightMode": "Always"}, "program": "Projected.glsl",
        "state": {"zTest": 4, "zWrite": 0, "cull": 0, "blend": [1, 1]}}]}]
})";

// Red where the projector's texture coordinates fall inside [0, 1].
const char kProjectedSource[] =
    "uniform vec4 hlslcc_mtx4x4tovan_ObjectToWorld[4];\n"
    "uniform vec4 hlslcc_mtx4x4tovan_MatrixVP[4];\n"
    "uniform vec4 hlslcc_mtx4x4tovan_Projector[4];\n"
    "#ifdef VERTEX\n"
    "in vec4 in_POSITION0;\n"
    "out vec4 vs_PROJECTED0;\n"
    "void main()\n"
    "{\n"
    "    vec4 world = hlslcc_mtx4x4tovan_ObjectToWorld[0] * in_POSITION0.x + hlslcc_mtx4x4tovan_ObjectToWorld[1] * in_POSITION0.y +\n"
    "                 hlslcc_mtx4x4tovan_ObjectToWorld[2] * in_POSITION0.z + hlslcc_mtx4x4tovan_ObjectToWorld[3];\n"
    "    vs_PROJECTED0 = hlslcc_mtx4x4tovan_Projector[0] * in_POSITION0.x + hlslcc_mtx4x4tovan_Projector[1] * in_POSITION0.y +\n"
    "                    hlslcc_mtx4x4tovan_Projector[2] * in_POSITION0.z + hlslcc_mtx4x4tovan_Projector[3];\n"
    "    gl_Position = hlslcc_mtx4x4tovan_MatrixVP[0] * world.x + hlslcc_mtx4x4tovan_MatrixVP[1] * world.y +\n"
    "                  hlslcc_mtx4x4tovan_MatrixVP[2] * world.z + hlslcc_mtx4x4tovan_MatrixVP[3] * world.w;\n"
    "}\n"
    "#endif\n"
    "#ifdef FRAGMENT\n"
    "in vec4 vs_PROJECTED0;\n"
    "out vec4 SV_Target0;\n"
    "void main()\n"
    "{\n"
    "    vec2 uv = vs_PROJECTED0.xy / vs_PROJECTED0.w;\n"
    "    float inside = all(greaterThanEqual(uv, vec2(0.0))) && all(lessThanEqual(uv, vec2(1.0))) ? 1.0 : 0.0;\n"
    "    SV_Target0 = vec4(0.25 * inside, 0.0, 0.0, 1.0);\n"
    "}\n"
    "#endif\n";

// A square of side 10 in the plane z = 5, facing the camera at the origin.
Mesh* NewFarSquare()
{
    Mesh* mesh = NewObject<Mesh>();
    // With a 90-degree camera the view at depth 5 reaches from -5 to 5, so the square covers the
    // whole target.
    const Vector3f positions[4] = {Vector3f(-5, -5, 5), Vector3f(5, -5, 5), Vector3f(5, 5, 5), Vector3f(-5, 5, 5)};
    mesh->SetVertices(positions, 4);
    // The two triangles share the diagonal from 0 to 2. Rasterisation gives a pixel on a shared
    // edge to just one of them, so the additive pass doesn't redden the diagonal twice.
    const uint16_t triangles[6] = {0, 1, 2, 0, 2, 3};
    (void)mesh->SetIndices16(triangles, 6, 0, kMeshTopologyTriangles);
    return mesh;
}

// A grey square under an orthographic projector of half size 1 at the origin looking along +z,
// seen by a 90-degree camera at the origin looking along +z; onIgnoredLayer puts the square on a
// layer the projector ignores.
int ProjectOntoSquare(GfxDeviceGLES& device, bool onIgnoredLayer)
{
    Shader* grey = LoadShader(kGreyDescription, {{"Grey.glsl", kGreySource}});
    Shader* projected = LoadShader(kProjectedDescription, {{"Projected.glsl", kProjectedSource}});
    GLES_CHILD_CHECK(grey != nullptr && grey->IsSupported() && projected != nullptr && projected->IsSupported(), 20);
    Material* greyMaterial = Material::CreateMaterial(grey, 0);
    Material* projectedMaterial = Material::CreateMaterial(projected, 0);
    Mesh* square = NewFarSquare();

    RenderManager::Create();
    GameObject* cameraObject = NewObject<GameObject>();
    // The transform gets no position or rotation, and neither does the projector's, so both
    // objects sit at the world origin.
    cameraObject->AppendComponent(NewObject<Transform>());
    Camera* camera = NewObject<Camera>();
    camera->Reset();
    cameraObject->AppendComponent(camera);
    // The camera is made current before the projector fills its node and stays so until the
    // clean-up takes it out again.
    GetRenderManager().SetCurrentCameraOnly(camera);
    GameObject* projectorObject = NewObject<GameObject>();
    projectorObject->AppendComponent(NewObject<Transform>());
    Projector* projector = NewObject<Projector>();
    // Reset comes before the setters, so that the defaults can't overwrite the values of this
    // test.
    projector->Reset();
    projectorObject->AppendComponent(projector);
    projector->SetOrthographic(true);
    projector->SetOrthographicSize(1.0f);
    projector->SetMaterial(projectedMaterial);
    // A mask with one bit per layer: 1 << 4 = 16 ignores layer 4, the layer the square gets when
    // onIgnoredLayer is set.
    projector->SetIgnoreLayers(1u << 4);

    CullResultsSharedData* shared = TOVAN_NEW(CullResultsSharedData, kMemRenderer)(kMemRenderer);
    RenderNode node = fwdtest::MakeNode(Vector3f(0, 0, 5), Vector3f(5, 5, 0));
    node.rendererData.worldMatrix.SetIdentity();
    RenderNodeMaterial slot = {greyMaterial->AcquireSharedMaterialData(), -1};
    node.layer = onIgnoredLayer ? 4 : 0;
    node.materialCount = 1;
    node.materials = &slot;
    node.customData = square;
    node.drawCallback = DrawCubeNode;
    RenderNodeQueue& queue = shared->nodeQueue;
    queue.GetNodeArray().push_back(node);
    queue.SetRendererNodeCount(1);
    // Reserves index 1 for the projector's node, which FillRenderNode writes in place. The count
    // of renderer nodes stays 1, so this entry isn't taken for a second renderer.
    RenderNode empty;
    std::memset(static_cast<void*>(&empty), 0, sizeof(empty));
    queue.GetNodeArray().push_back(empty);
    PageBlock pages;
    pages.Init(&queue.GetPageAllocator());
    // Gives false when the projector has nothing to draw onto. The square is already in the queue
    // by now, as its layer decides the result.
    const bool projectorNode = Projector::FillRenderNode(GetProjectorRenderQueue(projectedMaterial), 1, projector, queue, pages);
    // Covers both variants in one test: the projector must get a node when the square's layer
    // counts, and must not get one when it's ignored.
    GLES_CHILD_CHECK(projectorNode != onIgnoredLayer, 21);
    // Without a projector node the reserved entry would stay empty in the queue, with no draw
    // callback.
    if (!projectorNode)
        queue.GetNodeArray().pop_back();

    ForwardRenderLoop* loop = CreateForwardRenderLoop(nullptr, *shared);
    ForwardPrepareJob* opaque = NewOpaqueJobOfOneObject(*loop, grey);
    opaque->GetDrawRecords().push_back(ForwardDrawRecord{grey->GetParsedForm()->GetSubShader(0).GetPass(0), 0, uint32_t(kForwardFirstPass)});
    // This job holds no objects at all, so whatever it draws comes from the queue: the projector's
    // node.
    ForwardPrepareJob* transparent = TOVAN_NEW(ForwardPrepareJob, kMemTempJobAlloc)(*loop, dynamic_array<ForwardRenderObject>(kMemTempAlloc));

    // The engine's camera looks along +z: its view flips z.
    Matrix4x4f view, projection;
    // The square at z = 5 moves to -5, in front of a projection that looks down negative z.
    view.SetScale(Vector3f(1, 1, -1));
    projection.SetPerspective(90.0f, 1.0f, 0.1f, 100.0f);
    RectInt viewport;
    viewport.width = kSize;
    viewport.height = kSize;
    device.SetViewport(viewport);
    device.SetProjectionMatrix(projection);
    device.SetViewMatrix(view);
    const float black[4] = {0, 0, 0, 1};
    device.Clear(kClearColor | kClearDepth, black, 1.0f, 0);
    // The grey square has to be drawn first. The projector's pass adds to its colour and is tested
    // against its depth.
    for (ForwardPrepareJob* job : {opaque, transparent})
    {
        ForwardRenderSetup setup;
        setup.job = job;
        setup.queue = &queue;
        // The two ranges meet at 2501: the grey object with queue 2000 belongs to the first run
        // and the projector's node to the second.
        setup.firstQueue = job == opaque ? 0 : 2501;
        setup.endQueue = job == opaque ? 2501 : 5000;
        RunForwardRenderJobs(setup, 1, GetDefaultPassContext());
    }

    // The projector's box spans x and y in [-1, 1]: 0.2 of the half screen at z = 5.
    const float grey8[3] = {128, 128, 128};
    // Red rises from 128 by 64 to 192 under the projector, while green and blue keep the grey.
    const float reddened[3] = {onIgnoredLayer ? 128.0f : 192.0f, 128, 128};
    uint8_t pixel[4] = {};
    GLES_CHILD_CHECK(device.CaptureScreenshot(kSize / 2, kSize / 2, 1, 1, pixel), 30);
    GLES_CHILD_CHECK(Near(pixel, reddened, 2), 31);
    // The box reaches 0.2 * kSize / 2 pixels from the centre, so an offset of 8 is outside only
    // while a tenth of kSize stays below it. A larger surface needs a larger offset.
    GLES_CHILD_CHECK(device.CaptureScreenshot(kSize / 2 + 8, kSize / 2 - 3, 1, 1, pixel), 32);
    GLES_CHILD_CHECK(Near(pixel, grey8, 2), 33);
    // Close to the left border, still on the square but far from the box: grey here shows that the
    // projection neither repeats nor stretches across the plane.
    GLES_CHILD_CHECK(device.CaptureScreenshot(4, kSize / 2, 1, 1, pixel), 34);
    GLES_CHILD_CHECK(Near(pixel, grey8, 2), 35);

    ForwardPrepareJob::Release(opaque);
    ForwardPrepareJob::Release(transparent);
    ForwardRenderLoop::Release(loop);
    // The clean-up releases the nodes' material references, the projector node's with them.
    queue.Cleanup();
    CullResultsSharedData::Release(shared);
    // The manager drops the camera before the camera's object is destroyed, so it doesn't keep a
    // pointer to a dead one.
    GetRenderManager().SetCurrentCameraOnly(nullptr);
    DestroyGameObjectHierarchy(*projectorObject);
    DestroyGameObjectHierarchy(*cameraObject);
    RenderManager::Destroy();
    return 0;
}

// The device hook is a plain function pointer and can't carry state, so the test switches graphics
// jobs through this variable. It has to change together with the flag in the pass context.
bool s_GraphicsJobs = false;
bool GraphicsJobsForTest() { return s_GraphicsJobs; }

// Two hundred cubes of side 0.2 on a 20 x 10 grid in the plane y = 0, each lit by the white sun
// (base pass) and a red lamp above the grid (add pass), drawn on the threaded client with
// graphics jobs off and then on: three job threads record the forward jobs into secondary clients
// and the frame must equal the one drawn in turn, pixel for pixel.
int DrawLitCubesWithAndWithoutGraphicsJobs(GfxDevice& device)
{
    const int kColumns = 20;
    const int kRows = 10;
    const uint32_t kCubes = kColumns * kRows;
    // The workers must exist before their number is read, since that number is the job count
    // expected of the parallel run.
    CreateJobSystem(3);
    const int32_t workers = int32_t(GetJobWorkerCount());
    GetGfxDeviceHooks().graphicsJobsEnabled = &GraphicsJobsForTest;

    Shader* shader = LoadShader(kLitDescription, {{"Base.glsl", kBaseSource}, {"Add.glsl", kAddSource}});
    GLES_CHILD_CHECK(shader != nullptr && shader->IsSupported(), 20);
    Material* material = Material::CreateMaterial(shader, 0);
    material->SetColor(FastPropertyName::FromName("_Color"), Vector4f(0.8f, 0.6f, 0.4f, 1.0f));
    Mesh* cube = NewUnitCube();

    CullResultsSharedData* shared = TOVAN_NEW(CullResultsSharedData, kMemRenderer)(kMemRenderer);
    RenderNodeMaterial slot = {material->AcquireSharedMaterialData(), -1};
    for (uint32_t i = 0; i < kCubes; ++i)
    {
        // Columns run along x from -2.375 to 2.375 and rows along z from -1.125 to 1.125, which
        // centres the grid on the origin. Cube 42 is in column 2 and row 2, at (-1.875, 0,
        // -0.625). A step of 0.25 leaves a gap of 0.05 between cubes.
        const Vector3f centre(-2.375f + 0.25f * float(i % kColumns), 0.0f, -1.125f + 0.25f * float(i / kColumns));
        RenderNode node = fwdtest::MakeNode(centre, Vector3f(0.1f, 0.1f, 0.1f));
        node.rendererData.worldMatrix.SetIdentity();
        node.rendererData.worldMatrix.SetTranslate(centre);
        // The scale is written last, so that setting the translation can't undo it. It's the same
        // on all three axes and therefore leaves the direction of the normals alone.
        node.rendererData.worldMatrix.Get(0, 0) = node.rendererData.worldMatrix.Get(1, 1) = node.rendererData.worldMatrix.Get(2, 2) = 0.2f;
        node.materialCount = 1;
        // All two hundred nodes point to one slot, which holds a single reference to the material.
        node.materials = &slot;
        node.customData = cube;
        node.drawCallback = DrawCubeNode;
        // Every other cube is lightmapped: the jobs read the lightmap snapshot side by side.
        node.rendererData.lightmapIndex = (i % 2) == 0 ? 0 : kNoLightmap;
        shared->nodeQueue.GetNodeArray().push_back(node);
    }
    shared->nodeQueue.SetRendererNodeCount(int32_t(kCubes));

    fwdtest::LightList lights;
    lights.Add({.type = kLightDirectional, .direction = -Normalize(Vector3f(1, 2, 3))});
    const uint32_t lamp = lights.Add({.type = kLightPoint, .position = Vector3f(0, 1.0f, 0), .range = 10.0f});
    lights[lamp].light->m_Color = ColorRGBAf(1, 0, 0, 1);
    lights[lamp].light->ComputeDerived();
    lights[lamp].worldPosition = Vector3f(0, 1.0f, 0);
    lights[lamp].screenRect[0] = Rectf(0, 0, 1, 1);
    for (ActiveLight& light : lights.lights.lights)
    {
        light.light->AddRef();
        light.luminance = 1.0f;
        shared->lights.lights.push_back(light);
    }
    shared->lights.hasMainLight = true;
    fwdtest::BuildLightLists(*shared, lights.lights);

    ForwardRenderLoop* loop = CreateForwardRenderLoop(nullptr, *shared);
    dynamic_array<ForwardRenderObject> objects(kMemTempAlloc);
    for (uint32_t i = 0; i < kCubes; ++i)
    {
        ForwardRenderObject object;
        std::memset(static_cast<void*>(&object), 0, sizeof(object));
        object.shader = shader;
        object.renderQueue = 2000;
        // Object, node, light request and draw records share the index i, so the lights gathered
        // for a cube are the ones it is drawn with.
        object.nodeIndex = int32_t(i);
        objects.push_back(object);
    }
    ForwardPrepareJob* job = TOVAN_NEW(ForwardPrepareJob, kMemTempJobAlloc)(*loop, objects);
    const SubShader& subShader = shader->GetParsedForm()->GetSubShader(0);
    for (uint32_t i = 0; i < kCubes; ++i)
    {
        // As with the single cube, a budget of one pixel light leaves its place to the lamp.
        FillForwardLightData(*job, ForwardLightRequest{i, i, false, false, 1, 1.0f});
        job->GetDrawRecords().push_back(
            ForwardDrawRecord{subShader.GetPass(0), int32_t(i), uint32_t(kForwardFirstPass) | (uint32_t(kPassTypeForwardBase) << kForwardLightModeShift)});
        // Base and add records alternate from cube to cube. A nearer cube that comes later covers
        // both passes of the one behind it, because its base pass is opaque. Parallel recording
        // has to keep this order or the frame changes.
        job->GetDrawRecords().push_back(ForwardDrawRecord{subShader.GetPass(1), int32_t(i), 1u | (uint32_t(kPassTypeForwardAdd) << kForwardLightModeShift)});
    }

    ViewProjection(device);
    TextureBindingInfo attenuation = {int32_t(UploadAttenuation(device)), 2, 0, Vector4f(1.0f / 1024.0f, 1.0f, 1024.0f, 1.0f), Vector4f(1, 1, 0, 0)};
    ForwardRenderSetup setup;
    setup.job = job;
    setup.blocks = &GetForwardLightBlocks();
    setup.queue = &shared->nodeQueue;
    setup.attenuation = &attenuation;
    SharedLightmapData* lightmaps = TOVAN_NEW(SharedLightmapData, kMemDefault)(kMemDefault);
    // The attenuation texture also serves as lightmap 0, the index of the even cubes. The lit
    // shader samples no lightmap, so its content can't show; what counts is that the jobs look it
    // up.
    const LightmapTextureIDs lightmapIds = {uint32_t(attenuation.textureId), 0, 0};
    lightmaps->SetLightmapTextureIDs(&lightmapIds, 1);
    setup.lightmaps = lightmaps;
    ShaderPassContext& context = GetDefaultPassContext();
    std::vector<uint8_t> frames[2];
    // The run in turn comes first and fills frames[0], the reference for the parallel frame in
    // frames[1].
    for (const bool jobs : {false, true})
    {
        s_GraphicsJobs = jobs;
        // The context is shared by the whole process, so the flag is set back after the loop. The
        // check that follows makes sure the second run really splits the work; otherwise two runs
        // in turn would match and prove nothing.
        context.graphicsJobs = jobs;
        // Off: one job on this thread; on: one job per worker.
        GLES_CHILD_CHECK(ForwardRenderJobCount(context) == (jobs ? workers : 1), 21);
        const float clearColour[4] = {0.0f, 0.0f, 1.0f, 1.0f};
        // Each run starts from the same colour and depth. Left-over depth or added light from the
        // first run would end up in the second frame.
        device.Clear(kClearColor | kClearDepth, clearColour, 1.0f, 0);
        RunForwardRenderJobs(setup, ForwardRenderJobCount(context), context);
        std::vector<uint8_t>& frame = frames[jobs ? 1 : 0];
        frame.resize(size_t(kSize) * kSize * 4);
        GLES_CHILD_CHECK(device.CaptureScreenshot(0, 0, kSize, kSize, frame.data()), 22);
    }
    s_GraphicsJobs = false;
    context.graphicsJobs = false;
    int differing = 0;
    // Compares all four bytes of a pixel, alpha included, with no tolerance: both frames come from
    // the same commands on the same renderer.
    for (size_t p = 0; p < frames[0].size(); p += 4)
        if (memcmp(&frames[0][p], &frames[1][p], 4) != 0)
        {
            // Prints the first eight differing pixels at most, but counts them all, so a wholly
            // wrong frame doesn't flood the output.
            if (differing < 8)
                fprintf(stderr, "pixel %d %d: in turn %d %d %d, parallel %d %d %d\n", int(p / 4) % kSize, int(p / 4) / kSize, frames[0][p], frames[0][p + 1],
                        frames[0][p + 2], frames[1][p], frames[1][p + 1], frames[1][p + 2]);
            ++differing;
        }
    if (differing != 0)
        fprintf(stderr, "%d pixels differ\n", differing);
    GLES_CHILD_CHECK(differing == 0, 23);
    // The cubes cover much of the target: the frame is not just the clear colour.
    int lit = 0;
    // Blue tells the drawn pixels from the background, which has 255. A cube reaches 0.4 * 255 =
    // 102 at most, and the red lamp adds no blue.
    for (size_t p = 0; p < frames[0].size(); p += 4)
        lit += frames[0][p + 2] != 255 ? 1 : 0;
    if (lit < kSize * kSize / 8)
        fprintf(stderr, "only %d pixels drawn\n", lit);
    // Two empty frames would be equal as well, so at least an eighth of the target has to be
    // covered.
    GLES_CHILD_CHECK(lit >= kSize * kSize / 8, 24);

    lightmaps->Release();
    ReleaseForwardLightBlocks();
    ForwardPrepareJob::Release(job);
    ForwardRenderLoop::Release(loop);
    shared->lights.Release();
    slot.sharedMaterialData->Release();
    // The one reference behind `slot` has been given back already. Nodes left in the array would
    // offer it for release two hundred times over.
    shared->nodeQueue.GetNodeArray().clear();
    CullResultsSharedData::Release(shared);
    return 0;
}

// The frame of a hundred lit cubes the forward path drew while it gathered each object's lights
// inline, one object at a time: the per-object light lists must light the same frame.
const char kHundredCubesFrame[] = "Runtime/Camera/ForwardLighting/Tests/Data/HundredLitCubes.rgba";

// A hundred cubes of side 0.4 on a 10 x 10 grid in the plane y = 0 under a grey sun and eight
// coloured point lamps of range 2.4 around and above the grid, drawn in turn; the frame is compared
// with the stored one, each channel within 1. The inline gathering also took a lamp whose sphere
// only touched the sphere around a cube, one the lists leave out: its add pass lights nothing
// beyond the range, but it took a pixel light's place and moved the fade at the end of a full
// budget. A budget above the lamp count keeps every reaching lamp a pixel light in both.
int DrawHundredCubesUnderNineLights(GfxDeviceGLES& device, bool)
{
    const int kColumns = 10;
    const uint32_t kCubes = kColumns * kColumns;
    Shader* shader = LoadShader(kLitDescription, {{"Base.glsl", kBaseSource}, {"Add.glsl", kAddSource}});
    GLES_CHILD_CHECK(shader != nullptr && shader->IsSupported(), 20);
    Material* material = Material::CreateMaterial(shader, 0);
    material->SetColor(FastPropertyName::FromName("_Color"), Vector4f(0.8f, 0.6f, 0.4f, 1.0f));
    Mesh* cube = NewUnitCube();

    CullResultsSharedData* shared = TOVAN_NEW(CullResultsSharedData, kMemRenderer)(kMemRenderer);
    RenderNodeMaterial slot = {material->AcquireSharedMaterialData(), -1};
    for (uint32_t i = 0; i < kCubes; ++i)
    {
        // The grid runs from -2.25 to 2.25 on both axes. Cube 37, in column 7 and row 3, sits at
        // (1.25, 0, -0.75). Cubes of side 0.4 in steps of 0.5 leave a gap of 0.1.
        const Vector3f centre(-2.25f + 0.5f * float(i % kColumns), 0.0f, -2.25f + 0.5f * float(i / kColumns));
        RenderNode node = fwdtest::MakeNode(centre, Vector3f(0.2f, 0.2f, 0.2f));
        node.rendererData.worldMatrix.SetIdentity();
        node.rendererData.worldMatrix.SetTranslate(centre);
        node.rendererData.worldMatrix.Get(0, 0) = node.rendererData.worldMatrix.Get(1, 1) = node.rendererData.worldMatrix.Get(2, 2) = 0.4f;
        node.materialCount = 1;
        node.materials = &slot;
        node.customData = cube;
        node.drawCallback = DrawCubeNode;
        shared->nodeQueue.GetNodeArray().push_back(node);
    }
    shared->nodeQueue.SetRendererNodeCount(int32_t(kCubes));

    fwdtest::LightList lights;
    // At half strength the sun leaves room for the light of several lamps before a channel reaches
    // 255 and hides a difference.
    lights.Add({.type = kLightDirectional, .direction = -Normalize(Vector3f(1, 2, 3)), .colour = 0.5f});
    const float kLampColours[8][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 0}, {1, 0, 1}, {0, 1, 1}, {1, 0.5f, 0}, {0.5f, 0, 1}};
    for (int lamp = 0; lamp < 8; ++lamp)
    {
        // 0.785398 is π / 4, so the lamps stand 45 degrees apart on a circle of radius 2.2. They
        // also rise from 0.6 to 1.3: lamp 2 is at (0, 0.8, 2.2).
        const float angle = float(lamp) * 0.785398f;
        const Vector3f position(2.2f * std::cos(angle), 0.6f + 0.1f * float(lamp), 2.2f * std::sin(angle));
        const uint32_t index = lights.Add({.type = kLightPoint, .position = position, .range = 2.4f});
        // The reference is used only until the next Add, which may move the records.
        ActiveLight& record = lights[index];
        record.light->m_Color = ColorRGBAf(kLampColours[lamp][0], kLampColours[lamp][1], kLampColours[lamp][2], 1);
        record.light->ComputeDerived();
        record.worldPosition = position;
        record.range = 2.4f;
        // The sphere and the box repeat the lamp's position and range. With a range of 2.4 a lamp
        // reaches only part of the grid, so the choice of lamps differs between cubes, and a
        // volume smaller than the range would leave out a lamp that still lights a cube.
        record.boundingSphere = Vector4f(position.x, position.y, position.z, 2.4f);
        record.boundingBox = AABB(position, Vector3f(2.4f, 2.4f, 2.4f));
        record.screenRect[0] = Rectf(0, 0, 1, 1);
    }
    for (ActiveLight& light : lights.lights.lights)
    {
        light.light->AddRef();
        light.luminance = 1.0f;
        shared->lights.lights.push_back(light);
    }
    shared->lights.hasMainLight = true;

    ForwardRenderLoop* loop = CreateForwardRenderLoop(nullptr, *shared);
    dynamic_array<ForwardRenderObject> objects(kMemTempAlloc);
    for (uint32_t i = 0; i < kCubes; ++i)
    {
        ForwardRenderObject object;
        std::memset(static_cast<void*>(&object), 0, sizeof(object));
        object.shader = shader;
        object.renderQueue = 2000;
        object.nodeIndex = int32_t(i);
        objects.push_back(object);
    }
    ForwardPrepareJob* job = TOVAN_NEW(ForwardPrepareJob, kMemTempJobAlloc)(*loop, objects);
    const SubShader& subShader = shader->GetParsedForm()->GetSubShader(0);
    // The measured span takes in building the lists and filling the light data and records of all
    // the cubes. The time is only printed; no check depends on it.
    const auto gatherStart = std::chrono::steady_clock::now();
    fwdtest::BuildLightLists(*shared, lights.lights);
    for (uint32_t i = 0; i < kCubes; ++i)
    {
        FillForwardLightData(*job, ForwardLightRequest{i, i, false, false, 9, 1.0f});
        job->GetDrawRecords().push_back(
            ForwardDrawRecord{subShader.GetPass(0), int32_t(i), uint32_t(kForwardFirstPass) | (uint32_t(kPassTypeForwardBase) << kForwardLightModeShift)});
        // The add shader handles one light at a time, so this single record per cube has to be
        // drawn again for each lamp that reaches the cube.
        job->GetDrawRecords().push_back(ForwardDrawRecord{subShader.GetPass(1), int32_t(i), 1u | (uint32_t(kPassTypeForwardAdd) << kForwardLightModeShift)});
    }
    const double gatherMicroseconds = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - gatherStart).count();
    printf("light lists and light blocks of %u cubes under 9 lights: %.1f us\n", kCubes, gatherMicroseconds);

    ViewProjection(device);
    TextureBindingInfo attenuation = {int32_t(UploadAttenuation(device)), 2, 0, Vector4f(1.0f / 1024.0f, 1.0f, 1024.0f, 1.0f), Vector4f(1, 1, 0, 0)};
    ForwardRenderSetup setup;
    setup.job = job;
    setup.blocks = &GetForwardLightBlocks();
    setup.queue = &shared->nodeQueue;
    setup.attenuation = &attenuation;
    // Black here, not the blue of the other cases. The background is compared with the stored
    // frame too, so the colour can't change without a new file.
    const float clearColour[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    device.Clear(kClearColor | kClearDepth, clearColour, 1.0f, 0);
    RunForwardRenderJobs(setup, 1, GetDefaultPassContext());
    std::vector<uint8_t> frame(size_t(kSize) * kSize * 4);
    GLES_CHILD_CHECK(device.CaptureScreenshot(0, 0, kSize, kSize, frame.data()), 21);

    // The path of the stored frame is relative to the source tree, which the environment has to
    // name. The check comes before the string is built, as a std::string can't be made from a null
    // pointer.
    const char* source = getenv("TOVAN_SOURCE_DIR");
    GLES_CHILD_CHECK(source != nullptr, 22);
    const std::string path = std::string(source) + "/" + kHundredCubesFrame;
    std::vector<uint8_t> stored(frame.size());
    FILE* file = fopen(path.c_str(), "rb");
    GLES_CHILD_CHECK(file != nullptr, 23);
    // The file is read as bare pixels with no header, in the layout CaptureScreenshot gives. One
    // that is shorter than a whole frame ends in code 24.
    const size_t read = fread(stored.data(), 1, stored.size(), file);
    fclose(file);
    GLES_CHILD_CHECK(read == stored.size(), 24);
    int differing = 0;
    // Alpha isn't compared here, unlike in the parallel case.
    for (size_t p = 0; p < frame.size(); p += 4)
        for (size_t c = 0; c < 3; ++c)
            if (std::abs(int(frame[p + c]) - int(stored[p + c])) > 1)
            {
                if (differing < 8)
                    fprintf(stderr, "pixel %d %d: drawn %d %d %d, stored %d %d %d\n", int(p / 4) % kSize, int(p / 4) / kSize, frame[p], frame[p + 1],
                            frame[p + 2], stored[p], stored[p + 1], stored[p + 2]);
                ++differing;
                // Leaves the loop over the channels, so a pixel counts once however many of its
                // channels are off.
                break;
            }
    GLES_CHILD_CHECK(differing == 0, 25);

    ReleaseForwardLightBlocks();
    ForwardPrepareJob::Release(job);
    ForwardRenderLoop::Release(loop);
    shared->lights.Release();
    slot.sharedMaterialData->Release();
    shared->nodeQueue.GetNodeArray().clear();
    CullResultsSharedData::Release(shared);
    return 0;
}

// Exit codes: 0 passed (or no pbuffer to read back), 11 device Init failed, 20 and up the checks.
int RunOnEgl(int (*scenario)(GfxDeviceGLES&, bool), bool variant)
{
    // The shader runtime, the object model and the drawing hooks have to be in place before the
    // scenario makes its first shader or object. They stay installed for the rest of the process.
    EnsureShaderRuntime();
    testclasses::EnsureObjectModel();
    cameragltest::InstallPackedShaderDrawing(kGammaColorSpace);
    cameragltest::SoftwareGLRun options;
    options.quiet = false;
    // The lambda binds the variant, since the runner calls its scenario with the device alone.
    return cameragltest::RunOnSoftwareGL(options, [scenario, variant](GfxDeviceGLES& device) { return scenario(device, variant); });
}

// Runs the scenario in its own process and expects exit code 0. On a failure the message shows the
// code, which names the check, and the output of the child with the pixels printed there.
void ExpectPassesInChild(int (*scenario)(GfxDeviceGLES&, bool), bool variant)
{
    ChildResult result = RunInChild([scenario, variant]() { return RunOnEgl(scenario, variant); });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}
}

TEST(ForwardPixels, LitCubesRecordedByParallelJobsGiveTheFrameOfJobsInTurn)
{
    ChildResult result = RunInChild([]() {
        EnsureShaderRuntime();
        testclasses::EnsureObjectModel();
        cameragltest::InstallPackedShaderDrawing(kGammaColorSpace);
        cameragltest::SoftwareGLRun options;
        // This scenario works on the general device interface of the threaded client, not on the
        // GLES device, so it can't go through ExpectPassesInChild and repeats the set-up.
        return cameragltest::RunOnSoftwareGLClient(options, forwardpixels::DrawLitCubesWithAndWithoutGraphicsJobs);
    });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

TEST(ForwardPixels, AHundredCubesUnderNineLightsDrawTheFrameOfTheInlineGathering)
{
    // The flag has no effect here, as the scenario leaves its second parameter unused.
    forwardpixels::ExpectPassesInChild(forwardpixels::DrawHundredCubesUnderNineLights, false);
}

TEST(ForwardPixels, TheSunLightsEachVisibleFaceByItsAngle)
{
    forwardpixels::ExpectPassesInChild(forwardpixels::DrawLitCube, false);
}

TEST(ForwardPixels, APointLightAddsItsAttenuatedRed)
{
    // The same cube with the lamp switched on. The +x and +y faces are checked again too, and must
    // look as they do under the sun alone.
    forwardpixels::ExpectPassesInChild(forwardpixels::DrawLitCube, true);
}

TEST(ForwardPixels, AProjectorReddensOnlyThePixelsInsideItsBox)
{
    forwardpixels::ExpectPassesInChild(forwardpixels::ProjectOntoSquare, false);
}

TEST(ForwardPixels, ASquareOnAnIgnoredLayerStaysGrey)
{
    // Besides the colours, this variant requires that the projector gets no node at all.
    forwardpixels::ExpectPassesInChild(forwardpixels::ProjectOntoSquare, true);
}
