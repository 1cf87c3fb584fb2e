/*
 * Opens sounds through the kit, follows them while they load, starts channels on them and releases
 * them. Each instance owns its kit sound and sits in at most one manager list (loading, loaded or
 * disposed) through its single m_ManagerNode. CreateFMODSound builds an instance,
 * IntegrateFMODSound files it, Update advances loads and starts waiting channels, and DisposeSound
 * queues it for Update to delete. Handles share a counted link that is cleared before the instance
 * goes, so a handle left behind reads null.
 */
#include "Modules/Audio/sound/SoundManager.h"

#include <cstring>
#include "Modules/Audio/AudioKitCallbacks.h"
#include "Modules/Audio/AudioManager.h"
#include "Modules/Audio/SampleClip.h"
#include "Modules/Audio/sound/SoundChannel.h"
#include "Runtime/Core/Hash/CRC32.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Threads/ThreadId.h"

using namespace SoundKit;

namespace
{
// Hashed once, on the first call, without the terminating zero. The constructor stamps the result
// on each instance's record and SoundInstanceFromUserData compares it, so the text matters only as
// the source of one fixed number.
uint32_t SoundUserDataTag()
{
    static const char kType[] = "static const char* SoundUserDataGeneric::GetUserDataString() [with T = SoundHandle::Instance]";
    static const uint32_t tag = CRC32End(CRC32Update(CRC32Begin(), kType, sizeof(kType) - 1));
    return tag;
}

// The sound to play: the sub-sound the instance asked for, or the whole sound when it has none.
void ResolveSubSound(SoundHandleInstance& instance, Sound*& fsb, Sound*& sound, int32_t subsoundIndex, bool* resolvedSubSound)
{
    // `fsb` and `sound` refer to the instance's own m_FSB and m_Sound, so assigning them here
    // changes who owns what. With a sub-sound, m_FSB keeps the parent and m_Sound names the child.
    int numSubSounds = 0;
    AUDIO_KIT_CHECK(fsb->getNumSubSounds(&numSubSounds));
    Sound* subSound = nullptr;
    // A failed or null lookup falls through to the whole sound, so an index that names nothing
    // still leaves something to play.
    if (numSubSounds > 0 && fsb->getSubSound(subsoundIndex, &subSound) == OK && subSound)
    {
        sound = subSound;
        *resolvedSubSound = true;
        return;
    }
    sound = fsb;
    // A null m_FSB tells the destructor and the memory query that m_Sound is itself the sound to
    // release or measure.
    fsb = nullptr;
    *resolvedSubSound = false;
    (void)instance;
}
} // namespace

void ReportCallOffMainThread(const char* signature)
{
    // Logs and returns; it does nothing to stop the call it reports.
    ErrorStringFormat("Function %s may only be called from main thread!", signature);
}

SoundHandle::SoundHandle(SoundHandleInstance* instance)
{
    // An instance that has already left its handles has no link, so a handle made from it is
    // empty.
    if (instance && instance->m_Link)
    {
        m_Link = instance->m_Link;
        m_Link->AddReference();
    }
}

SoundHandle::SoundHandle(const SoundHandle& other) : m_Link(other.m_Link)
{
    if (m_Link)
        m_Link->AddReference();
}

SoundHandle& SoundHandle::operator=(const SoundHandle& other)
{
    if (other.m_Link)
        other.m_Link->AddReference();
    Release();
    m_Link = other.m_Link;
    return *this;
}

void SoundHandle::Release()
{
    SoundWeakLink<SoundHandleInstance>* link = m_Link;
    if (!link)
        return;
    m_Link = nullptr;
    // The instance is fetched before the reference is dropped, because that may be the link's last
    // one. The check that follows must come after the drop, so that it sees the lowered count.
    SoundHandleInstance* instance = link->Get();
    link->Release();
    if (instance)
        instance->ReleaseIfNotReferenced();
}

