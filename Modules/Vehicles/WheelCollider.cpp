// The wheel collider's settings, their pushes into the live vehicle, and the wheel's run-time
// queries. How the vehicle is built from the wheels is in VehicleAssembly.cpp.
#include "Modules/Vehicles/WheelCollider.h"

#include <algorithm>
#include <cmath>
#include "External/PhysicsKit/Actor.h"
#include "External/VehicleKit/VehicleKit.h"
#include "Modules/Physics/KitConversions.h"
#include "Modules/Physics/PhysicsManager.h"
#include "Modules/Physics/Rigidbody.h"
#include "Modules/Vehicles/VehicleRegistry.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Objects/EngineMessages.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/IdMap.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Transfer/Transfer.h"

IMPLEMENT_OBJECT_CLASS(WheelCollider, {.persistentTypeID = 146, .isSealed = true, .callbacks = {.initialize = WheelCollider::InitializeClass}})

namespace
{
// The floor for world radius and suspension distance: a scale or setting of 0 would otherwise give
// a wheel without inertia or travel.
const float kMinWorldSize = 1e-5f;
const float kMinWheelMass = 1e-5f;
const float kMinDampingRate = 0.001f;
const float kPi = 3.14159265358979f;

// Negative, infinite and NaN sizes become 0.
float NonNegativeFinite(float value) { return std::isfinite(value) && value > 0.0f ? value : 0.0f; }

// A NaN never equals the stored value, so it is always stored.
bool Differs(float a, float b) { return !(a == b); }
bool Differs(const WheelFrictionCurve& a, const WheelFrictionCurve& b)
{
    return Differs(a.m_ExtremumSlip, b.m_ExtremumSlip) || Differs(a.m_ExtremumValue, b.m_ExtremumValue) ||
           Differs(a.m_AsymptoteSlip, b.m_AsymptoteSlip) || Differs(a.m_AsymptoteValue, b.m_AsymptoteValue) ||
           Differs(a.m_Stiffness, b.m_Stiffness);
}

// Registered for the wheel's own type in InitializeClass, so the receiver can be cast without a
// check.
void HandleLayersChanged(Object* receiver, int32_t, MessageData&) { static_cast<WheelCollider*>(receiver)->UpdateQueryLayer(); }
void HandleForceRecreate(Object* receiver, int32_t, MessageData&) { static_cast<WheelCollider*>(receiver)->CreateIfActiveAndEnabled(nullptr); }
} // namespace

WheelFrictionCurve DefaultForwardFriction() { return WheelFrictionCurve{0.4f, 1.0f, 0.8f, 0.5f, 1.0f}; }
WheelFrictionCurve DefaultSidewaysFriction() { return WheelFrictionCurve{0.2f, 1.0f, 0.5f, 0.75f, 1.0f}; }

WheelCollider::WheelCollider(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode)
{
    m_ForwardFriction = DefaultForwardFriction();
    m_SidewaysFriction = DefaultSidewaysFriction();
}

void WheelCollider::InitializeClass()
{
    MessageHandler& handler = GetMessageHandler();
    handler.RegisterMessageCallback(GetTypeStatic(), kOnLayersChanged, &HandleLayersChanged, nullptr);
    handler.RegisterMessageCallback(GetTypeStatic(), kForceRecreateCollider, &HandleForceRecreate, nullptr);
}

// The collider's material and trigger flag are not a wheel's data: the wheel's fields sit between
// the component part and the enabled flag.
template<class TransferFunction>
void WheelCollider::Transfer(TransferFunction& transfer)
{
    Component::Transfer(transfer);
    TRANSFER(m_Center);
    TRANSFER(m_Radius);
    TRANSFER(m_SuspensionSpring);
    TRANSFER(m_SuspensionDistance);
    TRANSFER(m_ForceAppPointDistance);
    TRANSFER(m_Mass);
    TRANSFER(m_WheelDampingRate);
    TRANSFER(m_ForwardFriction);
    TRANSFER(m_SidewaysFriction);
    const TransferMetaFlags kEnabledFlags = 0x101;
    TRANSFER_WITH_FLAGS(m_Enabled, kEnabledFlags | kAlignBytesFlag);
}
IMPLEMENT_TRANSFERS(WheelCollider)

