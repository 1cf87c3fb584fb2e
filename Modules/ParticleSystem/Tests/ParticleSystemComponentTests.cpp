// The particle system component: its class set-up and clean-up, the module's registration, the
// play state, play-on-awake over nested systems, the emitter's placement and velocity, and the
// stored form.
#include "Modules/ParticleSystem/Core/ParticleSystem.h"
#include "Modules/ParticleSystem/Core/ParticleSystemClass.h"
#include "Modules/ParticleSystem/Core/ParticleSystemManager.h"
#include "Modules/ParticleSystem/Rendering/ParticleSystemRenderer.h"
#include "Modules/ParticleSystem/Tests/StoredFieldNames.h"
#include "Runtime/Testing/Transfer/RecordTransferHelpers.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Core/Modules/EngineLifecycleCallbacks.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Core/Modules/ParticleSystemInterface.h"
#include "Runtime/Core/Modules/PhysicsModuleInterface.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Objects/TypeManager.h"
#include "Runtime/Settings/PlayerLoopCallbacks.h"
#include "Runtime/Testing/Graphics/GraphicsTestSupport.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/Player/PlayerTestSupport.h"
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{
// Fixture that owns the root objects a test makes and keeps the process-wide playing flag from
// leaking between tests. SetUp saves the flag and switches it off, a test may switch it on for
// itself, and TearDown puts the saved value back. The manager and the class registrations are
// process-wide too, but the fixture does not restore them, so a test that cleans the class up must
// set it up again.
class ParticleSystemComponent : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Each system brings its renderer, whose class set-up needs the renderers' environment.
        rendertest::EnsureRendererEnvironment();
        playertests::EnsurePlayerObjectModel();
        // The world starts playing in a process, and earlier tests may leave it either way: here
        // it stands still unless a test starts it, so that added systems do not play on awake.
        m_WasPlaying = IsWorldPlaying();
        SetIsWorldPlaying(false);
    }
    void TearDown() override
    {
        // Only roots are listed, because destroying a root takes its children with it; a listed
        // child would be destroyed twice.
        for (GameObject* go : m_Made)
            DestroyGameObjectHierarchy(*go);
        SetIsWorldPlaying(m_WasPlaying);
    }

    // A game object with a transform and, when asked, a particle system, below `parent`.
    GameObject& Make(const char* name, bool withSystem, GameObject* parent = nullptr)
    {
        // The component names form a list ended by nullptr. Without a system the third argument is
        // itself nullptr and ends the list after the transform, so the last argument matters only
        // when a system is asked for.
        GameObject* go = CreateGameObject(name, "Transform", withSystem ? "ParticleSystem" : nullptr, nullptr);
        if (parent != nullptr)
            go->QueryTransform()->SetParent(parent->QueryTransform());
        else
            m_Made.push_back(go);
        return *go;
    }
    // Dereferences the query result unchecked, so the object must have been made with `withSystem`
    // true.
    static ParticleSystem& SystemOf(GameObject& go) { return *go.QueryComponent<ParticleSystem>(); }

    // Roots in the order they were made. A test that destroys its newest root itself relies on
    // this order to drop the right entry with pop_back.
    std::vector<GameObject*> m_Made;
    bool m_WasPlaying = true;
};

// Sets the class up again with the manager seeded from a clock at 0.
void ReinitializeClassWithClockAtZero()
{
    ParticleSystem::CleanupClass();
    // The clock has to be in place before InitializeClass, which makes the manager and seeds it.
    // It is taken away again afterwards so that later set-ups do not start from 0 as well.
    SetParticleSystemSeedClock([]() -> uint32_t { return 0; });
    ParticleSystem::InitializeClass();
    SetParticleSystemSeedClock(nullptr);
}

// Fills callback slots without doing anything. Its address is also what the clean-up loop passes
// to Unregister to take the fillers out again.
void NoGeometryWork(VisibleRendererList*, uint32_t, const CullingContext&, const CullingParameters&) {}

GlobalCallbacks::VisibleRenderersCallback& BeforeGeometryArray()
{
    // The tests count registrations in this one array, so the index must be the one the class
    // set-up registers under; with another index the counts would not move.
    return GetGlobalCallbacks().visibleRenderersOfType[8];
}
} // namespace

