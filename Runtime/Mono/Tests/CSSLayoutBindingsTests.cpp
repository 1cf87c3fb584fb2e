// The layout nodes' script calls, called through their blocks exactly as registered: every style
// call round-trips, a tree built and laid out through them answers the flexbox boxes, a stale or
// made-up handle is refused, and the measure callback reaches a core module's managed measure.
#include <gtest/gtest.h>
#include <cmath>
#include "Runtime/Mono/Bindings/CSSLayoutBindings.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Testing/ChildProcess.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/Mono/MonoTestSupport.h"

namespace
{
// Stands for "undefined" in these calls: as an available width or height it leaves that axis
// unbounded, and an unset style reads back as NaN. NaN never compares equal, so the tests check
// for it with std::isnan.
const float kNaN = std::nanf("");

// Only the name takes part in the lookup. Function is the caller's word for the signature, so the
// typedef used has to match what the block registered under that name, down to the integer widths.
template<class Function>
Function Native(const char* name)
{
    const std::string full = std::string("TovanEngine.CSSLayout.Native::") + name;
    return FindInternalCallInBlockAs<Function>(GetCSSLayoutNativeBindingBlock(), full.c_str());
}

template<class Function>
Function Callback(const char* name)
{
    const std::string full = std::string("TovanEngine.CSSLayoutCallbacks::") + name;
    return FindInternalCallInBlockAs<Function>(GetCSSLayoutCallbacksBindingBlock(), full.c_str());
}

// Nodes cross the script boundary as 64-bit handles, not pointers, and enums as int32_t. Edge
// calls take the edge index before the value.
typedef uint64_t (*NewCall)();
typedef void (*NodeCall)(uint64_t);
typedef bool (*NodeBoolCall)(uint64_t);
typedef void (*NodeSetBoolCall)(uint64_t, bool);
typedef int32_t (*NodeIntCall)(uint64_t);
typedef void (*NodeSetIntCall)(uint64_t, int32_t);
typedef float (*NodeFloatCall)(uint64_t);
typedef void (*NodeSetFloatCall)(uint64_t, float);
typedef float (*EdgeGetCall)(uint64_t, int32_t);
typedef void (*EdgeSetCall)(uint64_t, int32_t, float);
typedef uint32_t (*ChildCountCall)(uint64_t);
typedef void (*InsertCall)(uint64_t, uint64_t, uint32_t);
typedef void (*PairCall)(uint64_t, uint64_t);
typedef uint64_t (*GetChildCall)(uint64_t, uint32_t);
// Root handle, available width, available height, then the direction handed down to nodes that set
// none of their own.
typedef void (*LayoutCall)(uint64_t, float, float, int32_t);

// The calls the tests lean on, found once.
struct Calls
{
    NewCall newNode = Native<NewCall>("CSSNodeNew");
    NodeCall freeNode = Native<NodeCall>("CSSNodeFreeInternal");
    InsertCall insert = Native<InsertCall>("CSSNodeInsertChild");
    ChildCountCall childCount = Native<ChildCountCall>("CSSNodeChildCount");
    LayoutCall layout = Native<LayoutCall>("CSSNodeCalculateLayout");
    NodeSetIntCall setFlexDirection = Native<NodeSetIntCall>("CSSNodeStyleSetFlexDirection");
    NodeSetIntCall setAlignItems = Native<NodeSetIntCall>("CSSNodeStyleSetAlignItems");
    NodeSetFloatCall setWidth = Native<NodeSetFloatCall>("CSSNodeStyleSetWidth");
    NodeSetFloatCall setHeight = Native<NodeSetFloatCall>("CSSNodeStyleSetHeight");
    NodeSetFloatCall setShrink = Native<NodeSetFloatCall>("CSSNodeStyleSetFlexShrink");
    EdgeSetCall setPadding = Native<EdgeSetCall>("CSSNodeStyleSetPadding");
    NodeFloatCall left = Native<NodeFloatCall>("CSSNodeLayoutGetLeft");
    NodeFloatCall top = Native<NodeFloatCall>("CSSNodeLayoutGetTop");
    NodeFloatCall width = Native<NodeFloatCall>("CSSNodeLayoutGetWidth");
    NodeFloatCall height = Native<NodeFloatCall>("CSSNodeLayoutGetHeight");
    NodeBoolCall isDirty = Native<NodeBoolCall>("CSSNodeIsDirty");
};

TEST(CSSLayoutBindings, BlocksHoldTheirCallsAndEveryStyleCallRoundTrips)
{
    // The block has no stored length; an entry with a null name ends it.
    size_t natives = 0;
    for (const InternalCallEntry* entry = GetCSSLayoutNativeBindingBlock(); entry->name != nullptr; ++entry)
        ++natives;
    // Pins the size of the block, so a call added or dropped has to be matched by a change here.
    EXPECT_EQ(natives, 75u);
    EXPECT_NE(Callback<NodeCall>("RegisterWrapper"), nullptr);
    EXPECT_NE(Callback<NodeCall>("UnegisterWrapper"), nullptr);

    Calls calls;
    const uint64_t node = calls.newNode();
    ASSERT_NE(node, 0u);
    struct EnumCase
    {
        // Appended to both "CSSNodeStyleGet" and "CSSNodeStyleSet", so one name finds the pair.
        const char* name;
        int32_t initial;
        // Has to differ from initial, or a setter that does nothing would pass the round trip.
        int32_t value;
    };
    // Values: direction RTL, row-reverse, space-around, the aligns' center/flex-end/stretch,
    // absolute, wrap, scroll.
    const EnumCase enums[] = {
        {"Direction", 0, 2}, {"FlexDirection", 0, 3}, {"JustifyContent", 0, 4}, {"AlignContent", 1, 2}, {"AlignItems", 4, 3},
        {"AlignSelf", 0, 4}, {"PositionType", 0, 1}, {"FlexWrap", 0, 1}, {"Overflow", 0, 2},
    };
    for (const EnumCase& c : enums)
    {
        SCOPED_TRACE(c.name);
        NodeIntCall get = Native<NodeIntCall>((std::string("CSSNodeStyleGet") + c.name).c_str());
        NodeSetIntCall set = Native<NodeSetIntCall>((std::string("CSSNodeStyleSet") + c.name).c_str());
        // ASSERT rather than EXPECT: it leaves the test before a call through a null pointer could
        // bring the process down.
        ASSERT_TRUE(get != nullptr && set != nullptr);
        // The same node serves every case, so this also catches an earlier setter that wrote into
        // this case's style.
        EXPECT_EQ(get(node), c.initial);
        set(node, c.value);
        EXPECT_EQ(get(node), c.value);
    }
    const char* const floats[] = {"FlexGrow", "FlexShrink", "FlexBasis", "Width", "Height", "MinWidth", "MinHeight", "MaxWidth", "MaxHeight", "AspectRatio"};
    for (const char* name : floats)
    {
        SCOPED_TRACE(name);
        NodeFloatCall get = Native<NodeFloatCall>((std::string("CSSNodeStyleGet") + name).c_str());
        NodeSetFloatCall set = Native<NodeSetFloatCall>((std::string("CSSNodeStyleSet") + name).c_str());
        ASSERT_TRUE(get != nullptr && set != nullptr);
        set(node, 7.5f);
        EXPECT_FLOAT_EQ(get(node), 7.5f);
    }
    // The loop above left grow and basis at 7.5. Reading 2 and 0 afterwards therefore shows that
    // the one flex call overwrote both.
    Native<NodeSetFloatCall>("CSSNodeStyleSetFlex")(node, 2);
    EXPECT_FLOAT_EQ(Native<NodeFloatCall>("CSSNodeStyleGetFlexGrow")(node), 2);
    EXPECT_FLOAT_EQ(Native<NodeFloatCall>("CSSNodeStyleGetFlexBasis")(node), 0);
    const char* const edges[] = {"Position", "Margin", "Padding", "Border"};
    for (const char* name : edges)
    {
        SCOPED_TRACE(name);
        EdgeGetCall get = Native<EdgeGetCall>((std::string("CSSNodeStyleGet") + name).c_str());
        EdgeSetCall set = Native<EdgeSetCall>((std::string("CSSNodeStyleSet") + name).c_str());
        ASSERT_TRUE(get != nullptr && set != nullptr);
        set(node, 5, 3);
        EXPECT_FLOAT_EQ(get(node, 5), 3);
        // Only edge 5 was written. Edge 4 still being undefined shows that the index reaches the
        // node and that a set does not spread to another edge.
        EXPECT_TRUE(std::isnan(get(node, 4)));
    }
    calls.freeNode(node);
}

TEST(CSSLayoutBindings, TreeBuiltAndLaidOutThroughTheCalls)
{
    Calls calls;
    // The count covers nodes made elsewhere in the process too, so the test compares against its
    // starting value instead of expecting absolute numbers.
    int32_t (*instanceCount)() = Native<int32_t (*)()>("CSSNodeGetInstanceCount");
    const int32_t before = instanceCount();
    const uint64_t root = calls.newNode();
    const uint64_t a = calls.newNode();
    const uint64_t b = calls.newNode();
    EXPECT_EQ(instanceCount(), before + 3);

    calls.setFlexDirection(root, 2);
    calls.setWidth(root, 100);
    calls.setHeight(root, 20);
    // Flex 1 gives a the width that b leaves over in the row: 100 - 20 = 80.
    Native<NodeSetFloatCall>("CSSNodeStyleSetFlex")(a, 1);
    calls.setWidth(b, 20);
    calls.insert(root, b, 0);
    // Inserting a at index 0 as well pushes b to index 1, so the order becomes a, b. The index has
    // to be honoured for b to end up on the right.
    calls.insert(root, a, 0);
    EXPECT_EQ(calls.childCount(root), 2u);
    EXPECT_EQ(Native<GetChildCall>("CSSNodeGetChild")(root, 1), b);

    // With both available sizes undefined, the root's own 100 by 20 style decides the box.
    calls.layout(root, kNaN, kNaN, 1);
    EXPECT_FLOAT_EQ(calls.width(a), 80);
    // Neither child has a height; the default align-items, 4 for stretch, gives a the root's 20.
    EXPECT_FLOAT_EQ(calls.height(a), 20);
    EXPECT_FLOAT_EQ(calls.left(b), 80);
    EXPECT_FLOAT_EQ(calls.top(b), 0);
    // Right and bottom are distances to the parent's far edges, not coordinates: b spans 80 to 100
    // of 100, which leaves 0.
    EXPECT_FLOAT_EQ(Native<NodeFloatCall>("CSSNodeLayoutGetRight")(b), 0);
    EXPECT_FLOAT_EQ(Native<NodeFloatCall>("CSSNodeLayoutGetBottom")(b), 0);
    // b never had a direction set, so the 1 comes from the layout call by way of the root.
    EXPECT_EQ(Native<NodeIntCall>("CSSNodeLayoutGetDirection")(b), 1);
    EXPECT_FALSE(calls.isDirty(root));
    NodeBoolCall hasNewLayout = Native<NodeBoolCall>("CSSNodeGetHasNewLayout");
    EXPECT_TRUE(hasNewLayout(a));
    // Layout raises this flag and does not lower it; whoever consumes the result clears it by
    // hand, node by node.
    Native<NodeSetBoolCall>("CSSNodeSetHasNewLayout")(a, false);
    EXPECT_FALSE(hasNewLayout(a));

    const uint64_t copy = calls.newNode();
    // The destination comes first: copy takes over b's width of 20.
    Native<PairCall>("CSSNodeCopyStyle")(copy, b);
    EXPECT_FLOAT_EQ(Native<NodeFloatCall>("CSSNodeStyleGetWidth")(copy), 20);
    int context = 0;
    Native<void (*)(uint64_t, void*)>("CSSNodeSetContext")(copy, &context);
    EXPECT_EQ(Native<void* (*)(uint64_t)>("CSSNodeGetContext")(copy), &context);
    EXPECT_TRUE(Native<bool (*)(float)>("CSSValueIsUndefined")(kNaN));
    EXPECT_FALSE(Native<bool (*)(float)>("CSSValueIsUndefined")(0));
    Native<void (*)(int32_t, bool)>("CSSLayoutSetExperimentalFeatureEnabled")(1, true);
    EXPECT_TRUE(Native<bool (*)(int32_t)>("CSSLayoutIsExperimentalFeatureEnabled")(1));
    // The switch takes no node, so it is turned off again to keep it from reaching layouts made
    // later in this process.
    Native<void (*)(int32_t, bool)>("CSSLayoutSetExperimentalFeatureEnabled")(1, false);
    {
        LogCapture log;
        Native<NodeSetIntCall>("CSSNodePrint")(root, 1 | 4);
        // No style was set to 80; it is only a's computed width. Finding it under the root shows
        // that the print goes down to the children and includes layout results.
        EXPECT_TRUE(log.Contains("width: 80")) << log.All();
        Native<NodeCall>("CSSNodeMarkDirty")(a);
        // The capture also spans the print above, so a count of exactly one means that the print
        // logged no error either.
        EXPECT_EQ(log.CountOfType(kLogTypeError), 1u) << "only a measured node is marked by hand";
    }

    Native<PairCall>("CSSNodeRemoveChild")(root, b);
    EXPECT_EQ(calls.childCount(root), 1u);
    Native<NodeCall>("CSSNodeResetInternal")(b);
    // b had a width of 20 until the reset, so NaN here means the style really went back to
    // undefined.
    EXPECT_TRUE(std::isnan(Native<NodeFloatCall>("CSSNodeStyleGetWidth")(b)));
    Native<NodeCall>("CSSNodeInit")(root);
    // The direction was 2 before; init restores the default style while a stays attached.
    EXPECT_EQ(Native<NodeIntCall>("CSSNodeStyleGetFlexDirection")(root), 0);
    EXPECT_EQ(calls.childCount(root), 1u) << "init keeps the children";

    for (uint64_t node : {root, a, b, copy})
        calls.freeNode(node);
    // Zero is accepted as "no node". It must not disturb the count, which the four frees above
    // have already brought back to its start.
    calls.freeNode(0);
    EXPECT_EQ(instanceCount(), before);
}

TEST(CSSLayoutBindings, StaleAndMadeUpHandlesAreRefused)
{
    Calls calls;
    const uint64_t live = calls.newNode();
    const uint64_t stale = calls.newNode();
    calls.freeNode(stale);
    // Flips bits in the top 16 only. The low 48 still equal those of a live handle, so a check
    // that looked at the low part alone would let this one through.
    const uint64_t madeUp = live ^ 0x5a5a000000000000ull;
    for (uint64_t handle : {stale, madeUp})
    {
        SCOPED_TRACE(handle);
        // Made anew for each handle, so the error count below starts from zero both times.
        LogCapture log;
        EXPECT_FLOAT_EQ(calls.width(handle), 0);
        calls.setWidth(handle, 5);
        calls.insert(live, handle, 0);
        // The bad handle is tried in both places, as child and as parent, because each argument
        // has to be checked.
        calls.insert(handle, live, 0);
        calls.freeNode(handle);
        Callback<NodeCall>("RegisterWrapper")(handle);
        // One error for each of the six calls above: width, setWidth, the two inserts, freeNode
        // and RegisterWrapper. The refused getter answers 0.
        EXPECT_EQ(log.CountOfType(kLogTypeError), 6u) << log.All();
        EXPECT_EQ(calls.childCount(live), 0u);
    }
    calls.freeNode(live);
}

TEST(CSSLayoutBindings, MeasureCallbackReachesTheManagedMeasure)
{
    SKIP_WITHOUT_SCRIPTING_RUNTIME();
    ChildResult result = RunInChild([] {
        CHILD_CHECK(StartTestScriptingRuntime(kScriptingRuntimeVersionLatest));
        ScriptingImagePtr core = LoadTestAssembly("../CSSLayoutMeasure/TovanEngine.CoreModule.dll");
        CHILD_CHECK(core != nullptr);
        BuildCoreScriptingClasses();
        ScriptingClassPtr probe = FindTestClass(core, "TovanEngine.CSSLayout", "MeasureProbe");
        CHILD_CHECK(probe != nullptr);
        // The boxed result is read at the width of the managed return type, int32_t for Calls and
        // int64_t for LastNode; these casts have to follow the probe's declarations.
        auto measureCalls = [probe] { return *static_cast<int32_t*>(UnboxScriptingObject(InvokeStaticMethod(probe, "Calls", nullptr))); };
        auto lastNode = [probe] { return *static_cast<int64_t*>(UnboxScriptingObject(InvokeStaticMethod(probe, "LastNode", nullptr))); };
        NodeCall registerWrapper = Callback<NodeCall>("RegisterWrapper");
        NodeCall unregisterWrapper = Callback<NodeCall>("UnegisterWrapper");

        // A text leaf in a row: measured unbounded for its basis (130 with its padding), shrunk to
        // the row's 100, then measured 90 wide inside its padding: two lines, 20 + 10 high.
        Calls calls;
        const uint64_t root = calls.newNode();
        const uint64_t leaf = calls.newNode();
        calls.setFlexDirection(root, 2);
        // With 1 instead of the default stretch, the leaf keeps its measured height of 30 and is
        // not pulled up to the row's 100.
        calls.setAlignItems(root, 1);
        calls.setWidth(root, 100);
        calls.setHeight(root, 100);
        calls.insert(root, leaf, 0);
        calls.setPadding(leaf, 8, 5);
        // The leaf is the only item that can give way, so it takes the whole overflow: 130 - 100 =
        // 30.
        calls.setShrink(leaf, 1);
        registerWrapper(leaf);
        calls.layout(root, kNaN, kNaN, 1);
        CHILD_CHECK(measureCalls() > 0);
        CHILD_CHECK(uint64_t(lastNode()) == leaf);
        CHILD_CHECK(calls.width(leaf) == 100.0f && calls.height(leaf) == 30.0f);
        // How often one pass measures is left to the layout code; the checks below only compare
        // against this figure.
        const int32_t perPass = measureCalls();

        {
            LogCapture log;
            registerWrapper(root); // has a child
            const uint64_t extra = calls.newNode();
            calls.insert(leaf, extra, 0); // is measured
            // A measured node must be a leaf, and the rule is kept from both sides: a parent
            // cannot become measured, and a measured node cannot gain a child. Each refusal logs
            // one error and leaves the tree as it was.
            CHILD_CHECK(log.CountOfType(kLogTypeError) == 2);
            CHILD_CHECK(calls.childCount(leaf) == 0 && calls.childCount(root) == 1);
            calls.freeNode(extra);
        }
        Native<NodeCall>("CSSNodeMarkDirty")(leaf);
        // Layout starts at the root, so the mark has to climb there; a root still clean could
        // answer from its last result and never measure the leaf again.
        CHILD_CHECK(calls.isDirty(leaf) && calls.isDirty(root));
        calls.layout(root, kNaN, kNaN, 1);
        CHILD_CHECK(measureCalls() == 2 * perPass);
        CHILD_CHECK(calls.width(leaf) == 100.0f && calls.height(leaf) == 30.0f);

        // The managed measure writes a size and throws: the size is dropped, the exception logged.
        const uint64_t column = calls.newNode();
        const uint64_t failing = calls.newNode();
        calls.setAlignItems(column, 1);
        calls.insert(column, failing, 0);
        calls.setWidth(failing, 13);
        registerWrapper(failing);
        {
            LogCapture log;
            calls.layout(column, 100, 100, 1);
            CHILD_CHECK(log.CountOfType(kLogTypeException) == 1);
        }
        // The width is the style's own 13, so only the height depends on the measure; it is 0
        // because the written size was thrown away.
        CHILD_CHECK(calls.width(failing) == 13.0f && calls.height(failing) == 0.0f);

        // Without the wrapper the leaf has no content: its padding alone.
        unregisterWrapper(leaf);
        // No node is marked dirty by hand here: dropping the measure must itself cause the leaf to
        // be laid out again.
        calls.layout(root, kNaN, kNaN, 1);
        // The extra one is the failing node's single call. The pass just made adds none, since the
        // leaf is no longer measured.
        CHILD_CHECK(measureCalls() == 2 * perPass + 1);
        // Padding of 5 on each side makes 5 + 5 = 10 both ways.
        CHILD_CHECK(calls.width(leaf) == 10.0f && calls.height(leaf) == 10.0f);
        for (uint64_t node : {root, leaf, column, failing})
            calls.freeNode(node);
        return 0;
    });
    EXPECT_EQ(0, result.exitCode) << result.output;
}
}
