// The system object: settings, start-up and shut-down, the group tree, playing, the update.
#include "External/SoundKit/KitInternal.h"
#include "External/SoundKit/BuiltinUnits.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace SoundKit
{
using namespace Internal;

namespace
{
// Implements the System calls on a SystemImpl looked up from the public handle. Format, block size
// and channel count can be set only until init builds the mix graph from them: the root takes the
// master group's head and the sfxReverb unit, new groups hang under the master, and a started
// channel feeds the master's channelMix. playSound and playDSP meet in StartChannel, which fills a
// slot of channels; update later finds the slots marked ended and runs their END callbacks. close
// stops the output before it takes the graph down but keeps sounds and user-made units; release
// destroys those and the system itself. With the offline output nothing pulls blocks, so the
// caller does it through mixBlocks.
constexpr unsigned int kVersion = 0x00010000;
// Length of each group's history ring in frames, not samples. It also bounds GroupSpectrum, which
// needs two frames per value: 16384 / 2 = 8192 values at most.
constexpr size_t kHistoryFrames = 16384;

// The public System pointer is a handle in disguise, not the address of an object, so methods must
// reach their state through the SystemImpl returned here and never through members of this. A null
// result means the handle does not name a live system.
SystemImpl* Resolve(const System* system)
{
    return static_cast<SystemImpl*>(ResolveHandle(system, Kind::System));
}

bool Finite(float value) { return std::isfinite(value); }
}

namespace Internal
{
// Builds a group as a chain of three units: channelMix feeds groupMix, which feeds head. Connect
// takes the receiving unit first and the feeding unit second. The new group has no parent yet:
// init connects the master's head to the root, and createChannelGroup attaches other groups to the
// master. Returns null when anything cannot be allocated.
GroupImpl* CreateGroup(SystemImpl* system, const char* name)
{
    GroupImpl* group = NewWithHandle<GroupImpl>(Kind::Group);
    if (!group)
        return nullptr;
    group->system = system;
    // A name longer than the field is cut short and still terminated; a null name becomes an empty
    // one.
    std::snprintf(group->name, sizeof(group->name), "%s", name ? name : "");
    group->head = CreateDsp(system, DspRole::GroupHead, "ChannelGroup");
    group->groupMix = CreateDsp(system, DspRole::GroupMix, "ChannelGroup Mixer");
    group->channelMix = CreateDsp(system, DspRole::ChannelMix, "Channel Mixer");
    // Any of the three may have failed, so only those that exist are destroyed. The group is not
    // yet in system->groups, which is why nothing has to be taken out of that list here.
    if (!group->head || !group->groupMix || !group->channelMix)
    {
        for (DspImpl* unit : {group->head, group->groupMix, group->channelMix})
            if (unit)
                DestroyDsp(unit);
        ReleaseHandle(group->handle);
        Delete(group);
        return nullptr;
    }
    group->head->group = group;
    Connect(group->head, group->groupMix);
    Connect(group->groupMix, group->channelMix);
    // The ring holds interleaved samples: 16384 frames of stereo take 32768 floats. GroupSpectrum
    // divides the size by outputChannels again to get its capacity, which works because the
    // channel count cannot be changed through the settings while the system is initialized.
    group->history.assign(kHistoryFrames * size_t(system->outputChannels), 0.0f);
    system->groups.push_back(group);
    return group;
}

// Undoes both records of a group's place: the parent's children list and the connections in the
// mix graph. It works as well for a group without a parent, such as the master, whose head feeds
// the root.
void DetachGroup(GroupImpl* group)
{
    if (group->parent)
    {
        Vec<GroupImpl*>& siblings = group->parent->children;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), group), siblings.end());
        group->parent = nullptr;
    }
    // Every output of the head is cut, not just the one to the parent's groupMix. The loop ends
    // because DisconnectConnection takes the connection out of outputs.
    DspImpl* top = group->head;
    while (!top->outputs.empty())
        DisconnectConnection(top->outputs.back());
}

// Detaching first keeps a group in one children list at a time and its head feeding one parent, so
// moving a group does not leave it mixed twice.
void AttachGroup(GroupImpl* parent, GroupImpl* group)
{
    DetachGroup(group);
    group->parent = parent;
    parent->children.push_back(group);
    Connect(parent->groupMix, group->head);
}

void DestroyGroupImpl(GroupImpl* group)
{
    SystemImpl* system = group->system;
    // Its channels and children move to the master group, as nothing else would play them.
    while (!group->children.empty())
        AttachGroup(system->master && system->master != group ? system->master : group->children.back(), group->children.back());
    // The children are gone by now, so cutting the head's outputs takes only this group's own
    // chain out of the graph before its units are destroyed, from channelMix up to head.
    DetachGroup(group);
    DestroyDsp(group->channelMix);
    DestroyDsp(group->groupMix);
    DestroyDsp(group->head);
    Vec<GroupImpl*>& all = system->groups;
    all.erase(std::remove(all.begin(), all.end(), group), all.end());
    ReleaseHandle(group->handle);
    Delete(group);
}

// Ends a channel for good: marks it, runs its END callback, destroys it. Used by update for
// channels that ran out and by StartChannel for one whose slot is wanted, so the callback can run
// inside playSound as well as inside update.
void EndChannel(ChannelImpl* channel)
{
    // The END callback may come back here for the same channel; without this test it would be
    // destroyed inside its own callback and again after it.
    if (channel->ending)
        return;
    channel->ending = true;
    // The pointer is copied and cleared before the call, so the callback cannot run a second time
    // for this channel. The handle is still valid during the call, as DestroyChannel comes after
    // it.
    ChannelCallback callback = channel->callback;
    channel->callback = nullptr;
    channel->ended.store(true);
    if (callback)
        callback(AsPublic<Channel>(channel->handle), CHANNEL_CALLBACKTYPE_END, nullptr, nullptr);
    DestroyChannel(channel);
}

