/*
 * Ties a collider component to one kit shape and keeps that shape in step with its game object.
 * CreateWithGeometry attaches the shape to the nearest usable rigidbody's actor, or to a static
 * actor made for this collider alone; a null user data pointer on the actor marks the static case.
 * m_Shape is null while there is no shape, and most methods turn into no-ops then. Layer, report
 * flags, collider address and collision state are packed into the shape's filter words, so changes
 * read the words, alter some bits and write them back. Queries bring pending transform changes in
 * before they read the shape.
 */
#include "Modules/Physics/Collider.h"
#include "Modules/Physics/PhysicMaterial.h"

#include <algorithm>
#include <cmath>
#include "External/PhysicsKit/Actor.h"
#include "External/PhysicsKit/GeometryQuery.h"
#include "External/PhysicsKit/Physics.h"
#include "External/PhysicsKit/Scene.h"
#include "External/PhysicsKit/Shape.h"
#include "Modules/Physics/KitConversions.h"
#include "Modules/Physics/PhysicsClasses.h"
#include "Modules/Physics/PhysicsContactReporter.h"
#include "Modules/Physics/PhysicsManager.h"
#include "Modules/Physics/PhysicsSetup.h"
#include "Modules/Physics/PhysicsTransformSync.h"
#include "Modules/Physics/RaycastHit.h"
#include "Runtime/Geometry/AABBUtility.h"
#include "Runtime/Geometry/Ray.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Core/Modules/VehiclesInterface.h"
#include "Runtime/Core/Modules/ParticleSystemInterface.h"
#include "Runtime/Math/Rotation.h"
#include "Runtime/Objects/EngineMessages.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Transfer/Transfer.h"

IMPLEMENT_OBJECT_CLASS(Collider, {.persistentTypeID = 56, .isAbstract = true, .callbacks = {.initialize = Collider::InitializeClass}})

namespace
{
const char* const kCouldNotCreateActor = "Could not create actor. Maybe you are using too many colliders or rigidbodies in your scene?";
const char* const kTooManyColliders =
    "Could not create Collider. You cannot have more than 262143 Colliders enabled in total, including Tree Colliders. "
    "Try to disable some Colliders or merge adjacent Colliders together.";



// Takes the position from the fourth column and the rotation from the rest. A kit pose has no
// scale, so the matrix should hold rotation and translation only.
pk::Transform KitPoseFromMatrix(const Matrix4x4f& matrix)
{
    Quaternionf q;
    Matrix4x4fToQuaternion(matrix, q);
    return pk::Transform(pk::Vec3(matrix.Get(0, 3), matrix.Get(1, 3), matrix.Get(2, 3)), pk::Quat(q.x, q.y, q.z, q.w));
}


// Simulation shape off only for mesh and height-field geometry on a moving body; primitives
// always simulate unless they are triggers.
uint32_t ShapeFlagsFor(uint32_t flags, bool trigger)
{
    // Trigger and simulation bits exclude each other, and each branch clears the one it does not
    // set. Other bits, such as visualization, pass through, so live flags can be fed in again.
    if (trigger)
        return (flags & ~uint32_t(pk::kSimulationShape)) | pk::kSceneQueryShape | pk::kTriggerShape;
    return (flags | pk::kSimulationShape | pk::kSceneQueryShape) & ~uint32_t(pk::kTriggerShape);
}

void HandleLayersChanged(Object* receiver, int32_t, MessageData&) { static_cast<Collider*>(receiver)->LayersChangedMessage(); }
void HandleForceRecreate(Object* receiver, int32_t, MessageData&) { static_cast<Collider*>(receiver)->CreateIfActiveAndEnabled(nullptr); }
} // namespace

Collider::Collider(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode)
{
    PhysicsManager* manager = GetPhysicsManagerPtr();
    m_ContactOffset = manager ? manager->GetDefaultContactOffset() : 0.0f;
}

