#pragma once
// Engine glue that runs around scene changes: the step after a loaded scene has been integrated on
// the main thread, and the collection of the GameObjects that belong to the loaded scenes.
//
// Scene loading sits below the renderers, the device and the settings this step reaches, so the
// load calls AfterSceneIntegrated through its loading services (installed by the player's wiring).
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Transfer/InstanceID.h"

// The manager-context slot whose manager is awakened again after every scene integration.
const int32_t kSceneIntegrationAwakeSlot = 9;
// The delayed-call mode run after every scene integration.
const int32_t kDelayedCallAfterSceneLoad = 16;

// Runs after each single or first scene has been integrated: the "level loaded" callbacks, then
// the free temporary render textures destroyed, the device's cached state forgotten, renderers and
// lights brought up to date, the manager of slot 9 awakened, the delayed calls of mode 16, and the
// current quality level applied again (without its expensive part).
void AfterSceneIntegrated();

// Appends the ids of every GameObject that is neither persistent nor carries hide-flag bit 4: the
// objects of the loaded scenes, which a replacing scene load destroys.
void CollectSceneGameObjects(dynamic_array<InstanceID>& out);