// Takes down what init built, and also serves a failed init, when some of the parts may be null.
// The caller holds the kit lock and must already have stopped the output. Sounds, reverbs and
// units made with createDSP are left for release.
void CloseImpl(SystemImpl* system)
{
    StopAllRecordings(system);
    for (ChannelImpl* channel : system->channels)
        if (channel)
        {
            // With the callback cleared, closing the system ends its channels without running END
            // callbacks.
            channel->callback = nullptr;
            DestroyChannel(channel);
        }
    system->channels.clear();
    system->liveChannelCount = 0;
    while (!system->groups.empty())
    {
        // Groups go from the back of the list. CreateGroup appends and init makes the master
        // first, so the master is reached last and the children of the groups before it still have
        // a master to move to.
        GroupImpl* group = system->groups.back();
        if (group == system->master)
            system->master = nullptr;
        DestroyGroupImpl(group);
    }
    if (system->root)
        DestroyDsp(system->root);
    if (system->sfxReverb)
        DestroyDsp(system->sfxReverb);
    system->root = system->sfxReverb = nullptr;
    DestroyGlobalReverb(system->globalReverb);
    system->globalReverb = nullptr;
    // From here on the settings calls are accepted again and init may be called again.
    system->initialized = false;
}
}

Result System_Create(System** system)
{
    Internal::CallScope scope_("System_Create");
    if (!system)
        SK_RETURN(ERR_INVALID_PARAM);
    *system = nullptr;
    if (scope_.Faulted())
        SK_RETURN(ERR_INTERNAL);
    // Only the object and its handle are made here; the graph, the channel slots and the output
    // wait for init. The caller's pointer was set to null first, so it stays null on ERR_MEMORY.
    SystemImpl* impl = NewWithHandle<SystemImpl>(Kind::System);
    if (!impl)
        SK_RETURN(ERR_MEMORY);
    *system = AsPublic<System>(impl->handle);
    SK_RETURN(OK);
}

Result System::setOutput(OutputType output)
{
    SK_ENTER("System::setOutput", "%d", int(output));
    SystemImpl* impl = Resolve(this);
    if (!impl)
        SK_RETURN(ERR_INVALID_HANDLE);
    if (impl->initialized)
        SK_RETURN(ERR_UNSUPPORTED);
    // Accepts the contiguous range from OUTPUT_AUTODETECT to OUTPUT_OFFLINE, plus whatever
    // IsSdlOutput recognises outside it.
    if (!(output >= OUTPUT_AUTODETECT && output <= OUTPUT_OFFLINE) && !IsSdlOutput(output))
        SK_RETURN(ERR_INVALID_PARAM);
    impl->outputType = output;
    SK_RETURN(OK);
}

Result System::getOutput(OutputType* output)
{
    SK_ENTER("System::getOutput", "%p", (void*)output);
    SystemImpl* impl = Resolve(this);
    if (!impl)
        SK_RETURN(ERR_INVALID_HANDLE);
    if (!output)
        SK_RETURN(ERR_INVALID_PARAM);
    *output = impl->outputType;
    SK_RETURN(OK);
}

Result System::getNumDrivers(int* count)
{
    SK_ENTER("System::getNumDrivers", "%p", (void*)count);
    SystemImpl* impl = Resolve(this);
    if (!impl)
        SK_RETURN(ERR_INVALID_HANDLE);
    if (!count)
        SK_RETURN(ERR_INVALID_PARAM);
    *count = (impl->outputType == OUTPUT_AUTODETECT || IsSdlOutput(impl->outputType)) ? SdlDriverCount() : 1;
    SK_RETURN(OK);
}

// Autodetect is treated like SDL, as init tries SDL first for it. The no-sound and offline outputs
// present themselves as a single driver with id 0 and an all-zero guid, which matches the count of
// 1 from getNumDrivers.
Result System::getDriverInfo(int id, char* name, int nameLength, Guid* guid)
{
    SK_ENTER("System::getDriverInfo", "%d", id);
    SystemImpl* impl = Resolve(this);
    if (!impl)
        SK_RETURN(ERR_INVALID_HANDLE);
    if (impl->outputType == OUTPUT_AUTODETECT || IsSdlOutput(impl->outputType))
        SK_RETURN(SdlDriverInfo(id, name, nameLength, guid) ? OK : ERR_INVALID_PARAM);
    if (id != 0)
        SK_RETURN(ERR_INVALID_PARAM);
    if (name && nameLength > 0)
        std::snprintf(name, size_t(nameLength), "%s", impl->outputType == OUTPUT_NOSOUND ? "No sound" : "Offline");
    if (guid)
        std::memset(guid, 0, sizeof(Guid));
    SK_RETURN(OK);
}

Result System::getOutputBackend(char* name, int nameLength)
{
    SK_ENTER("System::getOutputBackend", "%d", nameLength);
    SystemImpl* impl = Resolve(this);
    if (!impl)
        SK_RETURN(ERR_INVALID_HANDLE);
    if (!name || nameLength <= 0)
        SK_RETURN(ERR_INVALID_PARAM);
    std::snprintf(name, size_t(nameLength), "%s", impl->outputBackend);
    SK_RETURN(OK);
}