// The class set-up makes the manager and registers its callbacks; the stage slots are the
// module's start's, which the class clean-up leaves alone: they do nothing without a manager.
TEST_F(ParticleSystemComponent, ClassSetUpMakesTheManagerAndCleanUpTakesItBack)
{
    // The lookup by stored type number must give the very same RTTI object as the static type. It
    // is an ASSERT because the next check dereferences `type`.
    const RTTI* type = FindTypeByPersistentID(198);
    ASSERT_EQ(type, ParticleSystem::GetTypeStatic());
    EXPECT_STREQ(type->base->className, "Component");

    EXPECT_NE(GetParticleSystemManagerPtr(), nullptr);
    EXPECT_GE(GetParticleTransformChangeSystem(), 0);
    EXPECT_GE(GetParticleHierarchyChangeSystem(), 0);
    // A slot with a device fence and no job fence is waited for by dropping the fence number.
    ParticleSystemManager& manager = *GetParticleSystemManagerPtr();
    manager.SetRenderFence(1, 42);
    manager.WaitForRenderJobs();
    EXPECT_EQ(manager.GetRenderFence(1), 0u);
    EXPECT_TRUE(manager.GetRenderJobFence(0).IsEmpty());
    // The counts are taken while the class is set up and compared as differences, since other code
    // may have callbacks in the same arrays. With 3 entries here, clean-up must leave 2 and set-up
    // must return to 3.
    const uint32_t afterLoad = GetGlobalCallbacks().didLoadLevel.GetCount();
    const uint32_t beforeGeometry = BeforeGeometryArray().GetCount();

    ParticleSystem::CleanupClass();
    EXPECT_EQ(GetParticleSystemManagerPtr(), nullptr);
    EXPECT_EQ(GetGlobalCallbacks().didLoadLevel.GetCount(), afterLoad - 1);
    EXPECT_EQ(BeforeGeometryArray().GetCount(), beforeGeometry - 1);
    EXPECT_EQ(GetParticleHierarchyChangeSystem(), -1);

    // Besides being checked, this call gives the process its manager back; later tests use it and
    // the fixture does not make one.
    ParticleSystem::InitializeClass();
    EXPECT_EQ(GetGlobalCallbacks().didLoadLevel.GetCount(), afterLoad) << "set-up again registers once";
    EXPECT_EQ(BeforeGeometryArray().GetCount(), beforeGeometry);
}

TEST_F(ParticleSystemComponent, AFullCullingArrayIsReportedAndTheRestOfTheSetUpRuns)
{
    // The class is taken down first so that its own callback leaves the array. `before` then
    // counts only foreign entries, and the filled array has no room left when the set-up tries to
    // register.
    ParticleSystem::CleanupClass();
    const uint32_t before = BeforeGeometryArray().GetCount();
    // The same function is registered again and again, so the array must accept duplicates. With 3
    // entries present, kMaxCallback - 3 fillers go in.
    while (BeforeGeometryArray().GetCount() < kMaxCallback)
        BeforeGeometryArray().Register(&NoGeometryWork);
    {
        LogCapture log;
        ParticleSystem::InitializeClass();
        EXPECT_EQ(log.Count("Callback registration failed. Increase kMaxCallback."), 1);
    }
    EXPECT_NE(GetParticleSystemManagerPtr(), nullptr);
    EXPECT_GE(GetParticleHierarchyChangeSystem(), 0);
    // This clean-up runs while the class's callback is absent from the full array. The fillers go
    // next, one per Unregister call, and only then is the class set up again, so that this time
    // its registration finds a free slot.
    ParticleSystem::CleanupClass();
    while (BeforeGeometryArray().GetCount() > before)
        BeforeGeometryArray().Unregister(&NoGeometryWork);
    ParticleSystem::InitializeClass();
}

