// Pools whose block the allocator has no room for.
#include "External/PhysicsKit/Tests/KitFixture.h"

#include "External/PhysicsKit/Internal/PoolChain.h"

namespace kittest
{
using KitPoolRoom = KitTest;

// The library's pool would write its free list through a null block: the chain adds no pool, its
// objects come from the heap, and once there is room again the chain grows as before.
TEST_F(KitPoolRoom, NoRoomForAPoolsBlockMeansNoPoolAndTheHeapInstead)
{
    pk::PoolChain chain(64, 1024);
    pk::ObjectPool objects(64, 1024);
    allocator.refuseFrom = 64 * 2048;
    EXPECT_EQ(chain.withRoom(), nullptr);
    EXPECT_EQ(chain.poolCount(), 0u);
    btSphereShape* sphere = objects.make<btSphereShape>(0.5f);
    ASSERT_NE(sphere, nullptr);
    EXPECT_EQ(sphere->getRadius(), 0.5f);
    objects.destroy(sphere);

    allocator.refuseFrom = SIZE_MAX;
    btPoolAllocator* pool = chain.withRoom();
    ASSERT_NE(pool, nullptr);
    EXPECT_EQ(chain.poolCount(), 1u);
    void* slot = pool->allocate(64);
    EXPECT_EQ(chain.owner(slot), pool);
    pool->freeMemory(slot);
}

// Bodies and shapes made while no pool block fits come from the heap and simulate like the rest
// (the fixture checks that all of them went back).
TEST_F(KitPoolRoom, ActorsMadeWhileNoPoolBlockFitsStillSimulate)
{
    MakeScene();
    allocator.refuseFrom = 16 * 1024;
    AddStatic(pk::Geometry::box(pk::Vec3(50.0f, 0.5f, 50.0f)), pk::Vec3(0.0f, -0.5f, 0.0f));
    std::vector<pk::RigidDynamic*> boxes;
    for (int i = 0; i < 20; ++i)
        boxes.push_back(AddDynamic(pk::Geometry::box(pk::Vec3(0.5f, 0.5f, 0.5f)), pk::Vec3(float(i) * 2.0f - 20.0f, 2.0f, 0.0f)));
    // The library's own step has no answer to a lack of room.
    allocator.refuseFrom = SIZE_MAX;
    Step(0.02f, 100);
    for (pk::RigidDynamic* box : boxes)
        EXPECT_NEAR(box->getGlobalPose().p.y, 0.5f, 0.02f);
}
} // namespace kittest
