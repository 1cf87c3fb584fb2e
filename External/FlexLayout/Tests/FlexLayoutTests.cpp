// The flexbox layout against boxes worked out by hand, the dirty and new-layout flags, the
// measure modes a leaf is offered, and every refusal: one error, nothing changed.
#include <gtest/gtest.h>
#include <cmath>
#include <vector>
#include "External/FlexLayout/FlexLayout.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// As a room passed to CSSNodeCalculateLayout this means unbounded.
const float kNaN = CSSUndefined;

// Node 0 is the root; the others are its children in order unless a case nests them itself.
struct Tree
{
    // The tree owns these nodes and frees each once, so a test must not free one of them itself.
    std::vector<CSSNodeRef> nodes;
    // Meant for an empty tree, as the children go under nodes[0] whatever was pushed before.
    // Returning the root lets a case style it in the same expression.
    CSSNodeRef Add(int children)
    {
        nodes.push_back(CSSNodeNew());
        for (int i = 0; i < children; ++i)
        {
            nodes.push_back(CSSNodeNew());
            CSSNodeInsertChild(nodes[0], nodes.back(), uint32_t(i));
        }
        return nodes[0];
    }
    CSSNodeRef operator[](size_t i) const { return nodes[i]; }
    // The order does not matter, because CSSNodeFree detaches a node from its parent and its
    // children first.
    ~Tree()
    {
        for (CSSNodeRef node : nodes)
            CSSNodeFree(node);
    }
};

void Size(CSSNodeRef node, float width, float height)
{
    CSSNodeStyleSetWidth(node, width);
    CSSNodeStyleSetHeight(node, height);
}

// A text-like leaf: 120 units of content in lines 10 high, wrapped to the width it may use.
CSSSize MeasureText(CSSNodeRef, float width, CSSMeasureMode widthMode, float, CSSMeasureMode)
{
    // The height offered is ignored. Unbounded gives 120 by 10; at most 90 gives 90 by 20, as 120
    // / 90 rounds up to two lines; exactly 200 gives 200 by 10.
    const float used = widthMode == CSSMeasureModeUndefined ? 120.0f : widthMode == CSSMeasureModeExactly ? width : std::fmin(120.0f, width);
    return {used, 10.0f * std::ceil(120.0f / used)};
}

// node is an index into Tree, and the position is relative to that node's parent.
struct Box
{
    int node;
    float left, top, width, height;
};

// The builders capture nothing, so each lambda converts to a plain function pointer.
struct LayoutCase
{
    const char* what;
    void (*build)(Tree&);
    std::vector<Box> expected;
};

