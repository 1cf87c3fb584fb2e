// One frame of 500 legacy Animation components, each blending 3 playing states of 30 curves (the
// position, rotation and scale of 10 bones) and writing the pose, against a plain loop that
// evaluates the same curves at the same times with EvaluateClamp and writes the weighted sums
// into the same Transforms. The same with 33 states per component takes the per-curve road,
// reported beside its own plain loop.
#include <benchmark/benchmark.h>
#include <cmath>
#include <string>
#include <vector>
#include "Modules/Animation/AnimationModule.h"
#include "Modules/Animation/Legacy/Animation.h"
#include "Modules/Animation/Legacy/AnimationState.h"
#include "Modules/Animation/Legacy/LegacyAnimationClock.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Testing/Graphics/GraphicsTestSupport.h"
#include "Runtime/Testing/Objects/TestManagers.h"
#include "Runtime/Threads/ThreadId.h"
#include "bench/BenchRatioReporter.h"

namespace
{
// Times Animation::UpdateAnimation against a hand-written blend of the same curves. EnsureEngine
// installs s_Clock as the legacy clock, and LegacyScene builds 500 characters whose components
// share one set of clips. RunComponents advances the clock and lets each component update itself.
// RunPlainLoop takes fixed weights from LayerWeights, then samples, sums and writes the bones on
// its own. There is one scene for 3 states and one for 33, and both kinds of run write to the same
// Transforms.
const int kComponents = 500;
const int kBones = 10;
const int kKeys = 6;
// Handed to the engine by address, so it has to outlive the scenes. The runs only move it forward
// and do not reset it between benchmarks.
LegacyClockReading s_Clock;

std::string BonePath(int bone)
{
    // Serves both as the bone's GameObject name and as the curve path. The two agree because the
    // bones are direct children of the character's root.
    return "Bone" + std::to_string(bone);
}

template<class T>
void AddKeys(AnimationCurveTpl<T>& curve, T (*value)(int key, int seed), int seed)
{
    // Six keys at 0, 0.2, 0.4, 0.6, 0.8 and 1 second. The plain loop wraps its times to the range
    // 0 to 1, so it depends on this length.
    for (int k = 0; k < kKeys; ++k)
        curve.AddKey(KeyframeTpl<T>(float(k) / float(kKeys - 1), value(k, seed)));
}

Vector3f PositionKey(int key, int seed)
{
    // Key 2 of seed 9 gives (2.2, 0.4, 0.09): the seed shifts the curve and the key moves it.
    return Vector3f(float(seed % 7) + 0.1f * float(key), 0.2f * float(key), float(seed) * 0.01f);
}

Quaternionf RotationKey(int key, int seed)
{
    // Half the turn about Y, so the quaternion has unit length. Key 5 of seed 3 gives a = 0.4, a
    // turn of 0.8 radians.
    const float a = 0.05f * float(key + seed);
    return Quaternionf(0.0f, std::sin(a), 0.0f, std::cos(a));
}

Vector3f ScaleKey(int key, int seed)
{
    return Vector3f(1.0f + 0.01f * float(key + seed), 1.0f, 1.0f);
}

AnimationClip* NewClip(int seed)
{
    AnimationClip* clip = NewObject<AnimationClip>();
    // Counting from 100 keeps the names equally long, so Clip100 to Clip132 are in seed order even
    // when compared as text.
    clip->SetName(("Clip" + std::to_string(100 + seed)).c_str());
    clip->SetLegacy(true);
    // Must match the wrap mode that the plain loop passes to WrapTime, or the two sides would
    // sample different times.
    clip->SetWrapMode(kWrapLoop);
    for (int b = 0; b < kBones; ++b)
    {
        // Each bone adds one curve of each kind, in bone order, so entry b of each curve list
        // belongs to bone b. The plain loop indexes the lists that way.
        AnimationCurveVec3 position;
        AddKeys(position, &PositionKey, seed + b);
        clip->AddPositionCurve(position, BonePath(b).c_str());
        AnimationCurveQuat rotation;
        AddKeys(rotation, &RotationKey, seed + b);
        clip->AddRotationCurve(rotation, BonePath(b).c_str());
        AnimationCurveVec3 scale;
        AddKeys(scale, &ScaleKey, seed + b);
        clip->AddScaleCurve(scale, BonePath(b).c_str());
    }
    clip->NotifyClipModified();
    return clip;
}

// bones[b] is the Transform named by BonePath(b), the same index as its curves in a clip.
struct Character
{
    GameObject* root;
    Animation* animation;
    std::vector<Transform*> bones;
};

struct LegacyScene
{
    std::vector<AnimationClip*> clips;
    std::vector<Character> characters;
    // Per state: its phase, so the states sample at different times.
    std::vector<float> phases;
    int states = 0;

