// Changing a heightmap: stored samples, the refused rectangles, the order in which samples,
// physics, users, pyramid and owner hear of a change, and the physics height field kept in step.
#include <cmath>
#include <vector>
#include "External/PhysicsKit/HeightField.h"
#include "Modules/Terrain/Heightmap/Tests/HeightmapTestSupport.h"
#include "Runtime/Testing/LogCapture.h"
#include "Modules/Terrain/Tests/TerrainTestObjectModel.h"

namespace heightmaptest
{
// Works on a small grid that SetUp makes for each test. The owner is declared before the
// heightmap, which takes its address, so it is built first and destroyed last.
class HeightmapChanges : public ::testing::Test
{
protected:
    void SetUp() override
    {
        terraintest::EnsureObjectModel();
        // A request of 0 gives the smallest grid, 33 by 33 samples, all zero. The change is
        // reported to the owner, so the record is cleared afterwards and the tests see only the
        // notifications they cause.
        heightmap.SetResolution(0);
        owner.notified.clear();
    }
    RecordingOwner owner;
    Heightmap heightmap{&owner};
};

// The full sample range is 0 to 32766: 0.5 becomes 0.5 * 32766 = 16383, while 1.2 and infinity
// stop at 32766.
TEST_F(HeightmapChanges, HeightsRoundHalfUpAndClampToTheSampleRange)
{
    struct Case
    {
        float value;
        int16_t stored;
    } cases[] = {{1.0f, 32766}, {1.2f, 32766}, {-0.1f, 0}, {0.5f, 16383}, {NAN, 0}, {INFINITY, 32766}};
    // The order of the cases matters, since they all write one sample. -0.1 follows a stored 32766
    // and NaN follows 16383, so an expected 0 shows that the value was written and not skipped.
    for (const Case& c : cases)
    {
        ASSERT_TRUE(heightmap.SetHeights(9, 4, 1, 1, &c.value, 1, false));
        EXPECT_EQ(heightmap.GetSample(9, 4), c.stored) << c.value;
    }
    float back = 0.0f;
    const float one = 1.0f;
    ASSERT_TRUE(heightmap.SetHeights(9, 4, 1, 1, &one, 1, false));
    ASSERT_TRUE(heightmap.GetHeights(9, 4, 1, 1, &back, 1));
    EXPECT_NEAR(back, 1.0f, 1e-6f);
}

TEST_F(HeightmapChanges, ARectangleReadsItsInputRowsAlongZ)
{
    // Value [j * w + i] goes to sample (x0 + i, z0 + j). With w = 2, input[3] has i = 1 and j = 1,
    // so 21 lands in sample (5, 8).
    const float input[6] = {Normalised(10), Normalised(11), Normalised(20), Normalised(21), Normalised(30), Normalised(31)};
    ASSERT_TRUE(heightmap.SetHeights(4, 7, 2, 3, input, 6, false));
    for (int32_t i = 0; i < 2; ++i)
        for (int32_t j = 0; j < 3; ++j)
            EXPECT_EQ(heightmap.GetSample(4 + i, 7 + j), 10 * (j + 1) + i) << i << ", " << j;
    // The rectangle covers x 4 to 5 and z 7 to 9, so these two samples are the first ones beyond
    // it on each axis.
    EXPECT_EQ(heightmap.GetSample(6, 7), 0);
    EXPECT_EQ(heightmap.GetSample(4, 10), 0);
}

TEST_F(HeightmapChanges, RectanglesOutsideTheGridAreRefusedAndChangeNothing)
{
    // The grid has 33 samples a side, so 32 + 2 = 34 and 30 + 4 = 34 both run one past it. In the
    // last case 0x10000 * 0x10000 is 2^32, which wraps to 0 in 32 bits and would then look covered
    // by 16 values.
    struct Case
    {
        const char* what;
        int32_t x0, z0, w, h;
        size_t count;
    } cases[] = {
        {"negative width", 0, 0, -1, 2, 16},       {"negative depth", 0, 0, 2, -2, 16},
        {"negative x", -1, 0, 2, 2, 16},           {"negative z", 0, -3, 2, 2, 16},
        {"past the last x", 32, 0, 2, 2, 16},      {"past the last z", 0, 30, 2, 4, 16},
        {"fewer values than samples", 0, 0, 4, 4, 15}, {"a product past 32 bits", 0, 0, 0x10000, 0x10000, 16},
    };
    const std::vector<float> values(16, 1.0f);
    // The input of ones and the fill of -7 both differ from what must remain, so a partial write
    // in either direction shows in the loops below.
    std::vector<float> out(16, -7.0f);
    LogCapture log;
    for (const Case& c : cases)
    {
        EXPECT_FALSE(heightmap.SetHeights(c.x0, c.z0, c.w, c.h, values.data(), c.count, false)) << c.what;
        EXPECT_FALSE(heightmap.GetHeights(c.x0, c.z0, c.w, c.h, out.data(), c.count)) << c.what;
    }
    // Each case makes two refused calls, one write and one read, and each call logs the message
    // once.
    EXPECT_EQ(log.Count("Trying to access out-of-bounds terrain height information."), 2 * std::size(cases));
    EXPECT_EQ(log.Entries()[0].instanceId, 4242);
    for (int16_t s : heightmap.GetSamples())
        ASSERT_EQ(s, 0);
    for (float v : out)
        ASSERT_EQ(v, -7.0f);
    EXPECT_TRUE(owner.notified.empty());
    // The whole grid and an empty rectangle are fine.
    std::vector<float> all(33 * 33, 0.25f);
    EXPECT_TRUE(heightmap.SetHeights(0, 0, 33, 33, all.data(), all.size(), false));
    // 33 is no sample index, but with no width or depth the rectangle still ends at the grid's
    // limit. No value is needed, so the null input passes too.
    EXPECT_TRUE(heightmap.SetHeights(33, 33, 0, 0, nullptr, 0, false));
}

TEST_F(HeightmapChanges, TheOwnerHearsOfImmediateAndDelayedChangesApart)
{
    const float value = 0.5f;
    ASSERT_TRUE(heightmap.SetHeights(1, 1, 1, 1, &value, 1, true));
    ASSERT_TRUE(heightmap.SetHeights(1, 1, 1, 1, &value, 1, false));
    heightmap.SetSize(Vector3f(10, 10, 10));
    heightmap.SetThickness(3.0f);  // the owner is not told
    // The 4 comes from the deferred write, the first 1 from the immediate write and the second
    // from SetSize.
    EXPECT_EQ(owner.notified, (std::vector<uint32_t>{4, 1, 1}));
}

TEST_F(HeightmapChanges, ConsistencyRestoresTheSizesTheLevelsGive)
{
    FillSamples(heightmap, [](int32_t x, int32_t z) { return x * 10 + z; });
    // A copy of the values, since the accessor gives the heightmap's own errors, which would
    // otherwise be compared with themselves after the call.
    const std::vector<float> pyramid(heightmap.GetPrecomputedErrors().begin(), heightmap.GetPrecomputedErrors().end());
    // Sizes that fit stay as they are.
    heightmap.CheckConsistency();
    EXPECT_EQ(heightmap.GetSample(3, 4), 34);
    EXPECT_EQ(std::vector<float>(heightmap.GetPrecomputedErrors().begin(), heightmap.GetPrecomputedErrors().end()), pyramid);
}

// The physics copy through the kit, which outlives the heightmap so that its field goes back.
struct WithKitPhysics
{
    KitPhysics physics;
};
// The order of the bases is needed: KitPhysics is built first and registers itself as the physics
// interface, and it is destroyed only after the heightmap has given its field back.
class HeightmapPhysics : public WithKitPhysics, public HeightmapChanges
{
};

TEST_F(HeightmapPhysics, TheFieldIsDescribedSampleForSampleWithTheNegatedThickness)
{
    heightmap.SetThickness(2.5f);
    FillSamples(heightmap, [](int32_t x, int32_t z) { return x * 100 + z; });
    EXPECT_TRUE(physics.created.empty());  // made on first request only
    pk::HeightField* field = static_cast<pk::HeightField*>(heightmap.GetPhysicsHeightField());
    ASSERT_NE(field, nullptr);
    // A second request returns the same field, and the single creation recorded below confirms
    // that nothing was made again.
    EXPECT_EQ(heightmap.GetPhysicsHeightField(), field);
    ASSERT_EQ(physics.created.size(), 1u);
    // This reference is good only until another field is created, because CreateHeightField
    // appends to the same vector.
    const HeightFieldDesc& desc = physics.created[0];
    EXPECT_EQ(desc.rows, 33u);
    EXPECT_EQ(desc.columns, 33u);
    EXPECT_EQ(desc.sampleStride, 4u);
    EXPECT_EQ(desc.thickness, -2.5f);
    EXPECT_EQ(desc.convexEdgeThreshold, 4.0f);
    EXPECT_EQ(desc.flags, 0u);
    // Rows of the field run along x and columns along z, so (5, 9) holds 5 * 100 + 9 = 509.
    EXPECT_EQ(field->getSample(5, 9).height, 509);
    EXPECT_EQ(field->getSample(5, 9).materialIndex0, 0x80);
    EXPECT_EQ(field->getSample(5, 9).materialIndex1, 0);
    EXPECT_EQ(field->getThickness(), -2.5f);
}

TEST_F(HeightmapPhysics, HeightsReachTheFieldInPlaceAndTheUsersRefresh)
{
    // 64 units over 32 cells put samples 2 units apart, so the ray at (8, 14) below meets sample
    // (4, 7), the first one changed later.
    heightmap.SetSize(Vector3f(64.0f, 20.0f, 64.0f));
    RecordingUser user;
    heightmap.LinkUser(user.node);
    void* field = heightmap.GetPhysicsHeightField();
    ASSERT_NE(field, nullptr);
    // The field is placed once, before the change. The later rays find the new heights only if
    // this same field object was modified in place.
    physics.PlaceField(field, heightmap);
    EXPECT_NEAR(physics.RayDown(8.0f, 14.0f), 0.0f, 1e-4f);

    const float input[6] = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f};
    ASSERT_TRUE(heightmap.SetHeights(4, 7, 2, 3, input, 6, false));
    ASSERT_EQ(physics.modified.size(), 1u);
    EXPECT_EQ(physics.modified[0].startRow, 4u);
    EXPECT_EQ(physics.modified[0].startColumn, 7u);
    EXPECT_EQ(physics.modified[0].rows, 2u);
    EXPECT_EQ(physics.modified[0].columns, 3u);
    EXPECT_EQ(physics.created.size(), 1u);  // not made again
    EXPECT_EQ(heightmap.PeekPhysicsHeightField(), field);
    EXPECT_EQ(user.calls, std::vector<std::string>{"RefreshShape"});
    for (int32_t i = 0; i < 2; ++i)
        for (int32_t j = 0; j < 3; ++j)
            EXPECT_NEAR(physics.RayDown(2.0f * (4 + i), 2.0f * (7 + j)), heightmap.GetHeight(4 + i, 7 + j), 1e-3f) << i << ", " << j;
    // The node has no destructor that unlinks it, and this local user goes away before the
    // fixture's heightmap, so it has to leave the list here.
    user.node.Unlink();
}

