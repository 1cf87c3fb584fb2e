/*
 * Checks the order in which a BehaviourManager updates its behaviours, what happens when they are
 * added or removed during a pass, when a behaviour joins or leaves its manager, and how the
 * enabled flag is stored. The fixture ties behaviours to a manager of its own, and onUpdate
 * callbacks change that manager from inside a running pass. Updates are noted in a shared event
 * log, which UpdatedIds reads and empties, so each check covers the passes since the last one. A
 * behaviour has one owner: either the fixture's list or a game object, never both.
 */
#include "Runtime/Objects/Tests/GameObjectTestClasses.h"
#include "Runtime/Objects/SerializeToMemory.h"
#include "Runtime/Transfer/TypeTree.h"
#include <gtest/gtest.h>

using namespace gotest;

namespace
{
// Supplies the pass itself: CommonUpdate walks the behaviours and is told which member function to
// call on them.
class TestUpdateManager final : public BehaviourManager
{
public:
    void Update() override { CommonUpdate(&Behaviour::Update); }
};

class BehaviourTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        gotest::EnsureObjectModel();
        // The log outlives a single test, so events left by an earlier one would show up in the
        // first check.
        Events().clear();
    }
    // gtest calls this before the fixture's members are destroyed, so m_Manager still exists while
    // the behaviours and their list nodes go away.
    void TearDown() override
    {
        for (UpdateBehaviour* b : m_Behaviours)
            DestroySingleObject(b);
    }

    // Puts the node into the manager directly, with no game object and no enabling involved. The
    // order is also kept on the behaviour, because AddOther reads it from there when adding the
    // node again.
    UpdateBehaviour* Add(int32_t order)
    {
        UpdateBehaviour* b = NewObject<UpdateBehaviour>();
        b->manager = &m_Manager;
        b->order = order;
        m_Manager.AddBehaviour(b->node, order);
        m_Behaviours.push_back(b);
        return b;
    }

    // Returns the ids in the order of the updates. Clearing drops events of other kinds too.
    std::vector<InstanceID> UpdatedIds()
    {
        std::vector<InstanceID> ids;
        for (const Event& e : EventsOfKind(kUpdate))
            ids.push_back(e.id);
        Events().clear();
        return ids;
    }

    TestUpdateManager m_Manager;
    std::vector<UpdateBehaviour*> m_Behaviours;
};

// Meant for onUpdate, so it runs in the middle of a pass. The caller must have set both manager
// and other.
void RemoveOther(UpdateBehaviour& self)
{
    self.manager->RemoveBehaviour(self.other->node);
}

// If the node is already in the manager, adding it again moves it and does not make a second
// entry, as ReAddingBeforeItsTurnSkipsThisPass shows.
void AddOther(UpdateBehaviour& self)
{
    self.manager->AddBehaviour(self.other->node, self.other->order);
}
}

TEST_F(BehaviourTest, LowerOrdersRunFirstThenOrderOfAdding)
{
    UpdateBehaviour* fiveA = Add(5);
    UpdateBehaviour* minusOne = Add(-1);
    UpdateBehaviour* fiveB = Add(5);
    UpdateBehaviour* zero = Add(0);
    m_Manager.Update();
    std::vector<InstanceID> expected = {minusOne->GetInstanceID(), zero->GetInstanceID(), fiveA->GetInstanceID(), fiveB->GetInstanceID()};
    EXPECT_EQ(UpdatedIds(), expected);
    // The second pass must give the same order, since running a pass may not reshuffle behaviours
    // of equal order.
    m_Manager.Update();
    EXPECT_EQ(UpdatedIds(), expected);
}

TEST_F(BehaviourTest, BehaviourRemovedBeforeItsTurnIsSkipped)
{
    UpdateBehaviour* first = Add(3);
    UpdateBehaviour* second = Add(3);
    UpdateBehaviour* third = Add(3);
    // Both have order 3 and first was added earlier, so the removal hits a behaviour that is still
    // waiting for its turn.
    first->other = second;
    first->onUpdate = &RemoveOther;
    m_Manager.Update();
    EXPECT_EQ(UpdatedIds(), (std::vector<InstanceID>{first->GetInstanceID(), third->GetInstanceID()}));
    EXPECT_FALSE(second->node.IsInList());
    // Not re-added: it stays out.
    first->onUpdate = nullptr;
    m_Manager.Update();
    EXPECT_EQ(UpdatedIds(), (std::vector<InstanceID>{first->GetInstanceID(), third->GetInstanceID()}));
}

TEST_F(BehaviourTest, BehaviourRemovedAfterItsTurnLeavesTheActiveList)
{
    UpdateBehaviour* first = Add(1);
    UpdateBehaviour* second = Add(1);
    // Here the one that runs later removes the one that has already run: first still counts in
    // this pass and is gone from the next.
    second->other = first;
    second->onUpdate = &RemoveOther;
    m_Manager.Update();
    EXPECT_EQ(UpdatedIds(), (std::vector<InstanceID>{first->GetInstanceID(), second->GetInstanceID()}));
    m_Manager.Update();
    EXPECT_EQ(UpdatedIds(), (std::vector<InstanceID>{second->GetInstanceID()}));
}

