#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include "Modules/AI/NavMesh/NavMeshQuery.h"
#include "Modules/AI/Tests/NavMeshTestMeshes.h"
#include "Runtime/Testing/LogCapture.h"

using namespace Tovan;

namespace
{
struct BlobCase
{
    const char* variant;
    NavMeshStatus expected;
};

// Every blob of the independent writer against the status AddTile answers. The refused ones
// after the first four lie only in their counts or indices, which the queries follow unchecked.
const BlobCase kBlobCases[] = {
    {"valid", kNavMeshSuccess},
    {"header-only", kNavMeshSuccess},
    {"reversed-magic", 0x80000001u},
    {"valid-big-endian", 0x80000001u},
    {"version-15", 0x80000002u},
    {"one-byte-longer", 0x80000000u},
    {"one-byte-shorter", 0x80000000u},
    {"vertex-count-7", 0x80000000u},
    {"vertex-index-equal-count", 0x80000000u},
    {"detail-base-past-array", 0x80000000u},
    {"wrapping-counts", 0x80000000u},
};
}

TEST(NavMeshTileValidation, AddTileAnswersEachBlobOfTheIndependentWriter)
{
    for (const BlobCase& c : kBlobCases)
    {
        SCOPED_TRACE(c.variant);
        const dynamic_array<uint8_t> blob = PythonTile(c.variant);
        ASSERT_FALSE(blob.empty());
        LogCapture log;
        NavMesh mesh;
        NavMeshStatus status = 0;
        const NavMeshTileRef ref = AddTileCopy(mesh, blob, 7, &status);
        EXPECT_EQ(status, c.expected);
        // Refusals that the status does not explain (plain failure past magic, version and
        // size) say why in the log.
        const bool contentRefusal = std::string(c.variant) != "one-byte-longer" && std::string(c.variant) != "one-byte-shorter" &&
            std::string(c.variant) != "wrapping-counts" && c.expected == kNavMeshFailure;
        EXPECT_EQ(log.Contains("refused"), contentRefusal);
        if (NavMeshStatusFailed(c.expected))
        {
            // Nothing mapped: no surface was made and no slot was taken.
            EXPECT_EQ(ref, 0u);
            EXPECT_EQ(mesh.GetSurface(7), nullptr);
            EXPECT_EQ(mesh.GetTileCapacity(), 0);
        }
        else
            EXPECT_NE(mesh.GetTileByRef(ref), nullptr);
    }
}

TEST(NavMeshTileValidation, ValidBlobOfTheIndependentWriterIsQueried)
{
    const dynamic_array<uint8_t> blob = PythonTile("valid");
    ASSERT_FALSE(blob.empty());
    NavMesh mesh;
    mesh.SetSurfaceSettings(1, SettingsForTileWidth(1));
    const NavMeshTileRef tile = AddTileCopy(mesh, blob, 1);
    ASSERT_NE(tile, 0u);
    // The two triangles are each other's neighbour, through their shared diagonal.
    NavMeshPolyRef neighbours[3 * 4];
    ASSERT_EQ(mesh.GetPolyGeometry(tile | 0, nullptr, neighbours, 4), 3);
    EXPECT_EQ(neighbours[2 * 4], tile | 1);
    Vector3f nearest;
    EXPECT_EQ(mesh.FindNearestPoly(-1, Vector3f(0.8f, 0.1f, 0.2f), Vector3f(0.5f, 0.5f, 0.5f), &nearest), tile | 1);
    EXPECT_NEAR(nearest.y, 0.0f, 1e-6f);
}

TEST(NavMeshTileValidation, ByteOrderWalkersTurnTheOtherOrderIntoTheNativeTile)
{
    const dynamic_array<uint8_t> native = PythonTile("valid");
    dynamic_array<uint8_t> foreign = PythonTile("valid-big-endian");
    ASSERT_FALSE(native.empty());
    ASSERT_EQ(foreign.size(), native.size());
    const dynamic_array<uint8_t> untouched = foreign;

    // The arrays are converted only below a native header, and only at the exact size.
    EXPECT_FALSE(NavMeshDataSwapEndian(foreign.data(), foreign.size()));
    EXPECT_EQ(std::memcmp(foreign.data(), untouched.data(), foreign.size()), 0);
    ASSERT_TRUE(NavMeshHeaderSwapEndian(foreign.data(), foreign.size()));
    EXPECT_FALSE(NavMeshDataSwapEndian(foreign.data(), foreign.size() - 1));
    ASSERT_TRUE(NavMeshDataSwapEndian(foreign.data(), foreign.size()));
    EXPECT_EQ(std::memcmp(foreign.data(), native.data(), native.size()), 0);

    dynamic_array<uint8_t> notATile(sizeof(NavMeshHeader), uint8_t(0), kMemTempAlloc);
    EXPECT_FALSE(NavMeshHeaderSwapEndian(notATile.data(), notATile.size()));
    dynamic_array<uint8_t> tooShort = native;
    EXPECT_FALSE(NavMeshHeaderSwapEndian(tooShort.data(), sizeof(NavMeshHeader) - 1));
}
