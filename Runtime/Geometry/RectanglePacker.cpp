#include "Runtime/Geometry/RectanglePacker.h"
#include <algorithm>
#include <cmath>
#include <cstring>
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

// One page of PackRectanglesIntoPages: its tree, and the tree's free leaves in depth-first order
// with the largest item each takes at the page's padding. Offering an item to the leaves in that
// order and skipping those too small is the tree's own first fit, without walking down to them
// again for every item (the trees grow into long chains); the page's largest free sizes refuse
// most items at once.
class PackerPage
{
public:
    PackerPage(float width, float height, float padding) : m_Padding(padding)
    {
        m_Root.Reset(width, height);
        m_Leaves.push_back(MakeFreeLeaf(&m_Root));
        UpdateBounds(0);
    }

    // Takes the same leaf as m_Root.Insert(width, height, false, true, padding, padding) would.
    PackerNode* Insert(float& itemWidth, float& itemHeight)
    {
        // Only an item larger than the page is scaled by a leaf spanning it (a spanning leaf was
        // never cut across and keeps the page's extent); each leaf is then offered it in turn.
        const bool mayScale = !(itemWidth <= m_Root.width && itemHeight <= m_Root.height);
        if (!mayScale && !m_PageBounds.MayHold(itemWidth, itemHeight))
            return nullptr;
        for (size_t i = 0; i < m_Leaves.size(); ++i)
        {
            if (!mayScale)
            {
                i = NextFitting(i, itemWidth, itemHeight);
                if (i == m_Leaves.size())
                    break;
            }
            PackerNode* leaf = m_Leaves[i].node;
            PackerNode* taken = leaf->InsertIntoLeaf(itemWidth, itemHeight, false, true, m_Padding, m_Padding);
            if (taken == nullptr && leaf->children[0] == nullptr)
                continue;
            // The leaf was split (and possibly refused the item below the cut): its free pieces
            // take its place; like the tree, this item is not offered to them again.
            const size_t replaced = i;
            i += ReplaceLeaf(i) - 1;
            UpdateBounds(replaced);
            if (taken != nullptr)
                return taken;
        }
        return nullptr;
    }

private:
    struct FreeLeaf
    {
        float fitWidth, fitHeight;
        PackerNode* node;
    };

    // The leaf's fit test without scaling, as one bound per axis: the item may reach 0.5 past the
    // padding, or the whole leaf at the page's far border.
    FreeLeaf MakeFreeLeaf(PackerNode* node) const
    {
        float fitWidth = node->width - m_Padding + 0.5f;
        float fitHeight = node->height - m_Padding + 0.5f;
        if ((node->edges & kMaxXEdge) != 0)
            fitWidth = std::max(fitWidth, node->width);
        if ((node->edges & kMaxYEdge) != 0)
            fitHeight = std::max(fitHeight, node->height);
        return FreeLeaf{fitWidth, fitHeight, node};
    }

    // The largest item bounds of a run of entries: an item beyond them fits none of them.
    struct Bounds
    {
        float width, height, area;
        bool MayHold(float itemWidth, float itemHeight) const
        {
            return itemWidth <= width && itemHeight <= height && !(itemWidth >= 0.0f && itemHeight >= 0.0f && itemWidth * itemHeight > area);
        }
    };
    static constexpr size_t kBlockSize = 16;

    // The first entry from index on whose bounds hold the item, or the entry count; blocks of
    // entries whose bounds refuse it are passed over whole.
    size_t NextFitting(size_t index, float itemWidth, float itemHeight) const
    {
        const FreeLeaf* leaves = m_Leaves.data();
        const size_t count = m_Leaves.size();
        while (index < count)
        {
            const size_t block = index / kBlockSize;
            const size_t blockEnd = std::min(count, (block + 1) * kBlockSize);
            if (!m_Blocks[block].MayHold(itemWidth, itemHeight))
            {
                index = blockEnd;
                continue;
            }
            // Both tests at once: a short-circuit pair mispredicts on every leaf wide enough but too low.
            for (; index < blockEnd; ++index)
            {
                if ((itemWidth <= leaves[index].fitWidth) & (itemHeight <= leaves[index].fitHeight))
                    return index;
            }
        }
        return count;
    }

