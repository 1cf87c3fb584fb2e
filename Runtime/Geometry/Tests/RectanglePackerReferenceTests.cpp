// The packer's searches skip parts of the tree that cannot take an item. This compares it, over
// many random inputs, with a plain tree that tries every leaf in depth-first order: the pages,
// positions and scaled sizes must be bit-identical.
#include "Runtime/Geometry/RectanglePacker.h"
#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <vector>
#include <gtest/gtest.h>

namespace
{
// A rectangle on a page, either a leaf or cut into two children. Both children are created
// together, so a null children[0] is enough to recognise a leaf.
struct PlainNode
{
    std::unique_ptr<PlainNode> children[2];
    float x = 0.0f, y = 0.0f, width = 0.0f, height = 0.0f;
    // Set when an item gets the leaf. Nothing here clears it, so a leaf is not used twice.
    bool taken = false;
    // Bits for the page borders this rectangle touches. They decide whether an item may be scaled
    // down to fit and whether padding may be given up.
    int32_t edges = 0;

    PlainNode(float inX, float inY, float inWidth, float inHeight, int32_t inEdges)
        : x(inX), y(inY), width(inWidth), height(inHeight), edges(inEdges) {}
};

float PlainCut(float extent, float padding, bool roundTo4)
{
    // Rounding drops the fraction first and then goes up to a multiple of 4: 13.2 becomes 13 and
    // then 16, while 12.5 becomes 12.
    float v = extent + padding;
    if (roundTo4)
        v = static_cast<float>((static_cast<int32_t>(v) + 3) & ~3);
    return v;
}

// The other axis is cut when a cut would leave the node its whole extent; a node neither cut
// shrinks is not split.
bool PlainSplit(PlainNode& n, float itemWidth, float itemHeight, bool roundTo4, float paddingX, float paddingY)
{
    const float cutX = PlainCut(itemWidth, paddingX, roundTo4);
    const float cutY = PlainCut(itemHeight, paddingY, roundTo4);
    // The cut position is rounded to float before the width is taken back from it, with the same
    // sum that sizes the child below. At x = 33554432 floats are 4 apart, so a cut of 1 gives a
    // width of 0; comparing cutX itself would disagree with the child made.
    const bool shrinksX = (n.x + cutX) - n.x < n.width;
    const bool shrinksY = (n.y + cutY) - n.y < n.height;
    // The axis with more space left over is preferred. A 30 x 20 item in a 100 x 60 leaf leaves 70
    // and 40, so x is cut, giving 30 x 60 and 70 x 60 without padding.
    const bool preferX = n.height - itemHeight < n.width - itemWidth;
    // The conditional operator binds loosest here: when y is preferred, x is cut only if a y cut
    // would not shrink the node.
    if (preferX ? shrinksX : !shrinksY && shrinksX)
    {
        // Both halves keep the parent's y borders, but the min x border passes to the first half
        // alone and the max x border to the second.
        const int32_t shared = n.edges & (kMinYEdge | kMaxYEdge);
        n.children[0] = std::make_unique<PlainNode>(n.x, n.y, (n.x + cutX) - n.x, n.height, shared | (n.edges & kMinXEdge));
        // The second width is what remains up to the parent's far end. Width minus cutX could
        // round differently and break the exact comparison.
        n.children[1] = std::make_unique<PlainNode>(n.x + cutX, n.y, (n.x + n.width) - (n.x + cutX), n.height, shared | (n.edges & kMaxXEdge));
        return true;
    }
    if (!shrinksY)
        return false;
    const int32_t shared = n.edges & (kMinXEdge | kMaxXEdge);
    n.children[0] = std::make_unique<PlainNode>(n.x, n.y, n.width, (n.y + cutY) - n.y, shared | (n.edges & kMinYEdge));
    n.children[1] = std::make_unique<PlainNode>(n.x, n.y + cutY, n.width, (n.y + n.height) - (n.y + cutY), shared | (n.edges & kMaxYEdge));
    return true;
}

// The sizes are references, so scaling done by a leaf that then refuses the item stays in force
// for leaves tried later. Padding is passed by value, so a reduction lasts only for the descent
// from that leaf.
PlainNode* PlainInsert(PlainNode* node, float& w, float& h, bool roundTo4, bool allowScaling, float paddingX, float paddingY)
{
    if (node->children[0] != nullptr)
    {
        if (PlainNode* r = PlainInsert(node->children[0].get(), w, h, roundTo4, allowScaling, paddingX, paddingY))
            return r;
        return PlainInsert(node->children[1].get(), w, h, roundTo4, allowScaling, paddingX, paddingY);
    }
    // A pass refuses the item, takes the leaf, or splits it and moves to the first child. The
    // second child stays free for later items.
    for (;;)
    {
        if (node->taken)
            return nullptr;
        if (allowScaling)
        {
            // Scaling applies where the leaf reaches both opposite page borders and so has the
            // page's full extent on that axis. Both sides shrink by the smaller factor, which
            // keeps the proportions: 300 x 90 on an empty 128 x 96 page becomes 128 x 38.4.
            const bool spansX = (node->edges & (kMinXEdge | kMaxXEdge)) == (kMinXEdge | kMaxXEdge);
            const bool spansY = (node->edges & (kMinYEdge | kMaxYEdge)) == (kMinYEdge | kMaxYEdge);
            const float scaleX = (spansX && w > node->width) ? node->width / w : 1.0f;
            const float scaleY = (spansY && h > node->height) ? node->height / h : 1.0f;
            const float scale = std::min(scaleX, scaleY);
            w *= scale;
            h *= scale;
        }
        // The fit test allows half a unit of slack. With a leaf width of 64 and padding 2, an item
        // 62.5 wide passes and one 63 wide does not. On the page's max x border, though, 63 is
        // still accepted, with the padding cut to 1.
        if (w > node->width - paddingX + 0.5f)
        {
            if ((node->edges & kMaxXEdge) == 0 || w > node->width)
                return nullptr;
            paddingX = node->width - w;
        }
        if (h > node->height - paddingY + 0.5f)
        {
            if ((node->edges & kMaxYEdge) == 0 || h > node->height)
                return nullptr;
            paddingY = node->height - h;
        }
        const float dw = node->width - w;
        const float dh = node->height - h;
        // The slack can make these leftovers slightly negative, which also counts as close.
        // Otherwise up to twice the padding is left unused instead of being split off.
        const bool closeFit = dw <= std::max(2.0f * paddingX, 0.00001f) && dh <= std::max(2.0f * paddingY, 0.00001f);
        // PlainSplit changes the tree, so it must come last, after the reasons to take the leaf
        // whole have failed. If it cannot split, the leaf is taken as it is.
        if (closeFit || (roundTo4 && dw < 4.0f && dh < 4.0f) || !PlainSplit(*node, w, h, roundTo4, paddingX, paddingY))
        {
            node->taken = true;
            return node;
        }
        // The child goes through the same tests again. The 30 x 20 item above first gets 30 x 60,
        // and then a y cut leaves the 30 x 20 leaf it takes.
        node = node->children[0].get();
    }
}

// The sizes start as requested and end as scaled; the three vectors share the item's index.
struct Packing
{
    std::vector<Vector2f> sizes, positions;
    std::vector<int32_t> pages;
    int32_t pageCount = 0;
};

Packing PlainPack(int32_t pageWidth, int32_t pageHeight, std::vector<Vector2f> sizes, float padding)
{
    Packing p;
    p.sizes = std::move(sizes);
    std::vector<std::unique_ptr<PlainNode>> roots;
    for (Vector2f& size : p.sizes)
    {
        PlainNode* leaf = nullptr;
        size_t page = 0;
        // The increment also runs after a successful insert, so page ends one past the page that
        // took the item. The branch for a new page sets the same offset, which makes page - 1
        // right in both cases.
        for (; page < roots.size() && leaf == nullptr; ++page)
            leaf = PlainInsert(roots[page].get(), size.x, size.y, false, true, padding, padding);
        if (leaf == nullptr)
        {
            roots.push_back(std::make_unique<PlainNode>(0.0f, 0.0f, float(pageWidth), float(pageHeight), kAllEdges));
            page = roots.size();
            leaf = PlainInsert(roots.back().get(), size.x, size.y, false, true, padding, padding);
        }
        // An item that even a new page refuses gets position (0, 0) and that page's index.
        p.positions.push_back(leaf != nullptr ? Vector2f(leaf->x, leaf->y) : Vector2f(0.0f, 0.0f));
        p.pages.push_back(int32_t(page - 1));
    }
    p.pageCount = int32_t(roots.size());
    return p;
}

void ExpectSameBits(float expected, float actual, const char* what, size_t item)
{
    // Equality lets 0 match -0, and two NaNs, which do not compare equal, are accepted as a match.
    EXPECT_TRUE(expected == actual || (std::isnan(expected) && std::isnan(actual))) << what << " of item " << item << ": " << expected << " vs " << actual;
}

struct RandomCase
{
    const char* name;
    int32_t pageWidth, pageHeight;
    int minSide, maxSide;
    bool fractional;
    float padding;
    size_t count;
};

std::vector<Vector2f> RandomSizes(const RandomCase& rc, uint32_t seed)
{
    // Standard libraries may turn the same seed into different sizes, which does no harm because
    // both packers receive the same list.
    std::mt19937 engine(seed);
    std::uniform_int_distribution<int> side(rc.minSide, rc.maxSide);
    std::uniform_int_distribution<int> hundredths(0, 99);
    std::vector<Vector2f> sizes;
    for (size_t i = 0; i < rc.count; ++i)
    {
        float w = float(side(engine)), h = float(side(engine));
        if (rc.fractional)
        {
            w += float(hundredths(engine)) / 100.0f;
            h += float(hundredths(engine)) / 100.0f;
        }
        sizes.push_back(Vector2f(w, h));
    }
    return sizes;
}

// With a page height of 0 the scale is 0 / h = 0, so those items shrink to 0 x 0 and still find a
// leaf.
const RandomCase kRandomCases[] = {
    {"whole sizes over many pages", 512, 512, 4, 128, false, 0.0f, 1500},
    {"fractional sizes with padding", 300, 200, 1, 90, true, 1.5f, 800},
    {"items larger than the page are scaled", 128, 96, 8, 300, true, 2.0f, 400},
    {"wide page, tall items", 1024, 64, 2, 100, false, 0.0f, 600},
    {"large padding", 256, 256, 1, 64, true, 7.0f, 600},
    {"small items in a big page", 2048, 2048, 4, 256, false, 0.0f, 3000},
    {"negative and zero sides", 256, 192, -24, 64, true, 1.0f, 600},
    {"fewer items than size classes", 64, 64, 1, 80, true, 0.5f, 3},
    {"page of no height", 64, 0, 1, 32, false, 0.0f, 40},
    // Far from the origin a float cut can leave the first child narrower than the item.
    {"sizes beyond float precision", 1 << 26, 1 << 26, 100000, 20000000, true, 3.0f, 400},
};

// Packs the sizes both ways and compares every page, position and scaled size bit for bit.
void ExpectSamePacking(int32_t pageWidth, int32_t pageHeight, const std::vector<Vector2f>& sizes, float padding)
{
    const Packing expected = PlainPack(pageWidth, pageHeight, sizes, padding);
    Packing got;
    got.sizes = sizes;
    // Starting values of -1 make a page or position that was not written stand out.
    got.positions.assign(sizes.size(), Vector2f(-1, -1));
    got.pages.assign(sizes.size(), -1);
    ASSERT_TRUE(PackRectanglesIntoPages(pageWidth, pageHeight, got.sizes.data(), got.sizes.size(), padding, got.positions.data(), got.pages.data(),
        got.pageCount));
    ASSERT_EQ(expected.pageCount, got.pageCount);
    for (size_t i = 0; i < sizes.size(); ++i)
    {
        // Later placements depend on earlier ones, so the comparison stops at the first item on a
        // different page.
        ASSERT_EQ(expected.pages[i], got.pages[i]) << "item " << i;
        ExpectSameBits(expected.positions[i].x, got.positions[i].x, "x", i);
        ExpectSameBits(expected.positions[i].y, got.positions[i].y, "y", i);
        ExpectSameBits(expected.sizes[i].x, got.sizes[i].x, "width", i);
        ExpectSameBits(expected.sizes[i].y, got.sizes[i].y, "height", i);
    }
}

TEST(RectanglePackerReference, PagesMatchThePlainTreeOverRandomInputs)
{
    for (const RandomCase& rc : kRandomCases)
    {
        SCOPED_TRACE(rc.name);
        for (uint32_t seed = 1; seed <= 5; ++seed)
        {
            SCOPED_TRACE(testing::Message() << "seed " << seed);
            ExpectSamePacking(rc.pageWidth, rc.pageHeight, RandomSizes(rc, seed), rc.padding);
        }
    }
}

// A strip spanning the first page's width scales an item wider than the page and still refuses
// it; the item goes on at its scaled size and fits a narrower leaf of the second page.
TEST(RectanglePackerReference, ItemScaledAndRefusedGoesOnAtItsScaledSize)
{
    // Item 0 leaves a 100 x 20 strip on page 0. Items 1 and 2 are too tall for it and open page 1,
    // leaving a leaf 99.7 wide and 60 high. Item 3 meets the strip, is scaled by 1/3 to 100 x 50
    // and is refused for its height. On page 1 the width of 100 passes within the half-unit slack;
    // at its first size of 300 it would have needed a third page.
    const std::vector<Vector2f> sizes = {{100, 80}, {0.3f, 100}, {99.7f, 40}, {300, 150}};
    ExpectSamePacking(100, 100, sizes, 0.0f);
    Packing got;
    got.sizes = sizes;
    got.positions.assign(sizes.size(), Vector2f(-1, -1));
    got.pages.assign(sizes.size(), -1);
    ASSERT_TRUE(PackRectanglesIntoPages(100, 100, got.sizes.data(), got.sizes.size(), 0.0f, got.positions.data(), got.pages.data(), got.pageCount));
    EXPECT_EQ(2, got.pageCount);
    EXPECT_EQ(1, got.pages[3]);
    EXPECT_EQ(Vector2f(100, 50), got.sizes[3]);
}

// Signed zeros compare equal but order apart in their bits; sides of no or negative extent still
// go where the plain tree puts them.
TEST(RectanglePackerReference, SignedZeroAndNegativeSidesMatchThePlainTree)
{
    const std::vector<Vector2f> sizes = {{-0.0f, 5}, {0, 0}, {-0.0f, -0.0f}, {30, 20}, {-0.0f, 12}, {12, -0.0f}, {-3, 7}, {7, -3},
        {64, 64}, {0, 64}, {-0.0f, 64}, {64, -0.0f}, {40, 40}, {-5, -5}, {24, 24}};
    // The 64 x 64 item equals the page. With padding 2 it exceeds the 62.5 limit, but an empty
    // page touches the max borders, so the padding falls to 0 and the item still fits.
    for (const float padding : {0.0f, 2.0f})
    {
        SCOPED_TRACE(testing::Message() << "padding " << padding);
        ExpectSamePacking(64, 64, sizes, padding);
    }
}

// The atlas builder inserts into one tree with block-rounded cuts and no scaling, and a full tree
// refuses; the same sequence of inserts must take the same leaves or refuse at the same items.
TEST(RectanglePackerReference, SingleTreeInsertsMatchThePlainTree)
{
    struct TreeCase { const char* name; bool roundTo4, allowScaling; float padding; };
    const TreeCase treeCases[] = {
        {"block-rounded cuts", true, false, 0.0f},
        {"block-rounded cuts with padding", true, false, 2.0f},
        {"plain cuts with padding", false, false, 1.0f},
        {"scaling", false, true, 0.5f},
    };
    // RandomSizes reads just the side limits, the fractional flag and the count, so the other
    // fields are fillers.
    const RandomCase sizesCase = {"", 0, 0, 1, 160, true, 0.0f, 400};
    for (const TreeCase& tc : treeCases)
    {
        SCOPED_TRACE(tc.name);
        for (uint32_t seed = 1; seed <= 5; ++seed)
        {
            const std::vector<Vector2f> sizes = RandomSizes(sizesCase, seed + 100u);
            PlainNode plain(0.0f, 0.0f, 512.0f, 384.0f, kAllEdges);
            PackerNode root;
            root.Reset(512.0f, 384.0f);
            for (size_t i = 0; i < sizes.size(); ++i)
            {
                // Each tree works on its own copy because an insert may scale it. The copies are
                // compared even when the item is refused.
                float pw = sizes[i].x, ph = sizes[i].y, w = sizes[i].x, h = sizes[i].y;
                const PlainNode* expected = PlainInsert(&plain, pw, ph, tc.roundTo4, tc.allowScaling, tc.padding, tc.padding);
                const PackerNode* got = root.Insert(w, h, tc.roundTo4, tc.allowScaling, tc.padding, tc.padding);
                // Once the trees disagree on an item, later leaves can no longer be compared, so
                // the test ends. This check also means got is not null past the continue below.
                ASSERT_EQ(expected == nullptr, got == nullptr) << "item " << i << ", seed " << seed;
                ExpectSameBits(pw, w, "width", i);
                ExpectSameBits(ph, h, "height", i);
                if (expected == nullptr)
                    continue;
                ExpectSameBits(expected->x, got->x, "x", i);
                ExpectSameBits(expected->y, got->y, "y", i);
                ExpectSameBits(expected->width, got->width, "leaf width", i);
                ExpectSameBits(expected->height, got->height, "leaf height", i);
            }
        }
    }
}

// A node never reset is an empty leaf at the origin: items within the fit test's slack still take it.
TEST(RectanglePackerReference, UntouchedNodeActsAsAnEmptyLeaf)
{
    // The node has width 0, so the half-unit slack alone decides: 0.25 and 0.5 pass, while 0.75 is
    // refused because the node touches no page border.
    const Vector2f cases[] = {{0.25f, 0.25f}, {0.5f, 0.0f}, {0.75f, 0.25f}};
    for (const Vector2f& size : cases)
    {
        SCOPED_TRACE(testing::Message() << size.x << " x " << size.y);
        PlainNode plain(0.0f, 0.0f, 0.0f, 0.0f, 0);
        PackerNode node;
        float pw = size.x, ph = size.y, w = size.x, h = size.y;
        EXPECT_EQ(PlainInsert(&plain, pw, ph, false, false, 0.0f, 0.0f) != nullptr, node.Insert(w, h, false, false, 0.0f, 0.0f) != nullptr);
    }
}
}
