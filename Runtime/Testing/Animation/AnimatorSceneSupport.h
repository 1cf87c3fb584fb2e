#pragma once
// What tests and benchmarks of whole Animators share: small dense clips, the director's stages run
// at a fixed delta, and a clip played on an Animator through its own graph and output.
#include <algorithm>
#include <cstring>
#include <vector>
#include "Modules/Animation/Animator/AnimationClipPlayable.h"
#include "Modules/Animation/Animator/AnimationPlayableOutput.h"
#include "Modules/Animation/Animator/Animator.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationClipCurves.h"
#include "Runtime/Animation/ClipMuscleConstant.h"
#include "Runtime/Core/Hash/CRC32.h"
#include "Runtime/Director/DirectorManager.h"
#include "Runtime/Director/PlayableGraph.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/SerializeToMemory.h"
#include "Runtime/Testing/Animation/ClipStreamPacker.h"
#include "Runtime/Testing/Graphics/GraphicsTestSupport.h"
#include "Runtime/Testing/Objects/TestManagers.h"
#include "Runtime/Threads/ThreadId.h"

namespace animatorscene
{
// A clip of `curves` dense curves over two frames one second apart: samples holds the first
// frame's values, then the second's. Destroyed with DestroySingleObject.
inline AnimationClip* NewDenseClip(int32_t curves, const float* samples)
{
    AnimationClip* clip = NewObject<AnimationClip>();
    dynamic_array<uint8_t> bytes;
    // Writing the new clip once gives it its muscle constant.
    WriteObjectToByteArray(*clip, bytes);
    float* copy = AnimationNewArray<float>(clip->GetRuntimePool(), size_t(2 * curves));
    std::copy(samples, samples + 2 * curves, copy);
    TestClipDefinition definition;
    definition.denseSamples = copy;
    definition.denseFrameCount = 2;
    definition.denseCurveCount = curves;
    definition.denseSampleCount = 2 * curves;
    definition.denseSampleRate = 1.0f;
    clip->GetMuscleClip()->m_Clip.Set(CreateTestClip(definition, clip->GetRuntimePool()));
    return clip;
}

// The local position of the Transform at `path` from (from) to (to) over the clip's second.
inline AnimationClip* NewPositionClip(const char* path, const float (&from)[3], const float (&to)[3])
{
    const float samples[6] = {from[0], from[1], from[2], to[0], to[1], to[2]};
    AnimationClip* clip = NewDenseClip(3, samples);
    GenericBinding binding;
    binding.path = ComputeCRC32(path, std::strlen(path));
    binding.attribute = kBindTransformPosition;
    binding.typeID = 4;
    clip->GetBindingConstant().genericBindings.push_back(binding);
    return clip;
}

// A root-motion walk: the Transform at `path` moves from x 0 to 1 and the motion 1 m along z over
// the clip's second, both from dense curves (the motion's in the seven motion slots).
inline AnimationClip* NewRootMotionClip(const char* path)
{
    static const float samples[20] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 1, //
                                      1, 0, 0, 0, 0, 1, 0, 0, 0, 1};
    AnimationClip* clip = NewDenseClip(10, samples);
    GenericBinding binding;
    binding.path = ComputeCRC32(path, std::strlen(path));
    binding.attribute = kBindTransformPosition;
    binding.typeID = 4;
    clip->GetBindingConstant().genericBindings.push_back(binding);
    ClipMuscleConstant& constant = *clip->GetMuscleClip();
    ValueDelta* deltas = AnimationNewArray<ValueDelta>(clip->GetRuntimePool(), 10);
    for (int32_t curve = 0; curve < 10; ++curve)
    {
        deltas[curve].m_Start = samples[curve];
        deltas[curve].m_Stop = samples[10 + curve];
    }
    constant.m_ValueArrayDelta.Set(deltas);
    constant.m_ValueArrayDeltaCount = 10;
    for (int32_t k = 0; k < 7; ++k)
        constant.m_IndexArray[k] = 3 + k;
    return clip;
}

