#include "Runtime/Objects/IdMap.h"
#include "Runtime/Testing/Objects/ObjectTestClasses.h"
#include "Runtime/Objects/AwakeQueue.h"
#include "Runtime/Objects/TypeManager.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Objects/Tests/GameObjectTestClasses.h"
#include <gtest/gtest.h>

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
    EXPECT_EQ(AwakeQueue::GetListIndex(TypeManager::Get()->FindOrCreateTypeByPersistentID(777001)), 7);
}

TEST(AwakeQueue, AwakeAllSortsByIdAndSkipsDestroyedObjects)
{
    testclasses::EnsureObjectModel();
    TestLight* a = static_cast<TestLight*>(Object::Produce(nullptr, TestLight::GetTypeStatic(), 9000012, kMemBaseObject, kCreateObjectDefault));
    TestLight* b = static_cast<TestLight*>(Object::Produce(nullptr, TestLight::GetTypeStatic(), 9000004, kMemBaseObject, kCreateObjectDefault));
    TestLight* c = static_cast<TestLight*>(Object::Produce(nullptr, TestLight::GetTypeStatic(), 9000008, kMemBaseObject, kCreateObjectDefault));
    TestLight* doomed = static_cast<TestLight*>(Object::Produce(nullptr, TestLight::GetTypeStatic(), 9000010, kMemBaseObject, kCreateObjectDefault));
    c->destroyOnAwake = 9000010;
    AwakeQueue queue;
    for (TestLight* l : {a, b, c, doomed})
        queue.Add(l);
    g_AwakeCount = 0;
    queue.AwakeAll();
    ASSERT_EQ(g_AwakeCount, 3);
    EXPECT_EQ(g_AwakeOrder[0], 9000004);
    EXPECT_EQ(g_AwakeOrder[1], 9000008);
    EXPECT_EQ(g_AwakeOrder[2], 9000012);
    for (TestLight* l : {a, b, c})
        DestroySingleObject(l);
}

TEST(AwakeQueue, ScriptsAwakenInExecutionOrderThenIdDescending)
{
    testclasses::EnsureObjectModel();
    TestScriptBehaviour* m10 = static_cast<TestScriptBehaviour*>(Object::Produce(nullptr, TestScriptBehaviour::GetTypeStatic(), -100010, kMemBaseObject, kCreateObjectDefault));
    TestScriptBehaviour* m20 = static_cast<TestScriptBehaviour*>(Object::Produce(nullptr, TestScriptBehaviour::GetTypeStatic(), -100020, kMemBaseObject, kCreateObjectDefault));
    TestScriptBehaviour* early = static_cast<TestScriptBehaviour*>(Object::Produce(nullptr, TestScriptBehaviour::GetTypeStatic(), -100030, kMemBaseObject, kCreateObjectDefault));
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
    Object* holder = Object::Produce(nullptr, TestLight::GetTypeStatic(), 9100002, kMemBaseObject, kCreateObjectDefault);
    Object* copy = Object::Produce(nullptr, TestLight::GetTypeStatic(), 9100002, kMemBaseObject, kCreateObjectFromNonMainThread);
    Object* texture = Object::Produce(nullptr, TestTexture2D::GetTypeStatic(), 9100004, kMemBaseObject, kCreateObjectDefault);
    Object* textureCopy = Object::Produce(nullptr, TestTexture2D::GetTypeStatic(), 9100004, kMemBaseObject, kCreateObjectFromNonMainThread);
    Object* fresh = Object::Produce(nullptr, TestLight::GetTypeStatic(), 9100006, kMemBaseObject, kCreateObjectFromNonMainThread);
    AwakeQueue queue;
    for (Object* o : {copy, textureCopy, fresh})
        queue.Add(o);

    const int destructedBefore = g_Destructed;
    LogCapture log;
    queue.RegisterInstanceIds();
    EXPECT_EQ(log.Count("An object with instance id 9100002 is already registered; the new one is not."), 1);
    EXPECT_EQ(log.Count("An object with instance id 9100004 is already registered; the new one is not."), 1);
    EXPECT_EQ(g_Destructed, destructedBefore + 1) << "the refused texture copy is freed";
    EXPECT_EQ(FindObjectInIdMap(9100002), holder);
    EXPECT_EQ(FindObjectInIdMap(9100004), texture);
    EXPECT_EQ(FindObjectInIdMap(9100006), fresh);

    g_AwakeCount = 0;
    queue.AwakeAll();
    ASSERT_EQ(g_AwakeCount, 1) << "only the newly registered light awakens";
    EXPECT_EQ(g_AwakeOrder[0], 9100006);
    for (Object* o : {holder, texture, fresh})
        DestroySingleObject(o);
}
