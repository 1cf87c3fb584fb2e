#pragma once
// A joint with one anchor on each body; the connected anchor can follow the own anchor's world
// position each time the world joint is created.
// Threads: main thread only.
#include "Modules/Physics2D/Joints/Joint2D.h"

namespace Physics2DKit
{
struct b2Vec2;
}

class AnchoredJoint2D : public Joint2D
{
    DECLARE_OBJECT_CLASS(AnchoredJoint2D, Joint2D)
public:
    AnchoredJoint2D(MemLabelIdentifier label, ObjectCreationMode mode);

    void Reset() override;
    void CheckConsistency() override;

    Vector2f GetAnchor() const { return m_Anchor; }
    virtual void SetAnchor(const Vector2f& anchor);
    Vector2f GetConnectedAnchor() const { return m_ConnectedAnchor; }
    virtual void SetConnectedAnchor(const Vector2f& anchor);
    bool GetAutoConfigureConnectedAnchor() const { return m_AutoConfigureConnectedAnchor; }
    void SetAutoConfigureConnectedAnchor(bool value);

protected:
    // The two anchors in their bodies' frames with the bodies' scales; with auto-configuration
    // (before the joint was created) the connected anchor is placed under the own one.
    void CalculateLocalAnchors(Physics2DKit::b2Vec2& outA, Physics2DKit::b2Vec2& outB);
    // The world distance between the two local anchors.
    float GetWorldAnchorDistance(const Physics2DKit::b2Vec2& localA, const Physics2DKit::b2Vec2& localB) const;

    Vector2f m_Anchor;
    Vector2f m_ConnectedAnchor;
    bool m_AutoConfigureConnectedAnchor = true;
};
