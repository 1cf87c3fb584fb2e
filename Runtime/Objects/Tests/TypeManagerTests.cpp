/*
 * Exercises the class registry: numbering of classes by inheritance, lookups by name and
 * persistent ID, listing of derived types, placeholders for unknown IDs, and late registration.
 * The fixture readies the object model before each of its tests, which then query one process-wide
 * registry. The registration tests use no fixture and work in a child process, whose exit code
 * carries the verdict: 0 passes, any other value tells which check failed.
 */
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Testing/Objects/ObjectTestClasses.h"
#include "Runtime/Objects/TypeManager.h"
#include "Runtime/Testing/ChildProcess.h"
#include "Runtime/Testing/LogCapture.h"
#include <algorithm>
#include <gtest/gtest.h>
#include <atomic>
#include <thread>

using namespace testclasses;

class TypeManagerTest : public ::testing::Test
{
protected:
    void SetUp() override { EnsureObjectModel(); }
};

TEST_F(TypeManagerTest, ObjectIsTheRootOfEveryClass)
{
    const RTTI* object = Object::GetTypeStatic();
    EXPECT_EQ(object->runtimeTypeIndex, 0u);
    // Object's range holds exactly the numbered classes whose base chain reaches it, however
    // many are linked.
    const RuntimeTypeArray& types = GetRuntimeTypeArray();
    for (int32_t i = 0; i < types.count; ++i)
    {
        const RTTI* t = types.types[i];
        const RTTI* root = t;
        while (root->base != nullptr)
            root = root->base;
        // Comparing the two booleans tests both directions: a class whose chain ends elsewhere has
        // to answer false, not merely be skipped.
        EXPECT_EQ(t->IsDerivedFrom(object), root == object) << t->className;
    }
    for (const RTTI* t : {Component::GetTypeStatic(), TestCamera::GetTypeStatic(), TestTexture2D::GetTypeStatic()})
        EXPECT_TRUE(t->IsDerivedFrom(object)) << t->className;
    // Derivation runs one way only, yet a class counts as derived from itself.
    EXPECT_FALSE(object->IsDerivedFrom(Component::GetTypeStatic()));
    EXPECT_TRUE(TestCamera::GetTypeStatic()->IsDerivedFrom(TestCamera::GetTypeStatic()));
}

TEST_F(TypeManagerTest, SiblingsAreNumberedByName)
{
    // TestLight registers before TestCamera in the section order of this file, yet TestCamera comes first.
    EXPECT_LT(TestCamera::GetTypeStatic()->runtimeTypeIndex, TestLight::GetTypeStatic()->runtimeTypeIndex);
    EXPECT_LT(TestLight::GetTypeStatic()->runtimeTypeIndex, TestScriptBehaviour::GetTypeStatic()->runtimeTypeIndex);
    // A class's descendants directly follow it.
    const RTTI* behaviour = Behaviour::GetTypeStatic();
    // The distance from the base class has to stay below descendantCount. With Behaviour at index
    // 10 and a count of 4, indices 10 to 13 would pass and 14 would fail.
    for (const RTTI* t : {TestCamera::GetTypeStatic(), TestLight::GetTypeStatic(), TestScriptBehaviour::GetTypeStatic()})
        EXPECT_LT(t->runtimeTypeIndex - behaviour->runtimeTypeIndex, behaviour->descendantCount) << t->className;
}

TEST_F(TypeManagerTest, LookupByNameAndId)
{
    // The second argument makes the match ignore case, so the lower-case name finds the class with
    // true and gives null with false.
    EXPECT_EQ(FindTypeByName("transform", true), Transform::GetTypeStatic());
    EXPECT_EQ(FindTypeByName("transform", false), nullptr);
    EXPECT_EQ(FindTypeByName("Transform", false), Transform::GetTypeStatic());
    EXPECT_EQ(FindTypeByPersistentID(kFirstTestPersistentTypeID + 20), TestCamera::GetTypeStatic());
    // No class may take the last ID of the test range, or this stops being a lookup that misses. A
    // miss gives null here, while FindOrCreateTypeByPersistentID gives a placeholder.
    EXPECT_EQ(FindTypeByPersistentID(kLastTestPersistentTypeID), nullptr);
}

