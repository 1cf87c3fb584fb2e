#pragma once
// The terrains beside a terrain, as its heightmap reads them to make heights and normals run on
// across the shared edges. The terrain owns the set; each neighbour resolves its own data when
// asked (which may load it).
class Heightmap;
struct TerrainNeighbors;

class TerrainNeighbor
{
public:
    // Null when the neighbour's terrain data does not resolve.
    virtual const Heightmap* ResolveHeightmap() const = 0;
    // The neighbour's own set; null when it has none.
    virtual const TerrainNeighbors* GetNeighbors() const = 0;

protected:
    ~TerrainNeighbor() = default;
};

enum TerrainNeighborSide : int
{
    kNeighborBeyondLastZ = 0,
    kNeighborBeyondLastX = 1,
    kNeighborBeyondFirstZ = 2,
    kNeighborBeyondFirstX = 3,
    kNeighborSideCount = 4,
};

struct TerrainNeighbors
{
    // Indexed by TerrainNeighborSide; null where there is none.
    const TerrainNeighbor* sides[kNeighborSideCount] = {};
};
