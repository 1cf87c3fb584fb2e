#pragma once
// The camera library's script binding blocks, one registration function per block, and the one
// function its row of the engine's wiring list adds to the runtime's start-up.
void RegisterCameraBindingBlocks();

void RegisterBillboardBindings();
void RegisterCameraBindings();
void RegisterCameraRenderingBindings();
void RegisterCameraRenderRequestBindings();
void RegisterCommandBufferBindings();
void RegisterCullingGroupBindings();
void RegisterCustomRenderTextureBindings();
void RegisterGeometryUtilityBindings();
void RegisterGLImmediateBindings();
void RegisterGLMatrixBindings();
void RegisterGraphicsBlitBindings();
void RegisterGraphicsDeviceBindings();
void RegisterGraphicsDrawBindings();
void RegisterGraphicsSettingsBindings();
void RegisterGraphicsRenderTargetBindings();
void RegisterLightBindings();
void RegisterLightmapSettingsBindings();
void RegisterLightProbesBindings();
void RegisterMaterialBindings();
void RegisterProjectorBindings();
void RegisterRenderSettingsBindings();
void RegisterShaderBindings();
void RegisterShaderPropertyBindings();
void RegisterShaderVariantCollectionBindings();
void RegisterShadowSupportBindings();
void RegisterSkyboxBindings();
void RegisterSphericalHarmonicsBindings();
void RegisterTextureAtlasBindings();
void RegisterTextureCopyBindings();
