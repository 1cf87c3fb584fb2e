// Script requests to render a camera, made by the test game's CameraRequestRun behaviour (compiled
// with mcs) on a disabled camera, drawn on the GL device over Mesa's software renderer: Render
// sends the camera's game object "OnPreRender" and "OnPostRender" and puts back the active render
// texture and viewport; a request from the camera's own "OnPreRender" returns at once; a copy from
// nothing is refused with its error; RenderWithShader sends neither message and draws only the
// cube whose shader carries the tag, in the replacement's colour; RenderDontRestore leaves the
// camera's target bound; the callbacks before a script request run once per request. The
// scripting runtime and the device are process-wide, hence the child.
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>
#include "Runtime/Camera/CameraBindingBlocks.h"
#include "Runtime/Camera/CameraRenderingWiring.h"
#include "Runtime/Camera/Component/Camera.h"
#include "Runtime/Camera/MeshRendering/MeshRendererNodes.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/MeshFilter.h"
#include "Runtime/Graphics/MeshRenderer.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Runtime/Image/ImageReference.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/GraphicsHooks.h"
#include "Runtime/ShaderRuntime/Material.h"
#include "Runtime/ShaderRuntime/ScriptMapper.h"
#include "Runtime/ShaderRuntime/Shader.h"
#include "Runtime/Testing/Camera/CameraGLTestSupport.h"
#include "Runtime/Testing/ChildProcess.h"
#include "Runtime/Testing/GLES/GfxDeviceGLESTestSupport.h"
#include "Runtime/Testing/GLES/PackedShaderTestSupport.h"
#include "Runtime/Testing/Graphics/GraphicsTestSupport.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/Mono/MonoTestSupport.h"
#include "Runtime/Testing/Mono/ScriptTestSupport.h"
#include "Runtime/Testing/TemporaryFolder.h"
#include "tools/shaderpack/ShaderPack.h"

namespace renderrequestscripts
{
// Shared by the camera's target and by the pixel arithmetic in PixelAt, which would read the wrong
// place if the two sizes differed.
const int kSize = 64;
// The camera's background of 0.2 as a byte: 0.2 * 255 = 51.
const int kBackground = 51;

// One source serves both stages, with VERTEX and FRAGMENT selecting the part. The matrices arrive
// as four columns, so the fourth column of ObjectToWorld is added as the translation, which treats
// the position's w as 1. REPLACEMENT swaps the material colour for a fixed magenta, so the picture
// shows which shader drew.
const char kSource[] =
    "uniform vec4 hlslcc_mtx4x4tovan_ObjectToWorld[4];\n"
    "uniform vec4 hlslcc_mtx4x4tovan_MatrixVP[4];\n"
    "uniform vec4 _Color;\n"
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
    "void main()\n"
    "{\n"
    "#ifdef REPLACEMENT\n"
    "    SV_Target0 = vec4(1.0, 0.0, 1.0, 1.0);\n"
    "#else\n"
    "    SV_Target0 = vec4(_Color.rgb, 1.0);\n"
    "#endif\n"
    "}\n"
    "#endif\n";

// A one-pass shader of the given name and sub-shader tags; `replacement` draws magenta.
Shader* PackShader(const std::string& name, const std::string& tags, bool replacement)
{
    // The packer reads the program from a file, so the folder has to live until
    // PackShaderDescription has returned.
    TemporaryFolder folder;
    // The define goes in front of the source because the preprocessor must meet it before the
    // #ifdef that tests it.
    folder.WriteFile("Request.glsl", std::string(replacement ? "#define REPLACEMENT\n" : "") + kSource);
    // The tags are pasted in verbatim, so the caller passes a ready JSON pair with its quotes,
    // such as "RenderType": "Opaque". The program name must match the file written above.
    const std::string description = R"({"name": ")" + name + R"(",
        "properties": [{"name": "_Color", "description": "Colour", "type": "color", "value": [1, 1, 1, 1]}],
        "subShaders": [{"tags": {)" + tags + R"(}, "passes": [
            {"name": "BASE", "tags": {"LightMode": "Always"}, "program": "Request.glsl", "state": {"zTest": 4, "zWrite": 1, "cull": 0}}]}]})";
    shaderpack::PackedShader packed;
    // A description that does not pack gives null, which RunRequests reports as exit code 20.
    if (!shaderpack::PackShaderDescription(description, folder.Path(), packed))
        return nullptr;
    return glpixeltest::ReadBackPackedShader(packed);
}

