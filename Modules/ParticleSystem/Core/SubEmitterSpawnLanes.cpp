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
template<SubEmitterSpawnLanes::GroupLayout kLayout>
inline __m128 RequestLanes(const float* field, const SubEmitterSpawnLanes::GroupLanes& lanes)
{
    const int* request = lanes.request;
    if constexpr (kLayout == SubEmitterSpawnLanes::kOneRequest)
        return _mm_set1_ps(field[request[0]]);
    else if constexpr (kLayout == SubEmitterSpawnLanes::kFourRequests)
        return _mm_loadu_ps(field + request[0]);
    else
        return _mm_setr_ps(field[request[0]], field[request[1]], field[request[2]], field[request[3]]);
}

template<SubEmitterSpawnLanes::GroupLayout kLayout>
inline void RequestLanes3(__m128 out[3], const float (*field)[SubEmitterSpawnLanes::kCapacity], const SubEmitterSpawnLanes::GroupLanes& lanes)
{
    for (int a = 0; a < 3; ++a)
        out[a] = RequestLanes<kLayout>(field[a], lanes);
}

inline __m128 PickByMask(__m128 mask, __m128 a, __m128 b)
{
    return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b));
}

// Written in the scalar code's order, so that each lane gives its result exactly.
inline __m128 DotLanes(const __m128 a[3], const __m128 b[3])
{
    return _mm_add_ps(_mm_add_ps(_mm_mul_ps(a[0], b[0]), _mm_mul_ps(a[1], b[1])), _mm_mul_ps(a[2], b[2]));
}

inline void CrossLanes(const __m128 a[3], const __m128 b[3], __m128 out[3])
{
    out[0] = _mm_sub_ps(_mm_mul_ps(a[1], b[2]), _mm_mul_ps(a[2], b[1]));
    out[1] = _mm_sub_ps(_mm_mul_ps(a[2], b[0]), _mm_mul_ps(a[0], b[2]));
    out[2] = _mm_sub_ps(_mm_mul_ps(a[0], b[1]), _mm_mul_ps(a[1], b[0]));
}

inline void LoadRequests3(__m128 out[3], const float (*field)[SubEmitterSpawnLanes::kCapacity], int first)
{
    for (int a = 0; a < 3; ++a)
        out[a] = _mm_load_ps(field[a] + first);
}

inline void StoreRequests3(float (*field)[SubEmitterSpawnLanes::kCapacity], int first, const __m128 v[3])
{
    for (int a = 0; a < 3; ++a)
        _mm_store_ps(field[a] + first, v[a]);
}

// The look rotation's work between the stages of Place, for every group of four requests.
struct PlacementStages
{
    alignas(16) float direction[3][SubEmitterSpawnLanes::kCapacity];
    alignas(16) float forwardLength[SubEmitterSpawnLanes::kCapacity];
    alignas(16) float z[3][SubEmitterSpawnLanes::kCapacity];
    alignas(16) float x[3][SubEmitterSpawnLanes::kCapacity];
    alignas(16) float xLength[SubEmitterSpawnLanes::kCapacity];
    alignas(16) float looks[SubEmitterSpawnLanes::kCapacity];
};

} // namespace

SubEmitterSpawnLanes::SubEmitterSpawnLanes(const ParticleSystem& target, const SubEmitterSpawnBatch& batch) : m_Batch(batch)
{
    Place(target);
    const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f);
    for (int first = 0; first < batch.count; first += 4)
    {
        // The initial module's rule for an inherited axis: too short to use means the z axis.
        // Lanes past the last request work on whatever is there and are never read.
        const __m128 axis[3] = {_mm_loadu_ps(batch.axisOfRotation[0] + first), _mm_loadu_ps(batch.axisOfRotation[1] + first),
            _mm_loadu_ps(batch.axisOfRotation[2] + first)};
        const __m128 usable = _mm_cmpgt_ps(
            _mm_add_ps(_mm_add_ps(_mm_mul_ps(axis[0], axis[0]), _mm_mul_ps(axis[1], axis[1])), _mm_mul_ps(axis[2], axis[2])), _mm_set1_ps(1e-5f));
        const __m128 fallback[3] = {zero, zero, one};
        for (int a = 0; a < 3; ++a)
            _mm_store_ps(m_AxisOfRotation[a] + first, _mm_or_ps(_mm_and_ps(usable, axis[a]), _mm_andnot_ps(usable, fallback[a])));
    }

}

