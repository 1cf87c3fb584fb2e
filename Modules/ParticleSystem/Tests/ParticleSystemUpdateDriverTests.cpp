// The per-frame driver: roots and their sub-emitter groups on two workers, the order of the jobs,
// completion on demand and at the end of the frame, retirement with stop actions, and the sharing
// of the collision raycast budget.
#include "Modules/ParticleSystem/Core/CollisionRaycastBudget.h"
#include "Modules/ParticleSystem/Core/ParticleSystem.h"
#include "Modules/ParticleSystem/Core/ParticleSystemHierarchy.h"
#include "Modules/ParticleSystem/Core/ParticleSystemManager.h"
#include "Modules/ParticleSystem/Modules/SubModule.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Objects/DelayedCallManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Settings/TimeManager.h"
#include "Runtime/Testing/Graphics/GraphicsTestSupport.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/Player/PlayerTestSupport.h"
#include <algorithm>
#include <gtest/gtest.h>
#include <mutex>
#include <string>
#include <vector>

namespace
{
// The probe runs inside the update jobs, which can be on different workers, so each append to
// s_Order takes this lock. The tests read s_Order without it, so they must first wait for the jobs
// with SyncAllJobs or EndOfFrameAll.
std::mutex s_OrderLock;
std::vector<const ParticleSystem*> s_Order;

// Appends one entry per job step, so a system stepped twice in a frame appears twice. Position and
// Steps both rest on that.
void RecordJob(const ParticleSystem& system)
{
    std::lock_guard<std::mutex> lock(s_OrderLock);
    s_Order.push_back(&system);
}

// Compared as a substring of the logged message, so it has to stay in step with the driver's
// wording.
const char* kSharedSubEmitter = "Sub-emitters must be children of the system that spawns them";

// Each test starts from a cleared s_Order, a fixed time step and a world that is not playing.
// Systems from Make are destroyed in TearDown, so a test must not destroy them itself.
class ParticleUpdateDriver : public ::testing::Test
{
protected:
    void SetUp() override
    {
        rendertest::EnsureRendererEnvironment();
        playertests::EnsurePlayerObjectModel();
        SetIsWorldPlaying(false);
        // The job system is created once and never destroyed here; later tests in the same process
        // find it and reuse it.
        if (!JobSystemExists())
            CreateJobSystem(2);
        // With a step of 0.02 s, a rate of 50 a second is one particle a frame.
        GetParticleSystemManagerPtr()->SetFrameDeltaTimes(0.02f, 0.02f);
        s_Order.clear();
        // The probe goes in after the list is cleared, so no job can append during the clear.
        ParticleSystem::SetUpdateJobProbe(&RecordJob);
    }
    void TearDown() override
    {
        // Wait first: a job still running would call the probe while it is being taken away and
        // use systems that are about to be destroyed.
        ParticleSystem::SyncAllJobs();
        ParticleSystem::SetUpdateJobProbe(nullptr);
        // Destroys whole hierarchies, so children parented under a made object go with it and must
        // not be in m_Made as well.
        for (GameObject* go : m_Made)
            DestroyGameObjectHierarchy(*go);
        SetIsWorldPlaying(false);
        GetParticleSystemManagerPtr()->SetFrameDeltaTimes(1.0f, 0.0f);
    }

