#pragma once
// Registers the Mesh script calls with the other binding blocks at start-up.
void RegisterMeshBindings();
void RegisterMeshBlendShapeBindings();
void RegisterMeshCombineBindings();
void InstallMeshScriptingWiring();
void RemoveMeshScriptingWiring();
