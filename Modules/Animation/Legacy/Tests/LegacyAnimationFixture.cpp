/*
 * Runs legacy animation components against a clock moved by hand and records the events their
 * states fire. SetUp routes the module double's events to Dispatch, which finds the running test
 * through s_Current, appends to its list and then calls its handler. The clip builders note what
 * they create, and TearDown destroys whatever is still alive. The clock and the current test are
 * static, so the fixture serves one running test at a time.
 */
#include "Modules/Animation/AnimationModule.h"
#include "Modules/Animation/Legacy/Tests/LegacyAnimationFixture.h"
#include "Modules/Animation/Legacy/Animation.h"
#include "Modules/Animation/Legacy/AnimationState.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Settings/PlayerLoopCallbacks.h"

namespace legacytest
{
LegacyClockReading LegacyAnimationTest::s_Clock;
LegacyAnimationTest* LegacyAnimationTest::s_Current = nullptr;

void LegacyAnimationTest::SetUp()
{
    CurveBindingTest::SetUp();
    m_SavedWorldPlaying = IsWorldPlaying();
    m_SavedWorldPlayingThisFrame = IsWorldPlayingThisFrame();
    // A fresh reading keeps the time and the fixed-step flag of the test before from leaking into
    // this one.
    s_Clock = LegacyClockReading{};
    s_Current = this;
    legacy::HoldClock(&s_Clock);
    // The module's own handling of clip changes, with the states' events recorded here.
    m_Module = std::make_unique<AnimationModuleTestDouble>();
    m_Module->onClipChanged = &OnClipChangedForStates;
    m_Module->onEvent = &Dispatch;
    SetIsWorldPlaying(true);
    SetWorldPlayingThisFrame(true);
    InstallAnimationFrameSteps();
}

void LegacyAnimationTest::TearDown()
{
    // The base goes first, while the module double, the held clock and s_Current are still in
    // place for anything its clean-up sets off.
    CurveBindingTest::TearDown();
    for (InstanceID id : keptClips)
        if (Object* live = PPtr<Object>::FromInstanceID(id).Get())
            DestroySingleObject(live);
    keptClips.clear();
    SetIsWorldPlaying(m_SavedWorldPlaying);
    SetWorldPlayingThisFrame(m_SavedWorldPlayingThisFrame);
    m_Module.reset();
    legacy::HoldClock(nullptr);
    // Dispatch uses this pointer without a check, so it is cleared only after the module double
    // that calls it is gone.
    s_Current = nullptr;
}

void LegacyAnimationTest::Dispatch(const AnimationEvent& event, Component* target, const void* sendingState, const AnimatorStateInfo*,
    const AnimatorClipInfo*)
{
    LegacyAnimationTest& test = *s_Current;
    AnimationState* state = static_cast<AnimationState*>(const_cast<void*>(sendingState));
    // The event is recorded before the handler runs, because the handler may destroy the state.
    // The stored state pointer can then be stale and must not be followed.
    test.fired.push_back(FiredEvent{event.functionName.c_str(), event.time, state});
    if (test.handler)
        test.handler(event, static_cast<Animation&>(*target), *state);
}

AnimationClip* LegacyAnimationTest::Clip(const char* name, float length, const char* path, float tag)
{
    AnimationClip* clip = NewObject<AnimationClip>();
    clip->SetName(name);
    clip->SetLegacy(true);
    AnimationCurveVec3 curve;
    KeyframeTpl<Vector3f> first(0.0f, Vector3f(0.0f, tag, tag));
    KeyframeTpl<Vector3f> last(length, Vector3f(length, tag, tag));
    // A slope of 1 at both ends matches the rise of `length` over `length` seconds, so the curve
    // is a straight line and x equals the time: 2.5 at 2.5 seconds.
    first.outSlope = last.inSlope = Vector3f(1.0f, 0.0f, 0.0f);
    curve.AddKey(first);
    curve.AddKey(last);
    clip->AddPositionCurve(curve, path);
    clip->NotifyClipModified();
    Keep(clip);
    return clip;
}

AnimationClip* LegacyAnimationTest::ConstantClip(const char* name, float value, const char* path, float length)
{
    AnimationClip* clip = NewObject<AnimationClip>();
    clip->SetName(name);
    clip->SetLegacy(true);
    AnimationCurveVec3 curve;
    curve.AddKey(KeyframeTpl<Vector3f>(0.0f, Vector3f(value, 0.0f, 0.0f)));
    // The second key repeats the value and only gives the clip its length, which decides when a
    // state that plays once ends.
    curve.AddKey(KeyframeTpl<Vector3f>(length, Vector3f(value, 0.0f, 0.0f)));
    clip->AddPositionCurve(curve, path);
    clip->NotifyClipModified();
    Keep(clip);
    return clip;
}

void LegacyAnimationTest::Keep(AnimationClip* clip)
{
    keptClips.push_back(clip->GetInstanceID());
}

void LegacyAnimationTest::AddEvent(AnimationClip& clip, float time, const char* function)
{
    AnimationEvent event;
    event.time = time;
    event.functionName = function;
    clip.AddEvent(event);
}

Animation* LegacyAnimationTest::AddAnimation(GameObject& go, std::initializer_list<AnimationClip*> list)
{
    Animation* animation = AddTo<Animation>(go);
    Animation::Clips references;
    for (AnimationClip* clip : list)
        references.push_back(PPtr<AnimationClip>(clip));
    animation->SetClips(references);
    return animation;
}

Animation& LegacyAnimationTest::PlayingNamedEachSecond(const char* name)
{
    AnimationClip* walk = Clip("Walk", 10.0f);
    // Events at 0.5 to 9.5 stay clear of whole seconds, so a step from 0 to 1 crosses only the one
    // at 0.5.
    for (int second = 0; second < 10; ++second)
        AddEvent(*walk, float(second) + 0.5f, name);
    Animation& animation = *AddAnimation(*Node(name), {walk});
    animation.Play(core::string("Walk"), kPlayStopSameLayer);
    return animation;
}

void LegacyAnimationTest::UpdateAt(Animation& animation, double time)
{
    // The clock and the argument must agree, since code that runs during the update may read the
    // clock itself.
    s_Clock.time = time;
    animation.UpdateAnimation(time);
}

std::vector<std::string> LegacyAnimationTest::FiredNames() const
{
    std::vector<std::string> names;
    for (const FiredEvent& e : fired)
        names.push_back(e.function);
    return names;
}

Vector3f LocalPosition(GameObject& go)
{
    return go.QueryTransform()->GetLocalPosition();
}
}
