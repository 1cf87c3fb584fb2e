#include "Runtime/Geometry/RectanglePacker.h"
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <new>
#include <emmintrin.h>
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

namespace
{
struct NodeRect
{
    float x, y, width, height;
    int32_t edges;
};

enum class LeafFit
{
    kRefused,
    kTaken,
    kSplit,
};

// A cut whose first child would keep the node's whole extent (a float residue above the close-fit
// tolerance, or a block-rounded cut reaching the far side) leaves the same node behind and would be
// repeated without end: the other axis is cut instead, and a node that neither cut makes smaller is
// not split (false).
bool Split(const NodeRect& n, float itemWidth, float itemHeight, bool roundTo4, float paddingX, float paddingY, NodeRect cut[2])
{
    const float cutX = CutOffset(itemWidth, paddingX, roundTo4);
    const float cutY = CutOffset(itemHeight, paddingY, roundTo4);
    const bool shrinksX = (n.x + cutX) - n.x < n.width;
    const bool shrinksY = (n.y + cutY) - n.y < n.height;
    const bool preferX = n.height - itemHeight < n.width - itemWidth;
    if (preferX ? shrinksX : !shrinksY && shrinksX)
    {
        const float v = cutX;
        const int32_t shared = n.edges & (kMinYEdge | kMaxYEdge);
        cut[0] = {n.x, n.y, (n.x + v) - n.x, n.height, shared | (n.edges & kMinXEdge)};
        cut[1] = {n.x + v, n.y, (n.x + n.width) - (n.x + v), n.height, shared | (n.edges & kMaxXEdge)};
        return true;
    }
    if (!shrinksY)
        return false;
    const float v = cutY;
    const int32_t shared = n.edges & (kMinXEdge | kMaxXEdge);
    cut[0] = {n.x, n.y, n.width, (n.y + v) - n.y, shared | (n.edges & kMinYEdge)};
    cut[1] = {n.x, n.y + v, n.width, (n.y + n.height) - (n.y + v), shared | (n.edges & kMaxYEdge)};
    return true;
}

// One round of an insertion at a free leaf: scales the item when allowed, then refuses it, takes
// the leaf, or gives the two children of a cut, the item going on into the first. The padding
// may drop to what is left at the page's far border, for the rest of the insertion.
LeafFit FitIntoLeaf(const NodeRect& node, float& itemWidth, float& itemHeight, bool roundTo4, bool allowScaling, float& paddingX, float& paddingY,
    NodeRect cut[2])
{
    if (allowScaling)
    {
        bool spansX = (node.edges & (kMinXEdge | kMaxXEdge)) == (kMinXEdge | kMaxXEdge);
        bool spansY = (node.edges & (kMinYEdge | kMaxYEdge)) == (kMinYEdge | kMaxYEdge);
        float scaleX = (spansX && itemWidth > node.width) ? node.width / itemWidth : 1.0f;
        float scaleY = (spansY && itemHeight > node.height) ? node.height / itemHeight : 1.0f;
        float scale = std::min(scaleX, scaleY);
        itemWidth *= scale;
        itemHeight *= scale;
    }
    if (itemWidth > node.width - paddingX + 0.5f)
    {
        // At the page's far border the padding is not needed.
        if ((node.edges & kMaxXEdge) == 0 || itemWidth > node.width)
            return LeafFit::kRefused;
        paddingX = node.width - itemWidth;
    }
    if (itemHeight > node.height - paddingY + 0.5f)
    {
        if ((node.edges & kMaxYEdge) == 0 || itemHeight > node.height)
            return LeafFit::kRefused;
        paddingY = node.height - itemHeight;
    }
    float dw = node.width - itemWidth;
    float dh = node.height - itemHeight;
    bool closeFit = dw <= std::max(2.0f * paddingX, 0.00001f) && dh <= std::max(2.0f * paddingY, 0.00001f);
    // A node that no cut can make smaller is taken as it is.
    if (closeFit || (roundTo4 && dw < 4.0f && dh < 4.0f) || !Split(node, itemWidth, itemHeight, roundTo4, paddingX, paddingY, cut))
        return LeafFit::kTaken;
    return LeafFit::kSplit;
}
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
        NodeRect cut[2];
        const LeafFit fit = FitIntoLeaf({node->x, node->y, node->width, node->height, node->edges}, itemWidth, itemHeight, roundTo4, allowScaling,
            paddingX, paddingY, cut);
        if (fit == LeafFit::kRefused)
            return nullptr;
        if (fit == LeafFit::kTaken)
        {
            node->taken = true;
            return node;
        }
        // The two children of a split are made together, in one block of the general heap. Without
        // it the leaf stays whole and the item is not placed (the allocator reported why).
        PackerNode* pair = static_cast<PackerNode*>(TOVAN_MALLOC_ALIGNED(kMemDefault, 2 * sizeof(PackerNode), alignof(PackerNode)));
        if (pair == nullptr)
            return nullptr;
        node->children[0] = new (&pair[0]) PackerNode(cut[0].x, cut[0].y, cut[0].width, cut[0].height, cut[0].edges);
        node->children[1] = new (&pair[1]) PackerNode(cut[1].x, cut[1].y, cut[1].width, cut[1].height, cut[1].edges);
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

namespace
{
// Maps floats (never NaN) to unsigned integers in the same order, -0 before +0.
uint32_t OrderedBits(float v)
{
    uint32_t bits;
    std::memcpy(&bits, &v, sizeof(bits));
    return (bits & 0x80000000u) != 0 ? ~bits : bits | 0x80000000u;
}

// The upper 16 bits of a bound's ordered bits, rounded up: a value whose ordered bits exceed the
// code shifted back up exceeds the bound. Zero is left for "no bound". -0 is taken as +0 first,
// so that no +0 is taken to exceed a -0 bound.
uint16_t UpperBoundCode(float bound)
{
    return uint16_t((uint64_t(OrderedBits(bound + 0.0f)) + 0xffffu) >> 16);
}

// What the free leaves below a node of a page could take, kept for searches that ask about many
// items of one packing. A node's summary and child link fill half a cache line, so the two
// children of a split, which are neighbours, share one line. Free leaves fall into a few classes
// of width and, apart from that, into a few classes of height, both fixed for the packing: for
// each width class the tallest free leaf at least that wide is kept, for each height class the
// widest leaf at least that tall (sides with the fit test's 0.5 slack added), and the largest leaf
// area, each as an upper-bound code; 0 stands for none. Every code of a parent is then the maximum
// of its children's, eight to an instruction. Flags in the link tell whether a free leaf below
// spans the page on an axis: an item larger than the page there is scaled and may then fit.
struct alignas(32) SearchNode
{
    static constexpr int kClasses = 6;
    static constexpr int kTallest = 0;
    static constexpr int kWidest = kTallest + kClasses;
    static constexpr int kMaxArea = kWidest + kClasses;
    static constexpr int kCodes = 14;
    static constexpr uint32_t kSpansX = 1u << 30;
    static constexpr uint32_t kSpansY = 1u << 31;
    static constexpr uint32_t kChildMask = kSpansX - 1;

