// The vehicle step: one suspension ray per wheel, then per sub-step the spring and damper force
// from the jounce, the tire forces from the installed tire function at the slips of the contact
// point, both pushed into the chassis as impulses, and the wheel spin from drive, brake, damping
// and tire torque.
#include "External/VehicleKit/VehicleKit.h"

#include <algorithm>
#include <cmath>
#include "External/PhysicsKit/Actor.h"
#include "External/PhysicsKit/CallLog.h"
#include "External/PhysicsKit/Scene.h"
#include "External/VehicleKit/VehicleMath.h"

namespace pk
{
using namespace vehicle;

namespace
{
// Hands the batch's shader the wheel's and the candidate's query words.
class BatchPreFilter : public QueryFilterCallback
{
public:
    // The description is held by reference, so it must outlive the filter; the raycast function
    // keeps both for one call.
    explicit BatchPreFilter(const BatchQueryDesc& desc) : m_Desc(desc) {}
    uint32_t preFilter(const FilterData& queryData, const Shape& shape, const RigidActor&, uint32_t& hitFlags) override
    {
        // Without a shader every candidate that reaches the filter blocks the ray.
        if (!m_Desc.preFilterShader)
            return kQueryHitBlock;
        const uint32_t answer = m_Desc.preFilterShader(queryData, shape.getQueryFilterData(), m_Desc.filterShaderData, m_Desc.filterShaderDataSize, hitFlags);
        // A wheel rests on the nearest ground only: touches would not change where it stands.
        return answer == kQueryHitNone ? kQueryHitNone : kQueryHitBlock;
    }
    uint32_t postFilter(const FilterData&, const QueryHit&, const LocationHit*) override { return kQueryHitBlock; }

private:
    const BatchQueryDesc& m_Desc;
};

// A wheel's suspension ray in world space. The direction has unit length, so a dot product with it
// gives a distance along the ray.
struct SuspensionLine
{
    Vec3 start;
    Vec3 direction;
    float length = 0.0f;
};

// The wheel's ray: from its centre at full compression along the travel direction, as long as
// the whole travel plus the radius.
SuspensionLine LineOf(const VehicleNoDrive& vehicle, uint32_t wheel, const Transform& actorPose, const Vec3& centreOfMass)
{
    const VehicleWheelsSimData& sim = vehicle.mWheelsSimData;
    const VehicleSuspensionData& suspension = sim.getSuspensionData(wheel);
    const Vec3 travel = sim.getSuspTravelDirection(wheel);
    // Wheel offsets are measured from the centre of mass in the actor's frame. Going back along
    // the travel by maxCompression gives the highest place the wheel centre can reach.
    const Vec3 top = centreOfMass + sim.getWheelCentreOffset(wheel) - travel * suspension.maxCompression;
    SuspensionLine line;
    line.start = TransformPoint(actorPose, top);
    line.direction = Normalised(Rotate(actorPose.q, travel));
    // The ray ends where the tire's lowest point is at full droop. With compression 0.1, droop 0.2
    // and radius 0.35 it is 0.65 long.
    line.length = suspension.maxCompression + suspension.maxDroop + sim.getWheelData(wheel).radius;
    return line;
}

// Turns NaN and infinity into zero, so that one bad value cannot spread into the wheel spin or the
// chassis.
float Finite(float value) { return std::isfinite(value) ? value : 0.0f; }
} // namespace

// Finds the ground under each wheel and stores it in the vehicle, where vehicleUpdates reads it.
// It therefore has to run first in a step, or the update works with the ground of an earlier one.
void vehicleSuspensionRaycasts(BatchQuery& batch, uint32_t vehicleCount, VehicleNoDrive* const* vehicles, uint32_t resultCount,
                               RaycastQueryResult* results)
{
    PK_CALL_LOG("vehicleSuspensionRaycasts(%u vehicles, %u results)", vehicleCount, resultCount);
    BatchPreFilter filter(batch.getDesc());
    // Runs on across all vehicles, so results are packed rather than indexed by wheel. If wheel 1
    // of a four-wheel vehicle is disabled, wheels 0, 2 and 3 take slots 0, 1 and 2, and the next
    // vehicle starts at slot 3.
    uint32_t next = 0;
    for (uint32_t v = 0; v < vehicleCount; ++v)
    {
        VehicleNoDrive& vehicle = *vehicles[v];
        RigidDynamic* chassis = vehicle.getRigidDynamicActor();
        const Transform pose = chassis ? chassis->getGlobalPose() : Transform();
        const Vec3 centreOfMass = chassis ? chassis->getCMassLocalPose().p : Vec3();
        for (uint32_t w = 0; w < vehicle.getNbWheels(); ++w)
        {
            VehicleNoDrive::GroundHit& ground = vehicle.groundHit(w);
            // Cleared before any of the early exits, so a wheel that is skipped or misses does not
            // keep its previous ground.
            ground = VehicleNoDrive::GroundHit();
            if (vehicle.mWheelsSimData.getIsWheelDisabled(w) || !chassis)
                continue;
            // Once the slots run out no ray is cast, and the remaining wheels count as in the air.
            if (next >= resultCount)
                continue;
            RaycastQueryResult& result = results[next++];
            result = RaycastQueryResult();
            const SuspensionLine line = LineOf(vehicle, w, pose, centreOfMass);
            // The negated comparison also rejects a NaN length. The slot is already taken and
            // reset, so it reads as a miss.
            if (!line.start.isFinite() || !(line.length > 0.0f) || !std::isfinite(line.length))
                continue;
            QueryFilterData query;
            query.data = vehicle.mWheelsSimData.getSceneQueryFilterData(w);
            query.flags = kQueryStatic | kQueryDynamic | kQueryPrefilter;
            HitBuffer<SceneRaycastHit> hits;
            if (!raycast(batch.getScene(), line.start, line.direction, line.length, hits, kHitPosition | kHitNormal | kHitDistance, query, &filter) || !hits.hasBlock)
                continue;
            result.block = hits.block;
            result.hasBlock = true;
            ground.hit = true;
            ground.normal = hits.block.normal;
            ground.actor = hits.block.actor;
            ground.shape = hits.block.shape;
            // The point is rebuilt from the ray and the distance so that it lies on the ray; the
            // update later recovers the distance by projecting it back.
            ground.position = line.start + line.direction * hits.block.distance;
        }
    }
}

namespace
{
struct WheelFrame
{
    Vec3 longitudinal;
    Vec3 lateral;
};

// Builds the rolling and sideways directions in the ground plane. The steered heading loses its
// part along the normal and is normalised again, so a slope does not shorten it. With the normal
// at +Y and no steer on a level, unturned chassis, longitudinal is +Z and lateral is +X.
WheelFrame FrameOnGround(const Quat& chassisRotation, float steer, const Vec3& normal)
{
    const Vec3 heading = Rotate(chassisRotation, Vec3(std::sin(steer), 0.0f, std::cos(steer)));
    WheelFrame frame;
    frame.longitudinal = Normalised(heading - normal * Dot(heading, normal));
    frame.lateral = Cross(normal, frame.longitudinal);
    return frame;
}

// The output is reset first, so a missing function leaves the default forces, and whatever a
// function returns is made finite before use.
void RunTireFunction(TireForceFunction function, const TireForceInput& input, TireForceOutput& output)
{
    output = TireForceOutput();
    if (function)
        function(input, output);
    output.wheelTorque = Finite(output.wheelTorque);
    output.tireLongForceMag = Finite(output.tireLongForceMag);
    output.tireLatForceMag = Finite(output.tireLatForceMag);
}

// Advances one vehicle: gravity is added in portions, each sub-step turns the stored ground hits
// into chassis impulses and new wheel spins, and the last one fills the query results.
void UpdateVehicle(float step, const Vec3& gravity, VehicleNoDrive& vehicle, VehicleWheelQueryResult* queryResults)
{
    RigidDynamic* chassis = vehicle.getRigidDynamicActor();
    // The negated test also refuses a NaN step. A vehicle that leaves here has its query results
    // untouched.
    if (!chassis || chassis->isKinematic() || chassis->isSleeping() || !(step > 0.0f))
        return;
    VehicleWheelsSimData& sim = vehicle.mWheelsSimData;
    VehicleWheelsDynData& dyn = vehicle.mWheelsDynData;
    // The pose is read once and held for all sub-steps, so the rays and force points stay fixed
    // while velocities are read afresh.
    const Transform pose = chassis->getGlobalPose();
    const Vec3 centreOfMass = chassis->getCMassLocalPose().p;
    const float gravityMagnitude = std::sqrt(Dot(gravity, gravity));
    const Vec3 forward = Rotate(pose.q, Vec3(0.0f, 0.0f, 1.0f));
    const float forwardSpeed = std::fabs(Dot(chassis->getLinearVelocity(), forward));
    // Speed is taken without sign, so reversing chooses the same count. With a threshold of 5,
    // counts of 3 below and 1 above, and a speed of 2, a step of 1/60 is cut into three of 1/180.
    const uint32_t subSteps = forwardSpeed < sim.getSubStepThreshold() ? sim.getSubStepsBelow() : sim.getSubStepsAbove();
    const float dt = step / float(subSteps);
    // The floor keeps the slip division finite even if the setting is zero.
    const float minDenominator = std::max(sim.getMinLongSlipDenominator(), 1e-6f);
    const uint32_t wheelCount = vehicle.getNbWheels();
    const uint32_t resultCount = queryResults ? std::min(queryResults->nbWheelQueryResults, wheelCount) : 0;

    // Gravity is spread over the sub-steps and taken back at the end, for the scene's step adds
    // it whole: the damper then sees the chassis speed change smoothly instead of all at once.
    const Vec3 gravityStep = chassis->isGravityDisabled() ? Vec3() : gravity * dt;
    for (uint32_t s = 0; s < subSteps; ++s)
    {
        const bool lastSubStep = s + 1 == subSteps;
        chassis->setLinearVelocity(chassis->getLinearVelocity() + gravityStep, false);
        for (uint32_t w = 0; w < wheelCount; ++w)
        {
            if (sim.getIsWheelDisabled(w))
                continue;
            const VehicleSuspensionData& suspension = sim.getSuspensionData(w);
            const VehicleWheelData& wheelData = sim.getWheelData(w);
            const SuspensionLine line = LineOf(vehicle, w, pose, centreOfMass);
            const VehicleNoDrive::GroundHit& ground = vehicle.groundHit(w);
            const float steer = vehicle.getSteerAngle(w);
            const float radius = wheelData.radius;
            // Spin changes are divided by the inertia, so it may not reach zero.
            const float inertia = std::max(wheelData.moi, 1e-6f);
            float omega = dyn.getWheelRotationSpeed(w);

            bool inAir = !ground.hit;
            // A wheel without ground hangs at full droop, and the reported pose uses this value.
            float jounce = -suspension.maxDroop;
            float springForce = 0.0f;
            TireForceOutput tire;
            WheelFrame frame;
            float longSlip = 0.0f, latSlip = 0.0f;
            if (!inAir)
            {
                // The wheel centre sits one radius up the ray from the ground.
                const float along = Dot(ground.position - line.start, line.direction) - radius;
                // Jounce is zero at the design position and positive in compression. With
                // compression 0.1, droop 0.2, radius 0.35 and ground at 0.5 along the ray, the
                // centre is at 0.15 and jounce is -0.05. Ground at 0.3 would give 0.15, which is
                // clamped to 0.1.
                jounce = std::clamp(suspension.maxCompression - along, -suspension.maxDroop, suspension.maxCompression);
                const Vec3 velocity = getVelocityAtPos(*chassis, ground.position);
                Vec3 groundVelocity;
                // On a moving body the slips and the damper must work from the speed relative to
                // that body, not to the world.
                if (ground.actor && ground.actor->isDynamic())
                    groundVelocity = getVelocityAtPos(static_cast<const RigidDynamic&>(*ground.actor), ground.position);
                const Vec3 relative = velocity - groundVelocity;
                // Positive when the chassis moves down the ray, that is, while the spring is being
                // compressed.
                const float jounceSpeed = Dot(relative, line.direction);
                // At zero jounce the spring carries just the sprung weight. For 400 kg at 9.81,
                // strength 35000, jounce -0.05, damper 4500 and speed 0.1, the sum is 3924 - 1750
                // + 450 = 2624. The floor at zero stops the suspension from pulling the chassis
                // down to the ground.
                springForce = std::max(0.0f, suspension.sprungMass * gravityMagnitude + suspension.springStrength * jounce +
                                                 suspension.springDamperRate * jounceSpeed);
                // The maximum above already turns NaN into zero; this catches infinity.
                springForce = Finite(springForce);

                frame = FrameOnGround(pose.q, steer, ground.normal);
                const float vLong = Dot(relative, frame.longitudinal);
                const float vLat = Dot(relative, frame.lateral);
                const float denominator = std::max(std::fabs(vLong), minDenominator);
                // At 30 rad/s and radius 0.35 the tread moves at 10.5, so at a road speed of 10
                // the slip is 0.05; a locked wheel gives -1. Near standstill the minimum
                // denominator keeps the ratio from growing without limit.
                longSlip = Finite((omega * radius - vLong) / denominator);
                // Using the size of the forward speed keeps the angle within a quarter turn either
                // way, also in reverse, and no motion at all gives zero.
                latSlip = Finite(std::atan2(vLat, std::fabs(vLong)));

                TireForceInput input;
                input.shaderData = dyn.getTireForceShaderData(w);
                input.longSlip = longSlip;
                input.latSlip = latSlip;
                input.wheelOmega = omega;
                input.wheelRadius = radius;
                input.recipWheelRadius = radius > 0.0f ? 1.0f / radius : 0.0f;
                input.restTireLoad = suspension.sprungMass * gravityMagnitude;
                // The load as a multiple of the resting load, so 1 means the wheel carries just
                // its sprung weight.
                input.normalisedTireLoad = input.restTireLoad > 0.0f ? springForce / input.restTireLoad : 0.0f;
                input.tireLoad = springForce;
                input.gravity = gravityMagnitude;
                input.recipGravity = gravityMagnitude > 0.0f ? 1.0f / gravityMagnitude : 0.0f;
                RunTireFunction(dyn.getTireForceShaderFunction(), input, tire);

                // The wheel's torque answer to its own spin, for a spin step that stays stable
                // however stiff the tire is.
                TireForceInput nudged = input;
                // The nudge grows with the spin so that it is not lost in float rounding: 0.05 at
                // 50 rad/s, and never below 0.001.
                const float delta = std::max(1e-3f, 1e-3f * std::fabs(omega));
                nudged.wheelOmega = omega + delta;
                // The road speed and denominator are unchanged, so the torque difference comes
                // from the spin alone.
                nudged.longSlip = Finite(((omega + delta) * radius - vLong) / denominator);
                TireForceOutput nudgedTire;
                RunTireFunction(dyn.getTireForceShaderFunction(), nudged, nudgedTire);
                // Only a slope that resists spin is kept. A positive one would shrink the divisor
                // of the spin step and could bring it to zero.
                const float torqueSlope = std::min(0.0f, (nudgedTire.wheelTorque - tire.wheelTorque) / delta);

                // A sideways force never more than stops the wheel's share of the chassis
                // sideways within the sub-step: the slip angle saturates near standstill.
                const float lateralLimit = suspension.sprungMass * std::fabs(vLat) / dt;
                // For 400 kg sliding at 0.1 with a sub-step of 1/180, the limit is 7200 either
                // way. With no sideways speed the force is zero.
                const float lateralForce = std::clamp(tire.tireLatForceMag, -lateralLimit, lateralLimit);

                // Tire and suspension forces have their own application points, so each acts on
                // the chassis with its own lever arm.
                const Vec3 tirePoint = TransformPoint(pose, centreOfMass + sim.getTireForceAppPointOffset(w));
                const Vec3 suspensionPoint = TransformPoint(pose, centreOfMass + sim.getSuspForceAppPointOffset(w));
                const Vec3 tireForce = frame.longitudinal * tire.tireLongForceMag + frame.lateral * lateralForce;
                // The ray points from chassis to ground, so the minus sign pushes the chassis back
                // up along it.
                const Vec3 suspensionForce = line.direction * -springForce;
                // A force or point that is not finite is dropped, as it would spoil the velocity
                // of the whole chassis. Multiplying by the sub-step time turns the force into an
                // impulse.
                if (tireForce.isFinite() && tirePoint.isFinite())
                    addForceAtPos(*chassis, tireForce * dt, tirePoint, kForceModeImpulse, false);
                if (suspensionForce.isFinite() && suspensionPoint.isFinite())
                    addForceAtPos(*chassis, suspensionForce * dt, suspensionPoint, kForceModeImpulse, false);

                // The tire torque is treated as a straight line in the new spin, and the equation
                // is solved for that spin. With inertia 1, time 0.01, spin 10, tire torque -200,
                // slope -1000 and no drive or damping, it gives (10 + 98) / 11, about 9.82. A
                // plain step would give 8, well past the 9.8 where the torque vanishes.
                const float torque = vehicle.getDriveTorque(w) + tire.wheelTorque - torqueSlope * omega;
                omega = (inertia * omega + dt * torque) / (inertia - dt * torqueSlope + dt * wheelData.dampingRate);
            }
            else
                omega = (inertia * omega + dt * vehicle.getDriveTorque(w)) / (inertia + dt * wheelData.dampingRate);

            // The brake stops the wheel, never turns it backwards.
            const float brakeChange = std::fabs(vehicle.getBrakeTorque(w)) * dt / inertia;
            // With brake torque 1500, time 1/180 and inertia 1.2 the change is about 6.94: a spin
            // of 5 becomes 0, and -20 becomes about -13.06.
            omega = std::fabs(omega) <= brakeChange ? 0.0f : omega - std::copysign(brakeChange, omega);
            omega = Finite(omega);
            dyn.setWheelRotationSpeed(w, omega);
            // Wrapping to half a turn either way keeps the angle small, so it does not lose
            // precision as the wheel rolls on.
            dyn.setWheelRotationAngle(w, std::remainder(dyn.getWheelRotationAngle(w) + omega * dt, 6.2831853f));

            // Results are written once, from the last sub-step. Disabled wheels left the loop
            // earlier, so their entries keep what they held.
            if (!lastSubStep || w >= resultCount)
                continue;
            // Indexed by wheel, unlike the packed raycast results.
            WheelQueryResult& out = queryResults->wheelQueryResults[w];
            out.suspLineStart = line.start;
            out.suspLineDir = line.direction;
            out.suspLineLength = line.length;
            out.isInAir = inAir;
            out.tireContactActor = inAir ? nullptr : ground.actor;
            out.tireContactShape = inAir ? nullptr : ground.shape;
            out.tireSurfaceMaterial = inAir || !ground.shape ? nullptr : ground.shape->getMaterial();
            out.tireSurfaceType = inAir ? 0xFFFFFFFFu : 0u;
            out.tireContactPoint = inAir ? Vec3() : ground.position;
            out.tireContactNormal = inAir ? Vec3() : ground.normal;
            out.tireFriction = inAir ? 0.0f : 1.0f;
            out.suspJounce = jounce;
            out.suspSpringForce = springForce;
            out.tireLongitudinalDir = frame.longitudinal;
            out.tireLateralDir = frame.lateral;
            out.longitudinalSlip = longSlip;
            out.lateralSlip = latSlip;
            out.steerAngle = steer;
            const Vec3 travel = sim.getSuspTravelDirection(w);
            // The centre moves against the travel by the jounce, so at full compression it meets
            // the start of the ray. The spin about the wheel's own X axis is applied first and the
            // steer about Y second; the other order would tilt the steering axis as the wheel
            // rolls.
            out.localPose = Transform(centreOfMass + sim.getWheelCentreOffset(w) - travel * jounce,
                                      Multiply(AxisRotation(1, steer), AxisRotation(0, dyn.getWheelRotationAngle(w))));
        }
    }
    // The portions add up to gravity times the full step. What remains on the chassis is the
    // effect of the wheel impulses.
    chassis->setLinearVelocity(chassis->getLinearVelocity() - gravityStep * float(subSteps), false);
}
} // namespace

// The optional results array needs one element per vehicle, in the same order as the vehicles.
void vehicleUpdates(float step, const Vec3& gravity, const VehicleDrivableSurfaceToTireFrictionPairs&, uint32_t vehicleCount,
                    VehicleNoDrive* const* vehicles, VehicleWheelQueryResult* wheelQueryResults)
{
    PK_CALL_LOG("vehicleUpdates(%g, %u vehicles)", step, vehicleCount);
    for (uint32_t v = 0; v < vehicleCount; ++v)
        UpdateVehicle(step, gravity, *vehicles[v], wheelQueryResults ? &wheelQueryResults[v] : nullptr);
}
} // namespace pk
