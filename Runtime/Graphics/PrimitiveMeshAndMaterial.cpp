/*
 * Supplies the renderer side of primitive creation as two functions placed in the object layer's
 * hook slots. Installing fills both slots and removing clears both, so the object layer reaches
 * meshes and materials only through the hooks. Both functions cast the component unchecked: the
 * caller must pass a mesh filter or a renderer respectively.
 */
#include "Runtime/Graphics/PrimitiveMeshAndMaterial.h"
#include "Runtime/Core/Hooks/HookTables.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/MeshFilter.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Objects/PrimitiveObjects.h"
#include "Runtime/Resources/BuiltinResourceManager.h"
#include "Runtime/ShaderRuntime/Material.h"

void GiveBuiltinMeshToFilter(Component& meshFilter, const char* meshName)
{
    BuiltinResourceManager* builtin = GetBuiltinResourceManagerPtr();
    // A missing manager and a missing mesh end alike: the filter is given the none id.
    Object* mesh = builtin != nullptr ? builtin->GetResource(Mesh::GetTypeStatic(), core::string(meshName, kMemTempAlloc)) : nullptr;
    static_cast<MeshFilter&>(meshFilter).SetSharedMesh(mesh != nullptr ? mesh->GetInstanceID() : kInstanceIDNone);
}

void GiveDefaultMaterialToRenderer(Component& meshRenderer)
{
    Renderer& renderer = static_cast<Renderer&>(meshRenderer);
    Material* material = Material::GetDefaultPipelineMaterial();
    // SetMaterial refuses an index outside the list, so slot 0 must exist first.
    if (renderer.GetMaterials().empty())
        renderer.SetMaterialCount(1);
    renderer.SetMaterial(MaterialReference::FromInstanceID(material != nullptr ? material->GetInstanceID() : kInstanceIDNone), 0);
}

void InstallPrimitiveMeshAndMaterial()
{
    PrimitiveHooks& hooks = GetPrimitiveHooks();
    InstallHook(hooks.setBuiltinMesh, &GiveBuiltinMeshToFilter);
    InstallHook(hooks.setDefaultMaterial, &GiveDefaultMaterialToRenderer);
}

void RemovePrimitiveMeshAndMaterial()
{
    ClearHook(GetPrimitiveHooks().setBuiltinMesh);
    ClearHook(GetPrimitiveHooks().setDefaultMaterial);
}
