// The Transform's reads and writes of local and world values. Reads walk the parent chain in the
// block; writes compare first, store local values, then mark the subtree for the change systems,
// send "OnTransformChanged" and offer the block to the change dispatch, in that order.
#include "Runtime/Objects/Transform.h"
#include "Runtime/Math/Matrix3x3f.h"
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/IdMap.h"
#include "Runtime/Objects/MessageData.h"
#include "Runtime/Objects/Transform/Internal/TransformMath.h"
#include "Runtime/Objects/Transform/TransformChangeDispatch.h"
#include "Runtime/Objects/Transform/TransformEuler.h"
#include "Runtime/Objects/Transform/TransformHierarchy.h"
#include "Runtime/Objects/Transform/TransformStructureStamp.h"
#include <cmath>
#include <xmmintrin.h>

using namespace TransformMath;

namespace
{
const float kDegreesToRadians = 0.017453292f;
const float kRadiansToDegrees = 57.29578f;

// Float comparison: +0 equals -0, a NaN never equals anything.
bool Same(const Vector3f& a, const Vector3f& b)
{
    return a.x == b.x && a.y == b.y && a.z == b.z;
}

bool Same(const Quaternionf& a, const Quaternionf& b)
{
    return a == b;
}

float SnapNearInteger(float c)
{
    float m = std::fabs(c);
    if (m < 1.1920929e-7f) // 2^-23
        return 0.0f;
    // From here up every float is a whole number already, so there is nothing to snap; infinities
    // leave here too.
    if (m >= 16777216.0f) // 2^24
        return c;
    float whole = std::floor(m);
    float fraction = m - whole;
    if (fraction < 1e-5f)
        return std::copysign(whole, c);
    if (fraction > 0.99999f)
        return std::copysign(whole + 1.0f, c);
    return c;
}

Vector3f Snap(const Vector3f& v)
{
    return Vector3f(SnapNearInteger(v.x), SnapNearInteger(v.y), SnapNearInteger(v.z));
}
}

// The common end of the local setters, called once the new value is in the slot. It reads m_Access
// directly, so a caller must have fetched the block through Hierarchy() before.
void Transform::AfterChange(uint64_t mask, uint32_t flags, bool notify)
{
    TransformHierarchy* h = m_Access.hierarchy;
    h->SetSubtreeChanged(Slot(), mask);
    if (!notify)
    {
        // Flags are added to those already waiting, so several silent writes end in one message
        // when SendPendingTransformChanged runs. The block is not queued here; that call does it.
        h->pendingChangeFlags[Slot()] |= uint8_t(flags & kPendingFlagsMask);
        return;
    }
    h->SendTransformChanged(Slot(), flags);
    TransformChangeDispatch::Get().QueueHierarchy(h);
}

// ---- Reads ------------------------------------------------------------------------------------------------

Vector3f Transform::GetLocalPosition()
{
    return Hierarchy()->localTransforms[Slot()].position;
}

Quaternionf Transform::GetLocalRotation()
{
    return Hierarchy()->localTransforms[Slot()].rotation;
}

Vector3f Transform::GetLocalScale()
{
    return Hierarchy()->localTransforms[Slot()].scale;
}

Vector3f Transform::GetPosition()
{
    return Hierarchy()->CalculateWorldPosition(Slot());
}

Quaternionf Transform::GetRotation()
{
    return Hierarchy()->CalculateWorldRotation(Slot());
}

void Transform::GetPositionAndRotation(Vector3f& position, Quaternionf& rotation)
{
    Hierarchy()->CalculateWorldPositionAndRotation(Slot(), position, rotation);
}

int32_t Transform::GetWorldTransformType()
{
    return Hierarchy()->GetWorldTransformType(Slot());
}

Matrix4x4f Transform::GetLocalToWorldMatrix()
{
    Matrix4x4f m;
    GetLocalToWorldMatrix(m);
    return m;
}

void Transform::GetLocalToWorldMatrix(Matrix4x4f& out)
{
    Hierarchy()->CalculateLocalToWorldMatrix(Slot(), out);
}

Matrix4x4f Transform::GetWorldToLocalMatrix()
{
    Matrix4x4f m;
    Hierarchy()->CalculateWorldToLocalMatrix(Slot(), m);
    return m;
}

