#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Objects/Tests/ObjectTestClasses.h"
#include "Runtime/Objects/TypeManager.h"
#include "Runtime/Testing/LogCapture.h"
#include <gtest/gtest.h>
#include <atomic>
#include <thread>

using namespace testclasses;

class TypeManagerTest : public ::testing::Test
{
protected:
    void SetUp() override { testclasses::EnsureObjectModel(); }
};

TEST_F(TypeManagerTest, ObjectIsTheRootOfEveryClass)
{
    const RTTI* object = Object::GetTypeStatic();
    EXPECT_EQ(object->runtimeTypeIndex, 0u);
    // Object, the five object-model classes, the five stand-ins and the six classes of the game
    // object tests, plus whatever the linked libraries register (each is linked whole).
    EXPECT_GE(object->descendantCount, 17u);
    for (const RTTI* t : {Component::GetTypeStatic(), Camera::GetTypeStatic(), Texture2D::GetTypeStatic()})
        EXPECT_TRUE(t->IsDerivedFrom(object)) << t->className;
    EXPECT_FALSE(object->IsDerivedFrom(Component::GetTypeStatic()));
    EXPECT_TRUE(Camera::GetTypeStatic()->IsDerivedFrom(Camera::GetTypeStatic()));
}

TEST_F(TypeManagerTest, SiblingsAreNumberedByName)
{
    // Light registers before Camera in the section order of this file, yet Camera comes first.
    EXPECT_LT(Camera::GetTypeStatic()->runtimeTypeIndex, Light::GetTypeStatic()->runtimeTypeIndex);
    EXPECT_LT(Light::GetTypeStatic()->runtimeTypeIndex, MonoBehaviour::GetTypeStatic()->runtimeTypeIndex);
    // Behaviour, the three stand-ins and the tests' update behaviour.
    EXPECT_EQ(Behaviour::GetTypeStatic()->descendantCount, 5u);
}

TEST_F(TypeManagerTest, LookupByNameAndId)
{
    EXPECT_EQ(FindTypeByName("transform", true), Transform::GetTypeStatic());
    EXPECT_EQ(FindTypeByName("transform", false), nullptr);
    EXPECT_EQ(FindTypeByName("Transform", false), Transform::GetTypeStatic());
    EXPECT_EQ(FindTypeByPersistentID(20), Camera::GetTypeStatic());
    EXPECT_EQ(FindTypeByPersistentID(123456), nullptr);
}

TEST_F(TypeManagerTest, DerivedTypesComeInIndexOrderWithoutAbstractOnes)
{
    dynamic_array<const RTTI*> list;
    TypeManager::Get()->FindAllDerivedTypes(Behaviour::GetTypeStatic(), list, true);
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[0], Camera::GetTypeStatic());
    EXPECT_EQ(list[1], Light::GetTypeStatic());
    EXPECT_EQ(list[2], MonoBehaviour::GetTypeStatic());
}

TEST_F(TypeManagerTest, PlaceholdersAreSharedAcrossThreadsAndDeriveFromNothing)
{
    std::atomic<const RTTI*> results[2] = {};
    std::thread a([&] { results[0] = TypeManager::Get()->FindOrCreateTypeByPersistentID(777777); });
    std::thread b([&] { results[1] = TypeManager::Get()->FindOrCreateTypeByPersistentID(777777); });
    a.join();
    b.join();
    ASSERT_NE(results[0].load(), nullptr);
    EXPECT_EQ(results[0].load(), results[1].load());
    EXPECT_STREQ(results[0].load()->className, "[UNREGISTERED]");
    EXPECT_FALSE(results[0].load()->IsDerivedFrom(Object::GetTypeStatic()));
}

TEST_F(TypeManagerTest, PseudoAndNonObjectTypes)
{
    static RTTI pseudoType, hidden;
    TypeManager::Get()->RegisterPseudoType(100090, &pseudoType, "TestPseudoType", "");
    TypeManager::Get()->RegisterNonObjectType(100050, &hidden, "HiddenType", "");
    EXPECT_EQ(FindTypeByName("TestPseudoType"), &pseudoType);
    EXPECT_EQ(FindTypeByPersistentID(100050), &hidden);
    EXPECT_EQ(FindTypeByName("HiddenType"), nullptr);
    EXPECT_EQ(hidden.runtimeTypeIndex, kRuntimeTypeIndexUnassigned);
}

TEST(TypeManagerConflict, LaterClassWinsAndTheConflictIsLogged)
{
    testclasses::EnsureObjectModel();
    static RTTI foo;
    TypeRegistrationDescriptor d = {};
    d.init = RTTI{Component::GetTypeStatic(), nullptr, "Foo", "", 4, 8, kRuntimeTypeIndexUnassigned, 0, false, false, false, false, nullptr, 0};
    d.type = &foo;
    LogCapture log;
    TypeManager::Get()->RegisterType(d);
    EXPECT_EQ(log.Count("ClassID 4 (Foo) conflicts with that of another class (Transform). Please resolve the conflict."), 1u);
    EXPECT_EQ(FindTypeByPersistentID(4), &foo);
    // Put Transform back for the other tests.
    TypeRegistrationDescriptor back = {};
    back.init = Transform::ms_Type;
    back.type = &Transform::ms_Type;
    TypeManager::Get()->RegisterType(back);
}
