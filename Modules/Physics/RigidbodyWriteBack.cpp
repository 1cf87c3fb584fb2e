/*
 * Moves poses both ways between physics actors and scene transforms. Registration obtains two
 * change-system ids, which the interest call switches on per transform and the sync call turns
 * into a bit mask to find moved transforms. The depth lists are shared state: bodies are linked
 * and unlinked by depth, and the write-back walks the lists from index 0 upwards. Poses are
 * collected in a small batch that has to be flushed before other code reads a transform.
 */
#include "Modules/Physics/RigidbodyWriteBack.h"

#include <vector>
#include "External/PhysicsKit/Actor.h"
#include "Modules/Physics/Collider.h"
#include "Modules/Physics/KitConversions.h"
#include "Modules/Physics/PhysicsTransformSync.h"
#include "Modules/Physics/Rigidbody.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Objects/EngineMessages.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageData.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Objects/Transform/TransformChangeDispatch.h"

namespace
{
const int kDepthListCount = 64;
const int kDeepestOrderedDepth = 62;

int32_t s_RigidbodyPoseSystem = -1;
int32_t s_RigidbodyAnimationSystem = -1;
std::vector<Rigidbody*> s_DepthLists[kDepthListCount];

// Null when the body has no game object or the object has no transform, so callers must test the
// result.
Transform* TransformOf(Rigidbody& body)
{
    GameObject* go = body.GetGameObjectPtr();
    return go ? go->QueryComponent<Transform>() : nullptr;
}
} // namespace

void RegisterRigidbodyTransformSystems()
{
    // An id of zero or more counts as registered, so a repeated call does not take a second pair.
    if (s_RigidbodyPoseSystem >= 0)
        return;
    TransformChangeDispatch& dispatch = TransformChangeDispatch::Get();
    s_RigidbodyPoseSystem = dispatch.RegisterSystem(kTransformPositionChange | kTransformRotationChange | kTransformScaleChange);
    // Animation writes get their own system so that SyncRigidbodyTransforms can tell them from
    // other moves by one mask bit.
    s_RigidbodyAnimationSystem = dispatch.RegisterSystem(kTransformAnimationWriteChange);
}

void UnregisterRigidbodyTransformSystems()
{
    TransformChangeDispatch::Get().UnregisterSystem(s_RigidbodyPoseSystem);
    TransformChangeDispatch::Get().UnregisterSystem(s_RigidbodyAnimationSystem);
    for (std::vector<Rigidbody*>& list : s_DepthLists)
    {
        // With m_DepthList at -1, a later UnlinkRigidbodyDepth returns early instead of indexing
        // the emptied list.
        for (Rigidbody* body : list)
            body->m_DepthList = -1;
        list.clear();
    }
}

int PhysicsRigidbodyPoseSystem() { return s_RigidbodyPoseSystem; }
int PhysicsRigidbodyAnimationSystem() { return s_RigidbodyAnimationSystem; }

void SetRigidbodyTransformInterest(Rigidbody& body, bool interested)
{
    Transform* transform = TransformOf(body);
    if (!transform)
        return;
    for (int32_t system : {s_RigidbodyPoseSystem, s_RigidbodyAnimationSystem})
        if (system >= 0)
            transform->SetChangeSystemInterested(system, interested);
}

void UnlinkRigidbodyDepth(Rigidbody& body)
{
    if (body.m_DepthList < 0)
        return;
    // Constant-time removal that does not keep the order within a depth. Unlinking B from A, B, C,
    // D moves D into slot 1 and leaves A, D, C.
    std::vector<Rigidbody*>& list = s_DepthLists[body.m_DepthList];
    // The last body takes the leaving one's place.
    Rigidbody* last = list.back();
    list[body.m_DepthIndex] = last;
    last->m_DepthIndex = body.m_DepthIndex;
    list.pop_back();
    body.m_DepthList = -1;
    // Reset only after the index was used above; when the body is itself the last entry, both
    // names mean the same object.
    body.m_DepthIndex = 0;
}

void SetRigidbodyDepth(Rigidbody& body, int depth)
{
    // Depth 62 keeps its own list, while 63 and 70 both land in list 63, where parents and
    // children are no longer ordered.
    if (depth > kDeepestOrderedDepth)
    {
        ErrorStringObject("Too deep hierarchy to perform rigidbody ordering. Nested rigidbodies might look strange", body.GetInstanceID());
        depth = kDepthListCount - 1;
    }
    if (depth < 0)
        depth = 0;
    // Unlinking first keeps a body in at most one list, even when the depth is unchanged.
    UnlinkRigidbodyDepth(body);
    body.m_DepthList = depth;
    // Read before the push, when the size equals the slot the body is about to take.
    body.m_DepthIndex = uint32_t(s_DepthLists[depth].size());
    s_DepthLists[depth].push_back(&body);
}