void Collider::InitializeClass()
{
    MessageHandler& handler = GetMessageHandler();
    handler.RegisterMessageCallback(GetTypeStatic(), kOnLayersChanged, &HandleLayersChanged, nullptr);
    handler.RegisterMessageCallback(GetTypeStatic(), kForceRecreateCollider, &HandleForceRecreate, nullptr);
}

template<class TransferFunction>
void Collider::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // Both questions must be answered alike when reading and writing, as they decide which fields
    // are in the stored data.
    if (SupportsMaterial())
        TRANSFER(m_Material);
    if (StoresTriggerFlag())
        TRANSFER(m_IsTrigger);
    const TransferMetaFlags kEnabledFlags = 0x101;
    TRANSFER_WITH_FLAGS(m_Enabled, kEnabledFlags | kAlignBytesFlag);
}
IMPLEMENT_TRANSFERS(Collider)

bool Collider::MaskHolds(uint32_t mask, const MessageIdentifier& message)
{
    // The index check keeps the shift within 32 bits; a message that has no place in the mask
    // counts as not held. Index 3 tests bit value 8.
    return message.HasOption(MessageOptionInSupportedMask) && message.messageIndex >= 0 && message.messageIndex < 32 &&
           (mask & (1u << message.messageIndex)) != 0;
}

uint32_t Collider::PairFlagsForMask(uint32_t mask)
{
    // Stay is asked first because it needs the persisting-touch flags; enter and exit share the
    // smaller set, and with no receiver no report is requested.
    if (MaskHolds(mask, kOnCollisionStay))
        return kPairFlagsTouchPersistsAndContacts;
    if (MaskHolds(mask, kOnCollisionEnter) || MaskHolds(mask, kOnCollisionExit))
        return kPairFlagsTouchAndContacts;
    return 0;
}

Collider* Collider::FromFilterWords(uint32_t word1, uint32_t word3)
{
    // Inverse of ToFilterWords: word1 is the low half of the address and word3 the high half,
    // leaving word2 free for state bits. The result is valid only while the collider lives.
    return reinterpret_cast<Collider*>(uintptr_t(word1) | (uintptr_t(word3) << 32));
}

void Collider::ToFilterWords(const Collider* collider, uint32_t& word1, uint32_t& word3)
{
    const uintptr_t address = reinterpret_cast<uintptr_t>(collider);
    word1 = uint32_t(address);
    // Widening to 64 bits first keeps the shift by 32 defined even where pointers have 32 bits.
    // Address 0x00007F1234567890 gives word1 0x34567890 and word3 0x00007F12.
    word3 = uint32_t(uint64_t(address) >> 32);
}

bool Collider::IsActiveAndEnabled() const
{
    GameObject* go = GetGameObjectPtr();
    return go != nullptr && go->IsActive() && GetEnabled();
}

// Answers the body the shape is attached to now, not the one the hierarchy suggests; FindRigidbody
// gives the latter. Null without a shape or on a static actor.
Rigidbody* Collider::GetRigidbody() const
{
    if (!m_Shape || !m_Shape->getActor())
        return nullptr;
    return static_cast<Rigidbody*>(m_Shape->getActor()->userData);
}

// The nearest usable body wins, starting with the own game object and going up the parents.
// Inactive bodies and the one passed as ignore are stepped over, so the search can end at a body
// higher up.
Rigidbody* Collider::FindRigidbody(Rigidbody* ignore) const
{
    auto usable = [ignore](Rigidbody* body) {
        return body != nullptr && body != ignore && body->GetGameObjectPtr() != nullptr && body->GetGameObject().IsActive();
    };
    GameObject* go = GetGameObjectPtr();
    if (!go)
        return nullptr;
    Rigidbody* own = go->QueryComponent<Rigidbody>();
    if (usable(own))
        return own;
    Transform* transform = go->QueryComponent<Transform>();
    for (Transform* parent = transform ? transform->GetParent() : nullptr; parent; parent = parent->GetParent())
    {
        GameObject* parentObject = parent->GetGameObjectPtr();
        if (!parentObject)
            continue;
        Rigidbody* body = parentObject->QueryComponent<Rigidbody>();
        if (usable(body))
            return body;
    }
    return nullptr;
}

