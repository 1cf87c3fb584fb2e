// Per-object light lists: which lights each node gets, their importance and order, the offsets
// with their near-miss bit, the forward mask of the deferred paths, and the joined output of
// parallel jobs against a plain single-threaded reference.
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <random>
#include <set>
#include <vector>
#include "Runtime/Camera/Culling/LightPairSort.h"
#include "Runtime/Camera/Culling/PerObjectLightLists.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/RenderNode.h"
#include "Runtime/Geometry/BoundsOverlap.h"
#include "Runtime/Camera/Light/SharedLightData.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/ShaderRuntime/ParsedShader.h"
#include "Runtime/ShaderRuntime/SharedMaterialData.h"
#include "Runtime/Testing/Camera/ForwardLightingTestSupport.h"
#include "Runtime/Testing/Camera/StagePrograms.h"
#include "Runtime/Testing/Jobs/JobSystemFixture.h"
#include "Runtime/Testing/Shaders/ShaderRuntimeTestSupport.h"

namespace
{
using fwdtest::LightDesc;

// Lights gather in the fixture's own list while nodes go straight into the shared queue. Build
// copies the lights across and runs the jobs, so a test may still change masks, layers or counts
// after adding things, as long as it does so before Build.
class PerObjectLightListsTest : public JobSystemFixture
{
protected:
    void SetUp() override
    {
        JobSystemFixture::SetUp();
        shared = TOVAN_NEW(CullResultsSharedData, kMemRenderer)(kMemRenderer);
    }
    void TearDown() override
    {
        // The jobs are handed pointers to the node queue and the copied lights, so a fence still
        // pending has to be waited for before either is emptied below.
        if (!shared->perObjectLightFence.IsEmpty())
            SyncJobFence(shared->perObjectLightFence);
        shared->lights.Release();
        shared->nodeQueue.GetNodeArray().clear();
        CullResultsSharedData::Release(shared);
        // Comes last, mirroring SetUp, so the wait and the releases above still run with the base
        // fixture up.
        JobSystemFixture::TearDown();
    }

    uint32_t AddLight(const LightDesc& desc, float luminance = 1.0f)
    {
        // The index is the light's position in the list, which is the number the tests look for in
        // lightIndex.
        const uint32_t index = lights.Add(desc);
        lights[index].luminance = luminance;
        return index;
    }
    uint32_t AddNode(const Vector3f& centre, const Vector3f& extents = Vector3f(0.5f, 0.5f, 0.5f))
    {
        shared->nodeQueue.GetNodeArray().push_back(fwdtest::MakeNode(centre, extents));
        return shared->nodeQueue.GetNodeCount() - 1;
    }
    // Use the reference at once: a later AddNode pushes onto the same array and may move its
    // elements.
    RenderNode& Node(uint32_t i) { return shared->nodeQueue.GetNode(i); }

    // Copies the lights as a cull does, then builds the lists and waits for them.
    void Build(int32_t renderingPath = 1, int32_t renderTargets = 8)
    {
        // Drops the copy left by an earlier Build, since a test may build several times over the
        // same scene.
        shared->lights.Release();
        shared->lights.CopyFrom(lights.lights);
        Run(renderingPath, renderTargets);
    }
    // Works on whatever copy shared->lights already holds, so a test can change the live list
    // between the copy and the jobs.
    void Run(int32_t renderingPath = 1, int32_t renderTargets = 8)
    {
        LightListInput input;
        input.nodes = &shared->nodeQueue;
        input.lights = &shared->lights;
        input.renderingPath = renderingPath;
        input.renderTargetCount = renderTargets;
        ScheduleLightListJobs(input, shared->perObjectLightEntries, shared->perObjectLightOffsets, shared->perObjectLightFence);
        // The fence stays empty when there was nothing to schedule, as with no nodes or no lights.
        if (!shared->perObjectLightFence.IsEmpty())
            SyncJobFence(shared->perObjectLightFence);
    }

