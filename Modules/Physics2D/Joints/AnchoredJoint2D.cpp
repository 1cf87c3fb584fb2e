/*
 * Turns the two stored anchors into positions in the frames of the joined bodies, for derived
 * joints to use when they create their world joint. With auto-configuration, the first creation
 * computes the connected anchor from the own anchor's world position and stores it, and later
 * calls reuse the stored value. Changing an anchor or the switch recreates a joint that already
 * exists.
 */
#include "Modules/Physics2D/Joints/AnchoredJoint2D.h"

#include <cmath>
#include "External/Physics2DKit/Body.h"
#include "Modules/Physics2D/PrimitiveColliderRules2D.h"
#include "Modules/Physics2D/Rigidbody2D.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Transfer/Transfer.h"

using namespace Physics2DKit;

IMPLEMENT_OBJECT_CLASS(AnchoredJoint2D, {.persistentTypeID = 229, .isAbstract = true})

AnchoredJoint2D::AnchoredJoint2D(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

void AnchoredJoint2D::Reset()
{
    Super::Reset();
    m_AutoConfigureConnectedAnchor = true;
    m_Anchor = Vector2f();
    m_ConnectedAnchor = Vector2f();
}

void AnchoredJoint2D::CheckConsistency()
{
    Super::CheckConsistency();
    // One bad component resets the whole anchor to the origin.
    if (!primitive2d::IsFinite(m_Anchor))
        m_Anchor = Vector2f();
    if (!primitive2d::IsFinite(m_ConnectedAnchor))
        m_ConnectedAnchor = Vector2f();
}

void AnchoredJoint2D::SetAnchor(const Vector2f& anchor)
{
    // A refused value leaves the stored anchor and the joint untouched.
    if (RefuseNonFinite(primitive2d::IsFinite(anchor), "anchor"))
        return;
    m_Anchor = anchor;
    if (m_Joint)
        RecreateJoint(false);
}

void AnchoredJoint2D::SetConnectedAnchor(const Vector2f& anchor)
{
    if (RefuseNonFinite(primitive2d::IsFinite(anchor), "connectedAnchor"))
        return;
    m_ConnectedAnchor = anchor;
    if (m_Joint)
        RecreateJoint(false);
}

void AnchoredJoint2D::SetAutoConfigureConnectedAnchor(bool value)
{
    m_AutoConfigureConnectedAnchor = value;
    if (m_Joint)
        RecreateJoint(false);
}

// Example: anchor (1, 0) at scale 2 gives outA (2, 0). An unrotated body at (3, 0) puts that at
// world (5, 0). For a connected body at (1, 0), also at scale 2, outB is (4, 0) and the stored
// anchor becomes (2, 0).
void AnchoredJoint2D::CalculateLocalAnchors(b2Vec2& outA, b2Vec2& outB)
{
    const Vector3f ownScale = LossyScaleOf(this);
    // Box2D bodies have a position and rotation but no scale, so the scale is multiplied into the
    // anchor here.
    outA = b2Vec2(m_Anchor.x * ownScale.x, m_Anchor.y * ownScale.y);
    Rigidbody2D* connected = GetConnectedRigidbody();
    const Vector3f scale = connected ? LossyScaleOf(connected) : Vector3f(1.0f, 1.0f, 1.0f);
    if (!m_AutoConfigureConnectedAnchor || m_JointCreated)
    {
        outB = b2Vec2(m_ConnectedAnchor.x * scale.x, m_ConnectedAnchor.y * scale.y);
        return;
    }
    b2Body* attached = GetAttachedWorldBody();
    const b2Vec2 world = attached ? attached->GetWorldPoint(outA) : outA;
    // The connected object may not have its body yet, so creation is requested before the body is
    // read.
    b2Body* connectedBody = connected ? (connected->CreateBody(), connected->GetBody()) : nullptr;
    if (connectedBody)
    {
        const b2Vec2 local = connectedBody->GetLocalPoint(world);
        // A zero scale has no inverse: the stored anchor then keeps its unscaled value.
        m_ConnectedAnchor = Vector2f(scale.x != 0.0f ? local.x / scale.x : local.x, scale.y != 0.0f ? local.y / scale.y : local.y);
        outB = local;
        return;
    }
    // With no connected body, the connected anchor is a world position.
    m_ConnectedAnchor = Vector2f(world.x, world.y);
    outB = world;
}

float AnchoredJoint2D::GetWorldAnchorDistance(const b2Vec2& localA, const b2Vec2& localB) const
{
    b2Body* attached = GetAttachedWorldBody();
    b2Body* connected = GetConnectedWorldBody();
    // A missing body means that its anchor is already in world coordinates.
    const b2Vec2 a = attached ? attached->GetWorldPoint(localA) : localA;
    const b2Vec2 b = connected ? connected->GetWorldPoint(localB) : localB;
    return std::hypot(a.x - b.x, a.y - b.y);
}

template<class TransferFunction>
void AnchoredJoint2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_AutoConfigureConnectedAnchor, "m_AutoConfigureConnectedAnchor", kAlignBytesFlag);
    TRANSFER(m_Anchor);
    TRANSFER(m_ConnectedAnchor);
    // Must follow the reads above. With the switch off, the connected anchor stored in such data
    // is used as it stands instead of being computed again.
    if (transfer.IsVersionSmallerOrEqual(3))
        m_AutoConfigureConnectedAnchor = false;
}

IMPLEMENT_TRANSFERS(AnchoredJoint2D)
