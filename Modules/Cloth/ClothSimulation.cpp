// The cloth module's own scene, the frame's two slots and the cloth job between them.
#include "Modules/Cloth/ClothSimulation.h"

#include "External/ClothKit/ClothKit.h"
#include "Modules/Cloth/Cloth.h"
#include "Modules/Physics/PhysicsCompletionTask.h"
#include "Modules/Physics/PhysicsKitCallbacks.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Core/Modules/PhysicsModuleInterface.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/Graphics/Skinning/SkinnedMeshRenderer.h"
#include "Runtime/Graphics/Skinning/SkinnedMeshRendering.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Settings/PlayerLoopCallbacks.h"
#include "Runtime/Settings/TimeManager.h"
#include "Runtime/Threads/Mutex.h"

namespace
{
// Steps the module's cloth scene once a frame in a single job. ClothSimulationUpdate smooths the
// frame time, refreshes gravity, collects the renderers and starts ClothSimulationJob, which skins
// them, steps the scene and reads the actors back; ClothEndOfFrame, or an earlier SyncClothJob,
// waits and uploads the results. All of them share this one state. While jobInFlight is set the
// job owns the scene and its actors, so main-thread code has to call SyncClothJob before touching
// either.
struct ClothModuleState
{
    ck::ClothScene* scene = nullptr;
    float smoothedDeltaTime = 0.0f;
    // What the job steps with, captured on the main thread when it is scheduled.
    float frameDeltaTime = 0.0f;
    bool worldPlaying = true;
    // Filled before the job starts and emptied after it was waited for; the job works on its
    // storage, so it must not change in between.
    dynamic_array<SkinnedMeshRenderer*> renderers{kMemDynamicArray};
    JobFence fence;
    bool jobInFlight = false;
    RandomState random = {1u, 0x6C078966u, 0x714ACB3Fu, 0xDBFFE6DCu};  // the state a seed of 1 gives
    // Lives as long as the module state, so it outlasts the step that signals it.
    PhysicsCompletionTask completion;
};

ClothModuleState& State()
{
    static ClothModuleState s_State;
    return s_State;
}

bool FrameCanRender()
{
    GfxDevice* device = GetGfxDeviceRaw();
    return IsRenderingStageEnabled() && device != nullptr && device->IsValidState();
}

Vector3f PhysicsGravity()
{
    float gravity[3] = {0.0f, -9.81f, 0.0f};
    GetPhysicsModule().GetGravity(gravity);
    return Vector3f(gravity[0], gravity[1], gravity[2]);
}

void SimulateClothScene(ck::ClothScene& scene)
{
    ClothModuleState& state = State();
    // Tests the raw frame time, since the smoothed one lags behind: after 0.02, a frame of 0 still
    // smooths to 0.006. Without a step the read-back below still runs.
    if (state.worldPlaying && state.frameDeltaTime > 0.0f)
    {
        PhysicsCompletionTask& completion = state.completion;
        completion.Prepare(*scene.getTaskManager());
        // If the step does not start, nothing would run the task, so waiting for it would hang.
        if (scene.simulate(state.smoothedDeltaTime, &completion))
        {
            // The caller's reference goes; the step's own one runs the task when the step ends.
            scene.getTaskManager()->decrementReference(completion);
            completion.WaitForCompletion();
        }
    }
    scene.fetchResults(true);
    const uint32_t count = scene.getNbActors();
    dynamic_array<ck::Cloth*> actors(kMemTempJobAlloc);
    actors.resize_uninitialized(count);
    scene.getActors(actors.data(), count);
    for (ck::Cloth* actor : actors)
        if (Cloth* cloth = static_cast<Cloth*>(actor->userData))
            cloth->ReadBackSimulation();
}

void ClothSimulationJob(void* data)
{
    ck::ClothScene* scene = static_cast<ck::ClothScene*>(data);
    ClothModuleState& state = State();
    // No renderer with a cloth is skinned this frame: nothing is simulated.
    if (state.renderers.empty())
        return;
    // Skinning comes before the step, which then works with this frame's poses.
    SkinClothRenderers(state.renderers.data(), uint32_t(state.renderers.size()), nullptr);
    if (scene->getNbActors() > 0)
    {
        SimulateClothScene(*scene);
        return;
    }
    // Every cloth is disabled: the next set-up makes a new scene.
    Mutex::AutoLock lock(GetClothMutex());
    scene->release();
    state.scene = nullptr;
}

void FinishRenderers()
{
    ClothModuleState& state = State();
    if (!state.renderers.empty())
        SkinnedMeshRenderer::UploadClothResults(state.renderers.data(), uint32_t(state.renderers.size()));
    // Emptying the list keeps the same results from being uploaded twice.
    state.renderers.clear_dealloc();
}
} // namespace

Mutex& GetClothMutex()
{
    static Mutex s_Mutex;
    return s_Mutex;
}

RandomState& GetClothRandom() { return State().random; }
float GetClothSmoothedDeltaTime() { return State().smoothedDeltaTime; }
bool IsClothWorldPlaying() { return State().worldPlaying; }
bool IsClothJobRunning() { return State().jobInFlight; }

