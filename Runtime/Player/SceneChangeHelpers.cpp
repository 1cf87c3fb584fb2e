#include "Runtime/Player/SceneChangeHelpers.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Core/Hooks/HookTables.h"
#include "Runtime/Objects/DelayedCallManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Settings/QualitySettings.h"

namespace
{
// The render-side steps have no owner connected yet; until one installs them they do nothing.
constexpr SceneChangeHooks MakeNullSceneChangeHooks()
{
    SceneChangeHooks hooks{};
    hooks.collectTemporaryRenderTextures = NULL_HOOK(SceneChangeHooks, collectTemporaryRenderTextures);
    hooks.invalidateGraphicsState = NULL_HOOK(SceneChangeHooks, invalidateGraphicsState);
    hooks.clearPerSceneCaches = NULL_HOOK(SceneChangeHooks, clearPerSceneCaches);
    hooks.updateRenderersAndLightsForFrame = NULL_HOOK(SceneChangeHooks, updateRenderersAndLightsForFrame);
    return hooks;
}
constexpr SceneChangeHooks kNullSceneChangeHooks = MakeNullSceneChangeHooks();
SceneChangeHooks s_SceneChangeHooks = kNullSceneChangeHooks;
const HookSlotName kSceneChangeHooksSlots[] = {
    HOOK_SLOT(SceneChangeHooks, collectTemporaryRenderTextures),
    HOOK_SLOT(SceneChangeHooks, invalidateGraphicsState),
    HOOK_SLOT(SceneChangeHooks, clearPerSceneCaches),
    HOOK_SLOT(SceneChangeHooks, updateRenderersAndLightsForFrame),
};
RegisterHookTable s_SceneChangeHooksRegistration("SceneChangeHooks", s_SceneChangeHooks, kSceneChangeHooksSlots, &kNullSceneChangeHooks);

const uint32_t kSceneExcludedHideFlag = 4;
}

SceneChangeHooks& GetSceneChangeHooks()
{
    return s_SceneChangeHooks;
}

void AfterSceneIntegrated()
{
    GetGlobalCallbacks().didLoadLevel.Invoke();
    s_SceneChangeHooks.collectTemporaryRenderTextures();
    s_SceneChangeHooks.invalidateGraphicsState();
    s_SceneChangeHooks.clearPerSceneCaches();
    s_SceneChangeHooks.updateRenderersAndLightsForFrame();
    if (Object* manager = GetManagerFromContext(kSceneIntegrationAwakeSlot))
        manager->AwakeFromLoad(kDefaultAwakeFromLoad);
    if (DelayedCallManager* delayed = GetDelayedCallManager())
        delayed->Update(kDelayedCallAfterSceneLoad);
    if (QualitySettings* quality = GetQualitySettingsPtr())
        quality->ApplySettings(-1, false);
}

void CollectSceneGameObjects(dynamic_array<InstanceID>& out)
{
    dynamic_array<Object*, 16> objects(kMemTempAlloc);
    Object::FindObjectsOfType(GameObject::GetTypeStatic(), objects);
    for (Object* o : objects)
    {
        if (!o->IsPersistent() && (o->GetHideFlags() & kSceneExcludedHideFlag) == 0)
            out.push_back(o->GetInstanceID());
    }
}
