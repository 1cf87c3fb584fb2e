// Start values of new particles, four at a time: ordinary emission (Start) and catch-up batches
// whose ages are already known (StartBatch).
#include "Modules/ParticleSystem/Modules/InitialModule.h"
#include <cmath>
#include "Modules/ParticleSystem/Core/ParticleSystemParticles.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Math/Matrix4x4f.h"

namespace
{
// Start places whole groups at four-aligned indices; a batch may start anywhere, so its stores
// make no alignment assumption. Start's stores are plain ones: streaming stores to its dozen and
// more separate arrays run out of write-combining buffers and measured an order of magnitude slower.
enum class StoreKind
{
    // Requires a 16-byte boundary at the final address; the aligned store instruction faults on
    // any other.
    kAligned,
    kUnaligned,
};

// The index counts floats, so on a 16-byte aligned channel an aligned store needs a multiple of
// four: index 6 lies 24 bytes in and would fault. The kind is settled at compile time, so the
// group loops carry no branch for it.
template<StoreKind kKind>
inline void Store(float* channel, size_t index, __m128 value)
{
    if constexpr (kKind == StoreKind::kAligned)
        _mm_store_ps(channel + index, value);
    else
        _mm_storeu_ps(channel + index, value);
}

// The same choice for 16 bytes of integer data, such as four random seeds. The caller has already
// added the particle index to the destination.
template<StoreKind kKind>
inline void StoreWords(void* destination, __m128i value)
{
    if constexpr (kKind == StoreKind::kAligned)
        _mm_store_si128(static_cast<__m128i*>(destination), value);
    else
        _mm_storeu_si128(static_cast<__m128i*>(destination), value);
}

// An emission transform reduced to what a new particle needs. The direction has unit length, or is
// zero when the matrix axis is too short to normalise.
struct Placement
{
    Vector3f position;
    Vector3f direction;
};

Placement PlacementOf(const Matrix4x4f& m)
{
    Placement p;
    InitialModule::EmissionPlacement(m, p.position, p.direction);
    return p;
}

// Spreads one vector into per-axis registers: lanes[0] holds x four times, lanes[1] y and lanes[2]
// z. A value shared by the group then takes the same path as one that differs per lane.
void Broadcast(__m128 lanes[3], const Vector3f& v)
{
    lanes[0] = _mm_set1_ps(v.x);
    lanes[1] = _mm_set1_ps(v.y);
    lanes[2] = _mm_set1_ps(v.z);
}

// The runtime scales a sub-emitter's parent passes on, per lane; a catch-up batch applies none.
struct StartScales
{
    // The array index is the axis, and the four floats inside belong to the four particles. Sizes
    // are multiplied, while rotation offsets are added before the direction sign is applied.
    __m128 size[3];
    __m128 rotationOffset[3];
    // Borrowed, not copied: the colours pointed to must outlive this struct.
    const ColorRGBA32* color;  // four lanes
    bool scalesColor;
};

const ColorRGBA32 kUnscaledColor[4] = {ColorRGBA32(255, 255, 255, 255), ColorRGBA32(255, 255, 255, 255), ColorRGBA32(255, 255, 255, 255),
    ColorRGBA32(255, 255, 255, 255)};

// Neutral values: size times 1, rotation plus 0, and scalesColor off so that the byte loop is
// skipped. The colour pointer refers to static data and so stays valid after the return.
StartScales NoScales()
{
    StartScales scales;
    Broadcast(scales.size, Vector3f(1.0f, 1.0f, 1.0f));
    Broadcast(scales.rotationOffset, Vector3f(0.0f, 0.0f, 0.0f));
    scales.color = kUnscaledColor;
    scales.scalesColor = false;
    return scales;
}

// channel · k / 255 in bytes, rounded: p = c·k + 128, (p + (p >> 8)) >> 8.
inline uint8_t ScaleByte(uint8_t c, uint8_t k)
{
    // For c = 200 and k = 128, p is 25728, p >> 8 is 100 and (25728 + 100) >> 8 gives 100, the
    // rounded 100.39. With k = 255 the channel comes back unchanged, and the largest p, 65153,
    // fits easily.
    const uint32_t p = uint32_t(c) * k + 128u;
    return uint8_t((p + (p >> 8)) >> 8);
}

// Relies on the y and z channels following x directly in ParticleChannel, since they are reached
// by adding 1 and 2. Reordering that enum would send values into other channels.
template<StoreKind kKind>
void WriteVector(ParticleSystemParticles& particles, ParticleChannel x, size_t i, __m128 vx, __m128 vy, __m128 vz)
{
    Store<kKind>(particles.Channel(x), i, vx);
    Store<kKind>(particles.Channel(ParticleChannel(x + 1)), i, vy);
    Store<kKind>(particles.Channel(ParticleChannel(x + 2)), i, vz);
}

// Size, rotation and colour of one group, with the draws in their fixed order.
template<StoreKind kKind>
void WriteSizeRotationColor(InitialModule& module, ParticleSystemParticles& particles, size_t i, __m128 t, __m128 sign, const StartScales& scales)
{
    // The draws run size x, y, z, rotation z, x, y, then colour, with the separate axes drawn only
    // when switched on. Adding, moving or skipping a draw changes every later value taken from the
    // same random state.
    const __m128 zero = _mm_setzero_ps();
    // Clamped before the parent's scale is applied, so a curve value of -2 with a scale of 3
    // stores 0, not -6.
    __m128 sx = _mm_mul_ps(_mm_max_ps(zero, module.startSize.Evaluate4(t, module.random.GetFloat())), scales.size[0]);
    Store<kKind>(particles.Channel(kParticleStartSizeX), i, sx);
    if (particles.UsesSize())
        Store<kKind>(particles.Channel(kParticleSizeX), i, sx);
    if (particles.UsesSize3D())
    {
        __m128 sy, sz;
        // The y and z curves are evaluated, and their random numbers drawn, only with separate
        // axes on.
        if (module.size3D)
        {
            sy = _mm_mul_ps(_mm_max_ps(zero, module.startSizeY.Evaluate4(t, module.random.GetFloat())), scales.size[1]);
            sz = _mm_mul_ps(_mm_max_ps(zero, module.startSizeZ.Evaluate4(t, module.random.GetFloat())), scales.size[2]);
        }
        else
        {
            sy = _mm_mul_ps(_mm_max_ps(zero, sx), scales.size[1]);
            sz = _mm_mul_ps(_mm_max_ps(zero, sx), scales.size[2]);
        }
        Store<kKind>(particles.Channel(kParticleStartSizeY), i, sy);
        Store<kKind>(particles.Channel(kParticleStartSizeZ), i, sz);
        if (particles.UsesSize())
        {
            Store<kKind>(particles.Channel(kParticleSizeY), i, sy);
            Store<kKind>(particles.Channel(kParticleSizeZ), i, sz);
        }
    }

    const __m128 rz = module.startRotation.Evaluate4(t, module.random.GetFloat());
    // The sign covers the parent's offset as well as the curve value: offset 10, curve 30 and sign
    // -1 store -40.
    Store<kKind>(particles.Channel(kParticleRotationZ), i, _mm_mul_ps(_mm_add_ps(scales.rotationOffset[2], rz), sign));
    if (particles.UsesRotation3D())
    {
        // With the 3D channels present but separate axes off, x and y are stored as 0, without the
        // parent's offset and without a draw. The stores still happen because a recycled slot
        // holds old values.
        __m128 rx = zero, ry = zero;
        if (module.rotation3D)
        {
            rx = _mm_mul_ps(_mm_add_ps(scales.rotationOffset[0], module.startRotationX.Evaluate4(t, module.random.GetFloat())), sign);
            ry = _mm_mul_ps(_mm_add_ps(scales.rotationOffset[1], module.startRotationY.Evaluate4(t, module.random.GetFloat())), sign);
        }
        Store<kKind>(particles.Channel(kParticleRotationX), i, rx);
        Store<kKind>(particles.Channel(kParticleRotationY), i, ry);
    }

    Color32x4 colors;
    module.startColor.Evaluate4(&colors, t, module.random.GetFloat());
    if (scales.scalesColor)
        for (int lane = 0; lane < 4; ++lane)
        {
            ColorRGBA32& c = colors.lanes[lane];
            const ColorRGBA32& k = scales.color[lane];
            c = ColorRGBA32(ScaleByte(c.r, k.r), ScaleByte(c.g, k.g), ScaleByte(c.b, k.b), ScaleByte(c.a, k.a));
        }
    // Four colours leave as one 16-byte store. It is unaligned for both store kinds, so it asks
    // nothing of the alignment of the colour array or of the local lanes.
    StoreWords<StoreKind::kUnaligned>(particles.Colors() + i, _mm_loadu_si128(reinterpret_cast<const __m128i*>(colors.lanes)));
}

// Values no module may leave behind in a recycled slot.
template<StoreKind kKind>
void ClearModuleValues(ParticleSystemParticles& particles, size_t i)
{
    const __m128 zero = _mm_setzero_ps();
    // Optional channels are tested before they are written. Angular velocity x and y need two
    // conditions: angular velocity in use and 3D rotation in use.
    if (particles.UsesAngularVelocity())
    {
        Store<kKind>(particles.Channel(kParticleAngularVelocityZ), i, zero);
        if (particles.UsesRotation3D())
        {
            Store<kKind>(particles.Channel(kParticleAngularVelocityX), i, zero);
            Store<kKind>(particles.Channel(kParticleAngularVelocityY), i, zero);
        }
    }
    if (particles.UsesNoiseSum())
        WriteVector<kKind>(particles, kParticleNoiseSumX, i, zero, zero, zero);
    if (particles.UsesNoiseImpulse())
        WriteVector<kKind>(particles, kParticleNoiseImpulseX, i, zero, zero, zero);
    for (int a = 0; a < particles.GetEmissionAccumulatorCount(); ++a)
        Store<kKind>(particles.Channel(ParticleChannel(kParticleEmissionAccumulator0 + a)), i, zero);
    if (particles.UsesLightBits())
        for (size_t k = 0; k < 4; ++k)
            particles.SetLightBit(i + k, false);
    // A stream takes four consecutive channels, so stream 1, component 2 is channel 4 * 1 + 2 = 6
    // counted from kParticleCustomData0X.
    for (int stream = 0; stream < kParticleCustomDataStreams; ++stream)
        if (particles.UsesCustomData(stream))
            for (int c = 0; c < 4; ++c)
                Store<kKind>(particles.Channel(ParticleChannel(kParticleCustomData0X + 4 * stream + c)), i, zero);
}

// The direction goes into the velocity channels as given; no speed is multiplied in here. The
// animated velocity is zeroed so that a recycled slot does not carry its old motion over.
template<StoreKind kKind>
void WritePlacement(ParticleSystemParticles& particles, size_t i, const __m128 position[3], const __m128 direction[3])
{
    const __m128 zero = _mm_setzero_ps();
    WriteVector<kKind>(particles, kParticlePositionX, i, position[0], position[1], position[2]);
    WriteVector<kKind>(particles, kParticleVelocityX, i, direction[0], direction[1], direction[2]);
    WriteVector<kKind>(particles, kParticleAnimatedVelocityX, i, zero, zero, zero);
}

// Every start value of the group of four at the four-aligned `i`, each lane with its own curve
// time, placement and parent scales.
inline void StartAlignedGroup(InitialModule& module, ParticleSystemParticles& particles, size_t i, const InitialStartLanes& lanes,
    const StartScales& scales)
{
    constexpr StoreKind kKind = StoreKind::kAligned;
    const __m128 zero = _mm_setzero_ps();
    uint32_t* seeds = particles.RandomSeeds() + i;
    // The seeds must be stored before the next line, which reads them back from memory: the
    // rotation sign comes from each particle's own seed, not from a further draw.
    StoreWords<kKind>(seeds, module.random.Next());
    const __m128 sign = RotationDirectionSign4(seeds, module.randomizeRotationDirection);
    WritePlacement<kKind>(particles, i, lanes.position, lanes.direction);
    Store<kKind>(particles.Channel(kParticleAge), i, zero);

    __m128 lifetime = _mm_mul_ps(lanes.lifetimeScale, module.startLifetime.Evaluate4(lanes.curveTime, module.random.GetFloat()));
    // The floor is applied after the parent's scale. A lifetime of 0 would make the inverse below
    // infinite; with the floor it stays at about 100000 or less.
    lifetime = _mm_max_ps(_mm_set1_ps(1e-5f), lifetime);
    Store<kKind>(particles.Channel(kParticleInverseStartLifetime), i, _mm_div_ps(_mm_set1_ps(1.0f), lifetime));

    WriteSizeRotationColor<kKind>(module, particles, i, lanes.curveTime, sign, scales);
    ClearModuleValues<kKind>(particles, i);
    if (particles.UsesInitialVelocity())
        WriteVector<kKind>(particles, kParticleInitialVelocityX, i, zero, zero, zero);
    if (particles.UsesAxisOfRotation())
        WriteVector<kKind>(particles, kParticleAxisOfRotationX, i, lanes.axisOfRotation[0], lanes.axisOfRotation[1], lanes.axisOfRotation[2]);
    if (particles.UsesTriggerBits())
        for (size_t k = 0; k < 4; ++k)
            particles.SetTriggerBit(i + k, false);
    if (particles.UsesTrails())
    {
        // With a ring length of 8 the head starts at 7, with start and count at 0. Testing for a
        // length of 0 keeps the unsigned subtraction from wrapping to a huge index.
        const uint64_t head = particles.GetTrailRingLength() > 0 ? particles.GetTrailRingLength() - 1 : 0;
        // The group may reach past the trail rows, hence the second bound: with 10 rows, the group
        // at 8 resets rows 8 and 9 only.
        for (size_t k = i; k < i + 4 && k < particles.GetTrailRows(); ++k)
        {
            particles.TrailHeads()[k] = head;
            particles.TrailStarts()[k] = 0;
            particles.TrailCounts()[k] = 0;
        }
    }
}

StartScales ScalesOf(const InitialStartLanes& lanes)
{
    StartScales scales;
    for (int a = 0; a < 3; ++a)
    {
        scales.size[a] = lanes.sizeScale[a];
        scales.rotationOffset[a] = lanes.rotationOffset[a];
    }
    // Points into `lanes`, so the result may be used only while that object lives.
    scales.color = lanes.colorScale;
    scales.scalesColor = lanes.scalesColor;
    return scales;
}
} // namespace