// The cases run with unbounded room, left to right, so the root's size comes from its own style or
// its content. A case lists only the boxes it is about.
TEST(FlexLayout, LaysOutAsFlexboxGivesByHand)
{
    const LayoutCase cases[] = {
        {"row of fixed children, heights kept", [](Tree& t) {
             // The second child starts where the first ends, at 20. Their own heights win over the
             // default stretch.
             CSSNodeStyleSetFlexDirection(t.Add(2), CSSFlexDirectionRow);
             Size(t[0], 100, 50); Size(t[1], 20, 10); Size(t[2], 30, 20);
         }, {{0, 0, 0, 100, 50}, {1, 0, 0, 20, 10}, {2, 20, 0, 30, 20}}},
        {"column stretches the width", [](Tree& t) {
             // Neither child has a width, so stretch gives both the full 100, and the second
             // starts below the first at 30.
             Size(t.Add(2), 100, 100); CSSNodeStyleSetHeight(t[1], 30); CSSNodeStyleSetHeight(t[2], 20);
         }, {{1, 0, 0, 100, 30}, {2, 0, 30, 100, 20}}},
        {"grow shares the free space 1:3", [](Tree& t) {
             // 100 - 20 - 20 leaves 60, split into 15 and 45: the widths become 20 + 15 = 35 and
             // 20 + 45 = 65.
             CSSNodeStyleSetFlexDirection(t.Add(2), CSSFlexDirectionRow); Size(t[0], 100, 20);
             CSSNodeStyleSetWidth(t[1], 20); CSSNodeStyleSetFlexGrow(t[1], 1);
             CSSNodeStyleSetWidth(t[2], 20); CSSNodeStyleSetFlexGrow(t[2], 3);
         }, {{1, 0, 0, 35, 20}, {2, 35, 0, 65, 20}}},
        {"a grower held at its max gives the rest away", [](Tree& t) {
             // Both start from basis 0 and would get 50 each. The first is held at 20, so the
             // second gets the remaining 80.
             CSSNodeStyleSetFlexDirection(t.Add(2), CSSFlexDirectionRow); Size(t[0], 100, 20);
             CSSNodeStyleSetFlex(t[1], 1); CSSNodeStyleSetMaxWidth(t[1], 20); CSSNodeStyleSetFlex(t[2], 1);
         }, {{1, 0, 0, 20, 20}, {2, 20, 0, 80, 20}}},
        {"shrink in proportion to factor times basis", [](Tree& t) {
             // The bases add up to 160, which is 60 too much. The weights 120 and 40 split that
             // into 45 and 15, leaving 75 and 25.
             CSSNodeStyleSetFlexDirection(t.Add(2), CSSFlexDirectionRow); Size(t[0], 100, 10);
             CSSNodeStyleSetWidth(t[1], 120); CSSNodeStyleSetFlexShrink(t[1], 1);
             CSSNodeStyleSetWidth(t[2], 40); CSSNodeStyleSetFlexShrink(t[2], 1);
         }, {{1, 0, 0, 75, 10}, {2, 75, 0, 25, 10}}},
        {"padding, border and margin", [](Tree& t) {
             // Left is border 5 + padding 10 + margin 5 = 20, top is 10 + 5 = 15. The width is 100
             // - 5 - 20 of padding - 10 of margins = 65.
             Size(t.Add(1), 100, 100); CSSNodeStyleSetPadding(t[0], CSSEdgeAll, 10); CSSNodeStyleSetBorder(t[0], CSSEdgeLeft, 5);
             CSSNodeStyleSetHeight(t[1], 20); CSSNodeStyleSetMargin(t[1], CSSEdgeAll, 5);
         }, {{1, 20, 15, 65, 20}}},
        {"justify center", [](Tree& t) {
             // 60 units are free; half of them, 30, go before the first child.
             CSSNodeStyleSetFlexDirection(t.Add(2), CSSFlexDirectionRow); Size(t[0], 100, 10);
             CSSNodeStyleSetJustifyContent(t[0], CSSJustifyCenter); CSSNodeStyleSetWidth(t[1], 20); CSSNodeStyleSetWidth(t[2], 20);
         }, {{1, 30, 0, 20, 10}, {2, 50, 0, 20, 10}}},
        {"justify flex-end", [](Tree& t) {
             // All 60 free units go before the first child.
             CSSNodeStyleSetFlexDirection(t.Add(2), CSSFlexDirectionRow); Size(t[0], 100, 10);
             CSSNodeStyleSetJustifyContent(t[0], CSSJustifyFlexEnd); CSSNodeStyleSetWidth(t[1], 20); CSSNodeStyleSetWidth(t[2], 20);
         }, {{1, 60, 0, 20, 10}, {2, 80, 0, 20, 10}}},
        {"justify space-between", [](Tree& t) {
             // With two children there is one gap, which takes all 60: the second starts at 20 +
             // 60 = 80.
             CSSNodeStyleSetFlexDirection(t.Add(2), CSSFlexDirectionRow); Size(t[0], 100, 10);
             CSSNodeStyleSetJustifyContent(t[0], CSSJustifySpaceBetween); CSSNodeStyleSetWidth(t[1], 20); CSSNodeStyleSetWidth(t[2], 20);
         }, {{1, 0, 0, 20, 10}, {2, 80, 0, 20, 10}}},
        {"justify space-around", [](Tree& t) {
             // Each child gets 30 of the 60 free units, 15 on either side: the first starts at 15,
             // the second at 15 + 20 + 30 = 65.
             CSSNodeStyleSetFlexDirection(t.Add(2), CSSFlexDirectionRow); Size(t[0], 100, 10);
             CSSNodeStyleSetJustifyContent(t[0], CSSJustifySpaceAround); CSSNodeStyleSetWidth(t[1], 20); CSSNodeStyleSetWidth(t[2], 20);
         }, {{1, 15, 0, 20, 10}, {2, 65, 0, 20, 10}}},
        {"align-items center, align-self flex-end and stretch", [](Tree& t) {
             // In a height of 50 the centred child sits at (50 - 10) / 2 = 20 and the flex-end one
             // at 50 - 10 = 40. The third has no height of its own, so stretch can give it all 50.
             CSSNodeStyleSetFlexDirection(t.Add(3), CSSFlexDirectionRow); Size(t[0], 100, 50);
             CSSNodeStyleSetAlignItems(t[0], CSSAlignCenter);
             Size(t[1], 10, 10); Size(t[2], 10, 10); CSSNodeStyleSetAlignSelf(t[2], CSSAlignFlexEnd);
             CSSNodeStyleSetWidth(t[3], 10); CSSNodeStyleSetAlignSelf(t[3], CSSAlignStretch);
         }, {{1, 0, 20, 10, 10}, {2, 10, 40, 10, 10}, {3, 20, 0, 10, 50}}},
        {"wrap breaks lines and sizes the container by them", [](Tree& t) {
             // Two children take 80 of the 100; a third would need 120 and starts a new line. The
             // first line is as high as its tallest child, 20, so the second starts there and the
             // container ends at 20 + 10 = 30.
             CSSNodeStyleSetFlexDirection(t.Add(3), CSSFlexDirectionRow); CSSNodeStyleSetWidth(t[0], 100);
             CSSNodeStyleSetFlexWrap(t[0], CSSWrapWrap); Size(t[1], 40, 10); Size(t[2], 40, 20); Size(t[3], 40, 10);
         }, {{0, 0, 0, 100, 30}, {1, 0, 0, 40, 10}, {2, 40, 0, 40, 20}, {3, 0, 20, 40, 10}}},
        {"align-content center moves the lines", [](Tree& t) {
             // 60 + 60 does not fit in 100, which makes two lines of 10. Of the 80 units left in
             // height, half go above: the lines start at 40 and 50.
             CSSNodeStyleSetFlexDirection(t.Add(2), CSSFlexDirectionRow); Size(t[0], 100, 100);
             CSSNodeStyleSetFlexWrap(t[0], CSSWrapWrap); CSSNodeStyleSetAlignContent(t[0], CSSAlignCenter);
             Size(t[1], 60, 10); Size(t[2], 60, 10);
         }, {{1, 0, 40, 60, 10}, {2, 0, 50, 60, 10}}},
        {"absolute children against the padding box", [](Tree& t) {
             // The child in the flow starts at border 2 + padding 10 = 12 and is 100 - 24 = 76
             // wide. Absolute children count from inside the border only: 2 + 5 = 7 and 2 + 6 = 8
             // for the second, 100 - 2 - 5 - 10 = 83 for the third. The fourth has no width, so
             // its two insets give it: 100 - 4 - 20 = 76.
             Size(t.Add(4), 100, 100); CSSNodeStyleSetPadding(t[0], CSSEdgeAll, 10); CSSNodeStyleSetBorder(t[0], CSSEdgeAll, 2);
             CSSNodeStyleSetHeight(t[1], 10);
             CSSNodeStyleSetPositionType(t[2], CSSPositionTypeAbsolute); Size(t[2], 20, 30);
             CSSNodeStyleSetPosition(t[2], CSSEdgeLeft, 5); CSSNodeStyleSetPosition(t[2], CSSEdgeTop, 6);
             CSSNodeStyleSetPositionType(t[3], CSSPositionTypeAbsolute); Size(t[3], 10, 10);
             CSSNodeStyleSetPosition(t[3], CSSEdgeRight, 5); CSSNodeStyleSetPosition(t[3], CSSEdgeBottom, 5);
             CSSNodeStyleSetPositionType(t[4], CSSPositionTypeAbsolute); CSSNodeStyleSetHeight(t[4], 10);
             CSSNodeStyleSetPosition(t[4], CSSEdgeLeft, 10); CSSNodeStyleSetPosition(t[4], CSSEdgeRight, 10);
         }, {{1, 12, 12, 76, 10}, {2, 7, 8, 20, 30}, {3, 83, 83, 10, 10}, {4, 12, 12, 76, 10}}},
        {"row-reverse", [](Tree& t) {
             // The first child is set against the right side at 100 - 20 = 80, the next to the
             // left of it at 80 - 30 = 50.
             CSSNodeStyleSetFlexDirection(t.Add(2), CSSFlexDirectionRowReverse); Size(t[0], 100, 10);
             CSSNodeStyleSetWidth(t[1], 20); CSSNodeStyleSetWidth(t[2], 30);
         }, {{1, 80, 0, 20, 10}, {2, 50, 0, 30, 10}}},
        {"right-to-left row: start is the right side", [](Tree& t) {
             // Start is the right side here, so the margin of 5 lies there: 100 - 5 - 20 = 75.
             CSSNodeStyleSetFlexDirection(t.Add(1), CSSFlexDirectionRow); CSSNodeStyleSetDirection(t[0], CSSDirectionRTL);
             Size(t[0], 100, 10); CSSNodeStyleSetWidth(t[1], 20); CSSNodeStyleSetMargin(t[1], CSSEdgeStart, 5);
         }, {{1, 75, 0, 20, 10}}},
        {"a measured leaf shrinks to the row and wraps its lines", [](Tree& t) {
             // The content asks for 120 + 10 of padding = 130 and shrinks to 100. That leaves 90
             // inside, so the text takes two lines: 20 + 10 = 30 high.
             CSSNodeStyleSetFlexDirection(t.Add(1), CSSFlexDirectionRow); Size(t[0], 100, 100);
             CSSNodeStyleSetAlignItems(t[0], CSSAlignFlexStart);
             CSSNodeSetMeasureFunc(t[1], &MeasureText); CSSNodeStyleSetPadding(t[1], CSSEdgeAll, 5); CSSNodeStyleSetFlexShrink(t[1], 1);
         }, {{1, 0, 0, 100, 30}}},
        {"aspect ratio gives the missing height", [](Tree& t) {
             // The ratio is width over height, so 40 / 2 = 20.
             Size(t.Add(1), 100, 100); CSSNodeStyleSetAlignItems(t[0], CSSAlignFlexStart);
             CSSNodeStyleSetWidth(t[1], 40); CSSNodeStyleSetAspectRatio(t[1], 2);
         }, {{1, 0, 0, 40, 20}}},
        {"a container at most its max shrinks its children", [](Tree& t) {
             // The root has only a maximum, which bounds its content at 50. The child gives up 30
             // of its 80, and the root's height comes from the child.
             CSSNodeStyleSetFlexDirection(t.Add(1), CSSFlexDirectionRow); CSSNodeStyleSetMaxWidth(t[0], 50);
             Size(t[1], 80, 10); CSSNodeStyleSetFlexShrink(t[1], 1);
         }, {{0, 0, 0, 50, 10}, {1, 0, 0, 50, 10}}},
        {"relative position shifts without moving siblings", [](Tree& t) {
             // With no top set, a bottom of 5 moves the child up to -5. The second child still
             // starts at 10, as if the first had not moved.
             Size(t.Add(2), 100, 100); CSSNodeStyleSetHeight(t[1], 10); CSSNodeStyleSetHeight(t[2], 10);
             CSSNodeStyleSetPosition(t[1], CSSEdgeLeft, 10); CSSNodeStyleSetPosition(t[1], CSSEdgeBottom, 5);
         }, {{1, 10, -5, 100, 10}, {2, 0, 10, 100, 10}}},
    };
    for (const LayoutCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        // A new tree for each case, freed at the end of the turn, so no style carries over.
        Tree tree;
        c.build(tree);
        CSSNodeCalculateLayout(tree[0], kNaN, kNaN, CSSDirectionLTR);
        for (const Box& box : c.expected)
        {
            SCOPED_TRACE(box.node);
            CSSNodeRef node = tree[size_t(box.node)];
            EXPECT_FLOAT_EQ(CSSNodeLayoutGetLeft(node), box.left);
            EXPECT_FLOAT_EQ(CSSNodeLayoutGetTop(node), box.top);
            EXPECT_FLOAT_EQ(CSSNodeLayoutGetWidth(node), box.width);
            EXPECT_FLOAT_EQ(CSSNodeLayoutGetHeight(node), box.height);
        }
    }
}