    // A listed, playing system that emits `rate` particles a second.
    ParticleSystem& Make(const char* name, float rate = 0.0f, bool listed = true)
    {
        GameObject* go = CreateGameObject(name, "Transform", "ParticleSystem", nullptr);
        m_Made.push_back(go);
        ParticleSystem& system = *go->QueryComponent<ParticleSystem>();
        ParticleSystemModules& m = *system.GetModules();
        // With no shape, no start delay and a constant lifetime of 5 s, particle counts follow
        // from the rate. At 0.02 s a frame, nothing expires in the first 249 frames.
        m.m_ShapeModule.SetEnabled(false);
        m.m_EmissionModule.m_RateOverTime.Reset(kCurveModeConstant, rate);
        m.m_InitialModule.startLifetime.Reset(kCurveModeConstant, 5.0f);
        system.GetMainSettings().startDelay.Reset(kCurveModeConstant, 0.0f);
        system.GetMainSettings().looping = true;
        // The state is written directly, so a system counts as playing without any play call, and
        // one with a rate of 0 stays listed with no particles.
        system.GetState().playState = kParticlePlaying;
        system.GetState().stopEmitting = false;
        // Tests pass false to see whether the driver lists the system by itself.
        if (listed)
            system.AddToManager();
        return system;
    }
    static void Link(ParticleSystem& parent, ParticleSystem& child, int type)
    {
        // Makes a module link only. The child's transform is not parented to the spawner, so the
        // two objects stay separate roots in the scene.
        parent.GetModules()->m_SubModule.SetEnabled(true);
        parent.GetModules()->m_SubModule.AddSubEmitter(&child, type, 0);
    }
    static void Frame()
    {
        // Schedules the jobs and waits for them, but does not run the end of the frame, so
        // finished systems are not retired here. After it returns s_Order can be read.
        ParticleSystem::UpdateLiveSystems(0.0);
        ParticleSystem::SyncAllJobs();
    }
    static size_t Position(const ParticleSystem& s, size_t from = 0)
    {
        // Gives the index of the first entry for s at or after `from`, or s_Order.size() when
        // there is none. `from` must not exceed the size.
        auto it = std::find(s_Order.begin() + std::ptrdiff_t(from), s_Order.end(), &s);
        return size_t(it - s_Order.begin());
    }
    // Counts since the last clear, so over several frames the steps add up.
    static size_t Steps(const ParticleSystem& s) { return size_t(std::count(s_Order.begin(), s_Order.end(), &s)); }

    std::vector<GameObject*> m_Made;
};
} // namespace

// Both systems are listed, yet the driver must treat B as part of A's group and give it one step
// there, not a second one as a root.
TEST_F(ParticleUpdateDriver, ASubEmitterRunsInItsSpawnersGroupAfterIt)
{
    ParticleSystem& a = Make("A", 50.0f);
    ParticleSystem& b = Make("B", 50.0f);
    Link(a, b, kSubEmitterBirth);
    Frame();
    EXPECT_FALSE(a.GetState().isSubEmitter);
    EXPECT_TRUE(b.GetState().isSubEmitter);
    // An assertion, because the next two lines index the list.
    ASSERT_EQ(s_Order.size(), 2u);
    EXPECT_EQ(s_Order[0], &a);
    EXPECT_EQ(s_Order[1], &b);
    EXPECT_FALSE(a.IsJobPending());
    EXPECT_FALSE(b.IsJobPending());
    // A's particles spawn into B from A's job; B itself emits nothing.
    for (int frame = 0; frame < 20; ++frame)
        Frame();
    // After 21 frames, 0.42 s, no particle has expired. Were each particle of A to spawn just one
    // into B, the counts could at most be equal; B having more shows that living particles of A go
    // on spawning.
    EXPECT_GT(a.GetParticles()->GetCount(), 0u);
    EXPECT_GT(b.GetParticles()->GetCount(), a.GetParticles()->GetCount());
}

TEST_F(ParticleUpdateDriver, UnlistedSubEmittersAreListedAndPlayedByTheirSpawner)
{
    ParticleSystem& a = Make("A", 50.0f);
    ParticleSystem& b = Make("B", 0.0f, false);
    // Both flags start opposite to what is expected below, so the checks pass only if the driver
    // changes them.
    b.GetState().playState = kParticleStopped;
    b.GetState().stopEmitting = false;
    Link(a, b, kSubEmitterBirth);
    Frame();
    EXPECT_GE(b.GetManagerIndex(), 0);
    EXPECT_EQ(b.GetState().playState, kParticlePlaying);
    EXPECT_TRUE(b.GetState().stopEmitting) << "a sub-emitter never emits on its own";
    EXPECT_EQ(Steps(b), 1u);
}

