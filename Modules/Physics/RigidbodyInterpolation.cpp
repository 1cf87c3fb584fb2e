#include "Modules/Physics/RigidbodyInterpolation.h"

#include <algorithm>
#include <cmath>
#include <vector>
#include "External/PhysicsKit/Actor.h"
#include "Modules/Physics/PhysicsTransformSync.h"
#include "Modules/Physics/Rigidbody.h"
#include "Modules/Physics/RigidbodyWriteBack.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Jobs/JobRanges.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Math/Rotation.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Objects/Transform/TransformChangeDispatch.h"

namespace
{
const int32_t kMinimumNodesPerJob = 256;

// Node pointers; a node's index lives beside it so that removal swaps in the last one.
struct NodeSlot
{
    InterpolationNode node;
    uint32_t index = 0;
};
std::vector<NodeSlot*> s_Nodes;

struct RecordJobData
{
    JobRange ranges[kMaxJobRanges];
    NodeSlot* const* nodes = nullptr;
};

Transform* InterpolatedTransform(Rigidbody& body)
{
    GameObject* go = body.GetGameObjectPtr();
    return go ? go->QueryComponent<Transform>() : nullptr;
}

void RecordPreviousPoses(void* userData, uint32_t jobIndex)
{
    const RecordJobData& data = *static_cast<const RecordJobData*>(userData);
    const JobRange& range = data.ranges[jobIndex];
    for (uint64_t i = range.start; i < range.start + range.count; ++i)
    {
        InterpolationNode& node = data.nodes[i]->node;
        node.reset = 0;
        if (node.body->GetInterpolation() != kInterpolateInterpolate)
            continue;
        // The kit answers with the pose from before the step while the step runs.
        Vector3f position;
        Quaternionf rotation;
        node.body->GetActorPose(position, rotation);
        node.previousPosition = position;
        node.previousRotation = rotation;
    }
}

void FreeRecordJobData(void* userData)
{
    TOVAN_DELETE(static_cast<RecordJobData*>(userData), kMemTempJobAlloc);
}

// The change systems through which the scene's transforms reach the kit.
uint64_t SmoothingSystemsMask()
{
    uint64_t mask = 0;
    for (int system : {PhysicsColliderPoseSystem(), PhysicsColliderScaleSystem(), PhysicsRigidbodyPoseSystem()})
        if (system >= 0)
            mask |= uint64_t(1) << system;
    return mask;
}

// The reset and the smoothing must not travel back into the scene as moves of the program. The
// smoothing does not mark those systems at all; this clears what a receiver of the transforms'
// change messages may have moved meanwhile.
void ClearSmoothingChanges()
{
    const uint64_t mask = SmoothingSystemsMask();
    if (mask != 0)
        TransformChangeDispatch::Get().AnyChangedAndClear(mask);
}

// Stable, so bodies at one depth keep their list order.
void SortParentsFirst(TransformPoseWrite* writes, size_t count)
{
    struct DepthWrite
    {
        int32_t depth;
        TransformPoseWrite write;
    };
    dynamic_array<DepthWrite> order(kMemTempAlloc);
    order.reserve(count);
    for (size_t i = 0; i < count; ++i)
        order.push_back(DepthWrite{writes[i].transform->GetDepth(), writes[i]});
    std::stable_sort(order.begin(), order.end(), [](const DepthWrite& a, const DepthWrite& b) { return a.depth < b.depth; });
    for (size_t i = 0; i < count; ++i)
        writes[i] = order[i].write;
}

bool IsInterpolatedBodyAwake(const Rigidbody& body)
{
    const pk::RigidDynamic* actor = body.GetActor();
    return actor && !actor->isSleeping();
}
} // namespace

InterpolationNode* AddInterpolationNode(Rigidbody& body)
{
    NodeSlot* slot = TOVAN_NEW(NodeSlot, kMemPhysics)();
    slot->node.body = &body;
    slot->node.transform = InterpolatedTransform(body);
    slot->index = uint32_t(s_Nodes.size());
    s_Nodes.push_back(slot);
    return &slot->node;
}

void RemoveInterpolationNode(InterpolationNode* node)
{
    if (!node)
        return;
    // The node is the slot's first member.
    NodeSlot* slot = reinterpret_cast<NodeSlot*>(node);
    NodeSlot* last = s_Nodes.back();
    s_Nodes[slot->index] = last;
    last->index = slot->index;
    s_Nodes.pop_back();
    TOVAN_DELETE(slot, kMemPhysics);
}

