/*
 * Moves an upright capsule through the physics scene for a game object and writes the place it
 * reaches back to the transform. Create builds the kit's controller from the stored settings, and
 * the setters and change handlers keep it in step. SimpleMove and ApplyRootMotion add gravity and
 * go through Move, during which the kit asks the filters here what to meet and fills one shared
 * hit report. Move then sends those hits as messages, and only afterwards updates the transform. A
 * null m_Controller means there is no capsule, a state a message receiver can bring about in the
 * middle of a move.
 */
#include "Modules/Physics/CharacterController.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include "External/PhysicsKit/Actor.h"
#include "External/PhysicsKit/Controller.h"
#include "External/PhysicsKit/Material.h"
#include "External/PhysicsKit/Physics.h"
#include "External/PhysicsKit/Scene.h"
#include "External/PhysicsKit/Shape.h"
#include "Modules/Physics/KitConversions.h"
#include "Modules/Physics/PhysicsManager.h"
#include "Modules/Physics/PhysicsSetup.h"
#include "Runtime/Objects/RootMotionData.h"
#include "Modules/Physics/Scripting/ControllerHitObject.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Objects/EngineMessages.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Objects/ObjectDefines.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Settings/TimeManager.h"
#include "Runtime/Transfer/Transfer.h"

IMPLEMENT_OBJECT_CLASS(CharacterController,
    {.persistentTypeID = 143, .isSealed = true, .callbacks = {.initialize = CharacterController::InitializeClass}})

namespace
{
// The floor for the capsule's radius and height, so that a zero scale still gives the kit positive
// sizes.
const float kMinCapsuleSize = 1e-5f;
// How far the capsule and the transform may differ on one axis before TransformChanged treats it
// as a move from outside.
const float kTeleportThreshold = 1e-5f;
const uint32_t kLayerBits = 0xFF;
const TransferMetaFlags kCenterFlags = TransferMetaFlags(0x200000);

// Shared by the controllers of the physics scene. While it is null, Create returns without
// building anything.
pk::ControllerManager* s_ControllerManager = nullptr;

// Bit 0 of the destroy guard: objects destroyed while hits are handed out wait until the move is
// done with its list.
struct DestroyGuard
{
    // Keeps the flags it found and puts exactly those back, so nested guards work and an early
    // return out of the hit loop restores them too.
    DestroyGuard() : saved(GetDestroyGuardFlags()) { SetDestroyGuardFlags(saved | kDestroyGuardPhysicsOrAnimationCallback); }
    ~DestroyGuard() { SetDestroyGuardFlags(saved); }
    uint32_t saved;
};

// Records what the kit reports during a move, for the controller whose move it is; nothing when no
// component of the game object would receive the message.
class CharacterControllerHitReport : public pk::UserControllerHitReport
{
public:
    void onShapeHit(const pk::ControllerShapeHit& hit) override
    {
        Append(hit.controller, hit.shape ? static_cast<Collider*>(hit.shape->userData) : nullptr, hit.worldPos, hit.worldNormal, hit.dir, hit.length);
    }
    void onControllerHit(const pk::ControllersHit& hit) override
    {
        Append(hit.controller, hit.other ? static_cast<Collider*>(hit.other->userData) : nullptr, hit.worldPos, hit.worldNormal, hit.dir, hit.length);
    }
    void onObstacleHit(const pk::ControllersHit&) override {}

