#include "Runtime/Player/SceneChangeHelpers.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/Graphics/Texture/TempRenderTexturePool.h"
#include "Runtime/Objects/DelayedCallManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Settings/QualitySettings.h"

namespace
{
const uint32_t kSceneExcludedHideFlag = 4;
}

void AfterSceneIntegrated()
{
    GetGlobalCallbacks().didLoadLevel.Invoke();
    // What the old scene rendered into and gave back is not kept for the new one.
    if (TempRenderTexturePool* pool = GetTempRenderTexturePool())
        pool->GarbageCollect(0);
    // The next draw sets every render state afresh. The core keeps no per-scene cache of its own
    // to empty beside it.
    if (IsGfxDevice())
        GetGfxDevice().InvalidateState();
    UpdateRenderersAndLightsForFrame();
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
