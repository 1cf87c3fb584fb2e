/*
 * Exercises an object's life from creation to destruction: how it gets an instance id and a cached
 * type, when it enters the id map, how lookups by id, type and PPtr find it, and who is told when
 * it goes. The id map, the id allocation and the persistent manager's hooks are shared by the
 * whole process. The tests therefore work with ids of their own or with differences from an
 * earlier count, and destroy what they register. FindObjectsOfType looks at all registered
 * objects, so a Behaviour left behind by one test would change the count expected in another.
 */
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Objects/IdMap.h"
#include "Runtime/Objects/InstanceIdMap.h"
#include "Runtime/Objects/ObjectModelHooks.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Testing/Objects/ObjectTestClasses.h"
#include "Runtime/Testing/ChildProcess.h"
#include "Runtime/Testing/LogCapture.h"
#include <gtest/gtest.h>
#include <atomic>
#include <cstdlib>
#include <thread>

using namespace testclasses;

class ObjectTest : public ::testing::Test
{
protected:
    void SetUp() override { testclasses::EnsureObjectModel(); }
};

TEST(ObjectIds, FirstRuntimeIdsAreMinusTwelveThenMinusFourteen)
{
    // Only a fresh process shows the first ids: a forked child would inherit the ids that the
    // tests run before this one took. The test therefore runs itself again, alone.
    if (getenv("TOVAN_OBJECT_IDS_FRESH_PROCESS") != nullptr)
    {
        // Each allocation steps down by 2, which keeps runtime ids negative and even.
        EXPECT_EQ(AllocateInstanceId(), -12);
        EXPECT_EQ(AllocateInstanceId(), -14);
        return;
    }
    // The filter must spell this test's own name, and the variable must match the getenv above: it
    // sends the child into the branch with the two checks instead of letting it start another
    // child.
    ChildResult r = RunProgram("/proc/self/exe", {"--gtest_filter=ObjectIds.FirstRuntimeIdsAreMinusTwelveThenMinusFourteen"},
                               {"TOVAN_OBJECT_IDS_FRESH_PROCESS=1"});
    EXPECT_EQ(r.exitCode, 0) << r.output;
}

TEST_F(ObjectTest, ProducedObjectsAreRegisteredAndTyped)
{
    TestCamera* camera = NewObject<TestCamera>();
    ASSERT_NE(camera, nullptr);
    EXPECT_LT(camera->GetInstanceID(), 0);
    EXPECT_EQ(camera->GetInstanceID() % 2, 0);
    EXPECT_EQ(FindObjectInIdMap(camera->GetInstanceID()), camera);
    EXPECT_TRUE(camera->Is<Behaviour>());
    EXPECT_FALSE(camera->Is<Transform>());
    EXPECT_EQ(camera->GetMemoryLabel(), kMemBaseObject);
    EXPECT_EQ(camera->GetHideFlags(), 0u);
    EXPECT_FALSE(camera->IsPersistent());
    PPtr<Behaviour> asBehaviour(camera);
    EXPECT_EQ(asBehaviour.Get(), camera);
    // A PPtr can be made from the id of an object of another type; the mismatch shows only in Get,
    // which gives null instead of a wrongly typed pointer.
    PPtr<Transform> wrongType = PPtr<Transform>::FromInstanceID(camera->GetInstanceID());
    EXPECT_EQ(wrongType.Get(), nullptr);
    // The id has to be copied first, because the camera may not be read once it is destroyed.
    InstanceID id = camera->GetInstanceID();
    DestroySingleObject(camera);
    EXPECT_EQ(FindObjectInIdMap(id), nullptr);
    EXPECT_EQ(asBehaviour.Get(), nullptr);
}

TEST_F(ObjectTest, FreshObjectHasNoCachedTypeUntilItGetsAnId)
{
    // Built directly on the stack and not through Produce, so no step has given it an id. Until
    // then the type index holds 0x7FF and even the check against Object, the root class, fails.
    TestCamera camera(kMemTempAlloc, kCreateObjectDefault);
    EXPECT_EQ(camera.GetCachedTypeIndex(), 0x7FFu);
    EXPECT_FALSE(camera.IsDerivedFrom(Object::GetTypeStatic()));
}