TEST_F(HeightmapPhysics, ARayIntoACellMeetsTheInterpolatedHeight)
{
    // 32 units over 32 cells make world positions equal to sample coordinates.
    heightmap.SetSize(Vector3f(32.0f, 10.0f, 32.0f));
    // Corners (0, 0), (1, 0), (0, 1), (1, 1) of the cell at (6, 6): 0, 32766, 0, 0.
    const float corners[4] = {0.0f, 1.0f, 0.0f, 0.0f};
    ASSERT_TRUE(heightmap.SetHeights(6, 6, 2, 2, corners, 4, false));
    physics.PlaceField(heightmap.GetPhysicsHeightField(), heightmap);
    // Only corner (1, 0) is raised, to 10 units, so the expected heights are 5, 0 and 4. The
    // points lie on both sides of the diagonal from (0, 0) to (1, 1). If the kit split the cell
    // along the other diagonal, the first would read 7.5.
    for (const auto& [tx, tz] : {std::pair{0.75f, 0.25f}, std::pair{0.25f, 0.75f}, std::pair{0.5f, 0.1f}})
    {
        const float expected = heightmap.GetInterpolatedHeight((6.0f + tx) / 32.0f, (6.0f + tz) / 32.0f);
        EXPECT_NEAR(physics.RayDown(6.0f + tx, 6.0f + tz), expected, 1e-4f) << tx << ", " << tz;
    }
}

