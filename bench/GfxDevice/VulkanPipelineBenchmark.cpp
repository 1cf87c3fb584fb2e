// Pipeline lookups of a program with 64 pipelines, at 1 and 8 threads: the lock-free map hit
// against its floor (XXH32 over the key and one compare with the stored key, nothing else), with
// a std::unordered_map under a std::shared_mutex and the same hash beside it. And decoding the
// compact SPIR-V of a module against memcpy of the decoded words.
#include <benchmark/benchmark.h>
#include <cstring>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>
#include <vector>
#include <xxhash.h>
#include "bench/BenchRatioReporter.h"
#include "Runtime/GfxDevice/vulkan/Smolv.h"
#include "Runtime/GfxDevice/vulkan/VKPipelineMap.h"

namespace
{
const uint32_t kKeyCount = 64;

// The key is hashed and compared as raw bytes, so the memset clears padding too; without it two
// equal keys could differ in bytes no field covers. Just specializationMask varies, which makes
// indices 0 to 63 give 64 distinct keys.
VKPipelineKey MakeKey(uint32_t index)
{
    VKPipelineKey key;
    memset(&key, 0, sizeof(key));
    key.strides[0] = 32;
    key.renderPass.attachmentCount = 1;
    key.renderPass.attachments[0].format = 37;
    key.specializationMask = index;
    key.forcedCullMode = kVKNoForcedCull;
    return key;
}

// Creation callback that needs no Vulkan device. The + 1 keeps key 0 from yielding a null handle:
// masks 0 to 63 become handles 1 to 64.
VkPipeline FakePipeline(const VKPipelineKey& key, void*)
{
    return reinterpret_cast<VkPipeline>(uintptr_t(key.specializationMask + 1));
}

struct KeyHash
{
    // Same function, seed and bytes as in BM_HashAndCompare, so what the standard map costs above
    // the floor is its container and its lock.
    size_t operator()(const VKPipelineKey& key) const { return XXH32(&key, sizeof(key), kStateHashSeed); }
};
struct KeyEqual
{
    bool operator()(const VKPipelineKey& a, const VKPipelineKey& b) const { return memcmp(&a, &b, sizeof(a)) == 0; }
};

struct Shared
{
    // Puts every key into both maps up front, so the timed lookups are hits and nothing is created
    // inside a loop.
    Shared()
    {
        for (uint32_t i = 0; i < kKeyCount; ++i)
        {
            keys.push_back(MakeKey(i));
            map.FindOrCreate(keys.back(), &FakePipeline, nullptr, nullptr);
            locked.emplace(keys.back(), FakePipeline(keys.back(), nullptr));
        }
        stored = keys;
    }
    std::vector<VKPipelineKey> keys;     // what lookups ask for
    std::vector<VKPipelineKey> stored;   // what the floor compares with, apart from the asking copies
    VKPipelineMap map;
    std::unordered_map<VKPipelineKey, VkPipeline, KeyHash, KeyEqual> locked;
    std::shared_mutex lock;
};

// Built on the first call and kept until the process ends. main calls it before the benchmarks, so
// the building does not land in a measured run.
Shared& GetShared()
{
    static Shared* s_Shared = new Shared();
    return *s_Shared;
}

void BM_PipelineMapHit(benchmark::State& state)
{
    Shared& shared = GetShared();
    // Threads start at different keys: thread 3 asks for key 3 first. The counter may wrap, since
    // 2^32 is a multiple of 64 and the key order goes on unbroken.
    uint32_t i = uint32_t(state.thread_index());
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(shared.map.FindOrCreate(shared.keys[i % kKeyCount], &FakePipeline, nullptr, nullptr));
        ++i;
    }
}
BENCHMARK(BM_PipelineMapHit)->Threads(1)->Threads(8)->UseRealTime();

void BM_HashAndCompare(benchmark::State& state)
{
    Shared& shared = GetShared();
    uint32_t i = uint32_t(state.thread_index());
    for (auto _ : state)
    {
        const VKPipelineKey& key = shared.keys[i % kKeyCount];
        const uint32_t hash = XXH32(&key, sizeof(key), kStateHashSeed);
        benchmark::DoNotOptimize(hash);
        // The keys are equal, so memcmp has to go through the whole key, as a real hit must.
        benchmark::DoNotOptimize(memcmp(&shared.stored[i % kKeyCount], &key, sizeof(key)));
        ++i;
    }
}
BENCHMARK(BM_HashAndCompare)->Threads(1)->Threads(8)->UseRealTime();