    // Class 0 has no lower bound, so the first code is 0 only without free leaves; the last
    // code is not used.
    uint16_t codes[kCodes];
    // The first child's index (0, the first page's root, never a child, for a leaf) and the flags.
    uint32_t link;

    struct Classes
    {
        // Ascending lower bounds, the first minus infinity.
        float widths[kClasses];
        float heights[kClasses];
    };

    uint32_t FirstChild() const { return link & kChildMask; }

    void SetLeaf(const NodeRect& rect, bool taken, const Classes& classes)
    {
        std::fill(codes, codes + kCodes, uint16_t(0));
        link &= kChildMask;
        if (taken)
            return;
        // A leaf of no finite size passes fit tests no bound can predict: nothing below it is skipped.
        const bool finite = std::isfinite(rect.width) && std::isfinite(rect.height);
        const float infinity = std::numeric_limits<float>::infinity();
        const float width = finite ? rect.width + 0.5f : infinity;
        const float height = finite ? rect.height + 0.5f : infinity;
        const uint16_t widthCode = UpperBoundCode(width), heightCode = UpperBoundCode(height);
        for (int k = 0; k < kClasses; ++k)
        {
            if (width >= classes.widths[k])
                codes[kTallest + k] = heightCode;
            if (height >= classes.heights[k])
                codes[kWidest + k] = widthCode;
        }
        codes[kMaxArea] = UpperBoundCode(width * height);
        if ((rect.edges & (kMinXEdge | kMaxXEdge)) == (kMinXEdge | kMaxXEdge))
            link |= kSpansX;
        if ((rect.edges & (kMinYEdge | kMaxYEdge)) == (kMinYEdge | kMaxYEdge))
            link |= kSpansY;
    }

