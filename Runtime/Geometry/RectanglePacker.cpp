#include "Runtime/Geometry/RectanglePacker.h"
#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"

namespace
{
bool SameFloat(float a, float b)
{
    return a == b || (std::isnan(a) && std::isnan(b));
}
}

PackerNode::PackerNode(float inX, float inY, float inWidth, float inHeight, int32_t inEdges)
    : x(inX), y(inY), width(inWidth), height(inHeight), edges(inEdges)
{
    SetLeafSummary();
}

void PackerNode::SetLeafSummary()
{
    const bool spansX = (edges & (kMinXEdge | kMaxXEdge)) == (kMinXEdge | kMaxXEdge);
    const bool spansY = (edges & (kMinYEdge | kMaxYEdge)) == (kMinYEdge | kMaxYEdge);
    const float none = std::numeric_limits<float>::infinity();
    m_Summary.freeSizes.count = 0;
    m_Summary.maxArea = -std::numeric_limits<float>::infinity();
    if (!taken)
    {
        m_Summary.freeSizes.SetLeaf(width, height);
        m_Summary.maxArea = m_Summary.freeSizes.widths[0] * m_Summary.freeSizes.heights[0];
    }
    m_Summary.minSpanningWidth = !taken && spansX ? width : none;
    m_Summary.minSpanningHeight = !taken && spansY ? height : none;
}

void PackerNode::FreeSizes::SetLeaf(float width, float height)
{
    count = 1;
    // A leaf of no finite size passes fit tests no bound can predict: nothing below it is skipped.
    if (!std::isfinite(width) || !std::isfinite(height))
    {
        widths[0] = heights[0] = std::numeric_limits<float>::infinity();
        return;
    }
    widths[0] = width + 0.5f;
    heights[0] = height + 0.5f;
}

inline bool PackerNode::FreeSizes::Admits(float itemWidth, float itemHeight) const
{
    // The widest step and the tallest one bound every step.
    if (itemWidth > widths[0] || itemHeight > heights[count - 1])
        return false;
    for (int32_t i = 0; i < count; ++i)
    {
        if (itemWidth <= widths[i] && itemHeight <= heights[i])
            return true;
    }
    return false;
}

void PackerNode::FreeSizes::Merge(const FreeSizes& a, const FreeSizes& b)
{
    // Most splits leave one side taken.
    if (a.count == 0 || b.count == 0)
    {
        *this = a.count == 0 ? b : a;
        return;
    }
    // Both staircases run widest first with heights rising; walking them together widest first
    // (the taller of equal widths first) keeps each step that is taller than every wider one.
    float stepWidths[2 * kMaxSteps];
    float stepHeights[2 * kMaxSteps];
    int32_t steps = 0;
    int32_t i = 0, j = 0;
    float tallest = -std::numeric_limits<float>::infinity();
    while (i < a.count || j < b.count)
    {
        const bool fromA = j == b.count || (i < a.count && (a.widths[i] > b.widths[j] || (a.widths[i] == b.widths[j] && a.heights[i] >= b.heights[j])));
        const float width = fromA ? a.widths[i] : b.widths[j];
        const float height = fromA ? a.heights[i++] : b.heights[j++];
        if (height > tallest)
        {
            stepWidths[steps] = width;
            stepHeights[steps] = height;
            ++steps;
            tallest = height;
        }
    }
    // Too many steps: merge the neighbours whose covering step adds the least area.
    while (steps > kMaxSteps)
    {
        int32_t best = 0;
        float bestArea = std::numeric_limits<float>::infinity();
        for (int32_t k = 0; k + 1 < steps; ++k)
        {
            const float area = (stepWidths[k] - stepWidths[k + 1]) * (stepHeights[k + 1] - stepHeights[k]);
            if (area < bestArea)
            {
                bestArea = area;
                best = k;
            }
        }
        stepHeights[best] = stepHeights[best + 1];
        for (int32_t k = best + 1; k + 1 < steps; ++k)
        {
            stepWidths[k] = stepWidths[k + 1];
            stepHeights[k] = stepHeights[k + 1];
        }
        --steps;
    }
    count = steps;
    std::copy(stepWidths, stepWidths + steps, widths);
    std::copy(stepHeights, stepHeights + steps, heights);
}

bool PackerNode::Summary::operator==(const Summary& other) const
{
    const FreeSizes& a = freeSizes;
    const FreeSizes& b = other.freeSizes;
    return a.count == b.count && std::equal(a.widths, a.widths + a.count, b.widths) && std::equal(a.heights, a.heights + a.count, b.heights)
        && SameFloat(minSpanningWidth, other.minSpanningWidth) && SameFloat(minSpanningHeight, other.minSpanningHeight) && SameFloat(maxArea, other.maxArea);
}

