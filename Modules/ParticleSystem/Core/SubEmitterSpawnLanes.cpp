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

// Written in the scalar code's order, so that each lane gives its result exactly.
inline __m128 Dot(const __m128 a[3], const __m128 b[3])
{
    return _mm_add_ps(_mm_add_ps(_mm_mul_ps(a[0], b[0]), _mm_mul_ps(a[1], b[1])), _mm_mul_ps(a[2], b[2]));
}

inline void Cross(const __m128 a[3], const __m128 b[3], __m128 out[3])
{
    out[0] = _mm_sub_ps(_mm_mul_ps(a[1], b[2]), _mm_mul_ps(a[2], b[1]));
    out[1] = _mm_sub_ps(_mm_mul_ps(a[2], b[0]), _mm_mul_ps(a[0], b[2]));
    out[2] = _mm_sub_ps(_mm_mul_ps(a[0], b[1]), _mm_mul_ps(a[1], b[0]));
}

bool IsWhite(ColorRGBA32 c)
{
    return c.r == 255 && c.g == 255 && c.b == 255 && c.a == 255;
}
} // namespace

SubEmitterSpawnLanes::SubEmitterSpawnLanes(const ParticleSystem& target, const SubEmitterSpawnBatch& batch) : m_Batch(batch)
{
    for (int first = 0; first < batch.count; first += 4)
        PlaceFour(target, first);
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

// ParticleSystem::SpawnPlacement for four requests, as far as the initial module reads the
// emission matrix: its translation, and its z axis normalised. Operation for operation the same
// arithmetic, so each lane gives what the scalar placement gives.
void SubEmitterSpawnLanes::PlaceFour(const ParticleSystem& target, int first)
{
    // Lanes past the batch's last request are placed from zeros and never read.
    alignas(16) float in[6][4];
    for (int lane = 0; lane < 4; ++lane)
    {
        const int r = first + lane;
        for (int a = 0; a < 3; ++a)
        {
            in[a][lane] = r < m_Batch.count ? m_Batch.velocity[a][r] : 0.0f;
            in[3 + a][lane] = r < m_Batch.count ? m_Batch.position[a][r] : 0.0f;
        }
    }
    const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f);
    __m128 v[3] = {_mm_load_ps(in[0]), _mm_load_ps(in[1]), _mm_load_ps(in[2])};
    __m128 p[3] = {_mm_load_ps(in[3]), _mm_load_ps(in[4]), _mm_load_ps(in[5])};

    // SpawnOrientation: the direction of travel, and up the z axis turning to y as it nears z.
    const __m128 length = _mm_sqrt_ps(Dot(v, v));
    const __m128 moving = _mm_cmpgt_ps(length, _mm_set1_ps(0.00001f));
    const __m128 inverse = _mm_div_ps(one, length);
    const __m128 direction[3] = {_mm_and_ps(moving, _mm_mul_ps(v[0], inverse)), _mm_and_ps(moving, _mm_mul_ps(v[1], inverse)),
        _mm_and_ps(moving, _mm_mul_ps(v[2], inverse))};
    const __m128 d = _mm_andnot_ps(_mm_set1_ps(-0.0f), direction[2]);
    const __m128 rest = _mm_sub_ps(one, d);
    const __m128 up[3] = {_mm_add_ps(_mm_mul_ps(zero, rest), _mm_mul_ps(zero, d)), _mm_add_ps(_mm_mul_ps(zero, rest), _mm_mul_ps(one, d)),
        _mm_add_ps(_mm_mul_ps(one, rest), _mm_mul_ps(zero, d))};

    // LookRotationToMatrix, identity where it fails.
    const __m128 forwardLength = _mm_sqrt_ps(Dot(direction, direction));
    __m128 looks = _mm_cmpnlt_ps(forwardLength, _mm_set1_ps(1e-5f));
    const __m128 z[3] = {_mm_div_ps(direction[0], forwardLength), _mm_div_ps(direction[1], forwardLength), _mm_div_ps(direction[2], forwardLength)};
    __m128 x[3];
    Cross(up, z, x);
    const __m128 xLength = _mm_sqrt_ps(Dot(x, x));
    looks = _mm_and_ps(looks, _mm_cmpnlt_ps(xLength, _mm_set1_ps(1e-5f)));
    for (__m128& c : x)
        c = _mm_div_ps(c, xLength);
    __m128 y[3];
    Cross(z, x, y);
    const __m128 offUnit = _mm_andnot_ps(_mm_set1_ps(-0.0f), _mm_sub_ps(Dot(y, y), one));
    looks = _mm_and_ps(looks, _mm_cmple_ps(offUnit, _mm_set1_ps(1e-6f)));
    const __m128 identity[3][3] = {{one, zero, zero}, {zero, one, zero}, {zero, zero, one}};
    const __m128* columns[3] = {x, y, z};
    __m128 r[3][3];  // [column][row]
    for (int c = 0; c < 3; ++c)
        for (int row = 0; row < 3; ++row)
            r[c][row] = _mm_or_ps(_mm_and_ps(looks, columns[c][row]), _mm_andnot_ps(looks, identity[c][row]));

    // Times the emitter rotation: only the z axis is needed.
    const ParticleSystemState& state = target.GetState();
    const Matrix3x3f& e = state.emitterRotation;
    __m128 axis[3];
    for (int row = 0; row < 3; ++row)
        axis[row] = _mm_add_ps(_mm_add_ps(_mm_mul_ps(r[0][row], _mm_set1_ps(e.Get(0, 2))), _mm_mul_ps(r[1][row], _mm_set1_ps(e.Get(1, 2)))),
            _mm_mul_ps(r[2][row], _mm_set1_ps(e.Get(2, 2))));
    if (target.GetMainSettings().moveWithTransform != 1)
    {
        // Into the local or custom simulation space.
        const Matrix4x4f& w = state.worldToLocal;
        __m128 movedAxis[3], movedPosition[3], movedVelocity[3];
        for (int row = 0; row < 3; ++row)
        {
            const __m128 w0 = _mm_set1_ps(w.Get(row, 0)), w1 = _mm_set1_ps(w.Get(row, 1)), w2 = _mm_set1_ps(w.Get(row, 2));
            movedAxis[row] = _mm_add_ps(_mm_add_ps(_mm_mul_ps(w0, axis[0]), _mm_mul_ps(w1, axis[1])), _mm_mul_ps(w2, axis[2]));
            movedPosition[row] = _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(w0, p[0]), _mm_mul_ps(w1, p[1])), _mm_mul_ps(w2, p[2])), _mm_set1_ps(w.Get(row, 3)));
            movedVelocity[row] = _mm_add_ps(_mm_add_ps(_mm_mul_ps(w0, v[0]), _mm_mul_ps(w1, v[1])), _mm_mul_ps(w2, v[2]));
        }
        for (int row = 0; row < 3; ++row)
        {
            axis[row] = movedAxis[row];
            p[row] = movedPosition[row];
            v[row] = movedVelocity[row];
        }
    }
    const __m128 scale = _mm_set1_ps(state.emitterScale.z);
    for (__m128& c : axis)
        c = _mm_mul_ps(c, scale);

    // InitialModule::EmissionDirection.
    const __m128 squared = Dot(axis, axis);
    const __m128 usable = _mm_cmpgt_ps(squared, _mm_set1_ps(1e-30f));
    const __m128 normaliser = _mm_div_ps(one, _mm_sqrt_ps(squared));
    for (int a = 0; a < 3; ++a)
    {
        _mm_store_ps(m_Position[a] + first, p[a]);
        _mm_store_ps(m_Velocity[a] + first, v[a]);
        _mm_store_ps(m_Direction[a] + first, _mm_and_ps(usable, _mm_mul_ps(axis[a], normaliser)));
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

    // The same order as one emission's initialisation: start values, start speed, catch-up.
    StartValues(data, particles, written, stop);
    StartSpeeds(data, particles, written, stop);
    CatchUp(data, particles, written, stop);

    // Particles already past their lifetime (a short one and a long catch-up) never show.
    uint64_t live = stop;
    RemoveExpiredParticles(live, ParticleDeathContext(), particles, written);
    particles.CloseEmissionGap(written, end, size_t(live - written));
    return particles.GetCount();
}

