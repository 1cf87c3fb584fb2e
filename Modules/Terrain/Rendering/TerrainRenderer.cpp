/*
 * Keeps a terrain's quad tree of patches and decides which of its nodes are drawn. RebuildNodes
 * fills the flat m_Nodes array from the heightmap, finest level first and the root last.
 * ComputeLOD then walks down from the root and marks nodes split, drawn or inactive by distance
 * and height error, after which EnforceNeighborLevels splits regions too coarse for their
 * neighbours, also across linked terrains. The second step works on the states left by the first,
 * so it must follow it on every linked renderer; a later ComputeLOD would overwrite its splits.
 */
#include "Modules/Terrain/Rendering/TerrainRenderer.h"
#include <cfloat>
#include <cmath>
#include "Modules/Terrain/Data/TerrainData.h"
#include "Runtime/Camera/CullingParameters.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Geometry/AABBUtility.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

namespace
{
// Halves the field of view and converts it to radians in one factor: 90 degrees becomes π / 4.
const float kHalfDegreesToRadians = 3.14159265358979323846f / 360.0f;
// A walk across neighbours never needs more moves than a diagonal's two; more means the links
// form a loop.
const int32_t kMaxNeighborMoves = 4;
} // namespace

// Levels lie one after another, finest first, each in rows of x. With 3 levels, level 0 takes 64
// entries, so node (1, 2) of level 1 is at 64 + 1 + 2 × 4 = 73.
int32_t GetQuadTreePatchIndex(int32_t levels, int32_t x, int32_t y, int32_t level)
{
    int32_t index = 0;
    for (int32_t i = 0; i < level; ++i)
    {
        const int32_t side = (1 << levels) >> i;
        index += side * side;
    }
    return index + x + y * ((1 << levels) >> level);
}

int32_t GetQuadTreeNodeCount(int32_t levels)
{
    // The root is the last entry, so its index plus one is the count: 64 + 16 + 4 + 1 = 85 for 3
    // levels.
    return GetQuadTreePatchIndex(levels, 0, 0, levels) + 1;
}

TerrainRenderer::TerrainRenderer(InstanceID terrainData, const Vector3f& position)
    : m_Left(nullptr), m_Top(nullptr), m_Right(nullptr), m_Bottom(nullptr), m_Nodes(kMemTerrain), m_Levels(0), m_Position(position),
      m_CameraPosition(), m_MaximumLODLevel(0), m_ErrorFactor(0.0f), m_SplatDistanceSquared(0.0f), m_TerrainData(terrainData),
      m_LightmapScaleOffset(1, 1, 0, 0), m_RealtimeLightmapScaleOffset(1, 1, 0, 0), m_LightmapIndex(-1), m_RealtimeLightmapIndex(-1),
      m_CustomProperties(nullptr), m_VertexBufferPool(kMemTerrain), m_IndexBuffers(), m_PatchChannels(), m_VertexFormat(nullptr),
      m_PatchRendererCount(0), m_ReleasedByOwner(false)
{
    // The level count must be known before RebuildNodes sizes the tree. Without a heightmap it
    // stays 0 and no nodes are made.
    if (const Heightmap* heightmap = ResolveHeightmap())
        m_Levels = heightmap->GetLevels();
    FillPatchChannelLayout();
    RebuildNodes();
}

TerrainRenderer::~TerrainRenderer()
{
    AssertMsg(m_PatchRendererCount == 0, "A terrain renderer was deleted while patch renderers still pointed at it; owners let go with Release.");
    ReleaseAllBuffers(0);
    SetCustomProperties(nullptr);
}

// Deletes at once only if no patch renderer holds the terrain renderer; otherwise the last
// ReleaseForPatchRenderer does it. The owner must not use the pointer afterwards in either case.
void TerrainRenderer::Release(TerrainRenderer* renderer)
{
    if (renderer == nullptr)
        return;
    renderer->m_ReleasedByOwner = true;
    if (renderer->m_PatchRendererCount == 0)
        TOVAN_DELETE(renderer, kMemTerrain);
}

void TerrainRenderer::ReleaseForPatchRenderer()
{
    --m_PatchRendererCount;
    // May delete this object, so nothing may touch a member after it.
    if (m_PatchRendererCount == 0 && m_ReleasedByOwner)
        TOVAN_DELETE(this, kMemTerrain);
}

TerrainData* TerrainRenderer::ResolveTerrainData() const
{
    return PPtr<TerrainData>::FromInstanceID(m_TerrainData).Get();
}

const Heightmap* TerrainRenderer::ResolveHeightmap() const
{
    const TerrainData* data = ResolveTerrainData();
    return data != nullptr ? &data->GetHeightmap() : nullptr;
}

