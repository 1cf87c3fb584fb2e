#pragma once
// A circle of a radius around the offset, scaled by the larger of the Transform's x and y scale.
// Threads: main thread only.
#include "Modules/Physics2D/Collider2D.h"

class CircleCollider2D : public Collider2D
{
    DECLARE_OBJECT_CLASS(CircleCollider2D, Collider2D)
public:
    static constexpr float kMinRadius = 0.0001f;
    static constexpr float kMaxRadius = 1000000.0f;

    CircleCollider2D(MemLabelIdentifier label, ObjectCreationMode mode);

    void Reset() override;
    void SmartReset() override;
    void CheckConsistency() override;
    int32_t GetCompositeCapability() const override { return 0; }
    bool CreateShapes(ShapeList2D& shapes, const Matrix4x4f& colliderToBody) override;

    float GetRadius() const { return m_Radius; }
    void SetRadius(float radius);

private:
    float m_Radius;
};
