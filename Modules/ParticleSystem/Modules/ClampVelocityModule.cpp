/*
 * Caps particle speed and applies drag, four particles per step. Process runs the limit and then
 * the drag; both work on the sum of a particle's velocity and its animated velocity, and write
 * back the sum less the animated part, which itself stays untouched. Random values are recomputed
 * from each particle's seed, so nothing is carried from one call to the next. The property rows at
 * the end write dampen straight into the field without CheckConsistency, which is why Process
 * bounds its own copy.
 */
#include "Modules/ParticleSystem/Modules/ClampVelocityModule.h"
#include <cfloat>
#include <cmath>
#include <immintrin.h>
#include "Modules/ParticleSystem/Core/ParticleSystemMainSettings.h"
#include "Modules/ParticleSystem/Core/ParticleSystemParticles.h"
#include "Modules/ParticleSystem/Core/ParticleSystemState.h"
#include "Modules/ParticleSystem/Internal/ParticleRandom.h"
#include "Modules/ParticleSystem/Internal/SeedRandom4.h"
#include "Modules/ParticleSystem/Modules/ColorRows.h"
#include "Modules/ParticleSystem/Modules/ParticleSystemModules.h"

ClampVelocityModule::ClampVelocityModule()
{
    x.Reset(kCurveModeConstant, 1.0f);
    y.Reset(kCurveModeConstant, 1.0f);
    z.Reset(kCurveModeConstant, 1.0f);
    magnitude.Reset(kCurveModeConstant, 1.0f);
    drag.Reset(kCurveModeConstant, 1.0f);
}

// Leaves both stages idle: Process skips the limit at a dampen of 0 and the drag at a scalar of 0.
void ClampVelocityModule::Reset()
{
    m_Enabled = false;
    inWorldSpace = false;
    separateAxis = false;
    multiplyDragByParticleSize = true;
    multiplyDragByParticleVelocity = true;
    dampen = 0.0f;
    drag.Reset(kCurveModeConstant, 0.0f);
}

namespace clampvelocity
{
// A limit of 0 or less (NaN and -0 included) becomes 0.
void ClampLimit(MinMaxCurve& curve)
{
    // The negated test is what catches NaN: a comparison with NaN is false, so `<= 0` would let it
    // through.
    if (!(curve.GetScalar() > 0.0f))
        curve.SetScalar(0.0f);
    // Comes after the scalar is settled, so it works on the final value.
    curve.CalculateIsOptimized();
}
}

void ClampVelocityModule::CheckConsistency()
{
    // A NaN fails both tests and stays; Process then skips the limit, because NaN > 0 is false.
    if (dampen < 0.0f)
        dampen = 0.0f;
    else if (dampen > 1.0f)
        dampen = 1.0f;
    clampvelocity::ClampLimit(x);
    clampvelocity::ClampLimit(y);
    clampvelocity::ClampLimit(z);
    clampvelocity::ClampLimit(magnitude);
    const float d = drag.GetScalar();
    drag.SetScalar(d < 0.0f ? 0.0f : d > kMaxDrag ? kMaxDrag : d);
    drag.CalculateIsOptimized();
}