SoundHandleInstance* SoundHandle::Get() const
{
    return m_Link ? m_Link->Get() : nullptr;
}

SoundHandleInstance::SoundHandleInstance()
{
    m_ManagerNode.owner = this;
    m_UserData.typeTag = SoundUserDataTag();
    m_UserData.owner = this;
    // A ring of one lets linking and unlinking work without null tests.
    m_PrevSibling = m_NextSibling = this;
    // The instance holds one reference to its own link, so a count of 1 means that no handle is
    // left.
    m_Link = TOVAN_NEW(SoundWeakLink<SoundHandleInstance>, kMemAudio)(this);
}

SoundHandleInstance::~SoundHandleInstance()
{
    // Channels play from the kit sound, so they have to stop before it is released.
    StopChannelsAndLeaveHandles();
    // One release is enough: when m_FSB is set, m_Sound is either null or a sub-sound that goes
    // with its parent. After a failed open both are null and nothing is released.
    if (m_FSB)
        AUDIO_KIT_CHECK(m_FSB->release());
    else if (m_Sound)
        AUDIO_KIT_CHECK(m_Sound->release());
    // Update deletes the head of m_DisposedSounds in a loop and depends on this removal to move
    // the head on.
    SoundList<SoundHandleInstance>::Remove(m_ManagerNode);
    if (m_Clip)
        m_Clip->Release();
}

void SoundHandleInstance::ReleaseIfNotReferenced()
{
    // Only the instance's own reference remains at 1. A sound still loading is spared here even
    // when its last handle goes.
    if (m_Link && m_Link->GetReferenceCount() == 1 && (m_LoadState == kSoundLoaded || m_LoadState == kSoundFailed))
    {
        if (SoundManager* manager = GetSoundManager())
            manager->DisposeSound(this);
    }
}

// Both Dispose and the destructor call this, so a second run must do no harm: the link is then
// null and the sibling ring already holds one.
void SoundHandleInstance::StopChannelsAndLeaveHandles()
{
    // Each stop removes the wrapper from the list, through the kit's end callback or at once.
    while (SoundChannelInstance* wrapper = m_Channels.front())
        wrapper->Stop();
    if (m_Link)
    {
        // Clearing makes each remaining handle read null, while the link object lives on until the
        // last of them lets go.
        m_Link->Clear();
        m_Link->Release();
        m_Link = nullptr;
    }
    UnlinkSibling();
}

// Inserts directly after this instance: in the ring A, B, linking C after A gives A, C, B. The
// sibling leaves its old ring first, and m_NextSibling is changed last because the lines before it
// still need the old successor.
void SoundHandleInstance::LinkSiblingAfterThis(SoundHandleInstance& sibling)
{
    sibling.UnlinkSibling();
    sibling.m_PrevSibling = this;
    sibling.m_NextSibling = m_NextSibling;
    m_NextSibling->m_PrevSibling = &sibling;
    m_NextSibling = &sibling;
}

void SoundHandleInstance::UnlinkSibling()
{
    m_PrevSibling->m_NextSibling = m_NextSibling;
    m_NextSibling->m_PrevSibling = m_PrevSibling;
    m_PrevSibling = m_NextSibling = this;
}

float SoundHandleInstance::GetFrequency() const
{
    float frequency = 0.0f;
    // A failed query becomes 0 here without being logged.
    if (m_LoadState == kSoundLoaded && m_Sound && m_Sound->getDefaults(&frequency, nullptr, nullptr, nullptr) != OK)
        frequency = 0.0f;
    return frequency;
}

void SoundHandleInstance::Dispose()
{
    CheckMainThread("void SoundHandle::Instance::Dispose()");
    // The extra reference keeps the count above 1 while channels stop, so handles dropped on the
    // way cannot queue the sound early. The link is cleared before `hold` goes out of scope, so
    // its own release finds no instance.
    SoundHandle hold(this);
    StopChannelsAndLeaveHandles();
    if (SoundManager* manager = GetSoundManager())
        manager->DisposeSound(this);
}

