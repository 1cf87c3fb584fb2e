// The state machine share of a frame: 1,000 generic Animators, each playing its own controller
// playable of 3 layers (one state machine each) of 10 states, every state a one-leaf tree over a
// dense clip of 20 bones, every state moving on to the next at exit time 0.5 with a short blend,
// so that a transition starts every few frames. The prepare pass's state machine steps of all of
// them are timed against the pose pass (evaluation and Transform writes) of the same Animators.
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>
#include "Modules/Animation/AnimationModule.h"
#include "Modules/Animation/Animator/AnimationPlayableOutput.h"
#include "Modules/Animation/Animator/Animator.h"
#include "Modules/Animation/Animator/AnimatorController.h"
#include "Modules/Animation/Animator/AnimatorControllerPlayable.h"
#include "Modules/Animation/Animator/AnimatorUpdate.h"
#include "Runtime/Testing/Animation/ControllerStoredForm.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationClipCurves.h"
#include "Runtime/Animation/ClipMuscleConstant.h"
#include "Runtime/Animation/ControllerConstantBuilder.h"
#include "Runtime/Animation/StateMachineRecords.h"
#include "Runtime/Testing/Animation/ControllerTestHelpers.h"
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
#include "bench/BenchRatioReporter.h"

namespace
{
// Each Animator costs three state machine steps per frame, so one iteration of the step benchmark
// advances 3,000 machines.
const int kAnimators = 1000;
const int kLayers = 3;
const int kStates = 10;
const int kBones = 20;
const int kFrames = 7;  // 0.2 s at 30 frames a second
// Seven curves per bone: three for the position and four for the rotation quaternion. NewClip adds
// its bindings and the constructor fills its samples in that same order, so a change to one needs
// the other two changed.
const int kCurves = kBones * 7;
const float kDeltaTime = 1.0f / 60.0f;

// Names both the clip bindings and the bone GameObjects. The two must agree, because a binding
// stores only the hash of this string.
std::string BonePath(int bone)
{
    return "Bone" + std::to_string(bone);
}

struct StateMachineScene
{
    // The controller's source records from Ring and MakeController live here. Clip samples do not:
    // they come from each clip's own pool.
    ChainedBlockAllocator pool{kMemAnimation};
    // One row of kCurves values per frame, filled before the first NewClip call, which copies it.
    std::vector<float> samples;
    std::vector<AnimationClip*> clips;
    AnimatorController* controller = nullptr;
    std::vector<AnimatorControllerPlayable*> playables;
    std::vector<PlayableOutput*> outputs;
    PlayableGraph* graph = nullptr;

    AnimationClip* NewClip(int variant)
    {
        AnimationClip* clip = NewObject<AnimationClip>();
        dynamic_array<uint8_t> bytes;
        WriteObjectToByteArray(*clip, bytes);  // gives the clip its default compiled form
        TestClipDefinition definition;
        // Each clip gets its own copy, taken from its own runtime pool so that the samples live as
        // long as the clip. The variant shifts every value by a hundredth, so variant 3 adds 0.03
        // and no two states play equal data.
        float* data = AnimationNewArray<float>(clip->GetRuntimePool(), samples.size());
        for (size_t i = 0; i < samples.size(); ++i)
            data[i] = samples[i] + 0.01f * float(variant);
        definition.denseSamples = data;
        definition.denseFrameCount = kFrames;
        definition.denseCurveCount = kCurves;
        definition.denseSampleCount = uint32_t(samples.size());
        definition.denseSampleRate = 30.0f;
        clip->GetMuscleClip()->m_Clip.Set(CreateTestClip(definition, clip->GetRuntimePool()));
        // Bindings go in curve order, bone by bone and position before rotation, to match the
        // seven-value groups in the samples.
        for (int b = 0; b < kBones; ++b)
        {
            const std::string path = BonePath(b);
            for (uint32_t channel : {uint32_t(kBindTransformPosition), uint32_t(kBindTransformRotation)})
            {
                GenericBinding binding;
                // The bones hang directly below the Animator's GameObject, so a bone's relative
                // path is its bare name.
                binding.path = ComputeCRC32(path.c_str(), path.size());
                binding.attribute = channel;
                binding.typeID = 4;
                clip->GetBindingConstant().genericBindings.push_back(binding);
            }
        }
        return clip;
    }

