// A frame of 1,000 generic Animators of 60 bones each, every one playing its own dense clip of the
// 60 bones' positions and rotations, through both passes and the Transform writes, at one and two
// workers; and the same through a mixer of two clip inputs. The reference samples the same dense
// data into a float array and writes the same translations and rotations into the same Transform
// hierarchies in a plain loop on one thread.
// The count lines run the first 10, 100 and 1,000 straight Animators against the plain loop over
// the same characters: a cost the frame carries whatever the count shows as a per-Animator cost
// that falls as the count grows.
#include <benchmark/benchmark.h>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>
#include "Modules/Animation/AnimationModule.h"
#include "Modules/Animation/Animator/AnimationClipPlayable.h"
#include "Modules/Animation/Animator/AnimationMixerPlayable.h"
#include "Modules/Animation/Animator/AnimationPlayableOutput.h"
#include "Modules/Animation/Animator/Animator.h"
#include "Modules/Animation/Animator/AnimatorUpdate.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationClipCurves.h"
#include "Runtime/Animation/ClipMuscleConstant.h"
#include "Runtime/Animation/ClipSampling.h"
#include "Runtime/Core/Hash/CRC32.h"
#include "Runtime/Director/DirectorManager.h"
#include "Runtime/Director/PlayableGraph.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/SerializeToMemory.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Testing/Animation/ClipStreamPacker.h"
#include "Runtime/Testing/Graphics/GraphicsTestSupport.h"
#include "Runtime/Testing/Objects/TestManagers.h"
#include "Runtime/Threads/ThreadId.h"
#include "bench/BenchInterleavedRepetitions.h"
#include "bench/BenchRatioReporter.h"

namespace
{
const int kAnimators = 1000;
const int kBones = 60;
const int kFrames = 31;
const int kCurves = kBones * 7;

std::string BonePath(int bone)
{
    return "Bone" + std::to_string(bone);
}

struct FrameScene
{
    std::vector<float> samples;
    std::vector<AnimationClip*> clips;
    // The characters playing one clip straight, with their clips, for the reference loop.
    std::vector<GameObject*> directCharacters;
    std::vector<AnimationClip*> directClips;
    std::vector<AnimationClipPlayable*> playables;
    std::vector<PlayableOutput*> directOutputs;
    std::vector<PlayableOutput*> mixerOutputs;
    PlayableGraph* graph = nullptr;
    float time = 0.0f;

    AnimationClip* NewClip()
    {
        AnimationClip* clip = NewObject<AnimationClip>();
        dynamic_array<uint8_t> bytes;
        WriteObjectToByteArray(*clip, bytes);  // gives the clip its default compiled form
        TestClipDefinition definition;
        definition.denseSamples = samples.data();
        definition.denseFrameCount = kFrames;
        definition.denseCurveCount = kCurves;
        definition.denseSampleCount = uint32_t(samples.size());
        definition.denseSampleRate = 30.0f;
        clip->GetMuscleClip()->m_Clip.Set(CreateTestClip(definition, clip->GetRuntimePool()));
        for (int b = 0; b < kBones; ++b)
        {
            const std::string path = BonePath(b);
            for (uint32_t channel : {uint32_t(kBindTransformPosition), uint32_t(kBindTransformRotation)})
            {
                GenericBinding binding;
                binding.path = ComputeCRC32(path.c_str(), path.size());
                binding.attribute = channel;
                binding.typeID = 4;
                clip->GetBindingConstant().genericBindings.push_back(binding);
            }
        }
        clips.push_back(clip);
        return clip;
    }

    AnimationClipPlayable* ClipPlayable(AnimationClip* clip)
    {
        AnimationClipPlayable* playable = TOVAN_NEW(AnimationClipPlayable, kMemDirector)();
        graph->AddPlayable(*playable);
        playable->SetClip(clip);
        playables.push_back(playable);
        return playable;
    }

