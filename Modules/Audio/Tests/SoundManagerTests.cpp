#include "Modules/Audio/Tests/AudioTestFixture.h"

#include <chrono>
#include <thread>

#include "Modules/Audio/sound/SoundManager.h"
#include "Runtime/Testing/LogCapture.h"

namespace audiotests
{
using namespace SoundKit;

class SoundLayer : public AudioTest
{
protected:
    void SetUp() override
    {
        AudioTest::SetUp();
        UseFolderAsGameData(folder);
        folder.WriteFile("a.wav", SilentWav(256));
        Start();
        ASSERT_NE(GetSoundManager(), nullptr);
        sounds = GetSoundManager();
        resource.m_Source = "a.wav";
    }
    TemporaryFolder folder;
    SoundManager* sounds = nullptr;
    StreamedResource resource;
};

// A failing open-state query leaves a sound in its loading state, whatever the kit's loader does.
TEST_F(SoundLayer, OnlyLoadedSoundsAreShared)
{
    InjectFault("Sound::getOpenState", ERR_INTERNAL, 1000);
    SoundHandle first = sounds->GetHandle(resource, -1, MODE_NONBLOCKING, 0, false);
    SoundHandle second = sounds->GetHandle(resource, -1, MODE_NONBLOCKING, 0, false);
    ASSERT_TRUE(first.IsValid() && second.IsValid());
    EXPECT_NE(first.Get(), second.Get());
    EXPECT_EQ(sounds->GetLoadingCount(), 2u);
    ClearFaults();
    // The kit opens on its own thread: frames go by until both are open (bounded at 10 s).
    for (int frame = 0; frame < 10000 && sounds->GetLoadingCount() > 0; ++frame)
    {
        sounds->Update();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(first->GetLoadState(), kSoundLoaded);
    SoundHandle third = sounds->GetHandle(resource, -1, MODE_NONBLOCKING, 0, false);
    EXPECT_EQ(third.Get(), first.Get());
    SoundHandle forced = sounds->GetHandle(resource, -1, MODE_NONBLOCKING, 0, true);
    EXPECT_NE(forced.Get(), first.Get());
}

TEST_F(SoundLayer, StreamedSoundsAreNeverShared)
{
    SoundHandle first = sounds->GetHandle(resource, -1, MODE_DEFAULT, kSoundFlagStreamed, false);
    ASSERT_TRUE(first.IsValid());
    EXPECT_EQ(first->GetLoadState(), kSoundLoaded);
    SoundHandle second = sounds->GetHandle(resource, -1, MODE_DEFAULT, kSoundFlagStreamed, false);
    EXPECT_NE(second.Get(), first.Get());
}

TEST_F(SoundLayer, LastHandleOfALoadedSoundDisposesIt)
{
    SoundHandle handle = sounds->GetHandle(resource, -1, MODE_DEFAULT, 0, false);
    ASSERT_EQ(sounds->GetLoadedCount(), 1u);
    SoundHandle copy = handle;
    handle.Release();
    EXPECT_EQ(sounds->GetDisposedCount(), 0u);
    copy.Release();
    EXPECT_EQ(sounds->GetDisposedCount(), 1u);
    sounds->Update();
    EXPECT_EQ(sounds->GetDisposedCount(), 0u);
    EXPECT_EQ(sounds->GetLoadedCount(), 0u);
}

// A stalled open must not hold the frame: the disposed sound goes at once.
TEST_F(SoundLayer, DisposingASoundStillOpeningReturnsAtOnce)
{
    InjectFault("Sound::getOpenState", ERR_INTERNAL, 1000);
    SoundHandle handle = sounds->GetHandle(resource, -1, MODE_NONBLOCKING, 0, false);
    SoundHandleInstance* instance = handle.Get();
    ASSERT_NE(instance, nullptr);
    handle.Release();
    EXPECT_EQ(sounds->GetLoadingCount(), 1u);
    EXPECT_TRUE(sounds->AwaitLoadingNotFailed(instance));
    EXPECT_EQ(instance->GetLoadState(), kSoundLoading);
    sounds->DisposeSound(instance);
    sounds->FlushDisposedSounds();
    EXPECT_EQ(sounds->GetDisposedCount(), 0u);
    EXPECT_EQ(sounds->GetLoadingCount(), 0u);
}

TEST_F(SoundLayer, MissingFileGivesAnEmptyHandleAndOneError)
{
    LogCapture log;
    StreamedResource missing;
    missing.m_Source = "missing.wav";
    SoundHandle handle = sounds->GetHandle(missing, -1, MODE_DEFAULT, 0, false);
    EXPECT_FALSE(handle.IsValid());
    EXPECT_EQ(log.Count("Error: Cannot create FMOD::Sound instance for resource missing.wav"), 1u) << log.All();
}

TEST_F(SoundLayer, RestartReleasesEverySound)
{
    SoundHandle handle = sounds->GetHandle(resource, -1, MODE_DEFAULT, 0, false);
    ASSERT_TRUE(handle.IsValid());
    EXPECT_TRUE(manager->SetConfiguration(manager->GetConfiguration()));
    EXPECT_FALSE(handle.IsValid());
    EXPECT_NE(GetSoundManager(), nullptr);
}
} // namespace audiotests

namespace audiotests
{
// Off the main thread the layer names the call and goes on.
TEST_F(SoundLayer, UpdateOffTheMainThreadIsReported)
{
    LogCapture log;
    std::thread worker([this] { sounds->Update(); });
    worker.join();
    EXPECT_EQ(log.Count("Function void SoundManager::Update() may only be called from main thread!"), 1u) << log.All();
    sounds->Update();
    EXPECT_EQ(log.Count("may only be called from main thread"), 1u);
}
} // namespace audiotests
