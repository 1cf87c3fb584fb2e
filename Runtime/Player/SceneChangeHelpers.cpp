#include "Runtime/Player/SceneChangeHelpers.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Objects/DelayedCallManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Player/Settings/QualitySettings.h"

namespace
{
SceneChangeHooks s_SceneChangeHooks = {};

const uint32_t kSceneExcludedHideFlag = 4;

void CallHook(void (*hook)())
{
    if (hook != nullptr)
        hook();
}
}

SceneChangeHooks& GetSceneChangeHooks()
{
    return s_SceneChangeHooks;
}

void AfterSceneIntegrated()
{
    GetGlobalCallbacks().didLoadLevel.Invoke();
    CallHook(s_SceneChangeHooks.collectTemporaryRenderTextures);
    CallHook(s_SceneChangeHooks.invalidateGraphicsState);
    CallHook(s_SceneChangeHooks.clearPerSceneCaches);
    CallHook(s_SceneChangeHooks.updateRenderersAndLightsForFrame);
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