void BM_UnorderedMapUnderSharedMutex(benchmark::State& state)
{
    Shared& shared = GetShared();
    uint32_t i = uint32_t(state.thread_index());
    for (auto _ : state)
    {
        // Taken anew for each lookup, as a caller would. No benchmark takes the lock exclusively,
        // so its cost here is that of readers among themselves.
        std::shared_lock<std::shared_mutex> hold(shared.lock);
        benchmark::DoNotOptimize(shared.locked.find(shared.keys[i % kKeyCount])->second);
        ++i;
    }
}
BENCHMARK(BM_UnorderedMapUnderSharedMutex)->Threads(1)->Threads(8)->UseRealTime();

// A module shaped like compiled shaders: mostly small ids, a few constants and decorations.
std::vector<uint32_t> MakeModule()
{
    // The five header words of SPIR-V: magic, version, generator, id bound and a reserved 0. The
    // bound of 4000 matches the % 4000 on the ids below.
    std::vector<uint32_t> words = {kSpirvMagic, 0x00010000, 0x00080001, 4000, 0};
    uint32_t id = 1;
    uint32_t seed = 12345;
    // The size is tested before a whole instruction of 2 to 5 words is added, so the module ends
    // at 16,384 to 16,388 words, about 64 KB.
    while (words.size() < 16384)
    {
        // A linear congruential generator with a fixed seed, so each run encodes the same module.
        // The shape comes from bit 16 upwards because the low bits of such a generator repeat
        // after short periods.
        seed = seed * 1103515245u + 12345u;
        const uint32_t shape = (seed >> 16) % 8;
        static const uint16_t kOpcodes[] = {61, 62, 65, 71, 79, 129, 133, 59};
        const uint32_t count = 2 + shape % 4;
        // SPIR-V keeps the word count in the high half and the opcode in the low half. Shape 5
        // gives count 2 + 5 % 4 = 3 and opcode 129, so the word is 0x00030081.
        words.push_back(count << 16 | kOpcodes[shape]);
        // The first operand is a running id, which rises by one per instruction; the others are
        // taken from the seed. Shape 5 draws from a wide range, the rest stay below 2000.
        for (uint32_t k = 1; k < count; ++k)
            words.push_back(k == 1 ? id++ % 4000 : (seed >> (k * 3)) % (shape == 5 ? 0x3F800000u : 2000u));
    }
    return words;
}

struct Module
{
    // words is declared before stream and so is complete when the body encodes it. The encoder
    // takes its length in bytes, hence the * 4.
    Module() : words(MakeModule()), stream(kMemTempAlloc) { SmolvEncode(words.data(), words.size() * 4, stream); }
    std::vector<uint32_t> words;
    dynamic_array<uint8_t> stream;
};

Module& GetModule()
{
    static Module* s_Module = new Module();
    return *s_Module;
}

void BM_SmolvDecode(benchmark::State& state)
{
    Module& module = GetModule();
    // Allocated once outside the loop, so the decoder is timed without a heap allocation.
    std::vector<uint32_t> out(module.words.size());
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(SmolvDecode(module.stream.data(), module.stream.size(), out.data(), out.size() * 4));
        benchmark::ClobberMemory();
    }
    // Counts decoded bytes, not those of the compact stream, so the figure can be set directly
    // against the memcpy benchmark's.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(module.words.size() * 4));
}
BENCHMARK(BM_SmolvDecode);

void BM_MemcpyOfDecodedSpirv(benchmark::State& state)
{
    Module& module = GetModule();
    std::vector<uint32_t> out(module.words.size());
    for (auto _ : state)
    {
        memcpy(out.data(), module.words.data(), module.words.size() * 4);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(module.words.size() * 4));
}
BENCHMARK(BM_MemcpyOfDecodedSpirv);
} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    GetShared();
    GetModule();
    BenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const char* threads : {"/real_time/threads:1", "/real_time/threads:8"})
    {
        const std::string suffix(threads);
        reporter.TimeRatio("BM_PipelineMapHit" + suffix, "BM_HashAndCompare" + suffix, TimeGoal::AtMost(1.3));
        reporter.TimeRatio("BM_UnorderedMapUnderSharedMutex" + suffix, "BM_HashAndCompare" + suffix,
            TimeGoal::None("reported beside the map: the same hash in a standard map under a reader-writer lock"));
    }
    // These two are registered without Threads or UseRealTime, so their names carry no suffix.
    reporter.Bandwidth("BM_SmolvDecode", "BM_MemcpyOfDecodedSpirv", FractionGoal::None("reported: decoding speed in MB/s against copying the decoded words"));
    benchmark::Shutdown();
    return 0;
}