    // A node's pairs run from its own offset up to the next node's, so the offsets need one
    // element more than there are nodes. With offsets 0, 2, 3, node 1 owns pair 2 alone. Call it
    // only after a build that made lists, because without nodes or lights the offsets are empty.
    std::vector<PerObjectLightEntry> ListOf(uint32_t node) const
    {
        const dynamic_array<uint32_t>& offsets = shared->perObjectLightOffsets;
        // The top bit is a flag and not part of the position, so both ends are masked before use.
        const uint32_t start = offsets[node] & kPerObjectLightOffsetMask;
        const uint32_t end = offsets[node + 1] & kPerObjectLightOffsetMask;
        return std::vector<PerObjectLightEntry>(shared->perObjectLightEntries.begin() + start, shared->perObjectLightEntries.begin() + end);
    }
    std::set<int32_t> LightSetOf(uint32_t node) const
    {
        // Held in a local because both iterators must come from the same vector; two calls to
        // LightsOf would give two unrelated temporaries.
        const std::vector<int32_t> list = LightsOf(node);
        return std::set<int32_t>(list.begin(), list.end());
    }
    // Keeps the order of the list, most important light first; LightSetOf is for checks where
    // order does not matter.
    std::vector<int32_t> LightsOf(uint32_t node) const
    {
        std::vector<int32_t> out;
        for (const PerObjectLightEntry& pair : ListOf(node))
            out.push_back(pair.lightIndex);
        return out;
    }

    CullResultsSharedData* shared = nullptr;
    fwdtest::LightList lights;
};

TEST(PerObjectLightLists, NodesPerJobAimAtFiveHundredNodeLightPairs)
{
    struct Case
    {
        uint32_t nodes, lights;
        int32_t perJob;
    };
    const Case cases[] = {
        {1000, 2, 250},            // 1000 / ((2000 + 499) / 500)
        {10, 1, 10},               // fewer pairs than one job's share: one job of every node
        {1, 1000, 1},              // never below one node
        {100000, 100000, 1},       // the product passes 32 bits
        {4000000000u, 3, 166},     // 4e9 / (1.2e10 / 500)
    };
    // The last case is the one that exposes a 32-bit product: 1.2e10 would wrap to 3410065408,
    // which makes 6820131 jobs and 586 nodes each instead of 166. The case before it would give 1
    // even when wrapped.
    for (const Case& c : cases)
        EXPECT_EQ(LightListNodesPerJob(c.nodes, c.lights), c.perJob) << c.nodes << " nodes, " << c.lights << " lights";
}

TEST_F(PerObjectLightListsTest, LightsReachNodesByLayerAndSphere)
{
    // The sun takes index 0, which is the literal 0 in the expected set below.
    AddLight({.type = kLightDirectional, .direction = Vector3f(0, -1, 0)});
    const uint32_t near = AddLight({.position = Vector3f(0, 0, 3), .range = 4.0f});
    AddLight({.position = Vector3f(0, 0, 30), .range = 4.0f});
    // This lamp's sphere also reaches the nodes at z = 0 and z = 1, so only its mask keeps it out
    // of their lists.
    const uint32_t layered = AddLight({.position = Vector3f(0, 0, -3), .range = 4.0f});
    // Layer 5 is lit by the last lamp alone; no light lights layer 7.
    for (ActiveLight& light : lights.lights.lights)
        light.cullingMask = ~((1u << 5) | (1u << 7));
    // Must follow the loop, which gives every light the same mask and would overwrite this one.
    lights[layered].cullingMask = 1u << 5;
    const uint32_t lit = AddNode(Vector3f(0, 0, 0));
    // Its nearest face to the near lamp is at z = -0.5, 3.5 away and inside the range of 4, so it
    // is the layer and not the distance that excludes that lamp.
    const uint32_t onLayer5 = AddNode(Vector3f(0, 0, -1));
    Node(onLayer5).layer = 5;
    const uint32_t excluded = AddNode(Vector3f(0, 0, 0));
    Node(excluded).layer = 7;
    const uint32_t last = AddNode(Vector3f(0, 0, 1));
    Build();

    // Four nodes and the closing offset.
    ASSERT_EQ(shared->perObjectLightOffsets.size(), 5u);
    EXPECT_EQ(LightSetOf(lit), std::set<int32_t>({0, int32_t(near)}));
    EXPECT_EQ(LightSetOf(onLayer5), std::set<int32_t>({int32_t(layered)}))
        << "the sun and the near lamp skip layer 5; the far lamp reaches nothing";
    // Every light masks layer 7 out: an empty list, its offset equal to the next node's.
    EXPECT_EQ(shared->perObjectLightOffsets[excluded], shared->perObjectLightOffsets[excluded + 1]);
    EXPECT_EQ(LightsOf(last).size(), 2u);
    // The closing offset is the total number of pairs: 2 + 1 + 0 + 2 = 5.
    EXPECT_EQ(shared->perObjectLightOffsets[4], shared->perObjectLightEntries.size());
}

TEST_F(PerObjectLightListsTest, ImportanceAttenuatesLocalLightsAndBiasesByRenderMode)
{
    // An automatic sun of 999 and an important light of 0: +1000 puts it first.
    const uint32_t sun = AddLight({.type = kLightDirectional, .direction = Vector3f(0, -1, 0)}, 999.0f);
    const uint32_t important = AddLight({.type = kLightDirectional, .direction = Vector3f(0, -1, 0), .renderMode = 1}, 0.0f);
    // Render mode 2 takes 1000 off, so this light ends at -995: still listed, but behind even the
    // faint lamp.
    AddLight({.type = kLightDirectional, .direction = Vector3f(0, -1, 0), .renderMode = 2}, 5.0f);
    // A point light of range 10 whose position is 5 from the node's centre.
    const uint32_t lamp = AddLight({.position = Vector3f(5, 0, 0), .range = 10.0f});
    AddNode(Vector3f(0, 0, 0));
    Build();

    const std::vector<PerObjectLightEntry> list = ListOf(0);
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[0].lightIndex, int32_t(important));
    EXPECT_FLOAT_EQ(list[0].importance, 1000.0f);
    EXPECT_EQ(list[1].lightIndex, int32_t(sun));
    EXPECT_EQ(list[2].lightIndex, int32_t(lamp));
    // The first 25 is the falloff factor and the second the squared distance 5 * 5; 100 is the
    // squared range. That makes 1 / 7.25, the literal on the next line.
    EXPECT_NEAR(list[2].importance, 1.0f / (1.0f + 25.0f * 25.0f / 100.0f), 1e-6f);
    EXPECT_NEAR(list[2].importance, 0.137931f, 1e-6f);
    EXPECT_FLOAT_EQ(list[3].importance, 5.0f - 1000.0f);
}