bool PackerNode::UpdateSummary()
{
    const Summary before = m_Summary;
    if (children[0] == nullptr)
    {
        SetLeafSummary();
        return !(before == m_Summary);
    }
    const Summary& first = children[0]->m_Summary;
    const Summary& second = children[1]->m_Summary;
    m_Summary.freeSizes.Merge(first.freeSizes, second.freeSizes);
    m_Summary.maxArea = std::max(first.maxArea, second.maxArea);
    m_Summary.minSpanningWidth = std::min(first.minSpanningWidth, second.minSpanningWidth);
    m_Summary.minSpanningHeight = std::min(first.minSpanningHeight, second.minSpanningHeight);
    return !(before == m_Summary);
}

// A leaf takes an item only when it is at most 0.5 larger than the leaf on each axis (the fit
// test with a padding of at least 0), unless a spanning leaf smaller than the item scales it.
inline bool PackerNode::Summary::MayTake(float itemWidth, float itemHeight, const InsertRequest& request) const
{
    // Taken leaves refuse every item, whatever its size.
    if (freeSizes.count == 0)
        return false;
    if (!request.canSkip)
        return true;
    if (request.allowScaling && (!(itemWidth <= minSpanningWidth) || !(itemHeight <= minSpanningHeight)))
        return true;
    // The steps merged into one when the staircase is full cover more than any leaf; the largest
    // free area still bounds an item of no negative side.
    if (itemWidth >= 0.0f && itemHeight >= 0.0f && itemWidth * itemHeight > maxArea)
        return false;
    return freeSizes.Admits(itemWidth, itemHeight);
}

void PackerNode::Reset(float pageWidth, float pageHeight)
{
    Release();
    width = pageWidth;
    height = pageHeight;
    edges = kAllEdges;
    UpdateSummary();
}

// The two children of a split share one block; a node being destroyed needs no summary.
void PackerNode::FreeChildren()
{
    if (children[0] != nullptr)
    {
        PackerNode* pair = children[0];
        pair[0].~PackerNode();
        pair[1].~PackerNode();
        TOVAN_FREE(kMemDefault, pair);
    }
    children[0] = children[1] = nullptr;
}

void PackerNode::Release()
{
    FreeChildren();
    x = y = width = height = 0.0f;
    taken = false;
    edges = 0;
    UpdateSummary();
}

// The two children of a split are made together, in one block of the general heap.
void PackerNode::MakeChildren(float x0, float y0, float width0, float height0, int32_t edges0,
                              float x1, float y1, float width1, float height1, int32_t edges1)
{
    PackerNode* pair = static_cast<PackerNode*>(TOVAN_MALLOC_ALIGNED(kMemDefault, 2 * sizeof(PackerNode), alignof(PackerNode)));
    children[0] = new (&pair[0]) PackerNode(x0, y0, width0, height0, edges0);
    children[1] = new (&pair[1]) PackerNode(x1, y1, width1, height1, edges1);
}

// Cut value: the item's extent plus padding; block copies need cuts on multiples of 4.
static float CutOffset(float extent, float padding, bool roundTo4)
{
    float v = extent + padding;
    if (roundTo4)
    {
        int32_t whole = static_cast<int32_t>(v);
        v = static_cast<float>((whole + 3) & ~3);
    }
    return v;
}

// A cut whose first child would keep the node's whole extent (a float residue above the close-fit
// tolerance, or a block-rounded cut reaching the far side) leaves the same node behind and would be
// repeated without end: the other axis is cut instead, and a node that neither cut makes smaller is
// not split (false).
bool PackerNode::Split(float itemWidth, float itemHeight, bool roundTo4, float paddingX, float paddingY)
{
    const float cutX = CutOffset(itemWidth, paddingX, roundTo4);
    const float cutY = CutOffset(itemHeight, paddingY, roundTo4);
    const bool shrinksX = (x + cutX) - x < width;
    const bool shrinksY = (y + cutY) - y < height;
    const bool preferX = height - itemHeight < width - itemWidth;
    if (preferX ? shrinksX : !shrinksY && shrinksX)
    {
        const float v = cutX;
        int32_t shared = edges & (kMinYEdge | kMaxYEdge);
        MakeChildren(x, y, (x + v) - x, height, shared | (edges & kMinXEdge), x + v, y, (x + width) - (x + v), height, shared | (edges & kMaxXEdge));
        return true;
    }
    if (!shrinksY)
        return false;
    const float v = cutY;
    int32_t shared = edges & (kMinXEdge | kMaxXEdge);
    MakeChildren(x, y, width, (y + v) - y, shared | (edges & kMinYEdge), x, y + v, width, (y + height) - (y + v), shared | (edges & kMaxYEdge));
    return true;
}