    // Sets the codes and flags to those of both children together; true when any changed.
    bool SetMerged(const SearchNode& a, const SearchNode& b)
    {
        static_assert(sizeof(SearchNode) == 32 && offsetof(SearchNode, link) == 2 * kCodes, "a pair of nodes fills one cache line");
        const __m128i* pa = reinterpret_cast<const __m128i*>(&a);
        const __m128i* pb = reinterpret_cast<const __m128i*>(&b);
        __m128i* own = reinterpret_cast<__m128i*>(this);
        const uint32_t flags = (a.link | b.link) & ~kChildMask;
        const uint32_t child = FirstChild();
        bool changed = (link & ~kChildMask) != flags;
        for (int i = 0; i < 2; ++i)
        {
            // max(x, y) = y + (x - y saturated at 0), for unsigned 16-bit lanes.
            const __m128i y = _mm_load_si128(pb + i);
            const __m128i merged = _mm_add_epi16(y, _mm_subs_epu16(_mm_load_si128(pa + i), y));
            // The link's two lanes are no codes.
            const int kept = i == 0 ? 0xffff : 0x0fff;
            changed |= (_mm_movemask_epi8(_mm_cmpeq_epi16(merged, _mm_load_si128(own + i))) & kept) != kept;
            _mm_store_si128(own + i, merged);
        }
        link = child | flags;
        return changed;
    }
};

// An item as the summaries' tests see it: its sides' classes and ordered bits, and the flags of
// the spanning leaves that would scale it (those of the axes on which it is larger than the page).
struct ItemKey
{
    int widthClass, heightClass;
    uint32_t widthBits, heightBits;
    // 0 for an item with a negative side, which no area bounds.
    uint32_t areaBits;
    uint32_t scalingSpans;
};

// False only when no free leaf below can take the item: a leaf takes an item only when it is at
// most 0.5 larger than the leaf on each axis (the padding is never negative here), unless a leaf
// spanning the page on an axis scales an item larger than the page there. A node without free
// leaves has no flags and only zero codes, which every ordered bits exceed.
inline bool MayTake(const SearchNode& node, const ItemKey& item)
{
    if ((node.link & item.scalingSpans) != 0)
        return true;
    const bool fitsArea = item.areaBits <= uint32_t(node.codes[SearchNode::kMaxArea]) << 16;
    const bool fitsHeight = item.heightBits <= uint32_t(node.codes[SearchNode::kTallest + item.widthClass]) << 16;
    const bool fitsWidth = item.widthBits <= uint32_t(node.codes[SearchNode::kWidest + item.heightClass]) << 16;
    return fitsArea & fitsHeight & fitsWidth;
}

// The pages of one packing, in one arena of nodes that lives as long as the packing. The two
// children of a split are neighbours, named by the first one's index. What a search reads of a
// pair (summaries and child links) is one cache line, apart from the rectangles that only the leaf
// being cut needs. Every item is offered to the pages in order and most pages refuse it at once,
// so the roots' summaries are also copied side by side in one array.
class PackerPages
{
public:
    // The padding must not be negative; the sizes only choose the summaries' classes.
    PackerPages(float pageWidth, float pageHeight, float padding, const Vector2f* sizes, size_t count)
        : m_PageWidth(pageWidth), m_PageHeight(pageHeight), m_Padding(padding), m_Search(kMemDynamicArray), m_Rects(kMemDynamicArray),
          m_Roots(kMemDynamicArray), m_RootSummaries(kMemDynamicArray), m_Path(kMemDynamicArray)
    {
        // Most insertions cut a leaf once or twice; the guess only saves the first regrowths.
        const size_t guess = 4 * std::min<size_t>(count, kMaxGuessedItems) + 2;
        m_Search.reserve(guess);
        m_Rects.reserve(guess);
        ChooseClassBounds(sizes, count, &Vector2f::x, m_Classes.widths);
        ChooseClassBounds(sizes, count, &Vector2f::y, m_Classes.heights);
    }
    PackerPages(const PackerPages&) = delete;
    PackerPages& operator=(const PackerPages&) = delete;