// ParticleSystem::SpawnPlacement for every request, as far as the initial module reads the
// emission matrix: its translation, and its z axis normalised. Operation for operation the same
// arithmetic, so each lane gives what the scalar placement gives. The work runs in stages, each
// over all the groups of four: a stage's groups do not wait for each other, so their long chains
// of square roots and divisions overlap.
void SubEmitterSpawnLanes::Place(const ParticleSystem& target)
{
    const int count = m_Batch.count;
    const int end = (count + 3) & ~3;
    // Lanes past the batch's last request are placed from zeros and never read.
    for (int a = 0; a < 3; ++a)
    {
        for (int first = 0; first + 4 <= count; first += 4)
        {
            _mm_store_ps(m_Velocity[a] + first, _mm_loadu_ps(m_Batch.velocity[a] + first));
            _mm_store_ps(m_Position[a] + first, _mm_loadu_ps(m_Batch.position[a] + first));
        }
        for (int r = count & ~3; r < end; ++r)
        {
            m_Velocity[a][r] = r < count ? m_Batch.velocity[a][r] : 0.0f;
            m_Position[a][r] = r < count ? m_Batch.position[a][r] : 0.0f;
        }
    }
    const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f), signBit = _mm_set1_ps(-0.0f);
    PlacementStages stages;

    // SpawnOrientation: the direction of travel, or none at rest.
    for (int first = 0; first < end; first += 4)
    {
        __m128 v[3];
        LoadRequests3(v, m_Velocity, first);
        const __m128 squaredSpeed = DotLanes(v, v);
        if (_mm_movemask_ps(_mm_cmpneq_ps(squaredSpeed, zero)) == 0)
        {
            // Four parents at rest: no direction, and nothing for the look rotation to do.
            _mm_store_ps(stages.looks + first, zero);
            continue;
        }
        const __m128 length = _mm_sqrt_ps(squaredSpeed);
        const __m128 moving = _mm_cmpgt_ps(length, _mm_set1_ps(0.00001f));
        const __m128 inverse = _mm_div_ps(one, length);
        const __m128 direction[3] = {_mm_and_ps(moving, _mm_mul_ps(v[0], inverse)), _mm_and_ps(moving, _mm_mul_ps(v[1], inverse)),
            _mm_and_ps(moving, _mm_mul_ps(v[2], inverse))};
        StoreRequests3(stages.direction, first, direction);
        _mm_store_ps(stages.forwardLength + first, _mm_sqrt_ps(DotLanes(direction, direction)));
        _mm_store_ps(stages.looks + first, moving);
    }
    // LookRotationToMatrix with up the z axis turning to y as the direction nears z: its z and x.
    for (int first = 0; first < end; first += 4)
    {
        // Parents at rest have the identity orientation: the look rotation of no direction fails.
        if (_mm_movemask_ps(_mm_load_ps(stages.looks + first)) == 0)
            continue;
        __m128 direction[3];
        LoadRequests3(direction, stages.direction, first);
        const __m128 forwardLength = _mm_load_ps(stages.forwardLength + first);
        const __m128 d = _mm_andnot_ps(signBit, direction[2]);
        const __m128 rest = _mm_sub_ps(one, d);
        const __m128 up[3] = {_mm_add_ps(_mm_mul_ps(zero, rest), _mm_mul_ps(zero, d)), _mm_add_ps(_mm_mul_ps(zero, rest), _mm_mul_ps(one, d)),
            _mm_add_ps(_mm_mul_ps(one, rest), _mm_mul_ps(zero, d))};
        const __m128 z[3] = {_mm_div_ps(direction[0], forwardLength), _mm_div_ps(direction[1], forwardLength), _mm_div_ps(direction[2], forwardLength)};
        __m128 x[3];
        CrossLanes(up, z, x);
        const __m128 xLength = _mm_sqrt_ps(DotLanes(x, x));
        // The scalar test fails below the limits; NaN passes them.
        const __m128 looks = _mm_and_ps(_mm_cmpnlt_ps(forwardLength, _mm_set1_ps(1e-5f)), _mm_cmpnlt_ps(xLength, _mm_set1_ps(1e-5f)));
        StoreRequests3(stages.z, first, z);
        StoreRequests3(stages.x, first, x);
        _mm_store_ps(stages.xLength + first, xLength);
        _mm_store_ps(stages.looks + first, looks);
    }
    // Its y and the orthonormality test, identity where it fails; times the emitter rotation,
    // of which only the z axis is needed; into the simulation space; the direction.
    const ParticleSystemState& state = target.GetState();
    const Matrix3x3f& e = state.emitterRotation;
    const __m128 e02 = _mm_set1_ps(e.Get(0, 2)), e12 = _mm_set1_ps(e.Get(1, 2)), e22 = _mm_set1_ps(e.Get(2, 2));
    const bool toLocal = target.GetMainSettings().moveWithTransform != 1;
    const Matrix4x4f& w = state.worldToLocal;
    const __m128 scale = _mm_set1_ps(state.emitterScale.z);
    __m128 identityDirection[3];
    bool haveIdentityDirection = false;
    for (int first = 0; first < end; first += 4)
    {
        __m128 z[3] = {zero, zero, zero}, x[3] = {zero, zero, zero}, y[3] = {zero, zero, zero};
        __m128 looks = _mm_load_ps(stages.looks + first);
        if (_mm_movemask_ps(looks) != 0)
        {
            LoadRequests3(z, stages.z, first);
            LoadRequests3(x, stages.x, first);
            const __m128 xLength = _mm_load_ps(stages.xLength + first);
            for (__m128& c : x)
                c = _mm_div_ps(c, xLength);
            CrossLanes(z, x, y);
            const __m128 unit = _mm_cmple_ps(_mm_andnot_ps(signBit, _mm_sub_ps(DotLanes(y, y), one)), _mm_set1_ps(1e-6f));
            looks = _mm_and_ps(looks, unit);
        }
        const bool identity = _mm_movemask_ps(looks) == 0;
        if (identity && haveIdentityDirection)
        {
            // Every identity lane leaves the same way.
            if (toLocal)
                MoveIntoSimulationSpace(w, first, nullptr);
            StoreRequests3(m_Direction, first, identityDirection);
            continue;
        }
        __m128 axis[3];
        for (int row = 0; row < 3; ++row)
        {
            const __m128 r0 = PickByMask(looks, x[row], row == 0 ? one : zero);
            const __m128 r1 = PickByMask(looks, y[row], row == 1 ? one : zero);
            const __m128 r2 = PickByMask(looks, z[row], row == 2 ? one : zero);
            axis[row] = _mm_add_ps(_mm_add_ps(_mm_mul_ps(r0, e02), _mm_mul_ps(r1, e12)), _mm_mul_ps(r2, e22));
        }
        if (toLocal)
            MoveIntoSimulationSpace(w, first, axis);
        for (__m128& c : axis)
            c = _mm_mul_ps(c, scale);
        // InitialModule::EmissionDirection.
        const __m128 squared = DotLanes(axis, axis);
        const __m128 usable = _mm_cmpgt_ps(squared, _mm_set1_ps(1e-30f));
        const __m128 normaliser = _mm_div_ps(one, _mm_sqrt_ps(squared));
        __m128 direction[3];
        for (int a = 0; a < 3; ++a)
            direction[a] = _mm_and_ps(usable, _mm_mul_ps(axis[a], normaliser));
        StoreRequests3(m_Direction, first, direction);
        if (identity)
        {
            for (int a = 0; a < 3; ++a)
                identityDirection[a] = direction[a];
            haveIdentityDirection = true;
        }
    }
}

