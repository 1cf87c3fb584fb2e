// A voice: reading its sound (resampled when its rate differs from the output's), its delays, its
// gains and pan, and its 3D attenuation, pan and Doppler pitch.
#include "External/SoundKit/KitInternal.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <samplerate.h>

namespace SoundKit::Internal
{
namespace
{
// A count of 0 means no repeats are left, while -1 stays nonzero and so loops without end.
bool Looping(const ChannelImpl* channel)
{
    return (channel->mode & MODE_LOOP_NORMAL) && channel->loopCount != 0;
}

// Wraps to the loop start at the end of the sound; false when the sound has ended.
bool WrapAtEnd(ChannelImpl* channel)
{
    if (!Looping(channel))
        return false;
    // Only a positive count is used up: 2 allows two wraps and then reads 0, which makes Looping
    // false for the last pass through the sound.
    if (channel->loopCount > 0)
        channel->loopCount--;
    channel->position = 0;
    return true;
}

// Any quality other than the two sinc ones gets the linear converter. It is read only when a
// converter is made, so a later change of the system's setting does not reach a channel that
// already has one.
int ConverterType(ResamplerQuality quality)
{
    switch (quality)
    {
        case RESAMPLER_SINC_FAST: return SRC_SINC_FASTEST;
        case RESAMPLER_SINC_BEST: return SRC_SINC_BEST_QUALITY;
        default: return SRC_LINEAR;
    }
}

// Fills `out` with up to `frames` frames at the output's rate and returns how many it made.
// RenderChannel takes a short count as the end of the sound, so failures here end the voice too.
unsigned int ReadResampled(ChannelImpl* channel, float* out, unsigned int frames, double outputPerInput)
{
    const SoundImpl* sound = channel->sound;
    int channels = sound->channels;
    // A converter is built for a fixed number of channels, so it is made on first use and remade
    // when the count differs.
    if (!channel->resampler || channel->resamplerChannels != channels)
    {
        if (channel->resampler)
            src_delete(channel->resampler);
        int error = 0;
        channel->resampler = src_new(ConverterType(channel->system->resampler), channels, &error);
        channel->resamplerChannels = channels;
        if (!channel->resampler)
        {
            LogError("The resampler could not be created: %s", src_strerror(error));
            return 0;
        }
        // Sets the ratio at once. Without it, src_process would glide from its previous ratio to
        // the one it is given.
        src_set_ratio(channel->resampler, outputPerInput);
    }
    // After a seek the converter still holds samples from the old place; dropping them keeps these
    // from being blended into the new one.
    if (channel->resetResampler)
    {
        src_reset(channel->resampler);
        channel->resetResampler = false;
    }
    unsigned int produced = 0;
    // Each pass either consumes input or produces output; a pass doing neither means the converter
    // is drained at the end of the sound.
    for (int pass = 0; produced < frames && pass < 64; ++pass)
    {
        // Wrapping just before the input is set means the converter is fed from the loop start in
        // the same block, and a repeat is used up only when more output is wanted.
        if (channel->position >= sound->frames && Looping(channel))
            WrapAtEnd(channel);
        SRC_DATA data{};
        data.data_in = sound->samples.data() + size_t(channel->position) * channels;
        data.input_frames = long(sound->frames - channel->position);
        data.data_out = out + size_t(produced) * channels;
        data.output_frames = long(frames - produced);
        // Set on the last pass through the sound so that the converter flushes the tail it holds
        // back. While looping it stays 0, so the end of one pass is blended into the start of the
        // next.
        data.end_of_input = Looping(channel) ? 0 : 1;
        data.src_ratio = outputPerInput;
        if (src_process(channel->resampler, &data) != 0)
            break;
        // Advances by what the converter took in, not by what it put out; the two differ whenever
        // the ratio is not 1.
        channel->position += uint32_t(data.input_frames_used);
        produced += unsigned(data.output_frames_gen);
        // A looping sound goes on, because the next pass may wrap and feed it again. If it is
        // empty, the limit on passes ends the loop.
        if (data.input_frames_used == 0 && data.output_frames_gen == 0 && !Looping(channel))
            break;
    }
    return produced;
}

// The pitches multiply up the chain of groups: a Doppler pitch of 1.1 in a group at 2 whose parent
// is at 0.5 gives 1.1.
float EffectivePitch(const ChannelImpl* channel)
{
    float pitch = channel->pitch3D.load(std::memory_order_relaxed);
    for (const GroupImpl* group = channel->group; group; group = group->parent)
        pitch *= group->pitch;
    return pitch;
}

void Gains(const ChannelImpl* channel, int soundChannels, float* left, float* right)
{
    float volume = channel->mute ? 0.0f : channel->volume;
    float pan = channel->pan;
    if (channel->mode & MODE_3D)
    {
        float level = channel->panLevel3D;
        float attenuation = channel->gain3D.load(std::memory_order_relaxed);
        // With a level of 0.5 and an attenuation of 0.2, the volume is scaled by 0.5 * 0.2 + 0.5 =
        // 0.6. The pan is mixed in the same proportions.
        volume *= level * attenuation + (1.0f - level);
        pan = (1.0f - level) * pan + level * channel->pan3D.load(std::memory_order_relaxed);
    }
    pan = std::clamp(pan, -1.0f, 1.0f);
    // A mono sound is spread with constant power: the centre gives about 0.707 on both sides, and
    // full left gives 1 and 0. Other sounds are only balanced: the side turned away from is
    // lowered, so a pan of 0.25 gives 0.75 left and 1 right, and the centre leaves them at the
    // plain volume.
    if (soundChannels == 1)
    {
        double angle = (double(pan) + 1.0) * M_PI / 4.0;
        *left = volume * float(std::cos(angle));
        *right = volume * float(std::sin(angle));
    }
    else
    {
        *left = volume * (pan > 0.0f ? 1.0f - pan : 1.0f);
        *right = volume * (pan < 0.0f ? 1.0f + pan : 1.0f);
    }
}

// Adds to what `out` already holds in every layout, so voices can share a buffer that was cleared
// or filled beforehand. Both buffers are interleaved.
void MixVoice(const float* in, int soundChannels, float* out, int outputChannels, unsigned int frames, float left, float right)
{
    if (outputChannels == 2 && soundChannels == 2)
    {
        for (unsigned int i = 0; i < frames; ++i)
        {
            out[2 * i] += in[2 * i] * left;
            out[2 * i + 1] += in[2 * i + 1] * right;
        }
        return;
    }
    if (outputChannels == 2 && soundChannels == 1)
    {
        for (unsigned int i = 0; i < frames; ++i)
        {
            out[2 * i] += in[i] * left;
            out[2 * i + 1] += in[i] * right;
        }
        return;
    }
    if (outputChannels == 1)
    {
        // One speaker: the voice's channels averaged, at its volume without pan.
        float gain = std::max(left, right) / float(soundChannels);
        for (unsigned int i = 0; i < frames; ++i)
        {
            float sum = 0.0f;
            for (int c = 0; c < soundChannels; ++c)
                sum += in[size_t(i) * soundChannels + c];
            out[i] += sum * gain;
        }
        return;
    }
    // More speakers: the first two are panned as in stereo, further sound channels go to the
    // speaker of the same index.
    for (unsigned int i = 0; i < frames; ++i)
    {
        const float* frame = in + size_t(i) * soundChannels;
        float* target = out + size_t(i) * outputChannels;
        // A mono voice reaches only the first two speakers. The second is known to exist because
        // the single-speaker case has returned above.
        if (soundChannels == 1)
        {
            target[0] += frame[0] * left;
            target[1] += frame[0] * right;
            continue;
        }
        target[0] += frame[0] * left;
        target[1] += frame[1] * right;
        // Further channels have no side, so they take the louder of the two gains. Those beyond
        // the last speaker are dropped: six sound channels on four speakers lose the last two.
        float gain = std::max(left, right);
        for (int c = 2; c < std::min(soundChannels, outputChannels); ++c)
            target[c] += frame[c] * gain;
    }
}

// The cone's level toward the listener: `rel` points from the listener to the source.
float ConeGain(const ChannelImpl* channel, const Vector& rel, float distance)
{
    const Vector& o = channel->coneOrientation;
    float length = std::sqrt(o.x * o.x + o.y * o.y + o.z * o.z);
    // Without a direction, or with the listener at the source, there is no angle to measure and
    // the division below would be by zero; a full inner cone has no outside. In these cases the
    // cone changes nothing.
    if (length == 0.0f || distance == 0.0f || channel->coneInside >= 360.0f)
        return 1.0f;
    // Negated because `rel` runs from listener to source, while the cone is measured from the
    // source outward.
    float cosine = -(o.x * rel.x + o.y * rel.y + o.z * rel.z) / (length * distance);
    // Doubled to match the full widths given to set3DConeSettings: 30 degrees off the axis counts
    // as 60. The clamp guards acos against a cosine that rounding has pushed just past 1.
    float angle = 2.0f * std::acos(std::clamp(cosine, -1.0f, 1.0f)) * float(180.0 / M_PI);
    if (angle <= channel->coneInside)
        return 1.0f;
    if (angle >= channel->coneOutside)
        return channel->coneOutsideVolume;
    // Equal angles never get here, so the divisor is not zero. With a cone of 90 to 180 and an
    // outside volume of 0.5, an angle of 135 gives t = 0.5 and a level of 0.75.
    float t = (angle - channel->coneInside) / (channel->coneOutside - channel->coneInside);
    return 1.0f + (channel->coneOutsideVolume - 1.0f) * t;
}

// At the output's rate the sound's samples are mixed straight from the sound, untouched but for
// the gains (none at unity).
unsigned int MixExact(ChannelImpl* channel, float* out, int outputChannels, unsigned int frames, float left, float right)
{
    const SoundImpl* sound = channel->sound;
    int channels = sound->channels;
    unsigned int produced = 0;
    while (produced < frames)
    {
        // Tested only while more frames are wanted, so a sound that ends exactly with the block
        // does not use up a loop until the next one.
        if (channel->position >= sound->frames && !WrapAtEnd(channel))
            break;
        // A run stops at the end of the block or of the sound, whichever is first, so one block
        // may take several runs through a short loop.
        unsigned int take = std::min(frames - produced, sound->frames - channel->position);
        if (take == 0)
            break;  // an empty looping sound
        // With no buffer the position still moves on, so a voice that is not heard keeps its time.
        if (out)
            MixVoice(sound->samples.data() + size_t(channel->position) * channels, channels, out + size_t(produced) * outputChannels,
                outputChannels, take, left, right);
        produced += take;
        channel->position += take;
    }
    return produced;
}
}

// Opens the file's own mixer to the rest of the kit; it adds to `out` just as MixVoice does.
void MixVoiceFrames(const float* in, int soundChannels, float* out, int outputChannels, unsigned int frames, float left, float right)
{
    MixVoice(in, soundChannels, out, outputChannels, frames, left, right);
}

// A pause anywhere up the chain of groups stops the channel, whatever its own flag says.
bool ChannelPaused(const ChannelImpl* channel)
{
    if (channel->paused)
        return true;
    for (const GroupImpl* group = channel->group; group; group = group->parent)
        if (group->paused)
            return true;
    return false;
}

// Renders the part of one block that lies between the channel's start and its end or pause, with
// `clock` as the block's first frame. At clock 1000 with 512 frames, a start of 1100 and an end of
// 1300 give begin 100 and end 300. A null `out` moves time and position on without sound.
void RenderChannel(ChannelImpl* channel, float* out, float mix, uint64_t clock, unsigned int frames)
{
    // The clocks are not looked at while paused, so an end that passes in that time takes effect
    // in the first block after the channel resumes.
    if (channel->ended.load(std::memory_order_relaxed) || ChannelPaused(channel))
        return;
    SystemImpl* system = channel->system;
    uint64_t blockEnd = clock + frames;
    unsigned int begin = channel->startClock > clock ? unsigned(std::min<uint64_t>(channel->startClock - clock, frames)) : 0;
    unsigned int end = frames;
    bool endReached = false;
    bool pauseReached = false;
    // An end that falls exactly on the block's end is left to the next block, which then renders
    // nothing and ends the channel.
    if (channel->endClock < blockEnd)
    {
        end = channel->endClock > clock ? unsigned(channel->endClock - clock) : 0;
        endReached = true;
    }
    // A pause wins only if it comes strictly before the end; at the same frame the channel ends.
    // When the pause wins, the end is put off and its clock is kept.
    if (channel->pauseClock < blockEnd && (channel->pauseClock > clock ? unsigned(channel->pauseClock - clock) : 0) < end)
    {
        end = channel->pauseClock > clock ? unsigned(channel->pauseClock - clock) : 0;
        pauseReached = true;
        endReached = false;
    }
    // Nothing to render: the start lies beyond this block, or the end or pause is already due. The
    // state must still change here, or the end or pause would be lost.
    if (begin >= end)
    {
        if (endReached)
            channel->ended.store(true, std::memory_order_release);
        if (pauseReached)
        {
            channel->paused = true;
            // Cleared so that the pause acts once; otherwise the channel would stop again in the
            // first block after being resumed.
            channel->pauseClock = ~0ull;
        }
        return;
    }
    unsigned int count = end - begin;
    int outputChannels = system->outputChannels;
    float* target = out ? out + size_t(begin) * outputChannels : nullptr;

    if (channel->playedDsp)
    {
        // The unit's output is already in `out`: only the channel's level applies.
        if (target)
        {
            float left, right;
            // Two channels are asked for so that the balance law applies: at the centre the unit's
            // output keeps its level, where the mono law would lower it to about 0.707.
            Gains(channel, 2, &left, &right);
            for (unsigned int i = 0; i < count; ++i)
                for (int c = 0; c < outputChannels; ++c)
                    target[size_t(i) * outputChannels + c] *= (c == 1 ? right : left) * mix;
        }
    }
    else
    {
        const SoundImpl* sound = channel->sound;
        int soundChannels = sound->channels;
        float left, right;
        Gains(channel, soundChannels, &left, &right);
        // How many sound frames one output frame uses: 44100 Hz at pitch 1 on a 48000 Hz output
        // gives 0.91875. Only exactly 1 takes the direct path of MixExact; any other value needs
        // the resampler.
        double inputPerOutput = double(channel->frequency) * EffectivePitch(channel) / double(system->sampleRate);
        unsigned int produced;
        if (sound->userStream)
        {
            produced = MixUserStream(channel, target, outputChannels, count, inputPerOutput, left * mix, right * mix);
        }
        else if (inputPerOutput == 1.0)
            produced = MixExact(channel, target, outputChannels, count, left * mix, right * mix);
        else
        {
            // One buffer serves all voices of the system and grows to the largest need, so two
            // voices must not be rendered at the same time. Its old content does not matter, as
            // only the frames produced are mixed.
            Vec<float>& scratch = system->voiceScratch;
            if (scratch.size() < size_t(count) * soundChannels)
                scratch.resize(size_t(count) * soundChannels);
            // The converter library accepts ratios only from 1/256 to 256, so extreme pitches are
            // held there. A pitch of zero would divide by zero and takes the upper limit.
            double outputPerInput = std::clamp(inputPerOutput > 0.0 ? 1.0 / inputPerOutput : 256.0, 1.0 / 256.0, 256.0);
            produced = ReadResampled(channel, scratch.data(), count, outputPerInput);
            if (target && produced > 0)
                MixVoice(scratch.data(), soundChannels, target, outputChannels, produced, left * mix, right * mix);
        }
        // Each reader returns fewer frames than asked only when it can give no more, which ends
        // the channel even if no end clock was set.
        if (produced < count)
            endReached = true;
    }
    if (endReached)
        channel->ended.store(true, std::memory_order_release);
    if (pauseReached)
    {
        channel->paused = true;
        channel->pauseClock = ~0ull;
    }
}

// Works out gain, pan and pitch from the listener and the channel, and leaves them in the
// channel's atomics, where Gains and EffectivePitch pick them up. A 2D channel keeps its old
// values, which count for Gains only in 3D mode.
void Update3D(SystemImpl* system, ChannelImpl* channel)
{
    if (!(channel->mode & MODE_3D))
        return;
    Vector rel{channel->position3D.x - system->listenerPosition.x, channel->position3D.y - system->listenerPosition.y,
        channel->position3D.z - system->listenerPosition.z};
    float distance = std::sqrt(rel.x * rel.x + rel.y * rel.y + rel.z * rel.z);
    float gain;
    // A custom curve replaces the built-in one entirely: minimum, maximum and rolloff scale are
    // then not applied, while the cone still is.
    if (system->rolloff)
        gain = system->rolloff(AsPublic<Channel>(channel->handle), distance);
    else
    {
        // The inner max keeps the upper bound from falling below the lower one, which std::clamp
        // requires.
        float clamped = std::clamp(distance, channel->minDistance, std::max(channel->minDistance, channel->maxDistance));
        // With a minimum of 1 and a scale of 1, a distance of 4 gives 1 / (1 + 3) = 0.25. Closer
        // than the minimum the gain is 1, and past the maximum it falls no further.
        gain = channel->minDistance / (channel->minDistance + system->rolloffScale * (clamped - channel->minDistance));
    }
    if (!std::isfinite(gain))
        gain = 0.0f;
    gain *= ConeGain(channel, rel, distance);
    float pan = 0.0f;
    float pitch = 1.0f;
    // A source at the listener has no direction, so it stays centred and unshifted.
    if (distance > 0.0f)
    {
        Vector u{rel.x / distance, rel.y / distance, rel.z / distance};
        const Vector& up = system->listenerUp;
        const Vector& forward = system->listenerForward;
        // The cross product of up and forward: up along +y and forward along +z give +x as the
        // listener's right. It is divided by its length below, since the two need not be unit
        // vectors or square to each other; if they are parallel there is no right side and the pan
        // stays 0.
        Vector right{up.y * forward.z - up.z * forward.y, up.z * forward.x - up.x * forward.z, up.x * forward.y - up.y * forward.x};
        float length = std::sqrt(right.x * right.x + right.y * right.y + right.z * right.z);
        if (length > 0.0f)
            pan = (u.x * right.x + u.y * right.y + u.z * right.z) / length;
        pan *= 1.0f - std::clamp(channel->spread3D, 0.0f, 360.0f) / 360.0f;
        float speed = 340.0f * system->distanceFactor;
        const Vector& vl = system->listenerVelocity;
        const Vector& vs = channel->velocity3D;
        float listenerToward = (vl.x * u.x + vl.y * u.y + vl.z * u.z) * system->dopplerScale;
        float sourceAway = (vs.x * u.x + vs.y * u.y + vs.z * u.z) * system->dopplerScale;
        if (speed > 0.0f)
        {
            // Both speeds run along the line from listener to source. A source moving away at a
            // tenth of `speed` gives 1 / 1.1, about 0.91. Limiting each to half of `speed` keeps
            // the divisor well above zero and the ratio between 1/3 and 3.
            float doppler = (speed + std::clamp(listenerToward, -0.5f * speed, 0.5f * speed)) /
                (speed + std::clamp(sourceAway, -0.5f * speed, 0.5f * speed));
            pitch = 1.0f + (doppler - 1.0f) * channel->dopplerLevel;
        }
    }
    channel->gain3D.store(gain, std::memory_order_relaxed);
    channel->pan3D.store(std::clamp(pan, -1.0f, 1.0f), std::memory_order_relaxed);
    // A Doppler level above 1 exaggerates the shift and can push it below zero: a ratio of 1/3 at
    // level 5 gives about -2.33. The floor keeps the voice moving forward.
    channel->pitch3D.store(std::isfinite(pitch) ? std::max(pitch, 0.01f) : 1.0f, std::memory_order_relaxed);
}

// Takes the channel out of the graph, its group and the system before freeing it, so that none of
// them is left with a pointer to it.
void DestroyChannel(ChannelImpl* channel)
{
    SystemImpl* system = channel->system;
    // Units added to the channel leave the graph with it; their owners release them.
    DspImpl* unit = channel->source;
    // Climbs from the source to the top. For source, A and B with B on top, it cuts A's inputs
    // here but leaves its output, and the block below then cuts both sides of B, which also parts
    // it from the group.
    while (unit && unit != channel->top && !unit->outputs.empty())
    {
        DspImpl* next = unit->outputs[0]->output;
        if (unit != channel->source)
            while (!unit->inputs.empty())
                DisconnectConnection(unit->inputs.back());
        unit = next;
    }
    if (channel->top && channel->top != channel->source)
    {
        while (!channel->top->inputs.empty())
            DisconnectConnection(channel->top->inputs.back());
        while (!channel->top->outputs.empty())
            DisconnectConnection(channel->top->outputs.back());
    }
    if (channel->source)
        DestroyDsp(channel->source);
    if (channel->group)
    {
        Vec<ChannelImpl*>& list = channel->group->channels;
        list.erase(std::remove(list.begin(), list.end(), channel), list.end());
    }
    // The slot is cleared and the count lowered only if the slot still holds this channel, so a
    // channel without a slot, or one whose slot has been taken over, does not disturb another.
    if (channel->index >= 0 && size_t(channel->index) < system->channels.size() && system->channels[channel->index] == channel)
    {
        system->channels[channel->index] = nullptr;
        --system->liveChannelCount;
    }
    if (channel->resampler)
        src_delete(channel->resampler);
    // Released while the channel still exists, as the handle is read from it, and before the
    // memory goes, so that the handle does not outlive it.
    ReleaseHandle(channel->handle);
    Delete(channel);
}
}
