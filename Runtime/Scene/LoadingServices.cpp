#include "Runtime/Scene/LoadingServices.h"
#include "Runtime/Core/Hooks/HookTables.h"

namespace
{
SceneLoadingServices s_Services;
// The modules that are absent are told apart by their empty entries, so those may stay empty; the
// preload thread's scripting attachment and the after-load sequence are the player's, the texture
// uploads the renderer's, and are checked.
const HookSlotName kSceneLoadingServicesSlots[] = {
    HOOK_SLOT(SceneLoadingServices, uploadGetPending),
    HOOK_SLOT(SceneLoadingServices, uploadIsDone),
    HOOK_SLOT_MAY_STAY_EMPTY(SceneLoadingServices, substanceIsBusy),
    HOOK_SLOT_MAY_STAY_EMPTY(SceneLoadingServices, substanceUpdateMainThread),
    HOOK_SLOT_MAY_STAY_EMPTY(SceneLoadingServices, substanceRaiseBusyCount),
    HOOK_SLOT_MAY_STAY_EMPTY(SceneLoadingServices, substanceWaitForAll),
    HOOK_SLOT_MAY_STAY_EMPTY(SceneLoadingServices, realtimeGISetLoading),
    HOOK_SLOT_MAY_STAY_EMPTY(SceneLoadingServices, realtimeLightmapsEnabled),
    HOOK_SLOT_MAY_STAY_EMPTY(SceneLoadingServices, realtimeGIAfterSceneLoad),
    HOOK_SLOT_MAY_STAY_EMPTY(SceneLoadingServices, isSceneLightingReady),
    HOOK_SLOT_MAY_STAY_EMPTY(SceneLoadingServices, lightmapsOnSceneLoaded),
    HOOK_SLOT(SceneLoadingServices, afterSceneIntegrated),
    HOOK_SLOT_MAY_STAY_EMPTY(SceneLoadingServices, waitForGraphicsJobs),
    HOOK_SLOT_MAY_STAY_EMPTY(SceneLoadingServices, findBundleSceneFile),
    HOOK_SLOT_MAY_STAY_EMPTY(SceneLoadingServices, isAssetBundleStream),
    HOOK_SLOT_MAY_STAY_EMPTY(SceneLoadingServices, collectDependencyPreloadIds),
};
RegisterHookTable s_SceneLoadingServicesRegistration("SceneLoadingServices", s_Services, kSceneLoadingServicesSlots);
}

SceneLoadingServices& GetSceneLoadingServices()
{
    return s_Services;
}

bool IsAssetBundleStream(const core::string& path)
{
    SceneLoadingServices& services = GetSceneLoadingServices();
    return services.isAssetBundleStream != nullptr && services.isAssetBundleStream(path.c_str());
}