Result System::getDriverCaps(int id, Caps* caps, int* controlPanelOutputRate, int* speakerMode)
{
    SK_ENTER("System::getDriverCaps", "%d", id);
    SystemImpl* impl = Resolve(this);
    if (!impl)
        SK_RETURN(ERR_INVALID_HANDLE);
    // Stereo is the answer for outputs that have no device to ask. SDL may also report no channel
    // count, so a value of 0 or less is turned back into 2 before the speaker mode is chosen.
    int channels = 2;
    if (impl->outputType == OUTPUT_AUTODETECT || IsSdlOutput(impl->outputType))
    {
        if (!SdlDriverChannels(id, &channels))
            SK_RETURN(ERR_INVALID_PARAM);
    }
    else if (id != 0)
        SK_RETURN(ERR_INVALID_PARAM);
    // The kit mixes in float; SDL converts to whatever the device takes.
    if (caps)
        *caps = CAPS_OUTPUT_FORMAT_PCM16 | CAPS_OUTPUT_FORMAT_PCMFLOAT;
    if (controlPanelOutputRate)
        *controlPanelOutputRate = 0;
    if (speakerMode)
        *speakerMode = SpeakerModeForChannels(channels > 0 ? channels : 2);
    SK_RETURN(OK);
}

Result System::setDriver(int driver)
{
    SK_ENTER("System::setDriver", "%d", driver);
    SystemImpl* impl = Resolve(this);
    if (!impl)
        SK_RETURN(ERR_INVALID_HANDLE);
    // Only negative numbers are refused; the number is not compared with the driver count. init
    // passes the stored value to CreateSdlOutput.
    if (driver < 0)
        SK_RETURN(ERR_INVALID_PARAM);
    impl->driver = driver;
    SK_RETURN(OK);
}

Result System::getDriver(int* driver)
{
    SK_ENTER("System::getDriver", "%p", (void*)driver);
    SystemImpl* impl = Resolve(this);
    if (!impl)
        SK_RETURN(ERR_INVALID_HANDLE);
    if (!driver)
        SK_RETURN(ERR_INVALID_PARAM);
    *driver = impl->driver;
    SK_RETURN(OK);
}

Result System::setSoftwareChannels(int count)
{
    SK_ENTER("System::setSoftwareChannels", "%d", count);
    SystemImpl* impl = Resolve(this);
    if (!impl)
        SK_RETURN(ERR_INVALID_HANDLE);
    if (impl->initialized)
        SK_RETURN(ERR_UNSUPPORTED);
    if (count < 0 || count > 4096)
        SK_RETURN(ERR_INVALID_PARAM);
    impl->softwareChannels = count;
    SK_RETURN(OK);
}

// Zero for outputChannels or maxInputChannels keeps the current value, while the rate must be
// given: 48000 with two zeros changes just the rate and the resampler. The format is accepted but
// not stored, as getSoftwareFormat reports float whatever was asked.
Result System::setSoftwareFormat(int sampleRate, SoundFormat format, int outputChannels, int maxInputChannels, ResamplerQuality resampler)
{
    SK_ENTER("System::setSoftwareFormat", "%d %d %d %d %d", sampleRate, int(format), outputChannels, maxInputChannels, int(resampler));
    SystemImpl* impl = Resolve(this);
    if (!impl)
        SK_RETURN(ERR_INVALID_HANDLE);
    if (impl->initialized)
        SK_RETURN(ERR_UNSUPPORTED);
    // Everything is checked before the first store, so a refused call leaves the old settings
    // whole.
    if (sampleRate < 8000 || sampleRate > 192000 || outputChannels < 0 || outputChannels > 8 || maxInputChannels < 0 ||
        maxInputChannels > 16 || resampler < RESAMPLER_LINEAR || resampler > RESAMPLER_SINC_BEST)
        SK_RETURN(ERR_INVALID_PARAM);
    impl->sampleRate = sampleRate;
    if (outputChannels > 0)
        impl->outputChannels = outputChannels;
    if (maxInputChannels > 0)
        impl->maxInputChannels = maxInputChannels;
    impl->resampler = resampler;
    SK_RETURN(OK);
}

Result System::getSoftwareFormat(int* sampleRate, SoundFormat* format, int* outputChannels, int* maxInputChannels, ResamplerQuality* resampler, int* bits)
{
    SK_ENTER("System::getSoftwareFormat", "-");
    SystemImpl* impl = Resolve(this);
    if (!impl)
        SK_RETURN(ERR_INVALID_HANDLE);
    if (sampleRate)
        *sampleRate = impl->sampleRate;
    if (format)
        *format = SOUND_FORMAT_PCMFLOAT;
    if (outputChannels)
        *outputChannels = impl->outputChannels;
    if (maxInputChannels)
        *maxInputChannels = impl->maxInputChannels;
    if (resampler)
        *resampler = impl->resampler;
    if (bits)
        *bits = 32;
    SK_RETURN(OK);
}

Result System::setDSPBufferSize(unsigned int length, int count)
{
    SK_ENTER("System::setDSPBufferSize", "%u %d", length, count);
    SystemImpl* impl = Resolve(this);
    if (!impl)
        SK_RETURN(ERR_INVALID_HANDLE);
    // init sizes its scratch and send buffers from blockLength, so the length must not change
    // while those buffers are in use.
    if (impl->initialized)
        SK_RETURN(ERR_UNSUPPORTED);
    if (length < 16 || length > 16384 || count < 1 || count > 64)
        SK_RETURN(ERR_INVALID_PARAM);
    impl->blockLength = length;
    impl->blockCount = count;
    SK_RETURN(OK);
}

Result System::getDSPBufferSize(unsigned int* length, int* count)
{
    SK_ENTER("System::getDSPBufferSize", "-");
    SystemImpl* impl = Resolve(this);
    if (!impl)
        SK_RETURN(ERR_INVALID_HANDLE);
    if (length)
        *length = impl->blockLength;
    if (count)
        *count = impl->blockCount;
    SK_RETURN(OK);
}

Result System::setStreamBufferSize(unsigned int size, TimeUnit unit)
{
    SK_ENTER("System::setStreamBufferSize", "%u %u", size, unit);
    if (!Resolve(this))
        SK_RETURN(ERR_INVALID_HANDLE);
    // Streams are decoded whole when opened: the size is accepted and has no use.
    SK_RETURN(size == 0 ? ERR_INVALID_PARAM : OK);
}

