// How wheels make and grow their body's vehicle, the slot set-up from the wheel's settings, the
// sprung-mass split and the tire model.
#include <cmath>
#include <limits>
#include "External/VehicleKit/VehicleKit.h"
#include "Modules/Vehicles/Tests/VehicleWorld.h"
#include "Modules/Vehicles/TireForceModel.h"
#include "Modules/Vehicles/VehicleRegistry.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Testing/LogCapture.h"

namespace vehicletests
{
namespace
{
// Fixture for the wheel and vehicle set-up tests. Its body carries no collider, so the tests can
// count positions from the body's origin, and wheels are then added one at a time, as the
// vehicle's growth is what most tests look at.
class Assembly : public VehicleWorld
{
protected:
    // The default height of 2 puts a wheel made at world y 1.5 half a unit below the body's
    // origin, which is the -0.5 that the offset test expects.
    GameObject& Body(const Vector3f& position = Vector3f(0.0f, 2.0f, 0.0f))
    {
        GameObject& body = Make("Body", position, {Rigidbody::GetTypeStatic()});
        return body;
    }
};

// Runs the tire model once, outside any vehicle. The curves must point at two entries, forward
// friction first and sideways friction second. The radius is fixed at 0.5, so a longitudinal force
// of 625 has to come back as a wheel torque of -312.5.
pk::TireForceOutput Tire(const WheelFrictionCurve* curves, float longSlip, float latSlip, float load = 1000.0f)
{
    pk::TireForceInput input;
    input.shaderData = curves;
    input.longSlip = longSlip;
    input.latSlip = latSlip;
    input.tireLoad = load;
    input.wheelRadius = 0.5f;
    pk::TireForceOutput output;
    WheelTireForceModel(input, output);
    return output;
}
} // namespace

TEST_F(Assembly, TheTwentyFirstWheelIsRefusedAndAFreedSlotIsReusedInTheSameVehicle)
{
    GameObject& body = Body();
    std::vector<WheelCollider*> wheels;
    // Twenty wheels fill every slot the body may have, so the next one must be turned away.
    for (int i = 0; i < 20; ++i)
        wheels.push_back(&AddWheel(TransformOf(body), Vector3f(float(i), 1.5f, 0.0f)));
    Rigidbody& rigidbody = *body.QueryComponent<Rigidbody>();
    pk::VehicleNoDrive* vehicle = rigidbody.vehicle;
    // Stops here on a missing vehicle, because the lines below read through the pointer.
    ASSERT_NE(vehicle, nullptr);
    EXPECT_EQ(vehicle->getNbWheels(), 20u);
    {
        LogCapture log;
        WheelCollider& extra = AddWheel(TransformOf(body), Vector3f(0.0f, 1.5f, 5.0f));
        EXPECT_TRUE(log.Contains("Could not create wheel collider.  Maximum number of wheels per actor is 20."));
        EXPECT_EQ(extra.GetWheelIndex(), -1);
        EXPECT_EQ(extra.GetRigidbody(), &rigidbody) << "the refused wheel keeps the body it tried";
        // The object's address is taken before the destruction, and its entry leaves the created
        // list first so that the list never holds a dangling pointer.
        GameObject* refused = &extra.GetGameObject();
        created.erase(std::find(created.begin(), created.end(), refused));
        DestroyObjectChecked(refused);
    }
    // The wheel in slot 7 goes while the other nineteen stay. Its entry in the wheels list dangles
    // from here on and must not be read again.
    GameObject& seventh = wheels[7]->GetGameObject();
    created.erase(std::find(created.begin(), created.end(), &seventh));
    DestroyObjectChecked(&seventh);
    EXPECT_TRUE(vehicle->mWheelsSimData.getIsWheelDisabled(7));
    // Slot 7 is the only free one, so the new wheel has to land there. The pointer comparison
    // below shows that filling a hole does not replace the vehicle, unlike adding a wheel when no
    // slot is free.
    WheelCollider& again = AddWheel(TransformOf(body), Vector3f(0.0f, 1.5f, 6.0f));
    EXPECT_EQ(again.GetWheelIndex(), 7);
    EXPECT_EQ(rigidbody.vehicle, vehicle) << "the vehicle is not rebuilt";
    EXPECT_FALSE(vehicle->mWheelsSimData.getIsWheelDisabled(7));
}

TEST_F(Assembly, AFurtherWheelResetsTorquesSteeringAndSubStepsButKeepsTheSpin)
{
    GameObject& body = Body();
    WheelCollider& first = AddWheel(TransformOf(body), Vector3f(-1.0f, 1.5f, 1.0f));
    WheelCollider& second = AddWheel(TransformOf(body), Vector3f(1.0f, 1.5f, 1.0f));
    Rigidbody& rigidbody = *body.QueryComponent<Rigidbody>();
    first.SetMotorTorque(100.0f);
    second.SetBrakeTorque(50.0f);
    second.SetSteerAngle(20.0f);
    // Values that differ from the 5, 5 and 1 expected after the rebuild, so a configuration
    // carried over by mistake would show.
    first.ConfigureVehicleSubsteps(2.0f, 3, 2);
    // Written straight into the vehicle's data, speed on wheel 0 and angle on wheel 1, so the
    // check covers both quantities and more than one slot.
    rigidbody.vehicle->mWheelsDynData.setWheelRotationSpeed(0, 12.0f);
    rigidbody.vehicle->mWheelsDynData.setWheelRotationAngle(1, 0.5f);
    // Kept only to compare addresses. It must not be read through once the third wheel has
    // replaced the vehicle.
    pk::VehicleNoDrive* before = rigidbody.vehicle;

    AddWheel(TransformOf(body), Vector3f(0.0f, 1.5f, -1.0f));
    pk::VehicleNoDrive& after = *rigidbody.vehicle;
    EXPECT_NE(&after, before);
    EXPECT_EQ(after.getNbWheels(), 3u);
    EXPECT_EQ(first.GetMotorTorque(), 0.0f);
    EXPECT_EQ(second.GetBrakeTorque(), 0.0f);
    EXPECT_EQ(second.GetSteerAngle(), 0.0f);
    EXPECT_EQ(after.mWheelsSimData.getSubStepThreshold(), 5.0f);
    EXPECT_EQ(after.mWheelsSimData.getSubStepsBelow(), 5u);
    EXPECT_EQ(after.mWheelsSimData.getSubStepsAbove(), 1u);
    EXPECT_EQ(after.mWheelsDynData.getWheelRotationSpeed(0), 12.0f);
    EXPECT_EQ(after.mWheelsDynData.getWheelRotationAngle(1), 0.5f);
    // The tire data is held by pointer, so the new vehicle must point at the first wheel's own
    // data again.
    EXPECT_EQ(after.mWheelsDynData.getTireForceShaderData(0), first.GetTireForceData());
    // The rebuilt vehicle takes over the old one's place in the registry: still index 0 and still
    // one entry, not a second one.
    EXPECT_EQ(rigidbody.vehicleIndex, 0);
    EXPECT_EQ(GetVehicleRegistry().GetVehicleCount(), 1u);
}

TEST_F(Assembly, TheTargetPositionPlacesTheRestingWheelWithinItsTravel)
{
    struct Case
    {
        float target;
        float restBelowCentre;
        float compression;
        float droop;
    };
    for (const Case c : {Case{1.0f, 0.0f, 0.0f, 0.3f}, Case{0.0f, 0.3f, 0.3f, 0.0f}, Case{0.5f, 0.15f, 0.15f, 0.15f}})
    {
        // A new body for each case keeps the wheel in slot 0, which the reads below rely on.
        GameObject& body = Body();
        WheelCollider& wheel = AddWheel(TransformOf(body), Vector3f(1.0f, 1.5f, 0.0f));
        // Changes the target position alone and leaves the other spring settings as they were.
        JointSpring spring = wheel.GetSuspensionSpring();
        spring.targetPosition = c.target;
        wheel.SetSuspensionSpring(spring);
        const pk::VehicleWheelsSimData& sim = body.QueryComponent<Rigidbody>()->vehicle->mWheelsSimData;
        // The body's centre of mass is its origin (it has no shapes): the wheel's centre sits 0.5 below it.
        const pk::Vec3 w = sim.getWheelCentreOffset(0);
        EXPECT_NEAR(w.y, -0.5f - c.restBelowCentre, 1e-5f) << c.target;
        EXPECT_NEAR(w.x, 1.0f, 1e-5f);
        EXPECT_NEAR(sim.getSuspensionData(0).maxCompression, c.compression, 1e-5f);
        EXPECT_NEAR(sim.getSuspensionData(0).maxDroop, c.droop, 1e-5f);
        // The forces act at the bottom of the resting wheel.
        EXPECT_NEAR(sim.getTireForceAppPointOffset(0).y, w.y - 0.5f, 1e-5f);
    }
}

// With every wheel at negative z, no set of positive masses can balance about the centre of mass.
// The split then falls back to equal shares, 1200 / 4 = 300, although the wheels stand at
// different distances.
TEST_F(Assembly, WheelsAllBehindTheCentreOfMassShareTheMassEqually)
{
    GameObject& body = Body();
    Rigidbody& rigidbody = *body.QueryComponent<Rigidbody>();
    rigidbody.SetMass(1200.0f);
    std::vector<WheelCollider*> wheels;
    for (const Vector3f at : {Vector3f(-1.0f, 1.5f, -1.0f), Vector3f(1.0f, 1.5f, -1.0f), Vector3f(-1.0f, 1.5f, -2.0f), Vector3f(1.0f, 1.5f, -2.5f)})
        wheels.push_back(&AddWheel(TransformOf(body), at));
    // Read only after all four wheels exist, since each share depends on the whole layout.
    for (WheelCollider* wheel : wheels)
        EXPECT_FLOAT_EQ(wheel->GetSprungMass(), 300.0f);
}

// Asks the kit's solver directly. The front pair stands 2 ahead and the rear pair 1 behind, so
// balance needs 2 * front = rear. With 900 in total that gives 300 in front and 600 behind, or 150
// and 300 for each wheel.
TEST_F(Assembly, SprungMassesBalanceAnUnevenLayoutAboutTheCentreOfMass)
{
    const pk::Vec3 offsets[4] = {pk::Vec3(-1.0f, 0.0f, 2.0f), pk::Vec3(1.0f, 0.0f, 2.0f), pk::Vec3(-1.0f, 0.0f, -1.0f), pk::Vec3(1.0f, 0.0f, -1.0f)};
    float masses[4] = {};
    pk::vehicleComputeSprungMasses(4, offsets, pk::Vec3(), 900.0f, 1, masses);
    float sum = 0.0f, momentX = 0.0f, momentZ = 0.0f;
    for (int i = 0; i < 4; ++i)
    {
        sum += masses[i];
        momentX += masses[i] * offsets[i].x;
        momentZ += masses[i] * offsets[i].z;
    }
    EXPECT_NEAR(sum, 900.0f, 1e-2f);
    EXPECT_NEAR(momentX, 0.0f, 1e-2f);
    EXPECT_NEAR(momentZ, 0.0f, 1e-2f);
    EXPECT_NEAR(masses[0], 150.0f, 1e-2f);
    EXPECT_NEAR(masses[2], 300.0f, 1e-2f);
}

TEST_F(Assembly, TheTireModelFollowsTheCurvesAndStaysInsideTheFrictionCircle)
{
    const WheelFrictionCurve curves[2] = {DefaultForwardFriction(), DefaultSidewaysFriction()};
    struct Case
    {
        float longSlip;
        float latSlip;
        float longForce;
        float latForce;
    };
    // Expected forces for a load of 1000. Forward force peaks at slip 0.4, is already 625 at half
    // that slip, and falls through 750 to 500. The longitudinal force takes the sign of its slip
    // and the sideways force the opposite sign. At slips 0.4 and 0.2 both curves ask for their
    // full 1000, so the pair is scaled back to a combined 1000, which is 1000 / sqrt(2) = 707.107
    // each.
    for (const Case c : {Case{0.2f, 0.0f, 625.0f, 0.0f}, Case{0.4f, 0.0f, 1000.0f, 0.0f}, Case{0.6f, 0.0f, 750.0f, 0.0f}, Case{1.0f, 0.0f, 500.0f, 0.0f},
                         Case{-0.2f, 0.0f, -625.0f, 0.0f}, Case{0.0f, 0.0f, 0.0f, 0.0f}, Case{0.4f, 0.2f, 707.107f, -707.107f},
                         Case{0.0f, 1.0f, 0.0f, -750.0f}})
    {
        const pk::TireForceOutput out = Tire(curves, c.longSlip, c.latSlip);
        EXPECT_NEAR(out.tireLongForceMag, c.longForce, 1e-2f) << c.longSlip << ", " << c.latSlip;
        EXPECT_NEAR(out.tireLatForceMag, c.latForce, 1e-2f) << c.longSlip << ", " << c.latSlip;
        EXPECT_NEAR(out.wheelTorque, -c.longForce * 0.5f, 1e-2f);
        EXPECT_EQ(out.tireAlignMoment, 0.0f);
    }
    WheelFrictionCurve stiff[2] = {DefaultForwardFriction(), DefaultSidewaysFriction()};
    // Stiffness multiplies the curve's force: the 500 at slip 1 becomes 1000.
    stiff[0].m_Stiffness = 2.0f;
    EXPECT_NEAR(Tire(stiff, 1.0f, 0.0f).tireLongForceMag, 1000.0f, 1e-2f);
}

TEST_F(Assembly, ACurveWithAZeroExtremumGivesFiniteForces)
{
    // The forward peak is zero in one round and infinite in the other, while the sideways peak is
    // zero in both. Only finiteness is asked for, not a particular force.
    for (float extremum : {0.0f, std::numeric_limits<float>::infinity()})
    {
        WheelFrictionCurve curves[2] = {DefaultForwardFriction(), DefaultSidewaysFriction()};
        curves[0].m_ExtremumValue = extremum;
        curves[1].m_ExtremumValue = 0.0f;
        // The same slip goes in both directions, so both curves are evaluated at rest, on the
        // rise, at the default peak, past it and far out.
        for (const float slip : {0.0f, 0.1f, 0.4f, 0.7f, 2.0f})
        {
            const pk::TireForceOutput out = Tire(curves, slip, slip);
            EXPECT_TRUE(std::isfinite(out.tireLongForceMag) && std::isfinite(out.tireLatForceMag) && std::isfinite(out.wheelTorque)) << slip;
        }
        const pk::TireForceOutput nan = Tire(curves, std::nanf(""), std::nanf(""));
        EXPECT_TRUE(std::isfinite(nan.tireLongForceMag) && std::isfinite(nan.tireLatForceMag));
    }
}
} // namespace vehicletests