TEST_F(ParticleSystemComponent, TheInterfaceAndTheStagesFollowTheModulesLifecycleEntries)
{
    // The counts before registration serve twice: each is the index of the entry the module is
    // about to add, and the length the array is cut back to at the end. With 4 entries before, the
    // new one sits at index 4.
    EngineLifecycleCallbacks& registry = GetEngineLifecycleCallbacks();
    const uint32_t initialized = registry.afterEngineInitialized.GetCount();
    const uint32_t cleanup = registry.engineCleanup.GetCount();
    const uint32_t internalCalls = registry.afterInternalCallsRegistered.GetCount();
    RegisterParticleSystemModule();
    ASSERT_EQ(registry.afterEngineInitialized.GetCount(), initialized + 1);
    ASSERT_EQ(registry.engineCleanup.GetCount(), cleanup + 1);
    ASSERT_EQ(registry.afterInternalCallsRegistered.GetCount(), internalCalls + 1);

    // Entries store their function under a general type, so it is cast back to the form without
    // arguments before the call. Calling only the entry just added runs this module's start
    // without starting the others again.
    reinterpret_cast<void (*)()>(registry.afterEngineInitialized.GetEntry(initialized).function)();
    ASSERT_NE(GetParticleSystemInterface(), nullptr);
    GetParticleSystemInterface()->SyncAll();
    PlayerLoopCallbacks& loop = GetPlayerLoopCallbacks();
    for (int32_t slot : {kParticleSystemsUpdateSlot, kParticleSystemsEndOfFrameSlot})
        EXPECT_STREQ(GetPlayerLoopSlotWriter(slot).library, "ParticleSystem") << "the start fills stage " << slot;
    reinterpret_cast<void (*)()>(registry.engineCleanup.GetEntry(cleanup).function)();
    EXPECT_EQ(GetParticleSystemInterface(), nullptr);
    for (int32_t slot : {kParticleSystemsUpdateSlot, kParticleSystemsEndOfFrameSlot})
        EXPECT_EQ(loop.slots[slot], nullptr) << "the shut-down empties stage " << slot;

    // Removes entries from the end until the earlier count is reached, handing Unregister each
    // last entry's own function. Without this the module would stay registered once more for the
    // rest of the process.
    auto trim = [](CallbackArray<>& array, uint32_t count) {
        while (array.GetCount() > count)
            array.Unregister(reinterpret_cast<CallbackArray<>::Function>(array.GetEntry(array.GetCount() - 1).function));
    };
    trim(registry.afterEngineInitialized, initialized);
    trim(registry.engineCleanup, cleanup);
    trim(registry.afterInternalCallsRegistered, internalCalls);
}

TEST_F(ParticleSystemComponent, SmartResetDrawsEachNewSystemItsOwnSeed)
{
    ReinitializeClassWithClockAtZero();
    // Adding the component resets it.
    ParticleSystem& first = SystemOf(Make("First", true));
    ParticleSystem& second = SystemOf(Make("Second", true));
    // The expected number is the first seed drawn from a manager seeded at 0. It holds only while
    // `first` is the first system made after the class set-up; anything that draws a seed earlier
    // changes it.
    EXPECT_EQ(uint32_t(first.GetMainSettings().randomSeed), 1900725526u);
    EXPECT_NE(first.GetMainSettings().randomSeed, second.GetMainSettings().randomSeed);

    // Both values are moved off their defaults, so the checks after SmartReset can only pass if
    // the reset really wrote them back.
    first.GetMainSettings().lengthInSec = 9.0f;
    first.GetModules()->m_EmissionModule.SetEnabled(false);
    first.SmartReset();
    EXPECT_EQ(first.GetMainSettings().lengthInSec, 5.0f) << "the settings go back to their defaults";
    EXPECT_TRUE(first.GetModules()->m_EmissionModule.GetEnabled());
}

TEST_F(ParticleSystemComponent, AnAddedSystemBringsItsRenderer)
{
    ASSERT_EQ(FindTypeByPersistentID(199), ParticleSystemRenderer::GetTypeStatic());
    GameObject& go = Make("System", true);
    ASSERT_NE(go.QueryComponent<ParticleSystemRenderer>(), nullptr);
    // Adding the component has already reset it once. This second reset must find the renderer
    // that is there instead of adding another.
    SystemOf(go).SmartReset();
    EXPECT_EQ(CountComponentsOfClass(go, ParticleSystemRenderer::GetTypeStatic()), 1) << "one renderer is enough";

}

