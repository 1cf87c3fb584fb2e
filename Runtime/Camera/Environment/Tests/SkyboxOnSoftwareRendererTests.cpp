// The skybox drawn through the GL device on Mesa's software renderer: a packed six-pass shader
// whose pass f writes white through its own colour mask (so each face has its own colour) is
// seen from cameras looking along ±X, ±Y and ±Z; the centre pixel has the colour of the face the
// cube table places in that direction. Each case runs in a child (the device, the capabilities and
// the context module are process-wide). The ambient capture renders a one-pass sky of 1.0 into
// a uniform probe and, without a sun, points the light along −Z.
#include <gtest/gtest.h>
#include <cstdio>
#include <cstdlib>
#include <cmath>
#include "Runtime/Camera/Environment/SkyboxAmbientProbe.h"
#include "Runtime/Camera/Environment/SkyboxDrawing.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Runtime/Graphics/Texture/TempRenderTexturePool.h"
#include "Runtime/Math/SphericalHarmonicsL2.h"
#include "Runtime/Camera/Environment/SkyboxMeshes.h"
#include "Runtime/Testing/Camera/CameraGLTestSupport.h"
#include "Runtime/GfxDevice/Interface/BuiltinShaderParamValues.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/Interface/ParameterValueBuffer.h"
#include "Runtime/GfxDevice/opengles/BufferManagerGLES.h"
#include "Runtime/GfxDevice/opengles/ConstantBuffersGLES.h"
#include "Runtime/GfxDevice/opengles/GpuProgramGLES.h"
#include "Runtime/Testing/GLES/GLTestSupport.h"
#include "Runtime/Testing/GLES/GfxDeviceGLESTestSupport.h"
#include "Runtime/Testing/GLES/PackedShaderTestSupport.h"
#include "Runtime/Camera/Component/Camera.h"
#include "Runtime/Math/Quaternionf.h"
#include "Runtime/Math/Rotation.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Testing/Objects/ObjectTestClasses.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Settings/ScreenManager.h"
#include "Runtime/Shaders/GraphicsHooks.h"
#include "Runtime/ShaderRuntime/Material.h"
#include "Runtime/ShaderRuntime/Shader.h"
#include "Runtime/ShaderRuntime/ShaderPassContext.h"
#include "Runtime/Testing/Shaders/ShaderTestSupport.h"
#include "Runtime/Testing/ChildProcess.h"

