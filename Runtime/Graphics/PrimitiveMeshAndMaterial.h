#pragma once
// What a primitive game object made by the object layer takes from the renderers: the built-in
// mesh for its mesh filter and the default material for its mesh renderer. The renderer library's
// wiring installs these into the object layer's primitive hooks.

class Component;

// Gives the built-in mesh of that name to the mesh filter; an unknown name logs the resource
// manager's error and leaves the filter empty.
void GiveBuiltinMeshToFilter(Component& meshFilter, const char* meshName);
// Stores the default material (the render pipeline's, else the cached "Standard" one, else one of
// the error shader) as material 0 of the renderer, growing an empty material list to one entry.
void GiveDefaultMaterialToRenderer(Component& meshRenderer);

void InstallPrimitiveMeshAndMaterial();
void RemovePrimitiveMeshAndMaterial();
