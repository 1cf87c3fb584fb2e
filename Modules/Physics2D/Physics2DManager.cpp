#include "Modules/Physics2D/Physics2DManager.h"

#include <cmath>
#include "External/Physics2DKit/Joint.h"
#include "External/Physics2DKit/World.h"
#include "Modules/Physics2D/Collider2D.h"
#include "Modules/Physics2D/ContactDelivery2D.h"
#include "Modules/Physics2D/DestroyGuardScope2D.h"
#include "Modules/Physics2D/Physics2DSettings.h"
#include "Modules/Physics2D/Rigidbody2D.h"
#include "Runtime/Math/Rotation.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Objects/Transform/TransformChangeDispatch.h"
#include "Runtime/Objects/Transform/TransformHierarchyChangeDispatch.h"
#include "Runtime/Jobs/JobRanges.h"
#include "Runtime/Objects/Transform/TransformHierarchy.h"
#include "Runtime/Objects/Transform/TransformStructureStamp.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Settings/TimeManager.h"

using namespace Physics2DKit;

namespace
{
const float kMoveToleranceSquared = 9.999999e-9f;
const float kTurnTolerance = 0.0001f;
const float kSpinDegreesToRadians = 0.017453292f;

Quaternionf TurnAboutZ(float angle) { return Quaternionf(0.0f, 0.0f, std::sin(angle * 0.5f), std::cos(angle * 0.5f)); }

Quaternionf WithNonNegativeW(const Quaternionf& q) { return q.w < 0.0f ? Quaternionf(-q.x, -q.y, -q.z, -q.w) : q; }

// The smallest signed difference of two angles: an accumulated body angle and a Transform's
// wrapped one describe the same turn after any number of full turns.
float WrappedDifference(float a, float b)
{
    const float d = a - b;
    return std::atan2(std::sin(d), std::cos(d));
}

Transform* TransformAt(const TransformAccess& access)
{
    return access.hierarchy ? access.hierarchy->mainThreadTransforms[access.index] : nullptr;
}

Rigidbody2D* BodyOf(Transform& transform)
{
    GameObject* go = transform.GetGameObjectPtr();
    if (!go)
        return nullptr;
    for (size_t i = 0; i < go->GetComponentCount(); ++i)
    {
        Component* component = go->GetComponentPtrAtIndex(i);
        if (component && component->GetType() == Rigidbody2D::GetTypeStatic())
            return static_cast<Rigidbody2D*>(component);
    }
    return nullptr;
}

// The write-back loads bodies ahead of their turn, in two stages: the components first, then what
// they point to (their world bodies) once the components have arrived.
const size_t kWriteBackComponentsAhead = 16;
const size_t kWriteBackWorldBodiesAhead = 6;

void LoadBodyComponent(Rigidbody2D* body)
{
    // The walk reads the body's few fields that lie right before its motion state, and writes
    // the state's synced and latest poses: some 90 bytes, at most three lines.
    const char* first = reinterpret_cast<const char*>(&body->GetMotionState()) - 24;
    __builtin_prefetch(first);
    __builtin_prefetch(first + 41);
    __builtin_prefetch(first + 82);
}

void LoadWorldBody(const Rigidbody2D* body)
{
    if (const b2Body* world = body->GetBody())
    {
        __builtin_prefetch(world);
        __builtin_prefetch(reinterpret_cast<const char*>(world) + 63);
    }
}

Rigidbody2D* AsBody(Object& object)
{
    return object.IsDerivedFrom(Rigidbody2D::GetTypeStatic()) ? static_cast<Rigidbody2D*>(&object) : nullptr;
}

} // namespace

