/*
 * Takes a snapshot of the graphics device, the current camera and two camera depth textures, then
 * writes it back so that a nested camera render leaves its caller's state as it was. SaveOldState
 * fills a plain struct and RestoreOldState replays it, so the two belong in pairs around one
 * render, with the same property sheet passed to both. Textures and cameras are held as instance
 * IDs and looked up again on restore, while the camera stack state is held as a raw pointer and
 * must still exist by then.
 */
#include "Runtime/Camera/Component/CameraRenderOldState.h"
#include "Runtime/Camera/CameraRender/CameraStacks.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/Camera/Component/Camera.h"
#include "Runtime/Camera/Component/CameraVRDevice.h"
#include "Runtime/Camera/Component/RenderManagerCameras.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Runtime/Shaders/FastPropertyName.h"

namespace
{
bool FindCameraTextureEntry(const ShaderPropertySheet& sheet, const char* name, TexturePropertyEntry& out)
{
    // Find answers a negative index when the sheet has no texture of that name; out is then left
    // untouched, so callers must test the result before using it.
    const int32_t index = sheet.Find(FastPropertyName::FromName(name), kShaderPropTexture);
    if (index < 0)
        return false;
    // The entry is copied by value, so later writes to the sheet do not change what was saved.
    out = *sheet.GetTextureEntryAt(int32_t(ShaderPropertySheet::GetOffset(sheet.GetDescriptor(index))));
    return true;
}
}

void CameraRenderOldState::SaveOldState(CameraRenderOldState& out, const ShaderPropertySheet& passProperties)
{
    GfxDevice& device = GetGfxDevice();
    out.viewport = device.GetViewport();
    out.scissor = device.GetScissorRect();
    out.scissorEnabled = device.IsScissorEnabled();
    RenderTexture* active = RenderTexture::GetActive(0);
    out.activeColorTexture = active != nullptr ? active->GetInstanceID() : kInstanceIDNone;
    out.sRGBWrite = device.GetSRGBWrite();
    Camera* current = RenderManagerGetCurrentCamera();
    out.currentCamera = current != nullptr ? current->GetInstanceID() : kInstanceIDNone;
    out.cameraStackState = GetCurrentCameraStackState();
    out.world = device.GetWorldMatrix();
    out.view = device.GetViewMatrix();
    out.projection = device.GetProjectionMatrix();
    out.hasDepthTexture = FindCameraTextureEntry(passProperties, "_CameraDepthTexture", out.depthTexture);
    out.hasDepthNormalsTexture = FindCameraTextureEntry(passProperties, "_CameraDepthNormalsTexture", out.depthNormalsTexture);
}

void CameraRenderOldState::RestoreOldState(ShaderPropertySheet& passProperties) const
{
    // The target is bound before the viewport and scissor are set, so the saved rectangles have
    // the last word over anything the bind does to them.
    RenderTexture::SetActive(PPtr<RenderTexture>::FromInstanceID(activeColorTexture).Get());
    GfxDevice& device = GetGfxDevice();
    device.SetViewport(viewport);
    if (scissorEnabled)
        device.SetScissorRect(scissor);
    else
        device.DisableScissor();
    device.SetSRGBWrite(sRGBWrite);
    RenderManagerSetCurrentCamera(PPtr<Camera>::FromInstanceID(currentCamera).Get());
    // The camera passed here comes from the manager's own ID at this point, not from
    // currentCamera; the saved value this call puts back is the stack state.
    if (RenderManager* manager = GetRenderManagerPtr())
        manager->SetCurrentCamera(DerefCameraPPtr(manager->GetCurrentCameraID()), cameraStackState);
    device.SetProjectionMatrix(projection);
    device.SetViewMatrix(view);
    device.SetWorldMatrix(world);
    if (hasDepthTexture)
        passProperties.SetTextureEntry(FastPropertyName::FromName("_CameraDepthTexture"), &depthTexture);
    if (hasDepthNormalsTexture)
        passProperties.SetTextureEntry(FastPropertyName::FromName("_CameraDepthNormalsTexture"), &depthNormalsTexture);
}
