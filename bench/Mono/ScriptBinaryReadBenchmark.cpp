// The binary read of script fields (command lists run over 10,000 managed instances) against
// memcpy of the same bytes in the same run: records of 20 scalars, a float[256] and a string;
// the scalars alone (ns per field); the float arrays alone (goal: at least 30% of memcpy's
// bandwidth); and, apart, the cost of building one class's command list. The safe read of the
// same bytes against the classes' own type trees shows what looking fields up by name costs
// (goal for the float arrays: within 2x of the binary read).
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include "bench/BenchRatioReporter.h"
#include "Runtime/Mono/MonoManager/MonoManager.h"
#include "Runtime/Mono/ScriptingGCHandle.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/ScriptingReflection.h"
#include "Runtime/Mono/Serialization/TransferCommandBuilder.h"
#include "Runtime/Mono/Serialization/TransferCommandCache.h"
#include "Runtime/Mono/Serialization/TransferScriptInstance.h"
#include "Runtime/Testing/Mono/MonoTestSupport.h"
#include "Runtime/Transfer/CacheReaderBase.h"
#include "Runtime/Transfer/GenerateTypeTreeTransfer.h"
#include "Runtime/Transfer/SafeBinaryRead.h"
#include "Runtime/Transfer/TypeTree.h"
#include "Runtime/Transfer/StreamedBinaryRead.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Threads/ThreadId.h"

