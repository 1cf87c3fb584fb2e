/*
 * Builds one circle whose centre goes through the collider-to-body matrix while its radius does
 * not. The radius is scaled apart from it, by the Transform's lossy scale, so uneven scale moves
 * the centre but leaves the circle round. The radius is clamped to the same limits when it is set,
 * checked, fitted to a renderer and built.
 */
#include "Modules/Physics2D/CircleCollider2D.h"

#include "External/Physics2DKit/CircleShape.h"
#include "Modules/Physics2D/PrimitiveColliderRules2D.h"
#include "Modules/Physics2D/RendererBounds2D.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Transfer/Transfer.h"

IMPLEMENT_OBJECT_CLASS(CircleCollider2D, {.persistentTypeID = 58})

using namespace Physics2DKit;
using namespace primitive2d;

CircleCollider2D::CircleCollider2D(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode), m_Radius(0.5f) {}

void CircleCollider2D::Reset()
{
    Super::Reset();
    m_Radius = 0.5f;
}

void CircleCollider2D::SmartReset()
{
    Super::SmartReset();
    GameObject* go = GetGameObjectPtr();
    AABB bounds;
    if (!go || !GetRendererLocalAABB(*go, bounds))
        return;
    // Half extents of 2 by 1 give a radius of 2: the circle reaches the ends of the longer side.
    m_Radius = Clamp(bounds.m_Extent.x > bounds.m_Extent.y ? bounds.m_Extent.x : bounds.m_Extent.y, kMinRadius, kMaxRadius);
    m_Offset = Vector2f(bounds.m_Center.x, bounds.m_Center.y);
}

void CircleCollider2D::CheckConsistency()
{
    Super::CheckConsistency();
    // NaN compares false with both limits, so it is replaced before the clamp.
    m_Radius = std::isnan(m_Radius) ? 0.5f : Clamp(m_Radius, kMinRadius, kMaxRadius);
}

void CircleCollider2D::SetRadius(float radius)
{
    if (RefuseNonFinite(std::isfinite(radius), "radius") || std::fabs(radius - m_Radius) <= kScalarTolerance)
        return;
    m_Radius = Clamp(radius, kMinRadius, kMaxRadius);
    // While there are no shapes just the field changes; the next CreateShapes reads it.
    if (GetShapeCount() > 0)
        RecreateShapes(nullptr);
}

bool CircleCollider2D::CreateShapes(ShapeList2D& shapes, const Matrix4x4f& m)
{
    GameObject* go = GetGameObjectPtr();
    if (!go || !go->IsActive())
        return false;
    const Vector2f centre = MapPoint(m, m_Offset.x, m_Offset.y);
    if (!IsUsablePoint(centre))
    {
        SetErrorState(kColliderNoShapes);
        return false;
    }
    Transform* transform = go->QueryComponent<Transform>();
    const Vector3f scale = transform ? transform->GetLossyScale() : Vector3f(1.0f, 1.0f, 1.0f);
    // Absolute values keep a mirrored object from giving a negative radius: 0.5 under a scale of
    // (-3, 2) becomes 1.5.
    const float larger = std::fabs(scale.x) > std::fabs(scale.y) ? std::fabs(scale.x) : std::fabs(scale.y);
    float radius = m_Radius * larger;
    // The negated comparison is true for NaN as well, so a radius that is not a number ends as
    // kMinRadius.
    radius = !(radius > kMinRadius) ? kMinRadius : (radius > kMaxRadius ? kMaxRadius : radius);
    b2CircleShape* shape = NewShape<b2CircleShape>();
    shape->m_p = b2Vec2(centre.x, centre.y);
    shape->m_radius = radius;
    shapes.push_back(shape);
    return true;
}

template<class TransferFunction>
void CircleCollider2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    TransferOldCenter(transfer, m_Offset);
    TRANSFER(m_Radius);
}

IMPLEMENT_TRANSFERS(CircleCollider2D)
