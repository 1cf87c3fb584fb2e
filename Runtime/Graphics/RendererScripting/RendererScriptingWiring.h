#pragma once
// The script calls of renderers, mesh filters and material property blocks, registered with the
// scripting runtime from this library's row of the engine wiring list.
#include "Runtime/Mono/ScriptingRuntimeTypes.h"

class ShaderPropertySheet;

void InstallRendererScriptingWiring();
void RemoveRendererScriptingWiring();

void RegisterMaterialPropertyBlockBindings();
void RegisterRendererBindings();
void RegisterMeshFilterBindings();

// The sheet a managed property block holds; null for a null block or one already disposed.
ShaderPropertySheet* GetPropertyBlockSheet(ScriptingObjectPtr block);