// Only the axes are free of scale. The position still comes from the full chain, so the ancestors'
// scales do move it.
Matrix4x4f Transform::GetLocalToWorldMatrixNoScale()
{
    Vector3f position;
    Quaternionf rotation;
    GetPositionAndRotation(position, rotation);
    Matrix4x4f m;
    m.SetTR(position, rotation);
    return m;
}

Matrix4x4f Transform::GetWorldToLocalMatrixNoScale()
{
    Vector3f position;
    Quaternionf rotation;
    GetPositionAndRotation(position, rotation);
    Matrix4x4f m;
    m.SetTRInverse(position, rotation);
    return m;
}

// Takes the world rotation off the combined rotation and scale, which leaves the scale. If a
// rotated child sits under an unevenly scaled ancestor, the rest is shear and shows up outside the
// diagonal.
void Transform::GetWorldScale3x3(Matrix3x3f& out)
{
    TransformHierarchy* h = Hierarchy();
    Matrix3x3f rotationScale;
    h->CalculateWorldRotationAndScale(Slot(), rotationScale);
    Mat3 inverseRotation = RotationColumns(Conjugate(h->CalculateWorldRotation(Slot())));
    StoreMatrix3(Multiply(inverseRotation, LoadMatrix3(rotationScale)), out);
}

// Reads the diagonal alone and drops any shear, so the answer is exact only without it. With no
// rotations, a parent scale of (2, 1, 1) over a child scale of (3, 3, 3) gives (6, 3, 3).
Vector3f Transform::GetLossyScale()
{
    Matrix3x3f m;
    GetWorldScale3x3(m);
    return Vector3f(m.Get(0, 0), m.Get(1, 1), m.Get(2, 2));
}

Vector3f Transform::GetLocalEulerAngles(RotationOrder order)
{
    return QuaternionToEulerFast(GetLocalRotation(), order) * kRadiansToDegrees;
}

Vector3f Transform::TransformPoint(const Vector3f& p)
{
    return Hierarchy()->TransformPoint(Slot(), p);
}

Vector3f Transform::InverseTransformPoint(const Vector3f& p)
{
    return Hierarchy()->InverseTransformPoint(Slot(), p);
}

Vector3f Transform::TransformVector(const Vector3f& v)
{
    return Hierarchy()->TransformVector(Slot(), v);
}

Vector3f Transform::InverseTransformVector(const Vector3f& v)
{
    return Hierarchy()->InverseTransformVector(Slot(), v);
}

Vector3f Transform::TransformDirection(const Vector3f& d)
{
    return Hierarchy()->TransformDirection(Slot(), d);
}

Vector3f Transform::InverseTransformDirection(const Vector3f& d)
{
    // false leaves the slot's own scale signs out, so that this undoes TransformDirection.
    return Hierarchy()->InverseTransformDirection(Slot(), d, false);
}

// Gives the world position the transform needs for localPoint to land on worldPoint. The offset
// from pivot to point stays fixed while rotation and scale do: with the pivot at x = 1, the point
// now at 3 and the target at 10, the pivot must go to 10 - 3 + 1 = 8.
Vector3f Transform::GetPositionForLocalPointAt(const Vector3f& worldPoint, const Vector3f& localPoint)
{
    return worldPoint - TransformPoint(localPoint) + GetPosition();
}

bool Transform::GetHasChanged()
{
    return (Hierarchy()->changedBits[Slot()] & GetHasChangedMask()) != 0;
}

// ---- Writes -------------------------------------------------------------------------------------------------

void Transform::SetLocalPositionWithoutNotification(const Vector3f& position, uint64_t extraMask)
{
    TransformHierarchy* h = Hierarchy();
    TransformTRS& trs = h->localTransforms[Slot()];
    // An equal value marks nothing and leaves no pending flags. A NaN never compares equal, so
    // writing one counts as a change each time.
    if (Same(trs.position, position))
        return;
    trs.position = position;
    // extraMask adds systems to the marking beyond those the block lists for positions.
    AfterChange(h->positionInterest | extraMask, kPositionChanged, false);
}

