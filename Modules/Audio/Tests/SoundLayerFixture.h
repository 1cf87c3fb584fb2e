#pragma once
// A started sound system whose game data folder holds "a.wav": 256 silent frames at 44.1 kHz.
#include <chrono>
#include <thread>
#include "Modules/Audio/Tests/AudioTestFixture.h"
#include "Modules/Audio/sound/SoundManager.h"

namespace audiotests
{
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
    // The kit opens on its own thread: frames go by until nothing is opening (bounded at 10 s).
    void UpdateUntilOpen()
    {
        for (int frame = 0; frame < 10000 && sounds->GetLoadingCount() > 0; ++frame)
        {
            sounds->Update();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    TemporaryFolder folder;
    SoundManager* sounds = nullptr;
    StreamedResource resource;
};

} // namespace audiotests