uint32_t GetInterpolationNodeCount() { return uint32_t(s_Nodes.size()); }

void ScheduleRecordPreviousPoses(JobFence& fence)
{
    if (s_Nodes.empty())
        return;
    RecordJobData* data = TOVAN_NEW(RecordJobData, kMemTempJobAlloc)();
    data->nodes = s_Nodes.data();
    const int32_t jobs = SplitIntoJobRanges(data->ranges, int32_t(s_Nodes.size()), kMinimumNodesPerJob);
    if (!JobSystemExists())
    {
        // Without workers the recording runs here, before the step's results are fetched.
        for (int32_t i = 0; i < jobs; ++i)
            RecordPreviousPoses(data, uint32_t(i));
        FreeRecordJobData(data);
        return;
    }
    ScheduleJobForEach(fence, RecordPreviousPoses, data, uint32_t(jobs), FreeRecordJobData);
}

void ResetInterpolatedPoses()
{
    if (s_Nodes.empty())
        return;
    SyncRigidbodyTransforms();
    SyncColliderTransforms();
    dynamic_array<TransformPoseWrite> writes(kMemTempAlloc);
    writes.reserve(s_Nodes.size());
    for (NodeSlot* slot : s_Nodes)
    {
        Rigidbody& body = *slot->node.body;
        Transform* transform = slot->node.transform;
        if (!transform || !IsInterpolatedBodyAwake(body))
            continue;
        TransformPoseWrite write{transform, Vector3f(), Quaternionf()};
        body.GetActorPose(write.position, write.rotation);
        writes.push_back(write);
    }
    Transform::SetPositionsAndRotations(writes.data(), writes.size(), SmoothingSystemsMask());
    ClearSmoothingChanges();
}

bool InterpolatedPose(const InterpolationNode& node, float t, float elapsed, Vector3f& position, Quaternionf& rotation)
{
    Rigidbody& body = *node.body;
    if (node.reset != 0 || !IsInterpolatedBodyAwake(body))
        return false;
    Vector3f p;
    Quaternionf q;
    body.GetActorPose(p, q);
    switch (body.GetInterpolation())
    {
        case kInterpolateInterpolate:
            position = node.previousPosition * (1.0f - t) + p * t;
            rotation = Slerp(node.previousRotation, q, t);
            return true;
        case kInterpolateExtrapolate:
        {
            position = p + body.GetVelocity() * elapsed;
            const Vector3f omega = body.GetAngularVelocity();
            const float speed = Magnitude(omega);
            rotation = q;
            if (speed > 1e-5f)
            {
                const float half = elapsed * speed * 0.5f;
                const float s = std::sin(half);
                Quaternionf step(omega.x / speed * s, omega.y / speed * s, omega.z / speed * s, std::cos(half));
                const float length = Magnitude(step);
                step = length > 1e-5f ? step / length : Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
                rotation = step * q;
            }
            return true;
        }
        default:
            return false;
    }
}

void InterpolateBodies(double currentTime, double lastStepTime, float lastStepLength)
{
    SyncRigidbodyTransforms();
    SyncColliderTransforms();
    const float elapsed = float(currentTime - lastStepTime);
    float t = lastStepLength > 0.0f ? elapsed / lastStepLength : 1.0f;
    t = std::clamp(std::isfinite(t) ? t : 1.0f, 0.0f, 1.0f);

    // One pass reads what the kit holds for every body (its sleep state and pose) and computes the
    // smoothed poses; the transforms are then written in one batch, away from those scattered reads.
    dynamic_array<TransformPoseWrite> writes(kMemTempAlloc);
    writes.resize_uninitialized(s_Nodes.size());
    size_t count = 0;
    bool nested = false;
    for (NodeSlot* slot : s_Nodes)
    {
        Transform* transform = slot->node.transform;
        TransformPoseWrite& write = writes[count];
        if (!transform || !InterpolatedPose(slot->node, t, elapsed, write.position, write.rotation))
            continue;
        write.transform = transform;
        nested |= transform->GetParent() != nullptr;
        ++count;
    }
    // Parents are written before their children, so a child's world pose is stored under the
    // parent's smoothed one. Bodies are mostly roots, and then no order needs computing.
    if (nested)
        SortParentsFirst(writes.data(), count);
    Transform::SetPositionsAndRotations(writes.data(), count, SmoothingSystemsMask());
    ClearSmoothingChanges();
}
