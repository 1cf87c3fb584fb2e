#pragma once
// A scene: actors simulated together. simulate runs exactly one step of the given length as one
// task through the scene's CPU dispatcher; fetchResults, on the calling thread, ends the step and
// delivers its contact and trigger reports to the simulation event callback.
#include <cstdint>
#include "External/PhysicsKit/KitMath.h"
#include "External/PhysicsKit/Shape.h"
#include "External/PhysicsKit/Tasks.h"

class btCollisionShape;

namespace pk
{
class Joint;
class Physics;
class RigidActor;
struct TolerancesScale;
struct SceneState;

enum SceneFlag : uint32_t
{
    kSceneEnableCcd = 4,
    // Stored and reported; the solver underneath has no such modes.
    kSceneAdaptiveForce = 16,
    kSceneEnablePcm = 512,
};

// The object attributes passed to the filter shader.
enum FilterObjectFlag : uint32_t
{
    kFilterRigidStatic = 0,
    kFilterRigidDynamic = 1,
    kFilterTrigger = 0x20,
};

// A filter shader's answer.
enum FilterFlag : uint16_t
{
    kFilterDefault = 0,
    kFilterKill = 1,
    kFilterSuppress = 2,
};

// What a pair asks of the simulation and its reports.
enum PairFlag : uint16_t
{
    kPairSolveContact = 1,
    kPairModifyContacts = 2,
    kPairNotifyTouchFound = 4,
    kPairNotifyTouchPersists = 8,
    kPairNotifyTouchLost = 16,
    kPairNotifyContactPoints = 512,
    kPairDetectDiscreteContact = 1024,
    kPairDetectCcdContact = 2048,
};

// Runs once for each new shape pair, and again for a shape's pairs after its simulation filter
// data changed. Suppress or kill: the pair makes no contacts and no reports.
typedef uint16_t (*SimulationFilterShader)(uint32_t attributes0, FilterData data0, uint32_t attributes1, FilterData data1,
                                           uint16_t& pairFlags, const void* constantBlock, uint32_t constantBlockSize);

struct ContactPairPoint
{
    Vec3 position;
    float separation = 0.0f;
    Vec3 normal;   // from the second shape towards the first
    Vec3 impulse;  // along the normal
};

struct ContactPair
{
    Shape* shapes[2] = {nullptr, nullptr};
    uint16_t events = 0;        // kPairNotifyTouchFound, ...Persists or ...Lost
    uint16_t contactCount = 0;  // points available through extractContacts
    const ContactPairPoint* points = nullptr;
    uint32_t extractContacts(ContactPairPoint* buffer, uint32_t bufferSize) const;
};

struct ContactPairHeader
{
    RigidActor* actors[2] = {nullptr, nullptr};
};

// A trigger pair whose shape left during the step. The kit drops a leaving shape's pairs
// without a report, so it sets none of these; callers still handle them.
enum TriggerPairFlag : uint8_t
{
    kRemovedTriggerShape = 1,
    kRemovedOtherShape = 2,
};

struct TriggerPair
{
    Shape* triggerShape = nullptr;
    RigidActor* triggerActor = nullptr;
    Shape* otherShape = nullptr;
    RigidActor* otherActor = nullptr;
    uint16_t status = 0;  // kPairNotifyTouchFound or kPairNotifyTouchLost
    uint8_t flags = 0;    // TriggerPairFlag
};

// Called on the thread that fetches the results. The reports are read from the step's own
// records, so a callback must not add, remove or release actors or shapes: buffer what it needs.
class SimulationEventCallback
{
public:
    virtual ~SimulationEventCallback() = default;
    virtual void onContact(const ContactPairHeader& header, const ContactPair* pairs, uint32_t count) = 0;
    virtual void onTrigger(TriggerPair* pairs, uint32_t count) = 0;
    // Joints that broke in the step, each told once; they stay until their owner releases them.
    virtual void onConstraintBreak(Joint** joints, uint32_t count) { (void)joints; (void)count; }
};

struct SceneDesc
{
    explicit SceneDesc(const TolerancesScale& scale);
    bool isValid() const;

