/*
 * Applies a force given by three curves over a particle's age, in one of two ways. Update adds
 * force times step time to the velocity and is called for each step and range. UpdateProcedural
 * instead adds the force's integrals since birth to position and velocity, which works only where
 * SupportsProcedural holds. Both key the seeded random factors with the same offset, so a particle
 * draws from the same seed stream either way. CalculateBounds gives the box of displacements the
 * force can cause.
 */
#include "Modules/ParticleSystem/Modules/ForceModule.h"
#include "Modules/ParticleSystem/Core/ParticleSystemMainSettings.h"
#include "Modules/ParticleSystem/Core/ParticleSystemParticles.h"
#include "Modules/ParticleSystem/Core/ParticleSystemState.h"
#include "Modules/ParticleSystem/Modules/CurvePolicies.h"
#include "Modules/ParticleSystem/Modules/CurvePropertyRows.h"
#include "Modules/ParticleSystem/Modules/ModuleSpaceLanes.h"
#include "Modules/ParticleSystem/Modules/ProceduralCurveForms.h"
#include "Modules/ParticleSystem/Modules/WideOptimizedCurveKernel.h"
#include "Modules/ParticleSystem/Modules/ParticleSystemModules.h"
#include "Runtime/Geometry/MinMaxAABB.h"

namespace
{
// Factors that are not used: the policies of the row ignore them.
struct NoFactors
{
    void operator()(size_t, __m128& rx, __m128& ry, __m128& rz) const { rx = ry = rz = _mm_setzero_ps(); }
};

// The factors depend only on the seed and the offset, so a particle keeps the same three in every
// step.
struct SeedFactors
{
    const uint32_t* seeds;
    uint32_t offset;
    void operator()(size_t i, __m128& rx, __m128& ry, __m128& rz) const { RandomFactors3FromSeeds4(seeds + i, offset, rx, ry, rz); }
};

// New factors every step. The generator steps three times per group whatever the row, so its
// sequence does not depend on the curves' modes.
struct StepFactors
{
    // Points at the generator handed in by Update, so its draws carry on from group to group and
    // step to step.
    Random4* random;
    void operator()(size_t, __m128& rx, __m128& ry, __m128& rz) const
    {
        rx = random->GetFloat();
        ry = random->GetFloat();
        rz = random->GetFloat();
    }
};

// The policies come by value: copies whose address is never taken stay in registers, where
// stores through the particle arrays cannot be assumed to change them. Without a space change
// (the common local module on a local system) the matrix product is skipped.
template<bool kIdentity, class Factors, class X, class Y, class Z>
void AddForce(ParticleSystemParticles& particles, size_t start, size_t end, const ModuleSpaceLanes m, __m128 dt, const Factors factors,
    const X fx, const Y fy, const Z fz)
{
    // Ages are stored in percent of the lifetime: 50 becomes the curve time 0.5.
    const float* age = particles.Channel(kParticleAge);
    float* v[3] = {particles.Channel(kParticleVelocityX), particles.Channel(kParticleVelocityY), particles.Channel(kParticleVelocityZ)};
    const __m128 toNormalized = _mm_set1_ps(0.01f);
    for (size_t i = start; i < end; i += 4)
    {
        const __m128 t = _mm_mul_ps(_mm_load_ps(age + i), toNormalized);
        __m128 rx, ry, rz;
        factors(i, rx, ry, rz);
        // All three components are evaluated before any velocity is written, because each matrix
        // row mixes them.
        const __m128 f[3] = {fx(t, rx), fy(t, ry), fz(t, rz)};
        for (int row = 0; row < 3; ++row)
        {
            // kIdentity is known at compile time, so the loop carries no branch for it.
            const __m128 g = kIdentity ? f[row] : m.Row(row, f[0], f[1], f[2]);
            // A force of 10 over a step of 0.02 s adds 0.2 to the velocity.
            _mm_store_ps(v[row] + i, _mm_add_ps(_mm_load_ps(v[row] + i), _mm_mul_ps(g, dt)));
        }
    }
}

} // namespace