// Written poses gathered into one batch of transform writes, which leaves the module's own change
// systems unmarked: the step's poses must not come back as Transform moves. A batch holds bodies
// of one depth list, none an ancestor of another, so no write changes what a later one of the
// batch reads.
class PendingPoses2D
{
public:
    // The writes' accesses were read under the structure stamp accessStamp.
    PendingPoses2D(uint64_t unmarkedSystems, uint64_t accessStamp) : m_Unmarked(unmarkedSystems), m_AccessStamp(accessStamp) {}
    ~PendingPoses2D() { Flush(); }
    void Add(Transform& transform, const TransformAccess& access, const Vector3f& position, const Quaternionf& rotation)
    {
        m_Writes[m_Count++] = TransformPoseWrite{&transform, position, rotation, access};
        if (m_Count == kCapacity)
            Flush();
    }
    void Flush()
    {
        if (m_Count != 0)
            Transform::SetPositionsAndRotations(m_Writes, m_Count, m_Unmarked, m_AccessStamp);
        m_Count = 0;
    }

private:
    static const uint32_t kCapacity = 64;
    TransformPoseWrite m_Writes[kCapacity];
    uint32_t m_Count = 0;
    uint64_t m_Unmarked;
    uint64_t m_AccessStamp;
};

Physics2DManager* GetPhysics2DManager() { return static_cast<Physics2DManager*>(GetPhysics2DInterface()); }

Physics2DManager::Physics2DManager(MemLabelIdentifier label)
    : m_IgnoredPairs(kMemSTL, ColliderPair2D::Empty(), ColliderPair2D::Deleted(), 0), m_Label(label),
      m_WriteBackOrder(kMemPhysics2D), m_TransformInterest(kMemPhysics2D, GameObjectKey2D{0}, GameObjectKey2D{-1}, 0)
{
}

Physics2DManager::~Physics2DManager() { DestroyWorld(); }

void Physics2DManager::CreateWorld(const Vector2f& gravity)
{
    if (m_World)
        return;
    m_World = TOVAN_NEW(b2World, m_Label)(b2Vec2(gravity.x, gravity.y));
    m_World->SetContactListener(this);
    m_World->SetDestructionListener(this);
    m_ContactFilter = TOVAN_NEW(ContactFilter2D, m_Label)();
    m_World->SetContactFilter(m_ContactFilter);
    b2BodyDef ground;
    ground.type = b2_staticBody;
    ground.allowSleep = true;
    ground.awake = false;
    ground.active = true;
    m_GroundBody = m_World->CreateBody(&ground);
    const uint32_t kinds = kTransformPositionChange | kTransformRotationChange | kTransformScaleChange;
    m_BodyTransformSystem = TransformChangeDispatch::Get().RegisterSystem(kinds);
    m_ColliderTransformSystem = TransformChangeDispatch::Get().RegisterSystem(kinds);
    m_HierarchySystem = TransformHierarchyChangeDispatch::Get().RegisterSystem(kHierarchyParentChanged, &Physics2DManager::ReattachColliders);
}

void Physics2DManager::DestroyWorld()
{
    if (!m_World)
        return;
    TransformChangeDispatch::Get().UnregisterSystem(m_BodyTransformSystem);
    TransformChangeDispatch::Get().UnregisterSystem(m_ColliderTransformSystem);
    TransformHierarchyChangeDispatch::Get().UnregisterSystem(m_HierarchySystem);
    m_World->SetContactFilter(nullptr);
    TOVAN_DELETE(m_ContactFilter, m_Label);
    if (m_GroundBody)
        m_World->DestroyBody(m_GroundBody);
    // The world frees the joints of bodies still in it without telling anyone.
    for (b2Joint* joint = m_World->GetJointList(); joint; joint = joint->GetNext())
        SayGoodbye(joint);
    m_World->SetDestructionListener(nullptr);
    TOVAN_DELETE(m_World, m_Label);
    m_ContactFilter = nullptr;
    m_GroundBody = nullptr;
    m_World = nullptr;
}

bool Physics2DManager::IsWorldEmpty() const
{
    if (!m_World)
        return true;
    return m_World->GetBodyCount() == 1 && m_World->GetJointCount() == 0 && m_GroundBody && m_GroundBody->GetFixtureList() == nullptr &&
           m_GroundBody->GetJointList() == nullptr;
}