    FrameScene()
    {
        rendertest::EnsureRendererEnvironment();
        testmanagers::EnsureManagerContext();
        SetMainThreadIdIfUnset();
        CreateDirectorManager();
        OnAnimationEngineInitialized();
        // Positions and unit rotations about y that change from frame to frame.
        samples.resize(size_t(kFrames) * kCurves);
        for (int f = 0; f < kFrames; ++f)
            for (int b = 0; b < kBones; ++b)
            {
                float* v = &samples[size_t(f) * kCurves + size_t(b) * 7];
                const float a = 0.01f * float(f + b);
                v[0] = float(b);
                v[1] = 0.1f * float(f);
                v[2] = 0.0f;
                v[3] = 0.0f;
                v[4] = std::sin(a);
                v[5] = 0.0f;
                v[6] = std::cos(a);
            }
        graph = GetDirectorManagerPtr()->CreateGraph();
        for (int a = 0; a < kAnimators; ++a)
            AddCharacter(false);
        for (int a = 0; a < kAnimators; ++a)
            AddCharacter(true);
    }

    // A character playing one clip straight, or a mixer of two clips at half weight each.
    void AddCharacter(bool mixed)
    {
        GameObject* go = CreateGameObject("Character", "Transform", nullptr);
        for (int b = 0; b < kBones; ++b)
        {
            GameObject* bone = CreateGameObject(BonePath(b).c_str(), "Transform", nullptr);
            bone->QueryTransform()->SetParent(go->QueryTransform());
        }
        Animator* animator = static_cast<Animator*>(AddComponentByName(*go, "Animator", nullptr));
        AnimationPlayableOutput* output = CreateAnimationPlayableOutput(*graph, "Clip");
        AnimationClip* clip = NewClip();
        AnimationClipPlayable* first = ClipPlayable(clip);
        if (!mixed)
        {
            output->SetSourcePlayable(first);
            directOutputs.push_back(output);
            directCharacters.push_back(go);
            directClips.push_back(clip);
        }
        else
        {
            AnimationMixerPlayable* mixer = TOVAN_NEW(AnimationMixerPlayable, kMemDirector)();
            graph->AddPlayable(*mixer);
            Playable::Connect(first, 0, mixer, -1);
            Playable::Connect(ClipPlayable(NewClip()), 0, mixer, -1);
            mixer->SetInputWeight(0, 0.5f);
            mixer->SetInputWeight(1, 0.5f);
            output->SetSourcePlayable(mixer);
            mixerOutputs.push_back(output);
        }
        output->SetTarget(animator);
    }

