// Movie textures over real Ogg files made by ffmpeg: headers, durations, the decoded pictures
// against ffmpeg's own planes (the luma sample by sample, the colours through the formula),
// looping, streamed downloads and the sound's buffers. The movie clock reads the time manager's
// real time, which a fake clock drives.
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>
#include "Modules/Audio/Video/MovieTexture.h"
#include "Modules/Audio/Video/Tests/MovieFixtures.h"
#include "Modules/Audio/Video/Tests/VideoTextureTestSupport.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/TypeManager.h"
#include "Runtime/Settings/TimeManager.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/Player/PlayerTestSupport.h"

using namespace videotexturetest;

namespace
{
constexpr int kWidth = 64;
constexpr int kHeight = 48;
constexpr int kFrameBytes = kWidth * kHeight * 3 / 2;

class MovieTextureTest : public VideoTextureDeviceTest
{
protected:
    void SetUp() override
    {
        VideoTextureDeviceTest::SetUp();
        ASSERT_FALSE(MovieFixtureFolder().empty());
        time = NewObject<TimeManager>();
        time->Reset();
        SetManagerInContext(kTimeManagerSlot, time);
    }
    void TearDown() override
    {
        VideoTextureDeviceTest::TearDown();
        SetManagerInContext(kTimeManagerSlot, nullptr);
        DestroySingleObject(time);
    }
    // A stored movie texture holding the file's bytes, awake (so loaded).
    MovieTexture* NewMovie(const char* file)
    {
        const std::vector<uint8_t> bytes = ReadMovieFixture(file);
        MovieTexture* movie = NewObject<MovieTexture>();
        movie->Reset();
        movie->SetMovieData(bytes.data(), bytes.size());
        movie->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
        Keep(movie);
        return movie;
    }
    // One player frame: time moves on, then the video texture list updates.
    void Frame(double seconds)
    {
        fake.clock.Advance(seconds);
        UpdateVideoTextures();
    }

    // A download that outlives the textures playing from it (they go in TearDown).
    SteppedDownload& NewDownload(const char* file)
    {
        download = std::make_unique<SteppedDownload>(ReadMovieFixture(file));
        return *download;
    }

    playertests::ScopedFakeTimeManagerClock fake{100.0};
    TimeManager* time = nullptr;
    std::unique_ptr<SteppedDownload> download;
};

// The colour the BT.601 studio-range formula gives for a sample triple, from floats.
void ReferenceColour(int y, int cb, int cr, int rgb[3])
{
    const double c = 1.164383 * (y - 16);
    rgb[0] = int(std::lround(std::clamp(c + 1.596027 * (cr - 128), 0.0, 255.0)));
    rgb[1] = int(std::lround(std::clamp(c - 0.391762 * (cb - 128) - 0.812968 * (cr - 128), 0.0, 255.0)));
    rgb[2] = int(std::lround(std::clamp(c + 2.017232 * (cb - 128), 0.0, 255.0)));
}

// The largest colour difference between the texture and the reference frame's planes.
int LargestDifference(const MovieTexture& movie, const uint8_t* planes)
{
    const uint8_t* yPlane = planes;
    const uint8_t* cbPlane = planes + kWidth * kHeight;
    const uint8_t* crPlane = cbPlane + kWidth * kHeight / 4;
    const uint8_t* image = reinterpret_cast<const uint8_t*>(movie.GetImageBuffer());
    int largest = 0;
    for (int row = 0; row < kHeight; ++row)
        for (int x = 0; x < kWidth; ++x)
        {
            int expected[3];
            const int chroma = (row / 2) * (kWidth / 2) + x / 2;
            ReferenceColour(yPlane[row * kWidth + x], cbPlane[chroma], crPlane[chroma], expected);
            // Texture rows run bottom-up; the movie's format is RGBA.
            const uint8_t* pixel = image + ((kHeight - 1 - row) * kWidth + x) * 4;
            for (int c = 0; c < 3; ++c)
                largest = std::max(largest, std::abs(int(pixel[c]) - expected[c]));
        }
    return largest;
}

// The largest difference between the decoded picture's luma and the reference frame's, sample by
// sample; 256 when no picture has been shown.
int LargestLumaDifference(MovieTexture& movie, const uint8_t* planes)
{
    int32_t stride = 0;
    const uint8_t* luma = movie.GetPlayback().GetShownLuma(stride);
    if (luma == nullptr)
        return 256;
    int largest = 0;
    for (int row = 0; row < kHeight; ++row)
        for (int x = 0; x < kWidth; ++x)
            largest = std::max(largest, std::abs(int(luma[row * stride + x]) - int(planes[row * kWidth + x])));
    return largest;
}
} // namespace

