// World-space values of one slot, computed by walking its parent chain inside the block. Nothing
// here writes the block except RotateAroundWorldAxis.
#include "Runtime/Objects/Transform/TransformHierarchy.h"
#include "Runtime/Math/Matrix3x3f.h"
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Objects/Transform/Internal/TransformMath.h"
#include <cmath>

using namespace TransformMath;

namespace
{
// Columns 0 to 2 take the axes and column 3 the translation; the bottom row becomes 0, 0, 0, 1.
void StoreMatrix(const Affine& a, Matrix4x4f& out)
{
    const Vector3f* columns[4] = {&a.x, &a.y, &a.z, &a.t};
    for (int c = 0; c < 4; ++c)
    {
        out.Get(0, c) = columns[c]->x;
        out.Get(1, c) = columns[c]->y;
        out.Get(2, c) = columns[c]->z;
        out.Get(3, c) = c == 3 ? 1.0f : 0.0f;
    }
}
}

// Starts with the slot's own matrix and puts each ancestor on the left, so a point meets the
// slot's transform first and the root's last.
void TransformHierarchy::CalculateLocalToWorldMatrix(int32_t slot, Matrix4x4f& out) const
{
    Affine m = LocalAffine(localTransforms[slot]);
    for (int32_t p = parentIndices[slot]; p != -1; p = parentIndices[p])
        m = Multiply(LocalAffine(localTransforms[p]), m);
    StoreMatrix(m, out);
}

// The inverse of a product is the product of the inverses in reverse order, so here each ancestor
// goes on the right and the root's inverse is the first to act on a point.
void TransformHierarchy::CalculateWorldToLocalMatrix(int32_t slot, Matrix4x4f& out) const
{
    Affine m = InverseLocalAffine(localTransforms[slot]);
    for (int32_t p = parentIndices[slot]; p != -1; p = parentIndices[p])
        m = Multiply(m, InverseLocalAffine(localTransforms[p]));
    StoreMatrix(m, out);
}

// The slot's own rotation and scale play no part, because its position is already given in the
// parent's space.
Vector3f TransformHierarchy::CalculateWorldPosition(int32_t slot) const
{
    Vector3f position = localTransforms[slot].position;
    for (int32_t p = parentIndices[slot]; p != -1; p = parentIndices[p])
        position = ApplyTRS(localTransforms[p], position);
    return position;
}

Quaternionf TransformHierarchy::CalculateWorldRotation(int32_t slot) const
{
    Quaternionf rotation = localTransforms[slot].rotation;
    // Only the ancestors' scales mirror the rotation; the slot's own scale signs are left out.
    for (int32_t p = parentIndices[slot]; p != -1; p = parentIndices[p])
        rotation = localTransforms[p].rotation * MirrorByScaleSigns(rotation, localTransforms[p].scale);
    return rotation;
}

void TransformHierarchy::CalculateWorldPositionAndRotation(int32_t slot, Vector3f& position, Quaternionf& rotation) const
{
    position = localTransforms[slot].position;
    rotation = localTransforms[slot].rotation;
    for (int32_t p = parentIndices[slot]; p != -1; p = parentIndices[p])
    {
        const TransformTRS& a = localTransforms[p];
        rotation = a.rotation * MirrorByScaleSigns(rotation, a.scale);
        position = ApplyTRS(a, position);
    }
}

void TransformHierarchy::CalculateWorldRotationAndScale(int32_t slot, Matrix3x3f& out) const
{
    // Full 3x3 matrices are multiplied, so the shear of a rotated child under an uneven scale
    // stays in the result.
    Mat3 m = RotationScale(localTransforms[slot]);
    for (int32_t p = parentIndices[slot]; p != -1; p = parentIndices[p])
        m = Multiply(RotationScale(localTransforms[p]), m);
    StoreMatrix3(m, out);
}

// Undoes the chain from the root down to and including the slot. Each level reverses a step of
// CalculateWorldRotation: the rotation comes off first, then the mirroring. To turn a world
// rotation into a local one, pass the parent's slot, as RotateAroundWorldAxis does.
Quaternionf TransformHierarchy::InverseTransformRotation(int32_t slot, const Quaternionf& q) const
{
    Quaternionf result = q;
    ForChainFromRoot(*this, slot, [&](int32_t s) {
        const TransformTRS& level = localTransforms[s];
        result = MirrorByScaleSigns(Conjugate(level.rotation) * result, level.scale);
    });
    return result;
}