void ForceModule::Reset()
{
    m_Enabled = false;
    inWorldSpace = false;
    randomizePerFrame = false;
    x.Reset(kCurveModeConstant, 0.0f);
    y.Reset(kCurveModeConstant, 0.0f);
    z.Reset(kCurveModeConstant, 0.0f);
}

// Works in two parts: the wide kernel may take the front of the range, and the four-lane loop
// finishes from wherever it stopped. Not const, since drawing factors per step advances the
// module's generator.
void ForceModule::Update(const ParticleSystemMainSettings& settings, const ParticleSystemState& state, ParticleSystemParticles& particles,
    size_t start, size_t end, __m128 dt)
{
    const Matrix3x3f matrix = ModuleSpaceMatrixOf(settings, state, inWorldSpace);
    const ModuleSpaceLanes m(matrix);
    const bool identity = IsIdentity(matrix);
    const uint32_t* seeds = particles.RandomSeeds();
    // Factors drawn each step keep the four-lane generator's sequence: only the seeded ones go wide.
    if (!randomizePerFrame)
    {
        WideOptimizedCurveKernel wide;
        wide.age = particles.Channel(kParticleAge);
        wide.seeds = seeds;
        // The same offset as in the four-lane path, so it makes no difference to a particle's
        // factors which part of the range it falls in.
        wide.randomOffset = kForceRandomOffset;
        for (int axis = 0; axis < 3; ++axis)
            wide.out[axis] = particles.Channel(ParticleChannel(kParticleVelocityX + axis));
        // Null stands for no change of space, the counterpart of AddForce<true>.
        wide.matrix = identity ? nullptr : &matrix;
        wide.scale = &dt;
        // `start` moves to the first particle still to do. If 16 comes back for the range 0 to 20,
        // the loop below handles 16 to 20. The index has to be a multiple of four, because
        // AddForce uses aligned loads.
        start = RunWideOptimizedCurvesPrefix(x, y, z, wide, start, end);
        if (start >= end)
            return;
    }
    const MinMaxCurve* curves[3] = {&x, &y, &z};
    const bool needsFactors = CurvesNeedRandom(curves, 3);
    // The lambda is generic, so the loop is compiled separately for each set of policy types, each
    // factor source and each identity case. The choices are made once per call, not once per
    // particle.
    WithCurvePolicies3(x, y, z, [&](const auto& px, const auto& py, const auto& pz) {
        auto run = [&](const auto& factors) {
            if (identity)
                AddForce<true>(particles, start, end, m, dt, factors, px, py, pz);
            else
                AddForce<false>(particles, start, end, m, dt, factors, px, py, pz);
        };
        // Tested first so that the generator advances even when the curves are constant. Seeds are
        // turned into factors only when both the policy type and the curves call for them.
        if (randomizePerFrame)
            run(StepFactors{&random});
        else if (std::decay_t<decltype(px)>::kUsesRandom && needsFactors)
            run(SeedFactors{seeds, kForceRandomOffset});
        else
            run(NoFactors{});
    });
}

