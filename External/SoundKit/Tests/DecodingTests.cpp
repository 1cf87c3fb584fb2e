// Decoding the fixture sine from every container, banks, and broken or missing files.
#include "External/SoundKit/Tests/SoundKitTestSupport.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace
{
using namespace SoundKitTesting;

// Decodes fixture files through the public sound calls and compares the samples with a computed
// sine, exactly for lossless formats and within tolerances for lossy ones. Opening goes through
// createSound, and the decoded floats are read back by locking the whole sound and copying it.
// Further tests swap in file callbacks that count opens and bytes, or hold a read at a gate, to
// see how much is read and how a non-blocking open behaves on another thread. The callbacks share
// file-level counters and flags, which a test resets before the open it measures.
std::string Fixture(const char* name)
{
    std::string path = SOUNDKIT_FIXTURES;
    path.append("/").append(name);
    return path;
}

// Locks the whole sound as one region and copies it, taking the data as interleaved floats. An
// empty or unlockable sound gives an empty vector, so callers check the size before they trust the
// contents.
std::vector<float> Samples(Sound* sound)
{
    unsigned int bytes = 0;
    EXPECT_EQ(sound->getLength(&bytes, TIMEUNIT_PCMBYTES), OK);
    void* data = nullptr;
    unsigned int length = 0;
    if (bytes == 0 || sound->lock(0, bytes, &data, nullptr, &length, nullptr) != OK)
        return {};
    const float* begin = static_cast<const float*>(data);
    std::vector<float> out(begin, begin + length / sizeof(float));
    // The copy is made first, because the locked pointer belongs to the sound.
    sound->unlock(data, nullptr, length, 0);
    return out;
}

// The writer's quantisation: round half to even, as Python's round.
float Quantised(double x, int bits)
{
    // The writer scales by the largest positive value and decoding divides by one more. For 16
    // bits, 0.5 * 32767 = 16383.5, which rounds to the even 16384, and 16384 / 32768 is exactly
    // 0.5. nearbyint rounds this way in the default rounding mode.
    switch (bits)
    {
        case 8: return float(std::nearbyint(x * 127.0)) / 128.0f;
        case 16: return float(std::nearbyint(x * 32767.0)) / 32768.0f;
        case 24: return float(std::nearbyint(x * 8388607.0)) / 8388608.0f;
        default: return float(x);
    }
}

// Gives each test its own offline system, so sounds, file callbacks and channels set on it do not
// reach the next test.
class SoundKitDecoding : public ::testing::Test
{
protected:
    // A result other than the expected one is reported but does not stop the test, so callers that
    // go on to use the sound check it for null first.
    Sound* Open(const std::string& path, SoundType suggested = SOUND_TYPE_UNKNOWN, Result expected = OK)
    {
        CreateSoundExInfo info{};
        // The structure carries its own size, which is set before it is passed to createSound.
        info.cbSize = sizeof(info);
        info.suggestedSoundType = suggested;
        Sound* sound = nullptr;
        EXPECT_EQ(offline.system->createSound(path.c_str(), MODE_CREATESAMPLE, &info, &sound), expected) << path;
        return sound;
    }

    OfflineSystem offline;
};

TEST_F(SoundKitDecoding, PcmContainersDecodeSampleExact)
{
    struct Case
    {
        const char* file;
        int bits;
        SoundType type;
    } cases[] = {
        {"sine_pcm8.wav", 8, SOUND_TYPE_WAV},
        {"sine_pcm16.wav", 16, SOUND_TYPE_WAV},
        {"sine_pcm24.wav", 24, SOUND_TYPE_WAV},
        {"sine_float.wav", 32, SOUND_TYPE_WAV},
        {"sine_pcm16.aiff", 16, SOUND_TYPE_AIFF},
        {"sine_pcm24.aiff", 24, SOUND_TYPE_AIFF},
    };
    for (const Case& c : cases)
    {
        Sound* sound = Open(Fixture(c.file));
        ASSERT_NE(sound, nullptr);
        SoundType type;
        int channels = 0;
        ASSERT_EQ(sound->getFormat(&type, nullptr, &channels, nullptr), OK);
        EXPECT_EQ(type, c.type) << c.file;
        EXPECT_EQ(channels, 1);
        float frequency = 0;
        // The default frequency is the file's own rate; the samples are not converted to the
        // output rate on loading.
        ASSERT_EQ(sound->getDefaults(&frequency, nullptr, nullptr, nullptr), OK);
        EXPECT_EQ(frequency, 44100.0f);
        std::vector<float> samples = Samples(sound);
        ASSERT_EQ(samples.size(), 44100u) << c.file;
        // Each sample is computed anew from its index, so no error builds up, and the comparison
        // is exact: a wrong divisor, rounding or byte order fails at the first sample it changes.
        for (size_t n = 0; n < samples.size(); ++n)
            ASSERT_EQ(samples[n], Quantised(0.5 * std::sin(2.0 * M_PI * 440.0 * double(n) / 44100.0), c.bits)) << c.file << " sample " << n;
        sound->release();
    }
}

TEST_F(SoundKitDecoding, FlacDecodesSampleExact)
{
    // FLAC is lossless, so its samples must equal those of the 16-bit WAV of the same sine, bit
    // for bit after the same scaling.
    std::vector<float> pcm = Samples(Open(Fixture("sine_pcm16.wav")));
    std::vector<float> flac = Samples(Open(Fixture("sine.flac")));
    ASSERT_EQ(flac.size(), pcm.size());
    EXPECT_TRUE(flac == pcm);
}

// Summed in double to keep precision over many samples. The vector must not be empty, as the mean
// divides by its size.
double Rms(const std::vector<float>& samples)
{
    double sum = 0.0;
    for (float s : samples)
        sum += double(s) * s;
    return std::sqrt(sum / double(samples.size()));
}

TEST_F(SoundKitDecoding, LossyFormatsKeepLengthPitchAndLevel)
{
    double sourceRms = Rms(Samples(Open(Fixture("sine_pcm16.wav"))));
    for (const char* file : {"sine.ogg", "sine.mp3"})
    {
        Sound* sound = Open(Fixture(file));
        ASSERT_NE(sound, nullptr) << file;
        int channels = 0;
        ASSERT_EQ(sound->getFormat(nullptr, nullptr, &channels, nullptr), OK);
        // Must hold before the checks below, which take the number of samples as the number of
        // frames.
        ASSERT_EQ(channels, 1) << file;
        std::vector<float> samples = Samples(sound);
        // Lossy coding may add or drop samples at the ends, so length, pitch and level are held to
        // tolerances: 1152 samples, 1 Hz and 2 percent.
        EXPECT_NEAR(double(samples.size()), 44100.0, 1152.0) << file;
        EXPECT_NEAR(ZeroCrossingFrequency(samples.data(), samples.size(), 1, 44100), 440.0, 1.0) << file;
        EXPECT_NEAR(Rms(samples), sourceRms, sourceRms * 0.02) << file;
    }
}

// A chained Ogg whose second link has fewer channels: the sound is the first link, in its own
// layout, and the decoder never reads the mono link through the stereo link's channels.
TEST_F(SoundKitDecoding, AChainedOggEndsWhereItsLayoutChanges)
{
    Sound* sound = Open(Fixture("chained.ogg"));
    ASSERT_NE(sound, nullptr);
    int channels = 0;
    ASSERT_EQ(sound->getFormat(nullptr, nullptr, &channels, nullptr), OK);
    EXPECT_EQ(channels, 2);
    std::vector<float> samples = Samples(sound);
    // The stereo link has 22050 frames, so 44100 interleaved samples. Any sample of the mono link
    // would make the vector longer.
    ASSERT_EQ(samples.size(), size_t(2 * 22050));
    std::vector<float> left, right;
    for (size_t i = 0; i < samples.size(); i += 2)
    {
        left.push_back(samples[i]);
        right.push_back(-samples[i + 1]);
    }
    // A sine of peak 0.5 has an RMS of 0.5 / sqrt(2), about 0.354, so the 2 percent tolerance is
    // about 0.007.
    const double sineRms = 0.5 / std::sqrt(2.0);
    EXPECT_NEAR(Rms(left), sineRms, sineRms * 0.02);
    EXPECT_NEAR(Rms(right), sineRms, sineRms * 0.02);
    EXPECT_NEAR(ZeroCrossingFrequency(left.data(), left.size(), 1, 44100), 440.0, 1.0);
    sound->release();
}

TEST_F(SoundKitDecoding, MissingAndMistypedFiles)
{
    Open(Fixture("no-such-file.wav"), SOUND_TYPE_UNKNOWN, ERR_FILE_NOTFOUND);
    // A plain WAV asked for as a bank is refused as a format, and opens when retried as unknown.
    Open(Fixture("sine_pcm16.wav"), SOUND_TYPE_BANK, ERR_FORMAT);
    EXPECT_NE(Open(Fixture("sine_pcm16.wav"), SOUND_TYPE_UNKNOWN), nullptr);
}

TEST_F(SoundKitDecoding, BankPlaysOneSubSoundAlone)
{
    Sound* bank = Open(Fixture("three.bank"), SOUND_TYPE_BANK);
    ASSERT_NE(bank, nullptr);
    int count = 0;
    ASSERT_EQ(bank->getNumSubSounds(&count), OK);
    ASSERT_EQ(count, 3);
    Sound* second = nullptr;
    // Sub-sounds are counted from 0, so this is the middle one of three, with a neighbour on both
    // sides that could be played by mistake.
    ASSERT_EQ(bank->getSubSound(1, &second), OK);
    Channel* channel = nullptr;
    ASSERT_EQ(offline.system->playSound(CHANNEL_FREE, second, true, &channel), OK);
    // Full left pan puts the mono sound on the left output at its own level. It is set while
    // paused so that the first frame already has it.
    ASSERT_EQ(channel->setPan(-1.0f), OK);
    ASSERT_EQ(channel->setPaused(false), OK);
    // Five steps are 5120 frames, enough to hold the 4800 of the sub-sound and some of what
    // follows.
    std::vector<float> out = offline.Mix(5);
    float level = Quantised(0.5, 16);
    for (size_t frame = 0; frame < 4800; ++frame)
        ASSERT_EQ(out[2 * frame], level) << frame;
    // The first frame after the sub-sound is silent, so playback does not run on into the third
    // one.
    EXPECT_EQ(out[2 * 4800], 0.0f);
}

TEST_F(SoundKitDecoding, DataChunkLongerThanTheFilePlaysTheBytesPresent)
{
    Sound* sound = Open(Fixture("truncated.wav"));
    ASSERT_NE(sound, nullptr);
    unsigned int frames = 0;
    // The length comes from the bytes present and not from the size the chunk states; a larger
    // figure would keep the channel playing past the data.
    ASSERT_EQ(sound->getLength(&frames, TIMEUNIT_PCM), OK);
    EXPECT_EQ(frames, 1000u);
    Channel* channel = nullptr;
    ASSERT_EQ(offline.system->playSound(CHANNEL_FREE, sound, false, &channel), OK);
    // Two steps are 2048 frames, more than the 1000 present, so the channel has ended when update
    // runs.
    offline.Mix(2);
    offline.system->update();
    bool playing = true;
    EXPECT_EQ(channel->isPlaying(&playing), ERR_INVALID_HANDLE) << "the channel ended after the frames present";
}

// Hostile bank directories: each count or range must fit the bytes.
TEST_F(SoundKitDecoding, BrokenBanksFailCleanly)
{
    // Appends the value lowest byte first, whatever the byte order of the machine: 20 becomes 14
    // 00 00 00 in hex.
    auto le32 = [](std::string& s, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            s.push_back(char((v >> (8 * i)) & 0xff));
    };
    struct Case
    {
        const char* what;
        // The bytes built below are 24 long: 12 before the directory, one 8-byte entry, and 4 of
        // data at offset 20. The first case has a good entry, so only its count is wrong. In the
        // third, 20 + 0xfffffff0 wraps to 4 in 32 bits and would pass a check made in that width.
        uint32_t count, offset, size;
    } cases[] = {
        {"count beyond the bytes", 1000000, 20, 4},
        {"offset past the end", 1, 1000, 4},
        {"size past the end", 1, 20, 0xfffffff0u},
        {"no sub-sounds", 0, 0, 0},
    };
    for (const Case& c : cases)
    {
        std::string bytes = "SKBK";
        le32(bytes, 1);
        le32(bytes, c.count);
        le32(bytes, c.offset);
        le32(bytes, c.size);
        bytes += "RIFF";
        CreateSoundExInfo info{};
        info.cbSize = sizeof(info);
        // Memory has no end of its own, so the length given here is the limit for every range in
        // the directory.
        info.length = unsigned(bytes.size());
        info.suggestedSoundType = SOUND_TYPE_BANK;
        Sound* sound = nullptr;
        // Any error will do, but the sound pointer must stay null so that a caller cannot use a
        // half-made bank.
        EXPECT_NE(offline.system->createSound(bytes.data(), MODE_OPENMEMORY, &info, &sound), OK) << c.what;
        EXPECT_EQ(sound, nullptr);
    }
}

// Named files go through the callbacks given to setFileSystem, from the offset asked for.
struct CallbackFile
{
    FILE* file;
};
// Counts successful opens alone, as a missing file returns before it is reached.
int g_Opens = 0;
size_t g_BytesRead = 0;
Result TestOpen(const char* name, int, unsigned int* size, void** handle, void**)
{
    FILE* file = std::fopen(name, "rb");
    if (!file)
        return ERR_FILE_NOTFOUND;
    ++g_Opens;
    // The size is found by seeking to the end, so the position has to go back to the start before
    // the file is handed over.
    std::fseek(file, 0, SEEK_END);
    *size = unsigned(std::ftell(file));
    std::fseek(file, 0, SEEK_SET);
    *handle = file;
    return OK;
}
Result TestClose(void* handle, void*)
{
    std::fclose(static_cast<FILE*>(handle));
    return OK;
}
Result TestRead(void* handle, void* buffer, unsigned int size, unsigned int* read, void*)
{
    *read = unsigned(std::fread(buffer, 1, size, static_cast<FILE*>(handle)));
    // A short read still reports the bytes it got, together with the end-of-file result, and those
    // bytes are counted as well.
    g_BytesRead += *read;
    return *read < size ? ERR_FILE_EOF : OK;
}
Result TestSeek(void* handle, unsigned int position, void*)
{
    // Positions count from the start of the file, not from the offset given in the sound's
    // creation info.
    return std::fseek(static_cast<FILE*>(handle), long(position), SEEK_SET) == 0 ? OK : ERR_FILE_COULDNOTSEEK;
}

TEST_F(SoundKitDecoding, FileCallbacksReadFromTheGivenOffsetAndLength)
{
    ASSERT_EQ(offline.system->setFileSystem(TestOpen, TestClose, TestRead, TestSeek, -1), OK);
    // The bank's second sub-sound, opened by its place inside the bank file.
    CreateSoundExInfo info{};
    info.cbSize = sizeof(info);
    // Skips the 12-byte header, three 8-byte directory entries and the first sub-sound of 9644
    // bytes. The second has the same size: a 44-byte WAV header and 4800 frames of 16 bits.
    info.fileOffset = 12 + 8 * 3 + 9644;
    info.length = 9644;
    g_Opens = 0;
    Sound* sound = nullptr;
    ASSERT_EQ(offline.system->createSound(Fixture("three.bank").c_str(), MODE_CREATESAMPLE, &info, &sound), OK);
    // One open is enough to detect the format and load the data.
    EXPECT_EQ(g_Opens, 1);
    std::vector<float> samples = Samples(sound);
    // The length given stops the decoder at the second sub-sound; its first sample also shows that
    // reading began at the right place.
    ASSERT_EQ(samples.size(), 4800u);
    EXPECT_EQ(samples[0], Quantised(0.5, 16));
}

// A file asked for as a bank is read past its signature only when it is one; a bank read through
// the callbacks still gives every sub-sound.
TEST_F(SoundKitDecoding, OnlyABankIsReadWholeWhenABankIsAskedFor)
{
    ASSERT_EQ(offline.system->setFileSystem(TestOpen, TestClose, TestRead, TestSeek, -1), OK);
    struct Case
    {
        const char* file;
        Result expected;
        bool readWhole;
    } cases[] = {
        {"sine_pcm16.wav", ERR_FORMAT, false},
        {"three.bank", OK, true},
    };
    for (const Case& c : cases)
    {
        // Measured with plain file calls, not the callbacks, so it adds nothing to the opens and
        // bytes counted below.
        FILE* file = std::fopen(Fixture(c.file).c_str(), "rb");
        ASSERT_NE(file, nullptr) << c.file;
        std::fseek(file, 0, SEEK_END);
        const size_t size = size_t(std::ftell(file));
        std::fclose(file);
        g_Opens = 0;
        g_BytesRead = 0;
        Sound* sound = Open(Fixture(c.file), SOUND_TYPE_BANK, c.expected);
        EXPECT_EQ(g_Opens, 1) << c.file;
        // For the WAV the count stops at 4, the length of the signature, so a large file that is
        // no bank costs one small read. For the bank it equals the file size, so nothing is read
        // twice either.
        EXPECT_EQ(g_BytesRead, c.readWhole ? size : 4u) << c.file;
        int count = 0;
        if (sound != nullptr)
        {
            EXPECT_EQ(sound->getNumSubSounds(&count), OK);
        }
        // The count stays 0 when no sound was returned, which lets one check serve both cases.
        EXPECT_EQ(count, c.expected == OK ? 3 : 0) << c.file;
    }
}
}

