#pragma once
// The kernels both 2D engines run over the same inputs. The reference engine's headers declare
// the same b2 names at global scope (some as macros), so each engine's side lives in its own
// unit and this header names no type of either.
#include <cstdint>
#include <vector>

namespace Physics2DBench
{
struct Vec
{
    float x, y;
};

struct Box
{
    Vec lower, upper;
};

struct Ray
{
    Vec p1, p2;
};

struct PolygonPoints
{
    Vec points[8];
    int32_t count;
};

struct Placement
{
    Vec p;
    float angle;
};

struct Motion
{
    Vec c0, c;
    float a0, a;
};

// One fixed random set, drawn from a seed.
struct Inputs
{
    std::vector<Box> proxies;       // tree leaves
    std::vector<Box> queries;       // query boxes
    std::vector<Ray> rays;
    std::vector<int32_t> blockSizes;  // allocate/free requests
    std::vector<PolygonPoints> polygons;  // pairs: polygons[2i] and polygons[2i + 1]
    std::vector<Placement> placements;    // one per polygon
    std::vector<Motion> motions;          // one per polygon
};

const Inputs& BenchInputs();

// Each engine: Prepare builds its tree and shapes from the inputs outside the timed calls; every
// kernel returns a checksum so that both sides are seen to do the same work.
#define PHYSICS2D_BENCH_KERNELS(Engine)                        \
    namespace Engine                                           \
    {                                                          \
    void Prepare(const Inputs& inputs);                        \
    int64_t TreeQueries(const Inputs& inputs);                 \
    int64_t TreeRayCasts(const Inputs& inputs);                \
    int64_t BlockAllocateFreePairs(const Inputs& inputs);      \
    double Distances(const Inputs& inputs);                    \
    double TimesOfImpact(const Inputs& inputs);                \
    int64_t CollidePolygons(const Inputs& inputs);             \
    void Release();                                            \
    }
PHYSICS2D_BENCH_KERNELS(Ours)
PHYSICS2D_BENCH_KERNELS(Reference)
#undef PHYSICS2D_BENCH_KERNELS
}