void InitialModule::EmissionPlacement(const Matrix4x4f& m, Vector3f& position, Vector3f& direction)
{
    // Get takes row, then column: column 3 is the translation and column 2 the matrix's z axis. A
    // scaled matrix stretches that axis, so it is normalised before use as a direction.
    position = Vector3f(m.Get(0, 3), m.Get(1, 3), m.Get(2, 3));
    direction = EmissionDirection(Vector3f(m.Get(0, 2), m.Get(1, 2), m.Get(2, 2)));
}

Vector3f InitialModule::EmissionDirection(const Vector3f& z)
{
    const float squared = z.x * z.x + z.y * z.y + z.z * z.z;
    // The negated comparison also catches NaN, which would pass a plain "less than" test. Too
    // short an axis gives a zero direction instead of a division by zero; (0, 0, 2) has squared
    // length 4, inverse 0.5 and gives (0, 0, 1).
    if (!(squared > 1e-30f))
        return Vector3f(0.0f, 0.0f, 0.0f);
    const float inverse = 1.0f / std::sqrt(squared);
    return Vector3f(z.x * inverse, z.y * inverse, z.z * inverse);
}

// The lanes are filled once and reused for every group, so only the curve times can differ between
// neighbouring particles. `firstIndex` must be a multiple of four, and the particle count must
// already include the new particles.
void InitialModule::Start(ParticleSystemParticles& particles, const Matrix4x4f& emissionMatrix, size_t firstIndex, __m128 curveTimes)
{
    const Placement placement = PlacementOf(emissionMatrix);
    const float axisSquared = startAxisOfRotation.x * startAxisOfRotation.x + startAxisOfRotation.y * startAxisOfRotation.y
        + startAxisOfRotation.z * startAxisOfRotation.z;
    InitialStartLanes lanes;
    lanes.curveTime = curveTimes;
    Broadcast(lanes.position, placement.position);
    Broadcast(lanes.direction, placement.direction);
    Broadcast(lanes.sizeScale, startSizeScale);
    Broadcast(lanes.rotationOffset, startRotationOffset);
    lanes.lifetimeScale = _mm_set1_ps(startLifetimeScale);
    // An axis too short to mean a direction falls back to z: (0.002, 0, 0) has squared length
    // 0.000004, below the limit. A longer one is passed on without being normalised.
    Broadcast(lanes.axisOfRotation, axisSquared > 1e-5f ? startAxisOfRotation : Vector3f(0.0f, 0.0f, 1.0f));
    for (ColorRGBA32& c : lanes.colorScale)
        c = startColorScale;
    lanes.scalesColor = true;
    const StartScales scales = ScalesOf(lanes);
    const size_t count = particles.GetCount();
    // The last group may run past the count: from 8 with a count of 10 it writes slots 8 to 11, so
    // the channels need room up to the next multiple of four.
    for (size_t i = firstIndex; i < count; i += 4)
        StartAlignedGroup(*this, particles, i, lanes, scales);
}

