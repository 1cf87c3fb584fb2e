#include "Runtime/Graphics/GraphicsWiring.h"
#include "Runtime/Graphics/Texture/AsyncUploadManager.h"
#include "Runtime/Graphics/Texture/TextureSheetQueries.h"

void InstallGraphicsWiring()
{
    InstallTextureSheetQueries();
    InstallAsyncUploadDeviceHooks();
}

void RemoveGraphicsWiring()
{
    RemoveTextureSheetQueries();
    RemoveAsyncUploadDeviceHooks();
}
