// How the wheel colliders of one body become the slots of that body's vehicle: a vehicle grows
// by one slot per wheel (rebuilt, the old slots copied over), freed slots are reused first, and
// each slot's set-up follows its wheel's settings and world size.
#include "Modules/Vehicles/WheelCollider.h"

#include <algorithm>
#include <new>
#include "External/PhysicsKit/Actor.h"
#include "External/VehicleKit/VehicleKit.h"
#include "Modules/Physics/KitConversions.h"
#include "Modules/Physics/PhysicsSetup.h"
#include "Modules/Physics/Rigidbody.h"
#include "Modules/Vehicles/TireForceModel.h"
#include "Modules/Vehicles/VehicleRegistry.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"

namespace
{
const char* const kCouldNotCreateActor = "Could not create actor. Maybe you are using too many colliders or rigidbodies in your scene?";
const char* const kTooManyWheels = "Could not create wheel collider.  Maximum number of wheels per actor is 20.";
const float kMinSprungMass = 1e-5f;

// The results are constructed in place over raw memory, so the block is given back with
// TOVAN_FREE. Returns null when the allocation fails.
pk::WheelQueryResult* AllocateQueryResults(uint32_t count)
{
    void* block = TOVAN_MALLOC_ALIGNED(kMemPhysics, sizeof(pk::WheelQueryResult) * count, 16);
    return block ? new (block) pk::WheelQueryResult[count] : nullptr;
}

// One is added so that vehicle 0 still has a non-zero tag: index 0 gives 0x00010000, index 2 gives
// 0x00030000, and -1 gives no tag. The low 16 bits are kept because the ray filter reads a flag
// there. This must match Tag in VehicleRegistry.cpp.
uint32_t TagWord(int32_t vehicleIndex, uint32_t oldWord2) { return (uint32_t(vehicleIndex + 1) << 16) | (oldWord2 & 0xFFFFu); }
} // namespace

// The attachment is recorded before a slot is taken, because UpdateWheelOffsets reaches the
// vehicle through it. A wheel that gets no slot keeps the body but stays at m_WheelIndex -1, which
// the other methods read as not being in a vehicle.
void WheelCollider::AttachToRigidbody(Rigidbody* ignore)
{
    Rigidbody* body = SearchRigidbody(ignore);
    if (!body)
        return;
    body->Create(true);
    SetAttachedRigidbody(body);
    if (!body->GetActor())
    {
        ErrorStringObject(kCouldNotCreateActor, GetInstanceID());
        return;
    }
    pk::VehicleNoDrive* vehicle = body->vehicle;
    if (vehicle && vehicle->getNbWheels() > 0)
    {
        // A disabled slot is one that Cleanup gave up; taking it over spares a rebuild of the
        // whole vehicle.
        for (uint32_t slot = 0; slot < vehicle->getNbWheels(); ++slot)
            if (vehicle->mWheelsSimData.getIsWheelDisabled(slot))
            {
                SetupWheel(*body, *vehicle, slot);
                FlagVehicleDirty(body->vehicleIndex);
                return;
            }
    }
    AddWheelToVehicle(*body);
}