TEST_F(ParticleSystemComponent, AnUnseenSystemIsCulledOnlyWhenItsCourseCanBeWorkedOut)
{
    const bool wasPlaying = IsWorldPlaying();
    // Play is on before the system is made, so it may already start on awake. That does not
    // disturb the cases, because `playListed` begins each of them from a fresh state.
    SetIsWorldPlaying(true);
    ParticleSystem& system = SystemOf(Make("System", true));
    ASSERT_TRUE(system.GetGameObjectPtr()->QueryComponent<ParticleSystemRenderer>()->IsInScene());
    // Brings the system to a state that can be culled: a default state drops the culled flag and
    // whatever a refusal changed, then the system is set playing and listed. Calling it for a
    // system already in the list does not list it twice.
    auto playListed = [&] {
        system.GetState() = ParticleSystemState();
        system.GetState().playState = kParticlePlaying;
        system.AddToManager();
    };

    // Each entry spoils one field of a state that would otherwise be culled, as the successful
    // Cull further down shows, so a refusal can come from that field alone.
    struct Refusal
    {
        const char* label;
        void (*apply)(ParticleSystemState&);
    } refusals[] = {
        {"unpredictable", [](ParticleSystemState& s) { s.supportsProcedural = false; }},
        {"changed by scripts", [](ParticleSystemState& s) { s.proceduralInvalidated = true; }},
    };
    for (const Refusal& r : refusals)
    {
        SCOPED_TRACE(r.label);
        playListed();
        r.apply(system.GetState());
        system.Cull();
        EXPECT_FALSE(system.GetState().culled);
        EXPECT_GE(system.GetManagerIndex(), 0);
    }
    playListed();
    SetIsWorldPlaying(false);
    system.Cull();
    EXPECT_FALSE(system.GetState().culled) << "outside play";
    SetIsWorldPlaying(true);

    // The state is the one the refused call left behind. Only the playing flag differs between the
    // two calls, which pins the earlier refusal on it.
    system.Cull();
    EXPECT_TRUE(system.GetState().culled);
    EXPECT_EQ(system.GetManagerIndex(), -1) << "a culled system is not updated";
    EXPECT_TRUE(system.IsPlaying());

    // Seen again while still playing: back in the live list.
    system.GetGameObjectPtr()->QueryComponent<ParticleSystemRenderer>()->RendererBecameVisible();
    EXPECT_FALSE(system.GetState().culled);
    EXPECT_GE(system.GetManagerIndex(), 0);

    // Seen again after its course ended: stopped and cleared.
    system.Cull();
    // The particles are added after the cull so that the clearing has something to remove. The
    // time of 11 s lies beyond 5 + 5 = 10 s, when the last particle born in the cycle would have
    // died.
    system.GetParticles()->Resize(4);
    system.GetState().time = 11.0f; // past the 5 s cycle and the 5 s lifetime of a non-looping system
    system.GetMainSettings().looping = false;
    system.LeaveCulledState();
    EXPECT_TRUE(system.IsStopped());
    EXPECT_EQ(system.GetParticles()->GetCount(), 0u);
    EXPECT_EQ(system.GetManagerIndex(), -1);
    SetIsWorldPlaying(wasPlaying);
}

TEST_F(ParticleSystemComponent, ARestartReseedsTheModulesFromTheSystemsSeed)
{
    ParticleSystem& system = SystemOf(Make("System", true));
    system.GetMainSettings().randomSeed = 1234;
    system.ReseedModules();
    InitialModule& initial = system.GetModules()->m_InitialModule;
    ShapeModule& shape = system.GetModules()->m_ShapeModule;
    // Copies, not references: the SetSeed(99) calls below change the modules' generators but not
    // these. Moving the generators away first makes a ReseedModules that did nothing fail the
    // comparison.
    const Random4 initialAfterReseed = initial.random;
    const Random4 shapeAfterReseed = shape.random;
    initial.random.SetSeed(99);
    shape.random.SetSeed(99);
    system.ReseedModules();
    // Comparing the raw bytes checks the whole generator state, not just the next number it would
    // give.
    EXPECT_EQ(std::memcmp(&initial.random, &initialAfterReseed, sizeof(Random4)), 0);
    EXPECT_EQ(std::memcmp(&shape.random, &shapeAfterReseed, sizeof(Random4)), 0);
}

