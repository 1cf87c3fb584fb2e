/*
 * Sizes sphere, box and capsule shapes from their local dimensions and the transform's lossy
 * scale, and hands them to the kit. Create builds a shape from the current fields, while
 * ApplyGeometry swaps the geometry of a live one and then has the body's mass refreshed. Size and
 * scale changes go through ApplyGeometry, centre changes through TransformChanged, since they move
 * the shape without resizing it. With no shape, ApplyGeometry does nothing and the new values wait
 * in the fields for the next Create.
 */
#include "Modules/Physics/PrimitiveColliders.h"

#include <algorithm>
#include <cmath>
#include "External/PhysicsKit/Shape.h"
#include "Modules/Physics/KitConversions.h"
#include "Modules/Physics/StoredFormChecks.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Transfer/Transfer.h"

IMPLEMENT_OBJECT_CLASS(BoxCollider, {.persistentTypeID = 65, .isSealed = true})
IMPLEMENT_OBJECT_CLASS(SphereCollider, {.persistentTypeID = 135, .isSealed = true})
IMPLEMENT_OBJECT_CLASS(CapsuleCollider, {.persistentTypeID = 136, .isSealed = true})

namespace
{
// Floor for the sphere radius and for the capsule's radius, height and cylinder part, so a zero
// dimension or a zero scale still gives the kit a positive size.
const float kMinSphereOrCapsuleSize = 1e-5f;
// The smallest box half extent: 2^-23.
const float kMinBoxHalfExtent = 1.1920929e-7f;
const char* const kNegativeBoxSize =
    "BoxColliders does not support negative scale or size.\n"
    "The effective box size has been forced positive and is likely to give unexpected collision geometry.\n"
    "If you absolutely need to use negative scaling you can use the convex MeshCollider.";


int ClampDirection(int direction) { return std::clamp(direction, 0, 2); }
} // namespace

// ---- Sphere ------------------------------------------------------------------------------------

template<class TransferFunction>
void SphereCollider::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    TRANSFER(m_Radius);
    TRANSFER(m_Center);
}
IMPLEMENT_TRANSFERS(SphereCollider)

void SphereCollider::Reset()
{
    Super::Reset();
    m_Radius = 0.5f;
    m_Center = Vector3f();
}

float SphereCollider::GetScaledRadius(const Vector3f& factor)
{
    const Vector3f s = Scale(GetTransform().GetLossyScale(), factor);
    const float largest = std::max(std::max(std::fabs(s.x), std::fabs(s.y)), std::fabs(s.z));
    return std::max(std::fabs(largest * m_Radius), kMinSphereOrCapsuleSize);
}

void SphereCollider::Create(Rigidbody* ignore)
{
    if (m_Shape)
        Collider::Destroy();
    CreateWithGeometry(pk::Geometry::sphere(GetScaledRadius()), ignore);
}

void SphereCollider::ApplyGeometry()
{
    if (!m_Shape)
        return;
    m_Shape->setGeometry(pk::Geometry::sphere(GetScaledRadius()));
    // The body's inertia and centre of mass are worked out from its shapes, so they are stale once
    // a shape changes size.
    UpdateRigidbodyMass();
}

void SphereCollider::SetRadius(float radius)
{
    if (radius == m_Radius)
        return;
    m_Radius = radius;
    ApplyGeometry();
}

void SphereCollider::SetCenter(const Vector3f& center)
{
    if (center == m_Center)
        return;
    m_Center = center;
    // The transform itself has not moved, but the shape's offset has, and with it the centre of
    // mass; hence the forced mass update.
    TransformChanged(true);
}

void SphereCollider::ScaleChanged() { ApplyGeometry(); }
void SphereCollider::TransformChanged(bool forceMassUpdate) { ApplyTransformChange(forceMassUpdate); }

void SphereCollider::GetShapeMatrix(Transform& transform, Matrix4x4f& out)
{
    // The centre passes through the whole transform, scale included, but the matrix holds just
    // translation and rotation. The scale is already in the geometry and would count twice if it
    // were here as well.
    out.SetTR(transform.TransformPoint(m_Center), transform.GetRotation());
}

void SphereCollider::AwakeFromLoad(AwakeFromLoadMode mode)
{
    // Loading writes the fields directly, past the setters, so a live shape still has its earlier
    // size and place. Both are pushed again; without a shape, Create will read the fields.
    if (m_Shape)
    {
        ApplyGeometry();
        TransformChanged(true);
    }
    Super::AwakeFromLoad(mode);
}

