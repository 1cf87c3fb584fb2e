// libFuzzer target: a navmesh data asset read from arbitrary object bytes, through the streamed
// reader or the type-tree reader against the class's own tree, in either byte order, then added
// to the navmesh manager and queried. Whatever the bytes, the read stays inside them and sizes no
// allocation by an unchecked count; data that read cleanly loads as a surface or is refused
// (leaving no tile behind), answers a sample, a ray and a triangulation, and leaves nothing in
// the manager once destroyed.
#include "Modules/AI/NavMeshData.h"
#include "Modules/AI/NavMeshManager.h"
#include "Runtime/Testing/AI/NavMeshQuadGrid.h"
#include "Runtime/Testing/Fuzz/ObjectReadFuzzSupport.h"
#include "Runtime/Testing/Objects/ObjectTestClasses.h"

using namespace Tovan;
using fuzzsupport::FuzzInput;

namespace
{
// Choice bits: 1 type-tree road, 2 other byte order.
const uint8_t kTreeRoad = 1;
const uint8_t kOtherByteOrder = 2;
const TransferInstructionFlags kFlags = kIgnoreHierarchyLinks;

TypeTree& DataTree()
{
    static TypeTree* s_Tree = nullptr;
    if (s_Tree == nullptr)
    {
        testclasses::EnsureObjectModel();
        if (GetNavMeshManager() == nullptr)
            CreateNavMeshManager();
        s_Tree = fuzzsupport::NewOwnTypeTree<NavMeshData>();
    }
    return *s_Tree;
}

int LiveTiles(const NavMesh* mesh)
{
    int count = 0;
    for (int i = 0; mesh != nullptr && i < mesh->GetTileCapacity(); ++i)
        count += mesh->GetTile(i)->header != nullptr;
    return count;
}

void WriteSeeds(const char* folder)
{
    DataTree();
    NavMeshData* data = NewObject<NavMeshData>();
    data->SetName("seed");
    data->m_NavMeshBuildSettings.cellSize = 1.0f;
    data->m_NavMeshBuildSettings.tileSize = 4;
    QuadGridTile grid;
    grid.cellsX = grid.cellsZ = 3;
    NavMeshTileData tile;
    const dynamic_array<uint8_t> blob = MakeQuadGridTileData(grid);
    tile.m_MeshData.assign(blob.begin(), blob.end());
    data->m_NavMeshTiles.push_back(std::move(tile));
    AutoOffMeshLinkData link;
    link.m_Start = Vector3f(0.5f, 0, 0.5f);
    link.m_End = Vector3f(2.5f, 0, 2.5f);
    link.m_LinkDirection = 1;
    data->m_OffMeshLinks.push_back(link);
    HeightMeshData heights;
    heights.m_Vertices.push_back(Vector3f(0, 0, 0));
    heights.m_Indices.push_back(0);
    heights.m_Nodes.push_back(HeightMeshBVNode());
    data->m_HeightMeshes.push_back(std::move(heights));
    data->m_Heightmaps.push_back(HeightmapData());
    fuzzsupport::WriteObjectSeeds(folder, "floor", *data);
    NavMeshData* blank = NewObject<NavMeshData>();
    fuzzsupport::WriteObjectSeeds(folder, "blank", *blank);
    DestroySingleObject(data);
    DestroySingleObject(blank);
}
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzsupport::WriteSeedsIfAsked(WriteSeeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TypeTree& tree = DataTree();
    FuzzInput input(data, size);
    const uint8_t choice = input.Byte();
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    fuzzsupport::TakeRestExactly(input, bytes);
    const bool otherByteOrder = (choice & kOtherByteOrder) != 0;
    NavMeshData* asset = NewObject<NavMeshData>();
    if ((choice & kTreeRoad) != 0)
        fuzzsupport::ReadObjectWithTree(*asset, tree, bytes, kFlags, otherByteOrder);
    else
        fuzzsupport::ReadObjectStreamed(*asset, bytes, kFlags, otherByteOrder);

    NavMeshManager* manager = GetNavMeshManager();
    const int32_t surface = manager->AddNavMeshDataAtOwnTransform(asset);
    if (surface == 0)
        FUZZ_CHECK(LiveTiles(manager->GetNavMesh()) == 0);
    QueryFilter filter;
    NavMeshQueryHit hit;
    (void)manager->SamplePosition(&hit, Vector3f(1, 0.5f, 1), filter, 2.0f);
    (void)manager->Raycast(&hit, Vector3f(0.5f, 0, 0.5f), Vector3f(2.5f, 0, 1.5f), filter);
    NavMeshTriangulationData triangles;
    manager->Triangulate(&triangles);
    FUZZ_CHECK(triangles.indices.size() == triangles.areas.size() * 3);
    DestroySingleObject(asset);
    FUZZ_CHECK(manager->GetDataInstanceCount() == 0);
    FUZZ_CHECK(manager->GetNavMesh() == nullptr);
    return 0;
}
