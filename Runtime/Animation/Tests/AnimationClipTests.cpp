// The clip object: defaults, its time range, the sample rate, the messages to its users, the
// curve containers and the compressed form of rotation curves.
#include <gtest/gtest.h>
#include <cmath>
#include <limits>
#include <string>
#include <vector>
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationSetBindings.h"
#include "Runtime/Animation/ClipMuscleConstant.h"
#include "Runtime/Animation/CompressedAnimationCurve.h"
#include "Runtime/Core/Hooks/HookTables.h"
#include "Runtime/Objects/EngineMessages.h"
#include "Runtime/Objects/MessageData.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Objects/SerializeToMemory.h"
#include "Runtime/Animation/Tests/AnimatorStandIn.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/Objects/TestManagers.h"

namespace cliptests
{
// One list shared by the probes of all tests, because the message callback is a static function.
// The list outlives a test, so the fixture clears it in SetUp, and a test clears it again to look
// at a later step alone.
std::vector<std::string>& ReceivedMessages()
{
    static std::vector<std::string> messages;
    return messages;
}

// Records "<name>:<message>" for every motion message it receives.
class MotionUserProbe : public NamedObject
{
    DECLARE_OBJECT_CLASS_WITHOUT_TRANSFER(MotionUserProbe, NamedObject)
public:
    // The probe passes itself to its user list as the owner. Linking that list to a clip's list
    // makes the probe a receiver of the clip's messages.
    MotionUserProbe(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode), users(*this) {}
    // One callback serves both messages: the index it is given leads back to the message's name,
    // and the receiver's own name tells the probes apart, as in "B:OnDidModifyMotion".
    static void Record(Object* receiver, int32_t messageIndex, MessageData&)
    {
        ReceivedMessages().push_back(std::string(receiver->GetName()) + ":" + GetMessageIdentifier(size_t(messageIndex)).messageName);
    }
    // Runs as the class's initialize callback, named in the registration below, so the handlers
    // are in place for the type before a probe is created.
    static void InitializeClass()
    {
        for (const MessageIdentifier* message : {&kOnDidModifyMotion, &kOnDidDeleteMotion})
            GetMessageHandler().RegisterMessageCallback(GetTypeStatic(), *message, &Record, nullptr);
    }
    UserList users;
};
IMPLEMENT_OBJECT_CLASS(AnimatorStandIn, {.persistentTypeID = kFirstTestPersistentTypeID + 1742})
IMPLEMENT_OBJECT_CLASS(MotionUserProbe, {.persistentTypeID = kFirstTestPersistentTypeID + 1741,
                                         .callbacks = {.initialize = MotionUserProbe::InitializeClass}})
}

using namespace cliptests;

namespace
{
class AnimationClipTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        testmanagers::EnsureManagerContext();
        clip = NewObject<AnimationClip>();
        clip->SetName("Walk");
        // Cleared last, so a test starts with an empty list whatever came before it.
        ReceivedMessages().clear();
    }
    void TearDown() override
    {
        // The probes go first, while the clip their user lists are linked to still exists.
        for (MotionUserProbe* probe : probes)
            DestroySingleObject(probe);
        DestroySingleObject(clip);
    }
    MotionUserProbe* NewUser(const char* name)
    {
        MotionUserProbe* probe = NewObject<MotionUserProbe>();
        probe->SetName(name);
        // The order of these calls matters: a clip notifies the user linked last before the
        // earlier ones.
        clip->AddObjectUser(probe->users);
        probes.push_back(probe);
        return probe;
    }
    std::pair<float, float> Range()
    {
        // Both values are left unset, so GetRange has to fill them in each case, including that of
        // an empty clip.
        float start, stop;
        clip->GetRange(start, stop);
        return {start, stop};
    }
    AnimationClip* clip = nullptr;
    std::vector<MotionUserProbe*> probes;
};

AnimationCurve FloatCurveOver(float first, float last)
{
    AnimationCurve curve;
    curve.AddKey(Keyframe(first, 0.0f));
    curve.AddKey(Keyframe(last, 1.0f));
    return curve;
}