TEST_F(MovieTextureTest, LoadReadsPictureSizeAndTheSoundsDurationTag)
{
    MovieTexture* movie = NewMovie("m.ogv");
    EXPECT_TRUE(movie->GetPlayback().IsVideoReady());
    EXPECT_TRUE(movie->GetPlayback().IsAudioReady());
    EXPECT_EQ(movie->GetDataWidth(), kWidth);
    EXPECT_EQ(movie->GetDataHeight(), kHeight);
    // The sound's tag (12.5) wins over the pictures' (10).
    EXPECT_FLOAT_EQ(movie->GetDuration(), 12.5f);
    EXPECT_EQ(movie->GetPlayback().GetMovieAudioRate(), 22050);
    EXPECT_EQ(movie->GetPlayback().GetMovieAudioChannelCount(), 1);
    EXPECT_GT(movie->GetPlayback().GetMovieBitrate(), 0);
    ASSERT_NE(movie->GetImageBuffer(), nullptr);
    EXPECT_FALSE(movie->IsPlaying());
}

TEST_F(MovieTextureTest, DecodedPicturesMatchFfmpegsPlanesAndComeInOrder)
{
    const std::vector<uint8_t> reference = ReadMovieFixture("ref.yuv");
    ASSERT_EQ(reference.size(), size_t(kFrameBytes) * 100);
    MovieTexture* movie = NewMovie("m.ogv");
    movie->Play();
    ASSERT_TRUE(movie->IsPlaying());
    std::vector<int> shown;
    // Half a frame's time per player frame: every picture comes due in one of them.
    for (int step = 0; step < 260 && movie->IsPlaying(); ++step)
    {
        Frame(0.05);
        if (!movie->DidUpdateThisFrame())
            continue;
        const int index = int(std::lround(movie->GetPlayback().GetFrameTime() * 10.0)) - 1;
        ASSERT_GE(index, 0);
        ASSERT_LT(index, 100);
        shown.push_back(index);
        const uint8_t* planes = reference.data() + size_t(index) * kFrameBytes;
        EXPECT_LE(LargestLumaDifference(*movie, planes), 1) << "frame " << index;
        // A luma step of 1 moves each colour by 1.16: 2 bounds a plane within 1 of ffmpeg's.
        EXPECT_LE(LargestDifference(*movie, planes), 2) << "frame " << index;
        const uint8_t* centre = reinterpret_cast<const uint8_t*>(movie->GetImageBuffer() + (kHeight / 2) * kWidth + kWidth / 2);
        EXPECT_NEAR(centre[0], (20 * index) % 256, 6) << "frame " << index;
        EXPECT_NEAR(centre[1], (255 - 20 * index % 256 + 256) % 256, 6) << "frame " << index;
        EXPECT_NEAR(centre[2], 128, 6) << "frame " << index;
    }
    // Every picture from the first is shown, each once and in order.
    std::vector<int> every(100);
    for (int i = 0; i < 100; ++i)
        every[size_t(i)] = i;
    EXPECT_EQ(shown, every);
    // Without loop the end of the data stops the movie.
    EXPECT_FALSE(movie->IsPlaying());
}

