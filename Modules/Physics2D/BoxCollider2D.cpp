#include "Modules/Physics2D/BoxCollider2D.h"

#include "External/Physics2DKit/PolygonShape.h"
#include "Modules/Physics2D/PolygonValidity2D.h"
#include "Modules/Physics2D/PrimitiveColliderRules2D.h"
#include "Modules/Physics2D/RendererBounds2D.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Transfer/Transfer.h"

IMPLEMENT_OBJECT_CLASS(BoxCollider2D, {.persistentTypeID = 61})

using namespace Physics2DKit;
using namespace primitive2d;

namespace
{
const float kMaxEdgeRadius = 1000000.0f;
const TransferMetaFlags kTilingMetaFlags = 0x800011;
const TransferMetaFlags kAutoTilingMetaFlag = 0x800000;
} // namespace

BoxCollider2D::BoxCollider2D(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) { SetDefaults(); }

void BoxCollider2D::SetDefaults()
{
    m_AutoTiling = false;
    m_Size = Vector2f(1.0f, 1.0f);
    m_EdgeRadius = 0.0f;
}

void BoxCollider2D::Reset()
{
    Super::Reset();
    SetDefaults();
}

void BoxCollider2D::SmartReset()
{
    Super::SmartReset();
    FitOffsetAndSizeToRenderer(GetGameObjectPtr(), m_Offset, m_Size);
}

void BoxCollider2D::CheckConsistency()
{
    Super::CheckConsistency();
    m_Size = ConsistentSize(m_Size, Vector2f(1.0f, 1.0f));
    m_EdgeRadius = std::isfinite(m_EdgeRadius) ? Clamp(m_EdgeRadius, 0.0f, kMaxEdgeRadius) : 0.0f;
}

void BoxCollider2D::SetSize(const Vector2f& size)
{
    SetSizeField(m_Size, size, "size");
}

void BoxCollider2D::SetEdgeRadius(float radius)
{
    if (RefuseNonFinite(std::isfinite(radius), "edgeRadius") || std::fabs(radius - m_EdgeRadius) <= kScalarTolerance)
        return;
    m_EdgeRadius = Clamp(radius, 0.0f, kMaxEdgeRadius);
    if (GetShapeCount() > 0)
        RecreateShapes(nullptr);
}

bool BoxCollider2D::CreateShapes(ShapeList2D& shapes, const Matrix4x4f& m)
{
    GameObject* go = GetGameObjectPtr();
    if (!go || !go->IsActive())
        return false;
    const Vector2f h = m_Size * 0.5f;
    const Vector2f o = m_Offset;
    const Vector2f corners[4] = {
        MapPoint(m, o.x - h.x, o.y - h.y),
        MapPoint(m, o.x + h.x, o.y - h.y),
        MapPoint(m, o.x + h.x, o.y + h.y),
        MapPoint(m, o.x - h.x, o.y + h.y),
    };
    bool usable = true;
    for (const Vector2f& corner : corners)
        usable = usable && IsUsablePoint(corner);
    if (usable && IsValidPolygonShape(corners, 4, kWeldDistanceSquared))
    {
        b2Vec2 points[4];
        for (int i = 0; i < 4; ++i)
            points[i] = b2Vec2(corners[i].x, corners[i].y);
        b2PolygonShape* shape = NewShape<b2PolygonShape>();
        shape->Set(points, 4);
        shape->m_radius = m_EdgeRadius + b2_polygonRadius;
        shapes.push_back(shape);
    }
    if (shapes.empty())
    {
        SetErrorState(kColliderNoShapes);
        return false;
    }
    return true;
}

template<class TransferFunction>
void BoxCollider2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    TransferOldCenter(transfer, m_Offset);
    transfer.Transfer(m_SpriteTilingProperty, "m_SpriteTilingProperty", kTilingMetaFlags);
    transfer.Transfer(m_AutoTiling, "m_AutoTiling", kAutoTilingMetaFlag | kAlignBytesFlag);
    transfer.Transfer(m_Size, "m_Size", kVectorMetaFlag);
    TRANSFER(m_EdgeRadius);
}

IMPLEMENT_TRANSFERS(BoxCollider2D)
