#include "Runtime/Geometry/RectanglePacker.h"
#include <algorithm>
#include <cmath>
#include <limits>
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"

PackerNode::PackerNode(float inX, float inY, float inWidth, float inHeight, int32_t inEdges)
    : x(inX), y(inY), width(inWidth), height(inHeight), edges(inEdges)
{
    UpdateSummary();
}

void PackerNode::UpdateSummary()
{
    if (children[0] != nullptr)
    {
        m_MaxFreeWidth = std::max(children[0]->m_MaxFreeWidth, children[1]->m_MaxFreeWidth);
        m_MaxFreeHeight = std::max(children[0]->m_MaxFreeHeight, children[1]->m_MaxFreeHeight);
        m_MaxFreeArea = std::max(children[0]->m_MaxFreeArea, children[1]->m_MaxFreeArea);
        m_MinSpanningWidth = std::min(children[0]->m_MinSpanningWidth, children[1]->m_MinSpanningWidth);
        m_MinSpanningHeight = std::min(children[0]->m_MinSpanningHeight, children[1]->m_MinSpanningHeight);
        return;
    }
    const bool spansX = (edges & (kMinXEdge | kMaxXEdge)) == (kMinXEdge | kMaxXEdge);
    const bool spansY = (edges & (kMinYEdge | kMaxYEdge)) == (kMinYEdge | kMaxYEdge);
    m_MaxFreeWidth = taken ? -1.0f : width;
    m_MaxFreeHeight = taken ? -1.0f : height;
    // With the 0.5 slack of the fit test on both sides.
    m_MaxFreeArea = taken ? -1.0f : (width + 0.5f) * (height + 0.5f);
    const float none = std::numeric_limits<float>::infinity();
    m_MinSpanningWidth = !taken && spansX ? width : none;
    m_MinSpanningHeight = !taken && spansY ? height : none;
}

// A leaf takes an item only when it is at most 0.5 larger than the leaf on each axis (the fit
// test with a padding of at least 0), unless a spanning leaf smaller than the item scales it.
bool PackerNode::CannotTake(float itemWidth, float itemHeight, bool allowScaling, float paddingX, float paddingY) const
{
    if (!(paddingX >= 0.0f && paddingY >= 0.0f))
        return false;
    if (allowScaling && (!(itemWidth <= m_MinSpanningWidth) || !(itemHeight <= m_MinSpanningHeight)))
        return false;
    if (itemWidth > m_MaxFreeWidth + 0.5f || itemHeight > m_MaxFreeHeight + 0.5f)
        return true;
    // Two negative sides would make a large positive area for an item that fits anywhere.
    return itemWidth >= 0.0f && itemHeight >= 0.0f && itemWidth * itemHeight > m_MaxFreeArea;
}

void PackerNode::Reset(float pageWidth, float pageHeight)
{
    Release();
    width = pageWidth;
    height = pageHeight;
    edges = kAllEdges;
    UpdateSummary();
}

void PackerNode::Release()
{
    for (PackerNode*& child : children)
    {
        if (child != nullptr)
            TOVAN_DELETE(child, kMemDefault);
        child = nullptr;
    }
    x = y = width = height = 0.0f;
    taken = false;
    edges = 0;
    UpdateSummary();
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
        children[0] = TOVAN_NEW(PackerNode, kMemDefault)(x, y, (x + v) - x, height, shared | (edges & kMinXEdge));
        children[1] = TOVAN_NEW(PackerNode, kMemDefault)(x + v, y, (x + width) - (x + v), height, shared | (edges & kMaxXEdge));
        return true;
    }
    if (!shrinksY)
        return false;
    const float v = cutY;
    int32_t shared = edges & (kMinXEdge | kMaxXEdge);
    children[0] = TOVAN_NEW(PackerNode, kMemDefault)(x, y, width, (y + v) - y, shared | (edges & kMinYEdge));
    children[1] = TOVAN_NEW(PackerNode, kMemDefault)(x, y + v, width, (y + height) - (y + v), shared | (edges & kMaxYEdge));
    return true;
}

PackerNode* PackerNode::Insert(float& itemWidth, float& itemHeight, bool roundTo4, bool allowScaling, float paddingX, float paddingY)
{
    // A NaN or infinite size passes every fit test and would be cut for without end.
    if (!std::isfinite(itemWidth) || !std::isfinite(itemHeight))
        return nullptr;
    return InsertFinite(itemWidth, itemHeight, roundTo4, allowScaling, paddingX, paddingY);
}

PackerNode* PackerNode::InsertFinite(float& itemWidth, float& itemHeight, bool roundTo4, bool allowScaling, float paddingX, float paddingY)
{
    if (CannotTake(itemWidth, itemHeight, allowScaling, paddingX, paddingY))
        return nullptr;
    if (children[0] == nullptr)
    {
        PackerNode* result = InsertIntoLeaf(itemWidth, itemHeight, roundTo4, allowScaling, paddingX, paddingY);
        // The leaf may have been split (along first children) whether or not it took the item.
        RefreshFirstChildChain();
        return result;
    }
    PackerNode* result = children[0]->InsertFinite(itemWidth, itemHeight, roundTo4, allowScaling, paddingX, paddingY);
    if (result == nullptr)
        result = children[1]->InsertFinite(itemWidth, itemHeight, roundTo4, allowScaling, paddingX, paddingY);
    UpdateSummary();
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
void PackerNode::RefreshFirstChildChain()
{
    if (children[0] != nullptr)
        children[0]->RefreshFirstChildChain();
    UpdateSummary();
}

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
    dynamic_array<PackerNode*> pages(kMemDynamicArray);
    for (size_t i = 0; i < count; ++i)
    {
        PackerNode* leaf = nullptr;
        size_t page = 0;
        for (; page < pages.size() && leaf == nullptr; ++page)
            leaf = pages[page]->Insert(sizes[i].x, sizes[i].y, false, true, padding, padding);
        if (leaf == nullptr)
        {
            PackerNode* root = TOVAN_NEW(PackerNode, kMemDefault)(0.0f, 0.0f, static_cast<float>(pageWidth), static_cast<float>(pageHeight), kAllEdges);
            pages.push_back(root);
            page = pages.size();
            leaf = root->Insert(sizes[i].x, sizes[i].y, false, true, padding, padding);
        }
        // A fresh page scales anything down to fit; only a zero page can still miss, and the
        // item is placed at the page origin rather than left unwritten.
        outPositions[i] = leaf != nullptr ? Vector2f(leaf->x, leaf->y) : Vector2f(0.0f, 0.0f);
        outPages[i] = static_cast<int32_t>(page - 1);
    }
    outPageCount = static_cast<int32_t>(pages.size());
    for (PackerNode* root : pages)
        TOVAN_DELETE(root, kMemDefault);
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
