// The wheel's settings as stored and as the vehicle gets them, the refusals of a wheel that is not
// live, and the stored form.
#include <cmath>
#include <limits>
#include <string>
#include "External/VehicleKit/VehicleKit.h"
#include "Modules/Vehicles/Tests/VehicleWorld.h"
#include "Runtime/Objects/SerializeToMemory.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/Objects/StoredLayoutSupport.h"

namespace vehicletests
{
namespace
{
// Fixture for settings that are checked twice, once as the wheel stores them and once as its
// vehicle receives them.
class WheelSettings : public VehicleWorld
{
protected:
    // A live wheel alone under a body.
    WheelCollider& LiveWheel()
    {
        GameObject& chassis = Make("Body", Vector3f(0.0f, 2.0f, 0.0f), {Rigidbody::GetTypeStatic()});
        WheelCollider& wheel = AddWheel(TransformOf(chassis), Vector3f(0.0f, 1.5f, 0.0f));
        EXPECT_TRUE(wheel.IsLive());
        return wheel;
    }
    // For live wheels only, as it reads through the body and its vehicle. It looks the vehicle up
    // on each call, so it stays right if the vehicle is replaced.
    static const pk::VehicleWheelsSimData& Sim(WheelCollider& wheel) { return wheel.GetRigidbody()->vehicle->mWheelsSimData; }
};
} // namespace

TEST_F(WheelSettings, SettersStoreTheClampedValueAndTheVehicleTakesTheWorldSize)
{
    WheelCollider& wheel = LiveWheel();
    const uint32_t slot = uint32_t(wheel.GetWheelIndex());
    // A negative radius is stored as 0, but the vehicle gets 1e-5 instead, so the simulation never
    // sees a wheel of zero radius. Infinity is stored as 0 too.
    wheel.SetRadius(-1.0f);
    EXPECT_EQ(wheel.GetRadius(), 0.0f);
    EXPECT_FLOAT_EQ(Sim(wheel).getWheelData(slot).radius, 1e-5f);
    wheel.SetRadius(std::numeric_limits<float>::infinity());
    EXPECT_EQ(wheel.GetRadius(), 0.0f);
    // Mass and damping rate are raised to their minimum before they are stored, so here the wheel
    // and the vehicle agree, at 1e-5 and 0.001.
    wheel.SetMass(0.0f);
    EXPECT_FLOAT_EQ(wheel.GetMass(), 1e-5f);
    EXPECT_FLOAT_EQ(Sim(wheel).getWheelData(slot).mass, 1e-5f);
    wheel.SetWheelDampingRate(0.0f);
    EXPECT_FLOAT_EQ(wheel.GetWheelDampingRate(), 0.001f);
    EXPECT_FLOAT_EQ(Sim(wheel).getWheelData(slot).dampingRate, 0.001f);
    wheel.SetSuspensionDistance(std::nanf(""));
    EXPECT_EQ(wheel.GetSuspensionDistance(), 0.0f);
    JointSpring spring;
    spring.spring = 100.0f;
    // The target position is kept within 0 to 1: 3 becomes 1, and NaN becomes 0.
    spring.targetPosition = 3.0f;
    wheel.SetSuspensionSpring(spring);
    EXPECT_EQ(wheel.GetSuspensionSpring().targetPosition, 1.0f);
    spring.targetPosition = std::nanf("");
    wheel.SetSuspensionSpring(spring);
    EXPECT_EQ(wheel.GetSuspensionSpring().targetPosition, 0.0f);
    EXPECT_EQ(Sim(wheel).getSuspensionData(slot).springStrength, 100.0f);
}

TEST_F(WheelSettings, SteerAnglesAreClampedToOneTurnAndTinyOnesAreZero)
{
    WheelCollider& wheel = LiveWheel();
    struct Case
    {
        float set;
        float read;
    };
    // Angles stop at one full turn and do not wrap, so 400 reads back as 360 and not 40. NaN
    // becomes 0.
    for (const Case c : {Case{400.0f, 360.0f}, Case{-400.0f, -360.0f}, Case{1e-6f, 0.0f}, Case{30.0f, 30.0f}, Case{std::nanf(""), 0.0f}})
    {
        wheel.SetSteerAngle(c.set);
        EXPECT_NEAR(wheel.GetSteerAngle(), c.read, 1e-3f) << c.set;
    }
    wheel.SetSteerAngle(400.0f);
    // The wheel speaks degrees and the vehicle radians: the clamped 360 degrees arrive as 2 * pi.
    EXPECT_FLOAT_EQ(wheel.GetRigidbody()->vehicle->getSteerAngle(uint32_t(wheel.GetWheelIndex())), 6.2831853f);
}

TEST_F(WheelSettings, AWheelWithoutABodyWarnsAndAnswersZero)
{
    // Made without components, so that the wheel is added while the log is being captured and its
    // warning is caught.
    GameObject& lone = Make("Lone", Vector3f(), {});
    LogCapture log;
    WheelCollider& wheel = static_cast<WheelCollider&>(GetOrAddTestComponent(lone, WheelCollider::GetTypeStatic()));
    EXPECT_TRUE(log.Contains("WheelCollider requires an attached Rigidbody to function."));
    EXPECT_FALSE(wheel.IsLive());
    // Without a vehicle there is nowhere to put these values, so the setters drop them and the
    // getters answer zero.
    wheel.SetMotorTorque(100.0f);
    wheel.SetBrakeTorque(50.0f);
    wheel.SetSteerAngle(20.0f);
    EXPECT_EQ(wheel.GetMotorTorque(), 0.0f);
    EXPECT_EQ(wheel.GetBrakeTorque(), 0.0f);
    EXPECT_EQ(wheel.GetSteerAngle(), 0.0f);
    EXPECT_EQ(wheel.GetRpm(), 0.0f);
    EXPECT_FALSE(wheel.IsGrounded());
    WheelGroundHit hit;
    // A marker value: a failed query must return false without writing to the record.
    hit.force = 7.0f;
    EXPECT_FALSE(wheel.GetGroundHit(hit));
    EXPECT_EQ(hit.force, 7.0f) << "the caller's record stays as it was";
    Vector3f position(1.0f, 2.0f, 3.0f);
    Quaternionf rotation;
    wheel.GetWorldPose(position, rotation);
    EXPECT_EQ(position, Vector3f(1.0f, 2.0f, 3.0f));
}

TEST_F(WheelSettings, AnInvalidSubStepConfigurationIsRefusedWithAnError)
{
    WheelCollider& wheel = LiveWheel();
    LogCapture log;
    // A threshold of zero and a step count of zero are each refused with their own error, hence
    // two in the log. The vehicle keeps its default of 5 steps below the threshold.
    wheel.ConfigureVehicleSubsteps(0.0f, 1, 1);
    wheel.ConfigureVehicleSubsteps(1.0f, 0, 1);
    EXPECT_EQ(log.Count("Invalid configuration of vehicle substeps."), 2u);
    EXPECT_EQ(Sim(wheel).getSubStepsBelow(), 5u);
    // A valid call after the refusals still gets through, with all three values.
    wheel.ConfigureVehicleSubsteps(2.0f, 3, 2);
    EXPECT_EQ(Sim(wheel).getSubStepThreshold(), 2.0f);
    EXPECT_EQ(Sim(wheel).getSubStepsBelow(), 3u);
    EXPECT_EQ(Sim(wheel).getSubStepsAbove(), 2u);
}

TEST_F(WheelSettings, ANaNCentreIsStoredButTheVehicleKeepsItsLastFiniteOffsets)
{
    WheelCollider& wheel = LiveWheel();
    const uint32_t slot = uint32_t(wheel.GetWheelIndex());
    // A copy, not a reference, so it still holds the old offset after the centre changes.
    const pk::Vec3 before = Sim(wheel).getWheelCentreOffset(slot);
    wheel.SetCenter(Vector3f(std::nanf(""), 0.0f, 0.0f));
    // The wheel remembers what it was given, NaN included, while the vehicle is spared it. A NaN
    // offset would spread through every force worked out from it.
    EXPECT_TRUE(std::isnan(wheel.GetCenter().x));
    EXPECT_TRUE(Sim(wheel).getWheelCentreOffset(slot) == before);
    EXPECT_TRUE(Sim(wheel).getTireForceAppPointOffset(slot).isFinite());
}

TEST_F(WheelSettings, TheStoredFormHoldsTheWheelFieldsThenTheEnabledFlagAndRoundTrips)
{
    // No body is needed here: these settings are stored in the wheel whether it is live or not.
    GameObject& go = Make("Stored", Vector3f(), {});
    WheelCollider& source = static_cast<WheelCollider&>(GetOrAddTestComponent(go, WheelCollider::GetTypeStatic()));
    // Values other than the defaults, so a read that left the fields alone could not pass.
    source.SetRadius(0.37f);
    source.SetMass(31.0f);
    WheelFrictionCurve curve = DefaultSidewaysFriction();
    curve.m_Stiffness = 1.5f;
    source.SetSidewaysFriction(curve);
    storedlayout::StoredObject stored;
    storedlayout::Store(source, stored);
    const std::string tree = storedlayout::DescribeTree(stored.tree);
    // These two collider fields must stay out of a wheel's stored form.
    EXPECT_EQ(tree.find("m_Material"), std::string::npos) << tree;
    EXPECT_EQ(tree.find("m_IsTrigger"), std::string::npos) << tree;
    const size_t enabled = tree.find("m_Enabled:bool");
    ASSERT_NE(enabled, std::string::npos) << tree;
    EXPECT_NE(tree.find("flags=0x", enabled), std::string::npos) << tree;
    // The first line break after the enabled flag must be the very last character of the
    // description, which proves that no field follows it.
    EXPECT_EQ(tree.find('\n', enabled), tree.size() - 1) << "the enabled flag is the last field:\n" << tree;
    for (const char* field : {"m_Center:Vector3f", "m_Radius:float", "m_SuspensionSpring:JointSpring", "targetPosition:float", "m_SuspensionDistance:float",
                              "m_ForceAppPointDistance:float", "m_Mass:float", "m_WheelDampingRate:float", "m_ForwardFriction:WheelFrictionCurve",
                              "m_SidewaysFriction:WheelFrictionCurve", "m_ExtremumSlip:float", "m_Stiffness:float"})
        EXPECT_NE(tree.find(field), std::string::npos) << field << "\n" << tree;

    // Reads the same data both ways, straight from the bytes and then matched through the type
    // tree. Each result is written out again and must give the same bytes.
    for (bool throughTree : {false, true})
    {
        GameObject& other = Make("Read", Vector3f(), {});
        WheelCollider& read = static_cast<WheelCollider&>(GetOrAddTestComponent(other, WheelCollider::GetTypeStatic()));
        if (throughTree)
            ASSERT_TRUE(storedlayout::SafeRead(stored, read));
        else
            ASSERT_TRUE(ReadObjectFromByteArray(read, stored.bytes));
        dynamic_array<uint8_t> again(kMemTempAlloc);
        WriteObjectToByteArray(read, again);
        // The sizes must match first, because the comparison below takes its length from the new
        // bytes alone and could run past the end of the stored ones.
        ASSERT_EQ(again.size(), stored.bytes.size());
        EXPECT_TRUE(std::equal(again.begin(), again.end(), stored.bytes.begin())) << throughTree;
        EXPECT_EQ(read.GetRadius(), 0.37f);
        EXPECT_EQ(read.GetSidewaysFriction().m_Stiffness, 1.5f);
    }
}
} // namespace vehicletests