TEST(FlexLayout, RootTakesTheRoomAndRightAndBottomAreDistancesToTheParent)
{
    Tree tree;
    // The root has no size of its own, so it takes the room of 200 by 100 less 10 of margin on
    // each side: 180 by 80, placed at 10.
    CSSNodeStyleSetMargin(tree.Add(1), CSSEdgeAll, 10);
    Size(tree[1], 30, 20);
    CSSNodeStyleSetMargin(tree[1], CSSEdgeLeft, 5);
    CSSNodeCalculateLayout(tree[0], 200, 100, CSSDirectionLTR);
    EXPECT_FLOAT_EQ(CSSNodeLayoutGetWidth(tree[0]), 180);
    EXPECT_FLOAT_EQ(CSSNodeLayoutGetHeight(tree[0]), 80);
    EXPECT_FLOAT_EQ(CSSNodeLayoutGetLeft(tree[0]), 10);
    EXPECT_FLOAT_EQ(CSSNodeLayoutGetRight(tree[0]), 10);
    // Counted from the right side of the root's border box: 180 less the left margin of 5 and the
    // width of 30 leaves 145.
    EXPECT_FLOAT_EQ(CSSNodeLayoutGetRight(tree[1]), 180 - 5 - 30);
    EXPECT_FLOAT_EQ(CSSNodeLayoutGetBottom(tree[1]), 80 - 20);
    // Neither node sets a direction, so both take the one passed to the call.
    EXPECT_EQ(CSSNodeLayoutGetDirection(tree[1]), CSSDirectionLTR);
}