Result System::setFileSystem(FileOpenCallback open, FileCloseCallback close, FileReadCallback read, FileSeekCallback seek, int)
{
    SK_ENTER("System::setFileSystem", "%p %p %p %p", (void*)open, (void*)close, (void*)read, (void*)seek);
    SystemImpl* impl = Resolve(this);
    if (!impl)
        SK_RETURN(ERR_INVALID_HANDLE);
    // Open, close, read and seek come as a set: an open callback without the other three is
    // refused. A null open is accepted whatever the others are.
    if (open && (!close || !read || !seek))
        SK_RETURN(ERR_INVALID_PARAM);
    impl->files = FileCallbacks{open, close, read, seek};
    SK_RETURN(OK);
}

Result System::setSpeakerMode(int speakerMode)
{
    SK_ENTER("System::setSpeakerMode", "%d", speakerMode);
    SystemImpl* impl = Resolve(this);
    if (!impl)
        SK_RETURN(ERR_INVALID_HANDLE);
    if (impl->initialized)
        SK_RETURN(ERR_UNSUPPORTED);
    // Output channels by speaker mode: mode 4 gives 5 channels, mode 6 gives 8 and mode 7 gives 2.
    // Entry 0 is only there so that the mode can be the index; the range check below refuses mode
    // 0. setSoftwareFormat writes outputChannels too, so the later of the two calls decides the
    // count.
    static const int kChannels[] = {0, 1, 2, 4, 5, 6, 8, 2};
    if (speakerMode < 1 || speakerMode > 7)
        SK_RETURN(ERR_INVALID_PARAM);
    impl->speakerMode = speakerMode;
    impl->outputChannels = kChannels[speakerMode];
    SK_RETURN(OK);
}

Result System::getSpeakerMode(int* speakerMode)
{
    SK_ENTER("System::getSpeakerMode", "-");
    SystemImpl* impl = Resolve(this);
    if (!impl)
        SK_RETURN(ERR_INVALID_HANDLE);
    if (!speakerMode)
        SK_RETURN(ERR_INVALID_PARAM);
    *speakerMode = impl->speakerMode;
    SK_RETURN(OK);
}

Result System::setCallback(SystemCallback callback)
{
    SK_ENTER("System::setCallback", "%p", (void*)callback);
    SystemImpl* impl = Resolve(this);
    if (!impl)
        SK_RETURN(ERR_INVALID_HANDLE);
    impl->callback = callback;
    SK_RETURN(OK);
}

Result System::set3DRolloffCallback(RolloffCallback callback)
{
    SK_ENTER("System::set3DRolloffCallback", "%p", (void*)callback);
    SystemImpl* impl = Resolve(this);
    if (!impl)
        SK_RETURN(ERR_INVALID_HANDLE);
    impl->rolloff = callback;
    SK_RETURN(OK);
}

Result System::set3DSettings(float dopplerScale, float distanceFactor, float rolloffScale)
{
    SK_ENTER("System::set3DSettings", "%g %g %g", dopplerScale, distanceFactor, rolloffScale);
    SystemImpl* impl = Resolve(this);
    if (!impl)
        SK_RETURN(ERR_INVALID_HANDLE);
    // This comes before the range test because comparisons with NaN are false, so a NaN would pass
    // as in range.
    if (!Finite(dopplerScale) || !Finite(distanceFactor) || !Finite(rolloffScale))
        SK_RETURN(ERR_INVALID_FLOAT);
    // Doppler and rolloff may be 0, but the distance factor must be above 0.
    if (dopplerScale < 0 || distanceFactor <= 0 || rolloffScale < 0)
        SK_RETURN(ERR_INVALID_PARAM);
    impl->dopplerScale = dopplerScale;
    impl->distanceFactor = distanceFactor;
    impl->rolloffScale = rolloffScale;
    SK_RETURN(OK);
}

Result System::set3DListenerAttributes(int listener, const Vector* position, const Vector* velocity, const Vector* forward, const Vector* up)
{
    SK_ENTER("System::set3DListenerAttributes", "%d", listener);
    SystemImpl* impl = Resolve(this);
    if (!impl)
        SK_RETURN(ERR_INVALID_HANDLE);
    // There is a single listener, number 0.
    if (listener != 0)
        SK_RETURN(ERR_INVALID_PARAM);
    // All the given vectors are checked before any is stored, so a bad one leaves the listener as
    // it was. A null vector means "keep the current value".
    for (const Vector* v : {position, velocity, forward, up})
        if (v && (!Finite(v->x) || !Finite(v->y) || !Finite(v->z)))
            SK_RETURN(ERR_INVALID_FLOAT);
    if (position)
        impl->listenerPosition = *position;
    if (velocity)
        impl->listenerVelocity = *velocity;
    if (forward)
        impl->listenerForward = *forward;
    if (up)
        impl->listenerUp = *up;
    SK_RETURN(OK);
}

