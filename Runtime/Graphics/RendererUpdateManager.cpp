/*
 * Keeps the world matrices, motion history and bounds of renderers in step with their transforms.
 * Each renderer type registers callbacks tied to a system bit of the transform change dispatch;
 * adding a renderer sets that bit as an interest on its transform and marks it changed. UpdateAll
 * then prepares job data, passes the changed transforms to the job callbacks and finishes the
 * data, while UpdateRendererNow runs the same steps for one renderer. The helpers at the end do
 * the per-renderer work for those callbacks. A type must be registered before its renderers are
 * added, since a type without a bit is ignored.
 */
#include "Runtime/Graphics/RendererUpdateManager.h"
#include "Runtime/Core/Modules/RuntimeInitializeAndCleanup.h"
#include "Runtime/Geometry/AABBUtility.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Graphics/RendererScene.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Objects/Transform/TransformChangeDispatch.h"
#include "Runtime/Objects/Transform/TransformHierarchy.h"

namespace
{
// Null before creation and after destruction.
RendererUpdateManager* s_Manager = nullptr;

// Every renderer type watches position, rotation and scale changes and explicit marks.
const uint32_t kRendererChangeKinds = kTransformPositionChange | kTransformRotationChange | kTransformScaleChange | kTransformRendererUpdateChange;

void CreateRendererUpdateManagerCallback(void*)
{
    CreateRendererUpdateManager();
}

void DestroyRendererUpdateManagerCallback(void*)
{
    DestroyRendererUpdateManager();
}

RegisterRuntimeInitializeAndCleanup s_RendererUpdateManagerRegistration(CreateRendererUpdateManagerCallback, DestroyRendererUpdateManagerCallback, 0);

// Gives the null access when the renderer has no game object or the object has no transform;
// callers must test for it before touching the hierarchy.
TransformAccess GetRendererTransformAccess(Renderer& renderer)
{
    GameObject* go = renderer.GetGameObjectPtr();
    Transform* transform = go != nullptr ? go->QueryTransform() : nullptr;
    return transform != nullptr ? transform->GetTransformAccess() : TransformAccess::Null();
}
}

// Dereferences without a check, so it may be called only while the manager exists. Code that can
// run earlier or later uses the pointer form and tests for null.
RendererUpdateManager& GetRendererUpdateManager()
{
    return *s_Manager;
}

RendererUpdateManager* GetRendererUpdateManagerPtr()
{
    return s_Manager;
}

void CreateRendererUpdateManager()
{
    // A repeated call keeps the existing manager and its registrations.
    if (s_Manager == nullptr)
        s_Manager = TOVAN_NEW(RendererUpdateManager, kMemRenderer)();
}

void DestroyRendererUpdateManager()
{
    if (s_Manager == nullptr)
        return;
    // The slots are the manager's record of which system bits it holds, so the bits are given back
    // before it is deleted.
    s_Manager->UnregisterAllSystems();
    TOVAN_DELETE(s_Manager, kMemRenderer);
    s_Manager = nullptr;
}

// A system bit of -1 marks a type that has not been registered.
RendererUpdateManager::RendererUpdateManager() : m_DirtyMask(0), m_LastPreviousTransformFrame(0), m_FrameCounter(0)
{
    for (Slot& slot : m_Slots)
        slot = Slot{nullptr, -1, nullptr, nullptr, nullptr, nullptr, 0};
}

// Types with the same job, prepare and finish callbacks share one system bit. If the first type
// gets bit 5, it owns it, and the second stores 5 with ownsBit 0. UpdateAll and
// UnregisterAllSystems look only at owners, so the shared job runs once and the bit is given back
// once. The single-renderer prepare callback is not compared and may differ.
void RendererUpdateManager::RegisterRendererType(RendererType type, RendererJobCallback job, RendererPrepareCallback prepare,
                                                 RendererPrepareSingleCallback prepareSingle, RendererFinishCallback finish)
{
    Slot& slot = m_Slots[type];
    for (const Slot& other : m_Slots)
    {
        if (other.job == job && other.prepare == prepare && other.finish == finish)
        {
            int32_t sharedBit = other.systemBit;
            slot = Slot{slot.preUpdate, sharedBit, prepare, prepareSingle, finish, job, 0};
            return;
        }
    }
    TransformChangeDispatch& dispatch = TransformChangeDispatch::Get();
    // The pre-update callback is carried over because this call does not supply one.
    slot = Slot{slot.preUpdate, dispatch.RegisterSystem(kRendererChangeKinds), prepare, prepareSingle, finish, job, 1};
    // Read again after each new system, since MarkRendererDirty can mark only the bits in this
    // mask.
    m_DirtyMask = dispatch.GetInterestMask(kTransformRendererUpdateChange);
}