void TerrainRenderer::SetNeighbors(TerrainRenderer* left, TerrainRenderer* top, TerrainRenderer* right, TerrainRenderer* bottom)
{
    m_Left = left;
    m_Top = top;
    m_Right = right;
    m_Bottom = bottom;
    // The same links are kept twice: the pointers serve the node lookups here, the set is what
    // vertex filling receives. Both must change together.
    m_NeighborSet.sides[kNeighborBeyondFirstX] = left;
    m_NeighborSet.sides[kNeighborBeyondLastZ] = top;
    m_NeighborSet.sides[kNeighborBeyondLastX] = right;
    m_NeighborSet.sides[kNeighborBeyondFirstZ] = bottom;
}

void TerrainRenderer::SetCustomProperties(ShaderPropertySheet* properties)
{
    // Retained before the old sheet is released, so that passing the current sheet again cannot
    // drop its last reference in between.
    if (properties != nullptr)
        properties->Retain();
    if (m_CustomProperties != nullptr)
        m_CustomProperties->Release();
    m_CustomProperties = properties;
}

int32_t TerrainRenderer::GetPatchIndex(int32_t x, int32_t y, int32_t level) const
{
    return GetQuadTreePatchIndex(m_Levels, x, y, level);
}

void TerrainRenderer::RebuildNodes()
{
    const Heightmap* heightmap = ResolveHeightmap();
    if (heightmap == nullptr || heightmap->GetLevels() != m_Levels)
    {
        // A tree for levels the data no longer has would read its pyramid out of range.
        if (heightmap == nullptr)
            return;
        // Buffers are handed back while the nodes still match the old level count; the resize
        // below may drop some of those nodes.
        ResetNodeStates();
        m_Levels = heightmap->GetLevels();
    }
    const size_t before = m_Nodes.size();
    m_Nodes.resize(size_t(GetQuadTreeNodeCount(m_Levels)));
    // Only nodes added by the resize are marked as never drawn; 0 would be a valid stitching mask.
    for (size_t i = before; i < m_Nodes.size(); ++i)
        m_Nodes[i].stitchMask = -1;
    for (int32_t k = 0; k <= m_Levels; ++k)
    {
        const int32_t side = 1 << (m_Levels - k);
        for (int32_t y = 0; y < side; ++y)
            for (int32_t x = 0; x < side; ++x)
            {
                QuadTreeNode& node = m_Nodes[size_t(GetPatchIndex(x, y, k))];
                node.x = x;
                node.z = y;
                node.level = k;
                node.maximumHeightError = heightmap->GetPatchError(x, y, k);
                node.bounds = heightmap->GetPatchBounds(x, y, k);
                // Node bounds are kept in world space, so that they compare directly with the
                // camera position.
                node.bounds.m_Center += m_Position;
            }
    }
}

void TerrainRenderer::ReloadAll()
{
    ResetNodeStates();
    if (const Heightmap* heightmap = ResolveHeightmap())
        m_Levels = heightmap->GetLevels();
    RebuildNodes();
}

// Updates the errors that the next ComputeLOD reads and flags every patch's vertices for
// rebuilding. If the level count differs it does nothing, as the nodes' coordinates would not fit
// the new pyramid; that case needs RebuildNodes or ReloadAll.
void TerrainRenderer::ReloadPrecomputedError()
{
    const Heightmap* heightmap = ResolveHeightmap();
    if (heightmap == nullptr || heightmap->GetLevels() != m_Levels)
        return;
    for (QuadTreeNode& node : m_Nodes)
    {
        node.maximumHeightError = heightmap->GetPatchError(node.x, node.z, node.level);
        node.flags |= kPatchVerticesDirty;
    }
}

// Refreshes only the boxes used for distances; vertices are not flagged as dirty.
void TerrainRenderer::ReloadBounds()
{
    const Heightmap* heightmap = ResolveHeightmap();
    if (heightmap == nullptr || heightmap->GetLevels() != m_Levels)
        return;
    for (QuadTreeNode& node : m_Nodes)
    {
        node.bounds = heightmap->GetPatchBounds(node.x, node.z, node.level);
        node.bounds.m_Center += m_Position;
    }
}

void TerrainRenderer::ResetNodeStates()
{
    for (QuadTreeNode& node : m_Nodes)
    {
        // Also a node that stopped being drawn since the last walk: its buffer would otherwise
        // wait with it until the renderer goes.
        if (node.state == kQuadTreeNodeDrawn || node.vertexBuffer != nullptr)
            ReturnVertexBuffer(node);
        node.state = kQuadTreeNodeInactive;
        node.previousState = kQuadTreeNodeInactive;
    }
}

