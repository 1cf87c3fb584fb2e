/*
 * Collects text by copying it into the last block and starting another when that one is full,
 * while borrowed text is linked in as a block of its own. Both ways go through PushBlock, which
 * keeps m_CompletedLength equal to the used bytes of the blocks before the last. Numbers are first
 * formatted into a temporary string and then copied. ToString walks the blocks in order and joins
 * them.
 */
#include "Runtime/Core/Strings/StringBuilder.h"
#include <cstring>
#include "Runtime/Core/Text/Format.h"
#include "Runtime/Memory/MemoryMacros.h"

namespace
{
const size_t kBlockAlignment = 16;
}

// A block size of zero is raised to 1, or Append would start blocks without ever copying a byte.
StringBuilder::StringBuilder(size_t blockSize, MemLabelIdentifier label) : m_BlockSize(blockSize > 0 ? blockSize : 1), m_Label(label) {}

StringBuilder::~StringBuilder()
{
    for (size_t i = 0; i < m_BlockCount; ++i)
    {
        if (m_Blocks[i].capacity != 0)
            TOVAN_FREE(m_Label, m_Blocks[i].data);
    }
    if (m_Blocks != nullptr)
        TOVAN_FREE(m_Label, m_Blocks);
}

void StringBuilder::PushBlock(const Block& block)
{
    // The old last block takes no more text from here on, even if it has room left, so its count
    // is final.
    if (m_BlockCount != 0)
        m_CompletedLength += m_Blocks[m_BlockCount - 1].used;
    if (m_BlockCount == m_BlockCapacity)
    {
        m_BlockCapacity = m_BlockCapacity == 0 ? 1 : m_BlockCapacity * 2;
        // Only the list of blocks may move here, not the text, so a Block pointer taken before
        // this call must be fetched again.
        m_Blocks = static_cast<Block*>(TOVAN_REALLOC(m_Label, m_Blocks, m_BlockCapacity * sizeof(Block)));
    }
    m_Blocks[m_BlockCount++] = block;
}

void StringBuilder::StartBlock()
{
    char* data = static_cast<char*>(TOVAN_MALLOC_ALIGNED(m_Label, m_BlockSize, kBlockAlignment));
    PushBlock(Block{data, 0, m_BlockSize});
}

StringBuilder& StringBuilder::Append(const char* text, size_t length)
{
    while (length > 0)
    {
        Block* last = m_BlockCount != 0 ? &m_Blocks[m_BlockCount - 1] : nullptr;
        // A borrowed or full last block is never written: the text goes on in a new one.
        if (last == nullptr || last->capacity == 0 || last->used >= last->capacity)
        {
            StartBlock();
            last = &m_Blocks[m_BlockCount - 1];
        }
        // Appending 1000 bytes to a 512-byte block with 500 used copies 12 into it, then 512 and
        // 476 into two new blocks.
        const size_t room = last->capacity - last->used;
        const size_t copied = length < room ? length : room;
        std::memcpy(last->data + last->used, text, copied);
        last->used += copied;
        text += copied;
        length -= copied;
    }
    return *this;
}

StringBuilder& StringBuilder::AppendBorrowed(const char* text, size_t length)
{
    // Capacity 0 marks the block as borrowed; an empty text gets no block.
    if (length > 0)
        PushBlock(Block{const_cast<char*>(text), length, 0});
    return *this;
}

StringBuilder& StringBuilder::AppendFormatted(const core::string& text)
{
    // Copied, not borrowed, because the temporary string dies before the builder does.
    return Append(text.c_str(), text.size());
}

StringBuilder& StringBuilder::Append(int8_t value) { return AppendFormatted(IntToString(value)); }
StringBuilder& StringBuilder::Append(int16_t value) { return AppendFormatted(IntToString(value)); }
StringBuilder& StringBuilder::Append(int32_t value) { return AppendFormatted(IntToString(value)); }
StringBuilder& StringBuilder::Append(int64_t value) { return AppendFormatted(Int64ToString(value)); }
StringBuilder& StringBuilder::Append(uint8_t value) { return AppendFormatted(UnsignedIntToString(value)); }
StringBuilder& StringBuilder::Append(uint16_t value) { return AppendFormatted(UnsignedIntToString(value)); }
StringBuilder& StringBuilder::Append(uint32_t value) { return AppendFormatted(UnsignedIntToString(value)); }
StringBuilder& StringBuilder::Append(uint64_t value) { return AppendFormatted(UInt64ToString(value)); }
StringBuilder& StringBuilder::Append(float value) { return AppendFormatted(DoubleToString(value)); }
StringBuilder& StringBuilder::Append(double value) { return AppendFormatted(DoubleToString(value)); }

size_t StringBuilder::GetLength() const
{
    return size_t(m_CompletedLength) + (m_BlockCount != 0 ? m_Blocks[m_BlockCount - 1].used : 0);
}

core::string StringBuilder::ToString(MemLabelIdentifier label) const
{
    core::string out(label);
    (void)out.reserve(GetLength());
    for (size_t i = 0; i < m_BlockCount; ++i)
        out.append(m_Blocks[i].data, m_Blocks[i].used);
    return out;
}
