#include "Modules/Physics/RigidbodyInterpolation.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <emmintrin.h>
#include "External/PhysicsKit/Actor.h"
#include "Modules/Physics/KitConversions.h"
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
#include "Runtime/Objects/Transform/TransformStructureStamp.h"

namespace
{
const int32_t kMinimumRecordsPerJob = 256;
// Bodies are smoothed and written a chunk at a time: the kit's poses of a chunk are read, the
// chunk's rotations blended together, and its transforms written.
const uint32_t kChunk = 32;

// A body's state after the step: whether its actor exists and is awake, and its smoothing mode.
struct SimulatedMotion
{
    uint8_t awake;
    uint8_t mode;
};

// One entry per body in each array, in list order.
struct InterpolationRecords
{
    dynamic_array<Vector3f> previousPositions{kMemPhysics};
    dynamic_array<Quaternionf> previousRotations{kMemPhysics};
    dynamic_array<Rigidbody*> bodies{kMemPhysics};
    // The body's transform, found again with the accesses: a game object's Transform can be
    // replaced (by a RectTransform), which frees the old one and moves the structure stamp on.
    dynamic_array<Transform*> transforms{kMemPhysics};
    dynamic_array<int32_t> resets = dynamic_array<int32_t>(kMemPhysics);

    // Each transform's block and slot and whether it has a parent, as read while the transform
    // structure stamp was accessStamp (0: not read), so that the passes write the transforms
    // without reading them. Read again once the stamp moved on or a record came or went.
    dynamic_array<TransformAccess> accesses{kMemPhysics};
    dynamic_array<uint8_t> parented = dynamic_array<uint8_t>(kMemPhysics);
    uint64_t accessStamp = 0;

    // What the last step left each body with, copied once after the step, so that the frame's
    // passes read packed arrays instead of each body's actor. The copy holds while the kit counts
    // no change to an actor's pose or sleep state since (simulatedKitChanges) and no record came,
    // went or changed its mode; otherwise the passes read the actors as they are.
    dynamic_array<Vector3f> simulatedPositions{kMemPhysics};
    dynamic_array<Quaternionf> simulatedRotations{kMemPhysics};
    dynamic_array<SimulatedMotion> simulatedMotions{kMemPhysics};
    uint64_t simulatedKitChanges = 0;
    bool simulatedPosesTaken = false;