// ---- Box ---------------------------------------------------------------------------------------

template<class TransferFunction>
void BoxCollider::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    // The first stored form kept half sizes.
    if (IsStoredFormOlderThan(transfer, 1))
    {
        // Starting from half the current size keeps the size when the transfer leaves the local
        // untouched. Stored extents of (0.5, 1, 2) become the size (1, 2, 4).
        Vector3f extents = m_Size * 0.5f;
        transfer.Transfer(extents, "m_Extents");
        m_Size = extents * 2.0f;
    }
    else
        TRANSFER(m_Size);
    TRANSFER(m_Center);
}
IMPLEMENT_TRANSFERS(BoxCollider)

void BoxCollider::Reset()
{
    Super::Reset();
    m_Center = Vector3f();
    m_Size = Vector3f(1.0f, 1.0f, 1.0f);
}

Vector3f BoxCollider::GetScaledHalfExtents(const Vector3f& factor)
{
    // Takes back an earlier warning first, so that a box whose size has become positive leaves no
    // stale message queued.
    UnlinkDeferredMessage(m_NegativeSizeWarning);
    const Vector3f s = Scale(GetTransform().GetLossyScale(), factor);
    Vector3f result;
    bool negative = false;
    for (int i = 0; i < 3; ++i)
    {
        // Size and scale are judged by their product. Size 3 under scale -2 gives -3, which is
        // flagged and used as 3; size -1 under scale -1 gives 0.5 and no warning. Zero is not
        // flagged but is raised to the minimum.
        const float signedHalf = s[i] * m_Size[i] * 0.5f;
        negative |= signedHalf != std::fabs(signedHalf);
        result[i] = std::max(std::fabs(signedHalf), kMinBoxHalfExtent);
    }
    // Create asks for the extents while there is no shape, so the warning comes from a later
    // ApplyGeometry, such as the one AwakeFromLoad reaches through SetSize.
    if (m_Shape && negative)
        QueueDeferredMessage(m_NegativeSizeWarning, kNegativeBoxSize, GetInstanceID(), true);
    return result;
}

void BoxCollider::Create(Rigidbody* ignore)
{
    if (m_Shape)
        Destroy();
    CreateWithGeometry(pk::Geometry::box(ToKit(GetScaledHalfExtents())), ignore);
}

void BoxCollider::Destroy()
{
    UnlinkDeferredMessage(m_NegativeSizeWarning);
    Super::Destroy();
}

void BoxCollider::MainThreadCleanup()
{
    // The queued entry is a member of this collider, so it has to leave the queue before the
    // collider's memory goes.
    UnlinkDeferredMessage(m_NegativeSizeWarning);
    Super::MainThreadCleanup();
}

void BoxCollider::ApplyGeometry()
{
    if (!m_Shape)
        return;
    m_Shape->setGeometry(pk::Geometry::box(ToKit(GetScaledHalfExtents())));
    UpdateRigidbodyMass();
}

void BoxCollider::SetSize(const Vector3f& size)
{
    // Applied even when unchanged: loading re-evaluates the negative-size warning through here.
    m_Size = size;
    ApplyGeometry();
}

void BoxCollider::SetCenter(const Vector3f& center)
{
    if (center == m_Center)
        return;
    m_Center = center;
    TransformChanged(true);
}

void BoxCollider::ScaleChanged() { ApplyGeometry(); }
void BoxCollider::TransformChanged(bool forceMassUpdate) { ApplyTransformChange(forceMassUpdate); }

void BoxCollider::GetShapeMatrix(Transform& transform, Matrix4x4f& out)
{
    out.SetTR(transform.TransformPoint(m_Center), transform.GetRotation());
}

void BoxCollider::AwakeFromLoad(AwakeFromLoadMode mode)
{
    if (m_Shape)
    {
        SetSize(m_Size);
        TransformChanged(true);
    }
    Super::AwakeFromLoad(mode);
}

// ---- Capsule -----------------------------------------------------------------------------------

