/*
 * Builds and takes down the global state that camera tests run in, and makes the objects they use.
 * CameraTest::SetUp installs a recording device, a screen manager and empty camera lists;
 * NewCamera then puts its game objects into a list that TearDown destroys while the device is
 * still installed. RenderingCameraTest wraps this with what rendering needs, and
 * ShadowMaskLightmaps swaps in lightmap settings for its own lifetime.
 */
#include "Runtime/Testing/Graphics/CameraTestSupport.h"
#include <cmath>
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/Camera/Component/RenderManagerCameras.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Graphics/GraphicsSettings.h"
#include "Runtime/Graphics/Texture/RenderSurfaceMap.h"
#include "Runtime/Graphics/Texture/TempRenderTexturePool.h"
#include "Runtime/ShaderRuntime/ShaderPassContext.h"
#include "Runtime/Testing/Graphics/GraphicsTestSupport.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Settings/ScreenManager.h"
#include "Runtime/Scene/Lightmaps/LightmapSettings.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/GraphicsCaps.h"

namespace cameratest
{
namespace
{
// The size lives outside the fixture because the screen manager is made by a plain function with
// no access to the test. CameraTestScreen reads it on every call, so SetScreenSize acts at once on
// the existing manager.
int s_ScreenWidth = 800;
int s_ScreenHeight = 600;

class CameraTestScreen : public ScreenManager
{
public:
    int GetWidth() const override { return s_ScreenWidth; }
    int GetHeight() const override { return s_ScreenHeight; }
};

ScreenManager* CreateCameraTestScreen() { return new CameraTestScreen(); }
void DestroyCameraTestScreen(ScreenManager* screen) { delete screen; }
}

void CameraTest::SetUp()
{
    rendertest::EnsureRendererEnvironment();
    CreateGraphicsCapsInstance();
    if (!FastPropertyName::RegistryExists())
        FastPropertyName::InitializeRegistry();
    // Render textures can be created on the recording device.
    GetGraphicsCaps().maxRenderTextureSize = 8192;
    GetGraphicsCaps().renderTextureFormatSupport[0] = true;
    GetGraphicsCaps().renderTextureNpotSupport = 2;
    device = new RecordingGfxDevice();
    SetGfxDevice(device);
    SetRealGfxDevice(device);
    // A size set by an earlier test would otherwise still be in these globals.
    s_ScreenWidth = 800;
    s_ScreenHeight = 600;
    SetScreenManagerFactory({&CreateCameraTestScreen, &DestroyCameraTestScreen});
    ASSERT_TRUE(CreateScreenManager());
    RenderManagerClearCameras();
    for (int eye = 0; eye < 2; ++eye)
    {
        vr.eyeViews[eye].SetIdentity();
        vr.eyeProjections[eye].SetIdentity();
    }
    vr.cullingView.SetIdentity();
}

void CameraTest::TearDown()
{
    // The fake VR device is a member of the fixture, so the global pointer to it must not outlast
    // the test.
    SetCameraVRInterface(nullptr);
    // The list holds plain pointers: a test that destroys one of these objects itself must also
    // take it out of the list, or it is destroyed twice.
    for (GameObject* go : objects)
        DestroyGameObjectHierarchy(*go);
    objects.clear();
    RenderManagerClearCameras();
    ReleaseScreenManager();
    SetScreenManagerFactory({});
    SetGfxDevice(nullptr);
    SetRealGfxDevice(nullptr);
    delete device;
}

void RenderingCameraTest::SetUp()
{
    CameraTest::SetUp();
    // Replacing the manager, whether or not one existed, keeps state from an earlier test out of
    // this one.
    RenderManager::Destroy();
    RenderManager::Create();
    CreateDefaultPassContext();
    CreateRenderSurfaceMap();
    CreateTempRenderTexturePool();
    graphicsSettings = NewObject<GraphicsSettings>();
    SetManagerInContext(kGraphicsSettingsSlot, graphicsSettings);
}

void RenderingCameraTest::TearDown()
{
    SetManagerInContext(kGraphicsSettingsSlot, nullptr);
    DestroySingleObject(graphicsSettings);
    graphicsSettings = nullptr;
    // The base class destroys the cameras here, while the render manager, the texture pool and the
    // surface map they were rendering with still exist.
    CameraTest::TearDown();
    RenderManager::Destroy();
    GetTempRenderTexturePool()->ReleaseAllTempBuffers();
    DeleteTempRenderTexturePool();
    DestroyRenderSurfaceMap();
    DestroyDefaultPassContext();
}

Camera* CameraTest::NewCamera(bool active)
{
    GameObject* go = NewObject<GameObject>();
    go->SetName("Camera");
    go->AppendComponent(NewObject<Transform>());
    Camera* camera = NewObject<Camera>();
    camera->Reset();
    go->AppendComponent(camera);
    objects.push_back(go);
    // Activation waits until both the Transform and the camera are attached, so the camera never
    // becomes active on a half-built object.
    if (active)
        go->Activate();
    return camera;
}

void CameraTest::SetScreenSize(int width, int height)
{
    s_ScreenWidth = width;
    s_ScreenHeight = height;
}

Matrix4x4f Translation(float x, float y, float z)
{
    Matrix4x4f m;
    m.SetTranslate(Vector3f(x, y, z));
    return m;
}

// Compares axis by axis, not by distance: with a tolerance of 0.5, (0, 0, 0) and (0.5, 0.5, 0.5)
// are near although they lie about 0.87 apart. The limit itself still passes, and a NaN in either
// vector gives false.
bool Near(const Vector3f& a, const Vector3f& b, float tolerance)
{
    return std::fabs(a.x - b.x) <= tolerance && std::fabs(a.y - b.y) <= tolerance && std::fabs(a.z - b.z) <= tolerance;
}

ShadowMaskLightmaps::ShadowMaskLightmaps()
{
    LightmapSettingsServices& services = GetLightmapSettingsServices();
    m_SavedResolve = services.resolveTexture;
    // Every set reference resolves, to the black texture's id.
    services.resolveTexture = [](InstanceID texture, uint32_t& gpuId) {
        gpuId = 0;
        return texture != kInstanceIDNone;
    };
    m_Settings = NewObject<LightmapSettings>();
    LightmapData lightmap;
    lightmap.m_Lightmap = 1;
    lightmap.m_ShadowMask = 2;
    m_Settings->SetLightmaps(&lightmap, 1);
    // This runs after the look-up was replaced, so that the made-up ids 1 and 2 need no real
    // textures behind them.
    m_Settings->UpdateRenderData();
    m_Previous = GetManagerFromContext(kLightmapSettingsSlot);
    SetManagerInContext(kLightmapSettingsSlot, m_Settings);
}

ShadowMaskLightmaps::~ShadowMaskLightmaps()
{
    // The previous manager goes back into the slot before the settings are destroyed, so the slot
    // does not point at a dead object. Nested instances must therefore end in reverse order.
    SetManagerInContext(kLightmapSettingsSlot, m_Previous);
    DestroySingleObject(m_Settings);
    GetLightmapSettingsServices().resolveTexture = m_SavedResolve;
}
}
