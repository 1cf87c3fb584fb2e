#pragma once
// The device and render-manager state a script-requested camera render saves before it starts
// and puts back when it ends: viewport and scissor, the bound colour target and sRGB writes, the
// current camera and camera-stack state, the device matrices, and the pass context's camera depth
// textures. Main thread; the calling thread's device.
#include <cstdint>
#include "Runtime/GfxDevice/Interface/GfxDeviceTypes.h"
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Transfer/InstanceID.h"

struct CameraStackRenderingState;

struct CameraRenderOldState
{
    RectInt viewport;
    RectInt scissor;
    bool scissorEnabled = false;
    InstanceID activeColorTexture = kInstanceIDNone;   // none for the back buffer
    bool sRGBWrite = false;
    InstanceID currentCamera = kInstanceIDNone;
    CameraStackRenderingState* cameraStackState = nullptr;
    Matrix4x4f world;
    Matrix4x4f view;
    Matrix4x4f projection;
    // A texture the pass context did not have stays unset.
    bool hasDepthTexture = false;
    TexturePropertyEntry depthTexture;
    bool hasDepthNormalsTexture = false;
    TexturePropertyEntry depthNormalsTexture;

    static void SaveOldState(CameraRenderOldState& out, const ShaderPropertySheet& passProperties);
    void RestoreOldState(ShaderPropertySheet& passProperties) const;
};