// ---- Lookups ------------------------------------------------------------------------------------

QuadTreeNode* TerrainRenderer::GetNodeAndRenderer(int32_t x, int32_t y, int32_t level, TerrainRenderer*& owner)
{
    owner = nullptr;
    if (level < 0)
        return nullptr;
    TerrainRenderer* r = this;
    // Each pass either finds the node in the current renderer or moves one terrain over. A
    // renderer without nodes or without so coarse a level ends the search with null.
    for (int32_t moves = 0; moves <= kMaxNeighborMoves && r->m_Levels >= level && !r->m_Nodes.empty(); ++moves)
    {
        const int32_t n = 1 << (r->m_Levels - level);
        const bool xInside = x >= 0 && x < n;
        if (xInside && y >= 0 && y < n)
        {
            owner = r;
            return &r->m_Nodes[size_t(r->GetPatchIndex(x, y, level))];
        }
        TerrainRenderer* next = nullptr;
        // x is settled before y, so a corner such as (-1, n) goes to the left terrain first and
        // then to that one's top. Only one step outside is followed; with n = 4, x = -1 becomes 3
        // on the left terrain.
        if (!xInside)
        {
            if (x == -1 && (next = r->m_Left) != nullptr)
                x = n - 1;
            else if (x == n && (next = r->m_Right) != nullptr)
                x = 0;
        }
        else if (y == n && (next = r->m_Top) != nullptr)
            y = 0;
        else if (y == -1 && (next = r->m_Bottom) != nullptr)
            y = n - 1;
        if (next == nullptr)
            return nullptr;
        r = next;
    }
    return nullptr;
}

QuadTreeNode* TerrainRenderer::GetNode(int32_t x, int32_t y, int32_t level)
{
    TerrainRenderer* owner = nullptr;
    return GetNodeAndRenderer(x, y, level, owner);
}

QuadTreeNode* TerrainRenderer::FindNeighbor(const QuadTreeNode& node, int32_t direction, TerrainRenderer*& owner)
{
    // Directions 0 to 3 step to the left, right, top and bottom, where top is towards larger z.
    static const int32_t kSteps[4][2] = {{-1, 0}, {1, 0}, {0, 1}, {0, -1}};
    return GetNodeAndRenderer(node.x + kSteps[direction][0], node.z + kSteps[direction][1], node.level, owner);
}

QuadTreeNode* TerrainRenderer::GetChild(const QuadTreeNode& node, int32_t i)
{
    // Bit 0 of i picks the x half and bit 1 the z half: child 3 of node (1, 2) is (3, 5) one level
    // finer. A level 0 node has no children and gives null.
    return GetNode(2 * node.x + (i & 1), 2 * node.z + (i >> 1), node.level - 1);
}

QuadTreeNode* TerrainRenderer::GetParent(const QuadTreeNode& node)
{
    // Integer halving undoes GetChild: (3, 5) leads back to (1, 2). For the root the level is
    // beyond the tree, so the result is null.
    return GetNode(node.x / 2, node.z / 2, node.level + 1);
}

// ---- Level selection ----------------------------------------------------------------------------

void TerrainRenderer::ComputeLOD(const ScriptableCullingParameters& camera, int32_t maximumLOD, float pixelError, float splatDistance)
{
    // Clamped to the tree's levels because SelectLOD stops on equality; a limit above the root's
    // level would never be met on the way down.
    m_MaximumLODLevel = maximumLOD < 0 ? 0 : (maximumLOD < m_Levels ? maximumLOD : m_Levels);
    m_CameraPosition = camera.cullingParameters.lodParameters.cameraPosition;
    m_SplatDistanceSquared = splatDistance * splatDistance;
    // The patch's screen error is its world error times h / (2 e tan(fov / 2)) over the distance.
    // Written without the near distance, whose sign and size cancel out, so that a camera with
    // its near plane at 0 still gets a finite factor.
    const float tangent = std::fabs(std::tan(camera.cullingParameters.lodParameters.fieldOfView * kHalfDegreesToRadians));
    const float height = float(camera.cullingParameters.lodParameters.cameraPixelHeight);
    // With a 90 degree view, 1000 pixels of height and a pixel error of 5 the factor is 1 / (10 /
    // 1000) = 100, so a patch with a height error of 2 is split up to a distance of 200.
    m_ErrorFactor = 1.0f / tangent / (2.0f * pixelError / height);
    if (!m_Nodes.empty())
        SelectLOD(&GetRoot());
}

bool TerrainRenderer::IsWithinSplatDistance(const AABB& bounds) const
{
    return SqrDistancePointAABB(m_CameraPosition, bounds) < m_SplatDistanceSquared;
}

