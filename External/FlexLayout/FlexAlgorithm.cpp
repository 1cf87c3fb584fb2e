// The layout pass. A node is laid out to a border-box size for the room its parent offers in each
// direction (exactly, at most, or unbounded). A container first sizes its children: each flow
// child gets a basis on the main axis (its flex basis, its own size, or its content size), the
// children break into lines where wrapping allows, each line grows or shrinks its children by
// their factors within their bounds, and the lines stack on the cross axis. Only then are the
// children placed (justify, align, align-content) and laid out for good, absolute children last
// against the container's padding box.
//
// Sizing a child is a pass of its own that places nothing; its answers are kept for the pass, so
// the few sizings a parent asks of each child do not multiply down a deep tree.
#include "External/FlexLayout/Internal/FlexNode.h"
#include <algorithm>
#include <cmath>
#include "Runtime/Core/Logging/LogAssert.h"

namespace
{
// Number of the current pass. Nodes are stamped with it, so sizes cached under another number are
// dropped without walking the tree to clear them.
uint32_t s_LayoutPass = 0;
bool s_LayoutRunning = false;
// Counts the nested LayoutNode calls now on the stack, to stop runaway recursion.
int s_LayoutDepth = 0;
bool s_DepthReported = false;

// An unset value is NaN, which is unequal even to itself, so it must be tested this way and not
// with ==.
bool Defined(float value) { return !std::isnan(value); }
float OrZero(float value) { return std::isnan(value) ? 0.0f : value; }
// Two unbounded rooms have to count as equal, or a cached size for an unbounded axis would never
// be found.
bool SameRoom(float a, float b) { return (std::isnan(a) && std::isnan(b)) || a == b; }

// Axis 0 is horizontal and 1 vertical, and the sides run left 0, top 1, right 2, bottom 3. The far
// side of an axis is thus two further on: vertical leads at 1 and trails at 3.
int LeadingSide(int axis) { return axis; }
int TrailingSide(int axis) { return axis + 2; }

// Sides are CSSEdgeLeft, Top, Right, Bottom.
float EdgeValue(const float (&edges)[CSSEdgeCount], int side, CSSDirection direction)
{
    // The most specific edge wins: start or end, then left or right, then horizontal, then all. In
    // a right-to-left node the left side reads the end edge. A direction still set to inherit is
    // read as left to right.
    if (side == CSSEdgeLeft || side == CSSEdgeRight)
    {
        const bool leftToRight = direction != CSSDirectionRTL;
        const int relative = (side == CSSEdgeLeft) == leftToRight ? CSSEdgeStart : CSSEdgeEnd;
        if (Defined(edges[relative]))
            return edges[relative];
        if (Defined(edges[side]))
            return edges[side];
        if (Defined(edges[CSSEdgeHorizontal]))
            return edges[CSSEdgeHorizontal];
    }
    else
    {
        if (Defined(edges[side]))
            return edges[side];
        if (Defined(edges[CSSEdgeVertical]))
            return edges[CSSEdgeVertical];
    }
    // May still be unset. Margins, borders and paddings then count as zero, while position lookups
    // test for it, since an unset side differs from a side at 0.
    return edges[CSSEdgeAll];
}

// A margin may be negative and pull neighbours closer; border and padding below are held at zero
// or more.
float Margin(const CSSNode* node, int side, CSSDirection direction) { return OrZero(EdgeValue(node->style.margin, side, direction)); }
float Margins(const CSSNode* node, int axis, CSSDirection direction)
{
    return Margin(node, LeadingSide(axis), direction) + Margin(node, TrailingSide(axis), direction);
}
float Border(const CSSNode* node, int side, CSSDirection direction)
{
    return std::max(0.0f, OrZero(EdgeValue(node->style.border, side, direction)));
}
float PaddingAndBorder(const CSSNode* node, int side, CSSDirection direction)
{
    return std::max(0.0f, OrZero(EdgeValue(node->style.padding, side, direction))) + Border(node, side, direction);
}
float PaddingsAndBorders(const CSSNode* node, int axis, CSSDirection direction)
{
    return PaddingAndBorder(node, LeadingSide(axis), direction) + PaddingAndBorder(node, TrailingSide(axis), direction);
}

// The offset a relative node moves by on an axis (its leading position, else minus its trailing
// one); for an absolute node the two sides it is pinned to.
float RelativeOffset(const CSSNode* node, int axis, CSSDirection direction)
{
    const float leading = EdgeValue(node->style.position, LeadingSide(axis), direction);
    if (Defined(leading))
        return leading;
    const float trailing = EdgeValue(node->style.position, TrailingSide(axis), direction);
    return Defined(trailing) ? -trailing : 0.0f;
}

CSSDirection ResolveDirection(const CSSNode* node, CSSDirection parentDirection)
{
    if (node->style.direction != CSSDirectionInherit)
        return node->style.direction;
    return parentDirection != CSSDirectionInherit ? parentDirection : CSSDirectionLTR;
}

// The node's own size on an axis, or the one its aspect ratio gives from the other axis.
float StyleSize(const CSSNode* node, int axis)
{
    const float own = node->style.dimensions[axis];
    if (Defined(own))
        return own;
    const float ratio = node->style.aspectRatio;
    const float other = node->style.dimensions[1 - axis];
    // A ratio of zero or less counts as unset, which also keeps the division below away from zero.
    // The ratio is width over height: with ratio 2, a height of 50 gives a width of 100.
    if (!Defined(ratio) || !(ratio > 0.0f) || !Defined(other))
        return CSSUndefined;
    return axis == kFlexRow ? other * ratio : other / ratio;
}

// Within the node's min and max, and never below its padding and border.
float Bound(const CSSNode* node, int axis, float value, CSSDirection direction)
{
    // The order decides conflicts: the minimum is applied after the maximum and so beats it, and
    // padding plus border beats both. With maximum 50 and minimum 80, a value of 100 becomes 50
    // and then 80.
    const float maximum = node->style.maxDimensions[axis];
    const float minimum = node->style.minDimensions[axis];
    if (Defined(maximum) && value > maximum)
        value = maximum;
    if (Defined(minimum) && value < minimum)
        value = minimum;
    return std::max(value, PaddingsAndBorders(node, axis, direction));
}

// What a parent offers a node on each axis, as a border-box size with the node's margins already
// taken off.
struct Room
{
    float size[2] = {CSSUndefined, CSSUndefined};
    CSSMeasureMode mode[2] = {CSSMeasureModeUndefined, CSSMeasureModeUndefined};

