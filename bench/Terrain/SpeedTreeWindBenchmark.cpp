// One frame of SpeedTree wind for 1,000 trees that a sphere zone reaches, each on its own local
// wind: every tree asks the manager for its wind and fills its full property sheet, then the
// manager advances the 1,000 local winds. The reference is a plain loop over 1,000 copies of the
// same 1,376-byte parameter blocks doing the same oscillator arithmetic (strength sampling, ten
// phase steps, anchor, twitch terms, fifteen vectors) and copying the 61 values with the tree's
// phases into a buffer per tree. "us/tree" is the time per tree per frame.
#include <cmath>
#include <cstring>
#include <vector>
#include "Modules/Terrain/SpeedTree/SpeedTreeWindAsset.h"
#include "Modules/Terrain/SpeedTree/SpeedTreeWindManager.h"
#include "Modules/Wind/WindManager.h"
#include "Modules/Wind/WindZone.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Testing/Player/PlayerTestSupport.h"
#include "bench/BenchRatioReporter.h"

namespace
{
// Divides evenly into the 40-wide grid laid out below, giving 25 full rows. It also scales the
// us/tree counter and is the number of local winds expected at the end of the run.
const int kTrees = 1000;
const float kFrame = 1.0f / 60.0f;

// Gives every oscillator a distinct, non-zero rate: row k, sample i holds 0.5 + 0.1 * (k + i), so
// oscillator 5 at the last sample (9) turns at 1.9. Both benchmarks fill their blocks here, which
// keeps the arithmetic comparable. No rate falls below 0.5, so the twitch terms always take their
// division branch.
void FillRates(SpeedTreeWindBlock& block)
{
    for (int k = 0; k < kWindOscillatorCount; ++k)
        for (int i = 0; i < kWindRowSize; ++i)
            block.m_sParams.m_afOscillation[k][i] = 0.5f + 0.1f * float(k + i);
    block.m_fMaxBranchLevel1Length = 2.0f;
}

// What one tree keeps between frames. The slot starts null, is handed to the manager on every
// update and must go back through ReleaseLocalWind. The sheet is a raw owning pointer, deleted at
// the end of the benchmark.
struct BenchTree
{
    TreeWindData record;
    SpeedTreeLocalWind* slot = nullptr;
    AABB bounds;
    ShaderPropertySheet* sheet = nullptr;
};

// The benchmark library may call this function several times while it settles on an iteration
// count, so each call builds its managers, zone, asset and trees and takes them down again. The
// property name registry is the exception: it is left standing, hence the check before it is
// initialized.
void BM_SpeedTreeWindFrame(benchmark::State& state)
{
    playertests::EnsurePlayerObjectModel();
    if (!FastPropertyName::RegistryExists())
        FastPropertyName::InitializeRegistry();
    CreateWindManager();
    InitializeSpeedTreeWind();
    GameObject* zoneObject = CreateGameObject("Zone", "Transform", "WindZone", nullptr);
    WindZone& zone = *zoneObject->QueryComponent<WindZone>();
    zone.SetMode(kWindZoneSpherical);
    zone.SetRadius(1000.0f);
    SpeedTreeWindAsset* asset = NewObject<SpeedTreeWindAsset>();
    FillRates(asset->m_Wind.GetBlock());
    asset->AwakeFromLoad(kDefaultAwakeFromLoad);

    std::vector<BenchTree> trees(kTrees);
    for (int i = 0; i < kTrees; ++i)
    {
        // A grid 5 units apart: tree 41 sits at x = 6, z = 6 and the last one at x = 196, z = 121.
        // That is about 230 from the origin, far inside the zone's radius of 1000, so distance
        // excludes no tree.
        trees[i].bounds = AABB(Vector3f(float(i % 40) * 5.0f + 1.0f, 0.0f, float(i / 40) * 5.0f + 1.0f), Vector3f(1, 2, 1));
        trees[i].record.m_ResetPhases = true;
        trees[i].sheet = new ShaderPropertySheet(kMemDefault);
        InitSpeedTreeWindProperties(*trees[i].sheet, false);
    }
    SpeedTreeWindManager& manager = *GetSpeedTreeWindManagerPtr();
    // Update takes the running time, not a step, so the sum has to carry on across iterations.
    float time = 0.0f;
    for (auto _ : state)
    {
        // All trees read their wind before the manager advances it, so a sheet filled in this
        // frame shows the state left by the previous Update. The plain loop keeps the same order.
        for (BenchTree& tree : trees)
        {
            const SpeedTreeWind* wind = manager.UpdateTreeWind(tree.record, tree.slot, tree.bounds, *asset);
            SetSpeedTreeWindProperties(*tree.sheet, false, wind, tree.record);
        }
        time += kFrame;
        manager.Update(time);
    }
    // The rate is trees * 1e-6 per second of an iteration, and kInvert turns it into microseconds
    // per tree: an iteration of 500 us gives a rate of 2 and a counter of 0.5.
    state.counters["us/tree"] = benchmark::Counter(kTrees * 1e-6, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    // A different count means that the loop timed something other than one local wind per tree, so
    // the result is rejected. There is no return here, because the cleanup below must still run.
    if (manager.GetLocalWindCount() != size_t(kTrees))
        state.SkipWithError("the trees did not keep their local winds");
    for (BenchTree& tree : trees)
    {
        // Slots go back while the manager still exists; CleanupSpeedTreeWind comes only after the
        // trees, the asset and the zone are gone.
        manager.ReleaseLocalWind(tree.slot);
        delete tree.sheet;
    }
    DestroySingleObject(asset);
    DestroyObjectChecked(zoneObject);
    CleanupSpeedTreeWind();
    DestroyWindManager();
}

// The same arithmetic as one advance and one sheet fill, written as a plain loop over records.
struct PlainWind
{
    SpeedTreeWindBlock block;
    float strength = 0.0f;
    Vector3f direction = Vector3f(1, 0, 0);
    float deltas[kWindOscillatorCount] = {};
    float phases[kWindOscillatorCount] = {};
    Vector4f table[kWindShaderVectorCount];
};

// Linear blend of two samples of a row: f = 0 gives sample j, f = 1 gives sample k.
inline float Sample(const float (&row)[kWindRowSize], int j, int k, float f) { return row[j] * (1.0f - f) + row[k] * f; }

// Turns the strength into a position between ten samples, steps the phases, then rebuilds the
// whole table. Strength 0.5 gives p = 4.5, so j = 4, k = 5 and f = 0.5, the mean of samples 4 and
// 5.
void PlainAdvance(PlainWind& w, float dt)
{
    float h = w.strength < 1.0f ? w.strength : 1.0f;
    h = h > 0.0f ? h : 0.0f;
    const float p = 9.0f * h;
    int j = int(p), k = j + 1;
    float f = p - float(j);
    // At full strength p is 9 and k would be 10, past the last sample. Both indices then stay on
    // sample 9, which is the case this benchmark runs.
    if (k > 9)
    {
        j = k = 9;
        f = 0.0f;
    }
    const SParams& s = w.block.m_sParams;
    for (int o = 0; o < kWindOscillatorCount; ++o)
    {
        w.deltas[o] = float(double(Sample(s.m_afOscillation[o], j, k, f)) * double(dt));
        w.phases[o] += w.deltas[o];
    }
    Vector3f a(w.direction.x, w.direction.y + s.m_fAnchorOffset, w.direction.z);
    const float al = Magnitude(a);
    // The guard avoids dividing by zero when the offset cancels the direction.
    a = al != 0.0f ? a / al : Vector3f();
    const Vector3f anchor = a * (w.block.m_fMaxBranchLevel1Length * s.m_fAnchorDistanceScale)
        + Vector3f(w.block.m_afBranchWindAnchor[0], w.block.m_afBranchWindAnchor[1], w.block.m_afBranchWindAnchor[2]);
    const float length = Magnitude(anchor);
    const float q1 = Sample(s.m_afOscillation[5], j, k, f), q2 = Sample(s.m_afOscillation[8], j, k, f);
    // The twitch terms divide by the rates of oscillators 5 and 8, whose phases share a vector
    // with them in v[10] and v[13]. A rate near zero gives 0 instead of a huge quotient.
    const float t1 = q1 < 1.1920929e-7f ? 0.0f : (1.0f / q1) * s.m_LeafGroup1.m_fTwitchSharpness * 10.0f;
    const float t2 = q2 < 1.1920929e-7f ? 0.0f : (1.0f / q2) * s.m_LeafGroup2.m_fTwitchSharpness * 10.0f;
    const SBranchWindLevel& b1 = s.m_BranchLevel1;
    const SBranchWindLevel& b2 = s.m_BranchLevel2;
    const SWindGroup& g1 = s.m_LeafGroup1;
    const SWindGroup& g2 = s.m_LeafGroup2;
    Vector4f* v = w.table;
    // The order of vectors and components is a contract with phaseAt below: moving a phase here
    // means changing its index there.
    v[0] = Vector4f(w.direction.x, w.direction.y, w.direction.z, h);
    v[1] = Vector4f(w.phases[0], Sample(s.m_afGlobalDistance, j, k, f), 1.0f / s.m_fGlobalHeight, s.m_fGlobalHeightExponent);
    v[2] = Vector4f(w.phases[1], Sample(b1.m_afDistance, j, k, f), w.phases[2], Sample(b2.m_afDistance, j, k, f));
    v[3] = Vector4f(b1.m_fTwitch, b1.m_fTwitchFreqScale, b2.m_fTwitch, b2.m_fTwitchFreqScale);
    v[4] = Vector4f(Sample(b1.m_afWhip, j, k, f), Sample(b2.m_afWhip, j, k, f), 0, 0);
    v[5] = length != 0.0f ? Vector4f(anchor.x / length, anchor.y / length, anchor.z / length, length) : Vector4f();
    v[6] = Vector4f(Sample(s.m_afGlobalDirectionAdherence, j, k, f), Sample(b1.m_afDirectionAdherence, j, k, f) * w.block.m_fMaxBranchLevel1Length,
        Sample(b2.m_afDirectionAdherence, j, k, f), 0);
    v[7] = Vector4f(b1.m_fTurbulence, b2.m_fTurbulence, 0, 0);
    v[8] = Vector4f(w.phases[3], Sample(g1.m_afRippleDistance, j, k, f), g1.m_fLeewardScalar, 0);
    v[9] = Vector4f(w.phases[4], Sample(g1.m_afTumbleFlip, j, k, f), Sample(g1.m_afTumbleTwist, j, k, f), Sample(g1.m_afTumbleDirectionAdherence, j, k, f));
    v[10] = Vector4f(Sample(g1.m_afTwitchThrow, j, k, f), t1, w.phases[5], 0);
    v[11] = Vector4f(w.phases[6], Sample(g2.m_afRippleDistance, j, k, f), g2.m_fLeewardScalar, 0);
    v[12] = Vector4f(w.phases[7], Sample(g2.m_afTumbleFlip, j, k, f), Sample(g2.m_afTumbleTwist, j, k, f), Sample(g2.m_afTumbleDirectionAdherence, j, k, f));
    v[13] = Vector4f(Sample(g2.m_afTwitchThrow, j, k, f), t2, w.phases[8], 0);
    v[14] = Vector4f(w.phases[9], Sample(s.m_afFrondRippleDistance, j, k, f), s.m_fFrondRippleTile, s.m_fFrondRippleLightingScalar);
}

void BM_PlainOscillatorLoop(benchmark::State& state)
{
    std::vector<PlainWind> winds(kTrees);
    std::vector<TreeWindData> records(kTrees);
    // 61 floats per tree: one leading value and the fifteen vectors of four.
    std::vector<float> sheets(size_t(kTrees) * 61);
    // Where each phase lands in a sheet, counting the leading value. Phase 0 is v[1].x, float 4 of
    // the table and so 5 here; phase 2 is v[2].z, float 10 and so 11.
    const int phaseAt[kWindOscillatorCount] = {5, 9, 11, 33, 37, 43, 45, 49, 55, 57};
    for (PlainWind& w : winds)
    {
        FillRates(w.block);
        w.strength = 1.0f;
    }
    for (auto _ : state)
    {
        for (int i = 0; i < kTrees; ++i)
        {
            for (int o = 0; o < kWindOscillatorCount; ++o)
                records[i].m_Phases[o] += winds[i].deltas[o];
            float* out = sheets.data() + size_t(i) * 61;
            out[0] = 1.0f;
            std::memcpy(out + 1, &winds[i].table[0].x, 60 * sizeof(float));
            // Must follow the copy, which has just put the wind's shared phases in these places;
            // the tree's own phases replace them.
            for (int o = 0; o < kWindOscillatorCount; ++o)
                out[phaseAt[o]] = records[i].m_Phases[o];
        }
        for (PlainWind& w : winds)
            PlainAdvance(w, kFrame);
        benchmark::DoNotOptimize(sheets.data());
        benchmark::ClobberMemory();
    }
    state.counters["us/tree"] = benchmark::Counter(kTrees * 1e-6, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
} // namespace

BENCHMARK(BM_SpeedTreeWindFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainOscillatorLoop)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    BenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The reporter has the times only once the run is over, and the two names must match the
    // registered functions exactly.
    reporter.TimeRatio("BM_SpeedTreeWindFrame", "BM_PlainOscillatorLoop", TimeGoal::AtMost(1.3));
    benchmark::Shutdown();
    return 0;
}
