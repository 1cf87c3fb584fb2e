/*
 * Renders small scenes through the camera path on a real GL device, for tests that compare pixels.
 * RunOnEgl and RunOnEglClient first let PrepareRoad set up the process-wide engine state, then
 * hand the scenario to cameragltest, which starts the device. A scenario can load the colour
 * shader, build a cube, renderers and a camera with the New functions, and call RenderFrame before
 * it reads pixels. The New functions return raw pointers and keep no record of the objects.
 */
#include "Runtime/Testing/Camera/CameraRoadPixelSupport.h"
#include <cstdio>
#include <string>
#include <vector>
#include "Runtime/Camera/CameraRenderingWiring.h"
#include "Runtime/Camera/Component/Camera.h"
#include "Runtime/Camera/MeshRendering/LineRendererNodes.h"
#include "Runtime/Camera/MeshRendering/MeshRendererNodes.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Graphics/LOD/LODGroupWiring.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/MeshFilter.h"
#include "Runtime/Graphics/MeshRenderer.h"
#include "Runtime/Graphics/RendererScene.h"
#include "Runtime/Graphics/RendererUpdateManager.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Settings/ScreenManager.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Shaders/GraphicsHooks.h"
#include "Runtime/ShaderRuntime/Material.h"
#include "Runtime/ShaderRuntime/Shader.h"
#include "Runtime/Testing/Shaders/ShaderTestSupport.h"
#include "Runtime/Testing/Camera/CameraGLTestSupport.h"
#include "Runtime/Testing/GLES/GfxDeviceGLESTestSupport.h"
#include "Runtime/Testing/GLES/PackedShaderTestSupport.h"
#include "Runtime/Testing/Graphics/GraphicsTestSupport.h"
#include "Runtime/Testing/TemporaryFolder.h"
#include "Runtime/Threads/ThreadId.h"
#include "tools/shaderpack/ShaderPack.h"

namespace roadpixels
{
const int kSize = EglContext::kSurfaceSize;
// The byte that kClear gives in gamma space, 0.2 * 255 = 51; change both together.
const int kClearByte = 51;

namespace
{
const float kClear = 0.2f;

const char kDescription[] = R"({
    "name": "Test/RoadColour",
    "properties": [{"name": "_Color", "description": "Colour", "type": "color", "value": [1, 1, 1, 1]}],
    "subShaders": [{"tags": {"RenderType": "Opaque", "Queue": "Geometry"}, "passes": [
        {"name": "BASE", "tags": {"LightMode": "Always"}, "program": "Colour.glsl", "state": {"zTest": 4, "zWrite": 1, "cull": 2}}]}]
})";

// Both stages share this text, split by VERTEX and FRAGMENT. Matrices arrive as four columns, so
// the world position is x, y and z times the first three plus the fourth, the translation. With
// FADE defined, the LOD fade factor goes to red: 0.5 reads back as about 128.
const char kSource[] =
    "uniform vec4 hlslcc_mtx4x4tovan_ObjectToWorld[4];\n"
    "uniform vec4 hlslcc_mtx4x4tovan_MatrixVP[4];\n"
    "uniform vec4 _Color;\n"
    "uniform vec4 tovan_LODFade;\n"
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
    "#ifdef FADE\n"
    "    SV_Target0 = vec4(tovan_LODFade.x, 0.0, 0.0, 1.0);\n"
    "#else\n"
    "    SV_Target0 = vec4(_Color.rgb, 1.0);\n"
    "#endif\n"
    "}\n"
    "#endif\n";

class TestScreen : public ScreenManager
{
public:
    // Same size as the EGL surface, so a full-screen camera covers exactly that surface.
    int GetWidth() const override { return kSize; }
    int GetHeight() const override { return kSize; }
};
ScreenManager* CreateTestScreen() { return new TestScreen(); }
void DestroyTestScreen(ScreenManager* screen) { delete screen; }

bool WriteText(const std::string& path, const std::string& text)
{
    FILE* file = fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    const bool written = fwrite(text.data(), 1, text.size(), file) == text.size();
    // fclose stands first so that the file is closed even after a short write; its result also
    // catches data that could not be flushed.
    return fclose(file) == 0 && written;
}
}

Shader* LoadColourShader(bool fade)
{
    // Has to outlive the packing, which looks up Colour.glsl, the program named in kDescription,
    // in this folder.
    TemporaryFolder folder;
    // The define goes in front of the source so that the fragment stage sees it. A failure to
    // write or pack gives null.
    if (!WriteText(folder.Join("Colour.glsl"), std::string(fade ? "#define FADE\n" : "") + kSource))
        return nullptr;
    shaderpack::PackedShader packed;
    if (!shaderpack::PackShaderDescription(kDescription, folder.Path(), packed))
        return nullptr;
    return glpixeltest::ReadBackPackedShader(packed);
}