SoundChannel SoundHandle::CreateChannel(bool paused)
{
    CheckMainThread("SoundChannel SoundHandle::CreateChannel(bool)");
    SoundHandleInstance* instance = Get();
    if (!instance || instance->m_LoadState == kSoundFailed)
        return SoundChannel();
    // The handle passes itself by reference because a busy stream may replace it: afterwards it
    // can name a new sibling instead of this instance.
    return instance->CreateChannel(*this, paused);
}

SoundChannel SoundHandleInstance::CreateChannel(SoundHandle& handle, bool paused)
{
    CheckMainThread("SoundChannel SoundHandle::Instance::CreateChannel(SoundHandle&, bool)");
    SoundManager* manager = GetSoundManager();
    if (!manager || m_LoadState == kSoundFailed)
        return SoundChannel();
    if (m_Disposed)
    {
        ErrorStringFormat("Error: Trying to play disposed sound!\n");
        return SoundChannel();
    }
    if ((m_Flags & kSoundFlagStreamed) && !m_Channels.empty())
    {
        // A stream feeds one channel: a second one opens the same data afresh.
        SoundHandleInstance* sibling = nullptr;
        if (manager->CreateFMODSound(&sibling, m_Resource.m_Source.c_str(), m_Mode, m_Resource.m_Size, m_Resource.m_Offset, nullptr, GetClip()) != OK)
            return SoundChannel();
        SoundHandle siblingHandle = manager->IntegrateFMODSound(sibling, m_Resource, m_Flags, m_SubsoundIndex, kSoundLoading);
        // Joining the ring lets a memory query over siblings count both openings of the data.
        LinkSiblingAfterThis(*sibling);
        if (sibling->m_LoadState == kSoundFailed)
        {
            manager->DisposeSound(sibling);
            return SoundChannel();
        }
        handle = siblingHandle;
        // A blocking open comes back already loaded. The sibling has no channels yet, so this call
        // cannot open another stream and goes one level deep.
        if (sibling->m_LoadState == kSoundLoaded)
            return sibling->CreateChannel(handle, paused);
        SoundChannel channel = SoundChannel::Create(handle, paused);
        // The channel waits here until Update sees the sibling loaded. It joins m_Channels as
        // well, so that stopping the sound reaches it and a further play request finds the stream
        // taken.
        sibling->m_PendingChannels.push_back(channel.Get()->m_PendingNode);
        sibling->m_Channels.push_back(channel.Get()->m_SoundNode);
        return channel;
    }
    SoundChannel channel = SoundChannel::Create(handle, paused);
    SoundChannelInstance* wrapper = channel.Get();
    if (m_LoadState != kSoundLoaded)
    {
        m_PendingChannels.push_back(wrapper->m_PendingNode);
        m_Channels.push_back(wrapper->m_SoundNode);
        return channel;
    }
    return StartChannel(channel);
}

SoundChannel SoundHandleInstance::StartChannel(const SoundChannel& channel)
{
    SoundChannelInstance* wrapper = channel.Get();
    Channel* kitChannel = nullptr;
    // Started paused whatever the caller asked for, so that the wrapper is attached before
    // anything is heard; the caller's wish went to SoundChannel::Create. The manager is not tested
    // for null because CreateChannel has already done so.
    const Result result = GetSoundManager()->m_System.playSound(CHANNEL_FREE, m_Sound, true, &kitChannel);
    if (result == OK && kitChannel)
    {
        wrapper->SetFMODChannel(kitChannel);
        m_Channels.push_back(wrapper->m_SoundNode);
        return channel;
    }
    if (result == ERR_NOTREADY)
    {
        WarningStringFormat("Streaming system overload -- deferring playback. FMOD Error: %s", (SoundKit::ErrorString)(result));
        m_PendingChannels.push_back(wrapper->m_PendingNode);
        m_Channels.push_back(wrapper->m_SoundNode);
        return channel;
    }
    // Running out of channels is a limit rather than a breakdown, so it only warns. An OK result
    // without a channel also ends up here and is printed as ERR_INTERNAL, since the text for OK
    // would hide the failure.
    if (result == ERR_CHANNEL_ALLOC)
        WarningStringFormat("Ran out of virtual channels. Sound will not be played.");
    else
        ErrorStringFormat("Sound could not be played. FMOD Error: %s", (SoundKit::ErrorString)(result == OK ? ERR_INTERNAL : result));
    wrapper->Stop();
    return SoundChannel();
}