    // Ten states in a ring, each leaving for the next at half its clip with a short blend.
    StateMachineConstant* Ring()
    {
        using namespace controller_test;
        StateMachineConstant* machine = AnimationNew<StateMachineConstant>(pool);
        machine->m_MotionSetCount = 1;
        machine->m_StateConstantCount = kStates;
        machine->m_StateConstantArray.Set(References<StateConstant>(kStates, pool));
        for (int s = 0; s < kStates; ++s)
        {
            StateConstant* state = AnimationNew<StateConstant>(pool);
            // One id serves as both name and full path. It only has to differ between the states
            // of a machine, which 1000 to 1009 do.
            state->m_NameID = state->m_FullPathID = uint32_t(1000 + s);
            state->m_Loop = true;
            state->m_BlendTreeCount = 1;
            state->m_BlendTreeConstantArray.Set(References<BlendTreeConstant>(1, pool));
            // The leaf gets the number s. MakeController stores the clips in creation order, so
            // state s goes with the clip NewClip(s) made.
            state->m_BlendTreeConstantArray[0].Set(CreateSingleClipBlendTree(uint32_t(s), pool));
            state->m_BlendTreeConstantIndexCount = 1;
            state->m_BlendTreeConstantIndexArray.Set(AnimationNewArray<int32_t>(pool, 1));
            state->m_BlendTreeConstantIndexArray[0] = 0;
            // The modulo closes the ring: state 9 leads back to state 0. The condition tests
            // kFlag, which MakeController sets to true in the defaults, so the exit time alone
            // decides when the state is left.
            TransitionConstant* next = Transition(uint32_t((s + 1) % kStates), Condition(kConditionIf, kFlag, 0.0f, pool), pool);
            next->m_HasExitTime = true;
            // Half of a 0.2 s clip is 0.1 s, or six steps of 1/60 s.
            next->m_ExitTime = 0.5f;
            next->m_TransitionDuration = 0.25f;
            state->m_TransitionConstantCount = 1;
            state->m_TransitionConstantArray.Set(References<TransitionConstant>(1, pool));
            state->m_TransitionConstantArray[0].Set(next);
            machine->m_StateConstantArray[s].Set(state);
        }
        return machine;
    }

    AnimatorController* MakeController()
    {
        using namespace controller_test;
        // Each layer gets a machine from its own Ring call, so no records are shared between
        // layers.
        StateMachineConstant* machines[kLayers];
        LayerConstant* layers[kLayers];
        for (int l = 0; l < kLayers; ++l)
        {
            machines[l] = Ring();
            // Layer l is tied to machine l, so both arrays must be filled in the same order.
            layers[l] = CreateLayerConstant(uint32_t(l), 0, pool);
            layers[l]->m_DefaultWeight = 0.5f;
        }
        ValueArrayConstant* layout = MakeLayout(pool);
        ValueArray* defaults = CreateValueArray(*layout, pool);
        // The lookup takes two steps: FindValueIndex finds the parameter's entry in the layout,
        // and that entry's m_Index is its slot among the bools. With the flag left false the
        // transitions' condition would not hold and the ring would stand still.
        defaults->m_BoolValues[layout->m_ValueArray[FindValueIndex(layout, kFlag)].m_Index] = true;
        controllertest::StoredController stored;
        stored.m_Name = "Ring";
        // The defaults must be complete by now, since they go into the constant here.
        stored.constant = CreateControllerConstant(kLayers, layers, kLayers, machines, layout, defaults, pool);
        for (AnimationClip* clip : clips)
            stored.m_AnimationClips.push_back(PPtr<AnimationClip>(clip));
        // The controller is written to bytes and read back, so the benchmark runs on an object
        // that went through loading rather than on the hand-built records.
        const dynamic_array<uint8_t> bytes = controllertest::WriteStored(stored, pool);
        AnimatorController* made = NewObject<AnimatorController>();
        // A failed read is reported on stderr but does not stop the run, so look there first if
        // the timings seem implausible.
        if (!ReadObjectFromByteArray(*made, bytes))
            fprintf(stderr, "the benchmark's controller did not read back\n");
        made->AwakeFromLoad(kDefaultAwakeFromLoad);
        return made;
    }

