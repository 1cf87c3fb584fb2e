// Probes drawn for real on the GL device over Mesa's software renderer. Realtime reflection probes:
// a probe at the origin between an unlit red box on +X and a green one on -Y captures them into
// the faces looking at them, and a mirror cube inside the probe's box, whose packed shader samples
// its two probes along the reflected view ray, shows the capture on its +X-facing side; with a
// second, more important probe over half the mirror the two blend by the selection's factor. The
// mirror is on a layer the probes do not capture. A light probe proxy volume: a cube lit from its
// own volume samples the volume's texture built from a probe set of one uniform probe value.
// Each case runs in a child.
#include <gtest/gtest.h>
#include <cstdio>
#include <cstdlib>
#include <vector>
#include "Runtime/Camera/Component/Camera.h"
#include "Runtime/Testing/Camera/CameraRoadPixelSupport.h"
#include "Runtime/Camera/LightProbes/CurrentLightProbes.h"
#include "Runtime/Camera/LightProbes/LightProbes.h"
#include "Runtime/Camera/Probes/LightProbeProxyVolume.h"
#include "Runtime/Camera/Probes/LightProbeProxyVolumeManager.h"
#include "Runtime/Camera/Probes/ProbesWiring.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Graphics/GraphicsSettings.h"
#include "Runtime/Testing/Camera/LightProbeFixture.h"
#include "Runtime/Camera/Probes/ReflectionProbe.h"
#include "Runtime/Camera/Probes/ReflectionProbes.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/MeshFilter.h"
#include "Runtime/Graphics/MeshRenderer.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Runtime/Image/ImageReference.h"
#include "Runtime/Math/Rotation.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Settings/QualitySettings.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/ShaderRuntime/Material.h"
#include "Runtime/ShaderRuntime/ScriptMapper.h"
#include "Runtime/ShaderRuntime/Shader.h"
#include "Runtime/Testing/ChildProcess.h"
#include "Runtime/Testing/GLES/GfxDeviceGLESTestSupport.h"
#include "Runtime/Testing/GLES/PackedShaderTestSupport.h"

