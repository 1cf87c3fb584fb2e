// The audio script calls under the scripting runtime, in child processes: the call tables against
// the assembly's declarations, and the calls that check, log or raise on the native side.
#include <gtest/gtest.h>
#include <set>
#include <sstream>
#include <string>
#include <vector>
#include "Modules/Audio/AudioClip.h"
#include "Modules/Audio/AudioListener.h"
#include "Modules/Audio/AudioManager.h"
#include "Modules/Audio/AudioSource.h"
#include "Modules/Audio/Video/BaseVideoTexture.h"
#include "Modules/Audio/Video/Tests/FakeCaptureDevice.h"
#include "Modules/Audio/Video/VideoTextureBindings.h"
#include "Modules/Audio/Video/WebCamTexture.h"
#include "Runtime/Testing/Audio/MixerTestSupport.h"
#include "Modules/Audio/mixer/AudioMixer.h"
#include "Modules/Audio/mixer/AudioMixerSnapshot.h"
#include "Modules/Audio/scripting/AudioBindingSupport.h"
#include "Runtime/Mono/MonoManager/MonoManager.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/ScriptingReflection.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Testing/ChildProcess.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/Mono/MonoTestSupport.h"

namespace
{
// Checks the audio module's script calls by running small static C# methods in a child process and
// comparing the text they return, and the messages logged meanwhile, with exact strings. Each test
// body first starts the scripting domain, which registers the native calls and remembers the test
// script image, and then, where sound is needed, an offline sound system. Scripts are reached by
// class and method name through that image, so nothing can be called before the domain is up. A
// body returns 0 at its end, and the parent process only looks at the exit code, printing the
// child's output when it differs.
ScriptingImagePtr s_BindingScripts = nullptr;

// Leaves the test script image in s_BindingScripts for CallBindingScript. A false result means the
// manager did not start, the user assembly did not load or its image is null; callers must stop
// there, since every script lookup goes through that image.
bool StartBindingDomain()
{
    const char* const engineAssemblies[] = {"TovanEngine.dll", "TovanEngine.CoreModule.dll", "TovanEngine.TilemapModule.dll", "TovanEngine.AudioModule.dll"};
    const char* const userAssemblies[] = {"AudioTestScripts.dll"};
    // The 4 and the 1 are the lengths of the two arrays above and must change with them.
    MonoManager* manager = StartTestMonoManagerWithUserAssemblies(engineAssemblies, 4, userAssemblies, 1);
    if (manager == nullptr)
        return false;
    // The natives are registered before the reload, so they are in place by the time a method of
    // the reloaded assemblies is called. The runtime looks an internal call up by name, and one
    // that is not registered raises in the script.
    RegisterAudioMainCalls();
    RegisterVideoTextureCalls();
    manager->ReloadAssembly();
    // The image list is checked before it is indexed: a user assembly that failed to load leaves
    // the list too short, and reading past its end would be undefined.
    if (manager->GetAssemblyImages().size() <= size_t(kFirstUserAssemblyIndex))
        return false;
    s_BindingScripts = manager->GetAssemblyImages()[kFirstUserAssemblyIndex];
    return s_BindingScripts != nullptr;
}

// Returns null when the manager has no sound system after waking, so a caller's null check covers
// a failed start too. The manager stays in its context slot either way.
AudioManager* StartBindingAudio()
{
    // The output type applies to systems made afterwards, so it has to be set before the manager
    // wakes. With the offline output the tests need no sound device.
    AudioManager::SetOutputTypeForNewSystems(SoundKit::OUTPUT_OFFLINE);
    AudioManager* audio = NewObject<AudioManager>();
    audio->Reset();
    // The manager is in its slot before it wakes, so code reached from AwakeFromLoad that looks it
    // up in the context finds this one.
    SetManagerInContext(kAudioManagerSlot, audio);
    audio->AwakeFromLoad(kDefaultAwakeFromLoad);
    return audio->GetFMODSystem() ? audio : nullptr;
}

// Calls a static method of the AudioTests namespace and turns each outcome into text: "threw" for
// an exception that left the script, an empty string for a null result, which is also what a void
// method gives, and otherwise the returned string. The result is cast to a string without a check,
// so the method must return a string or nothing.
std::string CallBindingScript(const char* klass, const char* method, void** arguments = nullptr)
{
    bool threw = false;
    ScriptingObjectPtr result = InvokeStaticMethod(FindScriptingClassInImage(s_BindingScripts, "AudioTests", klass), method, arguments, &threw);
    if (threw)
        return "threw";
    // The converted string is a temporary that lives until the end of the return statement, long
    // enough for the std::string to copy its characters.
    return result ? ScriptingStringToUtf8(reinterpret_cast<ScriptingStringPtr>(result)).c_str() : "";
}

// Passes the object's managed wrapper as the only argument. The object must still exist; a test of
// a destroyed one has to take the wrapper beforehand and use CallBindingScript directly.
std::string CallSourceScript(const char* method, Object& object)
{
    void* arguments[] = {GetScriptingWrapper(&object)};
    return CallBindingScript("SourceScript", method, arguments);
}
} // namespace