namespace
{
// The part of init that runs under the kit lock. It builds buffers and graph first and starts the
// output last; each failure after the building has begun goes through CloseImpl, so the system is
// left closed and init can be tried again. *started is set only on success and stays null for the
// offline output.
Result InitUnderLock(System* self, int maxChannels, Output** started)
{
    SK_ENTER("System::init", "%d", maxChannels);
    SystemImpl* impl = Resolve(self);
    if (!impl)
        SK_RETURN(ERR_INVALID_HANDLE);
    if (impl->initialized)
        SK_RETURN(ERR_UNSUPPORTED);
    if (maxChannels < 1 || maxChannels > 4095)
        SK_RETURN(ERR_INVALID_PARAM);
    impl->maxChannels = maxChannels;
    // The slot table gets its full size once, with null for a free slot; a channel's index is its
    // place in this table.
    impl->channels.assign(size_t(maxChannels), nullptr);
    impl->liveChannelCount = 0;
    impl->voiceScratch.assign(size_t(impl->blockLength) * 16, 0.0f);
    impl->root = CreateDsp(impl, DspRole::Root, "Master");
    impl->sfxReverb = CreateDsp(impl, DspRole::SfxReverb, "SFX Reverb");
    impl->master = CreateGroup(impl, "master");
    impl->globalReverb = CreateGlobalReverb(impl);
    // Room for one block of interleaved output: a block length of 1024 with 2 channels gives 2048
    // floats. sendScratch gets the same size.
    impl->reverbSend.assign(size_t(impl->blockLength) * size_t(impl->outputChannels), 0.0f);
    impl->sendScratch.assign(impl->reverbSend.size(), 0.0f);
    // One test after all four have been tried; CloseImpl then destroys those that were made.
    if (!impl->root || !impl->sfxReverb || !impl->master || !impl->globalReverb)
    {
        CloseImpl(impl);
        SK_RETURN(ERR_MEMORY);
    }
    // The root has two inputs from the start: the master group, through which channels and groups
    // are heard, and the sfxReverb unit.
    Connect(impl->root, impl->master->head);
    Connect(impl->root, impl->sfxReverb);
    // Set before the output starts; CloseImpl clears it again if the start fails.
    impl->initialized = true;

    OutputType type = impl->outputType;
    // Autodetect settles on SDL when it reports at least one driver and on the no-sound output
    // otherwise.
    if (type == OUTPUT_AUTODETECT)
        type = SdlDriverCount() > 0 ? OUTPUT_SDL : OUTPUT_NOSOUND;
    // The offline output gets no Output object: impl->output stays null, and blocks are made only
    // when mixBlocks is called.
    if (IsSdlOutput(type) || type == OUTPUT_NOSOUND)
    {
        Output* output = IsSdlOutput(type) ? CreateSdlOutput(impl->driver) : CreateNoSoundOutput();
        Result started = output ? output->Start(impl) : ERR_MEMORY;
        // Also reached when no Output could be made, as that counts as ERR_MEMORY. For SDL either
        // failure is reported as ERR_OUTPUT_INIT; the no-sound output passes its own result on.
        // The output is not yet stored in impl, so it is destroyed here.
        if (started != OK)
        {
            if (output)
            {
                output->~Output();
                Free(output);
            }
            CloseImpl(impl);
            SK_RETURN(IsSdlOutput(type) ? ERR_OUTPUT_INIT : started);
        }
        impl->output = output;
    }
    // The SDL output has named its backend itself; the others are what was asked or chosen.
    if (!IsSdlOutput(type))
        impl->outputType = type;
    *started = impl->output;
    SK_RETURN(OK);
}
}

// The output is resumed only after InitUnderLock has returned and let go of the lock, because the
// output thread needs that lock for each block. The last two parameters are ignored.
Result System::init(int maxChannels, unsigned int, void*)
{
    Output* started = nullptr;
    Result result = InitUnderLock(this, maxChannels, &started);
    if (started)
        started->Resume();
    return result;
}

// Works in three steps: check the handle under the lock, stop the output without it, then take the
// graph down under the lock again. Closing a system that is not initialized finds no output to
// stop and still returns OK.
Result System::close()
{
    SystemImpl* impl;
    {
        SK_ENTER("System::close", "-");
        impl = Resolve(this);
        if (!impl)
            SK_RETURN(ERR_INVALID_HANDLE);
    }
    // The output thread takes the lock for every block: it is stopped without holding it.
    Output* output = nullptr;
    {
        std::lock_guard<std::recursive_mutex> lock(KitLock());
        // The pointer is taken over and cleared in one locked step, so this call alone owns the
        // output and a later close finds null.
        output = impl->output;
        impl->output = nullptr;
    }
    if (output)
    {
        output->Stop();
        Delete(output);
    }
    std::lock_guard<std::recursive_mutex> lock(KitLock());
    CloseImpl(impl);
    return OK;
}

// Ends the system for good; the handle is stale afterwards. The order matters: output and graph go
// first through close, then the loader and streamer stop, and only then are the sounds they may
// work on destroyed.
Result System::release()
{
    Result closed = close();
    if (closed != OK)
        return closed;
    SystemImpl* impl;
    {
        // close let go of the lock, so the handle is resolved afresh rather than taken to be still
        // valid.
        std::lock_guard<std::recursive_mutex> lock(KitLock());
        impl = Resolve(this);
        if (!impl)
            return ERR_INVALID_HANDLE;
    }
    StopLoader(impl);
    StopStreamer(impl);
    std::lock_guard<std::recursive_mutex> lock(KitLock());
    StopAllRecordings(impl);
    // DestroySound must take the sound out of impl->sounds, or this loop would not end. The loop
    // over dsps below depends on DestroyDsp in the same way.
    while (!impl->sounds.empty())
        DestroySound(impl->sounds.back());
    // Reverbs are freed in place and stay in the list while it is walked, so the list is cleared
    // in one go afterwards.
    for (ReverbImpl* reverb : impl->reverbs)
    {
        ReleaseHandle(reverb->handle);
        Delete(reverb);
    }
    impl->reverbs.clear();
    // What is left after close is chiefly the units made with createDSP and createDSPByType, which
    // belong to the system and not to its graph.
    while (!impl->dsps.empty())
        DestroyDsp(impl->dsps.back());
    ReleaseHandle(impl->handle);
    Delete(impl);
    return OK;
}

