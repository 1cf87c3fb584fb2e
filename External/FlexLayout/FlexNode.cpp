// Node life, the tree, the style accessors and printing. Every refusal logs one error and leaves
// the node as it was.
#include "External/FlexLayout/Internal/FlexNode.h"
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <type_traits>
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"

namespace
{
// Number of nodes alive. CSSNodeNew raises it only once memory is obtained and CSSNodeFree lowers
// it only after a real free, so a failed allocation or a refused free leaves it right.
int32_t s_InstanceCount = 0;
bool s_ExperimentalFeatures[CSSExperimentalFeatureCount] = {};

// NaN never equals itself, so plain == would see unset replaced by unset as a change and dirty the
// tree for nothing.
bool SameFloat(float a, float b)
{
    return (std::isnan(a) && std::isnan(b)) || a == b;
}

// Follows the parent links up from node. CSSNodeInsertChild asks this before linking, because a
// node placed below itself would close the parent chain into a loop and this walk would never end.
bool IsAncestorOrSelf(const CSSNode* candidate, const CSSNode* node)
{
    for (const CSSNode* at = node; at != nullptr; at = at->parent)
        if (at == candidate)
            return true;
    return false;
}

// Answers true when the caller has to give up. The text in what completes the logged sentence, as
// in "Cannot free a node while a layout is being calculated".
bool TreeChangeRefused(const char* what)
{
    FAIL_RETURN_VALUE_IF(IsFlexLayoutRunning(), true, "Cannot %s while a layout is being calculated; nothing is changed.", what);
    return false;
}

// Shared by CSSNodeInit and CSSNodeReset. Parent, children, measure function and context are left
// alone; CSSNodeReset clears the last two itself.
void ResetStyleAndLayout(CSSNode* node)
{
    node->style = CSSStyle();
    node->layout = CSSLayout();
    node->hasNewLayout = false;
    // The cached sizes were worked out from the style just replaced, so they are dropped with it.
    node->cacheCount = 0;
    MarkFlexNodeDirty(node);
}

// Compares as integers because a caller can cast any number to the enumeration:
// CSSFlexDirection(7) against a count of 4 is refused. AppendNode indexes its name tables with the
// stored values and relies on this check.
template<class Enum>
bool EnumInRange(Enum value, Enum count, const char* what)
{
    FAIL_RETURN_VALUE_IF(int32_t(value) < 0 || int32_t(value) >= int32_t(count), false,
        "Cannot set %s: %d is not one of its %d values; the style is unchanged.", what, int32_t(value), int32_t(count));
    return true;
}

// Guards the index into the nine-element edge arrays. CSSEdgeCount itself (9) is refused, as is
// -1.
bool EdgeInRange(CSSEdge edge)
{
    FAIL_RETURN_VALUE_IF(int32_t(edge) < 0 || int32_t(edge) >= CSSEdgeCount, false,
        "Edge %d is not an edge (0 to %d); nothing is read or changed.", int32_t(edge), CSSEdgeCount - 1);
    return true;
}

// Every style setter writes through here. field must belong to node's own style, since node is
// what gets marked. An equal value returns before the mark, so setting the same style again costs
// no new layout.
template<class Value>
void ChangeStyle(CSSNode* node, Value& field, Value value)
{
    if constexpr (std::is_same_v<Value, float>)
    {
        if (SameFloat(field, value))
            return;
    }
    else if (field == value)
        return;
    field = value;
    MarkFlexNodeDirty(node);
}

// The attribute lets the compiler check the arguments against the format string: parameter 2 is
// the format, the values start at 3. It sits on a separate declaration because GCC does not accept
// it after the parameter list of a definition.
void AppendFormat(core::string& text, const char* format, ...) __attribute__((format(printf, 2, 3)));
void AppendFormat(core::string& text, const char* format, ...)
{
    char buffer[128];
    va_list arguments;
    va_start(arguments, format);
    vsnprintf(buffer, sizeof(buffer), format, arguments);
    va_end(arguments);
    text += buffer;
}

// Prints the values as they were set, not the side they resolve to: a margin of 10 on All gives
// "margin-all: 10, " and nothing for left. Unset edges are left out.
void AppendEdges(core::string& text, const char* name, const float (&edges)[CSSEdgeCount])
{
    // Indexed by CSSEdge, so the names must stay in the order of that enumeration.
    static const char* const kEdgeNames[CSSEdgeCount] = {"left", "top", "right", "bottom", "start", "end", "horizontal", "vertical", "all"};
    for (int edge = 0; edge < CSSEdgeCount; ++edge)
        if (!std::isnan(edges[edge]))
            AppendFormat(text, "%s-%s: %g, ", name, kEdgeNames[edge], edges[edge]);
}

// Appends one node as a braced block, indented two spaces per level, and calls itself for the
// children. It adds no line break after the closing brace; the parent's loop does that.
void AppendNode(core::string& text, const CSSNode* node, CSSPrintOptions options, int depth)
{
    text.append(size_t(depth) * 2, ' ');
    text += "{";
    if (options & CSSPrintOptionsLayout)
        AppendFormat(text, "layout: {width: %g, height: %g, top: %g, left: %g}, ", node->layout.dimensions[kFlexRow],
            node->layout.dimensions[kFlexColumn], node->layout.position[1], node->layout.position[0]);
    if (options & CSSPrintOptionsStyle)
    {
        const CSSStyle& style = node->style;
        // These tables are indexed by the enumeration values and must follow their order. A value
        // added to an enumeration needs its name here too.
        static const char* const kFlexDirections[] = {"column", "column-reverse", "row", "row-reverse"};
        static const char* const kJustify[] = {"flex-start", "center", "flex-end", "space-between", "space-around"};
        static const char* const kAlign[] = {"auto", "flex-start", "center", "flex-end", "stretch"};
        AppendFormat(text, "flexDirection: '%s', justifyContent: '%s', alignItems: '%s', alignSelf: '%s', alignContent: '%s', ",
            kFlexDirections[style.flexDirection], kJustify[style.justifyContent], kAlign[style.alignItems], kAlign[style.alignSelf],
            kAlign[style.alignContent]);
        // These three are printed even at their defaults, so an unset basis shows as NaN.
        AppendFormat(text, "flexGrow: %g, flexShrink: %g, flexBasis: %g, ", style.flexGrow, style.flexShrink, style.flexBasis);
        if (style.flexWrap == CSSWrapWrap)
            text += "flexWrap: 'wrap', ";
        if (style.positionType == CSSPositionTypeAbsolute)
            text += "position: 'absolute', ";
        // The first index is the axis (row, then column); the second follows the order of values
        // below: size, minimum, maximum.
        static const char* const kSizeNames[2][3] = {{"width", "minWidth", "maxWidth"}, {"height", "minHeight", "maxHeight"}};
        for (int axis = 0; axis < 2; ++axis)
        {
            const float values[3] = {style.dimensions[axis], style.minDimensions[axis], style.maxDimensions[axis]};
            for (int i = 0; i < 3; ++i)
                if (!std::isnan(values[i]))
                    AppendFormat(text, "%s: %g, ", kSizeNames[axis][i], values[i]);
        }
        AppendEdges(text, "margin", style.margin);
        AppendEdges(text, "padding", style.padding);
        AppendEdges(text, "border", style.border);
        AppendEdges(text, "position", style.position);
        if (node->measure != nullptr)
            text += "has-custom-measure: true, ";
    }
    // The root is depth 0, so a node at depth 512 that has children prints "[...]" in their place.
    // This bounds the recursion, and the cut is not logged as an error.
    if ((options & CSSPrintOptionsChildren) && !node->children.empty() && depth >= kMaxFlexLayoutDepth)
        text += "children: [...]";
    else if ((options & CSSPrintOptionsChildren) && !node->children.empty())
    {
        text += "children: [\n";
        for (const CSSNode* child : node->children)
        {
            AppendNode(text, child, options, depth + 1);
            text += ",\n";
        }
        text.append(size_t(depth) * 2, ' ');
        text += "]";
    }
    text += "}";
}
}