// A and C are both roots that name B. The driver reports the sharing but still steps B once for
// each group.
TEST_F(ParticleUpdateDriver, ASharedSubEmitterIsReportedOncePerFrameAndSteppedInBothGroups)
{
    ParticleSystem& a = Make("A", 50.0f);
    ParticleSystem& c = Make("C", 50.0f);
    ParticleSystem& b = Make("B");
    Link(a, b, kSubEmitterBirth);
    Link(c, b, kSubEmitterBirth);
    for (int frame = 0; frame < 2; ++frame)
    {
        // Cleared each frame so that the positions and counts below speak of this frame alone. The
        // log capture is new each time too, which shows that the report is repeated every frame.
        s_Order.clear();
        LogCapture log;
        Frame();
        ASSERT_EQ(log.Count(kSharedSubEmitter), 1u);
        for (const LogCapture::Entry& e : log.Entries())
            if (e.message.find(kSharedSubEmitter) != std::string::npos)
            {
                // A was listed before C, so A's group claims B first and the report carries C's
                // instance ID.
                EXPECT_EQ(e.instanceId, c.GetInstanceID()) << "the second spawner is named";
            }
        // For an order of A, B, C, B, the first B is at 1, C at 2 and the search from 2 finds the
        // second B at 3.
        EXPECT_EQ(Steps(b), 2u);
        // The second step of B follows C's job.
        EXPECT_LT(Position(c), Position(b, Position(b) + 1));
    }
}

// S is reachable from R directly and through X. It must wait for the deeper spawner, since X's job
// spawns into it too, which leaves R, X, S as the only valid order.
TEST_F(ParticleUpdateDriver, ASubEmitterMetDeeperIsSteppedOnceAfterItsDeeperSpawner)
{
    ParticleSystem& r = Make("R", 50.0f);
    ParticleSystem& s = Make("S");
    ParticleSystem& x = Make("X");
    // Births sort before deaths: R collects S before X.
    Link(r, s, kSubEmitterBirth);
    Link(r, x, kSubEmitterDeath);
    Link(x, s, kSubEmitterBirth);
    LogCapture log;
    Frame();
    // Both spawners belong to R's group, so this is not the sharing between groups that gets
    // reported.
    EXPECT_EQ(log.Count(kSharedSubEmitter), 0u);
    ASSERT_EQ(Steps(s), 1u);
    EXPECT_EQ(Steps(x), 1u);
    // A system that never ran has the position s_Order.size(), so a missing R or X fails these
    // comparisons as well.
    EXPECT_LT(Position(r), Position(x));
    EXPECT_LT(Position(x), Position(s));
}

// Two links lead to the same child. If each link caused a step, S would have 6 steps after three
// frames instead of 3.
TEST_F(ParticleUpdateDriver, OneSubEmitterListedAsBirthAndDeathIsSteppedOncePerFrame)
{
    ParticleSystem& a = Make("A", 50.0f);
    ParticleSystem& s = Make("S");
    Link(a, s, kSubEmitterBirth);
    Link(a, s, kSubEmitterDeath);
    for (int frame = 0; frame < 3; ++frame)
        Frame();
    EXPECT_EQ(Steps(a), 3u);
    EXPECT_EQ(Steps(s), 3u);
}

// B starts unlisted, so in the first frame A is the only root and its group leads back to A
// itself.
TEST_F(ParticleUpdateDriver, ACycleOfSubEmittersRunsAndIsReportedOncePerFrame)
{
    ParticleSystem& a = Make("A", 50.0f);
    ParticleSystem& b = Make("B", 0.0f, false);
    Link(a, b, kSubEmitterBirth);
    Link(b, a, kSubEmitterBirth);
    for (int frame = 0; frame < 100; ++frame)
    {
        LogCapture log;
        ParticleSystem::UpdateLiveSystems(0.0);
        ParticleSystem::SyncAllJobs();
        // At most one rather than exactly one: once both are listed, a later frame may handle the
        // pair without a report. Frame 0 alone is required to give it.
        ASSERT_LE(log.Count("is reached again through its own sub-emitters"), 1u) << "frame " << frame;
        if (frame == 0)
        {
            EXPECT_EQ(log.Count("is reached again through its own sub-emitters"), 1u);
        }
        // Runs each frame so that retirement and completion also see the cycle.
        ParticleSystem::EndOfFrameAll();
    }
    // The first frame runs A's group with the link back to A cut; once both are listed each
    // spawns into the other and neither is a root.
    ASSERT_GE(Steps(a), 1u);
    // The list is not cleared between frames, so entries 0 and 1 belong to the first frame.
    EXPECT_EQ(s_Order[0], &a);
    EXPECT_EQ(s_Order[1], &b);
}