TEST_F(ParticleSystemComponent, TheLiveListKeepsEachMembersIndex)
{
    ParticleSystem& a = SystemOf(Make("A", true));
    ParticleSystem& b = SystemOf(Make("B", true));
    ParticleSystem& c = SystemOf(Make("C", true));
    // Taken by reference, so later sizes are read from the list itself. The world stands still, so
    // making the three systems does not list them; the list may hold others, hence the sizes
    // relative to `before`.
    ParticleSystemLiveList<ParticleSystem>& live = GetParticleSystemManagerPtr()->GetLiveSystems();
    const size_t before = live.size();
    a.AddToManager();
    b.AddToManager();
    c.AddToManager();
    a.AddToManager();  // already listed
    ASSERT_EQ(live.size(), before + 3);

    // With `before` at 0 the list is a, b, c. Removing a moves c from index 2 to 0 and gives c, b,
    // so c's stored index must change with it. That leaves b last, which the next step depends on.
    a.RemoveFromManager();  // from the middle: the last one takes its place
    EXPECT_EQ(a.GetManagerIndex(), -1);
    EXPECT_EQ(live[size_t(c.GetManagerIndex())], &c);
    EXPECT_EQ(c.GetManagerIndex(), int32_t(before));
    b.Pause();  // the last one: the list only shrinks
    EXPECT_EQ(b.GetManagerIndex(), -1);
    EXPECT_EQ(live.size(), before + 1);
    DestroyGameObjectHierarchy(c.GetGameObject());  // a destroyed system leaves the list
    // `c` was made last, so its object is the last entry. Without dropping it TearDown would
    // destroy the object a second time.
    m_Made.pop_back();
    EXPECT_EQ(live.size(), before);
}

TEST_F(ParticleSystemComponent, StopPauseAndClear)
{
    ParticleSystem& system = SystemOf(Make("System", true));
    ParticleSystemState& state = system.GetState();

    // The play state is written directly, so each part starts from a known state without the rest
    // of what starting play involves.
    state.playState = kParticlePlaying;
    system.Pause();
    EXPECT_TRUE(system.IsPaused());
    EXPECT_FALSE(state.needRestart) << "play resumes where it paused";

    // Nothing to keep: stopping clears at once.
    state.playState = kParticlePlaying;
    // The argument chooses what happens to living particles: true only ends the emission and lets
    // them live on, false removes them at once. With no particles left, true stops the system as
    // well.
    system.Stop(true);
    EXPECT_TRUE(state.needRestart) << "play starts again from the beginning";
    EXPECT_TRUE(system.IsStopped());
    EXPECT_FALSE(system.IsEmitting());

    // Particles to keep: the system plays on without emitting until they die.
    state.playState = kParticlePlaying;
    // The Stop above left emission off. Switching it on again makes the IsEmitting check below
    // depend on the next Stop.
    state.stopEmitting = false;
    system.GetParticles()->Resize(3);
    system.Stop(true);
    EXPECT_TRUE(system.IsPlaying());
    EXPECT_FALSE(system.IsEmitting());
    EXPECT_EQ(system.GetParticles()->GetCount(), 3u);
    EXPECT_TRUE(system.IsAliveNow());

    system.Stop(false);
    EXPECT_EQ(system.GetParticles()->GetCount(), 0u);
    // The empty box keeps a width of 0.00002 instead of collapsing to 0. The tolerance of
    // 0.0000001 is small enough to tell the two apart.
    EXPECT_NEAR(state.boundsMax.x - state.boundsMin.x, 0.00002f, 1e-7f) << "an empty system's box";
    EXPECT_TRUE(system.IsStopped());
    EXPECT_FALSE(system.IsAliveNow());
}

TEST_F(ParticleSystemComponent, DeactivationStopsClearsAndUnlists)
{
    ParticleSystem& system = SystemOf(Make("System", true));
    system.GetState().playState = kParticlePlaying;
    system.GetParticles()->Resize(5);
    system.AddToManager();
    system.Deactivate(kNormalDeactivate);
    EXPECT_TRUE(system.IsStopped());
    // Unlike Pause, deactivation asks for a restart, so the next play begins anew and does not
    // resume.
    EXPECT_TRUE(system.GetState().needRestart);
    EXPECT_EQ(system.GetParticles()->GetCount(), 0u);
    EXPECT_EQ(system.GetManagerIndex(), -1);
}

