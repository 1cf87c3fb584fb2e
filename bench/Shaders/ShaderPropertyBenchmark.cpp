// The property sheet and the name registry against the plain containers one would use instead.
#include <benchmark/benchmark.h>
#include <xxhash.h>
#include <mutex>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>
#include "Runtime/Core/Modules/RuntimeInitializeAndCleanup.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "bench/BenchRatioReporter.h"

namespace
{
// Registers prefix0, prefix1 and so on, and returns them in that order, so a position in the
// result doubles as the number in the name. Callers do this before their timed loops.
std::vector<FastPropertyName> MakeNames(const char* prefix, int count)
{
    std::vector<FastPropertyName> names;
    for (int i = 0; i < count; ++i)
        names.push_back(FastPropertyName::FromName((prefix + std::to_string(i)).c_str()));
    return names;
}

// --- ComputeHash of a 200-property sheet against the raw hash chain over copies of its arrays.

void FillHashSheet(ShaderPropertySheet& sheet)
{
    std::vector<FastPropertyName> floats = MakeNames("_HashFloat", 100);
    std::vector<FastPropertyName> vectors = MakeNames("_HashVector", 100);
    for (int i = 0; i < 100; ++i)
    {
        // The first component differs per property, so the vectors are not all the same value.
        const Vector4f v(float(i), 1, 2, 3);
        sheet.SetFloat(floats[size_t(i)], float(i), 0);
        sheet.SetVector(vectors[size_t(i)], &v, 0);
    }
}

void BM_SheetComputeHash(benchmark::State& state)
{
    ShaderPropertySheet sheet(kMemShader);
    FillHashSheet(sheet);
    for (auto _ : state)
    {
        sheet.ComputeHash();
        benchmark::DoNotOptimize(sheet.GetHash());
    }
}
BENCHMARK(BM_SheetComputeHash);

// Copies names, descriptors and values into flat arrays before the loop, which leaves only the
// three hash calls to be timed.
void BM_RawXXH32Chain(benchmark::State& state)
{
    ShaderPropertySheet sheet(kMemShader);
    FillHashSheet(sheet);
    std::vector<int32_t> names;
    std::vector<uint32_t> descriptors;
    for (int32_t i = 0; i < sheet.GetPropertyCount(); ++i)
    {
        names.push_back(sheet.GetName(i).index);
        descriptors.push_back(sheet.GetDescriptor(i));
    }
    std::vector<uint8_t> values(sheet.GetValueData(), sheet.GetValueData() + sheet.GetValueSize());
    for (auto _ : state)
    {
        // Each result seeds the next call, so the final hash depends on all three arrays and the
        // calls cannot overlap. Names and descriptors are 4 bytes each: 200 properties give 800
        // bytes per array.
        const uint32_t h = XXH32(names.data(), names.size() * 4, 0x8F37154B);
        const uint32_t layout = XXH32(descriptors.data(), descriptors.size() * 4, h);
        benchmark::DoNotOptimize(XXH32(values.data(), values.size(), layout));
    }
}
BENCHMARK(BM_RawXXH32Chain);

// --- Random writes and lookups: sheet (floats, 20 vectors, 8 textures) against a hash map.
// The argument is the float count; 40 is the reference shape, the others find where the
// linear scan stops winning.

const int kOperations = 1 << 16;

// Picks are drawn ahead of the timed loops. The fixed seed gives the sheet and the map the same
// sequence for the same name count, so both do identical work.
struct RandomOps
{
    std::vector<uint32_t> picks;
    RandomOps(int nameCount)
    {
        std::mt19937 random(1234);
        // The distribution includes both ends, hence the minus one. `nameCount` must be at least
        // 1, since 0 would wrap to the largest uint32_t.
        std::uniform_int_distribution<uint32_t> pick(0, uint32_t(nameCount - 1));
        for (int i = 0; i < kOperations; ++i)
            picks.push_back(pick(random));
    }
};

void BM_SheetSetAndFind(benchmark::State& state)
{
    const int floatCount = int(state.range(0));
    std::vector<FastPropertyName> floats = MakeNames("_RandFloat", floatCount);
    std::vector<FastPropertyName> vectors = MakeNames("_RandVector", 20);
    ShaderPropertySheet sheet(kMemShader);
    // Every name that can be picked is set beforehand, so the timed writes overwrite existing
    // properties and each lookup finds its name.
    for (FastPropertyName n : floats)
        sheet.SetFloat(n, 0.0f, 0);
    for (FastPropertyName n : vectors)
    {
        const Vector4f zero;
        sheet.SetVector(n, &zero, 0);
    }
    // The textures are never picked; they only add entries to the sheet.
    for (int i = 0; i < 8; ++i)
        sheet.AddTextureProperty(TexturePropertyNames{FastPropertyName::FromName(("_RandTex" + std::to_string(i)).c_str()), {}, {}, {}});
    // Picks below `floatCount` are floats and the 20 above are vectors, so the mix shifts with the
    // argument: 40 floats get two thirds of the operations, 320 get about 94 percent.
    const int total = floatCount + 20;
    RandomOps ops(total);
    float sum = 0;
    for (auto _ : state)
    {
        for (int i = 0; i < kOperations; ++i)
        {
            const uint32_t p = ops.picks[size_t(i)];
            if (p < uint32_t(floatCount))
            {
                // Odd steps write and even steps read, which splits the 65536 operations evenly.
                // The vector branch does the same.
                if (i & 1)
                    sheet.SetFloat(floats[p], float(i), 0);
                else
                    sum += sheet.GetFloatAt(sheet.Find(floats[p], kShaderPropFloat));
            }
            else
            {
                // Shifts the pick into the vector list: with 40 floats, pick 45 is vector 5.
                const FastPropertyName n = vectors[p - uint32_t(floatCount)];
                if (i & 1)
                {
                    const Vector4f v(float(i), 0, 0, 0);
                    sheet.SetVector(n, &v, 0);
                }
                else
                    sum += sheet.GetVectorAt(sheet.Find(n, kShaderPropVector)).x;
            }
        }
    }
    // Uses the sum, so the compiler cannot drop the lookups that feed it.
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * kOperations);
}
// Keep in step with the Arg lists of both benchmarks: main builds the row names to compare from
// these numbers.
const int kFloatCounts[] = {8, 16, 40, 80, 160, 320};
BENCHMARK(BM_SheetSetAndFind)->Arg(8)->Arg(16)->Arg(40)->Arg(80)->Arg(160)->Arg(320);