namespace clampvelocity
{
// One component per register, not one particle: x holds the x values of the four particles in a
// group.
struct Vec4
{
    __m128 x, y, z;
};

// Blends bit by bit, so each mask lane must be all ones or all zeros, as the SSE comparisons give
// it.
__m128 Select(__m128 mask, __m128 ifSet, __m128 otherwise)
{
    return _mm_or_ps(_mm_and_ps(mask, ifSet), _mm_andnot_ps(mask, otherwise));
}

// A curve per lane; a constant (the common case) costs no call.
struct CurveLanes
{
    // Held by reference, so the module must outlive this object. Mode and scalar are read once at
    // construction, and later changes to them are not seen.
    const MinMaxCurve& curve;
    bool constant;
    __m128 value;
    explicit CurveLanes(const MinMaxCurve& c)
        : curve(c), constant(c.GetMode() == kCurveModeConstant), value(_mm_set1_ps(c.GetScalar())) {}
    __m128 At(__m128 t, __m128 r) const { return constant ? value : curve.Evaluate4(t, r); }
};

// The upper-left 3×3 of a column-major matrix, splatted.
struct Basis3
{
    __m128 m[3][3];
    explicit Basis3(const Matrix4x4f& matrix)
    {
        for (int row = 0; row < 3; ++row)
            for (int column = 0; column < 3; ++column)
                m[row][column] = _mm_set1_ps(matrix.Get(row, column));
    }
    // Leaves out the translation column: a velocity is a direction, and the transform's position
    // must not add to it.
    Vec4 Apply(const Vec4& v) const
    {
        Vec4 out;
        __m128* o[3] = {&out.x, &out.y, &out.z};
        for (int row = 0; row < 3; ++row)
            *o[row] = _mm_add_ps(_mm_add_ps(_mm_mul_ps(m[row][0], v.x), _mm_mul_ps(m[row][1], v.y)), _mm_mul_ps(m[row][2], v.z));
        return out;
    }
};

// Raw channel pointers fetched once per stage. They hold only as long as the particle buffer keeps
// its arrays in place.
struct Lanes
{
    float* v[3];
    const float* av[3];
    const float* age;
    const uint32_t* seeds;
    explicit Lanes(ParticleSystemParticles& particles)
    {
        for (int axis = 0; axis < 3; ++axis)
        {
            // Relies on the X, Y and Z channels having consecutive enum values, here and for the
            // animated velocity.
            v[axis] = particles.Channel(ParticleChannel(kParticleVelocityX + axis));
            av[axis] = particles.Channel(ParticleChannel(kParticleAnimatedVelocityX + axis));
        }
        age = particles.Channel(kParticleAge);
        seeds = particles.RandomSeeds();
    }
    // Aligned loads: the arrays must be 16-byte aligned and i a multiple of four, which Process
    // ensures by rounding start down.
    Vec4 Load(float* const* arrays, size_t i) const { return Vec4{_mm_load_ps(arrays[0] + i), _mm_load_ps(arrays[1] + i), _mm_load_ps(arrays[2] + i)}; }
    Vec4 LoadAnimated(size_t i) const { return Vec4{_mm_load_ps(av[0] + i), _mm_load_ps(av[1] + i), _mm_load_ps(av[2] + i)}; }
    // Age is kept in percent and curves take a 0 to 1 time: an age of 25 gives 0.25.
    __m128 Time(size_t i) const { return _mm_mul_ps(_mm_load_ps(age + i), _mm_set1_ps(0.01f)); }
    // velocity = sum - animated
    void Store(size_t i, const Vec4& sum, const Vec4& animated) const
    {
        // With velocity 3 and animated 2 the sum is 5; if a stage cuts that to 4, the stored
        // velocity is 2, and adding the animated part gives 4 again.
        _mm_store_ps(v[0] + i, _mm_sub_ps(sum.x, animated.x));
        _mm_store_ps(v[1] + i, _mm_sub_ps(sum.y, animated.y));
        _mm_store_ps(v[2] + i, _mm_sub_ps(sum.z, animated.z));
    }
};

Vec4 Add(const Vec4& a, const Vec4& b)
{
    return Vec4{_mm_add_ps(a.x, b.x), _mm_add_ps(a.y, b.y), _mm_add_ps(a.z, b.z)};
}
Vec4 Scale(const Vec4& a, __m128 s)
{
    return Vec4{_mm_mul_ps(a.x, s), _mm_mul_ps(a.y, s), _mm_mul_ps(a.z, s)};
}
__m128 LengthSquared(const Vec4& v)
{
    return _mm_add_ps(_mm_add_ps(_mm_mul_ps(v.x, v.x), _mm_mul_ps(v.y, v.y)), _mm_mul_ps(v.z, v.z));
}
__m128 RandomUnit(__m128i word)
{
    return seedrandom4::WordsToUnit4(word);
}

// 1/|v| from the hardware estimate and one Newton step, 0 for a (nearly) zero vector.
__m128 ReciprocalLength(__m128 lengthSquared)
{
    __m128 r = _mm_min_ps(_mm_mul_ps(_mm_rsqrt_ps(lengthSquared), _mm_set1_ps(0.9999998f)), _mm_set1_ps(FLT_MAX));
    // The Newton step is r·0.5·(3 − x·r²): for x = 4 an estimate of 0.49 becomes about 0.4997,
    // close to the exact 0.5.
    r = _mm_mul_ps(_mm_mul_ps(r, _mm_set1_ps(0.5f)), _mm_sub_ps(_mm_set1_ps(3.0000002f), _mm_mul_ps(lengthSquared, _mm_mul_ps(r, r))));
    // For a length of 0, r·r overflows and 0·infinity gives NaN; the mask turns such lanes into 0,
    // so it has to come last.
    return _mm_and_ps(_mm_cmpgt_ps(lengthSquared, _mm_set1_ps(1e-30f)), r);
}

// A component c above its limit L in size moves towards it: sign(c)·(|c| + (L − |c|)·f).
__m128 LimitComponent(__m128 c, __m128 limit, __m128 f)
{
    const __m128 magnitude = _mm_andnot_ps(_mm_set1_ps(-0.0f), c);
    const __m128 sign = _mm_or_ps(_mm_and_ps(_mm_cmpgt_ps(c, _mm_setzero_ps()), _mm_set1_ps(1.0f)),
        _mm_and_ps(_mm_cmplt_ps(c, _mm_setzero_ps()), _mm_set1_ps(-1.0f)));
    // With c = -10, a limit of 4 and f = 0.5 this gives -(10 - 3) = -7; f = 1 lands on -4.
    const __m128 limited = _mm_mul_ps(sign, _mm_add_ps(magnitude, _mm_mul_ps(_mm_sub_ps(limit, magnitude), f)));
    // The strict comparison leaves a component exactly at its limit alone, and a NaN limit also
    // leaves c as it is.
    return Select(_mm_cmplt_ps(limit, magnitude), limited, c);
}

// The two 3×3 conversions around a separate-axis limit; none when the limit space is the
// simulation space (custom simulation counts as local: its matrices are the custom transform's).
bool GetLimitSpaceMatrices(const ParticleSystemMainSettings& settings, const ParticleSystemState& state, bool inWorldSpace,
    const Matrix4x4f*& into, const Matrix4x4f*& back)
{
    const bool simulatesInWorld = settings.moveWithTransform == 1;
    if (simulatesInWorld == inWorldSpace)
        return false;
    // `into` leads from simulation space to limit space and `back` reverses it. Both point into
    // `state` and are set only when the function returns true.
    into = simulatesInWorld ? &state.worldToLocal : &state.localToWorld;
    back = simulatesInWorld ? &state.localToWorld : &state.worldToLocal;
    return true;
}

// The matrices may be null only when kConvert is false, since that version never touches them.
template<bool kConvert>
void LimitAxes(const ClampVelocityModule& module, const Lanes& lanes, size_t start, size_t end, __m128 f, const Basis3* into, const Basis3* back)
{
    const CurveLanes lx(module.x), ly(module.y), lz(module.z);
    for (size_t i = start; i < end; i += 4)
    {
        const Vec4 animated = lanes.LoadAnimated(i);
        Vec4 v = Add(lanes.Load(lanes.v, i), animated);
        const __m128 t = lanes.Time(i);
        __m128i words[3];
        seedrandom4::ThreeWords4(lanes.seeds + i, kClampVelocityLimitRandomOffset, words);
        if constexpr (kConvert)
            v = into->Apply(v);
        // z takes the generator's first word, the one LimitMagnitude also uses, and x the third.
        // Changing this order would give the same seeds different limits.
        v.x = LimitComponent(v.x, lx.At(t, RandomUnit(words[2])), f);
        v.y = LimitComponent(v.y, ly.At(t, RandomUnit(words[1])), f);
        v.z = LimitComponent(v.z, lz.At(t, RandomUnit(words[0])), f);
        // Must precede Store: the animated velocity is in simulation space, so the sum has to be
        // back there before it is subtracted.
        if constexpr (kConvert)
            v = back->Apply(v);
        lanes.Store(i, v, animated);
    }
}

void LimitMagnitude(const ClampVelocityModule& module, const Lanes& lanes, size_t start, size_t end, __m128 f)
{
    const CurveLanes limitCurve(module.magnitude);
    for (size_t i = start; i < end; i += 4)
    {
        const Vec4 animated = lanes.LoadAnimated(i);
        const Vec4 v = Add(lanes.Load(lanes.v, i), animated);
        const __m128 lengthSquared = LengthSquared(v);
        const __m128 speed = _mm_sqrt_ps(lengthSquared);
        const __m128 limit = limitCurve.At(lanes.Time(i), RandomUnit(seedrandom4::FirstWord4(lanes.seeds + i, kClampVelocityLimitRandomOffset)));
        const __m128 newSpeed = Select(_mm_cmplt_ps(limit, speed), _mm_add_ps(speed, _mm_mul_ps(_mm_sub_ps(limit, speed), f)), speed);
        // Lanes below the limit are rebuilt from direction and speed too, so they match their old
        // value only up to the estimate's error. A zero vector stays zero.
        lanes.Store(i, Scale(Scale(v, ReciprocalLength(lengthSquared)), newSpeed), animated);
    }
}

// The size drag sees: the current size when the buffer keeps one, else the start size; the
// largest of the three axes when it keeps 3D sizes.
__m128 DragSize(const ParticleSystemParticles& particles, size_t i)
{
    // The Y and Z sizes are reached as first + 1 and first + 2, so each size triple must stay
    // consecutive in the enum.
    const ParticleChannel first = particles.UsesSize() ? kParticleSizeX : kParticleStartSizeX;
    __m128 size = _mm_load_ps(particles.Channel(first) + i);
    if (particles.UsesSize3D())
    {
        size = _mm_max_ps(size, _mm_load_ps(particles.Channel(ParticleChannel(first + 1)) + i));
        size = _mm_max_ps(size, _mm_load_ps(particles.Channel(ParticleChannel(first + 2)) + i));
    }
    return size;
}

template<bool kBySize, bool kByVelocity>
void DragLoop(const ClampVelocityModule& module, ParticleSystemParticles& particles, const Lanes& lanes, size_t start, size_t end, __m128 dt)
{
    const CurveLanes dragCurve(module.drag);
    for (size_t i = start; i < end; i += 4)
    {
        const Vec4 animated = lanes.LoadAnimated(i);
        const Vec4 v = Add(lanes.Load(lanes.v, i), animated);
        // Uses a different seed offset from the limit, so a particle's random drag is not tied to
        // its random limit.
        const __m128 d = dragCurve.At(lanes.Time(i), seedrandom4::Random01x4(lanes.seeds + i, kClampVelocityDragRandomOffset));
        __m128 area = _mm_set1_ps(1.0f);
        if constexpr (kBySize)
        {
            // The area of a circle whose diameter is the size: size 2 gives half = 1 and an area
            // of about 3.14.
            const __m128 half = _mm_mul_ps(DragSize(particles, i), _mm_set1_ps(0.5f));
            area = _mm_mul_ps(_mm_set1_ps(3.1415927f), _mm_mul_ps(half, half));
        }
        const __m128 speed = _mm_sqrt_ps(LengthSquared(v));
        const __m128 speedFactor = kByVelocity ? _mm_mul_ps(speed, speed) : _mm_set1_ps(1.0f);
        // Drag 0.5, area 1, speed 4 and a step of 0.1 lose 0.5·16·0.1 = 0.8 with the velocity
        // factor, leaving 3.2, and 0.05 without it.
        const __m128 loss = _mm_mul_ps(_mm_mul_ps(_mm_mul_ps(d, area), speedFactor), dt);
        // Stops drag from reversing the motion. The operand order matters: _mm_max_ps returns its
        // second operand on NaN, so a NaN loss gives speed 0.
        const __m128 newSpeed = _mm_max_ps(_mm_sub_ps(speed, loss), _mm_setzero_ps());
        // Dividing by a speed of 0 gives NaN; the mask clears those lanes to a zero direction.
        const __m128 moving = _mm_cmpgt_ps(speed, _mm_set1_ps(1e-30f));
        const Vec4 direction{_mm_and_ps(moving, _mm_div_ps(v.x, speed)), _mm_and_ps(moving, _mm_div_ps(v.y, speed)), _mm_and_ps(moving, _mm_div_ps(v.z, speed))};
        lanes.Store(i, Scale(direction, newSpeed), animated);
    }
}
}

