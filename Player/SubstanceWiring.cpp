#include "Player/SubstanceWiring.h"
#include "Modules/Substance/Assets/ProceduralMaterial.h"
#include "Modules/Substance/SubstanceSystem.h"
#include "Runtime/Core/Hooks/HookTables.h"
#include "Runtime/Player/PlayerServiceHooks.h"

void InstallSubstanceWiring()
{
    InstallHook(GetPlayerRenderHooks().updateProceduralMaterials, &UpdateProceduralMaterials);
    SetProceduralMaterialClass(ProceduralMaterial::GetTypeStatic(), &ProceduralMaterial::CreateInstanceCopy);
}

void RemoveSubstanceWiring()
{
    SetProceduralMaterialClass(nullptr, nullptr);
    ClearHook(GetPlayerRenderHooks().updateProceduralMaterials);
}