    // The whole list, leaving the report's empty.
    dynamic_array<ControllerHitRecord> Take() { return std::move(m_Hits); }

private:
    // Runs inside the kit's move, so it copies what it needs and sends nothing: a receiver could
    // change the scene under the kit. The owner comes from the userData that Create set on the
    // controller.
    void Append(pk::Controller* controller, Collider* collider, const pk::ExtendedVec3& at, const pk::Vec3& normal, const pk::Vec3& dir, float length)
    {
        CharacterController* owner = controller ? static_cast<CharacterController*>(controller->userData) : nullptr;
        GameObject* go = owner ? owner->GetGameObjectPtr() : nullptr;
        if (!go || !go->WillHandleMessage(kOnControllerColliderHit))
            return;
        ControllerHitRecord record;
        record.collider = collider;
        record.point = Vector3f(float(at.x), float(at.y), float(at.z));
        record.normal = FromKit(normal);
        record.moveDirection = FromKit(dir);
        record.moveLength = length;
        m_Hits.push_back(record);
    }
    dynamic_array<ControllerHitRecord> m_Hits;
};

// One report serves all controllers. Hits don't mix because Move takes the list right after the
// kit's move, before a receiver can start another move.
CharacterControllerHitReport& HitReport()
{
    static CharacterControllerHitReport report;
    return report;
}

// Two controllers collide when the layer matrix and the ignore rules let their shapes.
class CharacterControllerPairFilter : public pk::ControllerFilterCallback
{
public:
    // True lets the two controllers collide, which is also the answer when the manager or a shape
    // is missing. The layer matrix is asked first, then the pair's own ignore rule.
    bool filter(const pk::Controller& a, const pk::Controller& b) override
    {
        const PhysicsManager* manager = GetPhysicsManagerPtr();
        const pk::Shape* shapeA = a.getShape();
        const pk::Shape* shapeB = b.getShape();
        if (!manager || !shapeA || !shapeB)
            return true;
        const pk::FilterData& dataA = shapeA->getQueryFilterData();
        const pk::FilterData& dataB = shapeB->getQueryFilterData();
        if (manager->GetIgnoreLayerCollision(int(dataA.word0 & kLayerBits), int(dataB.word0 & kLayerBits)))
            return false;
        // Words 1 and 3 together name the collider, as Create writes them with ToFilterWords.
        const Collider* colliderA = Collider::FromFilterWords(dataA.word1, dataA.word3);
        const Collider* colliderB = Collider::FromFilterWords(dataB.word1, dataB.word3);
        return !(colliderA && colliderB && colliderA->IsIgnoring(colliderB));
    }
};

CharacterControllerPairFilter& PairFilter()
{
    static CharacterControllerPairFilter filter;
    return filter;
}

void HandleRootMotion(Object* receiver, int32_t, MessageData& data)
{
    if (RootMotionData* motion = data.GetPointer<RootMotionData>())
        static_cast<CharacterController*>(receiver)->ApplyRootMotion(*motion);
}

// Zero without a time manager, which makes a gravity step add nothing.
float CurrentDeltaTime()
{
    const TimeManager* time = GetTimeManagerPtr();
    return time ? time->GetDeltaTime() : 0.0f;
}

float GravityY()
{
    const PhysicsManager* manager = GetPhysicsManagerPtr();
    return manager ? manager->GetGravity().y : 0.0f;
}
} // namespace

// ---- Manager ----------------------------------------------------------------------------------

pk::ControllerManager* GetControllerManager()
{
    return s_ControllerManager;
}

void CreateControllerManager()
{
    if (pk::Scene* scene = GetPhysicsScene())
        s_ControllerManager = pk::createControllerManager(*scene);
}

// Clearing the pointer makes a later Create or SetEnableOverlapRecovery skip the kit instead of
// using the released manager.
void ReleaseControllerManager()
{
    if (s_ControllerManager)
        s_ControllerManager->release();
    s_ControllerManager = nullptr;
}

// ---- Query filter -----------------------------------------------------------------------------