    size_t Count() const { return m_Roots.size(); }
    bool OutOfMemory() const { return m_OutOfMemory; }

    // Takes a leaf for a finite item in the first page with room, adding a page when none has.
    // Answers the leaf's position, or (0, 0) for a page that cannot hold anything.
    Vector2f Insert(float& itemWidth, float& itemHeight, size_t& outPage)
    {
        SetItemClasses(itemWidth, itemHeight);
        for (size_t i = 0; i < m_Roots.size(); ++i)
        {
            if (!MayTake(m_RootSummaries[i]))
                continue;
            const uint32_t leaf = InsertIntoPage(m_Roots[i], itemWidth, itemHeight);
            m_RootSummaries[i] = Search(m_Roots[i]);
            if (m_OutOfMemory)
                return Vector2f(0.0f, 0.0f);
            if (leaf != kNoNode)
            {
                outPage = i;
                return Vector2f(Rect(leaf).x, Rect(leaf).y);
            }
        }
        outPage = m_Roots.size();
        // A root takes a pair's room too, so that every pair fills one cache line.
        const uint32_t root = uint32_t(m_Search.size());
        const NodeRect page = {0.0f, 0.0f, m_PageWidth, m_PageHeight, kAllEdges};
        // A push that could not grow its array leaves the size as it was.
        const size_t pages = m_Roots.size();
        if (AddPair(page, page))
        {
            m_Roots.push_back(root);
            m_RootSummaries.push_back(Search(root));
        }
        if (m_Roots.size() != pages + 1 || m_RootSummaries.size() != pages + 1)
        {
            ReportOutOfMemory();
            return Vector2f(0.0f, 0.0f);
        }
        uint32_t leaf = kNoNode;
        if (MayTake(Search(root)))
            leaf = InsertIntoPage(root, itemWidth, itemHeight);
        m_RootSummaries[pages] = Search(root);
        return leaf != kNoNode ? Vector2f(Rect(leaf).x, Rect(leaf).y) : Vector2f(0.0f, 0.0f);
    }

private:
    struct RectNode
    {
        float x, y, width, height;
        int32_t edges;
        bool taken;
    };
    static constexpr uint32_t kNoNode = ~0u;
    static constexpr size_t kMaxGuessedItems = 1u << 16;
    // The search path keeps a node's index and, in the low bit, whether it went on to the second child.
    static constexpr uint32_t kMaxNodes = SearchNode::kChildMask + 1;

    // The classes split a sample of the item sides into equal parts, so that most items are told
    // apart from leaves a little smaller than them.
    static void ChooseClassBounds(const Vector2f* sizes, size_t count, float Vector2f::*side, float (&bounds)[SearchNode::kClasses])
    {
        const size_t kSample = 256;
        float sample[kSample];
        const size_t taken = std::min(count, kSample);
        for (size_t i = 0; i < taken; ++i)
            sample[i] = sizes[i * count / taken].*side;
        std::sort(sample, sample + taken);
        bounds[0] = -std::numeric_limits<float>::infinity();
        for (int k = 1; k < SearchNode::kClasses; ++k)
            bounds[k] = taken != 0 ? sample[size_t(k) * taken / SearchNode::kClasses] : std::numeric_limits<float>::infinity();
    }