// To be called regularly by the program: a channel that has run out keeps its slot, and its END
// callback waits, until update finds it or StartChannel wants its slot.
Result System::update()
{
    SK_ENTER("System::update", "-");
    SystemImpl* impl = Resolve(this);
    if (!impl)
        SK_RETURN(ERR_INVALID_HANDLE);
    if (!impl->initialized)
        SK_RETURN(ERR_UNINITIALIZED);
    // Done before the early return below, so devices are looked after even when nothing is
    // playing.
    DrainDevices(impl);
    if (impl->liveChannelCount == 0)
        SK_RETURN(OK);
    // Positions are refreshed for channels still sounding; ended ones are skipped, as the next
    // loop destroys them.
    for (size_t i = 0; i < impl->channels.size(); ++i)
    {
        ChannelImpl* channel = impl->channels[i];
        if (channel && !channel->ended.load(std::memory_order_acquire))
            Update3D(impl, channel);
    }
    // Each END callback runs once, then the channel's handle goes stale.
    for (size_t i = 0; i < impl->channels.size(); ++i)
    {
        // The slot is read anew for each index, because an END callback run earlier in this loop
        // may have started a channel in a slot still to come.
        ChannelImpl* channel = impl->channels[i];
        if (channel && channel->ended.load(std::memory_order_acquire))
            EndChannel(channel);
    }
    SK_RETURN(OK);
}

Result System::createSound(const char* nameOrData, Mode mode, CreateSoundExInfo* exInfo, Sound** sound)
{
    // The first argument is logged as text only when it is a name. With MODE_OPENUSER or
    // MODE_OPENMEMORY it may point at raw data without a terminator, so a dash is printed instead.
    SK_ENTER("System::createSound", "%s 0x%x %p", (mode & (MODE_OPENUSER | MODE_OPENMEMORY)) || !nameOrData ? "-" : nameOrData, mode, (void*)exInfo);
    SystemImpl* impl = Resolve(this);
    if (!impl)
        SK_RETURN(ERR_INVALID_HANDLE);
    if (!sound)
        SK_RETURN(ERR_INVALID_PARAM);
    *sound = nullptr;
    if (!impl->initialized)
        SK_RETURN(ERR_UNINITIALIZED);
    SoundImpl* created = nullptr;
    Result result = OpenSound(impl, nameOrData, mode, exInfo, &created);
    if (result == OK)
        *sound = AsPublic<Sound>(created->handle);
    SK_RETURN(result);
}

// A stream is a sound with one more mode bit, so the checks and the log entry are those of
// createSound.
Result System::createStream(const char* nameOrData, Mode mode, CreateSoundExInfo* exInfo, Sound** sound)
{
    return createSound(nameOrData, mode | MODE_CREATESTREAM, exInfo, sound);
}

Result System::createDSP(const DSPDescription* description, DSP** dsp)
{
    SK_ENTER("System::createDSP", "%s", description ? description->name : "-");
    SystemImpl* impl = Resolve(this);
    if (!impl)
        SK_RETURN(ERR_INVALID_HANDLE);
    if (!description || !dsp || description->numParameters < 0 || (description->numParameters > 0 && !description->parameters))
        SK_RETURN(ERR_INVALID_PARAM);
    DspImpl* unit = CreateDsp(impl, DspRole::Custom, "");
    if (!unit)
        SK_RETURN(ERR_MEMORY);
    // The description is copied by value, so the caller's struct may go away after the call. The
    // pointer to the parameters is copied as a pointer, so that array must stay alive as long as
    // the unit uses it.
    unit->description = *description;
    unit->description.name[sizeof(unit->description.name) - 1] = 0;
    unit->userData = description->userData;
    if (unit->description.create)
    {
        Result created = unit->description.create(&unit->state);
        if (created != OK)
        {
            // The unit's create failed, so there is no user state to give back: release is cleared
            // before DestroyDsp. The callback's own error goes to the caller and *dsp is not
            // written.
            unit->description.release = nullptr;
            DestroyDsp(unit);
            SK_RETURN(created);
        }
    }
    *dsp = AsPublic<DSP>(unit->handle);
    SK_RETURN(OK);
}

Result System::createDSPByType(DSPType type, DSP** dsp)
{
    SK_ENTER("System::createDSPByType", "%d", int(type));
    SystemImpl* impl = Resolve(this);
    if (!impl)
        SK_RETURN(ERR_INVALID_HANDLE);
    if (!dsp)
        SK_RETURN(ERR_INVALID_PARAM);
    if (IsBuiltinUnitType(type))
    {
        // Built-in units need an initialized system, while a plain mixer can be made before init.
        if (!impl->initialized)
            SK_RETURN(ERR_UNINITIALIZED);
        DspImpl* made = nullptr;
        const Result result = MakeBuiltinUnit(impl, type, &made);
        if (result == OK)
            *dsp = AsPublic<DSP>(made->handle);
        SK_RETURN(result);
    }
    if (type != DSP_TYPE_MIXER)
        SK_RETURN(ERR_UNSUPPORTED);
    DspImpl* unit = CreateDsp(impl, DspRole::Mixer, "Mixer");
    if (!unit)
        SK_RETURN(ERR_MEMORY);
    *dsp = AsPublic<DSP>(unit->handle);
    SK_RETURN(OK);
}

Result System::createChannelGroup(const char* name, ChannelGroup** group)
{
    SK_ENTER("System::createChannelGroup", "%s", name ? name : "-");
    SystemImpl* impl = Resolve(this);
    if (!impl)
        SK_RETURN(ERR_INVALID_HANDLE);
    if (!group)
        SK_RETURN(ERR_INVALID_PARAM);
    if (!impl->initialized)
        SK_RETURN(ERR_UNINITIALIZED);
    GroupImpl* created = CreateGroup(impl, name);
    if (!created)
        SK_RETURN(ERR_MEMORY);
    // A new group starts under the master, so it can be heard without further calls.
    AttachGroup(impl->master, created);
    *group = AsPublic<ChannelGroup>(created->handle);
    SK_RETURN(OK);
}

