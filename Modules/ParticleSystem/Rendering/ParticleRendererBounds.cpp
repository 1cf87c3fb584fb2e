/*
 * Builds the matrices that take world space into a particle renderer's own space and carries a
 * world box through them. One path inverts a world matrix, falling back to a rotation or to zeros
 * when the matrix has no usable inverse. The other composes rotation and position up the transform
 * hierarchy and inverts the result. Nothing is kept between calls.
 */
#include "Modules/ParticleSystem/Rendering/ParticleRendererBounds.h"
#include <cmath>
#include "Runtime/Math/Quaternionf.h"
#include "Runtime/Objects/Transform/TransformHierarchy.h"

namespace
{
constexpr float kZeroScaleSquared = 1e-30f;
// Compared after the axes are divided by their mean length, so small size alone does not trip it:
// a uniform scale of 0.001 has a raw determinant of 1e-9 but a scaled one of 1.
constexpr float kSingularDeterminant = 1e-6f;
constexpr float kDegenerateAxis = 1e-6f;

Vector3f AxisColumn(const Matrix4x4f& m, int c)
{
    return Vector3f(m.Get(0, c), m.Get(1, c), m.Get(2, c));
}

// Any unit vector perpendicular to v (v of unit length).
Vector3f Perpendicular(const Vector3f& v)
{
    // Switching axis at 0.9 keeps the two vectors well apart, so the cross product is at least
    // about 0.43 long and can be normalized.
    const Vector3f other = std::fabs(v.x) < 0.9f ? Vector3f(1, 0, 0) : Vector3f(0, 1, 0);
    return Normalize(Cross(v, other));
}

// A proper rotation near the columns: Gram-Schmidt from the first axis, the third from the cross
// product, so it stays a rotation even when an axis has collapsed.
void NearestRotationColumns(const Vector3f axes[3], Vector3f rotation[3])
{
    const float l0 = Magnitude(axes[0]);
    rotation[0] = l0 > kDegenerateAxis ? axes[0] / l0 : Vector3f(1, 0, 0);
    Vector3f second = axes[1] - rotation[0] * Dot(axes[1], rotation[0]);
    const float l1 = Magnitude(second);
    rotation[1] = l1 > kDegenerateAxis ? second / l1 : Perpendicular(rotation[0]);
    rotation[2] = Cross(rotation[0], rotation[1]);
}

// Scale (-1, 1, 1) keeps x and negates y and z; a zero component makes its products zero, which
// flips nothing.
Quaternionf MirroredRotation(const Quaternionf& rotation, const Vector3f& scale)
{
    Quaternionf q = rotation;
    if (scale.y * scale.z < 0.0f)
        q.x = -q.x;
    if (scale.x * scale.z < 0.0f)
        q.y = -q.y;
    if (scale.x * scale.y < 0.0f)
        q.z = -q.z;
    return q;
}
} // namespace

Matrix4x4f ComputeParticleWorldToLocal(const Matrix4x4f& world)
{
    Matrix4x4f g;
    g.SetIdentity();
    const Vector3f axes[3] = {AxisColumn(world, 0), AxisColumn(world, 1), AxisColumn(world, 2)};
    const float meanSquared = (Dot(axes[0], axes[0]) + Dot(axes[1], axes[1]) + Dot(axes[2], axes[2])) / 3.0f;
    if (meanSquared < kZeroScaleSquared)
    {
        g.SetZero();
        g.Get(3, 3) = 1.0f;
        return g;
    }
    const float s = std::sqrt(meanSquared);
    const Vector3f scaled[3] = {axes[0] / s, axes[1] / s, axes[2] / s};
    const float determinant = Dot(scaled[0], Cross(scaled[1], scaled[2]));
    if (std::fabs(determinant) > kSingularDeterminant)
    {
        // Rows of the inverse are the cross products of the columns over the determinant.
        const Vector3f rows[3] = {Cross(scaled[1], scaled[2]), Cross(scaled[2], scaled[0]), Cross(scaled[0], scaled[1])};
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                g.Get(r, c) = rows[r][c] / (determinant * s);
    }
    else
    {
        // The rotation's columns are written as rows, which is its inverse. For scale (1, 1, 0), s
        // is about 0.816, the third axis is rebuilt from the other two, and the diagonal becomes
        // about 1.22.
        Vector3f rotation[3];
        NearestRotationColumns(scaled, rotation);
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                g.Get(r, c) = rotation[r][c] / s;
    }
    // Needs the finished 3x3 part: the translation is -(G t), so the world matrix's origin maps to
    // zero.
    const Vector3f t = AxisColumn(world, 3);
    const Vector3f translation = g.MultiplyVector3(t);
    g.Get(0, 3) = -translation.x;
    g.Get(1, 3) = -translation.y;
    g.Get(2, 3) = -translation.z;
    return g;
}

Matrix4x4f ComputeParticleWorldToLocalUnscaled(const TransformHierarchy& hierarchy, int32_t slot)
{
    Vector3f position;
    Quaternionf rotation(0.0f, 0.0f, 0.0f, 1.0f);
    // Runs from the slot to the root, where a negative parent index ends it. Scales still stretch
    // offsets: x = 1 under a parent at x = 5 with scale 2 lands at 7.
    for (int32_t i = slot; i >= 0; i = hierarchy.parentIndices[i])
    {
        const TransformTRS& local = hierarchy.localTransforms[i];
        const Vector3f scaledPosition(position.x * local.scale.x, position.y * local.scale.y, position.z * local.scale.z);
        position = RotateVectorByQuaternion(local.rotation, scaledPosition) + local.position;
        rotation = MirroredRotation(local.rotation, local.scale) * rotation;
    }
    Matrix4x4f g;
    g.SetTRInverse(position, Normalize(rotation));
    return g;
}

AABB TransformParticleBounds(const Matrix4x4f& g, const AABB& world)
{
    Vector3f extent;
    // Absolute values keep the extent from going negative or cancelling out: a quarter turn about
    // z takes (1, 2, 3) to (2, 1, 3).
    for (int r = 0; r < 3; ++r)
        extent[r] = std::fabs(g.Get(r, 0)) * world.m_Extent.x + std::fabs(g.Get(r, 1)) * world.m_Extent.y + std::fabs(g.Get(r, 2)) * world.m_Extent.z;
    return AABB(g.MultiplyPoint3(world.m_Center), extent);
}
