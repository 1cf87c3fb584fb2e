// Describing a wide class: a record of 400 fields, each a record of 16 aligned floats (6,801
// nodes), as a large component or a script class with many nested fields gives, against appending
// the same nodes to a tree directly, which is the floor of any description. And comparing two
// such trees (what reading an object does once per stored type), against comparing their node
// arrays' bytes.
#include <benchmark/benchmark.h>
#include <cstring>
#include "Runtime/Transfer/GenerateTypeTreeTransfer.h"
#include "Runtime/Transfer/TypeTree.h"
#include "bench/BenchRatioReporter.h"

namespace
{
// The constants give the node count: 1 root + 400 records + 400 * 16 floats = 6,801. The described
// and the appended trees both take their shape from them, so a change here keeps the two
// comparable.
const int kOuterFields = 400;
const int kInnerFields = 16;
// One name for each float. A larger kInnerFields without more names would leave null pointers at
// the end, and Inner::Transfer would pass them on as names.
const char* const kFieldNames[kInnerFields] = {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m", "n", "o", "p"};

struct Inner
{
    float values[kInnerFields] = {};
    static const char* GetTypeString() { return "Inner"; }
    template<class T>
    void Transfer(T& transfer)
    {
        for (int i = 0; i < kInnerFields; ++i)
            transfer.Transfer(values[i], kFieldNames[i], kAlignBytesFlag);
    }
};

struct Wide
{
    Inner fields[kOuterFields];
    static const char* GetTypeString() { return "Wide"; }
    template<class T>
    void Transfer(T& transfer)
    {
        for (Inner& field : fields)
            transfer.Transfer(field, "m_Field", kAlignBytesFlag);
    }
};

void BM_GenerateWideTypeTree(benchmark::State& state)
{
    // Static, so the 25,600 bytes of floats (400 * 16 * 4) stay off the stack and are set up once,
    // outside the timed loop.
    static Wide wide;
    size_t nodes = 0;
    for (auto _ : state)
    {
        TypeTree tree;
        GenerateTypeTreeTransfer transfer(tree, 0, &wide, sizeof(wide));
        transfer.Transfer(wide, "Base");
        nodes = tree.GetNodes().size();
        benchmark::DoNotOptimize(nodes);
    }
    state.counters["nodes"] = double(nodes);
}
BENCHMARK(BM_GenerateWideTypeTree);

// Both comparison benchmarks call this twice, for two trees of the same shape and names in
// separate node arrays, so CompareTypeTrees meets no difference that would let it stop early.
void DescribeWide(TypeTree& tree)
{
    static Wide wide;
    GenerateTypeTreeTransfer transfer(tree, 0, &wide, sizeof(wide));
    transfer.Transfer(wide, "Base");
}

void BM_CompareWideTypeTrees(benchmark::State& state)
{
    TypeTree first, second;
    DescribeWide(first);
    DescribeWide(second);
    for (auto _ : state)
        benchmark::DoNotOptimize(CompareTypeTrees(first.Root(), second.Root()));
}
BENCHMARK(BM_CompareWideTypeTrees);

void BM_CompareWideTypeTreeBytes(benchmark::State& state)
{
    TypeTree first, second;
    DescribeWide(first);
    DescribeWide(second);
    // The length comes from the first tree but is applied to both arrays, so the second must hold
    // at least as many nodes; it does, because both describe the same class.
    const size_t bytes = first.GetNodes().size() * sizeof(TypeTreeNode);
    for (auto _ : state)
        benchmark::DoNotOptimize(memcmp(first.GetNodes().data(), second.GetNodes().data(), bytes));
}
BENCHMARK(BM_CompareWideTypeTreeBytes);

void BM_AppendWideTypeTreeNodes(benchmark::State& state)
{
    for (auto _ : state)
    {
        TypeTree tree;
        // root is reused for 400 additions and each field for 16 while the tree grows, so the loop
        // relies on iterators staying usable after AddChildNode.
        TypeTreeIterator root = tree.Root();
        for (int outer = 0; outer < kOuterFields; ++outer)
        {
            TypeTreeIterator field = tree.AddChildNode(root);
            for (int inner = 0; inner < kInnerFields; ++inner)
                benchmark::DoNotOptimize(tree.AddChildNode(field).GetIndex());
        }
        benchmark::DoNotOptimize(tree.GetNodes().size());
    }
}
BENCHMARK(BM_AppendWideTypeTreeNodes);
}

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    BenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The names must match the functions registered above; the first is measured, the second is
    // its reference.
    reporter.TimeRatio("BM_GenerateWideTypeTree", "BM_AppendWideTypeTreeNodes",
                       TimeGoal::None("the description also names, sizes and places every node"));
    reporter.TimeRatio("BM_CompareWideTypeTrees", "BM_CompareWideTypeTreeBytes",
                       TimeGoal::None("the comparison reads names by text and skips the index and most flags"));
    benchmark::Shutdown();
    return 0;
}