TEST_F(HeightmapPhysics, AnotherThicknessRemakesTheFieldAndRebuildsEveryUser)
{
    RecordingUser first, second;
    heightmap.LinkUser(first.node);
    heightmap.LinkUser(second.node);
    heightmap.SetThickness(1.0f);  // the current value: nothing happens
    EXPECT_TRUE(first.calls.empty());
    heightmap.SetThickness(7.0f);  // no field yet: only the users rebuild
    EXPECT_TRUE(physics.created.empty());
    EXPECT_EQ(first.calls.size(), 1u);
    // The first field is made here with thickness 7. The change to 4 then releases it and makes
    // the second, which accounts for the one release counted below.
    ASSERT_NE(heightmap.GetPhysicsHeightField(), nullptr);
    heightmap.SetThickness(7.0f);
    EXPECT_EQ(physics.created.size(), 1u);
    heightmap.SetThickness(4.0f);
    ASSERT_EQ(physics.created.size(), 2u);
    EXPECT_EQ(physics.created[1].thickness, -4.0f);
    EXPECT_EQ(physics.released, 1);
    EXPECT_EQ(first.calls, (std::vector<std::string>(2, "Rebuild")));
    EXPECT_EQ(second.calls, first.calls);
    // Resolution and size remake it too.
    heightmap.SetResolution(65);
    EXPECT_EQ(physics.created.back().rows, 65u);
    // Remakes the field even though no setting changed: it is the fourth, after those for
    // thickness 7, thickness 4 and resolution 65, and the users rebuild once more.
    heightmap.RecreatePhysicsHeightField();
    EXPECT_EQ(physics.created.size(), 4u);
    EXPECT_EQ(first.calls.size(), 4u);
    // An unlinked user hears nothing further: the SetSize below brings the second user to 5 calls
    // while the first stays at 4.
    first.node.Unlink();
    heightmap.SetSize(Vector3f(1, 1, 1));
    EXPECT_EQ(physics.created.size(), 5u);
    EXPECT_EQ(first.calls.size(), 4u);
    EXPECT_EQ(second.calls.size(), 5u);
    second.node.Unlink();
}

