/*
 * Keeps a table of haptic devices and turns a stored amplitude per channel into sample buffers for
 * the provider. AddHapticDevice fills the table from the reported capabilities, SetHapticAmplitude
 * and StopHaptics only change stored state, and UpdateHaptics does the sending. A change therefore
 * reaches the device at the next UpdateHaptics, which has to run once more after a stop.
 */
#include "Modules/VR/Tracking/VRHapticChannels.h"

#include <algorithm>
#include <cmath>

namespace
{
const float kSilentAmplitude = 1e-4f;
}

bool VRHapticChannels::AddHapticDevice(uint64_t deviceId)
{
    if (m_Callbacks == nullptr || m_Callbacks->getHapticCapabilities == nullptr)
        return false;
    VRHapticCapabilities capabilities = {};
    if (!m_Callbacks->getHapticCapabilities(deviceId, &capabilities) || capabilities.supportsBufferedOutput == 0)
        return false;
    // A negative count means no channels; a huge one is cut to what any controller carries.
    const int32_t count = std::clamp(capabilities.channelCount, 0, kMaxChannels);
    // The bounded count replaces the reported one because SetHapticAmplitude checks channel
    // numbers against it.
    capabilities.channelCount = count;
    Device& device = m_Devices[deviceId];
    for (int32_t i = 0; i < count; ++i)
        device.channels.push_back(Channel{0.0f, kChannelIdle});
    if (device.channels.size() > size_t(kMaxChannels))
        device.channels.resize_uninitialized(kMaxChannels);
    device.capabilities = capabilities;
    return true;
}

float VRHapticChannels::SetHapticAmplitude(uint64_t deviceId, int32_t channel, float value)
{
    auto found = m_Devices.find(deviceId);
    if (found == m_Devices.end() || channel < 0 || channel >= found->second.capabilities.channelCount || size_t(channel) >= found->second.channels.size())
        return -1.0f;
    // NaN is tested first because std::clamp would pass it through. A value of 1.5 is stored and
    // returned as 1.
    const float amplitude = std::isnan(value) ? 0.0f : std::clamp(value, 0.0f, 1.0f);
    found->second.channels[channel].amplitude = amplitude;
    return amplitude;
}

void VRHapticChannels::UpdateChannel(const Device& device, uint32_t index, Channel& channel, dynamic_array<float>& samples)
{
    // A silent idle channel sends nothing. A silent playing one moves to the stop state, sends
    // zeros below and then becomes idle.
    if (channel.amplitude < kSilentAmplitude)
    {
        if (channel.state == kChannelIdle)
            return;
        if (channel.state == kChannelPlaying)
        {
            channel.amplitude = 0.0f;
            channel.state = kChannelStopRequested;
        }
    }
    if (m_Callbacks->getHapticState == nullptr || m_Callbacks->sendHapticSamples == nullptr)
        return;
    VRHapticState state = {};
    // On failure the state stays as it is, so a requested stop is tried again in the next update.
    if (!m_Callbacks->getHapticState(device.capabilities.deviceHandle, index, &state))
        return;
    // With a capacity of 1000, 900 samples queued and 300 wanted, the room is 100 and 100 samples
    // are sent. An overfull queue counts as no room.
    const int32_t room = std::max(device.capabilities.bufferCapacity - state.samplesQueued, 0);
    const int32_t count = std::clamp(std::min(state.samplesWanted, room), 0, kMaxSamplesPerSend);
    samples.resize_uninitialized(size_t(count));
    std::fill(samples.begin(), samples.end(), channel.amplitude);
    (void)m_Callbacks->sendHapticSamples(device.capabilities.deviceHandle, index, samples.data(), uint32_t(count));
    channel.state = channel.state == kChannelStopRequested ? kChannelIdle : kChannelPlaying;
}

void VRHapticChannels::UpdateHaptics()
{
    if (m_Callbacks == nullptr)
        return;
    dynamic_array<float> samples(kMemTempAlloc);
    for (auto& [id, device] : m_Devices)
    {
        if (device.capabilities.supportsBufferedOutput == 0)
            continue;
        for (uint32_t i = 0; i < device.channels.size(); ++i)
            UpdateChannel(device, i, device.channels[i], samples);
        // StopHaptics ignores a device still at 0, since no update has run for it yet.
        device.state = 1;
    }
}

void VRHapticChannels::StopHaptics(uint64_t deviceId)
{
    auto found = m_Devices.find(deviceId);
    if (found == m_Devices.end() || found->second.capabilities.supportsBufferedOutput == 0 || found->second.state == 0)
        return;
    // Amplitude 0 with a requested stop gets past both silence checks in UpdateChannel, so the
    // next update sends the zeros.
    for (Channel& channel : found->second.channels)
        channel = Channel{0.0f, kChannelStopRequested};
    found->second.state = 2;
}

void VRHapticChannels::StopAllHaptics()
{
    for (auto& entry : m_Devices)
        StopHaptics(entry.first);
}

int32_t VRHapticChannels::GetChannelCount(uint64_t deviceId) const
{
    auto found = m_Devices.find(deviceId);
    return found == m_Devices.end() ? 0 : int32_t(found->second.channels.size());
}
