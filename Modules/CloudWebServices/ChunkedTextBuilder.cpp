#include "Modules/CloudWebServices/ChunkedTextBuilder.h"
#include <algorithm>
#include <cstring>

ChunkedTextBuilder::ChunkedTextBuilder(size_t blockSize, MemLabelIdentifier label) : m_BlockSize(blockSize), m_Blocks(label), m_Label(label) {}

ChunkedTextBuilder::~ChunkedTextBuilder()
{
    for (Block& block : m_Blocks)
        if (block.capacity != 0)
            TOVAN_FREE(m_Label, block.data);
}

char* ChunkedTextBuilder::NextSpan(char*& position, bool needRoom)
{
    if (!m_Blocks.empty() && position != nullptr)
        m_Blocks.back().used = size_t(position - m_Blocks.back().data);
    if (!m_Blocks.empty())
    {
        Block& last = m_Blocks.back();
        if (!needRoom || (last.used != last.capacity && last.capacity != 0))
        {
            position = last.data + last.capacity;
            return last.data + last.used;
        }
    }
    char* data = static_cast<char*>(TOVAN_MALLOC_ALIGNED(m_Label, m_BlockSize, 16));
    if (!m_Blocks.empty())
        m_ClosedSize += m_Blocks.back().used;
    m_Blocks.push_back(Block{data, 0, m_BlockSize});
    position = data + m_BlockSize;
    return data;
}

void ChunkedTextBuilder::Append(char*& cursor, char*& limit, const char* data, size_t length)
{
    while (length > 0)
    {
        if (cursor == limit)
            cursor = NextSpan(limit, true);
        const size_t n = std::min(length, size_t(limit - cursor));
        memcpy(cursor, data, n);
        cursor += n;
        data += n;
        length -= n;
    }
}

void ChunkedTextBuilder::ToString(core::string& out) const
{
    const size_t total = size_t(m_ClosedSize) + (m_Blocks.empty() ? 0 : m_Blocks.back().used);
    core::string joined(kMemTempAlloc);
    joined.reserve(total);
    for (const Block& block : m_Blocks)
        joined.append(block.data, block.used);
    out.assign(joined.data(), joined.size());
}
