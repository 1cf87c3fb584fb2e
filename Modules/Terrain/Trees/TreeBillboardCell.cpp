/*
 * Partitions a terrain's mesh trees into a binary tree of cells split along x or z, and turns
 * lists of instances into meshes of one quad per tree. Build gathers the indices, Split hands them
 * down until the leaves are small enough, and Insert follows the same planes to add a later one.
 * Leaves alone hold indices into the database, so the database must outlive the cells and keep its
 * order. Quad k of a leaf's mesh belongs to entry k of its list; SortQuads relies on that to
 * change the drawing order by rewriting indices and leaving the vertices alone.
 */
#include "Modules/Terrain/Trees/TreeBillboardCell.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include "Modules/Terrain/Data/TreeDatabase.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Image/TextureDecodeValues.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/ColorRGBA32.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Shaders/GraphicsCaps.h"

namespace
{
// Compared with half extents in world units, after the terrain size has been applied.
const float kSamePointExtent = 0.000001f;
const size_t kMaxShortIndexedQuads = size_t(kMaxTreeBillboardMeshQuads);

// Both the instance index and the prototype index it holds are range-checked. Callers read null as
// a tree without size, so a stale prototype index gives an empty box or quad instead of a read
// past the array.
const TreePrototypeRecord* RecordOf(const TreeDatabase& database, int64_t index)
{
    const dynamic_array<TreeInstance>& instances = database.GetInstances();
    if (index < 0 || size_t(index) >= instances.size())
        return nullptr;
    const int32_t prototype = instances[size_t(index)].index;
    const dynamic_array<TreePrototypeRecord>& records = database.GetPrototypeRecords();
    return prototype >= 0 && size_t(prototype) < records.size() ? &records[size_t(prototype)] : nullptr;
}

// Callers start from lo = +infinity and hi = -infinity, so the first box added becomes the result
// as it is.
void Grow(Vector3f& lo, Vector3f& hi, const Vector3f& min, const Vector3f& max)
{
    lo = Vector3f(std::min(lo.x, min.x), std::min(lo.y, min.y), std::min(lo.z, min.z));
    hi = Vector3f(std::max(hi.x, max.x), std::max(hi.y, max.y), std::max(hi.z, max.z));
}

uint8_t ColorByte(float value)
{
    // Adding 0.5 makes the cast round to nearest: 0.5 gives 127.5 + 0.5 = 128. The clamp comes
    // first because converting a float outside the byte's range is undefined.
    return uint8_t(std::clamp(value, 0.0f, 1.0f) * 255.0f + 0.5f);
}

// Instance colour times lightmap colour, converted to linear (alpha kept) in a linear project.
ColorRGBA32 QuadColor(const TreeInstance& instance, bool linear, bool swapRedBlue)
{
    // Two half-bright bytes of 128 multiply to about 0.252, which is stored as 64 when no linear
    // conversion follows.
    float c[4] = {float(instance.color.r) / 255.0f * (float(instance.lightmapColor.r) / 255.0f),
                  float(instance.color.g) / 255.0f * (float(instance.lightmapColor.g) / 255.0f),
                  float(instance.color.b) / 255.0f * (float(instance.lightmapColor.b) / 255.0f),
                  float(instance.color.a) / 255.0f * (float(instance.lightmapColor.a) / 255.0f)};
    if (linear)
        for (int i = 0; i < 3; ++i)
            c[i] = GammaToLinearValue(c[i]);
    ColorRGBA32 out(ColorByte(c[0]), ColorByte(c[1]), ColorByte(c[2]), ColorByte(c[3]));
    // The swapped bytes must go together with the SetColorOrder(false) call in
    // GenerateTreeBillboardMesh, which depends on the same flag.
    if (swapRedBlue)
        std::swap(out.r, out.b);
    return out;
}

// Writes by byte offset, so the channels may be interleaved at any stride. A channel the mesh
// lacks is skipped. T must have the size of the channel's element, since sizeof(T) bytes are
// copied without a check.
template<class T>
void WriteChannel(VertexData& data, int channel, uint32_t vertex, const T& value)
{
    uint8_t* first = data.GetChannelPointer(channel);
    if (first != nullptr)
        std::memcpy(first + size_t(vertex) * data.GetChannelStride(channel), &value, sizeof(T));
}
} // namespace

