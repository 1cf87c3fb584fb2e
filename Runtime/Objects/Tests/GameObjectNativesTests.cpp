// Script-facing creation of game objects and adding components by name or managed type, with the
// managed classes faked through the hooks.
#include "Runtime/Objects/GameObjectNatives.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Tests/GameObjectTestClasses.h"
#include "Runtime/Testing/LogCapture.h"
#include <gtest/gtest.h>
#include <string>
#include "Runtime/Core/Hooks/HookTables.h"

namespace
{
// A managed class as the fake bridge sees it; its address also serves as its type object.
struct FakeManagedClass
{
    const char* name;
    bool isBase;
    bool derivesFromBase;
};

// The two flags select the route: the base class is refused, a class derived from it goes to the
// add-script hook, and with both flags false the name decides whether an engine type is found.
FakeManagedClass s_BehaviourBase = { "MonoBehaviour", true, false };
FakeManagedClass s_PlayerScript = { "PlayerScript", false, true };
FakeManagedClass s_UnknownClass = { "Foo", false, false };
FakeManagedClass s_EngineComponent = { "EventComponent", false, false };
int s_ScriptAdds = 0;

FakeManagedClass* AsFakeClass(void* klass) { return static_cast<FakeManagedClass*>(klass); }

// Stands in for the managed wrapper: the component itself.
void* FakeWrapper(Object* object) { return object; }

// Ignores the class and the string and adds a real engine component, so the caller has a live
// object to wrap. The counter is what shows that the script route was taken.
Component* FakeAddScript(GameObject& go, void*, core::string*)
{
    ++s_ScriptAdds;
    return AddComponentWithRequirements(go, gotest::GeneralHandlerComponent::GetTypeStatic(), nullptr);
}

class GameObjectNativesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The object model has to exist before the game object at the end of this method is
        // created.
        gotest::EnsureObjectModel();
        GameObjectNativeHooks& hooks = GetGameObjectNativeHooks();
        // Type object and class are the same pointer here, so what a test passes in reaches the
        // other hooks unchanged and AsFakeClass can cast it back.
        hooks.classFromSystemType = [](void* type) { return type; };
        hooks.isScriptBehaviourBase = [](void* klass) { return AsFakeClass(klass)->isBase; };
        hooks.derivesFromScriptBehaviour = [](void* klass) { return AsFakeClass(klass)->derivesFromBase; };
        hooks.className = [](void* klass) { return AsFakeClass(klass)->name; };
        hooks.addScriptBehaviour = &FakeAddScript;
        hooks.getWrapper = &FakeWrapper;
        s_ScriptAdds = 0;
        go = CreateGameObjectNative("Target");
    }
    void TearDown() override
    {
        DestroyGameObjectHierarchy(*go);
        // The hook table is shared and reached by reference, so emptying it keeps these fakes from
        // staying installed after the test.
        ClearHooks(GetGameObjectNativeHooks());
    }

    GameObject* go = nullptr;
};
}

TEST_F(GameObjectNativesTest, NullNameGivesNewGameObjectWithOnlyATransform)
{
    // The fixture tracks only `go`, so this second object has to be destroyed by the test itself.
    GameObject* created = CreateGameObjectNative(nullptr);
    ASSERT_NE(created, nullptr);
    EXPECT_STREQ(created->GetName(), "New Game Object");
    ASSERT_EQ(created->GetComponentCount(), 1u);
    EXPECT_STREQ(created->GetComponentTypeAtIndex(0)->className, "Transform");
    EXPECT_TRUE(created->IsActive());
    DestroyGameObjectHierarchy(*created);
}

TEST_F(GameObjectNativesTest, AddingByTypeRefusesTheBaseClassAndClassesThatAreNoEngineType)
{
    LogCapture log;
    EXPECT_EQ(AddComponentWithTypeNative(*go, &s_BehaviourBase), nullptr);
    EXPECT_TRUE(log.Contains("AddComponent with MonoBehaviour is not allowed. Create a class that derives from MonoBehaviour and add it instead."));
    EXPECT_EQ(AddComponentWithTypeNative(*go, &s_UnknownClass), nullptr);
    EXPECT_TRUE(log.Contains("AddComponent asking for \"Foo\" which is not a Tovan engine type."));
    EXPECT_EQ(AddComponentWithTypeNative(*go, nullptr), nullptr);
    EXPECT_TRUE(log.Contains("AddComponent asking for invalid type"));
    // The one component is the Transform from creation: none of the three refusals left anything
    // behind, and the base class was turned away before the add-script hook could run.
    EXPECT_EQ(go->GetComponentCount(), 1u);
    EXPECT_EQ(s_ScriptAdds, 0);
}

TEST_F(GameObjectNativesTest, AddingByTypeGivesTheWrapperOfTheNewComponent)
{
    void* engine = AddComponentWithTypeNative(*go, &s_EngineComponent);
    ASSERT_NE(engine, nullptr);
    EXPECT_EQ(static_cast<Object*>(engine)->GetType(), gotest::EventComponent::GetTypeStatic());

    void* script = AddComponentWithTypeNative(*go, &s_PlayerScript);
    EXPECT_NE(script, nullptr);
    EXPECT_EQ(s_ScriptAdds, 1);
    // The Transform, the EventComponent and the component added by FakeAddScript make three.
    EXPECT_EQ(go->GetComponentCount(), 3u);
}

TEST_F(GameObjectNativesTest, AddingByNameLogsTheRefusalAgainstTheGameObject)
{
    EXPECT_NE(AddComponentByNameNative(*go, "EventComponent"), nullptr);
    // Capture starts after the successful add, so the counts below cover the refusals alone: one
    // entry for the unknown name, a second for the null name.
    LogCapture log;
    EXPECT_EQ(AddComponentByNameNative(*go, "NoSuchClass"), nullptr);
    ASSERT_EQ(log.Entries().size(), 1u);
    EXPECT_EQ(log.Entries()[0].instanceId, go->GetInstanceID());
    EXPECT_EQ(AddComponentByNameNative(*go, nullptr), nullptr);
    EXPECT_EQ(log.Entries().size(), 2u);
}
