#include "Modules/ParticleSystem/Core/SubEmitterSpawnLanes.h"
#include <algorithm>
#include <immintrin.h>
#include "Modules/ParticleSystem/Core/ParticleSystem.h"
#include "Modules/ParticleSystem/Core/ParticleSystemUpdateData.h"
#include "Modules/ParticleSystem/Core/SubEmitterSpawning.h"
#include "Modules/ParticleSystem/Modules/SubModule.h"
#include "Runtime/Math/Matrix4x4f.h"

namespace
{
// One value per lane from the field of each lane's request: a group spans one request (a
// broadcast), four requests of one particle each (one load), or anything between.
inline __m128 Lanes(const float* field, const SubEmitterSpawnLanes::GroupLanes& lanes)
{
    const int* request = lanes.request;
    switch (lanes.layout)
    {
        case SubEmitterSpawnLanes::kOneRequest: return _mm_set1_ps(field[request[0]]);
        case SubEmitterSpawnLanes::kFourRequests: return _mm_loadu_ps(field + request[0]);
        default: return _mm_setr_ps(field[request[0]], field[request[1]], field[request[2]], field[request[3]]);
    }
}

inline void Lanes3(__m128 out[3], const float (*field)[SubEmitterSpawnLanes::kCapacity], const SubEmitterSpawnLanes::GroupLanes& lanes)
{
    for (int a = 0; a < 3; ++a)
        out[a] = Lanes(field[a], lanes);
}

// Eight lanes as two independent halves: every operation is two instructions that do not wait
// for each other, so the long chains of square roots and divisions of two halves overlap.
struct Lanes8
{
    __m128 lo, hi;
};
inline Lanes8 Set8(float v) { return {_mm_set1_ps(v), _mm_set1_ps(v)}; }
inline Lanes8 Load8(const float* p) { return {_mm_load_ps(p), _mm_load_ps(p + 4)}; }
inline void Store8(float* p, Lanes8 v)
{
    _mm_store_ps(p, v.lo);
    _mm_store_ps(p + 4, v.hi);
}
inline Lanes8 operator+(Lanes8 a, Lanes8 b) { return {_mm_add_ps(a.lo, b.lo), _mm_add_ps(a.hi, b.hi)}; }
inline Lanes8 operator-(Lanes8 a, Lanes8 b) { return {_mm_sub_ps(a.lo, b.lo), _mm_sub_ps(a.hi, b.hi)}; }
inline Lanes8 operator*(Lanes8 a, Lanes8 b) { return {_mm_mul_ps(a.lo, b.lo), _mm_mul_ps(a.hi, b.hi)}; }
inline Lanes8 operator/(Lanes8 a, Lanes8 b) { return {_mm_div_ps(a.lo, b.lo), _mm_div_ps(a.hi, b.hi)}; }
inline Lanes8 operator&(Lanes8 a, Lanes8 b) { return {_mm_and_ps(a.lo, b.lo), _mm_and_ps(a.hi, b.hi)}; }
inline Lanes8 operator|(Lanes8 a, Lanes8 b) { return {_mm_or_ps(a.lo, b.lo), _mm_or_ps(a.hi, b.hi)}; }
inline Lanes8 operator>(Lanes8 a, Lanes8 b) { return {_mm_cmpgt_ps(a.lo, b.lo), _mm_cmpgt_ps(a.hi, b.hi)}; }
inline Lanes8 operator<=(Lanes8 a, Lanes8 b) { return {_mm_cmple_ps(a.lo, b.lo), _mm_cmple_ps(a.hi, b.hi)}; }
// !(a < b), true for NaN as the scalar test `if (a < b) fail` lets NaN through.
inline Lanes8 NotLess(Lanes8 a, Lanes8 b) { return {_mm_cmpnlt_ps(a.lo, b.lo), _mm_cmpnlt_ps(a.hi, b.hi)}; }
inline Lanes8 AndNot(Lanes8 mask, Lanes8 v) { return {_mm_andnot_ps(mask.lo, v.lo), _mm_andnot_ps(mask.hi, v.hi)}; }
inline Lanes8 Sqrt(Lanes8 a) { return {_mm_sqrt_ps(a.lo), _mm_sqrt_ps(a.hi)}; }

// Written in the scalar code's order, so that each lane gives its result exactly.
inline Lanes8 Dot(const Lanes8 a[3], const Lanes8 b[3])
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

inline void Cross(const Lanes8 a[3], const Lanes8 b[3], Lanes8 out[3])
{
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

bool IsWhite(ColorRGBA32 c)
{
    return c.r == 255 && c.g == 255 && c.b == 255 && c.a == 255;
}
} // namespace

SubEmitterSpawnLanes::SubEmitterSpawnLanes(const ParticleSystem& target, const SubEmitterSpawnBatch& batch) : m_Batch(batch)
{
    for (int first = 0; first < batch.count; first += 8)
        PlaceEight(target, first);
    for (int r = 0; r < batch.count; ++r)
    {
        const Vector3f axis(batch.axisOfRotation[0][r], batch.axisOfRotation[1][r], batch.axisOfRotation[2][r]);
        // The initial module's rule for an inherited axis: too short to use means the z axis.
        const Vector3f used = axis.x * axis.x + axis.y * axis.y + axis.z * axis.z > 1e-5f ? axis : Vector3f(0.0f, 0.0f, 1.0f);
        m_AxisOfRotation[0][r] = used.x;
        m_AxisOfRotation[1][r] = used.y;
        m_AxisOfRotation[2][r] = used.z;
        m_RateCount[r] = float(uint64_t(std::max<int64_t>(batch.rateCount[r], 0)));
        m_ScalesColor = m_ScalesColor || !IsWhite(batch.color[r]);
    }
}

// ParticleSystem::SpawnPlacement for eight requests, as far as the initial module reads the
// emission matrix: its translation, and its z axis normalised. Operation for operation the same
// arithmetic, so each lane gives what the scalar placement gives.
void SubEmitterSpawnLanes::PlaceEight(const ParticleSystem& target, int first)
{
    // Lanes past the batch's last request are placed from zeros and never read.
    alignas(16) float in[6][8];
    for (int lane = 0; lane < 8; ++lane)
    {
        const int r = first + lane;
        for (int a = 0; a < 3; ++a)
        {
            in[a][lane] = r < m_Batch.count ? m_Batch.velocity[a][r] : 0.0f;
            in[3 + a][lane] = r < m_Batch.count ? m_Batch.position[a][r] : 0.0f;
        }
    }
    const Lanes8 zero = Set8(0.0f), one = Set8(1.0f), signBit = Set8(-0.0f);
    Lanes8 v[3] = {Load8(in[0]), Load8(in[1]), Load8(in[2])};
    Lanes8 p[3] = {Load8(in[3]), Load8(in[4]), Load8(in[5])};

    // SpawnOrientation: the direction of travel, and up the z axis turning to y as it nears z.
    const Lanes8 length = Sqrt(Dot(v, v));
    const Lanes8 moving = length > Set8(0.00001f);
    const Lanes8 inverse = one / length;
    const Lanes8 direction[3] = {moving & (v[0] * inverse), moving & (v[1] * inverse), moving & (v[2] * inverse)};
    const Lanes8 d = AndNot(signBit, direction[2]);
    const Lanes8 rest = one - d;
    const Lanes8 up[3] = {zero * rest + zero * d, zero * rest + one * d, one * rest + zero * d};

    // LookRotationToMatrix, identity where it fails.
    const Lanes8 forwardLength = Sqrt(Dot(direction, direction));
    Lanes8 looks = NotLess(forwardLength, Set8(1e-5f));
    const Lanes8 z[3] = {direction[0] / forwardLength, direction[1] / forwardLength, direction[2] / forwardLength};
    Lanes8 x[3];
    Cross(up, z, x);
    const Lanes8 xLength = Sqrt(Dot(x, x));
    looks = looks & NotLess(xLength, Set8(1e-5f));
    for (Lanes8& c : x)
        c = c / xLength;
    Lanes8 y[3];
    Cross(z, x, y);
    looks = looks & (AndNot(signBit, Dot(y, y) - one) <= Set8(1e-6f));
    const Lanes8* columns[3] = {x, y, z};
    Lanes8 r[3][3];  // [column][row]
    for (int c = 0; c < 3; ++c)
        for (int row = 0; row < 3; ++row)
            r[c][row] = (looks & columns[c][row]) | AndNot(looks, c == row ? one : zero);

    // Times the emitter rotation: only the z axis is needed.
    const ParticleSystemState& state = target.GetState();
    const Matrix3x3f& e = state.emitterRotation;
    Lanes8 axis[3];
    for (int row = 0; row < 3; ++row)
        axis[row] = r[0][row] * Set8(e.Get(0, 2)) + r[1][row] * Set8(e.Get(1, 2)) + r[2][row] * Set8(e.Get(2, 2));
    if (target.GetMainSettings().moveWithTransform != 1)
    {
        // Into the local or custom simulation space.
        const Matrix4x4f& w = state.worldToLocal;
        Lanes8 movedAxis[3], movedPosition[3], movedVelocity[3];
        for (int row = 0; row < 3; ++row)
        {
            const Lanes8 w0 = Set8(w.Get(row, 0)), w1 = Set8(w.Get(row, 1)), w2 = Set8(w.Get(row, 2));
            movedAxis[row] = w0 * axis[0] + w1 * axis[1] + w2 * axis[2];
            movedPosition[row] = w0 * p[0] + w1 * p[1] + w2 * p[2] + Set8(w.Get(row, 3));
            movedVelocity[row] = w0 * v[0] + w1 * v[1] + w2 * v[2];
        }
        for (int row = 0; row < 3; ++row)
        {
            axis[row] = movedAxis[row];
            p[row] = movedPosition[row];
            v[row] = movedVelocity[row];
        }
    }
    const Lanes8 scale = Set8(state.emitterScale.z);
    for (Lanes8& c : axis)
        c = c * scale;

    // InitialModule::EmissionDirection.
    const Lanes8 squared = Dot(axis, axis);
    const Lanes8 usable = squared > Set8(1e-30f);
    const Lanes8 normaliser = one / Sqrt(squared);
    for (int a = 0; a < 3; ++a)
    {
        Store8(m_Position[a] + first, p[a]);
        Store8(m_Velocity[a] + first, v[a]);
        Store8(m_Direction[a] + first, usable & (axis[a] * normaliser));
    }
}

SubEmitterSpawnLanes::GroupLanes SubEmitterSpawnLanes::NextGroup(Cursor& cursor) const
{
    GroupLanes lanes;
    for (int lane = 0; lane < 4; ++lane)
    {
        // Lanes past the last request's particles are padding: they take its values.
        while (cursor.index >= m_Batch.particles[cursor.request] && cursor.request + 1 < m_Batch.count)
        {
            ++cursor.request;
            cursor.index = 0;
        }
        lanes.request[lane] = cursor.request;
        lanes.index[lane] = float(cursor.index++);
    }
    const int* r = lanes.request;
    if (r[0] == r[3])
        lanes.layout = kOneRequest;
    else if (r[1] == r[0] + 1 && r[2] == r[0] + 2 && r[3] == r[0] + 3)
        lanes.layout = kFourRequests;
    else
        lanes.layout = kMixed;
    return lanes;
}

size_t SubEmitterSpawnLanes::Emit(ParticleSystemUpdateData& data, ParticleSystemParticles& particles, size_t end) const
{
    uint64_t total = 0;
    for (int r = 0; r < m_Batch.count; ++r)
        total += m_Batch.particles[r];
    if (total == 0)
        return end;
    const size_t written = RoundUpParticleCount(end, 4);
    particles.Resize(written + size_t(total));
    const size_t stop = particles.GetCount();

    StartGroups(data, particles, written, stop);

    // Particles already past their lifetime (a short one and a long catch-up) never show.
    uint64_t live = stop;
    RemoveExpiredParticles(live, ParticleDeathContext(), particles, written);
    particles.CloseEmissionGap(written, end, size_t(live - written));
    return particles.GetCount();
}

void SubEmitterSpawnLanes::StartGroups(ParticleSystemUpdateData& data, ParticleSystemParticles& particles, size_t written, size_t end) const
{
    InitialModule& initial = data.modules->m_InitialModule;
    const bool spawnsBirths = data.modules->m_SubModule.GetEnabled() && data.birthSubEmitterCount > 0;
    InitialStartLanes values;
    values.scalesColor = m_ScalesColor;
    NewParticleTiming timing;
    timing.timeOffset = _mm_setzero_ps();
    Cursor cursor;
    for (size_t i = written; i < end; i += 4)
    {
        // Each group goes through what one emission's initialisation does to all of its
        // particles, in the same order: start values, start speed, catch-up. No step reads
        // another group, and each random sequence is drawn from in group order either way.
        const GroupLanes lanes = NextGroup(cursor);
        values.curveTime = Lanes(m_Batch.timeFactor, lanes);
        Lanes3(values.position, m_Position, lanes);
        Lanes3(values.direction, m_Direction, lanes);
        Lanes3(values.sizeScale, m_Batch.size, lanes);
        Lanes3(values.rotationOffset, m_Batch.rotation, lanes);
        Lanes3(values.axisOfRotation, m_AxisOfRotation, lanes);
        values.lifetimeScale = Lanes(m_Batch.lifetimeFactor, lanes);
        for (int lane = 0; lane < 4; ++lane)
            values.colorScale[lane] = m_Batch.color[lanes.request[lane]];
        initial.StartGroup(particles, i, values);

        __m128 velocity[3];
        Lanes3(velocity, m_Velocity, lanes);
        ParticleSystem::ApplyStartSpeedAndInheritVelocityToGroup(*data.modules, particles, i, velocity, values.curveTime, true, true);

        timing.k = _mm_loadu_ps(lanes.index);
        timing.rateCount = Lanes(m_RateCount, lanes);
        timing.interval = Lanes(m_Batch.interval, lanes);
        timing.accumulator = Lanes(m_Batch.accumulator, lanes);
        timing.step = Lanes(m_Batch.emittingTime, lanes);
        const __m128 dt = data.CatchUpNewGroup(particles, i, end, timing, velocity);
        if (spawnsBirths)
            SpawnBirths(data, particles, i, end, lanes, dt);
    }
}

void SubEmitterSpawnLanes::SpawnBirths(ParticleSystemUpdateData& data, ParticleSystemParticles& particles, size_t i, size_t end, const GroupLanes& lanes,
    __m128 dt) const
{
    // New parents emit their birth sub-emitters over the part of the step they lived; the time
    // left after it is their own request's.
    alignas(16) float steps[4];
    _mm_store_ps(steps, dt);
    const size_t groupEnd = std::min(i + 4, end);
    for (size_t from = i; from < groupEnd;)
    {
        const int request = lanes.request[from - i];
        size_t to = from + 1;
        while (to < groupEnd && lanes.request[to - i] == request)
            ++to;
        data.subEmitterTimeLeft = std::max(0.0f, data.state->timeToSimulate - m_Batch.emittingTime[request]);
        SubModule::Update(data, particles, from, to, steps);
        from = to;
    }
}
