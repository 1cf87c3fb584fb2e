// The registry's result count, its indices after removals, the re-tagging of flagged vehicles,
// the step that does nothing without vehicles, the wheel ray filter and forgotten contacts.
#include <algorithm>
#include "External/PhysicsKit/CallLog.h"
#include "External/PhysicsKit/Shape.h"
#include "External/VehicleKit/VehicleKit.h"
#include "Modules/Physics/PhysicsManager.h"
#include "Modules/Vehicles/Tests/VehicleWorld.h"
#include "Modules/Vehicles/VehicleRegistry.h"
#include "Runtime/Objects/GameObject.h"

namespace vehicletests
{
namespace
{
// Fixture for the registry tests. It builds small vehicles and reads back the tag that the
// registry keeps in the upper 16 bits of the filter data's word2. The tag is the vehicle's index
// plus one, so index 2 reads as 3.
class Registry : public VehicleWorld
{
protected:
    // A body with a box and the number of wheels, side by side at x.
    Car Vehicle(int wheels, float x)
    {
        Car car;
        car.chassis = &Make("Body", Vector3f(x, 2.0f, 0.0f), {Rigidbody::GetTypeStatic(), BoxCollider::GetTypeStatic()});
        car.body = car.chassis->QueryComponent<Rigidbody>();
        // The wheels stand 0.1 apart, since these tests care about their number and not about how
        // the vehicle drives.
        for (int i = 0; i < wheels; ++i)
            car.wheels.push_back(&AddWheel(TransformOf(*car.chassis), Vector3f(x + 0.1f * float(i), 1.5f, 0.0f)));
        return car;
    }
    static uint32_t ChassisTag(const Car& car) { return car.chassis->QueryComponent<BoxCollider>()->GetShape()->getQueryFilterData().word2 >> 16; }
    // The slot must exist in a live vehicle. Wheels carry the same tag as their chassis, and it
    // has to follow the vehicle's index on both sides.
    static uint32_t WheelTag(const Car& car, uint32_t slot) { return car.body->vehicle->mWheelsSimData.getSceneQueryFilterData(slot).word2 >> 16; }
    // Destroys the chassis and, with it, the wheels parented to it. All their entries leave the
    // created list first, while the wheel pointers can still be followed. The car's pointers are
    // dead afterwards.
    void Remove(Car& car)
    {
        GameObject* chassis = car.chassis;
        created.erase(std::find(created.begin(), created.end(), chassis));
        for (WheelCollider* wheel : car.wheels)
            created.erase(std::find(created.begin(), created.end(), &wheel->GetGameObject()));
        DestroyObjectChecked(chassis);
    }
};
} // namespace

TEST_F(Registry, TheSceneStartsTheListsWithRoomForTwoHundredFiftySixVehicles)
{
    VehicleRegistry& registry = GetVehicleRegistry();
    EXPECT_EQ(registry.GetVehicleCount(), 0u);
    EXPECT_EQ(registry.GetListRoom(), 256u);
}

TEST_F(Registry, ResultsAreCountedInFoursAndIndicesFollowARemoval)
{
    Car a = Vehicle(5, 0.0f);
    Car b = Vehicle(1, 10.0f);
    Car c = Vehicle(4, 20.0f);
    VehicleRegistry& registry = GetVehicleRegistry();
    ASSERT_EQ(registry.GetVehicleCount(), 3u);
    // Each vehicle's wheel count is rounded up to a multiple of four before adding: 5, 1 and 4
    // wheels give 8 + 4 + 4 = 16.
    EXPECT_EQ(registry.GetNeededResultCount(), 16u);
    EXPECT_EQ(c.body->vehicleIndex, 2);
    // Tags are read only after a step, as that is when flagged vehicles are tagged again.
    Step();
    EXPECT_EQ(ChassisTag(c), 3u);
    EXPECT_EQ(WheelTag(c, 0), 3u);

    // Removing index 0 moves the last vehicle into the gap: c goes from 2 to 0 and b stays at 1.
    // The result count drops by the 8 that the five-wheeled vehicle needed.
    Remove(a);
    EXPECT_EQ(registry.GetVehicleCount(), 2u);
    EXPECT_EQ(registry.GetNeededResultCount(), 8u);
    EXPECT_EQ(c.body->vehicleIndex, 0);
    EXPECT_EQ(b.body->vehicleIndex, 1);
    // The moved vehicle still has its old tag until this step. Its chassis and all four wheels
    // must then change from 3 to 1, while b keeps 2.
    Step();
    EXPECT_EQ(ChassisTag(c), 1u);
    for (uint32_t slot = 0; slot < 4; ++slot)
        EXPECT_EQ(WheelTag(c, slot), 1u);
    EXPECT_EQ(ChassisTag(b), 2u);
}

TEST_F(Registry, TheRaycastBufferGrowsWithSlackOnlyWhenTooSmall)
{
    VehicleRegistry& registry = GetVehicleRegistry();
    EXPECT_EQ(registry.GetRaycastCapacity(), 128u);
    std::vector<Car> cars;
    // 33 vehicles of four wheels need 132 results, just above the starting room of 128.
    for (int i = 0; i < 33; ++i)
        cars.push_back(Vehicle(4, 5.0f * float(i)));
    EXPECT_EQ(registry.GetNeededResultCount(), 132u);
    Step();
    // 132 needed plus 32 of slack.
    EXPECT_EQ(registry.GetRaycastCapacity(), 164u);
    // The need falls back to 128, yet the buffer keeps its size. The last entry in the cars list
    // is dead after this and is not used again.
    Remove(cars.back());
    Step();
    EXPECT_EQ(registry.GetRaycastCapacity(), 164u) << "never shrunk";
}

TEST_F(Registry, AVehicleFlaggedTwiceIsRetaggedOnce)
{
    Car a = Vehicle(1, 0.0f);
    VehicleRegistry& registry = GetVehicleRegistry();
    // Works off the flag set by building the vehicle, so that the count below starts from zero.
    Step();
    EXPECT_EQ(registry.GetDirtyCount(), 0u);
    registry.FlagVehicleDirty(0);
    registry.FlagVehicleDirty(0);
    EXPECT_EQ(registry.GetDirtyCount(), 1u);
    // A hand-cleared tag comes back once at the step.
    pk::Shape* shape = a.chassis->QueryComponent<BoxCollider>()->GetShape();
    pk::FilterData data = shape->getQueryFilterData();
    // Clears the tag and keeps the lower 16 bits, which hold other filter bits. If the step
    // skipped the flagged vehicle, the tag would stay 0.
    data.word2 &= 0xFFFFu;
    shape->setQueryFilterData(data);
    Step();
    EXPECT_EQ(ChassisTag(a), 1u);
    EXPECT_EQ(registry.GetDirtyCount(), 0u);
}

TEST_F(Registry, WithoutVehiclesTheStepHasNoVehicleWorkAndMakesNoKitCall)
{
    // A body without wheels makes no vehicle, so the physics steps have something to move but the
    // vehicle side has nothing to do.
    Make("Ball", Vector3f(0.0f, 3.0f, 0.0f), {Rigidbody::GetTypeStatic(), SphereCollider::GetTypeStatic()});
    EXPECT_FALSE(GetVehiclesInterface()->HasVehicleWork());
    // Emptied before recording starts, so that earlier calls are not counted.
    pk::calllog::clear();
    pk::calllog::setEnabled(true);
    Step(3);
    EXPECT_EQ(pk::calllog::countPrefix("vehicle"), 0u);
    Car car = Vehicle(1, 5.0f);
    EXPECT_TRUE(GetVehiclesInterface()->HasVehicleWork());
    Step();
    // Full call names are counted here, because the log also covers the building of the vehicle,
    // which may add other calls with the shorter prefix. One step makes one raycast call and one
    // update call.
    EXPECT_EQ(pk::calllog::countPrefix("vehicleSuspensionRaycasts"), 1u);
    EXPECT_EQ(pk::calllog::countPrefix("vehicleUpdates"), 1u);
    // The log is shared by the whole process, so recording must not stay on for later tests.
    pk::calllog::setEnabled(false);
}

// Calls the filter directly with the filter data that real wheels and shapes carry, so each row
// tests one reason to drop a hit. Two rows must block, another vehicle's chassis and plain ground,
// so a filter that turned everything away would fail as well.
TEST_F(Registry, TheWheelRayFilterKeepsOffTheOwnVehicleTriggersAndExcludedPairs)
{
    Car own = Vehicle(1, 0.0f);
    Car other = Vehicle(1, 10.0f);
    GameObject& trigger = Make("Trigger", Vector3f(0.0f, 0.0f, 5.0f), {BoxCollider::GetTypeStatic()});
    trigger.QueryComponent<BoxCollider>()->SetIsTrigger(true);
    GameObject& layered = Make("Layered", Vector3f(0.0f, 0.0f, 10.0f), {BoxCollider::GetTypeStatic()});
    layered.SetLayer(9);
    GameObject& ignored = Make("Ignored", Vector3f(0.0f, 0.0f, 15.0f), {BoxCollider::GetTypeStatic()});
    // Both ways, as Physics.IgnoreCollision records a pair.
    own.wheels[0]->SetIgnoreCollision(ignored.QueryComponent<BoxCollider>(), true);
    ignored.QueryComponent<BoxCollider>()->SetIgnoreCollision(own.wheels[0], true);
    GameObject& excluded = Make("Excluded", Vector3f(0.0f, 0.0f, 20.0f), {BoxCollider::GetTypeStatic()});
    GameObject& ground = Make("Ground", Vector3f(0.0f, 0.0f, 25.0f), {BoxCollider::GetTypeStatic()});
    manager->IgnoreLayerCollision(0, 9, true);
    // Gives the chassis and wheels their vehicle tags before the filter data is read.
    Step();

    const pk::FilterData wheel = own.body->vehicle->mWheelsSimData.getSceneQueryFilterData(0);
    auto query = [](GameObject& go) { return go.QueryComponent<BoxCollider>()->GetShape()->getQueryFilterData(); };
    // Bit 4 is set on copies, on the shape's side and on the wheel's side in turn, so the live
    // objects stay unchanged.
    pk::FilterData excludedData = query(excluded);
    excludedData.word2 |= 1u << 4;
    pk::FilterData flaggedWheel = wheel;
    flaggedWheel.word2 |= 1u << 4;
    struct Case
    {
        const char* what;
        pk::FilterData wheel;
        pk::FilterData shape;
        uint32_t answer;
    };
    const Case cases[] = {
        {"own chassis", wheel, query(*own.chassis), pk::kQueryHitNone},
        {"another vehicle's chassis", wheel, query(*other.chassis), pk::kQueryHitBlock},
        {"a trigger", wheel, query(trigger), pk::kQueryHitNone},
        {"an ignored layer pair", wheel, query(layered), pk::kQueryHitNone},
        {"an ignored collider pair", wheel, query(ignored), pk::kQueryHitNone},
        {"a shape with bit 4", wheel, excludedData, pk::kQueryHitNone},
        {"a wheel with bit 4", flaggedWheel, query(ground), pk::kQueryHitNone},
        {"a wheel without its collider", pk::FilterData(), query(ground), pk::kQueryHitNone},
        {"the ground", wheel, query(ground), pk::kQueryHitBlock},
    };
    for (const Case& c : cases)
    {
        // An arbitrary value that the filter must hand back untouched, whatever its answer.
        uint32_t flags = 7;
        EXPECT_EQ(WheelRaycastPreFilter(c.wheel, c.shape, nullptr, 0, flags), c.answer) << c.what;
        EXPECT_EQ(flags, 7u) << c.what;
    }
}

TEST_F(Registry, ForgettingTheGroundLeavesTheWheelInTheAirWithNoContact)
{
    GameObject& ground = MakeGround();
    Car car = MakeCar(1000.0f, Vector3f(0.0f, 1.0f, 0.0f));
    // Gives the wheels time to find the ground, since forgetting a contact shows nothing unless
    // there was one.
    Step(10);
    ASSERT_TRUE(car.wheels[0]->IsGrounded());
    // No step follows, so the contact must be gone through this call alone and not through a new
    // raycast.
    GetVehicleRegistry().ForgetWheelContactsWithShape(*ground.QueryComponent<BoxCollider>());
    WheelGroundHit hit;
    EXPECT_FALSE(car.wheels[0]->IsGrounded());
    EXPECT_FALSE(car.wheels[0]->GetGroundHit(hit));
}
} // namespace vehicletests
