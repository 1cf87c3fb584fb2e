#include "Runtime/Graphics/TextureScripting/TextureScriptingWiring.h"
#include "Runtime/Core/Modules/EngineLifecycleCallbacks.h"

namespace
{
void RegisterTextureScriptingBlocks()
{
    RegisterTextureBindings();
    RegisterTexture2DBindings();
    RegisterCubemapBindings();
    RegisterTextureArrayBindings();
    RegisterRenderTextureBindings();
}
}

void InstallTextureScriptingWiring() { AddBindingBlockRegistration(&RegisterTextureScriptingBlocks); }
void RemoveTextureScriptingWiring() { RemoveBindingBlockRegistration(&RegisterTextureScriptingBlocks); }