PackerNode* PackerNode::Insert(float& itemWidth, float& itemHeight, bool roundTo4, bool allowScaling, float paddingX, float paddingY)
{
    // A NaN or infinite size passes every fit test and would be cut for without end.
    if (!std::isfinite(itemWidth) || !std::isfinite(itemHeight))
        return nullptr;
    const InsertRequest request = {roundTo4, allowScaling, paddingX >= 0.0f && paddingY >= 0.0f, paddingX, paddingY};
    if (!m_Summary.MayTake(itemWidth, itemHeight, request))
        return nullptr;
    bool changed = false;
    return InsertBelow(itemWidth, itemHeight, request, changed);
}

// Called for a node whose summary may take the item. changed tells the caller whether this node's
// summary moved, so that only the summaries along the path to the taken leaf are merged again.
PackerNode* PackerNode::InsertBelow(float& itemWidth, float& itemHeight, const InsertRequest& request, bool& changed)
{
    if (children[0] == nullptr)
    {
        PackerNode* result = InsertIntoLeaf(itemWidth, itemHeight, request.roundTo4, request.allowScaling, request.paddingX, request.paddingY);
        // The leaf may have been split (along first children) whether or not it took the item.
        changed = RefreshFirstChildChain();
        return result;
    }
    bool firstChanged = false, secondChanged = false;
    PackerNode* result = nullptr;
    if (children[0]->m_Summary.MayTake(itemWidth, itemHeight, request))
        result = children[0]->InsertBelow(itemWidth, itemHeight, request, firstChanged);
    if (result == nullptr && children[1]->m_Summary.MayTake(itemWidth, itemHeight, request))
        result = children[1]->InsertBelow(itemWidth, itemHeight, request, secondChanged);
    if (firstChanged || secondChanged)
        changed = UpdateSummary();
    return result;
}

PackerNode* PackerNode::InsertIntoLeaf(float& itemWidth, float& itemHeight, bool roundTo4, bool allowScaling, float paddingX, float paddingY)
{
    PackerNode* node = this;
    // Each round either takes the node or splits it and descends into the first child, which
    // is at most cut once more the other way; the loop therefore ends after a few rounds.
    for (;;)
    {
        if (node->taken)
            return nullptr;
        if (allowScaling)
        {
            bool spansX = (node->edges & (kMinXEdge | kMaxXEdge)) == (kMinXEdge | kMaxXEdge);
            bool spansY = (node->edges & (kMinYEdge | kMaxYEdge)) == (kMinYEdge | kMaxYEdge);
            float scaleX = (spansX && itemWidth > node->width) ? node->width / itemWidth : 1.0f;
            float scaleY = (spansY && itemHeight > node->height) ? node->height / itemHeight : 1.0f;
            float scale = std::min(scaleX, scaleY);
            itemWidth *= scale;
            itemHeight *= scale;
        }
        if (itemWidth > node->width - paddingX + 0.5f)
        {
            // At the page's far border the padding is not needed.
            if ((node->edges & kMaxXEdge) == 0 || itemWidth > node->width)
                return nullptr;
            paddingX = node->width - itemWidth;
        }
        if (itemHeight > node->height - paddingY + 0.5f)
        {
            if ((node->edges & kMaxYEdge) == 0 || itemHeight > node->height)
                return nullptr;
            paddingY = node->height - itemHeight;
        }
        float dw = node->width - itemWidth;
        float dh = node->height - itemHeight;
        bool closeFit = dw <= std::max(2.0f * paddingX, 0.00001f) && dh <= std::max(2.0f * paddingY, 0.00001f);
        // A node that no cut can make smaller is taken as it is.
        if (closeFit || (roundTo4 && dw < 4.0f && dh < 4.0f) || !node->Split(itemWidth, itemHeight, roundTo4, paddingX, paddingY))
        {
            node->taken = true;
            return node;
        }
        node = node->children[0];
    }
}

// Every split of one insertion happens along first children, below the leaf it started at; the
// second children are fresh leaves whose constructor set their summaries.
bool PackerNode::RefreshFirstChildChain()
{
    if (children[0] != nullptr)
        children[0]->RefreshFirstChildChain();
    return UpdateSummary();
}

