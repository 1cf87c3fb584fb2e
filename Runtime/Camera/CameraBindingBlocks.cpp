/*
 * Calls the registration functions declared in its header one after another, so a single call
 * covers the whole set. Nothing is returned or checked, and no state is shared here between the
 * calls.
 */
#include "Runtime/Camera/CameraBindingBlocks.h"

// A new block needs its declaration in the header and its call in this list. No guard stops a
// second run, which would call the registrations again.
void RegisterCameraBindingBlocks()
{
    RegisterBillboardBindings();
    RegisterCameraBindings();
    RegisterCameraRenderingBindings();
    RegisterCameraRenderRequestBindings();
    RegisterCommandBufferBindings();
    RegisterCullingGroupBindings();
    RegisterCustomRenderTextureBindings();
    RegisterGeometryUtilityBindings();
    RegisterGLImmediateBindings();
    RegisterGLMatrixBindings();
    RegisterGraphicsBlitBindings();
    RegisterGraphicsDeviceBindings();
    RegisterGraphicsDrawBindings();
    RegisterGraphicsSettingsBindings();
    RegisterGraphicsRenderTargetBindings();
    RegisterLightBindings();
    RegisterLightmapSettingsBindings();
    RegisterLightProbesBindings();
    RegisterMaterialBindings();
    RegisterProjectorBindings();
    RegisterRenderSettingsBindings();
    RegisterShaderBindings();
    RegisterShaderPropertyBindings();
    RegisterShaderVariantCollectionBindings();
    RegisterShadowSupportBindings();
    RegisterSkyboxBindings();
    RegisterSphericalHarmonicsBindings();
    RegisterTextureAtlasBindings();
    RegisterTextureCopyBindings();
}