Result System::createReverb(Reverb** reverb)
{
    SK_ENTER("System::createReverb", "-");
    SystemImpl* impl = Resolve(this);
    if (!impl)
        SK_RETURN(ERR_INVALID_HANDLE);
    if (!reverb)
        SK_RETURN(ERR_INVALID_PARAM);
    ReverbImpl* created = NewWithHandle<ReverbImpl>(Kind::Reverb);
    if (!created)
        SK_RETURN(ERR_MEMORY);
    created->system = impl;
    impl->reverbs.push_back(created);
    *reverb = AsPublic<Reverb>(created->handle);
    SK_RETURN(OK);
}

namespace
{
// Shared by playSound and playDSP: exactly one of sound and played is set. It picks a slot, builds
// the channel with its source unit, and hangs it under the master group. *channel is written only
// on success.
Result StartChannel(SystemImpl* impl, ChannelIndex index, SoundImpl* sound, DspImpl* played, bool paused, Channel** channel)
{
    int slot = -1;
    bool replayed = false;
    // CHANNEL_FREE and CHANNEL_REUSE are handled alike: the lowest empty slot is taken, and with
    // all slots held the result is ERR_CHANNEL_ALLOC. No playing channel is cut off to make room.
    if (index == CHANNEL_FREE || index == CHANNEL_REUSE)
    {
        for (int i = 0; i < impl->maxChannels; ++i)
            if (!impl->channels[size_t(i)])
            {
                slot = i;
                break;
            }
    }
    else if (index >= 0 && index < impl->maxChannels)
    {
        slot = index;
        // An END callback may play into this slot again: that channel is replaced as well. A
        // channel already ending (the callback runs from its end) stays until it is destroyed.
        // A callback that always plays into its own slot would replace itself for ever: once a
        // mix step it may, a second time in the same step it is refused.
        const uint64_t clock = impl->clock.load(std::memory_order_acquire);
        // Example for slot 3: channel A ends at clock 4096 and its callback plays into 3. A is
        // ending, so the new channel B is stamped with 4096. If B is ended at the same clock and
        // its callback plays into 3 again, B's stamp equals the clock and the call is refused,
        // which lets the loop below finish. At a later clock it would be allowed.
        ChannelImpl* occupant = impl->channels[size_t(slot)];
        if (occupant && occupant->ending && occupant->replayedAtClock == clock)
            return ERR_CHANNEL_ALLOC;
        replayed = occupant && occupant->ending;
        while (impl->channels[size_t(slot)] && !impl->channels[size_t(slot)]->ending)
            EndChannel(impl->channels[size_t(slot)]);
    }
    else
        return ERR_INVALID_PARAM;
    if (slot < 0)
        return ERR_CHANNEL_ALLOC;
    ChannelImpl* created = NewWithHandle<ChannelImpl>(Kind::Channel);
    if (!created)
        return ERR_MEMORY;
    created->system = impl;
    created->index = slot;
    if (replayed)
        created->replayedAtClock = impl->clock.load(std::memory_order_acquire);
    created->sound = sound;
    created->playedDsp = played;
    created->paused = paused;
    created->group = impl->master;
    created->source = CreateDsp(impl, DspRole::ChannelSource, "Channel");
    if (!created->source)
    {
        // The channel has not been entered in the slot table, so its index is reset before
        // DestroyChannel and names no slot that may belong to another.
        created->index = -1;
        DestroyChannel(created);
        return ERR_MEMORY;
    }
    created->source->channel = created;
    created->top = created->source;
    if (sound)
    {
        // The sound's settings are copied as starting values; changing the channel's copies leaves
        // the sound alone.
        created->frequency = sound->frequency;
        created->volume = sound->volume;
        created->pan = sound->pan;
        created->priority = sound->priority;
        created->mode = sound->mode;
        created->loopCount = sound->loopCount;
    }
    else
    {
        // A unit delivers samples at the output rate, so that is the channel's own frequency. The
        // unit becomes the input of the channel's source.
        created->frequency = float(impl->sampleRate);
        Connect(created->source, played);
    }
    // A slot still held by its ending channel keeps its count: that channel no longer owns the
    // slot when it is destroyed.
    if (!impl->channels[size_t(slot)])
        ++impl->liveChannelCount;
    impl->channels[size_t(slot)] = created;
    impl->master->channels.push_back(created);
    Connect(impl->master->channelMix, created->top);
    // The position is worked out at once, so a 3D channel does not have to wait for the next
    // update.
    if (created->mode & MODE_3D)
        Update3D(impl, created);
    *channel = AsPublic<Channel>(created->handle);
    return OK;
}
}

Result System::playSound(ChannelIndex index, Sound* sound, bool paused, Channel** channel)
{
    SK_ENTER("System::playSound", "%d %p %d", int(index), (void*)sound, int(paused));
    SystemImpl* impl = Resolve(this);
    if (!impl)
        SK_RETURN(ERR_INVALID_HANDLE);
    if (!impl->initialized)
        SK_RETURN(ERR_UNINITIALIZED);
    SoundImpl* soundImpl = static_cast<SoundImpl*>(ResolveHandle(sound, Kind::Sound));
    if (!soundImpl)
        SK_RETURN(ERR_INVALID_HANDLE);
    // A sound still loading gives ERR_NOTREADY, so the caller can try again later; one that failed
    // to load gives the error of its loading.
    if (soundImpl->openState == OPENSTATE_LOADING)
        SK_RETURN(ERR_NOTREADY);
    if (soundImpl->openState == OPENSTATE_ERROR)
        SK_RETURN(soundImpl->openResult);
    if (soundImpl->channels <= 0)
        SK_RETURN(ERR_FORMAT);  // a bank's parent holds no samples of its own
    Channel* created = nullptr;
    Result result = StartChannel(impl, index, soundImpl, nullptr, paused, &created);
    // The user stream is restarted only once the channel exists, so a refused play leaves the
    // stream where it was.
    if (result == OK && soundImpl->userStream)
        RestartUserStream(soundImpl, 0);
    // After a failure in StartChannel the caller's pointer becomes null, but the earlier returns
    // leave it untouched. Passing null is allowed when the channel is not wanted.
    if (channel)
        *channel = created;
    SK_RETURN(result);
}

