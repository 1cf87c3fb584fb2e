// The values the canvas units hold from start-up on: the change-dispatch systems of canvases and
// canvas renderers with the kinds each asked for (unset outside the classes' set-up), and the
// messages canvas groups and canvases send down their hierarchy.
#include "Modules/UI/Tests/UITestScene.h"

#include "Modules/UI/Canvas.h"
#include "Modules/UI/CanvasRenderer.h"
#include "Runtime/Objects/EngineMessages.h"
#include "Runtime/Objects/Transform/TransformHierarchyChangeDispatch.h"
#include "Runtime/Testing/Objects/TransformChangeKinds.h"

namespace uitests
{
namespace
{
using UIStartState = UIScene;

struct SystemRow
{
    const char* what;
    // The row holds a function, not an id, because the ids change when the classes are torn down
    // and set up again; each check has to ask anew.
    int32_t (*system)();
    uint32_t kinds;
};

// The kinds are bit masks: 7 is 1 + 2 + 4, one bit for each of the three move kinds, while 16 and
// 32 are single bits.
const SystemRow kChangeRows[] = {
    {"renderer moves: position, rotation, scale", &CanvasRenderer::GetMoveTransformSystem, 7},
    {"renderer reparenting", &CanvasRenderer::GetParentTransformSystem, 16},
    {"renderer sibling order", &CanvasRenderer::GetSiblingTransformSystem, 32},
    {"canvas moves: position, rotation, scale", &Canvas::GetCanvasTransformSystem, 7},
    {"canvas sibling order", &Canvas::GetOrderTransformSystem, 32},
};
} // namespace

TEST_F(UIStartState, SystemsCarryTheirKindsAndAreUnsetOutsideTheClassSetUp)
{
    for (const SystemRow& row : kChangeRows)
    {
        // An unset system is -1, which must not go on to the lookup of its kinds, so the test
        // stops here in that case.
        ASSERT_GE(row.system(), 0) << row.what;
        EXPECT_EQ(objecttests::RegisteredChangeKinds(row.system()), row.kinds) << row.what;
    }
    // Parent changes of canvases go through a separate dispatch with its own masks, so this system
    // is checked outside the table.
    ASSERT_GE(Canvas::GetParentingHierarchySystem(), 0);
    EXPECT_EQ(TransformHierarchyChangeDispatch::Get().GetKindMask(Canvas::GetParentingHierarchySystem()), 4) << "parent changed";

    // The system ids are static and shared with the tests that run later, so both classes must be
    // set up again before this test ends. The checks in between are EXPECTs, because a failing
    // ASSERT would return early and leave the classes torn down.
    CanvasRenderer::CleanupClass();
    Canvas::CleanupClass();
    for (const SystemRow& row : kChangeRows)
        EXPECT_EQ(row.system(), -1) << row.what;
    EXPECT_EQ(Canvas::GetParentingHierarchySystem(), -1);

    Canvas::InitializeClass();
    CanvasRenderer::InitializeClass();
    for (const SystemRow& row : kChangeRows)
        EXPECT_EQ(objecttests::RegisteredChangeKinds(row.system()), row.kinds) << row.what << ", registered again";
    EXPECT_EQ(TransformHierarchyChangeDispatch::Get().GetKindMask(Canvas::GetParentingHierarchySystem()), 4);
}

TEST(UIStartStateMessages, GroupAndHierarchyChangesReachScriptsWithoutAParameter)
{
    const struct
    {
        // A reference, so that the checks read the engine's own message object and not a copy.
        const MessageIdentifier& message;
        const char* name;
    } rows[] = {
        {kOnCanvasGroupChanged, "OnCanvasGroupChanged"},
        {kOnCanvasHierarchyChanged, "OnCanvasHierarchyChanged"},
    };
    for (const auto& row : rows)
    {
        EXPECT_STREQ(row.message.messageName, row.name);
        EXPECT_EQ(row.message.options, 1) << row.name;
        EXPECT_EQ(row.message.parameterType, nullptr) << row.name;
        EXPECT_EQ(row.message.parameterClassName, nullptr) << row.name;
        EXPECT_EQ(row.message.scriptParameterTypeName, nullptr) << row.name;
    }
}
} // namespace uitests