void BM_UnorderedMapSetAndFind(benchmark::State& state)
{
    // The same names, picks and branches as the sheet loop; floats are stored as vectors.
    const int floatCount = int(state.range(0));
    std::vector<FastPropertyName> floats = MakeNames("_RandFloat", floatCount);
    std::vector<FastPropertyName> vectors = MakeNames("_RandVector", 20);
    // Keyed by the registered name's index, so the map hashes an int and never a string.
    std::unordered_map<int, Vector4f> map;
    for (FastPropertyName n : floats)
        map[n.index] = Vector4f();
    for (FastPropertyName n : vectors)
        map[n.index] = Vector4f();
    // Never picked, as in the sheet; they bring the map to the same number of entries.
    for (int i = 0; i < 8; ++i)
        map[FastPropertyName::FromName(("_RandTex" + std::to_string(i)).c_str()).index] = Vector4f();
    RandomOps ops(floatCount + 20);
    float sum = 0;
    for (auto _ : state)
    {
        for (int i = 0; i < kOperations; ++i)
        {
            const uint32_t p = ops.picks[size_t(i)];
            const int key = p < uint32_t(floatCount) ? floats[p].index : vectors[p - uint32_t(floatCount)].index;
            if (p < uint32_t(floatCount))
            {
                // The lookups below use the result of find without a check. That holds because
                // each pickable key was inserted above and nothing is erased.
                if (i & 1)
                    map[key].x = float(i);
                else
                    sum += map.find(key)->second.x;
            }
            else
            {
                if (i & 1)
                    map[key] = Vector4f(float(i), 0, 0, 0);
                else
                    sum += map.find(key)->second.x;
            }
        }
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * kOperations);
}
BENCHMARK(BM_UnorderedMapSetAndFind)->Arg(8)->Arg(16)->Arg(40)->Arg(80)->Arg(160)->Arg(320);

