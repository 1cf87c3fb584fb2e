// Hashing the paths of a 10,000-transform hierarchy as an Animator binds: one walk carrying each
// parent's running CRC register to its children, against zlib's crc32 over each transform's full
// path rebuilt from its parent chain.
#include <benchmark/benchmark.h>
#include <zlib.h>
#include <cstdio>
#include <string>
#include <vector>
#include "Modules/Animation/Bindings/AvatarTransformBindings.h"
#include "Runtime/Animation/AvatarConstant.h"
#include "Runtime/Core/Hash/CRC32.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Testing/Objects/ObjectTestClasses.h"
#include "bench/BenchRatioReporter.h"

namespace
{
// With four children per node the levels down to depth 6 hold 5,461 transforms. The other 4,539
// sit at depth 7, so the longest paths join seven names.
const int kTransformCount = 10000;
const int kChildrenPerNode = 4;

// A root and 9,999 descendants, four children per node in breadth-first order, named like bones.
struct Hierarchy
{
    std::vector<Transform*> transforms;
    Hierarchy()
    {
        testclasses::EnsureObjectModel();
        for (int i = 0; i < kTransformCount; ++i)
        {
            const std::string name = "Bone_" + std::to_string(i);
            GameObject* go = CreateGameObjectWithHideFlags(name.c_str(), false, 0, "Transform", nullptr);
            transforms.push_back(go->QueryTransform());
            // The root has no parent. For the others the parent's index is smaller than their own,
            // so it already exists: transform 6 goes below (6 - 1) / 4 = 1.
            if (i != 0)
                transforms[size_t((i - 1) / kChildrenPerNode)]->AppendChildBare(*transforms.back());
        }
    }
};

// Built on the first call, which is the check in main, so neither benchmark pays for it.
Hierarchy& Scene()
{
    static Hierarchy scene;
    return scene;
}

void BM_PathHashes_RunningRegister(benchmark::State& state)
{
    Transform& root = *Scene().transforms[0];
    const AvatarConstant avatar;
    for (auto _ : state)
    {
        // Created anew in each iteration, so its allocation and growth belong to the measured
        // time.
        dynamic_array<TransformPathItem> items(kMemTempAlloc);
        // The walk starts from the register of an empty path, since the root's own name is not
        // part of any path.
        CollectTransformPathHashes(root, CRC32Begin(), items, avatar, false);
        benchmark::DoNotOptimize(items.data());
    }
}

// The path below the root: names joined by "/", rebuilt from the parent chain.
void RebuildPath(const Transform& root, const Transform& transform, std::string& path)
{
    path.clear();
    // The transform must be the root or lie below it, as the loop ends only on reaching the root.
    // For the root itself it never runs and the path stays empty.
    for (const Transform* t = &transform; t != &root; t = t->GetParent())
    {
        // Names are added at the front, each with a separator except the first, so none trails.
        // Transform 6 gives "Bone_6", then "/Bone_6", then "Bone_1/Bone_6".
        if (!path.empty())
            path.insert(0, 1, '/');
        path.insert(0, t->GetName());
    }
}

void BM_PathHashes_ZlibFullPaths(benchmark::State& state)
{
    Transform& root = *Scene().transforms[0];
    std::string path;
    // An explicit stack for the walk. It and the other buffers keep their capacity between
    // iterations.
    std::vector<const Transform*> pending;
    std::vector<uint32_t> hashes;
    for (auto _ : state)
    {
        hashes.clear();
        pending.assign(1, &root);
        while (!pending.empty())
        {
            const Transform* t = pending.back();
            pending.pop_back();
            RebuildPath(root, *t, path);
            // The root's empty path hashes to 0, the same rule as in main's check.
            hashes.push_back(path.empty() ? 0u : uint32_t(crc32(0, reinterpret_cast<const Bytef*>(path.data()), uInt(path.size()))));
            // Children are pushed last to first so that the first one is popped next, which gives
            // a parent-first, depth-first order. Testing before decrementing keeps the unsigned
            // index correct when there are no children.
            for (size_t i = t->GetChildrenCount(); i-- > 0;)
                pending.push_back(&t->GetChild(i));
        }
        benchmark::DoNotOptimize(hashes.data());
    }
}
}

BENCHMARK(BM_PathHashes_ZlibFullPaths)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PathHashes_RunningRegister)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    // Both sides must hash alike before their times mean anything.
    {
        // The inner scope releases the temporary array before the benchmarks start.
        Transform& root = *Scene().transforms[0];
        const AvatarConstant avatar;
        dynamic_array<TransformPathItem> items(kMemTempAlloc);
        CollectTransformPathHashes(root, CRC32Begin(), items, avatar, false);
        std::string path;
        // The reference is computed from each item's own transform, so the check does not depend
        // on the order of the walk.
        for (const TransformPathItem& item : items)
        {
            RebuildPath(root, *item.transform, path);
            const uint32_t reference = path.empty() ? 0u : uint32_t(crc32(0, reinterpret_cast<const Bytef*>(path.data()), uInt(path.size())));
            // A single mismatch ends the program with 1 before anything is timed.
            if (item.pathHash != reference)
            {
                std::fprintf(stderr, "path hash of '%s' differs from zlib's\n", path.c_str());
                return 1;
            }
        }
    }
    benchmark::Initialize(&argc, argv);
    BenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // At most a third of the time: 900 us for the full paths would allow 300 us for the walk.
    reporter.TimeRatio("BM_PathHashes_RunningRegister", "BM_PathHashes_ZlibFullPaths", TimeGoal::AtMost(1.0 / 3.0));
    benchmark::Shutdown();
    return 0;
}