TEST_F(PerObjectLightListsTest, ANearMissSpotLightSetsTheOffsetsTopBit)
{
    const uint32_t spot = AddLight({.type = kLightSpot, .position = Vector3f(0, 0, 0), .direction = Vector3f(0, 0, 1), .range = 10.0f});
    // The counts are set by hand so that the only spot light is counted as off-screen.
    lights.lights.numSpotLights = 0;
    lights.lights.numOffScreenSpotLights = 1;
    const uint32_t inCone = AddNode(Vector3f(0, 0, 5), Vector3f(0.1f, 0.1f, 0.1f));
    // As far from the light as the first node but on the opposite side, so a sphere test alone
    // would list it.
    const uint32_t behind = AddNode(Vector3f(0, 0, -5), Vector3f(0.1f, 0.1f, 0.1f));
    Build();

    EXPECT_EQ(LightsOf(inCone), std::vector<int32_t>({int32_t(spot)}));
    // The first node starts at 0, so its stored offset is the flag and nothing else. ListOf has to
    // mask it to find the pair.
    EXPECT_NE(shared->perObjectLightOffsets[inCone] & kPerObjectLightNearMissBit, 0u);
    EXPECT_TRUE(LightsOf(behind).empty()) << "behind the cone, inside the sphere";
    EXPECT_EQ(shared->perObjectLightOffsets[behind] & kPerObjectLightNearMissBit, 0u);
    EXPECT_EQ(shared->perObjectLightOffsets[behind] & kPerObjectLightOffsetMask, 1u) << "the second node starts after the first's pair";
}

