#pragma once
// One callback array per engine-wide event. Modules register where they care; the code where the
// event happens invokes the array, so the core never names the modules that listen.
#include <cstddef>
#include <cstdint>
#include "Runtime/Core/Callbacks/CallbackArray.h"

template<class T, size_t Align>
class dynamic_array;

struct LogRecord;
class GameObject;
class Camera;
class Object;
struct CullingContext;
struct CullResults;
struct GarbageCollectorState;
struct ScriptCacheEntry;
struct SceneHandleRecord;
struct VisibleRendererList;
struct CullingParameters;
struct LightCullingContext;
struct ActiveLight;

struct GlobalCallbacks
{
    CallbackArray<> didIntegrateLoadedScene;                        // 0
    CallbackArray<> didReloadScriptDomain;                          // 1
    CallbackArray<int32_t> didUnloadScene;                          // 2 (scene handle)
    CallbackArray<> didDestroySceneObjects;                         // 3
    CallbackArray<> preloadThreadWakeUp;                            // 4 (on the preload thread)
    CallbackArray<int32_t, void*, int32_t> beforeLoadedSceneAwake;  // 5 (scene handle, loaded objects, load mode)
    CallbackArray<int32_t, void*, int32_t> afterLoadedSceneAwake;   // 6
    CallbackArray<GameObject&> didAddRootToScene;                   // 7
    CallbackArray<GarbageCollectorState&> collectUnusedAssetRoots;  // 8
    CallbackArray<ScriptCacheEntry*> didCreateScriptCacheEntry;     // 9
    CallbackArray<> didLoadLevel;                                   // 10
    CallbackArray<> spare11;                                        // 11
    CallbackArray<> didLoadGlobalManagers;                          // 12
    CallbackArray<> beforeGfxDeviceCreation;                        // 13
    CallbackArray<> didInitializeEngineGraphics;                    // 14
    CallbackArray<> didLoadGraphicsManagers;                        // 15
    CallbackArray<> didInitializeGraphicsCaps;                      // 16
    CallbackArray<uint32_t, uint32_t, bool> didChangeScreenResolution; // 17
    CallbackArray<> beginEngineCleanup;                             // 18
    CallbackArray<> didDestroyObjectsAtCleanup;                     // 19
    CallbackArray<> endEngineCleanup;                               // 20
    CallbackArray<> unraised21;                                     // 21
    CallbackArray<> spare22;                                        // 22
    CallbackArray<> unraised23;                                     // 23
    CallbackArray<> didSetUpScriptDomain;                           // 24
    CallbackArray<> unraised25;                                     // 25
    CallbackArray<> unraised26;                                     // 26
    CallbackArray<> didChangeAudioConfiguration;                    // 27
    CallbackArray<int32_t, uint64_t, uint64_t> didChangePlayerSession; // 28
    CallbackArray<bool> didChangePause;                             // 29
    CallbackArray<> whilePaused;                                    // 30
    CallbackArray<> unraised31;                                     // 31
    CallbackArray<> willQuit;                                       // 32
    CallbackArray<> unraised33;                                     // 33
    CallbackArray<> unraised34;                                     // 34
    CallbackArray<> unraised35;                                     // 35
    CallbackArray<> unraised36;                                     // 36
    CallbackArray<> unraised37;                                     // 37
    CallbackArray<> beforeFirstScene;                               // 38
    CallbackArray<Camera&> beforeCameraRender;                      // 39
    CallbackArray<Camera&> beforeCameraCull;                        // 40
    CallbackArray<const CullingContext&, CullResults&> didCullScene; // 41
    // 42..53: visible renderers of renderer type 0..11 after culling.
    typedef CallbackArray<VisibleRendererList*, uint32_t, const CullingContext&, const CullingParameters&> VisibleRenderersCallback;
    VisibleRenderersCallback visibleRenderersOfType[12];
    CallbackArray<const LogRecord&, int32_t, bool> logMessageObservers; // 54 (record, log type, on main thread)
    CallbackArray<int32_t, int32_t> didChangeActiveScene;           // 55 (previous, new)
    CallbackArray<int32_t, int32_t> didMergeScenes;                 // 56 (source, destination)
    // 57: light culling asks for additional lights, once with light type 0 (spot), then with 2
    // (point): (light culling context, cull results, records to append to, count to raise by the
    // records appended, light type).
    CallbackArray<LightCullingContext&, CullResults&, dynamic_array<ActiveLight, 16>&, int32_t&, int32_t> cullCustomObjects;
    CallbackArray<> didChangeLightProbes;                           // 58
    CallbackArray<bool> didUpdatePreloading;                        // 59
    CallbackArray<int32_t> gfxDeviceEvent;                          // 60
};

GlobalCallbacks& GetGlobalCallbacks();