void RendererUpdateManager::UnregisterAllSystems()
{
    // A borrowed bit is skipped; its owner's slot unregisters it.
    for (Slot& slot : m_Slots)
        if (slot.ownsBit)
            TransformChangeDispatch::Get().UnregisterSystem(slot.systemBit);
}

void RendererUpdateManager::AddRenderer(Renderer& renderer)
{
    int32_t bit = m_Slots[renderer.GetRendererType()].systemBit;
    TransformAccess access = GetRendererTransformAccess(renderer);
    if (bit < 0 || access.IsNull())
        return;
    TransformChangeDispatch& dispatch = TransformChangeDispatch::Get();
    dispatch.SetSystemInterested(access, bit, true);
    // Must follow the interest change: marking uses only bits the transform is already interested
    // in. It makes the next update compute the first matrix and bounds.
    MarkRendererDirty(renderer);
}

// Finds the transform through the game object, so the renderer must still be attached to it.
void RendererUpdateManager::RemoveRenderer(Renderer& renderer)
{
    int32_t bit = m_Slots[renderer.GetRendererType()].systemBit;
    TransformAccess access = GetRendererTransformAccess(renderer);
    if (bit >= 0 && !access.IsNull())
        TransformChangeDispatch::Get().SetSystemInterested(access, bit, false);
}

void RendererUpdateManager::MarkRendererDirty(Renderer& renderer)
{
    TransformAccess access = GetRendererTransformAccess(renderer);
    if (access.IsNull())
        return;
    TransformChangeDispatch& dispatch = TransformChangeDispatch::Get();
    dispatch.InitHierarchyMasks(access.hierarchy);
    // Marks the renderer systems interested in this transform, and no others. With interest bits
    // 0110 and a dirty mask of 0010, only 0010 is set. This can include systems of other renderer
    // types on the same object.
    dispatch.SetChangedBits(access, access.hierarchy->interestBits[access.index] & m_DirtyMask, true);
    dispatch.QueueHierarchy(access.hierarchy);
}

bool RendererUpdateManager::IsRendererUpToDate(Renderer& renderer) const
{
    int32_t bit = m_Slots[renderer.GetRendererType()].systemBit;
    TransformAccess access = GetRendererTransformAccess(renderer);
    if (bit < 0 || access.IsNull())
        return false;
    // The one is widened before the shift because bit numbers can go beyond 31.
    uint64_t mask = uint64_t(1) << bit;
    // A clear changed bit means something only if the system is interested; without interest
    // nobody would have set it.
    return (access.hierarchy->interestBits[access.index] & mask) != 0 && (access.hierarchy->changedBits[access.index] & mask) == 0;
}

void RendererUpdateManager::RunPreUpdateCallbacks(RendererScene& scene)
{
    // Visits every slot, including those that borrow a system bit, unlike the loops in UpdateAll.
    for (const Slot& slot : m_Slots)
        if (slot.preUpdate != nullptr)
            slot.preUpdate(scene, m_FrameCounter);
}