TEST_F(PerObjectLightListsTest, DeferredPathsListOnlyTheNodesTheyCannotDraw)
{
    shaderruntimetests::EnsureShaderObjectModel();
    Shader* prePass = shaderruntimetests::MakeLoadedShader("LightListsTest/PrePass", {shaderruntimetests::SubShaderDesc{{
        shaderruntimetests::PassDesc{{{"LightMode", "PrePassBase"}}, ""}, shaderruntimetests::PassDesc{{{"LightMode", "PrePassFinal"}}, ""}}}});
    GiveStagePrograms(*prePass);
    // The cases below rest on this: without a subshader for the legacy deferred path, the shader
    // could not stand for one that path draws.
    ASSERT_NE(prePass->GetParsedForm()->GetPathSubShaderIndex(kRenderPathLegacyDeferred), -1);
    SharedMaterialData* material = TOVAN_NEW(SharedMaterialData, kMemDefault)(kMemDefault);
    material->m_BuiltForShader = prePass;
    // Nodes keep pointers to these two locals, so both must live through every Build below. The
    // second value is the render queue.
    RenderNodeMaterial opaque = {material, 2000};
    RenderNodeMaterial transparent = {material, 3000};

    AddLight({.type = kLightDirectional, .direction = Vector3f(0, -1, 0)});
    const uint32_t deferred = AddNode(Vector3f(0, 0, 0));
    const uint32_t late = AddNode(Vector3f(0, 0, 0));
    const uint32_t lightmapped = AddNode(Vector3f(0, 0, 0));
    Node(deferred).materials = &opaque;
    Node(late).materials = &transparent;
    Node(lightmapped).materials = &opaque;
    Node(lightmapped).rendererData.lightmapIndex = 3;
    // Nodes 0 to 2 are the three added above, each with a single material.
    for (uint32_t i = 0; i < 3; ++i)
        Node(i).materialCount = 1;

    struct Case
    {
        int32_t path, renderTargets;
        bool deferred, late, lightmapped;
    };
    // The forward case is also the control: it shows that the sun reaches all three nodes, so an
    // empty list in the other cases comes from the path and not from a mask or a distance.
    const Case cases[] = {
        {1, 8, true, true, true},     // forward: every node
        {2, 8, false, true, false},   // queue 3000 is past the deferred queues
        {2, 4, false, true, true},    // too few targets for a lightmapped node
    };
    for (const Case& c : cases)
    {
        // Rebuilds over the same nodes and lights, so only the path and the target count differ
        // between cases.
        Build(c.path, c.renderTargets);
        EXPECT_EQ(!LightsOf(deferred).empty(), c.deferred) << "path " << c.path << ", " << c.renderTargets << " targets";
        EXPECT_EQ(!LightsOf(late).empty(), c.late) << "path " << c.path << ", " << c.renderTargets << " targets";
        EXPECT_EQ(!LightsOf(lightmapped).empty(), c.lightmapped) << "path " << c.path << ", " << c.renderTargets << " targets";
    }
    // Comes after the last Build, and the material goes before the shader it points to.
    material->Release();
    DestroySingleObject(prePass);
}

// A plain loop over every node and light: the same tests, one thread, sorted with std::sort.
std::vector<std::vector<PerObjectLightEntry>> ReferenceLists(const RenderNodeQueue& nodes, const ActiveLights& lights)
{
    std::vector<std::vector<PerObjectLightEntry>> out(nodes.GetNodeCount());
    for (uint32_t n = 0; n < nodes.GetNodeCount(); ++n)
    {
        const AABB& bounds = nodes.GetNode(n).rendererData.worldBounds;
        for (uint32_t i = 0; i < lights.lights.size(); ++i)
        {
            const ActiveLight& light = lights.lights[i];
            if ((light.cullingMask & (1u << nodes.GetNode(n).layer)) == 0)
                continue;
            // No render mode bias is added, and lights other than directional ones get the sphere
            // test but no cone test. Tests that compare with this reference therefore keep to
            // automatic suns and point lamps.
            float importance = light.luminance;
            if (light.lightType != kLightDirectional)
            {
                const Sphere sphere(Vector3f(light.boundingSphere.x, light.boundingSphere.y, light.boundingSphere.z), light.boundingSphere.w);
                if (!IntersectAABBSphere(bounds, sphere))
                    continue;
                // The distance runs to the centre of the bounds, not to their nearest point. A
                // centre exactly at the light's range divides the luminance by 26, and a large
                // node with its centre farther out still gets a small positive importance.
                importance /= 1.0f + 25.0f * SqrMagnitude(light.worldPosition - bounds.m_Center) / (light.range * light.range);
            }
            out[n].push_back(PerObjectLightEntry{int32_t(i), importance});
        }
        std::sort(out[n].begin(), out[n].end(), [](const PerObjectLightEntry& a, const PerObjectLightEntry& b) { return a.importance > b.importance; });
    }
    return out;
}

