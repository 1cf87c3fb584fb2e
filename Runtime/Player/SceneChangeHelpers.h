#pragma once
// Engine glue that runs around scene changes: the step after a loaded scene has been integrated on
// the main thread, and the collection of the GameObjects that belong to the loaded scenes.
//
// The scene manager calls AfterSceneIntegrated after each scene load; the render-side steps reach
// their owners through SceneChangeHooks, each installed once over its null object (which does
// nothing).
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Transfer/InstanceID.h"

struct SceneChangeHooks
{
    // Destroys every free temporary render texture (a pool garbage collection with 0 frames).
    void (*collectTemporaryRenderTextures)();
    // The graphics device forgets its cached render state.
    void (*invalidateGraphicsState)();
    // Empties the caches that hold per-scene data.
    void (*clearPerSceneCaches)();
    // Brings renderers and lights up to date for the current frame.
    void (*updateRenderersAndLightsForFrame)();
};

SceneChangeHooks& GetSceneChangeHooks();

// The manager-context slot whose manager is awakened again after every scene integration.
const int32_t kSceneIntegrationAwakeSlot = 9;
// The delayed-call mode run after every scene integration.
const int32_t kDelayedCallAfterSceneLoad = 16;

// Runs after each scene has been integrated: the "level loaded" callbacks, then render-side
// clean-up, the manager of slot 9, the delayed calls of mode 16, and the current quality level
// applied again (without its expensive part).
void AfterSceneIntegrated();

// Appends the ids of every GameObject that is neither persistent nor carries hide-flag bit 4: the
// objects of the loaded scenes, which a replacing scene load destroys.
void CollectSceneGameObjects(dynamic_array<InstanceID>& out);