// ---- Lifetime ----------------------------------------------------------------------------------

void WheelCollider::MainThreadCleanup()
{
    Cleanup();
    Super::MainThreadCleanup();
}

// Loading writes the fields directly, past the setters. Passing each field through its own setter
// applies the limits and brings the slot up to date. This works because the setters push to a live
// slot even when the value has not changed. A wheel without a slot is skipped, since SetupWheel
// reads the fields when it gets one.
void WheelCollider::AwakeFromLoad(AwakeFromLoadMode mode)
{
    if (m_WheelIndex != -1)
    {
        SetCenter(m_Center);
        SetRadius(m_Radius);
        SetSuspensionSpring(m_SuspensionSpring);
        SetSuspensionDistance(m_SuspensionDistance);
        SetForceAppPointDistance(m_ForceAppPointDistance);
        SetMass(m_Mass);
        SetWheelDampingRate(m_WheelDampingRate);
        SetForwardFriction(m_ForwardFriction);
        SetSidewaysFriction(m_SidewaysFriction);
    }
    Super::AwakeFromLoad(mode);
}

void WheelCollider::CheckConsistency()
{
    Super::CheckConsistency();
    // Outside 0 to 1 one side of the travel would turn negative: a target of 1.2 with distance 0.3
    // gives a compression of -0.06.
    m_SuspensionSpring.targetPosition = std::clamp(m_SuspensionSpring.targetPosition, 0.0f, 1.0f);
}

// Reset writes the fields alone, while SmartReset goes through the setters so that a live vehicle
// follows at once. The two lists of values below must be kept the same.
void WheelCollider::ApplyDefaults(bool throughSetters)
{
    JointSpring spring;
    spring.spring = 35000.0f;
    spring.damper = 4500.0f;
    spring.targetPosition = 0.5f;
    if (!throughSetters)
    {
        m_Center = Vector3f();
        m_Radius = 0.5f;
        m_SuspensionSpring = spring;
        m_SuspensionDistance = 0.3f;
        m_ForceAppPointDistance = 0.0f;
        m_Mass = 20.0f;
        m_WheelDampingRate = 0.25f;
        m_ForwardFriction = DefaultForwardFriction();
        m_SidewaysFriction = DefaultSidewaysFriction();
        return;
    }
    SetCenter(Vector3f());
    SetRadius(0.5f);
    SetSuspensionSpring(spring);
    SetSuspensionDistance(0.3f);
    SetForceAppPointDistance(0.0f);
    SetMass(20.0f);
    SetWheelDampingRate(0.25f);
    SetForwardFriction(DefaultForwardFriction());
    SetSidewaysFriction(DefaultSidewaysFriction());
}

void WheelCollider::Reset()
{
    Super::Reset();
    ApplyDefaults(false);
}

void WheelCollider::SmartReset()
{
    Super::SmartReset();
    ApplyDefaults(true);
}

void WheelCollider::Deactivate(DeactivateOperation operation)
{
    Super::Deactivate(operation);
    Cleanup();
}

// Does nothing for a wheel that already has a slot, so it can be called repeatedly.
void WheelCollider::CreateIfNeeded()
{
    if (m_WheelIndex == -1 && IsActiveAndEnabled())
        Create(nullptr);
}

// Finds the nearest body, on the wheel's own object first and then up through the parents, passing
// over ignore. Returns null when there is none.
Rigidbody* WheelCollider::SearchRigidbody(Rigidbody* ignore) const
{
    GameObject* go = GetGameObjectPtr();
    if (!go)
        return nullptr;
    Rigidbody* own = go->QueryComponent<Rigidbody>();
    if (own && own != ignore)
        return own;
    Transform* transform = go->QueryComponent<Transform>();
    for (Transform* parent = transform ? transform->GetParent() : nullptr; parent; parent = parent->GetParent())
        if (GameObject* parentObject = parent->GetGameObjectPtr())
            if (Rigidbody* body = parentObject->QueryComponent<Rigidbody>(); body && body != ignore)
                return body;
    return nullptr;
}

