// The fabric cooker: the mesh's unique edges split by their slope against gravity into a vertical
// and a horizontal stretch phase, a bending constraint across every edge two triangles share, and
// a tether from each free particle to its nearest pinned one.
#include <algorithm>
#include <cstring>
#include <functional>
#include <limits>
#include <queue>
#include "External/ClothKit/ClothKit.h"
#include "External/ClothKit/Internal/ClothMath.h"

namespace ck
{
using namespace math;

namespace
{
// An edge (low, high) and the triangle corner facing it.
struct EdgeRecord
{
    // Smaller particle index of the side, so triangles that walk a shared side in opposite
    // directions store the same pair.
    uint32_t low;
    uint32_t high;
    // Two records with the same low and high give the two ends of a bending constraint through
    // this field.
    uint32_t opposite;
};

// A pair of particles waiting for a phase, held with a below b. It carries no rest length, because
// AppendPhase measures that from the points when it writes the pair out.
struct Constraint
{
    uint32_t a;
    uint32_t b;
    float height;  // how far up the constraint sits, for the top-down order
};

// An edge leaning more than 60 degrees from the horizontal is vertical.
const float kVerticalCosine = 0.5f;

Vec3 PointAt(const ClothMeshDesc& desc, uint32_t index)
{
    // Copied byte by byte because the caller's stride may leave the floats unaligned. The index is
    // widened before the multiplication so that large meshes do not overflow 32 bits.
    float xyz[3];
    std::memcpy(xyz, static_cast<const uint8_t*>(desc.points.data) + size_t(index) * desc.points.stride, sizeof(xyz));
    return Vec3(xyz[0], xyz[1], xyz[2]);
}

float InvMassAt(const ClothMeshDesc& desc, uint32_t index)
{
    // Without inverse masses each particle weighs the same and none is pinned, so the fabric ends
    // up with no tethers.
    if (desc.invMasses.data == nullptr)
        return 1.0f;
    float value;
    std::memcpy(&value, static_cast<const uint8_t*>(desc.invMasses.data) + size_t(index) * desc.invMasses.stride, sizeof(value));
    return value;
}

uint32_t CornerAt(const ClothMeshDesc& desc, uint32_t triangle, uint32_t corner)
{
    const uint8_t* base = static_cast<const uint8_t*>(desc.triangles.data) + size_t(triangle) * desc.triangles.stride;
    // The flag decides how wide the three indices in a triangle record are. The stride only
    // separates one record from the next, so padding after the corners is allowed.
    if ((desc.flags & kClothMesh16BitIndices) != 0)
    {
        uint16_t index;
        std::memcpy(&index, base + corner * sizeof(uint16_t), sizeof(index));
        return index;
    }
    uint32_t index;
    std::memcpy(&index, base + corner * sizeof(uint32_t), sizeof(index));
    return index;
}

// Must pass before the mesh is read anywhere else, since the other helpers index without checks. A
// mesh with points but no triangles is accepted and cooks to a fabric without phases.
bool Readable(const ClothMeshDesc& desc)
{
    // A triangle record needs at least 6 bytes with 16-bit indices and 12 with 32-bit ones.
    const uint32_t indexBytes = (desc.flags & kClothMesh16BitIndices) != 0 ? 2 : 4;
    if (desc.points.data == nullptr || desc.points.count == 0 || desc.points.stride < 12)
        return false;
    if (desc.invMasses.data != nullptr && desc.invMasses.stride < 4)
        return false;
    if (desc.triangles.count != 0 && (desc.triangles.data == nullptr || desc.triangles.stride < 3 * indexBytes))
        return false;
    // Comes last because CornerAt reads through the triangle pointer and stride checked just
    // above.
    for (uint32_t t = 0; t < desc.triangles.count; ++t)
        for (uint32_t c = 0; c < 3; ++c)
            if (CornerAt(desc, t, c) >= desc.points.count)
                return false;
    return true;
}

// Every triangle side once per triangle, sorted so that shared sides sit together.
std::vector<EdgeRecord> CollectEdges(const ClothMeshDesc& desc)
{
    std::vector<EdgeRecord> edges;
    edges.reserve(size_t(desc.triangles.count) * 3);
    for (uint32_t t = 0; t < desc.triangles.count; ++t)
    {
        const uint32_t v[3] = {CornerAt(desc, t, 0), CornerAt(desc, t, 1), CornerAt(desc, t, 2)};
        for (uint32_t c = 0; c < 3; ++c)
        {
            // Side c runs from corner c to the next one, and the remaining corner faces it: for c
            // = 2 the side is v[2]-v[0] and the opposite corner v[1]. A side whose two ends are
            // the same particle is dropped.
            const uint32_t a = v[c], b = v[(c + 1) % 3];
            if (a != b)
                edges.push_back(EdgeRecord{std::min(a, b), std::max(a, b), v[(c + 2) % 3]});
        }
    }
    // The opposite corner is not part of the key, so the order inside a run of equal sides is
    // unspecified. Later code only relies on equal sides being adjacent.
    std::sort(edges.begin(), edges.end(), [](const EdgeRecord& x, const EdgeRecord& y) {
        return x.low != y.low ? x.low < y.low : x.high < y.high;
    });
    return edges;
}

void AppendPhase(std::vector<ClothFabricPhase>& phases, std::vector<uint32_t>& indices, std::vector<float>& rest,
                 ClothPhaseType type, std::vector<Constraint>& constraints, const std::vector<Vec3>& points)
{
    // An empty set leaves no phase behind, so a reader has to look phases up by type and not by
    // position.
    if (constraints.empty())
        return;
    // Top first: each pass then carries the pinned rows' corrections down the cloth.
    std::stable_sort(constraints.begin(), constraints.end(), [](const Constraint& x, const Constraint& y) { return x.height > y.height; });
    ClothFabricPhase phase;
    phase.type = type;
    // Counts constraints, not indices: the phase's pairs begin at twice this value. With 10
    // vertical and 6 horizontal constraints ahead of it, the bending phase has first = 16 and its
    // indices start at 32.
    phase.first = uint32_t(rest.size());
    phase.count = uint32_t(constraints.size());
    for (const Constraint& c : constraints)
    {
        indices.push_back(c.a);
        indices.push_back(c.b);
        // Rest length is the straight distance in the cooked pose, for bending pairs as well as
        // for edges.
        rest.push_back(Length(points[c.b] - points[c.a]));
    }
    phases.push_back(phase);
}

// Distances to the nearest pinned particle and which one it is, along the edges (geodesic) or
// straight. Unreached particles keep an anchor of UINT32_MAX.
void NearestPinned(const std::vector<Vec3>& points, const std::vector<float>& invMass, const std::vector<EdgeRecord>& edges, bool geodesic,
                   std::vector<float>& distance, std::vector<uint32_t>& anchor)
{
    const size_t n = points.size();
    distance.assign(n, std::numeric_limits<float>::infinity());
    anchor.assign(n, UINT32_MAX);
    if (!geodesic)
    {
        // Compares each particle with each pinned one, so the cost grows with the square of the
        // particle count. A pinned particle finds itself at distance 0, and on a tie the lower
        // index wins because the comparison is strict.
        for (size_t p = 0; p < n; ++p)
            for (size_t q = 0; q < n; ++q)
                if (invMass[q] == 0.0f)
                {
                    const float d = Length(points[p] - points[q]);
                    if (d < distance[p])
                    {
                        distance[p] = d;
                        anchor[p] = uint32_t(q);
                    }
                }
        return;
    }
    // Adjacency from the unique edges.
    std::vector<uint32_t> start(n + 1, 0);
    // Equal sides are adjacent after the sort, so comparing with the previous record counts each
    // side once however many triangles share it.
    for (size_t e = 0; e < edges.size(); ++e)
        if (e == 0 || edges[e].low != edges[e - 1].low || edges[e].high != edges[e - 1].high)
        {
            ++start[edges[e].low + 1];
            ++start[edges[e].high + 1];
        }
    // Running sum over counts stored one slot ahead, after which the neighbours of p lie from
    // start[p] up to start[p + 1]. Degrees 2, 1, 1 are held as 0, 2, 1, 1 and become 0, 2, 3, 4.
    for (size_t p = 0; p < n; ++p)
        start[p + 1] += start[p];
    // A write cursor per particle, kept apart from start because the search below still needs the
    // unmoved offsets.
    std::vector<uint32_t> next(start.begin(), start.end() - 1);
    std::vector<uint32_t> neighbours(start[n]);
    for (size_t e = 0; e < edges.size(); ++e)
        if (e == 0 || edges[e].low != edges[e - 1].low || edges[e].high != edges[e - 1].high)
        {
            neighbours[next[edges[e].low]++] = edges[e].high;
            neighbours[next[edges[e].high]++] = edges[e].low;
        }
    typedef std::pair<float, uint32_t> Item;
    std::priority_queue<Item, std::vector<Item>, std::greater<Item>> open;
    // All pinned particles are seeded at distance 0, so a single Dijkstra search finds the nearest
    // one for the whole mesh.
    for (size_t p = 0; p < n; ++p)
        if (invMass[p] == 0.0f)
        {
            distance[p] = 0.0f;
            anchor[p] = uint32_t(p);
            open.push(Item(0.0f, uint32_t(p)));
        }
    while (!open.empty())
    {
        const Item item = open.top();
        open.pop();
        const uint32_t p = item.second;
        // A particle is queued again whenever its distance shrinks, and the older, longer entries
        // are discarded here.
        if (item.first > distance[p])
            continue;
        for (uint32_t k = start[p]; k < start[p + 1]; ++k)
        {
            const uint32_t q = neighbours[k];
            const float d = distance[p] + Length(points[q] - points[p]);
            if (d < distance[q])
            {
                distance[q] = d;
                // The anchor is handed along the path, so it names the pinned particle where that
                // path began and not the previous step.
                anchor[q] = anchor[p];
                open.push(Item(d, q));
            }
        }
    }
}
} // namespace

// The last release frees the object, so the fabric has to come from new, as in cookFabric, and the
// caller must not touch it afterwards.
void ClothFabric::release()
{
    if (--m_References == 0)
        delete this;
}

// Returns null for an unreadable description. Otherwise it copies points and masses, sorts the
// edges into constraint sets, writes those out as phases and adds the tethers last. The caller
// lets go of the result with release.
ClothFabric* cookFabric(const ClothMeshDesc& desc, const Vec3& gravity, bool useGeodesicTether)
{
    if (!Readable(desc))
        return nullptr;
    const uint32_t n = desc.points.count;
    std::vector<Vec3> points(n);
    std::vector<float> invMass(n);
    for (uint32_t p = 0; p < n; ++p)
    {
        points[p] = PointAt(desc, p);
        invMass[p] = InvMassAt(desc, p);
    }
    Vec3 down = Normalised(gravity);
    // Normalised gives a zero vector for gravity too short to have a direction, and -y then stands
    // in so that edges can still be sorted by slope.
    if (Dot(down, down) == 0.0f)
        down = Vec3(0.0f, -1.0f, 0.0f);
    const Vec3 up = down * -1.0f;

    const std::vector<EdgeRecord> edges = CollectEdges(desc);
    std::vector<Constraint> vertical, horizontal, bending;
    // Each pass handles one run of equal sides, from e up to end, so a shared side yields one
    // stretch constraint.
    for (size_t e = 0; e < edges.size();)
    {
        size_t end = e + 1;
        while (end < edges.size() && edges[end].low == edges[e].low && edges[end].high == edges[e].high)
            ++end;
        const Vec3& a = points[edges[e].low];
        const Vec3& b = points[edges[e].high];
        // Height is the edge's midpoint measured along up, which keeps the top-down order right
        // for any gravity direction.
        const Constraint stretch{edges[e].low, edges[e].high, Dot((a + b) * 0.5f, up)};
        // The absolute cosine between edge and gravity, so the direction of the edge does not
        // matter. A 45 degree diagonal gives about 0.707 and goes to vertical; a level edge gives
        // 0 and goes to horizontal, as does an edge of zero length.
        const float slope = std::fabs(Dot(Normalised(b - a), down));
        (slope > kVerticalCosine ? vertical : horizontal).push_back(stretch);
        // Two triangles on one side: bend across it between their far corners.
        if (end - e == 2 && edges[e].opposite != edges[e + 1].opposite)
        {
            // Border sides, with one triangle, and sides shared by three or more get no bending.
            // Equal far corners are excluded because they would tie a particle to itself.
            const uint32_t c = edges[e].opposite, d = edges[e + 1].opposite;
            bending.push_back(Constraint{std::min(c, d), std::max(c, d), Dot((points[c] + points[d]) * 0.5f, up)});
        }
        e = end;
    }

    ClothFabric* fabric = new ClothFabric();
    fabric->m_ParticleCount = n;
    // The three calls append to the same index and rest-length arrays, and each phase records its
    // offset as it is added.
    AppendPhase(fabric->m_Phases, fabric->m_Indices, fabric->m_RestLengths, ClothPhaseType::eVERTICAL, vertical, points);
    AppendPhase(fabric->m_Phases, fabric->m_Indices, fabric->m_RestLengths, ClothPhaseType::eHORIZONTAL, horizontal, points);
    AppendPhase(fabric->m_Phases, fabric->m_Indices, fabric->m_RestLengths, ClothPhaseType::eBENDING, bending, points);

    std::vector<float> distance;
    std::vector<uint32_t> anchor;
    NearestPinned(points, invMass, edges, useGeodesicTether, distance, anchor);
    // Pinned particles need no tether, and those on a piece of mesh with no pinned particle have
    // no anchor to use. The three tether arrays grow together, so one index reads all of them.
    for (uint32_t p = 0; p < n; ++p)
        if (invMass[p] != 0.0f && anchor[p] != UINT32_MAX)
        {
            fabric->m_TetherParticles.push_back(p);
            fabric->m_TetherAnchors.push_back(anchor[p]);
            fabric->m_TetherLengths.push_back(distance[p]);
        }
    return fabric;
}
} // namespace ck