Transform& Collider::GetTransform() const
{
    return *GetGameObject().QueryComponent<Transform>();
}

// A static collider moves its whole actor, while one on a body changes the shape's pose within
// that body.
void Collider::ApplyTransformChange(bool forceMassUpdate)
{
    if (!m_Shape || !m_Shape->getActor())
        return;
    pk::RigidActor& actor = *m_Shape->getActor();
    Rigidbody* body = static_cast<Rigidbody*>(actor.userData);
    if (!body)
    {
        UpdateStaticPose();
        return;
    }
    Matrix4x4f matrix;
    if (CalculateRelativeMatrix(*body->GetGameObject().QueryComponent<Transform>(), matrix))
        SetShapeLocalPose(*m_Shape, actor, matrix);
    // When body and collider share a game object they move together and the mass layout stays the
    // same, so the costlier update is left out unless forced. A child collider that moves shifts
    // the mass.
    if (body->GetGameObjectPtr() != GetGameObjectPtr() || forceMassUpdate)
        UpdateRigidbodyMass();
}

void Collider::GetShapeMatrix(Transform& transform, Matrix4x4f& out)
{
    out.SetTR(transform.GetPosition(), transform.GetRotation());
}

void Collider::UpdateStaticPose()
{
    if (!m_Shape || !m_Shape->getActor())
        return;
    Matrix4x4f matrix;
    GetShapeMatrix(GetTransform(), matrix);
    m_Shape->getActor()->setGlobalPose(KitPoseFromMatrix(matrix), true);
}

// Expresses the shape's pose in the body's frame, without the body's scale. With no rotation, a
// body at (10, 0, 0) and a collider at (12, 0, 0) give an offset of (2, 0, 0). On false the output
// holds the unusable matrix and must not be applied.
bool Collider::CalculateRelativeMatrix(Transform& bodyTransform, Matrix4x4f& out)
{
    Matrix4x4f shapeMatrix;
    GetShapeMatrix(GetTransform(), shapeMatrix);
    out = bodyTransform.GetWorldToLocalMatrixNoScale();
    out *= shapeMatrix;
    for (float element : out.m_Data)
    {
        if (!std::isfinite(element))
        {
            core::string text = "Infinity or NaN floating point numbers appear when calculating the transform matrix for a Collider. ";
            text += GetSceneHierarchyPathText(this);
            ErrorStringObject(text.c_str(), GetInstanceID());
            return false;
        }
    }
    return true;
}

void Collider::SetShapeLocalPose(pk::Shape& shape, pk::RigidActor& actor, const Matrix4x4f& matrix)
{
    shape.setLocalPose(KitPoseFromMatrix(matrix));
    // A sleeping body would not react to its moved shape. Waking is limited to dynamic actors
    // already in a scene.
    if (actor.isDynamic() && actor.getScene())
        static_cast<pk::RigidDynamic&>(actor).wakeUp();
}

pk::Material* Collider::MaterialForShape() const
{
    // Only an object of the material class may give one: the reference resolves through
    // PPtr<PhysicMaterial>, which answers null for any other class.
    PhysicMaterial* asset = m_Material.IsNull() ? nullptr : m_Material.Get();
    // The asset may be referenced before its kit material was made, so it is awakened here on
    // demand. If that yields nothing, the default material is used.
    if (asset && !asset->GetKitMaterial())
        asset->AwakeFromLoad(kDefaultAwakeFromLoad);
    if (asset && asset->GetKitMaterial())
        return asset->GetKitMaterial();
    return GetDefaultPhysXMaterial();
}