namespace
{
TEST_F(SoundKitDecoding, TrackerModuleRendersAtTheOutputRate)
{
    // Runs once with the type named and once with it left to detection; both must give the same
    // sound.
    for (SoundType suggested : {SOUND_TYPE_MOD, SOUND_TYPE_UNKNOWN})
    {
        Sound* sound = Open(Fixture("tone.mod"), suggested);
        ASSERT_NE(sound, nullptr);
        int channels = 0;
        float frequency = 0.0f;
        ASSERT_EQ(sound->getFormat(nullptr, nullptr, &channels, nullptr), OK);
        ASSERT_EQ(sound->getDefaults(&frequency, nullptr, nullptr, nullptr), OK);
        EXPECT_EQ(channels, 2);
        // A module has no sample rate of its own, so it takes the output's, here 48000.
        EXPECT_EQ(frequency, 48000.0f);
        std::vector<float> samples = Samples(sound);
        // Four rows of 0.12 s, and the renderer's short tail after the song's end.
        EXPECT_GE(samples.size() / 2, size_t(0.48 * 48000));
        // Frames are samples over two channels. The bounds are 23040 frames for the 0.48 s of rows
        // and 33600 with the tail.
        EXPECT_LE(samples.size() / 2, size_t(0.70 * 48000));
        // A rendering of the right length could still be silent, so a minimum level is asked for.
        EXPECT_GT(Rms(samples), 0.01);
        sound->release();
    }
}
}

