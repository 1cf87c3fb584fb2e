// One vehicle step of 100 four-wheeled cars on a ground box: the vehicle kit's suspension rays and
// update (what the registry's UpdateVehicles runs each physics step) against Bullet's raycast
// vehicle updating the same chassis bodies (same sizes, masses and wheel layout) in a world of its
// own. Only the vehicle work is timed; the worlds step between iterations untimed, and the rear
// wheels drive the cars back and forth so that they roll rather than rest.
#include <benchmark/benchmark.h>
#include <BulletDynamics/Vehicle/btRaycastVehicle.h>
#include <btBulletDynamicsCommon.h>
#include <cstdlib>
#include <memory>
#include <vector>
#include "External/PhysicsKit/Actor.h"
#include "External/PhysicsKit/Foundation.h"
#include "External/PhysicsKit/Material.h"
#include "External/PhysicsKit/Physics.h"
#include "External/PhysicsKit/Scene.h"
#include "External/VehicleKit/VehicleKit.h"
#include "Modules/Vehicles/TireForceModel.h"
#include "bench/BenchRatioReporter.h"
#include "bench/Physics/PhysicsBenchSupport.h"

namespace
{
const int kCars = 100;
const float kStep = 0.02f;
const float kMass = 1500.0f;
// Half extents: the chassis is 2 wide, 0.5 high and 4 long.
const btVector3 kChassisHalf(1.0f, 0.25f, 2.0f);
const float kRadius = 0.5f;
// The whole travel, from full compression to full droop. The kit takes it as 0.15 each way, Bullet
// as a limit of 30 cm with a rest length of 0.15.
const float kTravel = 0.3f;
const float kSpring = 35000.0f;
const float kDamper = 4500.0f;
const float kTorque = 400.0f;
// Wheel tops (full compression) in the chassis frame; the front two at +z.
const btVector3 kCorners[4] = {btVector3(-1.0f, -0.4f, 1.5f), btVector3(1.0f, -0.4f, 1.5f), btVector3(-1.0f, -0.4f, -1.5f), btVector3(1.0f, -0.4f, -1.5f)};
// Steps between turns of the drive direction, so the cars stay on the ground.
const int kStepsPerDirection = 100;
// At 0.02 s a step this is one simulated second for the cars to settle on their springs before
// anything is timed.
const int kSettleSteps = 50;

class MallocAllocator : public pk::AllocatorCallback
{
public:
    // aligned_alloc wants a size that is a multiple of the alignment, so the size is rounded up:
    // 20 bytes become 32, and 32 stay 32. Such memory goes back through plain free.
    void* allocate(size_t size, const char*, const char*, int) override { return aligned_alloc(16, (size + 15) & ~size_t(15)); }
    void deallocate(void* ptr) override { free(ptr); }
};

class QuietErrors : public pk::ErrorCallback
{
public:
    void reportError(pk::ErrorCode, const char*, const char*, int) override {}
};

// The foundation is created with references to these two, so they are statics that outlive its
// release at the end of main.
MallocAllocator s_Allocator;
QuietErrors s_Errors;
pk::Foundation* s_Foundation = nullptr;
pk::Physics* s_Physics = nullptr;

btVector3 ChassisPosition(int car) { return btVector3(float(car % 10) * 8.0f - 36.0f, 1.0f, float(car / 10) * 12.0f - 54.0f); }

// Bullet's box formula serves both engines, so that the chassis turn alike. For 1500 kg and a 2 x
// 0.5 x 4 box, the inertia about x is 1500 / 12 * (0.25 + 16) = 2031.25.
btVector3 BoxInertia(float mass, const btVector3& half)
{
    btVector3 inertia;
    btBoxShape(half).calculateLocalInertia(mass, inertia);
    return inertia;
}

// The wheel ray filter's first rule: a wheel never hits its own vehicle's shapes.
uint32_t OwnVehicleFilter(pk::FilterData q, pk::FilterData o, const void*, uint32_t, uint32_t&)
{
    // The upper half of word2 names the vehicle. The rays of car 0 carry 0x00010000: they pass its
    // own chassis, which has the same tag, and stop at car 1 with 0x00020000. A zero tag belongs
    // to no vehicle and so blocks.
    const uint32_t tag = q.word2 & 0xFFFF0000u;
    return tag != 0 && tag == (o.word2 & 0xFFFF0000u) ? pk::kQueryHitNone : pk::kQueryHitBlock;
}

// Query records and the batch hold raw pointers into this object's vectors, so after construction
// the vectors must keep their size and the object must stay where it is.
struct KitCars
{
    KitCars()
    {
        pk::SceneDesc desc(s_Physics->getTolerancesScale());
        desc.gravity = pk::Vec3(0.0f, -9.81f, 0.0f);
        scene = s_Physics->createScene(desc);
        material = s_Physics->createMaterial(0.6f, 0.6f, 0.0f);
        pk::RigidStatic* ground = s_Physics->createRigidStatic(pk::Transform(pk::Vec3(0.0f, -0.5f, 0.0f)));
        ground->attachShape(*s_Physics->createShape(pk::Geometry::box(pk::Vec3(500.0f, 0.5f, 500.0f)), *material));
        scene->addActor(*ground);
        actors.push_back(ground);
        // Sized before the loop, because each car's query record points at its own four entries
        // (car 7 at 28 to 31), and a later resize would leave those pointers dangling.
        results.resize(size_t(kCars) * 4);
        const btVector3 inertia = BoxInertia(kMass, kChassisHalf);
        for (int car = 0; car < kCars; ++car)
        {
            const btVector3 p = ChassisPosition(car);
            pk::RigidDynamic* chassis = s_Physics->createRigidDynamic(pk::Transform(pk::Vec3(p.x(), p.y(), p.z())));
            pk::Shape* shape = s_Physics->createShape(pk::Geometry::box(pk::Vec3(kChassisHalf.x(), kChassisHalf.y(), kChassisHalf.z())), *material);
            // Counting from 1 keeps car 0 from getting tag 0, which OwnVehicleFilter takes for no
            // vehicle; its rays could then hit its own chassis.
            const uint32_t tag = uint32_t(car + 1) << 16;
            shape->setQueryFilterData(pk::FilterData{0, 0, tag, 0});
            chassis->attachShape(*shape);
            chassis->setMass(kMass);
            chassis->setMassSpaceInertiaTensor(pk::Vec3(inertia.x(), inertia.y(), inertia.z()));
            // The counterpart of DISABLE_DEACTIVATION on the Bullet side: a car at rest should
            // cost as much as a rolling one in both worlds.
            chassis->setSleepThreshold(0.0f);
            scene->addActor(*chassis);
            actors.push_back(chassis);

            pk::VehicleWheelsSimData sim(4);
            sim.setSubStepCount(5.0f, 5, 1);
            for (uint32_t w = 0; w < 4; ++w)
            {
                pk::VehicleSuspensionData suspension;
                suspension.springStrength = kSpring;
                suspension.springDamperRate = kDamper;
                suspension.maxCompression = 0.5f * kTravel;
                suspension.maxDroop = 0.5f * kTravel;
                // The four wheels share the chassis evenly, 375 kg each.
                suspension.sprungMass = kMass / 4.0f;
                sim.setSuspensionData(w, suspension);
                pk::VehicleWheelData wheel;
                wheel.radius = kRadius;
                wheel.mass = 20.0f;
                // A solid cylinder about its axle, half of mass times radius squared: 0.5 * 20 *
                // 0.25 = 2.5.
                wheel.moi = 0.5f * 20.0f * kRadius * kRadius;
                sim.setWheelData(w, wheel);
                const btVector3& c = kCorners[w];
                // The corners mark full compression, while the kit wants the wheel centre in mid
                // travel, so it is lowered by the compression range: -0.4 - 0.15 = -0.55.
                const pk::Vec3 centre(c.x(), c.y() - 0.5f * kTravel, c.z());
                sim.setWheelCentreOffset(w, centre);
                // Suspension and tire forces act at the bottom of the wheel, one radius under its
                // centre: y = -0.55 - 0.5 = -1.05 in the chassis frame.
                sim.setSuspForceAppPointOffset(w, pk::Vec3(centre.x, centre.y - kRadius, centre.z));
                sim.setTireForceAppPointOffset(w, pk::Vec3(centre.x, centre.y - kRadius, centre.z));
                // The tag in word2 has to equal the one on the chassis shape above, as that is all
                // OwnVehicleFilter compares.
                sim.setSceneQueryFilterData(w, pk::FilterData{0, 1, tag, 0});
            }
            pk::VehicleNoDrive* vehicle = pk::VehicleNoDrive::allocate(4);
            vehicle->setup(*s_Physics, *chassis, sim);
            vehicle->setToRestState();
            // The curves member is initialized before this constructor body runs although it is
            // declared last, and it outlives the vehicles, which the destructor body frees.
            for (uint32_t w = 0; w < 4; ++w)
                vehicle->mWheelsDynData.setTireForceShaderData(w, curves);
            vehicle->mWheelsDynData.setTireForceShaderFunction(WheelTireForceModel);
            vehicles.push_back(vehicle);
            pk::VehicleWheelQueryResult record;
            record.wheelQueryResults = &results[size_t(car) * 4];
            record.nbWheelQueryResults = 4;
            queries.push_back(record);
        }
        // One ray a wheel makes 400, with 32 entries to spare. The buffers get their final size
        // before their addresses go into the batch description.
        raycastResults.resize(size_t(kCars) * 4 + 32);
        raycastTouches.resize(raycastResults.size());
        pk::BatchQueryDesc batchDesc;
        batchDesc.preFilterShader = OwnVehicleFilter;
        batchDesc.raycastResultBuffer = raycastResults.data();
        batchDesc.raycastResultBufferSize = uint32_t(raycastResults.size());
        batchDesc.raycastTouchBuffer = raycastTouches.data();
        batchDesc.raycastTouchBufferSize = uint32_t(raycastTouches.size());
        batch = pk::BatchQuery::create(*scene, batchDesc);
        frictionPairs = pk::VehicleDrivableSurfaceToTireFrictionPairs::allocate(1, 1);
        const pk::Material* surfaces[1] = {nullptr};
        const uint32_t types[1] = {0};
        frictionPairs->setup(1, 1, surfaces, types);
    }
    // Goes from users to what they use: the vehicles are freed before the chassis actors they were
    // set up with, and the actors are released before their scene and material.
    ~KitCars()
    {
        batch->release();
        frictionPairs->release();
        for (pk::VehicleNoDrive* vehicle : vehicles)
            vehicle->free();
        for (pk::RigidActor* actor : actors)
            actor->release();
        scene->release();
        material->release();
    }
    // Wheels 2 and 3 are the rear pair. BM_VehicleStep calls this only when the direction turns,
    // so the torque has to hold for the steps between.
    void Drive(float torque)
    {
        for (pk::VehicleNoDrive* vehicle : vehicles)
            for (uint32_t w = 2; w < 4; ++w)
                vehicle->setDriveTorque(w, torque);
    }
    // The two calls depend on their order: the rays find the ground under each wheel, and the
    // update works from those hits. It then writes each wheel's state through queries into
    // results, where GroundedWheels reads it.
    void UpdateVehicles()
    {
        pk::vehicleSuspensionRaycasts(*batch, uint32_t(vehicles.size()), vehicles.data(), uint32_t(raycastResults.size()), raycastResults.data());
        pk::vehicleUpdates(kStep, pk::Vec3(0.0f, -9.81f, 0.0f), *frictionPairs, uint32_t(vehicles.size()), vehicles.data(), queries.data());
    }
    // Tells the state at the last UpdateVehicles; 400 means that no wheel was in the air.
    int GroundedWheels() const
    {
        int grounded = 0;
        for (const pk::WheelQueryResult& result : results)
            grounded += result.isInAir ? 0 : 1;
        return grounded;
    }
    void StepWorld()
    {
        scene->simulate(kStep);
        // Waits for the step that simulate started, so that the next vehicle update sees finished
        // poses.
        scene->fetchResults(true);
    }
    pk::Scene* scene = nullptr;
    pk::Material* material = nullptr;
    std::vector<pk::RigidActor*> actors;
    std::vector<pk::VehicleNoDrive*> vehicles;
    std::vector<pk::WheelQueryResult> results;
    std::vector<pk::VehicleWheelQueryResult> queries;
    std::vector<pk::RaycastQueryResult> raycastResults;
    std::vector<pk::SceneRaycastHit> raycastTouches;
    pk::BatchQuery* batch = nullptr;
    pk::VehicleDrivableSurfaceToTireFrictionPairs* frictionPairs = nullptr;
    // The wheel collider's default forward and sideways curves, as the tire model reads them.
    float curves[10] = {0.4f, 1.0f, 0.8f, 0.5f, 1.0f, 0.2f, 1.0f, 0.5f, 0.75f, 1.0f};
};

struct BulletCars
{
    // The raycaster is given the address of direct.world, so direct has to stay declared before
    // it. One chassis shape serves all the bodies.
    BulletCars() : direct(4, btVector3(500.0f, 0.5f, 500.0f)), chassisShape(kChassisHalf), raycaster(&direct.world)
    {
        // Bullet's suspension and damping are per unit of chassis mass.
        tuning.m_suspensionStiffness = kSpring / kMass;
        // The kit has one damper rate for both directions, so Bullet's two get the same value:
        // 4500 / 1500 = 3. The stiffness comes to 35000 / 1500, about 23.3.
        tuning.m_suspensionDamping = kDamper / kMass;
        tuning.m_suspensionCompression = kDamper / kMass;
        tuning.m_maxSuspensionTravelCm = kTravel * 100.0f;
        tuning.m_frictionSlip = 1.0f;
        const btVector3 inertia = BoxInertia(kMass, kChassisHalf);
        for (int car = 0; car < kCars; ++car)
        {
            btRigidBody::btRigidBodyConstructionInfo info(kMass, nullptr, &chassisShape, inertia);
            info.m_startWorldTransform.setOrigin(ChassisPosition(car));
            // Bullet multiplies the frictions of two touching bodies, so two chassis with
            // sqrt(0.6) meet at 0.6, the value of the kit's material.
            info.m_friction = std::sqrt(0.6f);
            btRigidBody* chassis = new btRigidBody(info);
            chassis->setActivationState(DISABLE_DEACTIVATION);
            direct.world.addRigidBody(chassis);
            direct.bodies.push_back(chassis);
            auto vehicle = std::make_unique<btRaycastVehicle>(tuning, chassis, &raycaster);
            // Axis indices for right, up and forward: x, y and z, which fits the corners with the
            // front wheels at +z.
            vehicle->setCoordinateSystem(0, 1, 2);
            // Bullet hangs a wheel from its top point: from the corner at -0.4, down by the rest
            // length of 0.15, the centre lies at -0.55 as in the kit. Only wheels 0 and 1 are
            // marked as front wheels.
            for (int w = 0; w < 4; ++w)
                vehicle->addWheel(kCorners[w], btVector3(0.0f, -1.0f, 0.0f), btVector3(-1.0f, 0.0f, 0.0f), 0.5f * kTravel, kRadius, tuning, w < 2);
            vehicles.push_back(std::move(vehicle));
        }
    }
    // The vehicles hold pointers to the chassis bodies and the raycaster, so they go before those
    // members do.
    ~BulletCars() { vehicles.clear(); }
    // Bullet takes a force at the tread and not a torque at the axle, hence the division by the
    // radius: 400 / 0.5 = 800 for each rear wheel.
    void Drive(float torque)
    {
        for (auto& vehicle : vehicles)
            for (int w = 2; w < 4; ++w)
                vehicle->applyEngineForce(torque / kRadius, w);
    }
    // updateVehicle casts the wheel rays itself before it works out the forces, so this one call
    // covers what the kit does in two.
    void UpdateVehicles()
    {
        for (auto& vehicle : vehicles)
            vehicle->updateVehicle(kStep);
    }
    int GroundedWheels() const
    {
        int grounded = 0;
        for (const auto& vehicle : vehicles)
            for (int w = 0; w < vehicle->getNumWheels(); ++w)
                grounded += vehicle->getWheelInfo(w).m_raycastInfo.m_isInContact ? 1 : 0;
        return grounded;
    }
    void StepWorld() { direct.Step(kStep); }
    DirectBulletWorld direct;
    btBoxShape chassisShape;
    btDefaultVehicleRaycaster raycaster;
    btRaycastVehicle::btVehicleTuning tuning;
    std::vector<std::unique_ptr<btRaycastVehicle>> vehicles;
};

// Both worlds in one run, their vehicle steps timed in turns (the host's drift reaches both alike)
// and compared by their medians.
void BM_VehicleStep(benchmark::State& state)
{
    KitCars kit;
    BulletCars bullet;
    // Vehicles first, then the world, as in the timed loop: the step moves the chassis under what
    // the vehicle update has just worked out.
    for (int i = 0; i < kSettleSteps; ++i)
    {
        kit.UpdateVehicles();
        kit.StepWorld();
        bullet.UpdateVehicles();
        bullet.StepWorld();
    }
    BenchTakingTurns turns;
    int steps = 0;
    for (auto _ : state)
    {
        // Step 0 sets the first torque, +400; step 100 turns it to -400, step 200 back to +400.
        // Each direction lasts 100 * 0.02 = 2 simulated seconds.
        if (steps % kStepsPerDirection == 0)
        {
            const float torque = (steps / kStepsPerDirection) % 2 == 0 ? kTorque : -kTorque;
            kit.Drive(torque);
            bullet.Drive(torque);
        }
        // Only what runs inside the two lambdas enters the ratio. The benchmark's own iteration
        // time also holds both world steps, so the comparison has to be read from the counters.
        turns.Run([&]() { kit.UpdateVehicles(); }, [&]() { bullet.UpdateVehicles(); });
        kit.StepWorld();
        bullet.StepWorld();
        ++steps;
    }
    // Below 1 the kit is the faster one.
    state.counters["ratio"] = turns.Ours() / turns.Reference();
    // Both sides keep their cars on the ground: every wheel has its ray's hit to work with.
    state.counters["kit_grounded"] = kit.GroundedWheels();
    state.counters["bullet_grounded"] = bullet.GroundedWheels();
    // Seconds to microseconds, for all 100 cars together: 50 here means 0.5 for one car.
    state.counters["kit_us_per_step"] = turns.Ours() * 1e6;
    state.counters["bullet_us_per_step"] = turns.Reference() * 1e6;
}
} // namespace

BENCHMARK(BM_VehicleStep)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    // Both have to exist before the benchmarks run, since the KitCars constructor builds its scene
    // from s_Physics.
    s_Foundation = pk::createFoundation(pk::kKitVersion, s_Allocator, s_Errors);
    s_Physics = pk::createPhysics(pk::kKitVersion, *s_Foundation, pk::TolerancesScale());
    InitializeInterleaved(&argc, argv);
    BenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Looks the counter up by the name BM_VehicleStep gives it, so the two strings have to change
    // together. The goal lets the kit take up to twice Bullet's time.
    reporter.CounterTimeRatio("BM_VehicleStep", "ratio", "btRaycastVehicle::updateVehicle of the same chassis", TimeGoal::AtMost(2.0));
    benchmark::Shutdown();
    // By now each KitCars has released its scene and actors, and the physics object goes before
    // the foundation it was created on.
    s_Physics->release();
    s_Foundation->release();
    return 0;
}