    Vec3 gravity;
    SimulationFilterShader filterShader = nullptr;
    const void* filterShaderData = nullptr;
    uint32_t filterShaderDataSize = 0;
    CpuDispatcher* cpuDispatcher = nullptr;
    SimulationEventCallback* simulationEventCallback = nullptr;
    uint32_t flags = kSceneEnableCcd;
    // Relative speed below which contacts do not bounce.
    float bounceThresholdVelocity;
    // Tuning values kept for callers that read them back; the solver underneath has its own.
    float frictionOffsetThreshold;
    float contactCorrelationDistance;
    float meshContactMargin;
    float wakeCounterResetValue = 0.4f;
    uint32_t solverBatchSize = 32;
    uint32_t nbContactDataBlocks = 65536;
    uint32_t contactReportStreamBufferSize = 8192;
    uint32_t ccdMaxPasses = 1;
    float sanityBound = 8.507059e37f;
};

struct SimulationStatistics
{
    uint32_t nbActiveDynamicBodies = 0;
    uint32_t nbDynamicBodies = 0;
    uint32_t nbStaticBodies = 0;
};

class Scene
{
public:
    bool addActor(RigidActor& actor);
    void removeActor(RigidActor& actor);
    uint32_t getNbActors(uint32_t selection) const;
    uint32_t getActors(uint32_t selection, RigidActor** buffer, uint32_t bufferSize, uint32_t startIndex = 0) const;

    void setGravity(const Vec3& gravity);
    Vec3 getGravity() const { return m_Gravity; }
    void setBounceThresholdVelocity(float velocity);
    float getBounceThresholdVelocity() const { return m_Desc.bounceThresholdVelocity; }
    uint32_t getFlags() const { return m_Desc.flags; }
    const SceneDesc& getDesc() const { return m_Desc; }
    void setSimulationEventCallback(SimulationEventCallback* callback);
    SimulationEventCallback* getSimulationEventCallback() const { return m_Desc.simulationEventCallback; }
    TaskManager* getTaskManager() { return &m_TaskManager; }
    void getSimulationStatistics(SimulationStatistics& statistics) const;
    // The shape pairs touching after the last step, and the pair keys that shape removals have
    // looked at so far.
    uint32_t getNbTouchingPairs() const;
    uint64_t getRemovalPairVisits() const;

    // Starts one step. The completion task, when given, gets a reference that the step drops when
    // it ends. False (and reported) for a step that is not finite and positive, while a step runs
    // or from a callback that fetchResults calls.
    bool simulate(float elapsedTime, BaseTask* completionTask = nullptr);
    // Ends the step and delivers its reports. Without block, false while the step still runs.
    bool fetchResults(bool block = true);
    bool isSimulating() const { return m_Simulating; }
    void release();

    // Kit internals.
    SceneState& state() const { return *m_State; }
    Physics& physics() const { return m_Physics; }
    void onShapeFilterChanged(Shape& shape);
    void onShapeDetached(Shape& shape);
    // An actor's shapes or pose changed: the query tree follows.
    void onActorChanged(const RigidActor& actor);
    // Takes the body out of the world and back in with its new collision shape.
    void replaceCollisionShape(RigidActor& actor, btCollisionShape* shape);

private:
    friend class Physics;
    template<class T> friend void kitDelete(T*);
    template<class T, class... A> friend T* kitNew(A&&...);
    Scene(Physics& physics, const SceneDesc& desc);
    ~Scene();
    void runStep();
    void addBody(RigidActor& actor);
    void deliverBreaks();
    class StepTask;

    Physics& m_Physics;
    SceneDesc m_Desc;
    Vec3 m_Gravity;
    SceneState* m_State = nullptr;
    TaskManager m_TaskManager;
    bool m_Simulating = false;
    // Set while fetchResults hands out the step's reports: their points live in arrays a
    // further step would rewrite.
    bool m_DeliveringReports = false;
    float m_StepLength = 0.0f;
    StepTask* m_StepTask = nullptr;
};
} // namespace pk
