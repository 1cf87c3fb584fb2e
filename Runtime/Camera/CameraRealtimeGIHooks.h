#pragma once
// What the camera library (render settings, lights, camera messages) asks of the realtime global
// illumination runtime above it; the GI runtime's wiring fills every slot. Until it does, each
// slot's no-op answers as a player without realtime GI: none is available, the environment has
// nothing to update, there is no debug drawing, and lights keep their own falloff tables.
// Main thread only.

class Camera;
class SharedFalloffTable;

struct CameraRealtimeGIHooks
{
    // Whether a realtime GI runtime exists, and its environment update.
    bool (*isRealtimeGIAvailable)() = nullptr;
    void (*updateRealtimeGIEnvironment)() = nullptr;
    // The realtime GI debug drawing after the camera's post-render messages.
    void (*drawGIDebugVisualisation)(Camera& camera) = nullptr;
    // The GI runtime's default falloff table with one reference added for the caller.
    SharedFalloffTable* (*defaultFalloffTable)() = nullptr;
};
CameraRealtimeGIHooks& GetCameraRealtimeGIHooks();
