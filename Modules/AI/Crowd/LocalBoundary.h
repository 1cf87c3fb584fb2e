#pragma once
// The wall segments of the navmesh around one crowd agent, nearest first, kept between updates
// and refreshed only when the agent has moved far enough or changed polygon.
#include <cstdint>
#include "Modules/AI/NavMesh/NavMeshTypes.h"
#include "Runtime/Math/Vector3f.h"

namespace Tovan
{
class NavMeshQuery;
struct QueryFilter;

class LocalBoundary
{
public:
    static constexpr int kMaxSegments = 8;
    struct Segment
    {
        Vector3f p;
        Vector3f q;
        float distanceSqr;
    };

    LocalBoundary() { Reset(); }
    void Reset();
    // Collects, from the polygons within range of centre around polygon, the walls (edges without a
    // neighbour that passes the filter) whose squared x-z distance to centre is within range squared.
    // Polygon 0 resets.
    void Update(NavMeshPolyRef polygon, const Vector3f& centre, const NavMeshQuery& query, const QueryFilter& filter, float range);
    // Keeps the kMaxSegments nearest; a farther segment than all held ones is dropped when full.
    void AddSegment(const Vector3f& p, const Vector3f& q, float distanceSqr);

    const Vector3f& GetCentre() const { return m_Centre; }
    NavMeshPolyRef GetPolygon() const { return m_Polygon; }
    float GetRange() const { return m_Range; }
    int GetSegmentCount() const { return m_SegmentCount; }
    const Segment& GetSegment(int i) const { return m_Segments[i]; }

private:
    Vector3f m_Centre;
    NavMeshPolyRef m_Polygon;
    float m_Range;
    Segment m_Segments[kMaxSegments];
    int32_t m_SegmentCount;
};
} // namespace Tovan