// Success is reported through m_Shape alone: it must be null on entry, since CreateWithGeometry
// takes a null afterwards as refusal. The actor's user data must be set already, because it is
// read here to find the body.
void Collider::SetupShape(const pk::Geometry& geometry, pk::RigidActor& actor, int mode, bool collisionsDisabled)
{
    pk::Physics* sdk = GetPhysicsSDK();
    pk::Material* material = MaterialForShape();
    pk::Shape* shape = sdk && material ? sdk->createShape(geometry, *material, pk::kSimulationShape | pk::kSceneQueryShape | pk::kVisualization) : nullptr;
    if (!shape || !actor.attachShape(*shape))
    {
        if (shape)
            shape->release();
        ErrorStringObject("Could not create Collider: the physics engine refused its shape.", GetInstanceID());
        return;
    }
    m_Shape = shape;
    shape->userData = this;

    // Contacts are reported if either the collider's object or the body's object listens, so both
    // masks are merged.
    uint32_t mask = GetGameObject().GetSupportedMessages();
    Rigidbody* body = static_cast<Rigidbody*>(actor.userData);
    if (body && body->GetGameObjectPtr())
        mask |= body->GetGameObject().GetSupportedMessages();
    pk::FilterData simulation;
    // Layer in the low 8 bits, pair flags from bit 8 up. LayersChangedMessage and
    // SupportedMessagesDidChange each replace one of these parts and keep the other.
    simulation.word0 = (GetGameObject().GetLayer() & 0xFFu) | (PairFlagsForMask(mask) << 8);
    ToFilterWords(this, simulation.word1, simulation.word3);
    // Copied before word2 receives the actor kind, so the query data goes without that bit.
    pk::FilterData query = simulation;
    simulation.word2 |= actor.isDynamic() ? kFilterDynamicActor : kFilterStaticActor;

    shape->setSimulationFilterData(simulation);
    shape->setQueryFilterData(query);
    shape->setFlags(ShapeFlagsFor(shape->getFlags(), m_IsTrigger));
    shape->setRestOffset(0.0f);
    shape->setContactOffset(m_ContactOffset);
    // These two calls read the filter data back and change bits of word2, so they must follow the
    // write above, which would otherwise wipe their bits.
    SetCollisionsDisabled(collisionsDisabled);
    SetCollisionDetectionMode(mode);
}

void Collider::CreateWithGeometry(const pk::Geometry& geometry, Rigidbody* ignore)
{
    pk::Physics* sdk = GetPhysicsSDK();
    pk::Scene* scene = GetPhysicsScene();
    if (!sdk || !scene)
        return;
    Rigidbody* body = FindRigidbody(ignore);
    // Checked before any actor is made, so a refusal leaves nothing to undo.
    if (sdk->getNbShapes() >= pk::kMaxShapes)
    {
        ErrorStringObject(kTooManyColliders, GetInstanceID());
        return;
    }
    if (body)
    {
        body->Create(true);
        pk::RigidDynamic* bodyActor = body->GetActor();
        if (!bodyActor)
        {
            ErrorStringObject(kCouldNotCreateActor, GetInstanceID());
            return;
        }
        SetupShape(geometry, *bodyActor, body->GetCollisionDetectionMode(), !body->GetDetectCollisions());
        if (!m_Shape)
            return;
        // A pose that is not finite is logged and leaves the shape at the body's own frame.
        Matrix4x4f matrix;
        if (CalculateRelativeMatrix(*body->GetGameObject().QueryComponent<Transform>(), matrix))
            SetShapeLocalPose(*m_Shape, *bodyActor, matrix);
        // Comes after the local pose is set, because the mass distribution depends on where the
        // shape sits.
        body->UpdateMassDistribution();
        body->NotifyVehicleShapesChanged();
        return;
    }
    pk::RigidStatic* actor = sdk->createRigidStatic(pk::Transform());
    if (!actor)
    {
        ErrorStringObject(kCouldNotCreateActor, GetInstanceID());
        return;
    }
    // Null marks the actor as static for GetRigidbody, ApplyTransformChange and Destroy, and must
    // be in place before SetupShape looks for a body.
    actor->userData = nullptr;
    SetupShape(geometry, *actor, 0, false);
    if (!m_Shape)
    {
        actor->release();
        return;
    }
    // Posed before it joins the scene, so the actor does not appear at the origin first.
    UpdateStaticPose();
    scene->addActor(*actor);
    // The report flags are set already; this call is needed to enable trigger stay for objects
    // that listen to it.
    SupportedMessagesDidChange(GetGameObject().GetSupportedMessages());
}

