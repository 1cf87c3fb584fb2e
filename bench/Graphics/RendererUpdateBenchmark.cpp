// The renderer update pass over 100,000 registered renderers (25,000 roots with three children
// each, every transform with a renderer), 10 % of them moved per frame (leaves only, so exactly
// that many renderers change), at 1 and 2 workers. The reference is a plain structure-of-arrays
// loop over the same moved renderers that composes the same translation-rotation-scale chains
// and transforms the same boxes by the absolute 3x3. Also: the pass with nothing moved (the
// dispatch floor) and the end-of-frame visibility step over 100,000 nodes against a memcpy of
// the visibility bytes. Reported: the ratios (goal: at most 2x) and moved renderers per second.
#include <benchmark/benchmark.h>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>
#include "Runtime/Graphics/PerCameraRendererScenes.h"
#include "Runtime/Graphics/RendererScene.h"
#include "Runtime/Graphics/RendererUpdateManager.h"
#include "Runtime/Testing/Graphics/GraphicsTestSupport.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Objects/Transform/TransformHierarchy.h"
#include "Runtime/Threads/ThreadId.h"
#include "bench/BenchRatioReporter.h"

namespace
{
const int kRoots = 25000;
const int kChildren = 3;
const int kRenderers = kRoots * (kChildren + 1);
// 10,000 of the 75,000 leaves. It must not exceed the number of leaves, because the resize of a
// move set would then pad it with index 0 and move that leaf repeatedly.
const int kMoved = kRenderers / 10;
const int kMoveSets = 8;

struct Trs
{
    Vector3f position;
    Quaternionf rotation;
    Vector3f scale;
};

// The engine objects and the same values as plain arrays.
struct World
{
    // Two index spaces are in use. Leaf 3r + c is child c of root r, while the flat arrays hold
    // root r at 4r and its children at 4r + 1 to 4r + 3. Leaf 4 (r = 1, c = 1) is thus flat entry
    // 6, and its parent is flat entry 4.
    std::vector<Transform*> leaves;
    std::vector<int32_t> leafFlat;          // flat index of each leaf
    std::vector<Trs> flat;                  // every transform: root, then its children
    std::vector<int32_t> parent;            // flat index of the parent, -1 for roots
    std::vector<std::vector<int32_t>> moveSets; // indices into leaves
    AABB localBounds = AABB(Vector3f(0.1f, 0.2f, 0.3f), Vector3f(1, 2, 0.5f));

    World()
    {
        // The fixed seed makes the values and the move sets repeat from run to run of the same
        // build.
        std::mt19937 random(99);
        std::uniform_real_distribution<float> value(-1.0f, 1.0f);
        auto randomTrs = [&] {
            Quaternionf q = NormalizeSafeForStorage(Quaternionf(value(random), value(random), value(random), value(random)));
            // Each scale factor lies between 0.5 and 1.5, so no box is flattened to zero or
            // mirrored.
            return Trs{Vector3f(value(random), value(random), value(random)), q,
                       Vector3f(1.0f + 0.5f * value(random), 1.0f + 0.5f * value(random), 1.0f + 0.5f * value(random))};
        };
        for (int r = 0; r < kRoots; ++r)
        {
            Transform* root = NewBoxObject(randomTrs(), nullptr);
            // NewBoxObject has just appended the root to flat, so its index is the last one. Each
            // such call must be matched by one push to parent, or the two arrays fall out of step.
            int32_t rootFlat = int32_t(flat.size()) - 1;
            parent.push_back(-1);
            for (int c = 0; c < kChildren; ++c)
            {
                leaves.push_back(NewBoxObject(randomTrs(), root));
                leafFlat.push_back(int32_t(flat.size()) - 1);
                parent.push_back(rootFlat);
            }
            // Activation waits until the root and its three children are built, parented and given
            // bounds. The root goes first, then the loop walks back over the last three leaves:
            // with three leaves stored it activates 2, 1 and 0.
            root->GetGameObject().Activate();
            for (int c = 0; c < kChildren; ++c)
                leaves[leaves.size() - 1 - size_t(c)]->GetGameObject().Activate();
        }
        for (int s = 0; s < kMoveSets; ++s)
        {
            // Shuffling the full list of indices and keeping the first 10,000 gives distinct
            // leaves. A leaf drawn twice would make fewer renderers change than kMoved, and the
            // items per second would be wrong.
            std::vector<int32_t> set(leaves.size());
            for (size_t i = 0; i < set.size(); ++i)
                set[i] = int32_t(i);
            std::shuffle(set.begin(), set.end(), random);
            set.resize(kMoved);
            // Both sides visit the moved renderers in storage order.
            std::sort(set.begin(), set.end());
            moveSets.push_back(set);
        }
    }

