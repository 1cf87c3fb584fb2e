/*
 * Carves one aligned allocation into consecutive playables. Create puts the block's own record at
 * the front, Take hands out the slots behind it, and Adopt counts a new member and adds it to its
 * graph. The block frees itself in EndMaking or ReleaseMember, once making has ended and no member
 * is left, so callers must not touch it afterwards.
 */
#include "Runtime/Director/PlayableBlock.h"
#include "Runtime/Director/Playable.h"
#include "Runtime/Director/PlayableGraph.h"
#include "Runtime/Memory/MemoryMacros.h"

namespace
{
// Members start on a line of their own block: the first one shares no line with other data.
const size_t kBlockAlignment = 64;
}

PlayableBlock* PlayableBlock::Create(const PlayableBlockLayout& layout)
{
    if (layout.GetSize() == 0)
        return nullptr;
    // Rounded up to a multiple of 64: a record of 40 bytes would take (40 + 63) / 64 * 64 = 64.
    const size_t header = (sizeof(PlayableBlock) + kBlockAlignment - 1) / kBlockAlignment * kBlockAlignment;
    void* memory = TOVAN_MALLOC_ALIGNED(kMemDirector, header + layout.GetSize(), kBlockAlignment);
    if (memory == nullptr)
        return nullptr;
    PlayableBlock* block = new (memory) PlayableBlock();
    block->m_Data = static_cast<uint8_t*>(memory) + header;
    block->m_Size = layout.GetSize();
    return block;
}

void* PlayableBlock::Take(size_t size, size_t alignment)
{
    const size_t start = (m_Used + alignment - 1) / alignment * alignment;
    // Testing start first keeps the unsigned subtraction from wrapping.
    if (!m_Making || start > m_Size || m_Size - start < size)
        return nullptr;
    m_Used = start + size;
    return m_Data + start;
}

void PlayableBlock::Adopt(Playable& playable, PlayableGraph& graph)
{
    ++m_Members;
    playable.m_Block = this;
    graph.AddPlayable(playable);
}

void PlayableBlock::EndMaking()
{
    m_Making = false;
    if (m_Members == 0)
    {
        this->~PlayableBlock();
        TOVAN_FREE(kMemDirector, this);
    }
}

void PlayableBlock::ReleaseMember()
{
    if (m_Members > 0)
        --m_Members;
    // While making goes on, a count of zero keeps the block, as more members may follow.
    if (m_Members == 0 && !m_Making)
    {
        this->~PlayableBlock();
        TOVAN_FREE(kMemDirector, this);
    }
}