// Gives up the old slot first, so a wheel never holds two. That may free the old vehicle if this
// was its last enabled wheel.
void WheelCollider::Create(Rigidbody* ignore)
{
    if (m_WheelIndex != -1)
        Cleanup();
    if (!SearchRigidbody(ignore))
    {
        WarningStringObject("WheelCollider requires an attached Rigidbody to function.", GetInstanceID());
        return;
    }
    AttachToRigidbody(ignore);
}

// Leaves the vehicle without shrinking it: the slot is disabled and stays for AttachToRigidbody to
// reuse, so the other wheels keep their slot numbers. Does nothing without a slot, so a second
// call is harmless.
void WheelCollider::Cleanup()
{
    if (m_WheelIndex == -1)
        return;
    Rigidbody* body = m_AttachedRigidbody;
    if (body && body->vehicle)
    {
        pk::VehicleNoDrive& vehicle = *body->vehicle;
        const uint32_t slot = uint32_t(m_WheelIndex);
        if (slot < vehicle.getNbWheels())
        {
            // Once cleared, mass updates and slot look-ups no longer reach this collider.
            vehicle.mWheelsDynData.setUserData(slot, nullptr);
            vehicle.mWheelsSimData.disableWheel(slot);
            vehicle.mWheelsSimData.setSceneQueryFilterData(slot, pk::FilterData());
        }
        bool anyEnabled = false;
        for (uint32_t i = 0; i < vehicle.getNbWheels(); ++i)
            anyEnabled = anyEnabled || !vehicle.mWheelsSimData.getIsWheelDisabled(i);
        // The last enabled wheel takes the vehicle with it. RemoveVehicle needs the vehicle alive
        // and the body's index intact, so both are reset afterwards. The query results stay with
        // the body until the next vehicle replaces them.
        if (!anyEnabled)
        {
            RemoveVehicle(body->vehicleIndex);
            vehicle.free();
            body->vehicleIndex = -1;
            body->vehicle = nullptr;
        }
    }
    // Also reached when the vehicle has already been freed with the scene data, so the wheel can
    // be created again.
    m_WheelIndex = -1;
    SetAttachedRigidbody(nullptr);
}

// With a slot the kept pointer is returned as it is. Without one, as after a failed attach, the
// body is looked up by its instance ID, since it may have been destroyed in the meantime.
Rigidbody* WheelCollider::AttachedRigidbody() const
{
    if (!m_AttachedRigidbody || m_WheelIndex != -1)
        return m_AttachedRigidbody;
    return static_cast<Rigidbody*>(FindObjectInIdMap(m_AttachedRigidbodyID));
}

void WheelCollider::SetAttachedRigidbody(Rigidbody* body)
{
    m_AttachedRigidbody = body;
    m_AttachedRigidbodyID = body ? body->GetInstanceID() : 0;
}

// Moves the wheel only if the nearest body is no longer the attached one; otherwise a rebuild
// would lose the slot's torques and steering for nothing.
void WheelCollider::ReattachToRigidbody()
{
    if (SearchRigidbody(nullptr) != AttachedRigidbody() && IsActiveAndEnabled())
        Create(nullptr);
}

// Position changes the offsets, and these change every wheel's share of the mass; scale changes
// radius and travel. All of it is therefore pushed again, whichever part of the transform moved.
void WheelCollider::TransformChanged(bool)
{
    if (!IsLive())
        return;
    UpdateWheelOffsets();
    UpdateSprungMasses(Vehicle(), m_AttachedRigidbody->GetMass());
    PushWheelMassAndRadius();
    PushTravel();
    WakeActor();
}