void ResetClothModuleState()
{
    SyncClothJob();
    ReleaseClothScene();
    ClothModuleState& state = State();
    // Zero makes the next frame take its own delta time unsmoothed.
    state.smoothedDeltaTime = 0.0f;
    InitState(state.random, 1);
}

ck::ClothScene* FindClothScene() { return State().scene; }

// A failed creation leaves the pointer null, so the next call tries again.
ck::ClothScene* GetClothScene()
{
    ClothModuleState& state = State();
    if (state.scene != nullptr)
        return state.scene;
    ck::ClothSceneDesc desc;
    const Vector3f gravity = PhysicsGravity();
    desc.gravity = ck::Vec3(gravity.x, gravity.y, gravity.z);
    desc.cpuDispatcher = GetPhysXCpuDispatcher();
    state.scene = ck::createClothScene(desc);
    return state.scene;
}

void SetClothSceneGravity(const Vector3f& gravity)
{
    if (ck::ClothScene* scene = State().scene)
        scene->setGravity(ck::Vec3(gravity.x, gravity.y, gravity.z));
}

// Does not wait for the cloth job; callers run SyncClothJob first, because the job may be using
// the scene or releasing it itself.
void ReleaseClothScene()
{
    Mutex::AutoLock lock(GetClothMutex());
    ClothModuleState& state = State();
    if (state.scene == nullptr)
        return;
    state.scene->fetchResults(false);
    state.scene->release();
    state.scene = nullptr;
}

void ForgetClothScene() { State().scene = nullptr; }

void SyncClothJob()
{
    ClothModuleState& state = State();
    if (!state.jobInFlight)
        return;
    SyncJobFence(state.fence);
    // Cleared before the upload, so a nested call returns at once instead of finishing the
    // renderers again.
    state.jobInFlight = false;
    FinishRenderers();
}

void ClothSimulationUpdate()
{
    if (!FrameCanRender())
        return;
    // A job is still in flight here if the last end of frame was skipped; it reads the fields
    // written below.
    SyncClothJob();
    ClothModuleState& state = State();
    const TimeManager* time = GetTimeManagerPtr();
    const float dt = time != nullptr ? time->GetDeltaTime() : 0.0f;
    // Weights the new frame by 0.7: 0.02 followed by 0.03 gives 0.021 + 0.006 = 0.027. It is kept
    // up even while no scene exists.
    state.smoothedDeltaTime = state.smoothedDeltaTime == 0.0f ? dt : dt * 0.7f + state.smoothedDeltaTime * 0.3f;
    if (state.scene == nullptr)
        return;
    // The physics world's gravity may have changed since the scene was made.
    SetClothSceneGravity(PhysicsGravity());
    CollectClothRenderers(state.renderers);
    state.frameDeltaTime = dt;
    state.worldPlaying = IsWorldPlaying();
    ClearJobFence(state.fence);
    // Set for the inline run too, so that the end of frame uploads its results the same way.
    state.jobInFlight = true;
    if (JobSystemExists())
        ScheduleJob(state.fence, ClothSimulationJob, state.scene, 1);
    else
        ClothSimulationJob(state.scene);
}

void ClothEndOfFrame()
{
    // A job already started stays in flight and is picked up by the next SyncClothJob.
    if (!FrameCanRender())
        return;
    ClothModuleState& state = State();
    if (state.renderers.empty())
    {
        if (state.jobInFlight)
            SyncJobFence(state.fence);
        ClearJobFence(state.fence);
        state.jobInFlight = false;
        return;
    }
    SyncClothJob();
}

void InstallClothPlayerLoop()
{
    (void)INSTALL_PLAYER_LOOP_SLOT(kClothSimulationPlayerLoopSlot, ClothSimulationUpdate, "Cloth");
    (void)INSTALL_PLAYER_LOOP_SLOT(kClothEndOfFramePlayerLoopSlot, ClothEndOfFrame, "Cloth");
}

void ClearClothPlayerLoop()
{
    ClearPlayerLoopSlot(kClothSimulationPlayerLoopSlot);
    ClearPlayerLoopSlot(kClothEndOfFramePlayerLoopSlot);
}

// ---- The service object ------------------------------------------------------------------------

void ClothModuleInterface::SetSkinnedVertices(Cloth& cloth, const void* vertices, const void* normals, const void*, int32_t stride, bool final)
{
    // Tangents are ignored. With final set, the results are read back at once instead of after a
    // scene step.
    cloth.ApplySkinnedPose(vertices, normals, stride);
    if (final)
        cloth.ReadBackSimulation();
}

void ClothModuleInterface::AboutToSkin(Cloth& cloth, SkinnedMeshRenderer& renderer) { cloth.CheckMeshChanged(renderer); }
void ClothModuleInterface::PoseReady(Cloth& cloth) { cloth.UpdateCollisionSpheres(); }
void ClothModuleInterface::FinishPendingWriteBack() { SyncClothJob(); }
void ClothModuleInterface::GetWorldBounds(const Cloth& cloth, Vector3f& center, Vector3f& extent) { cloth.GetWorldBounds(center, extent); }