    LegacyScene(int stateCount) : states(stateCount)
    {
        for (int s = 0; s < stateCount; ++s)
        {
            clips.push_back(NewClip(s));
            phases.push_back(0.13f * float(s));
        }
        for (int c = 0; c < kComponents; ++c)
        {
            Character character;
            character.root = CreateGameObject("Character", "Transform", nullptr);
            for (int b = 0; b < kBones; ++b)
            {
                GameObject* bone = CreateGameObject(BonePath(b).c_str(), "Transform", nullptr);
                bone->QueryTransform()->SetParent(character.root->QueryTransform());
                character.bones.push_back(bone->QueryTransform());
            }
            character.animation = static_cast<Animation*>(AddComponentByName(*character.root, "Animation", nullptr));
            Animation::Clips references;
            for (AnimationClip* clip : clips)
                references.push_back(PPtr<AnimationClip>(clip));
            // The states are fetched by index right after this, so the clips have to be set first.
            character.animation->SetClips(references);
            for (int s = 0; s < stateCount; ++s)
            {
                AnimationState& state = *character.animation->GetStateAtIndex(s);
                state.SetEnabled(true);
                // The weights cycle through 0.3, 0.5 and 0.7 while the layers alternate 0 and 1.
                // With three states, layer 1 holds 0.5 and layer 0 holds 0.3 + 0.7.
                state.SetWeight(0.3f + 0.2f * float(s % 3));
                state.SetLayer(s % 2);
                // The plain loop adds the same phase to the clock, so state s is offset alike on
                // both sides.
                state.SetTime(phases[size_t(s)]);
            }
            characters.push_back(character);
        }
    }
};

void EnsureEngine()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    rendertest::EnsureRendererEnvironment();
    testmanagers::EnsureManagerContext();
    SetMainThreadIdIfUnset();
    OnAnimationEngineInitialized();
    SetIsWorldPlaying(true);
    legacy::HoldClock(&s_Clock);
}

LegacyScene& Scene(int states)
{
    // Runs before the static scenes below, whose constructors create clips, GameObjects and
    // components.
    EnsureEngine();
    static LegacyScene three(3);
    static LegacyScene many(33);
    // The first call builds both scenes, whichever is asked for. A count other than 3 returns the
    // 33-state scene, so callers must pass 3 or 33 for their own loops to match it.
    return states == 3 ? three : many;
}

void RunComponents(benchmark::State& state, int states)
{
    LegacyScene& scene = Scene(states);
    for (auto _ : state)
    {
        // Advancing by a sixtieth of a second first gives each iteration new curve times to
        // evaluate.
        s_Clock.time += 1.0 / 60.0;
        for (Character& character : scene.characters)
            character.animation->UpdateAnimation(s_Clock.time);
    }
}

// The weights the component's layers give: the states alternate between layers 1 and 0, so the
// layer-1 group takes its share first and layer 0 what is left, then all are normalised.
std::vector<float> LayerWeights(const Animation& animation)
{
    const Animation::States& states = animation.GetStates();
    float top = 0.0f;
    float bottom = 0.0f;
    for (const AnimationState* s : states)
        (s->GetLayer() == 1 ? top : bottom) += s->GetWeight();
    // A layer's weights are scaled down only when they sum to more than 1. For three states the
    // layer-1 sum is 0.5, so the scale is 1 and 0.5 is left. Layer 0 sums to 1 and is scaled by
    // 0.5, which gives 0.15, 0.5 and 0.35. For 33 states layer 1 sums to 8, so nothing is left for
    // layer 0.
    const float topScale = 1.0f / (top > 1.0f ? top : 1.0f);
    const float left = std::fmax(1.0f - top, 0.0f);
    const float bottomScale = left / (bottom > 1.0f ? bottom : 1.0f);
    std::vector<float> weights;
    float total = 0.0f;
    for (const AnimationState* s : states)
    {
        weights.push_back(s->GetWeight() * (s->GetLayer() == 1 ? topScale : bottomScale));
        total += weights.back();
    }
    for (float& w : weights)
        w /= total;
    return weights;
}

