#pragma once
// The sound layer under the clips: it owns every kit sound the engine opens, shares loaded
// sounds between their users, polls sounds still opening once a frame, and releases sounds whose
// last handle went.
// Threads: main thread, except CreateFMODSound (the loading thread opens clip sounds).
#include <atomic>
#include <cstdint>
#include "External/SoundKit/SoundKit.h"
#include "Modules/Audio/sound/SoundList.h"
#include "Modules/Audio/sound/SoundWeakLink.h"
#include "Runtime/Files/StreamedResource.h"
#include "Runtime/Threads/ThreadId.h"

class SoundHandleInstance;
class SampleClip;
class SoundChannel;
class SoundChannelInstance;

enum SoundLoadState : int32_t
{
    kSoundNotLoaded = 0,
    kSoundLoading = 1,
    kSoundLoadingSubSound = 2,
    kSoundLoaded = 3,
    kSoundFailed = 4,
};

enum SoundFlags : uint32_t
{
    // The kit sound feeds one channel at a time, so it is never shared.
    kSoundFlagStreamed = 1u << 0,
};

class SoundHandle
{
public:
    SoundHandle() = default;
    explicit SoundHandle(SoundHandleInstance* instance);
    SoundHandle(const SoundHandle& other);
    SoundHandle& operator=(const SoundHandle& other);
    ~SoundHandle() { Release(); }

    void Release();
    SoundHandleInstance* Get() const;
    SoundHandleInstance* operator->() const { return Get(); }
    bool IsValid() const { return Get() != nullptr; }
    // A channel on the sound, started paused or waiting for the sound to open; an empty channel
    // when the handle is empty or the sound failed.
    SoundChannel CreateChannel(bool paused);

private:
    SoundWeakLink<SoundHandleInstance>* m_Link = nullptr;
};

class SoundHandleInstance
{
public:
    SoundHandleInstance();
    ~SoundHandleInstance();

    SoundLoadState GetLoadState() const { return m_LoadState; }
    SoundKit::Sound* GetSound() const { return m_Sound; }
    // The kit sound of an instance not yet made into a handle (CreateFMODSound's result).
    SoundKit::Sound* GetPendingSound() const { return m_FSB; }
    bool IsDisposed() const { return m_Disposed; }
    void ReleaseIfNotReferenced();
    // Polls the kit once; moves the state on when the open finished or failed.
    void UpdateLoadState();
    // `handle` is the caller's hold on this sound: a stream already playing re-points it to a
    // fresh sibling opened from the same data.
    SoundChannel CreateChannel(SoundHandle& handle, bool paused);
    // Forced disposal: stops every channel and leaves every handle reading null.
    void Dispose();
    // The sound's default frequency; 0 while it is not open.
    float GetFrequency() const;
    size_t GetChannelCount() const { return m_Channels.size(); }
    size_t GetPendingChannelCount() const { return m_PendingChannels.size(); }
    SoundHandleInstance* GetNextSibling() const { return m_NextSibling; }
    // The clip that opened the sound, or null when it had none or it is gone.
    SampleClip* GetClip() const { return m_Clip ? m_Clip->Get() : nullptr; }

private:
    friend class SoundManager;
    friend class SoundHandle;
    friend class SoundHandleAPI;

    SoundListNode<SoundHandleInstance> m_ManagerNode;
    SoundUserData m_UserData;
    int32_t m_SubsoundIndex = -1;
    SoundList<SoundChannelInstance> m_Channels;
    SoundKit::Sound* m_FSB = nullptr;
    SoundKit::Sound* m_Sound = nullptr;
    SoundLoadState m_LoadState = kSoundNotLoaded;
    SoundKit::Mode m_Mode = 0;
    uint32_t m_Flags = 0;
    StreamedResource m_Resource;
    SoundList<SoundChannelInstance> m_PendingChannels;
    // The ring of instances opened from one resource for one user (a ring of one at first).
    SoundHandleInstance* m_PrevSibling;
    SoundHandleInstance* m_NextSibling;
    int32_t m_UpdateCount = 0;
    bool m_Disposed = false;
    SoundWeakLink<SoundHandleInstance>* m_Link;
    // A counted reference to the owning clip's link: the clip's death clears it, so the sound
    // never keeps its clip alive.
    SoundWeakLink<SampleClip>* m_Clip = nullptr;

    // Stops every channel and clears the link, so that every handle reads null.
    void StopChannelsAndLeaveHandles();
    void LinkSiblingAfterThis(SoundHandleInstance& sibling);
    void UnlinkSibling();
    SoundChannel StartChannel(const SoundChannel& channel);
};