void Transform::SetLocalRotationWithoutNotification(const Quaternionf& rotation, uint64_t extraMask)
{
    TransformHierarchy* h = Hierarchy();
    TransformTRS& trs = h->localTransforms[Slot()];
    // Normalized before the comparison, because the slot holds normalized values: (0, 0, 0, 2)
    // written over the identity is then seen as no change.
    Quaternionf normalized = NormalizeSafeForStorage(rotation);
    if (Same(trs.rotation, normalized))
        return;
    trs.rotation = normalized;
    // A rotation also moves the descendants, so systems interested in positions are marked along
    // with those interested in rotations.
    AfterChange(h->positionInterest | h->rotationInterest | extraMask, kRotationChanged, false);
}

void Transform::SetLocalScaleWithoutNotification(const Vector3f& scale, uint64_t extraMask)
{
    TransformHierarchy* h = Hierarchy();
    TransformTRS& trs = h->localTransforms[Slot()];
    if (Same(trs.scale, scale))
        return;
    trs.scale = scale;
    // The block keeps a scale kind for each slot, which has to be brought up to date whenever a
    // scale is stored and before the change is announced.
    h->UpdateScaleKind(Slot());
    // All three interests are marked, since an ancestor's scale moves the positions below it and
    // its signs mirror the rotations below it.
    AfterChange(h->positionInterest | h->rotationInterest | h->scaleInterest | extraMask, kScaleChanged, false);
}

void Transform::SetLocalPosition(const Vector3f& position)
{
    TransformHierarchy* h = Hierarchy();
    TransformTRS& trs = h->localTransforms[Slot()];
    if (Same(trs.position, position))
        return;
    trs.position = position;
    // Unlike the version without notification, this sends the message and queues the block at once
    // instead of leaving pending flags.
    AfterChange(h->positionInterest, kPositionChanged, true);
}

void Transform::SetLocalRotation(const Quaternionf& rotation)
{
    TransformHierarchy* h = Hierarchy();
    TransformTRS& trs = h->localTransforms[Slot()];
    Quaternionf normalized = NormalizeSafeForStorage(rotation);
    if (Same(trs.rotation, normalized))
        return;
    trs.rotation = normalized;
    AfterChange(h->positionInterest | h->rotationInterest, kRotationChanged, true);
}

void Transform::SetLocalScale(const Vector3f& scale)
{
    TransformHierarchy* h = Hierarchy();
    TransformTRS& trs = h->localTransforms[Slot()];
    if (Same(trs.scale, scale))
        return;
    trs.scale = scale;
    h->UpdateScaleKind(Slot());
    // The message names position and rotation as well as scale, in line with the mask: a receiver
    // further down may see all three of its world values change.
    AfterChange(h->positionInterest | h->rotationInterest | h->scaleInterest, kPositionChanged | kRotationChanged | kScaleChanged, true);
}

void Transform::SetPosition(const Vector3f& position)
{
    TransformHierarchy* h = Hierarchy();
    int32_t parent = h->parentIndices[Slot()];
    // A root's world position is its local one. For a child the position is taken into the
    // parent's space, and SetLocalPosition then compares that local value, so a world position
    // that maps to the stored value causes no change.
    SetLocalPosition(parent == -1 ? position : h->InverseTransformPoint(parent, position));
}

void Transform::SetPositionWithoutNotification(const Vector3f& position)
{
    TransformHierarchy* h = Hierarchy();
    int32_t parent = h->parentIndices[Slot()];
    TransformTRS& trs = h->localTransforms[Slot()];
    Vector3f local = parent == -1 ? position : h->InverseTransformPoint(parent, position);
    if (Same(trs.position, local))
        return;
    trs.position = local;
    // Marks the subtree and does no more: no pending flags are recorded, so
    // SendPendingTransformChanged will not report this write, and the block is not queued. A
    // caller who wants it queued can use QueueChangedHierarchy.
    h->SetSubtreeChanged(Slot(), h->positionInterest);
}

void Transform::SetRotation(const Quaternionf& rotation)
{
    TransformHierarchy* h = Hierarchy();
    int32_t parent = h->parentIndices[Slot()];
    // The parent's chain is undone first; normalizing and comparing are left to SetLocalRotation.
    SetLocalRotation(parent == -1 ? rotation : h->InverseTransformRotation(parent, rotation));
}

