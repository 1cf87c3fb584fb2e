// The ParticleSystem class's set-up and clean-up, the manager they own, and the module's
// registration with its interface object.
#include "Modules/ParticleSystem/Animation/ParticleSystemPropertyBinder.h"
#include "Modules/ParticleSystem/Core/ParticleSystem.h"
#include "Modules/ParticleSystem/Core/ParticleSystemClass.h"
#include "Modules/ParticleSystem/Core/ParticleSystemManager.h"
#include "Modules/ParticleSystem/Modules/UVModuleSpriteLookup.h"
#include "Modules/ParticleSystem/ScriptBindings/ParticleSystemBindingRegistration.h"
#include "Modules/ParticleSystem/ScriptBindings/ParticleSystemScriptingClasses.h"
#include "Modules/ParticleSystem/Rendering/ParticleGeometryJobParams.h"
#include "Modules/ParticleSystem/Rendering/ParticleGeometryScheduling.h"
#include "Modules/ParticleSystem/Rendering/ParticleSystemRenderer.h"
#include "Runtime/Camera/CulledRendererDispatch.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Core/Hooks/HookTables.h"
#include "Runtime/Core/Modules/EngineModules.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Core/Modules/ParticleSystemInterface.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Objects/EngineMessages.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/Transform/TransformChangeDispatch.h"
#include "Runtime/Objects/Transform/TransformHierarchyChangeDispatch.h"
#include "Runtime/Settings/PlayerLoopCallbacks.h"
#include "Runtime/Settings/TimeManager.h"

ParticleSystemManager* g_ParticleSystemManager = nullptr;

IMPLEMENT_OBJECT_CLASS(ParticleSystem, {.persistentTypeID = 198,
                                        .callbacks = {.initialize = ParticleSystem::InitializeClass,
                                                      .cleanup = ParticleSystem::CleanupClass}})

namespace
{
// The renderer type of particle system renderers, which numbers their visible-renderer array.
constexpr int kParticleSystemRendererType = 8;

ParticleSeedClock s_SeedClock = &ParticleSeedWallClock;
int32_t s_TransformChangeSystem = -1;
int32_t s_HierarchyChangeSystem = -1;

// The step that follows a scene load. The first scene is loaded before the first frame, and a
// step then would put a system that plays on awake one step ahead of the game clock: no step
// comes before the first frame's own.
void UpdateAllAndEndFrame()
{
    const TimeManager* time = GetTimeManagerPtr();
    if (time != nullptr && time->GetFrameCount() == 0)
        return;
    ParticleSystem::UpdateAll();
    ParticleSystem::EndOfFrameAll();
}
void BeforeGeometryCallback(VisibleRendererList* visible, uint32_t count, const CullingContext&, const CullingParameters&)
{
    ParticleSystem::UpdateMovedEmitters();
    // Without a device or a camera being rendered (tools, culling alone) there is nothing to draw.
    ParticleGeometryCamera camera;
    if (count == 0 || !IsGfxDevice() || !GetCurrentParticleGeometryCamera(camera))
        return;
    dynamic_array<ParticleSystemRenderer*> renderers(kMemTempAlloc);
    renderers.reserve(count);
    for (uint32_t i = 0; i < count; ++i)
        if (ParticleSystemRenderer* renderer = ParticleSystemRenderer::FromBase(visible[i].renderer))
            renderers.push_back(renderer);
    ScheduleParticleGeometryJobs(GetGfxDevice(), renderers.data(), uint32_t(renderers.size()), camera);
}
// The shape module's sampling tables follow the mesh's new data; the update job, which may be
// reading them, finishes first.
void OnDidModifyMesh(Object* receiver, int32_t, MessageData&)
{
    ParticleSystem& system = *static_cast<ParticleSystem*>(receiver);
    system.SyncJobs(false);
    system.GetModules()->m_ShapeModule.BuildMeshSamplingData();
}
// A mesh about to go: the next emission resolves the shape's mesh again.
void OnDidModifyMeshDelete(Object* receiver, int32_t, MessageData&)
{
    static_cast<ParticleSystem*>(receiver)->GetModules()->m_ShapeModule.ClearCachedMesh();
}

ParticleSystemModules* GetModulesOfSystem(Object* object)
{
    return static_cast<ParticleSystem*>(object)->GetModules();
}

void SyncJobsOfSystem(Object* object)
{
    static_cast<ParticleSystem*>(object)->SyncJobs();
}

GlobalCallbacks::VisibleRenderersCallback& BeforeGeometryArray()
{
    return GetGlobalCallbacks().visibleRenderersOfType[kParticleSystemRendererType];
}

} // namespace

void SetParticleSystemSeedClock(ParticleSeedClock clock)
{
    s_SeedClock = clock != nullptr ? clock : &ParticleSeedWallClock;
}

int32_t GetParticleTransformChangeSystem()
{
    return s_TransformChangeSystem;
}

int32_t GetParticleHierarchyChangeSystem()
{
    return s_HierarchyChangeSystem;
}

void ParticleSystem::InitializeClass()
{
    RegisterMainSettingsNameConversions();

    // Without its manager the class still registers the rest; systems then stay unlisted.
    if (void* block = AllocateMemory(sizeof(ParticleSystemManager), alignof(ParticleSystemManager) > 16 ? alignof(ParticleSystemManager) : 16,
            kMemManager, kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__))
    {
        g_ParticleSystemManager = new (block) ParticleSystemManager(s_SeedClock);
        BeforeGeometryArray().Register(&BeforeGeometryCallback);
    }

    CreateParticleSystemPropertyBinder(*GetTypeStatic(), ParticleSystemBindingAccess{&GetModulesOfSystem, &SyncJobsOfSystem});

    s_TransformChangeSystem = TransformChangeDispatch::Get().RegisterSystem(kTransformPositionChange | kTransformRotationChange | kTransformScaleChange);
    s_HierarchyChangeSystem = TransformHierarchyChangeDispatch::Get().RegisterSystem(kHierarchyChildrenChanged, &PropagatePlayOnAwakeToChildren);

    MessageHandler& messages = GetMessageHandler();
    messages.RegisterMessageCallback(GetTypeStatic(), kOnDidModifyMeshDelete, &OnDidModifyMeshDelete, nullptr);
    messages.RegisterMessageCallback(GetTypeStatic(), kOnDidModifyMesh, &OnDidModifyMesh, nullptr);

    GetGlobalCallbacks().didLoadLevel.Register(&UpdateAllAndEndFrame);
}

void ParticleSystem::CleanupClass()
{
    if (g_ParticleSystemManager != nullptr)
    {
        BeforeGeometryArray().Unregister(&BeforeGeometryCallback);
        GetGlobalCallbacks().cullCustomObjects.Unregister(&ParticleLightsCullingCallback);
        g_ParticleSystemManager->~ParticleSystemManager();
        TOVAN_FREE(kMemManager, g_ParticleSystemManager);
        g_ParticleSystemManager = nullptr;
    }
    DestroyParticleSystemPropertyBinder();

    // A later set-up registers again; what this one registered must not pile up.
    GetGlobalCallbacks().didLoadLevel.Unregister(&UpdateAllAndEndFrame);
    TransformHierarchyChangeDispatch::Get().UnregisterSystem(s_HierarchyChangeSystem);
    TransformChangeDispatch::Get().UnregisterSystem(s_TransformChangeSystem);
}