namespace vehicletests
{
// A refused wheel keeps the body it tried, but is never told when that body goes.
TEST_F(Assembly, ARefusedWheelForgetsItsBodyOnceTheBodyIsDestroyed)
{
    GameObject& body = Body();
    for (int i = 0; i < 20; ++i)
        AddWheel(TransformOf(body), Vector3f(float(i), 1.5f, 0.0f));
    WheelCollider* refused = nullptr;
    {
        LogCapture log;
        refused = &AddWheel(TransformOf(body), Vector3f(0.0f, 1.5f, 5.0f));
    }
    // The rest of the test means nothing unless the refused wheel really holds this body first.
    ASSERT_EQ(refused->GetRigidbody(), body.QueryComponent<Rigidbody>());
    // Taken out from under the body, or it would be destroyed along with it.
    TransformOf(refused->GetGameObject()).SetParent(nullptr);
    // Everything still under the body goes with it.
    std::vector<GameObject*> kept;
    for (GameObject* go : created)
        if (go == &refused->GetGameObject())
            kept.push_back(go);
    created.swap(kept);
    LogCapture log;
    DestroyObjectChecked(&body);
    EXPECT_EQ(refused->GetRigidbody(), nullptr);
    // Recognisable values, so that any write by the pose query would show. Without a body the
    // query must leave the caller's position alone.
    Vector3f position(1.0f, 2.0f, 3.0f);
    Quaternionf rotation;
    refused->GetWorldPose(position, rotation);
    EXPECT_EQ(position, Vector3f(1.0f, 2.0f, 3.0f));
}
} // namespace vehicletests