// Compares the names in the native call tables with those the managed assembly declares, in both
// directions, and pins the order of the classes and the number of calls. Adding, removing or
// moving a call means updating the totals or the class lists here.
TEST(AudioBindings, EveryDeclarationHasItsNativeInRegistrationOrder)
{
    SKIP_WITHOUT_SCRIPTING_RUNTIME();
    ChildResult result = RunInChild([] {
        CHILD_CHECK(StartBindingDomain());
        // The list of tables ends with a null pointer and each table with an entry whose name is
        // null; the loops below rely on both end marks.
        const InternalCallEntry* const* tables = GetAudioMainCallTables();
        CHILD_CHECK(std::string(tables[0][0].name) == "TovanEngine.AudioSettings::get_driverCapabilities");
        std::vector<std::string> order;
        std::set<std::string> natives;
        int sourceCalls = 0;
        for (const InternalCallEntry* const* table = tables; *table; ++table)
            for (const InternalCallEntry* entry = *table; entry->name; ++entry)
            {
                CHILD_CHECK(entry->function != nullptr);
                // insert reports false for a name already present, so a duplicate fails here. The
                // same set also collects the mixer and video calls further down, which catches a
                // name registered in two groups.
                CHILD_CHECK(natives.insert(entry->name).second);
                order.push_back(entry->name);
                // rfind from position 0 can only match at the start, so this is a prefix test
                // whose result adds 0 or 1. The "::" in the prefix keeps out classes whose names
                // merely begin with AudioSource.
                sourceCalls += std::string(entry->name).rfind("TovanEngine.AudioSource::", 0) == 0;
            }
        CHILD_CHECK(sourceCalls == 84);
        CHILD_CHECK(order.size() == 234);
        // Each class's calls stay together, the classes in their registration order.
        const std::vector<std::string> kClassOrder = {"TovanEngine.AudioSettings", "TovanEngine.AudioExtensionManager", "TovanEngine.AudioClip",
                                                      "TovanEngine.AudioListener", "TovanEngine.AudioSource", "TovanEngine.AudioReverbZone",
                                                      "TovanEngine.AudioLowPassFilter", "TovanEngine.AudioHighPassFilter", "TovanEngine.AudioDistortionFilter",
                                                      "TovanEngine.AudioEchoFilter", "TovanEngine.AudioChorusFilter", "TovanEngine.AudioReverbFilter",
                                                      "TovanEngine.Microphone"};
        std::vector<std::string> classes;
        for (const std::string& name : order)
        {
            // "TovanEngine.AudioSettings::get_driverCapabilities" is cut to
            // "TovanEngine.AudioSettings".
            const std::string klass = name.substr(0, name.find("::"));
            // Only the last class is compared, so a class whose calls are split into two runs is
            // listed twice and the comparison with the expected order fails. A set would hide
            // that.
            if (classes.empty() || classes.back() != klass)
                classes.push_back(klass);
        }
        CHILD_CHECK(classes == kClassOrder);
        const std::vector<std::string> kMixerClasses = {"TovanEngine.Audio.AudioMixer", "TovanEngine.Audio.AudioMixerSnapshot",
                                                        "TovanEngine.Audio.AudioMixerGroup", "TovanEngine.Playables.AudioPlayableGraphExtensions",
                                                        "TovanEngine.Audio.AudioMixerPlayable", "TovanEngine.Audio.AudioClipPlayable",
                                                        "TovanEngine.Audio.AudioPlayableOutput"};
        std::vector<std::string> mixerClasses;
        int mixerCalls = 0;
        // The count goes up in the loop's step, once for each named entry; the closing entry with
        // the null name is not counted.
        for (const InternalCallEntry* const* table = GetAudioMixerCallTables(); *table; ++table)
            for (const InternalCallEntry* entry = *table; entry->name; ++entry, ++mixerCalls)
            {
                CHILD_CHECK(natives.insert(entry->name).second);
                const std::string name(entry->name);
                const std::string klass = name.substr(0, name.find("::"));
                if (mixerClasses.empty() || mixerClasses.back() != klass)
                    mixerClasses.push_back(klass);
            }
        CHILD_CHECK(mixerClasses == kMixerClasses);
        CHILD_CHECK(mixerCalls == 30);
        // The video textures' blocks come last: the webcam's, then the movie's.
        std::vector<std::string> videoClasses;
        for (const InternalCallEntry* const* table = GetVideoTextureCallTables(); *table; ++table)
            for (const InternalCallEntry* entry = *table; entry->name; ++entry)
            {
                CHILD_CHECK(natives.insert(entry->name).second);
                const std::string name(entry->name);
                const std::string klass = name.substr(0, name.find("::"));
                // The same run detection as for the other tables: an interrupted block would put
                // its class in the list a second time.
                if (videoClasses.empty() || videoClasses.back() != klass)
                    videoClasses.push_back(klass);
            }
        CHILD_CHECK(videoClasses == std::vector<std::string>({"TovanEngine.WebCamTexture", "TovanEngine.MovieTexture"}));
        std::set<std::string> declared;
        // The script returns its declarations as one text with a name on each line. They go into a
        // set, so neither their order nor a repeated name affects the comparison.
        std::istringstream lines(CallBindingScript("Declarations", "InternalCalls"));
        for (std::string line; std::getline(lines, line);)
            declared.insert(line);
        // Both differences are printed before the sets are compared, because the comparison alone
        // would not tell which name is missing or on which side.
        for (const std::string& name : declared)
            if (!natives.count(name))
                printf("declared without a native: %s\n", name.c_str());
        for (const std::string& name : natives)
            if (!declared.count(name))
                printf("native without a declaration: %s\n", name.c_str());
        CHILD_CHECK(declared == natives);
        return 0;
    });
    EXPECT_EQ(0, result.exitCode) << result.output;
}

