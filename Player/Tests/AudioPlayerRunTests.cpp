// Player runs with SDL's disk driver as the sound output: a scene's play-on-awake source of a tone
// clip, and a game script's clip of its own reader, scheduled ahead, must reach the output file.
#include <gtest/gtest.h>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cmath>
#include <cstring>
#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include "Player/Tests/PlayerDataFolderBuilder.h"
#include "Runtime/Testing/ChildProcess.h"
#include "Runtime/Testing/TemporaryFolder.h"
#include "tools/data-folder-builder/AudioClipAssets.h"
#include "tools/data-folder-builder/DataFolderBuilder.h"

namespace
{
constexpr int kClipRate = 44100;
constexpr float kClipSeconds = 0.5f;

// A mono 16-bit WAV of a sine of `hz` at half scale.
std::string ToneWav(int rate, float hz, int frames)
{
    std::string bytes;
    auto text = [&](const char* s) { bytes.append(s, 4); };
    auto u32 = [&](uint32_t v) { for (int i = 0; i < 4; ++i) bytes.push_back(char(v >> (8 * i))); };
    auto u16 = [&](uint16_t v) { bytes.push_back(char(v)); bytes.push_back(char(v >> 8)); };
    text("RIFF"); u32(36 + frames * 2); text("WAVE");
    text("fmt "); u32(16); u16(1); u16(1); u32(rate); u32(rate * 2); u16(2); u16(16);
    text("data"); u32(frames * 2);
    for (int i = 0; i < frames; ++i)
        u16(uint16_t(int16_t(std::lround(16383.0 * std::sin(2.0 * M_PI * hz * i / rate)))));
    return bytes;
}

std::vector<float> ReadFloats(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    const std::string data = bytes.str();
    std::vector<float> values(data.size() / sizeof(float));
    if (!values.empty())
        memcpy(values.data(), data.data(), values.size() * sizeof(float));
    return values;
}

// Zero crossings upward per second of channel 0 of interleaved stereo, over [first, last).
double CrossingFrequency(const std::vector<float>& samples, size_t first, size_t last, int rate)
{
    int crossings = 0;
    size_t firstCrossing = 0, lastCrossing = 0;
    for (size_t frame = first + 1; frame < last; ++frame)
        if (samples[(frame - 1) * 2] < 0.0f && samples[frame * 2] >= 0.0f)
        {
            if (crossings++ == 0)
                firstCrossing = frame;
            lastCrossing = frame;
        }
    return crossings > 2 ? double(crossings - 1) * rate / double(lastCrossing - firstCrossing) : 0.0;
}

// The number after `prefix` on the log line that starts with it; -1 when there is none.
long LoggedNumber(const std::string& log, const std::string& prefix)
{
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind(prefix, 0) == 0)
            return std::stol(line.substr(prefix.size()));
    return -1;
}

// The data folder's "Managed" link becomes a folder of links to the same files, with `replaced`
// (file name, path) linked in place of the files of those names.
bool ReplaceManagedFiles(const std::string& data, const std::vector<std::pair<std::string, std::string>>& replaced)
{
    const std::string managed = data + "/Managed";
    char target[4096];
    const ssize_t length = readlink(managed.c_str(), target, sizeof(target) - 1);
    if (length <= 0 || unlink(managed.c_str()) != 0 || mkdir(managed.c_str(), 0755) != 0)
        return false;
    const std::string runtime(target, size_t(length));
    DIR* folder = opendir(runtime.c_str());
    if (!folder)
        return false;
    bool ok = true;
    while (dirent* entry = readdir(folder))
    {
        const std::string name = entry->d_name;
        const bool skip = name == "." || name == ".." ||
                          std::any_of(replaced.begin(), replaced.end(), [&](const auto& r) { return r.first == name; });
        if (!skip)
            ok = ok && symlink((runtime + "/" + name).c_str(), (managed + "/" + name).c_str()) == 0;
    }
    closedir(folder);
    for (const auto& [name, path] : replaced)
        ok = ok && symlink(path.c_str(), (managed + "/" + name).c_str()) == 0;
    return ok;
}
} // namespace

// The test player copied to T/MyGame, beside the folder its data goes to; runs write their sound
// to a.raw, interleaved stereo floats at the kit's default output rate, which the stored
// settings keep.
class AudioPlayerRun : public ::testing::Test
{
protected:
    static constexpr int kOutputRate = 48000;

