#pragma once
// A fixture for the legacy Animation tests: the binding fixture's hierarchies and caches, a game
// clock the tests move by hand, the world playing (this frame too), and the clip events that states fire
// recorded (and optionally handled natively) instead of reaching scripts.
#include <functional>
#include <memory>
#include <string>
#include <vector>
#include "Runtime/Testing/Animation/CurveBindingFixture.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationEventFiring.h"
#include "Modules/Animation/Legacy/AnimationUpdateLists.h"
#include "Modules/Animation/Legacy/LegacyAnimationClock.h"
#include "Runtime/Math/Vector3f.h"
#include "Runtime/Testing/Animation/AnimationModuleTestDouble.h"

class Animation;
class AnimationClip;
class AnimationState;
class Transform;
struct AnimationEvent;

namespace legacytest
{
struct FiredEvent
{
    std::string function;
    float time;
    const AnimationState* state;
};

class LegacyAnimationTest : public bindingtest::CurveBindingTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    // A legacy clip named `name` whose position curve on `path` moves x from 0 to `length`
    // linearly over [0, length] (y and z hold `tag`).
    AnimationClip* Clip(const char* name, float length = 1.0f, const char* path = "", float tag = 0.0f);
    // A legacy clip holding position x = `value` on `path` for [0, length].
    AnimationClip* ConstantClip(const char* name, float value, const char* path = "", float length = 1.0f);
    void AddEvent(AnimationClip& clip, float time, const char* function);
    // A component on `go` with the clips (states not built yet).
    Animation* AddAnimation(GameObject& go, std::initializer_list<AnimationClip*> clips);
    // A component on a new root playing a ten-second clip that fires an event named after the
    // component every second from 0.5 on, so that each update reaching it records its name.
    Animation& PlayingNamedEachSecond(const char* name);
    // Moves the clock to `time` and updates the component there.
    void UpdateAt(Animation& animation, double time);
    std::vector<std::string> FiredNames() const;

    // The legacy clock the components read while the test runs.
    static LegacyClockReading s_Clock;
    std::vector<FiredEvent> fired;
    // Called after an event is recorded, with the firing component and state.
    std::function<void(const AnimationEvent&, Animation&, AnimationState&)> handler;
    // Destroyed after the test unless the test destroyed it.
    void Keep(AnimationClip* clip);
    std::vector<InstanceID> keptClips;

private:
    static void Dispatch(const AnimationEvent& event, Component* target, const void* sendingState, const AnimatorStateInfo*,
        const AnimatorClipInfo*);
    static LegacyAnimationTest* s_Current;
    std::unique_ptr<AnimationModuleTestDouble> m_Module;
    bool m_SavedWorldPlaying = false;
    bool m_SavedWorldPlayingThisFrame = false;
};

Vector3f LocalPosition(GameObject& go);
}