    // Builds one object with a transform and a box renderer, and appends the same values to flat,
    // where the caller reads its index from the new size. A null parent makes a root. The parent
    // is set before the local values, so these are relative to it from the start.
    Transform* NewBoxObject(const Trs& trs, Transform* parentTransform)
    {
        rendertest::TestBoxRenderer* renderer = NewObject<rendertest::TestBoxRenderer>();
        GameObject* go = NewObject<GameObject>();
        Transform* transform = NewObject<Transform>();
        go->AppendComponent(transform);
        go->AppendComponent(renderer);
        if (parentTransform != nullptr)
            (void)transform->SetParent(parentTransform, 0);
        transform->SetLocalTRS(trs.position, trs.rotation, trs.scale);
        renderer->SetLocalBounds(localBounds);
        flat.push_back(trs);
        return transform;
    }

    // Moves one set of leaves: the engine's transforms and the plain copies alike.
    void Move(int frame)
    {
        // The sets repeat every 8 frames and the offsets every 7: frame 0 moves set 0 by 0.001,
        // frame 6 moves set 6 by 0.007, and frame 7 moves set 7 by 0.001 again. The offset is
        // never zero, so a moved leaf gets a new position instead of the one it had.
        const std::vector<int32_t>& set = moveSets[size_t(frame % kMoveSets)];
        float offset = 0.001f * float(frame % 7 + 1);
        for (int32_t leaf : set)
        {
            Trs& trs = flat[size_t(leafFlat[size_t(leaf)])];
            // The sum is kept in the plain copy and then handed to the engine, so both hold the
            // same position however many frames have run.
            trs.position.x += offset;
            leaves[size_t(leaf)]->SetLocalPosition(trs.position);
        }
    }
};

// Builds the world at the first call and shares it between benchmarks, since 100,000 objects are
// costly to create. The main thread id is set before any object is made. The UpdateAll at the end
// handles the newly registered renderers here, so that this first pass does not land in a measured
// frame.
World& GetWorld()
{
    static World* s_World = nullptr;
    if (s_World == nullptr)
    {
        SetMainThreadId();
        rendertest::EnsureRendererEnvironment();
        s_World = new World();
        GetRendererUpdateManager().UpdateAll(GetRendererScene());
    }
    return *s_World;
}

// Seconds from a clock that never runs backwards, so the difference of two calls cannot be
// negative.
double Now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The first argument is the number of workers, the second tells whether leaves move. Only the
// UpdateAll call lies between the two clock reads; moving the transforms is left out by reporting
// the time by hand.
void BM_UpdateAll(benchmark::State& state)
{
    World& world = GetWorld();
    const int32_t workers = int32_t(state.range(0));
    const bool move = state.range(1) != 0;
    // The job system lives for one run, so that the next run can start with another number of
    // workers. It is stopped and destroyed after the loop, when no update is under way.
    CreateJobSystem(workers);
    int frame = 0;
    for (auto _ : state)
    {
        if (move)
            world.Move(frame++);
        double start = Now();
        GetRendererUpdateManager().UpdateAll(GetRendererScene());
        double seconds = Now() - start;
        state.SetIterationTime(seconds);
    }
    StopJobSystem();
    DestroyJobSystem();
    // Runs without movement report zero items, because no renderer was moved in them.
    state.SetItemsProcessed(int64_t(state.iterations()) * (move ? kMoved : 0));
}

inline void MultiplyTrs(const Trs& t, Matrix4x4f& out)
{
    out.SetTRS(t.position, t.rotation, t.scale);
}

// Takes the same move sets and flat values as the engine pass but changes no position: the frame
// counter just selects which leaves to recompute. The results go to arrays of its own, indexed
// like flat.
void BM_StructureOfArraysReference(benchmark::State& state)
{
    World& world = GetWorld();
    std::vector<Matrix4x4f> worldMatrices(world.flat.size());
    std::vector<Matrix4x4f> previousMatrices(world.flat.size());
    std::vector<AABB> bounds(world.flat.size());
    int frame = 0;
    for (auto _ : state)
    {
        const std::vector<int32_t>& set = world.moveSets[size_t(frame++ % kMoveSets)];
        double start = Now();
        for (int32_t leaf : set)
        {
            int32_t i = world.leafFlat[size_t(leaf)];
            Matrix4x4f parentMatrix, local, m;
            // A parent here is a root, so its local matrix is already its world matrix and one
            // multiplication completes the chain. The sets hold leaves only, so the parent index
            // is never -1.
            MultiplyTrs(world.flat[size_t(world.parent[size_t(i)])], parentMatrix);
            MultiplyTrs(world.flat[size_t(i)], local);
            MultiplyMatrices3x4(parentMatrix, local, m);
            // The old matrix must be saved before the next line overwrites it.
            previousMatrices[size_t(i)] = worldMatrices[size_t(i)];
            worldMatrices[size_t(i)] = m;
            const AABB& b = world.localBounds;
            // The centre is a point, so the translation in column 3 is added.
            Vector3f c(m.Get(0, 0) * b.m_Center.x + m.Get(0, 1) * b.m_Center.y + m.Get(0, 2) * b.m_Center.z + m.Get(0, 3),
                       m.Get(1, 0) * b.m_Center.x + m.Get(1, 1) * b.m_Center.y + m.Get(1, 2) * b.m_Center.z + m.Get(1, 3),
                       m.Get(2, 0) * b.m_Center.x + m.Get(2, 1) * b.m_Center.y + m.Get(2, 2) * b.m_Center.z + m.Get(2, 3));
            // The extents are half sizes and take no translation. Absolute values make the new box
            // enclose the turned one: for a quarter turn about z, row 0 is (0, -1, 0), and extents
            // (1, 2, 0.5) give 2 along x, where the signed sum would give -2.
            Vector3f e(std::fabs(m.Get(0, 0)) * b.m_Extent.x + std::fabs(m.Get(0, 1)) * b.m_Extent.y + std::fabs(m.Get(0, 2)) * b.m_Extent.z,
                       std::fabs(m.Get(1, 0)) * b.m_Extent.x + std::fabs(m.Get(1, 1)) * b.m_Extent.y + std::fabs(m.Get(1, 2)) * b.m_Extent.z,
                       std::fabs(m.Get(2, 0)) * b.m_Extent.x + std::fabs(m.Get(2, 1)) * b.m_Extent.y + std::fabs(m.Get(2, 2)) * b.m_Extent.z);
            bounds[size_t(i)] = AABB(c, e);
        }
        double seconds = Now() - start;
        benchmark::DoNotOptimize(bounds.data());
        state.SetIterationTime(seconds);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kMoved);
}

void BM_EndFrameVisibility(benchmark::State& state)
{
    // Called for its effect: the scene must hold the 100,000 renderers before the step is timed.
    GetWorld();
    for (auto _ : state)
    {
        double start = Now();
        GetRendererScene().EndFrameVisibility();
        double seconds = Now() - start;
        state.SetIterationTime(seconds);
    }
}

void BM_MemcpyVisibilityBytes(benchmark::State& state)
{
    std::vector<uint8_t> from(size_t(kRenderers), uint8_t(1));
    std::vector<uint8_t> to(size_t(kRenderers), uint8_t(0));
    for (auto _ : state)
    {
        double start = Now();
        memcpy(to.data(), from.data(), from.size());
        benchmark::ClobberMemory();
        double seconds = Now() - start;
        state.SetIterationTime(seconds);
    }
}

// The arguments are workers, then movement. They become part of the run's name, as in
// BM_UpdateAll/2/1/manual_time, which main looks up.
BENCHMARK(BM_UpdateAll)->Args({1, 1})->Args({2, 1})->Args({1, 0})->Args({2, 0})->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StructureOfArraysReference)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EndFrameVisibility)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MemcpyVisibilityBytes)->UseManualTime()->Unit(benchmark::kMicrosecond);
}

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    BenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Only the runs with movement are held to the goal. The runs ending in /0 do no work that the
    // reference loop could be compared with.
    for (const char* workers : {"1", "2"})
        reporter.TimeRatio(std::string("BM_UpdateAll/") + workers + "/1/manual_time", "BM_StructureOfArraysReference/manual_time", TimeGoal::AtMost(2.0));
    reporter.TimeRatio("BM_EndFrameVisibility/manual_time", "BM_MemcpyVisibilityBytes/manual_time", TimeGoal::None("the copy of the same bytes, for scale"));
    benchmark::Shutdown();
    return 0;
}