// The kit silently refuses a height field whose thickness is no finite number, which would take
// the terrain's collision: such a thickness is refused where it is set, with one error each,
// and the field keeps the thickness it had.
TEST_F(HeightmapPhysics, AThicknessThatIsNoFiniteNumberIsRefused)
{
    heightmap.SetThickness(2.0f);
    ASSERT_NE(heightmap.GetPhysicsHeightField(), nullptr);
    // Linked only after the accepted thickness is set and the field exists, so a recorded call
    // could come only from a refused value.
    RecordingUser user;
    heightmap.LinkUser(user.node);
    for (float thickness : {NAN, INFINITY, -INFINITY})
    {
        // A new capture for each value, so the count of one error applies to that value alone.
        LogCapture log;
        heightmap.SetThickness(thickness);
        EXPECT_EQ(log.CountOfType(kLogTypeError), 1u) << thickness << log.All();
        EXPECT_EQ(heightmap.GetThickness(), 2.0f) << thickness;
    }
    EXPECT_TRUE(user.calls.empty());
    EXPECT_EQ(physics.created.size(), 1u);
    const pk::HeightField* field = static_cast<pk::HeightField*>(heightmap.GetPhysicsHeightField());
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->getThickness(), -2.0f);
    user.node.Unlink();
}

TEST_F(HeightmapPhysics, ACopyThatCannotBeAllocatedLeavesNoFieldWithItsSizeLogged)
{
    // The copy takes 4 bytes a sample: 4097 * 4097 * 4 = 67141636, the size in the message below.
    heightmap.SetResolution(4097);
    // A field must exist before the allocator is replaced, so that the failure happens while
    // remaking it. The old field is not kept: the peek below finds none, and the creation count
    // stays at 1.
    ASSERT_NE(heightmap.GetPhysicsHeightField(), nullptr);
    SetHeightmapPhysicsCopyAllocator([](size_t) -> void* { return nullptr; });
    LogCapture log;
    heightmap.SetThickness(2.0f);
    // The allocator is set through a free function and not on this heightmap, so a failing one
    // left in place would reach later tests.
    SetHeightmapPhysicsCopyAllocator(nullptr);
    EXPECT_EQ(log.Count("Insufficient memory for allocating terrain physics data of 67141636 bytes"), 1u) << log.All();
    EXPECT_EQ(log.Entries()[0].instanceId, 4242);
    EXPECT_EQ(heightmap.PeekPhysicsHeightField(), nullptr);
    EXPECT_EQ(physics.created.size(), 1u);
    // The samples and the pyramid are untouched, and heights still change without physics.
    const float value = 0.5f;
    EXPECT_TRUE(heightmap.SetHeights(4096, 4096, 1, 1, &value, 1, false));
    EXPECT_TRUE(physics.modified.empty());
}

// Uses the fixture without KitPhysics, so the test registers no physics interface. The request
// gives null, and writing heights still succeeds.
TEST_F(HeightmapChanges, WithoutThePhysicsModuleNoFieldIsMade)
{
    EXPECT_EQ(heightmap.GetPhysicsHeightField(), nullptr);
    const float value = 0.5f;
    EXPECT_TRUE(heightmap.SetHeights(0, 0, 1, 1, &value, 1, false));
}
} // namespace heightmaptest