// The object is returned without being activated, so that callers can add and set up components
// first.
GameObject* NewGameObject(const char* name)
{
    GameObject* go = NewObject<GameObject>();
    go->SetName(name);
    go->AppendComponent(NewObject<Transform>());
    return go;
}

// Makes a cube with its own mesh and material, so the two cubes can differ in both shader and
// colour. Returns false when the mesh refuses its indices.
bool AddCube(Shader& shader, const Vector4f& colour, const Vector3f& position)
{
    std::vector<Vector3f> positions, normals;
    std::vector<uint16_t> indices;
    glpixeltest::UnitCubeGeometry(positions, normals, indices);
    Mesh* mesh = NewObject<Mesh>();
    mesh->SetVertices(positions.data(), uint32_t(positions.size()));
    if (!mesh->SetIndices16(indices.data(), uint32_t(indices.size()), 0, kMeshTopologyTriangles))
        return false;
    Material* material = Material::CreateMaterial(&shader, 0);
    // Feeds the _Color uniform. The replacement shader ignores it, which is how the checks tell
    // the two kinds of render apart.
    material->SetColor(FastPropertyName::FromName("_Color"), colour);
    GameObject* go = NewGameObject("Cube");
    MeshFilter* filter = NewObject<MeshFilter>();
    MeshRenderer* renderer = NewObject<MeshRenderer>();
    go->AppendComponent(filter);
    go->AppendComponent(renderer);
    // The slot has to exist before a material can be put in slot 0.
    renderer->SetMaterialCount(1);
    renderer->SetMaterial(MaterialReference::FromInstanceID(material->GetInstanceID()), 0);
    filter->SetSharedMesh(mesh->GetInstanceID());
    go->QueryComponent<Transform>()->SetPosition(position);
    // Activated last, once mesh, material and position are in place.
    go->Activate();
    return true;
}

// Also creates the texture and returns null when that fails, so a caller has a single thing to
// check.
RenderTexture* NewTarget(int size)
{
    RenderTexture* texture = NewObject<RenderTexture>();
    texture->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    texture->SetWidth(size);
    texture->SetHeight(size);
    return texture->Create() ? texture : nullptr;
}

// The callback is a plain function without captured state, so its count lives here. It runs on
// across both script frames: 3 after the first, 4 after the second.
int s_BeforeRequest = 0;
void CountBeforeRequest(Camera&)
{
    ++s_BeforeRequest;
}

// The target's pixel that sees a world point.
bool PixelAt(GfxDeviceGLES& device, Camera& camera, RenderTexture& target, const Vector3f& p, uint8_t rgba[4])
{
    // Gives projection times view, so a world point goes to camera space first and then to clip
    // space.
    Matrix4x4f viewProjection = camera.GetProjectionMatrix();
    viewProjection *= camera.GetWorldToCameraMatrix();
    float clip[4];
    // Multiplies by the point with w taken as 1, which is why the fourth column is added as it is.
    for (int r = 0; r < 4; ++r)
        clip[r] = viewProjection.Get(r, 0) * p.x + viewProjection.Get(r, 1) * p.y + viewProjection.Get(r, 2) * p.z + viewProjection.Get(r, 3);
    // The divide by w gives -1 to 1, which is moved to 0 to 1 and scaled to pixels: -0.5 becomes
    // 0.25 and then pixel 16, and 0 becomes pixel 32. The point must be in view, since nothing
    // clamps the result.
    const int x = int(std::floor((clip[0] / clip[3] * 0.5f + 0.5f) * float(kSize)));
    const int y = int(std::floor((clip[1] / clip[3] * 0.5f + 0.5f) * float(kSize)));
    ImageReference image(1, 1, 4, TextureFormat::RGBA32, rgba);
    // Binds the target and leaves it bound, so a caller that cares about the active texture has to
    // set it again.
    return RenderTexture::SetActive(&target) && device.ReadbackImage(image, x, y, 1, 1, 0, 0);
}

