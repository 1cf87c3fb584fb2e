#include "Player/SubstanceWiring.h"
#include "Modules/Substance/Assets/ProceduralMaterial.h"
#include "Modules/Substance/Scripting/ProceduralBindings.h"
#include "Modules/Substance/Scripting/ProceduralMaterialControl.h"
#include "Modules/Substance/SubstanceSystem.h"
#include "Runtime/Core/Hooks/HookTables.h"
#include "Runtime/Core/Modules/EngineLifecycleCallbacks.h"
#include "Runtime/Graphics/Texture/Texture.h"
#include "Runtime/Player/PlayerServiceHooks.h"
#include "Runtime/Scene/LoadingServices.h"

namespace
{
// Loads wait for procedural generation: the preload manager runs the system's update while it is
// processing, and a load operation counts as finished only once it is not.
bool IsGeneratingProceduralTextures()
{
    SubstanceSystem* system = GetSubstanceSystem();
    return system != nullptr && system->IsProcessing();
}

void UpdateProceduralMaterialsWhileLoading(bool skipAnimatedMaterials)
{
    if (SubstanceSystem* system = GetSubstanceSystem())
        system->Update(skipAnimatedMaterials);
}

void WaitForProceduralTextures()
{
    if (SubstanceSystem* system = GetSubstanceSystem())
        system->WaitForAll();
}

// A stamp each material copies when it is made; never lowered.
void StampProceduralMaterialLoad()
{
    if (SubstanceSystem* system = GetSubstanceSystem())
        ++system->loadCounter;
}
} // namespace

void InstallSubstanceWiring()
{
    InstallHook(GetPlayerRenderHooks().updateProceduralMaterials, &UpdateProceduralMaterials);
    SceneLoadingServices& loading = GetSceneLoadingServices();
    InstallHook(loading.substanceIsBusy, &IsGeneratingProceduralTextures);
    InstallHook(loading.substanceUpdateMainThread, &UpdateProceduralMaterialsWhileLoading);
    InstallHook(loading.substanceRaiseBusyCount, &StampProceduralMaterialLoad);
    InstallHook(loading.substanceWaitForAll, &WaitForProceduralTextures);
    SetProceduralMaterialClass(ProceduralMaterial::GetTypeStatic(), &ProceduralMaterial::CreateInstanceCopy);
    InstallHook(GetProceduralTextureHooks().rebuildAllMaterials, &RebuildAllMaterials);
    AddBindingBlockRegistration(&RegisterProceduralBindings);
}

void RemoveSubstanceWiring()
{
    RemoveBindingBlockRegistration(&RegisterProceduralBindings);
    ClearHook(GetProceduralTextureHooks().rebuildAllMaterials);
    SetProceduralMaterialClass(nullptr, nullptr);
    SceneLoadingServices& loading = GetSceneLoadingServices();
    ClearHook(loading.substanceWaitForAll);
    ClearHook(loading.substanceRaiseBusyCount);
    ClearHook(loading.substanceUpdateMainThread);
    ClearHook(loading.substanceIsBusy);
    ClearHook(GetPlayerRenderHooks().updateProceduralMaterials);
}