// The index is not checked here; it must lie inside the database's instance list.
Vector3f TreeInstanceWorldPosition(const TreeDatabase& database, int64_t index, const TreeTerrainPlacement& placement)
{
    const Vector3f& p = database.GetInstances()[size_t(index)].position;
    return Vector3f(p.x * placement.size.x, p.y * placement.size.y, p.z * placement.size.z) + placement.position;
}

// Scales the prototype's box about the tree's base, width on x and z and height on y, without any
// rotation. With centre y 5, extent y 5 and height scale 2 the box runs from 0 to 20 above the
// base. Without a record it shrinks to the tree's position.
void TreeInstanceWorldBounds(const TreeDatabase& database, int64_t index, const TreeTerrainPlacement& placement, Vector3f& outMin, Vector3f& outMax)
{
    const Vector3f world = TreeInstanceWorldPosition(database, index, placement);
    const TreeInstance& instance = database.GetInstances()[size_t(index)];
    const TreePrototypeRecord* record = RecordOf(database, index);
    const Vector3f centre = record != nullptr ? record->boundsCenter : Vector3f(0.0f, 0.0f, 0.0f);
    const Vector3f extent = record != nullptr ? record->boundsExtent : Vector3f(0.0f, 0.0f, 0.0f);
    const Vector3f scale(instance.widthScale, instance.heightScale, instance.widthScale);
    const Vector3f lo = centre - extent, hi = centre + extent;
    outMin = world + Vector3f(lo.x * scale.x, lo.y * scale.y, lo.z * scale.z);
    outMax = world + Vector3f(hi.x * scale.x, hi.y * scale.y, hi.z * scale.z);
}

// Starts as an empty leaf with an inverted box; ComputeBounds or Grow gives the box real values.
TreeBillboardCell::TreeBillboardCell(const TreeDatabase& database)
    : m_Database(&database),
      m_Instances(kMemTerrain),
      m_Min(INFINITY, INFINITY, INFINITY),
      m_Max(-INFINITY, -INFINITY, -INFINITY),
      m_SplitNormal(0.0f, 0.0f, 0.0f),
      m_SplitDistance(0.0f),
      m_Positive(nullptr),
      m_Other(nullptr)
{
}

TreeBillboardCell::~TreeBillboardCell()
{
    DestroyMesh();
    TOVAN_DELETE(m_Positive, kMemTerrain);
    TOVAN_DELETE(m_Other, kMemTerrain);
}

void TreeBillboardCell::DestroyMesh()
{
    if (mesh != nullptr)
        DestroySingleObject(mesh);
    mesh = nullptr;
}

// Skips instances whose prototype is unknown or of another kind. Their indices appear in no cell,
// so a cell's list is not a contiguous range of the database.
TreeBillboardCell* TreeBillboardCell::Build(const TreeDatabase& database, const TreeTerrainPlacement& placement)
{
    dynamic_array<int64_t> meshTrees(kMemTerrain);
    for (size_t i = 0; i < database.GetInstances().size(); ++i)
    {
        const TreePrototypeRecord* record = RecordOf(database, int64_t(i));
        if (record != nullptr && record->kind == kTreePrototypeMesh)
            meshTrees.push_back(int64_t(i));
    }
    if (meshTrees.empty())
        return nullptr;
    TreeBillboardCell* root = TOVAN_NEW(TreeBillboardCell, kMemTerrain)(database);
    root->m_Instances = std::move(meshTrees);
    root->Split(placement);
    return root;
}

// A point exactly on the plane goes to the other child. Split and Insert share this test, so a
// tree added later lands in the leaf that Split would have picked for it.
bool TreeBillboardCell::IsOnPositiveSide(const Vector3f& point) const
{
    return Dot(m_SplitNormal, point) + m_SplitDistance > 0.0f;
}

void TreeBillboardCell::ComputeBounds(const TreeTerrainPlacement& placement)
{
    m_Min = Vector3f(INFINITY, INFINITY, INFINITY);
    m_Max = Vector3f(-INFINITY, -INFINITY, -INFINITY);
    for (int64_t index : m_Instances)
    {
        Vector3f lo, hi;
        TreeInstanceWorldBounds(*m_Database, index, placement, lo, hi);
        Grow(m_Min, m_Max, lo, hi);
    }
    // An empty list would leave infinite bounds; one point at the terrain's position keeps them
    // finite.
    if (m_Instances.empty())
        m_Min = m_Max = placement.position;
}

