#pragma once
// What the scene loading, the lightmap settings, the camera library and material animation ask
// of the realtime global-illumination runtime above them. The runtime's wiring row stores its
// implementation with SetRealtimeGIInterface from its install to its removal; while none is
// stored, this base class answers as a player without realtime GI: loading never waits for it,
// there is no environment to refresh, no debug drawing and no emission to hand over, lights keep
// their own falloff tables and lightmaps are not in its high-range format.
// Main thread, except SuspendUpdates, which scene loading calls on the preload thread before it
// reads a scene.
#include <cstdint>
#include "Runtime/Core/Modules/ModuleInterfaces.h"

class Camera;
class Object;
class SharedFalloffTable;
struct ColorRGBAf;

class IRealtimeGI
{
public:
    virtual ~IRealtimeGI() = default;

    // Scene loading: updates pause while the preload thread loads; a scene's lighting is ready
    // once its realtime GI data has loaded within the budget (milliseconds).
    virtual void SuspendUpdates() {}
    virtual bool LoadSceneRealtimeGITimeSliced(int32_t budgetMs, int32_t sceneHandle, Object* lightmapSettings, int32_t loadMode)
    {
        (void)budgetMs, (void)sceneHandle, (void)lightmapSettings, (void)loadMode;
        return true;
    }
    // A scene was integrated by the load operation with this load kind.
    virtual void SceneLoaded(int32_t sceneHandle, int32_t loadKind) { (void)sceneHandle, (void)loadKind; }
    // The scene's systems left the current scene mapping (its unload).
    virtual void SceneSystemsRemoved(int32_t sceneHandle) { (void)sceneHandle; }
    // Whether realtime GI writes its lightmaps in its high-range output format.
    virtual bool UsesHighRangeOutput() { return false; }

    // The environment (sky) changed and is sent to the runtime again.
    virtual void InvalidateEnvironment() {}
    // The debug drawing after a camera's post-render messages.
    virtual void DrawDebugVisualisation(Camera& camera) { (void)camera; }
    // The runtime's default light falloff table with one reference added for the caller.
    virtual SharedFalloffTable* AcquireDefaultFalloffTable() { return nullptr; }
    // An animated emission colour (gamma space) of a renderer lit by realtime GI.
    virtual void UpdateRendererEmission(Object& renderer, const ColorRGBAf& colour) { (void)renderer, (void)colour; }
};

// The runtime's implementation, or the base class's answers while it is not stored.
inline IRealtimeGI& GetRealtimeGI()
{
    return ModuleOrNullObject(GetRealtimeGIInterface());
}