void Transform::SetRotationWithoutNotification(const Quaternionf& rotation)
{
    TransformHierarchy* h = Hierarchy();
    int32_t parent = h->parentIndices[Slot()];
    TransformTRS& trs = h->localTransforms[Slot()];
    // Normalized after the conversion, so that the value compared is exactly the value that would
    // be stored.
    Quaternionf local = NormalizeSafeForStorage(parent == -1 ? rotation : h->InverseTransformRotation(parent, rotation));
    if (Same(trs.rotation, local))
        return;
    trs.rotation = local;
    h->SetSubtreeChanged(Slot(), h->positionInterest | h->rotationInterest);
}

namespace
{
// Stores world position and rotation as local values; 0 when nothing changed, else the mask to mark.
uint64_t StorePositionAndRotation(TransformHierarchy& h, int32_t slot, Vector3f position, Quaternionf rotation)
{
    int32_t parent = h.parentIndices[slot];
    // Rewrites both by-value copies in place, from world space to the parent's space; the caller's
    // values stay as they were.
    if (parent != -1)
        h.WorldToLocalPositionAndRotation(parent, position, rotation);
    TransformTRS& trs = h.localTransforms[slot];
    Quaternionf normalized = NormalizeSafeForStorage(rotation);
    bool positionChanged = !Same(trs.position, position);
    bool rotationChanged = !Same(trs.rotation, normalized);
    trs.position = position;
    trs.rotation = normalized;
    if (!positionChanged && !rotationChanged)
        return 0;
    // A rotation alone still marks the systems interested in positions, because it moves the
    // descendants. The result can be 0 after a real change if the block has no interested systems,
    // so callers must not take 0 as proof that nothing changed.
    return h.positionInterest | (rotationChanged ? h.rotationInterest : 0);
}
}

void Transform::SetPositionAndRotation(const Vector3f& position, const Quaternionf& rotation)
{
    TransformHierarchy* h = Hierarchy();
    // A copy, not a reference, because the next call overwrites the slot. Comparing before with
    // after decides whether to go on, since a mask of 0 may just mean that no system is
    // interested.
    TransformTRS before = h->localTransforms[Slot()];
    uint64_t mask = StorePositionAndRotation(*h, Slot(), position, rotation);
    const TransformTRS& after = h->localTransforms[Slot()];
    if (Same(before.position, after.position) && Same(before.rotation, after.rotation))
        return;
    // Both flags go out whichever of the two values changed; only the mask tells them apart.
    AfterChange(mask, kPositionChanged | kRotationChanged, true);
}

namespace
{
// A multiple of four, so that full chunks are normalized wholly by the four-lane path.
const size_t kPoseWriteChunk = 16;

// NormalizeSafeForStorage of four rotations at once, to the bit: the same products, sums, square
// root and divisions per lane, and the identity where the squared length is not above 1e-30 (NaN
// included). A write's rotation is usually its world rotation (a root's), and the square root and
// divisions are the longest chain of a write: done for a chunk up front, they overlap.
template<class Writes>
void NormalizeFourForStorage(const Writes& writes, size_t first, Quaternionf* out)
{
    __m128 x = _mm_loadu_ps(&writes.Rotation(first).x);
    __m128 y = _mm_loadu_ps(&writes.Rotation(first + 1).x);
    __m128 z = _mm_loadu_ps(&writes.Rotation(first + 2).x);
    __m128 w = _mm_loadu_ps(&writes.Rotation(first + 3).x);
    // Turns four rotations into four component vectors: afterwards x holds the x of all four, and
    // so on, which lets each lane work on one rotation.
    _MM_TRANSPOSE4_PS(x, y, z, w);
    const __m128 lengthSquared = _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(x, x), _mm_mul_ps(y, y)), _mm_mul_ps(z, z)), _mm_mul_ps(w, w));
    const __m128 usable = _mm_cmpgt_ps(lengthSquared, _mm_set1_ps(1e-30f));
    const __m128 length = _mm_sqrt_ps(lengthSquared);
    // Takes the quotient where the lane is usable and the identity's component elsewhere. The
    // division runs in all lanes, and a result from dividing by zero is masked away.
    auto pick = [&](__m128 component, float identity) {
        return _mm_or_ps(_mm_and_ps(usable, _mm_div_ps(component, length)), _mm_andnot_ps(usable, _mm_set1_ps(identity)));
    };
    x = pick(x, 0.0f);
    y = pick(y, 0.0f);
    z = pick(z, 0.0f);
    w = pick(w, 1.0f);
    // The same transpose again gives back one rotation per vector.
    _MM_TRANSPOSE4_PS(x, y, z, w);
    _mm_storeu_ps(&out[0].x, x);
    _mm_storeu_ps(&out[1].x, y);
    _mm_storeu_ps(&out[2].x, z);
    _mm_storeu_ps(&out[3].x, w);
}