    static int ClassOf(float side, const float (&bounds)[SearchNode::kClasses])
    {
        int sideClass = 0;
        for (int k = 1; k < SearchNode::kClasses; ++k)
            sideClass += bounds[k] <= side;
        return sideClass;
    }

    void SetItemClasses(float itemWidth, float itemHeight)
    {
        const bool hasArea = itemWidth >= 0.0f && itemHeight >= 0.0f;
        m_Item.widthClass = ClassOf(itemWidth, m_Classes.widths);
        m_Item.heightClass = ClassOf(itemHeight, m_Classes.heights);
        m_Item.widthBits = OrderedBits(itemWidth);
        m_Item.heightBits = OrderedBits(itemHeight);
        m_Item.areaBits = hasArea ? OrderedBits(itemWidth * itemHeight) : 0;
        m_Item.scalingSpans = (itemWidth > m_PageWidth ? SearchNode::kSpansX : 0) | (itemHeight > m_PageHeight ? SearchNode::kSpansY : 0);
    }

    bool MayTake(const SearchNode& node) const { return ::MayTake(node, m_Item); }

    SearchNode& Search(uint32_t node) { return m_Search[node]; }
    RectNode& Rect(uint32_t node) { return m_Rects[node]; }

    void ReportOutOfMemory()
    {
        if (!m_OutOfMemory)
            ErrorString("Cannot pack rectangles: out of memory for the packing tree.");
        m_OutOfMemory = true;
    }

    // Appends two fresh leaves; false when the arena cannot grow. Growth moves the nodes.
    bool AddPair(const NodeRect& first, const NodeRect& second)
    {
        const size_t count = m_Search.size();
        if (count + 2 > m_Search.capacity() || count + 2 > m_Rects.capacity())
        {
            const size_t grown = 2 * count + 2;
            if (grown > kMaxNodes || !m_Search.reserve(grown) || !m_Rects.reserve(grown))
                return false;
        }
        for (const NodeRect& r : {first, second})
        {
            SearchNode& search = m_Search.push_back_within_capacity();
            search.link = 0;
            search.SetLeaf(r, false, m_Classes);
            m_Rects.push_back_within_capacity() = {r.x, r.y, r.width, r.height, r.edges, false};
        }
        return true;
    }

    // Searches the page's leaves in depth-first order, first children first, entering only
    // subtrees whose summaries may take the item; the path down is kept so that a search that
    // fails in one subtree goes on with the next, and so that a cut or taken leaf refreshes the
    // summaries above it, up to the first that does not change.
    uint32_t InsertIntoPage(uint32_t root, float& itemWidth, float& itemHeight)
    {
        m_Path.resize_uninitialized(0);
        uint32_t node = root;
        for (;;)
        {
            const uint32_t first = Search(node).FirstChild();
            uint32_t next = kNoNode;
            if (first != 0)
            {
                if (MayTake(Search(first)))
                    next = PushStep(node, false, first);
                else if (MayTake(Search(first + 1)))
                    next = PushStep(node, true, first + 1);
            }
            else
            {
                bool changed = false;
                const uint32_t leaf = InsertIntoLeaf(node, itemWidth, itemHeight, changed);
                if (changed)
                    RefreshAbove(node);
                if (leaf != kNoNode || m_OutOfMemory)
                    return leaf;
                // A spanning leaf may have scaled the item and still refused it.
                SetItemClasses(itemWidth, itemHeight);
            }
            node = next != kNoNode ? next : Backtrack();
            if (node == kNoNode)
                return kNoNode;
        }
    }

