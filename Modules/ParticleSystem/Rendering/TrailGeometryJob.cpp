// The trail batch's job body: every trail of one system into its range of the trail chunk.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <xmmintrin.h>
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

// Every cache line of [p, p + bytes) asked for ahead of its reads.
void PrefetchBytes(const void* p, size_t bytes)
{
    if (bytes == 0)
        return;
    const uintptr_t line = 64;
    const uintptr_t begin = reinterpret_cast<uintptr_t>(p) & ~(line - 1);
    const uintptr_t end = reinterpret_cast<uintptr_t>(p) + bytes;
    for (uintptr_t a = begin; a < end; a += line)
        _mm_prefetch(reinterpret_cast<const char*>(a), _MM_HINT_T0);
}

// The trail of particle i as a line: the head, then the records newest first, which the analysis
// reads from the ring itself.
void TrailLineOf(const ParticleSystemParticles& particles, const ParticleTrailJobData& job, size_t i, Vector3f& head, LineSegmentsRequest& line)
{
    static_assert(sizeof(ParticleTrailRecord) == 4 * sizeof(float), "records of four floats");
    const uint64_t ringLength = particles.GetTrailRingLength();
    const uint64_t n = particles.TrailCounts()[i];
    const uint64_t newest = (particles.TrailStarts()[i] + n - 1) % ringLength;
    const ParticleTrailRecord* row = particles.TrailRow(i);
    const Vector3f position(particles.Channel(kParticlePositionX)[i], particles.Channel(kParticlePositionY)[i], particles.Channel(kParticlePositionZ)[i]);
    // An expired particle that lingers for its trail in world space would otherwise drag the
    // trail's head along with the moving emitter.
    if (job.headsInWorld && particles.Channel(kParticleAge)[i] > 100.0f)
        head = Vector3f(row[newest].x, row[newest].y, row[newest].z);
    else
        head = job.headsInWorld ? job.localToWorld.MultiplyPoint3(position) : position;
    line.points = &head;
    line.drawnPoints = int32_t(n + 1);
    line.ring = &row->x;
    line.ringLength = ringLength;
    line.ringNewest = newest;
}