// Stores a write's local position and normalized rotation into its slot; bit 0 of the answer is
// set when the position changed, bit 1 when the rotation did. Both are compared a vector at a
// time with the float equality of Same (+0 equals -0, a NaN equals nothing); the slot's fourth
// position float is neither compared nor written.
uint32_t StoreWrittenPose(TransformTRS& trs, const Vector3f& position, const Quaternionf& rotation)
{
    const __m128 p = _mm_setr_ps(position.x, position.y, position.z, 0.0f);
    const __m128 q = _mm_loadu_ps(&rotation.x);
    // The mask of 7 drops the fourth lane, leaving x, y and z. The aligned loads here and below
    // require the slot's position and rotation to lie on 16-byte boundaries.
    const int samePosition = _mm_movemask_ps(_mm_cmpeq_ps(_mm_load_ps(&trs.position.x), p)) & 7;
    const int sameRotation = _mm_movemask_ps(_mm_cmpeq_ps(_mm_load_ps(&trs.rotation.x), q));
    // Assigned as a Vector3f, not as a full vector, which would overwrite the fourth float.
    trs.position = position;
    _mm_store_ps(&trs.rotation.x, q);
    // An equal position with a different rotation gives 0 | 2 = 2; when both are equal the answer
    // is 0 and the caller skips the write's marking and message.
    return (samePosition == 7 ? 0u : 1u) | (sameRotation == 15 ? 0u : 2u);
}

// Write k of a packed array of writes, and of parallel arrays.
struct PackedPoseWrites
{
    const TransformPoseWrite* writes;
    Transform& TransformAt(size_t k) const { return *writes[k].transform; }
    const TransformAccess& Access(size_t k) const { return writes[k].access; }
    const Vector3f& Position(size_t k) const { return writes[k].position; }
    const Quaternionf& Rotation(size_t k) const { return writes[k].rotation; }
};
// The arrays are copied in, so that the loop keeps them in registers: through a reference each
// store into a block could alias them and would send the loop to read them again.
struct PoseWriteColumns
{
    Transform* const* transforms;
    const TransformAccess* accesses;
    const Vector3f* positions;
    const Quaternionf* rotations;
    Transform& TransformAt(size_t k) const { return *transforms[k]; }
    const TransformAccess& Access(size_t k) const { return accesses[k]; }
    const Vector3f& Position(size_t k) const { return positions[k]; }
    const Quaternionf& Rotation(size_t k) const { return rotations[k]; }
};

// Fills out[0] to out[count - 1] for the writes starting at first. With a count of 14, three
// groups of four are followed by two single ones; both paths give the same bits, so the grouping
// cannot change a result.
template<class Writes>
void NormalizeWorldRotations(const Writes& writes, size_t first, size_t count, Quaternionf* out)
{
    size_t i = 0;
    for (; i + 4 <= count; i += 4)
        NormalizeFourForStorage(writes, first + i, out + i);
    for (; i < count; ++i)
        out[i] = NormalizeSafeForStorage(writes.Rotation(first + i));
}

}