void Physics2DManager::RecreateWorldIfEmpty()
{
    if (m_World && !IsWorldEmpty())
        return;
    const Physics2DSettings* settings = GetPhysics2DSettings();
    const Vector2f gravity = settings ? settings->GetGravity() : Vector2f(0.0f, -9.81f);
    DestroyWorld();
    CreateWorld(gravity);
}

void Physics2DManager::FixedUpdate()
{
    const Physics2DSettings* settings = GetPhysics2DSettings();
    TimeManager* time = GetTimeManagerPtr();
    if (settings && time && settings->GetAutoSimulation())
        Simulate(time->GetFixedDeltaTime());
}

bool Physics2DManager::Simulate(float step)
{
    if (IsWorldEmpty())
        return true;
    // A NaN or infinite step would poison every island as surely as a negative one.
    if (step < 0.0f || !std::isfinite(step))
    {
        WarningString("Physics2D.Simulate(...) was called with a negative time.  This is not supported therefore the simulation was not run.");
        return false;
    }
    if (m_InSimulation)
    {
        WarningString("Physics2D.Simulate(...) was called from a physics callback.  This is not supported as it can cause many side effects therefore the simulation was not run.");
        return false;
    }
    m_InSimulation = true;
    SyncTransforms();
    if (TimeManager* time = GetTimeManagerPtr())
        m_LastSimulationTime = time->GetFixedTime();
    m_LastSimulationStep = step;
    const Physics2DSettings* settings = GetPhysics2DSettings();
    const int32_t velocityIterations = settings ? settings->GetVelocityIterations() : 8;
    const int32_t positionIterations = settings ? settings->GetPositionIterations() : 3;
    m_InterpolationList.ForEach([](Rigidbody2DMotionState& state) {
        if (!state.body->GetSimulated())
            return;
        if (state.body->GetInterpolation() != kInterpolate2DNone)
            state.BeginStep();
        else
            state.ResetPoses(false);
    });
    m_World->Step(step, velocityIterations, positionIterations);
    for (b2Joint* joint : m_JointsToDestroy)
        m_World->DestroyJoint(joint);
    m_JointsToDestroy.clear();
    if (m_InterpolationListDirty)
        m_InterpolationList.Clear();
    WriteBackBodies();
    m_InterpolationListDirty = false;
    ClearTransformChanges();
    UpdateEffectors(step);
    BreakJoints(step);
    // Every pose is in its Transform before a script hears of a contact.
    ProcessContacts(nullptr, true);
    m_InSimulation = false;
    return true;
}

uint64_t Physics2DManager::OwnChangeSystemsMask() const
{
    uint64_t mask = 0;
    for (int32_t system : {m_BodyTransformSystem, m_ColliderTransformSystem})
        if (system >= 0)
            mask |= uint64_t(1) << system;
    return mask;
}

void Physics2DManager::ClearTransformChanges()
{
    if (const uint64_t mask = OwnChangeSystemsMask())
        TransformChangeDispatch::Get().AnyChangedAndClear(mask);
}

void Physics2DManager::RefreshWriteBackOrder()
{
    const uint64_t stamp = GetTransformStructureStamp();
    if (m_WriteBackVersion == m_BodyListsVersion && m_WriteBackStamp == stamp)
        return;
    m_WriteBackOrder.clear();
    for (int depth = 0; depth < kDepthListCount; ++depth)
        m_BodyLists[depth].ForEach([this, depth](Rigidbody2D& body) {
            Transform* transform = body.GetTransformPtr();
            m_WriteBackOrder.push_back(WriteBackEntry2D{&body, transform, transform ? transform->GetTransformAccess() : TransformAccess::Null(), depth});
        });
    m_WriteBackVersion = m_BodyListsVersion;
    m_WriteBackStamp = stamp;
}