// Stops at the first node already dirty, which is right only while every ancestor of a dirty node
// is dirty too. Code that clears a flag must keep that rule, or later changes below would not
// reach the root. Null ends the walk above the root.
void MarkFlexNodeDirty(CSSNode* node)
{
    for (; node != nullptr && !node->isDirty; node = node->parent)
        node->isDirty = true;
}

bool CSSValueIsUndefined(float value)
{
    return std::isnan(value);
}

// The caller owns the node and must give it back through CSSNodeFree, which pairs with this
// allocation and with the count.
CSSNodeRef CSSNodeNew()
{
    void* memory = TOVAN_MALLOC_NULL(kMemDefault, sizeof(CSSNode));
    FAIL_RETURN_VALUE_IF(memory == nullptr, nullptr, "Could not allocate memory for node");
    ++s_InstanceCount;
    // Placement new runs the member initialisers, so the node starts dirty, unattached and with
    // its sizes and edges unset.
    return new (memory) CSSNode();
}

// Not refused during a layout, since it leaves the tree itself as it is.
void CSSNodeInit(CSSNodeRef node)
{
    ResetStyleAndLayout(node);
}

// Links are cut in both directions before the memory goes, so nodes of a tree can be freed in any
// order.
void CSSNodeFree(CSSNodeRef node)
{
    if (node == nullptr || TreeChangeRefused("free a node"))
        return;
    // Takes the node out of the parent's list and marks the parent dirty, as its layout no longer
    // has this child.
    if (node->parent != nullptr)
        CSSNodeRemoveChild(node->parent, node);
    // The children outlive this node. A parent pointer left behind would lead the next dirty walk
    // into freed memory.
    for (CSSNode* child : node->children)
        child->parent = nullptr;
    // The memory came from the allocator rather than from new, so the destructor is called by
    // hand; it releases the child list before the node's own block is freed.
    node->~CSSNode();
    TOVAN_FREE(kMemDefault, node);
    --s_InstanceCount;
}

