#pragma once
// The script calls of textures and render textures, registered with the scripting runtime from
// this library's row of the engine wiring list.
void InstallTextureScriptingWiring();
void RemoveTextureScriptingWiring();

void RegisterTextureBindings();
void RegisterTexture2DBindings();
void RegisterCubemapBindings();
void RegisterTextureArrayBindings();
void RegisterTexture3DBindings();
void RegisterSparseTextureBindings();
void RegisterRenderTextureBindings();
