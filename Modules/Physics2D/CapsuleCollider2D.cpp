/*
 * Builds one capsule shape from a size, an offset and a direction. CreateShapes maps the midpoints
 * of the rectangle's four sides through the matrix it is given, measures the mapped width and
 * height, and sets the two end centres inside them, so uneven scale stretches the capsule but its
 * ends stay round. The setters store a changed value and rebuild through the base class, while
 * Reset and CheckConsistency just put the fields into a usable state.
 */
#include "Modules/Physics2D/CapsuleCollider2D.h"

#include <cmath>
#include "External/Physics2DKit/CapsuleShape.h"
#include "Modules/Physics2D/PrimitiveColliderRules2D.h"
#include "Modules/Physics2D/RendererBounds2D.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Transfer/Transfer.h"

IMPLEMENT_OBJECT_CLASS(CapsuleCollider2D, {.persistentTypeID = 70})

using namespace Physics2DKit;
using namespace primitive2d;

namespace
{
const float kDegenerateLength = 1.1920929e-7f;
const float kMinRadiusSquared = 6.25e-6f;

// The length of b - a, and the unit direction (left unscaled when the length is degenerate).
float LengthAndAxis(const Vector2f& a, const Vector2f& b, Vector2f& axis)
{
    axis = b - a;
    const float length = std::sqrt(axis.x * axis.x + axis.y * axis.y);
    // Dividing by a zero length would fill the axis with infinities or NaN. The caller gets 0
    // instead, with an axis that is close to zero rather than of unit length.
    if (length < kDegenerateLength)
        return 0.0f;
    axis = axis * (1.0f / length);
    return length;
}
} // namespace

CapsuleCollider2D::CapsuleCollider2D(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode), m_Size(0.5f, 1.0f), m_Direction(kCapsuleVertical) {}

void CapsuleCollider2D::Reset()
{
    Super::Reset();
    m_Size = Vector2f(0.5f, 1.0f);
    m_Direction = kCapsuleVertical;
}

void CapsuleCollider2D::SmartReset()
{
    Super::SmartReset();
    FitOffsetAndSizeToRenderer(GetGameObjectPtr(), m_Offset, m_Size);
}

void CapsuleCollider2D::CheckConsistency()
{
    Super::CheckConsistency();
    m_Size = ConsistentSize(m_Size, Vector2f(0.5f, 1.0f));
    // The unsigned cast lets one comparison catch both sides: -1 becomes 4294967295 and falls back
    // to vertical, as 2 does.
    if (uint32_t(m_Direction) > 1u)
        m_Direction = kCapsuleVertical;
}

void CapsuleCollider2D::SetSize(const Vector2f& size)
{
    SetSizeField(m_Size, size, "size");
}

void CapsuleCollider2D::SetDirection(int32_t direction)
{
    if (direction == m_Direction)
        return;
    m_Direction = direction;
    RecreateShapes(nullptr);
}

bool CapsuleCollider2D::CreateShapes(ShapeList2D& shapes, const Matrix4x4f& m)
{
    GameObject* go = GetGameObjectPtr();
    if (!go || !go->IsActive())
        return false;
    const Vector2f h = m_Size * 0.5f;
    const Vector2f o = m_Offset;
    const Vector2f left = MapPoint(m, o.x - h.x, o.y), right = MapPoint(m, o.x + h.x, o.y);
    const Vector2f bottom = MapPoint(m, o.x, o.y - h.y), top = MapPoint(m, o.x, o.y + h.y);
    if (!IsUsablePoint(left) || !IsUsablePoint(right) || !IsUsablePoint(bottom) || !IsUsablePoint(top))
    {
        SetErrorState(kColliderNoShapes);
        return false;
    }
    Vector2f across, up;
    const float width = LengthAndAxis(left, right, across);
    const float height = LengthAndAxis(bottom, top, up);
    const bool horizontal = m_Direction != kCapsuleVertical;
    const float radius = 0.5f * (horizontal ? height : width);
    // The limit is on the square of the radius and stands for 0.0025, so a vertical capsule with a
    // mapped width below 0.005 gets no shape.
    if (radius * radius < kMinRadiusSquared)
    {
        SetErrorState(kColliderNoShapes);
        return false;
    }
    Vector2f from, to;
    if (horizontal)
    {
        // The end centres lie one radius inside the ends. When the width is not the larger side
        // they would meet or cross, so they are kept 0.0001 apart: width 1 and height 2 give an
        // inset of 0.49995 and centres 0.00005 either side of the middle.
        const float inset = width > height ? radius : (width - 0.0001f) * 0.5f;
        from = left + across * inset;
        to = right - across * inset;
    }
    else
    {
        const float inset = height > width ? radius : (height - 0.0001f) * 0.5f;
        from = bottom + up * inset;
        to = top - up * inset;
    }
    b2CapsuleShape* shape = NewShape<b2CapsuleShape>();
    shape->Set(b2Vec2(from.x, from.y), b2Vec2(to.x, to.y), radius);
    shapes.push_back(shape);
    return true;
}

template<class TransferFunction>
void CapsuleCollider2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(1);
    transfer.Transfer(m_Size, "m_Size", kVectorMetaFlag);
    TRANSFER(m_Direction);
}

IMPLEMENT_TRANSFERS(CapsuleCollider2D)
