/*
 * Gives the engine a single callback that registers each group of texture calls in turn.
 * Installing and removing pass the same function pointer, which is how the removal names its
 * entry.
 */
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
    RegisterTexture3DBindings();
    RegisterSparseTextureBindings();
    RegisterRenderTextureBindings();
}
}

void InstallTextureScriptingWiring() { AddBindingBlockRegistration(&RegisterTextureScriptingBlocks); }
void RemoveTextureScriptingWiring() { RemoveBindingBlockRegistration(&RegisterTextureScriptingBlocks); }