void RendererUpdateManager::UpdateAll(RendererScene& scene)
{
    void* jobData[kSlotCount] = {};
    for (int32_t i = 0; i < kSlotCount; ++i)
    {
        if (!m_Slots[i].ownsBit)
            continue;
        jobData[i] = m_Slots[i].prepare(scene, kMemTempAlloc);
        // Stamped here because the default prepare callback leaves -1. The cast from an untyped
        // pointer adjusts nothing, so job data of a derived type must have RendererUpdateJobData
        // at its very start.
        static_cast<RendererUpdateJobData*>(jobData[i])->frameStamp = int32_t(m_FrameCounter);
    }
    for (int32_t i = 0; i < kSlotCount; ++i)
        if (m_Slots[i].ownsBit && m_Slots[i].systemBit >= 0)
            TransformChangeDispatch::Get().ProcessChangedInJobs(uint64_t(1) << m_Slots[i].systemBit, m_Slots[i].job, jobData[i], nullptr);
    // Runs for every slot that was prepared, even one whose system bit is negative and had no job,
    // so that its data is released too.
    for (int32_t i = 0; i < kSlotCount; ++i)
        if (m_Slots[i].ownsBit)
            m_Slots[i].finish(jobData[i], kMemTempAlloc);

    // A renderer updated in the last motion frame but not in this one stopped moving: its
    // previous-frame matrix becomes its current one, so it reports no motion.
    if (m_LastPreviousTransformFrame < int32_t(m_FrameCounter))
    {
        // The old frame number is passed on before it is replaced. With 7 stored and the counter
        // at 8, frame 7 is handled and 8 is stored; a second UpdateAll in frame 8 then skips this.
        scene.StorePreviousTransforms(m_LastPreviousTransformFrame);
        m_LastPreviousTransformFrame = int32_t(m_FrameCounter);
    }
}

// Updates one renderer on the calling thread, outside the dispatch. It does nothing if the
// renderer is current, its type has no single prepare callback, or it has no transform.
void RendererUpdateManager::UpdateRendererNow(Renderer& renderer, RendererScene& scene)
{
    const Slot& slot = m_Slots[renderer.GetRendererType()];
    if (slot.systemBit >= 0 && IsRendererUpToDate(renderer))
        return;
    if (slot.prepareSingle == nullptr)
        return;
    TransformAccess access = GetRendererTransformAccess(renderer);
    if (access.IsNull())
        return;
    void* jobData = slot.prepareSingle(scene, renderer, kMemTempAlloc);
    static_cast<RendererUpdateJobData*>(jobData)->frameStamp = int32_t(m_FrameCounter);
    uint64_t mask = slot.systemBit >= 0 ? uint64_t(1) << slot.systemBit : 0;
    // Calls the job as a batch of one: start index 0, one access, one mask.
    slot.job(jobData, 0, &access, &mask, 1);
    slot.finish(jobData, kMemTempAlloc);
}

// ---- Default job data ---------------------------------------------------------------------------

void* RendererUpdateManager::PrepareDefaultJobData(RendererScene& scene, MemLabelIdentifier label)
{
    return TOVAN_NEW(RendererUpdateJobData, label)(RendererUpdateJobData{scene.GetBounds(), -1});
}

void* RendererUpdateManager::PrepareDefaultSingleJobData(RendererScene& scene, Renderer&, MemLabelIdentifier label)
{
    return PrepareDefaultJobData(scene, label);
}

// The label must be the one given to the prepare callback, since the memory is freed under it.
void RendererUpdateManager::FinishDefaultJobData(void* jobData, MemLabelIdentifier label)
{
    TOVAN_DELETE(static_cast<RendererUpdateJobData*>(jobData), label);
}

// ---- The shared per-renderer work of the job callbacks ------------------------------------------

namespace
{
// Returns the first renderer whose type matches, so a further one of the same type on the object
// is not reached.
Renderer* FindRendererOfTypeOn(GameObject* go, RendererType type)
{
    if (go == nullptr)
        return nullptr;
    // The component list holds each component's class index: only renderers are touched, and
    // the derivation test is the index range of the renderer classes.
    const RTTI* rendererType = Renderer::GetTypeStatic();
    const GameObject::Container& components = go->GetComponentContainerInternal();
    for (const ComponentPair& pair : components)
    {
        // The subtraction is unsigned, so one comparison checks both ends. With renderer classes
        // at 40 to 44, index 42 gives 2 and passes, 45 gives 5 and fails, and 39 wraps to a huge
        // number and fails. The cast below relies on this test.
        if (pair.component == nullptr || uint32_t(pair.typeIndex) - rendererType->runtimeTypeIndex >= rendererType->descendantCount)
            continue;
        Renderer* renderer = static_cast<Renderer*>(pair.component);
        if (renderer->GetRendererType() == type)
            return renderer;
    }
    return nullptr;
}

GameObject* GameObjectOf(TransformAccess access)
{
    Transform* transform = access.hierarchy->mainThreadTransforms[access.index];
    return transform != nullptr ? transform->GetGameObjectPtr() : nullptr;
}
}

