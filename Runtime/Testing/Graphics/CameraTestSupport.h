#pragma once
// What the camera tests share: the object model, a recording device, an 800 x 600 screen, the
// render manager's camera lists emptied, cameras on game objects with a Transform, and a fake VR
// device the tests switch on.
#include <gtest/gtest.h>
#include <vector>
#include "Runtime/GfxDevice/Interface/RecordingGfxDevice.h"
#include "Runtime/Camera/Component/Camera.h"
#include "Runtime/Camera/Component/CameraVRDevice.h"
#include "Runtime/Testing/Graphics/CameraEventRecorder.h"

class GameObject;
class GraphicsSettings;
class LightmapSettings;
class Object;

namespace cameratest
{
class FakeVRDevice : public CameraVRDevice
{
public:
    bool IsActive() const override { return active; }
    float GetFieldOfView() const override { return fieldOfView; }
    bool SuppliesEyeSeparation() const override { return suppliesSeparation; }
    float GetEyeSeparation() const override { return separation; }
    Matrix4x4f GetEyeViewMatrix(const Camera&, int eye) override { return eyeViews[eye]; }
    Matrix4x4f GetEyeProjectionMatrix(const Camera&, int eye) override { return eyeProjections[eye]; }
    Matrix4x4f GetCullingViewMatrix(const Camera&) override { return cullingView; }
    int GetEyeTextureWidth() const override { return 1024; }
    int GetEyeTextureHeight() const override { return 512; }
    int GetEyeTextureDimension() const override { return 2; }
    void RegisterCamera(InstanceID transform) override { registered.push_back(transform); }
    void UnregisterCamera(InstanceID transform) override { unregistered.push_back(transform); }
    void SetCamera(InstanceID transform) override { given.push_back(transform); }
    bool KeepsMonoSkybox() const override { return keepsMonoSkybox; }

    bool active = true;
    bool keepsMonoSkybox = true;
    float fieldOfView = 100.0f;
    bool suppliesSeparation = false;
    float separation = 0.064f;
    Matrix4x4f eyeViews[2];
    Matrix4x4f eyeProjections[2];
    Matrix4x4f cullingView;
    std::vector<InstanceID> registered, unregistered, given;
};

class CameraTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;
    // A reset camera on its own game object; active ones are added to the render manager.
    Camera* NewCamera(bool active = true);
    void SetScreenSize(int width, int height);
    void UseVRDevice() { SetCameraVRInterface(&vr); }

    RecordingGfxDevice* device = nullptr;
    FakeVRDevice vr;
    std::vector<GameObject*> objects;
};

// A camera test whose cameras render through a fresh render manager: the default pass context,
// the render-surface map, the temporary render-texture pool and graphics settings in their slot.
class RenderingCameraTest : public CameraTest
{
protected:
    void SetUp() override;
    void TearDown() override;
    GraphicsSettings* graphicsSettings = nullptr;
};

// Lightmap settings in their manager slot whose one lightmap has a shadow mask, so that the
// lightmaps report shadow masks while this lives; the slot and the texture look-up are put back
// after.
class ShadowMaskLightmaps
{
public:
    ShadowMaskLightmaps();
    ~ShadowMaskLightmaps();
    ShadowMaskLightmaps(const ShadowMaskLightmaps&) = delete;
    ShadowMaskLightmaps& operator=(const ShadowMaskLightmaps&) = delete;

private:
    LightmapSettings* m_Settings = nullptr;
    Object* m_Previous = nullptr;
    bool (*m_SavedResolve)(InstanceID, uint32_t&) = nullptr;
};

Matrix4x4f Translation(float x, float y, float z);
bool Near(const Vector3f& a, const Vector3f& b, float tolerance = 1e-4f);
}
