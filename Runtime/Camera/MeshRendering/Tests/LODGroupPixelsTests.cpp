// LOD groups drawn through the whole camera road on the GL device over Mesa's software renderer:
// red, green and blue unit cubes on levels 0, 1 and 2 of one group of size 2 (heights 0.6, 0.3 and
// 0.1) seen along the group's axis by cameras of field of view 60 at several distances; and a
// cross-fading level whose shader writes the fade it is given as red. Each case runs in a child
// (the device, the capabilities and the context module are process-wide).
#include <gtest/gtest.h>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>
#include "Runtime/Camera/CameraRenderingWiring.h"
#include "Runtime/Camera/Component/Camera.h"
#include "Runtime/Camera/MeshRendering/MeshRendererNodes.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Graphics/LOD/LODGroup.h"
#include "Runtime/Graphics/LOD/LODGroupWiring.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/MeshFilter.h"
#include "Runtime/Graphics/MeshRenderer.h"
#include "Runtime/Graphics/RendererScene.h"
#include "Runtime/Graphics/RendererUpdateManager.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Player/Settings/ScreenManager.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Shaders/GraphicsHooks.h"
#include "Runtime/Shaders/Runtime/Material.h"
#include "Runtime/Shaders/Runtime/Shader.h"
#include "Runtime/Shaders/Tests/ShaderTestSupport.h"
#include "Runtime/Testing/Camera/CameraGLTestSupport.h"
#include "Runtime/Testing/ChildProcess.h"
#include "Runtime/Testing/GLES/GfxDeviceGLESTestSupport.h"
#include "Runtime/Testing/GLES/PackedShaderTestSupport.h"
#include "Runtime/Testing/Graphics/GraphicsTestSupport.h"
#include "Runtime/Testing/TemporaryFolder.h"
#include "Runtime/Threads/ThreadId.h"
#include "tools/shaderpack/ShaderPack.h"

namespace lodpixels
{
const int kSize = EglContext::kSurfaceSize;
const float kClear[4] = {0.2f, 0.2f, 0.2f, 1.0f};
const int kClearByte = 51;

const char kDescription[] = R"({
    "name": "Test/LODColour",
    "properties": [{"name": "_Color", "description": "Colour", "type": "color", "value": [1, 1, 1, 1]}],
    "subShaders": [{"tags": {"RenderType": "Opaque", "Queue": "Geometry"}, "passes": [
        {"name": "BASE", "tags": {"LightMode": "Always"}, "program": "Colour.glsl", "state": {"zTest": 4, "zWrite": 1, "cull": 2}}]}]
})";

// The material's colour, or with FADE the fade the node was given, as red.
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
    return fclose(file) == 0 && written;
}

// Packed, stored and read back with the device current, as a player reads a shader.
Shader* LoadShader(bool fade)
{
    TemporaryFolder folder;
    if (!WriteText(folder.Join("Colour.glsl"), std::string(fade ? "#define FADE\n" : "") + kSource))
        return nullptr;
    shaderpack::PackedShader packed;
    if (!shaderpack::PackShaderDescription(kDescription, folder.Path(), packed))
        return nullptr;
    return glpixeltest::ReadBackPackedShader(packed);
}

GameObject* NewGameObject(const char* name)
{
    GameObject* go = NewObject<GameObject>();
    go->SetName(name);
    go->AppendComponent(NewObject<Transform>());
    return go;
}

struct Level
{
    float height;
    float fadeWidth;
    // The cube's colour; a negative red leaves the level without a renderer.
    ColorRGBAf colour;
};

// One group at the origin of size 2 whose levels each hold one unit cube at the origin.
struct LODScene
{
    GameObject* root = nullptr;
    LODGroup* group = nullptr;
    Mesh* mesh = nullptr;
    std::vector<GameObject*> cubes;
    std::vector<Material*> materials;