    void CollectFreeLeaves(PackerNode* node, dynamic_array<FreeLeaf>& out) const
    {
        if (node->children[0] != nullptr)
        {
            CollectFreeLeaves(node->children[0], out);
            CollectFreeLeaves(node->children[1], out);
        }
        else if (!node->taken)
            out.push_back(MakeFreeLeaf(node));
    }

    // Replaces the entry at index by the free leaves of its subtree; returns how many there are.
    size_t ReplaceLeaf(size_t index)
    {
        m_Pieces.clear();
        CollectFreeLeaves(m_Leaves[index].node, m_Pieces);
        const size_t oldSize = m_Leaves.size();
        const size_t count = m_Pieces.size();
        if (count > 1)
            m_Leaves.resize_uninitialized(oldSize + count - 1);
        std::memmove(m_Leaves.data() + index + count, m_Leaves.data() + index + 1, (oldSize - index - 1) * sizeof(FreeLeaf));
        if (count == 0)
            m_Leaves.resize_uninitialized(oldSize - 1);
        std::memcpy(m_Leaves.data() + index, m_Pieces.data(), count * sizeof(FreeLeaf));
        return count;
    }

    // Entries from index on moved or changed: their blocks' bounds are taken again.
    void UpdateBounds(size_t index)
    {
        const size_t count = m_Leaves.size();
        const size_t blockCount = (count + kBlockSize - 1) / kBlockSize;
        m_Blocks.resize_uninitialized(blockCount);
        for (size_t block = index / kBlockSize; block < blockCount; ++block)
        {
            float maxWidth = -std::numeric_limits<float>::infinity(), maxHeight = maxWidth, maxArea = maxWidth;
            const size_t end = std::min(count, (block + 1) * kBlockSize);
            for (size_t i = block * kBlockSize; i < end; ++i)
            {
                const FreeLeaf& leaf = m_Leaves[i];
                maxWidth = std::max(maxWidth, leaf.fitWidth);
                maxHeight = std::max(maxHeight, leaf.fitHeight);
                if (leaf.fitWidth >= 0.0f && leaf.fitHeight >= 0.0f)
                    maxArea = std::max(maxArea, leaf.fitWidth * leaf.fitHeight);
            }
            m_Blocks[block] = Bounds{maxWidth, maxHeight, maxArea};
        }
        Bounds page = {-std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity()};
        for (const Bounds& b : m_Blocks)
            page = Bounds{std::max(page.width, b.width), std::max(page.height, b.height), std::max(page.area, b.area)};
        m_PageBounds = page;
    }

    PackerNode m_Root;
    dynamic_array<FreeLeaf> m_Leaves{kMemDynamicArray};
    dynamic_array<FreeLeaf> m_Pieces{kMemDynamicArray};
    float m_Padding;
    dynamic_array<Bounds> m_Blocks{kMemDynamicArray};
    Bounds m_PageBounds = {0.0f, 0.0f, 0.0f};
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
    dynamic_array<PackerPage*> pages(kMemDynamicArray);
    for (size_t i = 0; i < count; ++i)
    {
        PackerNode* leaf = nullptr;
        size_t page = 0;
        for (; page < pages.size() && leaf == nullptr; ++page)
            leaf = pages[page]->Insert(sizes[i].x, sizes[i].y);
        if (leaf == nullptr)
        {
            PackerPage* fresh = TOVAN_NEW(PackerPage, kMemDefault)(static_cast<float>(pageWidth), static_cast<float>(pageHeight), padding);
            pages.push_back(fresh);
            page = pages.size();
            leaf = fresh->Insert(sizes[i].x, sizes[i].y);
        }
        // A fresh page scales anything down to fit; only a zero page can still miss, and the
        // item is placed at the page origin rather than left unwritten.
        outPositions[i] = leaf != nullptr ? Vector2f(leaf->x, leaf->y) : Vector2f(0.0f, 0.0f);
        outPages[i] = static_cast<int32_t>(page - 1);
    }
    outPageCount = static_cast<int32_t>(pages.size());
    for (PackerPage* page : pages)
        TOVAN_DELETE(page, kMemDefault);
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
