#pragma once
// A small flexbox layout over a tree of nodes: each node holds a style (direction, flex factors,
// alignment, wrapping, edges, sizes and their bounds) and, after CSSNodeCalculateLayout, its
// position in its parent and its border-box size. A leaf may carry a measure function that answers
// its content size for the room offered.
//
// Undefined float values are NaN (CSSUndefined). Sizes and edges are plain units; there are no
// percentages. Padding and border below 0 count as 0.
//
// Misuse is logged and refused, never fatal: a child inserted into a measured node or one that
// already has a parent, an index past the children, a measure function set on a node with
// children, an enumeration value out of range, a change to the tree (or a second layout) from a
// measure function while a layout runs. Refused calls change nothing. A node that cannot
// be allocated is logged and answered as null.
//
// Not thread-safe: a tree and the node count belong to the thread that uses them.
#include <cstdint>
#include <limits>

typedef struct CSSNode* CSSNodeRef;

enum CSSDirection : int32_t
{
    CSSDirectionInherit = 0,
    CSSDirectionLTR = 1,
    CSSDirectionRTL = 2,
    CSSDirectionCount
};

enum CSSFlexDirection : int32_t
{
    CSSFlexDirectionColumn = 0,
    CSSFlexDirectionColumnReverse = 1,
    CSSFlexDirectionRow = 2,
    CSSFlexDirectionRowReverse = 3,
    CSSFlexDirectionCount
};

enum CSSJustify : int32_t
{
    CSSJustifyFlexStart = 0,
    CSSJustifyCenter = 1,
    CSSJustifyFlexEnd = 2,
    CSSJustifySpaceBetween = 3,
    CSSJustifySpaceAround = 4,
    CSSJustifyCount
};

// Auto is meaningful for align-self only (it takes the parent's align-items); elsewhere it reads
// as flex-start.
enum CSSAlign : int32_t
{
    CSSAlignAuto = 0,
    CSSAlignFlexStart = 1,
    CSSAlignCenter = 2,
    CSSAlignFlexEnd = 3,
    CSSAlignStretch = 4,
    CSSAlignCount
};

enum CSSPositionType : int32_t
{
    CSSPositionTypeRelative = 0,
    CSSPositionTypeAbsolute = 1,
    CSSPositionTypeCount
};

enum CSSWrap : int32_t
{
    CSSWrapNoWrap = 0,
    CSSWrapWrap = 1,
    CSSWrapCount
};

// Stored and answered; the layout lets content overflow whatever the value.
enum CSSOverflow : int32_t
{
    CSSOverflowVisible = 0,
    CSSOverflowHidden = 1,
    CSSOverflowScroll = 2,
    CSSOverflowCount
};

// How a measure function may use the room it is offered: none (any size), exactly that size, or
// at most that size.
enum CSSMeasureMode : int32_t
{
    CSSMeasureModeUndefined = 0,
    CSSMeasureModeExactly = 1,
    CSSMeasureModeAtMost = 2,
    CSSMeasureModeCount
};

// Start and End are left and right in a left-to-right node, the other way round in a
// right-to-left one. A side takes, in this order, its Start or End value, its own value,
// Horizontal or Vertical, then All.
enum CSSEdge : int32_t
{
    CSSEdgeLeft = 0,
    CSSEdgeTop = 1,
    CSSEdgeRight = 2,
    CSSEdgeBottom = 3,
    CSSEdgeStart = 4,
    CSSEdgeEnd = 5,
    CSSEdgeHorizontal = 6,
    CSSEdgeVertical = 7,
    CSSEdgeAll = 8,
    CSSEdgeCount
};

// Bits of CSSNodePrint's options.
enum CSSPrintOptions : int32_t
{
    CSSPrintOptionsLayout = 1,
    CSSPrintOptionsStyle = 2,
    CSSPrintOptionsChildren = 4,
};

// Flags a caller may set and read back; this layout has no experimental behaviour behind them.
enum CSSExperimentalFeature : int32_t
{
    CSSExperimentalFeatureRounding = 0,
    CSSExperimentalFeatureWebFlexBasis = 1,
    CSSExperimentalFeatureCount
};

struct CSSSize
{
    float width;
    float height;
};

// The content size of a leaf for the room offered in each direction (inside its padding and
// border). A NaN or negative answer counts as 0.
typedef CSSSize (*CSSMeasureFunc)(CSSNodeRef node, float width, CSSMeasureMode widthMode, float height, CSSMeasureMode heightMode);

const float CSSUndefined = std::numeric_limits<float>::quiet_NaN();
bool CSSValueIsUndefined(float value);

// Node life. A new node has the default style (column, stretch, no flex, nothing set) and is
// dirty. Free detaches the node from its parent and its children from it (they live on); null
// frees nothing. Init puts the style and the layout back to their defaults and keeps the tree,
// the measure function and the context. Reset does the same and clears the measure function and
// the context, but only for a node with neither parent nor children.
CSSNodeRef CSSNodeNew();
void CSSNodeInit(CSSNodeRef node);
void CSSNodeFree(CSSNodeRef node);
void CSSNodeReset(CSSNodeRef node);
int32_t CSSNodeGetInstanceCount();

