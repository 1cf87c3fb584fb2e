// A corridor of polygons into the corners an agent walks: a string pulled through the portals
// in x-z (the funnel), with a point wherever the corridor enters or leaves a connection.
#include "Modules/AI/NavMesh/NavMeshQuery.h"
#include "Modules/AI/NavMesh/Internal/NavMeshGeometry.h"

namespace Tovan
{
namespace
{
// Appends to three parallel arrays that the caller owns; flags and refs may be null. Last,
// DropLast and MarkLastEnd need at least one point already written.
class StraightPathWriter
{
public:
    StraightPathWriter(Vector3f* points, uint8_t* flags, NavMeshPolyRef* refs, int capacity)
        : m_Points(points), m_Flags(flags), m_Refs(refs), m_Capacity(capacity)
    {
    }
    // False once the arrays are full.
    bool Append(const Vector3f& p, uint8_t flag, NavMeshPolyRef ref)
    {
        // The write comes before the capacity test, so no call may follow one that returned false.
        // With capacity 3, the third point is stored and the answer is already false.
        m_Points[m_Count] = p;
        if (m_Flags)
            m_Flags[m_Count] = flag;
        if (m_Refs)
            m_Refs[m_Count] = ref;
        ++m_Count;
        return m_Count < m_Capacity;
    }
    void DropLast() { --m_Count; }
    const Vector3f& Last() const { return m_Points[m_Count - 1]; }
    void MarkLastEnd()
    {
        if (m_Flags)
            m_Flags[m_Count - 1] = kStraightPathEnd;
    }
    int Count() const { return m_Count; }

private:
    Vector3f* m_Points;
    uint8_t* m_Flags;
    NavMeshPolyRef* m_Refs;
    int m_Capacity;
    int m_Count = 0;
};

// The point of portal left-right nearest to the segment from q to target.
Vector3f PortalCrossing(const Vector3f& q, const Vector3f& target, const Vector3f& left, const Vector3f& right)
{
    const Vector3f u = target - q, w = right - left, s = left - q;
    const float wu = Dot(w, u);
    // Zero when the two directions are parallel or one has no length; t then stays at the portal's
    // middle. For q (0,0,0), target (0,0,4), left (-1,0,2) and right (3,0,2), e is 256 and t is
    // 64/256 = 0.25, giving (0,0,2).
    const float e = Dot(w, w) * Dot(u, u) - wu * wu;
    float t = 0.5f;
    if (e != 0.0f)
    {
        t = (Dot(u, s) * wu - Dot(w, s) * Dot(u, u)) / e;
        t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
    }
    return LerpVector(left, right, t);
}

uint8_t PointFlag(NavMeshPolyRef ref) { return IsOffMeshConnectionRef(ref) ? kStraightPathOffMeshConnection : 0; }

float PerpXZ(const Vector3f& a, const Vector3f& b) { return a.z * b.x - a.x * b.z; }
}

// When the arrays fill up, the points so far are returned as a success with
// kNavMeshBufferTooSmall; count is then maxStraightPath and no point carries the end flag.
NavMeshStatus NavMeshQuery::FindStraightPath(const Vector3f& startPos, const Vector3f& endPos, const NavMeshPolyRef* path, int pathSize,
    Vector3f* points, uint8_t* flags, NavMeshPolyRef* refs, int* count, int maxStraightPath) const
{
    *count = 0;
    // The start point and the next one are written before any capacity test.
    if (maxStraightPath < 2 || points == nullptr || path == nullptr || pathSize <= 0)
        return kNavMeshFailure | kNavMeshInvalidParam;
    if (!m_NavMesh->IsValidPolyRef(path[0]))
        return kNavMeshFailure | kNavMeshInvalidParam;

    StraightPathWriter out(points, flags, refs, maxStraightPath);
    out.Append(startPos, kStraightPathStart, path[0]);

    // Appends the crossing points of the kind changes after the apex up to k - 1, then target.
    // False when the arrays filled up.
    auto emit = [&](int apexIndex, int k, const Vector3f& target, NavMeshPolyRef targetRef) -> bool
    {
        // Each crossing is measured from the point appended just before it. The portal into
        // path[k] is left out, as a funnel corner with index k already lies on it.
        for (int j = apexIndex + 1; j <= k - 1; ++j)
        {
            if (IsOffMeshConnectionRef(path[j - 1]) == IsOffMeshConnectionRef(path[j]))
                continue;
            Vector3f left, right;
            if (NavMeshStatusFailed(GetPortalPoints(path[j - 1], path[j], &left, &right)))
                continue;
            if (!out.Append(PortalCrossing(out.Last(), target, left, right), PointFlag(path[j]), path[j]))
                return false;
        }
        return out.Append(target, PointFlag(targetRef), targetRef);
    };

    int apexIndex = 0;
    if (pathSize > 1)
    {
        // Funnel geometry lives in the frame of the apex polygon's tile.
        const NavMeshTile* frame = nullptr;
        auto frameOf = [&](int index) -> const NavMeshTile*
        {
            const NavMeshTile* tile = nullptr;
            const NavMeshPoly* poly = nullptr;
            if (IsOffMeshConnectionRef(path[index]) || NavMeshStatusFailed(m_NavMesh->GetTileAndPolyByRef(path[index], &tile, &poly)))
                return nullptr;
            return tile;
        };
        auto toFrame = [&](const Vector3f& p) { return frame ? NavMesh::WorldToTile(frame, p) : p; };
        auto toWorld = [&](const Vector3f& p) { return frame ? NavMesh::TileToWorld(frame, p) : p; };

        frame = frameOf(0);
        Vector3f apex = toFrame(startPos);
        Vector3f funnelLeft(0, 0, 0), funnelRight(0, 0, 0);
        int leftIndex = -1, rightIndex = -1;
        // Step i tests the portal between path[i - 1] and path[i]. The extra step i == pathSize
        // treats the end point as a portal of no width, so a corner that still hides it is found.
        for (int i = 1; i <= pathSize; ++i)
        {
            Vector3f l, r;
            if (i < pathSize)
            {
                if (NavMeshStatusFailed(GetPortalPoints(path[i - 1], path[i], &l, &r)))
                {
                    *count = 0;
                    return kNavMeshFailure | kNavMeshInvalidParam;
                }
            }
            else
                l = r = endPos;
            l = toFrame(l) - apex;
            r = toFrame(r) - apex;
            // Orders the pair so that PerpXZ(l, r) is not negative, whichever way round the portal
            // came; the side tests below depend on that sign.
            if (r.x * l.z - r.z * l.x < 0.0f)
                std::swap(l, r);

            int cornerIndex = -1;
            Vector3f corner;
            // The right side has swung past the funnel's left side, so the path turns at the left
            // corner: funnelLeft (-1,0,2) and r (-3,0,4) give -6 + 4 = -2. A side still at zero
            // gives 0 and yields no corner.
            if (PerpXZ(funnelLeft, r) < 0.0f)
            {
                corner = apex + funnelLeft;
                cornerIndex = leftIndex;
            }
            else if (funnelRight.z * l.x - funnelRight.x * l.z > 0.0f)
            {
                corner = apex + funnelRight;
                cornerIndex = rightIndex;
            }
            if (cornerIndex >= 0)
            {
                if (!emit(apexIndex, cornerIndex, toWorld(corner), path[cornerIndex]))
                {
                    *count = maxStraightPath;
                    return kNavMeshSuccess | kNavMeshBufferTooSmall;
                }
                // The corner's local coordinates carry over into the new apex's frame unchanged.
                apex = corner;
                apexIndex = cornerIndex;
                frame = frameOf(apexIndex);
                funnelLeft = funnelRight = Vector3f(0, 0, 0);
                // Later portals were narrowed against the old apex, so they are scanned again; the
                // loop's increment makes the next step apexIndex + 1. A corner's index is above
                // that of the apex it was seen from, so the scan ends.
                i = apexIndex;
                continue;
            }
            // A side only moves inwards. Accepting 0 lets a side that was just reset take the next
            // portal's point, whatever its direction.
            if (PerpXZ(funnelLeft, l) >= 0.0f)
            {
                funnelLeft = l;
                leftIndex = i;
            }
            if (PerpXZ(funnelRight, r) <= 0.0f)
            {
                funnelRight = r;
                rightIndex = i;
            }
        }
    }

    // A corner that coincides with the end point would otherwise appear twice, since emit appends
    // endPos itself.
    if (out.Last() == endPos)
        out.DropLast();
    if (!emit(apexIndex, pathSize - 1, endPos, path[pathSize - 1]))
    {
        *count = maxStraightPath;
        return kNavMeshSuccess | kNavMeshBufferTooSmall;
    }
    // Replaces the flag that emit gave the point, a connection flag included.
    out.MarkLastEnd();
    *count = out.Count();
    return kNavMeshSuccess;
}
} // namespace Tovan