// Allows one step of rounding per channel and leaves alpha out. The label tells in the output
// which cube was wrong.
bool Is(const uint8_t rgba[4], int r, int g, int b, const char* what)
{
    if (std::abs(rgba[0] - r) <= 1 && std::abs(rgba[1] - g) <= 1 && std::abs(rgba[2] - b) <= 1)
        return true;
    fprintf(stderr, "%s: %d %d %d, expected %d %d %d\n", what, rgba[0], rgba[1], rgba[2], r, g, b);
    return false;
}

bool SameViewport(const RectInt& a, const RectInt& b)
{
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

// Exit codes: 20 to 29 the set-up, 30 and up the checks.
int RunRequests(GfxDeviceGLES& device)
{
    // The first cube's shader and the replacement share the RenderType tag value, while the second
    // cube's shader has no such tag. A replacement render that matches on RenderType therefore has
    // a partner for the first cube alone.
    Shader* tagged = PackShader("Test/RequestTagged", R"("RenderType": "Opaque")", false);
    Shader* untagged = PackShader("Test/RequestUntagged", R"("Queue": "Geometry")", false);
    Shader* replacement = PackShader("Test/RequestReplacement", R"("RenderType": "Opaque")", true);
    GLES_CHILD_CHECK(tagged != nullptr && untagged != nullptr && replacement != nullptr, 20);
    ScriptMapper* mapper = NewObject<ScriptMapper>();
    SetManagerInContext(kScriptMapperSlot, mapper);
    // The replacement is the one shader entered in the mapper, where a lookup by name can find it;
    // the cubes get theirs by pointer.
    mapper->AddShader(*replacement);
    const Vector3f taggedAt(-1.5f, 0.0f, 0.0f), untaggedAt(1.5f, 0.0f, 0.0f);
    GLES_CHILD_CHECK(AddCube(*tagged, Vector4f(0, 1, 0, 1), taggedAt) && AddCube(*untagged, Vector4f(1, 0, 0, 1), untaggedAt), 21);

    RenderTexture* target = NewTarget(kSize);
    // A different texture and size from the camera's target, so a request that leaves its own
    // target bound is noticed.
    RenderTexture* before = NewTarget(16);
    GLES_CHILD_CHECK(target != nullptr && before != nullptr, 22);
    GameObject* go = NewGameObject("Camera");
    Camera* camera = NewObject<Camera>();
    camera->Reset();
    go->AppendComponent(camera);
    camera->SetClearFlags(kCameraClearSolidColor);
    camera->SetBackgroundColor(ColorRGBAf(0.2f, 0.2f, 0.2f, 1.0f));
    // Path, HDR and MSAA are pinned so that the bytes read back do not depend on the defaults from
    // Reset.
    camera->SetRenderingPath(kRenderingPathForward);
    camera->SetAllowHDR(false);
    camera->SetAllowMSAA(false);
    camera->SetTargetTexture(target);
    go->QueryComponent<Transform>()->SetPosition(Vector3f(0.0f, 0.0f, -5.0f));
    go->Activate();
    // A disabled camera takes no part in regular rendering, so the messages and pixels below come
    // from the script's requests.
    camera->SetEnabled(false);
    MonoBehaviour* run = AddScriptBehaviour(*go, MakeGameScript("CameraRequestRun"));
    // Stops here if the script class or its managed instance is missing, rather than failing later
    // with an empty log.
    GLES_CHILD_CHECK(run != nullptr && run->GetInstance() != nullptr, 23);
    GetGlobalCallbacks().beforeCameraCull.Register(&CountBeforeRequest);

    // What the requests must put back.
    GLES_CHILD_CHECK(RenderTexture::SetActive(before), 24);
    // Uneven numbers that fit in the 16 x 16 texture (3 + 10 = 13, 4 + 11 = 15) and differ from a
    // full-target viewport, so a default put back by mistake would show.
    RectInt viewport;
    viewport.x = 3;
    viewport.y = 4;
    viewport.width = 10;
    viewport.height = 11;
    device.SetViewport(viewport);

    // Capturing has to start before the script frame, since the script reports its results through
    // the log.
    LogCapture log;
    RunScriptFrame();
    const std::string lines = JoinedLogLines(log);
    // The script's log lines in order, joined with a bar. The refused copy's error is not part of
    // them and is looked up separately below.
    const std::string expected =
        "Render: OnPreRender 1, OnPostRender 1|request from OnPreRender returned|Render with a request inside: OnPreRender 1, OnPostRender 1|"
        "RenderWithShader: OnPreRender 0, OnPostRender 0";
    if (lines != expected)
        fprintf(stderr, "log: %s\n", lines.c_str());
    GLES_CHILD_CHECK(lines == expected, 30);
    GLES_CHILD_CHECK(log.Contains("Camera to copy from must not be null"), 31);
    GLES_CHILD_CHECK(RenderTexture::GetActive(0) == before && SameViewport(device.GetViewport(), viewport), 32);
    // Three requests count: the plain Render, the Render with a request inside, and
    // RenderWithShader. The nested request and the refused copy add nothing.
    GLES_CHILD_CHECK(s_BeforeRequest == 3, 33);
    // The replacement drew the tagged cube in its own colour and left the other one out.
    uint8_t pixel[4] = {};
    // RenderWithShader was the last render of the frame, so the target still holds its picture:
    // magenta for the tagged cube, plain background where the other one stands.
    GLES_CHILD_CHECK(PixelAt(device, *camera, *target, taggedAt, pixel) && Is(pixel, 255, 0, 255, "tagged cube"), 34);
    GLES_CHILD_CHECK(PixelAt(device, *camera, *target, untaggedAt, pixel) && Is(pixel, kBackground, kBackground, kBackground, "untagged cube"), 35);

    // PixelAt left the camera's target bound. Without this line, finding the target active after
    // RenderDontRestore would prove nothing.
    GLES_CHILD_CHECK(RenderTexture::SetActive(before), 36);
    // Drops the first frame's lines so that the comparison below sees the second frame alone.
    log.Clear();
    RunScriptFrame();
    GLES_CHILD_CHECK(JoinedLogLines(log) == "RenderDontRestore: OnPreRender 1, OnPostRender 1", 37);
    GLES_CHILD_CHECK(RenderTexture::GetActive(0) == target, 38);
    GLES_CHILD_CHECK(s_BeforeRequest == 4, 39);
    // A plain render draws both cubes in their own colours.
    GLES_CHILD_CHECK(PixelAt(device, *camera, *target, taggedAt, pixel) && Is(pixel, 0, 255, 0, "tagged cube"), 40);
    // The untagged cube is back, so the replacement shader did not stay set on the camera.
    GLES_CHILD_CHECK(PixelAt(device, *camera, *target, untaggedAt, pixel) && Is(pixel, 255, 0, 0, "untagged cube"), 41);
    RenderTexture::SetActive(nullptr);
    return 0;
}
}

