#pragma once
// The ring through which a video's decoded sound reaches the mix: one writer (the video side's
// thread) and one reader (the sound kit's mixer thread), no lock. Both positions are byte counters
// that only grow (wrapping at 2^32); a position's byte index is the position masked with
// capacity - 1. Each side reads the other's position atomically and advances its own with an
// atomic add after its data is written or taken.
#include <atomic>
#include <cstdint>

struct AudioSampleRingBuffer
{
    // The largest power of two not above channels x 8 x sampleRate - 1 (between one and two
    // seconds of float frames); 0 for channels outside 1 to 8 or rates outside 1 to 192000.
    static uint32_t CapacityFor(uint32_t channels, uint32_t sampleRate);

    // Owns `capacity` bytes of zeroed storage; false when it cannot be had.
    bool Allocate(uint32_t capacity);
    void Free();

    uint32_t Available() const { return writePosition.load(std::memory_order_acquire) - readPosition.load(std::memory_order_relaxed); }
    uint32_t FreeBytes() const { return capacity + readPosition.load(std::memory_order_acquire) - writePosition.load(std::memory_order_relaxed); }

    // Copies at most `samples` floats of whole frames, never past the write position; a frame
    // that lies across the end of the storage is read in two pieces. Answers the floats copied.
    uint32_t Read(float* out, uint32_t samples, uint32_t channels);
    // The writer's side: whole frames that fit, wrapping the same way. Answers the floats written.
    uint32_t Write(const float* in, uint32_t samples, uint32_t channels);

    uint8_t* data = nullptr;
    bool ownsData = false;
    uint32_t capacity = 0;
    std::atomic<uint32_t> readPosition{0};
    std::atomic<uint32_t> writePosition{0};
};
