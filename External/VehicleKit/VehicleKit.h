#pragma once
// A wheeled-vehicle model over the physics kit: a chassis actor carries a set of wheel slots,
// each with its suspension, wheel and tire data; a batch of suspension rays finds the ground
// under every wheel and the update turns the rays into spring, damper and tire forces on the
// chassis and into wheel spin. Every wheel takes its own drive torque, brake torque and steer
// angle: there is no engine, clutch or gearbox. The tire forces come from a function the owner
// installs per vehicle. Main thread only: the batch and the update read and push kit bodies.
#include <cstdint>
#include <vector>
#include "External/PhysicsKit/KitMath.h"
#include "External/PhysicsKit/SceneQuery.h"
#include "External/PhysicsKit/Shape.h"

namespace pk
{
class Physics;
class RigidDynamic;
class Scene;

const uint32_t kMaxWheelsPerVehicle = 20;

struct VehicleSuspensionData
{
    float springStrength = 0.0f;
    float springDamperRate = 0.0f;
    float maxCompression = 0.3f;
    float maxDroop = 0.1f;
    float sprungMass = 0.0f;
    float camberAtRest = 0.0f;
    float camberAtMaxCompression = 0.0f;
    float camberAtMaxDroop = 0.0f;
};

struct VehicleWheelData
{
    float radius = 0.0f;
    float width = 0.0f;
    float mass = 20.0f;
    float moi = 0.0f;
    float dampingRate = 0.25f;
    float maxBrakeTorque = 1500.0f;
    float maxHandBrakeTorque = 0.0f;
    float maxSteer = 0.0f;
    float toeAngle = 0.0f;
};

struct VehicleTireData
{
    float latStiffX = 2.0f;
    float latStiffY = 17.90493f;
    float longitudinalStiffnessPerUnitGravity = 1000.0f;
    float camberStiffnessPerUnitGravity = 5.7295775f;
    float frictionVsSlipGraph[3][2] = {{0.0f, 1.0f}, {0.1f, 1.0f}, {1.0f, 1.0f}};
    uint32_t type = 0;
};

// Bounds of the tire load relative to the rest load; kept and copied, not used by the update.
struct VehicleTireLoadFilterData
{
    float minNormalisedLoad = 0.0f;
    float minFilteredNormalisedLoad = 0.2308f;
    float maxNormalisedLoad = 3.0f;
    float maxFilteredNormalisedLoad = 3.0f;
};

// What the tire force function gets for one wheel and sub-step, and what it answers.
struct TireForceInput
{
    const void* shaderData = nullptr;
    float tireFriction = 1.0f;
    float longSlip = 0.0f;
    float latSlip = 0.0f;
    float camber = 0.0f;
    float wheelOmega = 0.0f;
    float wheelRadius = 0.0f;
    float recipWheelRadius = 0.0f;
    float restTireLoad = 0.0f;
    float normalisedTireLoad = 0.0f;
    float tireLoad = 0.0f;
    float gravity = 0.0f;
    float recipGravity = 0.0f;
};
struct TireForceOutput
{
    float wheelTorque = 0.0f;
    float tireLongForceMag = 0.0f;
    float tireLatForceMag = 0.0f;
    float tireAlignMoment = 0.0f;
};
typedef void (*TireForceFunction)(const TireForceInput& input, TireForceOutput& output);

// The per-wheel set-up of a vehicle.
class VehicleWheelsSimData
{
public:
    explicit VehicleWheelsSimData(uint32_t wheelCount = 0);
    uint32_t getNbWheels() const { return uint32_t(m_Wheels.size()); }