// Builds a vehicle with one slot more, fills it from the old one, registers it, and only then
// removes and frees the old one. Failures return before the body is touched, so its old vehicle
// stays usable. The body's pointers must be switched before SetupWheel runs, since the offset code
// works on body.vehicle.
void WheelCollider::AddWheelToVehicle(Rigidbody& body)
{
    pk::VehicleNoDrive* old = body.vehicle;
    const int32_t oldIndex = body.vehicleIndex;
    const uint32_t n = old ? old->getNbWheels() : 0;
    if (n == pk::kMaxWheelsPerVehicle)
    {
        ErrorStringObject(kTooManyWheels, GetInstanceID());
        return;
    }
    pk::VehicleNoDrive* vehicle = pk::VehicleNoDrive::allocate(n + 1);
    pk::WheelQueryResult* results = AllocateQueryResults(n + 1);
    pk::Physics* physics = GetPhysicsSDK();
    if (!vehicle || !results || !physics)
    {
        if (vehicle)
            vehicle->free();
        if (results)
            TOVAN_FREE(kMemPhysics, results);
        ErrorStringObject(kCouldNotCreateActor, GetInstanceID());
        return;
    }
    // Without an old vehicle n is 0 and nothing is copied, though the body may still own an array
    // from a vehicle that Cleanup freed. The copy has to come before that array is released.
    std::copy(body.wheelQueryResults, body.wheelQueryResults + std::min(n, body.wheelQueryResultCount), results);
    if (body.wheelQueryResults)
        TOVAN_FREE(kMemPhysics, body.wheelQueryResults);
    body.wheelQueryResults = results;
    body.wheelQueryResultCount = n + 1;

    body.vehicle = vehicle;
    body.vehicleIndex = AddVehicle(*vehicle, n + 1, results);
    m_WheelIndex = int32_t(n);

    pk::VehicleWheelsSimData simData(n + 1);
    simData.setMinLongSlipDenominator(4.0f);
    if (old)
        simData.setTireLoadFilterData(old->mWheelsSimData.getTireLoadFilterData());
    for (uint32_t i = 0; i < n; ++i)
    {
        simData.copy(old->mWheelsSimData, i, i);
        // The user data is each slot's wheel collider. UpdateSprungMasses, run from SetupWheel
        // below, uses it to refresh the offsets of the other wheels.
        vehicle->mWheelsDynData.setUserData(i, old->mWheelsDynData.getUserData(i));
        pk::FilterData data = old->mWheelsSimData.getSceneQueryFilterData(i);
        data.word2 = TagWord(body.vehicleIndex, data.word2);
        simData.setSceneQueryFilterData(i, data);
    }
    vehicle->setup(*physics, *body.GetActor(), simData);
    // Must follow setup, which hands simData to the vehicle: SetupWheel writes straight into the
    // vehicle's own data.
    SetupWheel(body, *vehicle, n);
    // The rest state zeroes every slot's torques and steer angle; the spin carries over.
    vehicle->setToRestState();
    for (uint32_t i = 0; i < n; ++i)
    {
        vehicle->mWheelsDynData.setWheelRotationSpeed(i, old->mWheelsDynData.getWheelRotationSpeed(i));
        vehicle->mWheelsDynData.setWheelRotationAngle(i, old->mWheelsDynData.getWheelRotationAngle(i));
        vehicle->mWheelsDynData.setTireForceShaderData(i, old->mWheelsDynData.getTireForceShaderData(i));
    }
    vehicle->mWheelsDynData.setTireForceShaderData(n, GetTireForceData());
    vehicle->mWheelsDynData.setTireForceShaderFunction(WheelTireForceModel);
    if (old)
    {
        // RemoveVehicle reads the old vehicle's slot count, so it comes before the free. It also
        // moves the new vehicle into the gap: with three vehicles and oldIndex 1, the new one was
        // added at 3, moves to 1, and is flagged so that the tags written with 3 are replaced at
        // the next update.
        RemoveVehicle(oldIndex);
        old->free();
    }
}

// Fills one slot from the wheel's settings, for a new slot and for a reused one alike. The slot is
// enabled first because UpdateSprungMasses at the end skips disabled slots.
void WheelCollider::SetupWheel(Rigidbody& body, pk::VehicleNoDrive& vehicle, uint32_t slot)
{
    pk::VehicleWheelsSimData& sim = vehicle.mWheelsSimData;
    sim.enableWheel(slot);
    // This setting takes no slot: it holds for the whole vehicle, not for this wheel alone.
    sim.setSubStepCount(5.0f, 5, 1);
    m_WheelIndex = int32_t(slot);

    const float travel = GetWorldSuspensionDistance();
    const float target = m_SuspensionSpring.targetPosition;
    pk::VehicleSuspensionData suspension;
    suspension.springStrength = m_SuspensionSpring.spring;
    suspension.springDamperRate = m_SuspensionSpring.damper;
    // The target position splits the travel in two parts that add up to it: with travel 0.3 and
    // target 0.25, compression gets 0.225 and droop 0.075.
    suspension.maxCompression = (1.0f - target) * travel;
    suspension.maxDroop = target * travel;
    // A provisional value: UpdateSprungMasses below replaces it with this slot's share of the
    // body's mass.
    suspension.sprungMass = body.GetMass();
    sim.setSuspensionData(slot, suspension);

    pk::VehicleWheelData wheel;
    wheel.radius = GetWorldRadius();
    wheel.width = 0.1f;
    wheel.mass = std::max(m_Mass, 1e-5f);
    // The inertia of a solid cylinder about its axle: mass 20 and radius 0.5 give 0.5 * 20 * 0.25
    // = 2.5.
    wheel.moi = 0.5f * wheel.mass * wheel.radius * wheel.radius;
    // The default rate: the stored one reaches the slot through its setter or the awake.
    wheel.dampingRate = 0.25f;
    wheel.maxBrakeTorque = 1500.0f;
    sim.setWheelData(slot, wheel);
    sim.setTireData(slot, pk::VehicleTireData());
    sim.setSuspTravelDirection(slot, pk::Vec3(0.0f, -1.0f, 0.0f));
    // Reads the travel direction back from the slot, so that must be set before this call.
    UpdateWheelOffsets();
    vehicle.mWheelsDynData.setUserData(slot, this);
    sim.setWheelShapeMapping(slot, -1);

    pk::FilterData query;
    query.word0 = GetGameObject().GetLayer();
    Collider::ToFilterWords(this, query.word1, query.word3);
    query.word2 = TagWord(body.vehicleIndex, 0);
    sim.setSceneQueryFilterData(slot, query);
    UpdateSprungMasses(vehicle, body.GetMass());
    vehicle.mWheelsDynData.setTireForceShaderData(slot, GetTireForceData());
}