namespace
{
const int kInstances = 10000;
const int kScalars = 20;
const int kSamples = 256;

void Put(std::vector<uint8_t>& bytes, const void* data, size_t size)
{
    bytes.insert(bytes.end(), static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
}

void PutScalars(std::vector<uint8_t>& bytes, int seed)
{
    for (int i = 0; i < kScalars; ++i)
    {
        int32_t value = seed + i;
        Put(bytes, &value, 4);
    }
}

void PutSamples(std::vector<uint8_t>& bytes)
{
    int32_t count = kSamples;
    Put(bytes, &count, 4);
    for (int i = 0; i < kSamples; ++i)
    {
        float sample = float(i) * 0.5f;
        Put(bytes, &sample, 4);
    }
}

void PutName(std::vector<uint8_t>& bytes)
{
    const char name[] = "instance";
    int32_t length = 8;
    Put(bytes, &length, 4);
    Put(bytes, name, 8);
}

// One class's instances and the stream that fills them all.
struct Workload
{
    ScriptingClassPtr klass = nullptr;
    std::vector<ScriptingObjectPtr> objects;
    // The collector does not see native memory: a managed array held by a strong handle keeps
    // the instances alive.
    ScriptingGCHandle keepAlive;
    std::vector<uint8_t> bytes;
    TransferCommandCache* cache = nullptr;
    // The class's own tree, and the bytes each instance takes (all instances write alike).
    TypeTree tree;
    size_t instanceSize = 0;
};

struct BenchDomain
{
    BenchDomain()
    {
        setenv("TOVAN_MONO_TEST_DATA", TOVAN_MONO_BENCH_DATA, 1);
        // As in the player: the main thread's temporary allocator serves the staging arrays.
        SetMainThreadId();
        GetMemoryManager().InitializeMainThread();
        std::vector<std::string> names = { "TovanEngine.dll", "TovanEngine.CoreModule.dll", "TovanEngine.TilemapModule.dll" };
        for (int i = 3; i <= 44; ++i)
            names.push_back("Absent" + std::to_string(i) + ".dll");
        names.push_back("BenchScripts.dll");
        std::vector<const char*> pointers;
        for (const std::string& name : names)
            pointers.push_back(name.c_str());
        MonoManager* manager = StartTestMonoManager(TOVAN_MONO_BENCH_DATA, pointers.data(), int(pointers.size()));
        if (manager == nullptr)
            return;
        manager->ReloadAssembly();
        image = manager->GetAssemblyImages().size() > size_t(kFirstUserAssemblyIndex) ? manager->GetAssemblyImages()[kFirstUserAssemblyIndex] : nullptr;
        Make(records, "Record", [](std::vector<uint8_t>& bytes, int i) { PutScalars(bytes, i); PutSamples(bytes); PutName(bytes); });
        Make(scalars, "Scalars", [](std::vector<uint8_t>& bytes, int i) { PutScalars(bytes, i); });
        Make(samples, "Samples", [](std::vector<uint8_t>& bytes, int) { PutSamples(bytes); });
    }

    template<class Fill>
    void Make(Workload& workload, const char* className, Fill fill)
    {
        workload.klass = image != nullptr ? FindScriptingClassInImage(image, "Bench", className) : nullptr;
        if (workload.klass == nullptr)
            return;
        ScriptingArrayPtr all = CreateScriptingArray(workload.klass, sizeof(void*), kInstances);
        workload.keepAlive.AcquireStrong(all);
        for (int i = 0; i < kInstances; ++i)
        {
            workload.objects.push_back(CreateAndConstructScriptingObject(workload.klass, nullptr));
            SetScriptingArrayObjectElement(all, i, workload.objects.back());
            fill(workload.bytes, i);
        }
        workload.instanceSize = workload.bytes.size() / kInstances;
        GenerateTypeTreeTransfer generator(workload.tree, 0, nullptr, 0);
        generator.BeginTransfer("Base", "MonoBehaviour", nullptr, 0);
        TransferScriptInstance(generator, nullptr, workload.klass, &workload.cache);
        generator.EndTransfer();
    }

    ScriptingImagePtr image = nullptr;
    Workload records;
    Workload scalars;
    Workload samples;
};

BenchDomain& Domain()
{
    static BenchDomain s_Domain;
    return s_Domain;
}

void ReadAll(Workload& workload)
{
    uint8_t* blocks[1] = { workload.bytes.data() };
    MemoryCacheReader source(blocks, int32_t(workload.bytes.size()), workload.bytes.size());
    StreamedBinaryRead read;
    read.GetCachedReader().InitRead(source, 0, workload.bytes.size());
    for (ScriptingObjectPtr object : workload.objects)
        TransferScriptInstance(read, object, workload.klass, &workload.cache);
    read.GetCachedReader().End();
}

void SafeReadAll(Workload& workload)
{
    uint8_t* blocks[1] = { workload.bytes.data() };
    MemoryCacheReader source(blocks, int32_t(workload.bytes.size()), workload.bytes.size());
    uint64_t position = 0;
    // One transfer object bound to each instance's bytes in turn, as the binary read uses one
    // reader for all: what remains is the cost of finding fields by name.
    SafeBinaryRead read;
    for (ScriptingObjectPtr object : workload.objects)
    {
        CachedReader& reader = read.Init(workload.tree.Root(), position, workload.instanceSize, 0, kMemTempAlloc);
        reader.InitRead(source, position, workload.instanceSize);
        TransferScriptInstance(read, object, workload.klass, &workload.cache);
        read.End();
        position += workload.instanceSize;
    }
}

Workload* Select(int which)
{
    BenchDomain& domain = Domain();
    Workload* workloads[] = { &domain.records, &domain.scalars, &domain.samples };
    return workloads[which]->klass != nullptr ? workloads[which] : nullptr;
}

void BM_ScriptBinaryRead(benchmark::State& state)
{
    Workload* workload = Select(int(state.range(0)));
    if (workload == nullptr)
    {
        state.SkipWithError("the scripting runtime or the benchmark data is missing");
        return;
    }
    ReadAll(*workload);
    for (auto _ : state)
        ReadAll(*workload);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(workload->bytes.size()));
}

void BM_ScriptSafeRead(benchmark::State& state)
{
    Workload* workload = Select(int(state.range(0)));
    if (workload == nullptr)
    {
        state.SkipWithError("the scripting runtime or the benchmark data is missing");
        return;
    }
    SafeReadAll(*workload);
    for (auto _ : state)
        SafeReadAll(*workload);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(workload->bytes.size()));
}

