/*
 * Drives the video players from the main loop: each update moves the shared clock on, then the
 * playbacks, then the players in list order. A pause stops the players that are playing and
 * remembers them, and the resume restarts just those. Both lists hold plain pointers, so a player
 * must be removed before it is destroyed.
 */
#include "Modules/Video/Player/VideoManager.h"

#include <algorithm>
#include "Modules/Video/Player/VideoPlayer.h"
#include "Modules/Video/Playback/VideoDecodePasses.h"
#include "Modules/Video/Playback/VideoPlaybackEntryPoints.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Settings/TimeManager.h"

namespace
{
VideoManager* g_VideoManager = nullptr;

// A player that is not in the list is no error: RemoveVideoPlayer also searches the paused list,
// where a player is found only during a pause.
void RemoveFirst(dynamic_array<VideoPlayer*>& list, VideoPlayer* player)
{
    auto it = std::find(list.begin(), list.end(), player);
    if (it != list.end())
        list.erase(it);
}
} // namespace

VideoManager::VideoManager() : m_Players(kMemVideo), m_PausedPlayers(kMemVideo)
{
    m_Clock.Initialize();
}

VideoManager::~VideoManager() = default;

void VideoManager::Update()
{
    TimeManager& time = GetTimeManager();
    if (m_LastRealTime < 0.0)
        m_LastRealTime = time.GetRealtimeSinceStartup();
    const double now = time.GetRealtimeSinceStartup();
    const double delta = now - m_LastRealTime;
    m_LastRealTime = now;
    // The clock moves first, so the playbacks and players updated below already see this frame's
    // time.
    m_Clock.Advance(delta);

    UpdatePlaybacks();
    // A script callback run inside one player's update may add or remove players: the count is
    // read again at every step.
    for (size_t i = 0; i < m_Players.size(); ++i)
        m_Players[i]->Update();
}

void VideoManager::SetPaused(bool paused)
{
    if (paused)
    {
        for (size_t i = 0; i < m_Players.size(); ++i)
        {
            VideoPlayer* player = m_Players[i];
            // A player that was already paused or stopped is not recorded, so the resume does not
            // start it.
            if (!player->IsPlaying())
                continue;
            player->Pause();
            // If pausing took the player out of the manager, RemoveVideoPlayer has already run and
            // would not clear an entry added now.
            if (player->IsAddedToManager())
                m_PausedPlayers.push_back(player);
        }
        NotifyPlayerPaused();
        m_Clock.SetTime(m_Clock.GetTime() + double(GetTimeManager().GetDeltaTime()));
        return;
    }
    for (size_t i = 0; i < m_PausedPlayers.size(); ++i)
        m_PausedPlayers[i]->Play();
    m_PausedPlayers.clear_dealloc();
    NotifyPlayerResumed();
    m_Clock.Resume();
    // The first update after the resume advances the clock by 0, however long the pause was.
    m_LastRealTime = -1.0;
}

void VideoManager::UpdateTargetTextures()
{
    for (size_t i = 0; i < m_Players.size(); ++i)
        m_Players[i]->BlitToTargetTexture();
}

void VideoManager::AddVideoPlayer(VideoPlayer* player)
{
    if (player == nullptr || std::find(m_Players.begin(), m_Players.end(), player) != m_Players.end())
    {
        WarningString("VideoManager::AddVideoPlayer() : Invalid VideoPlayer");
        return;
    }
    m_Players.push_back(player);
}

void VideoManager::RemoveVideoPlayer(VideoPlayer* player)
{
    RemoveFirst(m_Players, player);
    // Otherwise a resume would call Play on a player that has left the manager.
    RemoveFirst(m_PausedPlayers, player);
}

VideoManager* GetVideoManager()
{
    return g_VideoManager;
}

void CreateVideoManager()
{
    g_VideoManager = TOVAN_NEW(VideoManager, kMemVideo)();
    SetVideoInterface(g_VideoManager);
    // The decode shader's materials go before the remaining objects are unloaded.
    GetGlobalCallbacks().beginEngineCleanup.RegisterOnce(&ReleaseVideoDecodeMaterials);
}

void DestroyVideoManager()
{
    // The interface is cleared before the delete so that no caller can fetch a dead manager
    // through it. The playbacks go last, when no manager is left to update them.
    SetVideoInterface(nullptr);
    TOVAN_DELETE(g_VideoManager, kMemVideo);
    g_VideoManager = nullptr;
    ShutdownPlaybacks();
}
