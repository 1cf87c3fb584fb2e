// The collision module's defaults, stored form with its older versions, validation, random
// seeding and animated properties.
#include "Modules/ParticleSystem/Modules/CollisionModule.h"
#include <cmath>
#include <type_traits>
#include "Modules/ParticleSystem/Core/ParticleSystemMainSettings.h"
#include "Modules/ParticleSystem/Internal/CollisionPlaneCache.h"
#include "Modules/ParticleSystem/Modules/ColorRows.h"
#include "Modules/ParticleSystem/Modules/CurvePropertyRows.h"
#include "Modules/ParticleSystem/Modules/ParticleSystemModules.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Transfer/Transfer.h"

// Gives the collision settings their starting values, stores and loads them, brings them into
// range and exposes twelve of them to animation by name. Loading reads the current layout first
// and then, for SafeBinaryRead alone, patches the result from what earlier versions stored.
// Transfer does not clamp what it reads; CheckConsistency does that as a separate step. The curves
// keep a flag that depends on their scalar, so the helpers here that set a scalar recompute it
// straight afterwards.
CollisionModule::CollisionModule()
{
    m_Dampen.Reset(kCurveModeConstant, 1.0f);
    m_Bounce.Reset(kCurveModeConstant, 1.0f);
    m_EnergyLossOnCollision.Reset(kCurveModeConstant, 1.0f);
    const uint32_t zeroSeeds[4] = {0, 0, 0, 0};
    random.SetSeeds(zeroSeeds);
    // Runs last because its curve values replace the ones above: a new module has dampen 0, bounce
    // 1 and energy loss 0. It leaves the generator alone, which is why the seeds are set
    // separately.
    Reset();
}

CollisionModule::~CollisionModule()
{
    // The module owns the cache, which PreparePlanes allocates on first need, so it is still null
    // if world collision below High quality was never prepared.
    if (m_Cache != nullptr)
        TOVAN_DELETE(m_Cache, kMemParticles);
    m_Cache = nullptr;
}

void CollisionModule::Reset()
{
    m_Enabled = false;
    type = kCollisionTypePlanes;
    collisionMode = kCollisionMode3D;
    colliderForce = 0.0f;
    multiplyColliderForceByCollisionAngle = true;
    multiplyColliderForceByParticleSpeed = false;
    multiplyColliderForceByParticleSize = false;
    m_Dampen.Reset(kCurveModeConstant, 0.0f);
    m_Bounce.Reset(kCurveModeConstant, 1.0f);
    m_EnergyLossOnCollision.Reset(kCurveModeConstant, 0.0f);
    minKillSpeed = 0.0f;
    maxKillSpeed = 10000.0f;
    radiusScale = 1.0f;
    collidesWithDynamic = true;
    interiorCollisions = false;
    maxCollisionShapes = 256;
    // All 32 bits set, so no layer is masked out.
    collidesWith = BitField(0xFFFFFFFFu);
    quality = kCollisionQualityHigh;
    voxelSize = 0.5f;
    collisionMessages = false;
}

namespace
{
// Comparisons with NaN are false both ways, so a NaN scalar stays.
void ClampCurveScalar(MinMaxCurve& curve, float low, float high)
{
    const float v = curve.GetScalar();
    // With bounce's range [0, 2], a scalar of 2.5 becomes 2 and -1 becomes 0. The curve's
    // minScalar is not touched.
    curve.SetScalar(v < low ? low : v > high ? high : v);
    curve.CalculateIsOptimized();
}

// A voxel size of 0 divides by zero in the cache key and NaN poisons every cell.
float UsableVoxelSize(float size)
{
    // Has to come before the comparison below, which is false for NaN and would hand the NaN back.
    if (std::isnan(size))
        return 0.5f;
    return size < CollisionModule::kMinVoxelSize ? CollisionModule::kMinVoxelSize : size;
}
}

void CollisionModule::CheckConsistency()
{
    ClampCurveScalar(m_Dampen, 0.0f, 1.0f);
    ClampCurveScalar(m_Bounce, 0.0f, 2.0f);
    ClampCurveScalar(m_EnergyLossOnCollision, 0.0f, 1.0f);
    // The upper limit is fixed before the lower one is held under it: a stored range of 3 to -5
    // first becomes 3 to 0 and then 0 to 0. In the other order the minimum would end at -5.
    if (maxKillSpeed < 0.0f)
        maxKillSpeed = 0.0f;
    if (colliderForce < 0.0f)
        colliderForce = 0.0f;
    if (minKillSpeed > maxKillSpeed)
        minKillSpeed = maxKillSpeed;
    if (radiusScale < kMinRadiusScale)
        radiusScale = kMinRadiusScale;
    if (maxCollisionShapes < 0)
        maxCollisionShapes = 0;
    voxelSize = UsableVoxelSize(voxelSize);
}

float CollisionModule::GetUsableVoxelSize() const
{
    return UsableVoxelSize(voxelSize);
}

void CollisionModule::SeedRandom(const ParticleSystemMainSettings& settings)
{
    // ResolveCollisions draws from this generator, so the same seed followed by the same sequence
    // of hits repeats the same curve values.
    random.SetSeed(uint32_t(settings.randomSeed));
}

