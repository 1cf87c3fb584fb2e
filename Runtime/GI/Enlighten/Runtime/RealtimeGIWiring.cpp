#include "Runtime/GI/Enlighten/Runtime/RealtimeGIWiring.h"
#include "External/GIKit/GeoBase.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Core/Modules/EngineLifecycleCallbacks.h"
#include "Runtime/Core/Modules/RealtimeGIInterface.h"
#include "Runtime/GI/Enlighten/Debug/GIDebugBindings.h"
#include "Runtime/GI/Enlighten/Debug/GIDebugDrawing.h"
#include "Runtime/GI/Enlighten/Debug/GIDebugVisualisation.h"
#include "Runtime/GI/Enlighten/Runtime/DynamicGIBindings.h"
#include "Runtime/GI/Enlighten/Runtime/EnlightenRuntimeManager.h"
#include "Runtime/GI/Enlighten/Runtime/GIOutputFormat.h"
#include "Runtime/GI/Enlighten/Runtime/GIRuntimeInputs.h"
#include "Runtime/GI/Enlighten/Inputs/GIAlbedoRenderer.h"
#include "Runtime/GI/Enlighten/Inputs/GILightFalloff.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Settings/PlayerLoopCallbacks.h"

namespace
{
void RealtimeGIPlayerLoopUpdate()
{
    if (EnlightenRuntimeManager* manager = GetEnlightenRuntimeManager())
        manager->Update();
}

// What the lower layers ask of realtime GI. The manager goes at the engine's clean-up, before
// the wiring is removed: from then on the operations that need it do nothing (loading never
// waits).
class RealtimeGIRuntime final : public IRealtimeGI
{
public:
    // Scene loading's preload thread: the manager only sets a flag that its next update reads.
    void SuspendUpdates() override
    {
        if (EnlightenRuntimeManager* manager = GetEnlightenRuntimeManager())
            manager->SuspendUpdates();
    }
    bool LoadSceneRealtimeGITimeSliced(int32_t budgetMs, int32_t sceneHandle, Object* lightmapSettings, int32_t loadMode) override
    {
        EnlightenRuntimeManager* manager = GetEnlightenRuntimeManager();
        return manager == nullptr || manager->LoadSceneRealtimeGITimeSliced(budgetMs, sceneHandle, lightmapSettings, loadMode);
    }
    void SceneLoaded(int32_t sceneHandle, int32_t loadKind) override
    {
        if (EnlightenRuntimeManager* manager = GetEnlightenRuntimeManager())
            manager->LoadSceneRealtimeGI(sceneHandle, loadKind);
    }
    // What the mapping still requires stays, the probe sets go.
    void SceneSystemsRemoved(int32_t sceneHandle) override
    {
        if (EnlightenRuntimeManager* manager = GetEnlightenRuntimeManager())
            manager->ReloadRealtimeGIData(sceneHandle, false, core::string(), true);
    }
    bool UsesHighRangeOutput() override { return IsGIOutputRGB9e5(); }
    void InvalidateEnvironment() override
    {
        if (EnlightenRuntimeManager* manager = GetEnlightenRuntimeManager())
            manager->InvalidateEnvironment();
    }
    void DrawDebugVisualisation(Camera&) override
    {
        if (HasGIDebugVisualisation())
            GetGIDebugVisualisation().Draw();
    }
    SharedFalloffTable* AcquireDefaultFalloffTable() override { return AcquireLightFalloffTable(); }
    // An animated "_EmissionColor".
    void UpdateRendererEmission(Object& renderer, const ColorRGBAf& colour) override
    {
        if (EnlightenRuntimeManager* manager = GetEnlightenRuntimeManager())
            (void)manager->SetRendererEmissive(renderer.GetInstanceID(), colour);
    }
};
RealtimeGIRuntime s_RealtimeGIRuntime;

void RegisterRealtimeGIBindings()
{
    RegisterDynamicGIBindings();
    RegisterGIDebugBindings();
}

void DestroyManager()
{
    delete GetEnlightenRuntimeManager();
    SetEnlightenRuntimeManager(nullptr);
}

// The kit's allocator while the runtime exists: the kit's system allocation, held in GI memory.
Geo::AnsiAllocator* s_KitAllocator = nullptr;

void InstallKitAllocator()
{
    if (s_KitAllocator != nullptr)
        return;
    s_KitAllocator = TOVAN_NEW(Geo::AnsiAllocator, kMemGI)();
    Geo::SetMemoryAllocator(s_KitAllocator);
}

// After the manager: kit objects are freed through the allocator that made them.
void RemoveKitAllocator()
{
    if (s_KitAllocator == nullptr)
        return;
    Geo::SetMemoryAllocator(nullptr);
    TOVAN_DELETE(s_KitAllocator, kMemGI);
    s_KitAllocator = nullptr;
}

void RealtimeGIModuleCleanup()
{
    // The debug view's objects go while the object model still holds them.
    if (HasGIDebugVisualisation())
        GetGIDebugVisualisation().DestroyDebugTexture();
    ReleaseGIDebugMaterials();
    DestroyManager();
    RemoveKitAllocator();
    GetGlobalCallbacks().didInitializeGraphicsCaps.Unregister(&SelectGIOutputFormat);
}
}

void InstallRealtimeGIWiring()
{
    InitializeMetaPassPropertyNames();
    if (GetEnlightenRuntimeManager() == nullptr)
    {
        InstallKitAllocator();
        SetEnlightenRuntimeManager(new EnlightenRuntimeManager(GetEngineGIRuntimeInputs()));
    }
    GetGlobalCallbacks().beginEngineCleanup.RegisterOnce(&RealtimeGIModuleCleanup);
    GetGlobalCallbacks().didInitializeGraphicsCaps.RegisterOnce(&SelectGIOutputFormat);
    (void)INSTALL_PLAYER_LOOP_SLOT(kRealtimeGIPlayerLoopSlot, &RealtimeGIPlayerLoopUpdate, "RealtimeGI");
    CreateGIDebugVisualisation();
    SetRealtimeGIInterface(&s_RealtimeGIRuntime);
    AddBindingBlockRegistration(&RegisterRealtimeGIBindings);
}

void RemoveRealtimeGIWiring()
{
    RemoveBindingBlockRegistration(&RegisterRealtimeGIBindings);
    if (GetRealtimeGIInterface() == &s_RealtimeGIRuntime)
        SetRealtimeGIInterface(nullptr);
    DestroyGIDebugVisualisation();
    ClearPlayerLoopSlot(kRealtimeGIPlayerLoopSlot);
    GetGlobalCallbacks().beginEngineCleanup.Unregister(&RealtimeGIModuleCleanup);
    RealtimeGIModuleCleanup();
    // Lights keep their own references to the falloff table; the library lets go of its one.
    ReleaseGILightFalloffTable();
}