// The clock starts at the first update after Play and each picture shows in the first update at
// or after its time, however far the game time (where a rewind leaves the start) lags real time.
TEST_F(MovieTextureTest, TheFirstPicturesShowAtTheirTimes)
{
    for (double realTimeAhead : {0.0, 5.0})
    {
        fake.clock.Advance(realTimeAhead);
        MovieTexture* movie = NewMovie("m.ogv");
        movie->Play();
        double start = -1.0;
        std::vector<int> shown;
        for (int step = 0; step < 20; ++step)
        {
            Frame(0.05);
            const double now = time->GetRealtimeSinceStartup();
            if (start < 0.0)
                start = now;
            if (!movie->DidUpdateThisFrame())
                continue;
            const double frameTime = movie->GetPlayback().GetFrameTime();
            shown.push_back(int(std::lround(frameTime * 10.0)) - 1);
            EXPECT_GE(now - start, frameTime - 1e-6) << "ahead " << realTimeAhead << ", picture at " << frameTime;
            // The fake clock's sums of 0.05 may fall a hair short of a picture's time: one step late.
            EXPECT_LE(now - start, frameTime + 0.05 + 1e-6) << "ahead " << realTimeAhead << ", picture at " << frameTime;
        }
        const std::vector<int> first = {0, 1, 2, 3, 4, 5, 6, 7, 8};
        EXPECT_EQ(shown, first) << "ahead " << realTimeAhead;
        movie->Stop();
    }
}

TEST_F(MovieTextureTest, LoopRewindsAtTheEndAndKeepsPlaying)
{
    MovieTexture* movie = NewMovie("v.ogv");
    movie->SetLoop(true);
    movie->Play();
    double earliestAfterEnd = 1e9;
    for (int step = 0; step < 160; ++step)
    {
        Frame(0.1);
        if (step > 105 && movie->DidUpdateThisFrame())
            earliestAfterEnd = std::min(earliestAfterEnd, movie->GetPlayback().GetFrameTime());
    }
    EXPECT_TRUE(movie->IsPlaying());
    // Pictures of the second pass start from the beginning again.
    EXPECT_LT(earliestAfterEnd, 5.0);
}

TEST_F(MovieTextureTest, PauseKeepsThePositionAndTheClockResumesWithoutAJump)
{
    MovieTexture* movie = NewMovie("v.ogv");
    movie->Play();
    for (int step = 0; step < 20; ++step)
        Frame(0.1);
    const double before = movie->GetPlayback().GetFrameTime();
    movie->Pause();
    fake.clock.Advance(5.0);
    movie->Play();
    Frame(0.0);
    Frame(0.1);
    // Five seconds of pause move the movie by 0.1 s a reading at most, not by five seconds.
    EXPECT_LT(movie->GetPlayback().GetFrameTime(), before + 1.0);
}

TEST_F(MovieTextureTest, FileCutInsideItsHeadersIsNotLoaded)
{
    std::vector<uint8_t> bytes = ReadMovieFixture("m.ogv");
    bytes.resize(5000);
    MovieTexture* movie = NewObject<MovieTexture>();
    movie->Reset();
    movie->SetMovieData(bytes.data(), bytes.size());
    Keep(movie);
    StderrCapture stderrText;
    movie->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    movie->Play();
    EXPECT_NE(stderrText.Text().find("End of file while searching for codec headers.\n"), std::string::npos);
    EXPECT_FALSE(movie->IsPlaying());
    EXPECT_EQ(movie->GetImageBuffer(), nullptr);
}