uint32_t CharacterControllerQueryFilter::preFilter(const pk::FilterData& queryData, const pk::Shape& shape, const pk::RigidActor&, uint32_t&)
{
    // The capsule's own shape lies in the scene it sweeps through, so without this test it would
    // block itself. Create sets ownShape anew for each shape it makes.
    if (&shape == ownShape)
        return pk::kQueryHitNone;
    const pk::FilterData& data = shape.getQueryFilterData();
    if (const PhysicsManager* manager = GetPhysicsManagerPtr())
        if (manager->GetIgnoreLayerCollision(int(queryData.word0 & kLayerBits), int(data.word0 & kLayerBits)))
            return pk::kQueryHitNone;
    const Collider* querying = Collider::FromFilterWords(queryData.word1, queryData.word3);
    const Collider* candidate = Collider::FromFilterWords(data.word1, data.word3);
    if (querying && candidate && querying->IsIgnoring(candidate))
        return pk::kQueryHitNone;
    GameObject* go = candidate ? candidate->GetGameObjectPtr() : nullptr;
    Transform* transform = go ? go->QueryComponent<Transform>() : nullptr;
    // With no transform to climb from, the shape can't be shown to belong to this controller, so
    // it blocks like any other obstacle.
    if (!transform)
        return pk::kQueryHitBlock;
    // Colliders on the controller's own child objects are carried along, never met.
    for (Transform* at = transform; at; at = at->GetParent())
        if (at == ownTransform)
            return pk::kQueryHitNone;
    return pk::kQueryHitBlock;
}

// Move asks for the pre-filter alone in its filter flags, so its queries are decided there.
uint32_t CharacterControllerQueryFilter::postFilter(const pk::FilterData&, const pk::QueryHit&, const pk::LocationHit*)
{
    return pk::kQueryHitBlock;
}

// ---- Component --------------------------------------------------------------------------------

CharacterController::CharacterController(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

void CharacterController::InitializeClass()
{
    // Makes the animator's move message reach ApplyRootMotion. The receiver cast in
    // HandleRootMotion relies on the callback being registered for this type.
    GetMessageHandler().RegisterMessageCallback(GetTypeStatic(), kOnAnimatorMoveBuiltin, &HandleRootMotion, GetRootMotionDataMessageParameterType());
}

template<class TransferFunction>
void CharacterController::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // Data of version 1 gets its slope limit capped after the read: 60 becomes 45 and 30 stays.
    // The negated comparison turns a NaN into 45 as well. The cap is compiled just for transfer
    // types that can tell the version.
    transfer.SetVersion(2);
    TRANSFER(m_Height);
    TRANSFER(m_Radius);
    TRANSFER(m_SlopeLimit);
    TRANSFER(m_StepOffset);
    TRANSFER(m_SkinWidth);
    TRANSFER(m_MinMoveDistance);
    TRANSFER_WITH_FLAGS(m_Center, kCenterFlags);
    // The first stored form allowed steeper limits than the controller walks safely.
    if constexpr (requires { transfer.IsVersionSmallerOrEqual(1); })
        if (transfer.IsVersionSmallerOrEqual(1) && !(m_SlopeLimit < 45.0f))
            m_SlopeLimit = 45.0f;
}
IMPLEMENT_TRANSFERS(CharacterController)

void CharacterController::Reset()
{
    m_MinMoveDistance = 0.001f;
    m_SkinWidth = 0.08f;
    m_SlopeLimit = 45.0f;
    m_StepOffset = 0.3f;
    m_Height = 2.0f;
    m_Radius = 0.3f;
    m_Center = Vector3f();
}

void CharacterController::SmartReset()
{
    Renderer* renderer = GetGameObjectPtr() ? GetGameObject().QueryComponent<Renderer>() : nullptr;
    const AABB bounds = renderer ? renderer->GetWorldBounds() : AABB();
    // One test covers six numbers: an infinity or NaN in any of them makes the sum non-finite.
    // Then, or without a renderer, the fallback is radius 0.5 and height 2.
    const bool valid = renderer && std::isfinite(bounds.m_Center.x + bounds.m_Extent.x + bounds.m_Center.y + bounds.m_Extent.y +
                                                 bounds.m_Center.z + bounds.m_Extent.z);
    SetRadius(valid ? std::max(bounds.m_Center.x + bounds.m_Extent.x, bounds.m_Center.z + bounds.m_Extent.z) : 0.5f);
    SetHeight(valid ? 2.0f * (bounds.m_Center.y + bounds.m_Extent.y) : 2.0f);
}

