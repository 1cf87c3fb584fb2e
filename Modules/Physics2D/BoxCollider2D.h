#pragma once
// A rectangle of a size around the offset, with rounded corners of the edge radius; the only
// primitive collider whose shapes a composite can take over. Threads: main thread only.
#include "Modules/Physics2D/ColliderAutoTiling.h"
#include "Modules/Physics2D/Collider2D.h"

class BoxCollider2D : public Collider2D, public ColliderAutoTiling
{
    DECLARE_OBJECT_CLASS(BoxCollider2D, Collider2D)
public:
    static constexpr float kMinSize = 0.0001f;

    BoxCollider2D(MemLabelIdentifier label, ObjectCreationMode mode);
    static void InitializeClass();

    void Reset() override;
    void SmartReset() override;
    void CheckConsistency() override;
    int32_t GetCompositeCapability() const override { return 1; }
    bool CreateShapes(ShapeList2D& shapes, const Matrix4x4f& colliderToBody) override;

    Vector2f GetSize() const { return m_Size; }
    void SetSize(const Vector2f& size);
    float GetEdgeRadius() const { return m_EdgeRadius; }
    void SetEdgeRadius(float radius);

protected:
    void OnTilingChanged() override { RecreateShapes(nullptr); }

private:
    void SetDefaults();
    // One polygon per slice or tile piece of the rectangle, each through the matrix.
    void CreateTiledShapes(ShapeList2D& shapes, const Matrix4x4f& m) const;

    Vector2f m_Size;
    float m_EdgeRadius;
};
