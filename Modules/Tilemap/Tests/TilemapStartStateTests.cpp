// The values the tilemap unit holds from start-up on: its messages, the six fixed orientation
// matrices, and its handle in the hierarchy-change dispatch (unset outside the class's set-up).
#include "Modules/Tilemap/Tests/TestTileScriptHost.h"

#include "Runtime/Objects/EngineMessages.h"
#include "Runtime/Objects/Transform/TransformHierarchyChangeDispatch.h"
#include "Runtime/Testing/Graphics/GraphicsTestSupport.h"

namespace tilemaptests
{
namespace
{
using TilemapStartState = TilemapTest;
} // namespace

// Each message is checked against the plain engine form: options 0, a parameter type and no script
// type name.
TEST(TilemapStartStateMessages, ChangeMessagesStayInTheEngineAndCarryTheirValue)
{
    const struct
    {
        const MessageIdentifier& message;
        const char* name;
    } rows[] = {
        {kOnTilemapChanged, "OnTilemapChanged"},
        {kOnTilemapTilePreChange, "kOnTilemapTilePreChange"},
        {kOnTilemapTileChanged, "kOnTilemapTileChanged"},
    };
    // Names are compared exactly. The first has no leading k while the other two do, so evening
    // out the spelling fails here.
    for (const auto& row : rows)
    {
        EXPECT_STREQ(row.message.messageName, row.name);
        EXPECT_EQ(row.message.options, 0) << row.name;
        EXPECT_NE(row.message.parameterType, nullptr) << row.name;
        EXPECT_EQ(row.message.scriptParameterTypeName, nullptr) << row.name;
    }
    // TilemapTileChange travels with both per-cell messages, while the map-wide one carries an
    // int32_t kind, so a receiver must read the two sorts differently.
    EXPECT_EQ(kOnTilemapTilePreChange.parameterType, kOnTilemapTileChanged.parameterType) << "both carry a tile position";
    EXPECT_NE(kOnTilemapChanged.parameterType, kOnTilemapTileChanged.parameterType);
}

TEST(TilemapStartStateOrientations, EachFixedOrientationIsAPureAxisPermutation)
{
    // The images of the tile's x, y and z axes: the matrix columns.
    const float images[6][3][3] = {
        {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
        {{1, 0, 0}, {0, 0, 1}, {0, -1, 0}},
        {{0, 1, 0}, {1, 0, 0}, {0, 0, -1}},
        {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}},
        {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},
        {{0, 0, 1}, {0, 1, 0}, {-1, 0, 0}},
    };
    for (int32_t index = 0; index < 6; ++index)
    {
        const Matrix4x4f& m = Tilemap::GetFixedOrientationMatrix(index);
        // For index 1, column 1 the table holds {0, 0, 1}, so Get(2, 1) must be 1: the tile's y
        // axis lands on z.
        for (int column = 0; column < 3; ++column)
            for (int row = 0; row < 3; ++row)
                EXPECT_EQ(m.Get(row, column), images[index][column][row]) << "orientation " << index << ", axis " << column << ", row " << row;
        for (int row = 0; row < 3; ++row)
        {
            EXPECT_EQ(m.Get(row, 3), 0.0f) << "no translation, orientation " << index;
            EXPECT_EQ(m.Get(3, row), 0.0f) << index;
        }
        EXPECT_EQ(m.Get(3, 3), 1.0f) << index;
    }
}

TEST_F(TilemapStartState, IndicesPastTheFixedSixUseTheTilemapsOwnMatrix)
{
    Matrix4x4f own;
    own.SetIdentity();
    // The fixed matrices hold no translation, so this one element tells which matrix came back.
    own.Get(0, 3) = 7.0f;
    map->SetOrientationMatrix(own);
    for (int32_t orientation : {6, 7, 100})
    {
        map->SetOrientation(orientation);
        EXPECT_EQ(map->GetOrientationMatrix().Get(0, 3), 7.0f) << orientation;
    }
    // The own matrix stays stored while a fixed orientation is in force; it is just not the one
    // returned.
    map->SetOrientation(kTileOrientationXZ);
    EXPECT_EQ(map->GetOrientationMatrix().Get(2, 1), 1.0f) << "the y axis onto world z";
    EXPECT_EQ(map->GetOrientationMatrix().Get(0, 3), 0.0f);
}

// With no tilemap alive, so that no interest is left with a handle that went away.
TEST(TilemapStartStateSystems, TheHierarchySystemWatchesParentChangesAndIsUnsetOutsideTheSetUp)
{
    // The handle read next is set by the class's set-up, so the environment and the object model
    // have to be up first.
    rendertest::EnsureRendererEnvironment();
    playertests::EnsurePlayerObjectModel();
    ASSERT_GE(Tilemap::GetHierarchyChangeSystem(), 0);
    EXPECT_EQ(TransformHierarchyChangeDispatch::Get().GetKindMask(Tilemap::GetHierarchyChangeSystem()), 4) << "parent changed";
    Tilemap::CleanupClass();
    // A check that lets the test go on is needed here: returning early would skip InitializeClass
    // and leave the class without its system for the tests that run afterwards.
    EXPECT_EQ(Tilemap::GetHierarchyChangeSystem(), -1);
    Tilemap::InitializeClass();
    ASSERT_GE(Tilemap::GetHierarchyChangeSystem(), 0);
    EXPECT_EQ(TransformHierarchyChangeDispatch::Get().GetKindMask(Tilemap::GetHierarchyChangeSystem()), 4);
}
} // namespace tilemaptests