// --- Init of names that are already registered, on 1 and 8 threads.

std::vector<std::string>& KnownTexts()
{
    // Initialised once even when eight threads arrive together, as the language guarantees for
    // local statics. The names are registered here, so the timed Init calls meet only known ones.
    static std::vector<std::string> texts = [] {
        std::vector<std::string> t;
        for (int i = 0; i < 256; ++i)
            t.push_back("_Known" + std::to_string(i));
        for (const std::string& s : t)
            (void)FastPropertyName::FromName(s.c_str());
        return t;
    }();
    return texts;
}

void BM_FastPropertyNameInitKnown(benchmark::State& state)
{
    const std::vector<std::string>& texts = KnownTexts();
    // Spreads the threads over the list so that they do not start on the same name: thread 1
    // starts at 31, thread 7 at 217.
    size_t i = size_t(state.thread_index()) * 31;
    for (auto _ : state)
    {
        FastPropertyName name;
        // The mask wraps the counter at 256, the number of texts, so 256 leads back to entry 0. It
        // works only while that number is a power of two.
        name.Init(texts[i++ & 255].c_str());
        benchmark::DoNotOptimize(name.index);
    }
}
BENCHMARK(BM_FastPropertyNameInitKnown)->Threads(1)->Threads(8);

// One lock for all threads of the map benchmark, so its eight-thread run includes the waiting for
// each other.
std::mutex s_MapMutex;

// Filled from the same texts as the name registry, so the find in the timed loop cannot miss.
// After that it is only read.
std::unordered_map<std::string, int>& MapNames()
{
    static std::unordered_map<std::string, int> names = [] {
        std::unordered_map<std::string, int> map;
        const std::vector<std::string>& texts = KnownTexts();
        for (size_t k = 0; k < texts.size(); ++k)
            map[texts[k]] = int(k);
        return map;
    }();
    return names;
}

void BM_MutexMapInitKnown(benchmark::State& state)
{
    const std::vector<std::string>& texts = KnownTexts();
    std::unordered_map<std::string, int>& map = MapNames();
    size_t i = size_t(state.thread_index()) * 31;
    for (auto _ : state)
    {
        const char* text = texts[i++ & 255].c_str();
        // The key is a C string, so find builds a std::string from it while the lock is held; that
        // conversion is part of the locked time.
        std::lock_guard<std::mutex> lock(s_MapMutex);
        benchmark::DoNotOptimize(map.find(text)->second);
    }
}
BENCHMARK(BM_MutexMapInitKnown)->Threads(1)->Threads(8);
}

int main(int argc, char** argv)
{
    // Runs before the benchmarks, which register names as soon as they start.
    RegisterRuntimeInitializeAndCleanup::RunInitializers();
    benchmark::Initialize(&argc, argv);
    BenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.TimeRatio("BM_SheetComputeHash", "BM_RawXXH32Chain", TimeGoal::None("the chain over copies of the arrays, for scale"));
    for (int floats : kFloatCounts)
    {
        // The library appends the argument to the benchmark's name, so 40 floats are looked up as
        // BM_SheetSetAndFind/40.
        const std::string arg = "/" + std::to_string(floats);
        reporter.TimeRatio("BM_SheetSetAndFind" + arg, "BM_UnorderedMapSetAndFind" + arg,
                           TimeGoal::None("where the linear scan stops winning; 40 floats is the usual shape"));
    }
    // These suffixes are the ones the library adds for Threads(1) and Threads(8), and must change
    // along with those registrations.
    for (const char* threads : {"/threads:1", "/threads:8"})
        reporter.TimeRatio(std::string("BM_FastPropertyNameInitKnown") + threads, std::string("BM_MutexMapInitKnown") + threads,
                           TimeGoal::None("a locked map of the same names, for scale"));
    benchmark::Shutdown();
    return 0;
}