// For callers whose four particles differ in placement, curve time or parent scales. `index` must
// be a multiple of four, as the stores are aligned.
void InitialModule::StartGroup(ParticleSystemParticles& particles, size_t index, const InitialStartLanes& lanes)
{
    StartAlignedGroup(*this, particles, index, lanes, ScalesOf(lanes));
}

void InitialModule::StartBatch(float lengthInSec, ParticleSystemParticles& particles, const Matrix4x4f& emissionMatrix, const Vector3f& emitterVelocity,
    const ParticleEmitBatch& batch, size_t& particleCount)
{
    constexpr StoreKind kKind = StoreKind::kUnaligned;
    const Placement placement = PlacementOf(emissionMatrix);
    __m128 position[3], direction[3];
    Broadcast(position, placement.position);
    Broadcast(direction, placement.direction);
    const StartScales scales = NoScales();
    const __m128 t = _mm_set1_ps(batch.time / lengthInSec);
    const __m128 zero = _mm_setzero_ps();
    const __m128 laneOffsets = _mm_setr_ps(0.0f, 1.0f, 2.0f, 3.0f);
    for (int32_t first = 0; first < batch.count; first += 4)
    {
        // Extra age of lane j: (j + indexOffset) · interval inside the batch, nothing past its end.
        const __m128 j = _mm_add_ps(_mm_set1_ps(float(first)), laneOffsets);
        // With a count of 6, the second group has j = 4, 5, 6, 7; the mask zeroes the extra age of
        // the last two lanes.
        const __m128 inside = _mm_cmplt_ps(j, _mm_set1_ps(float(batch.count)));
        const __m128 extra = _mm_and_ps(inside, _mm_mul_ps(_mm_add_ps(j, _mm_set1_ps(float(batch.indexOffset))), _mm_set1_ps(batch.interval)));

        // Drawn before the survival test, so a dropped group still uses up its lifetime draw, but
        // no seeds and none of the later draws.
        const __m128 lifetime = _mm_max_ps(_mm_set1_ps(1e-6f), startLifetime.Evaluate4(t, random.GetFloat()));
        const __m128 remaining = _mm_sub_ps(_mm_sub_ps(lifetime, _mm_set1_ps(batch.baseAge)), extra);
        // One lane with life left keeps the whole group. Dropping a group leaves particleCount
        // alone, so the next one kept takes the same slots and no gap appears.
        if (_mm_movemask_ps(_mm_cmpgt_ps(remaining, zero)) == 0)
            continue;

        const size_t i = particleCount;
        // The whole group lands in the room the caller reserved (StartBatchCapacity).
        DebugAssert(i + 4 <= particles.GetCapacity());
        // A batch of 6 adds 4, then 2, though the second group still writes four slots; the two
        // spare ones lie past the count. The count can thus stop at any number, which is why the
        // next batch needs unaligned stores.
        particleCount += size_t(batch.count - first < 4 ? batch.count - first : 4);
        uint32_t* seeds = particles.RandomSeeds() + i;
        StoreWords<kKind>(seeds, random.Next());
        const __m128 sign = RotationDirectionSign4(seeds, randomizeRotationDirection);
        WritePlacement<kKind>(particles, i, position, direction);
        // Age is stored as a percentage of the lifetime. Lifetime 5, base age 1 and extra age 0.2
        // leave 3.8, so the age is (1 - 0.76) * 100 = 24; a lane with nothing left gets 100 or
        // more.
        const __m128 age = _mm_mul_ps(_mm_sub_ps(_mm_set1_ps(1.0f), _mm_div_ps(remaining, lifetime)), _mm_set1_ps(100.0f));
        Store<kKind>(particles.Channel(kParticleAge), i, age);
        Store<kKind>(particles.Channel(kParticleInverseStartLifetime), i, _mm_div_ps(_mm_set1_ps(1.0f), lifetime));

        WriteSizeRotationColor<kKind>(*this, particles, i, t, sign, scales);
        ClearModuleValues<kKind>(particles, i);
        // Batch particles record the emitter's velocity here, where StartAlignedGroup stores zero.
        if (particles.UsesInitialVelocity())
            WriteVector<kKind>(particles, kParticleInitialVelocityX, i, _mm_set1_ps(emitterVelocity.x), _mm_set1_ps(emitterVelocity.y), _mm_set1_ps(emitterVelocity.z));
        if (particles.UsesAxisOfRotation())
            WriteVector<kKind>(particles, kParticleAxisOfRotationX, i, zero, zero, _mm_set1_ps(1.0f));
    }
}