// A webcam on fake cameras through its script calls: the device list, the read-backs' size
// checks (a wrong-sized array is named, an oversized block refused without a word), the pixels in
// the image's bottom-up order, the refusals of a stopped camera and a destroyed texture.
TEST(AudioBindings, WebCamReadBacksCheckSizesAndRefuseWhenTheCameraIsNotRunning)
{
    SKIP_WITHOUT_SCRIPTING_RUNTIME();
    ChildResult result = RunInChild([] {
        videotexturetest::FakeCaptureSystem system;
        // RGB32 frames reach the image byte for byte.
        system.AddNode(0).acceptsYuyv = false;
        // Two cameras are present, and the script's device list shows them under the distinct
        // names X and X 1.
        system.AddNode(1);
        // The table is cleared once both fake nodes exist and before a script asks for the
        // devices, so that the list is made from these cameras.
        ClearCaptureDeviceTable();
        CHILD_CHECK(StartBindingDomain());
        const std::string started = CallBindingScript("WebCamScript", "Start");
        printf("started %s\n", started.c_str());
        CHILD_CHECK(started == "X+,X 1+,X|True|30");
        // A frame has to be delivered by the fake camera and then taken up by the texture update
        // before the script reads; the order of the two calls matters.
        system.DeliverFrame();
        UpdateVideoTextures();
        LogCapture log;
        const std::string read = CallBindingScript("WebCamScript", "Read");
        printf("read %s\n%s", read.c_str(), log.All().c_str());
        // The 307200 is 640 * 480, one element for each pixel of the whole image.
        CHILD_CHECK(read == "True|True|307200|1,223,224,255|2,0,2,255|1|True");
        // One entry in all, together with the match on the next line, shows that the wrong array
        // size is the only thing logged. A message for the oversized block would make it two.
        CHILD_CHECK(log.Entries().size() == 1);
        CHILD_CHECK(log.Count("Input color array length needs to match width * height, but 100 != 640 * 480") == 1);
        // Cleared so that the checks after stopping do not see the messages of the first read.
        log.Clear();
        const std::string stopped = CallBindingScript("WebCamScript", "Stopped");
        printf("stopped %s\n", stopped.c_str());
        CHILD_CHECK(stopped == "8True|307200|NullReferenceException");
        CHILD_CHECK(log.Count("Cannot get pixels when webcam is not running") == 2);
        return 0;
    });
    EXPECT_EQ(0, result.exitCode) << result.output;
}

