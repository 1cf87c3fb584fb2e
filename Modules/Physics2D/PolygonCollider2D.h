#pragma once
// Any number of closed paths (concave, crossing or nested), decomposed whenever the shapes are
// built into convex polygons of at most 8 vertices; a path inside another is a hole. With
// auto-tiling active the outline is the sprite renderer's sliced or tiled form of the paths.
// Feeds a composite with its outline as integer paths. Threads: main thread only.
#include "Modules/Physics2D/ColliderAutoTiling.h"
#include "Modules/Physics2D/Collider2D.h"
#include "Runtime/Geometry/Polygon2D.h"

class PolygonCollider2D : public Collider2D, public ColliderAutoTiling
{
    DECLARE_OBJECT_CLASS(PolygonCollider2D, Collider2D)
public:
    PolygonCollider2D(MemLabelIdentifier label, ObjectCreationMode mode);
    static void InitializeClass();

    void Reset() override;
    void SmartReset() override;
    void CheckConsistency() override;
    int32_t GetCompositeCapability() const override { return 2; }
    bool CreateShapes(ShapeList2D& shapes, const Matrix4x4f& colliderToBody) override;
    bool GetCompositePaths(IntPaths& paths, const Matrix4x4f& colliderToBody) override;
    // The first path of the message replaces path 0; other paths stay.
    void OnSetPolygon2D(const Polygon2D& polygon) override;

    const Polygon2D& GetPoints() const { return m_Points; }
    // Script-side edits change the paths here, then call OnPathsChanged.
    Polygon2D& EditPoints() { return m_Points; }
    // Sanitises the paths and rebuilds.
    void OnPathsChanged();
    // One regular path of sides points, the first straight above the offset, counter-clockwise.
    void CreatePrimitive(int32_t sides, const Vector2f& scale, const Vector2f& offset, bool recreate);

protected:
    void OnTilingChanged() override { RecreateShapes(nullptr); }

private:
    // False without an active game object, and with error state 1 without a first path of three
    // or more points.
    bool HasBuildablePaths();
    void MakeTiledPaths(Polygon2D& tiled) const;
    // The paths to build from: the tiled outline, merged, when auto-tiling is active.
    // False (error state 1) when the merge leaves nothing.
    bool TiledOutline(Polygon2D& out) const;

    Polygon2D m_Points;
};
