#pragma once
// Places rectangles into pages with a binary space-partition tree: each insertion cuts a free
// leaf once or twice so that the item sits in its first corner. Sizes and positions are floats
// in pixels. The tree lives only for one packing; nothing persists between calls.
#include <cstddef>
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Math/Rectf.h"
#include "Runtime/Math/Vector2f.h"

// Borders of the page that a node's rectangle touches; the padding is only kept away from the
// near borders, and scaling happens only for a node spanning the whole page on an axis.
enum PackerEdges : int32_t
{
    kMinXEdge = 1,
    kMaxXEdge = 2,
    kMinYEdge = 4,
    kMaxYEdge = 8,
    kAllEdges = 15,
};

class PackerNode
{
public:
    PackerNode() { SetLeafSummary(); }
    PackerNode(float inX, float inY, float inWidth, float inHeight, int32_t inEdges);
    ~PackerNode() { FreeChildren(); }
    PackerNode(const PackerNode&) = delete;
    PackerNode& operator=(const PackerNode&) = delete;

    // Makes this node a fresh page root (0, 0, width, height) touching every border.
    void Reset(float width, float height);
    // Deletes both subtrees and clears the node to an empty leaf.
    void Release();

    // Finds a free leaf for an item of width × height and takes it. With allowScaling the item is
    // scaled down (both axes by one factor) to fit a node that spans the page on the axis that is
    // too large; the sizes are written back. roundTo4 cuts at multiples of 4 (block copies need
    // block-aligned positions). Returns the taken leaf, or null when the item does not fit or
    // a size is NaN or infinite.
    PackerNode* Insert(float& width, float& height, bool roundTo4, bool allowScaling, float paddingX, float paddingY);

    PackerNode* children[2] = {nullptr, nullptr};
    float x = 0.0f, y = 0.0f, width = 0.0f, height = 0.0f;
    bool taken = false;
    int32_t edges = 0;

private:
    // The largest items the free leaves below could take: the staircase of (width, height) pairs,
    // each with the fit test's 0.5 slack added, that no other free leaf exceeds on both axes, widest
    // first. When more leaves stand on the staircase than it holds, neighbouring steps merge into
    // one that covers both, so an item it refuses is refused by every free leaf below.
    struct FreeSizes
    {
        static const int kMaxSteps = 4;
        float widths[kMaxSteps];
        float heights[kMaxSteps];
        int32_t count = 0;

        void SetLeaf(float width, float height);
        void Merge(const FreeSizes& a, const FreeSizes& b);
        bool Admits(float itemWidth, float itemHeight) const;
    };

    // What one insertion asks; skipping needs a padding of at least 0 on both axes.
    struct InsertRequest
    {
        bool roundTo4, allowScaling, canSkip;
        float paddingX, paddingY;
    };

    // A summary of the free leaves below, kept so that a search skips subtrees that cannot take
    // the item: their free sizes, and the smallest extent of a free leaf spanning the page on each
    // axis (an item larger than that is scaled there and may then fit). Skipping changes no result:
    // a skipped leaf would have refused the item without touching it.
    struct Summary
    {
        FreeSizes freeSizes;
        float minSpanningWidth = 0.0f, minSpanningHeight = 0.0f;
        // The largest product of a free leaf's step sides.
        float maxArea = 0.0f;

        bool MayTake(float itemWidth, float itemHeight, const InsertRequest& request) const;
        bool operator==(const Summary& other) const;
    };
    Summary m_Summary;

    PackerNode* InsertBelow(float& itemWidth, float& itemHeight, const InsertRequest& request, bool& changed);
    void SetLeafSummary();
    bool UpdateSummary();
    bool RefreshFirstChildChain();
    PackerNode* InsertIntoLeaf(float& itemWidth, float& itemHeight, bool roundTo4, bool allowScaling, float paddingX, float paddingY);
    void FreeChildren();
};

// Packs items into as many pages of pageWidth × pageHeight as they need, in input order, each
// item going to the first page with room; an item larger than a page is scaled down to fit a
// fresh one. sizes receive the possibly scaled sizes. Fails (page count 0, other outputs
// untouched) for a negative padding or page dimension, and with a logged error for a size that
// is NaN or infinite or when the packing runs out of memory.
[[nodiscard]] bool PackRectanglesIntoPages(int32_t pageWidth, int32_t pageHeight, Vector2f* sizes, size_t count, float padding,
    Vector2f* outPositions, int32_t* outPages, int32_t& outPageCount);

// Packs the sizes into one page of maxSize × maxSize. Succeeds only when everything fits on that
// one page; then outRects get (x, y, width, height) in pixels, the sizes possibly scaled. On
// failure outRects is left as it was.
[[nodiscard]] bool GenerateTextureAtlas(const Vector2f* sizes, size_t count, int32_t padding, int32_t maxSize, dynamic_array<Rectf>& outRects);
