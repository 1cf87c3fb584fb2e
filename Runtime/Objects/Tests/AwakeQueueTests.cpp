/*
 * Exercises the queue that collects new objects and awakens them in a fixed order, registers their
 * ids and repairs father links. The tests produce objects, often with hand-picked ids, add them to
 * a local AwakeQueue, run one of its passes and compare what happened. Results come back through
 * shared globals such as g_AwakeCount and g_AwakeOrder, so the count is set to zero right before a
 * pass. The queue does not take over an object it has awakened: the tests destroy the survivors
 * themselves and leave out those that a pass has already freed.
 */
#include "Runtime/Objects/IdMap.h"
#include "Runtime/Testing/Objects/ObjectTestClasses.h"
#include "Runtime/Objects/AwakeQueue.h"
#include "Runtime/Objects/TypeManager.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Objects/Tests/GameObjectTestClasses.h"
#include <gtest/gtest.h>
#include <vector>

using namespace testclasses;

TEST(AwakeQueue, ListsFollowTheKindOfObject)
{
    testclasses::EnsureObjectModel();
    EXPECT_EQ(AwakeQueue::GetListIndex(Transform::GetTypeStatic()), 2);
    EXPECT_EQ(AwakeQueue::GetListIndex(TestScriptBehaviour::GetTypeStatic()), 17);
    EXPECT_EQ(AwakeQueue::GetListIndex(GameObject::GetTypeStatic()), 1);
    EXPECT_EQ(AwakeQueue::GetListIndex(TestCamera::GetTypeStatic()), 14);
    EXPECT_EQ(AwakeQueue::GetListIndex(TestTexture2D::GetTypeStatic()), 3);
    // A class that names no list takes its nearest base's; a record of no class is an asset.
    EXPECT_EQ(AwakeQueue::GetListIndex(gotest::DerivedTransform::GetTypeStatic()), 2);
    // FindOrCreateTypeByPersistentID makes a record when the id has none, so this asks for the
    // list of a type that no class stands behind.
    EXPECT_EQ(AwakeQueue::GetListIndex(TypeManager::Get()->FindOrCreateTypeByPersistentID(777001)), 7);
}

TEST(AwakeQueue, AwakeAllSortsByIdAndSkipsDestroyedObjects)
{
    testclasses::EnsureObjectModel();
    // The ids are produced and added out of order (12, 4, 8, 10 at the end), so an ascending
    // result can come from the queue's sort alone.
    TestLight* a = static_cast<TestLight*>(Object::Produce(nullptr, TestLight::GetTypeStatic(), 9000012, kMemBaseObject, kCreateObjectDefault));
    TestLight* b = static_cast<TestLight*>(Object::Produce(nullptr, TestLight::GetTypeStatic(), 9000004, kMemBaseObject, kCreateObjectDefault));
    TestLight* c = static_cast<TestLight*>(Object::Produce(nullptr, TestLight::GetTypeStatic(), 9000008, kMemBaseObject, kCreateObjectDefault));
    TestLight* doomed = static_cast<TestLight*>(Object::Produce(nullptr, TestLight::GetTypeStatic(), 9000010, kMemBaseObject, kCreateObjectDefault));
    // Id 9000008 sorts before 9000010, so doomed is still waiting in the queue when c awakens and
    // destroys it. With a lower id than c it would have awakened first and the count would be 4.
    c->destroyOnAwake = 9000010;
    AwakeQueue queue;
    for (TestLight* l : {a, b, c, doomed})
        queue.Add(l);
    g_AwakeCount = 0;
    queue.AwakeAll();
    // A fatal check, because the entries read next are meaningless if fewer objects awakened.
    ASSERT_EQ(g_AwakeCount, 3);
    EXPECT_EQ(g_AwakeOrder[0], 9000004);
    EXPECT_EQ(g_AwakeOrder[1], 9000008);
    EXPECT_EQ(g_AwakeOrder[2], 9000012);
    // The pass has already destroyed doomed, so it is left out here; destroying it again would use
    // a freed object.
    for (TestLight* l : {a, b, c})
        DestroySingleObject(l);
}

TEST(AwakeQueue, ScriptsAwakenInExecutionOrderThenIdDescending)
{
    testclasses::EnsureObjectModel();
    // The ids are negative, so descending order puts -100010 before -100020. Adding m20 first
    // shows that the order of adding does not decide.
    TestScriptBehaviour* m10 = static_cast<TestScriptBehaviour*>(Object::Produce(nullptr, TestScriptBehaviour::GetTypeStatic(), -100010, kMemBaseObject, kCreateObjectDefault));
    TestScriptBehaviour* m20 = static_cast<TestScriptBehaviour*>(Object::Produce(nullptr, TestScriptBehaviour::GetTypeStatic(), -100020, kMemBaseObject, kCreateObjectDefault));
    TestScriptBehaviour* early = static_cast<TestScriptBehaviour*>(Object::Produce(nullptr, TestScriptBehaviour::GetTypeStatic(), -100030, kMemBaseObject, kCreateObjectDefault));
    // By id alone this object would come last, since -100030 is the lowest of the three. The order
    // -5 has to outrank the id for it to come first.
    early->executionOrder = -5;
    AwakeQueue queue;
    queue.Add(m20);
    queue.Add(m10);
    queue.Add(early);
    g_AwakeCount = 0;
    queue.AwakeAllInExecutionOrder(kInstantiateOrCreateFromCodeAwakeFromLoad, false);
    ASSERT_EQ(g_AwakeCount, 3);
    EXPECT_EQ(g_AwakeOrder[0], -100030);
    EXPECT_EQ(g_AwakeOrder[1], -100010);
    EXPECT_EQ(g_AwakeOrder[2], -100020);
    for (TestScriptBehaviour* m : {m10, m20, early})
        DestroySingleObject(m);
}