// The ray filter reads the layer from word 0 of the slot's query data, which is a copy and does
// not follow the object by itself.
void WheelCollider::UpdateQueryLayer()
{
    if (!IsLive())
        return;
    pk::FilterData data = Vehicle().mWheelsSimData.getSceneQueryFilterData(uint32_t(m_WheelIndex));
    data.word0 = GetGameObject().GetLayer();
    Vehicle().mWheelsSimData.setSceneQueryFilterData(uint32_t(m_WheelIndex), data);
}

// ---- Live state --------------------------------------------------------------------------------

bool WheelCollider::IsLive() const
{
    // The check to make before Vehicle() or any slot access. The slot is compared with the
    // vehicle's count as well, because the body's vehicle can be replaced or freed apart from the
    // wheel.
    return m_WheelIndex != -1 && m_AttachedRigidbody && m_AttachedRigidbody->GetActor() && m_AttachedRigidbody->vehicle &&
           uint32_t(m_WheelIndex) < m_AttachedRigidbody->vehicle->getNbWheels();
}

// Dereferences without a check: call it only after IsLive has returned true.
pk::VehicleNoDrive& WheelCollider::Vehicle() const { return *m_AttachedRigidbody->vehicle; }

// The array and its count belong to the body, hence the second bound check. Do not keep the
// pointer: adding a wheel to the body replaces the array.
const pk::WheelQueryResult* WheelCollider::LatestQueryResult() const
{
    if (!IsLive() || uint32_t(m_WheelIndex) >= m_AttachedRigidbody->wheelQueryResultCount)
        return nullptr;
    return &m_AttachedRigidbody->wheelQueryResults[m_WheelIndex];
}

// A sleeping body would not react to a new setting or torque. Kinematic bodies and actors outside
// a scene are passed over.
void WheelCollider::WakeActor() const
{
    if (m_AttachedRigidbody && m_AttachedRigidbody->GetActor() && m_AttachedRigidbody->IsInScene() && !m_AttachedRigidbody->GetIsKinematic())
        m_AttachedRigidbody->GetActor()->wakeUp();
}

// Only the vertical scale counts, and its sign is dropped: radius 0.5 at a scale of -2 gives 1.
float WheelCollider::GetWorldRadius() { return std::max(std::fabs(m_Radius * GetTransform().GetLossyScale().y), kMinWorldSize); }
float WheelCollider::GetWorldSuspensionDistance() { return std::max(std::fabs(m_SuspensionDistance * GetTransform().GetLossyScale().y), kMinWorldSize); }
// Unlike the two sizes above this has no floor and keeps the sign of the setting: -0.1 at a scale
// of -2 gives -0.2.
float WheelCollider::GetWorldForceAppPointDistance() { return std::fabs(GetTransform().GetLossyScale().y) * m_ForceAppPointDistance; }

// Starts from the wheel centre already stored in the slot, so use it only when the centre has not
// moved; otherwise call UpdateWheelOffsets. Both must use the same formula. With the centre at
// -0.15, travel pointing down, radius 0.5 and distance 0.1, the point lies at -0.55.
void WheelCollider::PushForceAppPoint()
{
    pk::VehicleWheelsSimData& sim = Vehicle().mWheelsSimData;
    const uint32_t slot = uint32_t(m_WheelIndex);
    const pk::Vec3 w = sim.getWheelCentreOffset(slot);
    const pk::Vec3 t = sim.getSuspTravelDirection(slot);
    const float along = GetWorldRadius() - GetWorldForceAppPointDistance();
    const pk::Vec3 p(w.x + t.x * along, w.y + t.y * along, w.z + t.z * along);
    // A non-finite offset would poison the chassis: the slot keeps its last finite one.
    if (!p.isFinite())
        return;
    sim.setSuspForceAppPointOffset(slot, p);
    sim.setTireForceAppPointOffset(slot, p);
}

