/*
 * Supplies texture lookups to the lightmap settings and a load handler to the scene loading code
 * through hook tables. Installing fills the three hooks and registers the scene callbacks;
 * removing undoes both, callbacks first.
 */
#include "Runtime/Graphics/Lightmaps/LightmapServices.h"
#include "Runtime/Core/Hooks/HookTables.h"
#include "Runtime/Graphics/Lightmaps/LightmapSceneEvents.h"
#include "Runtime/Graphics/Texture/BuiltinTextures.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Scene/LoadingServices.h"
#include "Runtime/Scene/Lightmaps/LightmapSettings.h"

namespace
{
// Lightmaps are stored as 2D textures; a reference to anything else is no lightmap.
bool ResolveLightmapTexture(InstanceID id, uint32_t& gpuId)
{
    Texture2D* texture = id != kInstanceIDNone ? PPtr<Texture2D>::FromInstanceID(id).Get() : nullptr;
    // The id is written in either case: without a texture the caller gets the built-in black one,
    // and only the result tells the two apart.
    gpuId = uint32_t(texture != nullptr ? texture->GetTextureID() : GetBuiltinBlackTextureID());
    return texture != nullptr;
}

bool LightmapTextureDecodeInputs(InstanceID id, int32_t& usageMode, int32_t& colorSpace)
{
    Texture2D* texture = id != kInstanceIDNone ? PPtr<Texture2D>::FromInstanceID(id).Get() : nullptr;
    // On failure both outputs are left untouched, so they may be used only after a true result.
    if (texture == nullptr)
        return false;
    usageMode = texture->GetUsageMode();
    colorSpace = texture->GetColorSpace();
    return true;
}
}

void InstallLightmapServices()
{
    InstallHook(GetLightmapSettingsServices().resolveTexture, &ResolveLightmapTexture);
    InstallHook(GetLightmapSettingsServices().textureDecodeInputs, &LightmapTextureDecodeInputs);
    InstallHook(GetSceneLoadingServices().lightmapsOnSceneLoaded, &LightmapsOnSceneLoaded);
    RegisterLightmapSceneCallbacks();
}

void RemoveLightmapServices()
{
    UnregisterLightmapSceneCallbacks();
    ClearHook(GetSceneLoadingServices().lightmapsOnSceneLoaded);
    ClearHook(GetLightmapSettingsServices().resolveTexture);
    ClearHook(GetLightmapSettingsServices().textureDecodeInputs);
}