void CharacterController::AwakeFromLoad(AwakeFromLoadMode mode)
{
    GameObject* go = GetGameObjectPtr();
    if (go && go->IsActive())
        Create(nullptr);
    Super::AwakeFromLoad(mode);
}

// Stores false whatever is asked for; asking for true also logs an error.
void CharacterController::SetIsTrigger(bool value)
{
    if (value)
        ErrorStringObject("A Character Controller cannot be a trigger.", GetInstanceID());
    Collider::SetIsTrigger(false);
}

Vector3f CharacterController::GetWorldCenter()
{
    return GetTransform().TransformPoint(m_Center);
}

// The kit wants the straight part of the capsule without its round ends, while m_Height is the
// full height. With height 2, radius 0.3 and scale (1, 2, 1) the full height is 4 and the result
// is 0.3 and 4 - 0.6 = 3.4. The wider of x and z scales the radius, and mirrored scales count by
// their size. A capsule wider than it is tall ends at the minimum straight part, nearly a sphere.
void CharacterController::GetScaledRadiusAndHeight(float& radius, float& height)
{
    const Vector3f scale = GetTransform().GetLossyScale();
    const float fullHeight = std::max(std::fabs(m_Height * scale.y), kMinCapsuleSize);
    const float scaledRadius = std::max(std::fabs(scale.x), std::fabs(scale.z)) * m_Radius;
    height = std::max(fullHeight - 2.0f * scaledRadius, kMinCapsuleSize);
    radius = std::max(scaledRadius, kMinCapsuleSize);
}

// Called once the kit has refused a description, to name the settings at fault. True means that
// none was found, and Create then logs its own general error.
bool CharacterController::ReportInvalidSettings()
{
    bool valid = true;
    if (m_SlopeLimit > 90.0f)
    {
        ErrorStringObject("Slope Limit must be smaller than 90 degrees.", GetInstanceID());
        valid = false;
    }
    if (m_SlopeLimit < 0.0f)
    {
        WarningStringObject("Slope Limit should be positive or zero, clamping to zero.", GetInstanceID());
        valid = false;
    }
    if (m_SkinWidth <= 0.0f)
    {
        ErrorStringObject("Skin Width must be positive.", GetInstanceID());
        valid = false;
    }
    if (m_StepOffset <= 0.0f)
    {
        ErrorStringObject("Step Offset must be positive.", GetInstanceID());
        valid = false;
    }
    // The step is measured against the scaled full height: unscaled, height 2 and radius 0.3 give
    // 1.4 + 0.3 * 2 = 2.
    float radius = 0.0f, height = 0.0f;
    GetScaledRadiusAndHeight(radius, height);
    if (m_StepOffset > height + 2.0f * radius)
    {
        ErrorStringObjectFormat(GetInstanceID(), "Step Offset must be less or equal to %g + %g * 2", height, radius);
        valid = false;
    }
    return valid;
}