// Places the slot's wheel centre and force points relative to the body's centre of mass, in the
// body's unscaled frame. Does nothing until the wheel has a slot in the attached body's vehicle.
void WheelCollider::UpdateWheelOffsets()
{
    Rigidbody* body = m_AttachedRigidbody;
    if (m_WheelIndex == -1 || !body || !body->vehicle || uint32_t(m_WheelIndex) >= body->vehicle->getNbWheels())
        return;
    pk::VehicleWheelsSimData& sim = body->vehicle->mWheelsSimData;
    const uint32_t slot = uint32_t(m_WheelIndex);
    const Vector3f travel = FromKit(sim.getSuspTravelDirection(slot));
    Transform& bodyTransform = *body->GetGameObject().QueryComponent<Transform>();
    const Vector3f centreOfMass = bodyTransform.GetLocalToWorldMatrixNoScale().MultiplyPoint3(body->GetCenterOfMass());
    const Vector3f wheelCentre = GetTransform().TransformPoint(m_Center);
    const Vector3f offset = bodyTransform.GetWorldToLocalMatrixNoScale().MultiplyVector3(wheelCentre - centreOfMass);
    const float travelDistance = GetWorldSuspensionDistance();
    // With travel pointing down, a target of 0.5 and a distance of 0.3, the rest position lies
    // 0.15 below m_Center. The force point below is lower again by the radius less the force point
    // distance, so a distance of 0 puts it at the bottom of the wheel.
    const Vector3f w = offset + travel * ((1.0f - m_SuspensionSpring.targetPosition) * travelDistance);
    const Vector3f p = w + travel * (GetWorldRadius() - GetWorldForceAppPointDistance());
    // A centre that is not finite would poison the chassis: the slot keeps its last finite offsets.
    if (!ToKit(w).isFinite() || !ToKit(p).isFinite())
        return;
    sim.setWheelCentreOffset(slot, ToKit(w));
    sim.setSuspForceAppPointOffset(slot, ToKit(p));
    sim.setTireForceAppPointOffset(slot, ToKit(p));
}

// Works out how much of the body's mass each enabled slot carries. Every wheel's offsets are
// refreshed first, because moving one wheel or the centre of mass changes the shares of all.
void UpdateSprungMasses(pk::VehicleNoDrive& vehicle, float totalMass)
{
    pk::Vec3 offsets[pk::kMaxWheelsPerVehicle];
    uint32_t slots[pk::kMaxWheelsPerVehicle];
    uint32_t count = 0;
    for (uint32_t slot = 0; slot < vehicle.getNbWheels() && count < pk::kMaxWheelsPerVehicle; ++slot)
    {
        if (vehicle.mWheelsSimData.getIsWheelDisabled(slot))
            continue;
        if (WheelCollider* wheel = static_cast<WheelCollider*>(vehicle.mWheelsDynData.getUserData(slot)))
            wheel->UpdateWheelOffsets();
        // The offsets are packed without gaps; slots remembers which slot each came from, so that
        // the masses can be written back.
        offsets[count] = vehicle.mWheelsSimData.getWheelCentreOffset(slot);
        slots[count++] = slot;
    }
    if (count == 0)
        return;
    float masses[pk::kMaxWheelsPerVehicle];
    // The centre of mass is passed as the origin because the offsets are already measured from it.
    pk::vehicleComputeSprungMasses(count, offsets, pk::Vec3(), totalMass, 1, masses);
    // One negative share discards the whole result for an even split: a mass of 1500 on four
    // wheels gives 375 each.
    if (std::any_of(masses, masses + count, [](float m) { return m < 0.0f; }))
        std::fill(masses, masses + count, totalMass / float(count));
    for (uint32_t i = 0; i < count; ++i)
    {
        pk::VehicleSuspensionData data = vehicle.mWheelsSimData.getSuspensionData(slots[i]);
        data.sprungMass = std::max(masses[i], kMinSprungMass);
        vehicle.mWheelsSimData.setSuspensionData(slots[i], data);
    }
}
