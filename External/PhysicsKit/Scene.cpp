/*
 * Runs the simulated world: it holds the actors, steps them with Bullet and delivers the results.
 * A step is split in two: simulate prepares actors and joints and starts a task, and fetchResults
 * waits for it, refreshes poses and then delivers trigger, contact and joint-break reports.
 * Between the two, m_Simulating bars adding and removing actors; during delivery,
 * m_DeliveringReports bars a new step. Actors sit in a dense list and know their own index in it.
 * The Bullet world, the query tree and the remembered shape pairs are updated together whenever an
 * actor joins, leaves or changes its shape.
 */
#include "External/PhysicsKit/Scene.h"

#include <algorithm>
#include <thread>
#include "External/PhysicsKit/Actor.h"
#include "External/PhysicsKit/CallLog.h"
#include "External/PhysicsKit/Internal/BulletGlobals.h"
#include "External/PhysicsKit/Internal/Convert.h"
#include "External/PhysicsKit/Internal/KitAlloc.h"
#include "External/PhysicsKit/Joint.h"
#include "External/PhysicsKit/Internal/SceneState.h"
#include "External/PhysicsKit/Physics.h"

namespace pk
{
bool StepTask::wait(bool block)
{
    // The acquire load keeps the caller's reads of the step's results from moving ahead of the
    // flag. Blocking means spinning with yields, not sleeping.
    while (!m_Done.load(std::memory_order_acquire))
    {
        if (!block)
            return false;
        std::this_thread::yield();
    }
    return true;
}

// The step as one task: it runs the library's step.
class Scene::StepTask : public pk::StepTask
{
public:
    explicit StepTask(Scene& scene) : m_Scene(scene) {}
    void run() override { m_Scene.runStep(); }
    const char* getName() const override { return "Scene step"; }

private:
    Scene& m_Scene;
};

// The thresholds follow the tolerances: a speed of 10 gives a bounce threshold of 2, and a length
// of 1 gives 0.04, 0.025 and 0.01 for the others. Gravity is zero until the caller sets it.
SceneDesc::SceneDesc(const TolerancesScale& scale)
    : gravity(0.0f, 0.0f, 0.0f)
    , bounceThresholdVelocity(0.2f * scale.speed)
    , frictionOffsetThreshold(0.04f * scale.length)
    , contactCorrelationDistance(0.025f * scale.length)
    , meshContactMargin(0.01f * scale.length)
{
}

bool SceneDesc::isValid() const
{
    return gravity.isFinite() && std::isfinite(bounceThresholdVelocity) && bounceThresholdVelocity > 0.0f;
}

// Members are built in the order SceneState declares them, not in the order of this list. The
// world uses the dispatcher, broadphase and solver up to its own destruction, so it must be
// declared after them.
SceneState::SceneState(Scene& scene, btDefaultCollisionConfiguration& configuration)
    : config(configuration)
    , dispatcher(&config, scene)
    , world(&dispatcher, &broadphase, &solver, &config)
    , removalTracker(scene)
{
    btOverlappingPairCache* cache = broadphase.getOverlappingPairCache();
    cache->setOverlapFilterCallback(&actorFilter);
    cache->setInternalGhostPairCallback(&removalTracker);
    dispatcher.setNearCallback(KitNearCallback);
}

Scene::Scene(Physics& physics, const SceneDesc& desc)
    : m_Physics(physics), m_Desc(desc), m_Gravity(desc.gravity)
{
    m_State = kitNew<SceneState>(*this, *physics.takeCollisionConfiguration());
    m_StepTask = kitNew<StepTask>(*this);
    m_State->world.setGravity(ToBullet(m_Gravity));
    m_State->world.getSolverInfo().m_restitutionVelocityThreshold = desc.bounceThresholdVelocity;
    // Installed last, once the state these process-wide callbacks work on exists; the destructor
    // takes them out first for the same reason.
    InstallSceneCallbacks(this);
}

Scene::~Scene()
{
    InstallSceneCallbacks(nullptr);
    kitDelete(m_StepTask);
    // The configuration outlives the state, so its address is taken before the state goes. The
    // state must be destroyed before the hand-back, because that returns contact and algorithm
    // blocks to the pools, and keepCollisionConfiguration counts the free blocks to decide whether
    // to reuse them.
    btDefaultCollisionConfiguration* configuration = &m_State->config;
    kitDelete(m_State);
    m_Physics.keepCollisionConfiguration(configuration);
}

void Scene::release()
{
    // A running step is finished first, reports included. This also clears m_Simulating; with it
    // set, removeActor would refuse and the loop below would never end.
    if (m_Simulating)
        fetchResults(true);
    for (Joint* joint : m_Physics.joints())
        joint->removeFromWorld();
    // Actors outlive their scene only when their owner keeps them; they leave it here.
    while (!m_State->actors.empty())
        removeActor(*m_State->actors.back());
    PK_CALL_LOG("Scene::release");
    m_Physics.onSceneReleased();
    kitDelete(this);
}

bool Scene::addActor(RigidActor& actor)
{
    if (actor.getScene())
    {
        PK_REPORT(kInvalidOperation, "Scene::addActor: the actor is already in a scene");
        return false;
    }
    if (m_Simulating)
    {
        PK_REPORT(kInvalidOperation, "Scene::addActor: not allowed while the scene simulates");
        return false;
    }
    // The index is the list's size before the push, which is the slot the actor is about to take.
    // removeActor depends on it.
    actor.setSceneInternal(this, uint32_t(m_State->actors.size()));
    m_State->actors.push_back(&actor);
    addBody(actor);
    return true;
}

void Scene::addBody(RigidActor& actor)
{
    noteMotionChange();
    btRigidBody* body = actor.body();
    if (actor.isDynamic())
    {
        const RigidDynamic& dynamic = static_cast<const RigidDynamic&>(actor);
        // The masks drop the static group for both static and kinematic bodies, so by the masks
        // neither pairs with a static body, while kinematic bodies still accept each other and
        // dynamic ones.
        if (dynamic.isKinematic())
            m_State->world.addRigidBody(body, btBroadphaseProxy::KinematicFilter, btBroadphaseProxy::AllFilter ^ btBroadphaseProxy::StaticFilter);
        else
            m_State->world.addRigidBody(body);
        // Must follow addRigidBody, which gives a dynamic body the world's gravity and would
        // overwrite a zero set earlier.
        body->setGravity(dynamic.isGravityDisabled() || dynamic.isKinematic() ? btVector3(0, 0, 0) : ToBullet(m_Gravity));
    }
    else
        m_State->world.addRigidBody(body, btBroadphaseProxy::StaticFilter, btBroadphaseProxy::AllFilter ^ btBroadphaseProxy::StaticFilter);
    m_State->queryTree.refreshActor(actor);
}

void Scene::onActorChanged(const RigidActor& actor)
{
    m_State->queryTree.refreshActor(actor);
}

void Scene::replaceCollisionShape(RigidActor& actor, btCollisionShape* shape)
{
    for (uint32_t i = 0; i < actor.getNbShapes(); ++i)
        ForgetShapePairs(*m_State, *actor.shapeAt(i));
    // The body leaves the world and comes back so that its broadphase proxy and pairs are rebuilt
    // for the new shape. The actor keeps its scene and its slot in the actor list.
    m_State->world.removeRigidBody(actor.body());
    actor.body()->setCollisionShape(shape);
    addBody(actor);
}

void Scene::removeActor(RigidActor& actor)
{
    if (actor.getScene() != this)
        return;
    if (m_Simulating)
    {
        PK_REPORT(kInvalidOperation, "Scene::removeActor: not allowed while the scene simulates");
        return;
    }
    for (uint32_t i = 0; i < actor.getNbShapes(); ++i)
        ForgetShapePairs(*m_State, *actor.shapeAt(i));
    // Its joints leave the simulation with it; they come back when it does.
    for (Joint* joint : m_Physics.joints())
    {
        RigidActor* a0;
        RigidActor* a1;
        joint->getActors(a0, a1);
        // Joints go before the body does, since a constraint left in the world would still refer
        // to a body that is no longer there.
        if (a0 == &actor || a1 == &actor)
            joint->removeFromWorld();
    }
    m_State->world.removeRigidBody(actor.body());
    noteMotionChange();
    m_State->queryTree.removeActor(actor);
    // Swap-remove keeps the list dense; the moved actor learns its new index.
    const uint32_t index = actor.sceneIndex();
    RigidActor* last = m_State->actors.back();
    // Removing B from A, B, C, D moves D into slot 1 and leaves A, D, C, so the list's order
    // changes with removals.
    m_State->actors[index] = last;
    last->setSceneInternal(this, index);
    m_State->actors.pop_back();
    // Has to come last: when the actor is itself the last in the list, the lines above have just
    // given it this scene again.
    actor.setSceneInternal(nullptr, 0);
}

namespace
{
bool Selected(const RigidActor& actor, uint32_t selection)
{
    return (selection & (actor.isDynamic() ? kSelectRigidDynamic : kSelectRigidStatic)) != 0;
}
} // namespace

uint32_t Scene::getNbTouchingPairs() const { return uint32_t(m_State->touching.size()); }

uint64_t Scene::getRemovalPairVisits() const { return m_State->removalKeyVisits; }

uint32_t Scene::getNbActors(uint32_t selection) const
{
    uint32_t n = 0;
    for (const RigidActor* actor : m_State->actors)
        n += Selected(*actor, selection) ? 1 : 0;
    return n;
}

uint32_t Scene::getActors(uint32_t selection, RigidActor** buffer, uint32_t bufferSize, uint32_t startIndex) const
{
    uint32_t seen = 0, written = 0;
    for (RigidActor* actor : m_State->actors)
    {
        if (!Selected(*actor, selection))
            continue;
        // The start index counts selected actors, not list slots. In a list static, dynamic,
        // dynamic, static, dynamic, asking for dynamic actors from index 1 with room for one skips
        // the first dynamic actor, writes the second and stops at the third.
        if (seen++ < startIndex)
            continue;
        if (written == bufferSize)
            break;
        buffer[written++] = actor;
    }
    return written;
}

void Scene::setGravity(const Vec3& gravity)
{
    PK_CHECK_PARAM(gravity.isFinite(), "Scene::setGravity");
    // Kept as well as passed to the world, because addBody reads it for actors that join later.
    m_Gravity = gravity;
    m_State->world.setGravity(ToBullet(gravity));
    // The world passes gravity on to awake bodies only; sleeping ones must wake with it too.
    for (RigidActor* actor : m_State->actors)
        if (actor->isDynamic() && !static_cast<RigidDynamic*>(actor)->isGravityDisabled())
            actor->body()->setGravity(ToBullet(gravity));
    PK_CALL_LOG("Scene::setGravity(%g, %g, %g)", gravity.x, gravity.y, gravity.z);
}

void Scene::setBounceThresholdVelocity(float velocity)
{
    PK_CHECK_PARAM(std::isfinite(velocity) && velocity > 0.0f, "Scene::setBounceThresholdVelocity");
    m_Desc.bounceThresholdVelocity = velocity;
    m_State->world.getSolverInfo().m_restitutionVelocityThreshold = velocity;
    PK_CALL_LOG("Scene::setBounceThresholdVelocity(%g)", velocity);
}

void Scene::setSimulationEventCallback(SimulationEventCallback* callback)
{
    m_Desc.simulationEventCallback = callback;
}

void Scene::getSimulationStatistics(SimulationStatistics& statistics) const
{
    statistics = SimulationStatistics();
    for (const RigidActor* actor : m_State->actors)
    {
        if (!actor->isDynamic())
        {
            ++statistics.nbStaticBodies;
            continue;
        }
        // Kinematic actors count as dynamic here.
        ++statistics.nbDynamicBodies;
        if (!static_cast<const RigidDynamic*>(actor)->isSleeping())
            ++statistics.nbActiveDynamicBodies;
    }
}

bool Scene::simulate(float elapsedTime, BaseTask* completionTask)
{
    PK_CHECK_PARAM_RETURN(std::isfinite(elapsedTime) && elapsedTime > 0.0f, "Scene::simulate", false);
    if (m_Simulating)
    {
        PK_REPORT(kInvalidOperation, "Scene::simulate: the previous step has not been fetched");
        return false;
    }
    // fetchResults clears m_Simulating before it delivers, so this flag is what stops an event
    // callback from starting a step in the middle of the reports.
    if (m_DeliveringReports)
    {
        PK_REPORT(kInvalidOperation, "Scene::simulate: not allowed while the scene delivers its reports");
        return false;
    }
    uint32_t iterations = 1;
    for (RigidActor* actor : m_State->actors)
    {
        if (actor->isDynamic())
        {
            RigidDynamic& dynamic = *static_cast<RigidDynamic*>(actor);
            // The solver has one iteration count for the whole world, so the most demanding actor
            // sets it: requests of 4 and 8 run everything at 8. It never falls below 1.
            iterations = std::max(iterations, dynamic.getPositionIterations());
            dynamic.prepareStep(elapsedTime);
        }
    }
    m_State->world.getSolverInfo().m_numIterations = int(iterations);
    for (Joint* joint : m_Physics.joints())
        joint->prepareStep(*this, elapsedTime);

    PK_CALL_LOG("Scene::simulate(%g)", elapsedTime);
    // The flag and the step length are set before the task begins, because runStep reads the
    // length and may run as soon as begin is called.
    m_Simulating = true;
    m_StepLength = elapsedTime;
    m_StepTask->begin(m_Desc.cpuDispatcher, completionTask);
    return true;
}

// Called from the step task. Zero for the maximum number of sub-steps selects Bullet's
// variable-length mode, in which the given time is taken as a single step.
void Scene::runStep()
{
    // Exactly one step of the given length: no accumulator, no interpolation.
    m_State->world.stepSimulation(m_StepLength, 0, m_StepLength);
}

bool Scene::fetchResults(bool block)
{
    if (!m_Simulating)
        return false;
    // Without blocking, an unfinished step returns false and leaves m_Simulating set, so the
    // caller can simply ask again.
    if (!m_StepTask->wait(block))
        return false;
    // Cleared before the reports go out, which lets callbacks add and remove actors.
    m_Simulating = false;
    // Only the step moves bodies: the kept poses catch up once, here; the query tree when a query
    // needs it.
    std::vector<RigidActor*>& moved = m_State->movedActors;
    // The vector lives in the scene state and is emptied, not recreated, so its storage is reused
    // from step to step.
    moved.clear();
    for (RigidActor* actor : m_State->actors)
        if (actor->isDynamic() && static_cast<RigidDynamic*>(actor)->finishStep())
        {
            actor->refreshPoseAfterStep();
            moved.push_back(actor);
        }
    m_State->queryTree.noteMoved(moved.data(), moved.size());
    // Poses are refreshed by now, so callbacks read the positions after the step.
    m_DeliveringReports = true;
    DeliverTriggerReports(*this);
    DeliverContactReports(*this);
    deliverBreaks();
    m_DeliveringReports = false;
    return true;
}

void Scene::deliverBreaks()
{
    std::vector<Joint*>& broken = m_State->brokenJoints;
    broken.clear();
    // Every joint is asked, even with no callback set. The broken ones are gathered first and
    // reported in one call, so a callback that releases a joint does not disturb this walk.
    for (Joint* joint : m_Physics.joints())
        if (joint->checkBreak())
            broken.push_back(joint);
    if (!broken.empty() && m_Desc.simulationEventCallback)
        m_Desc.simulationEventCallback->onConstraintBreak(broken.data(), uint32_t(broken.size()));
}

void Scene::onShapeFilterChanged(Shape& shape)
{
    // The pairs' contact algorithms go too, so that the next step asks the filter again. A shape
    // the filter was never asked about has none that hold an answer for it, and the library's
    // clean-up walks every pair of the scene: a new shape skips it.
    const bool hadAnswer = ForgetShapePairs(*m_State, shape);
    RigidActor* actor = shape.getActor();
    // A body outside the world has no broadphase handle and so no pairs to clean. The dispatcher
    // is passed along because it frees the pairs' algorithms.
    if (hadAnswer && actor && actor->body()->getBroadphaseHandle())
        m_State->broadphase.getOverlappingPairCache()->cleanProxyFromPairs(actor->body()->getBroadphaseHandle(), &m_State->dispatcher);
}

// The shape must still name its actor when this is called; with none, its pairs would be forgotten
// but their algorithms left in place.
void Scene::onShapeDetached(Shape& shape) { onShapeFilterChanged(shape); }

uint32_t ContactPair::extractContacts(ContactPairPoint* buffer, uint32_t bufferSize) const
{
    // Copies what fits and drops the rest without notice: six contacts into a buffer of four give
    // the first four and return 4.
    const uint32_t n = contactCount < bufferSize ? contactCount : bufferSize;
    for (uint32_t i = 0; i < n; ++i)
        buffer[i] = points[i];
    return n;
}
} // namespace pk
