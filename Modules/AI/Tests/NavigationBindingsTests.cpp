/*
 * Checks how the navigation module ties its script calls and components to the engine. One test
 * drives module registration against the engine's callback stage and takes its entry back, another
 * looks the component types up by persistent id, and the last walks the six internal-call tables
 * entry by entry. The tables and types are only read, while the callback stage is state shared
 * with the rest of the process.
 */
#include <gtest/gtest.h>
#include <set>
#include <string>
#include "Modules/AI/Bindings/NavigationBindings.h"
#include "Modules/AI/Components/NavMeshAgent.h"
#include "Modules/AI/Components/NavMeshObstacle.h"
#include "Modules/AI/Components/OffMeshLink.h"
#include "Runtime/Objects/TypeManager.h"
#include "Runtime/Testing/Objects/ObjectTestClasses.h"
#include "Runtime/Core/Modules/EngineLifecycleCallbacks.h"
#include "Runtime/Mono/Bindings/InternalCallRegistration.h"

// Declared outside the namespace because the function is global; inside Tovan this would name a
// different function and fail to link.
void RegisterAIModule();

namespace Tovan
{
namespace
{
TEST(NavigationBindings, TheModuleAddsItsScriptCallsToTheInternalCallStage)
{
    EngineLifecycleCallbacks& stages = GetEngineLifecycleCallbacks();
    // The stage may already hold other callbacks, so the checks compare against this count instead
    // of a fixed number. The AI entry itself must not be present yet, or the first registration
    // would add nothing and the check for before + 1 would fail.
    const uint32_t before = stages.afterInternalCallsRegistered.GetCount();
    RegisterAIModule();
    EXPECT_TRUE(stages.afterInternalCallsRegistered.Contains(&RegisterAIInternalCalls));
    EXPECT_EQ(stages.afterInternalCallsRegistered.GetCount(), before + 1);
    // A second registration would register every script call twice.
    RegisterAIModule();
    EXPECT_EQ(stages.afterInternalCallsRegistered.GetCount(), before + 1);
    // No engine start-up runs here: the entry is taken back unused.
    stages.afterInternalCallsRegistered.Unregister(&RegisterAIInternalCalls);
}

TEST(NavigationBindings, TheComponentsAreBehavioursUnderTheirPersistentIds)
{
    testclasses::EnsureObjectModel();
    struct Case
    {
        int32_t id;
        const RTTI* type;
    };
    for (const Case& c : {Case{195, NavMeshAgent::GetTypeStatic()}, Case{191, OffMeshLink::GetTypeStatic()}, Case{208, NavMeshObstacle::GetTypeStatic()}})
    {
        const RTTI* found = FindTypeByPersistentID(c.id);
        EXPECT_EQ(found, c.type) << c.id;
        // Stops the test on an unknown id, since the next check dereferences the found type.
        ASSERT_NE(found, nullptr);
        EXPECT_TRUE(found->IsDerivedFrom(Behaviour::GetTypeStatic())) << c.id;
    }
    // Agents run after the scripts of the default order, in the scripts' awake list.
    EXPECT_EQ(NavMeshAgent::GetTypeStatic()->executionOrder, -100);
    EXPECT_EQ(NavMeshAgent::GetTypeStatic()->awakeQueueList, kAwakeQueueScripts);
}

TEST(NavigationBindings, EachBlockHoldsItsClassesCallsOnceEachWithANative)
{
    struct Block
    {
        const InternalCallEntry* entries;
        int count;
        const char* first;
        const char* last;
    };
    // Each count leaves out the closing entry with the null name. Adding a call to a block means
    // raising its number here, and changing the first or last name if the call goes at either end.
    const Block blocks[] = {
        {GetNavMeshDataInternalCalls(), 45, "TovanEngine.AI.NavMeshData::Internal_Create", "TovanEngine.AI.NavMesh::GetSettingsNameFromID"},
        {GetNavMeshPathInternalCalls(), 6, "TovanEngine.AI.NavMeshPath::.ctor", "TovanEngine.AI.NavMeshPath::get_status"},
        {GetNavMeshAgentInternalCalls(), 75, "TovanEngine.AI.NavMeshAgent::INTERNAL_CALL_SetDestination", "TovanEngine.AI.NavMeshAgent::get_isOnNavMesh"},
        {GetNavMeshObstacleInternalCalls(), 21, "TovanEngine.AI.NavMeshObstacle::get_height", "TovanEngine.AI.NavMeshObstacle::FitExtents"},
        {GetOffMeshLinkInternalCalls(), 19, "TovanEngine.AI.OffMeshLinkData::GetOffMeshLinkInternal", "TovanEngine.AI.OffMeshLink::set_endTransform"},
        {GetNavMeshBuilderInternalCalls(), 8, "TovanEngine.AI.NavMeshBuildSettings::INTERNAL_CALL_InternalValidationReport",
            "TovanEngine.AI.NavMeshBuilder::INTERNAL_CALL_UpdateNavMeshDataAsyncListInternal"},
    };
    // Shared by all the blocks, so a name that appears in two different tables fails just like one
    // repeated within a table.
    std::set<std::string> seen;
    for (const Block& block : blocks)
    {
        int count = 0;
        while (block.entries[count].name != nullptr)
        {
            EXPECT_NE(block.entries[count].function, nullptr) << block.entries[count].name;
            EXPECT_TRUE(seen.insert(block.entries[count].name).second) << block.entries[count].name << " twice";
            ++count;
        }
        // Must hold before the last entry is read: an empty block would otherwise index entry -1.
        ASSERT_EQ(count, block.count) << block.first;
        EXPECT_STREQ(block.entries[0].name, block.first);
        EXPECT_STREQ(block.entries[count - 1].name, block.last);
    }
}
} // namespace
} // namespace Tovan
