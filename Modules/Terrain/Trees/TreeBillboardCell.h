#pragma once
// The far mesh trees of a terrain grouped for drawing as camera-facing quads: a recursive two-way
// split of space in the horizontal plane whose leaves each hold up to a few hundred instances. A
// leaf wholly beyond the full-billboard distance is drawn as one mesh of one quad per instance,
// built once and kept while the leaf stays in use; its index order is rewritten back to front only
// when the camera moves to another side of it. Main thread only.
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Math/Vector2f.h"
#include "Runtime/Math/Vector3f.h"

class Mesh;
class TreeDatabase;

// Where the world is: a normalised instance position p stands at p × size + position.
struct TreeTerrainPlacement
{
    Vector3f position;
    Vector3f size;
};

// A leaf of more instances stays a leaf below this; an insertion into a leaf above the refusal
// size fails (the caller rebuilds the tree).
const int32_t kTreeCellLeafSize = 500;
const int32_t kTreeCellRefusedLeafSize = 999;
// The quads one billboard mesh holds: their vertices are what 16-bit indices address.
const int32_t kMaxTreeBillboardMeshQuads = 16384;

// The directions a cell's quads are ordered along, by view region 3 x row + column: rows from
// z = 1 to z = -1, columns from x = -1 to x = 1. Region 4, the camera above the cell, is the zero
// vector and leaves the order as it is.
constexpr float kTreeSortDirections[9][3] = {
    {-1, 0, 1}, {0, 0, 1}, {1, 0, 1},
    {-1, 0, 0}, {0, 0, 0}, {1, 0, 0},
    {-1, 0, -1}, {0, 0, -1}, {1, 0, -1},
};
const int32_t kTreeUnsortedRegion = 4;

class TreeBillboardCell
{
public:
    explicit TreeBillboardCell(const TreeDatabase& database);
    // Destroys the mesh and both children.
    ~TreeBillboardCell();
    TreeBillboardCell(const TreeBillboardCell&) = delete;
    TreeBillboardCell& operator=(const TreeBillboardCell&) = delete;

    // The root over every instance of a mesh-tree prototype, in database order; null when there is
    // none. The caller owns it.
    static TreeBillboardCell* Build(const TreeDatabase& database, const TreeTerrainPlacement& placement);
    // Computes the bounds and splits the cell while it is too large and its instances spread.
    void Split(const TreeTerrainPlacement& placement);
    // Instance `index`, appended last to the database; false when its leaf is full.
    bool Insert(int64_t index, const TreeTerrainPlacement& placement);
    // Rewrites the quad order of the cell's mesh back to front for the view region (0 .. 8).
    void SortQuads(int32_t region);

    // The camera's side of the box in the horizontal plane: 4 above it, x and z parts otherwise.
    static int32_t ViewRegion(const Vector3f& camera, const Vector3f& boundsMin, const Vector3f& boundsMax);

    bool IsLeaf() const { return m_Positive == nullptr; }
    const dynamic_array<int64_t>& GetInstances() const { return m_Instances; }
    const Vector3f& GetBoundsMin() const { return m_Min; }
    const Vector3f& GetBoundsMax() const { return m_Max; }
    TreeBillboardCell* GetPositiveChild() const { return m_Positive; }
    TreeBillboardCell* GetOtherChild() const { return m_Other; }
    const Vector3f& GetSplitNormal() const { return m_SplitNormal; }
    float GetSplitDistance() const { return m_SplitDistance; }
    // dot(normal, point) + distance > 0.
    bool IsOnPositiveSide(const Vector3f& point) const;

    // What the tree renderer keeps per cell while drawing it.
    Mesh* mesh = nullptr;
    int32_t lastViewRegion = -1;
    int32_t viewRegion = 0;
    // 0 no mesh, 1 drawn this frame, -1 drawn last frame and not yet this one.
    int32_t useFlag = 0;

private:
    void ComputeBounds(const TreeTerrainPlacement& placement);
    void DestroyMesh();

    const TreeDatabase* m_Database;
    dynamic_array<int64_t> m_Instances;
    Vector3f m_Min;
    Vector3f m_Max;
    Vector3f m_SplitNormal;
    float m_SplitDistance;
    TreeBillboardCell* m_Positive;
    TreeBillboardCell* m_Other;
};

// The world position and world bounds of an instance.
Vector3f TreeInstanceWorldPosition(const TreeDatabase& database, int64_t index, const TreeTerrainPlacement& placement);
void TreeInstanceWorldBounds(const TreeDatabase& database, int64_t index, const TreeTerrainPlacement& placement, Vector3f& outMin, Vector3f& outMax);

// What the quads of a billboard mesh are made from besides the instances.
struct TreeBillboardMeshSource
{
    const TreeDatabase* database = nullptr;
    TreeTerrainPlacement placement;
    // Per prototype, the horizontal start (x) and width (y) of its strip in the imposter texture.
    const Vector2f* prototypeStrips = nullptr;
    bool linearColorSpace = false;
};

// Four vertices per instance, in list order: position, colour and two texture coordinate sets. With
// indices, quad j gets (4j, 4j + 1, 4j + 2, 4j + 2, 4j + 1, 4j + 3) in list order. At most
// kMaxTreeBillboardMeshQuads instances go into one mesh; answers how many did.
size_t GenerateTreeBillboardMesh(Mesh& mesh, const TreeBillboardMeshSource& source, const int64_t* instances, size_t count, bool withIndices);
// The quads' triangles in the given slot order (at most kMaxTreeBillboardMeshQuads).
void SetTreeBillboardQuadOrder(Mesh& mesh, const uint32_t* slots, size_t count);