    void setSuspensionData(uint32_t wheel, const VehicleSuspensionData& data) { m_Wheels[wheel].suspension = data; }
    const VehicleSuspensionData& getSuspensionData(uint32_t wheel) const { return m_Wheels[wheel].suspension; }
    void setWheelData(uint32_t wheel, const VehicleWheelData& data) { m_Wheels[wheel].wheel = data; }
    const VehicleWheelData& getWheelData(uint32_t wheel) const { return m_Wheels[wheel].wheel; }
    void setTireData(uint32_t wheel, const VehicleTireData& data) { m_Wheels[wheel].tire = data; }
    const VehicleTireData& getTireData(uint32_t wheel) const { return m_Wheels[wheel].tire; }
    // Chassis actor frame, relative to the centre of mass.
    void setSuspTravelDirection(uint32_t wheel, const Vec3& dir) { m_Wheels[wheel].travelDirection = dir; }
    const Vec3& getSuspTravelDirection(uint32_t wheel) const { return m_Wheels[wheel].travelDirection; }
    void setWheelCentreOffset(uint32_t wheel, const Vec3& offset) { m_Wheels[wheel].centreOffset = offset; }
    const Vec3& getWheelCentreOffset(uint32_t wheel) const { return m_Wheels[wheel].centreOffset; }
    void setSuspForceAppPointOffset(uint32_t wheel, const Vec3& offset) { m_Wheels[wheel].suspForceOffset = offset; }
    const Vec3& getSuspForceAppPointOffset(uint32_t wheel) const { return m_Wheels[wheel].suspForceOffset; }
    void setTireForceAppPointOffset(uint32_t wheel, const Vec3& offset) { m_Wheels[wheel].tireForceOffset = offset; }
    const Vec3& getTireForceAppPointOffset(uint32_t wheel) const { return m_Wheels[wheel].tireForceOffset; }
    void setWheelShapeMapping(uint32_t wheel, int32_t shape) { m_Wheels[wheel].shapeMapping = shape; }
    int32_t getWheelShapeMapping(uint32_t wheel) const { return m_Wheels[wheel].shapeMapping; }
    void setSceneQueryFilterData(uint32_t wheel, const FilterData& data) { m_Wheels[wheel].queryFilter = data; }
    const FilterData& getSceneQueryFilterData(uint32_t wheel) const { return m_Wheels[wheel].queryFilter; }

    void enableWheel(uint32_t wheel) { m_Wheels[wheel].enabled = true; }
    void disableWheel(uint32_t wheel) { m_Wheels[wheel].enabled = false; }
    bool getIsWheelDisabled(uint32_t wheel) const { return !m_Wheels[wheel].enabled; }

    // Below the threshold speed (forward speed of the chassis) each update runs stepsBelow
    // sub-steps, at or above it stepsAbove.
    void setSubStepCount(float thresholdSpeed, uint32_t stepsBelow, uint32_t stepsAbove);
    float getSubStepThreshold() const { return m_SubStepThreshold; }
    uint32_t getSubStepsBelow() const { return m_SubStepsBelow; }
    uint32_t getSubStepsAbove() const { return m_SubStepsAbove; }
    void setMinLongSlipDenominator(float value) { m_MinLongSlipDenominator = value; }
    float getMinLongSlipDenominator() const { return m_MinLongSlipDenominator; }
    void setTireLoadFilterData(const VehicleTireLoadFilterData& data) { m_TireLoadFilter = data; }
    const VehicleTireLoadFilterData& getTireLoadFilterData() const { return m_TireLoadFilter; }