// Applies world poses in order, a chunk at a time: normalize the chunk's rotations, then for each
// write find the slot, store local values, mark, queue and send. An accessStamp of 0 turns off the
// use of kept accesses, and every write then looks up its block through its Transform.
// unmarkedSystems are left out of the marking, but messages still go out.
template<class Writes>
void Transform::WritePoses(const Writes writes, size_t count, uint64_t unmarkedSystems, uint64_t accessStamp)
{
    TransformChangeDispatch& dispatch = TransformChangeDispatch::Get();
    Quaternionf normalizedWorld[kPoseWriteChunk];
    // Only a receiver of "OnTransformChanged" or a block made on demand moves the stamp on here.
    bool accessesHold = accessStamp != 0 && GetTransformStructureStamp() == accessStamp;
    for (size_t begin = 0; begin < count; begin += kPoseWriteChunk)
    {
        // The last chunk may be short: 40 writes are done as 16, 16 and 8.
        const size_t n = count - begin < kPoseWriteChunk ? count - begin : kPoseWriteChunk;
        NormalizeWorldRotations(writes, begin, n, normalizedWorld);
        // The writes themselves go in order: a receiver of "OnTransformChanged" may change the tree
        // of a later write, so each one finds its block and parent when its turn comes (a kept
        // access holds only while no change of structure moved the stamp on).
        for (size_t k = 0; k < n; ++k)
        {
            const size_t at = begin + k;
            TransformHierarchy* h;
            int32_t slot;
            const TransformAccess& access = writes.Access(at);
            // A null access sends just this write to the lookup; a stamp that has moved on sends
            // all later ones there too.
            if (accessesHold && !access.IsNull())
            {
                h = access.hierarchy;
                slot = int32_t(access.index);
            }
            else
            {
                Transform& transform = writes.TransformAt(at);
                h = transform.Hierarchy();
                slot = transform.Slot();
                // The lookup may itself have made a block and moved the stamp. Once false,
                // accessesHold stays false for the rest of the call, because an old access may
                // then name a slot that has moved.
                accessesHold = accessesHold && GetTransformStructureStamp() == accessStamp;
            }
            TransformTRS& trs = h->localTransforms[slot];
            const int32_t parent = h->parentIndices[slot];
            uint32_t changed;
            // For a root, world and local are the same, so the rotation normalized up front can be
            // stored directly.
            if (parent == -1)
                changed = StoreWrittenPose(trs, writes.Position(at), normalizedWorld[k]);
            else
            {
                // Copies, since the conversion changes them in place. It starts from the rotation
                // as written, and the result is normalized here, so the value prepared for the
                // chunk is not used for a child.
                Vector3f position = writes.Position(at);
                Quaternionf rotation = writes.Rotation(at);
                h->WorldToLocalPositionAndRotation(parent, position, rotation);
                changed = StoreWrittenPose(trs, position, NormalizeSafeForStorage(rotation));
            }
            // An unchanged pose is neither marked nor queued, and sends no message.
            if (changed == 0)
                continue;
            const bool rotationChanged = (changed & 2u) != 0;
            // With changed at 1 only the position interest is taken; with 2 or 3 the rotation
            // interest joins it.
            const uint64_t mask = (h->positionInterest | (rotationChanged ? h->rotationInterest : 0)) & ~unmarkedSystems;
            // A lone slot that wants no message: its own bits are all there is to mark, and its
            // pending flags would only be set and cleared. Each is stored only when it changes:
            // a write of every frame mostly finds them so already, and the block's lines it then
            // leaves clean need not go back to memory.
            if (h->deepChildCount[slot] == 1 && !h->WantsChangedMessage(slot))
            {
                // Narrowed to the systems interested in this slot, as there are no descendants to
                // consider. The tests below ask whether at least one of these bits is still
                // missing.
                const uint64_t bits = mask & h->interestBits[slot];
                if ((h->changedBits[slot] & bits) != bits)
                    h->changedBits[slot] |= bits;
                if ((h->combinedChangedMask & bits) != bits)
                    h->combinedChangedMask |= bits;
                if (h->pendingChangeFlags[slot] != 0)
                    h->pendingChangeFlags[slot] = 0;
                dispatch.QueueHierarchy(h);
            }
            else
            {
                // Queued before the message: a receiver may destroy or rebuild the block, and the
                // block's removal takes it off the queue again.
                h->SetSubtreeChanged(slot, mask);
                dispatch.QueueHierarchy(h);
                h->SendTransformChanged(slot, kPositionChanged | kRotationChanged);
                // The receivers have run, so h and trs may no longer be valid; nothing below uses
                // them, and the next write fetches its own.
                accessesHold = accessesHold && GetTransformStructureStamp() == accessStamp;
            }
        }
    }
}

void Transform::SetPositionsAndRotations(const TransformPoseWrite* writes, size_t count, uint64_t unmarkedSystems, uint64_t accessStamp)
{
    WritePoses(PackedPoseWrites{writes}, count, unmarkedSystems, accessStamp);
}

void Transform::SetPositionsAndRotations(const TransformPoseWriteColumns& writes, size_t count, uint64_t unmarkedSystems, uint64_t accessStamp)
{
    // The four pointers are copied into a local struct that WritePoses takes by value.
    WritePoses(PoseWriteColumns{writes.transforms, writes.accesses, writes.positions, writes.rotations}, count, unmarkedSystems, accessStamp);
}

