#pragma once
// The node record behind CSSNodeRef, shared by the tree calls and the layout pass.
#include "External/FlexLayout/FlexLayout.h"
#include "Runtime/Core/Containers/DynamicArray.h"

// Axis 0 is the row (x, width), axis 1 the column (y, height).
const int kFlexRow = 0;
const int kFlexColumn = 1;

struct CSSStyle
{
    CSSDirection direction = CSSDirectionInherit;
    CSSFlexDirection flexDirection = CSSFlexDirectionColumn;
    CSSJustify justifyContent = CSSJustifyFlexStart;
    CSSAlign alignContent = CSSAlignFlexStart;
    CSSAlign alignItems = CSSAlignStretch;
    CSSAlign alignSelf = CSSAlignAuto;
    CSSPositionType positionType = CSSPositionTypeRelative;
    CSSWrap flexWrap = CSSWrapNoWrap;
    CSSOverflow overflow = CSSOverflowVisible;
    float flexGrow = 0.0f;
    float flexShrink = 0.0f;
    float flexBasis = CSSUndefined;
    float position[CSSEdgeCount] = {CSSUndefined, CSSUndefined, CSSUndefined, CSSUndefined, CSSUndefined, CSSUndefined, CSSUndefined, CSSUndefined, CSSUndefined};
    float margin[CSSEdgeCount] = {CSSUndefined, CSSUndefined, CSSUndefined, CSSUndefined, CSSUndefined, CSSUndefined, CSSUndefined, CSSUndefined, CSSUndefined};
    float padding[CSSEdgeCount] = {CSSUndefined, CSSUndefined, CSSUndefined, CSSUndefined, CSSUndefined, CSSUndefined, CSSUndefined, CSSUndefined, CSSUndefined};
    float border[CSSEdgeCount] = {CSSUndefined, CSSUndefined, CSSUndefined, CSSUndefined, CSSUndefined, CSSUndefined, CSSUndefined, CSSUndefined, CSSUndefined};
    float dimensions[2] = {CSSUndefined, CSSUndefined};
    float minDimensions[2] = {CSSUndefined, CSSUndefined};
    float maxDimensions[2] = {CSSUndefined, CSSUndefined};
    float aspectRatio = CSSUndefined;
};

struct CSSLayout
{
    float position[4] = {0.0f, 0.0f, 0.0f, 0.0f}; // left, top, right, bottom
    float dimensions[2] = {CSSUndefined, CSSUndefined};
    CSSDirection direction = CSSDirectionInherit;
};

// Sizes answered for the room offered during one layout pass, so that the measuring passes a
// parent makes of its children do not multiply down a deep tree.
struct CSSSizeCacheEntry
{
    float room[2];
    CSSMeasureMode modes[2];
    CSSDirection direction;
    float size[2];
};
const int kCSSSizeCacheEntries = 4;

// Layout and printing recurse once per level: a tree deeper than this (only a script gone wrong
// builds one) has its deeper nodes laid out as empty instead of running out of stack.
const int kMaxFlexLayoutDepth = 512;

struct CSSNode
{
    CSSStyle style;
    CSSLayout layout;
    CSSNode* parent = nullptr;
    dynamic_array<CSSNode*> children;
    CSSMeasureFunc measure = nullptr;
    void* context = nullptr;
    bool isDirty = true;
    bool hasNewLayout = false;
    uint32_t cachePass = 0;
    int cacheCount = 0;
    CSSSizeCacheEntry cache[kCSSSizeCacheEntries];
};

void MarkFlexNodeDirty(CSSNode* node);
// True while CSSNodeCalculateLayout runs: a measure function may change styles then, but not the
// tree the pass is walking.
bool IsFlexLayoutRunning();