// Loading can meet an id that another object already holds. The refused copy must be freed (no
// one else owns it) and must not leave an entry that awakens the holder of the id.
TEST(AwakeQueue, RefusedRegistrationsAreFreedAndNotAwakened)
{
    testclasses::EnsureObjectModel();
    // The objects made with the default flag hold their ids at once. Those made with
    // kCreateObjectFromNonMainThread wait for RegisterInstanceIds, which is why two objects can
    // carry the same id until then.
    Object* holder = Object::Produce(nullptr, TestLight::GetTypeStatic(), 9100002, kMemBaseObject, kCreateObjectDefault);
    Object* copy = Object::Produce(nullptr, TestLight::GetTypeStatic(), 9100002, kMemBaseObject, kCreateObjectFromNonMainThread);
    Object* texture = Object::Produce(nullptr, TestTexture2D::GetTypeStatic(), 9100004, kMemBaseObject, kCreateObjectDefault);
    Object* textureCopy = Object::Produce(nullptr, TestTexture2D::GetTypeStatic(), 9100004, kMemBaseObject, kCreateObjectFromNonMainThread);
    Object* fresh = Object::Produce(nullptr, TestLight::GetTypeStatic(), 9100006, kMemBaseObject, kCreateObjectFromNonMainThread);
    AwakeQueue queue;
    for (Object* o : {copy, textureCopy, fresh})
        queue.Add(o);

    // The counter is a running total, so the difference is what counts. It is expected to rise by
    // 1 although two copies are refused: the rise belongs to the texture copy.
    const int destructedBefore = g_Destructed;
    LogCapture log;
    queue.RegisterInstanceIds();
    EXPECT_EQ(log.Count("An object with instance id 9100002 is already registered; the new one is not."), 1);
    EXPECT_EQ(log.Count("An object with instance id 9100004 is already registered; the new one is not."), 1);
    EXPECT_EQ(g_Destructed, destructedBefore + 1) << "the refused texture copy is freed";
    EXPECT_EQ(FindObjectInIdMap(9100002), holder);
    EXPECT_EQ(FindObjectInIdMap(9100004), texture);
    EXPECT_EQ(FindObjectInIdMap(9100006), fresh);

    // If the refused light left its entry behind, id 9100002 would lead to holder and the count
    // would be 2.
    g_AwakeCount = 0;
    queue.AwakeAll();
    ASSERT_EQ(g_AwakeCount, 1) << "only the newly registered light awakens";
    EXPECT_EQ(g_AwakeOrder[0], 9100006);
    // The refused copies are absent because the queue freed them during registration; the pointers
    // to them must not be used any more.
    for (Object* o : {holder, texture, fresh})
        DestroySingleObject(o);
}

// Father links as a damaged file can leave them, checked in one pass: each loop is cut once,
// whether a walk meets it from one of its members or from a chain leading into it, and every
// chain then ends.
TEST(AwakeQueue, AConsistencyPassCutsEachFatherLoopOnce)
{
    testclasses::EnsureObjectModel();
    struct Case
    {
        const char* name;
        // fathers[i]: the index of transform i's father, -1 for none.
        std::vector<int> fathers;
        size_t loops;
    };
    // In the fourth case the links run 0, 1, 2, 3, 4 and back to 2, so 0 and 1 are the tail and 2,
    // 3, 4 the loop. In the fifth, 0 and 1 both lead into the loop of 2 and 3, while 4 and 5 form
    // the second one.
    const Case cases[] = {
        {"chain", {1, 2, 3, -1}, 0},
        {"loop of one", {0}, 1},
        {"loop of two", {1, 0}, 1},
        {"tail into a loop of three", {1, 2, 3, 4, 2}, 1},
        {"two tails into one loop, and a second loop", {2, 2, 3, 2, 5, 4}, 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<Transform*> t;
        for (size_t i = 0; i < c.fathers.size(); ++i)
            t.push_back(NewObject<Transform>());
        for (size_t i = 0; i < t.size(); ++i)
            if (c.fathers[i] >= 0)
            {
                // Both sides of the link are written by hand, so every father lists its child and
                // the loop is the damage the pass has to find.
                t[i]->SetParentInternal(t[size_t(c.fathers[i])]);
                t[size_t(c.fathers[i])]->GetChildrenInternal().push_back(t[i]);
            }
        AwakeQueue queue;
        for (Transform* x : t)
            queue.Add(x);
        LogCapture log;
        queue.CheckConsistencyInKindOrder();
        EXPECT_EQ(log.Count("father chain loops back to itself"), c.loops);
        for (Transform* x : t)
        {
            // A chain of n transforms ends after at most n - 1 steps. The bound stops the walk at
            // n + 1 steps, so a loop left in place fails the check below instead of hanging the
            // test.
            const Transform* up = x;
            size_t steps = 0;
            while (up->GetParent() != nullptr && steps <= t.size())
            {
                up = up->GetParent();
                ++steps;
            }
            EXPECT_LE(steps, t.size());
            // Cutting a loop must not break the links that remain: an entry index below the child
            // count means that the father still lists this child.
            if (x->GetParent() != nullptr)
            {
                EXPECT_LT(x->GetParent()->FindChildEntry(x), x->GetParent()->GetChildrenCount());
            }
        }
        // Unlinks everything before the first destruction, in a loop of its own, so that no
        // transform is destroyed while another still points at it.
        for (Transform* x : t)
        {
            x->SetParentInternal(nullptr);
            x->GetChildrenInternal().clear();
        }
        for (Transform* x : t)
            DestroySingleObject(x);
    }
}
