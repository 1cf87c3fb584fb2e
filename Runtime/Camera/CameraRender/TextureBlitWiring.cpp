/*
 * Fills three slots of the texture blit hook table with functions that draw through the default
 * pass context, and empties the same slots on removal. Two small adapters narrow the wider blit
 * calls to the hook signatures by fixing the scale, offset and first numeric argument, while the
 * material slot points straight at GetBlitMaterial.
 */
#include "Runtime/Camera/CameraRender/TextureBlitWiring.h"
#include "Runtime/Camera/CameraRender/ImageEffectBlits.h"
#include "Runtime/Core/Hooks/HookTables.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Runtime/Graphics/Texture/TextureBlitHooks.h"
#include "Runtime/ShaderRuntime/ShaderPassContext.h"

namespace
{
// Together these two leave coordinates unchanged: 0.25 maps to 0.25 * 1 + 0 = 0.25.
const float kUnitScale[2] = {1.0f, 1.0f};
const float kZeroOffset[2] = {0.0f, 0.0f};

void BlitWholeTexture(Texture* source, RenderTexture* destination)
{
    BlitTexture(GetDefaultPassContext(), source, destination, 0, kUnitScale, kZeroOffset, false);
}

void BlitTextureWithMaterialPass(Texture* source, RenderTexture* destination, Material& material, int32_t pass, uint32_t flags, int32_t cubeFace)
{
    BlitTextureWithMaterial(GetDefaultPassContext(), source, destination, 0, material, pass, flags, cubeFace, kUnitScale, kZeroOffset);
}
}

void InstallTextureBlits()
{
    TextureBlitHooks& blits = GetTextureBlitHooks();
    InstallHook(blits.blitTexture, &BlitWholeTexture);
    InstallHook(blits.blitTextureWithMaterial, &BlitTextureWithMaterialPass);
    InstallHook(blits.blitMaterial, &GetBlitMaterial);
}

void RemoveTextureBlits()
{
    TextureBlitHooks& blits = GetTextureBlitHooks();
    ClearHook(blits.blitTexture);
    ClearHook(blits.blitTextureWithMaterial);
    ClearHook(blits.blitMaterial);
}