// Builds the capsule, or rebuilds it when one exists. The old controller is released before the
// new description is checked, so refused settings leave the component without a capsule, and Move
// then returns 0. The rigidbody argument is not used.
void CharacterController::Create(Rigidbody*)
{
    pk::Physics* sdk = GetPhysicsSDK();
    if (!sdk || !s_ControllerManager)
        return;
    pk::CapsuleControllerDesc desc;
    const Vector3f center = GetWorldCenter();
    desc.position = pk::ExtendedVec3(center.x, center.y, center.z);
    desc.upDirection = pk::Vec3(0.0f, 1.0f, 0.0f);
    // The kit takes the limit as the cosine of the angle: 45 degrees gives about 0.707 and 90
    // gives 0. Steeper angles have a negative cosine, which is raised to 0.
    desc.slopeLimit = std::max(std::cos(m_SlopeLimit / 360.0f * 2.0f * 3.1415927f), 0.0f);
    desc.invisibleWallHeight = 0.0f;
    desc.maxJumpHeight = 0.0f;
    desc.contactOffset = m_SkinWidth;
    desc.stepOffset = m_StepOffset;
    desc.density = 10.0f;
    desc.scaleCoeff = 0.8f;
    desc.volumeGrowth = 1.5f;
    desc.reportCallback = &HitReport();
    desc.nonWalkableMode = pk::kNonWalkablePreventClimbing;
    desc.registerDeletionListener = true;
    pk::Material* material = nullptr;
    sdk->getMaterials(&material, 1, 0);
    desc.material = material;
    // The way back from the kit's controller to this component, which the hit report depends on.
    desc.userData = this;
    GetScaledRadiusAndHeight(desc.radius, desc.height);
    desc.climbingMode = pk::kClimbingConstrained;

    if (m_Controller)
        m_Controller->release();
    m_Controller = nullptr;
    m_Shape = nullptr;
    m_QueryFilter.ownShape = nullptr;

    if (!desc.isValid())
    {
        if (ReportInvalidSettings())
            ErrorStringObject("Uncaught error", GetInstanceID());
        return;
    }
    m_Controller = s_ControllerManager->createController(desc);
    if (!m_Controller)
        return;
    m_Shape = m_Controller->getShape();
    m_Shape->userData = this;
    // The filter words name this collider before layers are written, as every collider's do.
    pk::FilterData data;
    ToFilterWords(this, data.word1, data.word3);
    m_Shape->setSimulationFilterData(data);
    m_Shape->setQueryFilterData(data);
    LayersChangedMessage();
    // A new shape knows nothing of an earlier SetDetectCollisions, so the stored choice is applied
    // again after each build.
    SetDetectCollisions(m_DetectCollisions);
    m_QueryFilter.ownShape = m_Shape;
}

// Clears the three pointers together: Move tests m_Controller after each message to notice this,
// and the query filter must not keep comparing with a shape that is gone.
void CharacterController::Destroy()
{
    if (m_Controller)
        m_Controller->release();
    m_Controller = nullptr;
    m_Shape = nullptr;
    m_QueryFilter.ownShape = nullptr;
}

// Passes on both sizes even when one changed, because the straight part depends on the radius too.
// Without a controller the stored values wait for the next Create.
void CharacterController::Resize()
{
    if (!m_Controller)
        return;
    float radius = 0.0f, height = 0.0f;
    GetScaledRadiusAndHeight(radius, height);
    m_Controller->setRadius(radius);
    m_Controller->setHeight(height);
}

void CharacterController::ScaleChanged()
{
    Resize();
}

// Carries a move made from outside over to the capsule and drops the fall speed, so a teleported
// character doesn't go on falling at its old rate. When the transform already matches the capsule,
// as after Move's write-back, position and speed are left alone.
void CharacterController::TransformChanged(bool)
{
    if (!m_Controller)
        return;
    const Vector3f center = GetWorldCenter();
    const pk::ExtendedVec3 at = m_Controller->getPosition();
    if (std::fabs(float(at.x) - center.x) > kTeleportThreshold || std::fabs(float(at.y) - center.y) > kTeleportThreshold ||
        std::fabs(float(at.z) - center.z) > kTeleportThreshold)
    {
        m_Controller->setPosition(pk::ExtendedVec3(center.x, center.y, center.z));
        m_VerticalSpeed = 0.0f;
    }
}

// The box stays upright whatever the rotation, as the capsule does. Its half height is half the
// straight part plus one round end: 1.4 / 2 + 0.3 = 1 for a full height of 2.
AABB CharacterController::GetBounds()
{
    if (!m_Shape)
        return Collider::GetBounds();
    float radius = 0.0f, height = 0.0f;
    GetScaledRadiusAndHeight(radius, height);
    return AABB(GetWorldCenter(), Vector3f(radius, height * 0.5f + radius, radius));
}

