#include "Player/SubstanceWiring.h"
#include "Modules/Substance/Assets/ProceduralMaterial.h"
#include "Modules/Substance/Scripting/ProceduralBindings.h"
#include "Modules/Substance/Scripting/ProceduralMaterialControl.h"
#include "Modules/Substance/SubstanceInterface.h"
#include "Modules/Substance/SubstanceSystem.h"
#include "Runtime/Core/Hooks/HookTables.h"
#include "Runtime/Core/Modules/EngineLifecycleCallbacks.h"
#include "Runtime/Graphics/Texture/Texture.h"

void InstallSubstanceWiring()
{
    InstallProceduralMaterialsInterface();
    SetProceduralMaterialClass(ProceduralMaterial::GetTypeStatic(), &ProceduralMaterial::CreateInstanceCopy);
    InstallHook(GetProceduralTextureHooks().rebuildAllMaterials, &RebuildAllMaterials);
    AddBindingBlockRegistration(&RegisterProceduralBindings);
}

void RemoveSubstanceWiring()
{
    RemoveBindingBlockRegistration(&RegisterProceduralBindings);
    ClearHook(GetProceduralTextureHooks().rebuildAllMaterials);
    SetProceduralMaterialClass(nullptr, nullptr);
    RemoveProceduralMaterialsInterface();
}