TEST_F(ObjectTest, CastFailureDestroysTheObjectAgain)
{
    size_t before = GetIdMap().Size();
    int destructedBefore = g_Destructed;
    // The first argument is the type the result must have, the second the type to create. A
    // texture is not a Component, so the finished object is destroyed again: one more destruction,
    // and a map of the same size as before.
    Object* o = Object::Produce(Component::GetTypeStatic(), TestTexture2D::GetTypeStatic(), 0, kMemBaseObject, kCreateObjectDefault);
    EXPECT_EQ(o, nullptr);
    EXPECT_EQ(GetIdMap().Size(), before);
    EXPECT_EQ(g_Destructed, destructedBefore + 1);
    // A null first argument asks for no cast. The same form of call succeeds with TestCamera, so
    // the null result here is due to Behaviour itself.
    EXPECT_EQ(Object::Produce(nullptr, Behaviour::GetTypeStatic(), 0, kMemBaseObject, kCreateObjectDefault), nullptr);
}

TEST_F(ObjectTest, LoadingThreadObjectsStayOutOfTheMapUntilIntegrated)
{
    // An id other than 0 is used as given, while 0 makes Produce allocate one. In this mode the
    // object carries its id but cannot be found by it until the explicit registration below.
    Object* o = Object::Produce(TestLight::GetTypeStatic(), TestLight::GetTypeStatic(), 4000002, kMemBaseObject, kCreateObjectFromNonMainThread);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(FindObjectInIdMap(4000002), nullptr);
    RegisterObjectInstanceIdWithLock(o);
    EXPECT_EQ(FindObjectInIdMap(4000002), o);
    DestroySingleObject(o);
}

TEST_F(ObjectTest, ModeTwoRegistersWithoutTakingTheMutex)
{
    // The caller holds the creation lock around Produce, because this mode puts the object in the
    // map without locking.
    LockObjectCreation();
    Object* o = Object::Produce(nullptr, TestCamera::GetTypeStatic(), 0, kMemBaseObject, kCreateObjectDefaultNoLock);
    UnlockObjectCreation();
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(FindObjectInIdMap(o->GetInstanceID()), o);
    DestroyObjectLocked(o);
}

TEST_F(ObjectTest, DuplicateRegistrationKeepsTheFirstAndDestroyingTheSecondLeavesIt)
{
    Object* first = Object::Produce(nullptr, TestCamera::GetTypeStatic(), 5000002, kMemBaseObject, kCreateObjectDefault);
    // Created in the loading thread's mode, the second object can hold the same id without
    // touching the map, so the clash arises only at the registration below.
    Object* second = Object::Produce(nullptr, TestCamera::GetTypeStatic(), 5000002, kMemBaseObject, kCreateObjectFromNonMainThread);
    LogCapture log;
    RegisterObjectInstanceIdWithLock(second);
    EXPECT_TRUE(log.Contains("already registered"));
    EXPECT_EQ(FindObjectInIdMap(5000002), first);
    // Removal has to match the object as well as the id; by id alone, this call would unregister
    // the first object.
    DestroyObjectLocked(second);
    EXPECT_EQ(FindObjectInIdMap(5000002), first);
    DestroySingleObject(first);
    EXPECT_EQ(FindObjectInIdMap(5000002), nullptr);
}

TEST_F(ObjectTest, FindObjectsOfTypeSortsByInstanceId)
{
    Object* a = Object::Produce(nullptr, TestLight::GetTypeStatic(), 6000004, kMemBaseObject, kCreateObjectDefault);
    Object* b = NewObject<TestCamera>();
    Object* c = Object::Produce(nullptr, TestLight::GetTypeStatic(), 6000002, kMemBaseObject, kCreateObjectDefault);
    Object* t = NewObject<Transform>();
    dynamic_array<Object*> found;
    // Transform derives from Component but not from Behaviour, so t is left out. The camera comes
    // first because its runtime id is negative, then 6000002, then 6000004, although they were
    // created in another order.
    Object::FindObjectsOfType(Behaviour::GetTypeStatic(), found, true);
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(found[0], b);
    EXPECT_EQ(found[1], c);
    EXPECT_EQ(found[2], a);
    dynamic_array<InstanceID> ids;
    // The list of types ends with a null pointer. One camera and one transform match; the two
    // lights do not.
    const RTTI* types[] = {Transform::GetTypeStatic(), TestCamera::GetTypeStatic(), nullptr};
    Object::FindInstanceIDsOfTypes(ids, types);
    EXPECT_EQ(ids.size(), 2u);
    for (Object* o : {a, b, c, t})
        DestroySingleObject(o);
}

