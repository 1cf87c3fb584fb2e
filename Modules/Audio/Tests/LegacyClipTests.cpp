// Clips made at run time from downloads and movies: the type rule of download URLs, the movie
// queue and its read callback, the download read as a file, and the sounds both open.
#include <cstring>
#include <deque>
#include <string>
#include <vector>
#include "Modules/Audio/AudioClip.h"
#include "Modules/Audio/AudioClipLegacyData.h"
#include "Modules/Audio/AudioDownloadFile.h"
#include "Modules/Audio/Tests/AudioTestFixture.h"
#include "Modules/Audio/Tests/LegacyClipFakes.h"
#include "Modules/Audio/sound/SoundHandleAPI.h"
#include "Runtime/Testing/LogCapture.h"

namespace audiotests
{
using namespace SoundKit;

// Fixture for clips fed at run time: it starts the manager, insists on a live sound system and
// keeps every clip, movie and download a test makes. A test that destroys a clip itself must also
// take it out of `clips`, or TearDown would destroy it a second time.
class LegacyClip : public AudioTest
{
protected:
    void SetUp() override
    {
        AudioTest::SetUp();
        Start();
        ASSERT_NE(manager->GetFMODSystem(), nullptr);
    }
    void TearDown() override
    {
        // The clips go before the base class takes the manager down, so their sounds are released
        // while the sound system still exists.
        for (AudioClip* clip : clips)
            DestroySingleObject(clip);
        AudioTest::TearDown();
    }
    AudioClip* NewClip()
    {
        clips.push_back(NewObject<AudioClip>());
        return clips.back();
    }
    // Movies and downloads outlive the clips that stream from them: the clips are destroyed
    // first, in TearDown, and still reach their source as they go.
    FakeMovie& NewMovie(int channels)
    {
        // The movie runs at the mixer's own output rate, so its frames need no resampling and a
        // test can compare the mix with the queued samples one for one.
        movies.emplace_back(channels, manager->GetOutputSampleRate());
        return movies.back();
    }
    FakeDownload& NewDownload(std::string bytes)
    {
        downloads.emplace_back(std::move(bytes));
        return downloads.back();
    }
    // Deques, because emplace_back leaves earlier elements where they are: the references handed
    // out by NewMovie and NewDownload stay valid. A vector of FakeDownload would not even compile,
    // since its mutex can be neither copied nor moved.
    std::deque<FakeMovie> movies;
    std::deque<FakeDownload> downloads;
    std::vector<AudioClip*> clips;
};

TEST_F(LegacyClip, DownloadTypesComeFromTheUrlsLastSegmentOrTheGivenCode)
{
    const char* kUnknown = "Unable to determine the audio type from the URL";
    const char* kTracker = "Tracker files (XM/IT/MOD/S3M) cannot be streamed in realtime but must be fully downloaded before they can play.";
    // The extension is what follows the last dot and its case counts, so "get?file=a.wav" is a
    // WAV, while "OGG" and "ogg?x=1" are unknown. "host.example/noext" shows that a dot in the
    // host is not taken for one. A given code overrides the URL: the mp3 address is accepted as
    // WAV. Trackers are refused only when streamed in real time, mp3 in both modes.
    const struct
    {
        const char* url;
        int32_t code;
        bool realtime;
        int32_t expectedType;  // 0: refused
        std::string message;
    } cases[] = {
        {"http://host/music.ogg", 0, false, kLegacyAudioOGG, ""},
        {"http://host/music.OGG", 0, false, 0,
            "Unable to determine the audio type from the URL (http://host/music.OGG) . Please specify the type."},
        {"http://host/get?file=a.wav", 0, false, kLegacyAudioWAV, ""},
        {"http://host/music.ogg?x=1", 0, false, 0, kUnknown},
        {"http://host.example/noext", 0, false, 0, kUnknown},
        {"http://host/song.xm", 0, true, 0, kTracker},
        {"http://host/song.xm", 0, false, kLegacyAudioXM, ""},
        {"http://host/talk.mp3", 0, true, 0, "Streaming of 'mp3' on this platform is not supported"},
        {"http://host/talk.mp3", 0, false, 0, "Streaming of 'mp3' on this platform is not supported"},
        {"http://host/talk.mp3", kLegacyAudioWAV, false, kLegacyAudioWAV, ""},
    };
    for (const auto& c : cases)
    {
        // No byte of this download ever arrives, so acceptance rests on the URL, the code and the
        // real-time flag alone.
        FakeDownload download(std::string(16, '\0'));
        AudioClip* clip = NewClip();
        LogCapture log;
        const bool accepted = clip->InitStream(&download, c.url, nullptr, c.realtime, false, c.code);
        EXPECT_EQ(accepted, c.expectedType != 0) << c.url;
        EXPECT_EQ(clip->GetAudioTypeCode(), accepted ? c.expectedType : 0) << c.url;
        // An accepted clip holds one reference; a refused one none.
        EXPECT_EQ(download.references, accepted ? 2 : 1) << c.url;
        // A row with a message expects it exactly once; a row without one expects a log with no
        // entries at all.
        if (!c.message.empty())
            EXPECT_EQ(log.Count(c.message.c_str()), 1u) << c.url << "\n" << log.All();
        else
            EXPECT_TRUE(log.Entries().empty()) << c.url << "\n" << log.All();
        // A download that is not loaded in real time has no sound before its last byte.
        EXPECT_FALSE(clip->GetSound().IsValid());
        if (accepted)
        {
            EXPECT_FALSE(clip->IsReadyToPlay());
        }
        // The download is local to this pass of the loop, so the clip has to go now and not in
        // TearDown, when its source would already be gone. The pop_back that follows keeps
        // TearDown off the destroyed clip.
        DestroySingleObject(clip);
        clips.pop_back();
        // Destroying an accepted clip gives its reference back, 2 to 1; a refused clip took none,
        // so the count must not drop below 1.
        EXPECT_EQ(download.references, 1) << c.url;
    }
}

TEST_F(LegacyClip, TheMovieQueueHoldsLessThan64KiBAndAShortReadTakesNothing)
{
    FakeMovie& movie = NewMovie(2);
    AudioClip* clip = NewClip();
    // With a movie and no download the clip needs no URL or type code: it becomes raw audio with
    // the movie's channel count, and its sound exists before any data is queued.
    ASSERT_TRUE(clip->InitStream(nullptr, "", &movie, false, false, 0));
    ASSERT_TRUE(clip->GetSound().IsValid());
    EXPECT_EQ(clip->GetAudioTypeCode(), kLegacyAudioRaw);
    EXPECT_EQ(clip->GetChannelCount(), 2);

    std::vector<uint8_t> bytes(65536, 7);
    // 65000 + 535 bytes make 65535, the most the queue takes; one byte more would reach 65536 and
    // is refused.
    ASSERT_TRUE(clip->QueueAudioData(bytes.data(), 65000));
    EXPECT_TRUE(clip->QueueAudioData(bytes.data(), 535));
    EXPECT_FALSE(clip->QueueAudioData(bytes.data(), 1));
    EXPECT_EQ(clip->GetQueuedSize(), 65535u);
    clip->ClearQueue();
    ASSERT_TRUE(clip->QueueAudioData(bytes.data(), 65000));
    // 65000 + 536 is exactly 65536. The block is refused as a whole: the size stays at 65000 and
    // is not topped up to the limit.
    EXPECT_FALSE(clip->QueueAudioData(bytes.data(), 536));
    EXPECT_EQ(clip->GetQueuedSize(), 65000u);

    clip->ClearQueue();
    // One byte less than the read below asks for. The callback answers "not ready" and leaves all
    // 4095 bytes queued, so a later read still gets them from the start.
    ASSERT_TRUE(clip->QueueAudioData(bytes.data(), 4095));
    Sound* sound = clip->GetSound()->GetSound();
    std::vector<uint8_t> out(4096, 0);
    EXPECT_EQ(AudioClip::moviepcmread(sound, out.data(), 4096), ERR_NOTREADY);
    EXPECT_EQ(clip->GetQueuedSize(), 4095u);
    // A request for exactly what is queued succeeds and empties the queue.
    EXPECT_EQ(AudioClip::moviepcmread(sound, out.data(), 4095), OK);
    EXPECT_EQ(out[0], 7);
    EXPECT_EQ(clip->GetQueuedSize(), 0u);
    // A sound without a live clip has no queue to read.
    EXPECT_EQ(AudioClip::moviepcmread(nullptr, out.data(), 16), ERR_FILE_NOTFOUND);
}

TEST_F(LegacyClip, QueueOperationsOnAStoredClipAreRefusedWithAMessage)
{
    // This clip never went through InitStream, so it has neither a movie nor a queue.
    AudioClip* clip = NewClip();
    LogCapture log;
    uint8_t byte = 0;
    void* destination = &byte;
    EXPECT_FALSE(clip->QueueAudioData(&byte, 1));
    EXPECT_FALSE(clip->GetQueuedAudioData(&destination, 1));
    clip->ClearQueue();
    EXPECT_EQ(clip->GetMoviePlayback(), nullptr);
    // One message for each of the four calls above. ClearQueue returns nothing, so the log is the
    // only sign that it was refused.
    EXPECT_EQ(log.Count("on non-legacy AudioClip!"), 4u);
}

// The decoder's 16-bit frames come out of the mix whole, through the kit's stream of the clip.
TEST_F(LegacyClip, AMoviesQueuedSoundPlaysThroughItsClip)
{
    FakeMovie& movie = NewMovie(2);
    AudioClip* clip = NewClip();
    ASSERT_TRUE(clip->InitStream(nullptr, "", &movie, false, false, 0));
    // 2 x 12288 samples are 49152 bytes, the three chunks of 16384 queued below and within the
    // queue's limit. The values run from -30000 to -5425 and never touch zero, so silence in the
    // mix cannot pass for a sample.
    std::vector<int16_t> ramp(2 * 12288);
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = int16_t(int(i % 60000) - 30000);
    ASSERT_TRUE(clip->QueueAudioData(ramp.data(), 16384 * 3));
    SoundChannel channel;
    std::vector<float> out;
    // A fatal assertion inside a helper only leaves the helper; this macro ends the test as well,
    // before `out` is compared.
    ASSERT_NO_FATAL_FAILURE(PlayAndMix(*clip, 4, out, channel));
    // The comparison can be exact, as a 16-bit value divided by 32768 fits a float without
    // rounding. `out` must not be longer than the ramp, which is indexed alongside it.
    for (size_t i = 0; i < out.size(); ++i)
        ASSERT_EQ(out[i], float(ramp[i]) / 32768.0f) << i;
    // Three chunks were taken; a fourth is not there, so the stream waits in silence.
    EXPECT_EQ(clip->GetQueuedSize(), 0u);
}

TEST_F(LegacyClip, ADownloadReadsAsAFileOfWhatHasArrived)
{
    std::string bytes(4096, '\0');
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i);
    FakeDownload& download = NewDownload(bytes);
    unsigned int size = 0;
    void* handle = nullptr;
    // A valid download with no bytes yet is "not ready", which a caller can retry; a null one is a
    // bad parameter.
    EXPECT_EQ(OpenDownloadFile(&download, &size, &handle), ERR_NOTREADY);
    EXPECT_EQ(OpenDownloadFile(nullptr, &size, &handle), ERR_INVALID_PARAM);