// The mass is read from the slot, not from m_Mass; SetMass is what writes it. The radius and the
// inertia that depends on both are renewed here.
void WheelCollider::PushWheelMassAndRadius()
{
    pk::VehicleWheelsSimData& sim = Vehicle().mWheelsSimData;
    const uint32_t slot = uint32_t(m_WheelIndex);
    pk::VehicleWheelData data = sim.getWheelData(slot);
    data.radius = GetWorldRadius();
    data.moi = 0.5f * data.mass * data.radius * data.radius;
    sim.setWheelData(slot, data);
}

// Changes the two travel limits in a copy of the slot's data, so that the spring, damper and
// sprung mass written elsewhere survive.
void WheelCollider::PushTravel()
{
    pk::VehicleWheelsSimData& sim = Vehicle().mWheelsSimData;
    const uint32_t slot = uint32_t(m_WheelIndex);
    pk::VehicleSuspensionData data = sim.getSuspensionData(slot);
    const float travel = GetWorldSuspensionDistance();
    data.maxCompression = (1.0f - m_SuspensionSpring.targetPosition) * travel;
    data.maxDroop = m_SuspensionSpring.targetPosition * travel;
    sim.setSuspensionData(slot, data);
}

// ---- Settings ----------------------------------------------------------------------------------

void WheelCollider::SetCenter(const Vector3f& value)
{
    if (Differs(value.x, m_Center.x) || Differs(value.y, m_Center.y) || Differs(value.z, m_Center.z))
        m_Center = value;
    if (IsLive())
        TransformChanged(false);
}

// The wheel centre does not depend on the radius, so the force point, radius and inertia are all
// that is pushed; the mass shares stay as they are.
void WheelCollider::SetRadius(float value)
{
    value = NonNegativeFinite(value);
    if (Differs(value, m_Radius))
        m_Radius = value;
    if (!IsLive())
        return;
    PushForceAppPoint();
    PushWheelMassAndRadius();
    WakeActor();
}

void WheelCollider::SetSuspensionSpring(const JointSpring& value)
{
    JointSpring spring = value;
    // NaN is handled apart because clamp would let it through: its comparisons with NaN are false.
    spring.targetPosition = std::isnan(spring.targetPosition) ? 0.0f : std::clamp(spring.targetPosition, 0.0f, 1.0f);
    if (Differs(spring.spring, m_SuspensionSpring.spring) || Differs(spring.damper, m_SuspensionSpring.damper) ||
        Differs(spring.targetPosition, m_SuspensionSpring.targetPosition))
        m_SuspensionSpring = spring;
    if (!IsLive())
        return;
    // The target position moves the wheel's rest height, so the offsets change along with the
    // spring.
    UpdateWheelOffsets();
    pk::VehicleWheelsSimData& sim = Vehicle().mWheelsSimData;
    pk::VehicleSuspensionData data = sim.getSuspensionData(uint32_t(m_WheelIndex));
    data.springStrength = m_SuspensionSpring.spring;
    data.springDamperRate = m_SuspensionSpring.damper;
    sim.setSuspensionData(uint32_t(m_WheelIndex), data);
    // Must come after the write above: data was read with the old travel limits, and writing it
    // later would put them back.
    PushTravel();
    WakeActor();
}

// The distance sets both the rest height and the travel limits, so both are pushed.
void WheelCollider::SetSuspensionDistance(float value)
{
    value = NonNegativeFinite(value);
    if (Differs(value, m_SuspensionDistance))
        m_SuspensionDistance = value;
    if (!IsLive())
        return;
    UpdateWheelOffsets();
    PushTravel();
    WakeActor();
}

void WheelCollider::SetForceAppPointDistance(float value)
{
    if (Differs(value, m_ForceAppPointDistance))
        m_ForceAppPointDistance = value;
    if (!IsLive())
        return;
    PushForceAppPoint();
    WakeActor();
}

