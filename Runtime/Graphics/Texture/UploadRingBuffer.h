#pragma once
// The payload memory of the asynchronous texture uploads: one contiguous block used as a ring by
// one writer (the read-issuing step) and one reader (the upload step). Allocations are never
// split across the end; they are given back in the order they were taken. Sizes are 64-bit so that
// a large buffer setting or payload cannot wrap a count.
#include <atomic>
#include <cstdint>

class UploadRingBuffer
{
public:
    // The largest ring the uploads ever use: 2 GiB.
    static constexpr uint64_t kMaxCapacity = uint64_t(1) << 31;

    // Capacity is the smallest power of two not below the size (at most kMaxCapacity). Null data
    // (logged by the allocator) when the block could not be allocated.
    explicit UploadRingBuffer(uint64_t size);
    ~UploadRingBuffer();
    UploadRingBuffer(const UploadRingBuffer&) = delete;
    UploadRingBuffer& operator=(const UploadRingBuffer&) = delete;

    bool IsValid() const { return m_Data != nullptr; }
    uint64_t GetCapacity() const { return m_Capacity; }
    // Null when n bytes do not fit now.
    uint8_t* Allocate(uint64_t n);
    void Release(uint64_t n);

    static uint64_t RoundUpToPowerOfTwo(uint64_t size);

private:
    uint8_t* m_Data;
    uint64_t m_Capacity;
    std::atomic<uint64_t> m_ReadPosition{0};
    std::atomic<uint64_t> m_WritePosition{0};
    // 1 while the writer has wrapped to the front and the reader has not.
    std::atomic<int32_t> m_WrapState{0};
    // Where valid data stopped when the writer wrapped.
    uint64_t m_WrapEnd = 0;
};