Renderer* FindRendererOfType(TransformAccess access, RendererType type)
{
    return FindRendererOfTypeOn(GameObjectOf(access), type);
}

// The job callbacks' batch loop. A transform without a game object or a matching renderer is
// skipped, and its place in the chunk stays null so that the arrays keep matching the input.
void UpdateRenderersOfType(RendererType type, RendererUpdateJobData& data, const TransformAccess* transforms, uint32_t count)
{
    // Reaching a renderer from its transform takes four dependent loads (transform, game object,
    // component list, renderer), each likely a cache miss. Each step runs over a chunk of the
    // batch with prefetches, so that the misses of one step overlap instead of queueing.
    const uint32_t kChunk = 16;
    for (uint32_t base = 0; base < count; base += kChunk)
    {
        // The last chunk may be short: a count of 40 gives chunks of 16, 16 and 8.
        const uint32_t n = count - base < kChunk ? count - base : kChunk;
        Transform* transform[kChunk];
        GameObject* go[kChunk];
        Renderer* renderer[kChunk];
        for (uint32_t i = 0; i < n; ++i)
        {
            transform[i] = transforms[base + i].hierarchy->mainThreadTransforms[transforms[base + i].index];
            // Prefetching a null pointer is harmless, so the entry is tested only in the next
            // step, where it is read.
            __builtin_prefetch(transform[i]);
        }
        for (uint32_t i = 0; i < n; ++i)
        {
            go[i] = transform[i] != nullptr ? transform[i]->GetGameObjectPtr() : nullptr;
            if (go[i] != nullptr)
                __builtin_prefetch(&go[i]->GetComponentContainerInternal());
        }
        for (uint32_t i = 0; i < n; ++i)
            if (go[i] != nullptr)
                __builtin_prefetch(go[i]->GetComponentContainerInternal().data());
        for (uint32_t i = 0; i < n; ++i)
            if (go[i] != nullptr)
                for (const ComponentPair& pair : go[i]->GetComponentContainerInternal())
                    __builtin_prefetch(static_cast<const void*>(pair.component));
        for (uint32_t i = 0; i < n; ++i)
        {
            renderer[i] = FindRendererOfTypeOn(go[i], type);
            if (renderer[i] != nullptr)
                __builtin_prefetch(&renderer[i]->GetRendererData());
        }
        for (uint32_t i = 0; i < n; ++i)
            if (renderer[i] != nullptr)
                UpdateRendererTransformInfo(*renderer[i], transforms[base + i], data);
    }
}

// Recomputes matrix, previous matrix, transform type and bounds for one renderer; it may run more
// than once in a frame.
void UpdateRendererTransformInfo(Renderer& renderer, TransformAccess access, RendererUpdateJobData& data)
{
    RendererData& rd = renderer.GetRendererDataForWrite();
    TransformAccess source = access;
    // A statically batched renderer is placed by its render transform, not by the transform that
    // reported the change.
    if (renderer.IsPartOfStaticBatch())
        source = renderer.GetRenderTransform().GetTransformAccess();
    Matrix4x4f world;
    source.hierarchy->CalculateLocalToWorldMatrix(int32_t(source.index), world);
    // Only the first update of a frame moves the history. If the matrix was A and two updates in
    // one frame give B and then C, the previous matrix stays A, so motion covers the whole frame.
    if (renderer.GetLastUpdateStamp() != data.frameStamp)
    {
        // The first update of a frame keeps last frame's matrix; the very first one has none.
        rd.previousWorldMatrix = renderer.GetLastUpdateStamp() == -1 ? world : rd.worldMatrix;
        renderer.SetLastUpdateStamp(data.frameStamp);
    }
    // Must come after the block above, which still needs the old matrix.
    rd.worldMatrix = world;
    rd.transformType = uint32_t(source.hierarchy->GetWorldTransformType(int32_t(source.index)));
    rd.worldBounds = TransformAABB(rd.localBounds, world);
    // A renderer without a scene handle has no entry in the scene's array; its bounds are kept
    // only in its own data.
    if (renderer.GetSceneHandle() != kInvalidSceneHandle)
        data.sceneBounds[renderer.GetSceneHandle()] = rd.worldBounds;
}
