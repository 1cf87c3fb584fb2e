#include "Runtime/Graphics/GraphicsWiring.h"
#include "Runtime/Core/Hooks/HookTables.h"
#include "Runtime/Core/Modules/EngineLifecycleCallbacks.h"
#include "Runtime/Graphics/ActiveColorGamutBindings.h"
#include "Runtime/Graphics/Lightmaps/LightmapServices.h"
#include "Runtime/Graphics/Texture/AsyncUploadManager.h"
#include "Runtime/Graphics/Texture/TextureSheetQueries.h"
#include "Runtime/Graphics/GraphicsSettings.h"
#include "Runtime/ShaderRuntime/ShaderWarmup.h"

void InstallGraphicsWiring()
{
    InstallTextureSheetQueries();
    InstallAsyncUploadDeviceHooks();
    InstallHook(GetGraphicsSettingsHooks().warmUpVariantCollection, &WarmUpVariantCollectionByID);
    InstallLightmapServices();
    AddBindingBlockRegistration(&RegisterActiveColorGamutBindings);
}

void RemoveGraphicsWiring()
{
    RemoveTextureSheetQueries();
    RemoveAsyncUploadDeviceHooks();
    ClearHook(GetGraphicsSettingsHooks().warmUpVariantCollection);
    RemoveLightmapServices();
    RemoveBindingBlockRegistration(&RegisterActiveColorGamutBindings);
}
