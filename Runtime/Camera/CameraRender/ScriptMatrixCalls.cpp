/*
 * Applies script matrix changes directly to the device and keeps view, world and projection on
 * three separate stacks. Pushes and pops have to be paired, because each moves all three stacks
 * together; the state reset relies on such a pair to carry the matrices across. The orthographic
 * loads share one helper, which replaces projection and view but leaves the world matrix alone.
 */
#include "Runtime/Camera/CameraRender/ScriptMatrixCalls.h"
#include "Runtime/Camera/Component/Camera.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/MatrixStack.h"
#include "Runtime/Math/Rectf.h"

namespace
{
const float kOrthoNear = -1.0f;
const float kOrthoFar = 100.0f;

void LoadOrthoProjection(GfxDevice& device, float left, float right, float bottom, float top)
{
    Matrix4x4f projection;
    projection.SetOrtho(left, right, bottom, top, kOrthoNear, kOrthoFar);
    device.SetProjectionMatrix(projection);
    Matrix4x4f identity;
    identity.SetIdentity();
    device.SetViewMatrix(identity);
}
}

void ScriptPushMatrix(GfxDevice& device)
{
    GetMatrixStack(kMatrixStackView).PushMatrix(device.GetViewMatrix());
    GetMatrixStack(kMatrixStackWorld).PushMatrix(device.GetWorldMatrix());
    GetMatrixStack(kMatrixStackProjection).PushMatrix(device.GetProjectionMatrix());
}

void ScriptPopMatrix(GfxDevice& device)
{
    MatrixStack& world = GetMatrixStack(kMatrixStackWorld);
    MatrixStack& view = GetMatrixStack(kMatrixStackView);
    MatrixStack& projection = GetMatrixStack(kMatrixStackProjection);
    world.Pop();
    view.Pop();
    projection.Pop();
    device.SetProjectionMatrix(projection.GetMatrix());
    device.SetViewMatrix(view.GetMatrix());
    device.SetWorldMatrix(world.GetMatrix());
}

void ScriptInvalidateState(GfxDevice& device)
{
    ScriptPushMatrix(device);
    device.InvalidateState();
    ScriptPopMatrix(device);
}

void ScriptLoadOrtho(GfxDevice& device) { LoadOrthoProjection(device, 0.0f, 1.0f, 0.0f, 1.0f); }

void ScriptLoadPixelMatrix(GfxDevice& device, const Camera* currentCamera)
{
    if (currentCamera == nullptr)
        return;
    const Rectf r = currentCamera->GetScreenViewportRect();
    // Turns position and size into edges: a viewport at (10, 20) of 100 by 50 gives left 10, right
    // 110, bottom 20 and top 70, so one unit is one pixel.
    LoadOrthoProjection(device, r.x, r.x + r.width, r.y, r.y + r.height);
}

void ScriptLoadPixelMatrixArgs(GfxDevice& device, float left, float right, float bottom, float top)
{
    LoadOrthoProjection(device, left, right, bottom, top);
}

void ScriptLoadIdentity(GfxDevice& device)
{
    Matrix4x4f identity;
    identity.SetIdentity();
    device.SetViewMatrix(identity);
}

void ScriptLoadProjectionMatrix(GfxDevice& device, const Matrix4x4f& projection)
{
    device.SetProjectionMatrix(projection);
    // Setting a view makes the device recompute its view-projection. No view is set here, so the
    // update is requested explicitly.
    device.UpdateViewProjectionMatrix();
}
