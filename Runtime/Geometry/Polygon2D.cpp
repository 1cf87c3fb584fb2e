/*
 * Builds, copies and searches polygons held as a list of point paths. The editing methods first
 * shape the list, through ReduceToFirstPath, SetPathCount or FreeAll, and then fill the paths, in
 * most cases through CopyPath, which gives each copy its own storage under the polygon's memory
 * label. Sprite shapes come in through a shared table of function pointers that starts with null
 * hooks and can be filled later. The two nearest searches scan the paths in order and write their
 * outputs only when a candidate beats the best so far.
 */
#include "Runtime/Geometry/Polygon2D.h"
#include <cmath>
#include <cstring>
#include "Runtime/Core/Hooks/HookTables.h"
#include "Runtime/Core/Logging/LogAssert.h"

namespace
{
const float kTwoPi = 6.2831855f;
// Start value of both nearest searches. The comparison against it is strict, so a distance that
// overflows to infinity or is NaN does not count as found.
const float kLargestFloat = 3.4028235e38f;
const float kSegmentEpsilon = 1e-5f;

// A sprite library not yet wired has no physics shapes and traces nothing.
const Polygon2DSpriteHooks kNoSprites = {NULL_HOOK(Polygon2DSpriteHooks, copyPhysicsShape), NULL_HOOK(Polygon2DSpriteHooks, generateOutline)};
// GenerateFromSprite calls both entries without a null check, so each slot has to hold a callable
// function at all times.
Polygon2DSpriteHooks s_SpriteHooks = kNoSprites;
const HookSlotName kSpriteSlots[] = {HOOK_SLOT(Polygon2DSpriteHooks, copyPhysicsShape), HOOK_SLOT(Polygon2DSpriteHooks, generateOutline)};
RegisterHookTable s_SpriteTable("Polygon2DSpriteHooks", s_SpriteHooks, kSpriteSlots, &kNoSprites);

// Works on the raw bits, so the answer does not depend on how floating-point comparisons treat
// NaN. For example, 1.0f is 0x3F800000 and passes, while infinity is 0x7F800000 and fails.
bool IsFinitePoint(const Vector2f& p)
{
    // All exponent bits set: infinity or NaN.
    uint32_t x, y;
    std::memcpy(&x, &p.x, sizeof(x));
    std::memcpy(&y, &p.y, sizeof(y));
    return (x & 0x7F800000u) != 0x7F800000u && (y & 0x7F800000u) != 0x7F800000u;
}

float Distance(const Vector2f& a, const Vector2f& b)
{
    const Vector2f d = a - b;
    return std::sqrt(Dot(d, d));
}
}

// Hands out the live table, not a copy: a slot written through it takes effect at the next
// GenerateFromSprite call on any polygon.
Polygon2DSpriteHooks& GetPolygon2DSpriteHooks() { return s_SpriteHooks; }

Polygon2D::Polygon2D(MemLabelIdentifier label) : m_Paths(label) {}

int32_t Polygon2D::GetTotalPointCount() const
{
    int32_t total = 0;
    for (const Polygon2DPath& path : m_Paths)
        total += int32_t(path.size());
    return total;
}

void Polygon2D::CopyPath(Polygon2DPath& target, const Polygon2DPath& source)
{
    // Copying a path onto itself has to stop here, because the next step would free the points
    // about to be read.
    if (&target == &source)
        return;
    // The old storage goes before the label changes, so no block allocated under one label ends up
    // held under another. If the reservation below fails, the target stays empty.
    target.clear_dealloc();
    target.set_memory_label(m_Paths.get_memory_label());
    if (source.empty())
        return;
    if (!target.reserve(source.size()))
        return;
    // The new elements may stay uninitialised because the memcpy overwrites every one of them.
    target.resize_uninitialized(source.size());
    std::memcpy(target.data(), source.data(), source.size() * sizeof(Vector2f));
}

void Polygon2D::FreeAll() { m_Paths.clear_dealloc(); }

// Keeps path 0 (creating it on an empty polygon) and frees the others.
void Polygon2D::ReduceToFirstPath()
{
    if (m_Paths.capacity() == 0)
        m_Paths.reserve(1);
    if (m_Paths.empty())
        m_Paths.emplace_back(m_Paths.get_memory_label());
    else
        m_Paths.resize(1);
}

