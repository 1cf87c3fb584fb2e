// Recording 1,000 Animators with a 3-layer controller at 60 frames a second: one Record per
// Animator and frame against a memcpy of the same controller memory blocks and root states into
// storage made ready beforehand.
#include <benchmark/benchmark.h>
#include <cstring>
#include <vector>
#include "bench/BenchRatioReporter.h"
#include "Modules/Animation/Animator/AnimatorRecorder.h"
#include "Runtime/Animation/AvatarRecords.h"
#include "Runtime/Animation/ControllerConstantBuilder.h"
#include "Runtime/Animation/ControllerMemory.h"
#include "Runtime/Testing/Animation/ControllerTestHelpers.h"
#include "Runtime/Transfer/BlobWrite.h"

namespace
{
const int kAnimatorCount = 1000;
const float kFrameTime = 1.0f / 60.0f;
// Frames each Animator keeps, in the recorder's ring and in the reference's.
const int kSlots = 8;

// Three layers, each on a state machine of its own (the same machine constant three times).
struct ThreeLayerController
{
    ChainedBlockAllocator pool{kMemAnimation};
    const ControllerConstant* constant = nullptr;

    ThreeLayerController()
    {
        const ControllerConstant* two = controller_test::MakeController(pool);
        StateMachineConstant* machine = two->m_StateMachineArray[0].Get();
        StateMachineConstant* machines[3] = {machine, machine, machine};
        LayerConstant* layers[3] = {CreateLayerConstant(0, 0, pool), CreateLayerConstant(1, 0, pool), CreateLayerConstant(2, 0, pool)};
        ValueArrayConstant* layout = controller_test::MakeLayout(pool);
        ValueArray* defaults = CreateValueArray(*layout, pool);
        constant = CreateControllerConstant(3, layers, 3, machines, layout, defaults, pool);
    }
};

// Each Animator's controller memory in one block, as a recording Animator holds it.
struct Animators
{
    ThreeLayerController controller;
    ChainedBlockAllocator memoryPool{kMemAnimation};
    std::vector<dynamic_array<uint8_t>> blocks;
    std::vector<AvatarMemory> roots;

    Animators() : roots(kAnimatorCount)
    {
        for (int i = 0; i < kAnimatorCount; ++i)
        {
            ControllerMemory* memory = CreateControllerMemory(*controller.constant, memoryPool);
            blocks.emplace_back(kMemTempAlloc);
            BlobWrite writer(blocks.back());
            writer.Transfer(*memory, "Base");
        }
    }
    const ControllerMemory* Memory(int i) const { return reinterpret_cast<const ControllerMemory*>(blocks[size_t(i)].data()); }
    uint64_t BlockSize(int i) const { return blocks[size_t(i)].size(); }
};

Animators& Shared()
{
    static Animators animators;
    return animators;
}

void BM_Record(benchmark::State& state)
{
    Animators& animators = Shared();
    std::vector<AnimatorRecorder*> recorders;
    for (int i = 0; i < kAnimatorCount; ++i)
    {
        recorders.push_back(new AnimatorRecorder(kMemAnimation));
        recorders.back()->Allocate(kSlots);
    }
    for (auto _ : state)
        for (int i = 0; i < kAnimatorCount; ++i)
            recorders[size_t(i)]->Record(animators.roots[size_t(i)], animators.Memory(i), animators.BlockSize(i), kFrameTime);
    for (AnimatorRecorder* recorder : recorders)
        delete recorder;
}

// The same bytes copied into a ring of slots made ready beforehand.
void BM_Memcpy(benchmark::State& state)
{
    Animators& animators = Shared();
    const size_t memorySize = size_t(animators.BlockSize(0));
    std::vector<std::vector<uint8_t>> memorySlots(size_t(kAnimatorCount) * kSlots, std::vector<uint8_t>(memorySize));
    std::vector<AvatarMemory> rootSlots(size_t(kAnimatorCount) * kSlots);
    int slot = 0;
    for (auto _ : state)
    {
        for (int i = 0; i < kAnimatorCount; ++i)
        {
            const size_t at = size_t(i) * kSlots + size_t(slot);
            std::memcpy(memorySlots[at].data(), animators.Memory(i), memorySize);
            std::memcpy(&rootSlots[at], &animators.roots[size_t(i)], sizeof(AvatarMemory));
        }
        slot = (slot + 1) % kSlots;
        benchmark::ClobberMemory();
    }
}
}

BENCHMARK(BM_Memcpy)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Record)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    BenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.TimeRatio("BM_Record", "BM_Memcpy", TimeGoal::AtMost(2.0));
    benchmark::Shutdown();
    return 0;
}
