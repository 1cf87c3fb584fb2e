// A clip's events: their order, the notifications of edits, and which ones a frame of playback
// crosses forward, backward and across loop cycles.
#include <gtest/gtest.h>
#include <cmath>
#include <limits>
#include <vector>
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationEventFiring.h"
#include "Runtime/Animation/ClipMuscleConstant.h"
#include "Runtime/Objects/SerializeToMemory.h"
#include "Runtime/Testing/Animation/AnimationModuleTestDouble.h"
#include "Runtime/Testing/Objects/TestManagers.h"

namespace clipeventtests
{
int s_EventEditChanges = 0;

AnimationEvent EventAt(float time, const char* function = "OnStep")
{
    AnimationEvent event;
    event.time = time;
    event.functionName = function;
    return event;
}

class AnimationClipEventsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        testmanagers::EnsureManagerContext();
        clip = NewObject<AnimationClip>();
        s_EventEditChanges = 0;
        module.onEvent = [this](const AnimationEvent& event, Component*, const void* sendingState, const AnimatorStateInfo*,
                                const AnimatorClipInfo*) {
            EXPECT_EQ(sendingState, nullptr);
            fired.push_back(event.time);
        };
        module.onClipChanged = [](AnimationClip*, AnimationClipStateNode&) { ++s_EventEditChanges; };
    }
    void TearDown() override
    {
        DestroySingleObject(clip);
    }
    // A compiled clip of the given duration, as a loaded clip has.
    void GiveDuration(float duration, bool looping)
    {
        dynamic_array<uint8_t> bytes;
        WriteObjectToByteArray(*clip, bytes);
        ASSERT_NE(clip->GetMuscleClip(), nullptr);
        clip->GetMuscleClip()->m_StartTime = 0.0f;
        clip->GetMuscleClip()->m_StopTime = duration;
        clip->GetMuscleClip()->m_LoopTime = looping;
    }
    void SetEventTimes(std::initializer_list<float> times)
    {
        std::vector<AnimationEvent> events;
        for (float t : times)
            events.push_back(EventAt(t));
        clip->SetEvents(events.data(), events.size());
    }
    std::vector<float> Fire(float from, float to, float speed = 1.0f, bool fireAtZero = false)
    {
        fired.clear();
        EventFireRequest request;
        request.clip = clip;
        request.fromTime = from;
        request.toTime = to;
        request.speed = speed;
        request.fireAtZero = fireAtZero;
        clip->FireAnimationEvents(request, nullptr);
        return fired;
    }
    std::vector<float> StoredTimes()
    {
        std::vector<float> times;
        for (const AnimationEvent& e : clip->GetEvents())
            times.push_back(e.time);
        return times;
    }

    AnimationModuleTestDouble module;
    AnimationClip* clip = nullptr;
    std::vector<float> fired;
};

using Times = std::vector<float>;
}

using namespace clipeventtests;

TEST_F(AnimationClipEventsTest, EditsKeepTimeOrderWithANewEventBeforeOlderOnesOfItsTime)
{
    SetEventTimes({2.0f, 0.0f, 1.0f});
    EXPECT_EQ(StoredTimes(), (Times{0.0f, 1.0f, 2.0f}));

    clip->AddEvent(EventAt(1.0f, "Added"));
    ASSERT_EQ(clip->GetEvents().size(), 4u);
    EXPECT_EQ(StoredTimes(), (Times{0.0f, 1.0f, 1.0f, 2.0f}));
    EXPECT_EQ(clip->GetEvents()[1].functionName, "Added");

    // Times from scripts may be NaN: they sort last instead of breaking the sort.
    SetEventTimes({1.0f, std::nanf(""), 0.0f, std::nanf(""), 0.5f});
    EXPECT_EQ(clip->GetEvents()[0].time, 0.0f);
    EXPECT_EQ(clip->GetEvents()[1].time, 0.5f);
    EXPECT_EQ(clip->GetEvents()[2].time, 1.0f);
    EXPECT_TRUE(std::isnan(clip->GetEvents()[3].time) && std::isnan(clip->GetEvents()[4].time));
}

