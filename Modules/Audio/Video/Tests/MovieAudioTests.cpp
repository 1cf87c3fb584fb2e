// A movie's sound through the sound kit's offline mix: an audio source plays the movie's clip,
// the movie hands its decoded buffers to the clip's queue, and the mix carries the 440 Hz tone.
#include "Modules/Audio/Tests/AudioSourceFixture.h"
#include <gtest/gtest.h>
#include "Modules/Audio/Video/MovieTexture.h"
#include "Modules/Audio/Video/Tests/MovieFixtures.h"
#include "Runtime/Settings/TimeManager.h"
#include "Runtime/Testing/Player/PlayerTestSupport.h"

namespace audiotests
{
class MovieAudioTest : public AudioSourceTest
{
protected:
    void SetUp() override
    {
        AudioSourceTest::SetUp();
        ASSERT_FALSE(videotexturetest::MovieFixtureFolder().empty());
        time = NewObject<TimeManager>();
        time->Reset();
        SetManagerInContext(kTimeManagerSlot, time);
    }
    void TearDown() override
    {
        if (movie)
            DestroySingleObject(movie);
        SetManagerInContext(kTimeManagerSlot, nullptr);
        DestroySingleObject(time);
        AudioSourceTest::TearDown();
    }
    // The movie with its own clip, and an audio source that plays that clip.
    AudioSource* NewMovieWithSource(const char* file)
    {
        const std::vector<uint8_t> bytes = videotexturetest::ReadMovieFixture(file);
        AudioClip* movieClip = NewObject<AudioClip>();
        movieClip->CreateLegacyData();
        clips.push_back(movieClip);
        movie = NewObject<MovieTexture>();
        movie->Reset();
        movie->SetMovieData(bytes.data(), bytes.size());
        movie->SetMovieAudioClip(movieClip);
        movie->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
        AudioSource* source = NewSource(Vector3f(0, 0, 0));
        source->SetAudioClip(movieClip);
        return source;
    }

    playertests::ScopedFakeTimeManagerClock fake{50.0};
    TimeManager* time = nullptr;
    MovieTexture* movie = nullptr;
};

TEST_F(MovieAudioTest, MoviesClipPlaysTheTone)
{
    AudioSource* source = NewMovieWithSource("m.ogv");
    ASSERT_TRUE(movie->GetMovieAudioClip()->GetSound().IsValid());
    source->Play();
    movie->Play();
    std::vector<float> heard;
    for (int frame = 0; frame < 30; ++frame)
    {
        fake.clock.Advance(0.05);
        UpdateVideoTextures();
        AudioFrame();
        std::vector<float> block = Mix(kRate / 20);
        if (frame >= 10)
            heard.insert(heard.end(), block.begin(), block.end());
    }
    EXPECT_GT(Peak(heard), 0.2f);
    EXPECT_NEAR(MeasuredFrequency(heard), 440.0f, 4.0f);
    // Stopping the movie stops its channel and empties the clip's queue.
    movie->Stop();
    EXPECT_EQ(movie->GetMovieAudioClip()->GetQueuedSize(), 0u);
    EXPECT_FALSE(source->IsPlaying());
}

TEST_F(MovieAudioTest, PauseAndPlayPauseTheMoviesChannel)
{
    AudioSource* source = NewMovieWithSource("s.ogv");
    source->Play();
    movie->Play();
    fake.clock.Advance(0.05);
    UpdateVideoTextures();
    AudioFrame();
    movie->Pause();
    EXPECT_FALSE(movie->IsPlaying());
    std::vector<float> paused = Mix(kRate / 10);
    EXPECT_EQ(Peak(paused), 0.0f);
    movie->Play();
    EXPECT_TRUE(movie->IsPlaying());
}
}

namespace audiotests
{
// What the player reaches through the audio module's interface: the quit stops every movie, the
// per-frame slot updates them, and the web side makes movies over downloads.
class VideoTextureInterfaceTest : public AudioModuleTest
{
protected:
    void SetUp() override
    {
        AudioModuleTest::SetUp();
        ASSERT_FALSE(videotexturetest::MovieFixtureFolder().empty());
        time = NewObject<TimeManager>();
        time->Reset();
        SetManagerInContext(kTimeManagerSlot, time);
    }
    void TearDown() override
    {
        for (Object* object : objects)
            DestroySingleObject(object);
        SetManagerInContext(kTimeManagerSlot, nullptr);
        DestroySingleObject(time);
        AudioModuleTest::TearDown();
    }

    playertests::ScopedFakeTimeManagerClock fake{10.0};
    TimeManager* time = nullptr;
    std::vector<Object*> objects;
};

TEST_F(VideoTextureInterfaceTest, QuitStopsAndRewindsEveryMovie)
{
    IAudio* audio = GetAudioInterface();
    ASSERT_NE(audio, nullptr);
    const std::vector<uint8_t> bytes = videotexturetest::ReadMovieFixture("v.ogv");
    videotexturetest::SteppedDownload download(bytes);
    download.DeliverAll();
    EXPECT_EQ(audio->CreateMovieTextureFromStream(nullptr), nullptr);
    MovieTexture* movie = audio->CreateMovieTextureFromStream(&download);
    ASSERT_NE(movie, nullptr);
    objects.push_back(movie);
    objects.push_back(movie->GetMovieAudioClip());
    movie->Play();
    for (int frame = 0; frame < 10; ++frame)
    {
        fake.clock.Advance(0.1);
        audio->UpdateAllVideoTextures();
    }
    EXPECT_GT(movie->GetPlayback().GetFrameTime(), 0.5);
    audio->PauseAllVideoTextures();
    EXPECT_FALSE(movie->IsPlaying());
    movie->Play();
    audio->StopAllVideoTextures();
    EXPECT_FALSE(movie->IsPlaying());
    // Stopped means rewound: playing again starts from the first pictures.
    movie->Play();
    fake.clock.Advance(0.1);
    audio->UpdateAllVideoTextures();
    EXPECT_LT(movie->GetPlayback().GetFrameTime(), 0.5);
    // The texture goes before the download it reads.
    DestroySingleObject(movie);
    objects.erase(objects.begin());
}
}