void ClampVelocityModule::Process(const ParticleSystemMainSettings& settings, const ParticleSystemState& state, ParticleSystemParticles& particles,
    size_t start, size_t end, const float timeSteps[4]) const
{
    // Groups start at multiples of four and end inside the buffer's padding.
    start &= ~size_t(3);
    // The loops handle whole groups: with 6 particles the group at 4 also covers slots 6 and 7,
    // which lie in the padding.
    end = end < particles.GetCount() ? end : particles.GetCount();
    // Scripts and animation store dampen unclamped; above 1 the factor below would be a power of
    // a negative base, NaN velocities. NaN stays NaN and switches the stage off.
    float limitDampen = dampen;
    if (limitDampen > 1.0f)
        limitDampen = 1.0f;
    else if (limitDampen < 0.0f)
        limitDampen = 0.0f;
    // Runs before the drag, which reloads the velocities written here and so works on the already
    // limited speed.
    if (limitDampen > 0.0f)
        ApplyLimit(settings, state, particles, start, end, timeSteps, limitDampen);
    // Tested exactly: NaN runs the stage, and a random range whose scalar is 0 does not.
    if (!(drag.GetScalar() == 0.0f))
        ApplyDrag(particles, start, end, timeSteps);
}

void ClampVelocityModule::ApplyLimit(const ParticleSystemMainSettings& settings, const ParticleSystemState& state, ParticleSystemParticles& particles,
    size_t start, size_t end, const float timeSteps[4], float limitDampen) const
{
    // The share of the excess removed in each lane's step: dampen per 1/30 s.
    alignas(16) float factors[4];
    // With dampen 0.2 a step of 1/30 s removes 0.2 of the excess, and one of 1/15 s removes 1 -
    // 0.8² = 0.36, the same as two short steps. A step of 0 removes nothing, even at dampen 1.
    for (int k = 0; k < 4; ++k)
        factors[k] = 1.0f - std::pow(1.0f - limitDampen, 30.0f * timeSteps[k]);
    const __m128 f = _mm_load_ps(factors);
    const clampvelocity::Lanes lanes(particles);
    // The total speed is measured in simulation space, so inWorldSpace matters only for separate
    // axes.
    if (!separateAxis)
        return clampvelocity::LimitMagnitude(*this, lanes, start, end, f);
    const Matrix4x4f* into = nullptr;
    const Matrix4x4f* back = nullptr;
    if (!clampvelocity::GetLimitSpaceMatrices(settings, state, inWorldSpace, into, back))
        return clampvelocity::LimitAxes<false>(*this, lanes, start, end, f, nullptr, nullptr);
    const clampvelocity::Basis3 intoBasis(*into), backBasis(*back);
    clampvelocity::LimitAxes<true>(*this, lanes, start, end, f, &intoBasis, &backBasis);
}

