// The unit graph: connections and the pull mix of one block.
#include "External/SoundKit/KitInternal.h"
#include "External/SoundKit/BuiltinUnits.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace SoundKit::Internal
{
// Builds, rewires and mixes a graph of sound units joined by connections. A connection's input is
// the unit that feeds it and its output the unit that reads it, and both units list it, so the
// linking functions change both sides together. MixBlock pulls one block from the root: Process
// has SumInputs add up what feeds a unit, and SumInputs calls Process on the feeding units in turn
// or renders a channel directly. Process leaves a unit's result in the unit's own buffer and marks
// it with the tick, so a unit with several readers is worked out once.
DspImpl* CreateDsp(SystemImpl* system, DspRole role, const char* name)
{
    DspImpl* dsp = NewWithHandle<DspImpl>(Kind::Dsp);
    if (!dsp)
        return nullptr;
    dsp->system = system;
    dsp->role = role;
    std::snprintf(dsp->description.name, sizeof(dsp->description.name), "%s", name);
    dsp->state.instance = AsPublic<DSP>(dsp->handle);
    dsp->inputs.reserve(4);
    dsp->outputs.reserve(2);
    system->dsps.push_back(dsp);
    return dsp;
}

// Both ends hold a raw pointer to the connection, so it leaves both lists before it is freed. The
// handle value is stored inside the connection and has to be released first.
void DisconnectConnection(ConnImpl* connection)
{
    auto drop = [connection](Vec<ConnImpl*>& list) {
        list.erase(std::remove(list.begin(), list.end(), connection), list.end());
    };
    drop(connection->input->outputs);
    drop(connection->output->inputs);
    ReleaseHandle(connection->handle);
    Delete(connection);
}

void DestroyDsp(DspImpl* dsp)
{
    // DisconnectConnection erases from this very list, so the loop takes the last entry until none
    // is left instead of iterating.
    while (!dsp->inputs.empty())
        DisconnectConnection(dsp->inputs.back());
    while (!dsp->outputs.empty())
        DisconnectConnection(dsp->outputs.back());
    // The callback runs when the unit is already out of the graph but its state is still whole.
    if (dsp->role == DspRole::Custom && dsp->description.release)
        dsp->description.release(&dsp->state);
    Vec<DspImpl*>& all = dsp->system->dsps;
    all.erase(std::remove(all.begin(), all.end(), dsp), all.end());
    ReleaseHandle(dsp->handle);
    Delete(dsp);
}

// Makes output read from input. Nothing here refuses a loop: beforehand, Reaches(input, output)
// tells whether the new connection would close one.
ConnImpl* Connect(DspImpl* output, DspImpl* input)
{
    ConnImpl* connection = NewWithHandle<ConnImpl>(Kind::Connection);
    if (!connection)
        return nullptr;
    connection->input = input;
    connection->output = output;
    output->inputs.push_back(connection);
    input->outputs.push_back(connection);
    return connection;
}

// Searches depth first through the feeding units, and a unit reaches itself. If a head reads a
// mixer that reads a channel, the head reaches the channel but not the other way round. There is
// no list of visited units, so the recursion relies on a graph without loops.
bool Reaches(DspImpl* from, DspImpl* target)
{
    if (from == target)
        return true;
    for (ConnImpl* connection : from->inputs)
        if (Reaches(connection->input, target))
            return true;
    return false;
}

// Puts one unit between another and all its readers. The existing connections keep their handles
// and levels, and only their feeding end moves. The list of from is cleared before Connect, so it
// ends up holding just the new connection, which is returned.
ConnImpl* InsertAbove(DspImpl* from, DspImpl* to)
{
    for (ConnImpl* connection : from->outputs)
        connection->input = to;
    to->outputs.insert(to->outputs.end(), from->outputs.begin(), from->outputs.end());
    from->outputs.clear();
    return Connect(to, from);
}

namespace
{
// Buffers only grow, so after a shorter block old samples remain past the end. Users must go by
// their own count, not by the buffer's size.
void Ensure(Vec<float>& buffer, size_t size)
{
    if (buffer.size() < size)
        buffer.resize(size);
}

void AddScaled(float* out, const float* in, float mix, size_t count)
{
    if (mix == 1.0f)
        for (size_t i = 0; i < count; ++i)
            out[i] += in[i];
    else
        for (size_t i = 0; i < count; ++i)
            out[i] += in[i] * mix;
}

void RecordHistory(GroupImpl* group, const float* block, unsigned int frames, int channels)
{
    // Samples are interleaved and capacity counts frames: 4096 floats in 2 channels hold 2048
    // frames. A group without a history stops here, before the modulo by zero below.
    size_t capacity = group->history.size() / size_t(channels);
    if (capacity == 0)
        return;
    for (unsigned int i = 0; i < frames; ++i)
    {
        std::memcpy(&group->history[size_t(group->historyWrite) * channels], block + size_t(i) * channels, sizeof(float) * channels);
        // The index rests on the next frame to overwrite, and getWaveData counts back from there.
        group->historyWrite = uint32_t((group->historyWrite + 1) % capacity);
    }
}

const float* Process(SystemImpl* system, DspImpl* dsp, uint64_t tick, uint64_t clock, unsigned int frames);

// How much of a channel goes to the global reverb: its room send (millibels), nothing while the
// listener is in no reverb.
float ReverbSendGain(const SystemImpl* system, const ChannelImpl* channel)
{
    if (system->reverbBlendWeight <= 0.0f || channel->reverb.room <= -10000)
        return 0.0f;
    // Millibels are hundredths of a decibel, so 0 gives a gain of 1, -2000 gives 0.1 and the cap
    // of 1000 gives about 3.16.
    return std::pow(10.0f, float(std::min(channel->reverb.room, 1000)) / 2000.0f);
}

// Each active 3D reverb counts fully within its minimum distance of the listener and not at all
// beyond its maximum, linearly between; the heard properties are the weighted mean of those that
// count, and their level fades with the total weight up to 1.
void BlendReverbs(SystemImpl* system)
{
    ReverbProperties blend{};
    float total = 0.0f;
    double sums[13] = {};
    for (const ReverbImpl* reverb : system->reverbs)
    {
        if (!reverb->active)
            continue;
        const float dx = reverb->position.x - system->listenerPosition.x, dy = reverb->position.y - system->listenerPosition.y,
                    dz = reverb->position.z - system->listenerPosition.z;
        const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
        float weight = 1.0f;
        // Tested first so that equal distances never reach the division below. With a minimum of
        // 10 and a maximum of 30, a distance of 25 weighs (30 - 25) / 20 = 0.25.
        if (d >= reverb->maxDistance)
            weight = d <= reverb->minDistance ? 1.0f : 0.0f;
        else if (d > reverb->minDistance)
            weight = (reverb->maxDistance - d) / (reverb->maxDistance - reverb->minDistance);
        // The negated test also skips a weight that is not a number, which would spoil all the
        // sums.
        if (!(weight > 0.0f))
            continue;
        const ReverbProperties& p = reverb->properties;
        const double values[13] = {double(p.room), double(p.roomHF), double(p.roomLF), p.decayTime, p.decayHFRatio, double(p.reflections),
            p.reflectionsDelay, double(p.reverb), p.reverbDelay, p.hfReference, p.lfReference, p.diffusion, p.density};
        for (int i = 0; i < 13; ++i)
            sums[i] += weight * values[i];
        total += weight;
    }
    system->reverbBlendWeight = std::min(total, 1.0f);
    if (total > 0.0f)
    {
        auto mean = [&](int i) { return sums[i] / total; };
        // Dividing by the total cancels the fade, so it is put back into the room level as
        // millibels: a total of 0.5 takes off about 602, and 0.1 takes off 2000.
        blend.room = int(std::lround(mean(0) + (total < 1.0f ? 2000.0 * std::log10(double(total)) : 0.0)));
        blend.roomHF = int(std::lround(mean(1)));
        blend.roomLF = int(std::lround(mean(2)));
        blend.decayTime = float(mean(3));
        blend.decayHFRatio = float(mean(4));
        blend.reflections = int(std::lround(mean(5)));
        blend.reflectionsDelay = float(mean(6));
        blend.reverb = int(std::lround(mean(7)));
        blend.reverbDelay = float(mean(8));
        blend.hfReference = float(mean(9));
        blend.lfReference = float(mean(10));
        blend.diffusion = float(mean(11));
        blend.density = float(mean(12));
    }
    system->reverbBlend = blend;
}

// Sums a unit's inputs, each at its connection's level. A channel's own unit that feeds only this
// connection renders straight into the sum, which saves a pass over every voice.
void SumInputs(SystemImpl* system, DspImpl* dsp, float* sum, uint64_t tick, uint64_t clock, unsigned int frames)
{
    size_t count = size_t(frames) * system->outputChannels;
    std::fill(sum, sum + count, 0.0f);
    for (ConnImpl* connection : dsp->inputs)
    {
        DspImpl* input = connection->input;
        // The shortcut leaves the input's own buffer unfilled, so it is open only to a channel
        // with no other reader and no inputs of its own.
        if (input->role == DspRole::ChannelSource && input->outputs.size() == 1 && input->inputs.empty() && input->active)
        {
            input->tick = tick;
            const float send = connection->mix != 0.0f ? ReverbSendGain(system, input->channel) : 0.0f;
            if (send > 0.0f && system->sendScratch.size() >= count && system->reverbSend.size() >= count)
            {
                // A channel heard by a reverb renders apart once, then goes to both.
                float* voice = system->sendScratch.data();
                std::fill(voice, voice + count, 0.0f);
                RenderChannel(input->channel, voice, connection->mix, clock, frames);
                // Added at 1 because the connection's level was already given to RenderChannel;
                // the reverb send below therefore follows that level too.
                AddScaled(sum, voice, 1.0f, count);
                AddScaled(system->reverbSend.data(), voice, send, count);
            }
            else if (connection->mix != 0.0f)
                RenderChannel(input->channel, sum, connection->mix, clock, frames);
            else
                RenderChannel(input->channel, nullptr, 0.0f, clock, frames);
            continue;
        }
        // Runs even when the level is 0, so the units behind a silent connection still go through
        // every block.
        const float* in = Process(system, input, tick, clock, frames);
        if (connection->mix != 0.0f)
            AddScaled(sum, in, connection->mix, count);
    }
}

const float* Process(SystemImpl* system, DspImpl* dsp, uint64_t tick, uint64_t clock, unsigned int frames)
{
    size_t count = size_t(frames) * system->outputChannels;
    Ensure(dsp->buffer, count);
    float* out = dsp->buffer.data();
    // Another reader in the same block gets the finished buffer. Without this, a shared unit would
    // be processed once per reader.
    if (dsp->tick == tick)
        return out;
    dsp->tick = tick;
    if (dsp->visiting || !dsp->active)
    {
        std::fill(out, out + count, 0.0f);
        return out;
    }
    dsp->visiting = true;
    SumInputs(system, dsp, out, tick, clock, frames);
    switch (dsp->role)
    {
        case DspRole::ChannelSource:
            RenderChannel(dsp->channel, out, 1.0f, clock, frames);
            break;
        case DspRole::GroupHead:
        {
            GroupImpl* group = dsp->group;
            float gain = group->mute ? 0.0f : group->volume;
            if (gain != 1.0f)
                for (size_t i = 0; i < count; ++i)
                    out[i] *= gain;
            // Recorded after the gain, so a muted group's wave data is silence.
            RecordHistory(group, out, frames, system->outputChannels);
            break;
        }
        case DspRole::SfxReverb:
            // The sends gathered so far this block (and the rest of the last one) are consumed.
            if (system->reverbBlendWeight > 0.0f && system->globalReverb && system->reverbSend.size() >= count)
            {
                Ensure(dsp->scratch, count);
                RunGlobalReverb(system->globalReverb, system->reverbBlend, system->reverbSend.data(), dsp->scratch.data(), frames, system->outputChannels);
                AddScaled(out, dsp->scratch.data(), 1.0f, count);
            }
            // Cleared whether or not the reverb ran, because SumInputs only ever adds to it.
            std::fill(system->reverbSend.begin(), system->reverbSend.end(), 0.0f);
            break;
        case DspRole::Custom:
            if (dsp->description.read && !dsp->bypass)
            {
                Ensure(dsp->scratch, count);
                // The swap turns the sum into the callback's input without a copy. Both pointers
                // are fetched again afterwards, and the result lands in dsp->buffer, where a later
                // reader in the same tick looks for it.
                std::swap(dsp->buffer, dsp->scratch);
                float* in = dsp->scratch.data();
                out = dsp->buffer.data();
                std::fill(out, out + count, 0.0f);
                dsp->description.read(&dsp->state, in, out, frames, system->outputChannels, system->outputChannels);
            }
            break;
        default:
            break;
    }
    dsp->visiting = false;
    return out;
}
}

void MixBlock(SystemImpl* system, float* out)
{
    unsigned int frames = system->blockLength;
    uint64_t clock = system->clock.load(std::memory_order_relaxed);
    // Comes before the pull because ReverbSendGain reads the blended weight while channels render.
    BlendReverbs(system);
    // The clock doubles as the tick, so it has to advance between blocks or units would answer
    // with their old buffers.
    const float* mixed = Process(system, system->root, clock, clock, frames);
    if (out)
        std::memcpy(out, mixed, sizeof(float) * frames * system->outputChannels);
    system->clock.store(clock + frames, std::memory_order_release);
}
}
