/*
 * Adds a curve-driven velocity to the particles' animated velocity, in lanes of four or eight.
 * Update offers its range to the eight-lane kernel first, and AddVelocity continues from the index
 * that comes back, in a variant picked by whether random factors and a matrix are needed.
 * UpdateProcedural needs no earlier steps: it takes distance from the curves' integrals and
 * velocity from their values, and SupportsProcedural tells whether all three curves have the form
 * for it. Both paths draw factors with the same seed offset, so a particle keeps its factors in
 * either.
 */
#include "Modules/ParticleSystem/Modules/VelocityModule.h"
#include "Modules/ParticleSystem/Core/ParticleSystemMainSettings.h"
#include "Modules/ParticleSystem/Core/ParticleSystemParticles.h"
#include "Modules/ParticleSystem/Core/ParticleSystemState.h"
#include "Modules/ParticleSystem/Internal/ParticleRandom.h"
#include "Modules/ParticleSystem/Modules/CurvePolicies.h"
#include "Modules/ParticleSystem/Modules/CurvePropertyRows.h"
#include "Modules/ParticleSystem/Modules/ModuleSpaceLanes.h"
#include "Modules/ParticleSystem/Modules/ParticleSystemModules.h"
#include "Modules/ParticleSystem/Modules/ProceduralCurveForms.h"
#include "Modules/ParticleSystem/Modules/WideOptimizedCurveKernel.h"
#include "Runtime/Geometry/MinMaxAABB.h"

namespace
{
// Policies by value and the matrix skipped without a space change, as in the force kernel.
template<bool kRandom, bool kIdentity, class X, class Y, class Z>
void AddVelocity(ParticleSystemParticles& particles, size_t start, size_t end, const ModuleSpaceLanes m, const X fx, const Y fy, const Z fz)
{
    const float* age = particles.Channel(kParticleAge);
    const uint32_t* seeds = particles.RandomSeeds();
    float* v[3] = {particles.Channel(kParticleAnimatedVelocityX), particles.Channel(kParticleAnimatedVelocityY),
        particles.Channel(kParticleAnimatedVelocityZ)};
    // Ages are kept in percent of the lifetime: 25 becomes t = 0.25.
    const __m128 toNormalized = _mm_set1_ps(0.01f);
    // The aligned loads need start to be a multiple of four and the channels to be padded: with
    // end = 22 the last pass reads and writes lanes 20 to 23.
    for (size_t i = start; i < end; i += 4)
    {
        const __m128 t = _mm_mul_ps(_mm_load_ps(age + i), toNormalized);
        __m128 rx = _mm_setzero_ps(), ry = rx, rz = rx;
        if constexpr (kRandom)
            RandomFactors3FromSeeds4(seeds + i, kVelocityRandomOffset, rx, ry, rz);
        // All axes are evaluated before the first store, because each matrix row mixes the three.
        const __m128 f[3] = {fx(t, rx), fy(t, ry), fz(t, rz)};
        for (int row = 0; row < 3; ++row)
            _mm_store_ps(v[row] + i, _mm_add_ps(_mm_load_ps(v[row] + i), kIdentity ? f[row] : m.Row(row, f[0], f[1], f[2])));
    }
}
} // namespace

void VelocityModule::Reset()
{
    m_Enabled = false;
    inWorldSpace = false;
    x.Reset(kCurveModeConstant, 0.0f);
    y.Reset(kCurveModeConstant, 0.0f);
    z.Reset(kCurveModeConstant, 0.0f);
}

void VelocityModule::Update(const ParticleSystemMainSettings& settings, const ParticleSystemState& state, ParticleSystemParticles& particles,
    size_t start, size_t end) const
{
    const Matrix3x3f matrix = ModuleSpaceMatrixOf(settings, state, inWorldSpace);
    const ModuleSpaceLanes m(matrix);
    const bool identity = IsIdentity(matrix);
    WideOptimizedCurveKernel wide;
    wide.age = particles.Channel(kParticleAge);
    wide.seeds = particles.RandomSeeds();
    wide.randomOffset = kVelocityRandomOffset;
    for (int axis = 0; axis < 3; ++axis)
        wide.out[axis] = particles.Channel(ParticleChannel(kParticleAnimatedVelocityX + axis));
    wide.matrix = identity ? nullptr : &matrix;
    // Everything before the returned index already has its velocity, so starting lower would add
    // it twice. For [0, 22) the kernel can take 16 particles, which leaves two groups of four.
    start = RunWideOptimizedCurvesPrefix(x, y, z, wide, start, end);
    if (start >= end)
        return;
    const MinMaxCurve* curves[3] = {&x, &y, &z};
    const bool needsFactors = CurvesNeedRandom(curves, 3);
    WithCurvePolicies3(x, y, z, [&](const auto& px, const auto& py, const auto& pz) {
        // The policy's type tells whether its form can use factors, the curves whether they need
        // them; if either says no, the generator is skipped.
        const bool random = std::decay_t<decltype(px)>::kUsesRandom && needsFactors;
        if (random && identity)
            AddVelocity<true, true>(particles, start, end, m, px, py, pz);
        else if (random)
            AddVelocity<true, false>(particles, start, end, m, px, py, pz);
        else if (identity)
            AddVelocity<false, true>(particles, start, end, m, px, py, pz);
        else
            AddVelocity<false, false>(particles, start, end, m, px, py, pz);
    });
}