AnimationCurveQuat RotationCurveAt(std::initializer_list<float> times)
{
    AnimationCurveQuat curve;
    for (float t : times)
        curve.AddKey(KeyframeTpl<Quaternionf>(t, Quaternionf(0, 0, 0, 1)));
    return curve;
}

void AddEvent(AnimationClip& clip, float time)
{
    // The event goes straight into the clip's list and the clip is not told, so a test that checks
    // the range calls InvalidateRange afterwards.
    AnimationEvent& event = clip.GetEvents().emplace_back();
    event.time = time;
}

// Writing a clip that has no compiled form gives it a default one, as loading does.
void GiveMuscleClip(AnimationClip& clip)
{
    dynamic_array<uint8_t> bytes;
    WriteObjectToByteArray(clip, bytes);
}
}

TEST_F(AnimationClipTest, ANewClipHasTheDefaultsOfAnEmptyClip)
{
    // An empty clip covers 0 to 1 second, not a range of zero length.
    EXPECT_EQ(Range(), std::make_pair(0.0f, 1.0f));
    EXPECT_EQ(clip->GetLength(), 1.0f);
    EXPECT_EQ(clip->GetSampleRate(), 60.0f);
    EXPECT_EQ(clip->GetWrapMode(), 0);
    EXPECT_FALSE(clip->IsLegacy());
    EXPECT_FALSE(clip->IsLooping());
    EXPECT_FALSE(clip->IsHumanMotion());
    EXPECT_TRUE(clip->IsEmpty());
    EXPECT_EQ(clip->GetAverageSpeed(), Vector3f(0, 0, 0));
    EXPECT_EQ(clip->GetAverageDuration(), 0.0f);
    dynamic_array<InstanceID> clips = clip->CollectAnimationClips();
    ASSERT_EQ(clips.size(), 1u);
    EXPECT_EQ(clips[0], clip->GetInstanceID());
}

TEST_F(AnimationClipTest, TheMotionBaseIsAbstractWithItsOwnTypeRecord)
{
    const RTTI* motion = Motion::GetTypeStatic();
    EXPECT_EQ(motion->persistentTypeID, 207);
    EXPECT_TRUE(motion->isAbstract);
    // An abstract type has no factory, so the record offers no way to create a plain Motion;
    // AnimationClip names this same record as its base.
    EXPECT_EQ(motion->factory, nullptr);
    EXPECT_EQ(AnimationClip::GetTypeStatic()->persistentTypeID, 74);
    EXPECT_EQ(AnimationClip::GetTypeStatic()->base, motion);
}

TEST_F(AnimationClipTest, RangeCoversCurvesReferenceFramesAndFiniteEvents)
{
    // The last object of a reference curve stays one frame.
    clip->SetSampleRate(30.0f);
    // The rate is set first because the extra frame depends on it: the last key at 2 s plus 1/30 s
    // gives 2.0333334.
    PPtrCurve& references = clip->GetPPtrCurves().emplace_back();
    references.curve.push_back(PPtrKeyframe{0.0f, {}});
    references.curve.push_back(PPtrKeyframe{2.0f, {}});
    clip->InvalidateRange();
    EXPECT_FLOAT_EQ(Range().second, 2.0333334f);
    EXPECT_EQ(Range().first, 0.0f);

    clip->ClearCurves();
    clip->AddFloatCurve(FloatCurveOver(0.0f, 1.0f), "Body", nullptr, "m_Value");
    // The events lie on both sides of the curve's 0 to 1 and widen the range to -1 and 5.
    AddEvent(*clip, -1.0f);
    AddEvent(*clip, 5.0f);
    clip->InvalidateRange();
    EXPECT_EQ(Range(), std::make_pair(-1.0f, 5.0f));

    clip->GetEvents().clear();
    // An event at infinity must not count, so the range falls back to that of the float curve,
    // which is still there.
    AddEvent(*clip, std::numeric_limits<float>::infinity());
    clip->InvalidateRange();
    EXPECT_EQ(Range(), std::make_pair(0.0f, 1.0f));
}

