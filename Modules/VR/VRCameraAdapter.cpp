/*
 * Answers the cameras' stereo questions by forwarding them to whichever VR device is current at
 * the moment of the call, so no device pointer is kept between calls. Without a device the answers
 * are neutral: identity matrices, zero sizes, an aspect ratio of 1 or a null texture. One static
 * adapter object is installed as the camera VR interface, and its address tells whether it is the
 * installed one. A camera render passes through BeginEye and EndEye for an eye, and BeginEye also
 * advances the pass counter that installation resets.
 */
#include "Modules/VR/VRCameraAdapter.h"

#include <cmath>
#include "Modules/VR/VRDevice.h"
#include "Runtime/Camera/CameraRender/CameraStacks.h"
#include "Runtime/Camera/Component/Camera.h"
#include "Runtime/Camera/Component/CameraVRDevice.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Math/Rectf.h"

namespace
{
// Reset by installation only, so the count can still be read after the adapter was removed.
uint64_t s_EyePasses = 0;

class VRCameraAdapter final : public CameraVRDevice
{
public:
    bool IsActive() const override { return Device() != nullptr && Device()->IsActive(); }
    // A field of view no projection can use leaves each camera its own, so that the camera's own
    // matrices stay a fallback.
    bool ProvidesFieldOfView() const override
    {
        const VRDevice* device = Device();
        // NaN, infinity, zero and negative angles all fail here. GetFieldOfView hands on the
        // device's value without these checks, so ask this method first.
        return device != nullptr && device->ProvidesFieldOfView() && std::isfinite(device->GetFieldOfView()) && device->GetFieldOfView() > 0.0f;
    }
    float GetFieldOfView() const override { return Device() != nullptr ? Device()->GetFieldOfView() : 0.0f; }
    bool SuppliesEyeSeparation() const override { return Device() != nullptr && Device()->ProvidesEyeSeparation(); }
    float GetEyeSeparation() const override { return Device() != nullptr ? Device()->GetEyeSeparation() : 0.0f; }

    Matrix4x4f GetEyeViewMatrix(const Camera& camera, int eye) override
    {
        // Identity is set first because it is the answer when no device is loaded. The const_cast
        // is needed because the device takes a mutable camera.
        Matrix4x4f view;
        view.SetIdentity();
        if (VRDevice* device = Device())
            device->GetStereoViewMatrix(view, const_cast<Camera&>(camera), eye);
        return view;
    }

    Matrix4x4f GetEyeProjectionMatrix(const Camera& camera, int eye) override
    {
        Matrix4x4f projection;
        projection.SetIdentity();
        if (VRDevice* device = Device())
            device->GetStereoProjectionMatrix(projection, const_cast<Camera&>(camera), eye);
        return projection;
    }

    Matrix4x4f GetCullingViewMatrix(const Camera& camera) override
    {
        // The device computes both culling matrices in one call, so this getter and the next each
        // run the whole computation and keep one half of it.
        Matrix4x4f view, projection;
        CullingMatrices(camera, view, projection);
        return view;
    }

    Matrix4x4f GetCullingProjectionMatrix(const Camera& camera) override
    {
        Matrix4x4f view, projection;
        CullingMatrices(camera, view, projection);
        return projection;
    }

    int GetEyeTextureWidth() const override { return Device() != nullptr ? Device()->GetEyeTextureWidth() : 0; }
    int GetEyeTextureHeight() const override { return Device() != nullptr ? Device()->GetEyeTextureHeight() : 0; }
    int GetEyeTextureDimension() const override { return Device() != nullptr ? Device()->GetEyeTextureDimension() : 2; }

    // Tracked camera Transforms arrive with the tracking-node object.
    void RegisterCamera(InstanceID) override {}
    void UnregisterCamera(InstanceID) override {}
    void SetCamera(InstanceID) override {}

    float SetupStereoEyes(const Rectf& viewport, bool firstEyeIsRight) override
    {
        VRDevice* device = Device();
        // Eye 1 is the right eye, so a right-first order asks for the aspect ratio of eye 1,
        // otherwise of eye 0.
        return device != nullptr ? device->GetAspectRatio(viewport, firstEyeIsRight ? 1 : 0, false) : 1.0f;
    }

    void BeginEye(Camera& camera, int eye) override
    {
        // Counted before the device lookup, so a pass counts even when no device is there to begin
        // it.
        ++s_EyePasses;
        if (VRDevice* device = Device())
        {
            // An eye drawn into an intermediate of its own fills it; the copy into the double-wide
            // eye texture puts it into its half.
            const CameraStackRenderingState* stack = GetCurrentCameraStackState();
            // Outside a camera stack there is no state to ask, and the eye is then begun without
            // the full width.
            const bool fullWidth = stack != nullptr && stack->DrawsEyesThroughOneEyeIntermediate();
            (void)device->BeginEyeRender(camera, eye, fullWidth);
        }
    }

    void EndEye(Camera& camera, int eye, const StereoEyeResult&) override
    {
        if (VRDevice* device = Device())
            device->EndEyeRender(camera, eye);
    }

    RenderTexture* GetEyeTexture(int eye) override { return Device() != nullptr ? Device()->GetEyeTexture(eye) : nullptr; }

    void CheckEyeTextureAntiAliasing(Camera& camera) override
    {
        if (VRDevice* device = Device())
            device->CheckAntiAliasing(&camera);
    }

private:
    static VRDevice* Device() { return GetVRDevice(); }

    static void CullingMatrices(const Camera& camera, Matrix4x4f& view, Matrix4x4f& projection)
    {
        // Both outputs are set before the lookup so that callers get identity matrices without a
        // device. The separation is a required output of the device call and is dropped here.
        view.SetIdentity();
        projection.SetIdentity();
        float separation = 0.0f;
        if (VRDevice* device = Device())
            device->GetStereoCullingMatrices(const_cast<Camera&>(camera), view, projection, separation);
    }
};

VRCameraAdapter s_Adapter;
} // namespace

void InstallVRCameraAdapter()
{
    // Installing again while already installed changes nothing and keeps the running pass count.
    if (GetCameraVRInterface() == &s_Adapter)
        return;
    s_EyePasses = 0;
    SetCameraVRInterface(&s_Adapter);
}

void RemoveVRCameraAdapter()
{
    // An interface that someone else has installed since then is left in place.
    if (GetCameraVRInterface() == &s_Adapter)
        SetCameraVRInterface(nullptr);
}

uint64_t GetVREyePassCount()
{
    return s_EyePasses;
}
