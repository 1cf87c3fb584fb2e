/*
 * Lets scripts drive the flex layout library through 64-bit handles instead of raw node pointers.
 * A handle is resolved to its node on the way in, and a second map turns nodes back into handles
 * on the way out, for child queries and measure callbacks. Both tables are filled when a node is
 * created and emptied when it is really freed, so they must change together. Most calls are
 * generated from the library's own function signatures by NodeCall; the handwritten ones deal with
 * a second node, a returned node or a node's lifetime.
 */
#include "Runtime/Mono/Bindings/CSSLayoutBindings.h"
#include <type_traits>
#include <unordered_map>
#include "External/FlexLayout/FlexLayout.h"
#include "Runtime/Core/Containers/ScriptHandleTable.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ScriptingExceptionLogging.h"

namespace
{
// Built on first use, so it does not depend on the initialization order of other static objects.
ScriptHandleTable& NodeHandles()
{
    static ScriptHandleTable s_Table(kMemScriptingNativeRuntime);
    return s_Table;
}

// The handle of each live node, for the answers that name a node (a child, the measured node).
std::unordered_map<CSSNodeRef, ScriptHandle>& HandlesOfNodes()
{
    static std::unordered_map<CSSNodeRef, ScriptHandle> s_Handles;
    return s_Handles;
}

// Shared entry check of the node calls: a handle that does not resolve is logged and gives null,
// and the caller then stops without touching the library. The status is not told apart, so every
// kind of bad handle gets the same message.
CSSNodeRef ResolveNode(uint64_t handle)
{
    ScriptHandleStatus status;
    CSSNodeRef node = static_cast<CSSNodeRef>(NodeHandles().Resolve(handle, status));
    if (node == nullptr)
        ErrorStringFormat("The layout node handle %llu is not a live node; the call does nothing.", static_cast<unsigned long long>(handle));
    return node;
}

// A node that was not created through Native_CSSNodeNew has no entry and yields the null handle.
uint64_t HandleOfNode(CSSNodeRef node)
{
    auto found = HandlesOfNodes().find(node);
    return found != HandlesOfNodes().end() ? found->second : kNullScriptHandle;
}

// Scripts pass the layout's enumerations as 32-bit ints; the natives take exactly what scripts pass.
template<class Type>
using ScriptType = typename std::conditional_t<std::is_enum_v<Type>, std::underlying_type<Type>, std::type_identity<Type>>::type;

// A call on one node: an invalid handle logs and answers the result type's zero.
template<auto Function> struct NodeCall;
// Takes the library function's signature apart to build a matching script call: the node becomes a
// 64-bit handle and each enumeration its underlying integer. A function taking a node, an
// enumeration and a float is thus called with a handle, an integer and a float.
template<class Result, class... Arguments, Result (*Function)(CSSNodeRef, Arguments...)>
struct NodeCall<Function>
{
    static ScriptType<Result> Call(uint64_t handle, ScriptType<Arguments>... arguments)
    {
        CSSNodeRef node = ResolveNode(handle);
        // For a function without a result, the expression below is simply void, so one template
        // covers getters and setters.
        if (node == nullptr)
            return ScriptType<Result>();
        // Converts each integer back to the enumeration the library expects; the values are not
        // range-checked here.
        return ScriptType<Result>(Function(node, Arguments(arguments)...));
    }
};

// Has no node to resolve, so NodeCall does not fit and the enumeration is converted by hand.
void Native_CSSLayoutSetExperimentalFeatureEnabled(int32_t feature, bool enabled)
{
    CSSLayoutSetExperimentalFeatureEnabled(CSSExperimentalFeature(feature), enabled);
}

bool Native_CSSLayoutIsExperimentalFeatureEnabled(int32_t feature)
{
    return CSSLayoutIsExperimentalFeatureEnabled(CSSExperimentalFeature(feature));
}

// Creates a node and enters it in both tables; the script gets the null handle if either the node
// or its handle cannot be made.
uint64_t Native_CSSNodeNew()
{
    CSSNodeRef node = CSSNodeNew();
    if (node == nullptr)
        return kNullScriptHandle;
    const ScriptHandle handle = NodeHandles().Register(node);
    if (handle == kNullScriptHandle)
    {
        // Without a handle no script could ever name or free this node, so it is given back at
        // once.
        CSSNodeFree(node);
        return kNullScriptHandle;
    }
    HandlesOfNodes()[node] = handle;
    return handle;
}

// The handle goes only with the node: a free the layout refuses (from a measure function) keeps both.
void Native_CSSNodeFreeInternal(uint64_t handle)
{
    // Freeing the null handle is a silent no-op, while any other handle that is not live is logged
    // by ResolveNode.
    if (handle == kNullScriptHandle)
        return;
    CSSNodeRef node = ResolveNode(handle);
    if (node == nullptr)
        return;
    // The instance count shows whether the free took place: 5 before and 4 after means the node is
    // gone, 5 and 5 means it was refused and its handle must stay valid.
    const int32_t before = CSSNodeGetInstanceCount();
    CSSNodeFree(node);
    if (CSSNodeGetInstanceCount() == before)
        return;
    NodeHandles().Release(handle);
    // The node is already freed here, so its pointer serves only as a map key and must not be
    // dereferenced.
    HandlesOfNodes().erase(node);
}

void Native_CSSNodeInsertChild(uint64_t handle, uint64_t childHandle, uint32_t index)
{
    CSSNodeRef node = ResolveNode(handle);
    // The child is looked up only once the parent is known to be live, so a bad parent logs one
    // message and the child's handle is not examined.
    CSSNodeRef child = node != nullptr ? ResolveNode(childHandle) : nullptr;
    if (child != nullptr)
        CSSNodeInsertChild(node, child, index);
}

void Native_CSSNodeRemoveChild(uint64_t handle, uint64_t childHandle)
{
    CSSNodeRef node = ResolveNode(handle);
    CSSNodeRef child = node != nullptr ? ResolveNode(childHandle) : nullptr;
    if (child != nullptr)
        CSSNodeRemoveChild(node, child);
}

uint64_t Native_CSSNodeGetChild(uint64_t handle, uint32_t index)
{
    CSSNodeRef node = ResolveNode(handle);
    CSSNodeRef child = node != nullptr ? CSSNodeGetChild(node, index) : nullptr;
    // A missing child and a child without a handle look the same to the script: both give the null
    // handle.
    return child != nullptr ? HandleOfNode(child) : kNullScriptHandle;
}

void Native_CSSNodeCopyStyle(uint64_t destinationHandle, uint64_t sourceHandle)
{
    CSSNodeRef destination = ResolveNode(destinationHandle);
    // The destination is checked first; the style is copied only when both handles are live.
    CSSNodeRef source = destination != nullptr ? ResolveNode(sourceHandle) : nullptr;
    if (source != nullptr)
        CSSNodeCopyStyle(destination, source);
}

// Builds the call of the managed "CSSNodeMeasureInvoke" with the node's handle and the address of
// a (0, 0) result. A managed exception is logged and leaves the size at (0, 0), whatever the
// method wrote before it threw.
CSSSize CSSMeasureInvokeCallback(CSSNodeRef node, float width, CSSMeasureMode widthMode, float height, CSSMeasureMode heightMode)
{
    float result[2] = {0.0f, 0.0f};
    ScriptingExceptionPtr exception = nullptr;
    // The node travels as its handle, so managed code can find its own object for it. The
    // exception slot keeps a managed exception from unwinding through the layout pass that called
    // this function.
    CoreCSSNodeMeasureInvoke::Invoke(reinterpret_cast<void*>(HandleOfNode(node)), width, widthMode, height, heightMode, result, &exception);
    if (exception != nullptr)
    {
        LogScriptingExceptionWithoutContext(exception);
        return {0.0f, 0.0f};
    }
    return {result[0], result[1]};
}

// Every registered node gets the same native callback; the handle passed to managed code is what
// tells them apart.
void CSSLayoutCallbacks_RegisterWrapper(uint64_t handle)
{
    if (CSSNodeRef node = ResolveNode(handle))
        CSSNodeSetMeasureFunc(node, &CSSMeasureInvokeCallback);
}

// A null function takes the callback off the node again. The entry's spelling must stay as it is
// in the table, since scripts bind by that name.
void CSSLayoutCallbacks_UnegisterWrapper(uint64_t handle)
{
    if (CSSNodeRef node = ResolveNode(handle))
        CSSNodeSetMeasureFunc(node, nullptr);
}

#define CSS_NATIVE(name, function) {"TovanEngine.CSSLayout.Native::" #name, reinterpret_cast<const void*>(function)}
// Uses one token as both the script name and the library function. Where the two differ, as with
// CSSNodeResetInternal and CSSNodeReset, the entry is written with CSS_NATIVE.
#define CSS_NODE_NATIVE(name) CSS_NATIVE(name, &NodeCall<&name>::Call)
// Width, for example, expands to two entries, CSSNodeStyleGetWidth and CSSNodeStyleSetWidth, so a
// property needs both functions to be listed this way. Flex is entered as a setter alone.
#define CSS_STYLE_NATIVES(name) CSS_NODE_NATIVE(CSSNodeStyleGet##name), CSS_NODE_NATIVE(CSSNodeStyleSet##name)

// CSSNodeGetInstanceCount and CSSValueIsUndefined are entered directly, without a handle check,
// because they take no node. The null pair ends the table.
const InternalCallEntry kCSSLayoutNativeCalls[] = {
    CSS_NATIVE(CSSNodeNew, &Native_CSSNodeNew),
    CSS_NODE_NATIVE(CSSNodeInit),
    CSS_NATIVE(CSSNodeFreeInternal, &Native_CSSNodeFreeInternal),
    CSS_NATIVE(CSSNodeResetInternal, &NodeCall<&CSSNodeReset>::Call),
    CSS_NATIVE(CSSNodeGetInstanceCount, &CSSNodeGetInstanceCount),
    CSS_NATIVE(CSSNodeInsertChild, &Native_CSSNodeInsertChild),
    CSS_NATIVE(CSSNodeRemoveChild, &Native_CSSNodeRemoveChild),
    CSS_NATIVE(CSSNodeGetChild, &Native_CSSNodeGetChild),
    CSS_NODE_NATIVE(CSSNodeChildCount),
    CSS_NODE_NATIVE(CSSNodeCalculateLayout),
    CSS_NODE_NATIVE(CSSNodeMarkDirty),
    CSS_NODE_NATIVE(CSSNodeIsDirty),
    CSS_NODE_NATIVE(CSSNodeGetHasNewLayout),
    CSS_NODE_NATIVE(CSSNodeSetHasNewLayout),
    CSS_NATIVE(CSSNodeCopyStyle, &Native_CSSNodeCopyStyle),
    CSS_NODE_NATIVE(CSSNodePrint),
    CSS_NATIVE(CSSValueIsUndefined, &CSSValueIsUndefined),
    CSS_NODE_NATIVE(CSSNodeSetContext),
    CSS_NODE_NATIVE(CSSNodeGetContext),
    CSS_NATIVE(CSSLayoutSetExperimentalFeatureEnabled, &Native_CSSLayoutSetExperimentalFeatureEnabled),
    CSS_NATIVE(CSSLayoutIsExperimentalFeatureEnabled, &Native_CSSLayoutIsExperimentalFeatureEnabled),
    CSS_STYLE_NATIVES(Direction),
    CSS_STYLE_NATIVES(FlexDirection),
    CSS_STYLE_NATIVES(JustifyContent),
    CSS_STYLE_NATIVES(AlignContent),
    CSS_STYLE_NATIVES(AlignItems),
    CSS_STYLE_NATIVES(AlignSelf),
    CSS_STYLE_NATIVES(PositionType),
    CSS_STYLE_NATIVES(FlexWrap),
    CSS_STYLE_NATIVES(Overflow),
    CSS_NODE_NATIVE(CSSNodeStyleSetFlex),
    CSS_STYLE_NATIVES(FlexGrow),
    CSS_STYLE_NATIVES(FlexShrink),
    CSS_STYLE_NATIVES(FlexBasis),
    CSS_STYLE_NATIVES(Width),
    CSS_STYLE_NATIVES(Height),
    CSS_STYLE_NATIVES(MinWidth),
    CSS_STYLE_NATIVES(MinHeight),
    CSS_STYLE_NATIVES(MaxWidth),
    CSS_STYLE_NATIVES(MaxHeight),
    CSS_STYLE_NATIVES(AspectRatio),
    CSS_STYLE_NATIVES(Position),
    CSS_STYLE_NATIVES(Margin),
    CSS_STYLE_NATIVES(Padding),
    CSS_STYLE_NATIVES(Border),
    CSS_NODE_NATIVE(CSSNodeLayoutGetLeft),
    CSS_NODE_NATIVE(CSSNodeLayoutGetTop),
    CSS_NODE_NATIVE(CSSNodeLayoutGetRight),
    CSS_NODE_NATIVE(CSSNodeLayoutGetBottom),
    CSS_NODE_NATIVE(CSSNodeLayoutGetWidth),
    CSS_NODE_NATIVE(CSSNodeLayoutGetHeight),
    CSS_NODE_NATIVE(CSSNodeLayoutGetDirection),
    {nullptr, nullptr},
};
#undef CSS_STYLE_NATIVES
#undef CSS_NODE_NATIVE
#undef CSS_NATIVE

// Kept apart from the table above because these calls belong to another script class and are
// registered by their own function.
const InternalCallEntry kCSSLayoutCallbacksCalls[] = {
    {"TovanEngine.CSSLayoutCallbacks::RegisterWrapper", reinterpret_cast<const void*>(&CSSLayoutCallbacks_RegisterWrapper)},
    {"TovanEngine.CSSLayoutCallbacks::UnegisterWrapper", reinterpret_cast<const void*>(&CSSLayoutCallbacks_UnegisterWrapper)},
    {nullptr, nullptr},
};
}

void RegisterCSSLayoutNativeBindings()
{
    RegisterInternalCallBlock(kCSSLayoutNativeCalls);
}

void RegisterCSSLayoutCallbacksBindings()
{
    RegisterInternalCallBlock(kCSSLayoutCallbacksCalls);
}

// Hands out the same array that is registered above; readers find its end by the null pair.
const InternalCallEntry* GetCSSLayoutNativeBindingBlock() { return kCSSLayoutNativeCalls; }
const InternalCallEntry* GetCSSLayoutCallbacksBindingBlock() { return kCSSLayoutCallbacksCalls; }