    // The order matters: the managers come before any object, the samples before the clips that
    // copy them, the clips before the controller that refers to them, and the controller before
    // the playables.
    StateMachineScene()
    {
        rendertest::EnsureRendererEnvironment();
        testmanagers::EnsureManagerContext();
        SetMainThreadIdIfUnset();
        CreateDirectorManager();
        OnAnimationEngineInitialized();
        samples.resize(size_t(kFrames) * kCurves);
        for (int f = 0; f < kFrames; ++f)
            for (int b = 0; b < kBones; ++b)
            {
                // Rows are frames and groups of seven are bones: frame 2 of bone 3 starts at 2 *
                // 140 + 3 * 7 = 301.
                float* v = &samples[size_t(f) * kCurves + size_t(b) * 7];
                // The last four values form the unit quaternion (0, sin a, 0, cos a), a turn of 2a
                // about the y axis. Frame 2 of bone 3 has a = 0.25 and so turns by 0.5 radians.
                const float a = 0.05f * float(f + b);
                v[0] = float(b);
                v[1] = 0.1f * float(f);
                v[2] = 0.0f;
                v[3] = 0.0f;
                v[4] = std::sin(a);
                v[5] = 0.0f;
                v[6] = std::cos(a);
            }
        for (int s = 0; s < kStates; ++s)
            clips.push_back(NewClip(s));
        controller = MakeController();
        graph = GetDirectorManagerPtr()->CreateGraph();
        // Each character has a root and 20 bones, which makes 21,000 transforms in all.
        for (int a = 0; a < kAnimators; ++a)
        {
            GameObject* go = CreateGameObject("Character", "Transform", nullptr);
            for (int b = 0; b < kBones; ++b)
            {
                GameObject* bone = CreateGameObject(BonePath(b).c_str(), "Transform", nullptr);
                // Parenting straight to the root keeps the path equal to the name hashed in
                // NewClip.
                bone->QueryTransform()->SetParent(go->QueryTransform());
            }
            Animator* animator = static_cast<Animator*>(AddComponentByName(*go, "Animator", nullptr));
            AnimatorControllerPlayable* playable = TOVAN_NEW(AnimatorControllerPlayable, kMemDirector)();
            graph->AddPlayable(*playable);
            // The controller must be set before the warm-up steps below, which advance its
            // machines. They number 0 to 11: Animator 7 takes seven steps, about 0.117 s, and is
            // already past the 0.1 s exit point, while Animator 12 starts afresh with none.
            playable->SetController(controller);
            // Spread the Animators over the ring so their transitions do not start together.
            for (int step = 0; step < a % 12; ++step)
                playable->UpdateStateMachines(kDeltaTime);
            AnimationPlayableOutput* output = CreateAnimationPlayableOutput(*graph, "Controller");
            output->SetSourcePlayable(playable);
            output->SetTarget(animator);
            playables.push_back(playable);
            outputs.push_back(output);
        }
        // One untimed update of all outputs. Its first flag is set, unlike in the pose benchmark,
        // which passes false there.
        UpdateAnimators(outputs.data(), int32_t(outputs.size()), true, true, false);
    }
};

// The scene is built on the first call and then shared. Both benchmarks call this before their
// timing loops, so the set-up is not measured, but the steps one of them takes carry over to the
// other.
StateMachineScene& Scene()
{
    static StateMachineScene scene;
    return scene;
}

// Leaves a job system of the right size alone. Otherwise the old one is destroyed before a new one
// is created, so no jobs may be in flight when this is called.
void WithWorkers(int workers)
{
    if (JobSystemExists() && int(GetJobWorkerCount()) == workers)
        return;
    if (JobSystemExists())
        DestroyJobSystem();
    CreateJobSystem(workers);
}

void BM_StateMachine_Steps(benchmark::State& state)
{
    StateMachineScene& scene = Scene();
    // Counted on layer 0 only, so the counter reports transitions of one layer per Animator and
    // not of all three.
    int transitions = 0;
    for (auto _ : state)
        for (AnimatorControllerPlayable* playable : scene.playables)
        {
            playable->UpdateStateMachines(kDeltaTime);
            transitions += playable->GetStateMachineOutput(0)->m_NextStateEvent == 25 ? 1 : 0;
        }
    // The mean over all iterations: 300 events in 3 iterations show as 100.
    state.counters["transitions per frame"] = benchmark::Counter(double(transitions) / double(state.iterations()));
}

void BM_StateMachine_PosePass(benchmark::State& state)
{
    StateMachineScene& scene = Scene();
    // The worker count is pinned so that the pose time, the base of the ratio, does not depend on
    // the machine's core count.
    WithWorkers(1);
    for (auto _ : state)
        UpdateAnimators(scene.outputs.data(), int32_t(scene.outputs.size()), false, true, false);
}
} // namespace

// Benchmarks run in the order of registration, so in a full run this one builds the scene.
BENCHMARK(BM_StateMachine_PosePass)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StateMachine_Steps)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    BenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The names must match the registered functions, and the run must come first because the
    // reporter collects the times during it. With a pose pass of 5 ms the steps may take 1 ms.
    reporter.TimeRatio("BM_StateMachine_Steps", "BM_StateMachine_PosePass", TimeGoal::AtMost(0.2));
    benchmark::Shutdown();
    return 0;
}