Result System::playDSP(ChannelIndex index, DSP* dsp, bool paused, Channel** channel)
{
    SK_ENTER("System::playDSP", "%d %p %d", int(index), (void*)dsp, int(paused));
    SystemImpl* impl = Resolve(this);
    if (!impl)
        SK_RETURN(ERR_INVALID_HANDLE);
    if (!impl->initialized)
        SK_RETURN(ERR_UNINITIALIZED);
    DspImpl* unit = static_cast<DspImpl*>(ResolveHandle(dsp, Kind::Dsp));
    if (!unit)
        SK_RETURN(ERR_INVALID_HANDLE);
    // A unit that already feeds another cannot be played. As StartChannel connects it to the
    // channel's source, this also refuses a second play while that connection lasts.
    if (!unit->outputs.empty())
        SK_RETURN(ERR_INVALID_PARAM);
    Channel* created = nullptr;
    Result result = StartChannel(impl, index, nullptr, unit, paused, &created);
    if (channel)
        *channel = created;
    SK_RETURN(result);
}

Result System::getMasterChannelGroup(ChannelGroup** group)
{
    SK_ENTER("System::getMasterChannelGroup", "-");
    SystemImpl* impl = Resolve(this);
    if (!impl)
        SK_RETURN(ERR_INVALID_HANDLE);
    if (!group)
        SK_RETURN(ERR_INVALID_PARAM);
    if (!impl->master)
        SK_RETURN(ERR_UNINITIALIZED);
    *group = AsPublic<ChannelGroup>(impl->master->handle);
    SK_RETURN(OK);
}

Result System::getDSPHead(DSP** dsp)
{
    SK_ENTER("System::getDSPHead", "-");
    SystemImpl* impl = Resolve(this);
    if (!impl)
        SK_RETURN(ERR_INVALID_HANDLE);
    if (!dsp)
        SK_RETURN(ERR_INVALID_PARAM);
    if (!impl->root)
        SK_RETURN(ERR_UNINITIALIZED);
    *dsp = AsPublic<DSP>(impl->root->handle);
    SK_RETURN(OK);
}

Result System::getChannelsPlaying(int* count)
{
    SK_ENTER("System::getChannelsPlaying", "-");
    SystemImpl* impl = Resolve(this);
    if (!impl)
        SK_RETURN(ERR_INVALID_HANDLE);
    if (!count)
        SK_RETURN(ERR_INVALID_PARAM);
    *count = 0;
    // Paused channels count. Channels that have ended but still wait for update do not, so the
    // result can be lower than the number of filled slots.
    for (ChannelImpl* channel : impl->channels)
        if (channel && !channel->ended.load())
            ++*count;
    SK_RETURN(OK);
}

Result System::getDSPClock(unsigned int* high, unsigned int* low)
{
    SK_ENTER("System::getDSPClock", "-");
    SystemImpl* impl = Resolve(this);
    if (!impl)
        SK_RETURN(ERR_INVALID_HANDLE);
    if (!high || !low)
        SK_RETURN(ERR_INVALID_PARAM);
    // The clock is read once, so both halves belong to the same moment. A clock of 0x100000010
    // gives high 1 and low 16.
    uint64_t clock = impl->clock.load(std::memory_order_acquire);
    *high = unsigned(clock >> 32);
    *low = unsigned(clock & 0xffffffffu);
    SK_RETURN(OK);
}

Result System::getVersion(unsigned int* version)
{
    SK_ENTER("System::getVersion", "-");
    if (!Resolve(this))
        SK_RETURN(ERR_INVALID_HANDLE);
    if (!version)
        SK_RETURN(ERR_INVALID_PARAM);
    *version = kVersion;
    SK_RETURN(OK);
}

Result System::setUserData(void* userData)
{
    SK_ENTER("System::setUserData", "%p", userData);
    SystemImpl* impl = Resolve(this);
    if (!impl)
        SK_RETURN(ERR_INVALID_HANDLE);
    impl->userData = userData;
    SK_RETURN(OK);
}

Result System::getUserData(void** userData)
{
    SK_ENTER("System::getUserData", "-");
    SystemImpl* impl = Resolve(this);
    if (!impl)
        SK_RETURN(ERR_INVALID_HANDLE);
    if (!userData)
        SK_RETURN(ERR_INVALID_PARAM);
    *userData = impl->userData;
    SK_RETURN(OK);
}

Result System::mixBlocks(int blocks, float* out)
{
    SK_ENTER("System::mixBlocks", "%d %p", blocks, (void*)out);
    SystemImpl* impl = Resolve(this);
    if (!impl)
        SK_RETURN(ERR_INVALID_HANDLE);
    if (!impl->initialized)
        SK_RETURN(ERR_UNINITIALIZED);
    // Other outputs pull their own blocks; only the offline one may be driven by the caller.
    if (impl->outputType != OUTPUT_OFFLINE)
        SK_RETURN(ERR_UNSUPPORTED);
    if (blocks < 0)
        SK_RETURN(ERR_INVALID_PARAM);
    // Floats in one interleaved block. With a block length of 1024 and 2 channels it is 2048, so
    // block 3 is written from out + 6144, and out must have room for blocks * 2048 floats.
    size_t blockSamples = size_t(impl->blockLength) * impl->outputChannels;
    // Offline there is no stream thread: user streams are filled here, before each block.
    for (int i = 0; i < blocks; ++i)
    {
        FillUserStreams(impl);
        MixBlock(impl, out ? out + blockSamples * size_t(i) : nullptr);
    }
    SK_RETURN(OK);
}
}