void Collider::Destroy()
{
    if (!m_Shape)
        return;
    // No wheel may keep the shape as its ground once it is released.
    GetVehicles().ForgetWheelContactsWithShape(*this);
    // Particle trigger tests read the shape in update jobs: none may still be running.
    GetParticleSystemModule().WaitForColliderReaders();
    pk::RigidActor* actor = m_Shape->getActor();
    // The body's actor belongs to the rigidbody and may carry other shapes, so just this shape is
    // taken off. A static actor was made for this collider and goes as a whole.
    if (actor && actor->userData)
    {
        actor->detachShape(*m_Shape);
        m_Shape->release();
    }
    else if (actor)
        actor->release();
    else
        m_Shape->release();
    m_Shape = nullptr;
}

// Rebuilds an existing shape and does nothing without one; CreateIfNeeded covers the opposite
// case.
void Collider::ReCreate()
{
    if (!m_Shape)
        return;
    Destroy();
    Create(nullptr);
}

void Collider::CreateIfNeeded()
{
    if (!m_Shape && IsActiveAndEnabled())
        Create(nullptr);
}

void Collider::CreateIfActiveAndEnabled(Rigidbody* ignore)
{
    if (IsActiveAndEnabled())
        Create(ignore);
}

// Compares the body the hierarchy calls for with the one the shape is on, and rebuilds only when
// they differ, for example after a parent change.
void Collider::ReattachToRigidbody()
{
    if (m_Shape && FindRigidbody(nullptr) != GetRigidbody())
        ReCreate();
}

void Collider::UpdateRigidbodyMass()
{
    if (Rigidbody* body = GetRigidbody())
        body->UpdateMassDistribution();
}

void Collider::SetEnabled(bool value)
{
    if (value == m_Enabled)
        return;
    m_Enabled = value;
    if (!value)
        ForgetTriggerPairsOfCollider(*this);
    // Serves both directions: m_Enabled has changed already, so after disabling CreateIfNeeded
    // finds the collider not enabled and makes nothing.
    Destroy();
    CreateIfNeeded();
}

void Collider::Deactivate(DeactivateOperation)
{
    // The flag keeps registration balanced: one removal for one registration, however often
    // deactivation, loading or clean-up run.
    if (m_RegisteredWithManager)
        UpdateGameObjectRegistration(*this, false);
    m_RegisteredWithManager = false;
    ForgetTriggerPairsOfCollider(*this);
    Destroy();
}

void Collider::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    if (!IsActiveAndEnabled())
    {
        Destroy();
        return;
    }
    if (!m_RegisteredWithManager)
        UpdateGameObjectRegistration(*this, true);
    m_RegisteredWithManager = true;
    // Loading can also hit a collider that already has a shape; its material and trigger state are
    // then pushed again from the fields. The material question comes first because SetMaterial
    // logs an error for types without one.
    if (m_Shape)
    {
        if (SupportsMaterial())
            SetMaterial(m_Material.GetInstanceID());
        SetIsTrigger(m_IsTrigger);
    }
    CreateIfNeeded();
}

void Collider::SetIsTrigger(bool value)
{
    m_IsTrigger = value;
    if (m_Shape)
        m_Shape->setFlags(ShapeFlagsFor(m_Shape->getFlags(), m_IsTrigger));
    // Goes through the attached body, so it does nothing for a static collider or one without a
    // shape.
    UpdateRigidbodyMass();
}

void Collider::SupportedMessagesDidChange(uint32_t mask)
{
    // A collider on a body takes its report flags from the body.
    if (!m_Shape || GetRigidbody())
        return;
    if (MaskHolds(mask, kOnTriggerStay))
        EnableTriggerStayForCollider(*this);
    pk::FilterData data = m_Shape->getSimulationFilterData();
    // Keeps the layer in the low 8 bits and replaces everything above it with the new pair flags.
    data.word0 = (data.word0 & 0xFFu) | (PairFlagsForMask(mask) << 8);
    m_Shape->setSimulationFilterData(data);
}

