// The vehicle kit's records: wheel set-up and state, the vehicle, the friction table, the batch.
#include "External/VehicleKit/VehicleKit.h"

#include <algorithm>
#include <new>

namespace pk
{
namespace
{
// Not owned. Being non-null is also what marks the kit as initialised.
Physics* s_VehiclePhysics = nullptr;
}

bool initVehicleSDK(Physics& physics)
{
    s_VehiclePhysics = &physics;
    return true;
}

void closeVehicleSDK() { s_VehiclePhysics = nullptr; }

bool isVehicleSDKInitialised() { return s_VehiclePhysics != nullptr; }

VehicleWheelsSimData::VehicleWheelsSimData(uint32_t wheelCount) : m_Wheels(wheelCount) {}

// Both counts are raised to at least 1 because the vehicle step divides its time by the chosen
// count.
void VehicleWheelsSimData::setSubStepCount(float thresholdSpeed, uint32_t stepsBelow, uint32_t stepsAbove)
{
    m_SubStepThreshold = thresholdSpeed;
    m_SubStepsBelow = std::max(stepsBelow, 1u);
    m_SubStepsAbove = std::max(stepsAbove, 1u);
}

void VehicleWheelsDynData::setToRestState()
{
    for (Wheel& wheel : m_Wheels)
    {
        wheel.rotationSpeed = 0.0f;
        wheel.rotationAngle = 0.0f;
    }
}

// All four per-wheel stores get the same count, so one wheel index is valid in each of them.
VehicleNoDrive::VehicleNoDrive(uint32_t wheelCount)
    : mWheelsSimData(wheelCount), mWheelsDynData(wheelCount), m_Controls(wheelCount), m_GroundHits(wheelCount)
{
}

// Returns null for no wheels or too many, so the caller must test the result.
VehicleNoDrive* VehicleNoDrive::allocate(uint32_t wheelCount)
{
    if (wheelCount == 0 || wheelCount > kMaxWheelsPerVehicle)
        return nullptr;
    return new (std::nothrow) VehicleNoDrive(wheelCount);
}

// Only for vehicles made by allocate; the pointer is dead afterwards.
void VehicleNoDrive::free() { delete this; }

// Keeps a pointer to the chassis, which must outlive its use here. Wheels are copied up to the
// smaller count: four-wheel data given to a six-wheel vehicle fills wheels 0 to 3 and leaves 4 and
// 5 as they were.
void VehicleNoDrive::setup(Physics&, RigidDynamic& chassis, const VehicleWheelsSimData& simData)
{
    m_Chassis = &chassis;
    const uint32_t count = std::min(simData.getNbWheels(), getNbWheels());
    for (uint32_t i = 0; i < count; ++i)
        mWheelsSimData.copy(simData, i, i);
    mWheelsSimData.setSubStepCount(simData.getSubStepThreshold(), simData.getSubStepsBelow(), simData.getSubStepsAbove());
    mWheelsSimData.setMinLongSlipDenominator(simData.getMinLongSlipDenominator());
    mWheelsSimData.setTireLoadFilterData(simData.getTireLoadFilterData());
}

// Clearing the ground hits leaves the wheels in the air until the next suspension raycasts. The
// chassis keeps its own velocity.
void VehicleNoDrive::setToRestState()
{
    mWheelsDynData.setToRestState();
    std::fill(m_Controls.begin(), m_Controls.end(), Controls());
    std::fill(m_GroundHits.begin(), m_GroundHits.end(), GroundHit());
}

// The table is sized once for the maxima, with each pair starting at 1. The cast makes the product
// size_t rather than 32-bit.
VehicleDrivableSurfaceToTireFrictionPairs::VehicleDrivableSurfaceToTireFrictionPairs(uint32_t maxTireTypes, uint32_t maxSurfaceTypes)
    : m_MaxTireTypes(maxTireTypes), m_MaxSurfaceTypes(maxSurfaceTypes), m_Friction(size_t(maxTireTypes) * maxSurfaceTypes, 1.0f)
{
}

VehicleDrivableSurfaceToTireFrictionPairs* VehicleDrivableSurfaceToTireFrictionPairs::allocate(uint32_t maxTireTypes, uint32_t maxSurfaceTypes)
{
    return new (std::nothrow) VehicleDrivableSurfaceToTireFrictionPairs(maxTireTypes, maxSurfaceTypes);
}

// Counts are cut to the allocated maxima, and both arrays must hold at least the resulting number
// of surface types. Friction values already set are kept.
void VehicleDrivableSurfaceToTireFrictionPairs::setup(uint32_t tireTypes, uint32_t surfaceTypes, const Material* const* materials,
                                                      const uint32_t* surfaceTypeOfMaterial)
{
    m_TireTypes = std::min(tireTypes, m_MaxTireTypes);
    m_SurfaceTypes = std::min(surfaceTypes, m_MaxSurfaceTypes);
    m_Materials.assign(materials, materials + m_SurfaceTypes);
    m_MaterialTypes.assign(surfaceTypeOfMaterial, surfaceTypeOfMaterial + m_SurfaceTypes);
}

float VehicleDrivableSurfaceToTireFrictionPairs::getTypePairFriction(uint32_t surfaceType, uint32_t tireType) const
{
    if (surfaceType >= m_SurfaceTypes || tireType >= m_TireTypes)
        return 1.0f;
    // Rows are surfaces, and the stride is the allocated tire maximum, not the count in use. With
    // a maximum of 4, surface 2 and tire 1 land at 2 * 4 + 1 = 9.
    return m_Friction[size_t(surfaceType) * m_MaxTireTypes + tireType];
}

// A pair outside the counts given to setup is silently ignored.
void VehicleDrivableSurfaceToTireFrictionPairs::setTypePairFriction(uint32_t surfaceType, uint32_t tireType, float friction)
{
    if (surfaceType < m_SurfaceTypes && tireType < m_TireTypes)
        m_Friction[size_t(surfaceType) * m_MaxTireTypes + tireType] = friction;
}

void VehicleDrivableSurfaceToTireFrictionPairs::release() { delete this; }

BatchQuery* BatchQuery::create(const Scene& scene, const BatchQueryDesc& desc) { return new (std::nothrow) BatchQuery(scene, desc); }

void BatchQuery::release() { delete this; }
} // namespace pk