void Physics2DManager::WriteBackBodies()
{
    // A receiver of a write's "OnTransformChanged" may not destroy anything at once: the walk
    // below and the pending batch hold bodies and Transforms it has yet to write. Deactivation
    // stays allowed (a body that left its list is skipped), and so does a delayed Destroy.
    DestroyGuardScope2D guard;
    RefreshWriteBackOrder();
    PendingPoses2D poses(OwnChangeSystemsMask(), m_WriteBackStamp);
    const WriteBackEntry2D* order = m_WriteBackOrder.data();
    const size_t count = m_WriteBackOrder.size();
    const uint64_t version = m_BodyListsVersion;
    for (size_t i = 0; i < count; ++i)
    {
        if (i + kWriteBackComponentsAhead < count)
            LoadBodyComponent(order[i + kWriteBackComponentsAhead].body);
        if (i + kWriteBackWorldBodiesAhead < count)
            LoadWorldBody(order[i + kWriteBackWorldBodiesAhead].body);
        const WriteBackEntry2D& entry = order[i];
        // A depth's writes are all in before the next depth reads its parents' poses.
        if (i != 0 && entry.depth != order[i - 1].depth)
            poses.Flush();
        Rigidbody2D& body = *entry.body;
        // A body that left its list during the walk (its game object deactivated by a receiver of
        // an earlier write) is no longer written.
        if (m_BodyListsVersion != version && !body.GetDepthLink().IsLinked())
            continue;
        if (!body.GetSimulated())
            continue;
        WriteBack(entry, poses);
        // The last list holds every depth below it, parents and children alike.
        if (entry.depth == kDepthListCount - 1)
            poses.Flush();
        Rigidbody2DMotionState& state = body.GetMotionState();
        if (state.linearMovePending)
            state.RestoreLinearMove();
        if (state.angularMovePending)
            state.RestoreAngularMove();
        if (m_InterpolationListDirty && body.GetInterpolation() != kInterpolate2DNone)
            m_InterpolationList.PushBack(state.link);
    }
    poses.Flush();
}

void Physics2DManager::WriteBack(const WriteBackEntry2D& entry, PendingPoses2D& poses)
{
    Rigidbody2D& body = *entry.body;
    b2Body* kitBody = body.GetBody();
    Transform* transform = entry.transform;
    if (!kitBody || !transform)
        return;
    // The kept block and slot hold while no transform tree changed shape since the layout; a
    // receiver of an earlier write's "OnTransformChanged" may have changed one.
    const bool accessHolds = !entry.access.IsNull() && GetTransformStructureStamp() == m_WriteBackStamp;
    auto readPose = [&](Vector3f& p, Quaternionf& q) {
        if (accessHolds)
            entry.access.hierarchy->CalculateWorldPositionAndRotation(int32_t(entry.access.index), p, q);
        else
            transform->GetPositionAndRotation(p, q);
    };
    Rigidbody2D* parent = body.GetParentBody();
    // A kinematic child follows its Transform, which the parent's write-back has just moved.
    if (parent && body.GetBodyType() == kRigidbodyKinematic && !parent->IsSleeping())
    {
        Vector3f p;
        Quaternionf q;
        readPose(p, q);
        kitBody->SetTransform(b2Vec2(p.x, p.y), AngleOfRotation2D(q));
        kitBody->SetAwake(true);
        Rigidbody2DMotionState& state = body.GetMotionState();
        state.latest.position = state.synced.position = p;
        state.latest.rotation = state.synced.rotation = WithNonNegativeW(q);
        return;
    }
    // Sleeping bodies have not moved; a static body below the top level is written anyway, as
    // its parent may have moved it, and so is every body with a parent body.
    if (!parent && body.IsSleeping() && !(body.GetBodyType() == kRigidbodyStatic && entry.depth >= 1))
        return;
    float x = kitBody->GetPosition().x, y = kitBody->GetPosition().y, a = kitBody->GetAngle();
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(a))
    {
        kitBody->SetTransform(b2Vec2(0.0f, 0.0f), 0.0f);
        kitBody->SetLinearVelocity(b2Vec2(0.0f, 0.0f));
        if (!kitBody->IsFixedRotation())
            kitBody->SetAngularVelocity(0.0f);
        x = y = a = 0.0f;
    }
    Vector3f position;
    Quaternionf rotation;
    readPose(position, rotation);
    rotation = WithNonNegativeW(rotation);
    // Only the turn about z changes: tilts about the other axes survive.
    const Quaternionf written = TurnAboutZ(a - AngleOfRotation2D(rotation)) * rotation;
    const Vector3f writtenPosition(x, y, position.z);
    poses.Add(*transform, accessHolds ? entry.access : TransformAccess::Null(), writtenPosition, written);
    // Both poses from the values themselves: copying one stored pose into the other would read
    // back what was just stored piece by piece, which waits for the stores.
    Rigidbody2DMotionState& state = body.GetMotionState();
    state.synced.position = writtenPosition;
    state.synced.rotation = written;
    state.latest.position = writtenPosition;
    state.latest.rotation = written;
}

