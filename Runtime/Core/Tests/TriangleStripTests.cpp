/*
 * Tests the conversion between triangle lists and triangle strips in both directions. Fixed cases
 * pin down the exact strips and the failures, and a generator of random meshes checks the round
 * trip. A strip may reorder triangles and start them at another vertex, so results are brought to
 * a common form before they are compared. That form keeps the winding, so a flipped triangle still
 * counts as an error.
 */
#include "Runtime/Core/Utilities/TriangleStripBuilder.h"
#include "Runtime/Core/Utilities/TriangleStrips.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <array>
#include <random>
#include <vector>

namespace
{
typedef std::array<uint32_t, 3> Triangle;

std::vector<uint32_t> ToVector(const dynamic_array<uint32_t>& a)
{
    return std::vector<uint32_t>(a.begin(), a.end());
}

// Rotates a triangle so its smallest index comes first; the winding is kept.
Triangle Canonical(uint32_t a, uint32_t b, uint32_t c)
{
    // The smallest index moves to the front by rotation, never by a swap: (2, 1, 3) becomes (1, 3,
    // 2).
    if (b < a && b < c)
        return {b, c, a};
    if (c < a && c < b)
        return {c, a, b};
    return {a, b, c};
}

// Gives two lists the same form when they hold the same triangles in another order or rotation.
// Repeated triangles stay repeated, so a lost or doubled one shows as a difference.
std::vector<Triangle> CanonicalTriangles(const std::vector<uint32_t>& list)
{
    std::vector<Triangle> result;
    for (size_t i = 0; i + 2 < list.size(); i += 3)
        result.push_back(Canonical(list[i], list[i + 1], list[i + 2]));
    std::sort(result.begin(), result.end());
    return result;
}

std::vector<uint32_t> StripToList(const std::vector<uint32_t>& strip)
{
    // The list is sized by the count beforehand, so CountStripTriangles and StripToTriangleList
    // must agree on which triangles to skip.
    std::vector<uint32_t> list(3 * CountStripTriangles(strip.data(), uint32_t(strip.size())));
    StripToTriangleList(strip.data(), uint32_t(strip.size()), list.data());
    return list;
}

std::vector<uint32_t> StripifyToVector(const std::vector<uint32_t>& indices)
{
    dynamic_array<uint32_t> out;
    EXPECT_TRUE(Stripify(indices.data(), uint32_t(indices.size()), out));
    return ToVector(out);
}
}

TEST(TriangleStrips, ReadersSkipDegenerateTrianglesAndKeepWinding)
{
    struct Case
    {
        std::vector<uint32_t> strip;
        std::vector<uint32_t> triangles;
    };
    // Every second triangle of a strip has its first two indices swapped to keep the winding: 0 1
    // 2 3 gives (0, 1, 2) and then (2, 1, 3). The skipped degenerate ones still count as
    // positions, so in the last case (5, 3, 4) stands at position 6 and is read unswapped.
    const Case cases[] = {
        {{0, 1, 2, 3}, {0, 1, 2, 2, 1, 3}},
        {{0, 1, 1, 2}, {}},
        {{0, 1}, {}},
        {{}, {}},
        {{2, 0, 1, 1, 5, 5, 5, 3, 4}, {2, 0, 1, 5, 3, 4}},
    };
    for (const Case& c : cases)
    {
        uint32_t count = uint32_t(c.strip.size());
        EXPECT_EQ(CountStripTriangles(c.strip.data(), count), c.triangles.size() / 3);
        EXPECT_EQ(StripToList(c.strip), c.triangles);

        // The 16-bit readers must give the same counts and lists as the 32-bit ones.
        std::vector<uint16_t> strip16(c.strip.begin(), c.strip.end());
        EXPECT_EQ(CountStripTriangles(strip16.data(), count), c.triangles.size() / 3);
        std::vector<uint16_t> list16(c.triangles.size());
        StripToTriangleList(strip16.data(), count, list16.data());
        EXPECT_EQ(std::vector<uint32_t>(list16.begin(), list16.end()), c.triangles);
    }
}

TEST(TriangleStrips, AppendGrowsTheArrayByTheTrianglesOnly)
{
    const uint32_t strip32[] = {0, 1, 2, 3};
    const uint16_t strip16[] = {0, 1, 2, 3};
    // The 7 is already in the array and must survive, which shows that the triangles are added
    // after it.
    dynamic_array<uint32_t> out32{7};
    AppendStripAsTriangleList(strip32, 4, out32);
    EXPECT_EQ(ToVector(out32), (std::vector<uint32_t>{7, 0, 1, 2, 2, 1, 3}));

    dynamic_array<uint32_t> widened{7};
    AppendStripAsTriangleList(strip16, 4, widened);
    EXPECT_EQ(ToVector(widened), ToVector(out32));

    dynamic_array<uint16_t> out16;
    AppendStripAsTriangleList(strip16, 4, out16);
    // Two indices make no triangle, so this call must leave the size at 6.
    AppendStripAsTriangleList(strip16, 2, out16);
    ASSERT_EQ(out16.size(), 6u);
    EXPECT_EQ(out16[3], 2);
    EXPECT_EQ(out16[4], 1);
}