TEST_F(ParticleUpdateDriver, HundredsOfFramesOfManySystemsWithSubEmitters)
{
    // Run under the thread sanitizer too: spawns into sub-emitters cross the jobs' threads.
    std::vector<ParticleSystem*> systems;
    // All share one name, which is harmless because the driver and the probe go by pointer.
    for (int i = 0; i < 100; ++i)
        systems.push_back(&Make("Many", 20.0f));
    // Links 0 to 1, 10 to 11 and so on up to 90 to 91: ten pairs, leaving 80 systems on their own.
    for (int i = 0; i + 1 < 100; i += 10)
        Link(*systems[size_t(i)], *systems[size_t(i + 1)], kSubEmitterBirth);
    for (int frame = 0; frame < 300; ++frame)
    {
        ParticleSystem::UpdateLiveSystems(0.0);
        // No SyncAllJobs in between: the end of the frame has to complete the pending jobs by
        // itself.
        ParticleSystem::EndOfFrameAll();
    }
    // Each of the 100 systems is stepped once a frame, sub-emitters included. A sub-emitter run as
    // a root too would push the total above 30000.
    EXPECT_EQ(s_Order.size(), 100u * 300u);
    for (ParticleSystem* s : systems)
        EXPECT_FALSE(s->IsJobPending());
}

// Waiting for a job and completing it are separate: SyncJobs ends the pending state in both cases,
// but the completion work runs only when time advanced.
TEST_F(ParticleUpdateDriver, AFrameThatDidNotAdvanceWaitsForTheJobWithoutCompletingIt)
{
    struct Case
    {
        float delta;
        bool completed;
    };
    for (const Case& c : {Case{0.0f, false}, Case{0.02f, true}})
    {
        ParticleSystem& a = Make("A");
        GetParticleSystemManagerPtr()->SetFrameDeltaTimes(c.delta, c.delta);
        ParticleSystem::UpdateLiveSystems(0.0);
        ASSERT_TRUE(a.IsJobPending());
        // The completion empties the trigger lists; a frame of delta 0 leaves them alone.
        a.GetParticles()->TriggerList(0).push_back(7);
        // For delta 0 the 7 pushed above survives; for 0.02 the list is empty afterwards.
        a.SyncJobs();
        EXPECT_FALSE(a.IsJobPending());
        EXPECT_EQ(a.GetParticles()->TriggerList(0).empty(), c.completed) << "delta " << c.delta;
        // Taken off the list so that the first case's system gets no job in the second case. The
        // object itself lives until TearDown.
        a.RemoveFromManager();
    }
}

// A system that has stopped emitting and has no particles is retired in every case; the table
// varies only whether its GameObject is deactivated as well.
TEST_F(ParticleUpdateDriver, FinishedSystemsRetireWithTheirStopActions)
{
    struct Case
    {
        const char* what;
        int32_t stopAction;
        bool worldPlaying;
        bool subEmitter;
        bool activeAfter;
    };
    // Stop action 1 deactivates only in a playing world and only for a system that is not a
    // sub-emitter. The last two rows each drop one of these conditions.
    const Case cases[] = {
        {"no action", 0, true, false, true},
        {"deactivate", 1, true, false, false},
        {"deactivate outside play", 1, false, false, true},
        {"deactivate a sub-emitter", 1, true, true, true},
    };
    for (const Case& c : cases)
    {
        SetIsWorldPlaying(c.worldPlaying);
        // The rate of 0 leaves it without particles, so setting stopEmitting below is enough to
        // finish it.
        ParticleSystem& s = Make("Finished");
        s.GetMainSettings().stopAction = c.stopAction;
        s.GetState().stopEmitting = true;
        // Set by hand, with no link. No UpdateLiveSystems follows, so the driver does not work the
        // flag out again before the retirement pass.
        s.GetState().isSubEmitter = c.subEmitter;
        ParticleSystem::EndOfFrameAll();
        EXPECT_EQ(s.GetManagerIndex(), -1) << c.what;
        EXPECT_EQ(s.GetState().playState, kParticleStopped) << c.what;
        EXPECT_EQ(s.GetGameObjectPtr()->IsSelfActive(), c.activeAfter) << c.what;
    }
}