// Values pass through; pitches that are not finite and removed properties are refused with their
// messages; unknown curve types, key-less and missing curves change nothing.
TEST(AudioBindings, SourceCallsCheckTheirValues)
{
    SKIP_WITHOUT_SCRIPTING_RUNTIME();
    ChildResult result = RunInChild([] {
        CHILD_CHECK(StartBindingDomain());
        CHILD_CHECK(StartBindingAudio() != nullptr);
        // The component names are a variable argument list that ends at the null pointer; leaving
        // it out would read past the arguments.
        GameObject* go = CreateGameObject("Source", "Transform", "AudioSource", nullptr);
        AudioSource* source = go->QueryComponent<AudioSource>();
        // The capture starts after the set-up, so messages from starting the domain and the sound
        // system are not in it. It is not cleared between the two script calls below, which works
        // because each check counts a different message.
        LogCapture log;

        const std::string values = CallSourceScript("Values", *source);
        printf("%s\n%s\n", values.c_str(), log.All().c_str());
        CHILD_CHECK(values == "0.25,True,7,Linear,True|1.50|0.00|");
        CHILD_CHECK(log.Count("Attempt to set pitch to infinite value from script ignored!") == 2);
        CHILD_CHECK(log.Count("Attempt to set pitch to NaN value from script ignored!") == 1);
        CHILD_CHECK(log.Count("minVolume is not supported anymore. Use min-, maxDistance and rolloffMode instead.") == 2);

        // Held by value, so a change the script makes to the source's curve cannot change what it
        // is compared with later.
        const AnimationCurve rolloffBefore = source->GetCurve(kCustomRolloffCurve);
        const std::string curves = CallSourceScript("Curves", *source);
        printf("%s\n%s\n", curves.c_str(), log.All().c_str());
        CHILD_CHECK(curves == "null|NullReferenceException|2,0.25");
        CHILD_CHECK(log.Count("Unknown AudioSourceCurveType passed to AudioSource.GetCustomCurve.") == 1);
        CHILD_CHECK(log.Count("AudioSource.SetCustomCurve must be passed an AnimationCurve with at least 1 element.") == 1);
        // Only the number of keys is compared. That is enough to notice a key-less curve that got
        // through, but not an edited key.
        CHILD_CHECK(source->GetCurve(kCustomRolloffCurve).GetKeyCount() == rolloffBefore.GetKeyCount());
        return 0;
    });
    EXPECT_EQ(0, result.exitCode) << result.output;
}