    bool Build(Shader& shader, std::initializer_list<Level> levels, int32_t fadeMode)
    {
        std::vector<Vector3f> positions, normals;
        std::vector<uint16_t> indices;
        glpixeltest::UnitCubeGeometry(positions, normals, indices);
        mesh = NewObject<Mesh>();
        mesh->SetVertices(positions.data(), uint32_t(positions.size()));
        mesh->SetNormals(normals.data(), uint32_t(normals.size()));
        if (!mesh->SetIndices16(indices.data(), uint32_t(indices.size()), 0, kMeshTopologyTriangles))
            return false;

        std::vector<LOD> lods;
        for (const Level& level : levels)
        {
            LOD& lod = lods.emplace_back();
            lod.screenRelativeHeight = level.height;
            lod.fadeTransitionWidth = level.fadeWidth;
            if (level.colour.r < 0.0f)
                continue;
            Material* material = Material::CreateMaterial(&shader, 0);
            material->SetColor(FastPropertyName::FromName("_Color"), Vector4f(level.colour.r, level.colour.g, level.colour.b, 1.0f));
            materials.push_back(material);
            GameObject* cube = NewGameObject("Cube");
            cubes.push_back(cube);
            MeshFilter* filter = NewObject<MeshFilter>();
            MeshRenderer* renderer = NewObject<MeshRenderer>();
            cube->AppendComponent(filter);
            cube->AppendComponent(renderer);
            renderer->SetMaterialCount(1);
            renderer->SetMaterial(MaterialReference::FromInstanceID(material->GetInstanceID()), 0);
            filter->SetSharedMesh(mesh->GetInstanceID());
            cube->Activate();
            LODRenderer entry;
            entry.renderer = renderer;
            lod.renderers.push_back(entry);
        }
        // The group registers, and binds its renderers, when its game object becomes active.
        root = NewGameObject("Group");
        group = NewObject<LODGroup>();
        group->Reset();
        root->AppendComponent(group);
        group->SetFadeMode(fadeMode);
        group->SetLODs(lods.data(), uint32_t(lods.size()));
        group->SetSize(2.0f);
        root->Activate();
        return group->GetLODGroupIndex() != 0;
    }

    void Destroy()
    {
        DestroyGameObjectHierarchy(*root);
        for (GameObject* cube : cubes)
            DestroyGameObjectHierarchy(*cube);
        for (Material* material : materials)
            DestroySingleObject(material);
        DestroySingleObject(mesh);
    }
};

// A camera of field of view 60 on the group's axis, `distance` in front of its reference point,
// draws one frame; the centre pixel is read back. Each distance gets a camera of its own, whose
// selection is evaluated afresh.
bool CentrePixelAt(GfxDeviceGLES& device, float distance, uint8_t pixel[4])
{
    GameObject* cameraObject = NewGameObject("Camera");
    Camera* camera = NewObject<Camera>();
    camera->Reset();
    cameraObject->AppendComponent(camera);
    camera->SetClearFlags(kCameraClearSolidColor);
    camera->SetBackgroundColor(ColorRGBAf(kClear[0], kClear[1], kClear[2], kClear[3]));
    camera->SetRenderingPath(kRenderingPathForward);
    camera->SetFov(60.0f);
    camera->SetNear(0.3f);
    camera->SetFar(100.0f);
    camera->SetAllowHDR(false);
    camera->SetAllowMSAA(false);
    cameraObject->QueryComponent<Transform>()->SetPosition(Vector3f(0.0f, 0.0f, -distance));
    cameraObject->Activate();

    BeginMaterialRenderPreparation();
    GetRendererUpdateManager().UpdateAll(GetRendererScene());
    GetRenderManager().RenderCameras(0);
    EndMaterialRenderPreparation();
    const bool read = device.CaptureScreenshot(kSize / 2, kSize / 2, 1, 1, pixel);
    DestroyGameObjectHierarchy(*cameraObject);
    return read;
}

// The distance measure of a perspective camera of field of view 60 at bias 1.
float DistanceMeasure(float distance)
{
    return distance * 2.0f * std::tan(30.0f * 3.1415927f / 180.0f);
}

struct ColourCase
{
    float distance;
    int r, g, b;
};

