/*
 * Turns a 2D box, given by size, offset and edge radius, into polygon shapes for the physics kit,
 * as one quad or as the quads of a sprite tiling. Both routes pass their corners through the
 * collider's matrix in NewBoxPolygon, which drops a quad that would make a bad shape. Setters and
 * the consistency check keep the stored values in range, and a tiling change arrives as a message
 * registered when the class is initialized.
 */
#include "Modules/Physics2D/BoxCollider2D.h"

#include "External/Physics2DKit/PolygonShape.h"
#include "Modules/Physics2D/PolygonValidity2D.h"
#include "Modules/Physics2D/PrimitiveColliderRules2D.h"
#include "Modules/Physics2D/RendererBounds2D.h"
#include "Runtime/Sprites/SpriteTilingColliderShapes.h"
#include "Runtime/Geometry/Polygon2D.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Objects/EngineMessages.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Transfer/Transfer.h"

IMPLEMENT_OBJECT_CLASS(BoxCollider2D, {.persistentTypeID = 61, .callbacks = {.initialize = BoxCollider2D::InitializeClass}})

using namespace Physics2DKit;
using namespace primitive2d;

namespace
{
// Shared by the setter and the consistency check, so a radius set by code and a loaded one obey
// the same limit.
const float kMaxEdgeRadius = 1000000.0f;

// The cast relies on the handler being registered for BoxCollider2D's type, as InitializeClass
// does.
void OnBoxTilingMessage(Object* receiver, int32_t, MessageData& data)
{
    static_cast<BoxCollider2D*>(receiver)->OnSpriteTilingPropertyChange(data.GetPointer<SpriteTilingProperty>());
}

// The four corners through the matrix, as a polygon shape when they make a valid one.
b2PolygonShape* NewBoxPolygon(const Matrix4x4f& m, const Vector2f* corners, float radius)
{
    // Only the x and y rows are used, so depth is dropped. The limit is on squared distance: 1e12
    // means 1e6 units from the origin. A corner at (800000, 800000) gives 1.28e12 and rejects the
    // whole quad.
    Vector2f mapped[4];
    for (int i = 0; i < 4; ++i)
    {
        mapped[i] = Vector2f(m.Get(0, 0) * corners[i].x + m.Get(0, 1) * corners[i].y + m.Get(0, 3), m.Get(1, 0) * corners[i].x + m.Get(1, 1) * corners[i].y + m.Get(1, 3));
        if (!std::isfinite(mapped[i].x) || !std::isfinite(mapped[i].y) || mapped[i].x * mapped[i].x + mapped[i].y * mapped[i].y > 1e12f)
            return nullptr;
    }
    // Checked before allocating, so a refused quad leaves nothing to free.
    if (!IsValidPolygonShape(mapped, 4, kWeldDistanceSquared))
        return nullptr;
    b2Vec2 points[4];
    for (int i = 0; i < 4; ++i)
        points[i] = b2Vec2(mapped[i].x, mapped[i].y);
    b2PolygonShape* shape = new (AllocateShape2D(int32_t(sizeof(b2PolygonShape)))) b2PolygonShape();
    shape->Set(points, 4);
    // The edge radius is added to the kit's own polygon skin, so a radius of 0 still leaves
    // b2_polygonRadius.
    shape->m_radius = radius + b2_polygonRadius;
    return shape;
}
} // namespace

void BoxCollider2D::InitializeClass()
{
    GetMessageHandler().RegisterMessageCallback(GetTypeStatic(), kOnSpriteTilingPropertyChange, &OnBoxTilingMessage, nullptr);
}

BoxCollider2D::BoxCollider2D(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) { SetDefaults(); }

void BoxCollider2D::SetDefaults()
{
    m_Size = Vector2f(1.0f, 1.0f);
    m_EdgeRadius = 0.0f;
}

void BoxCollider2D::Reset()
{
    Super::Reset();
    ResetAutoTiling();
    SetDefaults();
}

void BoxCollider2D::SmartReset()
{
    Super::SmartReset();
    FitOffsetAndSizeToRenderer(GetGameObjectPtr(), m_Offset, m_Size);
    TakeTilingFromSpriteRenderer(*this);
}

void BoxCollider2D::CheckConsistency()
{
    Super::CheckConsistency();
    m_Size = ConsistentSize(m_Size, Vector2f(1.0f, 1.0f));
    // Finiteness is tested first because clamping can't repair NaN. A stored -3 becomes 0, 2000000
    // becomes 1000000 and NaN becomes 0.
    m_EdgeRadius = std::isfinite(m_EdgeRadius) ? Clamp(m_EdgeRadius, 0.0f, kMaxEdgeRadius) : 0.0f;
}

void BoxCollider2D::SetSize(const Vector2f& size)
{
    SetSizeField(m_Size, size, "size");
}

// Non-finite values and changes within the tolerance return early, which avoids a rebuild. Shapes
// are recreated only if some exist.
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
    // Half extents: size (2, 1) with offset (1, 0) gives corners from (0, -0.5) to (2, 0.5),
    // listed counterclockwise.
    const Vector2f h = m_Size * 0.5f;
    const Vector2f o = m_Offset;
    if (IsActive())
        CreateTiledShapes(shapes, m);
    else
    {
        const Vector2f corners[4] = {Vector2f(o.x - h.x, o.y - h.y), Vector2f(o.x + h.x, o.y - h.y), Vector2f(o.x + h.x, o.y + h.y), Vector2f(o.x - h.x, o.y + h.y)};
        if (b2PolygonShape* shape = NewBoxPolygon(m, corners, m_EdgeRadius))
            shapes.push_back(shape);
    }
    // With no usable quad the collider records an error state; an inactive object returned earlier
    // without one.
    if (shapes.empty())
    {
        SetErrorState(kColliderNoShapes);
        return false;
    }
    return true;
}

void BoxCollider2D::CreateTiledShapes(ShapeList2D& shapes, const Matrix4x4f& m) const
{
    const Vector2f h = m_Size * 0.5f;
    const Vector2f o = m_Offset;
    const SpriteTilingProperty property = m_SpriteTilingProperty;
    Polygon2D outline(kMemTempAlloc);
    JobFence fence;
    ScheduleTiledBoxColliderShapes(fence, property, Vector4f(o.x - h.x, o.y - h.y, o.x + h.x, o.y + h.y), outline, kColliderTilingTolerance);
    // The job writes into the local outline, so it must finish before the paths are read or the
    // function returns. An empty fence has nothing to wait for.
    if (!fence.IsEmpty())
        SyncJobFence(fence);
    for (int32_t i = 0; i < outline.GetPathCount(); ++i)
    {
        const Polygon2DPath& quad = outline.GetPath(i);
        // NewBoxPolygon reads exactly four corners, so paths of another length are skipped.
        if (quad.size() != 4)
            continue;
        if (b2PolygonShape* shape = NewBoxPolygon(m, quad.data(), m_EdgeRadius))
            shapes.push_back(shape);
    }
}

// The order of these calls is the order of the stored fields, and the version is set before the
// old centre is handled.
template<class TransferFunction>
void BoxCollider2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    TransferOldCenter(transfer, m_Offset);
    transfer.Transfer(m_SpriteTilingProperty, "m_SpriteTilingProperty", kTilingPropertyMetaFlags);
    transfer.Transfer(m_AutoTiling, "m_AutoTiling", kAutoTilingMetaFlag | kAlignBytesFlag);
    transfer.Transfer(m_Size, "m_Size", kVectorMetaFlag);
    TRANSFER(m_EdgeRadius);
}

IMPLEMENT_TRANSFERS(BoxCollider2D)
