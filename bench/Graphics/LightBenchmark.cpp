// Light::SetIntensity over 10,000 lights against plain work of the same kind: on unshared records
// against the derived-value arithmetic alone, and on records a snapshot shares (copy on write)
// against allocating and copying the record's bytes. Bookkeeping around the arithmetic or a slow
// copy shows as the ratio.
#include <benchmark/benchmark.h>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>
#include "bench/BenchRatioReporter.h"
#include "Runtime/Camera/Light/Light.h"
#include "Runtime/Image/TextureDecodeValues.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Testing/Objects/ObjectTestClasses.h"

namespace
{
// Pairs two costs of a light's setter with plain code doing the same kind of work, and prints one
// ratio per pair. Both setter benchmarks use the lights that Lights creates once, while the
// references work on their own local data. The intensity alternates between 1 and 2 from pass to
// pass, so a setter that returned early on an unchanged value would gain nothing from it. The
// shared benchmark releases its snapshots at the end, which leaves the lights without extra
// holders for later runs.
const int kLightCount = 10000;

// The first call creates the object model and then the lights; later calls return the same vector.
// That first call comes before the timed loop in both benchmarks.
std::vector<Light*>& Lights()
{
    static std::vector<Light*> lights;
    if (lights.empty())
    {
        testclasses::EnsureObjectModel();
        for (int i = 0; i < kLightCount; ++i)
        {
            Light* light = NewObject<Light>();
            light->Reset();
            lights.push_back(light);
        }
    }
    return lights;
}

// What a recomputation works out, written plainly on plain values.
struct PlainLight
{
    float color[4] = {0.8f, 0.6f, 0.4f, 1.0f};
    float intensity = 1.0f, spotAngle = 30.0f, areaX = 1.0f, areaY = 1.0f, range = 10.0f;
    float finalColor[4] = {};
    float cotangent = 0.0f, inverseCosine = 0.0f, areaRange = 0.0f, attenuation = 0.0f;
    float vertexColor[4] = {};
};

// Works out the values in order, since the colours and the area range depend on the clamped
// intensity. A negative intensity counts as 0.
void PlainDerive(PlainLight& l, float intensity)
{
    l.intensity = std::max(0.0f, intensity);
    // The colour is multiplied by the intensity first and converted to linear afterwards; swapping
    // the two would give other values. Alpha is scaled below but not converted.
    for (int c = 0; c < 3; ++c)
        l.finalColor[c] = GammaToLinearValue(l.color[c] * l.intensity);
    l.finalColor[3] = l.color[3] * l.intensity;
    // Dividing by 360 instead of 180 halves the full cone angle while converting it to radians. 30
    // degrees give a half angle of 15, with a cotangent of about 3.73 and an inverse cosine of
    // about 1.035.
    const float half = l.spotAngle * float(M_PI) / 360.0f;
    const float c = cosf(half);
    l.cotangent = c / sinf(half);
    l.inverseCosine = 1.0f / c;
    // Intensity 1 gives 200 - 1 = 199, and half its root, about 7.05, is the range of a 1 x 1
    // area. At intensity 0 the radicand is -1, so the test below yields 0 instead of the root of a
    // negative number.
    const float radicand = l.intensity / 0.005f - 1.0f;
    l.areaRange = radicand > 0.0f ? 0.5f * std::max(l.areaX, l.areaY) * sqrtf(radicand) : 0.0f;
    l.attenuation = 25.0f / (l.range * l.range);
    // Without player settings the colour space is not gamma: the vertex colour is the final one.
    for (int c = 0; c < 4; ++c)
        l.vertexColor[c] = l.finalColor[c];
}

void BM_LightSetIntensityUnshared(benchmark::State& state)
{
    std::vector<Light*>& lights = Lights();
    float value = 1.0f;
    for (auto _ : state)
    {
        for (Light* light : lights)
            light->SetIntensity(value);
        value = value == 1.0f ? 2.0f : 1.0f;
        benchmark::ClobberMemory();
    }
}

void BM_PlainDerivedArithmetic(benchmark::State& state)
{
    std::vector<PlainLight> plain(kLightCount);
    float value = 1.0f;
    for (auto _ : state)
    {
        for (PlainLight& l : plain)
            PlainDerive(l, value);
        value = value == 1.0f ? 2.0f : 1.0f;
        benchmark::ClobberMemory();
    }
}

void BM_LightSetIntensityShared(benchmark::State& state)
{
    std::vector<Light*>& lights = Lights();
    // Null until a light's first pass, hence the checks before each Release.
    std::vector<SharedLightData*> snapshots(kLightCount, nullptr);
    float value = 1.0f;
    for (auto _ : state)
    {
        // Every record is held by a snapshot, so every write copies it first.
        for (int i = 0; i < kLightCount; ++i)
        {
            // Taken before SetIntensity, while it is still the record the light is using. The
            // write then moves the light to a copy, and the snapshot keeps this one until the next
            // pass.
            SharedLightData& data = lights[size_t(i)]->GetLightData();
            // The new reference is taken before the old one is dropped, so the record would
            // survive even if both were the same.
            data.AddRef();
            if (snapshots[size_t(i)] != nullptr)
                snapshots[size_t(i)]->Release();
            snapshots[size_t(i)] = &data;
            lights[size_t(i)]->SetIntensity(value);
        }
        value = value == 1.0f ? 2.0f : 1.0f;
        benchmark::ClobberMemory();
    }
    for (SharedLightData* snapshot : snapshots)
        if (snapshot != nullptr)
            snapshot->Release();
}

void BM_PlainRecordCopy(benchmark::State& state)
{
    std::vector<void*> records(kLightCount, nullptr);
    std::vector<void*> sources(kLightCount, nullptr);
    for (void*& source : sources)
    {
        source = TOVAN_MALLOC_ALIGNED(kMemRenderer, sizeof(SharedLightData), 16);
        // Writes the sources once up front, so the timed copies read memory that has already been
        // touched.
        memset(source, 1, sizeof(SharedLightData));
    }
    for (auto _ : state)
    {
        for (int i = 0; i < kLightCount; ++i)
        {
            // Size, alignment and memory label stay the same for all copies. From the second pass
            // on, each slot also frees its previous copy, just as the shared benchmark releases
            // its previous snapshot.
            void* copy = TOVAN_MALLOC_ALIGNED(kMemRenderer, sizeof(SharedLightData), 16);
            memcpy(copy, sources[size_t(i)], sizeof(SharedLightData));
            if (records[size_t(i)] != nullptr)
                TOVAN_FREE(kMemRenderer, records[size_t(i)]);
            records[size_t(i)] = copy;
        }
        benchmark::ClobberMemory();
    }
    // The last pass leaves one copy in each slot, which is freed here outside the timed loop.
    for (void* record : records)
        TOVAN_FREE(kMemRenderer, record);
    for (void* source : sources)
        TOVAN_FREE(kMemRenderer, source);
}
}

BENCHMARK(BM_LightSetIntensityUnshared);
BENCHMARK(BM_PlainDerivedArithmetic);
BENCHMARK(BM_LightSetIntensityShared);
BENCHMARK(BM_PlainRecordCopy);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    BenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.TimeRatio("BM_LightSetIntensityUnshared", "BM_PlainDerivedArithmetic", TimeGoal::AtMost(2.0));
    // The copy on write has the looser limit, 3 against 2 for the plain arithmetic.
    reporter.TimeRatio("BM_LightSetIntensityShared", "BM_PlainRecordCopy", TimeGoal::AtMost(3.0));
    benchmark::Shutdown();
    return 0;
}
