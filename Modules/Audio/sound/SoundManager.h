#pragma once
// The sound layer under the clips: it owns every kit sound the engine opens, shares loaded
// sounds between their users, polls sounds still opening once a frame, and releases sounds whose
// last handle went.
// Threads: main thread, except CreateFMODSound (the loading thread opens clip sounds).
#include <atomic>
#include <cstdint>
#include "External/SoundKit/SoundKit.h"
#include "Modules/Audio/sound/SoundList.h"
#include "Runtime/Files/StreamedResource.h"

class SoundHandleInstance;

// The link handles reach an instance through: it outlives the instance, whose death clears it.
class SoundWeakLink
{
public:
    explicit SoundWeakLink(SoundHandleInstance* target) : m_Target(target) {}
    SoundHandleInstance* Get() const { return m_Target; }
    void Clear() { m_Target = nullptr; }
    void AddReference() { m_References.fetch_add(1, std::memory_order_relaxed); }
    // Frees the link when this was the last reference.
    void Release();
    int32_t GetReferenceCount() const { return m_References.load(std::memory_order_relaxed); }

private:
    SoundHandleInstance* m_Target;
    std::atomic<int32_t> m_References{1};
};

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

// The user data every kit sound of the engine carries: a tag tells it from foreign data.
struct SoundUserData
{
    uint32_t typeTag;
    void* owner;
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

private:
    SoundWeakLink* m_Link = nullptr;
};

class SoundHandleInstance
{
public:
    SoundHandleInstance();
    ~SoundHandleInstance();

    SoundLoadState GetLoadState() const { return m_LoadState; }
    SoundKit::Sound* GetSound() const { return m_Sound; }
    bool IsDisposed() const { return m_Disposed; }
    void ReleaseIfNotReferenced();
    // Polls the kit once; moves the state on when the open finished or failed.
    void UpdateLoadState();

private:
    friend class SoundManager;
    friend class SoundHandle;

    SoundListNode<SoundHandleInstance> m_ManagerNode;
    SoundUserData m_UserData;
    int32_t m_SubsoundIndex = -1;
    SoundKit::Sound* m_FSB = nullptr;
    SoundKit::Sound* m_Sound = nullptr;
    SoundLoadState m_LoadState = kSoundNotLoaded;
    SoundKit::Mode m_Mode = 0;
    uint32_t m_Flags = 0;
    StreamedResource m_Resource;
    int32_t m_UpdateCount = 0;
    bool m_Disposed = false;
    SoundWeakLink* m_Link;
};

class SoundManager
{
public:
    explicit SoundManager(SoundKit::System& system) : m_System(system) {}
    ~SoundManager();

    SoundHandle GetHandle(const StreamedResource& resource, int32_t subsoundIndex, SoundKit::Mode mode, uint32_t flags, bool forceNew);
    SoundKit::Result CreateFMODSound(SoundHandleInstance** out, const char* nameOrData, SoundKit::Mode mode, uint64_t length, uint64_t fileOffset,
        SoundKit::CreateSoundExInfo* exInfo);
    SoundHandle IntegrateFMODSound(SoundHandleInstance* instance, const StreamedResource& resource, uint32_t flags, int32_t subsoundIndex,
        SoundLoadState state);
    void DestroyInstance(SoundHandleInstance* instance);

    void Update();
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

private:
    SoundKit::System& m_System;
    SoundList<SoundHandleInstance> m_LoadingSounds;
    SoundList<SoundHandleInstance> m_LoadedSounds;
    SoundList<SoundHandleInstance> m_DisposedSounds;
};

// The running sound system's sound layer; null while there is none.
SoundManager* GetSoundManager();

// Off the main thread logs "Function <signature> may only be called from main thread!" and goes
// on: the caller's work is not refused.
void CheckMainThread(const char* signature);