void BM_Memcpy(benchmark::State& state)
{
    Workload* workload = Select(int(state.range(0)));
    if (workload == nullptr)
    {
        state.SkipWithError("the scripting runtime or the benchmark data is missing");
        return;
    }
    std::vector<uint8_t> destination(workload->bytes.size());
    for (auto _ : state)
    {
        memcpy(destination.data(), workload->bytes.data(), workload->bytes.size());
        benchmark::DoNotOptimize(destination.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(workload->bytes.size()));
}

// The same bytes copied into the float arrays the read fills (skipping each count): what the
// destination's layout alone costs, 10,000 separate managed arrays instead of one block.
void BM_MemcpyIntoManagedArrays(benchmark::State& state)
{
    Workload* workload = Select(2);
    if (workload == nullptr)
    {
        state.SkipWithError("the scripting runtime or the benchmark data is missing");
        return;
    }
    ReadAll(*workload);
    ScriptingFieldPtr field = FindScriptingField(workload->klass, "samples");
    int32_t offset = GetScriptingFieldOffset(field);
    const size_t stride = 4 + kSamples * sizeof(float);
    for (auto _ : state)
    {
        const uint8_t* source = workload->bytes.data();
        for (ScriptingObjectPtr object : workload->objects)
        {
            ScriptingArrayPtr array = *reinterpret_cast<ScriptingArrayPtr*>(reinterpret_cast<uint8_t*>(object) + offset);
            memcpy(GetScriptingArrayElementPtr(array, 0, sizeof(float)), source + 4, kSamples * sizeof(float));
            source += stride;
        }
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(workload->bytes.size()));
}

void BM_BuildCommandList(benchmark::State& state)
{
    Workload* workload = Select(0);
    if (workload == nullptr)
    {
        state.SkipWithError("the scripting runtime or the benchmark data is missing");
        return;
    }
    for (auto _ : state)
    {
        TransferCommandList list;
        BuildTopLevelTransferCommands(workload->klass, kBinaryReadKindKey, list);
        benchmark::DoNotOptimize(list.commands.data());
    }
}

// 0: records, 1: scalars only, 2: float arrays only.
BENCHMARK(BM_ScriptBinaryRead)->ArgName("workload")->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScriptSafeRead)->ArgName("workload")->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Memcpy)->ArgName("workload")->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MemcpyIntoManagedArrays)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BuildCommandList)->Unit(benchmark::kMicrosecond);
}

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    BenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // 0: records, 1: scalars only, 2: float arrays only; the goals are set for the float arrays.
    for (const char* workload : {"/workload:0", "/workload:1", "/workload:2"})
    {
        const bool goals = std::string(workload) == "/workload:2";
        reporter.Bandwidth(std::string("BM_ScriptBinaryRead") + workload, std::string("BM_Memcpy") + workload,
                           goals ? FractionGoal::AtLeast(0.30) : FractionGoal::None("the goal is set for the float arrays"));
        reporter.TimeRatio(std::string("BM_ScriptSafeRead") + workload, std::string("BM_ScriptBinaryRead") + workload,
                           goals ? TimeGoal::AtMost(2.0) : TimeGoal::None("the goal is set for the float arrays"));
    }
    if (const double scalars = reporter.Fastest("BM_ScriptBinaryRead/workload:1"); scalars > 0.0)
        BenchRatioReporter::PrintAmountLine("BM_ScriptBinaryRead/workload:1", scalars * 1e3 / (double(kInstances) * kScalars), "ns per scalar field",
                                            AmountGoal::None("for scale"));
    reporter.TimeRatio("BM_MemcpyIntoManagedArrays", "BM_ScriptBinaryRead/workload:2", TimeGoal::None("the copy into the same managed arrays, for scale"));
    benchmark::Shutdown();
    return 0;
}