    void Set(int axis, float value, CSSMeasureMode how)
    {
        // Keeps the rule that an unbounded axis holds NaN, so code may test either the size or the
        // mode.
        size[axis] = how == CSSMeasureModeUndefined ? CSSUndefined : value;
        mode[axis] = how;
    }
};

// The room a child gets on an axis inside `parentInner` (NaN: unbounded); `stretch` takes all of it.
void ChildRoom(const CSSNode* child, int axis, float parentInner, bool stretch, CSSDirection direction, Room& room)
{
    // A size of the child's own ignores the parent's room, so such a child may overflow its
    // parent.
    const float own = StyleSize(child, axis);
    if (Defined(own))
        return room.Set(axis, Bound(child, axis, own, direction), CSSMeasureModeExactly);
    const float maximum = child->style.maxDimensions[axis];
    if (Defined(parentInner))
    {
        // Margins lie outside the border box: an inner width of 100 with margins of 10 on both
        // sides leaves 80.
        const float inside = std::max(0.0f, parentInner - Margins(child, axis, direction));
        if (stretch)
            return room.Set(axis, Bound(child, axis, inside, direction), CSSMeasureModeExactly);
        // The minimum is not applied here; it comes in when the child settles its size in
        // ExactOrBound.
        return room.Set(axis, Defined(maximum) ? std::min(inside, maximum) : inside, CSSMeasureModeAtMost);
    }
    if (Defined(maximum))
        return room.Set(axis, maximum, CSSMeasureModeAtMost);
    room.Set(axis, CSSUndefined, CSSMeasureModeUndefined);
}

CSSAlign AlignOf(const CSSNode* parent, const CSSNode* child)
{
    const CSSAlign align = child->style.alignSelf != CSSAlignAuto ? child->style.alignSelf : parent->style.alignItems;
    return align == CSSAlignAuto ? CSSAlignFlexStart : align;
}

bool SizeFromCache(CSSNode* node, const Room& room, CSSDirection direction)
{
    // The first question of a new pass empties the cache. StoreInCache relies on this having run,
    // which LayoutNode ensures by asking here before every sizing.
    if (node->cachePass != s_LayoutPass)
    {
        node->cachePass = s_LayoutPass;
        node->cacheCount = 0;
        return false;
    }
    // cacheCount counts every store of the pass and can exceed the array, so the search is capped.
    const int entries = std::min(node->cacheCount, kCSSSizeCacheEntries);
    for (int i = 0; i < entries; ++i)
    {
        const CSSSizeCacheEntry& entry = node->cache[i];
        if (entry.direction == direction && entry.modes[0] == room.mode[0] && entry.modes[1] == room.mode[1] &&
            SameRoom(entry.room[0], room.size[0]) && SameRoom(entry.room[1], room.size[1]))
        {
            // A hit restores this node's size alone. The nodes below may hold results from another
            // sizing, which does no harm because the placing pass lays them out again.
            node->layout.dimensions[0] = entry.size[0];
            node->layout.dimensions[1] = entry.size[1];
            return true;
        }
    }
    return false;
}

void StoreInCache(CSSNode* node, const Room& room, CSSDirection direction)
{
    // Used as a ring: once all entries are taken, the oldest is overwritten.
    CSSSizeCacheEntry& entry = node->cache[node->cacheCount % kCSSSizeCacheEntries];
    ++node->cacheCount;
    entry = {{room.size[0], room.size[1]}, {room.mode[0], room.mode[1]}, direction, {node->layout.dimensions[0], node->layout.dimensions[1]}};
}

void LayoutNode(CSSNode* node, const Room& room, CSSDirection parentDirection, bool performLayout);

float ExactOrBound(const CSSNode* node, int axis, const Room& room, float content, CSSDirection direction)
{
    // Turns a content size into a border-box size. An exact room is taken as it stands, without
    // the node's minimum and maximum. Under an at-most room the limit beats the node's minimum:
    // content 30 with padding 10, minimum 60 and room 50 gives 40, then 60, then 50. Padding and
    // border are the floor in every case.
    const float paddings = PaddingsAndBorders(node, axis, direction);
    if (room.mode[axis] == CSSMeasureModeExactly)
        return std::max(room.size[axis], paddings);
    const float bounded = Bound(node, axis, content + paddings, direction);
    return room.mode[axis] == CSSMeasureModeAtMost ? std::max(std::min(bounded, room.size[axis]), paddings) : bounded;
}

void LayoutMeasuredLeaf(CSSNode* node, const Room& room, CSSDirection direction)
{
    CSSSize content = {0.0f, 0.0f};
    // With both axes fixed the answer could change nothing, so the measure call is saved.
    if (room.mode[0] != CSSMeasureModeExactly || room.mode[1] != CSSMeasureModeExactly)
    {
        // The function is offered the room for content only; ExactOrBound adds padding and border
        // back afterwards.
        float inner[2];
        for (int axis = 0; axis < 2; ++axis)
            inner[axis] = Defined(room.size[axis]) ? std::max(0.0f, room.size[axis] - PaddingsAndBorders(node, axis, direction)) : CSSUndefined;
        content = node->measure(node, inner[0], room.mode[0], inner[1], room.mode[1]);
    }
    // A measure function is outside code: what it answers is taken only as a size.
    const float answered[2] = {content.width, content.height};
    for (int axis = 0; axis < 2; ++axis)
    {
        // NaN fails the comparison, so NaN, negative and infinite answers all become 0.
        const float size = answered[axis] > 0.0f && std::isfinite(answered[axis]) ? answered[axis] : 0.0f;
        node->layout.dimensions[axis] = ExactOrBound(node, axis, room, size, direction);
    }
}

struct FlexItem
{
    CSSNode* node;
    CSSDirection direction;
    // Main size before growing or shrinking. Like target and crossSize, it is a border-box size
    // without margins.
    float basis;
    float target;
    // How far the bounds moved the target from the size it wanted this round: positive if raised,
    // negative if cut.
    float violation;
    float crossSize;
    bool frozen;
};

struct FlexLine
{
    // Items begin up to but not including end, as indices into the item array.
    size_t begin;
    size_t end;
    // Sum of the targets with their margins; what is left of the container's inner size goes to
    // justify.
    float mainUsed;
    float crossStart;
    float cross;
};

float OuterMain(const FlexItem& item, int mainAxis, float size) { return size + Margins(item.node, mainAxis, item.direction); }

// Grows or shrinks the line's items into `available` by their factors, freezing the items that hit
// a bound and sharing out the rest again, until none is left to move.
void ResolveFlexibleLengths(FlexItem* items, size_t count, int mainAxis, float available)
{
    float used = 0.0f;
    for (size_t i = 0; i < count; ++i)
        used += OuterMain(items[i], mainAxis, items[i].basis);
    // Decided once from the bases and kept for all rounds, so a line never switches from growing
    // to shrinking midway.
    const bool growing = available > used;
    for (size_t i = 0; i < count; ++i)
    {
        FlexItem& item = items[i];
        item.target = item.basis;
        const CSSStyle& style = item.node->style;
        // Items that cannot move are frozen at their basis from the start. Writing the tests as
        // !(x > 0) makes an unset factor count as zero.
        item.frozen = available == used || (growing ? !(style.flexGrow > 0.0f) : !(style.flexShrink > 0.0f) || !(item.basis > 0.0f));
    }
    // Each round freezes at least one item, so count rounds settle the line and one more finds no
    // factors left. Bases 100 and 100 with grow 1 and 3 in 300 want 125 and 175; if the second has
    // maximum 150, it freezes there with violation -25, and the next round gives the first the
    // remaining 50, making it 150. The fixed bound also ends the loop if the sums become NaN.
    for (size_t round = 0; round <= count; ++round)
    {
        float space = available;
        float factors = 0.0f;
        for (size_t i = 0; i < count; ++i)
        {
            const FlexItem& item = items[i];
            // Space is worked out afresh each round: frozen items take their final size, the
            // others go back to their basis.
            space -= OuterMain(item, mainAxis, item.frozen ? item.target : item.basis);
            // Shrinking is weighted by basis so that large items give up more. Bases 300 and 100
            // with equal factors in 300 lose 75 and 25, ending at 225 and 75.
            if (!item.frozen)
                factors += growing ? item.node->style.flexGrow : item.node->style.flexShrink * item.basis;
        }
        if (!(factors > 0.0f))
            return;
        float totalViolation = 0.0f;
        for (size_t i = 0; i < count; ++i)
        {
            FlexItem& item = items[i];
            if (item.frozen)
                continue;
            const float factor = growing ? item.node->style.flexGrow : item.node->style.flexShrink * item.basis;
            const float wanted = item.basis + space * factor / factors;
            item.target = Bound(item.node, mainAxis, wanted, item.direction);
            item.violation = item.target - wanted;
            totalViolation += item.violation;
        }
        for (size_t i = 0; i < count; ++i)
        {
            FlexItem& item = items[i];
            // No item out of bounds: all are settled. Otherwise the items clamped the way the
            // total points are settled and the others share out the space again.
            if (totalViolation == 0.0f || (totalViolation > 0.0f ? item.violation > 0.0f : item.violation < 0.0f))
                item.frozen = true;
        }
    }
}

void LayoutAbsoluteChild(CSSNode* node, CSSNode* child, const float containerSize[2], CSSDirection direction)
{
    const CSSDirection childDirection = ResolveDirection(child, direction);
    Room room;
    bool needsContent = false;
    for (int axis = 0; axis < 2; ++axis)
    {
        float size = StyleSize(child, axis);
        const float leading = EdgeValue(child->style.position, LeadingSide(axis), childDirection);
        const float trailing = EdgeValue(child->style.position, TrailingSide(axis), childDirection);
        // Pinned on both sides without a size, the child spans the gap: a container of 200 with
        // borders of 1, left 10 and right 20 gives 168 before margins. Edges of the child follow
        // its own direction, the borders that of the container.
        if (!Defined(size) && Defined(leading) && Defined(trailing))
            size = containerSize[axis] - Border(node, LeadingSide(axis), direction) - Border(node, TrailingSide(axis), direction) - leading -
                trailing - Margins(child, axis, childDirection);
        if (Defined(size))
            room.Set(axis, Bound(child, axis, size, childDirection), CSSMeasureModeExactly);
        else
        {
            // No parent size is passed, so only the child's own maximum limits its content.
            ChildRoom(child, axis, CSSUndefined, false, childDirection, room);
            needsContent = true;
        }
    }
    // Sizes the child by its content first, then fixes both axes at the result, so the placing
    // call below gets an exact room.
    if (needsContent)
    {
        LayoutNode(child, room, direction, false);
        for (int axis = 0; axis < 2; ++axis)
            room.Set(axis, child->layout.dimensions[axis], CSSMeasureModeExactly);
    }
    LayoutNode(child, room, direction, true);
    for (int axis = 0; axis < 2; ++axis)
    {
        const float leading = EdgeValue(child->style.position, LeadingSide(axis), childDirection);
        const float trailing = EdgeValue(child->style.position, TrailingSide(axis), childDirection);
        float position;
        // The leading side wins when both are set. With only the trailing side, the child is
        // placed back from the far edge: container 200, no border or margin, right 20 and width 50
        // give 130. With neither, it starts at the container's content corner.
        if (Defined(leading))
            position = Border(node, LeadingSide(axis), direction) + leading + Margin(child, LeadingSide(axis), childDirection);
        else if (Defined(trailing))
            position = containerSize[axis] - Border(node, TrailingSide(axis), direction) - trailing -
                Margin(child, TrailingSide(axis), childDirection) - child->layout.dimensions[axis];
        else
            position = PaddingAndBorder(node, LeadingSide(axis), direction) + Margin(child, LeadingSide(axis), childDirection);
        child->layout.position[axis] = position;
    }
}

void LayoutContainer(CSSNode* node, const Room& room, CSSDirection direction, bool performLayout)
{
    const CSSFlexDirection flow = node->style.flexDirection;
    const int mainAxis = flow == CSSFlexDirectionRow || flow == CSSFlexDirectionRowReverse ? kFlexRow : kFlexColumn;
    const int crossAxis = 1 - mainAxis;
    bool reverse = flow == CSSFlexDirectionRowReverse || flow == CSSFlexDirectionColumnReverse;
    // Rows in a right-to-left node start at the right, so a reversed row there runs from the left
    // again.
    if (mainAxis == kFlexRow && direction == CSSDirectionRTL)
        reverse = !reverse;
    const bool wrap = node->style.flexWrap == CSSWrapWrap;

    float paddings[2];
    float inner[2];
    for (int axis = 0; axis < 2; ++axis)
    {
        paddings[axis] = PaddingsAndBorders(node, axis, direction);
        // Stays NaN on an unbounded axis, which turns off wrapping and flexing further down.
        inner[axis] = room.mode[axis] != CSSMeasureModeUndefined ? std::max(0.0f, room.size[axis] - paddings[axis]) : CSSUndefined;
    }

    dynamic_array<FlexItem> items(kMemDefault);
    dynamic_array<FlexLine> lines(kMemDefault);
    // Each flow child makes one item and each line holds at least one, so the child count is
    // enough for both arrays and the pushes below need no more memory.
    if (!items.reserve(node->children.size()) || !lines.reserve(node->children.size()))
    {
        ErrorString("Could not allocate memory for a layout pass; the node is laid out as empty.");
        for (int axis = 0; axis < 2; ++axis)
            node->layout.dimensions[axis] = ExactOrBound(node, axis, room, 0.0f, direction);
        return;
    }

    // Bases.
    for (CSSNode* child : node->children)
    {
        if (child->style.positionType == CSSPositionTypeAbsolute)
            continue;
        FlexItem item = {child, ResolveDirection(child, direction), 0.0f, 0.0f, 0.0f, 0.0f, false};
        if (Defined(child->style.flexBasis))
            item.basis = Bound(child, mainAxis, child->style.flexBasis, item.direction);
        else if (Defined(StyleSize(child, mainAxis)))
            item.basis = Bound(child, mainAxis, StyleSize(child, mainAxis), item.direction);
        else
        {
            Room childRoom;
            // The main axis is left open so that the child reports its content size, while the
            // cross axis gets the container's real room.
            ChildRoom(child, mainAxis, CSSUndefined, false, item.direction, childRoom);
            // Stretching needs a cross size that is already certain. Otherwise it waits until the
            // lines are known and is applied during placement.
            const bool stretch = AlignOf(node, child) == CSSAlignStretch && room.mode[crossAxis] == CSSMeasureModeExactly;
            ChildRoom(child, crossAxis, inner[crossAxis], stretch, item.direction, childRoom);
            LayoutNode(child, childRoom, direction, false);
            item.basis = child->layout.dimensions[mainAxis];
        }
        items.push_back(item);
    }

    // Lines, each resolved on the main axis.
    float longestLine = 0.0f;
    // No step in the loop header: begin moves to end at the bottom. A line takes its first item
    // whatever its size, so the loop always advances.
    for (size_t begin = 0; begin < items.size();)
    {
        size_t end = begin;
        float used = 0.0f;
        for (; end < items.size(); ++end)
        {
            const float outer = OuterMain(items[end], mainAxis, items[end].basis);
            // With an inner size of 100, three items of 40 break after the second, since 80 + 40
            // is too much.
            if (wrap && Defined(inner[mainAxis]) && end > begin && used + outer > inner[mainAxis])
                break;
            used += outer;
        }
        float available = inner[mainAxis];
        if (Defined(available) && room.mode[mainAxis] == CSSMeasureModeAtMost)
        {
            // A container sized by its content grows its children only when one asks to grow.
            bool anyGrows = false;
            for (size_t i = begin; i < end; ++i)
                anyGrows = anyGrows || items[i].node->style.flexGrow > 0.0f;
            // With available equal to used, the items are frozen at their bases. If the items need
            // more than the room, available stays the smaller one and they still shrink.
            if (!anyGrows)
                available = std::min(available, used);
        }
        if (Defined(available))
            ResolveFlexibleLengths(items.data() + begin, end - begin, mainAxis, available);
        else
            for (size_t i = begin; i < end; ++i)
                items[i].target = items[i].basis;
        FlexLine line = {begin, end, 0.0f, 0.0f, 0.0f};
        // Sizes each item again at its final main size, because the cross size can depend on it,
        // as the height of wrapped text depends on its width.
        for (size_t i = begin; i < end; ++i)
        {
            FlexItem& item = items[i];
            line.mainUsed += OuterMain(item, mainAxis, item.target);
            Room childRoom;
            childRoom.Set(mainAxis, item.target, CSSMeasureModeExactly);
            const bool stretch = AlignOf(node, item.node) == CSSAlignStretch && room.mode[crossAxis] == CSSMeasureModeExactly;
            ChildRoom(item.node, crossAxis, inner[crossAxis], stretch, item.direction, childRoom);
            LayoutNode(item.node, childRoom, direction, false);
            item.crossSize = item.node->layout.dimensions[crossAxis];
            line.cross = std::max(line.cross, item.crossSize + Margins(item.node, crossAxis, item.direction));
        }
        longestLine = std::max(longestLine, line.mainUsed);
        lines.push_back(line);
        begin = end;
    }

    // The container's size.
    float size[2];
    // Unless the room is exact, the longest line with padding and border decides, within the
    // node's bounds and any at-most limit.
    size[mainAxis] = ExactOrBound(node, mainAxis, room, longestLine, direction);
    float linesCross = 0.0f;
    for (const FlexLine& line : lines)
        linesCross += line.cross;
    size[crossAxis] = ExactOrBound(node, crossAxis, room, linesCross, direction);
    node->layout.dimensions[0] = size[0];
    node->layout.dimensions[1] = size[1];
    // A sizing call ends here: the parent needs the dimensions only, and LayoutNode stores them in
    // the cache.
    if (!performLayout)
        return;

    // Lines on the cross axis: one line fills the container, several follow align-content.
    const float innerMain = size[mainAxis] - paddings[mainAxis];
    // Taken from the settled size and not from the room, which may have been unbounded.
    const float innerCross = size[crossAxis] - paddings[crossAxis];
    float lineStart = PaddingAndBorder(node, LeadingSide(crossAxis), direction);
    float extraPerLine = 0.0f;
    // Wrapping containers go to the other branch even with a single line, so align-content applies
    // to them.
    if (!wrap && lines.size() == 1)
        lines[0].cross = innerCross;
    else if (!lines.empty())
    {
        // Negative when the lines overflow. Centring then spills equally past both edges, flex-end
        // spills past the start, and stretch adds nothing.
        const float remaining = innerCross - linesCross;
        switch (node->style.alignContent)
        {
            case CSSAlignCenter: lineStart += remaining / 2.0f; break;
            case CSSAlignFlexEnd: lineStart += remaining; break;
            case CSSAlignStretch: extraPerLine = remaining > 0.0f ? remaining / float(lines.size()) : 0.0f; break;
            default: break;
        }
    }
    for (FlexLine& line : lines)
    {
        line.cross += extraPerLine;
        line.crossStart = lineStart;
        lineStart += line.cross;
    }

    for (const FlexLine& line : lines)
    {
        const size_t count = line.end - line.begin;
        // Also negative on overflow: space-between then packs from the start, and space-around
        // centres the line.
        const float remaining = innerMain - line.mainUsed;
        float leading = 0.0f;
        float between = 0.0f;
        switch (node->style.justifyContent)
        {
            case CSSJustifyCenter: leading = remaining / 2.0f; break;
            case CSSJustifyFlexEnd: leading = remaining; break;
            // Four items with 30 left get gaps of 10; a single item has no gap to fill and stays
            // at the start.
            case CSSJustifySpaceBetween: between = remaining > 0.0f && count > 1 ? remaining / float(count - 1) : 0.0f; break;
            case CSSJustifySpaceAround:
                if (remaining > 0.0f)
                {
                    // Half a gap goes at either end: 60 left over for 3 items gives gaps of 20 and
                    // a lead of 10.
                    between = remaining / float(count);
                    leading = between / 2.0f;
                }
                else
                    leading = remaining / 2.0f;
                break;
            default: break;
        }
        // Distance from the main start, which is the right or bottom edge in a reversed flow.
        float flowPosition = leading;
        for (size_t i = line.begin; i < line.end; ++i)
        {
            FlexItem& item = items[i];
            CSSNode* child = item.node;
            const int mainStartSide = reverse ? TrailingSide(mainAxis) : LeadingSide(mainAxis);
            const float childFlow = flowPosition + Margin(child, mainStartSide, item.direction);
            const float mainLeading = PaddingAndBorder(node, LeadingSide(mainAxis), direction);
            // A reversed flow is mirrored inside the content box: with leading padding 5, inner
            // size 100, flow 10 and item size 30, the item lands at 5 + 100 - 10 - 30 = 65 instead
            // of 15.
            const float mainPosition = reverse ? mainLeading + innerMain - childFlow - item.target : mainLeading + childFlow;
            flowPosition += OuterMain(item, mainAxis, item.target) + between;

            const CSSAlign align = AlignOf(node, child);
            const float crossMargins = Margins(child, crossAxis, item.direction);
            float crossSize = item.crossSize;
            if (align == CSSAlignStretch && !Defined(StyleSize(child, crossAxis)))
                crossSize = Bound(child, crossAxis, line.cross - crossMargins, item.direction);
            // A stretched child held back by its maximum leaves slack too, but stays at the line's
            // start.
            const float slack = line.cross - crossSize - crossMargins;
            const float offset = align == CSSAlignCenter ? slack / 2.0f : align == CSSAlignFlexEnd ? slack : 0.0f;
            const float crossPosition = line.crossStart + offset + Margin(child, LeadingSide(crossAxis), item.direction);

            Room childRoom;
            childRoom.Set(mainAxis, item.target, CSSMeasureModeExactly);
            childRoom.Set(crossAxis, crossSize, CSSMeasureModeExactly);
            // Both axes are exact here, so the child cannot pick another size than the one its
            // place was computed from.
            LayoutNode(child, childRoom, direction, true);
            // The relative offset moves this child alone. It is not added to flowPosition, so the
            // siblings stay where they were.
            child->layout.position[mainAxis] = mainPosition + RelativeOffset(child, mainAxis, item.direction);
            child->layout.position[crossAxis] = crossPosition + RelativeOffset(child, crossAxis, item.direction);
        }
    }

    // Runs after the flow because pinned sides are measured from the container's final size.
    for (CSSNode* child : node->children)
        if (child->style.positionType == CSSPositionTypeAbsolute)
            LayoutAbsoluteChild(node, child, size, direction);
    // The trailing positions are the distances to the container's far edges: size 200, position 30
    // and width 50 give 120. They need the final positions of both kinds of children, hence a last
    // loop.
    for (CSSNode* child : node->children)
        for (int axis = 0; axis < 2; ++axis)
            child->layout.position[TrailingSide(axis)] = size[axis] - child->layout.position[axis] - child->layout.dimensions[axis];
}

void LayoutNode(CSSNode* node, const Room& room, CSSDirection parentDirection, bool performLayout)
{
    const CSSDirection direction = ResolveDirection(node, parentDirection);
    node->layout.direction = direction;
    // A placing call never answers from the cache: the size might be known, but the positions
    // below still have to be written.
    if (!performLayout && SizeFromCache(node, room, direction))
        return;
    // Leaves are still laid out at the limit since they recurse no further. The return comes
    // before the counter is raised, so the count stays balanced.
    if (s_LayoutDepth >= kMaxFlexLayoutDepth && !node->children.empty())
    {
        if (!s_DepthReported)
            ErrorStringFormat("The layout tree is deeper than %d levels; the nodes below are laid out as empty.", kMaxFlexLayoutDepth);
        s_DepthReported = true;
        for (int axis = 0; axis < 2; ++axis)
            node->layout.dimensions[axis] = ExactOrBound(node, axis, room, 0.0f, direction);
        return;
    }
    ++s_LayoutDepth;
    // A measure function takes precedence: a node that has one is treated as a leaf even if it has
    // children.
    if (node->measure != nullptr)
        LayoutMeasuredLeaf(node, room, direction);
    else if (node->children.empty())
        for (int axis = 0; axis < 2; ++axis)
            node->layout.dimensions[axis] = ExactOrBound(node, axis, room, 0.0f, direction);
    else
        LayoutContainer(node, room, direction, performLayout);
    --s_LayoutDepth;
    if (performLayout)
    {
        // Sizing calls leave these flags alone, so a node counts as laid out only once its final
        // size is set.
        node->isDirty = false;
        node->hasNewLayout = true;
    }
    else
        StoreInCache(node, room, direction);
}
}