namespace
{
size_t g_LargestAllocation = 0;
void* TrackingAlloc(unsigned int size, unsigned int)
{
    g_LargestAllocation = std::max(g_LargestAllocation, size_t(size));
    return std::malloc(size);
}
// The new size is taken as a whole, so a buffer that grows step by step still shows its full
// extent.
void* TrackingRealloc(void* pointer, unsigned int size, unsigned int)
{
    g_LargestAllocation = std::max(g_LargestAllocation, size_t(size));
    return std::realloc(pointer, size);
}
void TrackingFree(void* pointer, unsigned int) { std::free(pointer); }

// A 2 KB module that would play for hours is refused by the length it states, before any audio is
// rendered: the kit never holds more than a few kilobytes for it.
TEST(SoundKitModuleLength, AModuleLongerThanTwentyMinutesIsRefusedBeforeRendering)
{
    g_LargestAllocation = 0;
    ASSERT_EQ(Memory_Initialize(nullptr, 0, TrackingAlloc, TrackingRealloc, TrackingFree, MEMORY_ALL), OK);
    std::string messages;
    {
        // The text is copied out before this object goes, so it can be checked after the default
        // memory callbacks are back.
        KeptMessages kept;
        OfflineSystem offline;
        CreateSoundExInfo info{};
        info.cbSize = sizeof(info);
        info.suggestedSoundType = SOUND_TYPE_MOD;
        Sound* sound = nullptr;
        EXPECT_EQ(offline.system->createSound(Fixture("hours.mod").c_str(), MODE_CREATESAMPLE, &info, &sound), ERR_MEMORY);
        EXPECT_EQ(sound, nullptr);
        messages = kept.Text();
    }
    ASSERT_EQ(Memory_Initialize(nullptr, 0, nullptr, nullptr, nullptr, MEMORY_ALL), OK);
    // The stated length of 19840 s is over five and a half hours, against a limit of 1200 s, which
    // is twenty minutes.
    EXPECT_NE(messages.find("The tracker module lasts 19840 s; the longest accepted is 1200 s"), std::string::npos) << messages;
    // The limit is 1 MiB for a single request. Stereo float audio at 48000 Hz takes 384000 bytes a
    // second, so a buffer for even three seconds of the module would exceed it.
    EXPECT_LT(g_LargestAllocation, size_t(1) << 20);
}
}

