// Giving one transform a world pose through its parents, and the conversion of a world position
// and rotation into the space below a transform that it is built on.
#include "Runtime/Objects/Transform/TransformHierarchy.h"
#include "Runtime/Math/Matrix3x3f.h"
#include "Runtime/Objects/Transform/Internal/TransformMath.h"

using namespace TransformMath;

namespace
{
// Undoes one level's local TRS on a position and a rotation.
void ApplyInverseLevel(const TransformTRS& level, Vector3f& position, Quaternionf& rotation)
{
    position = ApplyInverseTRS(level, position);
    rotation = MirrorByScaleSigns(Conjugate(level.rotation) * rotation, level.scale);
}

// diag(1/S)·R(conj Q): the inverse rotation-and-scale of one level.
Mat3 InverseRotationScale(const TransformTRS& level)
{
    Affine inverse = InverseLocalAffine(level);
    return Mat3{inverse.x, inverse.y, inverse.z};
}

}

void TransformHierarchy::WorldToLocalPositionAndRotation(int32_t slot, Vector3f& position, Quaternionf& rotation) const
{
    ForChainFromRoot(*this, slot, [&](int32_t s) { ApplyInverseLevel(localTransforms[s], position, rotation); });
}

void TransformAccess::InverseTransformPositionAndRotation(Vector3f& position, Quaternionf& rotation) const
{
    hierarchy->WorldToLocalPositionAndRotation(int32_t(index), position, rotation);
}

bool TransformHierarchy::SetWorldPositionRotationAndScale(int32_t slot, const Vector3f& position, const Quaternionf& rotation,
                                                          const Matrix3x3f& worldScale)
{
    int32_t parent = parentIndices[slot];
    Vector3f p = position;
    Quaternionf r = rotation;
    if (parent != -1)
        WorldToLocalPositionAndRotation(parent, p, r);

    TransformTRS& trs = localTransforms[slot];
    bool positionChanged = !(p.x == trs.position.x && p.y == trs.position.y && p.z == trs.position.z);
    trs.position = p;
    Quaternionf normalized = NormalizeSafeForStorage(r);
    bool rotationChanged = !(normalized == trs.rotation);
    trs.rotation = normalized;
    bool changed = false;
    if (positionChanged || rotationChanged)
    {
        SetSubtreeChanged(slot, positionInterest | (rotationChanged ? rotationInterest : 0));
        changed = true;
    }

    // The world rotation as passed (not normalised) times the scale matrix, brought below the
    // parent level by level from the root, then without the new local rotation: its diagonal is
    // the local scale.
    Mat3 t = Multiply(RotationColumns(rotation), LoadMatrix3(worldScale));
    if (parent != -1)
        ForChainFromRoot(*this, parent, [&](int32_t s) { t = Multiply(InverseRotationScale(localTransforms[s]), t); });
    Mat3 local = Multiply(RotationColumns(Conjugate(trs.rotation)), t);
    Vector3f scale(local.x.x, local.y.y, local.z.z);
    if (!(scale.x == trs.scale.x && scale.y == trs.scale.y && scale.z == trs.scale.z))
    {
        trs.scale = scale;
        UpdateScaleKind(slot);
        SetSubtreeChanged(slot, positionInterest | rotationInterest | scaleInterest);
        changed = true;
    }
    return changed;
}