void TerrainRenderer::SelectLOD(QuadTreeNode* node)
{
    for (;;)
    {
        const float distanceSquared = SqrDistancePointAABB(m_CameraPosition, node->bounds);
        const float tolerance = m_ErrorFactor * node->maximumHeightError;
        // Squares are compared to avoid a root. The test is strict, so a camera inside the bounds,
        // at distance 0, splits even a patch without error until the level limit is reached.
        if (distanceSquared > tolerance * tolerance || node->level == m_MaximumLODLevel)
        {
            node->state = kQuadTreeNodeDrawn;
            node->withinSplatDistance = distanceSquared < m_SplatDistanceSquared;
            // Descendants may still be marked from an earlier, finer selection and would otherwise
            // be drawn on top of this node.
            if (node->level > 0)
                DeactivateDescendants(*node);
            return;
        }
        node->state = kQuadTreeNodeSplit;
        for (int32_t i = 0; i < 3; ++i)
            SelectLOD(GetChild(*node, i));
        // The fourth child is handled by the loop itself instead of by another recursive call.
        node = GetChild(*node, 3);
    }
}

// A node already inactive has an inactive subtree.
void TerrainRenderer::DeactivateDescendants(QuadTreeNode& node)
{
    for (int32_t i = 0; i < 4; ++i)
    {
        QuadTreeNode* child = GetChild(node, i);
        if (child == nullptr || child->state == kQuadTreeNodeInactive)
            continue;
        // Only the state changes; the child's buffers stay with it.
        child->state = kQuadTreeNodeInactive;
        if (child->level > 0)
            DeactivateDescendants(*child);
    }
}

void TerrainRenderer::EnforceNeighborLevels()
{
    if (!m_Nodes.empty())
        EnforceNeighborLevelsFrom(GetRoot());
}

void TerrainRenderer::EnforceNeighborLevelsFrom(QuadTreeNode& node)
{
    // Inactive nodes are passed over, since an ancestor or their descendants cover that ground.
    if (node.state == kQuadTreeNodeDrawn)
        ConstrainNeighbors(node);
    else if (node.state == kQuadTreeNodeSplit)
        for (int32_t i = 0; i < 4; ++i)
            if (QuadTreeNode* child = GetChild(node, i))
                EnforceNeighborLevelsFrom(*child);
}

// A drawn node's neighbour regions may be drawn at most one level coarser: where the region next
// to it is drawn two or more levels coarser, that region is split down.
void TerrainRenderer::ConstrainNeighbors(QuadTreeNode& node)
{
    for (int32_t direction = 0; direction < 4; ++direction)
    {
        TerrainRenderer* owner = nullptr;
        QuadTreeNode* neighbor = FindNeighbor(node, direction, owner);
        // A neighbour that is drawn or split is at least as fine as this node, and a root has no
        // parent to check.
        if (neighbor == nullptr || neighbor->state != kQuadTreeNodeInactive || neighbor == &owner->GetRoot())
            continue;
        // An inactive neighbour under a drawn parent is just one level coarser, which is allowed.
        // An inactive parent means the region is drawn coarser still. The split runs on the owner,
        // because node coordinates are resolved in the renderer they are called on.
        QuadTreeNode* parent = owner->GetParent(*neighbor);
        if (parent != nullptr && parent->state == kQuadTreeNodeInactive)
            owner->SplitAncestorsOf(*parent);
    }
}

void TerrainRenderer::SplitAncestorsOf(QuadTreeNode& node)
{
    QuadTreeNode* parent = GetParent(node);
    if (parent == nullptr)
        return;
    // Works from the coarse end down. Beside a level 0 node, a region drawn at level 3 is first
    // split into level 2 nodes, and then the one concerned into level 1 nodes.
    if (parent->state == kQuadTreeNodeInactive)
        SplitAncestorsOf(*parent);
    // Nothing is left to split if the parent is already split or if no drawn ancestor was found
    // above it.
    if (parent->state != kQuadTreeNodeDrawn)
        return;
    QuadTreeNode* children[4];
    for (int32_t i = 0; i < 4; ++i)
    {
        children[i] = GetChild(*parent, i);
        children[i]->state = kQuadTreeNodeDrawn;
        // SelectLOD sets this only for the nodes it chose to draw, so newly drawn children need
        // their own answer.
        children[i]->withinSplatDistance = IsWithinSplatDistance(children[i]->bounds);
    }
    // The finer children may now lie beside regions that are too coarse for them, so the rule is
    // carried on from each one.
    for (QuadTreeNode* child : children)
        EnforceNeighborLevelsFrom(*child);
    parent->state = kQuadTreeNodeSplit;
}