    uint32_t Size() const { return uint32_t(bodies.size()); }
    bool SimulatedPosesHold() const
    {
        return simulatedPosesTaken && simulatedMotions.size() == bodies.size() && simulatedKitChanges == pk::motionChangeCount();
    }
};

InterpolationRecords& Records()
{
    static InterpolationRecords s_Records;
    return s_Records;
}

Transform* InterpolatedTransform(Rigidbody& body)
{
    GameObject* go = body.GetGameObjectPtr();
    return go ? go->QueryComponent<Transform>() : nullptr;
}

void RefreshTransformAccesses(InterpolationRecords& records)
{
    const uint64_t stamp = GetTransformStructureStamp();
    if (records.accessStamp == stamp && records.accesses.size() == records.Size())
        return;
    const uint32_t count = records.Size();
    records.accesses.resize_uninitialized(count);
    records.parented.resize_uninitialized(count);
    for (uint32_t i = 0; i < count; ++i)
    {
        Transform* transform = InterpolatedTransform(*records.bodies[i]);
        records.transforms[i] = transform;
        records.accesses[i] = transform ? transform->GetTransformAccess() : TransformAccess::Null();
        records.parented[i] = transform && transform->GetParent() != nullptr;
    }
    records.accessStamp = stamp;
}

// Whether record i's transform has a parent; a receiver of an earlier write's "OnTransformChanged"
// may have moved it since the accesses were read (accessesHold false).
bool HasParent(const InterpolationRecords& records, uint32_t i, bool accessesHold)
{
    return accessesHold ? records.parented[i] != 0 : records.transforms[i]->GetParent() != nullptr;
}

struct RecordJobData
{
    JobRange ranges[kMaxJobRanges];
    InterpolationRecords* records = nullptr;
};


void RecordPreviousPoses(void* userData, uint32_t jobIndex)
{
    const RecordJobData& data = *static_cast<const RecordJobData*>(userData);
    InterpolationRecords& records = *data.records;
    const JobRange& range = data.ranges[jobIndex];
    for (uint64_t i = range.start; i < range.start + range.count; ++i)
    {
        records.resets[i] = 0;
        const Rigidbody& body = *records.bodies[i];
        // The kit answers with the pose from before the step while the step runs.
        if (body.GetInterpolation() == kInterpolateInterpolate)
            body.GetActorPose(records.previousPositions[i], records.previousRotations[i]);
    }
}

void FreeRecordJobData(void* userData)
{
    TOVAN_DELETE(static_cast<RecordJobData*>(userData), kMemTempJobAlloc);
}

// The reset and the smoothing must not travel back into the scene as moves of the program. The
// smoothing does not mark those systems at all; this clears what a receiver of the transforms'
// change messages may have moved meanwhile.
void ClearSmoothingChanges() { ClearPhysicsTransformChanges(); }

// Stable, so bodies at one depth keep their list order.
void SortParentsFirst(dynamic_array<TransformPoseWrite>& writes)
{
    struct DepthWrite
    {
        int32_t depth;
        TransformPoseWrite write;
    };
    dynamic_array<DepthWrite> order(kMemTempAlloc);
    order.reserve(writes.size());
    for (const TransformPoseWrite& write : writes)
        order.push_back(DepthWrite{write.transform->GetDepth(), write});
    std::stable_sort(order.begin(), order.end(), [](const DepthWrite& a, const DepthWrite& b) { return a.depth < b.depth; });
    for (size_t i = 0; i < order.size(); ++i)
        writes[i] = order[i].write;
}

// The awake body's actor; null for a body without one or asleep, which stays where it is.
const pk::RigidDynamic* AwakeActor(const Rigidbody& body)
{
    const pk::RigidDynamic* actor = body.GetActor();
    return actor && !actor->isSleeping() ? actor : nullptr;
}

// The pose ahead of the simulated one (p, q) after elapsed seconds at the body's velocities.
void Extrapolate(const Rigidbody& body, const Vector3f& p, const Quaternionf& q, float elapsed, Vector3f& position, Quaternionf& rotation)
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
}

// Whether records begin..end all move between their two poses from the copy taken after the
// step, each with its pose kept, awake, interpolating, with a kept access (so a transform) and no
// parent, the accesses holding. Such a run is smoothed array to array and written as it stands.
bool IsPlainInterpolatingRun(const InterpolationRecords& records, uint32_t begin, uint32_t end)
{
    const int32_t* resets = records.resets.data();
    const SimulatedMotion* motions = records.simulatedMotions.data();
    const TransformAccess* accesses = records.accesses.data();
    const uint8_t* parented = records.parented.data();
    // Four records at a time: their reset flags against zero in one compare, their motions against
    // four awake interpolating ones and their parent bytes against zero as one word each.
    static_assert(sizeof(SimulatedMotion) == 2, "four motions are compared as one word");
    const SimulatedMotion plain[4] = {{1, kInterpolateInterpolate}, {1, kInterpolateInterpolate}, {1, kInterpolateInterpolate}, {1, kInterpolateInterpolate}};
    uint64_t plainMotions;
    std::memcpy(&plainMotions, plain, sizeof(plainMotions));
    uint32_t i = begin;
    for (; i + 4 <= end; i += 4)
    {
        const __m128i reset4 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(resets + i));
        uint64_t motion4;
        std::memcpy(&motion4, motions + i, sizeof(motion4));
        uint32_t parent4;
        std::memcpy(&parent4, parented + i, sizeof(parent4));
        const bool anyNull = accesses[i].IsNull() || accesses[i + 1].IsNull() || accesses[i + 2].IsNull() || accesses[i + 3].IsNull();
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(reset4, _mm_setzero_si128())) != 0xFFFF || motion4 != plainMotions || parent4 != 0 || anyNull)
            return false;
    }
    for (; i < end; ++i)
        if (resets[i] != 0 || motions[i].awake == 0 || motions[i].mode != kInterpolateInterpolate || accesses[i].IsNull() || parented[i] != 0)
            return false;
    return true;
}

