#pragma once
// What scene loading uses of areas that sit above it or do not exist yet (texture uploads,
// lightmaps, asset bundles, the frame driver's after-load sequence; procedural textures are asked
// through ProceduralMaterials.h, realtime GI through RealtimeGIInterface.h). Each module installs its
// entries once (InstallHook) when it starts; an entry left null means the module is absent, and
// loading goes on as the module's absence implies.
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/String.h"

class Object;
class AwakeQueue;
class PreloadManagerOperation;

struct SceneLoadingServices
{
    // Asynchronous texture and mesh uploads (their time slice while loading is given by the frame
    // driver, on the preload manager's didUpdatePreloading callback).
    // Non-zero fence when the object is a texture with an upload in flight.
    uint32_t (*uploadGetPending)(Object& object, void** command) = nullptr;
    bool (*uploadIsDone)(void* command, uint32_t fence) = nullptr;

    void (*lightmapsOnSceneLoaded)(int32_t sceneHandle, AwakeQueue& queue, int32_t loadMode) = nullptr;
    // The engine's after-level-load sequence, run once a single or first scene's objects are
    // awake: the frame driver's, for it reaches the renderers, the device and the settings above.
    void (*afterSceneIntegrated)() = nullptr;
    // Waits for the graphics jobs that may still read objects about to be destroyed: the player's
    // back ends fill it in every player, and it returns at once without a Vulkan device.
    void (*waitForGraphicsJobs)() = nullptr;
};

SceneLoadingServices& GetSceneLoadingServices();

// Whether the path is a stream loaded from an asset-bundle archive.
bool IsAssetBundleStream(const core::string& path);