Mesh* NewUnitCube()
{
    std::vector<Vector3f> positions, normals;
    std::vector<uint16_t> indices;
    glpixeltest::UnitCubeGeometry(positions, normals, indices);
    Mesh* mesh = NewObject<Mesh>();
    mesh->SetVertices(positions.data(), uint32_t(positions.size()));
    mesh->SetNormals(normals.data(), uint32_t(normals.size()));
    // On failure the mesh is destroyed here, since the caller gets only null and could not do it.
    if (!mesh->SetIndices16(indices.data(), uint32_t(indices.size()), 0, kMeshTopologyTriangles))
    {
        DestroySingleObject(mesh);
        return nullptr;
    }
    return mesh;
}

// Adds the Transform that NewCamera later queries. The object is not activated here, so components
// can be added first; NewCamera activates its own, while NewMeshRendererObject leaves that to its
// caller.
GameObject* NewGameObject(const char* name)
{
    GameObject* go = NewObject<GameObject>();
    go->SetName(name);
    go->AppendComponent(NewObject<Transform>());
    return go;
}

MeshRenderer* NewMeshRendererObject(const char* name, Mesh& mesh, Material& material)
{
    GameObject* go = NewGameObject(name);
    MeshFilter* filter = NewObject<MeshFilter>();
    MeshRenderer* renderer = NewObject<MeshRenderer>();
    go->AppendComponent(filter);
    go->AppendComponent(renderer);
    renderer->SetMaterialCount(1);
    // Material and mesh are passed by instance ID, so the caller must keep both alive while the
    // renderer draws. SetMaterialCount comes first because slot 0 must exist.
    renderer->SetMaterial(MaterialReference::FromInstanceID(material.GetInstanceID()), 0);
    filter->SetSharedMesh(mesh.GetInstanceID());
    return renderer;
}

Camera* NewCamera(const float position[3])
{
    GameObject* go = NewGameObject("Camera");
    Camera* camera = NewObject<Camera>();
    // Reset sets defaults, so it must come before the settings below or it would undo them.
    camera->Reset();
    go->AppendComponent(camera);
    camera->SetClearFlags(kCameraClearSolidColor);
    camera->SetBackgroundColor(ColorRGBAf(kClear, kClear, kClear, 1.0f));
    camera->SetRenderingPath(kRenderingPathForward);
    camera->SetFov(60.0f);
    camera->SetNear(0.3f);
    camera->SetFar(100.0f);
    camera->SetAllowHDR(false);
    camera->SetAllowMSAA(false);
    go->QueryComponent<Transform>()->SetPosition(Vector3f(position[0], position[1], position[2]));
    go->Activate();
    return camera;
}

void RenderFrame()
{
    BeginMaterialRenderPreparation();
    // Brings pending renderer changes into the scene, so it must precede the cameras. Offscreen
    // cameras come next, so that textures they draw are ready for the cameras rendered last.
    GetRendererUpdateManager().UpdateAll(GetRendererScene());
    GetRenderManager().RenderOffscreenCameras();
    GetRenderManager().RenderCameras(0);
    EndMaterialRenderPreparation();
}

namespace
{
// Exit codes: 0 ready, 12 no screen.
int PrepareRoad()
{
    SetMainThreadId();
    EnsureShaderRuntime();
    rendertest::EnsureRendererEnvironment();
    CreateGraphicsCapsInstance();
    // The registry, like the job system below, may remain from another case in the same process,
    // so it is made only when absent.
    if (!FastPropertyName::RegistryExists())
        FastPropertyName::InitializeRegistry();
    cameragltest::InstallPackedShaderDrawing(kGammaColorSpace);
    InstallCameraRenderingWiring();
    InstallLODGroupWiring();
    // Other cases of this executable take these out again when they end.
    RegisterMeshRendererNodeCallbacks();
    RegisterLineRendererNodeCallbacks();
    SetScreenManagerFactory({&CreateTestScreen, &DestroyTestScreen});
    if (!CreateScreenManager())
        return 12;
    if (!JobSystemExists())
        CreateJobSystem(2);
    return 0;
}
}

int RunOnEgl(int (*scenario)(GfxDeviceGLES&))
{
    if (const int failed = PrepareRoad())
        return failed;
    cameragltest::SoftwareGLRun options;
    // Creates the surface map and temporary texture pool that camera rendering looks up.
    options.renderTextures = true;
    return cameragltest::RunOnSoftwareGL(options, [scenario](GfxDeviceGLES& device) { return scenario(device); });
}

int RunOnEglClient(int (*scenario)(GfxDevice&))
{
    // An exit code of 12 can come from here, for no screen, or from the client run below, when the
    // client cannot be made.
    if (const int failed = PrepareRoad())
        return failed;
    cameragltest::SoftwareGLRun options;
    options.renderTextures = true;
    return cameragltest::RunOnSoftwareGLClient(options, [scenario](GfxDevice& device) { return scenario(device); });
}
}