// The old delay argument of Play counts samples at 44100 Hz and warns; 0 plays now, silently. A
// null clip to PlayOneShot does nothing; every call on a destroyed source raises.
TEST(AudioBindings, PlayDelaysNullClipsAndDestroyedSources)
{
    SKIP_WITHOUT_SCRIPTING_RUNTIME();
    ChildResult result = RunInChild([] {
        CHILD_CHECK(StartBindingDomain());
        CHILD_CHECK(StartBindingAudio() != nullptr);
        AudioClip* clip = NewObject<AudioClip>();
        // 4410 samples at 44100 Hz in one channel, a tenth of a second.
        CHILD_CHECK(clip->CreateUserSound("beep", 4410, 1, 44100, false));
        LogCapture log;
        struct Case
        {
            int64_t delay;
            double request;
            size_t warnings;
        };
        // 44100 samples at 44100 Hz are one second, which the source records as a start request of
        // -1.0, with one warning. A delay of 0 leaves the request at 0.0 and logs no such warning.
        const Case kCases[] = {{44100, -1.0, 1}, {0, 0.0, 0}};
        for (const Case& c : kCases)
        {
            // Each case gets a new source, so the start request left by the case before cannot
            // satisfy the check.
            GameObject* player = CreateGameObject("Player", "Transform", "AudioSource", nullptr);
            AudioSource* source = player->QueryComponent<AudioSource>();
            source->SetAudioClip(clip);
            log.Clear();
            // The runtime takes an object argument as the object itself but a value argument as a
            // pointer to the value, hence the address of the delay. The const_cast is there
            // because the array holds non-const pointers.
            void* arguments[] = {GetScriptingWrapper(source), const_cast<int64_t*>(&c.delay)};
            // The empty string shows that nothing was thrown, since an exception would come back
            // as "threw".
            CHILD_CHECK(CallBindingScript("SourceScript", "PlayWithDelay", arguments) == "");
            printf("%lld: %f\n%s\n", (long long)c.delay, source->GetScheduledStartRequest(), log.All().c_str());
            CHILD_CHECK(source->GetScheduledStartRequest() == c.request);
            CHILD_CHECK(log.Count("Delayed playback via the optional argument of Play is deprecated. Use PlayDelayed instead!") == c.warnings);
        }

        GameObject* go = CreateGameObject("Source", "Transform", "AudioSource", nullptr);
        AudioSource* source = go->QueryComponent<AudioSource>();
        source->SetAudioClip(clip);
        // A paused source resumes without telling scripts of a play.
        const std::string plays = CallSourceScript("PlayNotifications", *source);
        printf("%s\n", plays.c_str());
        CHILD_CHECK(plays == "1,1,2");
        log.Clear();
        CHILD_CHECK(CallSourceScript("NullClips", *source) == "ok,ok");
        // The source had the beep clip until now, so the null shows that the script's null
        // assignment reached the native side.
        CHILD_CHECK(source->GetAudioClip() == nullptr);
        CHILD_CHECK(log.Entries().empty());

        // The wrapper is fetched while the source still exists. After the game object is
        // destroyed, the reference to the source dangles and only the managed object may be used.
        ScriptingObjectPtr managed = GetScriptingWrapper(source);
        DestroyGameObjectHierarchy(*go);
        void* arguments[] = {managed};
        const std::string destroyed = CallBindingScript("SourceScript", "Destroyed", arguments);
        printf("%s\n", destroyed.c_str());
        CHILD_CHECK(destroyed == "NullReferenceException,NullReferenceException,NullReferenceException,NullReferenceException,NullReferenceException");
        return 0;
    });
    EXPECT_EQ(0, result.exitCode) << result.output;
}

// Runs the listener's calls from a script and then reads the volume from the manager as well, so a
// value kept only on the managed side would not pass.
TEST(AudioBindings, ListenerCalls)
{
    SKIP_WITHOUT_SCRIPTING_RUNTIME();
    ChildResult result = RunInChild([] {
        CHILD_CHECK(StartBindingDomain());
        AudioManager* audio = StartBindingAudio();
        CHILD_CHECK(audio != nullptr);
        GameObject* go = CreateGameObject("Listener", "Transform", "AudioListener", nullptr);
        AudioListener* listener = go->QueryComponent<AudioListener>();
        const std::string text = CallSourceScript("Listener", *listener);
        printf("%s\n", text.c_str());
        CHILD_CHECK(text == "0.50,Dynamic,ArgumentException");
        // 0.5 has an exact float representation, so comparing with == is sound here.
        CHILD_CHECK(audio->GetListenerVolume() == 0.5f);
        return 0;
    });
    EXPECT_EQ(0, result.exitCode) << result.output;
}