    // Copies one slot's set-up (everything above that belongs to a slot, the enabled bit too).
    void copy(const VehicleWheelsSimData& source, uint32_t sourceWheel, uint32_t wheel) { m_Wheels[wheel] = source.m_Wheels[sourceWheel]; }

private:
    struct Wheel
    {
        bool enabled = true;
        VehicleSuspensionData suspension;
        VehicleWheelData wheel;
        VehicleTireData tire;
        Vec3 travelDirection = Vec3(0.0f, -1.0f, 0.0f);
        Vec3 centreOffset;
        Vec3 suspForceOffset;
        Vec3 tireForceOffset;
        int32_t shapeMapping = -1;
        FilterData queryFilter;
    };
    std::vector<Wheel> m_Wheels;
    float m_SubStepThreshold = 5.0f;
    uint32_t m_SubStepsBelow = 3;
    uint32_t m_SubStepsAbove = 1;
    float m_MinLongSlipDenominator = 4.0f;
    VehicleTireLoadFilterData m_TireLoadFilter;
};

// The per-wheel state the update carries from step to step.
class VehicleWheelsDynData
{
public:
    explicit VehicleWheelsDynData(uint32_t wheelCount = 0) : m_Wheels(wheelCount) {}
    void setWheelRotationSpeed(uint32_t wheel, float speed) { m_Wheels[wheel].rotationSpeed = speed; }
    float getWheelRotationSpeed(uint32_t wheel) const { return m_Wheels[wheel].rotationSpeed; }
    void setWheelRotationAngle(uint32_t wheel, float angle) { m_Wheels[wheel].rotationAngle = angle; }
    float getWheelRotationAngle(uint32_t wheel) const { return m_Wheels[wheel].rotationAngle; }
    void setTireForceShaderData(uint32_t wheel, const void* data) { m_Wheels[wheel].shaderData = data; }
    const void* getTireForceShaderData(uint32_t wheel) const { return m_Wheels[wheel].shaderData; }
    void setTireForceShaderFunction(TireForceFunction function) { m_Shader = function; }
    // The owner's pointer per wheel; kept by the rest state.
    void setUserData(uint32_t wheel, void* data) { m_Wheels[wheel].userData = data; }
    void* getUserData(uint32_t wheel) const { return m_Wheels[wheel].userData; }
    TireForceFunction getTireForceShaderFunction() const { return m_Shader; }
    // Zero spin and angle; the shader, its data and the user data stay.
    void setToRestState();

private:
    struct Wheel
    {
        float rotationSpeed = 0.0f;
        float rotationAngle = 0.0f;
        const void* shaderData = nullptr;
        void* userData = nullptr;
    };
    std::vector<Wheel> m_Wheels;
    TireForceFunction m_Shader = nullptr;
};

// What one wheel's ray and the update found: written at every update.
struct WheelQueryResult
{
    Vec3 suspLineStart;
    Vec3 suspLineDir;
    float suspLineLength = 0.0f;
    bool isInAir = true;
    RigidActor* tireContactActor = nullptr;
    Shape* tireContactShape = nullptr;
    const Material* tireSurfaceMaterial = nullptr;
    uint32_t tireSurfaceType = 0xFFFFFFFFu;
    Vec3 tireContactPoint;
    Vec3 tireContactNormal;
    float tireFriction = 0.0f;
    float suspJounce = 0.0f;
    float suspSpringForce = 0.0f;
    Vec3 tireLongitudinalDir;
    Vec3 tireLateralDir;
    float longitudinalSlip = 0.0f;
    float lateralSlip = 0.0f;
    float steerAngle = 0.0f;
    Transform localPose;
};

struct VehicleWheelQueryResult
{
    WheelQueryResult* wheelQueryResults = nullptr;
    uint32_t nbWheelQueryResults = 0;
};

// A vehicle whose wheels each take their own drive torque, brake torque and steer angle.
class VehicleNoDrive
{
public:
    // Storage for n wheels; null when n is 0 or above the wheel limit.
    static VehicleNoDrive* allocate(uint32_t wheelCount);
    void free();
    // Takes a copy of the set-up; the chassis actor is not owned.
    void setup(Physics& physics, RigidDynamic& chassis, const VehicleWheelsSimData& simData);
    // Zero spin, torques and steer angles.
    void setToRestState();

    uint32_t getNbWheels() const { return mWheelsSimData.getNbWheels(); }
    RigidDynamic* getRigidDynamicActor() const { return m_Chassis; }
    void setDriveTorque(uint32_t wheel, float torque) { m_Controls[wheel].drive = torque; }
    float getDriveTorque(uint32_t wheel) const { return m_Controls[wheel].drive; }
    void setBrakeTorque(uint32_t wheel, float torque) { m_Controls[wheel].brake = torque; }
    float getBrakeTorque(uint32_t wheel) const { return m_Controls[wheel].brake; }
    void setSteerAngle(uint32_t wheel, float radians) { m_Controls[wheel].steer = radians; }
    float getSteerAngle(uint32_t wheel) const { return m_Controls[wheel].steer; }

    VehicleWheelsSimData mWheelsSimData;
    VehicleWheelsDynData mWheelsDynData;

