#pragma once
// The haptic output channels of tracked devices that accept buffered samples: each frame every
// playing channel is topped up with samples of its amplitude, and a channel set to silence gets
// one last zero buffer. The counts a provider reports are bounded here, so a hostile or broken
// provider cannot make the table allocate without limit.
// Threads: main thread only.
#include <cstdint>
#include <map>
#include "Modules/VR/TovanVRDeviceRecords.h"
#include "Runtime/Core/Containers/DynamicArray.h"

// What getHapticCapabilities writes (32 bytes).
struct VRHapticCapabilities
{
    uint64_t deviceHandle;
    int32_t channelCount;
    uint8_t reserved12[4];
    int32_t bufferCapacity;
    uint8_t reserved20[4];
    uint8_t supportsBufferedOutput;
    uint8_t reserved25[7];
};
static_assert(sizeof(VRHapticCapabilities) == 32, "the provider writes 32 bytes");

// What getHapticState writes.
struct VRHapticState
{
    int32_t samplesWanted;
    int32_t samplesQueued;
};

class VRHapticChannels
{
public:
    static constexpr int32_t kMaxChannels = 16;
    static constexpr int32_t kMaxSamplesPerSend = 4096;

    explicit VRHapticChannels(const VRDeviceCallbacks* callbacks) : m_Callbacks(callbacks) {}

    bool AddHapticDevice(uint64_t deviceId);
    // The stored amplitude (clamped to [0, 1]); -1 for an unknown device or channel.
    float SetHapticAmplitude(uint64_t deviceId, int32_t channel, float value);
    void UpdateHaptics();
    void StopHaptics(uint64_t deviceId);
    void StopAllHaptics();
    // The number of channels kept for the device; 0 for an unknown one.
    int32_t GetChannelCount(uint64_t deviceId) const;

private:
    enum ChannelState : int32_t
    {
        kChannelIdle = 0,
        kChannelPlaying = 1,
        kChannelStopRequested = 2,
    };
    struct Channel
    {
        float amplitude;
        int32_t state;
    };
    struct Device
    {
        VRHapticCapabilities capabilities;
        dynamic_array<Channel> channels = dynamic_array<Channel>(kMemVR);
        int32_t state = 0;
    };
    void UpdateChannel(const Device& device, uint32_t index, Channel& channel, dynamic_array<float>& samples);

    const VRDeviceCallbacks* m_Callbacks;
    std::map<uint64_t, Device> m_Devices;
};
