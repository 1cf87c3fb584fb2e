// World matrices of 100,000 transforms in 1,000 trees of 100 (depth up to 8), computed by the
// hierarchy's kernel for every transform, against a flat loop over plain arrays that builds the
// same T·R·S matrices and does the same number of matrix products (the sum of the chain lengths)
// from a precomputed list of ancestors, without tree links. The reported figure is the ratio of
// the best times (goal: within 3x).
#include <benchmark/benchmark.h>
#include <random>
#include <vector>
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Objects/Transform/TransformHierarchy.h"
#include "bench/BenchRatioReporter.h"

namespace
{
const int kTrees = 1000;
const int kPerTree = 100;
const int kMaxDepth = 8;

struct Trs
{
    float position[3];
    float rotation[4];
    float scale[3];
};

// Holds every transform twice, filled from the same values in one loop: in the hierarchy blocks
// and in flat. Slot s of a tree has flat index tree * kPerTree + s, so slot 5 of tree 2 is
// flat[205]; chains relies on that numbering.
struct Scene
{
    std::vector<TransformHierarchy*> blocks;
    std::vector<Trs> flat;                 // every transform, tree after tree
    std::vector<int32_t> chainStart;       // per transform: its first entry in chains
    std::vector<int32_t> chainLength;      // per transform: number of ancestors
    std::vector<int32_t> chains;           // flat indices of the ancestors, parent first
    size_t products = 0;