// Covers each half of the finished condition alone: one system has no particles but still emits,
// the other has stopped but still holds particles.
TEST_F(ParticleUpdateDriver, ASystemStillEmittingOrWithParticlesStaysListed)
{
    ParticleSystem& emitting = Make("Emitting");
    ParticleSystem& withParticles = Make("WithParticles", 50.0f);
    // Must come before stopEmitting is set, because this frame gives the second system its
    // particle: 50 a second for 0.02 s.
    Frame();
    withParticles.GetState().stopEmitting = true;
    ParticleSystem::EndOfFrameAll();
    EXPECT_GE(emitting.GetManagerIndex(), 0);
    EXPECT_GE(withParticles.GetManagerIndex(), 0);
}

// First and Second are neighbours at the end of the list, at 1 and 2. If removing First moves
// Second into slot 1, a pass that simply goes on to slot 2 would miss it.
TEST_F(ParticleUpdateDriver, TwoSystemsRetiringInOnePassAreBothExamined)
{
    ParticleSystem& keep = Make("Keep");
    ParticleSystem& first = Make("First");
    ParticleSystem& second = Make("Second");
    first.GetState().stopEmitting = true;
    second.GetState().stopEmitting = true;
    ParticleSystem::EndOfFrameAll();
    EXPECT_GE(keep.GetManagerIndex(), 0);
    EXPECT_EQ(first.GetManagerIndex(), -1);
    EXPECT_EQ(second.GetManagerIndex(), -1);
}

TEST_F(ParticleUpdateDriver, AParentDeactivatedByItsStopActionRetiresItsListedChildAndCompletesBothJobs)
{
    // Stop action 1 deactivates only while the world is playing.
    SetIsWorldPlaying(true);
    ParticleSystem& parent = Make("Parent");
    // Not added to m_Made: it becomes a child of the parent's object and is destroyed with it.
    GameObject* childGo = CreateGameObject("Child", "Transform", "ParticleSystem", nullptr);
    childGo->QueryTransform()->SetParent(parent.GetGameObjectPtr()->QueryTransform());
    ParticleSystem& child = *childGo->QueryComponent<ParticleSystem>();
    child.GetState().playState = kParticlePlaying;
    // The child is still emitting, so it is not finished itself. It can leave the list only
    // because its parent's object is deactivated.
    child.GetState().stopEmitting = false;
    child.AddToManager();
    // The child comes after its parent in the list and still has a job when the parent retires.
    parent.GetMainSettings().stopAction = 1;
    parent.GetState().stopEmitting = true;
    // Gives both systems a job and leaves them pending, so the end of the frame must cope with a
    // deactivation that reaches a system whose job is not yet completed.
    ParticleSystem::UpdateLiveSystems(0.0);
    ParticleSystem::EndOfFrameAll();
    EXPECT_FALSE(parent.GetGameObjectPtr()->IsSelfActive());
    EXPECT_EQ(parent.GetManagerIndex(), -1);
    EXPECT_EQ(child.GetManagerIndex(), -1);
    EXPECT_FALSE(parent.IsJobPending());
    EXPECT_FALSE(child.IsJobPending());
}

// Every system first gets an equal share, capped at its particle count; the remainder is then
// handed out from the front.
TEST(CollisionRaycastBudget, SharesEquallyThenGivesWhatIsLeftInOrder)
{
    struct Case
    {
        std::vector<uint64_t> particles;
        int64_t budget;
        std::vector<int64_t> expected;
    };
    // In the first row 90 / 3 is 30 each; the middle system needs 10, and the 20 left over raise
    // the first to 50. For three systems and a budget of 2 the equal share is 0, so the first
    // takes both. A negative budget counts as none.
    const Case cases[] = {
        {{100, 10, 100}, 90, {50, 10, 30}},
        {{100, 10, 100}, 0, {0, 0, 0}},
        {{100, 10, 100}, -5, {0, 0, 0}},
        {{5, 5}, 100, {5, 5}},
        {{7}, 4, {4}},
        {{3, 3, 3}, 2, {2, 0, 0}},
    };
    for (const Case& c : cases)
    {
        // Filled with -1, which no result can be, so an entry left unwritten shows up.
        std::vector<int64_t> budgets(c.particles.size(), -1);
        ShareCollisionRaycastBudget(c.particles.data(), budgets.data(), c.particles.size(), c.budget);
        EXPECT_EQ(budgets, c.expected) << "budget " << c.budget;
    }
}

