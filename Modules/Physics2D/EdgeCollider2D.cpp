/*
 * Turns a list of local points into a single chain shape on the body. SetPoints, SmartReset and
 * OnSetPolygon2D store points much as given, and CreateShapes later maps them into body space and
 * welds near neighbours, so GetPoints can hold more points than the chain has. SetPoints rebuilds
 * the shapes at once, whereas Reset and CheckConsistency correct the fields without asking for a
 * rebuild here.
 */
#include "Modules/Physics2D/EdgeCollider2D.h"

#include <cmath>
#include "External/Physics2DKit/ChainShape.h"
#include "Modules/Physics2D/PrimitiveColliderRules2D.h"
#include "Modules/Physics2D/RendererBounds2D.h"
#include "Runtime/Geometry/Polygon2D.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Transfer/Transfer.h"

IMPLEMENT_OBJECT_CLASS(EdgeCollider2D, {.persistentTypeID = 68})

using namespace Physics2DKit;
using namespace primitive2d;

namespace
{
// Points closer than this (squared) to the last kept one are dropped from the chain.
const float kEdgeWeldSquared = 5.0249997e-5f;

// Replaces a bad point instead of removing it, so the count and indices stay those the caller
// passed.
Vector2f SanitizedEdgePoint(const Vector2f& p) { return IsFinite(p) ? p : Vector2f(0.0f, 0.0f); }
} // namespace

EdgeCollider2D::EdgeCollider2D(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode), m_EdgeRadius(0.0f), m_Points(kMemPhysics2D)
{
    SetDefaultPoints();
}

void EdgeCollider2D::SetDefaultPoints()
{
    m_Points.clear();
    m_Points.push_back(Vector2f(-0.5f, 0.0f));
    m_Points.push_back(Vector2f(0.5f, 0.0f));
}

void EdgeCollider2D::Reset()
{
    Super::Reset();
    m_EdgeRadius = 0.0f;
    SetDefaultPoints();
}

void EdgeCollider2D::SmartReset()
{
    Super::SmartReset();
    GameObject* go = GetGameObjectPtr();
    AABB bounds;
    if (!go || !GetRendererLocalAABB(*go, bounds))
        return;
    if (bounds.m_Extent.x < kEdgeWeldSquared)
    {
        SetDefaultPoints();
        return;
    }
    // A level line across the middle of the bounds: center (1, 2) with extent (3, 1) gives (-2, 2)
    // and (4, 2).
    const Vector2f points[2] = {
        Vector2f(bounds.m_Center.x - bounds.m_Extent.x, bounds.m_Center.y),
        Vector2f(bounds.m_Center.x + bounds.m_Extent.x, bounds.m_Center.y),
    };
    SetPoints(points, 2);
}

void EdgeCollider2D::CheckConsistency()
{
    Super::CheckConsistency();
    m_EdgeRadius = std::isfinite(m_EdgeRadius) ? Clamp(m_EdgeRadius, 0.0f, kMaxEdgeRadius) : 0.0f;
    for (Vector2f& p : m_Points)
        p = SanitizedEdgePoint(p);
}

void EdgeCollider2D::SetEdgeRadius(float radius)
{
    // Infinity gets past this test and is clamped below to kMaxEdgeRadius, while CheckConsistency
    // turns it into 0.
    if (RefuseNonFinite(!std::isnan(radius), "edgeRadius") || std::fabs(radius - m_EdgeRadius) <= kScalarTolerance)
        return;
    m_EdgeRadius = Clamp(radius, 0.0f, kMaxEdgeRadius);
    if (GetShapeCount() > 0)
        RecreateShapes(nullptr);
}

bool EdgeCollider2D::SetPoints(const Vector2f* points, int32_t count)
{
    // The source must not lie inside m_Points, which is emptied before the points are read. A
    // negative count acts as 0.
    m_Points.clear();
    m_Points.reserve(size_t(count > 0 ? count : 0));
    for (int32_t i = 0; i < count; ++i)
        m_Points.push_back(SanitizedEdgePoint(points[i]));
    RecreateShapes(nullptr);
    return true;
}

bool EdgeCollider2D::SetPointsChecked(const Vector2f* points, int32_t count)
{
    if (count < 2)
        return false;
    return SetPoints(points, count);
}

void EdgeCollider2D::OnSetPolygon2D(const Polygon2D& polygon)
{
    if (polygon.GetPathCount() < 1 || polygon.GetPath(0).size() < 2)
        return;
    const Polygon2DPath& path = polygon.GetPath(0);
    SetPoints(path.data(), int32_t(path.size()));
}

bool EdgeCollider2D::CreateShapes(ShapeList2D& shapes, const Matrix4x4f& m)
{
    GameObject* go = GetGameObjectPtr();
    if (!go || !go->IsActive())
        return false;
    if (m_Points.size() < 2)
    {
        SetErrorState(kColliderNoShapes);
        return false;
    }
    dynamic_array<b2Vec2> kept(kMemTempAlloc);
    kept.reserve(m_Points.size() + 1);
    for (const Vector2f& point : m_Points)
    {
        const Vector2f p = MapPoint(m, point.x + m_Offset.x, point.y + m_Offset.y);
        if (!kept.empty())
        {
            const float dx = p.x - kept.back().x, dy = p.y - kept.back().y;
            // Distance is measured in body space from the last kept point, so small steps add up:
            // with x at 0, 0.005 and 0.01, the second is dropped (0.000025) and the third kept
            // (0.0001). The negated test also drops a NaN distance.
            if (!(dx * dx + dy * dy > kEdgeWeldSquared))
                continue;
        }
        kept.push_back(b2Vec2(p.x, p.y));
    }
    // Welding may leave a single point, and mapping may push one out of range. Both are settled
    // before the chain is allocated, so a failure leaves the shape list untouched.
    bool usable = kept.size() >= 2;
    for (const b2Vec2& p : kept)
        usable = usable && IsUsablePoint(Vector2f(p.x, p.y));
    if (!usable)
    {
        SetErrorState(kColliderNoShapes);
        return false;
    }
    b2ChainShape* chain = NewShape<b2ChainShape>();
    // Even an edge radius of 0 keeps the solver's polygon skin.
    chain->m_radius = m_EdgeRadius + b2_polygonRadius;
    chain->CreateChain(kept.data(), int32_t(kept.size()));
    shapes.push_back(chain);
    return true;
}

template<class TransferFunction>
void EdgeCollider2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(1);
    TRANSFER(m_EdgeRadius);
    transfer.Transfer(m_Points, "m_Points", kAlignBytesFlag);
}

IMPLEMENT_TRANSFERS(EdgeCollider2D)