// The decoder sizes its buffers by the header's picture size: a picture larger than the device's
// largest texture is refused before the decoder is made, with one error, and nothing plays.
TEST_F(MovieTextureTest, APictureLargerThanTheDeviceTextureLimitIsNotLoaded)
{
    const bool made = GetGraphicsCapsPtr() == nullptr;
    if (made)
        CreateGraphicsCapsInstance();
    GraphicsCaps& caps = GetGraphicsCaps();
    const int32_t previous = caps.maxTextureSize;
    struct Case { int32_t limit; bool loads; };
    for (const Case& c : {Case{kWidth - 1, false}, Case{kWidth, true}})
    {
        caps.maxTextureSize = c.limit;
        LogCapture log;
        MovieTexture* movie = NewMovie("m.ogv");
        EXPECT_EQ(movie->GetPlayback().IsVideoReady(), c.loads) << c.limit;
        EXPECT_EQ(log.CountOfType(kLogTypeError), c.loads ? 0u : 1u) << c.limit << log.All();
        if (!c.loads)
        {
            EXPECT_TRUE(log.Contains("is larger than the largest texture the device holds")) << log.All();
        }
    }
    caps.maxTextureSize = previous;
    if (made)
        DestroyGraphicsCapsInstance();
}

TEST_F(MovieTextureTest, EmptyMovieDataLogsTheNullLoad)
{
    MovieTexture* movie = NewObject<MovieTexture>();
    movie->Reset();
    Keep(movie);
    LogCapture log;
    movie->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    EXPECT_TRUE(log.Contains("MoviePlayback::LoadMovieData got NULL!"));
    EXPECT_FALSE(movie->IsPlaying());
    EXPECT_EQ(movie->GetDataWidth(), 16);
}

TEST_F(MovieTextureTest, SoundOnlyMoviesSizeTheirBufferByChannelsAndKeepNoImage)
{
    struct Case
    {
        const char* file;
        int channels;
        int bufferBytes;
    } cases[] = {{"s.ogv", 2, 16384}, {"m3.ogv", 3, 16380}, {"m.ogv", 1, 16384}};
    for (const Case& c : cases)
    {
        MovieTexture* movie = NewMovie(c.file);
        EXPECT_EQ(movie->GetPlayback().GetMovieAudioChannelCount(), c.channels) << c.file;
        EXPECT_EQ(movie->GetPlayback().GetAudioBufferSize(), c.bufferBytes) << c.file;
        if (c.channels > 1)
        {
            EXPECT_FALSE(movie->GetPlayback().IsVideoReady());
            EXPECT_EQ(movie->GetImageBuffer(), nullptr);
            EXPECT_EQ(movie->GetDataWidth(), 16);
        }
    }
}

TEST(MovieSamples, DecodedSamplesBecomeRoundedClampedShorts)
{
    struct Case
    {
        float sample;
        int expected;
    } cases[] = {{1.0f, 32767}, {-1.0f, -32767}, {-1.01f, -32768}, {1.5f, 32767}, {0.0f, 0}, {1.0f / 32767.0f, 1}, {-0.5f / 32767.0f, 0}, {-1.0f / 32767.0f, -1}};
    for (const Case& c : cases)
        EXPECT_EQ(MovieSampleToPcm16(c.sample), c.expected) << c.sample;
    EXPECT_EQ(MovieSampleToPcm16(std::nanf("")), -32768);
    EXPECT_EQ(MovieAudioBufferSize(2), 16384);
    EXPECT_EQ(MovieAudioBufferSize(3), 16380);
    EXPECT_EQ(MovieAudioBufferSize(6), 16380);
}

TEST_F(MovieTextureTest, StreamedMovieLoadsOnceEnoughHasArrivedAndJudgesReadiness)
{
    SteppedDownload& download = NewDownload("m.ogv");
    download.Deliver(10000);
    MovieTexture* movie = CreateMovieTexture(&download);
    ASSERT_NE(movie, nullptr);
    Keep(movie);
    EXPECT_EQ(download.references, 3); // ours, the texture's and its playback's
    ASSERT_NE(movie->GetMovieAudioClip(), nullptr);
    Keep(movie->GetMovieAudioClip());
    // 10000 bytes: nothing loaded, not ready, and no estimate from a progress of 0.
    EXPECT_FALSE(movie->IsReadyToPlay());
    EXPECT_FALSE(movie->GetPlayback().IsVideoReady());

    download.Deliver(20000);
    download.progress = 0.0f;
    download.timeLeft = 30.0;
    EXPECT_FALSE(movie->IsReadyToPlay());
    EXPECT_TRUE(movie->GetPlayback().IsVideoReady());
    // The duration tag (12.5 s) is known: ready once less than 1.1 times it is left.
    download.timeLeft = 13.0;
    EXPECT_TRUE(movie->IsReadyToPlay());
    EXPECT_FALSE(std::isnan(movie->GetDuration()));
    EXPECT_EQ(download.locks, 0);

    download.DeliverAll();
    movie->Play();
    for (int step = 0; step < 20; ++step)
        Frame(0.1);
    EXPECT_TRUE(movie->IsPlaying());
}