bool IsFlexLayoutRunning()
{
    return s_LayoutRunning;
}

void CSSNodeCalculateLayout(CSSNodeRef node, float availableWidth, float availableHeight, CSSDirection parentDirection)
{
    // The pass number, depth and cache stamps are shared by all trees, so a nested pass would
    // spoil the one in progress.
    FAIL_RETURN_IF(s_LayoutRunning, "Cannot calculate a layout from inside a layout pass (a measure function); nothing is laid out.");
    FAIL_RETURN_IF(int32_t(parentDirection) < 0 || parentDirection >= CSSDirectionCount, "Cannot calculate a layout: %d is not a direction.",
        int32_t(parentDirection));
    s_LayoutRunning = true;
    s_DepthReported = false;
    // Zero is skipped when the counter wraps round, so no pass ever runs under that number.
    if (++s_LayoutPass == 0)
        s_LayoutPass = 1;
    const CSSDirection direction = ResolveDirection(node, parentDirection);
    const float available[2] = {availableWidth, availableHeight};
    Room room;
    for (int axis = 0; axis < 2; ++axis)
    {
        const float own = StyleSize(node, axis);
        // The root's own size comes first, then the available size less margins, then its maximum
        // as a limit. An available 320 with margins of 10 on both sides gives exactly 300. If none
        // applies, the axis stays unbounded and the content decides.
        if (Defined(own))
            room.Set(axis, Bound(node, axis, own, direction), CSSMeasureModeExactly);
        else if (Defined(available[axis]))
            room.Set(axis, Bound(node, axis, std::max(0.0f, available[axis] - Margins(node, axis, direction)), direction), CSSMeasureModeExactly);
        else if (Defined(node->style.maxDimensions[axis]))
            room.Set(axis, node->style.maxDimensions[axis], CSSMeasureModeAtMost);
    }
    LayoutNode(node, room, parentDirection, true);
    for (int axis = 0; axis < 2; ++axis)
    {
        // No container places the root, so its position is set here, after the pass, from its
        // margin and relative offset.
        node->layout.position[axis] = Margin(node, LeadingSide(axis), direction) + RelativeOffset(node, axis, direction);
        // Without an available size there is no far edge to measure from, so the trailing margin
        // stands in for the distance.
        node->layout.position[TrailingSide(axis)] = Defined(available[axis])
            ? available[axis] - node->layout.position[axis] - node->layout.dimensions[axis]
            : Margin(node, TrailingSide(axis), direction);
    }
    s_LayoutRunning = false;
}