struct MeasureCall
{
    float width;
    CSSMeasureMode widthMode;
    float height;
    CSSMeasureMode heightMode;
};
// A measure function is a plain function pointer and cannot capture, so the calls are gathered
// here. Clear it before each layout that is to be examined.
std::vector<MeasureCall> s_MeasureCalls;

// Records the call, then answers as MeasureText does, so the layout that follows has real sizes.
CSSSize RecordMeasure(CSSNodeRef node, float width, CSSMeasureMode widthMode, float height, CSSMeasureMode heightMode)
{
    s_MeasureCalls.push_back({width, widthMode, height, heightMode});
    return MeasureText(node, width, widthMode, height, heightMode);
}

TEST(FlexLayout, MeasuredLeafIsOfferedTheRoomInsideItsPaddingWithTheRightModes)
{
    Tree tree;
    Size(tree.Add(1), 100, 100);
    // Flex-start leaves the width to the content, so the leaf is given a bound rather than an
    // exact width.
    CSSNodeStyleSetAlignItems(tree[0], CSSAlignFlexStart);
    CSSNodeSetMeasureFunc(tree[1], &RecordMeasure);
    CSSNodeStyleSetPadding(tree[1], CSSEdgeHorizontal, 5);
    s_MeasureCalls.clear();
    CSSNodeCalculateLayout(tree[0], kNaN, kNaN, CSSDirectionLTR);
    // Column: its height is free (the basis), its width at most the container's less padding.
    ASSERT_FALSE(s_MeasureCalls.empty());
    // Only the first call is examined; how often a leaf is measured is left open here.
    EXPECT_EQ(s_MeasureCalls[0].widthMode, CSSMeasureModeAtMost);
    EXPECT_FLOAT_EQ(s_MeasureCalls[0].width, 90);
    EXPECT_EQ(s_MeasureCalls[0].heightMode, CSSMeasureModeUndefined);
    EXPECT_TRUE(std::isnan(s_MeasureCalls[0].height));
    // The text uses all 90 offered, and the padding of 10 brings the leaf to 100. 120 units in
    // lines of 90 make two lines, 20 high.
    EXPECT_FLOAT_EQ(CSSNodeLayoutGetWidth(tree[1]), 100);
    EXPECT_FLOAT_EQ(CSSNodeLayoutGetHeight(tree[1]), 20);

    // Fixed on both axes: nothing to measure.
    Size(tree[1], 50, 50);
    s_MeasureCalls.clear();
    CSSNodeCalculateLayout(tree[0], kNaN, kNaN, CSSDirectionLTR);
    EXPECT_TRUE(s_MeasureCalls.empty());
}

