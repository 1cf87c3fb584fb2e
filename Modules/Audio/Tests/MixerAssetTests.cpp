/*
 * Builds mixer assets in memory, passes their constant data through its stored form and checks how
 * they route, mute and name things. Most tests describe a mixer as a layout, let the fixture turn
 * it into a mixer with its group and snapshot assets, and then run audio frames so that changes
 * reach the runtime. What is heard is judged by the peak of the mixed output, the rest by asking
 * the mixer or reading its log. Groups and snapshots are tied to the constant by identifiers
 * derived from their index in the layout, so that order matters throughout.
 */
#include "Modules/Audio/Tests/AudioSourceFixture.h"

#include <dlfcn.h>
#include <map>
#include "Runtime/Testing/Audio/MixerTestSupport.h"
#include "Modules/Audio/mixer/AudioMixer.h"
#include "Modules/Audio/mixer/AudioMixerRuntime.h"
#include "Runtime/Settings/NativePluginRegistry.h"
#include "Runtime/Testing/LogCapture.h"

namespace mixertests
{
// Fixture that owns each object it makes and remembers the groups of each mixer by layout index.
class MixerAssetTest : public audiotests::AudioSourceTest
{
protected:
    void TearDown() override
    {
        // Newest first, so groups and snapshots go before the mixer they belong to. The plug-in
        // registry is reset only afterwards, when no mixer made here can still be using one of its
        // effects.
        for (auto it = made.rbegin(); it != made.rend(); ++it)
            DestroySingleObject(*it);
        ResetNativePluginRegistryForTests();
        AudioSourceTest::TearDown();
    }
    // The object is reset and named but not awakened: callers fill in its fields first and call
    // AwakeFromLoad themselves where the test needs it.
    template<class T> T* Make(const char* name)
    {
        T* object = NewObject<T>();
        object->Reset();
        object->SetName(name);
        made.push_back(object);
        return object;
    }
    // A loaded mixer: its constant read from the stored form, one group asset per group (children
    // as the constant nests them) and one snapshot asset per snapshot, the first the start.
    AudioMixer* MakeMixer(const char* name, const MixerLayout& layout)
    {
        AudioMixer* mixer = Make<AudioMixer>(name);
        // The constant is written to bytes, released and read back, so the tests run on what a
        // load produces and not on the built structure. Building, releasing and reading share the
        // mixer's own allocator.
        AudioMixerConstant* built = BuildConstant(layout, mixer->GetAllocator());
        dynamic_array<uint8_t> bytes;
        EXPECT_TRUE(WriteAudioMixerConstant(*built, mixer->GetAllocator(), bytes));
        ReleaseAudioMixerConstant(built, mixer->GetAllocator());
        EXPECT_TRUE(ReadAudioMixerConstant(mixer->GetOrCreateConstant(), bytes.data(), bytes.size(), mixer->GetAllocator(), name));
        std::vector<AudioMixerGroup*> groups;
        for (size_t i = 0; i < layout.groups.size(); ++i)
        {
            AudioMixerGroup* group = Make<AudioMixerGroup>(layout.groups[i].name.c_str());
            group->SetAudioMixer(mixer->GetInstanceID());
            group->SetGroupID(GroupGuid(uint32_t(i)));
            group->AwakeFromLoad(kDidLoadFromDisk);
            // The parent is looked up among the groups made so far, so a layout must list every
            // parent before its children. A negative parent marks a root.
            if (layout.groups[i].parent >= 0)
                groups[layout.groups[i].parent]->GetChildren().push_back(PPtr<AudioMixerGroup>(group));
            groups.push_back(group);
        }
        // Group 0 is taken as the master, so a layout needs at least one group and must put the
        // master first.
        mixer->SetMasterGroup(groups[0]->GetInstanceID());
        for (size_t i = 0; i < layout.snapshots.size(); ++i)
        {
            AudioMixerSnapshot* snapshot = Make<AudioMixerSnapshot>(layout.snapshots[i].name.c_str());
            snapshot->SetAudioMixer(mixer->GetInstanceID());
            snapshot->SetSnapshotID(SnapshotGuid(uint32_t(i)));
            mixer->GetSnapshots().push_back(PPtr<AudioMixerSnapshot>(snapshot));
        }
        // These two come last, since they work on the finished mixer with its master group and
        // snapshots attached.
        mixer->CheckConsistency();
        mixer->AwakeFromLoad(kDidLoadFromDisk);
        groupsOf[mixer] = groups;
        return mixer;
    }
    // Only for mixers from MakeMixer: for another one the map would add an empty list, and the
    // index would run past its end.
    AudioMixerGroup* Group(AudioMixer* mixer, size_t index) { return groupsOf[mixer][index]; }
    AudioMixerSnapshot* Snapshot(AudioMixer* mixer, size_t index) { return mixer->GetSnapshots()[index].Get(); }
    // Peak of channel 0 over blocks mixed after the fader's first ramp.
    float PeakAfterRamp(AudioSource* source)
    {
        // The frame after Play lets the source start, and the four blocks mixed next are thrown
        // away, as the ramp in them would distort the peak. What is measured is the following
        // tenth of a second.
        source->Play(0.0);
        AudioFrame();
        Mix(4 * uint64_t(blockLength));
        return Peak(Mix(kRate / 10));
    }

