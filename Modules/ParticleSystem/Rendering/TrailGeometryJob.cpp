// The trail batch's job body: every trail of one system into its range of the trail chunk.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <immintrin.h>
#include "Modules/ParticleSystem/Core/ParticleSystemParticles.h"
#include "Modules/ParticleSystem/Curves/ParticleRandom.h"
#include "Modules/ParticleSystem/Internal/ColorLookup8.h"
#include "Modules/ParticleSystem/Internal/GradientColorPass.h"
#include "Modules/ParticleSystem/Modules/ParticleSystemModules.h"
#include "Modules/ParticleSystem/Rendering/ParticleGeometryJobRecords.h"
#include "Modules/ParticleSystem/Rendering/ParticleRenderData.h"
#include "Modules/ParticleSystem/Rendering/TrailGeometry.h"
#include "Runtime/Graphics/Lines/LineStripBuilder.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Shaders/GraphicsCaps.h"

namespace
{
// Trails analysed together: their smoothing chains overlap.
constexpr int32_t kTrailGroup = kLineSegmentsTogether;
// The group's points stay on the stack up to about 8 KB.
constexpr size_t kTrailPointsOnStack = 7984 / (kTrailGroup * sizeof(Vector3f));

// Four records, oldest first, as four packed points newest first: the three registers of
// (d.xyz c.x) (c.yz b.xy) (b.z a.xyz) for records a, b, c, d.
inline void StoreFourReversed(const ParticleTrailRecord* r, Vector3f* to)
{
    static_assert(sizeof(ParticleTrailRecord) == 16 && sizeof(Vector3f) == 12, "records of four floats, points of three");
    const float* f = &r->x;
    const __m128 a = _mm_loadu_ps(f), b = _mm_loadu_ps(f + 4), c = _mm_loadu_ps(f + 8), d = _mm_loadu_ps(f + 12);
    float* out = &to->x;
    _mm_storeu_ps(out, _mm_shuffle_ps(d, _mm_shuffle_ps(d, c, _MM_SHUFFLE(0, 0, 2, 2)), _MM_SHUFFLE(2, 0, 1, 0)));
    _mm_storeu_ps(out + 4, _mm_shuffle_ps(c, b, _MM_SHUFFLE(1, 0, 2, 1)));
    _mm_storeu_ps(out + 8, _mm_shuffle_ps(_mm_shuffle_ps(b, a, _MM_SHUFFLE(0, 0, 2, 2)), a, _MM_SHUFFLE(2, 1, 2, 0)));
}

// The trail's points: the head, then the records newest first. Answers the point count.
int32_t GatherTrailPoints(const ParticleSystemParticles& particles, const ParticleTrailJobData& job, size_t i, Vector3f* points)
{
    const uint64_t ringLength = particles.GetTrailRingLength();
    const uint64_t n = particles.TrailCounts()[i];
    const uint64_t start = particles.TrailStarts()[i];
    const ParticleTrailRecord* row = particles.TrailRow(i);
    // The ring in runs up to its end (two for a ring that wraps once): no division per point.
    Vector3f* to = points + n;
    for (uint64_t at = start % ringLength; to != points; at = 0)
    {
        const uint64_t run = std::min(uint64_t(to - points), ringLength - at);
        const ParticleTrailRecord* r = row + at;
        const ParticleTrailRecord* const runEnd = r + run;
        // Four at a time while the four points stay clear of the head's slot.
        for (; runEnd - r >= 4 && to - points >= 4; r += 4, to -= 4)
            StoreFourReversed(r, to - 3);
        for (; r != runEnd; ++r, --to)
            *to = Vector3f(r->x, r->y, r->z);
    }
    const Vector3f position(particles.Channel(kParticlePositionX)[i], particles.Channel(kParticlePositionY)[i], particles.Channel(kParticlePositionZ)[i]);
    // An expired particle that lingers for its trail in world space would otherwise drag the
    // trail's head along with the moving emitter.
    if (job.headsInWorld && particles.Channel(kParticleAge)[i] > 100.0f)
        points[0] = points[1];
    else
        points[0] = job.headsInWorld ? job.localToWorld.MultiplyPoint3(position) : position;
    return int32_t(n + 1);
}

float TrailWidth(const ParticleSystemParticles& particles, const ParticleTrailJobData& job, size_t i)
{
    if (!job.sizeAffectsWidth)
        return 1.0f;
    const ParticleChannel x = particles.UsesSize() ? kParticleSizeX : kParticleStartSizeX;
    const float sx = particles.Channel(x)[i];
    if (!particles.UsesSize3D())
        return sx;
    const float sy = particles.Channel(ParticleChannel(x + 1))[i];
    if (job.meshMode)
        return std::pow(sx * sy * particles.Channel(ParticleChannel(x + 2))[i], 0.33333334f);
    return std::sqrt(sx * sy);
}

ColorRGBA32 TrailBaseColor(const ParticleSystemParticles& particles, const ParticleSystemModules& modules, const ParticleTrailJobData& job, size_t i)
{
    if (!job.inheritParticleColor)
        return ColorRGBA32(255, 255, 255, 255);
    ColorRGBA32 color = particles.Colors()[i];
    // Only the colour modules read the whole particle record.
    if (!modules.m_ColorModule.GetEnabled() && !modules.m_ColorBySpeedModule.GetEnabled())
        return color;
    Particle particle;
    particles.CopyParticle(&particle, 1, i);
    if (modules.m_ColorModule.GetEnabled())
        modules.m_ColorModule.ApplyToParticle(particle, color);
    if (modules.m_ColorBySpeedModule.GetEnabled())
        modules.m_ColorBySpeedModule.ApplyToParticle(particle, color);
    return color;
}

// What the strip builder needs of particle i beyond its points.
TrailStripParams TrailParamsOf(const ParticleSystemParticles& particles, const ParticleSystemModules& modules, const ParticleTrailJobData& job, size_t i,
                               float uniformScale, bool swap)
{
    const TrailModule& trail = modules.m_TrailModule;
    const uint32_t seed = particles.RandomSeeds()[i];
    // The lifetimes as the particle record holds them.
    const float inverseLifetime = particles.Channel(kParticleInverseStartLifetime)[i];
    const float remainingLifetime = (1.0f - particles.Channel(kParticleAge)[i] * 0.01f) / inverseLifetime;
    const float startLifetime = 1.0f / inverseLifetime;
    const float t = startLifetime != 0.0f ? (startLifetime - remainingLifetime) / startLifetime : 0.0f;
    const ColorRGBA32 lifetimeColor = colorpass::EvaluateOne(trail.colorOverLifetime, t, ParticleRandom01(seed, kTrailLifetimeColorRandomOffset));
    TrailStripParams params;
    params.widthOverTrail = &trail.widthOverTrail;
    params.colorOverTrail = &trail.colorOverTrail;
    params.widthRandom = ParticleRandom01(seed, kTrailWidthRandomOffset);
    params.colorRandom = ParticleRandom01(seed, kTrailColorRandomOffset);
    params.width = TrailWidth(particles, job, i) * uniformScale;
    params.color = colorlookup8::Mul256(TrailBaseColor(particles, modules, job, i), lifetimeColor);
    params.textureMode = trail.textureMode;
    params.swapColorBytes = swap;
    return params;
}

void WriteTrails(const ParticleGeometryOutput& request, const ParticleTrailJobData& job)
{
    const ParticleSystemParticles& particles = *job.shared.particles;
    const ParticleSystemModules& modules = *job.shared.modules;
    const TrailModule& trail = modules.m_TrailModule;
    const bool lit = trail.generateLightingData;
    const uint32_t stride = lit ? kLitTrailVertexStride : kUnlitTrailVertexStride;
    uint8_t* out = static_cast<uint8_t*>(request.vertices);
    uint8_t* const end = out + size_t(request.vertexCount) * stride;
    const size_t ringLength = particles.GetTrailRingLength();
    const size_t rows = std::min(particles.GetCount(), particles.GetTrailRows());
    if (ringLength == 0 || rows == 0 || stride != request.stride)
    {
        std::memset(out, 0, size_t(end - out));
        return;
    }

    // One scratch block for the points and the analyses of a group of trails; short rings keep
    // their points on the stack.
    const size_t pointCapacity = ringLength + 1;
    const size_t segmentBytes = (LineSegments::BytesFor(int32_t(pointCapacity), false) + 15) / 16 * 16;
    const bool pointsOnStack = pointCapacity <= kTrailPointsOnStack;
    const size_t pointBytes = pointsOnStack ? 0 : (kTrailGroup * pointCapacity * sizeof(Vector3f) + 15) / 16 * 16;
    Vector3f stackPoints[kTrailGroup * kTrailPointsOnStack];
    uint8_t* scratch = static_cast<uint8_t*>(TOVAN_MALLOC_NULL(kMemTempAlloc, pointBytes + kTrailGroup * segmentBytes));
    if (scratch == nullptr)
    {
        std::memset(out, 0, size_t(end - out));
        return;
    }
    Vector3f* points = pointsOnStack ? stackPoints : reinterpret_cast<Vector3f*>(scratch);
    LineSegments blocks[kTrailGroup];
    LineSegments* segments[kTrailGroup];
    for (int32_t g = 0; g < kTrailGroup; ++g)
    {
        // The block lies inside the scratch, so Allocate cannot fail.
        const bool placed = blocks[g].Allocate(int32_t(pointCapacity), false, scratch + pointBytes + size_t(g) * segmentBytes, segmentBytes);
        Assert(placed);
        (void)placed;
        segments[g] = &blocks[g];
    }

    const GraphicsCaps* caps = GetGraphicsCapsIfCreated();
    const bool swap = caps != nullptr && caps->hasSwappedColorByteOrder;
    const float uniformScale = std::pow(std::fabs(job.scale.x * job.scale.y * job.scale.z), 0.33333334f);
    bool full = false;
    for (size_t i = 0; i < rows && !full;)
    {
        TrailStripParams params[kTrailGroup];
        LineSegmentsRequest requests[kTrailGroup];
        int32_t members = 0;
        uint64_t groupBytes = 0;
        for (; i < rows && members < kTrailGroup; ++i)
        {
            const uint64_t n = particles.TrailCounts()[i];
            if (n == 0)
                continue;
            // The range was sized from the rings when the batch was scheduled; never write past it.
            const uint64_t bytes = TrailStripVertexCount(n) * stride;
            if (bytes > uint64_t(end - out) - groupBytes)
            {
                full = true;
                break;
            }
            Vector3f* trailPoints = points + size_t(members) * pointCapacity;
            const int32_t pointCount = GatherTrailPoints(particles, job, i, trailPoints);
            params[members] = TrailParamsOf(particles, modules, job, i, uniformScale, swap);
            requests[members] = LineSegmentsRequest{trailPoints, pointCount, params[members].width};
            groupBytes += bytes;
            ++members;
        }
        if (members == 0)
            continue;
        ComputeLineSegmentsTogether(segments, requests, members, job.pointsToView, false, 0);
        for (int32_t m = 0; m < members; ++m)
            out = WriteTrailStrip(out, *segments[m], params[m], job.viewToWorld, lit);
    }
    // Whatever stays unwritten collapses onto one point instead of drawing stale chunk bytes.
    std::memset(out, 0, size_t(end - out));
    TOVAN_FREE(kMemTempAlloc, scratch);
}
}

void ParticleTrailGeometryJob::Execute(void* requests, uint32_t index)
{
    const ParticleGeometryOutput& request = static_cast<const ParticleGeometryOutput*>(requests)[index];
    ParticleTrailJobData& job = TrailRecordsOf(ParticleJobBlockOf(requests))[index];
    if (request.vertices != nullptr && job.shared.particles != nullptr && job.shared.modules != nullptr)
        WriteTrails(request, job);
    ReleaseParticleSystemSharedData(job.shared);
}
