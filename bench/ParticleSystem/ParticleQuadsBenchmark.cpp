// Particle quads for one million particles in the view, facing, stretched and horizontal modes,
// in the default layout and a ten-stream custom layout: against memcpy of the bytes written, and
// against a plain scalar generator that computes the same quads one particle at a time with
// library sine, cosine and square root.
#include "Modules/ParticleSystem/Core/ParticleSystemParticles.h"
#include "Modules/ParticleSystem/Rendering/ParticleGeometryJobParams.h"
#include "Modules/ParticleSystem/Rendering/ParticleQuads.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Threads/ThreadId.h"
#include "bench/BenchRatioReporter.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace
{
const size_t kParticles = 1000000;
// The runs' first argument: 0 view-facing billboards, 1 camera-facing, 2 stretched, 3 horizontal.
const uint16_t kModes[4] = {kParticleRenderModeBillboard, kParticleRenderModeBillboard, kParticleRenderModeStretch, kParticleRenderModeHorizontalBillboard};
// Read together with kModes at the same index. Modes 0 and 1 are both billboards and differ only
// in this alignment.
const int32_t kAlignments[4] = {kParticleRenderAlignmentView, kParticleRenderAlignmentFacing, kParticleRenderAlignmentView, kParticleRenderAlignmentView};
// Position, normal, colour, then a 48-byte block: UV, centre, size, rotation, velocity, age, seed random.
const uint8_t kCustomStreams[10] = {kVertexStreamPosition, kVertexStreamNormal, kVertexStreamColor, kVertexStreamUV, kVertexStreamCenter,
                                    kVertexStreamSizeX, kVertexStreamRotation, kVertexStreamVelocity, kVertexStreamNormalizedAge, kVertexStreamSeedRandomX};

ParticleSystemParticles& Particles()
{
    static ParticleSystemParticles* particles = [] {
        ParticleSystemParticles* p = new ParticleSystemParticles();
        p->Reserve(kParticles);
        p->Resize(kParticles);
        // A fixed start value makes the sequence, and so the particles, the same in every run.
        // Adding or reordering calls to next changes all the data that follows.
        uint32_t state = 0x9E3779B9u;
        const auto next = [&state] {
            state = state * 1664525u + 1013904223u;
            // The top 24 bits are divided by 2^24, which a float holds exactly, so the result lies
            // in [0, 1) and never rounds up to 1. A state of 0x80000000 gives 0.5.
            return float(state >> 8) * (1.0f / 16777216.0f);
        };
        // The fill covers the count rounded up to four, as the quad loops do. The count is already
        // a multiple of four, so the index stays within the particles reserved above.
        for (size_t i = 0; i < RoundUpParticleCount(kParticles, 4); ++i)
        {
            for (int c = 0; c < 3; ++c)
            {
                p->Channel(ParticleChannel(kParticlePositionX + c))[i] = next() * 20.0f - 10.0f;
                p->Channel(ParticleChannel(kParticleVelocityX + c))[i] = next() * 2.0f - 1.0f;
                p->Channel(ParticleChannel(kParticleAnimatedVelocityX + c))[i] = 0.0f;
            }
            p->Channel(kParticleRotationZ)[i] = next() * 6.0f;
            p->Channel(kParticleStartSizeX)[i] = 0.1f + next();
            // Age is a percentage of the lifetime. Staying below 99 keeps every particle alive
            // under the age test of 100 in NaiveQuads, so none collapses to an empty quad.
            p->Channel(kParticleAge)[i] = next() * 99.0f;
            p->Channel(kParticleInverseStartLifetime)[i] = 0.5f;
            p->RandomSeeds()[i] = state;
            p->Colors()[i] = ColorRGBA32(255, 128, 64, 255);
        }
        return p;
    }();
    return *particles;
}

// What one run needs to generate quads. After Prepare, arrays.colors points into the colors vector
// of the same object, so a Setup must not be copied, nor its vector resized, while the arrays are
// in use.
struct Setup
{
    ParticleGeometryJobParams params;
    ParticleGeometryJobArrays arrays;
    ParticleTextureSheetInfo sheet;
    std::vector<ColorRGBA32> colors;
};

void Prepare(Setup& s, int mode, bool custom)
{
    ParticleGeometryCamera camera;
    // The view moves the world by -50 along z, which puts the camera at z = 50 in world space.
    // Particles between -10 and 10 then have view depths from -60 to -40.
    camera.worldToView.SetTranslate(Vector3f(0.0f, 0.0f, -50.0f));
    ParticleRendererSettings settings;
    settings.renderMode = kModes[mode];
    settings.renderAlignment = kAlignments[mode];
    settings.velocityScale = 0.5f;
    settings.normalDirection = 0.5f;
    if (custom)
    {
        settings.useCustomVertexStreams = true;
        SetVertexStreamList(settings.vertexStreams, kCustomStreams, 10);
        // Bytes after position, normal and colour: 2 floats of UV, 3 of centre, 1 of size, 1 of
        // rotation, 3 of velocity, 1 of age and 1 random make 12 floats, or 48 bytes. It must
        // change with kCustomStreams.
        settings.extraStreamBytes = 48;
    }
    PrepareGeometryJob(camera, ParticleGeometrySystem(), settings, s.params);
    s.colors.resize(RoundUpParticleCount(kParticles, 4));
    // The colour storage is attached before the arrays are handed to the parameter step below,
    // which also needs the params filled by PrepareGeometryJob.
    s.arrays.colors = s.colors.data();
    PrepareParticleGeometryParameters(s.sheet, s.arrays, Particles(), s.params);
}

// One output buffer shared by all runs. It only grows, so it may be larger than asked for, and
// growth can move the data: fetch data() after the call. Filling it with zeros also touches the
// memory before timing starts.
std::vector<uint8_t>& Destination(size_t bytes)
{
    static std::vector<uint8_t> out;
    if (out.size() < bytes)
        out.assign(bytes, 0);
    return out;
}

void BM_Quads_Ours(benchmark::State& state)
{
    Setup s;
    Prepare(s, int(state.range(0)), state.range(1) != 0);
    // The generator is chosen once, outside the timed loop, from the finished params, so the
    // choice costs nothing per iteration.
    const ParticleQuadGenerator generate = SelectParticleQuadGenerator(s.params, s.sheet, Particles());
    const size_t bytes = RoundUpParticleCount(kParticles, 4) * 4 * GetParticleQuadVertexBytes(s.params);
    std::vector<uint8_t>& out = Destination(bytes);
    for (auto _ : state)
    {
        generate(ParticleQuadOutput{out.data(), bytes}, s.params, s.sheet, Particles(), s.arrays);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    // The byte count gives the run a bandwidth, which main compares with that of the memcpy run of
    // the same layout.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}

void BM_Quads_Memcpy(benchmark::State& state)
{
    // The size comes in as the argument, registered from LayoutBytes, so this run copies as much
    // as a quad run of that layout writes.
    const size_t bytes = size_t(state.range(0));
    static std::vector<uint8_t> source;
    source.assign(bytes, 1);
    std::vector<uint8_t>& out = Destination(bytes);
    for (auto _ : state)
    {
        std::memcpy(out.data(), source.data(), bytes);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}

// The reference: one particle at a time, the mode tested per particle, library maths.
struct NaiveVertex
{
    float position[3];
    float normal[3];
    uint32_t color;
    // These bring the vertex to 12 + 12 + 4 + 8 = 36 bytes, the default layout size used by
    // LayoutBytes.
    float u, v;
};

// Normalises v, or returns the fallback when its length is under about 1e-15. A NaN length also
// fails the comparison and gives the fallback.
Vector3f UnitOr(const Vector3f& v, const Vector3f& fallback)
{
    const float sq = Dot(v, v);
    return sq > 1e-30f ? v / std::sqrt(sq) : fallback;
}

// The ten-stream vertex: the default one's position, normal and colour, then u, v, centre, size,
// rotation, velocity, normalised age and one seed random, all computed per vertex.
struct NaiveCustomVertex
{
    float position[3];
    float normal[3];
    uint32_t color;
    float u, v;
    float center[3];
    float size, rotation;
    float velocity[3];
    float age, random;
};
// 28 bytes of position, normal and colour plus the 48-byte block. LayoutBytes uses the same 76,
// and NaiveQuads tells the two vertex types apart by this size.
static_assert(sizeof(NaiveCustomVertex) == 76, "the benchmark's custom layout");

// Mixes a seed into 23 bits and scales them to the range 0 to 1. The largest value, 8388607, times
// the factor comes to about 1, so the upper end can be reached.
float NaiveHash(uint32_t x)
{
    const uint32_t t = x ^ (x << 11);
    const uint32_t w = x * 0x6AB51B9Du + 0x714ACB3Fu;
    return float((t ^ (t >> 8) ^ w ^ (w >> 19)) & 0x7FFFFFu) * 1.1920930376e-7f;
}

// Writes four vertices per particle for the count rounded up to four, so out must have room for
// all of them. The vertex type alone decides whether the custom streams are written.
template<class Vertex>
void NaiveQuads(const Setup& s, const ParticleSystemParticles& p, Vertex* out)
{
    const ParticleGeometryJobParams& params = s.params;
    // The first two columns of viewToWorld are the camera's right and up axes in world space, and
    // the fourth is its position, (0, 0, 50) with the view set in Prepare.
    const Vector3f right(params.viewToWorld.Get(0, 0), params.viewToWorld.Get(1, 0), params.viewToWorld.Get(2, 0));
    const Vector3f up(params.viewToWorld.Get(0, 1), params.viewToWorld.Get(1, 1), params.viewToWorld.Get(2, 1));
    const Vector3f camera(params.viewToWorld.Get(0, 3), params.viewToWorld.Get(1, 3), params.viewToWorld.Get(2, 3));
    const Vector3f flatA = params.viewToWorld.MultiplyVector3(params.billboardAxisA);
    const Vector3f flatB = params.viewToWorld.MultiplyVector3(params.billboardAxisB);
    // Corners run top left, top right, bottom right, bottom left, in step with the order of
    // offsets below.
    const float us[4] = {0, 1, 1, 0}, vs[4] = {1, 1, 0, 0};
    for (size_t i = 0; i < RoundUpParticleCount(p.GetCount(), 4); ++i)
    {
        const Vector3f local(p.Channel(kParticlePositionX)[i], p.Channel(kParticlePositionY)[i], p.Channel(kParticlePositionZ)[i]);
        const Vector3f world = params.simulationToWorld.MultiplyPoint3(local);
        const Vector3f velocity(p.Channel(kParticleVelocityX)[i] + p.Channel(kParticleAnimatedVelocityX)[i],
                                p.Channel(kParticleVelocityY)[i] + p.Channel(kParticleAnimatedVelocityY)[i],
                                p.Channel(kParticleVelocityZ)[i] + p.Channel(kParticleAnimatedVelocityZ)[i]);
        const float size = p.Channel(kParticleStartSizeX)[i];
        // Half the quad's size. An expired particle gets 0, so its quad has no area but still
        // fills its four slots in the output; a live one is at least 1e-6 wide.
        const float h = p.Channel(kParticleAge)[i] < 100.0f ? 0.5f * std::max(size, 1e-6f) : 0.0f;
        const float angle = p.Channel(kParticleRotationZ)[i];
        Vector3f offsets[4];
        if (params.settings.renderMode == kParticleRenderModeStretch)
        {
            const Vector3f head = params.worldToView.MultiplyPoint3(world);
            const Vector3f v = params.simulationToView.MultiplyVector3(velocity);
            const float speed = Magnitude(v);
            const float inv = speed > 0.0f ? 1.0f / speed : 0.0f;
            // The streak's length is size * lengthScale plus speed * velocityScale; at speed 2 and
            // scale 0.5 the second part adds 1 unit. At speed 0, inv is 0 and the tail falls on
            // the head, which leaves an empty quad.
            const Vector3f tail = head - v * (size * params.settings.lengthScale * inv + params.settings.velocityScale);
            // The cross product is normal to the plane through the eye, head and tail. Dropping
            // its z gives the width direction on the screen; motion straight along the line of
            // sight gives zero, and so no width.
            const Vector3f across = Cross(tail, head);
            const Vector3f w = UnitOr(Vector3f(across.x, across.y, 0.0f), Vector3f()) * h;
            const Vector3f o = params.viewToWorld.MultiplyVector3(w);
            const Vector3f tailWorld = params.viewToWorld.MultiplyPoint3(tail);
            // Corners 0 and 3 lie at the head, 1 and 2 at the tail, all relative to the particle's
            // position.
            offsets[0] = o, offsets[1] = tailWorld - world + o, offsets[2] = tailWorld - world - o, offsets[3] = -o;
        }
        else
        {
            Vector3f x = right, y = up;
            if (params.settings.renderMode != kParticleRenderModeBillboard)
                x = flatA, y = flatB;
            else if (params.settings.renderAlignment == kParticleRenderAlignmentFacing)
            {
                // The axes are rebuilt per particle, perpendicular to the line from the camera.
                // The fallbacks cover a particle at the camera itself and one lying straight along
                // the up axis.
                const Vector3f f = UnitOr(world - camera, Vector3f(0, 0, 1));
                x = UnitOr(Cross(up, f), Vector3f(1, 0, 0));
                y = Cross(f, x);
            }
            const float c = std::cos(angle), sn = std::sin(angle);
            // Both axes turn by the same angle in their own plane. At angle 0 they are unchanged;
            // at a quarter turn rx is -y and ry is x.
            const Vector3f rx = x * c - y * sn, ry = x * sn + y * c;
            offsets[0] = (ry - rx) * h, offsets[1] = (ry + rx) * h, offsets[2] = -offsets[0], offsets[3] = -offsets[1];
        }
        uint32_t color;
        std::memcpy(&color, &s.arrays.colors[i], 4);
        for (int k = 0; k < 4; ++k)
        {
            Vertex& vertex = out[i * 4 + size_t(k)];
            const Vector3f corner = world + offsets[k];
            // The flat normal is bent outwards towards the corner and not normalised afterwards. A
            // collapsed quad has zero offsets, so it keeps the flat normal.
            const Vector3f normal = params.flatNormal + UnitOr(offsets[k], Vector3f()) * params.normalBendScale;
            std::memcpy(vertex.position, &corner, 12);
            std::memcpy(vertex.normal, &normal, 12);
            vertex.color = color;
            vertex.u = us[k];
            vertex.v = vs[k];
            // The test has to be constexpr: NaiveVertex has no centre, size or later members, so
            // the branch must be discarded for it to compile.
            if constexpr (sizeof(Vertex) == sizeof(NaiveCustomVertex))
            {
                const Vector3f worldVelocity = params.simulationToWorld.MultiplyVector3(velocity);
                std::memcpy(vertex.center, &world, 12);
                vertex.size = size;
                vertex.rotation = angle;
                std::memcpy(vertex.velocity, &worldVelocity, 12);
                vertex.age = p.Channel(kParticleAge)[i] * 0.01f;
                vertex.random = NaiveHash(p.RandomSeeds()[i] + 0x3FB09A55u);
            }
        }
    }
}

// Our generator and the plain one taking turns over the same particles and output; the ratio is
// our median call over the plain one's.
void BM_Quads_InterleavedWithNaiveScalar(benchmark::State& state)
{
    Setup s;
    const bool custom = state.range(1) != 0;
    Prepare(s, int(state.range(0)), custom);
    const ParticleQuadGenerator generate = SelectParticleQuadGenerator(s.params, s.sheet, Particles());
    const size_t bytes = RoundUpParticleCount(kParticles, 4) * 4 * GetParticleQuadVertexBytes(s.params);
    const size_t naiveBytes = RoundUpParticleCount(kParticles, 4) * 4 * (custom ? sizeof(NaiveCustomVertex) : sizeof(NaiveVertex));
    // Both generators write to the same memory, so the buffer is sized for the larger of the two.
    std::vector<uint8_t>& out = Destination(std::max(bytes, naiveBytes));
    const auto ours = [&] {
        generate(ParticleQuadOutput{out.data(), bytes}, s.params, s.sheet, Particles(), s.arrays);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    };
    const auto naive = [&] {
        if (custom)
            NaiveQuads(s, Particles(), reinterpret_cast<NaiveCustomVertex*>(out.data()));
        else
            NaiveQuads(s, Particles(), reinterpret_cast<NaiveVertex*>(out.data()));
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    };
    BenchTakingTurns turns;
    // Each timed iteration covers both generators, so the benchmark's own time says nothing about
    // either one. The results are the counters set below, and main reads the ratio counter.
    for (auto _ : state)
        turns.Run(ours, naive);
    if (turns.Reference() > 0.0)
    {
        // The medians are in seconds, hence the factor of 1000. A ratio of 0.25 means ours took a
        // quarter of the plain generator's time.
        state.counters["ours_ms"] = turns.Ours() * 1e3;
        state.counters["naive_ms"] = turns.Reference() * 1e3;
        state.counters["ratio"] = turns.Ours() / turns.Reference();
    }
}

// The default layout gives 1,000,000 * 4 * 36 = 144,000,000 bytes and the custom one 304,000,000.
// The result is both the memcpy argument and part of the name main looks up.
size_t LayoutBytes(bool custom)
{
    return RoundUpParticleCount(kParticles, 4) * 4 * (custom ? 76u : 36u);
}

// Builds a run's name as the benchmark library prints it, such as BM_Quads_Ours/2/1 for stretched
// quads in the custom layout. A negative custom leaves out the last part.
std::string Name(const char* what, int mode, int custom)
{
    return std::string("BM_Quads_") + what + "/" + std::to_string(mode) + (custom >= 0 ? "/" + std::to_string(custom) : std::string());
}
} // namespace

BENCHMARK(BM_Quads_Ours)->ArgsProduct({{0, 1, 2, 3}, {0, 1}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Quads_InterleavedWithNaiveScalar)->ArgsProduct({{0, 1, 2, 3}, {0, 1}})->Unit(benchmark::kMillisecond);
// LayoutBytes runs here during static initialisation, before main sets up the memory manager, so
// it must not depend on that set-up.
BENCHMARK(BM_Quads_Memcpy)->Arg(int64_t(LayoutBytes(false)))->Arg(int64_t(LayoutBytes(true)))->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    // The thread id and memory manager are set up before any benchmark can build particles.
    SetMainThreadId();
    GetMemoryManager().InitializeMainThread();
    benchmark::Initialize(&argc, argv);
    BenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (int custom = 0; custom < 2; ++custom)
        for (int mode = 0; mode < 4; ++mode)
        {
            const std::string ours = Name("Ours", mode, custom), copy = "BM_Quads_Memcpy/" + std::to_string(LayoutBytes(custom != 0));
            // The default layout must reach 0.3 of the memcpy bandwidth: against 10 GB/s, at least
            // 3 GB/s.
            reporter.Bandwidth(ours, copy, custom != 0 ? FractionGoal::None("the goal is set for the default layout") : FractionGoal::AtLeast(0.3));
            // At least 3x the plain generator's speed: at most a third of its time.
            reporter.CounterTimeRatio(Name("InterleavedWithNaiveScalar", mode, custom), "ratio", "the plain scalar generator (interleaved calls, medians)",
                                      TimeGoal::AtMost(1.0 / 3.0));
        }
    benchmark::Shutdown();
    return 0;
}
