/*
 * Checks the sound manager against a running system: when a request for a file reuses an existing
 * sound, how a sound passes from loading through loaded to disposed, and what remains after a
 * failure or a restart. The manager and the "a.wav" resource come from the fixture. Nothing is
 * updated behind a test's back, so each test calls Update itself when it wants a disposal or an
 * open to advance, and the counts read in between describe one exact stage.
 */
#include "Modules/Audio/Tests/SoundLayerFixture.h"

#include <thread>

#include "Runtime/Testing/LogCapture.h"

namespace audiotests
{
using namespace SoundKit;

// A failing open-state query leaves a sound in its loading state, whatever the kit's loader does.
TEST_F(SoundLayer, OnlyLoadedSoundsAreShared)
{
    // While this fault is active neither sound can leave the loading state, so the second request
    // finds no loaded sound to reuse.
    InjectFault("Sound::getOpenState", ERR_INTERNAL, 1000);
    SoundHandle first = sounds->GetHandle(resource, -1, MODE_NONBLOCKING, 0, false);
    SoundHandle second = sounds->GetHandle(resource, -1, MODE_NONBLOCKING, 0, false);
    ASSERT_TRUE(first.IsValid() && second.IsValid());
    EXPECT_NE(first.Get(), second.Get());
    EXPECT_EQ(sounds->GetLoadingCount(), 2u);
    // The fault has to go before the frames run, or the loading count would stay at 2 and the wait
    // would end only at its bound.
    ClearFaults();
    UpdateUntilOpen();
    ASSERT_EQ(first->GetLoadState(), kSoundLoaded);
    SoundHandle third = sounds->GetHandle(resource, -1, MODE_NONBLOCKING, 0, false);
    EXPECT_EQ(third.Get(), first.Get());
    // The last argument is the sole difference from the request before it: true demands a new
    // instance even though a loaded match exists.
    SoundHandle forced = sounds->GetHandle(resource, -1, MODE_NONBLOCKING, 0, true);
    EXPECT_NE(forced.Get(), first.Get());
}

TEST_F(SoundLayer, StreamedSoundsAreNeverShared)
{
    // Without MODE_NONBLOCKING the sound is already loaded on return, so a refusal to share it
    // cannot be blamed on an unfinished open.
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
    // Two handles now refer to one instance. The first release must leave the disposed count at 0,
    // and only the second raises it to 1.
    SoundHandle copy = handle;
    handle.Release();
    EXPECT_EQ(sounds->GetDisposedCount(), 0u);
    copy.Release();
    EXPECT_EQ(sounds->GetDisposedCount(), 1u);
    // Disposal takes two steps: the last release puts the sound among the disposed ones, and the
    // next Update removes it from there.
    sounds->Update();
    EXPECT_EQ(sounds->GetDisposedCount(), 0u);
    EXPECT_EQ(sounds->GetLoadedCount(), 0u);
}

// A stalled open must not hold the frame: the disposed sound goes at once.
TEST_F(SoundLayer, DisposingASoundStillOpeningReturnsAtOnce)
{
    InjectFault("Sound::getOpenState", ERR_INTERNAL, 1000);
    SoundHandle handle = sounds->GetHandle(resource, -1, MODE_NONBLOCKING, 0, false);
    // The raw pointer is kept because Release empties the handle. The instance outlives it: a
    // sound that is still loading stays in the loading count after its last handle goes.
    SoundHandleInstance* instance = handle.Get();
    ASSERT_NE(instance, nullptr);
    handle.Release();
    EXPECT_EQ(sounds->GetLoadingCount(), 1u);
    EXPECT_TRUE(sounds->AwaitLoadingNotFailed(instance));
    EXPECT_EQ(instance->GetLoadState(), kSoundLoading);
    // The fault is still active here, so the flush cannot be relying on the open to finish. Both
    // counts reach 0 without an Update.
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
    // Applying the current configuration again is enough to restart the system. The manager is
    // then fetched afresh, since the fixture's pointer was read before the restart.
    EXPECT_TRUE(manager->SetConfiguration(manager->GetConfiguration()));
    EXPECT_FALSE(handle.IsValid());
    EXPECT_NE(GetSoundManager(), nullptr);
}
} // namespace audiotests

namespace audiotests
{
// Off the main thread the layer names the call and goes on; the main thread is not reported.
TEST_F(SoundLayer, CallsOffTheMainThreadAreReported)
{
    LogCapture log;
    std::thread worker([this] { sounds->Update(); });
    // The join comes first so that both messages are in the log before they are counted. One
    // Update yields two, which shows that it carries on into UpdateChannels after reporting
    // itself.
    worker.join();
    EXPECT_EQ(log.Count("Function void SoundManager::Update() may only be called from main thread!"), 1u) << log.All();
    EXPECT_EQ(log.Count("Function void SoundManager::UpdateChannels() may only be called from main thread!"), 1u) << log.All();
    log.Clear();
    sounds->Update();
    EXPECT_EQ(log.Count("may only be called from main thread"), 0u);
}
} // namespace audiotests

namespace audiotests
{
// A sound made from caller-built creation info is ready at once; wrapping the same kit sound
// again shares its instance.
TEST_F(SoundLayer, SoundsMadeByCallersAreLoadedAndShared)
{
    CreateSoundExInfo info = {};
    info.cbSize = sizeof(info);
    // The length is in bytes: 4410 mono frames of 2 bytes are 8820 bytes, a tenth of a second at
    // 44100 Hz.
    info.length = 4410 * sizeof(int16_t);
    info.numChannels = 1;
    info.defaultFrequency = 44100;
    info.format = SOUND_FORMAT_PCM16;
    SoundHandle made;
    ASSERT_EQ(sounds->CreateSoundInternal(nullptr, MODE_OPENUSER | MODE_CREATESAMPLE, &info, made, 0), OK);
    ASSERT_TRUE(made.IsValid());
    EXPECT_EQ(made->GetLoadState(), kSoundLoaded);
    EXPECT_EQ(made->GetFrequency(), 44100.0f);

    SoundHandleInstance* wrapped = nullptr;
    ASSERT_EQ(sounds->CreateFMODSound(&wrapped, "a.wav", MODE_DEFAULT, 0, 0, nullptr), OK);
    SoundHandle first = sounds->GetHandleFromFMODSound(wrapped, 0);
    ASSERT_TRUE(first.IsValid());
    EXPECT_EQ(first->GetLoadState(), kSoundLoaded);
    EXPECT_EQ(sounds->GetHandleFromFMODSound(first.Get(), 0).Get(), first.Get());
    EXPECT_FALSE(sounds->GetHandleFromFMODSound(nullptr, 0).IsValid());

    // A failed creation empties the caller's handle.
    info.numChannels = 0;
    // The handle still holds the sound made above, so emptying it on failure also drops that
    // sound's last reference. This is the one disposed sound counted below, while the loaded one
    // is held by first.
    EXPECT_NE(sounds->CreateSoundInternal(nullptr, MODE_OPENUSER | MODE_CREATESAMPLE, &info, made, 0), OK);
    EXPECT_FALSE(made.IsValid());
    sounds->Update();
    EXPECT_EQ(sounds->GetStatistics().numLoaded, 1);
    EXPECT_EQ(sounds->GetStatistics().numDisposed, 1);
}
} // namespace audiotests