TEST_F(TypeManagerTest, DerivedTypesComeInIndexOrderWithoutAbstractOnes)
{
    dynamic_array<const RTTI*> list;
    TypeManager::Get()->FindAllDerivedTypes(Behaviour::GetTypeStatic(), list, true);
    for (size_t i = 0; i < list.size(); ++i)
    {
        EXPECT_FALSE(list[i]->isAbstract) << list[i]->className;
        EXPECT_TRUE(list[i]->IsDerivedFrom(Behaviour::GetTypeStatic())) << list[i]->className;
        if (i > 0)
        {
            // The strict comparison also rules out a class being listed twice.
            EXPECT_LT(list[i - 1]->runtimeTypeIndex, list[i]->runtimeTypeIndex);
        }
    }
    for (const RTTI* t : {TestCamera::GetTypeStatic(), TestLight::GetTypeStatic(), TestScriptBehaviour::GetTypeStatic()})
        EXPECT_NE(std::find(list.begin(), list.end(), t), list.end()) << t->className;
}

TEST_F(TypeManagerTest, PlaceholdersAreSharedAcrossThreadsAndDeriveFromNothing)
{
    // Both threads ask for the same unknown ID, so whichever comes second has to receive the
    // placeholder the first one made.
    std::atomic<const RTTI*> results[2] = {};
    std::thread a([&] { results[0] = TypeManager::Get()->FindOrCreateTypeByPersistentID(777777); });
    std::thread b([&] { results[1] = TypeManager::Get()->FindOrCreateTypeByPersistentID(777777); });
    a.join();
    b.join();
    // Stops the test on null, because the checks below dereference the pointer.
    ASSERT_NE(results[0].load(), nullptr);
    EXPECT_EQ(results[0].load(), results[1].load());
    EXPECT_STREQ(results[0].load()->className, "[UNREGISTERED]");
    EXPECT_FALSE(results[0].load()->IsDerivedFrom(Object::GetTypeStatic()));
}

// Registering changes the process-wide registry, so these run in a child.
TEST(TypeManagerRegistration, PseudoAndNonObjectTypes)
{
    ChildResult result = RunInChild([] {
        EnsureObjectModel();
        // Static storage keeps both addresses valid after the lambda returns, since the registry
        // hands these same pointers back.
        static RTTI pseudoType, hidden;
        TypeManager::Get()->RegisterPseudoType(kFirstTestPersistentTypeID + 2090, &pseudoType, "TestPseudoType", "");
        TypeManager::Get()->RegisterNonObjectType(kFirstTestPersistentTypeID + 2050, &hidden, "TestHiddenType", "");
        if (FindTypeByName("TestPseudoType") != &pseudoType || FindTypeByPersistentID(kFirstTestPersistentTypeID + 2050) != &hidden)
            return 1;
        // A non-object type is found by ID but not by name, and it gets no runtime index.
        if (FindTypeByName("TestHiddenType") != nullptr || hidden.runtimeTypeIndex != kRuntimeTypeIndexUnassigned)
            return 2;
        return 0;
    });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

TEST(TypeManagerRegistration, LaterClassWinsAndTheConflictIsLogged)
{
    ChildResult result = RunInChild([] {
        EnsureObjectModel();
        static RTTI foo;
        TypeRegistrationDescriptor d = {};
        // Reuses TestCamera's persistent ID on purpose to provoke the conflict.
        d.init = RTTI{.base = Component::GetTypeStatic(), .className = "TestFoo", .persistentTypeID = TestCamera::GetTypeStatic()->persistentTypeID, .size = 8};
        d.type = &foo;
        LogCapture log;
        TypeManager::Get()->RegisterType(d);
        // The text spells out 30020, which is kFirstTestPersistentTypeID + 20, so changing
        // TestCamera's ID means changing this string too.
        if (log.Count("ClassID 30020 (TestFoo) conflicts with that of another class (TestCamera). Please resolve the conflict.") != 1)
            return 1;
        return FindTypeByPersistentID(TestCamera::GetTypeStatic()->persistentTypeID) == &foo ? 0 : 2;
    });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}
