// The stitched index lists of a terrain patch: each mask's strip against an independent Python
// build of the rules, its winding, the vertices a stitched side must never use, and the full grid.
#include <gtest/gtest.h>
#include <algorithm>
#include <array>
#include <cstdlib>
#include <set>
#include <sstream>
#include <string>
#include <vector>
#include "Modules/Terrain/Rendering/PatchIndexStrips.h"
#include "Runtime/Core/Utilities/TriangleStrips.h"
#include "Runtime/Testing/ChildProcess.h"
#include "Runtime/Testing/LogCapture.h"

namespace patchstriptest
{
typedef std::array<int, 3> Triangle;

// Rotated so that the smallest index comes first: the same triangle with the same winding.
Triangle Canonical(int a, int b, int c)
{
    // Only rotations are made, never a swap, which would reverse the winding: (5, 2, 9) becomes
    // (2, 9, 5). A tie for the smallest index falls through unchanged.
    if (b < a && b < c)
        return {b, c, a};
    if (c < a && c < b)
        return {c, a, b};
    return {a, b, c};
}

// Goes through the runtime's own strip conversion, then puts the triangles in canonical form so
// that they compare with the reference wherever each one starts.
std::vector<Triangle> ExpandStrip(uint32_t mask)
{
    const PatchIndices strip = GetPatchIndexStrip(mask);
    std::vector<uint16_t> list(size_t(CountStripTriangles(strip.indices, strip.count)) * 3);
    StripToTriangleList(strip.indices, strip.count, list.data());
    std::vector<Triangle> triangles;
    // Written as i + 2 < size because size - 2 would wrap around for an empty list.
    for (size_t i = 0; i + 2 < list.size(); i += 3)
        triangles.push_back(Canonical(list[i], list[i + 1], list[i + 2]));
    return triangles;
}

// Twice the signed area in the (x, z) plane: negative for the interior cells' winding.
int SignedArea(const Triangle& t)
{
    // A vertex index is 17 · x + z, so division gives x and the remainder z. Triangle (0, 1, 17)
    // has corners (0, 0), (0, 1) and (1, 0), and the result is 0 · 0 - 1 · 1 = -1.
    const int ax = t[0] / 17, az = t[0] % 17, bx = t[1] / 17, bz = t[1] % 17, cx = t[2] / 17, cz = t[2] % 17;
    return (bx - ax) * (cz - az) - (bz - az) * (cx - ax);
}

// Parses one line per mask, the mask number, a separator character and then index triples.
// Multisets keep a triangle that occurs twice distinct from one that occurs once. On failure the
// sets stay empty, which the caller checks for.
std::vector<std::multiset<Triangle>> ReferenceTriangles()
{
    std::vector<std::multiset<Triangle>> masks(kPatchEdgeMaskCount);
    const char* root = getenv("TOVAN_SOURCE_DIR");
    if (root == nullptr)
    {
        ADD_FAILURE() << "TOVAN_SOURCE_DIR names the checkout (set by CTest)";
        return masks;
    }
    const ChildResult result = RunProgram("/usr/bin/python3", {std::string(root) + "/Modules/Terrain/Rendering/Tests/patch_strips_reference.py"});
    EXPECT_EQ(result.exitCode, 0) << result.output;
    std::istringstream lines(result.output);
    std::string line;
    while (std::getline(lines, line))
    {
        std::istringstream words(line);
        int mask = -1;
        char colon = 0;
        words >> mask >> colon;
        // A blank line leaves mask at -1 and is skipped. A line of other text fails the stream, so
        // the loop below reads no triples from it.
        if (mask < 0 || mask >= kPatchEdgeMaskCount)
            continue;
        int a, b, c;
        while (words >> a >> b >> c)
            masks[size_t(mask)].insert(Canonical(a, b, c));
    }
    return masks;
}

// Each test starts with a built cache and gives it back afterwards, including one that was rebuilt
// on request during the test.
class PatchIndexStripTest : public ::testing::Test
{
protected:
    void SetUp() override { InitPatchIndexStripCache(); }
    void TearDown() override { CleanupPatchIndexStripCache(); }
};

TEST_F(PatchIndexStripTest, EveryMaskIsOneStripWithTheReferenceTrianglesAllWoundAsTheInterior)
{
    const std::vector<std::multiset<Triangle>> reference = ReferenceTriangles();
    for (uint32_t mask = 0; mask < uint32_t(kPatchEdgeMaskCount); ++mask)
    {
        SCOPED_TRACE("mask " + std::to_string(mask));
        // An assertion and not an expectation: without a strip the comparisons below would have
        // nothing to work on.
        ASSERT_GT(GetPatchIndexStrip(mask).count, 0u);
        const std::vector<Triangle> triangles = ExpandStrip(mask);
        EXPECT_EQ(std::multiset<Triangle>(triangles.begin(), triangles.end()), reference[mask]);
        // Keeps an empty strip from passing against a reference that failed to load.
        EXPECT_FALSE(reference[mask].empty());
        for (const Triangle& t : triangles)
            EXPECT_LT(SignedArea(t), 0) << t[0] << " " << t[1] << " " << t[2];

        // The list that index buffers are made of holds the same triangles.
        const PatchIndices list = GetPatchTriangleList(mask);
        std::multiset<Triangle> listed;
        for (uint32_t i = 0; i + 2 < list.count; i += 3)
            listed.insert(Canonical(list.indices[i], list.indices[i + 1], list.indices[i + 2]));
        EXPECT_EQ(listed, reference[mask]);
    }
}

// 16 × 16 cells of two triangles give 512. The count alone would miss one cell covered three times
// and another once, so the triangles are also tallied per cell.
TEST_F(PatchIndexStripTest, TheFullMaskCoversEveryCellWithTwoTriangles)
{
    const std::vector<Triangle> triangles = ExpandStrip(kPatchFullResolutionMask);
    ASSERT_EQ(triangles.size(), 512u);
    std::vector<int> perCell(256, 0);
    for (const Triangle& t : triangles)
    {
        const int minX = std::min({t[0] / 17, t[1] / 17, t[2] / 17}), maxX = std::max({t[0] / 17, t[1] / 17, t[2] / 17});
        const int minZ = std::min({t[0] % 17, t[1] % 17, t[2] % 17}), maxZ = std::max({t[0] % 17, t[1] % 17, t[2] % 17});
        // A span of exactly one in both directions places the triangle inside a single cell, whose
        // lower corner then names it: cell (3, 5) is entry 3 · 16 + 5 = 53.
        ASSERT_EQ(maxX - minX, 1);
        ASSERT_EQ(maxZ - minZ, 1);
        ++perCell[size_t(minX * 16 + minZ)];
    }
    EXPECT_EQ(std::count(perCell.begin(), perCell.end(), 2), 256);
}

TEST_F(PatchIndexStripTest, StitchedSidesNeverUseTheirOddVertices)
{
    // stitchedSides is the complement of the mask's low four bits: 11 is binary 1011, which leaves
    // 0100, side 2.
    struct Case
    {
        uint32_t mask;
        int stitchedSides;
    };
    // Mask 0 stitches all four sides; mask 11 only side 2 (z = 16); mask 16 reads as mask 0.
    for (const Case& c : {Case{0, 0xF}, Case{11, 0x4}, Case{16, 0xF}})
    {
        SCOPED_TRACE("mask " + std::to_string(c.mask));
        std::set<int> used;
        for (const Triangle& t : ExpandStrip(c.mask))
            used.insert(t.begin(), t.end());
        for (int odd = 1; odd < 16; odd += 2)
        {
            // Sides in the bit order of the mask: x = 0, x = 16, z = 16, z = 0. For odd = 1 the
            // vertices are 1, 273, 33 and 17. Corners have even coordinates and are not tested.
            const int sideVertex[4] = {17 * 0 + odd, 17 * 16 + odd, 17 * odd + 16, 17 * odd + 0};
            // Checked both ways: a stitched side must not use the vertex, and a full-resolution
            // side must.
            for (int side = 0; side < 4; ++side)
                EXPECT_EQ(used.count(sideVertex[side]) != 0, (c.stitchedSides & (1 << side)) == 0) << "side " << side << " vertex " << odd;
        }
    }
    EXPECT_EQ(ExpandStrip(16), ExpandStrip(0));
    // Compares the pointers, not the contents: masks that differ only above the low four bits
    // share one cached list.
    EXPECT_EQ(GetPatchTriangleList(31).indices, GetPatchTriangleList(15).indices);
}

TEST_F(PatchIndexStripTest, TheCacheIsBuiltOnceAndAfterACleanupAgainOnRequest)
{
    LogCapture log;
    const PatchIndices first = GetPatchIndexStrip(5);
    InitPatchIndexStripCache();
    // An equal pointer shows that the second initialisation left the existing cache in place.
    EXPECT_EQ(GetPatchIndexStrip(5).indices, first.indices);
    CleanupPatchIndexStripCache();
    // Only the count is compared, because first.indices pointed into the cache that was just
    // cleaned up. The request itself rebuilds the cache, and the empty log below shows that this
    // happens without a message.
    EXPECT_EQ(GetPatchIndexStrip(5).count, first.count);
    EXPECT_TRUE(log.Entries().empty()) << log.All();
}
} // namespace patchstriptest
