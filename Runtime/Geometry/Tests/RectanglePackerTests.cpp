#include "Runtime/Geometry/RectanglePacker.h"
#include <algorithm>
#include <limits>
#include <vector>
#include <gtest/gtest.h>
#include "Runtime/Testing/ChildProcess.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/Memory/AddressSpaceLimit.h"

namespace
{
struct Placement { float x, y; };

bool operator<(const Placement& a, const Placement& b) { return a.y != b.y ? a.y < b.y : a.x < b.x; }

struct PackResult
{
    bool ok = false;
    int32_t pageCount = -1;
    std::vector<Vector2f> sizes, positions;
    std::vector<int32_t> pages;
};

PackResult Pack(int32_t pageWidth, int32_t pageHeight, std::vector<Vector2f> sizes, float padding)
{
    PackResult r;
    r.sizes = sizes;
    r.positions.assign(sizes.size(), Vector2f(-1.0f, -1.0f));
    r.pages.assign(sizes.size(), -1);
    r.ok = PackRectanglesIntoPages(pageWidth, pageHeight, r.sizes.data(), r.sizes.size(), padding, r.positions.data(), r.pages.data(), r.pageCount);
    return r;
}

bool Overlap(Vector2f pa, Vector2f sa, Vector2f pb, Vector2f sb)
{
    return pa.x < pb.x + sb.x && pb.x < pa.x + sa.x && pa.y < pb.y + sb.y && pb.y < pa.y + sa.y;
}

TEST(RectanglePacker, FourQuartersFillOnePage)
{
    PackResult r = Pack(128, 128, {{64, 64}, {64, 64}, {64, 64}, {64, 64}}, 0.0f);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(1, r.pageCount);
    std::vector<Placement> got;
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ(0, r.pages[i]);
        EXPECT_EQ(Vector2f(64, 64), r.sizes[i]);
        got.push_back({r.positions[i].x, r.positions[i].y});
    }
    std::sort(got.begin(), got.end());
    const Placement expected[] = {{0, 0}, {64, 0}, {0, 64}, {64, 64}};
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ(expected[i].x, got[i].x);
        EXPECT_EQ(expected[i].y, got[i].y);
    }
}

