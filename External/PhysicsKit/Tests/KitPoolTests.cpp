#include "External/PhysicsKit/Tests/KitFixture.h"

#include <cmath>
#include "External/PhysicsKit/Internal/KitObjectPools.h"
#include "External/PhysicsKit/Internal/PoolChain.h"
#include "External/PhysicsKit/Internal/SceneState.h"

namespace kittest
{
using KitPools = KitTest;

TEST_F(KitPools, ChainGrowsByDoublingUpToItsCapAndReusesFreedSlotsFirst)
{
    pk::PoolChain chain(64, 1024);
    std::vector<void*> slots;
    // 2,048 + 4,096 + 8,192 slots, then one more pool at the cap.
    for (int i = 0; i < 2048 + 4096 + 8192 + 1; ++i)
    {
        btPoolAllocator* pool = chain.withRoom();
        ASSERT_NE(pool, nullptr);
        slots.push_back(pool->allocate(64));
        ASSERT_EQ(chain.owner(slots.back()), pool);
    }
    EXPECT_EQ(chain.poolCount(), 4u);
    EXPECT_EQ(chain.owner(slots.back())->getMaxCount(), pk::PoolChain::kMaxSlotsPerPool);
    int local = 0;
    EXPECT_EQ(chain.owner(&local), nullptr);
    // A freed slot of the first pool is taken before the last pool's room.
    btPoolAllocator* first = chain.owner(slots[5]);
    first->freeMemory(slots[5]);
    EXPECT_EQ(chain.withRoom(), first);
    ASSERT_EQ(first->allocate(64), slots[5]);
    for (size_t i = 0; i < slots.size(); ++i)
        chain.owner(slots[i])->freeMemory(slots[i]);
}

// More resting boxes than the configuration pools hold manifolds and pair algorithms: the ones
// beyond come from the dispatcher's pools, the boxes beyond stand on the ground like the rest, and
// removing and adding boxes again reuses those pools.
TEST_F(KitPools, PairsBeyondTheConfigurationPoolsComeFromTheDispatchersPools)
{
    MakeScene();
    const int kBoxes = 1500;
    AddStatic(pk::Geometry::box(pk::Vec3(100.0f, 0.5f, 100.0f)), pk::Vec3(0.0f, -0.5f, 0.0f));
    std::vector<pk::RigidDynamic*> boxes;
    for (int i = 0; i < kBoxes; ++i)
        boxes.push_back(AddDynamic(pk::Geometry::box(pk::Vec3(0.5f, 0.5f, 0.5f)), pk::Vec3(float(i % 40) * 2.0f - 40.0f, 0.6f, float(i / 40) * 2.0f - 40.0f)));
    Step(0.02f, 30);
    pk::KitDispatcher& dispatcher = scene->state().dispatcher;
    btPoolAllocator* manifoldPool = scene->state().config.getPersistentManifoldPool();
    ASSERT_EQ(dispatcher.getNumManifolds(), kBoxes);
    for (int m = 0; m < dispatcher.getNumManifolds(); ++m)
    {
        btPersistentManifold* manifold = dispatcher.getManifoldByIndexInternal(m);
        EXPECT_TRUE(manifoldPool->validPtr(manifold) || dispatcher.manifoldOverflow().owner(manifold)) << m;
    }
    EXPECT_EQ(dispatcher.manifoldOverflow().poolCount(), 1u);
    EXPECT_EQ(dispatcher.algorithmOverflow().poolCount(), 1u);
    for (pk::RigidDynamic* box : boxes)
        EXPECT_NEAR(box->getGlobalPose().p.y, 0.5f, 0.02f);

    for (int i = 0; i < kBoxes; i += 2)
        scene->removeActor(*boxes[i]);
    Step(0.02f, 1);
    EXPECT_EQ(dispatcher.getNumManifolds(), kBoxes / 2);
    // Awake again, since a resting body meeting the ground makes no contact.
    for (int i = 0; i < kBoxes; i += 2)
    {
        scene->addActor(*boxes[i]);
        boxes[i]->setGlobalPose(boxes[i]->getGlobalPose(), true);
    }
    Step(0.02f, 2);
    EXPECT_EQ(dispatcher.getNumManifolds(), kBoxes);
    EXPECT_EQ(dispatcher.manifoldOverflow().poolCount(), 1u);
    EXPECT_EQ(dispatcher.algorithmOverflow().poolCount(), 1u);
}
// Bodies and primitive shapes made one after another lie side by side, also after others were
// released between them (the fixture checks that everything went back).
TEST_F(KitPools, BodiesAndPrimitiveShapesOfTheActorsLieInThePhysicsObjectsPools)
{
    MakeScene();
    const int kBoxes = 250;
    std::vector<const char*> bodies, shapes;
    for (int i = 0; i < kBoxes; ++i)
    {
        const pk::Geometry geometry = i % 3 == 0 ? pk::Geometry::sphere(0.5f) : i % 3 == 1 ? pk::Geometry::capsule(0.3f, 0.5f) : pk::Geometry::box(pk::Vec3(0.5f, 0.5f, 0.5f));
        pk::RigidDynamic* actor = AddDynamic(geometry, pk::Vec3(float(i) * 2.0f, 0.0f, 0.0f));
        bodies.push_back(reinterpret_cast<const char*>(actor->body()));
        shapes.push_back(reinterpret_cast<const char*>(actor->shapeAt(0)->bulletShape()));
        if (i % 10 == 0)
        {
            actors.back()->release();
            actors.pop_back();
            bodies.pop_back();
            shapes.pop_back();
        }
    }
    // Within the first pool of each, 256 slots.
    const auto span = [](const std::vector<const char*>& objects, size_t slot) {
        const auto [low, high] = std::minmax_element(objects.begin(), objects.end());
        return size_t(*high - *low) / slot;
    };
    EXPECT_LT(span(bodies, pk::KitObjectPools::kBodySlot), 256u);
    EXPECT_LT(span(shapes, pk::KitObjectPools::kPrimitiveShapeSlot), 256u);
    Step(0.02f, 2);
}
} // namespace kittest
