/*
 * Puts tile blobs into a navigation mesh and supplies the inputs that tests build them from.
 * AddTileCopy is the step that hands memory over, and AddUnitQuadRow builds on it by adding a
 * surface, then a grid tile, then looking up each cell's polygon. The Python helpers run a
 * separate writer and return its bytes or the object read from them, so the C++ code is checked
 * against data it did not write itself.
 */
#include "Modules/AI/Tests/NavMeshTestMeshes.h"
#include "Modules/AI/NavMesh/NavMeshQuery.h"
#include <gtest/gtest.h>
#include <cstdlib>
#include <cstring>
#include "Runtime/Serialization/SerializedFile.h"
#include "Runtime/Testing/ChildProcess.h"
#include "Runtime/Testing/SerializedFileWriterTool.h"
#include "Runtime/Testing/TemporaryFolder.h"

namespace Tovan
{
NavMeshTileRef AddTileCopy(NavMesh& mesh, const dynamic_array<uint8_t>& blob, int32_t surfaceId, NavMeshStatus* status)
{
    // An empty blob still gets a one-byte buffer, so AddTile receives a real allocation together
    // with the length 0.
    unsigned char* data = static_cast<unsigned char*>(TOVAN_MALLOC(kMemDynamicArray, blob.size() ? blob.size() : 1));
    if (!blob.empty())
        std::memcpy(data, blob.data(), blob.size());
    NavMeshTileRef ref = 0;
    const NavMeshStatus result = mesh.AddTile(data, int32_t(blob.size()), kNavMeshTileFreeData, surfaceId, &ref);
    if (status)
        *status = result;
    // kNavMeshTileFreeData gives the buffer to the mesh only when the tile is accepted. After a
    // refusal it still belongs to this function and has to be freed here.
    if (NavMeshStatusFailed(result))
    {
        TOVAN_FREE(kMemDynamicArray, data);
        return 0;
    }
    return ref;
}

NavMeshTileBuildParams HandMadeTileParams(const uint16_t* verts, int vertCount, const uint16_t* polys, const uint32_t* flags, const uint8_t* areas,
    int polyCount, const Vector3f& bmax)
{
    NavMeshTileBuildParams params;
    // Fields not set below stay zero, which leaves the detail mesh pointers null and the lower
    // bounds at the origin.
    std::memset(&params, 0, sizeof(params));
    params.verts = verts;
    params.vertCount = vertCount;
    params.polys = polys;
    params.polyFlags = flags;
    params.polyAreas = areas;
    params.polyCount = polyCount;
    params.nvp = 6;
    params.bmax[0] = bmax.x;
    params.bmax[1] = bmax.y;
    params.bmax[2] = bmax.z;
    params.cs = 1.0f;
    params.ch = 1.0f;
    params.buildBvTree = true;
    return params;
}

bool AddUnitQuadRow(NavMesh& mesh, int cells, NavMeshPolyRef* polys)
{
    const int32_t surface = mesh.AddSurface(1, SettingsForTileWidth(4), Vector3f(0, 0, 0), Quaternionf(0, 0, 0, 1));
    QuadGridTile grid;
    grid.cellsX = cells;
    if (AddTileCopy(mesh, MakeQuadGridTileData(grid), surface) == 0)
        return false;
    NavMeshQuery query(&mesh, 0);
    QueryFilter all;
    for (int x = 0; x < cells; ++x)
    {
        // The box reaches 0.1 to either side of the cell's centre, for x = 2 from 2.4 to 2.6, so
        // it cannot touch a neighbouring quad.
        query.FindNearestPoly(Vector3f(float(x) + 0.5f, 0, 0.5f), Vector3f(0.1f, 0.5f, 0.1f), &all, &polys[x], nullptr);
        if (polys[x] == 0)
            return false;
    }
    return true;
}

NavMeshBuildSettings SettingsForTileWidth(int tileWidth)
{
    NavMeshBuildSettings settings;
    // With cells of one unit, the tile size in cells equals its width in world units, so tileWidth
    // can be used as it is.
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
    // EXPECT_NE records the failure but carries on, so this return is what keeps a null pointer
    // out of the std::string below.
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

bool ReadObjectFromPythonFile(const std::string& description, int64_t objectId, Object& target)
{
    // These bytes are handed over by pointer and stay alive until after Release.
    const std::vector<uint8_t> file = WriteSerializedFileWithPython(description);
    if (file.empty())
        return false;
    SerializedFile* serialized = SerializedFile::Create();
    bool ok = serialized->OpenFromMemory(file.data(), file.size(), 0) == kSerializedFileLoadSucceeded;
    const TypeTree* tree = nullptr;
    bool throughTree = false;
    // The && skips the read when opening failed, and throughTree then stays false. Chaining
    // instead of returning lets every path after Create reach Release.
    ok = ok && serialized->ReadObject(objectId, 0, false, &tree, &throughTree, target);
    serialized->Release();
    // A read that succeeds without the stored type tree still counts as a failure.
    return ok && throughTree;
}
} // namespace Tovan