// Needs a leaf with its list already filled. On a cell that was split before, the list is empty
// and the bounds would collapse to the terrain's position.
void TreeBillboardCell::Split(const TreeTerrainPlacement& placement)
{
    ComputeBounds(placement);
    if (m_Instances.size() <= size_t(kTreeCellLeafSize))
        return;
    // The plane comes from the box of the positions, not from m_Min and m_Max, so one wide tree
    // crown cannot shift it away from the trunks.
    Vector3f lo(INFINITY, INFINITY, INFINITY), hi(-INFINITY, -INFINITY, -INFINITY);
    for (int64_t index : m_Instances)
    {
        const Vector3f p = TreeInstanceWorldPosition(*m_Database, index, placement);
        Grow(lo, hi, p, p);
    }
    const float hx = (hi.x - lo.x) * 0.5f, hz = (hi.z - lo.z) * 0.5f;
    dynamic_array<int64_t> positive(kMemTerrain), other(kMemTerrain);
    // Instances at one point cannot be told apart by any plane; they stay one leaf unless its quads
    // would pass what one mesh's 16-bit indices address, when the list itself is halved (a zero
    // plane sends every later insertion to the other child).
    if (std::fabs(hx) <= kSamePointExtent && std::fabs(hz) <= kSamePointExtent)
    {
        if (m_Instances.size() <= kMaxShortIndexedQuads)
            return;
        // For example, 20000 trees at one point become two leaves of 10000, and the recursive
        // Split then stops at the size test above.
        const size_t half = m_Instances.size() / 2;
        positive.assign(m_Instances.begin(), m_Instances.begin() + half);
        other.assign(m_Instances.begin() + half, m_Instances.end());
    }
    else
    {
        // The plane crosses the longer horizontal side at its middle; equal sides split along z.
        // Positions spanning x 0 to 100 and z 0 to 40 give normal (1, 0, 0) and distance -50, so a
        // tree at x = 70 scores 20 and goes to the positive child.
        m_SplitNormal = hx > hz ? Vector3f(1.0f, 0.0f, 0.0f) : Vector3f(0.0f, 0.0f, 1.0f);
        m_SplitDistance = -Dot(m_SplitNormal, (lo + hi) * 0.5f);
        for (int64_t index : m_Instances)
            (IsOnPositiveSide(TreeInstanceWorldPosition(*m_Database, index, placement)) ? positive : other).push_back(index);
    }
    // Rounding at large coordinates can put all positions on one side. The cell then stays a leaf
    // with its list intact; splitting on would recurse with the same list without end.
    if (positive.empty() || other.empty())
        return;
    // The two local lists hold the indices from here on. Each child must receive its list before
    // its own Split runs, because that call reads it.
    m_Instances.clear_dealloc();
    m_Positive = TOVAN_NEW(TreeBillboardCell, kMemTerrain)(*m_Database);
    m_Other = TOVAN_NEW(TreeBillboardCell, kMemTerrain)(*m_Database);
    m_Positive->m_Instances = std::move(positive);
    m_Other->m_Instances = std::move(other);
    m_Positive->Split(placement);
    m_Other->Split(placement);
}

// Walks from this cell to a leaf and widens the boxes on the way, so parents keep enclosing their
// children. The instance must already be in the database, since its position and bounds are read
// from there. On a refusal the boxes are already widened and the leaf's mesh is gone, while the
// list is unchanged.
bool TreeBillboardCell::Insert(int64_t index, const TreeTerrainPlacement& placement)
{
    Vector3f lo, hi;
    TreeInstanceWorldBounds(*m_Database, index, placement, lo, hi);
    const Vector3f world = TreeInstanceWorldPosition(*m_Database, index, placement);
    TreeBillboardCell* cell = this;
    while (true)
    {
        Grow(cell->m_Min, cell->m_Max, lo, hi);
        if (cell->IsLeaf())
            break;
        cell = cell->IsOnPositiveSide(world) ? cell->m_Positive : cell->m_Other;
    }
    // No region has the value -1, so the remembered one cannot match the next result of
    // ViewRegion.
    cell->lastViewRegion = -1;
    // The old mesh has no quad for the new tree, and its quads must match the list one to one.
    if (cell->mesh != nullptr)
    {
        cell->DestroyMesh();
        cell->useFlag = 0;
    }
    // Tests the size before the insertion: a leaf of 999 still accepts one and reaches 1000, and
    // the next is refused.
    if (cell->m_Instances.size() > size_t(kTreeCellRefusedLeafSize))
        return false;
    const bool wasEmpty = cell->m_Instances.empty();
    cell->m_Instances.push_back(index);
    // An empty leaf's box was the terrain's position, and Grow has kept that point inside.
    // Computing it afresh leaves the new tree's box alone.
    if (wasEmpty)
        cell->ComputeBounds(placement);
    return true;
}