    void SetUp() override
    {
        if (ScriptingRuntimeTestData().empty())
            GTEST_SKIP() << "The scripting runtime is not installed (tools/install-deps.sh)";
        for (const char* folder : {"T", "config", "elsewhere"})
            mkdir(root.Join(folder).c_str(), 0755);
        ChildResult copy = RunProgram("/bin/cp", {TOVAN_TEST_PLAYER, root.Join("T/MyGame")});
        ASSERT_EQ(copy.exitCode, 0) << copy.output;
    }
    std::string Data() const { return root.Join("T/MyGame_Data"); }
    // The game in batch mode for at most `frames` frames (and two minutes), with the disk
    // driver's pacing environment given.
    ChildResult Play(const std::string& frames, const std::vector<std::string>& pacing)
    {
        std::vector<std::string> environment = {"XDG_CONFIG_HOME=" + root.Join("config"), "HOME=" + root.Join("elsewhere"),
                                                "SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + root.Join("a.raw")};
        environment.insert(environment.end(), pacing.begin(), pacing.end());
        return RunProgram("/usr/bin/timeout",
            {"120", root.Join("T/MyGame"), "-batchmode", "-nographics", "-logfile", "-", "-test-quit-after-frames", frames}, environment);
    }
    std::vector<float> Output() const { return ReadFloats(root.Join("a.raw")); }

    TemporaryFolder root;
};

TEST_F(AudioPlayerRun, APlayOnAwakeSourcePlaysItsClipThroughTheOutput)
{
    PlayerDataFolderOptions options;
    options.customize = [](databuilder::DataFolderDescription& description) {
        databuilder::SceneDescription& scene = description.scenes[0];
        // One game object, so one source plays the tone: sources started in the same update are
        // unpaused one after another while the mixer runs on, and on a loaded machine a second
        // copy of the tone may start blocks after the first and stretch the span of sound.
        scene.rootCount = 1;
        scene.childrenPerRoot = 0;
        scene.activeRoots = true;
        scene.extraComponents = {"AudioListener", "AudioSource"};
        scene.addLevelAssets = [](databuilder::FileUnderConstruction& level, const std::string& folder, int buildIndex, std::vector<Object*>& assets) {
            databuilder::AudioClipAsset tone;
            tone.name = "tone";
            tone.payload = ToneWav(kClipRate, 440.0f, int(kClipRate * kClipSeconds));
            tone.frequency = kClipRate;
            tone.length = kClipSeconds;
            return databuilder::AddAudioClips(level, folder, "level" + std::to_string(buildIndex) + ".resource", {tone}, assets);
        };
        scene.rootReferences = {{"m_audioClip", int(scene.levelAssets.size())}};
    };
    std::string error;
    ASSERT_TRUE(WritePlayerDataFolder(Data(), options, error)) << error;

    ChildResult run = Play("20", {"SDL_DISKAUDIODELAY=0"});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    // The line names SDL's backend and the format the recording is in.
    const std::string opened = "AudioManager: Using SDL disk: ";
    const size_t line = run.output.find(opened);
    ASSERT_NE(line, std::string::npos) << run.output;
    const std::string rest = run.output.substr(line, run.output.find('\n', line) - line);
    EXPECT_NE(rest.find(", " + std::to_string(kOutputRate) + " Hz, 2 channels, float32"), std::string::npos) << rest;

    const std::vector<float> samples = Output();
    const int rate = kOutputRate;
    size_t first = samples.size(), last = 0;
    for (size_t i = 0; i < samples.size(); ++i)
        if (samples[i] != 0.0f)
        {
            first = std::min(first, i / 2);
            last = i / 2;
        }
    ASSERT_LT(first, last) << "the output holds no sound";
    const double seconds = double(last - first + 1) / rate;
    EXPECT_NEAR(seconds, kClipSeconds, 1024.0 / rate) << run.output;
    EXPECT_NEAR(CrossingFrequency(samples, first, last + 1, rate), 440.0, 2.0);
}

// The script schedules its clip half a second of DSP time after it starts: the output is silent
// until that frame, within one block, then carries the reader's 1 kHz sine, whose bin the script
// finds at the peak of the whole mix's spectrum. The disk driver writes at the pace of real time,
// so the half second leaves the frame that applies the schedule ample time.
TEST_F(AudioPlayerRun, AScriptsReaderClipPlaysAtItsScheduledTimeAndPeaksInItsBin)
{
    PlayerDataFolderOptions options;
    options.firstSceneScripts = {"AudioScriptRun"};
    options.customize = [](databuilder::DataFolderDescription& description) {
        description.scenes[0].extraComponents = {"AudioListener", "AudioSource"};
    };
    std::string error;
    ASSERT_TRUE(WritePlayerDataFolder(Data(), options, error)) << error;
    ASSERT_TRUE(ReplaceManagedFiles(Data(), {{"Assembly-CSharp.dll", TOVAN_AUDIO_RUN_SCRIPTS}, {"TovanEngine.AudioModule.dll", TOVAN_AUDIO_MODULE_ASSEMBLY}}));

    // The script ends the run.
    ChildResult run = Play("100000000", {});
    ASSERT_EQ(run.exitCode, 0) << run.output;

    const int rate = kOutputRate, block = 1024;
    const long scheduled = LoggedNumber(run.output, "audio run: scheduled at frame ");
    const long peak = LoggedNumber(run.output, "audio run: peak bin ");
    ASSERT_GE(scheduled, rate / 2) << run.output;
    EXPECT_NEAR(double(peak), 1000.0 / (24000.0 / 1024.0), 1.0) << run.output;

    const std::vector<float> samples = Output();
    size_t first = 0;
    while (first < samples.size() / 2 && samples[first * 2] == 0.0f && samples[first * 2 + 1] == 0.0f)
        ++first;
    ASSERT_LT(first + rate / 4, samples.size() / 2) << "the output holds no quarter second of sound";
    // The play starts within one block of its frame; the sine's first sample is 0, so the first
    // frame that sounds is one later.
    EXPECT_NEAR(double(first), double(scheduled), double(block + 1)) << run.output;
    EXPECT_NEAR(CrossingFrequency(samples, first, first + rate / 4, rate), 1000.0, 2.0);
}

namespace
{
// The amplitude of channel 0's component at `hz` over [first, first + frames) of interleaved
// stereo, by one bin of a discrete Fourier sum.
double ToneAmplitude(const std::vector<float>& samples, size_t first, size_t frames, double hz, int rate)
{
    double re = 0.0, im = 0.0;
    for (size_t i = 0; i < frames; ++i)
    {
        const double phase = 2.0 * M_PI * hz * double(i) / rate;
        re += samples[(first + i) * 2] * std::cos(phase);
        im -= samples[(first + i) * 2] * std::sin(phase);
    }
    return 2.0 * std::sqrt(re * re + im * im) / double(frames);
}

// The frequency near `hz` (to a tenth of a hertz) where the spectrum of the window peaks.
double SpectrumPeakNear(const std::vector<float>& samples, size_t first, size_t frames, double hz, int rate)
{
    double best = hz, bestAmplitude = -1.0;
    for (double f = hz - 5.0; f <= hz + 5.0; f += 0.1)
    {
        const double amplitude = ToneAmplitude(samples, first, frames, f, rate);
        if (amplitude > bestAmplitude)
        {
            bestAmplitude = amplitude;
            best = f;
        }
    }
    return best;
}

double ChannelRms(const std::vector<float>& samples, size_t first, size_t frames)
{
    double sum = 0.0;
    for (size_t i = 0; i < frames; ++i)
        sum += double(samples[(first + i) * 2]) * samples[(first + i) * 2];
    return std::sqrt(sum / double(frames));
}

size_t FirstSoundAfter(const std::vector<float>& samples, size_t from)
{
    size_t frame = from;
    while (frame < samples.size() / 2 && samples[frame * 2] == 0.0f && samples[frame * 2 + 1] == 0.0f)
        ++frame;
    return frame;
}
} // namespace

// A script's playable graphs: a clip through an output into a source at volume 0.5, starting at
// the DSP frame its start delay names and as loud as the source's volume through the kit's pan
// law says, which is also the level of the source playing the clip itself; a mixer whose input weights set its tones' amplitudes;
// an output without target that plays at full volume, twice the source's level, until its graph
// stops; and a target destroyed while its graph plays.
TEST_F(AudioPlayerRun, AScriptsPlayableGraphsPlayTheirClipsThroughTheOutput)
{
    PlayerDataFolderOptions options;
    options.firstSceneScripts = {"AudioPlayableRun"};
    options.customize = [](databuilder::DataFolderDescription& description) {
        // One game object, so one behaviour plays the graphs and one listener hears them.
        description.scenes[0].rootCount = 1;
        description.scenes[0].childrenPerRoot = 0;
        description.scenes[0].extraComponents = {"AudioListener", "AudioSource"};
    };
    std::string error;
    ASSERT_TRUE(WritePlayerDataFolder(Data(), options, error)) << error;
    ASSERT_TRUE(ReplaceManagedFiles(Data(), {{"Assembly-CSharp.dll", TOVAN_AUDIO_RUN_SCRIPTS}, {"TovanEngine.AudioModule.dll", TOVAN_AUDIO_MODULE_ASSEMBLY}}));

    ChildResult run = Play("100000000", {});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    ASSERT_NE(run.output.find("playable run: done"), std::string::npos) << run.output;
    const int rate = kOutputRate, block = 1024;
    const long scheduled = LoggedNumber(run.output, "playable run: tone scheduled at frame ");
    const long mixer = LoggedNumber(run.output, "playable run: mixer from frame ");
    const long highOff = LoggedNumber(run.output, "playable run: high weight 0 from frame ");
    const long untargeted = LoggedNumber(run.output, "playable run: untargeted from frame ");
    const long stopped = LoggedNumber(run.output, "playable run: stopped at frame ");
    ASSERT_GT(scheduled, 0) << run.output;
    ASSERT_GT(stopped, untargeted) << run.output;
    const std::vector<float> samples = Output();
    ASSERT_GT(samples.size() / 2, size_t(stopped + rate / 4)) << run.output;

    // The tone: from its scheduled frame (its sine's first sample is 0, so the first frame that
    // sounds is one later), at its frequency and level. The graph's evaluation schedules it on
    // the director's copy of the DSP clock, taken at the frame's start: when the mixer moved on
    // before the script read the clock, the script's frame stands a block or more before it: on a
    // loaded machine the mixer may run several blocks while the main thread waits for the processor
    // between the script's read and the evaluation.
    const size_t first = FirstSoundAfter(samples, 0);
    const int kBlocksTheMixerMayRunAhead = 4;
    EXPECT_GE(double(first), double(scheduled + 1) - 0.002 * rate) << run.output;
    EXPECT_LE(double(first), double(scheduled + 1) + double(kBlocksTheMixerMayRunAhead * block) + 0.002 * rate) << run.output;
    // Windows sit well inside each step, away from the frames that change it.
    const size_t window = size_t(rate / 4);
    const long reference = LoggedNumber(run.output, "playable run: source plays the clip from frame ");
    ASSERT_GT(reference, stopped) << run.output;
    ASSERT_GT(samples.size() / 2, size_t(reference) + rate / 5 + window) << run.output;
    const double referenceRms = ChannelRms(samples, size_t(reference) + rate / 5, window);
    ASSERT_GT(referenceRms, 0.01) << run.output;
    EXPECT_NEAR(SpectrumPeakNear(samples, first + rate / 5, window, 440.0, rate), 440.0, 1.0);
    EXPECT_NEAR(ChannelRms(samples, first + rate / 5, window) / referenceRms, 1.0, 0.05);
    // Volume 0.5 of a mono sine of amplitude 0.5 through the equal-power centre pan (cos 45
    // degrees per side): RMS 0.5 x 0.5 / sqrt 2 x cos 45 degrees = 0.125 per channel.
    EXPECT_NEAR(ChannelRms(samples, first + rate / 5, window), 0.125, 0.125 * 0.05);

    // The mixer: amplitudes 1 : 3 while both weights hold, then the 660 Hz tone gone. Each
    // window holds a whole number of periods of both tones.
    const size_t mixWindow = 9600;
    const size_t mixStart = size_t(mixer) + rate / 5;
    const double low = ToneAmplitude(samples, mixStart, mixWindow, 440.0, rate);
    const double high = ToneAmplitude(samples, mixStart, mixWindow, 660.0, rate);
    ASSERT_GT(low, 0.01) << run.output;
    EXPECT_NEAR(high / low, 3.0, 3.0 * 0.05);
    const size_t soloStart = size_t(highOff) + rate / 5;
    EXPECT_LT(ToneAmplitude(samples, soloStart, mixWindow, 660.0, rate), 0.01 * high);
    EXPECT_NEAR(ToneAmplitude(samples, soloStart, mixWindow, 440.0, rate) / low, 1.0, 0.05);

    // Without a target the clip plays in the manager's group, at full volume; the graph's stop
    // silences it within the frame that applies it (the unit tests pin one block).
    EXPECT_NEAR(ChannelRms(samples, size_t(untargeted) + rate / 10, mixWindow) / referenceRms, 1.0 / 0.5, 2.0 * 0.05);
    size_t lastSound = size_t(stopped);
    for (size_t frame = size_t(stopped); frame < size_t(stopped) + rate / 4; ++frame)
        if (samples[frame * 2] != 0.0f || samples[frame * 2 + 1] != 0.0f)
            lastSound = frame;
    EXPECT_LE(lastSound, size_t(stopped) + rate / 10) << run.output;
    EXPECT_NE(run.output.find("playable run: target destroyed at frame "), std::string::npos) << run.output;
}
