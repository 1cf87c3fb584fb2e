/*
 * Adds the script bindings of property blocks, renderers and mesh filters as a single block, using
 * the same function pointer to add and remove it.
 */
#include "Runtime/Graphics/RendererScripting/RendererScriptingWiring.h"
#include "Runtime/Core/Modules/EngineLifecycleCallbacks.h"

namespace
{
void RegisterRendererScriptingBlocks()
{
    RegisterMaterialPropertyBlockBindings();
    RegisterRendererBindings();
    RegisterMeshFilterBindings();
}
}

void InstallRendererScriptingWiring() { AddBindingBlockRegistration(&RegisterRendererScriptingBlocks); }
void RemoveRendererScriptingWiring() { RemoveBindingBlockRegistration(&RegisterRendererScriptingBlocks); }