    download.Receive(1024);
    ASSERT_EQ(OpenDownloadFile(&download, &size, &handle), OK);
    // The reported size is the whole file's, although only 1024 of its 4096 bytes have arrived.
    EXPECT_EQ(size, 4096u);
    std::vector<char> out(2048, 'x');
    unsigned int got = 0;
    // From 1000 there are 1024 - 1000 = 24 bytes left. A read of 100 copies those 24, reports them
    // in `got` and returns end of file; the rest of the buffer keeps its 'x'.
    ASSERT_EQ(DownloadFileSeek(handle, 1000, nullptr), OK);
    EXPECT_EQ(DownloadFileRead(handle, out.data(), 100, &got, nullptr), ERR_FILE_EOF);
    EXPECT_EQ(got, 24u);
    EXPECT_EQ(std::memcmp(out.data(), bytes.data() + 1000, 24), 0);
    EXPECT_EQ(out[24], 'x');
    // Within the total size but beyond what has arrived.
    EXPECT_EQ(DownloadFileSeek(handle, 2000, nullptr), ERR_FILE_COULDNOTSEEK);
    EXPECT_EQ(DownloadFileSeek(handle, 5000, nullptr), ERR_FILE_COULDNOTSEEK);
    download.Receive(1024);
    // The seek that failed before succeeds on the same handle once 2048 bytes are there. The read
    // then takes the last 48 of them, and ending exactly at the edge is not an end of file.
    ASSERT_EQ(DownloadFileSeek(handle, 2000, nullptr), OK);
    EXPECT_EQ(DownloadFileRead(handle, out.data(), 48, &got, nullptr), OK);
    EXPECT_EQ(got, 48u);
    EXPECT_EQ(DownloadFileRead(nullptr, out.data(), 48, &got, nullptr), ERR_INVALID_PARAM);
    EXPECT_EQ(DownloadFileClose(handle, nullptr), OK);
}