TEST_F(AnimationClipTest, SampleRateBelowTheLimitIsRefusedAndAValidOneDropsTheCompiledClip)
{
    LogCapture log;
    // A refused rate logs its message and leaves the old 60 in place.
    clip->SetSampleRate(0.0f);
    EXPECT_TRUE(log.Contains("Framerate of 0 or less is not allowed"));
    EXPECT_EQ(clip->GetSampleRate(), 60.0f);

    GiveMuscleClip(*clip);
    clip->GetBindingConstant().genericBindings.emplace_back();
    ASSERT_TRUE(clip->HasMuscleClip());
    // A new valid rate drops the compiled clip together with its bindings, and the pool ends up
    // without a chunk. A pointer taken from GetMuscleClip before the call must therefore not be
    // used after it.
    clip->SetSampleRate(30.0f);
    EXPECT_EQ(clip->GetSampleRate(), 30.0f);
    EXPECT_FALSE(clip->HasMuscleClip());
    EXPECT_TRUE(clip->GetBindingConstant().genericBindings.empty());
    EXPECT_EQ(clip->GetRuntimePool().GetChunkCount(), 0u);
}

TEST_F(AnimationClipTest, UsersHearOfRenamesAndCleanUpTheLastLinkedFirst)
{
    NewUser("A");
    NewUser("B");
    // Setting the name it already has is not a change, so no message goes out.
    clip->SetName("Walk");
    EXPECT_TRUE(ReceivedMessages().empty());
    clip->SetName("Run");
    EXPECT_EQ(ReceivedMessages(), (std::vector<std::string>{"B:OnDidModifyMotion", "A:OnDidModifyMotion"}));

    // Clean-up detaches the legacy states that play the clip and tells the users it goes away.
    AnimationClipStateNode first, second;
    // The nodes live on the stack of this test. Clean-up must unlink them, or the clip's list
    // would go on pointing at them.
    first.LinkAfter(clip->GetAttachedStates());
    second.LinkAfter(clip->GetAttachedStates());
    ReceivedMessages().clear();
    clip->MainThreadCleanup();
    EXPECT_EQ(ReceivedMessages(), (std::vector<std::string>{"B:OnDidDeleteMotion", "A:OnDidDeleteMotion"}));
    EXPECT_EQ(clip->GetUserList().GetSize(), 0u);
    EXPECT_FALSE(first.IsLinked());
    EXPECT_FALSE(second.IsLinked());
}

TEST_F(AnimationClipTest, ClearCurvesKeepsEventsAndContinuityKeepsTheCompiledClip)
{
    clip->AddRotationCurve(RotationCurveAt({0.0f, 1.0f}), "Hips");
    clip->AddPositionCurve(AnimationCurveVec3(), "Hips");
    AddEvent(*clip, 0.5f);
    GiveMuscleClip(*clip);

    // Continuity works on the rotation curves but leaves the compiled clip, while ClearCurves
    // drops it along with its pool memory.
    clip->EnsureQuaternionContinuity();
    EXPECT_TRUE(clip->HasMuscleClip());
    clip->ClearCurves();
    EXPECT_FALSE(clip->HasMuscleClip());
    EXPECT_TRUE(clip->GetRotationCurves().empty());
    EXPECT_TRUE(clip->GetPositionCurves().empty());
    EXPECT_EQ(clip->GetEvents().size(), 1u);
    EXPECT_EQ(clip->GetRuntimePool().GetChunkCount(), 0u);
}