TEST_F(ParticleSystemComponent, PlayOnAwakeReachesOnlyTheUnbrokenChainOfSystems)
{
    // The tree is Root > Nested > Deeper on one side and Root > Plain > BelowPlain on the other.
    // Only Root goes into the fixture's list, since the others hang below it.
    GameObject& root = Make("Root", true);
    GameObject& nested = Make("Nested", true, &root);
    GameObject& plain = Make("Plain", false, &root);
    GameObject& belowPlain = Make("BelowPlain", true, &plain);
    GameObject& deeper = Make("Deeper", true, &nested);

    // The search climbs while the parent has a system: from Deeper over Nested to Root. From
    // BelowPlain it stops at once, because Plain has none, although Root above it does.
    EXPECT_EQ(SystemOf(deeper).FindRootSystem(), &SystemOf(root));
    EXPECT_EQ(SystemOf(belowPlain).FindRootSystem(), &SystemOf(belowPlain)) << "a parent without a system ends the chain";

    SystemOf(deeper).FindRootSystem()->SetPlayOnAwakeRecursive(false);
    EXPECT_FALSE(SystemOf(root).GetMainSettings().playOnAwake);
    EXPECT_FALSE(SystemOf(nested).GetMainSettings().playOnAwake);
    EXPECT_FALSE(SystemOf(deeper).GetMainSettings().playOnAwake);
    EXPECT_TRUE(SystemOf(belowPlain).GetMainSettings().playOnAwake);

    // The hierarchy-change callback hands a changed system's value to the systems below it.
    SystemOf(nested).GetMainSettings().playOnAwake = true;
    // The callback takes an array of changed transforms and its length; here it is one local
    // entry. Nested was set apart from both neighbours first, so the checks show that its value
    // travels down to Deeper and not up to Root.
    TransformAccess changed = nested.QueryTransform()->GetTransformAccess();
    PropagatePlayOnAwakeToChildren(&changed, 1);
    EXPECT_TRUE(SystemOf(deeper).GetMainSettings().playOnAwake);
    EXPECT_FALSE(SystemOf(root).GetMainSettings().playOnAwake);
}

namespace
{
// Reports 7 on each axis for whatever object it is asked about, so a velocity wrongly taken from
// physics would show up as 7 instead of 0.
class FakePhysics : public PhysicsModuleInterface
{
public:
    void GetRigidbodyVelocity(Object&, float velocity[3]) override
    {
        velocity[0] = velocity[1] = velocity[2] = 7.0f;
    }
};
}

TEST_F(ParticleSystemComponent, WithoutABodyTheEmitterHasNoVelocityToFollow)
{
    ParticleSystem& system = SystemOf(Make("System", true));
    // The process-wide interface will point at this local, so the previous one must be put back
    // before the test returns. The loop therefore uses EXPECT, which carries on after a failure;
    // an ASSERT would leave early and skip the restoring lines.
    FakePhysics physics;
    PhysicsModuleInterface* previous = GetPhysicsInterface();
    SetPhysicsInterface(&physics);
    const bool wasPlaying = IsWorldPlaying();
    SetIsWorldPlaying(true);
    for (bool follow : {true, false})
    {
        system.GetMainSettings().useRigidbodyForVelocity = follow;
        // Set to true beforehand, so that the false checked below must come from the call, whether
        // or not the setting asks to follow a body.
        system.GetState().velocityValid = true;
        system.UpdateRigidbodyVelocity(system.GetState());
        EXPECT_FALSE(system.GetState().velocityValid) << follow;
        EXPECT_EQ(system.GetState().rigidbodyVelocity.x, 0.0f);
    }
    SetIsWorldPlaying(wasPlaying);
    SetPhysicsInterface(previous);
}

TEST_F(ParticleSystemComponent, EmitterPlacementByScalingMode)
{
    GameObject& parent = Make("Parent", false);
    parent.QueryTransform()->SetLocalScale(Vector3f(2.0f, 2.0f, 2.0f));
    GameObject& go = Make("Emitter", true, &parent);
    Transform& transform = *go.QueryTransform();
    transform.SetLocalPosition(Vector3f(1.0f, 0.0f, 0.0f));
    transform.SetLocalScale(Vector3f(3.0f, 3.0f, 3.0f));
    ParticleSystem& system = SystemOf(go);
    const ParticleSystemState& state = system.GetState();

    struct Case
    {
        int32_t scalingMode;
        float matrixScale, emitterScale, shapeScale;
    };
    // The parent scales by 2 and the emitter by 3. Mode 0 multiplies them to 6, mode 1 keeps the
    // 3, and mode 2 leaves the matrix at 1 and hands the 6 to the shape.
    const Case cases[] = {
        {0, 6.0f, 6.0f, 1.0f},  // the whole hierarchy's scale
        {1, 3.0f, 3.0f, 1.0f},  // the emitter's own scale only
        {2, 1.0f, 1.0f, 6.0f},  // the scale shapes the emission only
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.scalingMode);
        system.GetMainSettings().scalingMode = c.scalingMode;
        system.UpdateEmitterTransform(transform);
        EXPECT_NEAR(state.localToWorld.Get(0, 0), c.matrixScale, 1e-5f);
        // The position is the same in each mode: local x of 1 under a parent scale of 2 gives 2.
        // The mode changes the scale in the matrix, not where the emitter stands.
        EXPECT_NEAR(state.localToWorld.Get(0, 3), 2.0f, 1e-5f) << "placed under the scaled parent";
        EXPECT_NEAR(state.emitterScale.y, c.emitterScale, 1e-5f);
        EXPECT_NEAR(state.shapeScale.z, c.shapeScale, 1e-5f);
        EXPECT_NEAR(state.worldToLocal.Get(0, 0), 1.0f / c.matrixScale, 1e-5f);
        EXPECT_TRUE(CompareApproximatelyMatrix(state.simulationMatrix, state.localToWorld, 1e-6f));
    }
}