TEST_F(LegacyClip, AWholeWavDownloadPlaysItsSamplesOnceFinished)
{
    // The samples start at -32768 and climb by 37 a frame, wrapping once at frame 1772 (1772 x 37
    // = 65564, so 28 - 32768 = -32740). Nearly the whole 16-bit range is covered.
    auto sample = [](uint32_t i) { return int16_t(int(i * 37 % 65536) - 32768); };
    FakeDownload& download = NewDownload(Wav16(2000, 44100, sample));
    AudioClip* clip = NewClip();
    ASSERT_TRUE(clip->InitStream(&download, "http://host/tone.wav", nullptr, false, false, 0));
    // The file is 44 header bytes and 4000 sample bytes, so it takes four chunks of 1024, and the
    // clip must not be ready before any of them. The bound of 100 ends the loop should the
    // download never finish.
    for (int chunk = 0; !download.IsFinished() && chunk < 100; ++chunk)
    {
        EXPECT_FALSE(clip->IsReadyToPlay());
        download.Receive(1024);
    }
    ASSERT_TRUE(clip->IsReadyToPlay());
    EXPECT_EQ(clip->GetLegacyOpenState(), uint32_t(kLegacySoundOpen));
    EXPECT_EQ(clip->GetChannelCount(), 1);
    EXPECT_EQ(clip->GetFrequency(), 44100);
    std::vector<float> data(2000);
    ASSERT_TRUE(clip->GetData(data.data(), 2000, 0));
    for (uint32_t i = 0; i < 2000; ++i)
        ASSERT_EQ(data[i], float(sample(i)) / 32768.0f) << i;
}