void CSSNodeReset(CSSNodeRef node)
{
    if (TreeChangeRefused("reset a node"))
        return;
    // Each check returns after logging, so a node with both children and a parent logs one error,
    // not two.
    FAIL_RETURN_IF(!node->children.empty(), "Cannot reset a node which still has children attached; the node is unchanged.");
    FAIL_RETURN_IF(node->parent != nullptr, "Cannot reset a node still attached to a parent; the node is unchanged.");
    ResetStyleAndLayout(node);
    node->measure = nullptr;
    node->context = nullptr;
}

int32_t CSSNodeGetInstanceCount()
{
    return s_InstanceCount;
}

// All checks come before the first write, so a refusal leaves both nodes untouched. An index equal
// to the child count appends: with two children, 0, 1 and 2 are accepted and 3 is refused.
void CSSNodeInsertChild(CSSNodeRef node, CSSNodeRef child, uint32_t index)
{
    if (TreeChangeRefused("add a child"))
        return;
    FAIL_RETURN_IF(node->measure != nullptr, "Cannot add child: Nodes with measure functions cannot have children.");
    FAIL_RETURN_IF(child->parent != nullptr, "Child already has a parent, it must be removed first.");
    // The child has no parent at this point, so it can only be node itself or the root of node's
    // tree.
    FAIL_RETURN_IF(IsAncestorOrSelf(child, node), "Cannot add child: the child is the node itself or one of its ancestors.");
    FAIL_RETURN_IF(index > node->children.size(), "Cannot add child at index %u: the node has %u children.", index,
        uint32_t(node->children.size()));
    // A list that did not grow is how a failed allocation shows. The parent link is set only after
    // that test, so the two nodes are linked both ways or not at all.
    const size_t before = node->children.size();
    node->children.insert(node->children.begin() + index, child);
    FAIL_RETURN_IF(node->children.size() == before, "Cannot add child: could not allocate memory for the child list.");
    child->parent = node;
    MarkFlexNodeDirty(node);
}

// A linear search that keeps the order of the remaining children. It may stop at the first match,
// because the parent check on insertion lets a node stand in one list only, and once.
void CSSNodeRemoveChild(CSSNodeRef node, CSSNodeRef child)
{
    if (TreeChangeRefused("remove a child"))
        return;
    for (size_t i = 0; i < node->children.size(); ++i)
    {
        if (node->children[i] != child)
            continue;
        node->children.erase(node->children.begin() + i);
        child->parent = nullptr;
        MarkFlexNodeDirty(node);
        return;
    }
}

CSSNodeRef CSSNodeGetChild(CSSNodeRef node, uint32_t index)
{
    FAIL_RETURN_VALUE_IF(index >= node->children.size(), nullptr, "Cannot get child %u: the node has %u children.", index,
        uint32_t(node->children.size()));
    return node->children[index];
}