void Transform::SetPositionAndRotationWithoutNotification(const Vector3f& position, const Quaternionf& rotation)
{
    TransformHierarchy* h = Hierarchy();
    TransformTRS before = h->localTransforms[Slot()];
    // As in SetPositionAndRotation, the comparison below decides and not the mask. This version
    // then only marks the subtree: no message, no pending flags, no queueing.
    uint64_t mask = StorePositionAndRotation(*h, Slot(), position, rotation);
    const TransformTRS& after = h->localTransforms[Slot()];
    if (Same(before.position, after.position) && Same(before.rotation, after.rotation))
        return;
    h->SetSubtreeChanged(Slot(), mask);
}

// Compares all three values before storing, so that a full change costs one marking and one
// message instead of three.
void Transform::SetLocalTRS(const Vector3f& position, const Quaternionf& rotation, const Vector3f& scale)
{
    TransformHierarchy* h = Hierarchy();
    TransformTRS& trs = h->localTransforms[Slot()];
    Quaternionf normalized = NormalizeSafeForStorage(rotation);
    bool positionChanged = !Same(trs.position, position);
    bool rotationChanged = !Same(trs.rotation, normalized);
    bool scaleChanged = !Same(trs.scale, scale);
    if (!positionChanged && !rotationChanged && !scaleChanged)
        return;
    trs.position = position;
    trs.rotation = normalized;
    uint64_t mask = 0;
    // Built up by what changed: a position alone marks the position interest, a rotation adds its
    // own, and a scale adds all three.
    if (positionChanged || rotationChanged)
        mask |= h->positionInterest | (rotationChanged ? h->rotationInterest : 0);
    if (scaleChanged)
    {
        trs.scale = scale;
        h->UpdateScaleKind(Slot());
        mask |= h->positionInterest | h->rotationInterest | h->scaleInterest;
    }
    // Position and rotation flags are sent together even if one of them stayed the same; the scale
    // flag is sent only for a real change of scale.
    AfterChange(mask, scaleChanged ? (kPositionChanged | kRotationChanged | kScaleChanged) : (kPositionChanged | kRotationChanged), true);
}

void Transform::SetLocalEulerAngles(const Vector3f& angles, RotationOrder order)
{
    // The angles come in degrees, while the conversion works in radians.
    SetLocalRotation(EulerToQuaternionFast(angles * kDegreesToRadians, order));
}

// The turn is put on the left of the local rotation, so the axis is read in the parent's space and
// not along the transform's own turned axes.
void Transform::RotateAroundLocal(const Vector3f& axis, float angleRadians)
{
    float lengthSquared = SqrMagnitude(axis);
    // Written as a negated comparison so that a NaN axis is turned away together with one that is
    // too short.
    if (!(lengthSquared > 1e-5f))
        return;
    Vector3f a = axis / std::sqrt(lengthSquared);
    // A quaternion holds half the angle: a turn of pi about (0, 0, 2) gives a = (0, 0, 1), s = 1
    // and r close to (0, 0, 1, 0).
    float s = std::sin(angleRadians * 0.5f);
    Quaternionf r(a.x * s, a.y * s, a.z * s, std::cos(angleRadians * 0.5f));
    SetLocalRotation(r * GetLocalRotation());
}

void Transform::RotateAround(const Vector3f& axis, float angleRadians)
{
    TransformHierarchy* h = Hierarchy();
    // The block has already compared, stored and marked, so only the message and the queueing are
    // left to do here.
    if (!h->RotateAroundWorldAxis(Slot(), axis, angleRadians))
        return;
    h->SendTransformChanged(Slot(), kRotationChanged);
    TransformChangeDispatch::Get().QueueHierarchy(h);
}

void Transform::MoveLocalPointTo(const Vector3f& worldPoint, const Vector3f& localPoint)
{
    SetPosition(GetPositionForLocalPointAt(worldPoint, localPoint));
}

