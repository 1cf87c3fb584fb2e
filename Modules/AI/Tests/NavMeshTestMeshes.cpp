#include "Modules/AI/Tests/NavMeshTestMeshes.h"
#include <gtest/gtest.h>
#include <cstdlib>
#include <cstring>
#include "Runtime/Testing/ChildProcess.h"
#include "Runtime/Testing/TemporaryFolder.h"

namespace
{
// Neighbour codes of the polygon mesh: a portal's low bits name the direction.
constexpr uint16_t kMeshNoNeighbour = 0xFFFF;
constexpr uint16_t kMeshPortalMinusX = 0x8000 | 0;
constexpr uint16_t kMeshPortalPlusZ = 0x8000 | 1;
constexpr uint16_t kMeshPortalPlusX = 0x8000 | 2;
constexpr uint16_t kMeshPortalMinusZ = 0x8000 | 3;
}

dynamic_array<uint8_t> MakeQuadGridTileData(const QuadGridTile& grid)
{
    const int nvp = 6;
    dynamic_array<uint16_t> verts(kMemTempAlloc);
    for (int z = 0; z <= grid.cellsZ; ++z)
        for (int x = 0; x <= grid.cellsX; ++x)
        {
            verts.push_back(uint16_t(x));
            verts.push_back(0);
            verts.push_back(uint16_t(z));
        }
    auto vertex = [&](int x, int z) { return uint16_t(z * (grid.cellsX + 1) + x); };
    dynamic_array<int> polyOfCell(size_t(grid.cellsX * grid.cellsZ), -1, kMemTempAlloc);
    int polyCount = 0;
    for (int z = 0; z < grid.cellsZ; ++z)
        for (int x = 0; x < grid.cellsX; ++x)
            if (grid.hasCell(x, z))
                polyOfCell[z * grid.cellsX + x] = polyCount++;
    auto neighbour = [&](int x, int z, uint16_t portal) -> uint16_t
    {
        if (x < 0 || z < 0 || x >= grid.cellsX || z >= grid.cellsZ)
            return portal;
        const int p = polyOfCell[z * grid.cellsX + x];
        return p < 0 ? kMeshNoNeighbour : uint16_t(p);
    };
    dynamic_array<uint16_t> polys(kMemTempAlloc);
    dynamic_array<uint32_t> flags(kMemTempAlloc);
    dynamic_array<uint8_t> areas(kMemTempAlloc);
    for (int z = 0; z < grid.cellsZ; ++z)
        for (int x = 0; x < grid.cellsX; ++x)
        {
            if (polyOfCell[z * grid.cellsX + x] < 0)
                continue;
            // Edges: x-min, z-max, x-max, z-min.
            const uint16_t v[4] = {vertex(x, z), vertex(x, z + 1), vertex(x + 1, z + 1), vertex(x + 1, z)};
            const uint16_t n[4] = {neighbour(x - 1, z, kMeshPortalMinusX), neighbour(x, z + 1, kMeshPortalPlusZ),
                neighbour(x + 1, z, kMeshPortalPlusX), neighbour(x, z - 1, kMeshPortalMinusZ)};
            for (int i = 0; i < nvp; ++i)
                polys.push_back(i < 4 ? v[i] : kMeshNoNeighbour);
            for (int i = 0; i < nvp; ++i)
                polys.push_back(i < 4 ? n[i] : kMeshNoNeighbour);
            const uint8_t area = grid.area(x, z);
            areas.push_back(area);
            flags.push_back(1u << area);
        }
    NavMeshTileBuildParams params;
    std::memset(&params, 0, sizeof(params));
    params.verts = verts.data();
    params.vertCount = int32_t(verts.size() / 3);
    params.polys = polys.data();
    params.polyFlags = flags.data();
    params.polyAreas = areas.data();
    params.polyCount = polyCount;
    params.nvp = nvp;
    params.tileX = grid.tileX;
    params.tileY = grid.tileY;
    params.bmin[0] = grid.origin.x;
    params.bmin[1] = grid.origin.y;
    params.bmin[2] = grid.origin.z;
    params.bmax[0] = grid.origin.x + float(grid.cellsX);
    params.bmax[1] = grid.origin.y;
    params.bmax[2] = grid.origin.z + float(grid.cellsZ);
    params.cs = 1.0f;
    params.ch = 1.0f;
    params.buildBvTree = grid.buildBvTree;
    dynamic_array<uint8_t> blob(kMemDynamicArray);
    EXPECT_TRUE(CreateNavMeshTileData(params, blob));
    return blob;
}

NavMeshTileRef AddTileCopy(NavMesh& mesh, const dynamic_array<uint8_t>& blob, int32_t surfaceId, NavMeshStatus* status)
{
    unsigned char* data = static_cast<unsigned char*>(TOVAN_MALLOC(kMemDynamicArray, blob.size() ? blob.size() : 1));
    if (!blob.empty())
        std::memcpy(data, blob.data(), blob.size());
    NavMeshTileRef ref = 0;
    const NavMeshStatus result = mesh.AddTile(data, int32_t(blob.size()), kNavMeshTileFreeData, surfaceId, &ref);
    if (status)
        *status = result;
    if (NavMeshStatusFailed(result))
    {
        TOVAN_FREE(kMemDynamicArray, data);
        return 0;
    }
    return ref;
}

NavMeshBuildSettings SettingsForTileWidth(int tileWidth)
{
    NavMeshBuildSettings settings;
    settings.cellSize = 1.0f;
    settings.tileSize = tileWidth;
    settings.agentRadius = 0.5f;
    settings.agentClimb = 0.4f;
    return settings;
}

dynamic_array<uint8_t> PythonTile(const std::string& variant)
{
    dynamic_array<uint8_t> bytes(kMemDynamicArray);
    const char* root = getenv("TOVAN_SOURCE_DIR");
    EXPECT_NE(root, nullptr) << "TOVAN_SOURCE_DIR names the checkout (set by CTest)";
    if (root == nullptr)
        return bytes;
    TemporaryFolder folder;
    const ChildResult result = RunProgram("/usr/bin/python3", {std::string(root) + "/tools/navmesh/tile.py", variant, folder.Join("tile.bin")});
    EXPECT_EQ(result.exitCode, 0) << result.output;
    if (result.exitCode != 0)
        return bytes;
    const std::string file = folder.ReadFile("tile.bin");
    bytes.resize_uninitialized(file.size());
    if (!file.empty())
        std::memcpy(bytes.data(), file.data(), file.size());
    return bytes;
}