namespace
{
// What the body test found for one moved or turned body; applied on the main thread.
struct BodyChange2D
{
    Rigidbody2D* body;
    Vector2f position;
    float angle;
    bool moved;
    bool rotated;
};

// One output row per job slice: each job appends only to its own.
template<class Record>
struct SyncRows
{
    SyncRows()
    {
        for (dynamic_array<Record>& row : rows)
            row.set_memory_label(kMemTempJobAlloc);
    }
    dynamic_array<Record> rows[kMaxJobRanges];
};

// Whether a queued block holds a change for the system: the dispatcher's gather would hand out
// nothing otherwise, and starting its jobs costs more than looking.
bool AnyChangeFor(int32_t system)
{
    const uint64_t bit = uint64_t(1) << system;
    const TransformChangeDispatch& dispatch = TransformChangeDispatch::Get();
    for (uint32_t i = 0; i < dispatch.GetDirtyHierarchyCount(); ++i)
        if ((dispatch.GetDirtyHierarchy(i)->combinedChangedMask & bit) != 0)
            return true;
    return false;
}

// Runs in a job: reads the Transform and the body, writes only the body's synced pose.
void TestBodies(void* userData, uint32_t jobIndex, const TransformAccess* transforms, const uint64_t*, uint32_t count)
{
    dynamic_array<BodyChange2D>& row = static_cast<SyncRows<BodyChange2D>*>(userData)->rows[jobIndex];
    for (uint32_t i = 0; i < count; ++i)
    {
        Transform* transform = TransformAt(transforms[i]);
        Rigidbody2D* body = transform ? BodyOf(*transform) : nullptr;
        b2Body* kitBody = body ? body->GetBody() : nullptr;
        if (!kitBody)
            continue;
        Vector3f p;
        Quaternionf q;
        transform->GetPositionAndRotation(p, q);
        const float angle = AngleOfRotation2D(q);
        Rigidbody2DMotionState& state = body->GetMotionState();
        const float dx = p.x - state.synced.position.x, dy = p.y - state.synced.position.y;
        const bool moved = dx * dx + dy * dy > kMoveToleranceSquared;
        const bool rotated = std::fabs(WrappedDifference(angle, kitBody->GetAngle())) > kTurnTolerance;
        state.synced.position = p;
        state.synced.rotation = WithNonNegativeW(q);
        if (moved || rotated)
            row.push_back(BodyChange2D{body, Vector2f(p.x, p.y), angle, moved, rotated});
    }
}

// Runs in a job: only reads Transforms, components and bodies.
void TestColliders(void* userData, uint32_t jobIndex, const TransformAccess* transforms, const uint64_t*, uint32_t count)
{
    dynamic_array<Collider2D*>& row = static_cast<SyncRows<Collider2D*>*>(userData)->rows[jobIndex];
    for (uint32_t i = 0; i < count; ++i)
    {
        Transform* transform = TransformAt(transforms[i]);
        GameObject* go = transform ? transform->GetGameObjectPtr() : nullptr;
        for (size_t c = 0; go && c < go->GetComponentCount(); ++c)
        {
            Component* component = go->GetComponentPtrAtIndex(c);
            if (component && component->Is<Collider2D>() && component->GetEnabled() && static_cast<Collider2D*>(component)->PlacementChanged())
                row.push_back(static_cast<Collider2D*>(component));
        }
    }
}
} // namespace