// Equal importances keep no defined order: each run of equal importances is compared as a set.
void ExpectSameLists(const std::vector<PerObjectLightEntry>& got, const std::vector<PerObjectLightEntry>& expected, uint32_t node)
{
    // A failed ASSERT leaves only this helper, so the caller goes on to the next node. It also
    // keeps the loops below from reading past the shorter list.
    ASSERT_EQ(got.size(), expected.size()) << "node " << node;
    // The step is at the end of the body, where k jumps to the start of the next run.
    for (size_t k = 0; k < got.size();)
    {
        size_t end = k;
        // Runs are cut by exact equality in the reference alone. For importances 2, 2, 1 they are
        // pairs 0 to 1 and then pair 2, so two suns of 2 may come in either order but neither may
        // trade places with the third light.
        while (end < got.size() && expected[end].importance == expected[k].importance)
            ++end;
        std::multiset<int32_t> a, b;
        for (size_t j = k; j < end; ++j)
        {
            a.insert(got[j].lightIndex);
            b.insert(expected[j].lightIndex);
            EXPECT_NEAR(got[j].importance, expected[j].importance, 1e-6f) << "node " << node;
        }
        EXPECT_EQ(a, b) << "node " << node << ", pairs " << k << " to " << end;
        k = end;
    }
}

TEST_F(PerObjectLightListsTest, ParallelJobsJoinToTheSingleThreadedReference)
{
    // A fixed seed keeps the scene repeatable. The exact positions do not matter, because the
    // reference is worked out from the same scene.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> place(-20.0f, 20.0f);
    for (int i = 0; i < 3; ++i)
        AddLight({.type = kLightDirectional, .direction = Vector3f(0, -1, 0)}, i == 2 ? 1.0f : 2.0f);   // two equal suns
    for (int i = 0; i < 13; ++i)
        AddLight({.position = Vector3f(place(random), place(random), place(random)), .range = 6.0f + float(i % 4)}, float(1 + i % 3));
    // About one light in six skips layers 0 to 3. Nodes cycle through layers 0 to 7, so such a
    // light is masked out for half of them.
    for (ActiveLight& light : lights.lights.lights)
        light.cullingMask = std::uniform_int_distribution<int>(0, 5)(random) == 0 ? 0xFFFFFFF0u : 0xFFFFFFFFu;
    // 3000 nodes and 16 lights are 48000 pairs. By LightListNodesPerJob that is 48499 / 500 = 96
    // jobs and 3000 / 96 = 31 nodes each, so the lists have to be joined from many pieces.
    for (int i = 0; i < 3000; ++i)
    {
        const uint32_t node = AddNode(Vector3f(place(random), place(random), place(random)));
        Node(node).layer = i % 8;
    }
    Build();
    const std::vector<std::vector<PerObjectLightEntry>> reference = ReferenceLists(shared->nodeQueue, shared->lights);
    ASSERT_EQ(shared->perObjectLightOffsets.size(), 3001u);
    size_t total = 0;
    for (uint32_t n = 0; n < 3000; ++n)
    {
        ExpectSameLists(ListOf(n), reference[n], n);
        total += reference[n].size();
    }
    // The per-node checks see only pairs inside some node's range; the total also catches stray
    // ones after the last list.
    EXPECT_EQ(shared->perObjectLightEntries.size(), total);
}