// The plain loop: the same curves of the same states at their clip times, summed with their
// weights, written without notification, each bone notified once.
void RunPlainLoop(benchmark::State& state, int states)
{
    LegacyScene& scene = Scene(states);
    std::vector<std::vector<float>> weights;
    // Worked out once ahead of the timing, since neither weights nor layers change during the
    // runs. The order follows GetStates(), as do the lookups by s below.
    for (Character& character : scene.characters)
        weights.push_back(LayerWeights(*character.animation));
    std::vector<float> times(static_cast<size_t>(states), 0.0f);
    for (auto _ : state)
    {
        s_Clock.time += 1.0 / 60.0;
        for (size_t c = 0; c < scene.characters.size(); ++c)
        {
            Character& character = scene.characters[c];
            const Animation::States& list = character.animation->GetStates();
            // With the clock at 0.9, state 2 has phase 0.26 and samples at 1.16, wrapped to 0.16.
            for (int s = 0; s < states; ++s)
                times[size_t(s)] = WrapTime(0.0f, 1.0f, kWrapLoop, float(s_Clock.time) + scene.phases[size_t(s)]);
            const std::vector<float>& w = weights[c];
            for (int b = 0; b < kBones; ++b)
            {
                Vector3f position(0.0f, 0.0f, 0.0f);
                Vector3f scale(0.0f, 0.0f, 0.0f);
                // Starts at zero rather than identity because it is a weighted sum, and identity
                // would add a share of its own.
                Quaternionf rotation(0.0f, 0.0f, 0.0f, 0.0f);
                for (int s = 0; s < states; ++s)
                {
                    AnimationClip& clip = *list[size_t(s)]->GetClip();
                    const float t = times[size_t(s)];
                    position += clip.GetPositionCurves()[size_t(b)].curve.EvaluateClamp(t) * w[size_t(s)];
                    scale += clip.GetScaleCurves()[size_t(b)].curve.EvaluateClamp(t) * w[size_t(s)];
                    const Quaternionf q = clip.GetRotationCurves()[size_t(b)].curve.EvaluateClamp(t);
                    // Flips a quaternion that points away from the sum so far. While the sum is
                    // still zero the dot product is 0 and the sign stays positive.
                    const float sign = q.x * rotation.x + q.y * rotation.y + q.z * rotation.z + q.w * rotation.w < 0.0f ? -1.0f : 1.0f;
                    const float ws = w[size_t(s)] * sign;
                    rotation = Quaternionf(rotation.x + ws * q.x, rotation.y + ws * q.y, rotation.z + ws * q.z, rotation.w + ws * q.w);
                }
                const float length = std::sqrt(rotation.x * rotation.x + rotation.y * rotation.y + rotation.z * rotation.z + rotation.w * rotation.w);
                Transform& bone = *character.bones[size_t(b)];
                bone.SetLocalPositionWithoutNotification(position);
                bone.SetLocalRotationWithoutNotification(Quaternionf(rotation.x / length, rotation.y / length, rotation.z / length, rotation.w / length));
                bone.SetLocalScaleWithoutNotification(scale);
            }
            // Runs after the character's ten bones are written, so no notification goes out while
            // some of them still hold the previous pose.
            for (Transform* bone : character.bones)
                bone->NotifyTransformChanged(1 | 2 | 8);
        }
        // Makes the compiler treat the written Transforms as read, so the writes cannot be
        // dropped.
        benchmark::ClobberMemory();
    }
}

void BM_LegacyAnimation_MaskPath(benchmark::State& state)
{
    RunComponents(state, 3);
}

void BM_LegacyAnimation_PlainLoop(benchmark::State& state)
{
    RunPlainLoop(state, 3);
}

void BM_LegacyAnimation_PerCurvePath(benchmark::State& state)
{
    // One state more than the 32 named in main, so the components blend curve by curve.
    RunComponents(state, 33);
}

void BM_LegacyAnimation_PlainLoop33(benchmark::State& state)
{
    RunPlainLoop(state, 33);
}
}

BENCHMARK(BM_LegacyAnimation_PlainLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LegacyAnimation_MaskPath)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LegacyAnimation_PlainLoop33)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LegacyAnimation_PerCurvePath)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    BenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Each component run is divided by the plain loop with the same number of states. Only the
    // three-state pair has a limit.
    reporter.TimeRatio("BM_LegacyAnimation_MaskPath", "BM_LegacyAnimation_PlainLoop", TimeGoal::AtMost(2.0));
    reporter.TimeRatio("BM_LegacyAnimation_PerCurvePath", "BM_LegacyAnimation_PlainLoop33",
        TimeGoal::None("reported beside the mask path: more than 32 states blend curve by curve"));
    benchmark::Shutdown();
    return 0;
}