// out[k] = previous[k] * u + current[k] * t, four floats at a time: each float gets the same two
// products and the same sum as through Vector3f's operators, so the bits agree.
void LerpPositions(const Vector3f* previous, const Vector3f* current, float u, float t, Vector3f* out, uint32_t count)
{
    static_assert(sizeof(Vector3f) == 3 * sizeof(float), "positions are read as packed floats");
    const float* a = &previous[0].x;
    const float* b = &current[0].x;
    float* o = &out[0].x;
    const uint32_t floats = count * 3;
    const __m128 uv = _mm_set1_ps(u);
    const __m128 tv = _mm_set1_ps(t);
    uint32_t f = 0;
    for (; f + 4 <= floats; f += 4)
        _mm_storeu_ps(o + f, _mm_add_ps(_mm_mul_ps(_mm_loadu_ps(a + f), uv), _mm_mul_ps(_mm_loadu_ps(b + f), tv)));
    for (; f < floats; ++f)
        o[f] = a[f] * u + b[f] * t;
}

// The smoothed poses of one chunk of records at a time. Rotations of interpolating bodies are
// blended together after the loop; the writes keep list order. One for the whole pass: its
// arrays are not set up again for each chunk.
class SmoothedChunk
{
public:
    SmoothedChunk(float t, float elapsed) : m_T(t), m_Elapsed(elapsed) {}

    void Begin()
    {
        m_Count = 0;
        m_Blends = 0;
    }

    // False when the record's body stays where it is. Reads the body's actor.
    bool Add(const InterpolationRecords& records, uint32_t i)
    {
        Transform* transform = records.transforms[i];
        const Rigidbody& body = *records.bodies[i];
        const pk::RigidDynamic* actor = records.resets[i] == 0 && transform ? AwakeActor(body) : nullptr;
        if (!actor)
            return false;
        const pk::Transform pose = actor->getGlobalPose();
        return AddPose(records, i, body.GetInterpolation(), FromKit(pose.p), FromKit(pose.q));
    }
    // Records begin to end from the copy taken after the step, which holds, as Add does each;
    // true when one of the bodies added has a parent. One loop whose counters and arrays stay in
    // registers: through the members, every store into a write could alias them.
    bool AddSimulatedRange(const InterpolationRecords& records, uint32_t begin, uint32_t end, bool accessesHold)
    {
        const int32_t* resets = records.resets.data();
        Transform* const* transforms = records.transforms.data();
        const SimulatedMotion* motions = records.simulatedMotions.data();
        const Vector3f* positions = records.simulatedPositions.data();
        const Quaternionf* rotations = records.simulatedRotations.data();
        const Vector3f* previousPositions = records.previousPositions.data();
        const Quaternionf* previousRotations = records.previousRotations.data();
        const TransformAccess* accesses = records.accesses.data();
        const float t = m_T;
        const float u = 1.0f - m_T;
        uint32_t count = m_Count;
        uint32_t blends = m_Blends;
        bool nested = false;
        for (uint32_t i = begin; i < end; ++i)
        {
            Transform* transform = transforms[i];
            if (resets[i] != 0 || !transform || !motions[i].awake)
                continue;
            TransformPoseWrite& write = m_Writes[count];
            switch (motions[i].mode)
            {
                case kInterpolateInterpolate:
                    write.position = previousPositions[i] * u + positions[i] * t;
                    m_From[blends] = previousRotations[i];
                    m_To[blends] = rotations[i];
                    m_BlendWrite[blends++] = count;
                    break;
                case kInterpolateExtrapolate:
                    Extrapolate(*records.bodies[i], positions[i], rotations[i], m_Elapsed, write.position, write.rotation);
                    break;
                default:
                    continue;
            }
            write.transform = transform;
            write.access = accesses[i];
            ++count;
            nested |= HasParent(records, i, accessesHold);
        }
        m_Count = count;
        m_Blends = blends;
        return nested;
    }