TEST(FlexLayout, ADeepTreeIsSizedWithoutMeasuringEachLeafOncePerPathThroughIt)
{
    Tree tree;
    tree.Add(0);
    // Each new node goes under the one pushed before it, which makes a single chain of 17 nodes
    // with the measured leaf at the bottom.
    for (int depth = 0; depth < 16; ++depth)
    {
        tree.nodes.push_back(CSSNodeNew());
        CSSNodeInsertChild(tree.nodes[tree.nodes.size() - 2], tree.nodes.back(), 0);
    }
    CSSNodeSetMeasureFunc(tree.nodes.back(), &RecordMeasure);
    s_MeasureCalls.clear();
    CSSNodeCalculateLayout(tree[0], 100, kNaN, CSSDirectionLTR);
    // If each of the 16 levels merely doubled the calls, the leaf would be measured 65536 times.
    EXPECT_LT(s_MeasureCalls.size(), 64u) << "every level's sizing passes would multiply the calls";
    // No node in the chain has a height, so the leaf's two lines (120 units in a width of 100) set
    // the height all the way up.
    EXPECT_FLOAT_EQ(CSSNodeLayoutGetHeight(tree[0]), 20);
}

TEST(FlexLayout, ATreeTooDeepToRecurseIsRefusedBelowTheLimitNotOverflowed)
{
    // Built from the bottom up, so that each insert looks at one level only.
    Tree tree;
    tree.nodes.push_back(CSSNodeNew());
    CSSNodeStyleSetHeight(tree.nodes.back(), 10);
    for (int depth = 0; depth < 100000; ++depth)
    {
        // The new node has no parent and is already dirty, so both the ancestor check and the
        // dirty mark end after one step. Building from the top down would walk the whole chain on
        // each insert.
        tree.nodes.push_back(CSSNodeNew());
        CSSNodeInsertChild(tree.nodes.back(), tree.nodes[tree.nodes.size() - 2], 0);
    }
    // The node pushed last is the top of the chain, unlike in the other tests, where the root is
    // node 0.
    CSSNodeRef root = tree.nodes.back();
    LogCapture log;
    CSSNodeCalculateLayout(root, 100, kNaN, CSSDirectionLTR);
    CSSNodePrint(root, CSSPrintOptions(CSSPrintOptionsStyle | CSSPrintOptionsChildren));
    // One error covers both calls: the layout logs once, not once per level, and printing cuts the
    // text short without an error.
    EXPECT_EQ(log.CountOfType(kLogTypeError), 1u);
    // The levels above the limit are still laid out as usual.
    EXPECT_FLOAT_EQ(CSSNodeLayoutGetWidth(root), 100);
}