void WheelCollider::SetMass(float value)
{
    // Keeps the inertia computed below above zero for masses of 0 or less.
    if (value < kMinWheelMass)
        value = kMinWheelMass;
    if (Differs(value, m_Mass))
        m_Mass = value;
    if (!IsLive())
        return;
    pk::VehicleWheelsSimData& sim = Vehicle().mWheelsSimData;
    pk::VehicleWheelData data = sim.getWheelData(uint32_t(m_WheelIndex));
    data.mass = m_Mass;
    // Uses the radius in the slot, which is already in world units, so the object's scale is
    // included.
    data.moi = 0.5f * data.mass * data.radius * data.radius;
    sim.setWheelData(uint32_t(m_WheelIndex), data);
    WakeActor();
}

void WheelCollider::SetWheelDampingRate(float value)
{
    if (value < kMinDampingRate)
        value = kMinDampingRate;
    if (Differs(value, m_WheelDampingRate))
        m_WheelDampingRate = value;
    if (!IsLive())
        return;
    pk::VehicleWheelsSimData& sim = Vehicle().mWheelsSimData;
    pk::VehicleWheelData data = sim.getWheelData(uint32_t(m_WheelIndex));
    data.dampingRate = m_WheelDampingRate;
    sim.setWheelData(uint32_t(m_WheelIndex), data);
    WakeActor();
}

// Nothing is pushed into the slot: SetupWheel gave it the pointer from GetTireForceData, through
// which the tire model reads the curves whenever it runs.
void WheelCollider::SetForwardFriction(const WheelFrictionCurve& value)
{
    if (Differs(value, m_ForwardFriction))
        m_ForwardFriction = value;
    if (IsLive())
        WakeActor();
}

void WheelCollider::SetSidewaysFriction(const WheelFrictionCurve& value)
{
    if (Differs(value, m_SidewaysFriction))
        m_SidewaysFriction = value;
    if (IsLive())
        WakeActor();
}

// ---- Run-time state ----------------------------------------------------------------------------

void WheelCollider::SetMotorTorque(float value)
{
    if (!IsLive())
        return;
    Vehicle().setDriveTorque(uint32_t(m_WheelIndex), value);
    WakeActor();
}

float WheelCollider::GetMotorTorque() const { return IsLive() ? Vehicle().getDriveTorque(uint32_t(m_WheelIndex)) : 0.0f; }

void WheelCollider::SetBrakeTorque(float value)
{
    if (!IsLive())
        return;
    Vehicle().setBrakeTorque(uint32_t(m_WheelIndex), value);
    WakeActor();
}

float WheelCollider::GetBrakeTorque() const { return IsLive() ? Vehicle().getBrakeTorque(uint32_t(m_WheelIndex)) : 0.0f; }

void WheelCollider::SetSteerAngle(float degrees)
{
    if (!IsLive())
        return;
    // Infinite input has become 360 or -360 after the clamp; only NaN is left for the next check,
    // which turns it into 0.
    degrees = std::clamp(degrees, -360.0f, 360.0f);
    if (!std::isfinite(degrees) || std::fabs(degrees) < 1e-5f)
        degrees = 0.0f;
    // The vehicle works in radians: 90 degrees become about 1.571. GetSteerAngle converts back.
    Vehicle().setSteerAngle(uint32_t(m_WheelIndex), degrees * 2.0f * kPi / 360.0f);
    WakeActor();
}

float WheelCollider::GetSteerAngle() const { return IsLive() ? Vehicle().getSteerAngle(uint32_t(m_WheelIndex)) * 0.5f / kPi * 360.0f : 0.0f; }

// Answers from the last vehicle update, not from a new ray; false for a wheel without a slot.
bool WheelCollider::IsGrounded() const
{
    const pk::WheelQueryResult* result = LatestQueryResult();
    return result && !result->isInAir;
}