// The tree. Remove of a node that is not a child changes nothing; GetChild past the children
// answers null.
void CSSNodeInsertChild(CSSNodeRef node, CSSNodeRef child, uint32_t index);
void CSSNodeRemoveChild(CSSNodeRef node, CSSNodeRef child);
CSSNodeRef CSSNodeGetChild(CSSNodeRef node, uint32_t index);
uint32_t CSSNodeChildCount(CSSNodeRef node);

// Lays out the tree under node in the room given (NaN: unbounded). A node with its own width or
// height takes it; otherwise a defined room is taken exactly, or its maximum as a bound. Every
// node laid out is left clean and flagged as having a new layout.
void CSSNodeCalculateLayout(CSSNodeRef node, float availableWidth, float availableHeight, CSSDirection parentDirection);
// Only a node with a measure function may be marked by hand (its content changed); the mark
// reaches every ancestor. Style and tree changes mark by themselves.
void CSSNodeMarkDirty(CSSNodeRef node);
bool CSSNodeIsDirty(CSSNodeRef node);
bool CSSNodeGetHasNewLayout(CSSNodeRef node);
void CSSNodeSetHasNewLayout(CSSNodeRef node, bool hasNewLayout);

// A measure function on a node with children is refused; null clears it.
void CSSNodeSetMeasureFunc(CSSNodeRef node, CSSMeasureFunc measure);
CSSMeasureFunc CSSNodeGetMeasureFunc(CSSNodeRef node);

void CSSNodeCopyStyle(CSSNodeRef destination, CSSNodeRef source);
// Writes the node (and, with CSSPrintOptionsChildren, its subtree) to the log.
void CSSNodePrint(CSSNodeRef node, CSSPrintOptions options);
void CSSNodeSetContext(CSSNodeRef node, void* context);
void* CSSNodeGetContext(CSSNodeRef node);
void CSSLayoutSetExperimentalFeatureEnabled(CSSExperimentalFeature feature, bool enabled);
bool CSSLayoutIsExperimentalFeatureEnabled(CSSExperimentalFeature feature);

// Style. A setter given an enumeration value out of range logs and changes nothing.
#define CSS_STYLE_PROPERTY(Type, Name) \
    void CSSNodeStyleSet##Name(CSSNodeRef node, Type value); \
    Type CSSNodeStyleGet##Name(CSSNodeRef node);
CSS_STYLE_PROPERTY(CSSDirection, Direction)
CSS_STYLE_PROPERTY(CSSFlexDirection, FlexDirection)
CSS_STYLE_PROPERTY(CSSJustify, JustifyContent)
CSS_STYLE_PROPERTY(CSSAlign, AlignContent)
CSS_STYLE_PROPERTY(CSSAlign, AlignItems)
CSS_STYLE_PROPERTY(CSSAlign, AlignSelf)
CSS_STYLE_PROPERTY(CSSPositionType, PositionType)
CSS_STYLE_PROPERTY(CSSWrap, FlexWrap)
CSS_STYLE_PROPERTY(CSSOverflow, Overflow)
CSS_STYLE_PROPERTY(float, FlexGrow)
CSS_STYLE_PROPERTY(float, FlexShrink)
CSS_STYLE_PROPERTY(float, FlexBasis)
CSS_STYLE_PROPERTY(float, Width)
CSS_STYLE_PROPERTY(float, Height)
CSS_STYLE_PROPERTY(float, MinWidth)
CSS_STYLE_PROPERTY(float, MinHeight)
CSS_STYLE_PROPERTY(float, MaxWidth)
CSS_STYLE_PROPERTY(float, MaxHeight)
// Width over height; a node with one of the two set takes the other from it.
CSS_STYLE_PROPERTY(float, AspectRatio)
#undef CSS_STYLE_PROPERTY

// flex > 0: grow by flex, no shrink, basis 0; flex < 0: shrink by -flex, no grow, basis unset;
// 0 or NaN: neither, basis unset.
void CSSNodeStyleSetFlex(CSSNodeRef node, float flex);

// Edges. An edge out of range logs; its getter answers NaN.
#define CSS_STYLE_EDGE_PROPERTY(Name) \
    void CSSNodeStyleSet##Name(CSSNodeRef node, CSSEdge edge, float value); \
    float CSSNodeStyleGet##Name(CSSNodeRef node, CSSEdge edge);
CSS_STYLE_EDGE_PROPERTY(Position)
CSS_STYLE_EDGE_PROPERTY(Margin)
CSS_STYLE_EDGE_PROPERTY(Padding)
CSS_STYLE_EDGE_PROPERTY(Border)
#undef CSS_STYLE_EDGE_PROPERTY

// Layout results: the border box relative to the parent's border box (right and bottom are the
// distances to the parent's right and bottom sides) and the direction the node was laid out in.
float CSSNodeLayoutGetLeft(CSSNodeRef node);
float CSSNodeLayoutGetTop(CSSNodeRef node);
float CSSNodeLayoutGetRight(CSSNodeRef node);
float CSSNodeLayoutGetBottom(CSSNodeRef node);
float CSSNodeLayoutGetWidth(CSSNodeRef node);
float CSSNodeLayoutGetHeight(CSSNodeRef node);
CSSDirection CSSNodeLayoutGetDirection(CSSNodeRef node);