TEST(FlexLayout, DirtyAndNewLayoutFlags)
{
    Tree tree;
    Size(tree.Add(1), 100, 100);
    EXPECT_TRUE(CSSNodeIsDirty(tree[0])) << "never laid out";
    CSSNodeCalculateLayout(tree[0], kNaN, kNaN, CSSDirectionLTR);
    EXPECT_FALSE(CSSNodeIsDirty(tree[0]));
    EXPECT_FALSE(CSSNodeIsDirty(tree[1]));
    EXPECT_TRUE(CSSNodeGetHasNewLayout(tree[1]));
    // The flag is the caller's to clear once it has used the layout.
    CSSNodeSetHasNewLayout(tree[1], false);
    EXPECT_FALSE(CSSNodeGetHasNewLayout(tree[1]));

    CSSNodeStyleSetWidth(tree[0], 100);
    EXPECT_FALSE(CSSNodeIsDirty(tree[0])) << "the same value changes nothing";
    // Only the child is changed; the root turns dirty through the walk up the parents.
    CSSNodeStyleSetHeight(tree[1], 7);
    EXPECT_TRUE(CSSNodeIsDirty(tree[1]));
    EXPECT_TRUE(CSSNodeIsDirty(tree[0])) << "the mark reaches the ancestors";

    // Clears the marks, so that the last check below starts from a clean node.
    CSSNodeCalculateLayout(tree[0], kNaN, kNaN, CSSDirectionLTR);
    CSSNodeRef copy = CSSNodeNew();
    CSSNodeCopyStyle(copy, tree[1]);
    EXPECT_FLOAT_EQ(CSSNodeStyleGetHeight(copy), 7);
    // Most of the fields are unset, so this also shows that NaN fields compare as equal.
    CSSNodeCopyStyle(tree[1], copy);
    EXPECT_FALSE(CSSNodeIsDirty(tree[1])) << "an equal style copied changes nothing";
    // Not held by the Tree, so it is freed by hand.
    CSSNodeFree(copy);
}

