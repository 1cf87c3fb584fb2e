/*
 * Checks the table that keeps global managers by slot: how slots map to classes, how empty slots
 * are filled, and how registration, destruction and validation treat duplicates and gaps. Each
 * fixture test makes sure the context exists and destroys all managers afterwards, so the next one
 * starts with no managers left over. The last test covers the separate world-playing flag.
 */
#include <gtest/gtest.h>
#include <string>
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/IdMap.h"
#include "Runtime/Objects/ScriptExecutionOrders.h"
#include "Runtime/Objects/TypeManager.h"
#include "Runtime/Testing/Objects/TestManagers.h"
#include "Runtime/Testing/LogCapture.h"

using namespace testmanagers;

namespace
{
class ManagerContextTest : public ::testing::Test
{
protected:
    void SetUp() override { EnsureManagerContext(); }
    void TearDown() override { DestroyAllManagers(); }
};
}

TEST_F(ManagerContextTest, SlotTypesAreTheClassesOfTheSlotNames)
{
    const ManagerContext& context = GetManagerContext();
    for (int32_t slot = 0; slot < kGlobalManagerCount; ++slot)
    {
        // A fatal assertion, because the lines below dereference the type.
        ASSERT_NE(context.managerTypes[slot], nullptr) << slot;
        EXPECT_STREQ(context.managerTypes[slot]->className, GetManagerContextSlotClassName(slot));
        EXPECT_TRUE(context.managerTypes[slot]->IsDerivedFrom(GlobalGameManager::GetTypeStatic()));
        EXPECT_EQ(GetClassAwakeQueueList(context.managerTypes[slot]), kAwakeQueueGameManagers) << "managers awaken first";
    }
    // No level manager is part of the object layer.
    for (int32_t slot = kGlobalManagerCount; slot < kManagerCount; ++slot)
        EXPECT_EQ(context.managerTypes[slot], nullptr);
    EXPECT_EQ(FindTypeByName("GameManager")->persistentTypeID, 9);
    EXPECT_EQ(FindTypeByName("LevelGameManager")->persistentTypeID, 3);
    EXPECT_EQ(FindTypeByName("GlobalGameManager")->persistentTypeID, 6);
    EXPECT_EQ(FindTypeByName("GlobalGameManager")->factory, nullptr);
}

TEST_F(ManagerContextTest, MissingManagersAreCreatedNamedAfterTheirClass)
{
    CreateMissingGlobalGameManagers();
    for (int32_t slot = 0; slot < kGlobalManagerCount; ++slot)
    {
        Object* manager = GetManagerFromContext(slot);
        ASSERT_NE(manager, nullptr) << slot;
        EXPECT_STREQ(manager->GetName(), GetManagerContextSlotClassName(slot));
        // Managers created at run time get negative instance ids and can be found in the id map
        // like other objects.
        EXPECT_LT(manager->GetInstanceID(), 0);
        EXPECT_EQ(FindObjectInIdMap(manager->GetInstanceID()), manager);
    }
    Object* time = GetManagerFromContext(kTimeManagerSlot);
    // A second call fills only empty slots, so the manager already present keeps its identity.
    CreateMissingGlobalGameManagers();
    EXPECT_EQ(GetManagerFromContext(kTimeManagerSlot), time);
}

TEST_F(ManagerContextTest, SlotOutsideTheTableAssertsAndAnswersNothing)
{
    LogCapture log;
    EXPECT_EQ(GetManagerFromContext(28), nullptr);
    EXPECT_EQ(GetManagerFromContext(-1), nullptr);
    EXPECT_FALSE(IsManagerInContext(100));
    // Each of the three lookups outside the table, 28, -1 and 100, logs one assertion and still
    // returns an empty answer.
    EXPECT_EQ(log.CountOfType(kLogTypeAssert), 3u);
}

TEST_F(ManagerContextTest, ManagerStoredInTwoSlotsLeavesBothWhenDestroyed)
{
    TimeManager* time = NewObject<TimeManager>();
    SetManagerInContext(kTimeManagerSlot, time);
    // The same object sits in two slots, so its destruction has to clear every slot that holds it
    // and not stop at the first; the other would keep a dangling pointer.
    SetManagerInContext(kNavMeshSettingsSlot, time);
    DestroySingleObject(time);
    EXPECT_FALSE(IsManagerInContext(kTimeManagerSlot));
    EXPECT_FALSE(IsManagerInContext(kNavMeshSettingsSlot));
}

TEST_F(ManagerContextTest, RegisteringASecondManagerOfAClassReplacesTheFirstAfterAnError)
{
    TimeManager* first = NewObject<TimeManager>();
    TimeManager* second = NewObject<TimeManager>();
    LogCapture log;
    RegisterGlobalGameManager(first);
    EXPECT_EQ(GetManagerFromContext(kTimeManagerSlot), first);
    EXPECT_EQ(log.Entries().size(), 0u);
    RegisterGlobalGameManager(second);
    EXPECT_EQ(GetManagerFromContext(kTimeManagerSlot), second);
    EXPECT_TRUE(log.Contains("GlobalGameManager of type 'TimeManager' already exists."));
    // The first manager has lost its slot, so the test destroys it directly. This must not empty
    // the slot, which now holds the second; the last check confirms it.
    DestroySingleObject(first);
    // Objects that are not global managers are ignored.
    RegisterGlobalGameManager(nullptr);
    EXPECT_EQ(GetManagerFromContext(kTimeManagerSlot), second);
}

TEST_F(ManagerContextTest, ValidationListsEveryClassLoadedTwiceOrNotAtAll)
{
    CreateMissingGlobalGameManagers();
    {
        LogCapture log;
        ValidateGlobalGameManagers();
        EXPECT_EQ(log.Entries().size(), 0u) << log.All();
    }
    // The extra manager is never registered in a slot, yet validation reports it: loaded objects
    // of the class count, not just the table's entries.
    TimeManager* extra = NewObject<TimeManager>();
    {
        LogCapture log;
        ValidateGlobalGameManagers();
        // All findings come in a single error entry. The assertion is fatal because Entries()[0]
        // is read next.
        ASSERT_EQ(log.Entries().size(), 1u);
        EXPECT_EQ(log.Entries()[0].type, kLogTypeError);
        EXPECT_NE(log.Entries()[0].message.find("Multiple managers are loaded of type: TimeManager\n"), std::string::npos);
        EXPECT_EQ(log.Entries()[0].message.find("No managers"), std::string::npos);
    }
    DestroySingleObject(extra);
    // With the duplicate gone, destroying the only BuildSettings turns the finding into a missing
    // class.
    DestroySingleObject(GetManagerFromContext(kBuildSettingsSlot));
    {
        LogCapture log;
        ValidateGlobalGameManagers();
        EXPECT_TRUE(log.Contains("No managers are loaded of type: BuildSettings\n"));
    }
}

TEST(WorldPlaying, StartsTrueAndKeepsWhatIsSet)
{
    EXPECT_TRUE(IsWorldPlaying());
    SetIsWorldPlaying(false);
    EXPECT_FALSE(IsWorldPlaying());
    // The flag is global, so it is set back to true for whatever runs later in the same process.
    SetIsWorldPlaying(true);
    EXPECT_TRUE(IsWorldPlaying());
}