TEST(Stripify, KnownStrips)
{
    struct Case
    {
        std::vector<uint32_t> triangles;
        std::vector<uint32_t> strip;
    };
    // In the third case two separate triangles are joined by repeated indices. One 5 more than the
    // join needs moves the second triangle from position 5 to 6, because at an odd position its
    // winding would be reversed.
    const Case cases[] = {
        {{0, 1, 2}, {2, 0, 1}},
        {{0, 1, 2, 2, 1, 3}, {3, 2, 1, 0}},
        {{0, 1, 2, 3, 4, 5}, {2, 0, 1, 1, 5, 5, 5, 3, 4}},
        // A trailing partial triangle is ignored.
        {{0, 1, 2, 7}, {2, 0, 1}},
        {{0, 1, 2, 7, 8}, {2, 0, 1}},
    };
    for (const Case& c : cases)
    {
        std::vector<uint32_t> strip = StripifyToVector(c.triangles);
        EXPECT_EQ(strip, c.strip);
        // The integer division drops the partial triangle: 4 or 5 indices are cut to 3.
        std::vector<uint32_t> whole(c.triangles.begin(), c.triangles.begin() + c.triangles.size() / 3 * 3);
        EXPECT_EQ(CanonicalTriangles(StripToList(strip)), CanonicalTriangles(whole));
    }
}

TEST(Stripify, FailsWithEmptyOutput)
{
    const std::vector<uint32_t> cases[] = {
        {},
        {0},
        {0, 1},
        // Three faces sharing the edge {0, 1}.
        {0, 1, 2, 1, 0, 3, 0, 1, 4},
    };
    for (const std::vector<uint32_t>& indices : cases)
    {
        // The array starts with content so that a failure which left old values behind would be
        // noticed.
        dynamic_array<uint32_t> out{9, 9};
        EXPECT_FALSE(Stripify(indices.data(), uint32_t(indices.size()), out));
        EXPECT_TRUE(out.empty());
    }
}

TEST(Stripify, OppositelyWoundNeighboursKeepTheirWinding)
{
    // A quad whose second triangle is wound against the first, then a fan of four with one
    // flipped face.
    const std::vector<uint32_t> cases[] = {
        {0, 1, 2, 1, 2, 3},
        {0, 1, 2, 0, 2, 3, 0, 4, 3, 0, 4, 1},
    };
    for (const std::vector<uint32_t>& indices : cases)
        EXPECT_EQ(CanonicalTriangles(StripToList(StripifyToVector(indices))), CanonicalTriangles(indices));
}

TEST(Stripify, DegenerateInputFacesDoNotCrash)
{
    const std::vector<uint32_t> indices = {0, 0, 1, 0, 1, 2, 2, 2, 2, 1, 2, 3};
    dynamic_array<uint32_t> out;
    // Either answer is acceptable; a strip, when there is one, holds no triangle the input lacks.
    if (Stripify(indices.data(), uint32_t(indices.size()), out))
    {
        // Two of the four input faces repeat an index, which leaves {0, 1, 2} and {1, 2, 3}; hence
        // the limit of 2.
        EXPECT_LE(CountStripTriangles(out.data(), uint32_t(out.size())), 2u);
    }
}

TEST(TriangleStripBuilder, SixteenBitIndicesBuildTheSameStrip)
{
    // Each face shares an edge with the next, so the four can form a single strip.
    const uint32_t indices32[] = {0, 1, 2, 2, 1, 3, 2, 3, 4, 4, 3, 5};
    const uint16_t indices16[] = {0, 1, 2, 2, 1, 3, 2, 3, 4, 4, 3, 5};
    TriangleStripBuilder a, b;
    TriangleStripResult ra, rb;
    // The indices come in one of the two lists, and the other pointer is null.
    ASSERT_TRUE(a.Init(4, indices32, nullptr));
    ASSERT_TRUE(b.Init(4, nullptr, indices16));
    ASSERT_TRUE(a.Compute(ra));
    ASSERT_TRUE(b.Compute(rb));
    ASSERT_EQ(ra.stripCount, 1u);
    ASSERT_EQ(ra.lengths[0], rb.lengths[0]);
    EXPECT_TRUE(std::equal(ra.indices, ra.indices + ra.lengths[0], rb.indices));
}

TEST(TriangleStripBuilder, ComputeWithoutInitFails)
{
    TriangleStripBuilder builder;
    TriangleStripResult result;
    EXPECT_FALSE(builder.Compute(result));
    const uint32_t indices[] = {0, 1, 2};
    EXPECT_FALSE(builder.Init(1, indices, reinterpret_cast<const uint16_t*>(indices))); // both lists
    EXPECT_FALSE(builder.Init(0, indices, nullptr));
    // Neither refused Init may leave the builder ready to compute.
    EXPECT_FALSE(builder.Compute(result));
}

