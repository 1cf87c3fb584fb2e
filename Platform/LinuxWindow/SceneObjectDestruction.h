#pragma once
// Destroying every GameObject that belongs to the scenes (not to loaded asset files) when a
// scene load replaces what is loaded. Threads: main thread only.
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"

// Objects that must survive a load carry this hide-flags value while it is integrated.
constexpr uint32_t kHideFlagsSurviveSceneUnload = 4;

// Live, non-persistent GameObjects without the survive flag.
void CollectSceneGameObjectIds(dynamic_array<int32_t>& ids);
void DestroySceneGameObjects();
// Roots first (each takes its hierarchy), then whatever is left.
void DestroyObjectsById(const dynamic_array<int32_t>& ids);