void ClampVelocityModule::ApplyDrag(ParticleSystemParticles& particles, size_t start, size_t end, const float timeSteps[4]) const
{
    // Lane k of every group uses timeSteps[k]. The unaligned load asks no alignment of the
    // caller's array.
    const __m128 dt = _mm_loadu_ps(timeSteps);
    const clampvelocity::Lanes lanes(particles);
    // Picks the loop version once per call, so the two flags cost no test inside the loop.
    if (multiplyDragByParticleSize && multiplyDragByParticleVelocity)
        clampvelocity::DragLoop<true, true>(*this, particles, lanes, start, end, dt);
    else if (multiplyDragByParticleSize)
        clampvelocity::DragLoop<true, false>(*this, particles, lanes, start, end, dt);
    else if (multiplyDragByParticleVelocity)
        clampvelocity::DragLoop<false, true>(*this, particles, lanes, start, end, dt);
    else
        clampvelocity::DragLoop<false, false>(*this, particles, lanes, start, end, dt);
}

namespace
{
ClampVelocityModule* ClampVelocityModuleOf(ParticlePropertyTarget& target)
{
    // Null when the target carries no modules.
    return target.modules ? &target.modules->m_ClampVelocityModule : nullptr;
}
using ClampVelocityRow = ParticlePropertyRow<ClampVelocityModule>;
const ClampVelocityRow kClampVelocityRows[] = {
    EnabledPropertyRow<ClampVelocityModule>("ClampVelocityModule.enabled"),
    MIN_MAX_CURVE_ROWS(ClampVelocityModule, x, "ClampVelocityModule.x"),
    MIN_MAX_CURVE_ROWS(ClampVelocityModule, y, "ClampVelocityModule.y"),
    MIN_MAX_CURVE_ROWS(ClampVelocityModule, z, "ClampVelocityModule.z"),
    MIN_MAX_CURVE_ROWS(ClampVelocityModule, magnitude, "ClampVelocityModule.magnitude"),
    ClampVelocityRow{"ClampVelocityModule.dampen", ParticlePropertyKind::kFloat, [](const ClampVelocityModule& m) { return m.dampen; },
        [](ClampVelocityModule& m, float v) { m.dampen = v; }},
    MIN_MAX_CURVE_ROWS(ClampVelocityModule, drag, "ClampVelocityModule.drag"),
};
// One row for enabled, one for dampen and two for each of the five curves: 1 + 1 + 5·2 = 12.
static_assert(sizeof(kClampVelocityRows) / sizeof(kClampVelocityRows[0]) == 12, "the velocity limit animates twelve values");
}

// Stays below the table: globals in one file are initialised in order of definition, so the rows
// are ready when the handler receives them.
ParticleModuleRowsHandler<ClampVelocityModule> g_ClampVelocityModulePropertyHandler(kClampVelocityRows, &ClampVelocityModuleOf);
