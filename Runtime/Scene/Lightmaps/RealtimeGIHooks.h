#pragma once
// What the lightmap settings tell and ask the realtime global-illumination runtime. The runtime
// is not part of this player: its slots hold a null object (nothing happens, and its lightmaps
// are not in the high-range format) until a runtime installs its own functions.
#include <cstdint>

struct RealtimeGIHooks
{
    // A scene was integrated by the load operation with this load kind.
    void (*sceneLoaded)(int32_t sceneHandle, int32_t loadKind);
    // The systems of a scene changed in the current scene mapping (the unload path: not additive,
    // no path, removal).
    void (*sceneSystemsChanged)(int32_t sceneHandle, bool additive, const char* scenePath, bool removal);
    // Whether realtime GI writes its lightmaps in its high-range output format.
    bool (*usesHighRangeOutput)();
};
RealtimeGIHooks& GetRealtimeGIHooks();