void SyncRigidbodyTransforms()
{
    // A negative id would make the shifts below undefined.
    if (s_RigidbodyPoseSystem < 0 || s_RigidbodyAnimationSystem < 0)
        return;
    // Each id selects one bit. With ids 3 and 5 the filter is 8 + 32 = 40; a transform reporting 8
    // passes true to TransformChanged, one reporting 40 passes false. The one is 64 bits wide so
    // that ids above 31 also work.
    ForEachChangedTransform((uint64_t(1) << s_RigidbodyPoseSystem) | (uint64_t(1) << s_RigidbodyAnimationSystem), [](Transform& transform, uint64_t mask) {
        GameObject* go = transform.GetGameObjectPtr();
        // A change that physics-mode animation wrote is not the program moving the body.
        if (Rigidbody* body = go ? go->QueryComponent<Rigidbody>() : nullptr)
            body->TransformChanged((mask & (uint64_t(1) << s_RigidbodyAnimationSystem)) == 0);
    });
}

namespace
{
// Poses waiting to be written, in list order. They go as one batch that leaves the physics change
// systems unmarked (the step's own poses must not travel back into the scene), and always before
// anything else can look at a transform: a body's constraints, a kinematic body following its
// transform, a velocity receiver.
class PendingPoses
{
public:
    void Add(Transform& transform, const pk::Transform& pose)
    {
        // Only the transform's address is kept, so the transform must stay alive until the next
        // Flush. Flushing on the 64th entry keeps the index inside the array.
        m_Writes[m_Count++] = TransformPoseWrite{&transform, FromKit(pose.p), FromKit(pose.q), {}};
        if (m_Count == kCapacity)
            Flush();
    }
    void Flush()
    {
        Transform::SetPositionsAndRotations(m_Writes, m_Count, PhysicsChangeSystemsMask());
        m_Count = 0;
    }

private:
    static const uint32_t kCapacity = 64;
    TransformPoseWrite m_Writes[kCapacity];
    uint32_t m_Count = 0;
};
} // namespace

void WriteBackRigidbodies()
{
    // A velocity receiver may deactivate or destroy a body; destruction waits until the walk is
    // over, and a deactivated body leaves its list, which is walked by index with its live size.
    const uint32_t oldGuard = SetDestroyGuardFlags(GetDestroyGuardFlags() | kDestroyGuardPhysicsOrAnimationCallback);
    PendingPoses pending;
    for (std::vector<Rigidbody*>& list : s_DepthLists)
        for (size_t i = 0; i < list.size(); ++i)
        {
            Rigidbody& body = *list[i];
            pk::RigidDynamic* actor = body.GetActor();
            Transform* transform = TransformOf(body);
            if (!actor || !transform)
                continue;
            // Here the transform drives the body, so no pose is written back. The flush lets it
            // see parent poses from shallower lists, and the test precedes the sleep check so that
            // sleeping bodies follow too.
            if (body.KinematicFollowsTransform() && body.GetIsKinematic())
            {
                pending.Flush();
                body.TransformChanged(true);
                continue;
            }
            if (actor->isSleeping())
                continue;
            if (body.GetConstraints() != 0)
            {
                // The actor's pose is read after ApplyConstraints, so whatever that call leaves in
                // the actor is what gets queued.
                pending.Flush();
                body.ApplyConstraints();
            }
            pending.Add(*transform, actor->getGlobalPose());
            GameObject& go = body.GetGameObject();
            // Flushing only for objects that take the message lets the other bodies share batches.
            if (Collider::MaskHolds(go.GetSupportedMessages(), kOnDidVelocityChange))
            {
                pending.Flush();
                // The message carries the address of this local, which is valid only while the
                // send runs.
                Vector3f velocity = FromKit(actor->getLinearVelocity());
                MessageData data(GetVector3fMessageParameterType(), static_cast<void*>(&velocity));
                go.SendMessageAny(kOnDidVelocityChange, data);
            }
        }
    pending.Flush();
    // Restores the caller's flags instead of clearing the bit, which may already have been set on
    // entry.
    SetDestroyGuardFlags(oldGuard);
}