void Polygon2D::SetPoints(const Vector2f* points, int32_t count)
{
    FAIL_RETURN_IF(count < 0 || (count > 0 && points == nullptr), "Failed setting points. The point count %d is invalid.", count);
    ReduceToFirstPath();
    // Borrows the caller's array for the length of this call, so the points are copied once, by
    // CopyPath. The const_cast only satisfies the signature, as source is just read. With count 0
    // it stays empty and path 0 is merely cleared.
    Polygon2DPath source(kMemTempAlloc);
    if (count > 0)
        source.assign_external(const_cast<Vector2f*>(points), const_cast<Vector2f*>(points) + count);
    CopyPath(m_Paths[0], source);
}

bool Polygon2D::SetPathCount(int32_t count)
{
    FAIL_RETURN_VALUE_IF(count < 0, false, "Failed setting the path count. The count %d is negative.", count);
    // A list that does not own its storage is given its own block even when the borrowed one is
    // large enough. A failed reservation leaves the list at its old length.
    if (size_t(count) > m_Paths.capacity() || !m_Paths.owns_data())
        if (!m_Paths.reserve(size_t(count)))
            return false;
    const size_t before = m_Paths.size();
    m_Paths.resize(size_t(count));
    // Only added paths need the label: growing from 2 paths to 5 labels paths 2, 3 and 4.
    for (size_t i = before; i < m_Paths.size(); ++i)
        m_Paths[i].set_memory_label(m_Paths.get_memory_label());
    return true;
}

void Polygon2D::SetPath(int32_t index, const Polygon2DPath& source)
{
    if (index == 0 && m_Paths.empty())
        ReduceToFirstPath();
    else if (index < 0 || index >= GetPathCount())
    {
        ErrorString("Failed setting path. Index is out of bounds.");
        return;
    }
    CopyPath(m_Paths[size_t(index)], source);
}

void Polygon2D::ReservePathPoints(int32_t index, int32_t capacity)
{
    if (index < 0 || index >= GetPathCount() || capacity <= 0)
        return;
    m_Paths[size_t(index)].reserve(size_t(capacity));
}

void Polygon2D::CopyFrom(const Polygon2D& other)
{
    if (&other == this)
        return;
    // Taken apart so that the list's storage is released too, not just resized to zero.
    if (other.m_Paths.empty())
    {
        FreeAll();
        return;
    }
    if (!SetPathCount(other.GetPathCount()))
        return;
    for (size_t i = 0; i < m_Paths.size(); ++i)
        CopyPath(m_Paths[i], other.m_Paths[i]);
}

// The points start straight above the offset and run counterclockwise for positive scales. Four
// sides with scale (1, 1) and offset (0, 0) give, up to rounding, (0, 1), (-1, 0), (0, -1), (1,
// 0).
bool Polygon2D::CreatePrimitive(int32_t sides, const Vector2f& scale, const Vector2f& offset)
{
    FAIL_RETURN_VALUE_IF(sides <= 0, false, "Failed creating a primitive polygon. The side count %d must be positive.", sides);
    FreeAll();
    m_Paths.reserve(1);
    Polygon2DPath& path = m_Paths.emplace_back(m_Paths.get_memory_label());
    // On failure the polygon is left with one empty path, since the old paths are already gone.
    if (!path.reserve(size_t(sides)))
        return false;
    path.resize_uninitialized(size_t(sides));
    const float step = kTwoPi / float(sides);
    float angle = 0.0f;
    for (int32_t i = 0; i < sides; ++i)
    {
        const float s = std::sin(angle), c = std::cos(angle);
        path[size_t(i)] = Vector2f(offset.x - s * scale.x, offset.y + c * scale.y);
        // Summing rounds differently from i * step, so switching to the product would shift the
        // later points slightly.
        angle = angle + step;
    }
    return true;
}

void Polygon2D::SetDefault()
{
    ReduceToFirstPath();
    Polygon2DPath& path = m_Paths[0];
    // Points already in path 0 stay in front of the four corners, so a second call leaves eight
    // points. The single reservation covers all four appends.
    if (path.capacity() < path.size() + 4)
        path.reserve(path.size() + 4);
    path.push_back(Vector2f(-1.0f, -1.0f));
    path.push_back(Vector2f(1.0f, -1.0f));
    path.push_back(Vector2f(1.0f, 1.0f));
    path.push_back(Vector2f(-1.0f, 1.0f));
}

