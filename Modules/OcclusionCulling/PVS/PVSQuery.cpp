/*
 * Answers what a camera can see by walking from its cell through open portals and keeping one
 * frustum per path. RunQuery resets its outputs, finds the start cell, lets Walk fill the
 * occlusion buffer, and then tests this job's share of the static objects against the recorded
 * frusta. Later box tests use IsBoxVisible on the same buffer, and MergeOcclusionBuffers joins the
 * buffers of several jobs. Whenever the walk runs out of room, hidesNothing is set and each box
 * test answers visible.
 */
#include "Modules/OcclusionCulling/PVS/PVSQuery.h"
#include <cmath>
#include <cstring>
#include "Runtime/Geometry/PlaneCulling.h"

namespace pvs
{
namespace
{
Vector3f ToVector(const float v[3]) { return Vector3f(v[0], v[1], v[2]); }

AABB ToAABB(const float lo[3], const float hi[3])
{
    return AABB(Vector3f((lo[0] + hi[0]) * 0.5f, (lo[1] + hi[1]) * 0.5f, (lo[2] + hi[2]) * 0.5f),
                Vector3f((hi[0] - lo[0]) * 0.5f, (hi[1] - lo[1]) * 0.5f, (hi[2] - lo[2]) * 0.5f));
}

bool BoxesTouch(const float aMin[3], const float aMax[3], const float bMin[3], const float bMax[3])
{
    // Faces that only meet count as touching, so a box lying flat against a cell wall is tested
    // with the cells on both sides.
    return aMin[0] <= bMax[0] && aMax[0] >= bMin[0] && aMin[1] <= bMax[1] && aMax[1] >= bMin[1] && aMin[2] <= bMax[2] && aMax[2] >= bMin[2];
}

bool BoxInside(const float lo[3], const float hi[3], const float outerMin[3], const float outerMax[3])
{
    return lo[0] >= outerMin[0] && hi[0] <= outerMax[0] && lo[1] >= outerMin[1] && hi[1] <= outerMax[1] && lo[2] >= outerMin[2] && hi[2] <= outerMax[2];
}

bool CellHolds(const Cell& cell, const float p[3])
{
    return p[0] >= cell.min[0] && p[0] <= cell.max[0] && p[1] >= cell.min[1] && p[1] <= cell.max[1] && p[2] >= cell.min[2] && p[2] <= cell.max[2];
}

// A portal is seen unless all its corners lie behind one plane.
bool PortalMeetsPlanes(const Portal& portal, const Plane* planes, uint32_t count)
{
    // Corners behind different planes do not reject the portal, so one that just misses a corner
    // of the frustum may still pass. That costs an extra cell and never hides one.
    for (uint32_t p = 0; p < count; ++p)
    {
        int behind = 0;
        for (int c = 0; c < 4; ++c)
            behind += planes[p].GetDistanceToPoint(ToVector(portal.corners[c])) < 0.0f;
        if (behind == 4)
            return false;
    }
    return true;
}

// The planes through the eye and each edge of the portal, facing the portal's centre. An edge
// seen end-on adds no plane, which only widens what is kept.
uint32_t PortalEdgePlanes(const Portal& portal, const Vector3f& eye, Plane* out)
{
    Vector3f centre(0, 0, 0);
    for (int c = 0; c < 4; ++c)
        centre = centre + ToVector(portal.corners[c]) * 0.25f;
    uint32_t count = 0;
    for (int c = 0; c < 4; ++c)
    {
        const Vector3f a = ToVector(portal.corners[c]) - eye;
        const Vector3f b = ToVector(portal.corners[(c + 1) & 3]) - eye;
        Vector3f n = Cross(a, b);
        const float length = Magnitude(n);
        // The length is |a| |b| times the sine of the angle between them, so the limit scales with
        // distance. Written as a negated comparison, it also skips an edge whose length is not a
        // number.
        if (!(length > 1e-6f * (SqrMagnitude(a) + SqrMagnitude(b))))
            continue;
        n = n / length;
        // The sign of the cross product depends on the corner order and on the side the eye is on.
        // Turning the normal towards the centre makes both irrelevant.
        if (Dot(n, centre - eye) < 0.0f)
            n = n * -1.0f;
        out[count++] = Plane(n, -Dot(n, eye));
    }
    return count;
}

// One step of the current path: the cell, the next of its portal references to try, and the
// frustum it is seen through. Walk keeps these in caller memory instead of recursing.
struct WalkFrame
{
    uint32_t cell;
    uint32_t nextRef;
    uint32_t planeCount;
    Plane planes[kMaxEntryPlanes];
};

struct WalkArea
{
    WalkFrame frames[kMaxWalkDepth];
};
static_assert(sizeof(WalkArea) % 16 == 0 && sizeof(WalkArea) <= kQueryWorkAreaBytes, "the walk fits the query work area");

// Looks at the current path only. A cell reached again by another path is walked and recorded
// again, because it may be seen through a different opening.
bool OnPath(const WalkArea& area, int depth, uint32_t cell)
{
    for (int i = 0; i <= depth; ++i)
    {
        if (area.frames[i].cell == cell)
            return true;
    }
    return false;
}

void GrowReached(OcclusionBuffer& buffer, const float lo[3], const float hi[3])
{
    for (int axis = 0; axis < 3; ++axis)
    {
        // The box starts at +infinity and -infinity, so the first cell recorded sets both ends.
        buffer.reachedMin[axis] = lo[axis] < buffer.reachedMin[axis] ? lo[axis] : buffer.reachedMin[axis];
        buffer.reachedMax[axis] = hi[axis] > buffer.reachedMax[axis] ? hi[axis] : buffer.reachedMax[axis];
    }
}

bool RecordEntry(OcclusionBuffer& buffer, const Database& db, const WalkFrame& frame)
{
    // With 256-byte entries the capacity is 263. The 264th marks the buffer and returns false,
    // which ends the walk; the entries already stored stay.
    if (buffer.entryCount >= uint32_t(OcclusionBuffer::kCapacity))
    {
        buffer.hidesNothing = 1;
        return false;
    }
    FrustumEntry& entry = buffer.entries[buffer.entryCount++];
    const Cell& cell = db.GetCell(frame.cell);
    GrowReached(buffer, cell.min, cell.max);
    std::memcpy(entry.cellMin, cell.min, sizeof(entry.cellMin));
    std::memcpy(entry.cellMax, cell.max, sizeof(entry.cellMax));
    entry.cell = frame.cell;
    entry.planeCount = frame.planeCount;
    // The planes past planeCount are zeroed so that equal frusta are equal byte for byte, which
    // the memcmp in MergeOcclusionBuffers depends on.
    std::memset(static_cast<void*>(entry.planes), 0, sizeof(entry.planes));
    std::memcpy(entry.planes, frame.planes, sizeof(Plane) * frame.planeCount);
    return true;
}

// Depth-first over simple paths of open portals; every cell reached is recorded with the
// frustum of the path that reached it.
void Walk(const QueryInput& input, uint32_t startCell, OcclusionBuffer& buffer, WalkArea& area)
{
    const Database& db = *input.database;
    const Vector3f eye = ToVector(input.cameraPosition);
    const uint32_t basePlanes = uint32_t(input.planeCount);
    WalkFrame& root = area.frames[0];
    root.cell = startCell;
    root.nextRef = 0;
    root.planeCount = basePlanes;
    std::memcpy(root.planes, input.planes, sizeof(Plane) * basePlanes);
    if (!RecordEntry(buffer, db, root))
        return;
    int depth = 0;
    while (depth >= 0)
    {
        WalkFrame& frame = area.frames[depth];
        const Cell& cell = db.GetCell(frame.cell);
        if (frame.nextRef >= cell.portalRefCount)
        {
            --depth;
            continue;
        }
        // The reference advances before the portal is tested, so each continue below moves on to
        // the next portal, and coming back to this frame resumes after the one taken.
        const uint32_t portalIndex = db.GetCellPortal(cell.firstPortalRef + frame.nextRef++);
        const Portal& portal = db.GetPortal(portalIndex);
        if (input.portalBits != nullptr && ((input.portalBits[portalIndex >> 5] >> (portalIndex & 31)) & 1u) == 0)
            continue;
        const uint32_t next = portal.cells[0] == frame.cell ? portal.cells[1] : portal.cells[0];
        // The baked visibility is asked from the start cell, where the eye is, and not from the
        // current cell. The path test keeps loops of portals from being walked forever.
        if (next == frame.cell || OnPath(area, depth, next) || !db.PotentiallyVisible(startCell, next))
            continue;
        if (!PortalMeetsPlanes(portal, frame.planes, frame.planeCount))
            continue;
        // frames holds indices 0 to 31, so a path crosses at most 31 portals. The check comes
        // after the other tests, so only a portal that would really be taken gives up the walk.
        if (depth + 1 >= kMaxWalkDepth)
        {
            buffer.hidesNothing = 1;
            return;
        }
        WalkFrame& child = area.frames[depth + 1];
        child.cell = next;
        child.nextRef = 0;
        // A child starts again from the camera planes and adds only the edges of the portal just
        // crossed. Planes of earlier portals are dropped, which bounds a frame at 10 + 4 planes
        // and can only make the frustum wider.
        std::memcpy(child.planes, input.planes, sizeof(Plane) * basePlanes);
        child.planeCount = basePlanes + PortalEdgePlanes(portal, eye, child.planes + basePlanes);
        if (!RecordEntry(buffer, db, child))
            return;
        ++depth;
    }
}

bool BoxMeetsEntry(const FrustumEntry& entry, const float lo[3], const float hi[3], const AABB& box)
{
    // The planes run on past the cell's far walls, so a box must also touch the cell itself to be
    // seen in it.
    return BoxesTouch(lo, hi, entry.cellMin, entry.cellMax) && IntersectAABBPlaneList(box, entry.planes, int32_t(entry.planeCount));
}

void AppendUnique(IndexOutput& list, uint32_t value)
{
    for (uint32_t i = 0; i < list.size; ++i)
    {
        if (list.indices[i] == value)
            return;
    }
    // Values beyond the capacity are dropped without a sign to the caller.
    if (list.size < list.capacity)
        list.indices[list.size++] = value;
}
} // namespace

void InitOcclusionBuffer(OcclusionBuffer& buffer)
{
    buffer.database = nullptr;
    buffer.entryCount = 0;
    buffer.hidesNothing = 0;
    buffer.basePlaneCount = 0;
    for (int axis = 0; axis < 3; ++axis)
    {
        buffer.reachedMin[axis] = INFINITY;
        buffer.reachedMax[axis] = -INFINITY;
    }
}

QueryStatus RunQuery(const QueryInput& input, IndexOutput& objects, IndexOutput& cells, OcclusionBuffer& buffer, void* workArea)
{
    // Cleared before the first return, so a refused call leaves empty lists. On the two returns
    // before a database is stored, the buffer also answers visible for each box.
    objects.size = 0;
    cells.size = 0;
    InitOcclusionBuffer(buffer);
    if (input.database == nullptr || workArea == nullptr)
        return kQueryCannotServe;
    if (input.planeCount < 0 || input.planeCount > kMaxBasePlanes || input.jobCount < 1 || input.jobIndex < 0 || input.jobIndex >= input.jobCount)
        return kQueryBadArguments;
    const Database& db = *input.database;
    buffer.database = &db;
    buffer.basePlaneCount = uint32_t(input.planeCount);
    std::memcpy(buffer.basePlanes, input.planes, sizeof(Plane) * size_t(input.planeCount));

    uint32_t startCell = db.GetCellCount();
    for (uint32_t i = 0; i < db.GetCellCount(); ++i)
    {
        // Cell faces count as inside, so a camera on a shared face lies in two cells and the first
        // in table order wins.
        if (CellHolds(db.GetCell(i), input.cameraPosition))
        {
            startCell = i;
            break;
        }
    }
    if (startCell == db.GetCellCount())
        return kQueryCannotServe;

    Walk(input, startCell, buffer, *static_cast<WalkArea*>(workArea));

    // The reached cells, each once, in the order first reached.
    for (uint32_t e = 0; e < buffer.entryCount; ++e)
        AppendUnique(cells, buffer.entries[e].cell);

    const uint64_t n = db.GetStaticObjectCount();
    // Neighbouring jobs compute the same boundary, so the shares leave no gap and no overlap: 10
    // objects over 3 jobs give 0..2, 3..5 and 6..9. The product is 64 bits wide so that it cannot
    // overflow.
    const uint32_t first = uint32_t(n * uint64_t(input.jobIndex) / uint64_t(input.jobCount));
    const uint32_t end = uint32_t(n * uint64_t(input.jobIndex + 1) / uint64_t(input.jobCount));
    // A static object lies in the cells listed with it, so only their frusta can show it: the
    // frusta are chained per cell in the rest of the work area when they fit there.
    const size_t chainBytes = (size_t(db.GetCellCount()) + OcclusionBuffer::kCapacity) * sizeof(int32_t);
    // Without chains each object is tested against the whole buffer. When hidesNothing is set this
    // lists the entire share, as far as the capacity goes.
    if (buffer.hidesNothing != 0 || chainBytes > kQueryWorkAreaBytes - sizeof(WalkArea))
    {
        for (uint32_t i = first; i < end && objects.size < objects.capacity; ++i)
        {
            const StaticObject& object = db.GetStaticObject(i);
            if (IsBoxVisible(buffer, object.min, object.max))
                objects.indices[objects.size++] = i;
        }
        return kQueryOK;
    }
    int32_t* cellHead = reinterpret_cast<int32_t*>(static_cast<uint8_t*>(workArea) + sizeof(WalkArea));
    int32_t* nextEntry = cellHead + db.GetCellCount();
    for (uint32_t c = 0; c < db.GetCellCount(); ++c)
        cellHead[c] = -1;
    // Filled from the back so that each chain runs in walk order. Entries for cells 5, 7, 5 give
    // cell 5 the chain 0, 2 and cell 7 the chain 1; -1 ends a chain.
    for (uint32_t e = buffer.entryCount; e-- > 0;)
    {
        nextEntry[e] = cellHead[buffer.entries[e].cell];
        cellHead[buffer.entries[e].cell] = int32_t(e);
    }
    for (uint32_t i = first; i < end && objects.size < objects.capacity; ++i)
    {
        const StaticObject& object = db.GetStaticObject(i);
        // The part outside the world box lies in no cell, so the object's cell list cannot decide.
        // IsBoxVisible tests such a box with the camera planes alone.
        if (!BoxInside(object.min, object.max, db.GetWorldMin(), db.GetWorldMax()))
        {
            if (IsBoxVisible(buffer, object.min, object.max))
                objects.indices[objects.size++] = i;
            continue;
        }
        const AABB box = ToAABB(object.min, object.max);
        bool seen = false;
        // Both loops stop at the first frustum that meets the object, so an object in several
        // cells is listed once.
        for (uint32_t k = 0; k < object.cellCount && !seen; ++k)
        {
            for (int32_t e = cellHead[db.GetObjectCell(object.firstCell + k)]; e >= 0 && !seen; e = nextEntry[e])
                seen = BoxMeetsEntry(buffer.entries[e], object.min, object.max, box);
        }
        if (seen)
            objects.indices[objects.size++] = i;
    }
    return kQueryOK;
}

bool IsBoxVisible(const OcclusionBuffer& buffer, const float lo[3], const float hi[3])
{
    if (buffer.hidesNothing != 0 || buffer.database == nullptr)
        return true;
    const AABB box = ToAABB(lo, hi);
    // Cells tile the box around them; what reaches outside it is seen through the camera frustum.
    if (!BoxInside(lo, hi, buffer.database->GetWorldMin(), buffer.database->GetWorldMax()))
        return IntersectAABBPlaneList(box, buffer.basePlanes, int32_t(buffer.basePlaneCount));
    if (!BoxesTouch(lo, hi, buffer.reachedMin, buffer.reachedMax))
        return false;
    for (uint32_t e = 0; e < buffer.entryCount; ++e)
    {
        if (BoxMeetsEntry(buffer.entries[e], lo, hi, box))
            return true;
    }
    return false;
}

void MergeOcclusionBuffers(OcclusionBuffer& into, const OcclusionBuffer& other)
{
    if (other.hidesNothing != 0)
        into.hidesNothing = 1;
    if (into.database == nullptr)
    {
        // Copies the fixed 256-byte head and only the entries in use: with 3 entries that is 1024
        // bytes instead of 67584. This needs entries to stay the last member.
        std::memcpy(&into, &other, sizeof(OcclusionBuffer) - sizeof(into.entries) + sizeof(FrustumEntry) * other.entryCount);
        return;
    }
    // Jobs walk the same portals, so their frusta are usually the same list.
    if (other.entryCount == into.entryCount && std::memcmp(other.entries, into.entries, sizeof(FrustumEntry) * other.entryCount) == 0)
        return;
    // Lists that differ are appended whole. A frustum present twice costs time but changes no
    // answer, since one match is enough. The reached box must grow along, or IsBoxVisible would
    // reject boxes in the added cells early.
    for (uint32_t e = 0; e < other.entryCount; ++e)
    {
        if (into.entryCount >= uint32_t(OcclusionBuffer::kCapacity))
        {
            into.hidesNothing = 1;
            return;
        }
        into.entries[into.entryCount++] = other.entries[e];
        GrowReached(into, other.entries[e].cellMin, other.entries[e].cellMax);
    }
}
} // namespace pvs
