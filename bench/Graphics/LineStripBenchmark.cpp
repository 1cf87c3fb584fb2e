// Building the strips of 1000 lines of 100 points with 4 corner and 4 cap vertices through the
// line strip builder, in jobs on 1 and 2 workers, against a plain scalar strip builder written
// here that writes as many vertices over the same points, and against memcpy of the written bytes.
// The thread that waits on the jobs' fence runs jobs too, so "1 worker" is that worker and the
// waiting thread; the builder alone on the calling thread is timed as well.
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstring>
#include <vector>
#include "Runtime/Graphics/Lines/LineParameters.h"
#include "Runtime/Graphics/Lines/LineStripBuilder.h"
#include "Runtime/Graphics/Lines/LineVertexCount.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Threads/ThreadId.h"
#include "bench/BenchRatioReporter.h"

namespace
{
const int kLines = 1000;
const int kPoints = 100;
const int kCorners = 4;
const int kCaps = 4;

struct LineData
{
    LineParameters* parameters = LineParameters::Create(kMemDefault);
    // All lines back to back: line l owns the points from l * kPoints up to (l + 1) * kPoints - 1.
    std::vector<Vector3f> points;
    // Shared by the builder and the plain reference, which both overwrite it from the start on
    // every iteration.
    std::vector<uint8_t> output;
    uint64_t verticesPerLine = 0;
    Matrix4x4f toView;
    Matrix4x4f toWorld;

    LineData()
    {
        parameters->numCornerVertices = kCorners;
        parameters->numCapVertices = kCaps;
        // The plain reference uses a fixed half width of 0.05, which is half of this. Change both
        // together.
        parameters->widthMultiplier = 0.1f;
        // Each line is a sine wave along x, shifted by its line number. Depth cycles through seven
        // values from -5 to -11, so neighbouring lines do not hold identical input.
        for (int l = 0; l < kLines; ++l)
            for (int p = 0; p < kPoints; ++p)
                points.push_back(Vector3f(float(p) * 0.1f, std::sin(float(p + l) * 0.3f), -5.0f - float(l % 7)));
        // The corner and cap counts must be the ones stored in the parameters above, because this
        // count fixes the size of every line's slot in the output.
        verticesPerLine = GetLineVertexCount(kPoints, false, kCorners, kCaps);
        output.resize(size_t(verticesPerLine) * kLineVertexSize * kLines);
        toView.SetIdentity();
        toWorld.SetIdentity();
    }
};

LineData& Data()
{
    static LineData data;
    return data;
}

void BuildOneLine(void* userData, uint32_t index)
{
    LineData& data = *static_cast<LineData*>(userData);
    LineStripRequest request{data.parameters, data.toView, data.toWorld, data.points.data() + size_t(index) * kPoints, kPoints, false, false};
    BuildLineStrip(data.output.data() + size_t(index) * size_t(data.verticesPerLine) * kLineVertexSize, uint32_t(data.verticesPerLine), request);
}

// Creates and tears down a job system inside the run, because each registered argument asks for a
// different worker count. Both steps lie outside the timed loop, so only scheduling, building and
// waiting are measured.
void BM_LineStrip_Ours(benchmark::State& state)
{
    LineData& data = Data();
    SetMainThreadId();
    CreateJobSystem(int32_t(state.range(0)));
    for (auto _ : state)
    {
        JobFence fence;
        ScheduleJobForEach(fence, &BuildOneLine, &data, kLines);
        // The wait has to finish inside the iteration: the next round schedules jobs that write
        // the same output slots.
        SyncJobFence(fence);
        benchmark::DoNotOptimize(data.output.data());
    }
    // Workers are stopped before the system that owns them is destroyed, and both happen before
    // the next argument creates a new one.
    StopJobSystem();
    DestroyJobSystem();
}

// The builder alone on the calling thread, without the job system around it.
void BM_LineStrip_OursOnThisThread(benchmark::State& state)
{
    LineData& data = Data();
    for (auto _ : state)
    {
        for (uint32_t l = 0; l < kLines; ++l)
            BuildOneLine(&data, l);
        benchmark::DoNotOptimize(data.output.data());
    }
}

// Six four-byte members, 24 bytes in all, written straight over the raw bytes of the shared output
// buffer.
struct PlainVertex
{
    float x, y, z;
    uint32_t color;
    float u, v;
};

// The reference: per point the perpendicular of its segment, a pair of vertices, a fan of
// interpolated offsets at inner points and a half circle from a table at both ends.
void BM_LineStrip_Plain(benchmark::State& state)
{
    LineData& data = Data();
    // Cosine and sine of a half turn cut into kCaps + 1 steps. With 4 cap vertices that is 6
    // entries, 36 degrees apart, from 0 to 180. They are computed once, ahead of the timed loop.
    float capCos[kCaps + 2], capSin[kCaps + 2];
    for (int j = 0; j <= kCaps + 1; ++j)
    {
        capCos[j] = std::cos(3.14159265f * float(j) / float(kCaps + 1));
        capSin[j] = std::sin(3.14159265f * float(j) / float(kCaps + 1));
    }
    for (auto _ : state)
    {
        // The write pointer runs on through all lines without a bounds check. A line takes 12 cap
        // vertices at each end, 2 at each end point and 10 at each of the 98 inner points: 1008
        // vertices, or 24,192 bytes, which its share of the output must hold.
        PlainVertex* out = reinterpret_cast<PlainVertex*>(data.output.data());
        for (int l = 0; l < kLines; ++l)
        {
            const Vector3f* p = data.points.data() + size_t(l) * kPoints;
            const float h = 0.05f;
            // Unit perpendicular, in x and y only, of the segment that ends at point i. Point 0
            // has no such segment and borrows the one that starts there. A segment along +x gives
            // (0, 1). The tiny term under the root keeps the division finite when two points
            // coincide.
            auto normalAt = [&](int i) {
                const int a = i == 0 ? 0 : i - 1;
                const int b = i == 0 ? 1 : i;
                const float dx = p[b].x - p[a].x, dy = p[b].y - p[a].y;
                const float inv = 1.0f / std::sqrt(dx * dx + dy * dy + 1e-12f);
                return Vector2f(-dy * inv, dx * inv);
            };
            auto put = [&](float x, float y, float z, float u, float v) { *out++ = PlainVertex{x, y, z, 0xFFFFFFFFu, u, v}; };
            for (int i = 0; i < kPoints; ++i)
            {
                const Vector2f n = normalAt(i);
                const float u = float(i) / float(kPoints - 1);
                if (i == 0)
                    for (int j = 0; j <= kCaps + 1; ++j)
                    {
                        // Rotates the normal by the table angle. For a line heading along +x the
                        // rim runs from (0, 1) through the backward side to (0, -1), so the cap
                        // bulges away from the line.
                        put(p[i].x + h * (n.x * capCos[j] - n.y * capSin[j]), p[i].y + h * (n.x * capSin[j] + n.y * capCos[j]), p[i].z, u, 0.0f);
                        // Each rim vertex is paired with the centre, so the strip fans around the
                        // end point.
                        put(p[i].x, p[i].y, p[i].z, u, 0.5f);
                    }
                if (i > 0 && i < kPoints - 1)
                {
                    // The normal of the segment leaving point i. Together with n, the normal of
                    // the one arriving, it spans the corner.
                    const Vector2f next = normalAt(i + 1);
                    for (int j = 0; j <= kCorners; ++j)
                    {
                        const float t = float(j) / float(kCorners);
                        // A straight blend with t = 0, 0.25, 0.5, 0.75 and 1. The result is not
                        // normalised again, so the offsets between the two ends are slightly
                        // shorter than h at a bend.
                        const float nx = n.x + (next.x - n.x) * t, ny = n.y + (next.y - n.y) * t;
                        put(p[i].x - h * nx, p[i].y - h * ny, p[i].z, u, 1.0f);
                        put(p[i].x + h * nx, p[i].y + h * ny, p[i].z, u, 0.0f);
                    }
                }
                else
                {
                    put(p[i].x - h * n.x, p[i].y - h * n.y, p[i].z, u, 1.0f);
                    put(p[i].x + h * n.x, p[i].y + h * n.y, p[i].z, u, 0.0f);
                }
                if (i == kPoints - 1)
                    for (int j = 0; j <= kCaps + 1; ++j)
                    {
                        // The end cap puts the centre first and the rim second, and negates the
                        // offset. The rim therefore starts on the -n side, passes ahead of the
                        // line and ends at +n.
                        put(p[i].x, p[i].y, p[i].z, u, 0.5f);
                        put(p[i].x - h * (n.x * capCos[j] - n.y * capSin[j]), p[i].y - h * (n.x * capSin[j] + n.y * capCos[j]), p[i].z, u, 1.0f);
                    }
            }
        }
        benchmark::DoNotOptimize(data.output.data());
    }
}

void BM_Memcpy_WrittenBytes(benchmark::State& state)
{
    const size_t bytes = Data().output.size();
    // Both buffers are filled on construction, so their memory has already been touched when
    // timing begins.
    std::vector<uint8_t> from(bytes, 1), to(bytes);
    for (auto _ : state)
    {
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::DoNotOptimize(to.data());
    }
}
}

