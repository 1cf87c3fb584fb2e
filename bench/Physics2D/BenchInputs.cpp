/*
 * Builds the single set of random inputs that both engines' kernels run over. One generator with a
 * fixed seed supplies the draws in a fixed order, so adding, removing or reordering a draw shifts
 * the values drawn after it and changes the workload. The set is built on the first call of
 * BenchInputs and handed out by reference from then on.
 */
#include "bench/Physics2D/Physics2DBenchKernels.h"

namespace Physics2DBench
{
namespace
{
constexpr int32_t kProxyCount = 10000;
constexpr int32_t kQueryCount = 1000;
constexpr int32_t kPairCount = 1000;
constexpr int32_t kBlockRequests = 10000;

class Lcg
{
public:
    explicit Lcg(uint64_t seed) : m_State(seed) {}
    float Uniform(float low, float high)
    {
        m_State = m_State * 6364136223846793005ull + 1442695040888963407ull;
        // The top 24 bits fit a float exactly and give a fraction in [0, 1); the low bits of a
        // generator modulo 2^64 repeat with short periods, so they are dropped.
        return low + (high - low) * (float(uint32_t(m_State >> 40)) / float(1u << 24));
    }

private:
    uint64_t m_State;
};

Box RandomBox(Lcg& random, float region, float minSize, float maxSize)
{
    // Braced lists evaluate left to right, which fixes x as the draw before y.
    const Vec lower = {random.Uniform(0.0f, region), random.Uniform(0.0f, region)};
    return {lower, {lower.x + random.Uniform(minSize, maxSize), lower.y + random.Uniform(minSize, maxSize)}};
}

Inputs MakeInputs()
{
    Lcg random(7340033);
    Inputs inputs;
    for (int32_t i = 0; i < kProxyCount; ++i)
        inputs.proxies.push_back(RandomBox(random, 100.0f, 0.1f, 1.0f));
    for (int32_t i = 0; i < kQueryCount; ++i)
    {
        inputs.queries.push_back(RandomBox(random, 100.0f, 1.0f, 3.0f));
        const Vec p1 = {random.Uniform(0.0f, 100.0f), random.Uniform(0.0f, 100.0f)};
        inputs.rays.push_back({p1, {p1.x + random.Uniform(-10.0f, 10.0f), p1.y + random.Uniform(-10.0f, 10.0f)}});
    }
    for (int32_t i = 0; i < kBlockRequests; ++i)
        inputs.blockSizes.push_back(int32_t(random.Uniform(8.0f, 600.0f)));
    for (int32_t i = 0; i < 2 * kPairCount; ++i)
    {
        PolygonPoints polygon;
        // Truncation turns 0 to 5.99 into 0 to 5, so the count is 3 to 8 and fits the eight
        // points.
        polygon.count = 3 + int32_t(random.Uniform(0.0f, 5.99f));
        const float extent = random.Uniform(0.3f, 1.5f);
        for (int32_t k = 0; k < polygon.count; ++k)
            polygon.points[k] = {random.Uniform(-extent, extent), random.Uniform(-extent, extent)};
        inputs.polygons.push_back(polygon);
        inputs.placements.push_back({{random.Uniform(-1.5f, 1.5f), random.Uniform(-1.5f, 1.5f)}, random.Uniform(-3.1f, 3.1f)});
        const Vec c0 = {random.Uniform(-4.0f, 4.0f), random.Uniform(-4.0f, 4.0f)};
        // The end centre mirrors the start with up to 1 of jitter, so the path passes near the
        // origin: (3, -2) ends near (-3, 2).
        inputs.motions.push_back({c0, {-c0.x + random.Uniform(-1.0f, 1.0f), -c0.y + random.Uniform(-1.0f, 1.0f)}, random.Uniform(-3.0f, 3.0f),
                                  random.Uniform(-3.0f, 3.0f)});
    }
    return inputs;
}
}

const Inputs& BenchInputs()
{
    static const Inputs s_Inputs = MakeInputs();
    return s_Inputs;
}
}
