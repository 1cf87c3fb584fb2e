/*
 * Connects the renderer library to the engine's hook tables and takes the connections out again.
 * Scene loading reaches textures through two function pointers: one yields an upload's command and
 * counter, the other answers whether that pair has finished. Installing and removing mirror each
 * other entry by entry, so an addition to one needs its counterpart in the other.
 */
#include "Runtime/Graphics/GraphicsWiring.h"
#include "Runtime/Core/Hooks/HookTables.h"
#include "Runtime/Core/Modules/EngineLifecycleCallbacks.h"
#include "Runtime/Graphics/ActiveColorGamutBindings.h"
#include "Runtime/Graphics/Lightmaps/LightmapServices.h"
#include "Runtime/Graphics/PrimitiveMeshAndMaterial.h"
#include "Runtime/Graphics/Texture/AsyncUploadManager.h"
#include "Runtime/Graphics/Texture/Texture.h"
#include "Runtime/Scene/LoadingServices.h"
#include "Runtime/Graphics/Texture/TextureSheetQueries.h"

namespace
{
// A loaded texture whose pixels are still on their way to the device joins the scene once they
// have arrived.
uint32_t TextureUploadInFlight(Object& object, void** command)
{
    // An object of any other type gives 0 and leaves the command pointer unwritten.
    return object.Is<Texture>() ? static_cast<Texture&>(object).GetUploadInFlight(command) : 0;
}

bool IsTextureUploadDone(void* command, uint32_t counter)
{
    // The hook passes the command untyped, so it must be one that belongs to an
    // AsyncTextureUploadRequest.
    return AsyncUploadManager::IsUploadComplete(static_cast<const AsyncTextureUploadRequest*>(command), int32_t(counter));
}
}

void InstallGraphicsWiring()
{
    InstallTextureSheetQueries();
    InstallAsyncUploadDeviceHooks();
    InstallLightmapServices();
    InstallPrimitiveMeshAndMaterial();
    SceneLoadingServices& loading = GetSceneLoadingServices();
    InstallHook(loading.uploadGetPending, &TextureUploadInFlight);
    InstallHook(loading.uploadIsDone, &IsTextureUploadDone);
    AddBindingBlockRegistration(&RegisterActiveColorGamutBindings);
}

void RemoveGraphicsWiring()
{
    RemoveTextureSheetQueries();
    RemoveAsyncUploadDeviceHooks();
    RemoveLightmapServices();
    RemovePrimitiveMeshAndMaterial();
    ClearHook(GetSceneLoadingServices().uploadGetPending);
    ClearHook(GetSceneLoadingServices().uploadIsDone);
    RemoveBindingBlockRegistration(&RegisterActiveColorGamutBindings);
}