TEST(FlexLayout, LifeTreeAndStyleAccessors)
{
    // The count covers the whole process, so the test compares with the value it started from
    // rather than with 0.
    const int32_t before = CSSNodeGetInstanceCount();
    CSSNodeRef parent = CSSNodeNew();
    CSSNodeRef a = CSSNodeNew();
    CSSNodeRef b = CSSNodeNew();
    EXPECT_EQ(CSSNodeGetInstanceCount(), before + 3);
    CSSNodeInsertChild(parent, a, 0);
    // Inserted at 0 again, which moves the first child to index 1.
    CSSNodeInsertChild(parent, b, 0);
    EXPECT_EQ(CSSNodeChildCount(parent), 2u);
    EXPECT_EQ(CSSNodeGetChild(parent, 0), b);
    EXPECT_EQ(CSSNodeGetChild(parent, 1), a);
    CSSNodeRemoveChild(parent, b);
    // The second removal finds nothing and changes nothing.
    CSSNodeRemoveChild(parent, b);
    EXPECT_EQ(CSSNodeChildCount(parent), 1u);
    // Freed while still attached, so the free has to take it out of the parent's list.
    CSSNodeFree(a);
    EXPECT_EQ(CSSNodeChildCount(parent), 0u) << "a freed child leaves its parent";

    int context = 0;
    CSSNodeSetContext(b, &context);
    EXPECT_EQ(CSSNodeGetContext(b), &context);
    CSSNodeStyleSetMargin(b, CSSEdgeTop, 3);
    // A negative flex becomes a shrink factor of 2, with no growth and the basis left unset.
    CSSNodeStyleSetFlex(b, -2);
    EXPECT_FLOAT_EQ(CSSNodeStyleGetFlexShrink(b), 2);
    EXPECT_FLOAT_EQ(CSSNodeStyleGetFlexGrow(b), 0);
    EXPECT_TRUE(CSSValueIsUndefined(CSSNodeStyleGetFlexBasis(b)));
    EXPECT_TRUE(CSSValueIsUndefined(CSSNodeStyleGetMargin(b, CSSEdgeLeft)));
    CSSNodeInit(b);
    EXPECT_TRUE(CSSValueIsUndefined(CSSNodeStyleGetMargin(b, CSSEdgeTop)));
    EXPECT_EQ(CSSNodeGetContext(b), &context) << "init keeps the context";
    // Accepted because b was taken out of its parent above and has no children; otherwise it would
    // be refused and the context would stay.
    CSSNodeReset(b);
    EXPECT_EQ(CSSNodeGetContext(b), nullptr);
    EXPECT_EQ(CSSNodeStyleGetFlexDirection(b), CSSFlexDirectionColumn);
    EXPECT_EQ(CSSNodeStyleGetAlignItems(b), CSSAlignStretch);

    CSSLayoutSetExperimentalFeatureEnabled(CSSExperimentalFeatureRounding, true);
    EXPECT_TRUE(CSSLayoutIsExperimentalFeatureEnabled(CSSExperimentalFeatureRounding));
    // The flag is shared by the whole process, so it is put back for the tests that follow.
    CSSLayoutSetExperimentalFeatureEnabled(CSSExperimentalFeatureRounding, false);

    LogCapture log;
    CSSNodeStyleSetWidth(parent, 12);
    CSSNodePrint(parent, CSSPrintOptions(CSSPrintOptionsLayout | CSSPrintOptionsStyle));
    // The parent was never laid out, so its layout width is NaN and this text can only come from
    // the style.
    EXPECT_TRUE(log.Contains("width: 12")) << log.All();
    CSSNodeFree(parent);
    CSSNodeFree(b);
    CSSNodeFree(nullptr);
    // Three nodes were made and three freed; the call with null must not count as one.
    EXPECT_EQ(CSSNodeGetInstanceCount(), before);
}

// Chosen by the test before the layout starts, as a measure function has no room for an extra
// argument.
CSSNodeRef s_FreedFromMeasure = nullptr;
// Makes two calls that are refused while a layout runs, a free and a second layout, so each time
// it is measured it logs two errors. The size it answers is still used.
CSSSize FreeingMeasure(CSSNodeRef node, float, CSSMeasureMode, float, CSSMeasureMode)
{
    CSSNodeFree(s_FreedFromMeasure);
    CSSNodeCalculateLayout(node, 10, 10, CSSDirectionLTR);
    return {5, 5};
}