TEST_F(ParticleSystemComponent, CustomSimulationSpace)
{
    GameObject& space = Make("Space", false);
    space.QueryTransform()->SetLocalPosition(Vector3f(0.0f, 10.0f, 0.0f));
    GameObject& go = Make("Emitter", true);
    Transform& transform = *go.QueryTransform();
    transform.SetLocalPosition(Vector3f(1.0f, 2.0f, 3.0f));
    ParticleSystem& system = SystemOf(go);
    const ParticleSystemState& state = system.GetState();
    // The value 2 selects the custom space. The transform that defines it is still unset, which is
    // the first case tested.
    system.GetMainSettings().moveWithTransform = 2;

    // An unresolved custom transform is the identity: the emitter stays in world coordinates.
    system.UpdateEmitterTransform(transform);
    EXPECT_TRUE(CompareApproximatelyMatrix(state.simulationMatrix, transform.GetLocalToWorldMatrix(), 1e-6f));
    EXPECT_NEAR(state.localToWorld.Get(1, 3), 0.0f, 1e-6f);

    system.GetMainSettings().moveWithCustomTransform = space.QueryTransform();
    system.UpdateEmitterTransform(transform);
    EXPECT_NEAR(state.localToWorld.Get(1, 3), 10.0f, 1e-5f) << "the custom space's own matrix";
    // The emitter's y of 2 seen from a space at y 10 is 2 - 10 = -8. Here localToWorld describes
    // the custom space and simulationMatrix the emitter within it, so the two differ, unlike in
    // the scaling test.
    EXPECT_NEAR(state.simulationMatrix.Get(1, 3), -8.0f, 1e-5f) << "the emitter inside the custom space";
    EXPECT_NEAR(state.worldToLocal.Get(1, 3), -10.0f, 1e-5f);
}

namespace
{
// Lets the record helpers work on a live component by giving them a type name and forwarding the
// transfer. It holds a plain pointer and owns nothing, so reading into it changes the system
// itself, which must outlive it.
struct StoredSystem
{
    ParticleSystem* system;
    static const char* GetTypeString() { return "ParticleSystem"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer) { system->Transfer(transfer); }
};
}

TEST_F(ParticleSystemComponent, StoredFormRoundTrip)
{
    ParticleSystem& written = SystemOf(Make("Written", true));
    written.GetMainSettings().lengthInSec = 7.5f;
    // The mode must differ from the one a newly made system holds, or the first read below would
    // change nothing and ask for no refresh.
    written.GetMainSettings().scalingMode = 0;
    written.GetModules()->m_TrailModule.SetEnabled(true);
    StoredSystem stored{&written};

    TypeTree tree;
    const std::vector<std::string> names = StoredFieldNames(stored, tree);
    // The comparison covers order as well as names, so adding, renaming or moving a stored field
    // fails here.
    const std::vector<std::string> expected = {"m_GameObject", "lengthInSec", "simulationSpeed", "stopAction", "looping",
        "prewarm", "playOnAwake", "useUnscaledTime", "autoRandomSeed", "useRigidbodyForVelocity", "startDelay",
        "moveWithTransform", "moveWithCustomTransform", "scalingMode", "randomSeed", "InitialModule", "ShapeModule",
        "EmissionModule", "SizeModule", "RotationModule", "ColorModule", "UVModule", "VelocityModule",
        "InheritVelocityModule", "ForceModule", "ExternalForcesModule", "ClampVelocityModule", "NoiseModule",
        "SizeBySpeedModule", "RotationBySpeedModule", "ColorBySpeedModule", "CollisionModule", "TriggerModule",
        "SubModule", "LightsModule", "TrailModule", "CustomDataModule"};
    EXPECT_EQ(names, expected);
    EXPECT_EQ(tree.Root().GetNode().m_Version, 5);

    dynamic_array<uint8_t> bytes = WriteBinary(stored);
    GameObject& readObject = Make("Read", true);
    ParticleSystem& read = SystemOf(readObject);
    StoredSystem target{&read};
    ASSERT_TRUE(ReadBinary(bytes, target));
    read.SetGameObjectInternal(&readObject);  // the stored owner is the written system's
    EXPECT_EQ(read.GetMainSettings().lengthInSec, 7.5f);
    EXPECT_TRUE(read.GetModules()->m_TrailModule.GetEnabled());
    EXPECT_TRUE(read.GetState().proceduralInvalidated);
    EXPECT_TRUE(read.GetState().emitterRefreshRequested) << "the scaling mode changed";

    // A read that keeps the scaling mode asks for no refresh.
    read.GetState().emitterRefreshRequested = false;
    // The first read left the system with scaling mode 0, so the same bytes now bring no change.
    ASSERT_TRUE(ReadBinary(bytes, target));
    read.SetGameObjectInternal(&readObject);
    EXPECT_FALSE(read.GetState().emitterRefreshRequested);
}

