/*
 * Keeps float samples in a byte ring whose size is a power of two, shared by one reading and one
 * writing thread. CapacityFor picks a size, Allocate supplies zeroed storage and resets both
 * positions, and Read and Write then move whole frames. The fill level is the plain difference of
 * the two positions, so a full ring and an empty one differ without a spare byte. Allocate and
 * Free change unsynchronised fields and must not overlap a Read or Write.
 */
#include "Modules/Audio/AudioSampleRingBuffer.h"

#include <cstring>
#include "Runtime/Memory/MemoryMacros.h"

namespace
{
constexpr uint32_t kMaxChannels = 8;
constexpr uint32_t kMaxSampleRate = 192000;

// Copies `bytes` bytes between the linear buffer and the ring starting at ring index `index`,
// in two pieces when they run past the end.
void CopyOut(const uint8_t* ring, uint32_t capacity, uint32_t index, uint8_t* out, uint32_t bytes)
{
    // With capacity 16, index 12 and 8 bytes, 4 come from the end and 4 from the start. Without a
    // wrap the second copy has length 0.
    const uint32_t first = bytes < capacity - index ? bytes : capacity - index;
    std::memcpy(out, ring + index, first);
    std::memcpy(out + first, ring, bytes - first);
}

void CopyIn(uint8_t* ring, uint32_t capacity, uint32_t index, const uint8_t* in, uint32_t bytes)
{
    const uint32_t first = bytes < capacity - index ? bytes : capacity - index;
    std::memcpy(ring + index, in, first);
    std::memcpy(ring, in + first, bytes - first);
}
} // namespace

uint32_t AudioSampleRingBuffer::CapacityFor(uint32_t channels, uint32_t sampleRate)
{
    // Checked first: a count of 0 would take the logarithm of -1.
    if (channels < 1 || channels > kMaxChannels || sampleRate < 1 || sampleRate > kMaxSampleRate)
        return 0;
    // Stereo at 48000 gives 767999, so the loop ends at 524288 because 1048576 is above it.
    const uint64_t limit = uint64_t(channels) * 8u * uint64_t(sampleRate) - 1u;
    uint32_t capacity = 1;
    while (uint64_t(capacity) * 2u <= limit)
        capacity *= 2u;
    return capacity;
}

bool AudioSampleRingBuffer::Allocate(uint32_t bytes)
{
    Free();
    data = static_cast<uint8_t*>(TOVAN_MALLOC_ALIGNED(kMemAudio, bytes, 16));
    if (!data)
        return false;
    std::memset(data, 0, bytes);
    ownsData = true;
    capacity = bytes;
    readPosition.store(0);
    writePosition.store(0);
    return true;
}

void AudioSampleRingBuffer::Free()
{
    if (ownsData && data)
        TOVAN_FREE(kMemAudio, data);
    data = nullptr;
    ownsData = false;
    capacity = 0;
}

uint32_t AudioSampleRingBuffer::Read(float* out, uint32_t samples, uint32_t channels)
{
    if (!data || channels == 0)
        return 0;
    const uint32_t frameBytes = channels * uint32_t(sizeof(float));
    const uint32_t read = readPosition.load(std::memory_order_relaxed);
    // The acquire pairs with the release in Write, so the bytes counted here are already stored.
    // Unsigned subtraction stays right when the counters wrap.
    const uint32_t available = writePosition.load(std::memory_order_acquire) - read;
    uint32_t frames = samples / channels;
    if (frames > available / frameBytes)
        frames = available / frameBytes;
    const uint32_t bytes = frames * frameBytes;
    CopyOut(data, capacity, read & (capacity - 1), reinterpret_cast<uint8_t*>(out), bytes);
    readPosition.fetch_add(bytes, std::memory_order_release);
    return frames * channels;
}

uint32_t AudioSampleRingBuffer::Write(const float* in, uint32_t samples, uint32_t channels)
{
    if (!data || channels == 0)
        return 0;
    const uint32_t frameBytes = channels * uint32_t(sizeof(float));
    const uint32_t write = writePosition.load(std::memory_order_relaxed);
    // The acquire pairs with the release in Read, so the space counted here has already been
    // copied out.
    const uint32_t space = capacity + readPosition.load(std::memory_order_acquire) - write;
    uint32_t frames = samples / channels;
    if (frames > space / frameBytes)
        frames = space / frameBytes;
    const uint32_t bytes = frames * frameBytes;
    CopyIn(data, capacity, write & (capacity - 1), reinterpret_cast<const uint8_t*>(in), bytes);
    writePosition.fetch_add(bytes, std::memory_order_release);
    return frames * channels;
}