TEST(FlexLayout, MisuseLogsOneErrorAndChangesNothing)
{
    struct Refusal
    {
        const char* what;
        void (*call)(Tree&);
        // Two where a case makes two refused calls, otherwise one.
        size_t errors;
    };
    // Every call gets the same four nodes, built in the loop below. Node 0 has one child, so index
    // 1 would still append and 2 is the first index refused.
    const Refusal refusals[] = {
        {"measure function on a node with children", [](Tree& t) { CSSNodeSetMeasureFunc(t[0], &MeasureText); }, 1},
        {"child inserted into a measured node", [](Tree& t) { CSSNodeInsertChild(t[2], t[3], 0); }, 1},
        {"insert past the children", [](Tree& t) { CSSNodeInsertChild(t[0], t[3], 2); }, 1},
        {"child that already has a parent", [](Tree& t) { CSSNodeInsertChild(t[3], t[1], 0); }, 1},
        {"a node into its own child", [](Tree& t) { CSSNodeInsertChild(t[1], t[0], 0); }, 1},
        {"get past the children", [](Tree& t) { EXPECT_EQ(CSSNodeGetChild(t[0], 1), nullptr); }, 1},
        {"reset with children", [](Tree& t) { CSSNodeReset(t[0]); }, 1},
        {"reset with a parent", [](Tree& t) { CSSNodeReset(t[1]); }, 1},
        {"mark a node without measure dirty", [](Tree& t) { CSSNodeMarkDirty(t[0]); }, 1},
        {"enumeration out of range", [](Tree& t) { CSSNodeStyleSetFlexDirection(t[0], CSSFlexDirection(7)); }, 1},
        {"edge out of range", [](Tree& t) {
             // The setter is refused for an edge below the range and the getter for the first one
             // past it, hence two errors.
             CSSNodeStyleSetMargin(t[0], CSSEdge(-1), 4);
             EXPECT_TRUE(CSSValueIsUndefined(CSSNodeStyleGetMargin(t[0], CSSEdgeCount)));
         }, 2},
        {"unknown experimental feature", [](Tree&) { CSSLayoutSetExperimentalFeatureEnabled(CSSExperimentalFeatureCount, true); }, 1},
        {"tree changes from a measure function", [](Tree& t) {
             // Node 3 stands alone, so it can take a measure function and be laid out as a root of
             // its own. Two errors mean that it was measured exactly once.
             CSSNodeSetMeasureFunc(t[3], &FreeingMeasure);
             // Had the free gone through, node 0 would have lost its child and the checks after
             // the call would fail.
             s_FreedFromMeasure = t[1];
             CSSNodeCalculateLayout(t[3], 50, kNaN, CSSDirectionLTR);
             CSSNodeSetMeasureFunc(t[3], nullptr);
         }, 2},
    };
    for (const Refusal& refusal : refusals)
    {
        SCOPED_TRACE(refusal.what);
        // Root 0 with child 1; 2 measured; 3 alone. All laid out, so any change would show.
        Tree tree;
        tree.Add(1);
        tree.nodes.push_back(CSSNodeNew());
        tree.nodes.push_back(CSSNodeNew());
        CSSNodeSetMeasureFunc(tree[2], &MeasureText);
        // Leaves all four nodes clean, without which the dirty check at the end could not tell a
        // change from the starting state.
        for (size_t i = 0; i < 4; ++i)
            CSSNodeCalculateLayout(tree[i], 50, 50, CSSDirectionLTR);
        // The layout just made set this flag; with it cleared, a layout of node 0 by the refused
        // call would show.
        CSSNodeSetHasNewLayout(tree[0], false);
        // Starts after the setup, so only what the refused call logs is counted.
        LogCapture log;
        refusal.call(tree);
        EXPECT_EQ(log.CountOfType(kLogTypeError), refusal.errors) << log.All();
        // The same state is checked after every case, whichever node the call aimed at, so a side
        // effect on another node shows as well.
        EXPECT_EQ(CSSNodeChildCount(tree[0]), 1u);
        EXPECT_EQ(CSSNodeGetChild(tree[0], 0), tree[1]);
        EXPECT_EQ(CSSNodeChildCount(tree[1]), 0u);
        EXPECT_EQ(CSSNodeChildCount(tree[2]), 0u);
        EXPECT_EQ(CSSNodeGetMeasureFunc(tree[0]), nullptr);
        EXPECT_EQ(CSSNodeGetMeasureFunc(tree[2]), &MeasureText);
        EXPECT_EQ(CSSNodeStyleGetFlexDirection(tree[0]), CSSFlexDirectionColumn);
        EXPECT_TRUE(CSSValueIsUndefined(CSSNodeStyleGetMargin(tree[0], CSSEdgeAll)));
        EXPECT_FALSE(CSSNodeIsDirty(tree[0]));
        EXPECT_FALSE(CSSNodeGetHasNewLayout(tree[0]));
    }
}
}