// Moves at most one step per call: from loading to loaded, or through the sub-sound state when one
// was resolved, or to failed. Loaded and failed are final here.
void SoundHandleInstance::UpdateLoadState()
{
    OpenState state = OPENSTATE_LOADING;
    if (m_LoadState == kSoundLoading)
    {
        // A failed query is not taken for a failed load: the state stays as it is and the next
        // call asks again.
        if (m_FSB->getOpenState(&state, nullptr, nullptr) != OK)
            return;
        if (state == OPENSTATE_ERROR)
            m_LoadState = kSoundFailed;
        else if (state == OPENSTATE_READY)
        {
            bool subSound = false;
            ResolveSubSound(*this, m_FSB, m_Sound, m_SubsoundIndex, &subSound);
            m_LoadState = subSound ? kSoundLoadingSubSound : kSoundLoaded;
            if (!subSound)
                AUDIO_KIT_CHECK(m_Sound->setUserData(&m_UserData));
        }
    }
    else if (m_LoadState == kSoundLoadingSubSound)
    {
        if (m_Sound->getOpenState(&state, nullptr, nullptr) != OK)
            return;
        if (state == OPENSTATE_READY)
        {
            // The record goes on the sub-sound, the object that is played, once it is open.
            // SoundInstanceFromUserData turns that pointer back into the instance.
            AUDIO_KIT_CHECK(m_Sound->setUserData(&m_UserData));
            m_LoadState = kSoundLoaded;
        }
        else if (state == OPENSTATE_ERROR)
            m_LoadState = kSoundFailed;
    }
}

SoundManager::~SoundManager()
{
    CheckMainThread("SoundManager::~SoundManager()");
    // Each call moves the head to the disposed list, which ends the loop. This relies on no
    // disposed sound being in the list, because DisposeSound ignores one and the head would stay
    // put.
    while (SoundHandleInstance* instance = m_LoadedSounds.front())
        DisposeSound(instance);
    while (SoundHandleInstance* instance = m_LoadingSounds.front())
        DisposeSound(instance);
    FlushDisposedSounds();
    // Every sound stopped its wrappers; any left belong to no sound and are only forgotten.
    while (SoundChannelInstance* wrapper = m_AllChannels.front())
        SoundList<SoundChannelInstance>::Remove(wrapper->m_ManagerNode);
    while (SoundChannelInstance* wrapper = m_RetryChannels.front())
        SoundList<SoundChannelInstance>::Remove(wrapper->m_RetryNode);
    while (SampleClip* clip = m_ModifiedClips.front())
        SoundList<SampleClip>::Remove(clip->GetModifiedClipNode());
}