TEST_F(MovieTextureTest, DurationIsEstimatedFromTheDownloadOnlyOnceProgressIsKnown)
{
    SteppedDownload& download = NewDownload("v.ogv");
    download.DeliverAll();
    MovieTexture* movie = CreateMovieTexture(&download);
    Keep(movie);
    Keep(movie->GetMovieAudioClip());
    ASSERT_TRUE(movie->GetPlayback().IsVideoReady());
    EXPECT_FLOAT_EQ(movie->GetDuration(), -1.0f);
    download.progress = 0.0f;
    download.timeLeft = 1.0;
    EXPECT_FALSE(movie->IsReadyToPlay());
    EXPECT_FLOAT_EQ(movie->GetDuration(), -1.0f);
    download.progress = 0.5f;
    download.timeLeft = 0.0;
    EXPECT_TRUE(movie->IsReadyToPlay());
    const float expected = float(std::trunc(double(download.GetDownloadedBytes()) / 0.5) / (double(movie->GetPlayback().GetMovieBitrate()) / 8.0));
    EXPECT_FLOAT_EQ(movie->GetDuration(), expected);
}

TEST_F(MovieTextureTest, StoppingEveryVideoTextureRewindsPlayingMovies)
{
    MovieTexture* movie = NewMovie("v.ogv");
    movie->Play();
    for (int step = 0; step < 10; ++step)
        Frame(0.1);
    StopVideoTextures();
    EXPECT_FALSE(movie->IsPlaying());
    EXPECT_NE(movie->GetImageBuffer(), nullptr);
    movie->Play();
    Frame(0.1);
    EXPECT_LT(movie->GetPlayback().GetFrameTime(), 0.5);
}

TEST_F(MovieTextureTest, VideoTextureClassesAreRegisteredUnderTheirIds)
{
    struct Case
    {
        int32_t id;
        const char* name;
        bool isAbstract;
    } cases[] = {{237, "BaseVideoTexture", true}, {152, "MovieTexture", false}, {158, "WebCamTexture", false}};
    for (const Case& c : cases)
    {
        const RTTI* type = TypeManager::Get()->FindTypeByPersistentID(c.id);
        ASSERT_NE(type, nullptr) << c.name;
        EXPECT_STREQ(type->className, c.name);
        EXPECT_EQ(type->isAbstract, c.isAbstract) << c.name;
        EXPECT_TRUE(type->IsDerivedFrom(Texture::GetTypeStatic())) << c.name;
    }
}

TEST_F(MovieTextureTest, StoredFormCarriesLoopAndMovieData)
{
    MovieTexture* movie = NewMovie("v.ogv");
    movie->SetLoop(true);
    const dynamic_array<uint8_t> bytes = playertests::WriteStreamed(*movie);
    MovieTexture* copy = NewObject<MovieTexture>();
    Keep(copy);
    ASSERT_TRUE(playertests::ReadStreamed(*copy, bytes));
    copy->AwakeFromLoad(kDidLoadFromDisk);
    EXPECT_TRUE(copy->GetLoop());
    EXPECT_EQ(copy->GetMovieAudioClipID(), 0);
    EXPECT_EQ(copy->GetMovieAudioClip(), nullptr);
    EXPECT_TRUE(copy->GetPlayback().IsVideoReady());
    EXPECT_EQ(copy->GetDataWidth(), kWidth);
    copy->Play();
    EXPECT_TRUE(copy->IsPlaying());
}
