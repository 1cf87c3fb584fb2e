// The terrain module's script call tables: the terrain data block first, then the terrain block,
// then the renderer flag's pair, every name once with a native, and the limit calls that need no
// runtime; and the shared rectangle and array checks at the edges where 32-bit sums would wrap.
#include <cstdint>
#include <set>
#include <string>
#include "Modules/Terrain/Bindings/TerrainBindings.h"
#include "Modules/Terrain/Bindings/TerrainScriptChecks.h"
#include "Runtime/Core/Modules/EngineLifecycleCallbacks.h"
#include "Runtime/Mono/Bindings/InternalCallRegistration.h"
#include "Runtime/Testing/ChildProcess.h"
#include "Runtime/Testing/LogCapture.h"
#include "gtest/gtest.h"

void RegisterTerrainModule();

namespace terraintests
{
TEST(TerrainBindings, TheModuleAddsItsScriptCallsAndOneCallbackToEachLifecycleStage)
{
    EngineLifecycleCallbacks& stages = GetEngineLifecycleCallbacks();
    const uint32_t before[] = {stages.afterEngineInitialized.GetCount(), stages.afterInternalCallsRegistered.GetCount(), stages.engineCleanup.GetCount()};
    RegisterTerrainModule();
    EXPECT_TRUE(stages.afterInternalCallsRegistered.Contains(&RegisterTerrainInternalCalls));
    const uint32_t after[] = {stages.afterEngineInitialized.GetCount(), stages.afterInternalCallsRegistered.GetCount(), stages.engineCleanup.GetCount()};
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(after[i], before[i] + 1) << "stage " << i;
    // This test program runs no engine start-up, so the added entries are never invoked; the
    // script-call one is taken back all the same.
    stages.afterInternalCallsRegistered.Unregister(&RegisterTerrainInternalCalls);
}

// A lifecycle array that is already full refuses the module's callback with the registration
// error; the other two stages still take theirs. Run in a child: the filled array is global.
TEST(TerrainBindings, AFullLifecycleArrayRefusesItsCallbackWithTheRegistrationError)
{
    ChildResult child = RunInChild([] {
        EngineLifecycleCallbacks& stages = GetEngineLifecycleCallbacks();
        const uint32_t internalCalls = stages.afterInternalCallsRegistered.GetCount();
        const uint32_t startUp = stages.afterEngineInitialized.GetCount();
        void (*filler)() = [] {};
        while (stages.engineCleanup.GetCount() < kMaxCallback)
            stages.engineCleanup.Register(filler);
        LogCapture log;
        RegisterTerrainModule();
        CHILD_CHECK_CODE(log.Count("Callback registration failed. Increase kMaxCallback.") == 1, 1);
        CHILD_CHECK_CODE(stages.afterInternalCallsRegistered.GetCount() == internalCalls + 1, 3);
        CHILD_CHECK_CODE(stages.afterEngineInitialized.GetCount() == startUp + 1, 4);
        CHILD_CHECK_CODE(stages.engineCleanup.GetCount() == kMaxCallback, 5);
        return 0;
    });
    EXPECT_EQ(child.exitCode, 0) << child.output;
}

TEST(TerrainBindings, TheBlocksStartWhereTheirClassesStartAndNoNameIsRegisteredTwice)
{
    const InternalCallEntry* blocks[] = {GetTerrainDataInternalCalls(), GetTerrainInternalCalls(), GetTerrainRenderingResourceCalls()};
    EXPECT_STREQ(blocks[0][0].name, "TovanEngine.TerrainData::Internal_GetMaximumResolution");
    EXPECT_STREQ(blocks[1][0].name, "TovanEngine.Terrain::GetTerrainDataInternal");
    EXPECT_STREQ(blocks[2][0].name, "TovanEngine.Terrain::get_freeUnusedRenderingResources");
    EXPECT_STREQ(blocks[2][1].name, "TovanEngine.Terrain::set_freeUnusedRenderingResources");
    EXPECT_EQ(blocks[2][2].name, nullptr);
    std::set<std::string> seen;
    for (const InternalCallEntry* block : blocks)
        for (const InternalCallEntry* entry = block; entry->name != nullptr; ++entry)
        {
            EXPECT_NE(entry->function, nullptr) << entry->name;
            EXPECT_TRUE(seen.insert(entry->name).second) << "twice: " << entry->name;
        }
    for (const InternalCallEntry* entry = blocks[0]; entry->name != nullptr; ++entry)
        EXPECT_EQ(std::string(entry->name).rfind("TovanEngine.TerrainData::", 0), 0u) << entry->name;
}

TEST(TerrainBindings, TheLimitCallsAnswerTheEngineLimits)
{
    struct Case
    {
        const char* name;
        int32_t value;
    };
    const Case cases[] = {
        {"Internal_GetMaximumResolution", 34816},        {"Internal_GetMinimumDetailResolutionPerPatch", 8},
        {"Internal_GetMaximumDetailResolutionPerPatch", 1000}, {"Internal_GetMaximumDetailPatchCount", 10000},
        {"Internal_GetMinimumAlphamapResolution", 16},   {"Internal_GetMaximumAlphamapResolution", 2048},
        {"Internal_GetMinimumBaseMapResolution", 16},    {"Internal_GetMaximumBaseMapResolution", 2048},
    };
    for (const Case& c : cases)
    {
        typedef int32_t (*Limit)();
        const Limit limit = FindInternalCallInBlockAs<Limit>(GetTerrainDataInternalCalls(), ("TovanEngine.TerrainData::" + std::string(c.name)).c_str());
        ASSERT_NE(limit, nullptr) << c.name;
        EXPECT_EQ(limit(), c.value) << c.name;
    }
}

TEST(TerrainBindings, RectanglesAndArraysAreCheckedWithoutWrapping)
{
    struct Case
    {
        int64_t x, y, width, height;
        bool inside;
    };
    // A 129 x 129 map: the full width fits, one column further does not; negative corners or
    // sizes and sums past 2^31 are refused.
    const Case cases[] = {
        {0, 0, 129, 1, true},   {1, 0, 129, 1, false},   {0, 128, 129, 1, true}, {0, 129, 1, 1, false},
        {-1, 0, 1, 1, false},   {0, 0, -1, 1, false},    {5, 5, 0, 0, true},     {INT32_MAX, 0, INT32_MAX, 1, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TerrainRectangleInside(c.x, c.y, c.width, c.height, 129, 129), c.inside) << c.x << " " << c.y << " " << c.width << " " << c.height;
    EXPECT_TRUE(TerrainArrayHolds(16, 4, 4, 1));
    EXPECT_FALSE(TerrainArrayHolds(4, 4, 4, 1));
    EXPECT_FALSE(TerrainArrayHolds(INT32_MAX, 65536, 65536, 1));
    EXPECT_FALSE(TerrainArrayHolds(12, 2, 2, 4));
}
} // namespace terraintests