// Clip slots (the motion, root and goal transforms, then the muscles), slots[i] from from[i] to
// to[i] over the clip's second.
inline AnimationClip* NewSlotClip(const int32_t* slots, const float* from, const float* to, int32_t count)
{
    std::vector<float> samples(from, from + count);
    samples.insert(samples.end(), to, to + count);
    AnimationClip* clip = NewDenseClip(count, samples.data());
    ClipMuscleConstant& constant = *clip->GetMuscleClip();
    ValueDelta* deltas = AnimationNewArray<ValueDelta>(clip->GetRuntimePool(), size_t(count));
    for (int32_t i = 0; i < count; ++i)
    {
        deltas[i].m_Start = from[i];
        deltas[i].m_Stop = to[i];
        constant.m_IndexArray[slots[i]] = i;
    }
    constant.m_ValueArrayDelta.Set(deltas);
    constant.m_ValueArrayDeltaCount = uint32_t(count);
    return clip;
}

// The muscle of that index (0 to 94) from `from` to `to` over the clip's second.
inline AnimationClip* NewMuscleClip(int32_t muscle, float from, float to)
{
    const int32_t kFirstMuscleSlot = 42;
    const int32_t slot = kFirstMuscleSlot + muscle;
    return NewSlotClip(&slot, &from, &to, 1);
}

// What a scene of Animators needs first: the renderer and manager stand-ins, this thread as the
// main thread and a job system of two workers.
inline void EnsureAnimatorEnvironment()
{
    rendertest::EnsureRendererEnvironment();
    testmanagers::EnsureManagerContext();
    SetMainThreadIdIfUnset();
    if (!JobSystemExists())
        CreateJobSystem(2);
}

// The director's stages of frames at a fixed delta (the same for the fixed step), with the fixed
// step when asked; the director manager lives as long as this.
class StageRunner
{
public:
    explicit StageRunner(float deltaTime = 1.0f / 60.0f)
    {
        s_DeltaTime = deltaTime;
        SetIsWorldPlaying(true);
        CreateDirectorManager();
        DirectorClocks clocks;
        clocks.deltaTime = [] { return s_DeltaTime; };
        clocks.unscaledDeltaTime = [] { return s_DeltaTime; };
        clocks.fixedDeltaTime = [] { return s_DeltaTime; };
        clocks.timeScale = [] { return 1.0f; };
        clocks.isWorldPlayingThisFrame = [] { return true; };
        GetDirectorManagerPtr()->SetClocks(clocks);
    }
    ~StageRunner() { DestroyDirectorManager(); }
    StageRunner(const StageRunner&) = delete;
    StageRunner& operator=(const StageRunner&) = delete;

    // Frames after this one step by deltaTime.
    void SetDeltaTime(float deltaTime) { s_DeltaTime = deltaTime; }
    void Frame(bool fixedStep = false)
    {
        DirectorManager& manager = *GetDirectorManagerPtr();
        manager.FrameStart();
        if (fixedStep)
        {
            manager.FixedStepStart();
            manager.UpdatePass(0);
            manager.UpdatePass(1);
        }
        for (int32_t pass = 2; pass <= 4; ++pass)
            manager.UpdatePass(pass);
        manager.DeferredEvaluationStage();
        manager.UpdatePass(5);
        manager.UpdatePass(6);
    }

private:
    static inline float s_DeltaTime = 1.0f / 60.0f;
};

// A playing graph at the Animator's normal stage with a clip playable behind an output to it.
inline AnimationClipPlayable* PlayClip(Animator& animator, AnimationClip* clip)
{
    PlayableGraph* graph = GetDirectorManagerPtr()->CreateGraph();
    AnimationClipPlayable* playable = TOVAN_NEW(AnimationClipPlayable, kMemDirector)();
    graph->AddPlayable(*playable);
    playable->SetClip(clip);
    AnimationPlayableOutput* output = CreateAnimationPlayableOutput(*graph, "Clip");
    output->SetSourcePlayable(playable);
    output->SetTarget(&animator);
    graph->SetUpdatePass(3);
    graph->SetTimeUpdateMode(kDirectorUpdateGameTime);
    graph->Play();
    return playable;
}
}
