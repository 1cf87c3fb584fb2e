#include "Runtime/Graphics/GraphicsWiring.h"
#include "Runtime/Graphics/Lightmaps/LightmapServices.h"
#include "Runtime/Graphics/Texture/AsyncUploadManager.h"
#include "Runtime/Graphics/Texture/TextureSheetQueries.h"

void InstallGraphicsWiring()
{
    InstallTextureSheetQueries();
    InstallAsyncUploadDeviceHooks();
    InstallLightmapServices();
}

void RemoveGraphicsWiring()
{
    RemoveTextureSheetQueries();
    RemoveAsyncUploadDeviceHooks();
    RemoveLightmapServices();
}
