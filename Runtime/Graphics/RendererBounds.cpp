/*
 * Looks up a game object's renderer and hands out its bounds as a local box, a world box or eight
 * world-space corners. The lookups share one test for missing bounds, an extent of exactly zero on
 * all three axes, so a flat box still counts as bounds. CalculatePointsBounds stands apart: it
 * needs no renderer and fits a box around points it is given. No state is kept between calls.
 */
#include "Runtime/Graphics/RendererBounds.h"
#include <limits>
#include "Runtime/Geometry/AABBUtility.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Math/MatrixUtility.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"

namespace
{
const float kIdentityTolerance = 1e-5f;

AABB ZeroBox() { return AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f)); }

// Exact comparison: -0 counts as 0, NaN does not.
bool IsEmpty(const AABB& box) { return box.m_Extent.x == 0.0f && box.m_Extent.y == 0.0f && box.m_Extent.z == 0.0f; }

Renderer* FindRenderer(const GameObject& gameObject) { return gameObject.QueryComponent<Renderer>(); }

// Every class deriving from the skinned mesh renderer constructs it with its renderer type, so
// the type byte answers the class-range test without this layer naming the class above it.
bool IsSkinned(const Renderer& renderer) { return renderer.GetRendererType() == kRendererSkinnedMesh; }
}

bool GetRendererLocalAABB(const GameObject& gameObject, AABB& out)
{
    Renderer* renderer = FindRenderer(gameObject);
    if (renderer == nullptr)
    {
        out = ZeroBox();
        return false;
    }
    const RendererData& info = renderer->GetTransformInfo();
    if (IsEmpty(info.localBounds))
    {
        out = ZeroBox();
        return false;
    }
    Matrix4x4f m;
    // The product applies worldMatrix first and then the transform's inverse. If worldMatrix only
    // moves by 10 along x and the transform only by 4, the box ends up shifted by 6.
    MultiplyMatrices4x4(renderer->GetRenderTransform().GetWorldToLocalMatrix(), info.worldMatrix, m);
    out = TransformAABB(info.localBounds, m);
    return true;
}

bool TryGetRendererWorldAABB(const GameObject& gameObject, AABB& out)
{
    Renderer* renderer = FindRenderer(gameObject);
    if (renderer == nullptr)
    {
        out = ZeroBox();
        return false;
    }
    out = renderer->GetWorldBounds();
    if (IsEmpty(out))
    {
        // An empty box can still have a centre away from the origin, so it is replaced as a whole.
        out = ZeroBox();
        return false;
    }
    return true;
}

AABB& GetRendererWorldAABBOrZero(AABB& out, const GameObject& gameObject)
{
    // The result can be dropped because a failed lookup has already written the zero box.
    TryGetRendererWorldAABB(gameObject, out);
    return out;
}

bool GetRendererBoundsCorners(const GameObject& gameObject, Vector3f outCorners[8])
{
    Renderer* renderer = FindRenderer(gameObject);
    if (renderer == nullptr)
        return false;
    if (IsSkinned(*renderer))
    {
        const AABB bounds = renderer->GetWorldBounds();
        bounds.GetCorners(outCorners);
        return !IsEmpty(bounds);
    }
    const AABB bounds = renderer->GetLocalBounds();
    bounds.GetCorners(outCorners);
    // Moves the corners in place, the array being both source and destination. Moving corners
    // rather than a box keeps the renderer's rotation.
    renderer->GetRenderTransform().GetLocalToWorldMatrix().TransformPoints3x4(outCorners, outCorners, 8);
    // Judged on the local box, so a transform scaled to zero still gives true when the local
    // extent is not zero.
    return !IsEmpty(bounds);
}

AABB& CalculatePointsBounds(AABB& out, const Matrix4x4f& matrix, const Vector3f* points, uint32_t count)
{
    const float inf = std::numeric_limits<float>::infinity();
    if (count == 0 || points == nullptr)
    {
        out = AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(inf, inf, inf));
        return out;
    }
    // The range starts inverted so that the first finite point sets both ends. A NaN coordinate
    // fails both comparisons and leaves the range alone.
    static const Vector3f kStartMin(inf, inf, inf);
    static const Vector3f kStartMax(-inf, -inf, -inf);
    Vector3f lo = kStartMin, hi = kStartMax;
    const bool identity = matrix.IsIdentity(kIdentityTolerance);
    for (uint32_t i = 0; i < count; ++i)
    {
        const Vector3f p = identity ? points[i] : matrix.MultiplyPoint3(points[i]);
        lo = Vector3f(p.x < lo.x ? p.x : lo.x, p.y < lo.y ? p.y : lo.y, p.z < lo.z ? p.z : lo.z);
        hi = Vector3f(p.x > hi.x ? p.x : hi.x, p.y > hi.y ? p.y : hi.y, p.z > hi.z ? p.z : hi.z);
    }
    // Half the sum and half the difference: x values from -1 to 3 give centre 1 and extent 2.
    out = AABB((lo + hi) * 0.5f, (hi - lo) * 0.5f);
    return out;
}