    // Update internals: each wheel's nearest ground hit from the latest batch of rays.
    struct GroundHit
    {
        bool hit = false;
        Vec3 position;
        Vec3 normal;
        RigidActor* actor = nullptr;
        Shape* shape = nullptr;
    };
    GroundHit& groundHit(uint32_t wheel) { return m_GroundHits[wheel]; }

private:
    explicit VehicleNoDrive(uint32_t wheelCount);
    struct Controls
    {
        float drive = 0.0f;
        float brake = 0.0f;
        float steer = 0.0f;
    };
    RigidDynamic* m_Chassis = nullptr;
    std::vector<Controls> m_Controls;
    std::vector<GroundHit> m_GroundHits;
};

// The friction table of tire types against surface types. The tire function installed on a
// vehicle may ignore it.
class VehicleDrivableSurfaceToTireFrictionPairs
{
public:
    static VehicleDrivableSurfaceToTireFrictionPairs* allocate(uint32_t maxTireTypes, uint32_t maxSurfaceTypes);
    void setup(uint32_t tireTypes, uint32_t surfaceTypes, const Material* const* materials, const uint32_t* surfaceTypeOfMaterial);
    float getTypePairFriction(uint32_t surfaceType, uint32_t tireType) const;
    void setTypePairFriction(uint32_t surfaceType, uint32_t tireType, float friction);
    uint32_t getNbTireTypes() const { return m_TireTypes; }
    uint32_t getNbSurfaceTypes() const { return m_SurfaceTypes; }
    void release();

private:
    VehicleDrivableSurfaceToTireFrictionPairs(uint32_t maxTireTypes, uint32_t maxSurfaceTypes);
    uint32_t m_MaxTireTypes;
    uint32_t m_MaxSurfaceTypes;
    uint32_t m_TireTypes = 0;
    uint32_t m_SurfaceTypes = 0;
    std::vector<float> m_Friction;
    std::vector<const Material*> m_Materials;
    std::vector<uint32_t> m_MaterialTypes;
};

// The ray filter of a batch: the query data of the wheel against the candidate shape's query
// data; answers a QueryHitType and may change the hit flags.
typedef uint32_t (*BatchQueryPreFilterShader)(FilterData queryData, FilterData objectData, const void* constantBlock, uint32_t constantBlockSize,
                                              uint32_t& hitFlags);

struct RaycastQueryResult
{
    SceneRaycastHit block;
    bool hasBlock = false;
    uint32_t nbTouches = 0;
    const SceneRaycastHit* touches = nullptr;
};

struct BatchQueryDesc
{
    const void* filterShaderData = nullptr;
    uint32_t filterShaderDataSize = 0;
    BatchQueryPreFilterShader preFilterShader = nullptr;
    RaycastQueryResult* raycastResultBuffer = nullptr;
    uint32_t raycastResultBufferSize = 0;
    SceneRaycastHit* raycastTouchBuffer = nullptr;
    uint32_t raycastTouchBufferSize = 0;
};

// Rays queued against one scene and run together.
class BatchQuery
{
public:
    static BatchQuery* create(const Scene& scene, const BatchQueryDesc& desc);
    void release();
    const BatchQueryDesc& getDesc() const { return m_Desc; }
    const Scene& getScene() const { return m_Scene; }

private:
    BatchQuery(const Scene& scene, const BatchQueryDesc& desc) : m_Scene(scene), m_Desc(desc) {}
    const Scene& m_Scene;
    BatchQueryDesc m_Desc;
};

bool initVehicleSDK(Physics& physics);
void closeVehicleSDK();
bool isVehicleSDKInitialised();

// One ray per enabled wheel of every vehicle, in vehicle then wheel order, into results (which
// must hold at least that many; the rays beyond its size are not cast and their wheels read as
// in the air). The batch's pre-filter decides which shapes count.
void vehicleSuspensionRaycasts(BatchQuery& batch, uint32_t vehicleCount, VehicleNoDrive* const* vehicles, uint32_t resultCount,
                               RaycastQueryResult* results);
// Advances every vehicle by the step: forces on the chassis, wheel spin, query results.
void vehicleUpdates(float step, const Vec3& gravity, const VehicleDrivableSurfaceToTireFrictionPairs& frictionPairs, uint32_t vehicleCount,
                    VehicleNoDrive* const* vehicles, VehicleWheelQueryResult* wheelQueryResults);
// Sprung masses that sum to the total mass and put the centre of the supported mass at the centre
// of mass in the plane across the gravity axis (0 x, 1 y, 2 z): the minimum-norm solution of
// Σm = M and Σm·a = c·M for the two other axes a. Fewer than three wheels, or wheels on one line,
// solve the equations their layout allows.
void vehicleComputeSprungMasses(uint32_t wheelCount, const Vec3* wheelOffsets, const Vec3& centreOfMass, float totalMass, uint32_t gravityDirection,
                                float* sprungMasses);
} // namespace pk