void CharacterController::SetRadius(float radius)
{
    m_Radius = radius;
    Resize();
}

void CharacterController::SetHeight(float height)
{
    m_Height = height;
    Resize();
}

// Shifts the capsule and leaves the transform where it is. Unlike TransformChanged it keeps the
// fall speed.
void CharacterController::SetCenter(const Vector3f& center)
{
    m_Center = center;
    if (!m_Controller)
        return;
    const Vector3f world = GetWorldCenter();
    m_Controller->setPosition(pk::ExtendedVec3(world.x, world.y, world.z));
}

// The new limit reaches the kit through a full rebuild, so a value that the kit refuses costs the
// component its capsule.
void CharacterController::SetSlopeLimit(float degrees)
{
    m_SlopeLimit = degrees;
    if (m_Controller)
        Create(nullptr);
}

// Holds the step between 0 and the unscaled m_Height: with height 2, a step of 3 logs an error and
// becomes 2.
void CharacterController::SetStepOffset(float offset)
{
    if (offset < 0.0f)
    {
        ErrorStringObject("Step offset can't be negative", GetInstanceID());
        offset = 0.0f;
    }
    if (offset > m_Height)
    {
        ErrorStringObject("Step offset can't be greater than the height of the character controller", GetInstanceID());
        offset = m_Height;
    }
    m_StepOffset = offset;
    if (m_Controller)
        m_Controller->setStepOffset(offset);
}

void CharacterController::SetSkinWidth(float width)
{
    // A width the controller refuses is not stored: the next rebuild would fail and the
    // character would be gone.
    if (!(width > 0.0f))
    {
        ErrorStringObject("Skin width must be greater than zero; the previous value is kept.", GetInstanceID());
        return;
    }
    m_SkinWidth = width;
    if (m_Controller)
        m_Controller->setContactOffset(width);
}

void CharacterController::SetMinMoveDistance(float distance)
{
    // The order of the arguments matters for a NaN: std::max returns its first one then, so 0 is
    // stored.
    m_MinMoveDistance = std::max(0.0f, distance);
}

void CharacterController::SetDetectCollisions(bool detect)
{
    m_DetectCollisions = detect;
    if (m_Controller && m_Shape)
        SetCollisionsDisabled(!detect);
}

// The switch belongs to the shared manager, so a call on one component sets it for the other
// controllers too.
void CharacterController::SetEnableOverlapRecovery(bool enabled)
{
    m_EnableOverlapRecovery = enabled;
    if (s_ControllerManager)
        s_ControllerManager->setOverlapRecoveryModule(enabled);
}