bool WheelCollider::GetGroundHit(WheelGroundHit& hit) const
{
    const pk::WheelQueryResult* result = LatestQueryResult();
    // A wheel that touches nothing has no shape, and neither has one whose shape was dropped by
    // ForgetWheelContactsWithShape. The caller's hit is then left unchanged.
    if (!result || !result->tireContactShape)
        return false;
    hit.point = FromKit(result->tireContactPoint);
    hit.normal = FromKit(result->tireContactNormal);
    hit.forwardDir = FromKit(result->tireLongitudinalDir);
    hit.sidewaysDir = FromKit(result->tireLateralDir);
    hit.force = result->suspSpringForce;
    hit.forwardSlip = result->longitudinalSlip;
    hit.sidewaysSlip = result->lateralSlip;
    hit.collider = static_cast<Collider*>(result->tireContactShape->userData);
    return true;
}

// Builds the pose from the last update's suspension and steering, then places it with the body's
// present transform. Without a body the arguments are left untouched.
void WheelCollider::GetWorldPose(Vector3f& position, Quaternionf& rotation)
{
    Rigidbody* body = AttachedRigidbody();
    if (!body)
        return;
    // Must run before the body's transform is read below, so that the pose uses synchronised
    // values.
    if (PhysicsManager* manager = GetPhysicsManagerPtr())
        manager->AutoSyncTransforms();
    Vector3f localPosition;
    Quaternionf localRotation = Quaternionf::Identity();
    if (const pk::WheelQueryResult* result = LatestQueryResult())
    {
        const pk::VehicleWheelsSimData& sim = Vehicle().mWheelsSimData;
        const uint32_t slot = uint32_t(m_WheelIndex);
        const pk::Vec3 w = sim.getWheelCentreOffset(slot);
        const pk::Vec3 t = sim.getSuspTravelDirection(slot);
        const float jounce = result->suspJounce;
        // Jounce moves the wheel against the travel direction: with travel pointing down, 0.05
        // raises it by 0.05. The slot's offset is measured from the centre of mass, which is added
        // to get back to the body's origin.
        localPosition = Vector3f(w.x - t.x * jounce, w.y - t.y * jounce, w.z - t.z * jounce) + body->GetCenterOfMass();
        const float steer = 0.5f * result->steerAngle;
        const float spin = 0.5f * Vehicle().mWheelsDynData.getWheelRotationAngle(slot);
        // Quaternions take half angles, hence the factors above. The spin about x applies first
        // and the steering about y after it, so the axle turns with the steering.
        localRotation = Quaternionf(0.0f, std::sin(steer), 0.0f, std::cos(steer)) * Quaternionf(std::sin(spin), 0.0f, 0.0f, std::cos(spin));
    }
    Transform& bodyTransform = *body->GetGameObject().QueryComponent<Transform>();
    position = bodyTransform.GetLocalToWorldMatrixNoScale().MultiplyPoint3(localPosition);
    rotation = bodyTransform.GetRotation() * localRotation;
}

float WheelCollider::GetRpm() const
{
    // From radians per second to turns per minute: a speed of 10.47 gives about 100.
    return IsLive() ? Vehicle().mWheelsDynData.getWheelRotationSpeed(uint32_t(m_WheelIndex)) / (2.0f * kPi) * 60.0f : 0.0f;
}

float WheelCollider::GetSprungMass() const
{
    // The share that UpdateSprungMasses last gave this slot, not the mass of the wheel itself.
    return IsLive() ? Vehicle().mWheelsSimData.getSuspensionData(uint32_t(m_WheelIndex)).sprungMass : 0.0f;
}

void WheelCollider::ConfigureVehicleSubsteps(float speedThreshold, int stepsBelow, int stepsAbove)
{
    // Written as a negated comparison so that a NaN threshold is refused too.
    if (!(speedThreshold > 0.0f) || stepsBelow <= 0 || stepsAbove <= 0)
    {
        ErrorStringObject("Invalid configuration of vehicle substeps.", GetInstanceID());
        return;
    }
    // Applies to the whole vehicle, whichever wheel is asked, and is not stored in the collider:
    // without a slot the call has no effect, and SetupWheel writes its own values whenever a wheel
    // joins.
    if (IsLive())
        Vehicle().mWheelsSimData.setSubStepCount(speedThreshold, uint32_t(stepsBelow), uint32_t(stepsAbove));
}
