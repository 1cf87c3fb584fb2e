/*
 * Checks the layout formulas on bare records, then the grid component on real game objects. The
 * formula tests need no object model; the GridTest fixture starts one, builds small hierarchies
 * through Make and destroys them after each test. Each object made this way carries a listener
 * that counts dimension messages, so a test clears the counters, performs one change and reads who
 * heard it. Further tests pin the stored bytes, the repair of bad values and the start-up
 * constants.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>
#include "Modules/Grid/Grid.h"
#include "Runtime/Objects/EngineMessages.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/SerializeToMemory.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Testing/Objects/StoredLayoutSupport.h"
#include "Runtime/Testing/Player/PlayerTestSupport.h"
#include "Runtime/Transfer/Transfer.h"
#include "Runtime/Transfer/TypeTree.h"

namespace gridtests
{
// Counts the dimension changes its game object hears.
class DimensionsListener : public Component
{
    DECLARE_OBJECT_CLASS_WITHOUT_TRANSFER(DimensionsListener, Component)
public:
    using Super::Super;
    // Raised by the message callback and reset by the tests; it is not part of any stored form.
    int heard = 0;
    static void InitializeClass()
    {
        // The callback is registered for this type, which is what makes the static cast of the
        // receiver valid.
        GetMessageHandler().RegisterMessageCallback(GetTypeStatic(), kOnGridDimensionsChanged,
            [](Object* receiver, int32_t, MessageData&) { ++static_cast<DimensionsListener*>(receiver)->heard; }, nullptr);
    }
};
// The initialize hook is what gets the callback registered; without it the counters would stay at
// 0.
IMPLEMENT_OBJECT_CLASS(DimensionsListener, {.persistentTypeID = kFirstTestPersistentTypeID + 4101, .callbacks = {.initialize = DimensionsListener::InitializeClass}})

namespace
{
class GridTest : public ::testing::Test
{
protected:
    void SetUp() override { playertests::EnsurePlayerObjectModel(); }
    void TearDown() override
    {
        // Goes backwards because a parent has to exist before its child can be made: children are
        // destroyed first, while their parents are still alive.
        for (auto it = created.rbegin(); it != created.rend(); ++it)
            DestroyObjectChecked(*it);
    }
    GameObject& Make(const char* name, Transform* parent, bool withGrid)
    {
        // The null pointer ends the list of component names and must stay last.
        GameObject* go = withGrid ? CreateGameObject(name, "Transform", "Grid", "DimensionsListener", nullptr)
                                  : CreateGameObject(name, "Transform", "DimensionsListener", nullptr);
        // Recorded at once, so TearDown also covers an object whose test stops early.
        created.push_back(go);
        if (parent != nullptr)
            go->QueryComponent<Transform>()->SetParent(parent);
        return *go;
    }
    // Assumes a listener is present, which holds for objects from Make.
    static int Heard(GameObject& go) { return go.QueryComponent<DimensionsListener>()->heard; }
    static void Clear(GameObject& go) { go.QueryComponent<DimensionsListener>()->heard = 0; }
    static Transform* TransformOf(GameObject& go) { return go.QueryComponent<Transform>(); }

    std::vector<GameObject*> created;
};

// Compares per axis, so a failure names the component. The 0.00001 margin is ten times finer than
// the floor tolerance and cannot hide it.
void ExpectNear(const Vector3f& actual, const Vector3f& expected)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-5f);
    EXPECT_NEAR(actual.y, expected.y, 1e-5f);
    EXPECT_NEAR(actual.z, expected.z, 1e-5f);
}

void ExpectCell(const Vector3Int& actual, const Vector3Int& expected)
{
    EXPECT_EQ(actual.x, expected.x);
    EXPECT_EQ(actual.y, expected.y);
    EXPECT_EQ(actual.z, expected.z);
}
} // namespace

// Runs each case both ways: the cell must give the local point, and the point must give the cell
// back. The points lie exactly on cell origins, where a small rounding error downwards would
// select the neighbour if the floor had no tolerance.
TEST(GridLayoutFormulas, CellsToLocalAndBack)
{
    struct Case
    {
        Vector3f size, gap;
        int32_t swizzle;
        Vector3Int cell;
        Vector3f local;
    };
    // The second case has a pitch of 1.5, so 2 becomes 3 and -1 becomes -1.5. The fifth fixes the
    // order of steps: scaling and then swapping gives (2, 12, 6), while swapping first would give
    // (2, 9, 8).
    const Case cases[] = {
        {Vector3f(1, 1, 1), Vector3f(0, 0, 0), kCellSwizzleXYZ, Vector3Int(2, -1, 0), Vector3f(2, -1, 0)},
        {Vector3f(1, 1, 1), Vector3f(0.5f, 0.5f, 0), kCellSwizzleXYZ, Vector3Int(2, -1, 0), Vector3f(3, -1.5f, 0)},
        {Vector3f(1, 1, 1), Vector3f(0, 0, 0), kCellSwizzleYZX, Vector3Int(1, 2, 3), Vector3f(2, 3, 1)},
        {Vector3f(1, 1, 1), Vector3f(0, 0, 0), kCellSwizzleZXY, Vector3Int(1, 2, 3), Vector3f(3, 1, 2)},
        {Vector3f(2, 3, 4), Vector3f(0, 0, 0), kCellSwizzleXZY, Vector3Int(1, 2, 3), Vector3f(2, 12, 6)},
        // A swizzle outside 0..5 (negative ones too) lays out as XYZ.
        {Vector3f(1, 1, 1), Vector3f(0, 0, 0), 9, Vector3Int(1, 2, 3), Vector3f(1, 2, 3)},
        {Vector3f(1, 1, 1), Vector3f(0, 0, 0), -1, Vector3Int(1, 2, 3), Vector3f(1, 2, 3)},
    };
    for (const Case& c : cases)
    {
        // Labels failures with the swizzle number, although several cases share number 0.
        SCOPED_TRACE(c.swizzle);
        const GridLayoutData data{c.size, c.gap, kCellLayoutRectangle, c.swizzle};
        ExpectNear(CellToLocal(data, c.cell), c.local);
        ExpectCell(LocalToCell(data, c.local), c.cell);
    }
}

TEST(GridLayoutFormulas, FloorToleranceZeroPitchAndBounds)
{
    const GridLayoutData unit{Vector3f(1, 1, 1), Vector3f(0, 0, 0), kCellLayoutRectangle, kCellSwizzleXYZ};
    // Adding the tolerance of 0.0001 gives 0.00005, which floors to 0.
    ExpectCell(LocalToCell(unit, Vector3f(-0.00005f, 0, 0)), Vector3Int(0, 0, 0));
    // Here the sum is -0.0001, still below zero, so the point belongs to cell -1.
    ExpectCell(LocalToCell(unit, Vector3f(-0.0002f, 0, 0)), Vector3Int(-1, 0, 0));
    // The x pitch is 0, so x answers 0 instead of infinity while y and z divide by 1 as usual.
    const GridLayoutData flat{Vector3f(0, 1, 1), Vector3f(0, 0, 0), kCellLayoutRectangle, kCellSwizzleXYZ};
    ExpectNear(LocalToCellInterpolated(flat, Vector3f(5, 5, 5)), Vector3f(0, 5, 5));

    // The two overloads differ even for one unit cell: this box spans -0.5 to 0.5 around the
    // cell's origin, while the block below spans 0 to 1.
    const AABB cell = GetBoundsLocal(unit, Vector3Int(0, 0, 0));
    ExpectNear(cell.m_Center, Vector3f(0, 0, 0));
    ExpectNear(cell.m_Extent, Vector3f(0.5f, 0.5f, 0.5f));
    const AABB block = GetBoundsLocal(unit, Vector3f(0, 0, 0), Vector3f(1, 1, 1));
    ExpectNear(block.m_Center, Vector3f(0.5f, 0.5f, 0.5f));
    ExpectNear(block.m_Extent, Vector3f(0.5f, 0.5f, 0.5f));
    // Points beyond the int32 range are held at its ends rather than converted undefined.
    ExpectCell(LocalToCell(unit, Vector3f(1e30f, -1e30f, std::numeric_limits<float>::quiet_NaN())), Vector3Int(INT32_MAX, INT32_MIN, INT32_MIN));
}

TEST(GridLayoutFormulas, InverseSwizzleUndoesEverySwizzle)
{
    const Vector3f v(1, 2, 3);
    // Runs past both ends of the valid range 0 to 5, so the fallback is checked too. Exact
    // equality is fair because components are moved, never computed.
    for (int32_t s = -1; s <= 7; ++s)
    {
        const Vector3f back = Grid::InverseSwizzle(s, Grid::Swizzle(s, v));
        EXPECT_TRUE(back == v) << s;
    }
    // The round trip alone would also pass if 7 acted as another order; this pins it to XYZ.
    EXPECT_TRUE(Grid::Swizzle(7, v) == v);
}

TEST_F(GridTest, NonFiniteSizeChangesNothingAndSendsNothing)
{
    GameObject& go = Make("Grid", nullptr, true);
    Grid& grid = *go.QueryComponent<Grid>();
    // Drops whatever was heard while the object was being built.
    Clear(go);
    // One bad component among good ones is enough to refuse the whole vector.
    grid.SetCellSize(Vector3f(1, std::numeric_limits<float>::quiet_NaN(), 1));
    grid.SetCellGap(Vector3f(std::numeric_limits<float>::infinity(), 0, 0));
    EXPECT_TRUE(grid.GetCellSize() == Vector3f(1, 1, 1));
    EXPECT_TRUE(grid.GetCellGap() == Vector3f(0, 0, 0));
    EXPECT_EQ(Heard(go), 0);
    // A setter that stores announces even an unchanged value.
    grid.SetCellSize(Vector3f(1, 1, 1));
    // Out of range, yet stored and announced, which makes it the second message after the repeated
    // size.
    grid.SetCellSwizzle(42);
    EXPECT_EQ(grid.GetCellSwizzle(), 42);
    EXPECT_EQ(Heard(go), 2);
}

TEST_F(GridTest, InnerEnabledGridHidesItsSubtreeUntilDisabled)
{
    GameObject& outer = Make("Outer", nullptr, true);
    GameObject& plain = Make("Plain", TransformOf(outer), false);
    GameObject& plainChild = Make("PlainChild", TransformOf(plain), false);
    GameObject& inner = Make("Inner", TransformOf(outer), true);
    GameObject& innerChild = Make("InnerChild", TransformOf(inner), false);
    Grid& outerGrid = *outer.QueryComponent<Grid>();
    Grid& innerGrid = *inner.QueryComponent<Grid>();

    // Building the hierarchy may have sent messages of its own, so counting starts from zero.
    for (GameObject* go : created)
        Clear(*go);
    // The walk reaches Outer, Plain and PlainChild once each and turns back at Inner, whose
    // enabled grid also shields InnerChild.
    outerGrid.SetCellSize(Vector3f(2, 2, 2));
    EXPECT_EQ(Heard(outer), 1);
    EXPECT_EQ(Heard(plain), 1);
    EXPECT_EQ(Heard(plainChild), 1);
    EXPECT_EQ(Heard(inner), 0);
    EXPECT_EQ(Heard(innerChild), 0);

    // Disabling an active grid tells its own subtree twice: on leaving the manager and after.
    Clear(inner);
    innerGrid.SetEnabled(false);
    EXPECT_EQ(Heard(inner), 2);
    for (GameObject* go : created)
        Clear(*go);
    // With its grid disabled, Inner no longer stops the walk, so the outer grid's message passes
    // through it to InnerChild, once each.
    outerGrid.SetCellGap(Vector3f(0.1f, 0, 0));
    EXPECT_EQ(Heard(inner), 1);
    EXPECT_EQ(Heard(innerChild), 1);
}

TEST_F(GridTest, ConsistencyRepairsStoredLayoutAndSwizzle)
{
    GameObject& go = Make("Grid", nullptr, true);
    Grid& grid = *go.QueryComponent<Grid>();
    // The setters store these invalid numbers unchecked, which is how the test gets them into the
    // stream.
    grid.SetCellLayout(2);
    grid.SetCellSwizzle(9);
    grid.SetCellSize(Vector3f(3, 3, 3));
    dynamic_array<uint8_t> bytes = playertests::WriteStreamed(grid);
    // Not created through Make, so TearDown does not know it and the test destroys it itself at
    // the end.
    Grid* loaded = NewObject<Grid>();
    ASSERT_TRUE(playertests::ReadStreamed(*loaded, bytes));
    // Reading alone repairs nothing; the bad values survive until CheckConsistency is called.
    EXPECT_EQ(loaded->GetCellLayout(), 2);
    EXPECT_EQ(loaded->GetCellSwizzle(), 9);
    loaded->CheckConsistency();
    EXPECT_EQ(loaded->GetCellLayout(), 0);
    EXPECT_EQ(loaded->GetCellSwizzle(), 0);
    // A finite size is left as it was, so the repair touches just the fields that need it.
    EXPECT_TRUE(loaded->GetCellSize() == Vector3f(3, 3, 3));
    DestroySingleObject(loaded);
}

TEST_F(GridTest, StoredFormIsSixFloatsAndTwoIntsAfterTheBehaviour)
{
    GameObject& go = Make("Grid", nullptr, true);
    Grid& grid = *go.QueryComponent<Grid>();
    // Size and gap hold 1 to 6 in sequence, so a swapped field or axis shows up as a wrong number.
    grid.SetCellSize(Vector3f(1, 2, 3));
    grid.SetCellGap(Vector3f(4, 5, 6));
    grid.SetCellSwizzle(kCellSwizzleZYX);
    const dynamic_array<uint8_t> bytes = playertests::WriteStreamed(grid);
    // The behaviour part of an object copy is its enabled byte padded to 4 (the game-object
    // link stays out of copies); the grid's fields follow without padding.
    const size_t behaviourBytes = 4;
    // That is 4 + 24 + 8 = 36 bytes. Asserted rather than expected, because the copies below read
    // that far.
    ASSERT_EQ(bytes.size(), behaviourBytes + 6 * 4 + 2 * 4);
    float floats[6];
    int32_t ints[2];
    memcpy(floats, bytes.data() + behaviourBytes, sizeof(floats));
    memcpy(ints, bytes.data() + behaviourBytes + sizeof(floats), sizeof(ints));
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(floats[i], float(i + 1));
    // The layout comes before the swizzle; 5 is the number of ZYX.
    EXPECT_EQ(ints[0], 0);
    EXPECT_EQ(ints[1], 5);

    TypeTree tree;
    GenerateObjectTypeTree(grid, tree);
    // The type tree describes the same fields by name, type and byte size, so a renamed field
    // fails here even when the bytes still match.
    const std::string description = storedlayout::DescribeTree(tree);
    EXPECT_NE(description.find("m_CellSize:Vector3f 12"), std::string::npos) << description;
    EXPECT_NE(description.find("m_CellGap:Vector3f 12"), std::string::npos) << description;
    EXPECT_NE(description.find("m_CellLayout:int 4"), std::string::npos) << description;
    EXPECT_NE(description.find("m_CellSwizzle:int 4"), std::string::npos) << description;
}

TEST_F(GridTest, WorldConversionsGoThroughTheTransform)
{
    GameObject& go = Make("Grid", nullptr, true);
    Grid& grid = *go.QueryComponent<Grid>();
    TransformOf(go)->SetPosition(Vector3f(10, 0, 0));
    TransformOf(go)->SetLocalScale(Vector3f(2, 2, 2));
    // Local (1, 2, 0) doubles to (2, 4, 0) and moves by 10 along x.
    ExpectNear(grid.CellToWorld(Vector3Int(1, 2, 0)), Vector3f(12, 4, 0));
    // Undone in reverse: (12.5 - 10) / 2 = 1.25 and 4.5 / 2 = 2.25, which floor to 1 and 2.
    ExpectCell(grid.WorldToCell(Vector3f(12.5f, 4.5f, 0)), Vector3Int(1, 2, 0));
}
// The values the grid unit holds from start-up on: its message and the rectangle layout's cell.
TEST(GridStartState, TheDimensionsMessageAndTheRectangleCell)
{
    EXPECT_STREQ(kOnGridDimensionsChanged.messageName, "OnGridDimensionsChanged");
    // No options and no parameter type, matching the empty MessageData that the grid sends.
    EXPECT_EQ(kOnGridDimensionsChanged.options, 0);
    EXPECT_EQ(kOnGridDimensionsChanged.parameterType, nullptr);
    EXPECT_EQ(kOnGridDimensionsChanged.parameterClassName, nullptr);

    const CellLayoutFunctions& layout = GetRectangleCellLayout();
    const float corners[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
    // An assert, so that the loop cannot index past a shorter vertex array.
    ASSERT_EQ(layout.GetVertexCount(), 4);
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(layout.GetVertices()[i].x, corners[i][0]) << i;
        EXPECT_EQ(layout.GetVertices()[i].y, corners[i][1]) << i;
        EXPECT_EQ(layout.GetVertices()[i].z, 0.0f) << i;
    }
    const Vector3f centre = layout.GetCenter();
    EXPECT_EQ(centre.x, 0.5f);
    EXPECT_EQ(centre.y, 0.5f);
    EXPECT_EQ(centre.z, 0.5f);
}
} // namespace gridtests