TEST_F(ParticleSystemComponent, BigEndianStoredFormReadsTheSame)
{
    ParticleSystem& written = SystemOf(Make("Written", true));
    written.GetMainSettings().lengthInSec = 3.25f;
    // The four bytes all differ, so a missed byte swap would show: it would read 0x78563412.
    written.GetMainSettings().randomSeed = 0x12345678;
    written.GetModules()->m_NoiseModule.SetEnabled(true);
    const dynamic_array<uint8_t> little = playertests::WriteStreamed(written, false);
    const dynamic_array<uint8_t> big = playertests::WriteStreamed(written, true);
    EXPECT_FALSE(playertests::SameBytes(little, big));

    GameObject& readObject = Make("Read", true);
    ParticleSystem& read = SystemOf(readObject);
    ASSERT_TRUE(playertests::ReadStreamed(read, big, true));
    // Written out before the owner is put right, because the owner is part of the stored bytes.
    // With its own object set, `read` would no longer match `little`.
    EXPECT_TRUE(playertests::SameBytes(playertests::WriteStreamed(read, false), little));
    read.SetGameObjectInternal(&readObject);  // the stored owner is the written system's
    EXPECT_EQ(read.GetMainSettings().lengthInSec, 3.25f);
    EXPECT_EQ(read.GetMainSettings().randomSeed, 0x12345678);
    EXPECT_TRUE(read.GetModules()->m_NoiseModule.GetEnabled());
}

namespace
{
// An older layout: the playback speed under its old name, a scaling mode, and no noise module.
struct OlderStoredSystem
{
    float speed = 2.5f;
    int32_t scalingMode = 0;
    // A length of 0 lies below the allowed range, so reading it shows the limit at work: the
    // system ends up with 0.1.
    float lengthInSec = 0.0f;
    static const char* GetTypeString() { return "ParticleSystem"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The current version number keeps the conversions for older versions out of this test;
        // only the renamed field and the absent ones are left to handle.
        transfer.SetVersion(5);
        TRANSFER(lengthInSec);
        TRANSFER(speed);
        TRANSFER(scalingMode);
    }
};
}

TEST_F(ParticleSystemComponent, ReadThroughAnOlderLayout)
{
    ParticleSystem& read = SystemOf(Make("Read", true));
    // Switched on beforehand so that the check below can tell a module left alone from one put
    // back to a disabled state.
    read.GetModules()->m_NoiseModule.SetEnabled(true);
    OlderStoredSystem older;
    StoredSystem target{&read};
    ASSERT_TRUE(SafeReadInto(older, target, "ParticleSystem"));
    EXPECT_EQ(read.GetMainSettings().simulationSpeed, 2.5f) << "read from its old name";
    EXPECT_EQ(read.GetMainSettings().lengthInSec, 0.1f) << "checked right after its transfer";
    EXPECT_TRUE(read.GetModules()->m_NoiseModule.GetEnabled()) << "a module the file lacks keeps its values";
    EXPECT_TRUE(read.GetState().emitterRefreshRequested);
    EXPECT_TRUE(read.GetState().proceduralInvalidated);
}