void Polygon2D::GenerateFromSprite(const Sprite& sprite, const Vector2f& offset, uint8_t alphaTolerance, float detail, bool holeDetection)
{
    FreeAll();
    // True means the hook has already filled this polygon; false leads to tracing the outline.
    if (!s_SpriteHooks.copyPhysicsShape(sprite, *this))
    {
        // The outline is traced into a local polygon and copied over, so each path kept here has
        // storage reserved for exactly its own points.
        Polygon2D outline(m_Paths.get_memory_label());
        s_SpriteHooks.generateOutline(sprite, alphaTolerance, holeDetection, 0, detail, outline);
        if (SetPathCount(outline.GetPathCount()))
            for (size_t i = 0; i < m_Paths.size(); ++i)
                CopyPath(m_Paths[i], outline.m_Paths[i]);
    }
    // NaN counts as a non-zero offset.
    if (!(offset.x == 0.0f) || !(offset.y == 0.0f))
        for (Polygon2DPath& path : m_Paths)
            for (Vector2f& p : path)
                p = p + offset;
}

// Points are replaced, not removed, so counts and indices stay valid. One bad coordinate resets
// both: (3, NaN) becomes (0, 0), not (3, 0).
void Polygon2D::SanitizePoints()
{
    for (Polygon2DPath& path : m_Paths)
        for (Vector2f& p : path)
            if (!IsFinitePoint(p))
                p = Vector2f(0.0f, 0.0f);
}

bool Polygon2D::FindNearestPoint(const Vector2f& position, int32_t& outPathIndex, int32_t& outPointIndex, float& outDistance) const
{
    float best = kLargestFloat;
    bool found = false;
    for (size_t i = 0; i < m_Paths.size(); ++i)
        for (size_t j = 0; j < m_Paths[i].size(); ++j)
        {
            const Vector2f d = m_Paths[i][j] - position;
            const float squared = d.x * d.x + d.y * d.y;
            // Comparing squares means a root is taken only on an improvement. From (0, 0), the
            // points (3, 4) and (0, 2) give 25 and then 4, so the second wins with distance 2.
            if (best > squared)
            {
                outPathIndex = int32_t(i);
                outPointIndex = int32_t(j);
                outDistance = std::sqrt(squared);
                best = squared;
                found = true;
            }
        }
    return found;
}

bool Polygon2D::FindNearestEdgePoint(const Vector2f& position, int32_t& outPathIndex, int32_t& outEdgeStart, int32_t& outEdgeEnd,
    float& outDistance, bool closed) const
{
    float best = kLargestFloat;
    bool found = false;
    for (size_t i = 0; i < m_Paths.size(); ++i)
    {
        const Polygon2DPath& path = m_Paths[i];
        // Signed on purpose of the subtraction below: an empty open path gets -1 edges and is
        // skipped, where an unsigned size would wrap to a huge count. The modulo by n is never
        // reached with n = 0.
        const int64_t n = int64_t(path.size());
        const int64_t edges = closed ? n : n - 1;
        for (int64_t j = 0; j < edges; ++j)
        {
            // Wraps the closing edge: with 4 points, edge 3 runs from point 3 to point 0. A closed
            // path of one point has an edge from 0 to itself, which measures the distance to that
            // point.
            const int64_t k = (j + 1) % n;
            const float distance = Distance(ClosestPointOnSegment2D(position, path[size_t(j)], path[size_t(k)]), position);
            if (best > distance)
            {
                outPathIndex = int32_t(i);
                outEdgeStart = int32_t(j);
                outEdgeEnd = int32_t(k);
                outDistance = distance;
                best = distance;
                found = true;
            }
        }
    }
    return found;
}

Vector2f ClosestPointOnSegment2D(const Vector2f& p, const Vector2f& a, const Vector2f& b)
{
    Vector2f d = b - a;
    const float length = std::sqrt(Dot(d, d));
    // A shorter segment keeps its raw direction, which avoids dividing by a length near zero. The
    // clamp to [0, length] then holds the result close to a.
    if (length > kSegmentEpsilon)
        d = Vector2f(d.x / length, d.y / length);
    float t = Dot(p - a, d);
    // For a = (0, 0), b = (4, 0) and p = (6, 3), t is 6, gets cut to the length 4, and the result
    // is b.
    t = t < 0.0f ? 0.0f : (length < t ? length : t);
    return a + d * t;
}
