#pragma once
// The main module: the start values every new particle receives (lifetime, speed, size, rotation,
// colour), the particle limit and the gravity modifier. It is always on. Its kernels give new
// particles their start values (ordinary emission, catch-up batches and script emission with
// parameters) and begin every update step with gravity and the clears of the per-step velocities.
//
// Stored version 3: "enabled", the nine start curves with the colour after the speed,
// "randomizeRotationDirection", "maxNumParticles", "size3D", "rotation3D" (aligned after them),
// then "gravityModifier". Version 2 kept the gravity modifier as a plain float, version 1 also had
// "inheritVelocity".
#include <cstddef>
#include <cstdint>
#include <immintrin.h>
#include <type_traits>
#include "Modules/ParticleSystem/Curves/MinMaxCurve.h"
#include "Modules/ParticleSystem/Curves/MinMaxGradient.h"
#include "Modules/ParticleSystem/Internal/ParticleRandom.h"
#include "Modules/ParticleSystem/Modules/ParticleModule.h"
#include "Runtime/Math/ColorRGBA32.h"
#include "Runtime/Math/Vector3f.h"

class ParticleSystemParticles;
class ParticleSystemMainSettings;
class SafeBinaryRead;
struct Matrix4x4f;
struct Particle;
struct ParticleSystemState;

// Particles of a catch-up span whose ages are known: particle j of the batch is
// baseAge + (j + indexOffset) · interval seconds old at the batch's system time.
struct ParticleEmitBatch
{
    float time;
    float baseAge;
    int32_t indexOffset;
    float interval;
    int32_t count;
};

// Per-lane start values of one group of four new particles whose lanes may come from different
// sub-emitter spawns: each lane's curve time, emission placement and the values its parent passes on.
struct InitialStartLanes
{
    __m128 curveTime;
    __m128 position[3];
    __m128 direction[3];
    __m128 sizeScale[3];
    __m128 rotationOffset[3];
    __m128 lifetimeScale;
    __m128 axisOfRotation[3];  // (0, 0, 1) already in place of an axis too short to use
    ColorRGBA32 colorScale[4];
    bool scalesColor;
};

// A script's emission with parameters: the particle it gives and which groups of it it set.
struct EmitParams
{
    const Particle* particle;
    bool positionSet;
    bool velocitySet;
    bool axisOfRotationSet;
    bool rotationSet;
    bool angularVelocitySet;
    bool startSizeSet;
    bool startColorSet;
    bool randomSeedSet;
    bool startLifetimeSet;
};

class InitialModule : public ParticleModule
{
public:
    static constexpr const char* kSerializedName = "InitialModule";
    static const char* GetTypeString() { return kSerializedName; }
    static constexpr int kStoredVersion = 3;

    InitialModule();

    // The defaults; `random` is left as it is.
    void Reset();
    // Clamps lifetime, speed, sizes, gravity, the particle limit and the direction probability.
    void CheckConsistency();
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void ResetRandom(uint32_t randomSeed) { random.SetSeed(randomSeed); }
    // A sub-emitter's parent values, in force until they are set back to the defaults.
    void SetInheritedStartValues(ColorRGBA32 color, const Vector3f& sizeScale, const Vector3f& rotationOffset, const Vector3f& axis, float lifetimeScale);

    // Start values of every particle from `firstIndex` (a multiple of 4) to the buffer's count,
    // at the four curve times.
    void Start(ParticleSystemParticles& particles, const Matrix4x4f& emissionMatrix, size_t firstIndex, __m128 curveTimes);
    // Start values of the group of four at `index` (a multiple of 4) from per-lane values; the
    // inherited values set on the module are not read.
    void StartGroup(ParticleSystemParticles& particles, size_t index, const InitialStartLanes& lanes);
    // Where new particles of an emission matrix start (its translation) and the direction they
    // leave in (its z axis normalised, zero when it has no length).
    static void EmissionPlacement(const Matrix4x4f& emissionMatrix, Vector3f& position, Vector3f& direction);
    // That direction from the matrix's z axis alone.
    static Vector3f EmissionDirection(const Vector3f& zAxis);
    // Appends the particles of `batch` that are still alive at `particleCount`, which grows by the
    // living groups' particles. Groups are written whole at any index, so the caller reserves
    // StartBatchCapacity(total of all batches) slots.
    void StartBatch(float lengthInSec, ParticleSystemParticles& particles, const Matrix4x4f& emissionMatrix, const Vector3f& emitterVelocity,
        const ParticleEmitBatch& batch, size_t& particleCount);
    static size_t StartBatchCapacity(size_t total) { return (total + 3) / 4 * 4 + 4; }