TEST(RectanglePacker, SingleItemPlacement)
{
    struct Case { const char* name; int32_t page; Vector2f size; float padding; Vector2f expectedSize; };
    const Case cases[] = {
        // A fresh page spans every border, so an oversized item is scaled by the smaller ratio.
        {"oversized item scaled to the page", 256, {300, 100}, 0.0f, {256, 256.0f * 100.0f / 300.0f}},
        // The padding is dropped at the page's far borders, never demanded beyond them.
        {"padding dropped at the far border", 128, {128, 128}, 2.0f, {128, 128}},
        {"small item with padding", 128, {10, 20}, 2.0f, {10, 20}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        PackResult r = Pack(c.page, c.page, {c.size}, c.padding);
        ASSERT_TRUE(r.ok);
        EXPECT_EQ(1, r.pageCount);
        EXPECT_EQ(0, r.pages[0]);
        EXPECT_EQ(Vector2f(0, 0), r.positions[0]);
        EXPECT_FLOAT_EQ(c.expectedSize.x, r.sizes[0].x);
        EXPECT_FLOAT_EQ(c.expectedSize.y, r.sizes[0].y);
    }
}

TEST(RectanglePacker, RejectsNegativeInputsWithoutWriting)
{
    struct Case { const char* name; int32_t width, height; float padding; };
    const Case cases[] = {
        {"negative padding", 64, 64, -1.0f},
        {"negative width", -64, 64, 0.0f},
        {"negative height", 64, -64, 0.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        PackResult r = Pack(c.width, c.height, {{8, 8}}, c.padding);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(0, r.pageCount);
        EXPECT_EQ(-1, r.pages[0]);
        EXPECT_EQ(Vector2f(-1, -1), r.positions[0]);
    }
}

// Such a size passes every fit test, and the tree would be cut for it without end.
TEST(RectanglePacker, RefusesSizesThatAreNotFiniteNumbers)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();
    const Vector2f cases[] = {{nan, 8}, {8, nan}, {infinity, 8}, {8, -infinity}};
    for (const Vector2f& bad : cases)
    {
        SCOPED_TRACE(testing::Message() << bad.x << " x " << bad.y);
        LogCapture log;
        PackResult r = Pack(64, 64, {{8, 8}, bad}, 0.0f);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(0, r.pageCount);
        EXPECT_EQ(-1, r.pages[0]);
        EXPECT_EQ(Vector2f(-1, -1), r.positions[0]);
        EXPECT_TRUE(log.Contains("size 1 ")) << "the error names the item";

        PackerNode root;
        root.Reset(64, 64);
        float w = bad.x, h = bad.y;
        EXPECT_EQ(nullptr, root.Insert(w, h, false, true, 0.0f, 0.0f));
        EXPECT_EQ(nullptr, root.children[0]) << "the tree is not cut";
    }
    std::vector<Vector2f> sizes = {{16, 16}, {nan, 16}};
    dynamic_array<Rectf> rects(kMemDynamicArray);
    LogCapture log;
    EXPECT_FALSE(GenerateTextureAtlas(sizes.data(), sizes.size(), 0, 64, rects));
    EXPECT_TRUE(rects.empty());
}

TEST(RectanglePacker, NoItemsUseNoPage)
{
    PackResult r = Pack(64, 64, {}, 0.0f);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(0, r.pageCount);
}

// Items that overflow one page open further pages; items on one page never overlap and keep
// the padding between each other.
TEST(RectanglePacker, OverflowOpensPagesWithoutOverlap)
{
    std::vector<Vector2f> sizes;
    for (int i = 0; i < 40; ++i)
        sizes.push_back(Vector2f(static_cast<float>(8 + (i * 7) % 29), static_cast<float>(6 + (i * 11) % 31)));
    const float padding = 1.0f;
    PackResult r = Pack(64, 64, sizes, padding);
    ASSERT_TRUE(r.ok);
    EXPECT_GT(r.pageCount, 1);
    for (size_t i = 0; i < sizes.size(); ++i)
    {
        ASSERT_GE(r.pages[i], 0);
        ASSERT_LT(r.pages[i], r.pageCount);
        EXPECT_EQ(sizes[i], r.sizes[i]) << "items smaller than a page are not scaled";
        EXPECT_LE(r.positions[i].x + r.sizes[i].x, 64.0f);
        EXPECT_LE(r.positions[i].y + r.sizes[i].y, 64.0f);
        for (size_t j = 0; j < i; ++j)
        {
            if (r.pages[i] != r.pages[j])
                continue;
            Vector2f padded(r.sizes[j].x + padding, r.sizes[j].y + padding);
            EXPECT_FALSE(Overlap(r.positions[i], r.sizes[i], r.positions[j], padded)) << i << " overlaps " << j;
        }
    }
}

TEST(RectanglePacker, GenerateTextureAtlasNeedsExactlyOnePage)
{
    const Rectf kUntouched(-1, -1, -1, -1);
    struct Case { const char* name; std::vector<Vector2f> sizes; int32_t maxSize; bool ok; };
    const Case cases[] = {
        {"fits one page", {{64, 64}, {64, 32}}, 128, true},
        {"needs two pages", {{128, 128}, {128, 128}}, 128, false},
        {"negative maximum size", {{4, 4}}, -8, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        dynamic_array<Rectf> rects(kMemDynamicArray);
        rects.push_back(kUntouched);
        EXPECT_EQ(c.ok, GenerateTextureAtlas(c.sizes.data(), c.sizes.size(), 0, c.maxSize, rects));
        if (!c.ok)
        {
            ASSERT_EQ(1u, rects.size());
            EXPECT_EQ(kUntouched, rects[0]);
            continue;
        }
        ASSERT_EQ(c.sizes.size(), rects.size());
        EXPECT_EQ(Rectf(0, 0, 64, 64), rects[0]);
        EXPECT_EQ(64.0f, rects[1].width);
        EXPECT_EQ(32.0f, rects[1].height);
    }
}

TEST(RectanglePacker, RoundTo4CutsOnBlockBoundaries)
{
    PackerNode root;
    root.Reset(64, 64);
    float w = 5, h = 64;
    PackerNode* first = root.Insert(w, h, true, false, 0.0f, 0.0f);
    ASSERT_NE(nullptr, first);
    float w2 = 8, h2 = 8;
    PackerNode* second = root.Insert(w2, h2, true, false, 0.0f, 0.0f);
    ASSERT_NE(nullptr, second);
    EXPECT_EQ(8.0f, second->x) << "a 5-pixel item takes a cut rounded up to 8";
    EXPECT_EQ(0.0f, second->y);
}

// A cut that would leave the node its whole extent (a block-rounded cut reaching the far side, or
// a float residue just above the close-fit tolerance far from the origin) used to be repeated
// without end; such a node is now taken as it is.
TEST(RectanglePacker, CutsThatCannotShrinkANodeEndTheInsertion)
{
    {
        SCOPED_TRACE("block-rounded cut reaching the far side");
        PackerNode root;
        root.Reset(8, 8);
        float w = 4, h = 4;
        PackerNode* leaf = root.Insert(w, h, true, false, 1.0f, 1.0f);
        ASSERT_NE(nullptr, leaf);
        EXPECT_EQ(0.0f, leaf->x);
        EXPECT_EQ(0.0f, leaf->y);
    }
    {
        SCOPED_TRACE("fractional widths along a wide strip");
        PackerNode root;
        root.Reset(2048, 64);
        std::vector<Vector2f> placed, sizes;
        for (int i = 0; i < 60; ++i)
        {
            float w = 7.3f + 0.37f * float(i), h = 64;
            const PackerNode* leaf = root.Insert(w, h, false, false, 0.0f, 0.0f);
            if (leaf == nullptr)
                continue;
            for (size_t k = 0; k < placed.size(); ++k)
                EXPECT_FALSE(Overlap(placed[k], sizes[k], Vector2f(leaf->x, leaf->y), Vector2f(w, h))) << "item " << i;
            placed.push_back(Vector2f(leaf->x, leaf->y));
            sizes.push_back(Vector2f(w, h));
        }
        EXPECT_EQ(60u, placed.size());
    }
}
}

// A split whose two children cannot be allocated leaves the leaf whole and places nothing,
// instead of building nodes in a null block (run in a child whose address space is nearly full).
TEST(RectanglePacker, ASplitWithoutMemoryPlacesNothing)
{
#if TOVAN_SYSTEM_ALLOCATOR
    // The sanitizers' allocators end the process when the system refuses them memory.
    GTEST_SKIP() << "needs the engine's allocator, which answers null when memory runs out";
#endif
    // A fresh process: a forked one keeps the free blocks earlier tests left, which can hold
    // the whole tree without asking the system for memory.
    ChildResult result = RunInFreshProcess([] {
        // Room for 40,000 items, far more than the memory left can split for; rows of 200 items
        // keep the tree (and the insertion's recursion) shallow.
        PackerNode root;
        root.Reset(2.0e7f, 2.0e7f);
        LimitAddressSpace(size_t(1) << 20);
        for (int i = 0; i < 40000; ++i)
        {
            float w = 1.0e5f, h = 1.0e5f;
            if (root.Insert(w, h, false, false, 0.0f, 0.0f) == nullptr)
                return 0;
        }
        return 1;
    });
    EXPECT_EQ(result.exitCode, 0) << "signal " << result.signal << "\n" << result.output;
}
