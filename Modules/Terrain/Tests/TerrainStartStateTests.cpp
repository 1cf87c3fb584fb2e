// The values the terrain units hold from start-up on: the terrain change message, the block pools
// of the patch renderers and the local winds that the module's start makes and its shut-down frees, and the
// directions tree billboard quads are ordered along, and the renderers' property names asked for
// before the name registry exists.
#include <algorithm>
#include <gtest/gtest.h>
#include "Modules/Terrain/Rendering/PatchIndexStrips.h"
#include "Modules/Terrain/Rendering/QuadTreeNodeRenderer.h"
#include "Modules/Terrain/Rendering/RendererPropertyNames.h"
#include "Modules/Terrain/SpeedTree/SpeedTreeWindManager.h"
#include "Modules/Terrain/TerrainModule.h"
#include "Modules/Terrain/Tests/TerrainTestObjectModel.h"
#include "Modules/Terrain/Trees/TreeBillboardCell.h"
#include "Runtime/Memory/FixedBlockPool.h"
#include "Runtime/Objects/EngineMessages.h"
#include "Runtime/Settings/PlayerLoopCallbacks.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Testing/ChildProcess.h"

// Checks the terrain module's start state, mostly by starting the module in the test process and
// asking the global getters what exists. That state is shared by the whole process, so each test
// that calls StartTerrainModule first sets up the object model and the name registry, and ends
// with ShutdownTerrainModule to leave no pools or managers to the next one. The name registry
// stays up between tests, which is why the test that needs it missing runs in a process of its
// own.
TEST(TerrainStartState, TheChangeMessageReachesScriptsWithItsFlagsAsAnInteger)
{
    EXPECT_STREQ(kOnTerrainChanged.messageName, "OnTerrainChanged");
    EXPECT_EQ(kOnTerrainChanged.options, 1);
    EXPECT_EQ(kOnTerrainChanged.parameterType, GetIntMessageParameterType());
    EXPECT_STREQ(kOnTerrainChanged.scriptParameterTypeName, "TerrainChangedFlags");
}

TEST(TerrainStartState, TheModuleStartMakesThePoolsAndTheWindUpdateAndItsShutdownFreesThem)
{
    terraintest::EnsureObjectModel();
    if (!FastPropertyName::RegistryExists())
        FastPropertyName::InitializeRegistry();
    StartTerrainModule();

    // The renderers pointer and the winds reference lead into objects that the shut-down frees, so
    // every row is read while the module runs; afterwards only the getters are asked.
    const FixedBlockPool* renderers = GetQuadTreeNodeRendererPool();
    ASSERT_NE(renderers, nullptr);
    SpeedTreeWindManager* wind = GetSpeedTreeWindManagerPtr();
    ASSERT_NE(wind, nullptr);
    const FixedBlockPool& winds = wind->GetLocalWindPool();
    const struct
    {
        const char* what;
        int32_t value;
        int32_t expected;
    } rows[] = {
        {"patch renderer block: one renderer", renderers->GetBlockSize(), int32_t(sizeof(QuadTreeNodeRenderer))},
        {"patch renderer chunk: 3600 rounded up to a page", renderers->GetChunkSize(), 4096},
        {"local wind block: one local wind", winds.GetBlockSize(), int32_t(sizeof(SpeedTreeLocalWind))},
        {"local winds per chunk: at least 20", std::min(winds.GetBlocksPerChunk(), 20), 20},
    };
    // The last row turns a lower bound into an equality with std::min: 25 blocks per chunk would
    // give 20 and pass, 12 would stay 12 and fail.
    for (const auto& row : rows)
        EXPECT_EQ(row.value, row.expected) << row.what;
    EXPECT_EQ(renderers->GetChunkCount(), 0u) << "no chunk before the first renderer";
    EXPECT_EQ(wind->GetWindCount(), 0u);
    EXPECT_STREQ(GetPlayerLoopSlotWriter(kSpeedTreeWindPlayerLoopSlot).library, "Terrain");

    ShutdownTerrainModule();
    EXPECT_EQ(GetQuadTreeNodeRendererPool(), nullptr);
    EXPECT_EQ(GetSpeedTreeWindManagerPtr(), nullptr);
    EXPECT_EQ(GetPlayerLoopSlotWriter(kSpeedTreeWindPlayerLoopSlot).library, nullptr);
}

TEST(TerrainStartState, ThePatchIndexStripsAreBuiltByTheFirstRequestNotByTheModuleStart)
{
    terraintest::EnsureObjectModel();
    if (!FastPropertyName::RegistryExists())
        FastPropertyName::InitializeRegistry();
    // An earlier test in this process may have built the strips already; without this the first
    // check after the start could find them.
    CleanupPatchIndexStripCache();
    StartTerrainModule();
    EXPECT_FALSE(IsPatchIndexStripCacheBuilt());
    // This request does the building, so it has to stand between the two checks of the built flag.
    EXPECT_GT(GetPatchIndexStrip(kPatchFullResolutionMask).count, 0u);
    EXPECT_TRUE(IsPatchIndexStripCacheBuilt());
    ShutdownTerrainModule();
    EXPECT_FALSE(IsPatchIndexStripCacheBuilt());
}

TEST(TerrainStartState, TreeQuadsAreOrderedAlongNineDirectionsOfTheHorizontalPlane)
{
    // Regions run row by row: x is region % 3 - 1 and z is 1 - region / 3. Region 5 gives x = 2 -
    // 1 = 1 and z = 1 - 1 = 0.
    const float expected[9][3] = {
        {-1, 0, 1}, {0, 0, 1}, {1, 0, 1}, {-1, 0, 0}, {0, 0, 0}, {1, 0, 0}, {-1, 0, -1}, {0, 0, -1}, {1, 0, -1},
    };
    for (int region = 0; region < 9; ++region)
        for (int axis = 0; axis < 3; ++axis)
            EXPECT_EQ(kTreeSortDirections[region][axis], expected[region][axis]) << region << "," << axis;
    EXPECT_EQ(kTreeUnsortedRegion, 4) << "the zero direction";
}

namespace
{
// The member's initialiser looks the name up when an EarlyNames is constructed, so one constructed
// before the registry exists starts with an unset name.
struct EarlyNames
{
    FastPropertyName mainTex = FastPropertyName::FromName("_MainTex");
};
}

TEST(TerrainStartState, RendererPropertyNamesAskedForBeforeTheRegistryResolveOnceItExists)
{
    // The registry is process-wide: a fresh process starts without it.
    const ChildResult child = RunInFreshProcess([] {
        if (FastPropertyName::RegistryExists())
            FastPropertyName::CleanupRegistry();
        CHILD_CHECK_CODE(!GetRendererPropertyNames<EarlyNames>().mainTex.IsValid(), 1);
        FastPropertyName::InitializeRegistry();
        // The names are asked for a second time on purpose: an unset name kept from the first
        // request would fail the validity check here.
        const FastPropertyName& mainTex = GetRendererPropertyNames<EarlyNames>().mainTex;
        CHILD_CHECK_CODE(mainTex.IsValid() && mainTex == FastPropertyName::FromName("_MainTex"), 2);
        return 0;
    });
    EXPECT_EQ(child.exitCode, 0) << child.output;
}