TEST_F(AnimationClipEventsTest, UsersHearOfAnEditWhenTheLengthMovesOrTheClipIsLegacy)
{
    struct Case
    {
        bool legacy;
        float added;
        int changes;
    };
    const Case cases[] = {{false, 3.0f, 1}, {false, 1.0f, 0}, {true, 1.0f, 1}};
    for (const Case& c : cases)
    {
        clip->SetLegacy(c.legacy);
        SetEventTimes({0.0f, 2.0f});
        s_EventEditChanges = 0;
        clip->AddEvent(EventAt(c.added));
        EXPECT_EQ(s_EventEditChanges, c.changes) << "legacy " << c.legacy << ", event at " << c.added;
    }
}

TEST_F(AnimationClipEventsTest, ForwardPlaybackFiresEventsInTheCrossedIntervalOfEachCycle)
{
    struct Case
    {
        bool looping;
        float from, to;
        Times events;
        Times expected;
    };
    const Case cases[] = {
        // 0.5 is crossed as 1.5 only; 0.95 as 0.95 and as 1.95.
        {true, 0.9f, 2.3f, {0.5f}, {0.5f}},
        {true, 0.9f, 2.3f, {0.95f}, {0.95f, 0.95f}},
        // The interval is open at its start and closed at its end.
        {false, 0.5f, 1.0f, {0.5f, 1.0f}, {1.0f}},
        // Nothing moves, nothing fires.
        {true, 0.5f, 0.5f, {0.5f}, {}},
    };
    for (const Case& c : cases)
    {
        GiveDuration(1.0f, c.looping);
        clip->GetEvents().clear();
        for (float t : c.events)
            clip->GetEvents().push_back(EventAt(t));
        EXPECT_EQ(Fire(c.from, c.to), c.expected) << c.from << " to " << c.to;
    }
    // A growing time with a negative speed fires nothing.
    EXPECT_EQ(Fire(0.0f, 0.9f, -1.0f), Times{});
}

TEST_F(AnimationClipEventsTest, BackwardPlaybackFiresDescendingAndIncludesTheTargetTime)
{
    GiveDuration(1.0f, false);
    SetEventTimes({0.2f, 0.5f, 0.8f});
    EXPECT_EQ(Fire(0.8f, 0.2f, -1.0f), (Times{0.5f, 0.2f}));
}

TEST_F(AnimationClipEventsTest, AnEventAtZeroFiresInTheLastOfSeveralCyclesOnlyWhenAsked)
{
    GiveDuration(1.0f, true);
    SetEventTimes({0.0f, 0.5f});
    // From 1.2 to 2.0 the last cycle reaches time 0 of the third pass as 2.0.
    EXPECT_EQ(Fire(1.2f, 2.0f, 1.0f, false), (Times{0.5f}));
    EXPECT_EQ(Fire(1.2f, 2.0f, 1.0f, true), (Times{0.5f, 0.0f}));
}

TEST_F(AnimationClipEventsTest, LongPlaybackScansOnlyTheCyclesNearTheCrossedInterval)
{
    // An hour into a one-second clip, one frame later.
    const EventCycles hour = EventCyclesToScan(10000.3f, 10000.4f, 1.0f, true, 0.0f, 0.95f);
    EXPECT_LE(hour.scanned, 2);
    EXPECT_GE(hour.first, 9998.0);
    // A near-zero length cannot make the scan run away.
    const EventCycles tiny = EventCyclesToScan(0.0f, 1000.0f, 1e-7f, true, 0.0f, 0.5f);
    EXPECT_EQ(tiny.scanned, kMaxScannedEventCycles);

    GiveDuration(1.0f, true);
    SetEventTimes({0.35f, 0.5f});
    EXPECT_EQ(Fire(3600.3f, 3600.4f), (Times{0.35f}));
    // Times that are not finite fire nothing and return.
    const float infinity = std::numeric_limits<float>::infinity();
    EXPECT_EQ(Fire(0.0f, infinity), Times{});
    EXPECT_EQ(Fire(std::nanf(""), 1.0f), Times{});
    EXPECT_EQ(Fire(1.0f, -infinity, -1.0f), Times{});
}