// A clip needs a format it can hold; SetData checks its offset before its data; GetData reads the
// whole frames the array holds; a clip without channels is neither read nor written.
TEST(AudioBindings, ScriptClipsCheckFormatAndData)
{
    SKIP_WITHOUT_SCRIPTING_RUNTIME();
    ChildResult result = RunInChild([] {
        CHILD_CHECK(StartBindingDomain());
        CHILD_CHECK(StartBindingAudio() != nullptr);
        const std::string refused = CallBindingScript("ClipScript", "Refused");
        printf("%s\n", refused.c_str());
        CHILD_CHECK(refused == "ArgumentException:AudioClip.Create failed|ArgumentException:AudioClip.Create failed|"
                               "ArgumentException:AudioClip.Create failed|ArgumentException:AudioClip.Create failed");
        const std::string data = CallBindingScript("ClipScript", "Data");
        printf("%s\n", data.c_str());
        // The last field shows the whole-frame rule. The clip has 2 channels and the array holds 5
        // floats, which is room for two whole frames: 1,2,3,4 are read and the fifth element keeps
        // its 0.
        CHILD_CHECK(data == "2,100,44100|ArgumentException:AudioClip.SetData failed; invalid offsetSamples|"
                            "ArgumentException:AudioClip.SetData failed; invalid data|1,2,3,4,0");
        // Neither call reads a clip without channels.
        AudioClip* empty = NewObject<AudioClip>();
        // The name is set because both messages checked below quote it.
        empty->SetName("Nothing");
        LogCapture log;
        void* arguments[] = {GetScriptingWrapper(empty)};
        CHILD_CHECK(CallBindingScript("ClipScript", "Empty", arguments) == "False,False");
        CHILD_CHECK(log.Count("AudioClip.SetData failed; AudioClip Nothing contains no data") == 1);
        CHILD_CHECK(log.Count("AudioClip.GetData failed; AudioClip Nothing contains no data") == 1);
        return 0;
    });
    EXPECT_EQ(0, result.exitCode) << result.output;
}

// The echo's delay holds whole milliseconds; the chorus has no feedback; a missing cutoff curve
// raises and a key-less one is refused; a device no one has records nothing.
TEST(AudioBindings, FilterValuesAndAbsentMicrophones)
{
    SKIP_WITHOUT_SCRIPTING_RUNTIME();
    ChildResult result = RunInChild([] {
        CHILD_CHECK(StartBindingDomain());
        CHILD_CHECK(StartBindingAudio() != nullptr);
        GameObject* go = CreateGameObject("Filters", "Transform", "AudioSource", "AudioEchoFilter", "AudioChorusFilter", "AudioLowPassFilter", nullptr);
        LogCapture log;
        // The game object is passed rather than a component, since one script call exercises
        // several filters that sit on it.
        void* arguments[] = {GetScriptingWrapper(go)};
        const std::string filters = CallBindingScript("EffectScript", "Filters", arguments);
        printf("%s\n%s\n", filters.c_str(), log.All().c_str());
        // Only the beginning is compared here, as the last field has no fixed expected value. The
        // next check then rules out 0 for that field.
        CHILD_CHECK(filters.rfind("12.00,0.00,2.50,NullReferenceException,", 0) == 0);
        CHILD_CHECK(filters != "12.00,0.00,2.50,NullReferenceException,0");
        CHILD_CHECK(log.Count("AudioLowPassFilter.customCutoffCurve must be passed an AnimationCurve with at least 1 element.") == 1);
        const std::string microphones = CallBindingScript("EffectScript", "Microphones");
        printf("%s\n", microphones.c_str());
        CHILD_CHECK(microphones == "True,False,0,-7,-7");
        return 0;
    });
    EXPECT_EQ(0, result.exitCode) << result.output;
}

