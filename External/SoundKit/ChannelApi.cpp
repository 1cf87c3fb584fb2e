// The public calls of channels.
#include "External/SoundKit/KitInternal.h"

#include <algorithm>
#include <cmath>

namespace SoundKit
{
using namespace Internal;

namespace
{
// Every public call below starts here: the public pointer is only a handle, and ResolveHandle maps
// it to the ChannelImpl. A null result is what SK_CHANNEL turns into ERR_INVALID_HANDLE.
ChannelImpl* Live(const Channel* channel)
{
    ChannelImpl* impl = static_cast<ChannelImpl*>(ResolveHandle(channel, Kind::Channel));
    return impl;
}

// The checks and effects of the setters that a per-frame update batches, shared by the single
// setters and setParameters so that both hear exactly the same.
Result ApplyVolume(ChannelImpl* impl, float volume)
{
    // This must come before the clamp: every comparison with NaN is false, so std::clamp would
    // pass a NaN through and it would be stored as the volume.
    if (!std::isfinite(volume))
        return ERR_INVALID_FLOAT;
    // Out-of-range volumes are pulled in rather than refused: -1 is stored as 0 and the call still
    // returns OK.
    impl->volume = std::clamp(volume, 0.0f, 1000.0f);
    return OK;
}

// Unlike volume and pan, a rate out of range is refused and not clamped, so the old rate stays in
// force. Infinity gives ERR_INVALID_FLOAT, while 0 or -5 gives ERR_INVALID_PARAM.
Result ApplyFrequency(ChannelImpl* impl, float frequency)
{
    if (!std::isfinite(frequency))
        return ERR_INVALID_FLOAT;
    if (frequency <= 0.0f)
        return ERR_INVALID_PARAM;
    impl->frequency = frequency;
    return OK;
}

Result ApplyPan(ChannelImpl* impl, float pan)
{
    if (!std::isfinite(pan))
        return ERR_INVALID_FLOAT;
    // -1 is full left, 0 the centre and 1 full right, as Gains in ChannelRender.cpp applies it.
    impl->pan = std::clamp(pan, -1.0f, 1.0f);
    return OK;
}

// Both ends are allowed, so 0 and 256 are stored, while 257 is refused and leaves the old
// priority.
Result ApplyPriority(ChannelImpl* impl, int priority)
{
    if (priority < 0 || priority > 256)
        return ERR_INVALID_PARAM;
    impl->priority = priority;
    return OK;
}

// A null vector passes, because to Apply3DAttributes null means "leave this attribute as it is".
bool IsFiniteVector(const Vector* v)
{
    return !v || (std::isfinite(v->x) && std::isfinite(v->y) && std::isfinite(v->z));
}

Result Apply3DAttributes(ChannelImpl* impl, const Vector* position, const Vector* velocity)
{
    // Both vectors are checked before either is stored, so a bad velocity also keeps a good
    // position from being applied.
    if (!IsFiniteVector(position) || !IsFiniteVector(velocity))
        return ERR_INVALID_FLOAT;
    if (position)
        impl->position3D = *position;
    if (velocity)
        impl->velocity3D = *velocity;
    return OK;
}

Result ApplyMinMaxDistance(ChannelImpl* impl, float minDistance, float maxDistance)
{
    if (!std::isfinite(minDistance) || !std::isfinite(maxDistance))
        return ERR_INVALID_FLOAT;
    // The minimum must be above zero because Update3D divides by a sum that starts from it. Equal
    // distances are allowed and turn distance attenuation off in the built-in curve: the clamped
    // distance is then the minimum, which gives a gain of 1.
    if (minDistance <= 0.0f || maxDistance < minDistance)
        return ERR_INVALID_PARAM;
    impl->minDistance = minDistance;
    impl->maxDistance = maxDistance;
    return OK;
}

Result ApplyPanLevel(ChannelImpl* impl, float level)
{
    if (!std::isfinite(level))
        return ERR_INVALID_FLOAT;
    // The blend between the channel's own settings and the 3D results: at 0 Gains uses just the
    // plain volume and pan, at 1 the full attenuation and 3D pan.
    impl->panLevel3D = std::clamp(level, 0.0f, 1.0f);
    return OK;
}

Result ApplySpread(ChannelImpl* impl, float degrees)
{
    if (!std::isfinite(degrees))
        return ERR_INVALID_FLOAT;
    // Update3D narrows the 3D pan by this share of a circle: 180 halves it and 360 centres the
    // voice.
    impl->spread3D = std::clamp(degrees, 0.0f, 360.0f);
    return OK;
}
}

// Declares `impl` in the caller's scope, so it can stand only once in a function and must come
// before any use of the channel. Its last statement is left open for the semicolon at the place of
// use. The trailing arguments are a format and its values, with "-" where there is nothing to
// print.
#define SK_CHANNEL(call, ...)            \
    SK_ENTER(call, __VA_ARGS__);         \
    ChannelImpl* impl = Live(this);      \
    if (!impl)                           \
    SK_RETURN(ERR_INVALID_HANDLE)

// Returns from the calling function itself, so it belongs before the first store, where a refused
// value leaves the channel unchanged.
#define SK_FINITE(value)          \
    if (!std::isfinite(value))    \
    SK_RETURN(ERR_INVALID_FLOAT)

Result Channel::stop()
{
    SK_CHANNEL("Channel::stop", "-");
    EndChannel(impl);
    SK_RETURN(OK);
}

// Only the end of the voice counts: a channel that is paused, or still waiting for its start
// clock, reports that it is playing.
Result Channel::isPlaying(bool* playing)
{
    SK_CHANNEL("Channel::isPlaying", "-");
    if (!playing)
        SK_RETURN(ERR_INVALID_PARAM);
    *playing = !impl->ended.load();
    SK_RETURN(OK);
}

Result Channel::setPaused(bool paused)
{
    SK_CHANNEL("Channel::setPaused", "%d", int(paused));
    // This is the channel's own flag. ChannelPaused also looks at the groups above it, so clearing
    // it does not make the channel sound while one of those is paused.
    impl->paused = paused;
    SK_RETURN(OK);
}

// Reports the channel's own flag only, not a pause of its group. It also reads true once a pause
// clock set through setDelay has been reached, as RenderChannel sets the same flag.
Result Channel::getPaused(bool* paused)
{
    SK_CHANNEL("Channel::getPaused", "-");
    if (!paused)
        SK_RETURN(ERR_INVALID_PARAM);
    *paused = impl->paused;
    SK_RETURN(OK);
}

Result Channel::setVolume(float volume)
{
    SK_CHANNEL("Channel::setVolume", "%g", volume);
    SK_RETURN(ApplyVolume(impl, volume));
}

// Gives back the stored value, so after setVolume(2000) it reads 1000. Muting does not change it.
Result Channel::getVolume(float* volume)
{
    SK_CHANNEL("Channel::getVolume", "-");
    if (!volume)
        SK_RETURN(ERR_INVALID_PARAM);
    *volume = impl->volume;
    SK_RETURN(OK);
}

Result Channel::setFrequency(float frequency)
{
    SK_CHANNEL("Channel::setFrequency", "%g", frequency);
    SK_RETURN(ApplyFrequency(impl, frequency));
}

Result Channel::getFrequency(float* frequency)
{
    SK_CHANNEL("Channel::getFrequency", "-");
    if (!frequency)
        SK_RETURN(ERR_INVALID_PARAM);
    *frequency = impl->frequency;
    SK_RETURN(OK);
}

Result Channel::setPan(float pan)
{
    SK_CHANNEL("Channel::setPan", "%g", pan);
    SK_RETURN(ApplyPan(impl, pan));
}

Result Channel::getPan(float* pan)
{
    SK_CHANNEL("Channel::getPan", "-");
    if (!pan)
        SK_RETURN(ERR_INVALID_PARAM);
    *pan = impl->pan;
    SK_RETURN(OK);
}

Result Channel::setMute(bool mute)
{
    SK_CHANNEL("Channel::setMute", "%d", int(mute));
    // Kept apart from the volume so that unmuting brings the old level back. A muted voice is
    // still rendered at zero gain, so its position moves on.
    impl->mute = mute;
    SK_RETURN(OK);
}

Result Channel::getMute(bool* mute)
{
    SK_CHANNEL("Channel::getMute", "-");
    if (!mute)
        SK_RETURN(ERR_INVALID_PARAM);
    *mute = impl->mute;
    SK_RETURN(OK);
}

Result Channel::setPriority(int priority)
{
    SK_CHANNEL("Channel::setPriority", "%d", priority);
    SK_RETURN(ApplyPriority(impl, priority));
}

// Converts the position to a frame of the sound, checks it against the length, and only then
// changes the channel. A channel that plays a unit has no sound to seek in and gets
// ERR_UNSUPPORTED.
Result Channel::setPosition(unsigned int position, TimeUnit unit)
{
    SK_CHANNEL("Channel::setPosition", "%u %u", position, unit);
    if (!impl->sound)
        SK_RETURN(ERR_UNSUPPORTED);
    // Worked in 64 bits because milliseconds times the rate soon passes 32: 1500 ms at 44100 Hz is
    // 66150000 / 1000 = frame 66150. Bytes count float samples and round down to a whole frame: 20
    // bytes of a stereo sound, at 8 bytes a frame, is frame 2.
    uint64_t frame;
    if (unit == TIMEUNIT_PCM)
        frame = position;
    else if (unit == TIMEUNIT_MS)
        frame = uint64_t(position) * uint64_t(impl->sound->frequency) / 1000;
    else if (unit == TIMEUNIT_PCMBYTES)
        frame = position / (sizeof(float) * unsigned(impl->sound->channels));
    else
        SK_RETURN(ERR_INVALID_PARAM);
    // The frame just past the last one is accepted. For a sound held in memory, the next render
    // then wraps it if it loops, or ends the channel.
    if (frame > impl->sound->frames)
        SK_RETURN(ERR_INVALID_PARAM);
    impl->position = uint32_t(frame);
    if (impl->sound->userStream)
    {
        // A user stream has to be restarted at the new frame, and the fraction kept from the old
        // place must go with it.
        RestartUserStream(impl->sound, uint32_t(frame));
        impl->streamFraction = 0.0;
    }
    impl->lastRatio = 0.0;  // the resampler starts afresh from the new position
    impl->resetResampler = true;
    SK_RETURN(OK);
}

Result Channel::getPosition(unsigned int* position, TimeUnit unit)
{
    SK_CHANNEL("Channel::getPosition", "%u", unit);
    if (!position)
        SK_RETURN(ERR_INVALID_PARAM);
    if (!impl->sound)
        SK_RETURN(ERR_UNSUPPORTED);
    // Milliseconds round down, so a set position may not read back the same: 1 ms at 22050 Hz is
    // frame 22, and 22000 / 22050 reads as 0. The floor of 1 on the rate keeps the division from
    // being by zero.
    if (unit == TIMEUNIT_PCM)
        *position = impl->position;
    else if (unit == TIMEUNIT_MS)
        *position = unsigned(uint64_t(impl->position) * 1000 / uint64_t(std::max(1.0f, impl->sound->frequency)));
    else if (unit == TIMEUNIT_PCMBYTES)
        *position = unsigned(impl->position * sizeof(float) * unsigned(impl->sound->channels));
    else
        SK_RETURN(ERR_INVALID_PARAM);
    SK_RETURN(OK);
}

Result Channel::setDelay(DelayType type, unsigned int high, unsigned int low)
{
    SK_CHANNEL("Channel::setDelay", "%d %u %u", int(type), high, low);
    // The two halves form one 64-bit count of output frames: high 1 and low 0 is clock 4294967296.
    uint64_t clock = (uint64_t(high) << 32) | low;
    switch (type)
    {
        case DELAYTYPE_DSPCLOCK_START: impl->startClock = clock; break;
        // Zero means "no end" and is kept as the largest clock, which no block reaches, so
        // RenderChannel needs no separate flag. The pause clock works the same way. A start of
        // zero needs no such care, as it already lies in the past.
        case DELAYTYPE_DSPCLOCK_END: impl->endClock = clock == 0 ? ~0ull : clock; break;
        case DELAYTYPE_DSPCLOCK_PAUSE: impl->pauseClock = clock == 0 ? ~0ull : clock; break;
        case DELAYTYPE_END_MS:
        {
            // Milliseconds from now in output time.
            uint64_t now = impl->system->clock.load();
            // Turned into an absolute clock at once: 500 ms at 48000 Hz ends the voice 24000
            // frames after the current clock. Time spent paused is not added.
            impl->endClock = clock == 0 ? ~0ull : now + clock * uint64_t(impl->system->sampleRate) / 1000;
            break;
        }
        default: SK_RETURN(ERR_INVALID_PARAM);
    }
    SK_RETURN(OK);
}

// The reverse of setDelay, with the stored "none" value given back as 0. DELAYTYPE_END_MS cannot
// be read and gives ERR_INVALID_PARAM; the end it set is read as an absolute clock through
// DELAYTYPE_DSPCLOCK_END.
Result Channel::getDelay(DelayType type, unsigned int* high, unsigned int* low)
{
    SK_CHANNEL("Channel::getDelay", "%d", int(type));
    if (!high || !low)
        SK_RETURN(ERR_INVALID_PARAM);
    uint64_t clock;
    switch (type)
    {
        case DELAYTYPE_DSPCLOCK_START: clock = impl->startClock; break;
        case DELAYTYPE_DSPCLOCK_END: clock = impl->endClock == ~0ull ? 0 : impl->endClock; break;
        case DELAYTYPE_DSPCLOCK_PAUSE: clock = impl->pauseClock == ~0ull ? 0 : impl->pauseClock; break;
        default: SK_RETURN(ERR_INVALID_PARAM);
    }
    *high = unsigned(clock >> 32);
    *low = unsigned(clock & 0xffffffffu);
    SK_RETURN(OK);
}

Result Channel::setLoopCount(int count)
{
    SK_CHANNEL("Channel::setLoopCount", "%d", count);
    // -1 loops without end, 0 plays once, and 2 plays three times in all. The count matters only
    // while MODE_LOOP_NORMAL is set, and WrapAtEnd uses it up as the voice plays.
    if (count < -1)
        SK_RETURN(ERR_INVALID_PARAM);
    impl->loopCount = count;
    SK_RETURN(OK);
}

Result Channel::setMode(Mode mode)
{
    SK_CHANNEL("Channel::setMode", "0x%x", mode);
    // Other bits in `mode` are ignored without an error. Loop and 2D/3D are each a pair of
    // opposites, so setting one first clears the other; a pair that `mode` does not name keeps its
    // state.
    constexpr Mode kChangeable = MODE_LOOP_OFF | MODE_LOOP_NORMAL | MODE_2D | MODE_3D;
    if (mode & MODE_LOOP_OFF)
        impl->mode &= ~MODE_LOOP_NORMAL;
    if (mode & MODE_LOOP_NORMAL)
        impl->mode &= ~MODE_LOOP_OFF;
    if (mode & MODE_2D)
        impl->mode &= ~MODE_3D;
    if (mode & MODE_3D)
        impl->mode &= ~MODE_2D;
    impl->mode |= mode & kChangeable;
    SK_RETURN(OK);
}

Result Channel::getMode(Mode* mode)
{
    SK_CHANNEL("Channel::getMode", "-");
    if (!mode)
        SK_RETURN(ERR_INVALID_PARAM);
    *mode = impl->mode;
    SK_RETURN(OK);
}

Result Channel::setCallback(ChannelCallback callback)
{
    SK_CHANNEL("Channel::setCallback", "%p", (void*)callback);
    impl->callback = callback;
    SK_RETURN(OK);
}

// The group matters in two ways that must change together: the pointer and list serve the walks
// for pause and pitch, while the graph connection carries the sound.
Result Channel::setChannelGroup(ChannelGroup* group)
{
    SK_CHANNEL("Channel::setChannelGroup", "%p", (void*)group);
    GroupImpl* target = static_cast<GroupImpl*>(ResolveHandle(group, Kind::Group));
    if (!target || target->system != impl->system)
        SK_RETURN(ERR_INVALID_HANDLE);
    Vec<ChannelImpl*>& list = impl->group->channels;
    list.erase(std::remove(list.begin(), list.end(), impl), list.end());
    // Cut at the top of the channel's chain, not at its source, so that units added with addDSP
    // move along to the new group.
    while (!impl->top->outputs.empty())
        DisconnectConnection(impl->top->outputs.back());
    impl->group = target;
    target->channels.push_back(impl);
    if (!Connect(target->channelMix, impl->top))
        SK_RETURN(ERR_MEMORY);
    SK_RETURN(OK);
}

Result Channel::getChannelGroup(ChannelGroup** group)
{
    SK_CHANNEL("Channel::getChannelGroup", "-");
    if (!group)
        SK_RETURN(ERR_INVALID_PARAM);
    *group = AsPublic<ChannelGroup>(impl->group->handle);
    SK_RETURN(OK);
}

// A channel that plays a unit has no sound; it gets a null pointer and OK, not an error.
Result Channel::getCurrentSound(Sound** sound)
{
    SK_CHANNEL("Channel::getCurrentSound", "-");
    if (!sound)
        SK_RETURN(ERR_INVALID_PARAM);
    *sound = impl->sound ? AsPublic<Sound>(impl->sound->handle) : nullptr;
    SK_RETURN(OK);
}

Result Channel::set3DAttributes(const Vector* position, const Vector* velocity)
{
    SK_CHANNEL("Channel::set3DAttributes", "%p %p", (const void*)position, (const void*)velocity);
    SK_RETURN(Apply3DAttributes(impl, position, velocity));
}

Result Channel::set3DMinMaxDistance(float minDistance, float maxDistance)
{
    SK_CHANNEL("Channel::set3DMinMaxDistance", "%g %g", minDistance, maxDistance);
    SK_RETURN(ApplyMinMaxDistance(impl, minDistance, maxDistance));
}

Result Channel::set3DPanLevel(float level)
{
    SK_CHANNEL("Channel::set3DPanLevel", "%g", level);
    SK_RETURN(ApplyPanLevel(impl, level));
}

Result Channel::set3DSpread(float degrees)
{
    SK_CHANNEL("Channel::set3DSpread", "%g", degrees);
    SK_RETURN(ApplySpread(impl, degrees));
}

Result Channel::set3DDopplerLevel(float level)
{
    SK_CHANNEL("Channel::set3DDopplerLevel", "%g", level);
    SK_FINITE(level);
    impl->dopplerLevel = std::clamp(level, 0.0f, 5.0f);
    SK_RETURN(OK);
}

Result Channel::addDSP(DSP* dsp, DSPConnection** connection)
{
    SK_CHANNEL("Channel::addDSP", "%p", (void*)dsp);
    DspImpl* unit = static_cast<DspImpl*>(ResolveHandle(dsp, Kind::Dsp));
    if (!unit || unit->system != impl->system)
        SK_RETURN(ERR_INVALID_HANDLE);
    // The unit must be a custom one that feeds nothing yet, and the Reaches test against the
    // current head must fail, so that the chain stays a plain line from source to top.
    if (unit->role != DspRole::Custom || !unit->outputs.empty() || Reaches(impl->top, unit))
        SK_RETURN(ERR_INVALID_PARAM);
    ConnImpl* created = InsertAbove(impl->top, unit);
    if (!created)
        SK_RETURN(ERR_MEMORY);
    // The new unit becomes the head, so the last one added is nearest the group. setChannelGroup
    // and DestroyChannel depend on `top` being the end of the chain.
    impl->top = unit;
    if (connection)
        *connection = AsPublic<DSPConnection>(created->handle);
    SK_RETURN(OK);
}

Result Channel::getDSPHead(DSP** dsp)
{
    SK_CHANNEL("Channel::getDSPHead", "-");
    if (!dsp)
        SK_RETURN(ERR_INVALID_PARAM);
    *dsp = AsPublic<DSP>(impl->top->handle);
    SK_RETURN(OK);
}

Result Channel::getIndex(int* index)
{
    SK_CHANNEL("Channel::getIndex", "-");
    if (!index)
        SK_RETURN(ERR_INVALID_PARAM);
    *index = impl->index;
    SK_RETURN(OK);
}

Result Channel::getSystemObject(System** system)
{
    SK_CHANNEL("Channel::getSystemObject", "-");
    if (!system)
        SK_RETURN(ERR_INVALID_PARAM);
    *system = AsPublic<System>(impl->system->handle);
    SK_RETURN(OK);
}

Result Channel::setUserData(void* userData)
{
    SK_CHANNEL("Channel::setUserData", "%p", userData);
    impl->userData = userData;
    SK_RETURN(OK);
}

Result Channel::getUserData(void** userData)
{
    SK_CHANNEL("Channel::getUserData", "-");
    if (!userData)
        SK_RETURN(ERR_INVALID_PARAM);
    *userData = impl->userData;
    SK_RETURN(OK);
}
}

