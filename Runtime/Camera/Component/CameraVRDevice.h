#pragma once
// The VR device as cameras use it, reached through GetCameraVRInterface: the VR module sets it
// while a device is loaded (tests set a fake), and null means no device, which is the ordinary
// case, so every caller tests it. Main thread only.
#include <cstdint>
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Math/Rectf.h"
#include "Runtime/Math/Vector3f.h"
#include "Runtime/Transfer/InstanceID.h"

class Camera;
class RenderTexture;

// What an eye's render answers; the device gets it back when the eye ends.
struct StereoEyeResult
{
    int32_t first = 0;
    int32_t second = 0;
};

// The VR device as cameras use it.
class CameraVRDevice
{
public:
    virtual ~CameraVRDevice() = default;
    virtual bool IsActive() const = 0;
    virtual float GetFieldOfView() const = 0;
    // Whether cameras take GetFieldOfView in stereo; a device without optics of its own leaves
    // each camera its field of view.
    virtual bool ProvidesFieldOfView() const { return true; }
    virtual bool SuppliesEyeSeparation() const = 0;
    virtual float GetEyeSeparation() const = 0;
    virtual Matrix4x4f GetEyeViewMatrix(const Camera& camera, int eye) = 0;
    virtual Matrix4x4f GetEyeProjectionMatrix(const Camera& camera, int eye) = 0;
    // The view matrix one culling pass for both eyes would use.
    virtual Matrix4x4f GetCullingViewMatrix(const Camera& camera) = 0;
    virtual int GetEyeTextureWidth() const = 0;
    virtual int GetEyeTextureHeight() const = 0;
    virtual int GetEyeTextureDimension() const = 0;
    // Cameras are identified by their transforms.
    virtual void RegisterCamera(InstanceID transform) = 0;
    virtual void UnregisterCamera(InstanceID transform) = 0;
    virtual void SetCamera(InstanceID transform) = 0;

    // A stereo render of one camera, in the order the camera calls them: the render begins (one
    // culling pass for both eyes, or one per eye), the eyes are set up for the camera's normalized
    // viewport (answering the aspect to use), then each eye begins and ends around its render.
    virtual void BeginStereoRender(Camera&, bool /*singleCull*/) {}
    virtual float SetupStereoEyes(const Rectf& /*viewport*/, bool /*firstEyeIsRight*/) { return 1.0f; }
    // The projection of one culling pass for both eyes (with GetCullingViewMatrix).
    virtual Matrix4x4f GetCullingProjectionMatrix(const Camera& camera) { return GetEyeProjectionMatrix(camera, 0); }
    virtual void BeginEye(Camera&, int /*eye*/) {}
    virtual void EndEye(Camera&, int /*eye*/, const StereoEyeResult& /*result*/) {}

    // The texture an eye is shown from; null without eye textures.
    virtual RenderTexture* GetEyeTexture(int /*eye*/) { return nullptr; }
    // At the end of a stereo camera stack: the eye textures follow the quality level's
    // antialiasing when the stack drew straight into them, then the device learns the stack is done.
    virtual void CheckEyeTextureAntiAliasing(Camera&) {}
    virtual void FinishCameraStack() {}
    // The skybox's query: a stereo camera's skybox takes the stereo placement (centred on the
    // camera, inside its far plane) only when this answers false. The base keeps the placement
    // every other camera gets.
    virtual bool KeepsMonoSkybox() const { return true; }
};
