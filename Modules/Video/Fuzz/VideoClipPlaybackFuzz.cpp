// libFuzzer target: the playback engine over a stored clip's resource bytes, as a video player
// plays a clip from a data folder: the open on the background queue, a few frames of playing
// with the decoding threads and the frame pool, pictures presented into a texture, a seek, and
// the playback's destruction. The input is the clip's file; its kind is found from the name as a
// clip with the detecting format code is. Whatever the bytes, the open ends ready or failed, no
// frame handed over reads outside its planes, and the threads let go of the playback.
#include <chrono>
#include <thread>
#include "Modules/Video/Playback/VideoPlaybackEntryPoints.h"
#include "Runtime/Core/Paths/PathText.h"
#include "Runtime/Files/FileHelpers.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/LinuxPlayerFileSystem.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/Interface/NullGfxDevice.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Jobs/BackgroundJobQueue.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Settings/TimeManager.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Testing/Fuzz/FuzzFile.h"
#include "Runtime/Testing/Player/PlayerTestSupport.h"
#include "Runtime/Threads/ThreadId.h"

namespace
{
struct PlaybackPlace
{
    core::string folder;
    core::string path;
    Texture2D* target = nullptr;
};

PlaybackPlace& Place()
{
    static PlaybackPlace* s_Place = nullptr;
    if (s_Place == nullptr)
    {
        s_Place = new PlaybackPlace();
        playertests::EnsurePlayerObjectModel();
        CreateGraphicsCapsInstance();
        if (!IsGfxDevice())
            SetGfxDevice(TOVAN_NEW(NullGfxDevice, kMemGfxDevice)());
        SetLocalFileSystemFactory(&CreateLinuxPlayerFileSystem);
        CreateFileSystem();
        SetMainThreadIdIfUnset();
        CreateJobSystem(2);
        TimeManager* time = NewObject<TimeManager>();
        SetManagerInContext(kTimeManagerSlot, time);
        time->ResetTime();
        s_Place->folder = core::string(fuzzsupport::MakeRunFolder("video-clip-fuzz").c_str());
        s_Place->path = JoinPath(s_Place->folder, core::string("clip.webm"));
        s_Place->target = NewObject<Texture2D>();
        FUZZ_CHECK(s_Place->target->InitTexture(16, 16, TextureFormat::RGBA32, 0, 1, 1));
    }
    return *s_Place;
}

// One frame of the main thread: its queued steps, then the playbacks' update.
void Frame()
{
    if (BackgroundJobQueue* background = GetBackgroundJobQueue())
        background->ExecuteMainThreadJobs();
    UpdatePlaybacks();
}

// Frames until the condition holds, for at most about two seconds.
template<class Condition>
bool FramesUntil(Condition condition)
{
    for (int frame = 0; frame < 2000; ++frame)
    {
        Frame();
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    return false;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    PlaybackPlace& place = Place();
    FUZZ_CHECK(WriteBytesToFile(data, size, place.path));
    // Format code 6: the kind comes from the path, as for a clip whose kind the importer left open.
    VideoPlayback* playback = CreateClipPlayback(place.path, core::string(), 0, 0, 6, false, false, nullptr, nullptr, nullptr, nullptr);
    if (playback == nullptr)
        return 0;
    FUZZ_CHECK(FramesUntil([&] { return playback->IsReady() || playback->GetStatus() != 0; }));
    if (playback->IsReady() && playback->GetStatus() == 0)
    {
        playback->SetLooping(true);
        playback->Play();
        int64_t frameIndex = -1;
        for (int frame = 0; frame < 8; ++frame)
        {
            Frame();
            (void)playback->PresentCurrentFrame(place.target, &frameIndex);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (playback->CanSetTime())
            playback->SeekToTime(double(playback->GetLength()) * 0.5, nullptr, nullptr);
        Frame();
        (void)playback->PresentCurrentFrame(place.target, &frameIndex);
        playback->Stop();
    }
    DestroyPlayback(playback);
    Frame();
    return 0;
}
