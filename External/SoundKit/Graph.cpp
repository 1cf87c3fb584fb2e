// The unit graph: connections and the pull mix of one block.
#include "External/SoundKit/KitInternal.h"

#include <algorithm>
#include <cstring>

namespace SoundKit::Internal
{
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
    while (!dsp->inputs.empty())
        DisconnectConnection(dsp->inputs.back());
    while (!dsp->outputs.empty())
        DisconnectConnection(dsp->outputs.back());
    if (dsp->role == DspRole::Custom && dsp->description.release)
        dsp->description.release(&dsp->state);
    Vec<DspImpl*>& all = dsp->system->dsps;
    all.erase(std::remove(all.begin(), all.end(), dsp), all.end());
    ReleaseHandle(dsp->handle);
    Delete(dsp);
}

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

bool Reaches(DspImpl* from, DspImpl* target)
{
    if (from == target)
        return true;
    for (ConnImpl* connection : from->inputs)
        if (Reaches(connection->input, target))
            return true;
    return false;
}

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
    size_t capacity = group->history.size() / size_t(channels);
    if (capacity == 0)
        return;
    for (unsigned int i = 0; i < frames; ++i)
    {
        std::memcpy(&group->history[size_t(group->historyWrite) * channels], block + size_t(i) * channels, sizeof(float) * channels);
        group->historyWrite = uint32_t((group->historyWrite + 1) % capacity);
    }
}

const float* Process(SystemImpl* system, DspImpl* dsp, uint64_t tick, uint64_t clock, unsigned int frames);

// Sums a unit's inputs, each at its connection's level. A channel's own unit that feeds only this
// connection renders straight into the sum, which saves a pass over every voice.
void SumInputs(SystemImpl* system, DspImpl* dsp, float* sum, uint64_t tick, uint64_t clock, unsigned int frames)
{
    size_t count = size_t(frames) * system->outputChannels;
    std::fill(sum, sum + count, 0.0f);
    for (ConnImpl* connection : dsp->inputs)
    {
        DspImpl* input = connection->input;
        if (input->role == DspRole::ChannelSource && input->outputs.size() == 1 && input->inputs.empty() && input->active)
        {
            input->tick = tick;
            if (connection->mix != 0.0f)
                RenderChannel(input->channel, sum, connection->mix, clock, frames);
            else
                RenderChannel(input->channel, nullptr, 0.0f, clock, frames);
            continue;
        }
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
            RecordHistory(group, out, frames, system->outputChannels);
            break;
        }
        case DspRole::Custom:
            if (dsp->description.read && !dsp->bypass)
            {
                Ensure(dsp->scratch, count);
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
    const float* mixed = Process(system, system->root, clock, clock, frames);
    if (out)
        std::memcpy(out, mixed, sizeof(float) * frames * system->outputChannels);
    system->clock.store(clock + frames, std::memory_order_release);
}
}
