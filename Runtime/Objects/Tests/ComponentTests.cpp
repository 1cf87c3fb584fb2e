/*
 * Exercises a component on its own and attached to a game object: where its name comes from, who
 * receives its messages, how the consistency check repairs a half-linked component, and what the
 * class records say. The fixture sets up the object model and empties the shared event list before
 * each test, so assertions on Events() see only what the test itself caused. Objects belong to the
 * test that makes them, and destroying a game object hierarchy takes its listed components along.
 */
#include "Runtime/Objects/EngineMessages.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/Tests/GameObjectTestClasses.h"
#include "Runtime/Testing/LogCapture.h"
#include <gtest/gtest.h>

using namespace gotest;

namespace
{
class ComponentTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        gotest::EnsureObjectModel();
        Events().clear();
    }
};
}

TEST_F(ComponentTest, NameIsTheGameObjectsOrTheClassName)
{
    EventComponent* c = NewObject<EventComponent>();
    EXPECT_STREQ(c->GetName(), "EventComponent");
    // Without a game object there is nowhere to store the name, so the call changes nothing and
    // the class name is still returned.
    c->SetName("Ignored");
    EXPECT_STREQ(c->GetName(), "EventComponent");

    GameObject* go = NewGameObject("Owner", {c});
    EXPECT_STREQ(c->GetName(), "Owner");
    go->SetName("Renamed");
    EXPECT_STREQ(c->GetName(), "Renamed");
    c->SetName("ByComponent");
    EXPECT_STREQ(go->GetName(), "ByComponent");
    DestroyGameObjectHierarchy(go);
}

TEST_F(ComponentTest, DetachedComponentSendsNothing)
{
    EventComponent* c = NewObject<EventComponent>();
    MessageData data;
    c->SendMessageAny(kOnLayersChanged, data);
    EXPECT_TRUE(Events().empty());

    GameObject* go = NewGameObject("Owner", {c, NewObject<DerivedEventComponent>()});
    c->SendMessageAny(kOnLayersChanged, data);
    // The message goes through the game object, not just to the sender: two event components are
    // listed and two events are recorded.
    EXPECT_EQ(EventsOfKind(kLayersChanged).size(), 2u);
    DestroyGameObjectHierarchy(go);
}

TEST_F(ComponentTest, ConsistencyCheckAppendsAnUnlistedComponent)
{
    GameObject* go = NewGameObject("Owner");
    go->SetActive(true);
    EventComponent* stray = NewObject<EventComponent>();
    // Sets one half of the link only: the component points at the game object, whose list does not
    // hold the component.
    stray->SetGameObjectInternal(go);
    {
        LogCapture log;
        stray->CheckConsistency();
        EXPECT_EQ(log.Count("CheckConsistency: GameObject does not reference component EventComponent. Fixing."), 1u);
        ASSERT_EQ(log.Entries().size(), 1u);
        EXPECT_EQ(log.Entries()[0].instanceId, go->GetInstanceID());
    }
    EXPECT_EQ(go->GetComponentIndex(stray), 1);
    // The repair also wakes the component, because its game object is already active. Exactly one
    // awake event is expected.
    std::vector<Event> awake = {{stray->GetInstanceID(), kAwake, kActivateAwakeFromLoad}};
    EXPECT_EQ(EventsOfKind(kAwake), awake);

    // Listed (even twice) or detached: nothing to do.
    go->GetComponentContainerInternal().push_back(ComponentPair::FromComponent(stray));
    EventComponent* detached = NewObject<EventComponent>();
    LogCapture log;
    stray->CheckConsistency();
    detached->CheckConsistency();
    EXPECT_TRUE(log.Entries().empty());
    // Takes the second entry off again, so the list holds the component once when the hierarchy is
    // destroyed.
    go->GetComponentContainerInternal().pop_back();
    DestroySingleObject(detached);
    DestroyGameObjectHierarchy(go);
}

TEST_F(ComponentTest, PlainComponentHasNoEnabledState)
{
    EventComponent* c = NewObject<EventComponent>();
    EXPECT_FALSE(c->HasEnabledState());
    LogCapture log;
    c->SetEnabled(false);
    c->SetEnabled(false);
    EXPECT_EQ(log.Count("Component of class 'EventComponent' does not support SetEnabled calls. Do not call SetEnabled on this class."), 2u);
    EXPECT_EQ(log.CountOfType(kLogTypeWarning), 2u);
    // Both calls asked for false, yet the state still reads true; each call warns, not just the
    // first.
    EXPECT_TRUE(c->GetEnabled());
    DestroySingleObject(c);
}

TEST_F(ComponentTest, ComponentClassRecord)
{
    const RTTI* type = Component::GetTypeStatic();
    EXPECT_STREQ(type->className, "Component");
    EXPECT_STREQ(type->classNamespace, "Tovan");
    EXPECT_EQ(type->persistentTypeID, 2);
    EXPECT_FALSE(type->isAbstract);
    EXPECT_EQ(GameObject::GetTypeStatic()->persistentTypeID, 1);
    EXPECT_EQ(GameObject::GetTypeStatic()->base, EditorExtension::GetTypeStatic());
    EXPECT_TRUE(EditorExtension::GetTypeStatic()->isAbstract);
    EXPECT_TRUE(Behaviour::GetTypeStatic()->isAbstract);
    EXPECT_EQ(Behaviour::GetTypeStatic()->factory, nullptr);
    EXPECT_EQ(Behaviour::GetTypeStatic()->persistentTypeID, 8);
}