// Adds to position and velocity instead of setting them, so position must come in without this
// module's displacement; a second call would count the distance twice.
void VelocityModule::UpdateProcedural(const ParticleSystemMainSettings& settings, const ParticleSystemState& state, ParticleSystemParticles& particles) const
{
    const ModuleSpaceLanes m(ModuleSpaceMatrixOf(settings, state, inWorldSpace));
    ProceduralCurveForms forms[3];
    const MinMaxCurve* curves[3] = {&x, &y, &z};
    for (int axis = 0; axis < 3; ++axis)
        forms[axis].Prepare(*curves[axis], false);

    const size_t count = particles.GetCount();
    const float* age = particles.Channel(kParticleAge);
    const float* inverseLifetime = particles.Channel(kParticleInverseStartLifetime);
    const uint32_t* seeds = particles.RandomSeeds();
    float* p[3] = {particles.Channel(kParticlePositionX), particles.Channel(kParticlePositionY), particles.Channel(kParticlePositionZ)};
    float* v[3] = {particles.Channel(kParticleAnimatedVelocityX), particles.Channel(kParticleAnimatedVelocityY),
        particles.Channel(kParticleAnimatedVelocityZ)};
    for (size_t i = 0; i < count; i += 4)
    {
        const __m128 t = _mm_mul_ps(_mm_load_ps(age + i), _mm_set1_ps(0.01f));
        const __m128 inverse = _mm_load_ps(inverseLifetime + i);
        __m128 r[3];
        RandomFactors3FromSeeds4(seeds + i, kVelocityRandomOffset, r[0], r[1], r[2]);
        // For a constant 2, a lifetime of 5 and half the life gone, the integral is 1 and the
        // inverse lifetime 0.2, so the distance is 5: speed 2 for 2.5 seconds.
        __m128 s[3], now[3];
        for (int axis = 0; axis < 3; ++axis)
        {
            // The integral over the normalised age, times the lifetime, is the distance.
            s[axis] = _mm_div_ps(forms[axis].Integral4(t, r[axis]), inverse);
            now[axis] = curves[axis]->Evaluate4(t, r[axis]);
        }
        for (int row = 0; row < 3; ++row)
        {
            _mm_store_ps(p[row] + i, _mm_add_ps(_mm_load_ps(p[row] + i), m.Row(row, s[0], s[1], s[2])));
            _mm_store_ps(v[row] + i, _mm_add_ps(_mm_load_ps(v[row] + i), m.Row(row, now[0], now[1], now[2])));
        }
    }
}

// Scales the extremes of the integrated curves by the longest life: -1 to 2 with a lifetime of 5
// gives -5 to 10. The box is overwritten, not grown, and a negative lifetime would swap its ends.
void VelocityModule::CalculateBounds(MinMaxAABB& box, const Matrix4x4f& worldToLocal, float maxLifetime) const
{
    const CurveRange rx = x.FindMinMaxIntegrated();
    const CurveRange ry = y.FindMinMaxIntegrated();
    const CurveRange rz = z.FindMinMaxIntegrated();
    const float l = maxLifetime;
    box = MinMaxAABB(Vector3f(rx.min * l, ry.min * l, rz.min * l), Vector3f(rx.max * l, ry.max * l, rz.max * l));
    if (inWorldSpace)
        box = DisplacementBoxToLocal(box, worldToLocal);
}

// One curve without a polynomial form rules out the closed form for the module, since
// UpdateProcedural integrates all three axes together.
bool VelocityModule::SupportsProcedural() const
{
    return x.IsValidForPolynomialCurve() && y.IsValidForPolynomialCurve() && z.IsValidForPolynomialCurve();
}

namespace
{
const ParticlePropertyRow<VelocityModule> kVelocityRows[] = {
    EnabledPropertyRow<VelocityModule>("VelocityModule.enabled"),
    CURVE_PROPERTY_ROWS(VelocityModule, x, "VelocityModule"),
    CURVE_PROPERTY_ROWS(VelocityModule, y, "VelocityModule"),
    CURVE_PROPERTY_ROWS(VelocityModule, z, "VelocityModule"),
};
// One row for the enabled flag and two from each curve macro: 1 + 3 × 2 = 7. inWorldSpace has no
// row.
static_assert(sizeof(kVelocityRows) / sizeof(kVelocityRows[0]) == 7, "the velocity module animates 7 values");

VelocityModule* VelocityModuleOf(ParticlePropertyTarget& target)
{
    return target.modules ? &target.modules->m_VelocityModule : nullptr;
}
} // namespace

// Stays below the table: within one file, objects are initialised in the order of their
// definitions, so the rows are ready when the handler takes them.
ParticleModuleRowsHandler<VelocityModule> g_VelocityModulePropertyHandler(kVelocityRows, &VelocityModuleOf);