    // Moves the clip time of the first `count` clip playables (all by default; the straight
    // characters' playables come first).
    void Advance(size_t count = SIZE_MAX)
    {
        time += 1.0f / 60.0f;
        if (time > 0.9f)
            time = 0.0f;
        count = std::min(count, playables.size());
        for (size_t p = 0; p < count; ++p)
            playables[p]->SetTime(time);
    }
};

FrameScene& Scene()
{
    static FrameScene scene;
    return scene;
}

void WithWorkers(int workers)
{
    if (JobSystemExists() && int(GetJobWorkerCount()) == workers)
        return;
    if (JobSystemExists())
        DestroyJobSystem();
    CreateJobSystem(workers);
}

void RunAnimators(benchmark::State& state, const std::vector<PlayableOutput*>& outputs)
{
    FrameScene& scene = Scene();
    WithWorkers(int(state.range(0)));
    for (auto _ : state)
    {
        scene.Advance();
        UpdateAnimators(outputs.data(), int32_t(outputs.size()), true, true, false);
    }
}

void BM_AnimatorFrame_Ours(benchmark::State& state)
{
    RunAnimators(state, Scene().directOutputs);
}

void BM_AnimatorFrame_Mixer(benchmark::State& state)
{
    RunAnimators(state, Scene().mixerOutputs);
}

void BM_AnimatorCount_Ours(benchmark::State& state)
{
    FrameScene& scene = Scene();
    WithWorkers(int(state.range(0)));
    const int32_t count = int32_t(state.range(1));
    for (auto _ : state)
    {
        scene.Advance(size_t(count));
        UpdateAnimators(scene.directOutputs.data(), count, true, true, false);
    }
}

// The plain loop over the first `count` direct characters: sample each clip into floats, write
// every bone.
void PlainLoop(benchmark::State& state, size_t count, size_t advanced)
{
    FrameScene& scene = Scene();
    std::vector<float> values(kCurves);
    for (auto _ : state)
    {
        scene.Advance(advanced);
        for (size_t c = 0; c < count; ++c)
        {
            const DenseClip& dense = scene.directClips[c]->GetMuscleClip()->m_Clip->m_DenseClip;
            DenseClipSampleAll(dense, values.data(), scene.time);
            Transform& root = *scene.directCharacters[c]->QueryTransform();
            for (int b = 0; b < kBones; ++b)
            {
                const float* v = &values[size_t(b) * 7];
                Transform& bone = root.GetChild(size_t(b));
                bone.SetLocalPositionWithoutNotification(Vector3f(v[0], v[1], v[2]));
                bone.SetLocalRotationWithoutNotification(Quaternionf(v[3], v[4], v[5], v[6]));
            }
            root.SendPendingTransformChanged();
        }
        benchmark::DoNotOptimize(values.data());
    }
}

void BM_AnimatorFrame_PlainLoop(benchmark::State& state)
{
    PlainLoop(state, Scene().directCharacters.size(), SIZE_MAX);
}

void BM_AnimatorCount_PlainLoop(benchmark::State& state)
{
    PlainLoop(state, size_t(state.range(0)), size_t(state.range(0)));
}

const int kCounts[] = {10, 100, 1000};

// Per count, our frame against the plain loop's; then how far that ratio at the smallest count
// stands above the one at the largest (a cost every frame carries whatever the count raises the
// small count's ratio).
void ReportCountCurve(const BenchRatioReporter& reporter, int workers)
{
    const std::string ours = "BM_AnimatorCount_Ours/" + std::to_string(workers) + "/";
    const std::string plain = "BM_AnimatorCount_PlainLoop/";
    for (int count : kCounts)
        reporter.TimeRatio(ours + std::to_string(count), plain + std::to_string(count), TimeGoal::AtMost(3.0));
    const std::string smallest = std::to_string(kCounts[0]), largest = std::to_string(kCounts[std::size(kCounts) - 1]);
    const double small = reporter.Fastest(ours + smallest) / reporter.Fastest(plain + smallest);
    const double large = reporter.Fastest(ours + largest) / reporter.Fastest(plain + largest);
    if (small > 0.0 && large > 0.0)
        BenchRatioReporter::PrintTimeLine(ours + smallest + "-to-" + largest, small / large,
            "x the ratio to the plain loop at " + largest + " (at " + smallest + ")", TimeGoal::AtMost(1.3));
}
}

BENCHMARK(BM_AnimatorFrame_PlainLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AnimatorFrame_Ours)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AnimatorFrame_Mixer)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AnimatorCount_PlainLoop)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AnimatorCount_Ours)->ArgsProduct({{1, 2}, {10, 100, 1000}})->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    // Three repetitions in a random order unless the command line chooses: each count's ratio
    // compares runs that cannot share one loop, and a change of the machine's load between them
    // moved the curve.
    BenchInterleavedRepetitions arguments(argc, argv, 3);
    benchmark::Initialize(arguments.Count(), arguments.Arguments());
    BenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.TimeRatio("BM_AnimatorFrame_Ours/2", "BM_AnimatorFrame_PlainLoop", TimeGoal::AtMost(3.0));
    reporter.TimeRatio("BM_AnimatorFrame_Ours/1", "BM_AnimatorFrame_PlainLoop", TimeGoal::AtMost(3.0));
    reporter.TimeRatio("BM_AnimatorFrame_Mixer/2", "BM_AnimatorFrame_PlainLoop", TimeGoal::AtMost(3.0));
    reporter.TimeRatio("BM_AnimatorFrame_Mixer/1", "BM_AnimatorFrame_PlainLoop", TimeGoal::AtMost(3.0));
    ReportCountCurve(reporter, 1);
    ReportCountCurve(reporter, 2);
    benchmark::Shutdown();
    return 0;
}