// Takes no step time: the whole effect is worked out from the age and added to what the channels
// hold. They must therefore contain the values without this force beforehand, and a second call
// would add it twice.
void ForceModule::UpdateProcedural(const ParticleSystemMainSettings& settings, const ParticleSystemState& state, ParticleSystemParticles& particles) const
{
    const ModuleSpaceLanes m(ModuleSpaceMatrixOf(settings, state, inWorldSpace));
    ProceduralCurveForms forms[3];
    const MinMaxCurve* curves[3] = {&x, &y, &z};
    // Prepared once per axis, outside the particle loop.
    for (int axis = 0; axis < 3; ++axis)
        forms[axis].Prepare(*curves[axis], true);

    const size_t count = particles.GetCount();
    const float* age = particles.Channel(kParticleAge);
    const float* inverseLifetime = particles.Channel(kParticleInverseStartLifetime);
    const uint32_t* seeds = particles.RandomSeeds();
    float* p[3] = {particles.Channel(kParticlePositionX), particles.Channel(kParticlePositionY), particles.Channel(kParticlePositionZ)};
    float* v[3] = {particles.Channel(kParticleVelocityX), particles.Channel(kParticleVelocityY), particles.Channel(kParticleVelocityZ)};
    for (size_t i = 0; i < count; i += 4)
    {
        const __m128 t = _mm_mul_ps(_mm_load_ps(age + i), _mm_set1_ps(0.01f));
        const __m128 lifetime = StartLifetimeFromInverse4(_mm_load_ps(inverseLifetime + i));
        // The curves run over normalised age, so each integration over time brings in one factor
        // of lifetime: one for velocity, two for position. A constant force of 2, lifetime 5 and t
        // = 0.5 gives a velocity of 2 * 0.5 * 5 = 5 and an offset of 2 * 0.125 * 25 = 6.25.
        const __m128 lifetimeSquared = _mm_mul_ps(lifetime, lifetime);
        __m128 r[3];
        // Drawn whatever the curve modes are; the forms receive them in any case.
        RandomFactors3FromSeeds4(seeds + i, kForceRandomOffset, r[0], r[1], r[2]);
        __m128 d[3], s[3];
        for (int axis = 0; axis < 3; ++axis)
        {
            d[axis] = _mm_mul_ps(forms[axis].DoubleIntegral4(t, r[axis]), lifetimeSquared);
            s[axis] = _mm_mul_ps(forms[axis].Integral4(t, r[axis]), lifetime);
        }
        // Runs after all three axes are integrated, since a change of space mixes them in every
        // row.
        for (int row = 0; row < 3; ++row)
        {
            _mm_store_ps(p[row] + i, _mm_add_ps(_mm_load_ps(p[row] + i), m.Row(row, d[0], d[1], d[2])));
            _mm_store_ps(v[row] + i, _mm_add_ps(_mm_load_ps(v[row] + i), m.Row(row, s[0], s[1], s[2])));
        }
    }
}

// The box covers only the movement caused by this force, not the start position or start velocity.
void ForceModule::CalculateBounds(MinMaxAABB& box, const Matrix4x4f& worldToLocal, float maxLifetime) const
{
    const CurveRange rx = x.FindMinMaxDoubleIntegrated();
    const CurveRange ry = y.FindMinMaxDoubleIntegrated();
    const CurveRange rz = z.FindMinMaxDoubleIntegrated();
    const float l = maxLifetime;
    // Scaled by the lifetime squared, as in UpdateProcedural: a range of -0.5 to 1 with a lifetime
    // of 4 gives -8 to 16.
    box = MinMaxAABB(Vector3f(rx.min * l * l, ry.min * l * l, rz.min * l * l), Vector3f(rx.max * l * l, ry.max * l * l, rz.max * l * l));
    // A force in local space already has its box in that space.
    if (inWorldSpace)
        box = DisplacementBoxToLocal(box, worldToLocal);
}

// Factors redrawn every step depend on the steps taken, so they have no closed form over age. One
// unsuitable axis is enough to rule the whole module out.
bool ForceModule::SupportsProcedural() const
{
    return !randomizePerFrame && x.IsValidForPolynomialCurve() && y.IsValidForPolynomialCurve() && z.IsValidForPolynomialCurve();
}

namespace
{
const ParticlePropertyRow<ForceModule> kForceRows[] = {
    EnabledPropertyRow<ForceModule>("ForceModule.enabled"),
    CURVE_PROPERTY_ROWS(ForceModule, x, "ForceModule"),
    CURVE_PROPERTY_ROWS(ForceModule, y, "ForceModule"),
    CURVE_PROPERTY_ROWS(ForceModule, z, "ForceModule"),
    BoolFieldRow<ForceModule, &ForceModule::randomizePerFrame>("ForceModule.randomizePerFrame"),
};
// Enabled, two for each of the three curves, and randomizePerFrame; inWorldSpace has no row.
static_assert(sizeof(kForceRows) / sizeof(kForceRows[0]) == 8, "the force module animates 8 values");

// Null when the target has no modules.
ForceModule* ForceModuleOf(ParticlePropertyTarget& target)
{
    return target.modules ? &target.modules->m_ForceModule : nullptr;
}
} // namespace

ParticleModuleRowsHandler<ForceModule> g_ForceModulePropertyHandler(kForceRows, &ForceModuleOf);