TEST_F(AnimationClipTest, CurveVectorsGrowByTheLargerOfTheirSizeAndTheAddedCount)
{
    AnimationClip::Vector3Curves& curves = clip->GetPositionCurves();
    clip->AddPositionCurve(AnimationCurveVec3(), "a");
    EXPECT_EQ(curves.capacity(), 1u);
    clip->AddPositionCurve(AnimationCurveVec3(), "b");
    EXPECT_EQ(curves.capacity(), 2u);
    // Growth adds the larger of the present size and the number of new elements. From 2 elements,
    // a resize to 5 adds 3, so the capacity becomes 2 + 3 = 5 and not a doubled 4.
    curves.resize(5);
    EXPECT_EQ(curves.capacity(), 5u);

    // Appending keeps duplicates in call order; erasing the first keeps the rest in order.
    clip->AddRotationCurve(RotationCurveAt({0.0f}), "Hips");
    clip->AddRotationCurve(RotationCurveAt({1.0f}), "Hips");
    // Both curves have the path "Hips"; the key time shows that the second call appended instead
    // of replacing.
    EXPECT_EQ(clip->GetRotationCurves()[1].curve.GetKey(0).time, 1.0f);
    curves.erase(curves.begin());
    EXPECT_EQ(curves[0].path, "b");
}

TEST_F(AnimationClipTest, ACopiedFloatCurveOwnsItsKeys)
{
    clip->AddFloatCurve(FloatCurveOver(0.0f, 1.0f), "Body", nullptr, "m_Value");
    FloatCurve copy = clip->GetFloatCurves()[0];
    // Changing the copy's key to 7 must leave the clip's own key at 0, so the two may not share
    // key storage.
    copy.curve.GetKeys()[0].value = 7.0f;
    EXPECT_EQ(clip->GetFloatCurves()[0].curve.GetKey(0).value, 0.0f);
}

// A clip is human when its compiled clip maps a human slot or, without one, when an animator curve
// names a human slot.
TEST_F(AnimationClipTest, HumanMotionFollowsTheAnimatorsSlots)
{
    InitAnimationSetBindings();
    AnimatorStandInModule animatorModule;
    // Two conditions have to meet. Slot 5 is on the animator but is not a human slot, and slot 20
    // without the animator class does not count either. Only slot 20 on the animator makes the
    // clip human.
    clip->AddFloatCurve(AnimationCurve(), "", AnimatorStandIn::Type(), GetAnimationSetSlotName(5));
    EXPECT_FALSE(clip->IsHumanMotion());
    clip->AddFloatCurve(AnimationCurve(), "", nullptr, GetAnimationSetSlotName(20));
    EXPECT_FALSE(clip->IsHumanMotion());
    clip->AddFloatCurve(AnimationCurve(), "", AnimatorStandIn::Type(), GetAnimationSetSlotName(20));
    EXPECT_TRUE(clip->IsHumanMotion());

    GiveMuscleClip(*clip);
    // Once a compiled clip exists it decides alone. The default one maps no slot, so the clip
    // stops being human although the curve is still there.
    EXPECT_FALSE(clip->IsHumanMotion());
    clip->GetMuscleClip()->m_IndexArray[kFirstHumanIndexEntry] = 0;
    EXPECT_TRUE(clip->IsHumanMotion());

}

// Compression quantises times to hundredths and restarts them at zero.
TEST(CompressedRotationCurves, TimesAreQuantisedAndNegativeTimesShiftOnce)
{
    // This test has no fixture, so it prepares the managers and destroys its clip itself.
    testmanagers::EnsureManagerContext();
    AnimationClip* clip = NewObject<AnimationClip>();
    clip->SetName("Spin");
    clip->AddRotationCurve(RotationCurveAt({0.0f, 0.5f, 1.004f}), "A");
    clip->AddRotationCurve(RotationCurveAt({-0.5f, 0.5f}), "B");
    clip->AddRotationCurve(RotationCurveAt({-1.0f, 0.0f}), "C");
    AnimationClipVector<CompressedAnimationCurve> compressed(kMemAnimation);
    {
        LogCapture log;
        clip->CompressRotationCurves(compressed);
        // Curves B and C both start before zero, yet the warning comes once for the whole clip.
        EXPECT_EQ(log.Count("Animation Clip Spin contains negative time keys. This may cause your animation to look wrong, as negative time keys are not supported in compressed animation clips!"), 1u);
    }
    ASSERT_EQ(compressed.size(), 3u);
    // The unpacked curves take the place of the originals: 1.004 s in A is now 1.0. B moves by its
    // first time of -0.5, so its keys at -0.5 and 0.5 come back at 0 and 1.
    ASSERT_TRUE(clip->DecompressRotationCurves(compressed));
    const AnimationCurveQuat& a = clip->GetRotationCurves()[0].curve;
    ASSERT_EQ(a.GetKeyCount(), 3);
    EXPECT_FLOAT_EQ(a.GetKey(1).time, 0.5f);
    EXPECT_FLOAT_EQ(a.GetKey(2).time, 1.0f);
    const AnimationCurveQuat& b = clip->GetRotationCurves()[1].curve;
    EXPECT_EQ(b.GetKey(0).time, 0.0f);
    EXPECT_FLOAT_EQ(b.GetKey(1).time, 1.0f);
    EXPECT_EQ(clip->GetRotationCurves()[1].path, "B");
    DestroySingleObject(clip);
}