void Collider::SetMaterial(InstanceID id)
{
    if (!SupportsMaterial())
        ErrorStringObjectFormat(GetInstanceID(), "Setting the Material property is not supported for Colliders of type %s.", GetType()->className);
    // The reference is stored even without a shape, and SetupShape resolves it later. A null
    // reference leads to the default material.
    m_Material.SetInstanceID(id);
    if (m_Shape)
        if (pk::Material* material = MaterialForShape())
            m_Shape->setMaterial(*material);
}

void Collider::SetContactOffset(float value)
{
    if (!m_Shape)
        return;
    // NaN fails the comparison too: a shape's offset must be a positive number.
    if (!(value > 0.0f))
    {
        ErrorStringObject("Contact offset must be greater than zero", GetInstanceID());
        return;
    }
    m_ContactOffset = value;
    m_Shape->setContactOffset(value);
}

void Collider::SetCollisionsDisabled(bool disabled)
{
    if (!m_Shape)
        return;
    pk::FilterData data = m_Shape->getSimulationFilterData();
    data.word2 = disabled ? (data.word2 | kFilterCollisionsOff) : (data.word2 & ~kFilterCollisionsOff);
    m_Shape->setSimulationFilterData(data);
}

void Collider::SetCollisionDetectionMode(int mode)
{
    if (!m_Shape)
        return;
    pk::FilterData data = m_Shape->getSimulationFilterData();
    // The old mode is cleared first, so modes do not add up. Mode 1 then sets the value 4, mode 2
    // sets 12, and any other mode leaves the bits clear.
    data.word2 &= ~kFilterContinuousMask;
    if (mode == 1)
        data.word2 |= 1u << 2;
    else if (mode == 2)
        data.word2 |= 3u << 2;
    m_Shape->setSimulationFilterData(data);
}

// Writes the same data back unchanged. The write itself is what matters: callers use it to have
// the shape's pairs filtered anew after an ignore list changes.
void Collider::RefilterShape()
{
    if (m_Shape)
        m_Shape->setSimulationFilterData(m_Shape->getSimulationFilterData());
}

// The list is kept sorted by address, which the binary search depends on; insert nowhere but at
// the lower bound.
bool Collider::IsIgnoring(const Collider* other) const
{
    return std::binary_search(m_IgnoredColliders.begin(), m_IgnoredColliders.end(), other);
}

// Edits this collider's list alone, so the reverse entry takes a call on the other collider.
// MainThreadCleanup finds the lists that name this collider through its own, so both entries
// should exist together.
void Collider::SetIgnoreCollision(Collider* other, bool ignore)
{
    if (other == this)
        return;
    RefilterShape();
    // One search gives both the entry, if present, and the slot that keeps the order, so repeated
    // calls add no duplicates.
    auto at = std::lower_bound(m_IgnoredColliders.begin(), m_IgnoredColliders.end(), other);
    const bool present = at != m_IgnoredColliders.end() && *at == other;
    if (ignore && !present)
        m_IgnoredColliders.insert(at, other);
    else if (!ignore && present)
        m_IgnoredColliders.erase(at);
}

void Collider::MainThreadCleanup()
{
    // Removes this collider from each partner's list, which would otherwise keep a dangling
    // pointer. The loop does not alter the list it walks, since a collider cannot be entered in
    // its own.
    for (Collider* other : m_IgnoredColliders)
    {
        other->RefilterShape();
        auto at = std::lower_bound(other->m_IgnoredColliders.begin(), other->m_IgnoredColliders.end(), this);
        if (at != other->m_IgnoredColliders.end() && *at == this)
            other->m_IgnoredColliders.erase(at);
    }
    m_IgnoredColliders.clear();
    // Deactivation released the shape already unless the collider was destroyed without it; a
    // shape left behind would carry this freed collider in its user data and filter words.
    if (m_RegisteredWithManager)
        UpdateGameObjectRegistration(*this, false);
    m_RegisteredWithManager = false;
    // Remembered trigger pairs would keep this collider's address past its life.
    ForgetTriggerPairsOfCollider(*this);
    Destroy();
    Super::MainThreadCleanup();
}

