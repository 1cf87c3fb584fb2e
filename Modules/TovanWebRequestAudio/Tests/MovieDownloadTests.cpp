// The movie download handler: its movie texture plays the body while the transfer thread is
// still appending it, in pieces and without an announced length, so the buffer moves as it
// grows; the texture holds the data in place while it reads.
#include <atomic>
#include <thread>
#include "Modules/Audio/Tests/AudioTestFixture.h"
#include "Modules/Audio/Video/MovieTexture.h"
#include "Modules/Audio/Video/Tests/MovieFixtures.h"
#include "Modules/TovanWebRequestAudio/MediaDownloadHandlers.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Settings/TimeManager.h"
#include "Runtime/Testing/Player/PlayerTestSupport.h"

namespace
{
class MovieDownload : public audiotests::AudioModuleTest
{
protected:
    void SetUp() override
    {
        AudioModuleTest::SetUp();
        ASSERT_NE(GetAudioInterface(), nullptr);
        ASSERT_FALSE(videotexturetest::MovieFixtureFolder().empty());
        time = NewObject<TimeManager>();
        time->Reset();
        SetManagerInContext(kTimeManagerSlot, time);
    }
    void TearDown() override
    {
        SetManagerInContext(kTimeManagerSlot, nullptr);
        DestroySingleObject(time);
        AudioModuleTest::TearDown();
    }

    playertests::ScopedFakeTimeManagerClock fake{20.0};
    TimeManager* time = nullptr;
};
} // namespace

TEST_F(MovieDownload, MoviePlaysWhileItsBodyStillArrives)
{
    const std::vector<uint8_t> movieBytes = videotexturetest::ReadMovieFixture("m.ogv");
    ASSERT_GT(movieBytes.size(), 16384u);
    DownloadHandlerMovieTexture* handler = TOVAN_NEW(DownloadHandlerMovieTexture, kMemWebRequest)();
    std::atomic<size_t> delivered{0};
    // The transfer thread: 1 KB pieces, no length announced, so the buffer is moved as it grows.
    std::thread transfer([&] {
        for (size_t offset = 0; offset < movieBytes.size(); offset += 1024)
        {
            const size_t piece = std::min<size_t>(1024, movieBytes.size() - offset);
            handler->ReceiveData(movieBytes.data() + offset, piece, false);
            delivered.store(offset + piece, std::memory_order_release);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    MovieTexture* movie = handler->GetMovieTexture();
    ASSERT_NE(movie, nullptr);
    EXPECT_EQ(handler->GetMovieTexture(), movie);
    bool started = false;
    int frames = 0;
    for (int step = 0; step < 4000 && (!started || movie->IsPlaying()); ++step)
    {
        if (!started && movie->IsReadyToPlay())
        {
            movie->Play();
            started = movie->IsPlaying();
        }
        fake.clock.Advance(0.05);
        UpdateVideoTextures();
        frames += movie->DidUpdateThisFrame() ? 1 : 0;
        if (delivered.load(std::memory_order_acquire) == movieBytes.size() && !handler->IsDone())
        {
            transfer.join();
            handler->CompleteContent();
        }
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    if (transfer.joinable())
        transfer.join();
    EXPECT_TRUE(started);
    EXPECT_GT(frames, 50);
    // The whole body played and the movie, not looping, stopped at its end.
    EXPECT_FALSE(movie->IsPlaying());
    AudioClip* clip = movie->GetMovieAudioClip();
    DestroySingleObject(movie);
    if (clip != nullptr)
        DestroySingleObject(clip);
    handler->Release();
}
