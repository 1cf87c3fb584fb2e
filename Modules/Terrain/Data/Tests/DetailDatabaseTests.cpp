// The detail database: resolution, density layers written and read through rectangles, dirty
// bookkeeping, and the clean-up of layers and patch data that do not fit.
#include <vector>
#include "Modules/Terrain/Data/Tests/TerrainDataTestSupport.h"
#include "Runtime/Testing/LogCapture.h"

namespace terraindatatest
{
// Each test starts with 4 by 4 patches of 8 by 8 samples and three default prototypes, which makes
// layers 0 to 2 the valid ones.
class DetailDatabaseTest : public TerrainDataTest
{
protected:
    void SetUp() override
    {
        TerrainDataTest::SetUp();
        details = &data->GetDetailDatabase();
        ASSERT_TRUE(details->SetDetailResolution(4, 8));
        dynamic_array<DetailPrototype> prototypes(3, kMemTempAlloc);
        details->SetDetailPrototypes(prototypes);
    }
    DetailDatabase* details = nullptr;
};

TEST_F(DetailDatabaseTest, AResolutionOf4By8IsA32MapOf16EmptyPatches)
{
    // 4 patches a side times 8 samples each gives 32.
    EXPECT_EQ(details->GetResolution(), 32);
    EXPECT_EQ(details->GetPatches().size(), 16u);
    for (int32_t py = 0; py < 4; ++py)
        for (int32_t px = 0; px < 4; ++px)
            EXPECT_TRUE(details->IsPatchEmpty(px, py));
    // Requests past the limits are refused and change nothing.
    LogCapture log;
    // Each pair spoils one value of the valid 4 and 8: the patch count in the first and last, the
    // samples in the two between.
    for (const auto& [count, samples] : {std::pair{1000, 8}, std::pair{4, 7}, std::pair{4, 129}, std::pair{-1, 8}})
        EXPECT_FALSE(details->SetDetailResolution(count, samples)) << count << " " << samples;
    EXPECT_EQ(log.CountOfType(kLogTypeError), 4u);
    EXPECT_EQ(details->GetResolution(), 32);
}

TEST_F(DetailDatabaseTest, DensitiesClampAndAreReadBackRowMajor)
{
    // Row 3 gets 300, -5, 7 and row 4 gets 0, 1, 2. The densities are held to 0 to 255, so 300
    // comes back as 255 and -5 as 0.
    const int32_t values[6] = {300, -5, 7, 0, 1, 2};
    ASSERT_TRUE(details->SetLayer(6, 3, 3, 2, 1, values, 6));
    std::vector<int32_t> back(6, -1);
    ASSERT_TRUE(details->GetLayer(6, 3, 3, 2, 1, back.data(), back.size()));
    EXPECT_EQ(back, (std::vector<int32_t>{255, 0, 7, 0, 1, 2}));
    // The rectangle crossed from patch 0 into patch 1 along x.
    EXPECT_FALSE(details->IsPatchEmpty(0, 0));
    // Columns 6 and 7 lie in patch 0 and column 8 in patch 1, which therefore holds the 7 and the
    // 2.
    EXPECT_FALSE(details->IsPatchEmpty(1, 0));
    int32_t layers[3] = {};
    EXPECT_EQ(details->GetSupportedLayers(0, 0, 32, 32, layers), 1);
    EXPECT_EQ(layers[0], 1);
    // A layer no patch has leaves the buffer alone.
    std::vector<int32_t> untouched(6, -1);
    // The call succeeds without writing, so a caller has to clear the buffer itself before
    // reading.
    ASSERT_TRUE(details->GetLayer(6, 3, 3, 2, 2, untouched.data(), untouched.size()));
    EXPECT_EQ(untouched, std::vector<int32_t>(6, -1));
}

TEST_F(DetailDatabaseTest, WritingTheSameValuesTwiceStillNotifiesWithoutDirtying)
{
    users = {NewUser(*data)};
    const std::vector<int32_t> ones(64, 1);
    ASSERT_TRUE(details->SetLayer(0, 0, 8, 8, 0, ones.data(), ones.size()));
    ASSERT_TRUE(details->SetLayer(0, 0, 8, 8, 0, ones.data(), ones.size()));
    EXPECT_FALSE(details->IsPatchDirty(0, 0));
    // Two writes give two messages, even though the second changed no density.
    EXPECT_EQ(ReceivedTerrainChanges().size(), 2u);
    // 16 is kTerrainChangedDetailLayers.
    EXPECT_EQ(ReceivedTerrainChanges().back().second, 16u);
    // Zeros over a patch without the layer leave it without the layer.
    const std::vector<int32_t> zeros(64, 0);
    ASSERT_TRUE(details->SetLayer(8, 8, 8, 8, 2, zeros.data(), zeros.size()));
    EXPECT_TRUE(details->IsPatchEmpty(1, 1));
}

TEST_F(DetailDatabaseTest, ARectangleEndingOnAPatchBoundaryLeavesTheNextPatch)
{
    const std::vector<int32_t> ones(64, 3);
    // The rectangle covers samples 0 to 7. Its last sample is in patch 7 / 8 = 0, while taking the
    // end, 8 / 8 = 1, would wrongly create the layer in the neighbours.
    ASSERT_TRUE(details->SetLayer(0, 0, 8, 8, 0, ones.data(), ones.size()));
    EXPECT_FALSE(details->IsPatchEmpty(0, 0));
    EXPECT_TRUE(details->IsPatchEmpty(1, 0));
    EXPECT_TRUE(details->IsPatchEmpty(0, 1));
}

TEST_F(DetailDatabaseTest, BadRequestsAreRefused)
{
    const std::vector<int32_t> values(16, 1);
    LogCapture log;
    // With three prototypes, index 3 is the first one out of range.
    EXPECT_FALSE(details->SetLayer(0, 0, 4, 4, 3, values.data(), values.size()));
    EXPECT_EQ(log.Count("Detail index out of bounds in DetailDatabase.SetLayers"), 1u);
    EXPECT_FALSE(details->SetLayer(0, 0, -4, 4, 0, values.data(), values.size()));
    // A 4 by 5 rectangle needs 20 values and only 16 are given.
    EXPECT_FALSE(details->SetLayer(0, 0, 4, 5, 0, values.data(), values.size()));
    std::vector<int32_t> out(16);
    EXPECT_FALSE(details->GetLayer(4, 4, 4, -2, 0, out.data(), out.size()));
    // A refused write must not leave a half-made layer behind, so no patch may have gained any
    // counts.
    for (const DetailPatch& patch : details->GetPatches())
        EXPECT_TRUE(patch.numberOfObjects.empty());
    // Zero patches is a legal resolution, unlike a negative count. A query then finds no layers
    // and does not need an output array.
    ASSERT_TRUE(details->SetDetailResolution(0, 8));
    EXPECT_EQ(details->GetSupportedLayers(0, 0, 1, 1, nullptr), 0);
    EXPECT_GE(log.Count("Terrain has zero detail resolution"), 1u);
}

TEST_F(DetailDatabaseTest, ShrinkingThePrototypesRemovesTheirLayersAtTheCheck)
{
    const std::vector<int32_t> ones(4, 1);
    // Layers 0, 1 and 2 start at x 0, 8 and 16, so each gets a patch of its own in the first row.
    for (int32_t layer = 0; layer < 3; ++layer)
        ASSERT_TRUE(details->SetLayer(8 * layer, 0, 2, 2, layer, ones.data(), ones.size()));
    // Sample 20 is in patch 20 / 8 = 2, so layer 2 now sits in two patches. The two errors
    // expected below show that the check reports once a layer, not once a patch.
    ASSERT_TRUE(details->SetLayer(20, 20, 2, 2, 2, ones.data(), ones.size()));
    dynamic_array<DetailPrototype> one(1, kMemTempAlloc);
    details->SetDetailPrototypes(one);
    LogCapture log;
    data->CheckConsistency();
    ASSERT_EQ(log.CountOfType(kLogTypeError), 2u) << log.All();
    EXPECT_EQ(log.Entries()[0].message, "Detail removed: invalid detail layer 1");
    EXPECT_EQ(log.Entries()[1].message, "Detail removed: invalid detail layer 2");
    EXPECT_FALSE(details->IsPatchEmpty(0, 0));
    EXPECT_TRUE(details->IsPatchEmpty(1, 0));
    EXPECT_TRUE(details->IsPatchEmpty(2, 2));
}

TEST_F(DetailDatabaseTest, LoadedPatchesOfTheWrongSizeAreDroppedWithOneError)
{
    const std::vector<int32_t> ones(4, 1);
    ASSERT_TRUE(details->SetLayer(0, 0, 2, 2, 0, ones.data(), ones.size()));
    ASSERT_TRUE(details->SetLayer(9, 9, 2, 2, 0, ones.data(), ones.size()));
    // As a read would leave them: one block cut short, another patch claiming a second layer.
    DetailPatch& first = const_cast<DetailPatch&>(details->GetPatches()[0]);
    // A layer's block is 8 × 8 = 64 counts, so 63 is one short.
    first.numberOfObjects.resize_uninitialized(63);
    // Patches are stored row by row: index 5 is 1 × 4 + 1, patch (1, 1), where sample 9 falls.
    DetailPatch& second = const_cast<DetailPatch&>(details->GetPatches()[5]);
    // Two layers would need 128 counts, but the patch still has 64.
    second.layerIndices.push_back(1);
    LogCapture log;
    details->CheckConsistency();
    EXPECT_EQ(log.CountOfType(kLogTypeError), 1u) << log.All();
    EXPECT_TRUE(details->IsPatchEmpty(0, 0));
    EXPECT_TRUE(details->IsPatchEmpty(1, 1));
    int32_t layers[3];
    EXPECT_EQ(details->GetSupportedLayers(0, 0, 32, 32, layers), 0);
}
} // namespace terraindatatest