TEST_F(LegacyClip, DownloadSoundsOpenWithTheModeOfTheirType)
{
    FakeDownload& download = NewDownload(std::string(256, '\0'));
    download.ReceiveAll();
    AudioClip* clip = NewClip();
    // InitStream runs before the loop starts its trace, so a sound the clip opens for itself is
    // not among the traced calls. The clip supplies the URL that the calls below must name.
    ASSERT_TRUE(clip->InitStream(&download, "http://host/raw.wav", nullptr, true, false, kLegacyAudioWAV));
    // Real time selects a stream, `compressed` a compressed sample and neither a plain sample.
    // MPEG searches for its frames where the other two ignore tags, and raw data adds the open-raw
    // flag.
    const struct
    {
        int32_t type;
        bool realtime, compressed;
        Mode mode;
    } cases[] = {
        {kLegacyAudioMPEG, true, false, MODE_MPEGSEARCH | MODE_SOFTWARE | MODE_3D | MODE_LOOP_OFF | MODE_CREATESTREAM},
        {kLegacyAudioOGG, false, true, MODE_IGNORETAGS | MODE_SOFTWARE | MODE_3D | MODE_LOOP_OFF | MODE_CREATECOMPRESSEDSAMPLE},
        {kLegacyAudioRaw, false, false, MODE_IGNORETAGS | MODE_SOFTWARE | MODE_3D | MODE_LOOP_OFF | MODE_CREATESAMPLE | MODE_OPENRAW},
    };
    for (const auto& c : cases)
    {
        KitTrace trace("System::createSound");
        LogCapture log;
        SoundHandleInstance* instance =
            manager->CreateFMODSoundFromDownload(&download, c.type, SOUND_FORMAT_PCM16, 8000, 1, c.realtime, c.compressed, clip);
        char expected[64];
        // The blank after the mode is part of the match: without it, 0x12 would also accept 0x123.
        std::snprintf(expected, sizeof(expected), "System::createSound(http://host/raw.wav 0x%x ", c.mode);
        ASSERT_FALSE(trace.Calls().empty());
        // rfind with position 0 tests only the start of the call, so the arguments after the mode
        // are left open.
        EXPECT_EQ(trace.Calls()[0].rfind(expected, 0), 0u) << trace.Joined();
        // Raw data opens whatever the bytes; the others find no valid file in 256 zero bytes.
        if (c.type == kLegacyAudioRaw)
        {
            ASSERT_NE(instance, nullptr);
            SoundHandle handle = manager->GetSoundManager()->GetHandleFromFMODSound(instance, 0);
            // 256 bytes of mono 16-bit data are 128 frames.
            EXPECT_EQ(SoundHandleAPI(handle).GetLengthPCM(), 128u);
        }
        else
            EXPECT_EQ(instance, nullptr);
    }
}

// A failed open names the download by its URL, never by the stream object.
TEST_F(LegacyClip, ADownloadThatCannotOpenIsReportedByItsUrl)
{
    FakeDownload& download = NewDownload(std::string(64, '\0'));
    AudioClip* clip = NewClip();
    LogCapture log;
    // Acceptance only says that the type is known and can be streamed; no byte has arrived, so the
    // sound itself cannot open yet.
    ASSERT_TRUE(clip->InitStream(&download, "http://host/live.ogg", nullptr, true, false, 0));
    EXPECT_FALSE(clip->GetSound().IsValid());
    EXPECT_EQ(manager->GetLastErrorResult(), ERR_NOTREADY);
    // Exactly one report, although both InitStream and GetSound have run by now.
    EXPECT_EQ(log.Count("Cannot create FMOD::Sound instance for resource http://host/live.ogg"), 1u) << log.All();
    // Ten of 64 bytes are still not enough: the clip stays unready and its state stays "not open".
    download.Receive(10);
    EXPECT_FALSE(clip->IsReadyToPlay());
    EXPECT_EQ(clip->GetLegacyOpenState(), uint32_t(kLegacySoundNotOpen));
}
} // namespace audiotests