// Cleans up small rounding errors in position and scale; the rotation is left alone. Changed
// values are stored and marked, but no message is sent, no pending flags are set and the block is
// not queued.
void Transform::RoundLocalPositionAndScale()
{
    TransformHierarchy* h = Hierarchy();
    TransformTRS& trs = h->localTransforms[Slot()];
    Vector3f position = Snap(trs.position);
    Vector3f scale = Snap(trs.scale);
    if (!Same(position, trs.position))
    {
        trs.position = position;
        h->SetSubtreeChanged(Slot(), h->positionInterest);
    }
    if (!Same(scale, trs.scale))
    {
        trs.scale = scale;
        h->UpdateScaleKind(Slot());
        h->SetSubtreeChanged(Slot(), h->positionInterest | h->rotationInterest | h->scaleInterest);
    }
}

// Delivers the messages that silent local writes left pending, walking the subtree in depth-first
// order. A slot with pending flags gets its message, and the walk then jumps over that slot's
// whole subtree.
void Transform::SendPendingTransformChanged(uint32_t extraFlags)
{
    TransformHierarchy* h = Hierarchy();
    TransformChangeDispatch::Get().QueueHierarchy(h);
    int32_t s = Slot();
    for (int32_t remaining = h->deepChildCount[Slot()]; remaining > 0;)
    {
        uint8_t pending = h->pendingChangeFlags[s];
        int32_t step = 1;
        if (pending != 0)
        {
            // Of extraFlags only the bits within 0x3C0 pass; the others are dropped.
            h->SendTransformChanged(s, pending | (extraFlags & 0x3C0));
            step = h->deepChildCount[s];
        }
        // Counts down the slots of this subtree, because nextIndices can lead on past its end.
        // With 5 slots and a pending child whose subtree has 3, the steps are 1, 3 and 1.
        remaining -= step;
        for (int32_t k = 0; k < step && s != -1; ++k)
            s = h->nextIndices[s];
    }
}

// ---- Change tracking --------------------------------------------------------------------------------------

void Transform::SetHasChanged(bool changed)
{
    // m_Access is handed over directly below, so the block has to exist first.
    EnsureHierarchy();
    TransformChangeDispatch::Get().SetChangedBits(m_Access, GetHasChangedMask(), changed);
}

// Sends the message without comparing or marking anything; the caller vouches for the change and
// picks the flags.
void Transform::NotifyTransformChanged(uint32_t flags)
{
    TransformHierarchy* h = Hierarchy();
    h->SendTransformChanged(Slot(), flags);
    TransformChangeDispatch::Get().QueueHierarchy(h);
}

void Transform::QueueChangedHierarchy()
{
    TransformChangeDispatch::Get().QueueHierarchy(Hierarchy());
}

void Transform::SetChangeSystemInterested(int32_t system, bool interested)
{
    EnsureHierarchy();
    TransformChangeDispatch::Get().SetSystemInterested(m_Access, system, interested);
}

// Goes to the block itself, whereas SetChangeSystemInterested goes through the change dispatch;
// the two sets of systems are numbered separately.
void Transform::SetHierarchySystemInterested(int32_t system, bool interested)
{
    Hierarchy()->SetHierarchySystemInterested(m_Access.index, system, interested);
}

void Transform::SendMessageToHierarchy(const MessageIdentifier& message)
{
    // Receivers are collected first (iteratively, so chains of any depth are safe): a receiver
    // may reparent or destroy transforms, and only game objects still alive get the message.
    dynamic_array<InstanceID> receivers(kMemTempAlloc);
    dynamic_array<const Transform*> pending(kMemTempAlloc);
    pending.push_back(this);
    while (!pending.empty())
    {
        const Transform* t = pending.back();
        pending.pop_back();
        // A transform without a game object gets no message, but its children are still visited.
        if (GameObject* go = t->GetGameObjectPtr())
            receivers.push_back(go->GetInstanceID());
        // Pushed last to first, so that the first child is popped first: for children A and B the
        // stack takes B, then A, and A's whole subtree comes before B. Parents always precede
        // their children.
        for (size_t i = t->m_Children.size(); i-- > 0;)
            pending.push_back(t->m_Children[i]);
    }
    for (InstanceID id : receivers)
    {
        // Looked up again by id for each message, since an earlier receiver may have destroyed
        // this one. The type check skips an id that now leads to some other kind of object.
        Object* o = FindObjectInIdMap(id);
        if (o == nullptr || !o->Is<GameObject>())
            continue;
        // A fresh one for each receiver, so that nothing one of them writes into it reaches the
        // next.
        MessageData data;
        static_cast<GameObject*>(o)->SendMessageAny(message, data);
    }
}
