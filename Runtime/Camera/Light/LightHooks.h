#pragma once
// What lights ask of the realtime-GI runtime above the camera library: its default falloff table.
// Without a GI runtime the slot's no-op answers null. Main thread only.

class SharedFalloffTable;

struct LightHooks
{
    // The GI runtime's default falloff table with one reference added for the caller; null: no
    // GI runtime.
    SharedFalloffTable* (*defaultFalloffTable)() = nullptr;
};
LightHooks& GetLightHooks();