    std::vector<Object*> made;
    std::map<AudioMixer*, std::vector<AudioMixerGroup*>> groupsOf;
};

// Master and Music, Music at -6 dB; `extra` effects go into Music.
MixerLayout MusicAtMinusSix(std::vector<EffectLayout> extra = {}, std::vector<std::string> plugins = {},
    std::vector<float> effectValues = {})
{
    MixerLayout layout;
    layout.groups = {{"Master", -1, 0, 2}, {"Music", 0, 1, 3}};
    layout.effects = std::move(extra);
    // The groups' last two numbers are indices into these values: Master uses 0 and 2, Music 1 and
    // 3, which gives Music the -6. Values for extra effects are appended, so they start at index
    // 4; the low-pass case below refers to its two as 4 and 5.
    std::vector<float> values = {0.0f, -6.0f, 1.0f, 1.0f};
    values.insert(values.end(), effectValues.begin(), effectValues.end());
    layout.snapshots = {{"Snapshot", values, {}, {}}};
    layout.pluginNames = std::move(plugins);
    return layout;
}

TEST_F(MixerAssetTest, ASourceInAMixerGroupIsHeardThroughTheGroupsVolumeAndEffects)
{
    void* library = dlopen(TOVAN_TEST_EFFECT_PLUGIN_A, RTLD_NOW);
    ASSERT_NE(library, nullptr) << dlerror();
    // The plug-in has to be registered before a mixer that names its effect is made.
    RegisterNativePlugin(library);

    AudioSource* source = NewSource(Vector3f(0, 0, 0));
    // The source's peak without a mixer is the reference for the ratios below. The check that it
    // exceeds 0.1 keeps a silent source from making the division meaningless.
    const float direct = PeakAfterRamp(source);
    source->Stop(true);
    ASSERT_GT(direct, 0.1f);

    // -6 dB is a factor of 10^(-6/20), about 0.5012, which is within 0.001 of the expected
    // 0.50106. The halving plug-in brings that to about 0.2506.
    struct Case
    {
        const char* what;
        MixerLayout layout;
        float ratio, tolerance;
    } cases[] = {
        {"volume only", MusicAtMinusSix(), 0.50106f, 1e-3f},
        // "TestGain" halves its input.
        {"plug-in effect", MusicAtMinusSix({{1000, 1}}, {"TestGain"}), 0.25053f, 1e-3f},
        // A built-in low-pass at 200 Hz takes most of the 1 kHz tone.
        {"built-in low-pass", MusicAtMinusSix({{3, 1, kMixerNoIndex, kMixerNoIndex, kMixerNoIndex, false, {4, 5}}}, {}, {200.0f, 1.0f}),
            0.06f, 0.06f},
    };
    for (Case& c : cases)
    {
        AudioMixer* mixer = MakeMixer(c.what, c.layout);
        source->SetOutputAudioMixerGroup(Group(mixer, 1)->GetInstanceID());
        EXPECT_NEAR(PeakAfterRamp(source) / direct, c.ratio, c.tolerance) << c.what;
        // Stopped and taken out of the group, the source starts the next case afresh and no longer
        // points into this mixer.
        source->Stop(true);
        source->SetOutputAudioMixerGroup(kInstanceIDNone);
    }
}

TEST_F(MixerAssetTest, OutputsThatLeadBackAreRefusedAndStoredCyclesEnd)
{
    AudioMixer* a = MakeMixer("A", ThreeGroupMixer());
    AudioMixer* b = MakeMixer("B", ThreeGroupMixer());
    b->SetOutputAudioMixerGroup(Group(a, 1));
    EXPECT_EQ(b->GetOutputAudioMixerGroupID(), Group(a, 1)->GetInstanceID());

    // With B already feeding A, both targets lead back: A's own group directly, B's master by way
    // of B. Each attempt must log once and leave A without an output group.
    for (AudioMixerGroup* target : {Group(a, 2), Group(b, 0)})
    {
        LogCapture log;
        a->SetOutputAudioMixerGroup(target);
        EXPECT_EQ(log.Count("Cannot set Output Mixer for AudioMixer: A, creates curcular routing."), 1u) << log.All();
        EXPECT_EQ(a->GetOutputAudioMixerGroupID(), kInstanceIDNone);
    }

    // A cycle stored in the data: B's output group comes to belong to A while A feeds B.
    AudioMixer* c = MakeMixer("C", ThreeGroupMixer());
    // This is accepted because the group still belongs to C, which leads nowhere. The next two
    // lines hand the same group to B as its group 1, so the loop A to B to A arises without
    // SetOutputAudioMixerGroup seeing it.
    a->SetOutputAudioMixerGroup(Group(c, 0));
    Group(c, 0)->SetAudioMixer(b->GetInstanceID());
    Group(c, 0)->SetGroupID(GroupGuid(1));
    // The walk along the outputs has to find A and also to stop; on a loop, following the links
    // alone would never end.
    EXPECT_TRUE(AudioMixer::OutputChainReaches(Group(c, 0), a));
    LogCapture log;
    a->ResumeProcessing();
    // Connecting notices the loop, reports it and sends A straight to the device, so the mixing
    // below has an end point.
    a->ConnectOutput();
    AudioFrame();
    EXPECT_TRUE(log.Contains("Invalid AudioMixerGroup output for mixer: A, routing directly to device output.")) << log.All();
    Mix(2 * uint64_t(blockLength));
    // Releasing A also releases the constant of B, which feeds it, and must come to an end
    // although the two are linked in a circle.
    a->ReleaseRuntimeAndConstant();
    EXPECT_EQ(b->GetConstant(), nullptr);
}

TEST_F(MixerAssetTest, ExposedNamesAndSnapshotNamesAreMatchedExactly)
{
    AudioMixer* mixer = MakeMixer("Mixer", ThreeGroupMixer());
    {
        LogCapture log;
        EXPECT_FALSE(mixer->SetFloat("musicvolume", -10.0f));
        EXPECT_EQ(log.Count("Exposed name does not exist: musicvolume"), 1u) << log.All();
        ASSERT_FALSE(log.Entries().empty());
        EXPECT_EQ(log.Entries()[0].instanceId, mixer->GetInstanceID());
    }
    // A value set by name holds against a snapshot: after the move to snapshot 1 it still reads
    // -10. Only ClearFloat lets the snapshot's own -20 through, at the next frame.
    EXPECT_TRUE(mixer->SetFloat("MusicVolume", -10.0f));
    Snapshot(mixer, 1)->TransitionTo(0.0f);
    AudioFrame();
    float value = 0.0f;
    EXPECT_TRUE(mixer->GetFloat("MusicVolume", &value));
    EXPECT_EQ(value, -10.0f);
    EXPECT_TRUE(mixer->ClearFloat("MusicVolume"));
    AudioFrame();
    EXPECT_TRUE(mixer->GetFloat("MusicVolume", &value));
    EXPECT_EQ(value, -20.0f);

    // Only the asset is renamed, while the mixer's constant keeps the old name. The transition
    // looks the snapshot up by name, finds none, logs it and goes to snapshot 0, whose volume is
    // 0.
    Snapshot(mixer, 1)->SetName("Renamed");
    LogCapture log;
    Snapshot(mixer, 1)->TransitionTo(0.0f);
    EXPECT_EQ(log.Count("Snapshot name does not exist: Renamed"), 1u) << log.All();
    AudioFrame();
    EXPECT_EQ(mixer->GetRuntime()->targetSnapshot, 0);
    EXPECT_TRUE(mixer->GetFloat("MusicVolume", &value));
    EXPECT_EQ(value, 0.0f);
    EXPECT_EQ(mixer->FindSnapshot("Snapshot"), Snapshot(mixer, 0)->GetInstanceID());
    EXPECT_EQ(mixer->FindSnapshot("snapshot"), kInstanceIDNone);

    dynamic_array<InstanceID> found;
    // The text is matched against the groups' paths. "Master" itself has no slash after it, so
    // only the two groups below it are found.
    mixer->FindMatchingGroups("Master/", found);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0], Group(mixer, 1)->GetInstanceID());
    EXPECT_EQ(found[1], Group(mixer, 2)->GetInstanceID());
}