void SubEmitterSpawnLanes::StartValues(ParticleSystemUpdateData& data, ParticleSystemParticles& particles, size_t written, size_t end) const
{
    InitialModule& initial = data.modules->m_InitialModule;
    InitialStartLanes values;
    values.scalesColor = m_ScalesColor;
    Cursor cursor;
    for (size_t i = written; i < end; i += 4)
    {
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
    }
}

void SubEmitterSpawnLanes::StartSpeeds(ParticleSystemUpdateData& data, ParticleSystemParticles& particles, size_t written, size_t end) const
{
    Cursor cursor;
    for (size_t i = written; i < end; i += 4)
    {
        const GroupLanes lanes = NextGroup(cursor);
        __m128 velocity[3];
        Lanes3(velocity, m_Velocity, lanes);
        ParticleSystem::ApplyStartSpeedAndInheritVelocityToGroup(*data.modules, particles, i, velocity, Lanes(m_Batch.timeFactor, lanes), true, true);
    }
}

void SubEmitterSpawnLanes::CatchUp(ParticleSystemUpdateData& data, ParticleSystemParticles& particles, size_t written, size_t end) const
{
    const bool spawnsBirths = data.modules->m_SubModule.GetEnabled() && data.birthSubEmitterCount > 0;
    NewParticleTiming timing;
    timing.timeOffset = _mm_setzero_ps();
    Cursor cursor;
    for (size_t i = written; i < end; i += 4)
    {
        const GroupLanes lanes = NextGroup(cursor);
        timing.k = _mm_loadu_ps(lanes.index);
        timing.rateCount = Lanes(m_RateCount, lanes);
        timing.interval = Lanes(m_Batch.interval, lanes);
        timing.accumulator = Lanes(m_Batch.accumulator, lanes);
        timing.step = Lanes(m_Batch.emittingTime, lanes);
        __m128 velocity[3];
        Lanes3(velocity, m_Velocity, lanes);
        const __m128 dt = data.CatchUpNewGroup(particles, i, end, timing, velocity);
        if (!spawnsBirths)
            continue;
        // New parents emit their birth sub-emitters over the part of the step they lived; the
        // time left after it is their own request's.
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
}