// Column and row add up to an index into kTreeSortDirections. A camera beyond the box's largest x
// and z gives 2 + 0 = 2, direction (1, 0, 1); one level with the box in x and below its smallest z
// gives 1 + 6 = 7, direction (0, 0, -1).
int32_t TreeBillboardCell::ViewRegion(const Vector3f& camera, const Vector3f& boundsMin, const Vector3f& boundsMax)
{
    const int32_t xPart = camera.x > boundsMax.x ? 2 : (camera.x > boundsMin.x ? 1 : 0);
    const int32_t zPart = camera.z > boundsMax.z ? 0 : (camera.z > boundsMin.z ? 3 : 6);
    return xPart + zPart;
}

void TreeBillboardCell::SortQuads(int32_t region)
{
    if (mesh == nullptr)
        return;
    const size_t count = m_Instances.size();
    dynamic_array<uint32_t> slots(count, kMemTempAlloc);
    for (size_t k = 0; k < count; ++k)
        slots[k] = uint32_t(k);
    // The unsigned cast turns a negative region into a huge number, so it fails the test too. Such
    // regions, like the unsorted one, write the quads in list order.
    if (region != kTreeUnsortedRegion && uint32_t(region) < 9u)
    {
        const float* d = kTreeSortDirections[region];
        const Vector3f direction(d[0], d[1], d[2]);
        dynamic_array<float> keys(count, kMemTempAlloc);
        // The direction points from the cell towards the camera, so a smaller key is farther away
        // and is drawn first. In region 2 a tree at (0.1, 0, 0.2) has key 0.3 and precedes one at
        // (0.6, 0, 0.5) with key 1.1. Positions are the normalised ones, not world units.
        for (size_t k = 0; k < count; ++k)
            keys[k] = Dot(m_Database->GetInstances()[size_t(m_Instances[k])].position, direction);
        // Stable, so trees with equal keys keep their list order.
        std::stable_sort(slots.begin(), slots.end(), [&keys](uint32_t a, uint32_t b) { return keys[a] < keys[b]; });
    }
    SetTreeBillboardQuadOrder(*mesh, slots.data(), count);
}

// A slot is a quad's place in the mesh, not a database index. It must be below 16384: slot 16383
// ends at vertex 65535, the largest 16-bit value.
void SetTreeBillboardQuadOrder(Mesh& mesh, const uint32_t* slots, size_t count)
{
    count = std::min(count, kMaxShortIndexedQuads);
    dynamic_array<uint16_t> indices(count * 6, kMemTempAlloc);
    for (size_t j = 0; j < count; ++j)
    {
        const uint16_t k = uint16_t(slots[j] * 4);
        // Slot 5 uses vertices 20 to 23 and gives triangles 20, 21, 22 and 22, 21, 23. They share
        // the edge 21 to 22 and wind the same way, so culling treats both alike.
        const uint16_t quad[6] = {k, uint16_t(k + 1), uint16_t(k + 2), uint16_t(k + 2), uint16_t(k + 1), uint16_t(k + 3)};
        std::memcpy(&indices[j * 6], quad, sizeof(quad));
    }
    (void)mesh.SetIndices16(indices.data(), uint32_t(indices.size()), 0, kMeshTopologyTriangles, false);
}

