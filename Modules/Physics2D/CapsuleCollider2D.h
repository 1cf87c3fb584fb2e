#pragma once
// A capsule filling a size around the offset, its round ends across the width (vertical) or the
// height (horizontal). Threads: main thread only.
#include "Modules/Physics2D/Collider2D.h"

enum CapsuleDirection2D : int32_t
{
    kCapsuleVertical = 0,
    kCapsuleHorizontal = 1,
};

class CapsuleCollider2D : public Collider2D
{
    DECLARE_OBJECT_CLASS(CapsuleCollider2D, Collider2D)
public:
    CapsuleCollider2D(MemLabelIdentifier label, ObjectCreationMode mode);

    void Reset() override;
    void SmartReset() override;
    void CheckConsistency() override;
    int32_t GetCompositeCapability() const override { return 0; }
    bool CreateShapes(ShapeList2D& shapes, const Matrix4x4f& colliderToBody) override;

    Vector2f GetSize() const { return m_Size; }
    void SetSize(const Vector2f& size);
    int32_t GetDirection() const { return m_Direction; }
    // Stored as given: any value but 0 builds a horizontal capsule.
    void SetDirection(int32_t direction);

private:
    Vector2f m_Size;
    int32_t m_Direction;
};