Result SoundManager::CreateFMODSound(SoundHandleInstance** out, const char* nameOrData, Mode mode, uint64_t length, uint64_t fileOffset,
    CreateSoundExInfo* exInfo, SampleClip* clip)
{
    if (!out)
        return ERR_INVALID_PARAM;
    CreateSoundExInfo built = {};
    // Only a description built here has its type hint changed between attempts. A caller's own
    // description keeps its hint, but its userData is overwritten below.
    const bool ownInfo = exInfo == nullptr;
    if (ownInfo)
    {
        built.cbSize = sizeof(built);
        // Lengths and offsets beyond the kit's 32-bit range cannot name a part of a file it reads.
        built.length = length > 0xFFFFFFFFull ? 0xFFFFFFFFu : unsigned(length);
        built.fileOffset = fileOffset > 0xFFFFFFFFull ? 0xFFFFFFFFu : unsigned(fileOffset);
        // The hint makes blocking opens try the bank format first; a wrong guess costs the one
        // retry below.
        if (!(mode & MODE_NONBLOCKING))
            built.suggestedSoundType = SOUND_TYPE_BANK;
        exInfo = &built;
    }
    SoundHandleInstance* instance = TOVAN_NEW(SoundHandleInstance, kMemAudio)();
    instance->m_LoadState = (mode & MODE_NONBLOCKING) ? kSoundLoading : kSoundLoadingSubSound;
    instance->m_Mode = mode;
    // The reference is on the clip's link, not the clip, so a sound does not keep its clip alive.
    // The destructor gives it back.
    if (SoundWeakLink<SampleClip>* link = clip ? clip->GetClipLink() : nullptr)
    {
        link->AddReference();
        instance->m_Clip = link;
    }
    // Set before the open so that the record is already in place if the kit calls back while
    // createSound runs.
    exInfo->userData = &instance->m_UserData;

    Sound* sound = nullptr;
    Result result = m_System.createSound(nameOrData, mode, exInfo, &sound);
    if (result == ERR_FORMAT)
    {
        // Dropping the hint lets the kit work out the format for itself on the second attempt.
        if (ownInfo)
            built.suggestedSoundType = SOUND_TYPE_UNKNOWN;
        result = m_System.createSound(nameOrData, mode, exInfo, &sound);
    }
    if (result != OK)
    {
        // Only a text name is printed: user sounds and in-memory data have none.
        const bool named = nameOrData && !(mode & (MODE_OPENUSER | MODE_OPENMEMORY));
        ErrorStringFormat("Error: Cannot create FMOD::Sound instance for resource %s, (%s)", named ? nameOrData : "(user sound)",
            (SoundKit::ErrorString)(result));
        // Both sound pointers are still null, so the destructor releases no kit sound but does
        // return the clip link's reference.
        TOVAN_DELETE(instance, kMemAudio);
        *out = nullptr;
        return result;
    }
    // The new sound is held in m_FSB until ResolveSubSound decides whether it is a parent or the
    // sound to play.
    instance->m_FSB = sound;
    instance->m_Sound = nullptr;
    *out = instance;
    return OK;
}

SoundHandle SoundManager::IntegrateFMODSound(SoundHandleInstance* instance, const StreamedResource& resource, uint32_t flags,
    int32_t subsoundIndex, SoundLoadState state)
{
    CheckMainThread("SoundHandle SoundManager::IntegrateFMODSound(SoundHandle::Instance*, const StreamedResource&, UInt32, int, SoundHandleShared::LoadState)");
    if (!instance)
        return SoundHandle();
    // Sounds opened without MODE_NONBLOCKING skip the loading list: the sub-sound is resolved now
    // and the state passed in is replaced by loaded.
    if (state == kSoundLoading && !(instance->m_Mode & MODE_NONBLOCKING) && instance->m_FSB)
    {
        // Opened blocking: the sound is ready now.
        bool subSound = false;
        instance->m_SubsoundIndex = subsoundIndex;
        ResolveSubSound(*instance, instance->m_FSB, instance->m_Sound, subsoundIndex, &subSound);
        state = kSoundLoaded;
    }
    instance->m_SubsoundIndex = subsoundIndex;
    instance->m_LoadState = state;
    instance->m_Flags = flags;
    instance->m_Resource = resource;
    // m_Sound is still null for a non-blocking open; UpdateLoadState attaches the record later in
    // that case.
    if (instance->m_Sound)
        AUDIO_KIT_CHECK(instance->m_Sound->setUserData(&instance->m_UserData));
    if (state == kSoundLoaded)
        m_LoadedSounds.push_back(instance->m_ManagerNode);
    else
        m_LoadingSounds.push_back(instance->m_ManagerNode);
    // This is the first handle. If the caller drops it without a copy and the sound is loaded, the
    // sound is queued for disposal.
    return SoundHandle(instance);
}

