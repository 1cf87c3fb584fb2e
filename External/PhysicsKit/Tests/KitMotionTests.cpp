#include "External/PhysicsKit/Tests/KitFixture.h"

#include "External/PhysicsKit/Internal/SceneState.h"

#include <atomic>
#include <thread>

namespace kittest
{
using KitMotion = KitTest;

TEST_F(KitMotion, FreeFallTakesExactlyOneVelocityFirstStepPerSimulate)
{
    MakeScene();
    pk::RigidDynamic* sphere = AddDynamic(pk::Geometry::sphere(0.5f), pk::Vec3(0.0f, 10.0f, 0.0f));
    sphere->setAngularDamping(0.0f);
    Step(0.02f, 50);
    // Velocity first, then position: y = 10 - g dt^2 n (n + 1) / 2.
    EXPECT_NEAR(sphere->getGlobalPose().p.y, 10.0f - 9.81f * 0.02f * 0.02f * 50.0f * 51.0f / 2.0f, 1e-3f);
    EXPECT_NEAR(sphere->getLinearVelocity().y, -9.81f, 1e-3f);
}

TEST_F(KitMotion, BoxComesToRestOnStaticBoxSleepsAndWakes)
{
    MakeScene();
    AddStatic(pk::Geometry::box(pk::Vec3(5.0f, 0.5f, 5.0f)), pk::Vec3());
    pk::RigidDynamic* box = AddDynamic(pk::Geometry::box(pk::Vec3(0.5f, 0.5f, 0.5f)), pk::Vec3(0.0f, 3.0f, 0.0f));
    Step(0.02f, 150);
    EXPECT_NEAR(box->getGlobalPose().p.y, 1.0f, 0.03f);
    Step(0.02f, 100);
    EXPECT_TRUE(box->isSleeping());
    box->wakeUp();
    EXPECT_FALSE(box->isSleeping());
}

// The next scene takes over the collision configuration a released scene left, pools and all,
// and a pile of boxes settles in it exactly as it did in the first.
TEST_F(KitMotion, SceneAfterAReleasedOneTakesItsConfigurationAndStepsTheSame)
{
    // Answers how many blocks making the scene took.
    auto settlePile = [this](std::vector<pk::Transform>& poses) {
        const size_t before = allocator.live;
        MakeScene();
        const size_t made = allocator.live - before;
        AddStatic(pk::Geometry::box(pk::Vec3(5.0f, 0.5f, 5.0f)), pk::Vec3());
        std::vector<pk::RigidDynamic*> boxes;
        for (int i = 0; i < 6; ++i)
            boxes.push_back(AddDynamic(pk::Geometry::box(pk::Vec3(0.5f, 0.5f, 0.5f)), pk::Vec3(0.3f * float(i), 1.5f + 1.1f * float(i), -0.2f * float(i))));
        Step(0.02f, 120);
        for (pk::RigidDynamic* box : boxes)
            poses.push_back(box->getGlobalPose());
        for (pk::RigidActor* actor : actors)
            actor->release();
        actors.clear();
        scene->release();
        scene = nullptr;
        return made;
    };
    std::vector<pk::Transform> first, second;
    const size_t firstMade = settlePile(first);
    EXPECT_LT(settlePile(second), firstMade);
    ASSERT_EQ(first.size(), second.size());
    for (size_t i = 0; i < first.size(); ++i)
    {
        SCOPED_TRACE(i);
        const float a[] = {first[i].p.x, first[i].p.y, first[i].p.z, first[i].q.x, first[i].q.y, first[i].q.z, first[i].q.w};
        const float b[] = {second[i].p.x, second[i].p.y, second[i].p.z, second[i].q.x, second[i].q.y, second[i].q.z, second[i].q.w};
        for (int k = 0; k < 7; ++k)
            EXPECT_EQ(a[k], b[k]) << "component " << k;
    }
    // The boxes did touch: the pools the second scene took had been drawn from and filled again.
    EXPECT_LT(first[0].p.y, 1.1f);
}

TEST_F(KitMotion, BodiesWithoutShapesFallButPairWithNothing)
{
    MakeScene();
    std::vector<pk::RigidDynamic*> bodies;
    for (int i = 0; i < 50; ++i)
    {
        pk::RigidDynamic* body = physics->createRigidDynamic(pk::Transform(pk::Vec3(float(i) * 3.0f, 10.0f, 0.0f)));
        scene->addActor(*body);
        actors.push_back(body);
        bodies.push_back(body);
    }
    Step(0.02f, 2);
    EXPECT_EQ(scene->state().broadphase.getOverlappingPairCache()->getNumOverlappingPairs(), 0);
    EXPECT_LT(bodies[0]->getLinearVelocity().y, 0.0f);
    // A shape makes it an ordinary body again.
    pk::RigidDynamic* landing = AddDynamic(pk::Geometry::sphere(0.5f), pk::Vec3(0.0f, 9.5f, 0.0f));
    bodies[0]->attachShape(*physics->createShape(pk::Geometry::sphere(0.5f), *material));
    Step(0.02f, 1);
    EXPECT_GT(scene->state().broadphase.getOverlappingPairCache()->getNumOverlappingPairs(), 0);
    (void)landing;
}

TEST_F(KitMotion, GravityReachesSleepingBodies)
{
    MakeScene();
    pk::RigidDynamic* body = AddDynamic(pk::Geometry::sphere(0.5f), pk::Vec3());
    body->putToSleep();
    scene->setGravity(pk::Vec3(0.0f, 9.81f, 0.0f));
    body->wakeUp();
    Step(0.02f, 1);
    EXPECT_GT(body->getLinearVelocity().y, 0.0f);
}

// A dispatcher that runs each task on a thread of its own, like a job system would.
class ThreadDispatcher : public pk::CpuDispatcher
{
public:
    void submitTask(pk::BaseTask& task) override
    {
        ++submitted;
        worker = std::thread([&task] { task.run(); task.release(); });
    }
    uint32_t getWorkerCount() const override { return 1; }
    std::thread worker;
    int submitted = 0;
};

class FlagTask : public pk::LightCpuTask
{
public:
    void run() override { done.store(true, std::memory_order_release); }
    const char* getName() const override { return "flag"; }
    std::atomic<bool> done{false};
};

TEST_F(KitMotion, StepRunsAsOneDispatchedTaskAndRunsTheCompletionTask)
{
    ThreadDispatcher dispatcher;
    pk::SceneDesc desc(physics->getTolerancesScale());
    desc.cpuDispatcher = &dispatcher;
    scene = physics->createScene(desc);
    FlagTask completion;
    completion.setTaskManager(scene->getTaskManager());
    completion.setReference(1);
    ASSERT_TRUE(scene->simulate(0.02f, &completion));
    // The caller drops its own reference; the step's reference runs the task when it ends.
    scene->getTaskManager()->decrementReference(completion);
    dispatcher.worker.join();
    EXPECT_TRUE(completion.done.load());
    EXPECT_TRUE(scene->fetchResults(false));
    EXPECT_EQ(dispatcher.submitted, 1);
}
} // namespace kittest