uint32_t CSSNodeChildCount(CSSNodeRef node)
{
    return uint32_t(node->children.size());
}

// Nodes without a measure function are refused: their layout depends on style and tree, whose
// setters mark by themselves, while measured content can change unseen.
void CSSNodeMarkDirty(CSSNodeRef node)
{
    FAIL_RETURN_IF(node->measure == nullptr, "Only leaf nodes with custom measure functions should manually mark themselves as dirty");
    MarkFlexNodeDirty(node);
}

bool CSSNodeIsDirty(CSSNodeRef node) { return node->isDirty; }
bool CSSNodeGetHasNewLayout(CSSNodeRef node) { return node->hasNewLayout; }
void CSSNodeSetHasNewLayout(CSSNodeRef node, bool hasNewLayout) { node->hasNewLayout = hasNewLayout; }

// Together with the check in CSSNodeInsertChild this keeps a node from having both a measure
// function and children. Null passes on any node, and setting the same function again leaves it
// clean.
void CSSNodeSetMeasureFunc(CSSNodeRef node, CSSMeasureFunc measure)
{
    if (TreeChangeRefused("change a measure function"))
        return;
    FAIL_RETURN_IF(measure != nullptr && !node->children.empty(),
        "Cannot set measure function: Nodes with measure functions cannot have children.");
    if (node->measure == measure)
        return;
    node->measure = measure;
    MarkFlexNodeDirty(node);
}

CSSMeasureFunc CSSNodeGetMeasureFunc(CSSNodeRef node) { return node->measure; }

// The bytes are compared rather than the values, so two unset NaN fields count as equal. That
// works because all members are four bytes wide and leave no gaps. Measure function, context and
// children are not copied.
void CSSNodeCopyStyle(CSSNodeRef destination, CSSNodeRef source)
{
    if (memcmp(&destination->style, &source->style, sizeof(CSSStyle)) == 0)
        return;
    destination->style = source->style;
    MarkFlexNodeDirty(destination);
}

// The whole subtree is gathered into one text and logged as a single entry.
void CSSNodePrint(CSSNodeRef node, CSSPrintOptions options)
{
    core::string text;
    AppendNode(text, node, options, 0);
    LogString(text.c_str());
}

void CSSNodeSetContext(CSSNodeRef node, void* context) { node->context = context; }
void* CSSNodeGetContext(CSSNodeRef node) { return node->context; }

// The flags are shared by all trees, and switching one marks no node dirty.
void CSSLayoutSetExperimentalFeatureEnabled(CSSExperimentalFeature feature, bool enabled)
{
    FAIL_RETURN_IF(int32_t(feature) < 0 || feature >= CSSExperimentalFeatureCount, "Experimental feature %d does not exist.", int32_t(feature));
    s_ExperimentalFeatures[feature] = enabled;
}

bool CSSLayoutIsExperimentalFeatureEnabled(CSSExperimentalFeature feature)
{
    FAIL_RETURN_VALUE_IF(int32_t(feature) < 0 || feature >= CSSExperimentalFeatureCount, false, "Experimental feature %d does not exist.",
        int32_t(feature));
    return s_ExperimentalFeatures[feature];
}