    // World-space gravity as the modifier scales it: none for a zero modifier, else the physics
    // module's, else the standard value with a one-time warning.
    Vector3f GetGravity() const;
    // Gravity into `velocity` and the per-step clears for [first, end); `stepTimes` per lane.
    void Update(const ParticleSystemMainSettings& settings, const ParticleSystemState& state, ParticleSystemParticles& particles,
        size_t first, size_t end, __m128 stepTimes, bool clearAngularVelocity) const;

    // Fills the groups of `records` the script left unset, at curve time 0. Writes
    // round4(count) records.
    void FillEmitDefaults(const ParticleSystemParticles& particles, const Matrix4x4f& emissionMatrix, const EmitParams& params,
        Particle* records, size_t count);

    MinMaxCurve startLifetime;
    MinMaxCurve startSpeed;
    MinMaxGradient startColor;
    MinMaxCurve startSize;
    MinMaxCurve startSizeY;
    MinMaxCurve startSizeZ;
    MinMaxCurve startRotationX;
    MinMaxCurve startRotationY;
    MinMaxCurve startRotation;
    MinMaxCurve gravityModifier;
    float randomizeRotationDirection = 0.0f;
    // "inheritVelocity" of version-1 data, for the particle system to move into its module.
    float oldInheritVelocity = 0.0f;
    int32_t maxNumParticles = 1000;
    bool size3D = false;
    bool rotation3D = false;
    Random4 random;
    ColorRGBA32 startColorScale = ColorRGBA32(255, 255, 255, 255);
    Vector3f startSizeScale = Vector3f(1.0f, 1.0f, 1.0f);
    Vector3f startRotationOffset = Vector3f(0.0f, 0.0f, 0.0f);
    Vector3f startAxisOfRotation = Vector3f(0.0f, 0.0f, 0.0f);
    float startLifetimeScale = 1.0f;

private:
    void ResetRuntimeScales();
};

// The warning's once-flag, for tests that check the warning in one process.
void ResetGravityWarningForTests();

template<class TransferFunction>
void InitialModule::Transfer(TransferFunction& transfer)
{
    constexpr bool kConverts = std::is_same_v<TransferFunction, SafeBinaryRead>;
    transfer.SetVersion(kStoredVersion);
    m_Enabled = true;
    ParticleModule::Transfer(transfer);
    TRANSFER(startLifetime);
    TRANSFER(startSpeed);
    TRANSFER(startColor);
    TRANSFER(startSize);
    TRANSFER(startSizeY);
    TRANSFER(startSizeZ);
    TRANSFER(startRotationX);
    TRANSFER(startRotationY);
    TRANSFER(startRotation);
    TRANSFER(randomizeRotationDirection);
    TRANSFER(maxNumParticles);
    TRANSFER(size3D);
    TRANSFER(rotation3D);
    transfer.Align();
    if constexpr (kConverts)
    {
        if (transfer.IsVersionSmallerOrEqual(1))
        {
            float inheritVelocity = 0.0f;
            transfer.Transfer(inheritVelocity, "inheritVelocity");
            if (transfer.DidReadLastProperty())
                oldInheritVelocity = inheritVelocity;
        }
        if (transfer.IsVersionSmallerOrEqual(2))
        {
            float modifier = 0.0f;
            transfer.Transfer(modifier, "gravityModifier");
            if (transfer.DidReadLastProperty())
                gravityModifier.Reset(kCurveModeConstant, modifier);
            return;
        }
    }
    TRANSFER(gravityModifier);
}