void Physics2DManager::SyncTransforms()
{
    if (!m_World || m_BodyTransformSystem < 0)
        return;
    // Nothing moved since the last sync: queries sync every call, so this answer must stay free.
    if (TransformChangeDispatch::Get().GetDirtyHierarchyCount() == 0)
        return;
    if (AnyChangeFor(m_BodyTransformSystem))
        SyncBodies();
    // After the bodies, so that rebuilt shapes see the moved bodies.
    if (m_ColliderTransformSystem >= 0 && AnyChangeFor(m_ColliderTransformSystem))
        SyncColliders();
}

void Physics2DManager::SyncBodies()
{
    SyncRows<BodyChange2D>* rows = TOVAN_NEW(SyncRows<BodyChange2D>, kMemTempJobAlloc)();
    TransformChangeDispatch::Get().ProcessChangedInJobs(uint64_t(1) << m_BodyTransformSystem, &TestBodies, rows, nullptr);
    for (dynamic_array<BodyChange2D>& row : rows->rows)
        for (const BodyChange2D& change : row)
        {
            b2Body* kitBody = change.body->GetBody();
            if (!kitBody)
                continue;
            // A full turn more or less of the body's accumulated angle is kept: only the change moves it.
            const float bodyAngle = change.rotated ? change.angle : kitBody->GetAngle();
            kitBody->SetTransform(change.moved ? b2Vec2(change.position.x, change.position.y) : kitBody->GetPosition(), bodyAngle);
            change.body->RefreshContacts();
            change.body->ApplyConstraints(false);
            Rigidbody2DMotionState& state = change.body->GetMotionState();
            state.ResetPoses(true);
            if (change.moved)
                state.RestoreLinearMove();
            if (change.rotated)
                state.RestoreAngularMove();
        }
    TOVAN_DELETE(rows, kMemTempJobAlloc);
}

void Physics2DManager::SyncColliders()
{
    if (m_ColliderTransformSystem < 0)
        return;
    SyncRows<Collider2D*>* rows = TOVAN_NEW(SyncRows<Collider2D*>, kMemTempJobAlloc)();
    TransformChangeDispatch::Get().ProcessChangedInJobs(uint64_t(1) << m_ColliderTransformSystem, &TestColliders, rows, nullptr);
    for (dynamic_array<Collider2D*>& row : rows->rows)
        for (Collider2D* collider : row)
            collider->RecreateShapes(nullptr);
    TOVAN_DELETE(rows, kMemTempJobAlloc);
}

void Physics2DManager::ReattachColliders(const TransformAccess* transforms, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
    {
        Transform* transform = TransformAt(transforms[i]);
        GameObject* go = transform ? transform->GetGameObjectPtr() : nullptr;
        for (size_t c = 0; go && c < go->GetComponentCount(); ++c)
        {
            Component* component = go->GetComponentPtrAtIndex(c);
            if (component && component->Is<Collider2D>() && component->GetEnabled() && static_cast<Collider2D*>(component)->IsAddedToManager())
                static_cast<Collider2D*>(component)->ReattachToRigidbody();
        }
    }
}

void Physics2DManager::InterpolatePoses()
{
    if (TimeManager* time = GetTimeManagerPtr())
        InterpolatePosesAt(time->GetCurTime());
}