    // The blended rotations into their writes; the chunk's writes after that.
    const TransformPoseWrite* Finish()
    {
        SlerpEach(m_From, m_To, m_T, m_From, m_Blends);
        for (uint32_t b = 0; b < m_Blends; ++b)
            m_Writes[m_BlendWrite[b]].rotation = m_From[b];
        return m_Writes;
    }
    uint32_t Count() const { return m_Count; }

private:
    // The body's simulated pose is (position, rotation).
    bool AddPose(const InterpolationRecords& records, uint32_t i, int mode, const Vector3f& position, const Quaternionf& rotation)
    {
        TransformPoseWrite& write = m_Writes[m_Count];
        write.transform = records.transforms[i];
        write.access = records.accesses[i];
        switch (mode)
        {
            case kInterpolateInterpolate:
                write.position = records.previousPositions[i] * (1.0f - m_T) + position * m_T;
                m_From[m_Blends] = records.previousRotations[i];
                m_To[m_Blends] = rotation;
                m_BlendWrite[m_Blends++] = m_Count;
                break;
            case kInterpolateExtrapolate:
                Extrapolate(*records.bodies[i], position, rotation, m_Elapsed, write.position, write.rotation);
                break;
            default:
                return false;
        }
        ++m_Count;
        return true;
    }

    float m_T;
    float m_Elapsed;
    uint32_t m_Count = 0;
    uint32_t m_Blends = 0;
    TransformPoseWrite m_Writes[kChunk];
    Quaternionf m_From[kChunk];
    Quaternionf m_To[kChunk];
    uint32_t m_BlendWrite[kChunk];
};
} // namespace

uint32_t AddInterpolationRecord(Rigidbody& body)
{
    InterpolationRecords& records = Records();
    const InterpolationNode fresh;
    records.previousPositions.push_back(fresh.previousPosition);
    records.previousRotations.push_back(fresh.previousRotation);
    records.bodies.push_back(&body);
    records.transforms.push_back(InterpolatedTransform(body));
    records.resets.push_back(fresh.reset);
    records.simulatedPosesTaken = false;
    records.accessStamp = 0;
    return records.Size() - 1;
}

void RemoveInterpolationRecord(uint32_t index)
{
    InterpolationRecords& records = Records();
    if (index >= records.Size())
        return;
    records.simulatedPosesTaken = false;
    records.accessStamp = 0;
    const uint32_t last = records.Size() - 1;
    if (index != last)
    {
        records.previousPositions[index] = records.previousPositions[last];
        records.previousRotations[index] = records.previousRotations[last];
        records.bodies[index] = records.bodies[last];
        records.transforms[index] = records.transforms[last];
        records.resets[index] = records.resets[last];
        records.bodies[index]->MoveInterpolationRecord(index);
    }
    records.previousPositions.pop_back();
    records.previousRotations.pop_back();
    records.bodies.pop_back();
    records.transforms.pop_back();
    records.resets.pop_back();
}

void ResetInterpolationRecord(uint32_t index)
{
    InterpolationRecords& records = Records();
    if (index < records.Size())
        records.resets[index] = 1;
}

InterpolationNode GetInterpolationRecord(uint32_t index)
{
    const InterpolationRecords& records = Records();
    InterpolationNode node;
    if (index >= records.Size())
        return node;
    node.previousPosition = records.previousPositions[index];
    node.previousRotation = records.previousRotations[index];
    node.body = records.bodies[index];
    node.reset = records.resets[index];
    return node;
}

uint32_t GetInterpolationNodeCount() { return Records().Size(); }

void ForgetSimulatedPoses() { Records().simulatedPosesTaken = false; }

void RecordSimulatedPoses()
{
    InterpolationRecords& records = Records();
    const uint32_t count = records.Size();
    records.simulatedPositions.resize_uninitialized(count);
    records.simulatedRotations.resize_uninitialized(count);
    records.simulatedMotions.resize_uninitialized(count);
    for (uint32_t i = 0; i < count; ++i)
    {
        const Rigidbody& body = *records.bodies[i];
        const pk::RigidDynamic* actor = AwakeActor(body);
        records.simulatedMotions[i] = SimulatedMotion{uint8_t(actor ? 1 : 0), uint8_t(body.GetInterpolation())};
        if (!actor)
            continue;
        const pk::Transform pose = actor->getGlobalPose();
        records.simulatedPositions[i] = FromKit(pose.p);
        records.simulatedRotations[i] = FromKit(pose.q);
    }
    records.simulatedKitChanges = pk::motionChangeCount();
    records.simulatedPosesTaken = true;
}