TEST(CameraRenderRequestScripts, RequestsFromAScriptSendTheirMessagesDrawAndPutTheStateBack)
{
    // Asked before the child is started, so that a machine without the runtime skips the test
    // instead of failing it.
    SKIP_WITHOUT_SCRIPTING_RUNTIME();
    ChildResult result = RunInChild([] {
        // The script domain has to exist before the behaviour can be created, and the camera
        // bindings before the script calls into its camera.
        CHILD_CHECK(StartGameScriptDomain() != nullptr);
        RegisterCameraBindingBlocks();
        if (GetRenderManagerPtr() == nullptr)
            RenderManager::Create();
        rendertest::EnsureRendererEnvironment();
        // With gamma colours nothing is converted on the way to the target, so 0.2 reads back as
        // 51.
        cameragltest::InstallPackedShaderDrawing(kGammaColorSpace);
        // Connects the camera render and the mesh renderer nodes; the cubes are drawn through
        // these.
        InstallCameraRenderingWiring();
        RegisterMeshRendererNodeCallbacks();
        if (!JobSystemExists())
            CreateJobSystem(2);
        cameragltest::SoftwareGLRun options;
        options.renderTextures = true;
        return cameragltest::RunOnSoftwareGL(options, renderrequestscripts::RunRequests);
    });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}
