/*
 * Bundles the three Mesh binding registrations into one callback; installing and removing pass the
 * same function, so removal names exactly what was added.
 */
#include "Runtime/Graphics/MeshScripting/MeshScriptingWiring.h"
#include "Runtime/Core/Modules/EngineLifecycleCallbacks.h"

namespace
{
void RegisterMeshScriptingBlocks()
{
    RegisterMeshBindings();
    RegisterMeshBlendShapeBindings();
    RegisterMeshCombineBindings();
}
}

void InstallMeshScriptingWiring() { AddBindingBlockRegistration(&RegisterMeshScriptingBlocks); }
void RemoveMeshScriptingWiring() { RemoveBindingBlockRegistration(&RegisterMeshScriptingBlocks); }