TEST(CompressedRotationCurves, OutSlopesSurviveOnlyBesideANaNInSlope)
{
    for (bool stepped : {false, true})
    {
        AnimationCurveQuat curve;
        KeyframeTpl<Quaternionf> key(0.0f, Quaternionf(0, 0, 0, 1));
        // A NaN in-slope marks the stepped key. Only then does the record store out-slopes too, 8
        // numbers for this key instead of 4.
        key.inSlope = Quaternionf(stepped ? NAN : 0.25f, 0, 0, 0);
        key.outSlope = Quaternionf(0.5f, 0, 0, 0);
        curve.AddKey(key);
        curve.SetInfinityCodes(0, 1);
        CompressedAnimationCurve record;
        CompressQuatCurve(record, curve, "Hips");
        EXPECT_EQ(record.m_Slopes.m_NumItems, stepped ? 8u : 4u);
        AnimationCurveQuat back;
        core::string path;
        ASSERT_TRUE(DecompressQuatCurve(record, back, path));
        EXPECT_EQ(back.GetPostInfinityCode(), 1);
        // Without the NaN, the out-slope of 0.5 is not stored and the key gets its in-slope of
        // 0.25 back. The tolerance allows for the rounding of packed numbers.
        EXPECT_NEAR(back.GetKey(0).outSlope.x, stepped ? 0.5f : 0.25f, 0.02f) << stepped;
    }
}

// A record whose vectors disagree on the key count would unpack past its data.
TEST(CompressedRotationCurves, InconsistentRecordsAreRefusedWithOneError)
{
    AnimationCurveQuat curve = RotationCurveAt({0.0f, 0.5f, 1.0f});
    CompressedAnimationCurve good;
    CompressQuatCurve(good, curve, "Hips");
    struct Case { const char* what; void (*damage)(CompressedAnimationCurve&); };
    // The record has 3 keys, so 12 or 24 slope items would be consistent and 5 is not. The last
    // case leaves the counts alone and shortens the packed bytes beneath them.
    const Case cases[] = {
        {"values fewer than times", [](CompressedAnimationCurve& r) { r.m_Values.m_NumItems = 2; }},
        {"slopes neither 4 nor 8 per key", [](CompressedAnimationCurve& r) { r.m_Slopes.m_NumItems = 5; }},
        {"packed bytes shorter than the items", [](CompressedAnimationCurve& r) { r.m_Values.m_Data.resize(4); }},
    };
    for (const Case& c : cases)
    {
        CompressedAnimationCurve record = good;
        c.damage(record);
        LogCapture log;
        // The target starts with three keys, so a count of 0 afterwards shows that a refusal also
        // empties what was there.
        AnimationCurveQuat back = curve;
        core::string path;
        EXPECT_FALSE(DecompressQuatCurve(record, back, path)) << c.what;
        EXPECT_EQ(log.CountOfType(kLogTypeError), 1u) << c.what;
        EXPECT_EQ(back.GetKeyCount(), 0) << c.what;
    }
}