void Collider::LayersChangedMessage()
{
    if (!m_Shape)
        return;
    pk::FilterData simulation = m_Shape->getSimulationFilterData();
    pk::FilterData query = m_Shape->getQueryFilterData();
    // Replaces the layer and keeps the report flags: 0x0305 with new layer 9 becomes 0x0309.
    // Queries and simulation both need it, as each filters by its own copy.
    const uint32_t word0 = (simulation.word0 & ~0xFFu) | (GetGameObject().GetLayer() & 0xFFu);
    simulation.word0 = query.word0 = word0;
    ToFilterWords(this, simulation.word1, simulation.word3);
    ToFilterWords(this, query.word1, query.word3);
    m_Shape->setSimulationFilterData(simulation);
    m_Shape->setQueryFilterData(query);
}

// ---- Queries -----------------------------------------------------------------------------------

namespace
{
// Applies transform changes not yet passed to the physics scene, so a query right after a move
// sees the new pose.
void SyncBeforeReading()
{
    if (PhysicsManager* manager = GetPhysicsManagerPtr())
        manager->AutoSyncTransforms();
}
} // namespace

AABB Collider::GetBounds()
{
    // Without a shape the answer is an empty box at the transform's position.
    if (!m_Shape)
        return AABB(GetTransform().GetPosition(), Vector3f());
    SyncBeforeReading();
    // Tested again because the sync can rebuild or drop the shape.
    if (!m_Shape)
        return AABB(GetTransform().GetPosition(), Vector3f());
    const pk::Bounds3 bounds = pk::getWorldBounds(m_Shape->getGeometry(), pk::getShapeGlobalPose(*m_Shape), 1.0f);
    const Vector3f minimum = FromKit(bounds.minimum), maximum = FromKit(bounds.maximum);
    // Turns corners into centre and half size: (0, 0, 0) and (2, 4, 6) give (1, 2, 3) for both.
    return AABB((minimum + maximum) * 0.5f, (maximum - minimum) * 0.5f);
}

// Measures to the surrounding box, not to the shape's surface. The sync happens inside GetBounds.
void Collider::ClosestPointOnBounds(const Vector3f& point, Vector3f& closest, float& squaredDistance)
{
    if (!m_Shape)
    {
        closest = GetTransform().GetPosition();
        squaredDistance = SqrMagnitude(point - closest);
        return;
    }
    ClosestPointOnAABB(point, GetBounds(), closest, squaredDistance);
}

// Tests this shape alone, without a scene query, so layers and ignore lists play no part. On false
// the hit is left untouched.
bool Collider::Raycast(const Ray& ray, RaycastHit& hit, float maxDistance)
{
    if (!m_Shape)
        return false;
    SyncBeforeReading();
    if (!m_Shape)
        return false;
    // Infinity means as far as a float goes.
    const float kFloatMax = 3.4028235e38f;
    // The negated comparison catches infinity and NaN alike; infinity becomes the largest float,
    // while NaN is passed on as it is.
    if (!(maxDistance <= kFloatMax))
        maxDistance = std::isnan(maxDistance) ? maxDistance : kFloatMax;
    pk::RaycastHit kitHit;
    kitHit.distance = kFloatMax;
    // A hit at distance zero counts as a miss, so a ray for which the kit reports contact right at
    // its origin does not hit.
    if (!pk::raycast(ToKit(ray.origin), ToKit(ray.direction), m_Shape->getGeometry(), pk::getShapeGlobalPose(*m_Shape), maxDistance, kitHit) ||
        !(kitHit.distance > 0.0f))
        return false;
    hit = RaycastHit();
    hit.point = FromKit(kitHit.position);
    hit.normal = FromKit(kitHit.normal);
    hit.distance = kitHit.distance;
    hit.faceID = kitHit.faceIndex;
    hit.u = kitHit.u;
    hit.v = kitHit.v;
    hit.collider = this;
    return true;
}