    uint32_t PushStep(uint32_t node, bool second, uint32_t child)
    {
        if (!m_Path.has_owned_room() && !m_Path.reserve(2 * m_Path.capacity() + 16))
        {
            ReportOutOfMemory();
            return kNoNode;
        }
        m_Path.push_back_within_capacity() = node << 1 | uint32_t(second);
        return child;
    }

    // The next second child on the path that may take the item, its parent's step turned to it.
    uint32_t Backtrack()
    {
        while (!m_Path.empty() && !m_OutOfMemory)
        {
            uint32_t& step = m_Path.back();
            const uint32_t parent = step >> 1;
            const uint32_t second = Search(parent).FirstChild() + 1;
            if ((step & 1) == 0 && MayTake(Search(second)))
            {
                step |= 1;
                return second;
            }
            m_Path.pop_back();
        }
        return kNoNode;
    }

    // Every split of one insertion happens along first children, below the leaf it started at.
    void RefreshAbove(uint32_t start)
    {
        RefreshFirstChildChain(start);
        for (size_t i = m_Path.size(); i-- > 0;)
        {
            const uint32_t parent = m_Path[i] >> 1;
            SearchNode& s = Search(parent);
            if (!s.SetMerged(Search(s.FirstChild()), Search(s.FirstChild() + 1)))
                return;
        }
    }

    void RefreshFirstChildChain(uint32_t node)
    {
        SearchNode& s = Search(node);
        const uint32_t first = s.FirstChild();
        if (first == 0)
        {
            const RectNode& r = Rect(node);
            s.SetLeaf({r.x, r.y, r.width, r.height, r.edges}, r.taken, m_Classes);
            return;
        }
        RefreshFirstChildChain(first);
        s.SetMerged(Search(first), Search(first + 1));
    }

    // One insertion at a free leaf, cutting it along first children until the item is placed.
    // changed tells whether the leaf was taken or cut; a cut leaf may still refuse the item when a
    // float residue leaves the first child too small.
    uint32_t InsertIntoLeaf(uint32_t node, float& itemWidth, float& itemHeight, bool& changed)
    {
        float paddingX = m_Padding, paddingY = m_Padding;
        for (;;)
        {
            RectNode& n = Rect(node);
            if (n.taken)
                return kNoNode;
            NodeRect cut[2];
            const LeafFit fit = FitIntoLeaf({n.x, n.y, n.width, n.height, n.edges}, itemWidth, itemHeight, false, true, paddingX, paddingY, cut);
            if (fit == LeafFit::kRefused)
                return kNoNode;
            changed = true;
            if (fit == LeafFit::kTaken)
            {
                n.taken = true;
                return node;
            }
            // Without room for the cut the item is refused and the packing fails.
            const uint32_t first = uint32_t(m_Search.size());
            if (!AddPair(cut[0], cut[1]))
            {
                ReportOutOfMemory();
                return kNoNode;
            }
            Search(node).link |= first;
            node = first;
        }
    }

    float m_PageWidth, m_PageHeight, m_Padding;
    bool m_OutOfMemory = false;
    ItemKey m_Item = {};
    SearchNode::Classes m_Classes;
    dynamic_array<SearchNode, 2 * alignof(SearchNode)> m_Search;
    dynamic_array<RectNode> m_Rects;
    dynamic_array<uint32_t> m_Roots;
    dynamic_array<SearchNode, alignof(SearchNode)> m_RootSummaries;
    dynamic_array<uint32_t> m_Path;
};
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
    PackerPages pages(static_cast<float>(pageWidth), static_cast<float>(pageHeight), padding, sizes, count);
    for (size_t i = 0; i < count; ++i)
    {
        size_t page = 0;
        // A fresh page scales anything down to fit; only a zero page can still miss, and the
        // item is placed at the page origin rather than left unwritten.
        outPositions[i] = pages.Insert(sizes[i].x, sizes[i].y, page);
        outPages[i] = static_cast<int32_t>(page);
        if (pages.OutOfMemory())
            return false;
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