SoundHandleInstance* SoundInstanceFromUserData(void* userData)
{
    const SoundUserData* record = static_cast<const SoundUserData*>(userData);
    // The kit hands back a bare pointer, so the tag is compared before the owner is cast. Any
    // non-null pointer passed in must at least be readable as a SoundUserData.
    if (!record || record->typeTag != SoundUserDataTag())
        return nullptr;
    return static_cast<SoundHandleInstance*>(record->owner);
}

SoundManager* GetSoundManager()
{
    // Null while there is no audio manager, which is why callers test the result.
    AudioManager* manager = GetAudioManagerPtr();
    return manager ? manager->GetSoundManager() : nullptr;
}

void SoundManager::DestroyInstance(SoundHandleInstance* instance)
{
    if (instance)
        TOVAN_DELETE(instance, kMemAudio);
}

SoundHandle SoundManager::GetHandleFromFMODSound(SoundHandleInstance* instance, uint32_t flags)
{
    CheckMainThread("SoundHandle SoundManager::GetHandleFromFMODSound(SoundHandle::Instance*, UInt32, SampleClip*)");
    Sound* sound = instance ? (instance->m_FSB ? instance->m_FSB : instance->m_Sound) : nullptr;
    if (!sound)
        return SoundHandle();
    for (SoundHandleInstance* loaded = m_LoadedSounds.front(); loaded; loaded = m_LoadedSounds.next(loaded->m_ManagerNode))
    {
        // When a loaded instance already wraps this kit sound, that one is returned and the
        // instance passed in is left as it was.
        if (loaded->m_LoadState == kSoundLoaded && loaded->m_Sound == sound)
            return SoundHandle(loaded);
    }
    // The sound goes back into m_FSB because both IntegrateFMODSound and UpdateLoadState look
    // there for a sound in the loading state.
    instance->m_FSB = sound;
    instance->m_Sound = nullptr;
    return IntegrateFMODSound(instance, StreamedResource(), flags, -1, kSoundLoading);
}

Result SoundManager::CreateSoundInternal(const char* nameOrData, Mode mode, CreateSoundExInfo* exInfo, SoundHandle& handle, uint32_t flags,
    SampleClip* clip)
{
    CheckMainThread("FMOD_RESULT SoundManager::CreateSoundInternal(const char*, FMOD_MODE, FMOD_CREATESOUNDEXINFO*, SoundHandle&, UInt32, SampleClip*)");
    SoundHandleInstance* instance = nullptr;
    const Result result = CreateFMODSound(&instance, nameOrData, mode, 0, 0, exInfo, clip);
    if (result != OK)
    {
        handle = SoundHandle();
        return result;
    }
    // No sub-sound is looked up on this path: the opened sound itself becomes the one to play and
    // is filed as loaded at once.
    instance->m_Sound = instance->m_FSB;
    instance->m_FSB = nullptr;
    handle = IntegrateFMODSound(instance, StreamedResource(), flags, -1, kSoundLoaded);
    return OK;
}