// The records the next group's trails will read, asked for while this group is worked on: the
// rings were written long before and have mostly left the cache, and each trail starts a new
// stream that the processor would otherwise only pick up after its first misses.
void PrefetchTrailRecords(const ParticleSystemParticles& particles, size_t first, size_t end)
{
    const size_t ringLength = particles.GetTrailRingLength();
    for (size_t j = first; j < end; ++j)
    {
        const size_t n = size_t(std::min<uint64_t>(particles.TrailCounts()[j], ringLength));
        if (n == 0)
            continue;
        const ParticleTrailRecord* row = particles.TrailRow(j);
        const size_t start = size_t(particles.TrailStarts()[j] % ringLength);
        const size_t firstRun = std::min(n, ringLength - start);
        PrefetchBytes(row + start, firstRun * sizeof(ParticleTrailRecord));
        PrefetchBytes(row, (n - firstRun) * sizeof(ParticleTrailRecord));
    }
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

// The trail colours that are one colour for every particle of the system (a gradient in its
// one-colour mode ignores the time and the random value), evaluated once for all of them.
struct SystemTrailColors
{
    bool lifetimeKnown;
    ColorRGBA32 lifetime;
    bool overTrailKnown;
    ColorRGBA32 overTrail;
};

SystemTrailColors SystemTrailColorsOf(const TrailModule& trail)
{
    SystemTrailColors c;
    c.lifetimeKnown = trail.colorOverLifetime.GetMode() == kGradientModeColor;
    c.lifetime = c.lifetimeKnown ? colorpass::EvaluateOne(trail.colorOverLifetime, 0.0f, 0.0f) : ColorRGBA32();
    c.overTrailKnown = trail.colorOverTrail.GetMode() == kGradientModeColor;
    c.overTrail = c.overTrailKnown ? colorpass::EvaluateOne(trail.colorOverTrail, 0.0f, 0.0f) : ColorRGBA32();
    return c;
}

ColorRGBA32 LifetimeColor(const ParticleSystemParticles& particles, const TrailModule& trail, const SystemTrailColors& colors, size_t i, uint32_t seed)
{
    if (colors.lifetimeKnown)
        return colors.lifetime;
    // The lifetimes as the particle record holds them.
    const float inverseLifetime = particles.Channel(kParticleInverseStartLifetime)[i];
    const float remainingLifetime = (1.0f - particles.Channel(kParticleAge)[i] * 0.01f) / inverseLifetime;
    const float startLifetime = 1.0f / inverseLifetime;
    const float t = startLifetime != 0.0f ? (startLifetime - remainingLifetime) / startLifetime : 0.0f;
    return colorpass::EvaluateOne(trail.colorOverLifetime, t, ParticleRandom01(seed, kTrailLifetimeColorRandomOffset));
}

// What the strip builder needs of particle i beyond its points, written in place: the colour is
// put together a byte at a time, and a copy of the whole record read back right after would wait
// for those stores to reach the cache.
void FillTrailParams(const ParticleSystemParticles& particles, const ParticleSystemModules& modules, const ParticleTrailJobData& job, size_t i,
                     float uniformScale, bool swap, const SystemTrailColors& colors, TrailStripParams& params)
{
    const TrailModule& trail = modules.m_TrailModule;
    const uint32_t seed = particles.RandomSeeds()[i];
    const ColorRGBA32 lifetimeColor = LifetimeColor(particles, trail, colors, i, seed);
    params.widthOverTrail = &trail.widthOverTrail;
    params.colorOverTrail = &trail.colorOverTrail;
    params.widthRandom = ParticleRandom01(seed, kTrailWidthRandomOffset);
    params.colorRandom = ParticleRandom01(seed, kTrailColorRandomOffset);
    params.width = TrailWidth(particles, job, i) * uniformScale;
    params.color = colorlookup8::Mul256(TrailBaseColor(particles, modules, job, i), lifetimeColor);
    params.textureMode = trail.textureMode;
    params.swapColorBytes = swap;
    params.oneColorOverTrail = colors.overTrailKnown;
    params.colorOverTrailOnce = colors.overTrail;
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

    // One scratch block for the analyses of a group of trails.
    const size_t pointCapacity = ringLength + 1;
    const size_t segmentBytes = (LineSegments::BytesFor(int32_t(pointCapacity), false) + 15) / 16 * 16;
    uint8_t* scratch = static_cast<uint8_t*>(TOVAN_MALLOC_NULL(kMemTempAlloc, kTrailGroup * segmentBytes));
    if (scratch == nullptr)
    {
        std::memset(out, 0, size_t(end - out));
        return;
    }
    LineSegments blocks[kTrailGroup];
    LineSegments* segments[kTrailGroup];
    for (int32_t g = 0; g < kTrailGroup; ++g)
    {
        // The block lies inside the scratch, so Allocate cannot fail.
        const bool placed = blocks[g].Allocate(int32_t(pointCapacity), false, scratch + size_t(g) * segmentBytes, segmentBytes);
        Assert(placed);
        (void)placed;
        segments[g] = &blocks[g];
    }

    const GraphicsCaps* caps = GetGraphicsCapsIfCreated();
    const bool swap = caps != nullptr && caps->hasSwappedColorByteOrder;
    const float uniformScale = std::pow(std::fabs(job.scale.x * job.scale.y * job.scale.z), 0.33333334f);
    const SystemTrailColors colors = SystemTrailColorsOf(trail);
    bool full = false;
    for (size_t i = 0; i < rows && !full;)
    {
        TrailStripParams params[kTrailGroup];
        LineSegmentsRequest requests[kTrailGroup];
        Vector3f heads[kTrailGroup];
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
            TrailLineOf(particles, job, i, heads[members], requests[members]);
            FillTrailParams(particles, modules, job, i, uniformScale, swap, colors, params[members]);
            requests[members].width = params[members].width;
            groupBytes += bytes;
            ++members;
        }
        if (members == 0)
            continue;
        PrefetchTrailRecords(particles, i, std::min(rows, i + size_t(kTrailGroup)));
        // The short strips work out their joints where they write them; the lit ones read them.
        ComputeLineSegmentsTogether(segments, requests, members, job.pointsToView, false, 0, lit);
        out = WriteTrailStrips(out, segments, params, members, job.viewToWorld, lit);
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