namespace skyboxgl
{
class SquareScreen : public ScreenManager
{
public:
    int GetWidth() const override { return EglContext::kSurfaceSize; }
    int GetHeight() const override { return EglContext::kSurfaceSize; }
};
ScreenManager* CreateSquareScreen() { return new SquareScreen(); }
void DestroySquareScreen(ScreenManager* screen) { delete screen; }

struct FaceView
{
    Vector3f forward, up;
    uint8_t r, g, b;   // the colour mask of the face the table puts there
};

int SixFacesAroundTheCamera(GfxDeviceGLES& device)
{
    Shader* shader = glpixeltest::LoadPackedShader("Test-SkyboxFaces.json");
    GLES_CHILD_CHECK(shader != nullptr && shader->IsSupported(), 20);
    Material* material = Material::CreateMaterial(shader, 0);

    GameObject* go = NewObject<GameObject>();
    go->AppendComponent(NewObject<Transform>());
    Camera* camera = NewObject<Camera>();
    camera->Reset();
    go->AppendComponent(camera);

    // Face 0 lies towards +Z, 1 towards −Z, 2 +X, 3 −X, 4 +Y, 5 −Y; pass f masks R, G, B, RG, RB, GB.
    const FaceView views[6] = {
        {Vector3f(0, 0, 1), Vector3f(0, 1, 0), 255, 0, 0},   {Vector3f(0, 0, -1), Vector3f(0, 1, 0), 0, 255, 0},
        {Vector3f(1, 0, 0), Vector3f(0, 1, 0), 0, 0, 255},   {Vector3f(-1, 0, 0), Vector3f(0, 1, 0), 255, 255, 0},
        {Vector3f(0, 1, 0), Vector3f(0, 0, 1), 255, 0, 255}, {Vector3f(0, -1, 0), Vector3f(0, 0, 1), 0, 255, 255},
    };
    int code = 30;
    for (const FaceView& view : views)
    {
        Quaternionf rotation;
        GLES_CHILD_CHECK(LookRotationToQuaternion(view.forward, view.up, rotation), code);
        go->QueryComponent<Transform>()->SetRotation(rotation);
        glpixeltest::SetIdentityView(device);
        const float black[4] = {0, 0, 0, 1};
        device.Clear(kClearColor | kClearDepth, black, 1.0f, 0);
        device.SetProjectionMatrix(camera->GetProjectionMatrix());
        device.SetViewMatrix(camera->GetWorldToCameraMatrix());
        DrawSkybox(material, *camera);
        uint8_t centre[4] = {};
        GLES_CHILD_CHECK(device.CaptureScreenshot(EglContext::kSurfaceSize / 2, EglContext::kSurfaceSize / 2, 1, 1, centre), code + 1);
        GLES_CHILD_CHECK(cameragltest::PixelNear(centre, view.r, view.g, view.b), code + 2);
        code += 3;
    }
    ReleaseSkyboxMeshes();
    DestroyGameObjectHierarchy(*go);
    DestroySingleObject(material);
    DestroySingleObject(shader);
    return 0;
}

// Exit codes: 0 passed (or no pbuffer to read back), 11 device Init failed, 12 no screen, 20 + n
// the checks.
int RunOnEgl(int (*scenario)(GfxDeviceGLES&))
{
    EnsureShaderRuntime();
    testclasses::EnsureObjectModel();
    cameragltest::InstallPackedShaderDrawing(kGammaColorSpace);
    SetScreenManagerFactory({&CreateSquareScreen, &DestroySquareScreen});
    if (!CreateScreenManager())
        return 12;
    const int result = cameragltest::RunOnSoftwareGL(cameragltest::SoftwareGLRun(), scenario);
    ReleaseScreenManager();
    return result;
}
}

