/*
 * Tests the two-way links between a UserList and its users, which are either UserListNode objects
 * or other UserLists. Both ends record the index of the link, so when an entry moves within a
 * list, its partner's index has to follow. The tests retarget, clear, message and destroy, then
 * check that no end is left stale.
 */
#include <gtest/gtest.h>
#include <memory>
#include <vector>
#include "Runtime/Objects/EngineMessages.h"
#include "Runtime/Objects/Tests/GameObjectTestClasses.h"
#include "Runtime/Objects/UserList.h"

using namespace gotest;

namespace
{
// Checks both halves of every link of a list.
void ExpectUserListConsistent(const UserList& list)
{
    for (size_t i = 0; i < list.GetSize(); ++i)
    {
        const UserList::Entry& e = list.GetEntry(i);
        // A negative index marks a node's entry; otherwise it is the position of the matching
        // entry in the partner list.
        if (e.index < 0)
        {
            EXPECT_EQ(&list, e.node->GetTarget());
            EXPECT_EQ(int32_t(i), e.node->GetIndex());
        }
        else
        {
            ASSERT_LT(size_t(e.index), e.list->GetSize());
            EXPECT_EQ(&list, e.list->GetEntry(e.index).list);
            EXPECT_EQ(int32_t(i), e.list->GetEntry(e.index).index);
        }
    }
}

class UserListTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureObjectModel();
        Events().clear();
        for (int i = 0; i < 4; ++i)
            owners.push_back(NewObject<EventComponent>());
    }
    void TearDown() override
    {
        // The hook is global, so it is reset before the owners go and before another test runs.
        g_AfterLayersChanged = nullptr;
        for (EventComponent* o : owners)
            DestroySingleObject(o);
    }
    std::vector<EventComponent*> owners;
};

TEST_F(UserListTest, MovingANodeRepairsTheEntryThatTookItsPlace)
{
    UserList first(*owners[0]), second(*owners[1]);
    UserListNode a(*owners[2]), b(*owners[3]);
    a.SetTarget(first);
    b.SetTarget(first);
    // Node a held entry 0 and b entry 1; once a leaves, b moves into entry 0 and its stored index
    // has to drop from 1 to 0.
    a.SetTarget(second);
    EXPECT_EQ(1u, first.GetSize());
    EXPECT_EQ(&b, first.GetEntry(0).node);
    EXPECT_EQ(0, b.GetIndex());
    EXPECT_EQ(&second, a.GetTarget());
    ExpectUserListConsistent(first);
    ExpectUserListConsistent(second);
}

TEST_F(UserListTest, ClearUnlinksNodesAndPartnerLists)
{
    UserList list(*owners[0]), other(*owners[1]);
    UserListNode a(*owners[1]), b(*owners[2]), c(*owners[3]);
    a.SetTarget(list);
    list.AddUser(other);
    b.SetTarget(list);
    // Links the same two lists from the other side, so Clear meets list links mixed with node
    // links.
    other.AddUser(list);
    c.SetTarget(list);
    ExpectUserListConsistent(list);
    ExpectUserListConsistent(other);

    list.Clear();
    EXPECT_EQ(0u, list.GetSize());
    EXPECT_EQ(0u, other.GetSize());
    for (const UserListNode* node : {&a, &b, &c})
    {
        EXPECT_FALSE(node->IsLinked());
        EXPECT_EQ(-1, node->GetIndex());
    }
}

std::vector<std::unique_ptr<UserListNode>>* g_SelfUnlinkingNodes = nullptr;

// Runs while SendMessage is still walking the list, so the list shrinks under the walk.
void UnlinkReceiversNode(Object* receiver)
{
    for (auto& node : *g_SelfUnlinkingNodes)
        if (&node->GetOwner() == receiver)
            node->Clear();
}

TEST_F(UserListTest, ReceiversThatUnlinkThemselvesAreEachReachedOnce)
{
    UserList list(*owners[0]);
    std::vector<std::unique_ptr<UserListNode>> nodes;
    for (int i = 1; i < 4; ++i)
    {
        nodes.push_back(std::make_unique<UserListNode>(*owners[i]));
        nodes.back()->SetTarget(list);
    }
    g_SelfUnlinkingNodes = &nodes;
    g_AfterLayersChanged = UnlinkReceiversNode;
    // Going from the end, removing the current entry leaves the unvisited ones in place: owners 3,
    // 2, 1 are reached in turn.
    list.SendMessage(kOnLayersChanged);
    g_SelfUnlinkingNodes = nullptr;

    EXPECT_EQ(0u, list.GetSize());
    const std::vector<Event> received = EventsOfKind(kLayersChanged);
    ASSERT_EQ(3u, received.size());
    // Last entry first.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(owners[3 - i]->GetInstanceID(), received[i].id);
}

TEST_F(UserListTest, DestroyingEitherSideDropsTheLink)
{
    UserList list(*owners[0]);
    {
        // The inner scope destroys the node and the partner while the list lives on, and their
        // destructors have to remove both entries.
        UserList partner(*owners[1]);
        UserListNode node(*owners[2]);
        list.AddUser(partner);
        node.SetTarget(list);
        EXPECT_EQ(2u, list.GetSize());
    }
    EXPECT_EQ(0u, list.GetSize());
}
}