int32_t CharacterController::Move(const Vector3f& displacement)
{
    if (!m_Controller)
        return 0;
    if (PhysicsManager* manager = GetPhysicsManagerPtr())
        manager->AutoSyncTransforms();
    // The sync can bring in pending transform changes and the code that reacts to them, so the
    // capsule is tested again before use.
    if (!m_Controller)
        return 0;
    const pk::ExtendedVec3 before = m_Controller->getPosition();
    // The kit keeps nearby geometry from one move to the next; dropping it makes this move see
    // what has changed since.
    m_Controller->invalidateCache();

    pk::ControllerFilters filters;
    // A local copy that the filters point to, so it has to live until the kit's move returns.
    pk::FilterData queryData = m_Shape->getQueryFilterData();
    filters.filterData = &queryData;
    m_QueryFilter.ownTransform = &GetTransform();
    filters.filterCallback = &m_QueryFilter;
    filters.filterFlags = pk::kQueryStatic | pk::kQueryDynamic | pk::kQueryPrefilter;
    filters.cctFilterCallback = &PairFilter();

    const TimeManager* time = GetTimeManagerPtr();
    const double now = time ? time->GetFixedTime() : 0.0;
    // The first move reports 0 elapsed, as does a second one at the same fixed time. A move at
    // 1.02 after one at 1.00 reports 0.02.
    const float elapsed = m_LastMoveTime > 0.0 ? float(now - m_LastMoveTime) : 0.0f;
    m_LastMoveTime = now;

    const int32_t flags = m_Controller->move(ToKit(displacement), m_MinMoveDistance, elapsed, filters);

    dynamic_array<ControllerHitRecord> hits = HitReport().Take();
    {
        DestroyGuard guard;
        for (const ControllerHitRecord& record : hits)
        {
            MessageData data(GetMonoObjectMessageParameterType(), const_cast<ControllerHitRecord*>(&record));
            data.scriptingObject = reinterpret_cast<intptr_t>(CreateControllerHitObject(*this, record));
            GetGameObject().SendMessageAny(kOnControllerColliderHit, data);
            // A receiver disabled or destroyed the controller: the move's results go with it.
            if (!m_Controller)
                return flags;
        }
    }

    m_CollisionFlags = flags;
    // Landing ends the fall. An upward speed is kept, so touching the ground while rising doesn't
    // cancel it.
    if ((flags & kCollisionBelow) && m_VerticalSpeed < 0.0f)
        m_VerticalSpeed = 0.0f;
    // Read after the messages, so a receiver that moved the capsule is counted in the velocity and
    // in the transform's new place.
    const pk::ExtendedVec3 after = m_Controller->getPosition();
    const Vector3f moved(float(after.x) - float(before.x), float(after.y) - float(before.y), float(after.z) - float(before.z));
    // A zero delta time has no inverse: the velocity would be infinite.
    const float inverse = time && time->GetDeltaTime() > 0.0f ? time->GetInverseDeltaTime() : 0.0f;
    // The distance really covered, not the one asked for: 0.1 in a frame of 0.02 gives 0.1 * 50 =
    // 5.
    m_Velocity = inverse > 0.0f ? moved * inverse : Vector3f();

    Transform& transform = GetTransform();
    // The kit reports the capsule's centre, so the rotated and scaled centre offset is taken off
    // again. With a centre of (0, 1, 0), unscaled and unrotated, a capsule at height 3 puts the
    // transform at 2.
    const Vector3f offset = transform.TransformPoint(m_Center) - transform.GetPosition();
    transform.SetPosition(Vector3f(float(after.x), float(after.y), float(after.z)) - offset);
    return flags;
}

// Takes a speed, uses its x and z and replaces y by the built-up fall speed. The speed is taken
// over only while grounded, so in the air the character keeps the one it left the ground with.
// With gravity -9.81 and a step of 0.02, the first call from rest adds -0.1962 to the fall speed
// and moves down by about 0.0039.
bool CharacterController::SimpleMove(const Vector3f& speed)
{
    const float dt = CurrentDeltaTime();
    m_VerticalSpeed += GravityY() * dt;
    if (IsGrounded())
        m_LastGroundedSpeed = speed;
    Move(Vector3f(m_LastGroundedSpeed.x, m_VerticalSpeed, m_LastGroundedSpeed.z) * dt);
    return IsGrounded();
}

// The weight blends the animation's vertical step with the fall: 0 follows the animation, 1
// follows gravity, and 0.25 takes three quarters of the one and a quarter of the other. The fall
// speed grows even at weight 0. A disabled controller leaves the motion unhandled.
void CharacterController::ApplyRootMotion(RootMotionData& motion)
{
    if (!GetEnabled())
        return;
    const float dt = CurrentDeltaTime();
    m_VerticalSpeed += GravityY() * dt;
    const float weight = std::clamp(motion.gravityWeight, 0.0f, 1.0f);
    const Vector3f delta = motion.deltaPosition;
    Move(Vector3f(delta.x, delta.y * (1.0f - weight) + m_VerticalSpeed * dt * weight, delta.z));
    GetTransform().SetRotation(motion.targetRotation);
    motion.handled = true;
}
