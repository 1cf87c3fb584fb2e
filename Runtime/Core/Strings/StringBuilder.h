#pragma once
// A text collected in a chain of fixed-size blocks, so long generated texts grow without copying
// what is already written. The text is the blocks' used bytes in list order. A block of capacity 0
// is borrowed text: the builder never writes into it and never frees it (it must outlive the
// builder). Blocks never move once written.
//
// Not thread-safe: one builder, one thread.
#include <cstddef>
#include <cstdint>
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Memory/MemoryLabels.h"

class StringBuilder
{
public:
    // Blocks of `blockSize` bytes (callers use 512), the blocks and the block list under `label`.
    explicit StringBuilder(size_t blockSize = 512, MemLabelIdentifier label = kMemTempAlloc);
    ~StringBuilder();
    StringBuilder(const StringBuilder&) = delete;
    StringBuilder& operator=(const StringBuilder&) = delete;

    // Copies the bytes into the blocks, starting new ones as they fill.
    StringBuilder& Append(const char* text, size_t length);
    // Takes the bytes as a block of their own, without copying.
    StringBuilder& AppendBorrowed(const char* text, size_t length);

    // The decimal text of the value ("%i", "%lli", "%u", "%llu"; floats as "%f").
    StringBuilder& Append(int8_t value);
    StringBuilder& Append(int16_t value);
    StringBuilder& Append(int32_t value);
    StringBuilder& Append(int64_t value);
    StringBuilder& Append(uint8_t value);
    StringBuilder& Append(uint16_t value);
    StringBuilder& Append(uint32_t value);
    StringBuilder& Append(uint64_t value);
    StringBuilder& Append(float value);
    StringBuilder& Append(double value);

    size_t GetLength() const;
    size_t GetBlockCount() const { return m_BlockCount; }
    // The whole text in one string under `label`.
    core::string ToString(MemLabelIdentifier label = kMemString) const;

private:
    struct Block
    {
        char* data;
        size_t used;
        // 0: borrowed.
        size_t capacity;
    };

    StringBuilder& AppendFormatted(const core::string& text);
    void PushBlock(const Block& block);
    void StartBlock();

    uint64_t m_CompletedLength = 0;
    size_t m_BlockSize;
    Block* m_Blocks = nullptr;
    size_t m_BlockCount = 0;
    size_t m_BlockCapacity = 0;
    MemLabelIdentifier m_Label;
};