SoundHandle SoundManager::GetHandle(const StreamedResource& resource, int32_t subsoundIndex, Mode mode, uint32_t flags, bool forceNew,
    SampleClip* clip)
{
    CheckMainThread("SoundHandle SoundManager::GetHandle(const StreamedResource&, int, FMOD_MODE, UInt32, SampleClip*, bool)");
    if (!forceNew)
    {
        for (SoundHandleInstance* instance = m_LoadedSounds.front(); instance; instance = m_LoadedSounds.next(instance->m_ManagerNode))
        {
            // Sharing needs the same data, sub-sound and mode, and a sound that is not flagged
            // streamed. `flags` and `clip` take no part, so a reused sound keeps those of its
            // first request. Only loaded sounds are searched: two requests made while the first is
            // still loading open the data twice.
            if (instance->m_Resource == resource && instance->m_SubsoundIndex == subsoundIndex && instance->m_Mode == mode &&
                !(instance->m_Flags & kSoundFlagStreamed))
                return SoundHandle(instance);
        }
    }
    SoundHandleInstance* instance = nullptr;
    if (CreateFMODSound(&instance, resource.m_Source.c_str(), mode, resource.m_Size, resource.m_Offset, nullptr, clip) != OK)
        return SoundHandle();
    return IntegrateFMODSound(instance, resource, flags, subsoundIndex, kSoundLoading);
}

void SoundManager::RegisterModifiedClip(SampleClip& clip)
{
    CheckMainThread("void SoundManager::RegisterModifiedClip(SampleClip*)");
    // push_back unlinks the node first, so registering a clip twice leaves it in the list once, at
    // the tail.
    m_ModifiedClips.push_back(clip.GetModifiedClipNode());
}

void SoundManager::UnloadClip(SampleClip& clip)
{
    CheckMainThread("void SoundManager::UnloadClip(SampleClip*)");
    // A sound whose clip died is an orphan of the same data: it goes with the clip's own.
    auto belongs = [&](const SoundHandleInstance& instance) {
        SampleClip* owner = instance.GetClip();
        return owner == &clip || (!owner && instance.m_Resource == clip.GetResource());
    };
    // Stopping a sound's channels may dispose of others, so each search starts at the head; a
    // disposed sound has left both lists.
    for (SoundList<SoundHandleInstance>* list : {&m_LoadingSounds, &m_LoadedSounds})
    {
        for (;;)
        {
            SoundHandleInstance* found = list->front();
            while (found && !belongs(*found))
                found = list->next(found->m_ManagerNode);
            if (!found)
                break;
            found->Dispose();
            // Dispose finds its manager through GetSoundManager, which may be null. This call
            // makes sure that the sound leaves the list, or the search would find it again without
            // end; after a complete Dispose it returns at once.
            DisposeSound(found);
        }
    }
    FlushDisposedSounds();
    SoundList<SampleClip>::Remove(clip.GetModifiedClipNode());
}

void SoundManager::Update()
{
    CheckMainThread("void SoundManager::Update()");
    UpdateChannels();
    int32_t visited = 0;
    for (SoundHandleInstance* instance = m_LoadingSounds.front(); instance;)
    {
        // Read before anything else, because the instance may move to another list below and its
        // node would then lead there.
        SoundHandleInstance* next = m_LoadingSounds.next(instance->m_ManagerNode);
        ++instance->m_UpdateCount;
        ++visited;
        instance->UpdateLoadState();
        if (instance->m_LoadState == kSoundLoaded)
        {
            for (SoundChannelInstance* wrapper = instance->m_PendingChannels.front(); wrapper;)
            {
                // Also read ahead: a successful start takes the wrapper off the pending list and
                // clears its links.
                SoundChannelInstance* nextWrapper = instance->m_PendingChannels.next(wrapper->m_PendingNode);
                StartPendingChannel(*instance, *wrapper);
                wrapper = nextWrapper;
            }
            // push_back takes the node off the loading list itself, so no separate removal is
            // needed.
            m_LoadedSounds.push_back(instance->m_ManagerNode);
        }
        else if (instance->m_LoadState == kSoundFailed)
            DisposeSound(instance);
        instance = next;
    }
    // Counts the sounds visited, including those that finished in this pass: with 5 visited and 2
    // now loaded it reports 5, and the 2 also appear in numLoaded.
    m_Statistics.numLoading = visited;
    m_Statistics.numLoaded = int32_t(m_LoadedSounds.size());
    m_Statistics.numDisposed = int32_t(m_DisposedSounds.size());
    m_Statistics.numDisposedLoading = 0;
    // Has to run before the loop below, which empties the list.
    for (SoundHandleInstance* instance = m_DisposedSounds.front(); instance; instance = m_DisposedSounds.next(instance->m_ManagerNode))
        m_Statistics.numDisposedLoading += instance->m_LoadState == kSoundLoading || instance->m_LoadState == kSoundLoadingSubSound;
    // A disposed sound is released whatever its open state: the kit cancels an open under way,
    // so a stalled download or stream never holds the frame.
    while (SoundHandleInstance* instance = m_DisposedSounds.front())
        TOVAN_DELETE(instance, kMemAudio);
}

