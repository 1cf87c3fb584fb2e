// The global list of live light probe groups: order of last adding, idempotent removal.
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include "Runtime/Graphics/Lightmaps/LightProbeGroup.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Testing/Graphics/GraphicsTestSupport.h"

namespace
{
// Names of the listed groups' game objects, in list order.
std::string ListedGroups()
{
    std::string names;
    // The list is circular and the head is not a group itself: the walk stops on coming back to
    // the head, so an empty list gives an empty string and the head's owner is never read.
    LightProbeGroupNode& head = GetLightProbeGroups();
    for (LightProbeGroupNode* node = head.next; node != &head; node = node->next)
        names += node->owner->GetGameObjectPtr()->GetName();
    return names;
}

class LightProbeGroupTest : public ::testing::Test
{
protected:
    void SetUp() override { rendertest::EnsureRendererEnvironment(); }
    void TearDown() override
    {
        for (GameObject* go : objects)
        {
            // Deactivation comes first, while the group is still attached, and the check below
            // then expects an empty list, so that no test leaves a group to the next.
            go->Deactivate(kWillDestroyGameObjectDeactivate);
            go->WillDestroyGameObject();
            while (go->GetComponentCount() > 0)
            {
                // Taken from the back and popped before it is destroyed, so the container never
                // holds a dead component and the Transform goes last.
                Component* c = go->GetComponentPtrAtIndex(go->GetComponentCount() - 1);
                go->GetComponentContainerInternal().pop_back();
                DestroySingleObject(c);
            }
            DestroySingleObject(go);
        }
        EXPECT_EQ(ListedGroups(), "");
    }
    // An active game object with a group.
    LightProbeGroup* Group(const char* name)
    {
        GameObject* go = NewObject<GameObject>();
        go->SetName(name);
        go->AppendComponent(NewObject<Transform>());
        LightProbeGroup* group = NewObject<LightProbeGroup>();
        go->AppendComponent(group);
        // Activated only once both components are attached; the tests expect the group to be
        // listed on return.
        go->Activate();
        objects.push_back(go);
        return group;
    }
    std::vector<GameObject*> objects;
};
}

TEST_F(LightProbeGroupTest, ListFollowsEnablingInOrderOfLastAdding)
{
    EXPECT_EQ(ListedGroups(), "");
    EXPECT_EQ(GetLightProbeGroups().next, &GetLightProbeGroups());
    LightProbeGroup* a = Group("A");
    Group("B");
    Group("C");
    EXPECT_EQ(ListedGroups(), "ABC");
    a->SetEnabled(false);
    EXPECT_EQ(ListedGroups(), "BC");
    // Disabling a group that is already off the list must leave its neighbours' links alone.
    a->SetEnabled(false);
    EXPECT_EQ(ListedGroups(), "BC");
    a->SetEnabled(true);
    EXPECT_EQ(ListedGroups(), "BCA");
}