TEST(SkyboxOnSoftwareRenderer, EachAxisSeesTheFaceTheCubeTablePutsThere)
{
    ChildResult result = RunInChild([]() { return skyboxgl::RunOnEgl(skyboxgl::SixFacesAroundTheCamera); });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

namespace skyboxgl
{
// Each face of the ambient capture renders its own pass of the six-sided material: half of the
// sphere (three faces) is lit in each channel, so each channel's first coefficient is 0.5.
int AmbientProbeOfTheSixFaces(GfxDeviceGLES& device)
{
    Shader* shader = glpixeltest::LoadPackedShader("Test-SkyboxFaces.json");
    GLES_CHILD_CHECK(shader != nullptr && shader->IsSupported(), 20);
    Material* material = Material::CreateMaterial(shader, 0);
    CreateTempRenderTexturePool();
    SphericalHarmonicsL2 probe;
    // Inside the caller's frame, the caller's render target is active again afterwards.
    RenderTexture* callers = GetTempRenderTexturePool()->GetTempBuffer(4, 4, 0, 0, 0, 1, 1, 0);
    device.BeginFrame();
    GLES_CHILD_CHECK(callers != nullptr && RenderTexture::SetActive(callers), 26);
    const RenderSurfaceHandle callersSurface = device.GetActiveRenderColorSurface(0);
    GLES_CHILD_CHECK(ComputeSkyboxAmbientProbe(material, probe), 21);
    GLES_CHILD_CHECK(callersSurface != nullptr && device.GetActiveRenderColorSurface(0) == callersSurface, 27);
    RenderTexture::SetActive(nullptr);
    device.EndFrame();
    GetTempRenderTexturePool()->ReleaseTempBuffer(callers);
    for (int channel = 0; channel < 3; ++channel)
    {
        if (std::fabs(probe.sh[channel * 9] - 0.5f) > 1e-3f)
            fprintf(stderr, "channel %d: %f\n", channel, probe.sh[channel * 9]);
        GLES_CHILD_CHECK(std::fabs(probe.sh[channel * 9] - 0.5f) < 1e-3f, 22 + channel);
    }
    // Read back the way it was lit: each channel is brighter on the side of an axis whose face
    // holds it (red on +Z, −X, +Y; green on −Z, −X, −Y; blue on +X, ±Y).
    const Vector3f axes[6] = {Vector3f(1, 0, 0), Vector3f(-1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, -1, 0), Vector3f(0, 0, 1), Vector3f(0, 0, -1)};
    ColorRGBAf seen[6];
    probe.Evaluate(axes, 6, seen);
    for (int i = 0; i < 6; ++i)
        fprintf(stderr, "axis %d: %f %f %f\n", i, seen[i].r, seen[i].g, seen[i].b);
    GLES_CHILD_CHECK(seen[1].r > seen[0].r && seen[2].r > seen[3].r && seen[4].r > seen[5].r, 28);
    GLES_CHILD_CHECK(seen[1].g > seen[0].g && seen[3].g > seen[2].g && seen[5].g > seen[4].g, 29);
    GLES_CHILD_CHECK(seen[0].b > seen[1].b, 30);
    GLES_CHILD_CHECK(!ComputeSkyboxAmbientProbe(nullptr, probe) && probe.sh[0] == 0.0f, 25);

    ReleaseTempRenderTextures();
    DeleteTempRenderTexturePool();
    ReleaseSkyboxMeshes();
    DestroySingleObject(material);
    DestroySingleObject(shader);
    return 0;
}
}

TEST(SkyboxOnSoftwareRenderer, TheAmbientProbeSeesEachFaceItsOwnPass)
{
    ChildResult result = RunInChild([]() { return skyboxgl::RunOnEgl(skyboxgl::AmbientProbeOfTheSixFaces); });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

namespace skyboxgl
{
// A one-pass sky of 1.0 in every channel, rendered on all six faces: the whole sphere at 1.0 gives
// 1.0 in each channel's first coefficient and nothing in the other eight. With no sun the
// capture's light points along −Z.
int AmbientProbeOfAOnePassSkyOfOne(GfxDeviceGLES& device)
{
    Shader* shader = glpixeltest::LoadPackedShader("Test-SkyboxOnePass.json");
    GLES_CHILD_CHECK(shader != nullptr && shader->IsSupported(), 20);
    Material* material = Material::CreateMaterial(shader, 0);
    CreateTempRenderTexturePool();
    SphericalHarmonicsL2 probe;
    GLES_CHILD_CHECK(ComputeSkyboxAmbientProbe(material, probe), 21);
    for (int channel = 0; channel < 3; ++channel)
    {
        const float* c = probe.sh + channel * 9;
        bool uniform = std::fabs(c[0] - 1.0f) < 1e-3f;
        for (int k = 1; k < 9; ++k)
            uniform = uniform && std::fabs(c[k]) < 1e-3f;
        if (!uniform)
            fprintf(stderr, "channel %d: %f %f %f %f %f %f %f %f %f\n", channel, c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7], c[8]);
        GLES_CHILD_CHECK(uniform, 22 + channel);
    }
    int index = -1;
    GLES_CHILD_CHECK(FindBuiltinVector("_WorldSpaceLightPos0", &index), 25);
    const float* light = device.GetBuiltinParamValues().vectors[index];
    GLES_CHILD_CHECK(light[0] == 0.0f && light[1] == 0.0f && light[2] == -1.0f && light[3] == 0.0f, 26);

    ReleaseTempRenderTextures();
    DeleteTempRenderTexturePool();
    ReleaseSkyboxMeshes();
    DestroySingleObject(material);
    DestroySingleObject(shader);
    return 0;
}
}

TEST(SkyboxOnSoftwareRenderer, AOnePassSkyOfOneGivesAUniformProbeLitFromMinusZ)
{
    ChildResult result = RunInChild([]() { return skyboxgl::RunOnEgl(skyboxgl::AmbientProbeOfAOnePassSkyOfOne); });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}