void Physics2DManager::InterpolatePosesAt(double now)
{
    if (IsWorldEmpty() || m_InterpolationList.IsEmpty() || !(m_LastSimulationStep > 0.0f))
        return;
    SyncTransforms();
    const double elapsed = now - m_LastSimulationTime;
    double tDouble = elapsed / double(m_LastSimulationStep);
    tDouble = tDouble < 0.0 ? 0.0 : (tDouble > 1.0 ? 1.0 : tDouble);
    const float t = float(tDouble);
    // As in the write-back: a receiver of a write's "OnTransformChanged" destroying a listed body
    // would free the node the walk goes to next.
    DestroyGuardScope2D guard;
    // Such a receiver may still deactivate a body, which unlinks it from the list: the walk goes
    // over the bodies listed when it began and passes those that have left the list since.
    dynamic_array<Rigidbody2DMotionState*> listed(kMemTempAlloc);
    m_InterpolationList.ForEach([&listed](Rigidbody2DMotionState& state) { listed.push_back(&state); });
    for (Rigidbody2DMotionState* listedState : listed)
    {
        Rigidbody2DMotionState& state = *listedState;
        if (!state.link.IsLinked())
            continue;
        Rigidbody2D& body = *state.body;
        Transform* transform = body.GetTransformPtr();
        if (!transform || !body.GetSimulated() || !state.interpolationReady || body.GetInterpolation() == kInterpolate2DNone || body.IsSleeping())
            continue;
        Vector3f position = transform->GetPosition();
        Quaternionf rotation;
        if (body.GetInterpolation() == kInterpolate2DInterpolate)
        {
            position.x = (1.0f - t) * state.previous.position.x + t * state.latest.position.x;
            position.y = (1.0f - t) * state.previous.position.y + t * state.latest.position.y;
            rotation = Slerp(state.previous.rotation, state.latest.rotation, t);
        }
        else
        {
            const Vector2f velocity = body.GetVelocity();
            position.x = state.latest.position.x + float(elapsed) * velocity.x;
            position.y = state.latest.position.y + float(elapsed) * velocity.y;
            const float omega = body.GetAngularVelocity();
            rotation = std::fabs(omega) > 0.000001f ? TurnAboutZ(omega * float(elapsed) * kSpinDegreesToRadians) * state.latest.rotation : state.latest.rotation;
        }
        transform->SetPositionAndRotation(position, rotation);
        state.synced.position = position;
        state.synced.rotation = rotation;
    }
    ClearTransformChanges();
}

void Physics2DManager::AddRigidbody(Rigidbody2D& body)
{
    Transform* transform = body.GetTransformPtr();
    const int depth = transform ? transform->GetDepth() : 0;
    m_BodyLists[depth < kDepthListCount - 1 ? depth : kDepthListCount - 1].PushBack(body.GetDepthLink());
    ++m_BodyListsVersion;
    m_InterpolationListDirty = true;
    if (transform && m_BodyTransformSystem >= 0)
        transform->SetChangeSystemInterested(m_BodyTransformSystem, true);
}

void Physics2DManager::RemoveRigidbody(Rigidbody2D& body)
{
    IntrusiveList2D<Rigidbody2D>::Remove(body.GetDepthLink());
    IntrusiveList2D<Rigidbody2DMotionState>::Remove(body.GetMotionState().link);
    ++m_BodyListsVersion;
    m_InterpolationListDirty = true;
    Transform* transform = body.GetTransformPtr();
    if (transform && m_BodyTransformSystem >= 0)
        transform->SetChangeSystemInterested(m_BodyTransformSystem, false);
}

float Physics2DManager::GetMoveStep() const
{
    TimeManager* time = GetTimeManagerPtr();
    const float step = time ? time->GetFixedDeltaTime() : 0.0f;
    return step > 0.0f && std::isfinite(step) ? step : 0.0f;
}

void Physics2DManager::GetRigidbodyVelocity(Object& object, float velocity[2])
{
    const Rigidbody2D* body = AsBody(object);
    const Vector2f v = body ? body->GetVelocity() : Vector2f();
    velocity[0] = v.x;
    velocity[1] = v.y;
}

bool Physics2DManager::IsKinematic(Object& object)
{
    const Rigidbody2D* body = AsBody(object);
    return body && body->GetBodyType() == kRigidbodyKinematic;
}

void Physics2DManager::AutoSyncTransforms()
{
    if (GetAutoSyncTransforms())
        SyncTransforms();
}

void Physics2DManager::SetAutoSyncTransforms(bool value)
{
    if (Physics2DSettings* settings = GetPhysics2DSettings())
        settings->SetAutoSyncTransforms(value);
}

bool Physics2DManager::GetAutoSyncTransforms()
{
    const Physics2DSettings* settings = GetPhysics2DSettings();
    return settings && settings->GetAutoSyncTransforms();
}