BENCHMARK(BM_LineStrip_Plain)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LineStrip_OursOnThisThread)->Unit(benchmark::kMicrosecond);
// Much of the work happens on worker threads, which the calling thread's CPU time would miss, so
// wall time is measured. The library then adds "/real_time" after the argument in the name.
BENCHMARK(BM_LineStrip_Ours)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_Memcpy_WrittenBytes)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    BenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The only comparison here with a limit: with one worker plus the waiting thread, the builder
    // may take no longer than the plain loop. The other lines only report figures.
    reporter.TimeRatio("BM_LineStrip_Ours/1/real_time", "BM_LineStrip_Plain", TimeGoal::AtMost(1.0));
    reporter.TimeRatio("BM_LineStrip_OursOnThisThread", "BM_LineStrip_Plain", TimeGoal::None("the builder on the calling thread, for scale"));
    reporter.TimeRatio("BM_LineStrip_Ours/2/real_time", "BM_LineStrip_Plain", TimeGoal::None("two workers, for scale"));
    reporter.Bandwidth("BM_LineStrip_Ours/1/real_time", "BM_Memcpy_WrittenBytes", FractionGoal::None("memcpy of the written bytes, for scale"));
    reporter.Bandwidth("BM_LineStrip_Ours/2/real_time", "BM_Memcpy_WrittenBytes", FractionGoal::None("two workers, for scale"));
    benchmark::Shutdown();
    return 0;
}