TEST_F(MixerAssetTest, SoloMutesEveryGroupNeitherSoloedNorBelowOne)
{
    // Group 2's own mute is cleared so that solo alone decides. "Voice" hangs directly under
    // Master, beside the soloed group 1 and not below it.
    MixerLayout layout = ThreeGroupMixer();
    layout.groups[2].mute = false;
    layout.groups.push_back({"Voice", 0, 0, 1});
    layout.groups[1].solo = true;
    AudioMixer* mixer = MakeMixer("Mixer", layout);
    ASSERT_TRUE(mixer->EnsureRuntime());
    SoundKit::ChannelGroup* mute = mixer->GetRuntime()->muteGroup;
    // Groups 1 and 2 stay audible, one soloed and the other below it. Master counts as muted
    // although the soloed group is its child, and so does Voice. Being muted shows as being routed
    // to the shared mute group.
    const bool expectMuted[] = {true, false, false, true};
    for (uint32_t i = 0; i < 4; ++i)
        EXPECT_EQ(mixer->GetGroupChannelGroup(GroupGuid(i)) == mute, expectMuted[i]) << i;
}

TEST_F(MixerAssetTest, AMixerWithoutConstantDataSaysSoAtEveryFrame)
{
    // Awakened without a constant, this mixer still takes part in audio frames: two frames, two
    // messages.
    AudioMixer* mixer = Make<AudioMixer>("Empty");
    mixer->AwakeFromLoad(kDidLoadFromDisk);
    LogCapture log;
    AudioFrame();
    AudioFrame();
    EXPECT_EQ(log.Count("Mixer is not initialized"), 2u) << log.All();
    float value = 0.0f;
    EXPECT_FALSE(mixer->GetFloat("MusicVolume", &value));

    // With audio disabled the same mixer still refuses the value but says nothing. The log is
    // cleared after the switch, so only the calls that follow are counted.
    manager->SetDisableAudio(true);
    log.Clear();
    EXPECT_FALSE(mixer->SetFloat("MusicVolume", 1.0f));
    AudioFrame();
    EXPECT_TRUE(log.Entries().empty()) << log.All();
    manager->SetDisableAudio(false);
}

TEST_F(MixerAssetTest, AssetsMadeAtRunTimeDrawNewIdentifiersAndLoadedOnesKeepTheirs)
{
    const GUID stored(1, 2, 3, 4);
    for (AwakeFromLoadMode mode : {kDidLoadFromDisk, kInstantiateOrCreateFromCodeAwakeFromLoad})
    {
        AudioMixerSnapshot* snapshot = Make<AudioMixerSnapshot>("S");
        AudioMixerGroup* group = Make<AudioMixerGroup>("G");
        // The identifier is in place before awakening, so the mode alone decides whether it
        // survives. An asset created from code gets a new one, which keeps copies of the same
        // asset from sharing it; in both modes the group's result must be valid.
        snapshot->SetSnapshotID(stored);
        group->SetGroupID(stored);
        snapshot->AwakeFromLoad(mode);
        group->AwakeFromLoad(mode);
        const bool keeps = mode == kDidLoadFromDisk;
        EXPECT_EQ(snapshot->GetSnapshotID() == stored, keeps) << mode;
        EXPECT_EQ(group->GetGroupID() == stored, keeps) << mode;
        EXPECT_TRUE(group->GetGroupID().IsValid());
    }
}
} // namespace mixertests