class SoundManager
{
public:
    explicit SoundManager(SoundKit::System& system) : m_System(system) {}
    ~SoundManager();

    SoundHandle GetHandle(const StreamedResource& resource, int32_t subsoundIndex, SoundKit::Mode mode, uint32_t flags, bool forceNew,
        SampleClip* clip = nullptr);
    // Any thread: the instance is in no list until it is integrated. `clip`, when given, becomes
    // the instance's owner through a new reference to the clip's link.
    SoundKit::Result CreateFMODSound(SoundHandleInstance** out, const char* nameOrData, SoundKit::Mode mode, uint64_t length, uint64_t fileOffset,
        SoundKit::CreateSoundExInfo* exInfo, SampleClip* clip = nullptr);
    SoundHandle IntegrateFMODSound(SoundHandleInstance* instance, const StreamedResource& resource, uint32_t flags, int32_t subsoundIndex,
        SoundLoadState state);
    void DestroyInstance(SoundHandleInstance* instance);
    // Wraps an instance a caller made with CreateFMODSound (the loading thread, for example);
    // an instance whose sound is already loaded here gives a handle on that one.
    SoundHandle GetHandleFromFMODSound(SoundHandleInstance* instance, uint32_t flags);
    // Synchronous creation from creation info the caller built (sounds made by scripts): the
    // caller's handle is replaced by the new sound, or emptied on failure.
    SoundKit::Result CreateSoundInternal(const char* nameOrData, SoundKit::Mode mode, SoundKit::CreateSoundExInfo* exInfo, SoundHandle& handle,
        uint32_t flags, SampleClip* clip = nullptr);

    // Moves the clip to the tail of the modified-clip list (it is listed once).
    void RegisterModifiedClip(SampleClip& clip);
    // Disposes of every sound of the clip, and of clipless sounds of its resource, releases
    // them, and takes the clip out of the modified-clip list.
    void UnloadClip(SampleClip& clip);
    size_t GetModifiedClipCount() const { return m_ModifiedClips.size(); }

    void Update();
    // Once a frame: each wrapper retries what the kit was not ready for. Only wrappers with
    // something to retry are visited, so a frame of many playing channels costs nothing here.
    void UpdateChannels();
    void DisposeSound(SoundHandleInstance* instance);
    // Destroys every disposed sound; a sound still opening is released too (the kit cancels the
    // open), so this never waits on a stalled download or stream.
    void FlushDisposedSounds();
    // Polls a sound still opening at most twice without blocking. True unless the sound failed:
    // a sound that is still opening answers true, so callers that need it loaded test the state.
    bool AwaitLoadingNotFailed(SoundHandleInstance* instance);

    size_t GetLoadingCount() const { return m_LoadingSounds.size(); }
    size_t GetLoadedCount() const { return m_LoadedSounds.size(); }
    size_t GetDisposedCount() const { return m_DisposedSounds.size(); }
    size_t GetChannelCount() const { return m_AllChannels.size(); }
    // What the last Update saw: loading sounds visited, loaded sounds, disposed sounds before
    // destruction and the disposed ones still opening.
    struct Statistics
    {
        int32_t numLoading;
        int32_t numLoaded;
        int32_t numDisposed;
        int32_t numDisposedLoading;
    };
    Statistics GetStatistics() const { return m_Statistics; }
    SoundKit::System& GetSystem() const { return m_System; }

private:
    friend class SoundChannelInstance;
    friend class SoundHandleInstance;
    // Starts a kit channel for a wrapper waiting on a sound that just opened; false leaves it
    // waiting.
    bool StartPendingChannel(SoundHandleInstance& instance, SoundChannelInstance& wrapper);

    SoundKit::System& m_System;
    SoundList<SoundChannelInstance> m_AllChannels;
    SoundList<SoundChannelInstance> m_RetryChannels;
    SoundList<SoundHandleInstance> m_LoadingSounds;
    SoundList<SoundHandleInstance> m_LoadedSounds;
    SoundList<SoundHandleInstance> m_DisposedSounds;
    SoundList<SampleClip> m_ModifiedClips;
    Statistics m_Statistics = {};
};

// The engine's instance behind a kit sound's user data; null for a missing record or a foreign
// tag. Any thread.
SoundHandleInstance* SoundInstanceFromUserData(void* userData);

// The running sound system's sound layer; null while there is none.
SoundManager* GetSoundManager();

// Off the main thread logs "Function <signature> may only be called from main thread!" and goes
// on: the caller's work is not refused. Inline: every channel call of every frame makes it.
void ReportCallOffMainThread(const char* signature);
inline void CheckMainThread(const char* signature)
{
    if (!IsMainThread()) [[unlikely]]
        ReportCallOffMainThread(signature);
}