int LevelColours(GfxDeviceGLES& device)
{
    Shader* shader = LoadShader(false);
    GLES_CHILD_CHECK(shader != nullptr && shader->IsSupported(), 20);
    LODScene scene;
    GLES_CHILD_CHECK(scene.Build(*shader, {{0.6f, 0.0f, ColorRGBAf(1, 0, 0, 1)}, {0.3f, 0.0f, ColorRGBAf(0, 1, 0, 1)}, {0.1f, 0.0f, ColorRGBAf(0, 0, 1, 1)}},
                                 kLODFadeModeNone),
                     21);
    // Level distances 2 / 0.6, 2 / 0.3 and 2 / 0.1 (the cull distance) against the measure.
    const ColourCase cases[] = {
        {2.0f, 255, 0, 0},                            // measure 2.31: level 0
        {3.0f, 0, 255, 0},                            // 3.46: level 1
        {10.0f, 0, 0, 255},                           // 11.5: level 2
        {30.0f, kClearByte, kClearByte, kClearByte},  // 34.6: beyond the cull distance
    };
    for (const ColourCase& c : cases)
    {
        uint8_t pixel[4] = {};
        GLES_CHILD_CHECK(CentrePixelAt(device, c.distance, pixel), 30);
        if (!cameragltest::PixelNear(pixel, c.r, c.g, c.b))
        {
            fprintf(stderr, "camera at distance %g\n", c.distance);
            return 31;
        }
    }
    scene.Destroy();
    return 0;
}

int CrossFadeBand(GfxDeviceGLES& device)
{
    Shader* shader = LoadShader(true);
    GLES_CHILD_CHECK(shader != nullptr && shader->IsSupported(), 20);
    // Only level 0 draws, so that no second cube covers it inside the band. Its band is half of
    // its height range 1..0.6 at the low end: heights 0.8 down to 0.6, measures 2.5 up to 3.33.
    LODScene scene;
    GLES_CHILD_CHECK(scene.Build(*shader, {{0.6f, 0.5f, ColorRGBAf(1, 1, 1, 1)}, {0.3f, 0.0f, ColorRGBAf(-1, 0, 0, 1)}}, kLODFadeModeCrossFade), 21);
    const float levelEnd = 2.0f / 0.6f;
    const float bandWidth = levelEnd - 2.0f / 0.8f;
    for (const float distance : {1.8f, 2.3f, 2.6f, 2.8f})
    {
        const float measure = DistanceMeasure(distance);
        // Outside the band the level shows alone, with no fade.
        const float fade = measure < levelEnd - bandWidth ? 0.0f : (levelEnd - measure) / bandWidth;
        uint8_t pixel[4] = {};
        GLES_CHILD_CHECK(CentrePixelAt(device, distance, pixel), 30);
        if (!cameragltest::PixelNear(pixel, int(std::lround(fade * 255.0f)), 0, 0))
        {
            fprintf(stderr, "camera at distance %g, measure %g, fade %g\n", distance, measure, fade);
            return 31;
        }
    }
    scene.Destroy();
    return 0;
}

int RunOnEgl(int (*scenario)(GfxDeviceGLES&))
{
    SetMainThreadId();
    EnsureShaderRuntime();
    rendertest::EnsureRendererEnvironment();
    CreateGraphicsCapsInstance();
    if (!FastPropertyName::RegistryExists())
        FastPropertyName::InitializeRegistry();
    cameragltest::InstallPackedShaderDrawing(kGammaColorSpace);
    InstallCameraRenderingWiring();
    InstallLODGroupWiring();
    // Other cases of this executable take these out again when they end.
    MeshRenderer::InstallFilterHooks();
    RegisterMeshRendererNodeCallbacks();
    SetScreenManagerFactory({&CreateTestScreen, &DestroyTestScreen});
    if (!CreateScreenManager())
        return 12;
    if (!JobSystemExists())
        CreateJobSystem(2);
    cameragltest::SoftwareGLRun options;
    options.renderTextures = true;
    return cameragltest::RunOnSoftwareGL(options, [scenario](GfxDeviceGLES& device) { return scenario(device); });
}
}

TEST(LODGroupPixels, EachDistanceShowsItsLevelsColourAndFarCamerasTheClearColour)
{
    ChildResult result = RunInChild([]() { return lodpixels::RunOnEgl(lodpixels::LevelColours); });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

TEST(LODGroupPixels, ACrossFadingLevelIsGivenItsFadeInsideTheBand)
{
    ChildResult result = RunInChild([]() { return lodpixels::RunOnEgl(lodpixels::CrossFadeBand); });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}