namespace SoundKit
{
using namespace Internal;

// Angles are full widths of the cone, not half angles, and must satisfy 0 <= inside <= outside <=
// 360. All three values are checked before any is stored, so a refused call leaves the old cone
// whole.
Result Channel::set3DConeSettings(float insideAngle, float outsideAngle, float outsideVolume)
{
    SK_CHANNEL("Channel::set3DConeSettings", "%g %g %g", insideAngle, outsideAngle, outsideVolume);
    SK_FINITE(insideAngle);
    SK_FINITE(outsideAngle);
    SK_FINITE(outsideVolume);
    if (insideAngle < 0.0f || outsideAngle < insideAngle || outsideAngle > 360.0f || outsideVolume < 0.0f || outsideVolume > 1.0f)
        SK_RETURN(ERR_INVALID_PARAM);
    impl->coneInside = insideAngle;
    impl->coneOutside = outsideAngle;
    impl->coneOutsideVolume = outsideVolume;
    SK_RETURN(OK);
}

Result Channel::set3DConeOrientation(const Vector* orientation)
{
    SK_CHANNEL("Channel::set3DConeOrientation", "%p", (const void*)orientation);
    if (!orientation)
        SK_RETURN(ERR_INVALID_PARAM);
    if (!std::isfinite(orientation->x) || !std::isfinite(orientation->y) || !std::isfinite(orientation->z))
        SK_RETURN(ERR_INVALID_FLOAT);
    // The vector need not have unit length, as ConeGain divides by its length. A zero vector is
    // accepted and switches the cone off.
    impl->coneOrientation = *orientation;
    SK_RETURN(OK);
}

Result Channel::get3DConeOrientation(Vector* orientation)
{
    SK_CHANNEL("Channel::get3DConeOrientation", "-");
    if (!orientation)
        SK_RETURN(ERR_INVALID_PARAM);
    *orientation = impl->coneOrientation;
    SK_RETURN(OK);
}

Result Channel::setReverbProperties(const ReverbChannelProperties* properties)
{
    SK_CHANNEL("Channel::setReverbProperties", "%p", (const void*)properties);
    if (!properties)
        SK_RETURN(ERR_INVALID_PARAM);
    // Replaces the whole set, including a room level stored earlier by setParameters.
    impl->reverb = *properties;
    SK_RETURN(OK);
}

Result Channel::getReverbProperties(ReverbChannelProperties* properties)
{
    SK_CHANNEL("Channel::getReverbProperties", "-");
    if (!properties)
        SK_RETURN(ERR_INVALID_PARAM);
    *properties = impl->reverb;
    SK_RETURN(OK);
}

// Each live channel answers false; the call can still fail for a dead handle or a null pointer.
Result Channel::isVirtual(bool* isVirtual)
{
    SK_CHANNEL("Channel::isVirtual", "-");
    if (!isVirtual)
        SK_RETURN(ERR_INVALID_PARAM);
    *isVirtual = false;
    SK_RETURN(OK);
}

// Applies each selected setting on its own, so one refused value does not hold back the rest. With
// volume, pan and a frequency of 0 selected, volume and pan take effect, `applied` holds their two
// bits, and the result is ERR_INVALID_PARAM.
Result Channel::setParameters(const ChannelParameters* parameters, unsigned int* applied, bool* isVirtual)
{
    // The null test is needed here because the arguments are read before `parameters` is checked.
    SK_CHANNEL("Channel::setParameters", "0x%x", parameters ? parameters->set : 0u);
    if (!parameters)
        SK_RETURN(ERR_INVALID_PARAM);
    using P = ChannelParameters;
    const P& p = *parameters;
    unsigned int accepted = 0;
    Result first = OK;
    // Collects the bits that took effect and keeps only the first error, in the order of the calls
    // below and not of the bits.
    auto apply = [&](unsigned int bits, Result result) {
        if (result == OK)
            accepted |= bits;
        else if (first == OK)
            first = result;
    };
    // Position and velocity go through one call, so they are accepted or refused together. The one
    // not selected is passed as null and stays unchanged.
    if (const unsigned int bits = p.set & (P::POSITION | P::VELOCITY))
        apply(bits, Apply3DAttributes(impl, (bits & P::POSITION) ? &p.position : nullptr, (bits & P::VELOCITY) ? &p.velocity : nullptr));
    if (p.set & P::MINMAX_DISTANCE)
        apply(P::MINMAX_DISTANCE, ApplyMinMaxDistance(impl, p.minDistance, p.maxDistance));
    if (p.set & P::PAN_LEVEL_3D)
        apply(P::PAN_LEVEL_3D, ApplyPanLevel(impl, p.panLevel3D));
    if (p.set & P::SPREAD_3D)
        apply(P::SPREAD_3D, ApplySpread(impl, p.spread3D));
    if (p.set & P::PAN)
        apply(P::PAN, ApplyPan(impl, p.pan));
    if (p.set & P::REVERB_ROOM)
    {
        impl->reverb.room = p.reverbRoom;
        accepted |= P::REVERB_ROOM;
    }
    if (p.set & P::VOLUME)
        apply(P::VOLUME, ApplyVolume(impl, p.volume));
    if (p.set & P::FREQUENCY)
        apply(P::FREQUENCY, ApplyFrequency(impl, p.frequency));
    if (p.set & P::MUTE)
    {
        impl->mute = p.mute;
        accepted |= P::MUTE;
    }
    if (p.set & P::PRIORITY)
        apply(P::PRIORITY, ApplyPriority(impl, p.priority));
    // Written even when some settings failed, but not after the early returns for a dead handle or
    // null parameters, so the caller should set it beforehand.
    if (applied)
        *applied = accepted;
    if (isVirtual)
        *isVirtual = false;
    SK_RETURN(first);
}
}