size_t GenerateTreeBillboardMesh(Mesh& mesh, const TreeBillboardMeshSource& source, const int64_t* instances, size_t count, bool withIndices)
{
    // 16-bit indices address 16384 quads: the caller gives the rest to another mesh.
    count = std::min(count, kMaxShortIndexedQuads);
    const TreeDatabase& database = *source.database;
    const GraphicsCaps* caps = GetGraphicsCapsPtr();
    const bool swapRedBlue = caps != nullptr && caps->usesBGRAVertexColors;
    const uint32_t channels = kChannelMaskVertex | kChannelMaskColor | kChannelMaskTexCoord0 | (1u << kShaderChannelTexCoord1);
    mesh.Clear(false);
    mesh.ResizeVertices(uint32_t(count * 4), channels);
    VertexData& data = mesh.GetWritableVertexData();
    Vector3f lo(INFINITY, INFINITY, INFINITY), hi(-INFINITY, -INFINITY, -INFINITY);
    for (size_t i = 0; i < count; ++i)
    {
        const TreeInstance& instance = database.GetInstances()[size_t(instances[i])];
        const TreePrototypeRecord* record = RecordOf(database, instances[i]);
        // Zero sizes for a missing record collapse the quad to a point. Its four vertices are
        // still written, which keeps quad i matched to entry i of the list.
        const float h = record != nullptr ? record->billboardHeight : 0.0f, top = record != nullptr ? record->billboardTop : 0.0f;
        const float width = record != nullptr ? record->billboardWidth : 0.0f;
        const Vector3f scale = record != nullptr ? record->prefabScale : Vector3f(1.0f, 1.0f, 1.0f);
        const Vector2f strip = source.prototypeStrips != nullptr && record != nullptr ? source.prototypeStrips[instance.index] : Vector2f(0.0f, 0.0f);
        // The imposter picture of a tree wider than high is a square of side m, so the quad grows
        // by n above and below to fit it. Height 4, width 10 and top 4 give m = 10 and n = 3, and
        // at scale 1 the quad runs from -3 to 7 around the middle at 2.
        const float m = std::max(h, width), n = (m - h) * 0.5f;
        const float l = width * instance.widthScale * scale.x * 0.5f, r = m * instance.widthScale * scale.x * 0.5f;
        const float bottom = (top - h - n) * instance.heightScale * scale.y, upper = (top + n) * instance.heightScale * scale.y;
        const Vector3f world = TreeInstanceWorldPosition(database, instances[i], source.placement);
        const ColorRGBA32 color = QuadColor(instance, source.linearColorSpace, swapRedBlue);
        const Vector2f uv0[4] = {{strip.x, -r}, {strip.x + strip.y, -r}, {strip.x, r}, {strip.x + strip.y, r}};
        // The four vertices share one world position; these offsets from it are what tell the
        // corners apart.
        const Vector2f uv1[4] = {{-l, bottom}, {l, bottom}, {-l, upper}, {l, upper}};
        for (uint32_t v = 0; v < 4; ++v)
        {
            const uint32_t vertex = uint32_t(i * 4) + v;
            WriteChannel(data, kShaderChannelVertex, vertex, world);
            WriteChannel(data, kShaderChannelColor, vertex, color);
            WriteChannel(data, kShaderChannelTexCoord0, vertex, uv0[v]);
            WriteChannel(data, kShaderChannelTexCoord1, vertex, uv1[v]);
        }
        // The half width l serves both x and z because the quad turns to face the camera, so the
        // box has to hold it from any horizontal side.
        const float halfHeight = h * instance.heightScale * scale.y * 0.5f;
        const Vector3f centre(world.x, world.y + (top - h * 0.5f) * instance.heightScale * scale.y, world.z);
        Grow(lo, hi, centre - Vector3f(l, halfHeight, l), centre + Vector3f(l, halfHeight, l));
    }
    if (swapRedBlue)
        mesh.SetColorOrder(false);
    // Without indices the mesh has no triangles until SetTreeBillboardQuadOrder or SortQuads
    // supplies them.
    if (withIndices)
    {
        dynamic_array<uint32_t> slots(count, kMemTempAlloc);
        for (size_t j = 0; j < count; ++j)
            slots[j] = uint32_t(j);
        SetTreeBillboardQuadOrder(mesh, slots.data(), count);
    }
    mesh.SetChannelsDirty(channels, withIndices);
    // With no quads lo and hi are still infinite and their sum would be NaN, hence the explicit
    // zero box.
    mesh.SetBounds(count > 0 ? AABB((lo + hi) * 0.5f, (hi - lo) * 0.5f) : AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0)));
    return count;
}