    Scene()
    {
        std::mt19937 random(1234);
        std::uniform_real_distribution<float> value(-1.0f, 1.0f);
        for (int tree = 0; tree < kTrees; ++tree)
        {
            TransformHierarchy* h = TransformHierarchy::Create(kPerTree, kMemTransform);
            h->SplitFreeListAfter(kPerTree - 1);
            std::vector<int> depth(kPerTree, 0);
            for (int s = 0; s < kPerTree; ++s)
            {
                // Only an earlier slot can become the parent, so its depth and link are already
                // set and no cycle can form. The retry ends because slot 0, at depth 0, is always
                // an allowed choice. Slot 0 itself skips the draw, which would take a remainder by
                // zero.
                int parent = -1;
                if (s > 0)
                    do
                        parent = int(random() % uint32_t(s));
                    while (depth[parent] >= kMaxDepth - 1);
                h->parentIndices[s] = parent;
                depth[s] = parent < 0 ? 0 : depth[parent] + 1;
                Quaternionf q = NormalizeSafeForStorage(Quaternionf(value(random), value(random), value(random), value(random)));
                Vector3f p(value(random), value(random), value(random));
                Vector3f scale(1.0f + 0.5f * value(random), 1.0f + 0.5f * value(random), 1.0f + 0.5f * value(random));
                h->SetLocalTRS(s, p, q, scale);
                flat.push_back(Trs{{p.x, p.y, p.z}, {q.x, q.y, q.z, q.w}, {scale.x, scale.y, scale.z}});
                chainStart.push_back(int32_t(chains.size()));
                // Walks up the links to the root, whose parent is -1. In tree 2, a slot whose
                // parent is 5, itself a child of 0, appends 205 and 200 and gets a chain length of
                // 2.
                for (int a = parent; a != -1; a = h->parentIndices[a])
                    chains.push_back(tree * kPerTree + a);
                chainLength.push_back(int32_t(chains.size()) - chainStart.back());
                products += size_t(chainLength.back());
            }
            blocks.push_back(h);
        }
    }
    ~Scene()
    {
        for (TransformHierarchy* h : blocks)
            TransformHierarchy::Destroy(h);
    }
};

Scene& GetScene()
{
    static Scene s_Scene;
    return s_Scene;
}

// Column-major 3x4: nine rotation-scale floats then the translation.
struct Affine
{
    float m[12];
};

// Forms R·S by scaling each rotation column with its own axis factor, then stores the position as
// the fourth column. The formula holds only for a unit quaternion; the identity (0, 0, 0, 1)
// leaves just the three scales on the diagonal.
inline Affine BuildTrs(const Trs& t)
{
    float x = t.rotation[0], y = t.rotation[1], z = t.rotation[2], w = t.rotation[3];
    Affine a;
    a.m[0] = (1.0f - 2.0f * (y * y + z * z)) * t.scale[0];
    a.m[1] = 2.0f * (x * y + z * w) * t.scale[0];
    a.m[2] = 2.0f * (x * z - y * w) * t.scale[0];
    a.m[3] = 2.0f * (x * y - z * w) * t.scale[1];
    a.m[4] = (1.0f - 2.0f * (x * x + z * z)) * t.scale[1];
    a.m[5] = 2.0f * (y * z + x * w) * t.scale[1];
    a.m[6] = 2.0f * (x * z + y * w) * t.scale[2];
    a.m[7] = 2.0f * (y * z - x * w) * t.scale[2];
    a.m[8] = (1.0f - 2.0f * (x * x + y * y)) * t.scale[2];
    a.m[9] = t.position[0];
    a.m[10] = t.position[1];
    a.m[11] = t.position[2];
    return a;
}

// Returns a·b, so b applies first. The absent bottom row is taken as 0 0 0 1, which is why only
// the translation column needs an extra term.
inline Affine Multiply(const Affine& a, const Affine& b)
{
    Affine r;
    for (int c = 0; c < 4; ++c)
        for (int row = 0; row < 3; ++row)
            r.m[c * 3 + row] = a.m[row] * b.m[c * 3] + a.m[3 + row] * b.m[c * 3 + 1] + a.m[6 + row] * b.m[c * 3 + 2];
    // The loop above only rotated and scaled b's translation by a; a's own offset is still due.
    // With identity axes and x offsets 1 and 2, the loop gives 2 and this step 3.
    for (int row = 0; row < 3; ++row)
        r.m[9 + row] += a.m[9 + row];
    return r;
}

void BM_HierarchyLocalToWorld(benchmark::State& state)
{
    Scene& scene = GetScene();
    Matrix4x4f out;
    float sink = 0.0f;
    state.counters["matrix_products"] = double(scene.products);
    for (auto _ : state)
    {
        for (TransformHierarchy* h : scene.blocks)
            for (int s = 0; s < kPerTree; ++s)
            {
                h->CalculateLocalToWorldMatrix(s, out);
                sink += out[12];
            }
        benchmark::DoNotOptimize(sink);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kTrees * kPerTree);
}

void BM_FlatArraysLocalToWorld(benchmark::State& state)
{
    Scene& scene = GetScene();
    float sink = 0.0f;
    for (auto _ : state)
    {
        size_t count = scene.flat.size();
        for (size_t i = 0; i < count; ++i)
        {
            Affine m = BuildTrs(scene.flat[i]);
            const int32_t* chain = scene.chains.data() + scene.chainStart[i];
            // Goes from the parent up to the root, multiplying on the left each time, which gives
            // root · … · parent · local. Reversing the chain would change the result. A root has
            // length 0 and keeps its own matrix.
            for (int32_t k = 0; k < scene.chainLength[i]; ++k)
                m = Multiply(BuildTrs(scene.flat[size_t(chain[k])]), m);
            sink += m.m[9];
        }
        benchmark::DoNotOptimize(sink);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kTrees * kPerTree);
}

BENCHMARK(BM_HierarchyLocalToWorld)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FlatArraysLocalToWorld)->Unit(benchmark::kMillisecond);
}

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    BenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The names must match the registered functions, and the run has to come first because the
    // ratio is taken from the times the reporter collected.
    reporter.TimeRatio("BM_HierarchyLocalToWorld", "BM_FlatArraysLocalToWorld", TimeGoal::AtMost(3.0));
    benchmark::Shutdown();
    return 0;
}