namespace probepixels
{
const int kMirrorLayer = 8;
const int kRedLayer = 9;
const int kFaceSize = 32;
const int kFacePositiveX = 0;
const int kFaceNegativeY = 3;

struct Scene
{
    Shader* colour = nullptr;
    Shader* mirror = nullptr;
    Mesh* cube = nullptr;
};

bool Near(const int expected[3], const uint8_t rgba[4], int tolerance, const char* what)
{
    bool near = true;
    for (int c = 0; c < 3; ++c)
        near = near && std::abs(int(rgba[c]) - expected[c]) <= tolerance;
    if (!near)
        fprintf(stderr, "%s: %d %d %d, expected %d %d %d\n", what, rgba[0], rgba[1], rgba[2], expected[0], expected[1], expected[2]);
    return near;
}

MeshRenderer* NewBox(Scene& scene, Shader& shader, const Vector3f& position, const Vector3f& scale, const ColorRGBAf& colour, int layer)
{
    Material* material = Material::CreateMaterial(&shader, 0);
    material->SetColor(FastPropertyName::FromName("_Color"), Vector4f(colour.r, colour.g, colour.b, 1.0f));
    GameObject* go = roadpixels::NewGameObject("Box");
    MeshFilter* filter = NewObject<MeshFilter>();
    MeshRenderer* renderer = NewObject<MeshRenderer>();
    go->AppendComponent(filter);
    go->AppendComponent(renderer);
    renderer->SetMaterialCount(1);
    renderer->SetMaterial(MaterialReference::FromInstanceID(material->GetInstanceID()), 0);
    filter->SetSharedMesh(scene.cube->GetInstanceID());
    go->SetLayer(layer);
    Transform& transform = *go->QueryComponent<Transform>();
    transform.SetPosition(position);
    transform.SetLocalScale(scale);
    go->Activate();
    return renderer;
}

ReflectionProbe* NewRealtimeProbe(const Vector3f& position, const Vector3f& boxSize, uint32_t cullingMask)
{
    GameObject* go = roadpixels::NewGameObject("Probe");
    ReflectionProbe* probe = NewObject<ReflectionProbe>();
    probe->Reset();
    go->AppendComponent(probe);
    go->QueryComponent<Transform>()->SetPosition(position);
    probe->SetBoxSize(boxSize);
    probe->SetMode(kReflectionProbeModeRealtime);
    probe->SetRefreshMode(kReflectionProbeRefreshViaScripting);
    probe->SetTimeSlicingMode(kReflectionProbeNoTimeSlicing);
    probe->SetHDR(false);
    probe->SetResolution(kFaceSize);
    probe->SetCullingMask(cullingMask);
    // Solid blue where nothing was captured.
    probe->SetClearFlags(2);
    probe->SetBackgroundColor(ColorRGBAf(0, 0, 1, 1));
    go->Activate();
    return probe;
}

// Quality settings with realtime probes, both probe managers wired in, the cube filtering shaders,
// a red box on +X (tall enough to fill the face around the reflected ray) and a green one on -Y.
bool BuildScene(Scene& scene)
{
    QualitySettings* quality = NewObject<QualitySettings>();
    quality->Reset();
    quality->SetRealtimeReflectionProbes(true);
    SetManagerInContext(kQualitySettingsSlot, quality);
    InstallProbesWiring();
    ReflectionProbes::Create();
    if (GetScriptMapperPtr() == nullptr)
        SetManagerInContext(kScriptMapperSlot, NewObject<ScriptMapper>());
    for (const char* name : {"Internal-BlitCopy.json", "Internal-CubeBlend.json", "Internal-CubeBlur.json", "Internal-CubeCopy.json"})
    {
        Shader* shader = glpixeltest::LoadPackedShader(name);
        if (shader == nullptr)
            return false;
        GetScriptMapper().AddShader(*shader);
    }
    scene.colour = roadpixels::LoadColourShader(false);
    scene.mirror = glpixeltest::LoadPackedShader("Test-ReflectionProbeMirror.json");
    scene.cube = roadpixels::NewUnitCube();
    if (scene.colour == nullptr || scene.mirror == nullptr || scene.cube == nullptr || !scene.mirror->IsSupported())
        return false;
    NewBox(scene, *scene.colour, Vector3f(4.5f, 0, 0), Vector3f(1, 6, 6), ColorRGBAf(1, 0, 0, 1), kRedLayer);
    NewBox(scene, *scene.colour, Vector3f(0, -3, 0), Vector3f(4, 1, 4), ColorRGBAf(0, 1, 0, 1), 0);
    return true;
}

// A camera at (2.5, 0, -1) looking at (0.5, 0, 0): its centre pixel sees the mirror's +X side,
// whose reflected ray (0.89, 0, 0.45) falls on the probes' +X faces, within the red box.
bool MirrorCentre(GfxDeviceGLES& device, uint8_t rgba[4])
{
    const float position[3] = {2.5f, 0.0f, -1.0f};
    Camera* camera = roadpixels::NewCamera(position);
    Quaternionf rotation;
    if (!LookRotationToQuaternion(Vector3f(-2.0f, 0.0f, 1.0f), Vector3f(0.0f, 1.0f, 0.0f), rotation))
        return false;
    camera->GetGameObject().QueryComponent<Transform>()->SetRotation(rotation);
    roadpixels::RenderFrame();
    return device.CaptureScreenshot(roadpixels::kSize / 2, roadpixels::kSize / 2, 1, 1, rgba);
}

bool ReadFaceCentre(GfxDeviceGLES& device, RenderTexture* cube, int face, uint8_t rgba[4])
{
    if (cube == nullptr || !RenderTexture::SetActive(cube, 0, face, 0))
        return false;
    ImageReference image(1, 1, 4, TextureFormat::RGBA32, rgba);
    const bool read = device.ReadbackImage(image, kFaceSize / 2, kFaceSize / 2, 1, 1, 0, 0);
    RenderTexture::SetActive(nullptr);
    return read;
}

const uint32_t kAllButMirror = ~(1u << kMirrorLayer);

int AProbeCapturesItsSurroundings(GfxDeviceGLES& device)
{
    Scene scene;
    GLES_CHILD_CHECK(BuildScene(scene), 20);
    ReflectionProbe* probe = NewRealtimeProbe(Vector3f(0, 0, 0), Vector3f(20, 20, 20), kAllButMirror);
    NewBox(scene, *scene.mirror, Vector3f(0, 0, 0), Vector3f(1, 1, 1), ColorRGBAf(1, 1, 1, 1), kMirrorLayer);
    ReflectionProbes& probes = *GetReflectionProbesPtr();
    const int32_t id = probes.RenderProbe(*probe, kReflectionProbeNoTimeSlicing, kInstanceIDNone, false);
    uint8_t rgba[4] = {};
    GLES_CHILD_CHECK(MirrorCentre(device, rgba), 21);
    GLES_CHILD_CHECK(probe->IsFinishedRendering(id), 22);
    const int red[3] = {255, 0, 0}, green[3] = {0, 255, 0};
    GLES_CHILD_CHECK(Near(red, rgba, 2, "mirror"), 23);
    uint8_t face[4] = {};
    GLES_CHILD_CHECK(ReadFaceCentre(device, probe->GetRealtimeTexture(), kFacePositiveX, face), 24);
    GLES_CHILD_CHECK(Near(red, face, 2, "+X face"), 25);
    GLES_CHILD_CHECK(ReadFaceCentre(device, probe->GetRealtimeTexture(), kFaceNegativeY, face), 26);
    GLES_CHILD_CHECK(Near(green, face, 2, "-Y face"), 27);
    return 0;
}

int TwoProbesBlendByTheirFactor(GfxDeviceGLES& device)
{
    Scene scene;
    GLES_CHILD_CHECK(BuildScene(scene), 20);
    // The second probe sees no red box, only its blue background; with importance 2 it comes first
    // and, covering half of the unit mirror, gets the weight 0.5.
    ReflectionProbe* sees = NewRealtimeProbe(Vector3f(0, 0, 0), Vector3f(20, 20, 20), kAllButMirror);
    ReflectionProbe* blind = NewRealtimeProbe(Vector3f(-1, 0, 0), Vector3f(2, 10, 10), kAllButMirror & ~(1u << kRedLayer));
    blind->SetImportance(2);
    NewBox(scene, *scene.mirror, Vector3f(0, 0, 0), Vector3f(1, 1, 1), ColorRGBAf(1, 1, 1, 1), kMirrorLayer);
    ReflectionProbes& probes = *GetReflectionProbesPtr();
    (void)probes.RenderProbe(*sees, kReflectionProbeNoTimeSlicing, kInstanceIDNone, false);
    (void)probes.RenderProbe(*blind, kReflectionProbeNoTimeSlicing, kInstanceIDNone, false);
    uint8_t rgba[4] = {};
    GLES_CHILD_CHECK(MirrorCentre(device, rgba), 21);
    const int half[3] = {128, 0, 128};
    GLES_CHILD_CHECK(Near(half, rgba, 3, "blended mirror"), 22);
    return 0;
}

// ---- proxy volumes ------------------------------------------------------------------------------------

LightProbes* s_VolumeProbes = nullptr;

int ARendererSamplesItsVolume(GfxDeviceGLES& device)
{
    GraphicsSettings* settings = NewObject<GraphicsSettings>();
    SetManagerInContext(kGraphicsSettingsSlot, settings);
    settings->GetActiveTierSettings().enableLPPV = true;
    GLES_CHILD_CHECK(IsProxyVolumeSupported(), 20);
    // Red coefficients giving the texel (0.25, 0.5, 0.75, 1): (sh3, sh1, sh2, sh0 - sh6).
    SphericalHarmonicsL2 sh;
    sh.Clear();
    sh.sh[3] = 0.25f;
    sh.sh[1] = 0.5f;
    sh.sh[2] = 0.75f;
    sh.sh[0] = 1.0f;
    s_VolumeProbes = lightprobetest::ReadProbeFixture(lightprobetest::WriteProbeFixture());
    GLES_CHILD_CHECK(s_VolumeProbes != nullptr, 21);
    std::vector<SphericalHarmonicsL2> coefficients(size_t(s_VolumeProbes->GetCount()), sh);
    s_VolumeProbes->SetBakedCoefficients(coefficients.data(), int32_t(coefficients.size()));
    lightprobetest::UseAsCurrentLightProbes(s_VolumeProbes);
    InstallProbesWiring();
    LightProbeProxyVolumeManager::Create();

    Shader* shader = glpixeltest::LoadPackedShader("Test-ProxyVolumeProbe.json");
    GLES_CHILD_CHECK(shader != nullptr && shader->IsSupported(), 22);
    Scene scene;
    scene.cube = roadpixels::NewUnitCube();
    MeshRenderer* lit = NewBox(scene, *shader, Vector3f(0, 0, 3), Vector3f(1, 1, 1), ColorRGBAf(1, 1, 1, 1), 0);
    lit->SetLightProbeUsage(2);
    LightProbeProxyVolume* volume = NewObject<LightProbeProxyVolume>();
    volume->Reset();
    lit->GetGameObject().AppendComponent(volume);
    const float position[3] = {0.0f, 0.0f, 0.0f};
    roadpixels::NewCamera(position);
    UpdateRenderersAndLightsForFrame();
    GLES_CHILD_CHECK(GetLightProbeProxyVolumeManagerPtr()->IsUsable() && volume->GetCurrentTexture() != nullptr, 23);
    roadpixels::RenderFrame();
    uint8_t rgba[4] = {};
    GLES_CHILD_CHECK(device.CaptureScreenshot(roadpixels::kSize / 2, roadpixels::kSize / 2, 1, 1, rgba), 24);
    const int expected[3] = {64, 128, 191};
    GLES_CHILD_CHECK(Near(expected, rgba, 2, "volume texel"), 25);
    return 0;
}
}

TEST(ReflectionProbePixels, ARealtimeProbeCapturesItsSurroundingsAndAMirrorReflectsThem)
{
    ChildResult result = RunInChild([]() { return roadpixels::RunOnEgl(probepixels::AProbeCapturesItsSurroundings); });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

TEST(ReflectionProbePixels, TwoOverlappingProbesBlendByTheSelectionsFactor)
{
    ChildResult result = RunInChild([]() { return roadpixels::RunOnEgl(probepixels::TwoProbesBlendByTheirFactor); });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

TEST(ProxyVolumePixels, ARendererLitFromItsVolumeSamplesTheVolumesProbeTexture)
{
    ChildResult result = RunInChild([]() { return roadpixels::RunOnEgl(probepixels::ARendererSamplesItsVolume); });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}