// A transition names only this mixer's snapshots, each present, with one weight per snapshot; the
// checks run in that order, so a null snapshot is reported even when the weights are wrong too.
TEST(AudioBindings, MixerTransitionsCheckTheirSnapshots)
{
    SKIP_WITHOUT_SCRIPTING_RUNTIME();
    ChildResult result = RunInChild([] {
        CHILD_CHECK(StartBindingDomain());
        // No sound system is started in this test; the mixers and snapshots are bare objects,
        // which is enough for the checks that come before a transition.
        AudioMixer* mixer = NewObject<AudioMixer>();
        mixer->Reset();
        mixer->SetName("Main");
        AudioMixer* otherMixer = NewObject<AudioMixer>();
        otherMixer->Reset();
        otherMixer->SetName("Other");
        AudioMixerSnapshot* own = NewObject<AudioMixerSnapshot>();
        own->SetName("Calm");
        // A snapshot refers to its mixer by instance ID, and this link is what makes "Calm" belong
        // to "Main" and "Loud" to "Other".
        own->SetAudioMixer(mixer->GetInstanceID());
        AudioMixerSnapshot* other = NewObject<AudioMixerSnapshot>();
        other->SetName("Loud");
        other->SetAudioMixer(otherMixer->GetInstanceID());
        // The script receives these by position: the mixer, its own snapshot, then the foreign
        // one.
        void* arguments[] = {GetScriptingWrapper(mixer), GetScriptingWrapper(own), GetScriptingWrapper(other)};
        const std::string text = CallBindingScript("MixerScript", "Transitions", arguments);
        printf("%s\n", text.c_str());
        CHILD_CHECK(text == "ArgumentException:null Snapshot passed to AudioMixer.TransitionToSnapshots of AudioMixer 'Main'|"
                            "ArgumentException:Snapshot 'Loud' passed to AudioMixer.TransitionToSnapshots is not a snapshot from AudioMixer 'Main'|"
                            "ArgumentException:Number of items in name and weight lists don't match!|True|AudioMixerGroup[]|True");
        return 0;
    });
    EXPECT_EQ(0, result.exitCode) << result.output;
}

// An exposed parameter round-trips through the script calls, under its exact name only.
TEST(AudioBindings, MixerParametersRoundTripByTheirExposedName)
{
    SKIP_WITHOUT_SCRIPTING_RUNTIME();
    ChildResult result = RunInChild([] {
        CHILD_CHECK(StartBindingDomain());
        CHILD_CHECK(StartBindingAudio() != nullptr);
        AudioMixer* mixer = NewObject<AudioMixer>();
        mixer->Reset();
        mixer->SetName("Main");
        mixertests::MixerLayout layout;
        layout.groups = {{"Master", -1, 0, 2}, {"Music", 0, 1, 3}};
        // The value at index 1 is -6.0, and the exposed name below carries the same index. The
        // script reads back -12.50, so the result cannot be the snapshot's value left as it was.
        layout.snapshots = {{"Snapshot", {0.0f, -6.0f, 1.0f, 1.0f}, {}, {}}};
        layout.exposed = {{"MusicVolume", 1}};
        AudioMixerConstant* built = mixertests::BuildConstant(layout, mixer->GetAllocator());
        dynamic_array<uint8_t> bytes;
        // The built constant is written to bytes and read back into the mixer, so the mixer gets
        // its data in the serialized form. The mixer's own allocator is used throughout, and the
        // built constant can be released as soon as the bytes hold its contents.
        CHILD_CHECK(WriteAudioMixerConstant(*built, mixer->GetAllocator(), bytes));
        ReleaseAudioMixerConstant(built, mixer->GetAllocator());
        CHILD_CHECK(ReadAudioMixerConstant(mixer->GetOrCreateConstant(), bytes.data(), bytes.size(), mixer->GetAllocator(), "Main"));
        // Waking comes after the constant has been read, as it would for a mixer loaded from disk;
        // the parameters come from that constant.
        mixer->AwakeFromLoad(kDidLoadFromDisk);
        void* arguments[] = {GetScriptingWrapper(mixer)};
        const std::string text = CallBindingScript("MixerScript", "Exposed", arguments);
        printf("%s\n", text.c_str());
        CHILD_CHECK(text == "True,True,-12.50,False");
        return 0;
    });
    EXPECT_EQ(0, result.exitCode) << result.output;
}
