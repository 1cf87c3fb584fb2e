// Alpha outlines of 256², 1024² and 2048² masks (blobs and noise, made here):
// - tracing with simplification against OpenCV's findContours + approxPolyDP on the same mask
//   (and the tracing alone against findContours alone);
// - meshing the traced outlines against GLU tessellating the same contours directly.
// Both ratios are printed per size, so their growth from 256² to 2048² shows how the cost scales.
#include <benchmark/benchmark.h>
#include <GL/glu.h>
#include <cmath>
#include <map>
#include <random>
#include <string>
#include <vector>
#include <opencv2/imgproc.hpp>
#include "Runtime/Geometry/Outline/OutlineGenerator.h"
#include "bench/BenchRatioReporter.h"

namespace
{
// Masks and traced outlines are built once per size and kind and kept in static maps, so the
// paired benchmarks work on identical input and its preparation stays outside their timed loops.
// The tracing benchmarks start from the mask, as RGBA for the generator and as a grey image for
// OpenCV. The meshing ones start from outlines that GetTraced has already made, so tracing is not
// part of their time. Register has to run before the benchmarks do, and main rebuilds the
// registered names to pair the results.
enum MaskKind
{
    kBlobs = 0,
    kNoise = 1,
};

const int kSizes[] = {256, 1024, 2048};
// The two tolerances belong to different algorithms and are not equal, so the "points" counters
// show how many points each side keeps.
const float kSimplification = 0.5f;
const double kApproxEpsilon = 1.0;

// The same mask in two layouts. A size of 0 means that it is not filled yet.
struct Mask
{
    int size = 0;
    std::vector<uint8_t> rgba;
    cv::Mat gray;
};

// Blobs: a dozen discs of random size. Noise: value noise on an 8-pixel lattice, thresholded, so
// that the mask holds many regions and holes of all sizes.
const Mask& GetMask(int size, int kind)
{
    static std::map<std::pair<int, int>, Mask> masks;
    Mask& mask = masks[{size, kind}];
    if (mask.size != 0)
        return mask;
    mask.size = size;
    mask.rgba.assign(size_t(size) * size * 4, 0);
    mask.gray = cv::Mat::zeros(size, size, CV_8UC1);
    // The seed differs for each size and kind, for example 1792 for blobs at 256 and 1793 for
    // noise, and repeats in each run.
    std::mt19937 engine(uint32_t(size * 7 + kind));
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::vector<float> lattice;
    // Interpolation reads the lattice point after the current cell. At size 256 the last pixel has
    // x / 8 = 31.875 and reads columns 31 and 32, which the 34 columns cover.
    const int cells = size / 8 + 2;
    for (int i = 0; i < cells * cells; ++i)
        lattice.push_back(unit(engine));
    struct Disc
    {
        float x, y, r;
    };
    std::vector<Disc> discs;
    // Centres and radii scale with the mask: at 256 the radius runs from 12.8 to 51.2 pixels.
    // Larger blob masks thus get longer outlines but not more discs, while the noise cells stay 8
    // pixels wide and their number grows with the area.
    for (int i = 0; i < 12; ++i)
        discs.push_back(Disc{unit(engine) * size, unit(engine) * size, (0.05f + 0.15f * unit(engine)) * size});
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
        {
            bool opaque = false;
            if (kind == kBlobs)
            {
                for (const Disc& d : discs)
                    opaque = opaque || (x - d.x) * (x - d.x) + (y - d.y) * (y - d.y) < d.r * d.r;
            }
            else
            {
                const float fx = x / 8.0f, fy = y / 8.0f;
                const int ix = int(fx), iy = int(fy);
                const float tx = fx - ix, ty = fy - iy;
                auto at = [&](int cx, int cy) { return lattice[size_t(cy) * cells + cx]; };
                // Bilinear blend of the four surrounding lattice values, first along x and then
                // along y, so the noise is continuous across cell borders.
                const float v = (at(ix, iy) * (1 - tx) + at(ix + 1, iy) * tx) * (1 - ty) + (at(ix, iy + 1) * (1 - tx) + at(ix + 1, iy + 1) * tx) * ty;
                // The lattice values average 0.5, so this threshold leaves somewhat less than half
                // of the mask opaque.
                opaque = v > 0.55f;
            }
            if (opaque)
            {
                // Only the alpha byte is set and the colour stays 0. For x = 2, y = 1 at size 256
                // it is byte (256 + 2) · 4 + 3 = 1035.
                mask.rgba[(size_t(y) * size + x) * 4 + 3] = 255;
                mask.gray.at<uint8_t>(y, x) = 255;
            }
        }
    return mask;
}

// Both tracing benchmarks and GetTraced go through here, so only the simplification can differ
// between them.
void Trace(const Mask& mask, OutlineGenerator& generator, float simplification = kSimplification)
{
    generator.GenerateFromPixels(mask.rgba.data(), mask.size, mask.size, 0, true, simplification, 1.0f, 1, kOutlineSimplifyRemoveVertices);
}

// Simplification 0 removes one point per outline: what is left is the tracing, reduction and
// offset, against OpenCV's tracing alone.
void BM_OutlineTraceOnly(benchmark::State& state)
{
    const Mask& mask = GetMask(int(state.range(0)), int(state.range(1)));
    for (auto _ : state)
    {
        // A new generator per iteration carries nothing over from the last one. Its construction
        // and destruction are timed, as those of the contour vectors are on the OpenCV side.
        OutlineGenerator generator;
        Trace(mask, generator, 0.0f);
        benchmark::DoNotOptimize(generator.GetOutlines().data());
    }
}

void BM_OutlineTraceOnly_OpenCV(benchmark::State& state)
{
    const Mask& mask = GetMask(int(state.range(0)), int(state.range(1)));
    for (auto _ : state)
    {
        std::vector<std::vector<cv::Point>> contours;
        std::vector<cv::Vec4i> hierarchy;
        // RETR_CCOMP returns the borders of holes as well as outer borders. CHAIN_APPROX_SIMPLE
        // already drops the inner points of straight and diagonal runs.
        cv::findContours(mask.gray, contours, hierarchy, cv::RETR_CCOMP, cv::CHAIN_APPROX_SIMPLE);
        benchmark::DoNotOptimize(contours.data());
    }
}

void BM_OutlineTrace(benchmark::State& state)
{
    const Mask& mask = GetMask(int(state.range(0)), int(state.range(1)));
    size_t points = 0;
    for (auto _ : state)
    {
        OutlineGenerator generator;
        Trace(mask, generator);
        // Reset in each iteration, so the counter reports the points of one trace and not a sum
        // over all of them.
        points = 0;
        for (const Outline& outline : generator.GetOutlines())
            points += outline.points.size();
        benchmark::DoNotOptimize(points);
    }
    state.counters["points"] = double(points);
}

void BM_OutlineTrace_OpenCV(benchmark::State& state)
{
    const Mask& mask = GetMask(int(state.range(0)), int(state.range(1)));
    size_t points = 0;
    for (auto _ : state)
    {
        std::vector<std::vector<cv::Point>> contours;
        std::vector<cv::Vec4i> hierarchy;
        cv::findContours(mask.gray, contours, hierarchy, cv::RETR_CCOMP, cv::CHAIN_APPROX_SIMPLE);
        points = 0;
        std::vector<cv::Point> simplified;
        for (const std::vector<cv::Point>& contour : contours)
        {
            // The last argument treats the contour as closed, so the stretch from the last point
            // back to the first is simplified too.
            cv::approxPolyDP(contour, simplified, kApproxEpsilon, true);
            points += simplified.size();
        }
        benchmark::DoNotOptimize(points);
    }
    state.counters["points"] = double(points);
}

const OutlineGenerator& GetTraced(int size, int kind)
{
    static std::map<std::pair<int, int>, OutlineGenerator> traced;
    // The lookup tests for the entry itself, so a mask whose trace gave no outlines would still
    // count as done.
    auto found = traced.find({size, kind});
    if (found != traced.end())
        return found->second;
    OutlineGenerator& generator = traced[{size, kind}];
    Trace(GetMask(size, kind), generator);
    return generator;
}

void BM_OutlineMesh(benchmark::State& state)
{
    const OutlineGenerator& generator = GetTraced(int(state.range(0)), int(state.range(1)));
    // Declared outside the loop so that storage can be reused between iterations, as in the GLU
    // version.
    dynamic_array<Vector2f> vertices(kMemTempAlloc);
    dynamic_array<uint16_t> indices(kMemTempAlloc);
    for (auto _ : state)
    {
        generator.GenerateMesh(vertices, indices, false);
        benchmark::DoNotOptimize(indices.data());
    }
    state.counters["triangles"] = double(indices.size() / 3);
}

// GLU alone: the same contours in, separate triangles out as vertex indices.
struct GluTriangles
{
    // Values from 0 up are positions in the flattened input points; negative values name points
    // that GLU created.
    std::vector<int32_t> indices;
    // The x and y of the created points, two entries each.
    std::vector<double> combined;
};

// The data pointer carries an integer and must not be dereferenced. The user pointer is the one
// given to gluTessBeginPolygon.
void APIENTRY GluVertex(void* data, void* user) { static_cast<GluTriangles*>(user)->indices.push_back(int32_t(intptr_t(data))); }
// GLU calls this where contours cross or points merge, and it needs a handle for the new vertex.
// The handle is the negated array size after the push: -2 for the first point, -4 for the second,
// so it cannot clash with an input index. Handle h has its x at combined[-h - 2].
void APIENTRY GluCombine(GLdouble coords[3], void*[4], GLfloat[4], void** out, void* user)
{
    GluTriangles& t = *static_cast<GluTriangles*>(user);
    t.combined.push_back(coords[0]);
    t.combined.push_back(coords[1]);
    *out = reinterpret_cast<void*>(intptr_t(-int64_t(t.combined.size())));
}
// Empty on purpose: registering an edge flag callback makes GLU emit separate triangles instead of
// fans and strips, which the division by 3 in the counter depends on.
void APIENTRY GluEdgeFlag(GLboolean, void*) {}

void BM_OutlineMesh_GLU(benchmark::State& state)
{
    const OutlineGenerator& generator = GetTraced(int(state.range(0)), int(state.range(1)));
    // GLU takes three doubles per point, so the conversion is done once, before timing starts.
    std::vector<double> coordinates;
    for (const Outline& outline : generator.GetOutlines())
        for (const OutlinePoint& p : outline.points)
            coordinates.insert(coordinates.end(), {double(p.x), double(p.y), 0.0});
    GluTriangles triangles;
    for (auto _ : state)
    {
        triangles.indices.clear();
        triangles.combined.clear();
        GLUtesselator* tess = gluNewTess();
        gluTessCallback(tess, GLU_TESS_VERTEX_DATA, reinterpret_cast<_GLUfuncptr>(&GluVertex));
        gluTessCallback(tess, GLU_TESS_COMBINE_DATA, reinterpret_cast<_GLUfuncptr>(&GluCombine));
        gluTessCallback(tess, GLU_TESS_EDGE_FLAG_DATA, reinterpret_cast<_GLUfuncptr>(&GluEdgeFlag));
        // With the nonzero rule overlapping outlines merge, and a hole stays open only if its
        // contour winds against the outer one.
        gluTessProperty(tess, GLU_TESS_WINDING_RULE, GLU_TESS_WINDING_NONZERO);
        // A given normal spares GLU from working out the plane of the points, which all have z =
        // 0.
        gluTessNormal(tess, 0.0, 0.0, 1.0);
        gluTessBeginPolygon(tess, &triangles);
        // Runs on across the outlines to match the flattened coordinates. After a first outline of
        // 4 points, the second starts at index 4, which is coordinates[12].
        size_t at = 0;
        for (const Outline& outline : generator.GetOutlines())
        {
            gluTessBeginContour(tess);
            for (size_t i = 0; i < outline.points.size(); ++i, ++at)
                gluTessVertex(tess, &coordinates[at * 3], reinterpret_cast<void*>(intptr_t(at)));
            gluTessEndContour(tess);
        }
        // The triangle list is complete only after this call.
        gluTessEndPolygon(tess);
        gluDeleteTess(tess);
        benchmark::DoNotOptimize(triangles.indices.data());
    }
    state.counters["triangles"] = double(triangles.indices.size() / 3);
}

void Register()
{
    // Args puts size before kind, giving names such as BM_OutlineMesh/256/0 for blobs. Six
    // benchmarks over three sizes and two kinds make 36 runs.
    for (int kind : {kBlobs, kNoise})
        for (int size : kSizes)
        {
            benchmark::RegisterBenchmark("BM_OutlineTrace", BM_OutlineTrace)->Args({size, kind})->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark("BM_OutlineTrace_OpenCV", BM_OutlineTrace_OpenCV)->Args({size, kind})->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark("BM_OutlineTraceOnly", BM_OutlineTraceOnly)->Args({size, kind})->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark("BM_OutlineTraceOnly_OpenCV", BM_OutlineTraceOnly_OpenCV)->Args({size, kind})->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark("BM_OutlineMesh", BM_OutlineMesh)->Args({size, kind})->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark("BM_OutlineMesh_GLU", BM_OutlineMesh_GLU)->Args({size, kind})->Unit(benchmark::kMillisecond);
        }
}
}

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    Register();
    BenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (int kind : {kBlobs, kNoise})
        for (int size : kSizes)
        {
            const std::string args = "/" + std::to_string(size) + "/" + std::to_string(kind);
            reporter.TimeRatio("BM_OutlineTrace" + args, "BM_OutlineTrace_OpenCV" + args, TimeGoal::AtMost(2.0));
            reporter.TimeRatio("BM_OutlineTraceOnly" + args, "BM_OutlineTraceOnly_OpenCV" + args,
                TimeGoal::None("the tracing alone, to show how it scales; the goal is the full trace's"));
            reporter.TimeRatio("BM_OutlineMesh" + args, "BM_OutlineMesh_GLU" + args, TimeGoal::AtMost(1.5));
        }
    benchmark::Shutdown();
    return 0;
}