namespace
{
// Random manifold meshes: grid patches with holes, tori (closed) and several disjoint patches;
// faces are shuffled, each face's vertices rotated, vertices relabelled, and some faces flipped
// against their neighbours.
class MeshMaker
{
public:
    explicit MeshMaker(uint32_t seed) : m_Random(seed) {}

    std::vector<uint32_t> Make()
    {
        std::vector<uint32_t> indices;
        uint32_t vertexBase = 0;
        int patches = Uniform(1, 3);
        for (int p = 0; p < patches; ++p)
        {
            bool torus = Uniform(0, 3) == 0;
            // A torus needs at least three cells each way. With two, the wrapped cells would put
            // four faces on one edge, and the mesh would no longer be manifold.
            int w = Uniform(torus ? 3 : 1, 9);
            int h = Uniform(torus ? 3 : 1, 9);
            int holePercent = torus ? 0 : Uniform(0, 40);
            // On a torus the last column and row wrap to the first: with w = 3, vertex(3, 0) is
            // the same as vertex(0, 0). A flat patch has one more vertex than cells along each
            // side.
            auto vertex = [&](int x, int y) {
                if (torus)
                    return vertexBase + uint32_t((y % h) * w + (x % w));
                return vertexBase + uint32_t(y * (w + 1) + x);
            };
            for (int y = 0; y < h; ++y)
            {
                for (int x = 0; x < w; ++x)
                {
                    // Holes can remove every cell of a small patch, so the whole mesh may come out
                    // empty.
                    if (Uniform(0, 99) < holePercent)
                        continue;
                    uint32_t a = vertex(x, y), b = vertex(x + 1, y), c = vertex(x + 1, y + 1), d = vertex(x, y + 1);
                    // Picks which diagonal splits the cell; both choices wind the two triangles
                    // the same way.
                    if (Uniform(0, 1))
                    {
                        AddFace(indices, a, b, c);
                        AddFace(indices, a, c, d);
                    }
                    else
                    {
                        AddFace(indices, a, b, d);
                        AddFace(indices, b, c, d);
                    }
                }
            }
            // Moves past all the vertices of this patch, so that the next one shares none of them.
            vertexBase += torus ? uint32_t(w * h) : uint32_t((w + 1) * (h + 1));
        }

        // Starts as the identity and is then shuffled, so each vertex gets a unique new label and
        // the connections between faces stay as they were.
        std::vector<uint32_t> relabel(vertexBase);
        for (uint32_t i = 0; i < vertexBase; ++i)
            relabel[i] = i;
        std::shuffle(relabel.begin(), relabel.end(), m_Random);
        std::vector<Triangle> faces;
        for (size_t i = 0; i < indices.size(); i += 3)
            faces.push_back({relabel[indices[i]], relabel[indices[i + 1]], relabel[indices[i + 2]]});
        std::shuffle(faces.begin(), faces.end(), m_Random);
        std::vector<uint32_t> result;
        for (const Triangle& f : faces)
            result.insert(result.end(), f.begin(), f.end());
        return result;
    }

private:
    int Uniform(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(m_Random); }

    void AddFace(std::vector<uint32_t>& indices, uint32_t a, uint32_t b, uint32_t c)
    {
        if (Uniform(0, 9) == 0)
            std::swap(b, c); // wound against its neighbours
        // Rotating changes the first vertex but not the winding: a rotation of 1 stores b, c, a.
        int rotate = Uniform(0, 2);
        uint32_t v[3] = {a, b, c};
        for (int i = 0; i < 3; ++i)
            indices.push_back(v[(i + rotate) % 3]);
    }

    // One generator feeds all the draws, so adding, removing or reordering a draw changes the
    // meshes made after it.
    std::mt19937 m_Random;
};
}

TEST(Stripify, RandomManifoldMeshesRoundTripWithTheirWinding)
{
    // The fixed seed makes a run repeatable with the same standard library. The distribution and
    // the shuffle may differ in another library, so a mesh number there can mean a different mesh.
    MeshMaker maker(20240611);
    for (int mesh = 0; mesh < 1000; ++mesh)
    {
        std::vector<uint32_t> indices = maker.Make();
        if (indices.empty())
            continue;
        dynamic_array<uint32_t> strip;
        // Edges here have at most two faces, so refusing a mesh would be an error.
        ASSERT_TRUE(Stripify(indices.data(), uint32_t(indices.size()), strip)) << "mesh " << mesh;
        std::vector<uint32_t> list = StripToList(ToVector(strip));
        // Holds only if no triangle was lost, added or flipped, including those wound against
        // their neighbours.
        ASSERT_EQ(CanonicalTriangles(list), CanonicalTriangles(indices)) << "mesh " << mesh;
    }
}