void SoundManager::UpdateChannels()
{
    CheckMainThread("void SoundManager::UpdateChannels()");
    for (SoundChannelInstance* wrapper = m_RetryChannels.front(); wrapper;)
    {
        // Fetched first so that the walk survives a wrapper leaving the list during its own
        // update.
        SoundChannelInstance* next = m_RetryChannels.next(wrapper->m_RetryNode);
        wrapper->Update();
        wrapper = next;
    }
}

bool SoundManager::StartPendingChannel(SoundHandleInstance& instance, SoundChannelInstance& wrapper)
{
    Channel* kitChannel = nullptr;
    const Result result = m_System.playSound(CHANNEL_FREE, instance.m_Sound, true, &kitChannel);
    if (result == OK && kitChannel)
    {
        // Unlike in StartChannel, the wrapper joined m_Channels when it was queued, so only its
        // pending entry is removed.
        SoundList<SoundChannelInstance>::Remove(wrapper.m_PendingNode);
        wrapper.SetFMODChannel(kitChannel);
        return true;
    }
    if (result == ERR_CHANNEL_ALLOC)
        WarningStringFormat("Ran out of virtual channels. Sound will not be played.");
    else if (result == ERR_NOTREADY)
        WarningStringFormat("Streaming system overload -- deferring playback. FMOD Error: %s", (SoundKit::ErrorString)(result));
    else
        ErrorStringFormat("Sound could not be played. FMOD Error: %s", (SoundKit::ErrorString)(result == OK ? ERR_INTERNAL : result));
    return false;
}

// Only queues the sound; Update deletes it, so pointers to the instance stay valid until then.
// push_back pulls it out of the loading or loaded list, and the flag prevents a second queueing
// and makes CreateChannel refuse it.
void SoundManager::DisposeSound(SoundHandleInstance* instance)
{
    if (!instance || instance->m_Disposed)
        return;
    m_DisposedSounds.push_back(instance->m_ManagerNode);
    instance->m_Disposed = true;
}

// Runs a complete Update, so other sounds may finish loading and waiting channels may start during
// a flush.
void SoundManager::FlushDisposedSounds()
{
    CheckMainThread("void SoundManager::FlushDisposedSounds()");
    // Update releases every disposed sound at once, opening or not: nothing is left to wait for.
    Update();
    m_System.update();
}

// Polls without sleeping. Two steps take a sound that is ready through both loading states; one
// still opening stays as it is and also returns true, so true means "not failed" rather than
// "loaded". The instance must not be null, and it stays in its list until Update files it.
bool SoundManager::AwaitLoadingNotFailed(SoundHandleInstance* instance)
{
    CheckMainThread("bool SoundManager::AwaitLoading(SoundHandle::Instance*)");
    for (int poll = 0; poll < 2 && instance->m_LoadState != kSoundLoaded && instance->m_LoadState != kSoundFailed; ++poll)
        instance->UpdateLoadState();
    return instance->m_LoadState != kSoundFailed;
}
