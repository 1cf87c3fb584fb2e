#pragma once
// The video module's runtime centre: the players that are active and enabled, in the order they
// were added, updated once a frame; the clock that players with the manager time reference
// follow; the application's pause and resume. It is the module's VideoInterface. The manager lives
// from the VideoPlayer class's initialisation to its clean-up. Main thread only; the lists are
// not locked and the decoding threads never touch the manager.
#include "Modules/Video/Playback/VideoClock.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Modules/VideoInterface.h"

class VideoPlayer;

class VideoManager final : public VideoInterface
{
public:
    VideoManager();
    ~VideoManager() override;

    void UpdateTargetTextures() override;
    void SetPaused(bool paused) override;
    void Update() override;

    // A null or already listed player is refused with a warning.
    void AddVideoPlayer(VideoPlayer* player);
    // Removes the first occurrence from both lists, keeping the others' order.
    void RemoveVideoPlayer(VideoPlayer* player);

    VideoTimeReference& GetClock() { return m_Clock; }
    const dynamic_array<VideoPlayer*>& GetPlayers() const { return m_Players; }
    const dynamic_array<VideoPlayer*>& GetPausedPlayers() const { return m_PausedPlayers; }

private:
    dynamic_array<VideoPlayer*> m_Players;
    dynamic_array<VideoPlayer*> m_PausedPlayers;
    // Real time of the previous update; below 0 when there was none since creation or resume.
    double m_LastRealTime = -1.0;
    VideoTimeReference m_Clock;
};

// The singleton, or null before the VideoPlayer class is initialised and after its clean-up.
VideoManager* GetVideoManager();
// The VideoPlayer class's initialisation and clean-up hooks.
void CreateVideoManager();
void DestroyVideoManager();