// Scales count only by their signs, and only those of ancestors, so with unit rotations the
// direction keeps its length.
Vector3f TransformHierarchy::TransformDirection(int32_t slot, const Vector3f& direction) const
{
    Vector3f d = RotateVectorByQuaternion(localTransforms[slot].rotation, direction);
    for (int32_t p = parentIndices[slot]; p != -1; p = parentIndices[p])
        d = RotateVectorByQuaternion(localTransforms[p].rotation, NegateByScaleSigns(d, localTransforms[p].scale));
    return d;
}

Vector3f TransformHierarchy::InverseTransformDirection(int32_t slot, const Vector3f& direction, bool flipOwn) const
{
    Vector3f d = direction;
    ForChainFromRoot(*this, slot, [&](int32_t s) {
        const TransformTRS& level = localTransforms[s];
        d = RotateVectorByQuaternion(Conjugate(level.rotation), d);
        // With flipOwn false this mirrors TransformDirection, which ignores the slot's own scale
        // signs.
        if (s != slot || flipOwn)
            d = NegateByScaleSigns(d, level.scale);
    });
    return d;
}

Vector3f TransformHierarchy::TransformPoint(int32_t slot, const Vector3f& point) const
{
    Vector3f p = point;
    // Begins at the slot itself, not at its parent, because the point is given in the slot's own
    // space.
    for (int32_t s = slot; s != -1; s = parentIndices[s])
        p = ApplyTRS(localTransforms[s], p);
    return p;
}

Vector3f TransformHierarchy::InverseTransformPoint(int32_t slot, const Vector3f& point) const
{
    Vector3f p = point;
    ForChainFromRoot(*this, slot, [&](int32_t s) { p = ApplyInverseTRS(localTransforms[s], p); });
    return p;
}

Vector3f TransformHierarchy::TransformVector(int32_t slot, const Vector3f& vector) const
{
    Vector3f v = vector;
    for (int32_t s = slot; s != -1; s = parentIndices[s])
        v = RotateVectorByQuaternion(localTransforms[s].rotation, Scale(localTransforms[s].scale, v));
    return v;
}

Vector3f TransformHierarchy::InverseTransformVector(int32_t slot, const Vector3f& vector) const
{
    Vector3f v = vector;
    ForChainFromRoot(*this, slot, [&](int32_t s) {
        const TransformTRS& level = localTransforms[s];
        // TransformVector scales and then rotates, so the inverse must take off the rotation
        // first.
        v = Scale(RotateVectorByQuaternion(Conjugate(level.rotation), v), SafeReciprocalScale(level.scale));
    });
    return v;
}

bool TransformHierarchy::RotateAroundWorldAxis(int32_t slot, const Vector3f& axis, float angle)
{
    float lengthSquared = SqrMagnitude(axis);
    // v points along the axis and is as long as the angle: axis (0, 2, 0) with angle 1 gives (0,
    // 1, 0). A negative angle reverses v, and an axis too short to normalize gives zero, which
    // leaves r as the identity.
    Vector3f v = lengthSquared > 1e-30f ? axis * (angle / std::sqrt(lengthSquared)) : Vector3f(0.0f, 0.0f, 0.0f);
    float length = Magnitude(v);
    Quaternionf r = Quaternionf::Identity();
    if (length != 0.0f)
    {
        float half = length * 0.5f;
        Vector3f u = v * (std::sin(half) / length);
        r = Quaternionf(u.x, u.y, u.z, std::cos(half));
    }
    // With r on the left the slot turns about an axis in world space; the result then goes back
    // into the parent's space for storage.
    Quaternionf world = r * CalculateWorldRotation(slot);
    if (parentIndices[slot] != -1)
        world = InverseTransformRotation(parentIndices[slot], world);
    world = NormalizeSafeForStorage(world);
    // The false answer tells RotateAround to send no message and queue nothing.
    if (world == localTransforms[slot].rotation)
        return false;
    localTransforms[slot].rotation = world;
    SetSubtreeChanged(slot, positionInterest | rotationInterest);
    return true;
}