template<class TransferFunction>
void CollisionModule::Transfer(TransferFunction& transfer)
{
    // The order of the calls below is the stored layout, so a field added, moved or removed
    // changes the format and needs a new version with a matching step in ConvertOldData.
    transfer.SetVersion(kStoredVersion);
    ParticleModule::Transfer(transfer);
    TRANSFER(type);
    TRANSFER(collisionMode);
    TRANSFER(colliderForce);
    TRANSFER(multiplyColliderForceByParticleSize);
    TRANSFER(multiplyColliderForceByParticleSpeed);
    TRANSFER(multiplyColliderForceByCollisionAngle);
    // The three bools before this take three bytes; the padding puts the plane references back on
    // an aligned offset.
    transfer.Align();
    // Each slot is stored as a field of its own name, not as one array, so the list must have
    // exactly one name per slot.
    static const char* const kPlaneNames[kCollisionPlaneSlots] = {"plane0", "plane1", "plane2", "plane3", "plane4", "plane5"};
    for (int i = 0; i < kCollisionPlaneSlots; ++i)
        transfer.Transfer(planes[i], kPlaneNames[i]);
    TRANSFER(m_Dampen);
    TRANSFER(m_Bounce);
    TRANSFER(m_EnergyLossOnCollision);
    TRANSFER(minKillSpeed);
    TRANSFER(maxKillSpeed);
    TRANSFER(radiusScale);
    TRANSFER(collidesWith);
    TRANSFER(maxCollisionShapes);
    TRANSFER(quality);
    TRANSFER(voxelSize);
    TRANSFER(collisionMessages);
    TRANSFER(collidesWithDynamic);
    TRANSFER(interiorCollisions);
    transfer.Align();
    // Must be a compile-time test: ConvertOldData accepts only SafeBinaryRead, so an ordinary if
    // would not compile for the other transfer kinds.
    if constexpr (std::is_same_v<TransferFunction, SafeBinaryRead>)
        ConvertOldData(transfer);
}

namespace
{
// An absent old float leaves the curve's scalar as it was.
void ReadOldScalar(SafeBinaryRead& transfer, MinMaxCurve& curve, const char* name)
{
    float value = curve.GetScalar();
    transfer.Transfer(value, name);
    curve.SetScalar(value);
    curve.CalculateIsOptimized();
}
}

void CollisionModule::ConvertOldData(SafeBinaryRead& transfer)
{
    // The tests are cumulative: version 1 data passes this one and the next, version 2 data only
    // the next.
    if (transfer.IsVersionSmallerOrEqual(1))
    {
        ReadOldScalar(transfer, m_Dampen, "dampen");
        ReadOldScalar(transfer, m_Bounce, "bounce");
        ReadOldScalar(transfer, m_EnergyLossOnCollision, "energyLossOnCollision");
    }
    // Relies on type and collisionMode having been read already by Transfer. The radius scale just
    // loaded is overwritten, so a stored 1 becomes 0.01.
    if (transfer.IsVersionSmallerOrEqual(2) && type == kCollisionTypeWorld && collisionMode == kCollisionMode3D)
        radiusScale = kMinRadiusScale;
}

// Instantiated here for every transfer kind: the plane references need the Transform class.
#define INSTANTIATE_COLLISION_TRANSFER(Kind, ...) template void CollisionModule::Transfer(Kind&);
TOVAN_FOR_EACH_TRANSFER_KIND(INSTANTIATE_COLLISION_TRANSFER)
#undef INSTANTIATE_COLLISION_TRANSFER

namespace
{
CollisionModule* CollisionModuleOf(ParticlePropertyTarget& target)
{
    // Null tells the caller that the target has no modules to animate.
    return target.modules ? &target.modules->m_CollisionModule : nullptr;
}
using CollisionRow = ParticlePropertyRow<CollisionModule>;
const CollisionRow kCollisionRows[] = {
    EnabledPropertyRow<CollisionModule>("CollisionModule.enabled"),
    MIN_MAX_CURVE_ROWS(CollisionModule, m_Dampen, "CollisionModule.m_Dampen"),
    MIN_MAX_CURVE_ROWS(CollisionModule, m_Bounce, "CollisionModule.m_Bounce"),
    MIN_MAX_CURVE_ROWS(CollisionModule, m_EnergyLossOnCollision, "CollisionModule.m_EnergyLossOnCollision"),
    FloatFieldRow<CollisionModule, &CollisionModule::minKillSpeed>("CollisionModule.minKillSpeed"),
    FloatFieldRow<CollisionModule, &CollisionModule::maxKillSpeed>("CollisionModule.maxKillSpeed"),
    // Entered as a float row, read and written as a bool.
    CollisionRow{"CollisionModule.collidesWithDynamic", ParticlePropertyKind::kFloat,
        [](const CollisionModule& m) { return PropertyValueFromBool(m.collidesWithDynamic); },
        [](CollisionModule& m, float v) { m.collidesWithDynamic = BoolFromPropertyValue(v); }},
    FloatFieldRow<CollisionModule, &CollisionModule::radiusScale>("CollisionModule.radiusScale"),
    FloatFieldRow<CollisionModule, &CollisionModule::colliderForce>("CollisionModule.colliderForce"),
};
// One for enabled, three curves with two rows each, and five single values: 1 + 6 + 5 = 12.
static_assert(sizeof(kCollisionRows) / sizeof(kCollisionRows[0]) == 12, "the collision module animates twelve values");
}

ParticleModuleRowsHandler<CollisionModule> g_CollisionModulePropertyHandler(kCollisionRows, &CollisionModuleOf);