// The pages of one packing. Every item is offered to the pages in order; most pages refuse it at
// once, so their roots' summaries are kept side by side in one array rather than read from roots
// scattered over the heap.
class PackerPages
{
public:
    PackerPages(float pageWidth, float pageHeight, float padding)
        : m_PageWidth(pageWidth), m_PageHeight(pageHeight), m_Request{false, true, padding >= 0.0f, padding, padding}
    {
    }
    ~PackerPages()
    {
        for (PackerNode* root : m_Roots)
            TOVAN_DELETE(root, kMemDefault);
    }
    PackerPages(const PackerPages&) = delete;
    PackerPages& operator=(const PackerPages&) = delete;

    size_t Count() const { return m_Roots.size(); }

    // Takes a leaf for a finite item in the first page with room, adding a page when none has.
    PackerNode* Insert(float& itemWidth, float& itemHeight, size_t& outPage)
    {
        for (size_t i = 0; i < m_Roots.size(); ++i)
        {
            if (!m_Summaries[i].MayTake(itemWidth, itemHeight, m_Request))
                continue;
            bool changed = false;
            PackerNode* leaf = m_Roots[i]->InsertBelow(itemWidth, itemHeight, m_Request, changed);
            if (changed)
                m_Summaries[i] = m_Roots[i]->m_Summary;
            if (leaf != nullptr)
            {
                outPage = i;
                return leaf;
            }
        }
        PackerNode* root = TOVAN_NEW(PackerNode, kMemDefault)(0.0f, 0.0f, m_PageWidth, m_PageHeight, kAllEdges);
        m_Roots.push_back(root);
        outPage = m_Roots.size() - 1;
        PackerNode* leaf = root->Insert(itemWidth, itemHeight, m_Request.roundTo4, m_Request.allowScaling, m_Request.paddingX, m_Request.paddingY);
        m_Summaries.push_back(root->m_Summary);
        return leaf;
    }

private:
    float m_PageWidth, m_PageHeight;
    PackerNode::InsertRequest m_Request;
    dynamic_array<PackerNode*> m_Roots{kMemDynamicArray};
    dynamic_array<PackerNode::Summary> m_Summaries{kMemDynamicArray};
};

bool PackRectanglesIntoPages(int32_t pageWidth, int32_t pageHeight, Vector2f* sizes, size_t count, float padding,
    Vector2f* outPositions, int32_t* outPages, int32_t& outPageCount)
{
    outPageCount = 0;
    if (!(padding >= 0.0f) || pageWidth < 0 || pageHeight < 0)
        return false;
    for (size_t i = 0; i < count; ++i)
    {
        if (!std::isfinite(sizes[i].x) || !std::isfinite(sizes[i].y))
        {
            ErrorStringFormat("Cannot pack rectangles: size %zu is NaN or infinite.", i);
            return false;
        }
    }
    PackerPages pages(static_cast<float>(pageWidth), static_cast<float>(pageHeight), padding);
    for (size_t i = 0; i < count; ++i)
    {
        size_t page = 0;
        const PackerNode* leaf = pages.Insert(sizes[i].x, sizes[i].y, page);
        // A fresh page scales anything down to fit; only a zero page can still miss, and the
        // item is placed at the page origin rather than left unwritten.
        outPositions[i] = leaf != nullptr ? Vector2f(leaf->x, leaf->y) : Vector2f(0.0f, 0.0f);
        outPages[i] = static_cast<int32_t>(page);
    }
    outPageCount = static_cast<int32_t>(pages.Count());
    return true;
}

bool GenerateTextureAtlas(const Vector2f* sizes, size_t count, int32_t padding, int32_t maxSize, dynamic_array<Rectf>& outRects)
{
    dynamic_array<Vector2f> scaled(kMemTempAlloc);
    scaled.assign(sizes, sizes + count);
    dynamic_array<Vector2f> positions(count, kMemTempAlloc);
    dynamic_array<int32_t> pageOf(count, kMemTempAlloc);
    int32_t pageCount = 0;
    bool packed = PackRectanglesIntoPages(maxSize, maxSize, scaled.data(), count, static_cast<float>(padding), positions.data(), pageOf.data(), pageCount);
    if (!packed || pageCount != 1)
        return false;
    outRects.resize_uninitialized(count);
    for (size_t i = 0; i < count; ++i)
        outRects[i] = Rectf(positions[i].x, positions[i].y, scaled[i].x, scaled[i].y);
    return true;
}