TEST_F(ObjectTest, DestroyGuardIsPerThreadAndNests)
{
    // The call returns the flags it replaces, and handing them back undoes it. Here inner receives
    // 1 while 5 is set, so restoring inner gives 1 again; the restores must run in reverse order.
    uint32_t outer = SetDestroyGuardFlags(1);
    uint32_t inner = SetDestroyGuardFlags(1 | 4);
    // Starts at a value that is not the expected one, so the check proves that the thread wrote
    // its own 0 while this thread has flags set.
    uint32_t seenByOtherThread = 99;
    std::thread([&] { seenByOtherThread = GetDestroyGuardFlags(); }).join();
    EXPECT_EQ(seenByOtherThread, 0u);
    SetDestroyGuardFlags(inner);
    EXPECT_EQ(GetDestroyGuardFlags(), 1u);
    SetDestroyGuardFlags(outer);
    EXPECT_EQ(GetDestroyGuardFlags(), outer);
}

TEST_F(ObjectTest, PersistentManagerIsToldAboutDestructionAndUnloading)
{
    // Static because a lambda without captures can reach them; they are reset on the next line in
    // case the test runs more than once in a process.
    static int detached = 0, recorded = 0;
    detached = recorded = 0;
    PersistentManagerHooks saved = GetPersistentManagerHooks();
    GetPersistentManagerHooks().detachObjectFromFile = [](InstanceID, bool record) { ++detached; recorded += record; };
    Object* o = Object::Produce(nullptr, TestCamera::GetTypeStatic(), 7000002, kMemBaseObject, kCreateObjectDefault);
    o->SetIsPersistent(true);
    DestroySingleObject(o);
    EXPECT_EQ(detached, 1);
    EXPECT_EQ(recorded, 1);
    // Unloading passes false for record, so only the first counter moves.
    UnloadObject(7000004); // not loaded: still told
    EXPECT_EQ(detached, 2);
    EXPECT_EQ(recorded, 1);
    // The hooks outlive the test, so later tests would otherwise still call the counting lambda.
    GetPersistentManagerHooks() = saved;
}

TEST_F(ObjectTest, ReferenceResolution)
{
    EXPECT_EQ(DereferenceInstanceID(0), nullptr);
    EXPECT_EQ(DereferenceInstanceID(-4444), nullptr);
    InstanceID ids[3];
    Object* a = NewObject<TestCamera>();
    Object* b = NewObject<TestCamera>();
    ids[0] = a->GetInstanceID();
    ids[1] = 8888888;
    ids[2] = b->GetInstanceID();
    // Sets to 0 the ids that are registered and leaves the others: the two cameras' entries are
    // cleared, 8888888 stays.
    ZeroRegisteredInstanceIDs(ids, 3);
    EXPECT_EQ(ids[0], 0);
    EXPECT_EQ(ids[1], 8888888);
    EXPECT_EQ(ids[2], 0);
    LocalSerializedObjectIdentifier ref;
    InstanceIDToFileIDAndPathID(a->GetInstanceID(), ref);
    EXPECT_EQ(ref.fileID, 0);
    EXPECT_EQ(ref.pathID, 0);
    DestroySingleObject(a);
    DestroySingleObject(b);
}

// Lookups from another thread must survive the map growing under them.
TEST(InstanceIdMap, LookupsSurviveConcurrentGrowth)
{
    // Starts small, so that the nearly 20000 insertions below make the table grow while the reader
    // is searching it.
    InstanceIdMap map(16);
    // Not a real object: the address serves only as a value to compare and must not be
    // dereferenced.
    static Object* const kMarker = reinterpret_cast<Object*>(0x1000);
    ASSERT_TRUE(map.Insert(2, kMarker));
    std::atomic<bool> stop{false};
    std::atomic<int> misses{0};
    std::thread reader([&] {
        while (!stop.load())
            if (map.Find(2) != kMarker)
                misses.fetch_add(1);
    });
    for (InstanceID id = 4; id < 40000; id += 2)
        ASSERT_TRUE(map.Insert(id, kMarker));
    for (InstanceID id = 4; id < 40000; id += 4)
        map.Erase(id, kMarker);
    stop = true;
    reader.join();
    EXPECT_EQ(misses.load(), 0);
    // The ids 4, 8, ... 39996 were erased, 9999 of them. Id 2 and the 9999 ids 6, 10, ... 39998
    // remain, 10000 in all.
    EXPECT_EQ(map.Size(), 1u + (40000 - 4) / 4);
    EXPECT_FALSE(map.Insert(2, kMarker));
    // Id 6 is still present, but with another pointer, so nothing is erased.
    EXPECT_FALSE(map.Erase(6, reinterpret_cast<Object*>(0x2000)));
    // Comes after the join, when the reader can no longer be inside a table that growth has
    // replaced.
    map.ReleaseRetiredTables();
}