namespace
{
// File callbacks whose reads wait for the test to open a gate, as a stalled stream would.
std::mutex g_GateMutex;
// Serves both directions: the loader announces that a read has begun, and the test announces that
// the gate is open. Both flags are read and written under the mutex.
std::condition_variable g_GateChanged;
bool g_GateOpen = false;
bool g_ReadStarted = false;

Result GatedRead(void* handle, void* buffer, unsigned int size, unsigned int* read, void* userData)
{
    {
        std::unique_lock<std::mutex> lock(g_GateMutex);
        g_ReadStarted = true;
        g_GateChanged.notify_all();
        // The condition is tested before and after each wake, so a gate already open lets the read
        // through at once and a stray wake does not. The lock is dropped before the real read.
        g_GateChanged.wait(lock, [] { return g_GateOpen; });
    }
    return TestRead(handle, buffer, size, read, userData);
}

// Closing also forgets earlier reads, so a later wait for g_ReadStarted is met only by a read that
// began after the gate was shut. Opening leaves that flag as it is.
void SetGate(bool open)
{
    std::lock_guard<std::mutex> lock(g_GateMutex);
    g_GateOpen = open;
    if (!open)
        g_ReadStarted = false;
    g_GateChanged.notify_all();
}

TEST_F(SoundKitDecoding, NonBlockingOpenBecomesReady)
{
    Sound* sound = nullptr;
    // OK here means only that loading has been queued; the sound cannot be used until its state is
    // ready.
    ASSERT_EQ(offline.system->createSound(Fixture("sine_pcm16.wav").c_str(), MODE_CREATESTREAM | MODE_NONBLOCKING, nullptr, &sound), OK);
    OpenState state = OPENSTATE_LOADING;
    // Polls at most 10000 times with a pause of 1 ms, so a load that never finishes fails the test
    // after ten seconds or a little more.
    for (int i = 0; i < 10000 && state == OPENSTATE_LOADING; ++i)
    {
        sound->getOpenState(&state, nullptr, nullptr);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(state, OPENSTATE_READY);
    EXPECT_EQ(Samples(sound).size(), 44100u);

    Sound* missing = nullptr;
    // The missing file is no error at this point, since it is found on the loading thread. The
    // failure comes later, through getOpenState.
    ASSERT_EQ(offline.system->createSound(Fixture("no-such-file.wav").c_str(), MODE_NONBLOCKING, nullptr, &missing), OK);
    Result result = OK;
    for (int i = 0; i < 10000; ++i)
    {
        // The returned result carries the reason for the failure, while the state says only that
        // there was one, so both are kept.
        result = missing->getOpenState(&state, nullptr, nullptr);
        if (state != OPENSTATE_LOADING)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(state, OPENSTATE_ERROR);
    EXPECT_EQ(result, ERR_FILE_NOTFOUND);
    Channel* channel = nullptr;
    // Playing a failed sound repeats the error of its open, so a caller that never polled still
    // learns the cause.
    EXPECT_EQ(offline.system->playSound(CHANNEL_FREE, missing, false, &channel), ERR_FILE_NOTFOUND);
}

TEST_F(SoundKitDecoding, ReleaseCancelsAStalledOpen)
{
    ASSERT_EQ(offline.system->setFileSystem(TestOpen, TestClose, GatedRead, TestSeek, -1), OK);
    // Closed before createSound, as the loader may start reading before that call returns.
    SetGate(false);
    Sound* sound = nullptr;
    ASSERT_EQ(offline.system->createSound(Fixture("sine_pcm16.wav").c_str(), MODE_CREATESTREAM | MODE_NONBLOCKING, nullptr, &sound), OK);
    {
        // Waits until the loader is held inside a read. Without this the state checks below would
        // depend on how quickly the thread started.
        std::unique_lock<std::mutex> lock(g_GateMutex);
        g_GateChanged.wait(lock, [] { return g_ReadStarted; });
    }
    OpenState state;
    ASSERT_EQ(sound->getOpenState(&state, nullptr, nullptr), OK);
    EXPECT_EQ(state, OPENSTATE_LOADING);
    Channel* channel = nullptr;
    // A sound still loading answers "not ready", which a caller can retry, unlike the lasting
    // error of a failed open.
    EXPECT_EQ(offline.system->playSound(CHANNEL_FREE, sound, false, &channel), ERR_NOTREADY);
    unsigned int length = 0;
    EXPECT_EQ(sound->getLength(&length, TIMEUNIT_PCM), ERR_NOTREADY);
    // The main thread is not held by the stalled read.
    EXPECT_EQ(sound->release(), OK);
    // The handle goes stale at once, though the loader is still busy with the file.
    EXPECT_EQ(sound->getOpenState(&state, nullptr, nullptr), ERR_INVALID_HANDLE);
    SetGate(true);  // the open finishes into nothing; the system's release waits for the loader
}
}
