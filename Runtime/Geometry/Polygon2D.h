#pragma once
// A 2D shape of one or more paths of points, as the 2D colliders and sprites keep it. A path has
// no orientation and no closed flag; the one query that cares takes closure as an argument.
// An empty polygon has no paths, which differs from one path of no points.
//
// Storage: growing the list of paths or a path reserves exactly the requested count, and every
// path an operation creates or clears carries the polygon's memory label (set by the owner at
// construction). Stored as "Polygon2D" with the one field "m_Paths" (an array of arrays of
// Vector2f). No locking: one thread changes it at a time and nobody reads meanwhile.
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Utilities/SerializeDeclarations.h"
#include "Runtime/Math/Vector2f.h"

class Sprite;

typedef dynamic_array<Vector2f> Polygon2DPath;

class Polygon2D
{
public:
    explicit Polygon2D(MemLabelIdentifier label = kMemGeometry);

    int32_t GetPathCount() const { return int32_t(m_Paths.size()); }
    // 0 <= index < GetPathCount().
    const Polygon2DPath& GetPath(int32_t index) const { return m_Paths[size_t(index)]; }
    int32_t GetTotalPointCount() const;
    MemLabelIdentifier GetMemoryLabel() const { return m_Paths.get_memory_label(); }

    // One path holding a copy of the points; count 0 leaves one empty path. A negative count is
    // refused with an error.
    void SetPoints(const Vector2f* points, int32_t count);
    // Paths added at the end are empty, those dropped are freed; the rest are untouched. A
    // negative count is refused with an error and changes nothing.
    bool SetPathCount(int32_t count);
    // Path index becomes a copy of source. Index 0 of an empty polygon adds the path; any other
    // index outside the paths logs "Failed setting path. Index is out of bounds." and changes
    // nothing.
    void SetPath(int32_t index, const Polygon2DPath& source);
    // Grows one path's point storage to at least capacity points.
    void ReservePathPoints(int32_t index, int32_t capacity);
    void CopyFrom(const Polygon2D& other);
    // One path of a regular polygon: point i at the angle accumulated in single precision in
    // steps of 2 pi / sides, (offset.x - sin(a) * scale.x, offset.y + cos(a) * scale.y). Fewer
    // than one side is refused with an error and changes nothing.
    bool CreatePrimitive(int32_t sides, const Vector2f& scale, const Vector2f& offset);
    // Reduces to the first path and appends (-1, -1), (1, -1), (1, 1), (-1, 1) to it.
    void SetDefault();
    // The sprite's custom physics shape when it has one, else its traced outline (in its local
    // units), moved by offset.
    void GenerateFromSprite(const Sprite& sprite, const Vector2f& offset, uint8_t alphaTolerance, float detail, bool holeDetection);
    // Every point with a non-finite coordinate becomes (0, 0).
    void SanitizePoints();

    // The nearest point (the first met on ties); false, writing nothing, without points.
    bool FindNearestPoint(const Vector2f& position, int32_t& outPathIndex, int32_t& outPointIndex, float& outDistance) const;
    // The nearest edge (the first met on ties); a closed path also has the edge from its last
    // point to its first. False, writing nothing, without edges.
    bool FindNearestEdgePoint(const Vector2f& position, int32_t& outPathIndex, int32_t& outEdgeStart, int32_t& outEdgeEnd,
        float& outDistance, bool closed) const;

    DECLARE_SERIALIZE(Polygon2D)

private:
    void ReduceToFirstPath();
    void FreeAll();
    void CopyPath(Polygon2DPath& target, const Polygon2DPath& source);

    dynamic_array<Polygon2DPath> m_Paths;
};

template<class TransferFunction>
void Polygon2D::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_Paths);
    if constexpr (TransferFunction::kIsReading)
        for (Polygon2DPath& path : m_Paths)
            path.set_memory_label(m_Paths.get_memory_label());
}

// The closest point of the segment a-b to p.
Vector2f ClosestPointOnSegment2D(const Vector2f& p, const Vector2f& a, const Vector2f& b);

// What the polygon needs of sprites, which live in a layer above: filled by the sprite library's
// wiring; until then a sprite has no physics shape and traces no outline.
struct Polygon2DSpriteHooks
{
    // Replaces out's paths with the sprite's custom physics shape; false (out untouched) when it
    // has no paths.
    bool (*copyPhysicsShape)(const Sprite& sprite, Polygon2D& out);
    // Replaces out's paths with the sprite's traced outline in sprite units around its pivot.
    void (*generateOutline)(const Sprite& sprite, uint8_t alphaTolerance, bool holeDetection, int32_t extrude, float detail, Polygon2D& out);
};
Polygon2DSpriteHooks& GetPolygon2DSpriteHooks();