// The cadence object carries the count from frame to frame, so each quality starts with a new one.
TEST(CollisionRaycastBudget, QualityTwoCollidesInOneFrameOfFiveOthersInEvery)
{
    for (int32_t quality : {0, 1, 2})
    {
        CollisionCadence cadence;
        std::string frames;
        for (int frame = 0; frame < 10; ++frame)
            frames += AdvanceCollisionCadence(cadence, quality) ? 'x' : '.';
        // At quality 2 the call returns true on the fifth and tenth frames, not on the first.
        EXPECT_EQ(frames, quality == 2 ? "....x....x" : "xxxxxxxxxx") << "quality " << quality;
    }
}

// The child is linked by its transform only, not as a sub-emitter, so the stop has to reach it
// through the hierarchy.
TEST_F(ParticleUpdateDriver, AHierarchyOperationCompletesTheJobsOfTheSystemsItChanges)
{
    ParticleSystem& parent = Make("Parent", 50.0f);
    GameObject* childGo = CreateGameObject("Child", "Transform", "ParticleSystem", nullptr);
    childGo->QueryTransform()->SetParent(parent.GetGameObjectPtr()->QueryTransform());
    ParticleSystem& child = *childGo->QueryComponent<ParticleSystem>();
    child.GetModules()->m_EmissionModule.m_RateOverTime.Reset(kCurveModeConstant, 50.0f);
    child.GetState().playState = kParticlePlaying;
    child.GetState().stopEmitting = false;
    child.AddToManager();
    // Gives both systems particles first; otherwise the zero counts at the end would prove
    // nothing.
    for (int frame = 0; frame < 5; ++frame)
        Frame();
    // Left without a sync on purpose of the test: the stop must meet jobs that are still pending.
    ParticleSystem::UpdateLiveSystems(0.0);
    ASSERT_TRUE(parent.IsJobPending());
    ASSERT_TRUE(child.IsJobPending());
    HandledSubEmitterList handled(kMemTempAlloc);
    // Each job has to be completed before its system is cleared, since a job still running could
    // write to particles being removed.
    StopHierarchy(*parent.GetGameObjectPtr()->QueryTransform(), true, kParticleStopEmittingAndClear, handled);
    EXPECT_FALSE(parent.IsJobPending());
    EXPECT_FALSE(child.IsJobPending());
    EXPECT_EQ(parent.GetParticles()->GetCount(), 0u);
    EXPECT_EQ(child.GetParticles()->GetCount(), 0u);
}

// Stop action 2 does not destroy the object during the retirement pass; it queues a delayed call
// for it, which is what the test looks for.
TEST_F(ParticleUpdateDriver, AFinishedSystemWithStopActionTwoHasItsGameObjectDestroyed)
{
    // A delayed-call manager of this test's own, when the process has none.
    DelayedCallManager* made = nullptr;
    if (GetDelayedCallManager() == nullptr)
    {
        made = NewObject<DelayedCallManager>();
        SetManagerInContext(kDelayedCallManagerSlot, made);
    }
    DelayedCallManager& delayed = *GetDelayedCallManager();
    SetIsWorldPlaying(true);
    ParticleSystem& s = Make("Destroyed");
    s.GetMainSettings().stopAction = 2;
    s.GetState().stopEmitting = true;
    // The delayed call is looked up and cancelled by instance ID, not by pointer.
    const InstanceID go = s.GetGameObjectPtr()->GetInstanceID();
    ParticleSystem::EndOfFrameAll();
    EXPECT_TRUE(delayed.HasDelayedCall(go, &DelayedDestroyCallback, nullptr, nullptr));
    // The fixture destroys it itself.
    delayed.CancelAllCallDelayed(go);
    if (made != nullptr)
    {
        // The slot is emptied before the manager is destroyed, so the context never points at a
        // dead one. A manager that was already there is left in place.
        SetManagerInContext(kDelayedCallManagerSlot, nullptr);
        DestroySingleObject(made);
    }
}
