/*
 * Builds a fresh physics setup for each test, helps the test fill and step a scene, and then takes
 * it down while checking for leaks. The foundation comes first, since the physics object is
 * created from it, and scenes, shapes and actors come from the physics object. Actors made through
 * the helpers are kept in a list so that teardown can release them.
 */
#include "External/PhysicsKit/Tests/KitFixture.h"

#include <cstdlib>

namespace kittest
{
void* MallocAllocator::allocate(size_t size, const char*, const char*, int)
{
    if (size >= refuseFrom)
        return nullptr;
    ++live;
    // The size is rounded up to a multiple of the alignment, as aligned_alloc expects: 17 becomes
    // 32, while 16 stays 16.
    return aligned_alloc(16, (size + 15) & ~size_t(15));
}

void MallocAllocator::deallocate(void* ptr)
{
    // Freeing null is allowed but was never counted, so it must not lower the count.
    if (ptr)
        --live;
    free(ptr);
}

void KitTest::SetUp()
{
    foundation = pk::createFoundation(pk::kKitVersion, allocator, errors);
    ASSERT_NE(foundation, nullptr);
    physics = pk::createPhysics(pk::kKitVersion, *foundation, pk::TolerancesScale());
    ASSERT_NE(physics, nullptr);
    material = physics->createMaterial(0.6f, 0.6f, 0.0f);
}

void KitTest::TearDown()
{
    // Release runs in reverse order of creation. The null checks matter because teardown also runs
    // after a failed assertion in SetUp.
    for (pk::RigidActor* actor : actors)
        actor->release();
    if (scene)
        scene->release();
    if (physics)
        physics->release();
    if (foundation)
        foundation->release();
    // Everything the kit and the library took went back.
    EXPECT_EQ(allocator.live, 0u);
}

pk::Scene* KitTest::MakeScene(pk::SimulationFilterShader shader)
{
    pk::SceneDesc desc(physics->getTolerancesScale());
    desc.gravity = pk::Vec3(0.0f, -9.81f, 0.0f);
    desc.filterShader = shader;
    scene = physics->createScene(desc);
    return scene;
}

pk::RigidDynamic* KitTest::AddDynamic(const pk::Geometry& geometry, const pk::Vec3& position, uint32_t shapeFlags)
{
    pk::RigidDynamic* body = physics->createRigidDynamic(pk::Transform(position));
    body->attachShape(*physics->createShape(geometry, *material, shapeFlags));
    // A scene must exist before a body is added.
    scene->addActor(*body);
    actors.push_back(body);
    return body;
}

pk::RigidStatic* KitTest::AddStatic(const pk::Geometry& geometry, const pk::Vec3& position, uint32_t shapeFlags)
{
    pk::RigidStatic* actor = physics->createRigidStatic(pk::Transform(position));
    actor->attachShape(*physics->createShape(geometry, *material, shapeFlags));
    scene->addActor(*actor);
    actors.push_back(actor);
    return actor;
}

void KitTest::Step(float dt, int count)
{
    for (int i = 0; i < count; ++i)
    {
        // A failed assertion here leaves only this helper; the calling test carries on.
        ASSERT_TRUE(scene->simulate(dt));
        ASSERT_TRUE(scene->fetchResults(true));
    }
}
} // namespace kittest