void SubEmitterSpawnLanes::MoveIntoSimulationSpace(const Matrix4x4f& w, int first, __m128 axis[3])
{
    __m128 p[3], v[3], movedAxis[3], movedPosition[3], movedVelocity[3];
    LoadRequests3(p, m_Position, first);
    LoadRequests3(v, m_Velocity, first);
    for (int row = 0; row < 3; ++row)
    {
        const __m128 w0 = _mm_set1_ps(w.Get(row, 0)), w1 = _mm_set1_ps(w.Get(row, 1)), w2 = _mm_set1_ps(w.Get(row, 2));
        if (axis != nullptr)
            movedAxis[row] = _mm_add_ps(_mm_add_ps(_mm_mul_ps(w0, axis[0]), _mm_mul_ps(w1, axis[1])), _mm_mul_ps(w2, axis[2]));
        movedPosition[row] = _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(w0, p[0]), _mm_mul_ps(w1, p[1])), _mm_mul_ps(w2, p[2])), _mm_set1_ps(w.Get(row, 3)));
        movedVelocity[row] = _mm_add_ps(_mm_add_ps(_mm_mul_ps(w0, v[0]), _mm_mul_ps(w1, v[1])), _mm_mul_ps(w2, v[2]));
    }
    if (axis != nullptr)
        for (int row = 0; row < 3; ++row)
            axis[row] = movedAxis[row];
    StoreRequests3(m_Position, first, movedPosition);
    StoreRequests3(m_Velocity, first, movedVelocity);
}