TEST_F(BehaviourTest, AddedDuringAnUpdateRunsFromTheNextPass)
{
    UpdateBehaviour* running = Add(10);
    UpdateBehaviour* late = NewObject<UpdateBehaviour>();
    late->manager = &m_Manager;
    late->order = -50; // a new, lower order created during the pass
    // Not made through Add, so it has to be listed here for TearDown to destroy it.
    m_Behaviours.push_back(late);
    running->other = late;
    running->onUpdate = &AddOther;
    m_Manager.Update();
    // Order -50 would come before 10, yet late must not run in the pass that added it. In the next
    // pass it goes first.
    EXPECT_EQ(UpdatedIds(), (std::vector<InstanceID>{running->GetInstanceID()}));
    running->onUpdate = nullptr;
    m_Manager.Update();
    EXPECT_EQ(UpdatedIds(), (std::vector<InstanceID>{late->GetInstanceID(), running->GetInstanceID()}));
}

TEST_F(BehaviourTest, ReAddingBeforeItsTurnSkipsThisPass)
{
    UpdateBehaviour* first = Add(0);
    UpdateBehaviour* second = Add(0);
    first->other = second;
    // Adding second again counts as a new addition, so it loses its turn in this pass although it
    // was present when the pass began.
    first->onUpdate = &AddOther;
    m_Manager.Update();
    EXPECT_EQ(UpdatedIds(), (std::vector<InstanceID>{first->GetInstanceID()}));
    first->onUpdate = nullptr;
    m_Manager.Update();
    EXPECT_EQ(UpdatedIds(), (std::vector<InstanceID>{first->GetInstanceID(), second->GetInstanceID()}));
}

TEST_F(BehaviourTest, ManagedExactlyWhileEnabledAndActive)
{
    UpdateBehaviour* b = NewObject<UpdateBehaviour>();
    b->manager = &m_Manager;
    // The game object owns b from here on and destroys it at the end. Listing b in m_Behaviours as
    // well would destroy it twice.
    GameObject* go = NewGameObject("Go", {b});
    EXPECT_TRUE(b->GetEnabled());
    EXPECT_TRUE(b->HasEnabledState());
    EXPECT_FALSE(b->IsAddedToManager());

    b->SetEnabled(false);
    b->SetEnabled(true); // inactive game object: enabled, not added
    EXPECT_EQ(b->addCalls, 0);
    go->SetActive(true);
    EXPECT_EQ(b->addCalls, 1);
    EXPECT_TRUE(b->node.IsInList());

    b->SetEnabled(false);
    // Repeating the same value changes nothing, so the remove count stays at 1.
    b->SetEnabled(false);
    EXPECT_EQ(b->removeCalls, 1);
    b->SetEnabled(true);
    EXPECT_EQ(b->addCalls, 2);

    go->SetActive(false);
    EXPECT_EQ(b->removeCalls, 2);
    EXPECT_FALSE(b->node.IsInList());
    // Deactivating the game object takes the behaviour out of the manager but leaves its own flag
    // alone.
    EXPECT_TRUE(b->GetEnabled());
    DestroyGameObjectHierarchy(go);
}

TEST(BehaviourManagers, ExistWhileTheBehaviourClassIsInitialized)
{
    gotest::EnsureObjectModel();
    EXPECT_NE(GetUpdateBehaviourManager(), nullptr);
    EXPECT_NE(GetFixedUpdateBehaviourManager(), nullptr);
    EXPECT_NE(GetLateUpdateBehaviourManager(), nullptr);
    EXPECT_NE(GetUpdateBehaviourManager(), GetLateUpdateBehaviourManager());
}

TEST_F(BehaviourTest, EnabledFlagIsStoredAsOneAlignedByte)
{
    UpdateBehaviour* source = NewObject<UpdateBehaviour>();
    source->manager = &m_Manager;
    m_Behaviours.push_back(source);
    source->SetEnabled(false);
    dynamic_array<uint8_t> bytes;
    WriteObjectToByteArray(*source, bytes);
    // One byte for the flag and three of padding up to the next multiple of four.
    ASSERT_EQ(bytes.size(), 4u);
    EXPECT_EQ(bytes[0], 0u);

    TypeTree tree;
    GenerateObjectTypeTree(*source, tree);
    TypeTreeIterator enabled = tree.Root().FindChild("m_Enabled");
    ASSERT_FALSE(enabled.IsNull());
    EXPECT_STREQ(tree.Root().GetType(), "UpdateBehaviour");
    EXPECT_STREQ(enabled.GetType(), "UInt8");
    EXPECT_EQ(enabled.GetNode().m_ByteSize, 1);
    // The align flag is masked out, so the remaining bits must match exactly whether or not it is
    // set.
    EXPECT_EQ(enabled.GetNode().m_MetaFlag & ~uint32_t(kAlignBytesFlag), 0x101u);

    // Read into an enabled behaviour on an active game object: disabled, and not added on awake.
    UpdateBehaviour* target = NewObject<UpdateBehaviour>();
    target->manager = &m_Manager;
    GameObject* go = NewGameObject("Go");
    go->SetActive(true);
    // The link has two sides, the container entry and the pointer back to the game object, and
    // both are set by hand here.
    go->GetComponentContainerInternal().push_back(ComponentPair::FromComponent(target));
    target->SetGameObjectInternal(go);
    ASSERT_TRUE(ReadObjectFromByteArray(*target, bytes));
    EXPECT_FALSE(target->GetEnabled());
    // The game object is active, so the flag just read from the bytes is what must keep the
    // behaviour out of the manager.
    target->AwakeFromLoad(kDidLoadFromDisk);
    EXPECT_FALSE(target->IsAddedToManager());
    EXPECT_EQ(target->addCalls, 0);
    DestroyGameObjectHierarchy(go);
}