TEST_F(PerObjectLightListsTest, ALightRemovedAfterTheCullLeavesTheListsOfTheCopiedLights)
{
    AddLight({.type = kLightDirectional, .direction = Vector3f(0, -1, 0)});
    for (int i = 0; i < 4; ++i)
        AddLight({.position = Vector3f(float(i), 0, 0), .range = 3.0f}, float(i + 1));
    for (int i = 0; i < 600; ++i)
        AddNode(Vector3f(float(i % 10) - 3.0f, 0, float(i / 10) * 0.1f));
    // Copied by hand instead of through Build, which would copy again and pick up the changes made
    // below.
    shared->lights.CopyFrom(lights.lights);
    const std::vector<std::vector<PerObjectLightEntry>> reference = ReferenceLists(shared->nodeQueue, shared->lights);
    // The light manager's list moves on before the job starts: a light goes and another comes.
    lights.lights.lights[2].light->Release();
    // Index 2 is the lamp at x = 1, after the sun and the lamp at x = 0. The lamps behind it move
    // down one place, so old indices now name other lights.
    lights.lights.lights.erase(lights.lights.lights.begin() + 2);
    lights.lights.numPointLights = 3;
    // Brings the live list back to five lights, the same number as the copy, so a mix-up would not
    // show as a wrong count. Its range of 50 covers every node and its luminance of 100 would
    // stand out in the lists.
    AddLight({.position = Vector3f(0, 0, 0), .range = 50.0f}, 100.0f);
    Run();
    for (uint32_t n = 0; n < 600; ++n)
        ExpectSameLists(ListOf(n), reference[n], n);
}

// Tries each side alone: first a node with no lights, then a light with no nodes.
TEST_F(PerObjectLightListsTest, NoNodesOrNoLightsMakeNoLists)
{
    AddNode(Vector3f(0, 0, 0));
    Build();
    EXPECT_TRUE(shared->perObjectLightOffsets.empty());
    // An empty fence shows that no job was scheduled, the case Run and TearDown check for before
    // waiting.
    EXPECT_TRUE(shared->perObjectLightFence.IsEmpty());
    shared->nodeQueue.GetNodeArray().clear();
    AddLight({.type = kLightDirectional});
    Build();
    EXPECT_TRUE(shared->perObjectLightOffsets.empty());
    EXPECT_TRUE(shared->perObjectLightEntries.empty());
}

TEST(LightPairSort, SortsLargestFirstAtEverySizeAndPattern)
{
    std::mt19937 random(3);
    for (size_t count : {0u, 1u, 2u, 16u, 17u, 100u, 5000u})
    {
        for (int pattern = 0; pattern < 4; ++pattern)
        {
            // With a count of 0 the vector's data pointer may be null, so the sort has to accept
            // that together with a size of 0.
            std::vector<PerObjectLightEntry> pairs(count);
            for (size_t i = 0; i < count; ++i)
            {
                // Random, ascending, all equal, few distinct values.
                const float values[4] = {float(random() % 100000), float(i), 1.0f, float(random() % 3)};
                // The light index doubles as the pair's identity, which lets the check at the end
                // tell pairs of equal importance apart.
                pairs[i] = PerObjectLightEntry{int32_t(i), values[pattern]};
            }
            std::vector<PerObjectLightEntry> sorted = pairs;
            SortLightPairsByImportance(sorted.data(), sorted.size());
            for (size_t i = 1; i < count; ++i)
                ASSERT_GE(sorted[i - 1].importance, sorted[i].importance) << count << " pairs, pattern " << pattern << ", at " << i;
            // Order alone would also hold if one pair had been written over the others, so the
            // indices before and after must match as well.
            std::multiset<int32_t> before, after;
            for (size_t i = 0; i < count; ++i)
            {
                before.insert(pairs[i].lightIndex);
                after.insert(sorted[i].lightIndex);
            }
            EXPECT_EQ(before, after) << count << " pairs, pattern " << pattern;
        }
    }
}
}
