#include "Runtime/Scene/LoadingServices.h"
#include "Runtime/Core/Hooks/HookTables.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Scene/ProceduralMaterials.h"
#include "Runtime/Unloading/AssetBundlesInterface.h"

namespace
{
SceneLoadingServices s_Services;
// Every owner is built and wired by its row (the texture uploads, the lightmaps, the frame driver,
// the player's device back ends), so an empty slot after start-up is a missing row.
const HookSlotName kSceneLoadingServicesSlots[] = {
    HOOK_SLOT(SceneLoadingServices, uploadGetPending),
    HOOK_SLOT(SceneLoadingServices, uploadIsDone),
    HOOK_SLOT(SceneLoadingServices, lightmapsOnSceneLoaded),
    HOOK_SLOT(SceneLoadingServices, afterSceneIntegrated),
    HOOK_SLOT(SceneLoadingServices, waitForGraphicsJobs),
};
RegisterHookTable s_SceneLoadingServicesRegistration("SceneLoadingServices", s_Services, kSceneLoadingServicesSlots);
}

SceneLoadingServices& GetSceneLoadingServices()
{
    return s_Services;
}

ProceduralMaterialsInterface& GetProceduralMaterials()
{
    return ModuleOrNullObject(GetProceduralMaterialsInterface());
}

bool IsAssetBundleStream(const core::string& path)
{
    return GetAssetBundles().IsBundleStream(path.c_str());
}