// #field puts the member's name into the message, as in "Cannot set flexDirection: 7 is not one of
// its 4 values".
#define CSS_ENUM_PROPERTY(Type, Name, field, count) \
    void CSSNodeStyleSet##Name(CSSNodeRef node, Type value) \
    { \
        if (EnumInRange(value, count, #field)) \
            ChangeStyle(node, node->style.field, value); \
    } \
    Type CSSNodeStyleGet##Name(CSSNodeRef node) { return node->style.field; }
// The count must be the one of the property's own enumeration, since it is the only bound on what
// is stored.
CSS_ENUM_PROPERTY(CSSDirection, Direction, direction, CSSDirectionCount)
CSS_ENUM_PROPERTY(CSSFlexDirection, FlexDirection, flexDirection, CSSFlexDirectionCount)
CSS_ENUM_PROPERTY(CSSJustify, JustifyContent, justifyContent, CSSJustifyCount)
CSS_ENUM_PROPERTY(CSSAlign, AlignContent, alignContent, CSSAlignCount)
CSS_ENUM_PROPERTY(CSSAlign, AlignItems, alignItems, CSSAlignCount)
CSS_ENUM_PROPERTY(CSSAlign, AlignSelf, alignSelf, CSSAlignCount)
CSS_ENUM_PROPERTY(CSSPositionType, PositionType, positionType, CSSPositionTypeCount)
CSS_ENUM_PROPERTY(CSSWrap, FlexWrap, flexWrap, CSSWrapCount)
CSS_ENUM_PROPERTY(CSSOverflow, Overflow, overflow, CSSOverflowCount)
#undef CSS_ENUM_PROPERTY

#define CSS_FLOAT_PROPERTY(Name, field) \
    void CSSNodeStyleSet##Name(CSSNodeRef node, float value) { ChangeStyle(node, node->style.field, value); } \
    float CSSNodeStyleGet##Name(CSSNodeRef node) { return node->style.field; }
CSS_FLOAT_PROPERTY(FlexGrow, flexGrow)
CSS_FLOAT_PROPERTY(FlexShrink, flexShrink)
CSS_FLOAT_PROPERTY(FlexBasis, flexBasis)
CSS_FLOAT_PROPERTY(Width, dimensions[kFlexRow])
CSS_FLOAT_PROPERTY(Height, dimensions[kFlexColumn])
CSS_FLOAT_PROPERTY(MinWidth, minDimensions[kFlexRow])
CSS_FLOAT_PROPERTY(MinHeight, minDimensions[kFlexColumn])
CSS_FLOAT_PROPERTY(MaxWidth, maxDimensions[kFlexRow])
CSS_FLOAT_PROPERTY(MaxHeight, maxDimensions[kFlexColumn])
CSS_FLOAT_PROPERTY(AspectRatio, aspectRatio)
#undef CSS_FLOAT_PROPERTY

void CSSNodeStyleSetFlex(CSSNodeRef node, float flex)
{
    // These defaults also serve 0 and NaN, because NaN fails both comparisons. So 2 gives grow 2,
    // shrink 0, basis 0, and -2 gives grow 0, shrink 2, basis unset.
    float grow = 0.0f, shrink = 0.0f, basis = CSSUndefined;
    if (flex > 0.0f)
    {
        grow = flex;
        basis = 0.0f;
    }
    else if (flex < 0.0f)
        shrink = -flex;
    ChangeStyle(node, node->style.flexGrow, grow);
    ChangeStyle(node, node->style.flexShrink, shrink);
    ChangeStyle(node, node->style.flexBasis, basis);
}

// The getter answers what was set for exactly that edge: after setting All to 10, Left still reads
// NaN.
#define CSS_EDGE_PROPERTY(Name, field) \
    void CSSNodeStyleSet##Name(CSSNodeRef node, CSSEdge edge, float value) \
    { \
        if (EdgeInRange(edge)) \
            ChangeStyle(node, node->style.field[edge], value); \
    } \
    float CSSNodeStyleGet##Name(CSSNodeRef node, CSSEdge edge) { return EdgeInRange(edge) ? node->style.field[edge] : CSSUndefined; }
CSS_EDGE_PROPERTY(Position, position)
CSS_EDGE_PROPERTY(Margin, margin)
CSS_EDGE_PROPERTY(Padding, padding)
CSS_EDGE_PROPERTY(Border, border)
#undef CSS_EDGE_PROPERTY

float CSSNodeLayoutGetLeft(CSSNodeRef node) { return node->layout.position[0]; }
float CSSNodeLayoutGetTop(CSSNodeRef node) { return node->layout.position[1]; }
float CSSNodeLayoutGetRight(CSSNodeRef node) { return node->layout.position[2]; }
float CSSNodeLayoutGetBottom(CSSNodeRef node) { return node->layout.position[3]; }
// NaN until the node has been laid out, and again after CSSNodeInit or CSSNodeReset, whereas the
// positions start at 0.
float CSSNodeLayoutGetWidth(CSSNodeRef node) { return node->layout.dimensions[kFlexRow]; }
float CSSNodeLayoutGetHeight(CSSNodeRef node) { return node->layout.dimensions[kFlexColumn]; }
CSSDirection CSSNodeLayoutGetDirection(CSSNodeRef node) { return node->layout.direction; }