SubEmitterSpawnLanes::GroupLanes SubEmitterSpawnLanes::NextGroup(Cursor& cursor) const
{
    GroupLanes lanes;
    const uint64_t* particles = m_Batch.particles;
    const int r = cursor.request;
    if (cursor.index + 4 <= particles[r])
    {
        // Four more of one request.
        for (int lane = 0; lane < 4; ++lane)
        {
            lanes.request[lane] = r;
            lanes.index[lane] = float(cursor.index++);
        }
        lanes.layout = kOneRequest;
        return lanes;
    }
    if (cursor.index == 1 && particles[r] == 1 && r + 4 < m_Batch.count && particles[r + 1] == 1 && particles[r + 2] == 1 && particles[r + 3] == 1
        && particles[r + 4] == 1)
    {
        // The next four requests, of one particle each.
        for (int lane = 0; lane < 4; ++lane)
        {
            lanes.request[lane] = r + 1 + lane;
            lanes.index[lane] = 0.0f;
        }
        cursor.request = r + 4;
        lanes.layout = kFourRequests;
        return lanes;
    }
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
    const int* request = lanes.request;
    if (request[0] == request[3])
        lanes.layout = kOneRequest;
    else if (request[1] == request[0] + 1 && request[2] == request[0] + 2 && request[3] == request[0] + 3)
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

template<SubEmitterSpawnLanes::GroupLayout kLayout>
void SubEmitterSpawnLanes::Gather(const GroupLanes& lanes, InitialStartLanes& values, __m128 velocity[3], NewParticleTiming& timing) const
{
    values.curveTime = RequestLanes<kLayout>(m_Batch.timeFactor, lanes);
    RequestLanes3<kLayout>(values.position, m_Position, lanes);
    RequestLanes3<kLayout>(values.direction, m_Direction, lanes);
    RequestLanes3<kLayout>(values.sizeScale, m_Batch.size, lanes);
    RequestLanes3<kLayout>(values.rotationOffset, m_Batch.rotation, lanes);
    RequestLanes3<kLayout>(values.axisOfRotation, m_AxisOfRotation, lanes);
    values.lifetimeScale = RequestLanes<kLayout>(m_Batch.lifetimeFactor, lanes);
    for (int lane = 0; lane < 4; ++lane)
        values.colorScale[lane] = m_Batch.color[lanes.request[lane]];
    RequestLanes3<kLayout>(velocity, m_Velocity, lanes);
    timing.k = _mm_loadu_ps(lanes.index);
    timing.rateCount = RequestLanes<kLayout>(m_Batch.rateCount, lanes);
    timing.interval = RequestLanes<kLayout>(m_Batch.interval, lanes);
    timing.accumulator = RequestLanes<kLayout>(m_Batch.accumulator, lanes);
    timing.step = RequestLanes<kLayout>(m_Batch.emittingTime, lanes);
}

void SubEmitterSpawnLanes::StartGroups(ParticleSystemUpdateData& data, ParticleSystemParticles& particles, size_t written, size_t end) const
{
    InitialModule& initial = data.modules->m_InitialModule;
    const bool spawnsBirths = data.modules->m_SubModule.GetEnabled() && data.birthSubEmitterCount > 0;
    InitialStartLanes values;
    values.scalesColor = m_Batch.tinted;
    NewParticleTiming timing;
    timing.timeOffset = _mm_setzero_ps();
    Cursor cursor;
    for (size_t i = written; i < end; i += 4)
    {
        // Each group goes through what one emission's initialisation does to all of its
        // particles, in the same order: start values, start speed, catch-up. No step reads
        // another group, and each random sequence is drawn from in group order either way.
        const GroupLanes lanes = NextGroup(cursor);
        __m128 velocity[3];
        switch (lanes.layout)
        {
            case kOneRequest: Gather<kOneRequest>(lanes, values, velocity, timing); break;
            case kFourRequests: Gather<kFourRequests>(lanes, values, velocity, timing); break;
            default: Gather<kMixed>(lanes, values, velocity, timing); break;
        }
        initial.StartGroup(particles, i, values);
        ParticleSystem::ApplyStartSpeedAndInheritVelocityToGroup(*data.modules, particles, i, velocity, values.curveTime, true, true);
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