template<class TransferFunction>
void CapsuleCollider::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TRANSFER(m_Radius);
    TRANSFER(m_Height);
    TRANSFER(m_Direction);
    TRANSFER(m_Center);
    // Stored data can hold any integer: 7 becomes 2 and -1 becomes 0. GetAxisRotation does not
    // clamp and would treat 7 as the x axis.
    if constexpr (TransferFunction::kIsReading)
        m_Direction = ClampDirection(m_Direction);
}
IMPLEMENT_TRANSFERS(CapsuleCollider)

void CapsuleCollider::Reset()
{
    Super::Reset();
    m_Radius = 0.5f;
    m_Height = 1.0f;
    m_Direction = 1;
    m_Center = Vector3f();
}

// The constant is the sine and cosine of 45 degrees, half of a quarter turn. The turns take x to
// -y and to -z; the sign does not matter because a capsule's two ends are alike.
Quaternionf CapsuleCollider::GetAxisRotation() const
{
    const float half = 0.70710677f;
    if (m_Direction == 1)
        return Quaternionf(0.0f, 0.0f, -half, half);
    if (m_Direction == 2)
        return Quaternionf(0.0f, half, 0.0f, half);
    return Quaternionf::Identity();
}

// The height follows the scale along the capsule's axis, the radius the larger scale of the other
// two. Direction 1, radius 0.5 and height 4 under scale (1, 2, 3) give height 8 and radius 1.5, so
// the cylinder is 8 - 3 = 5 and halfHeight 2.5.
void CapsuleCollider::GetScaledRadiusAndHeight(float& radius, float& halfHeight, const Vector3f& factor)
{
    const Vector3f s = Scale(GetTransform().GetLossyScale(), factor);
    const int d = ClampDirection(m_Direction);
    const float height = std::max(std::fabs(m_Height * s[d]), kMinSphereOrCapsuleSize);
    const float r = std::max(std::fabs(s[(d + 1) % 3]), std::fabs(s[(d + 2) % 3])) * m_Radius;
    radius = std::max(r, kMinSphereOrCapsuleSize);
    // The local height includes both round caps, while the kit wants the part between them. Height
    // 1 with radius 0.5 leaves nothing, so the floor applies and the capsule is practically a
    // sphere.
    const float cylinder = std::max(height - 2.0f * r, kMinSphereOrCapsuleSize);
    halfHeight = cylinder * 0.5f;
}

void CapsuleCollider::Create(Rigidbody* ignore)
{
    if (m_Shape)
        Collider::Destroy();
    float radius, halfHeight;
    GetScaledRadiusAndHeight(radius, halfHeight);
    CreateWithGeometry(pk::Geometry::capsule(radius, halfHeight), ignore);
}

void CapsuleCollider::ApplyGeometry()
{
    if (!m_Shape)
        return;
    float radius, halfHeight;
    GetScaledRadiusAndHeight(radius, halfHeight);
    m_Shape->setGeometry(pk::Geometry::capsule(radius, halfHeight));
    UpdateRigidbodyMass();
}

void CapsuleCollider::SetRadius(float radius)
{
    if (radius == m_Radius)
        return;
    m_Radius = radius;
    ApplyGeometry();
}

void CapsuleCollider::SetHeight(float height)
{
    if (height == m_Height)
        return;
    m_Height = height;
    ApplyGeometry();
}

void CapsuleCollider::SetDirection(int direction)
{
    // Clamped before the comparison, so that asking for 9 on a capsule already along z counts as
    // no change.
    direction = ClampDirection(direction);
    if (direction == m_Direction)
        return;
    m_Direction = direction;
    TransformChanged(true);
}

void CapsuleCollider::SetCenter(const Vector3f& center)
{
    if (center == m_Center)
        return;
    m_Center = center;
    TransformChanged(true);
}

void CapsuleCollider::ScaleChanged() { ApplyGeometry(); }
void CapsuleCollider::TransformChanged(bool forceMassUpdate) { ApplyTransformChange(forceMassUpdate); }

void CapsuleCollider::GetShapeMatrix(Transform& transform, Matrix4x4f& out)
{
    // The axis turn is the right-hand factor, so it acts in the collider's local space before the
    // transform's rotation.
    out.SetTR(transform.TransformPoint(m_Center), transform.GetRotation() * GetAxisRotation());
}

void CapsuleCollider::AwakeFromLoad(AwakeFromLoadMode mode)
{
    if (m_Shape)
    {
        ApplyGeometry();
        TransformChanged(true);
    }
    Super::AwakeFromLoad(mode);
}
