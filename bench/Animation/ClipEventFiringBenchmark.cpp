// Firing a looping clip's events an hour into playback, one frame at a time, against a loop
// that tests each event once per frame against the frame's wrapped interval.
#include <benchmark/benchmark.h>
#include <cmath>
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationEventFiring.h"
#include "Runtime/Animation/AnimationInterface.h"
#include "Runtime/Animation/ClipMuscleConstant.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Objects/SerializeToMemory.h"
#include "Runtime/Testing/Objects/TestManagers.h"
#include "bench/BenchRatioReporter.h"

namespace
{
const int kEventCount = 10;
const float kFrame = 1.0f / 60.0f;
const float kHour = 3600.0f;
// Both benchmarks add to this one counter, so it shows that events were dispatched but not by
// which of them.
int64_t s_Fired = 0;

// The animation module as far as firing needs it: each dispatched event counted.
class CountingModule final : public AnimationInterface
{
public:
    void DispatchEvent(const AnimationEvent&, Component*, const void*, const AnimatorStateInfo*, const AnimatorClipInfo*) override { ++s_Fired; }
};

AnimationClip* MakeLoopingClip()
{
    // The manager context has to exist before the clip object is created.
    testmanagers::EnsureManagerContext();
    AnimationClip* clip = NewObject<AnimationClip>();
    dynamic_array<uint8_t> bytes;
    WriteObjectToByteArray(*clip, bytes);
    clip->GetMuscleClip()->m_StartTime = 0.0f;
    // The clip runs from 0 to 1 second and loops. The plain loop has this length as a constant of
    // its own, so the two must change together.
    clip->GetMuscleClip()->m_StopTime = 1.0f;
    clip->GetMuscleClip()->m_LoopTime = true;
    AnimationEvent events[kEventCount];
    // The events lie at 0.05, 0.15 and so on up to 0.95, so none falls on the loop boundary.
    for (int i = 0; i < kEventCount; ++i)
        events[i].time = 0.05f + 0.1f * float(i);
    clip->SetEvents(events, kEventCount);
    // The module is static because its address stays registered after this function returns; a
    // second call registers the same object again.
    static CountingModule s_Module;
    SetAnimationInterface(&s_Module);
    return clip;
}

void BM_FireAnimationEvents_HourIntoLoop(benchmark::State& state)
{
    // The library may call this function several times with different iteration counts; a static
    // clip is made only on the first.
    static AnimationClip* clip = MakeLoopingClip();
    EventFireRequest request;
    request.clip = clip;
    float time = kHour;
    for (auto _ : state)
    {
        request.fromTime = time;
        request.toTime = time + kFrame;
        clip->FireAnimationEvents(request, nullptr);
        // Playback returns to the hour after ten seconds, so the time stays between 3600 and 3610
        // however many iterations run. A float near 3600 has steps of 1/4096 second, so one frame
        // advances by about 0.0166.
        time = time + kFrame >= kHour + 10.0f ? kHour : time + kFrame;
    }
    benchmark::DoNotOptimize(s_Fired);
}

// The reference: the frame's interval wrapped into the clip, each event tested once.
void BM_FireAnimationEvents_PlainLoop(benchmark::State& state)
{
    static AnimationClip* clip = MakeLoopingClip();
    const AnimationClip::Events& events = clip->GetEvents();
    const float length = 1.0f;
    float time = kHour;
    for (auto _ : state)
    {
        const float from = std::fmod(time, length);
        // The end is not wrapped and may pass 1.0, which the second half of the test below
        // accounts for.
        const float to = from + kFrame;
        for (const AnimationEvent& event : events)
        {
            const float t = event.time;
            // The start is excluded and the end included, so an event on the border of two frames
            // fires once. From 0.04 to about 0.057, the event at 0.05 fires. Adding the length
            // catches events just after the loop point when the frame crosses it.
            if ((from < t && t <= to) || (from < t + length && t + length <= to))
                GetAnimationModule().DispatchEvent(event, nullptr, nullptr, nullptr, nullptr);
        }
        // The same stepping as in the measured benchmark, so both cover the same frames.
        time = time + kFrame >= kHour + 10.0f ? kHour : time + kFrame;
    }
    benchmark::DoNotOptimize(s_Fired);
}
}

BENCHMARK(BM_FireAnimationEvents_HourIntoLoop);
BENCHMARK(BM_FireAnimationEvents_PlainLoop);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    BenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.TimeRatio("BM_FireAnimationEvents_HourIntoLoop", "BM_FireAnimationEvents_PlainLoop", TimeGoal::AtMost(2.0));
    benchmark::Shutdown();
    return 0;
}