void ScheduleRecordPreviousPoses(JobFence& fence)
{
    InterpolationRecords& records = Records();
    if (records.Size() == 0)
        return;
    RecordJobData* data = TOVAN_NEW(RecordJobData, kMemTempJobAlloc)();
    data->records = &records;
    const int32_t jobs = SplitIntoJobRanges(data->ranges, int32_t(records.Size()), kMinimumRecordsPerJob);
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
    InterpolationRecords& records = Records();
    if (records.Size() == 0)
        return;
    SyncRigidbodyTransforms();
    SyncColliderTransforms();
    RefreshTransformAccesses(records);
    const uint64_t unmarked = PhysicsChangeSystemsMask();
    const bool simulated = records.SimulatedPosesHold();
    TransformPoseWrite writes[kChunk];
    for (uint32_t begin = 0; begin < records.Size(); begin += kChunk)
    {
        const uint32_t end = std::min(records.Size(), begin + kChunk);
        uint32_t count = 0;
        for (uint32_t i = begin; i < end; ++i)
        {
            Transform* transform = records.transforms[i];
            if (!transform)
                continue;
            if (simulated)
            {
                if (records.simulatedMotions[i].awake)
                    writes[count++] = TransformPoseWrite{transform, records.simulatedPositions[i], records.simulatedRotations[i], records.accesses[i]};
                continue;
            }
            const pk::RigidDynamic* actor = AwakeActor(*records.bodies[i]);
            if (!actor)
                continue;
            const pk::Transform pose = actor->getGlobalPose();
            writes[count++] = TransformPoseWrite{transform, FromKit(pose.p), FromKit(pose.q), records.accesses[i]};
        }
        Transform::SetPositionsAndRotations(writes, count, unmarked, records.accessStamp);
    }
    ClearSmoothingChanges();
}

void InterpolateBodies(double currentTime, double lastStepTime, float lastStepLength)
{
    SyncRigidbodyTransforms();
    SyncColliderTransforms();
    const float elapsed = float(currentTime - lastStepTime);
    float t = lastStepLength > 0.0f ? elapsed / lastStepLength : 1.0f;
    t = std::clamp(std::isfinite(t) ? t : 1.0f, 0.0f, 1.0f);

    InterpolationRecords& records = Records();
    RefreshTransformAccesses(records);
    const uint64_t unmarked = PhysicsChangeSystemsMask();
    SmoothedChunk chunk(t, elapsed);
    // Parents are written before their children, so a child's world pose is stored under the
    // parent's smoothed one. Bodies are mostly roots, written chunk by chunk; from the first body
    // with a parent on, the writes wait and go in depth order at the end.
    dynamic_array<TransformPoseWrite> ordered(kMemTempAlloc);
    bool nested = false;
    const bool simulated = records.SimulatedPosesHold();
    Vector3f plainPositions[kChunk];
    Quaternionf plainRotations[kChunk];
    for (uint32_t begin = 0; begin < records.Size(); begin += kChunk)
    {
        const uint32_t end = std::min(records.Size(), begin + kChunk);
        const bool accessesHold = records.accessStamp == GetTransformStructureStamp();
        if (simulated && accessesHold && !nested && IsPlainInterpolatingRun(records, begin, end))
        {
            const uint32_t n = end - begin;
            LerpPositions(records.previousPositions.data() + begin, records.simulatedPositions.data() + begin, 1.0f - t, t, plainPositions, n);
            SlerpEach(records.previousRotations.data() + begin, records.simulatedRotations.data() + begin, t, plainRotations, n);
            const TransformPoseWriteColumns columns{records.transforms.data() + begin, records.accesses.data() + begin, plainPositions, plainRotations};
            Transform::SetPositionsAndRotations(columns, n, unmarked, records.accessStamp);
            continue;
        }
        chunk.Begin();
        if (simulated)
            nested |= chunk.AddSimulatedRange(records, begin, end, accessesHold);
        else
            for (uint32_t i = begin; i < end; ++i)
                if (chunk.Add(records, i))
                    nested |= HasParent(records, i, accessesHold);
        const TransformPoseWrite* writes = chunk.Finish();
        if (nested)
            for (uint32_t k = 0; k < chunk.Count(); ++k)
                ordered.push_back(writes[k]);
        else
            Transform::SetPositionsAndRotations(writes, chunk.Count(), unmarked, records.accessStamp);
    }
    if (!ordered.empty())
    {
        SortParentsFirst(ordered);
        Transform::SetPositionsAndRotations(ordered.data(), ordered.size(), unmarked, records.accessStamp);
    }
    ClearSmoothingChanges();
}
