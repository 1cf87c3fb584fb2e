/*
 * Moves the state of a transform, a rigidbody or a legacy animation through a StatePacker in a
 * fixed order of values. The stream carries no names or counts, so the writing and the reading
 * peer must agree on the order and number of values. Transforms have separate functions for the
 * two directions, while the rigidbody and animation functions branch on the packer's direction
 * around one shared sequence. Values that were read reach the object only if the packer still
 * reports success after the whole sequence.
 */
#include "Modules/Networking/ObservedStateSerializers.h"
#include <cmath>
#include <cstring>
#include "Modules/Networking/StatePacker.h"
#include "Runtime/Animation/AnimationStateSyncInterface.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Core/Modules/PhysicsModuleInterface.h"
#include "Runtime/Math/Quaternionf.h"
#include "Runtime/Math/Vector3f.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Objects/Transform.h"

namespace
{
constexpr float kPositionTolerance = 0.00001f;
constexpr float kRotationTolerance = 0.0001f;
constexpr float kAnimationTolerance = 0.01f;
// Fewer records than this live on the stack.
constexpr int32_t kStackAnimationRecords = 167;

void PackFloats(StatePacker& packer, float* values, int count, float tolerance)
{
    for (int i = 0; i < count; ++i)
        packer.Serialize(values[i], tolerance);
}
} // namespace

bool SerializeTransformState(Transform& transform, StatePacker& packer)
{
    Vector3f position = transform.GetLocalPosition();
    Quaternionf rotation = transform.GetLocalRotation();
    Vector3f scale = transform.GetLocalScale();
    packer.Serialize(position, kPositionTolerance);
    packer.Serialize(rotation, kRotationTolerance);
    packer.Serialize(scale, kPositionTolerance);
    return packer.HasChanged();
}

bool TransformStateWithinTolerance(Transform& transform, const uint8_t* reference, size_t size)
{
    // Three position, four rotation and three scale floats. A reference of another size cannot be
    // compared value by value, so it counts as out of tolerance.
    constexpr size_t kValues = 10;
    if (reference == nullptr || size != kValues * sizeof(float))
        return false;
    const Vector3f position = transform.GetLocalPosition();
    const Quaternionf rotation = transform.GetLocalRotation();
    const Vector3f scale = transform.GetLocalScale();
    const float values[kValues] = {position.x, position.y, position.z, rotation.x, rotation.y, rotation.z, rotation.w, scale.x, scale.y, scale.z};
    float previous[kValues];
    // Copied because a byte pointer promises no alignment for floats.
    memcpy(previous, reference, sizeof(previous));
    for (size_t i = 0; i < kValues; ++i)
    {
        // The packer's own test, so that a value it would call changed (NaN too) is one here.
        const float tolerance = i >= 3 && i < 7 ? kRotationTolerance : kPositionTolerance;
        // The negated form matters: with NaN the comparison is false, so the function answers
        // false. A difference of 0.00002 fails for a position value but passes for a rotation
        // value.
        if (!(tolerance >= std::fabs(values[i] - previous[i])))
            return false;
    }
    return true;
}

void DeserializeTransformState(Transform& transform, StatePacker& packer)
{
    Vector3f position = {0, 0, 0};
    Quaternionf rotation = {0, 0, 0, 1};
    Vector3f scale = {1, 1, 1};
    packer.Serialize(position, kPositionTolerance);
    packer.Serialize(rotation, kRotationTolerance);
    packer.Serialize(scale, kPositionTolerance);
    // A short update is dropped whole rather than applied half read.
    if (packer.IsOk())
        transform.SetLocalTRS(position, rotation, scale);
}

bool SerializeRigidbodyState(Object& rigidbody, StatePacker& packer)
{
    PhysicsModuleInterface* physics = GetPhysicsInterface();
    PhysicsModuleInterface::RigidbodyState state;
    // Without a physics module the thirteen floats are still packed, so the length of the sequence
    // does not depend on it.
    if (packer.IsWriting() && physics != nullptr)
        physics->GetRigidbodyState(rigidbody, state);
    PackFloats(packer, state.position, 3, kPositionTolerance);
    PackFloats(packer, state.rotation, 4, kRotationTolerance);
    PackFloats(packer, state.velocity, 3, kPositionTolerance);
    PackFloats(packer, state.angularVelocity, 3, kPositionTolerance);
    if (packer.IsReading() && packer.IsOk() && physics != nullptr)
        physics->SetRigidbodyState(rigidbody, state);
    return packer.HasChanged();
}

bool SerializeAnimationState(Component& animation, StatePacker& packer)
{
    AnimationStateSyncInterface* sync = GetAnimationStateSyncInterface();
    if (sync == nullptr)
        return false;
    // The count comes from the local component and is not sent, so both peers need the same number
    // of states for the values to line up.
    const int32_t count = sync->GetStateCount(animation);
    if (count <= 0)
        return packer.HasChanged();
    AnimationStateRecord stackRecords[kStackAnimationRecords - 1];
    AnimationStateRecord* records = stackRecords;
    // The array holds 166 records: a count of 166 stays on the stack, 167 goes to the heap.
    if (count >= kStackAnimationRecords)
        records = static_cast<AnimationStateRecord*>(TOVAN_MALLOC(kMemNetwork, sizeof(AnimationStateRecord) * size_t(count)));
    if (packer.IsWriting())
        sync->GetStates(animation, records, count);
    for (int32_t i = 0; i < count; ++i)
    {
        // When reading, the short circuit avoids looking at a record that nothing has filled yet.
        bool enabled = packer.IsWriting() && records[i].enabled != 0;
        packer.Serialize(enabled);
        records[i].enabled = enabled ? 1 : 0;
        // Gives the packer defined values to start from, since the record memory may be
        // uninitialised.
        if (packer.IsReading())
            records[i].weight = records[i].time = 0.0f;
        packer.Serialize(records[i].weight, kAnimationTolerance);
        packer.Serialize(records[i].time, kAnimationTolerance);
    }
    if (packer.IsReading() && packer.IsOk())
        sync->SetStates(animation, records, count);
    // Nothing returns between the allocation and this point, so a heap block is freed on success
    // and on failed reads alike.
    if (records != stackRecords)
        TOVAN_FREE(kMemNetwork, records);
    return packer.HasChanged();
}
