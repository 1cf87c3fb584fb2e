/*
 * Implements the queue as a chain of ring blocks that runs from the consumer's block to the
 * producer's. Push copies an element into the last block and links a bigger one when space runs
 * out; Peek, Pop and IsEmpty first go through AdvanceReadBlock, which steps over blocks that are
 * used up and frees them. The two threads meet only in each block's atomic counters and link and
 * in the capacity total.
 */
#include "Runtime/Scene/IntegrationQueue.h"
#include <cstring>
#include "Runtime/Memory/MemoryMacros.h"

namespace
{
// Rounds up so that positions can be taken with a mask: 100 gives 128, 64 stays 64, and 0 gives 1.
size_t RoundUpToPowerOfTwo(size_t value)
{
    size_t result = 1;
    while (result < value)
        result <<= 1;
    return result;
}
}

IntegrationQueue::IntegrationQueue(size_t elementSize, size_t firstBlockBytes, MemLabelIdentifier label)
    : m_ElementSize(elementSize)
    , m_FirstBlockBytes(firstBlockBytes < elementSize ? elementSize : firstBlockBytes)
    , m_Label(label)
{
    m_WriteBlock = m_ReadBlock = NewBlock(m_FirstBlockBytes);
}

IntegrationQueue::~IntegrationQueue()
{
    // The producer's block is the last link of the chain, so walking from the consumer's block
    // reaches it too. Elements still queued are dropped as raw bytes.
    Block* block = m_ReadBlock;
    while (block != nullptr)
    {
        Block* next = block->next.load(std::memory_order_acquire);
        DeleteBlock(block);
        block = next;
    }
}

IntegrationQueue::Block* IntegrationQueue::NewBlock(size_t bytes)
{
    Block* block = TOVAN_NEW(Block, m_Label);
    block->size = RoundUpToPowerOfTwo(bytes);
    block->memory = static_cast<uint8_t*>(TOVAN_MALLOC(m_Label, block->size));
    block->written.store(0, std::memory_order_relaxed);
    block->read.store(0, std::memory_order_relaxed);
    block->next.store(nullptr, std::memory_order_relaxed);
    m_Capacity.fetch_add(block->size, std::memory_order_relaxed);
    return block;
}

void IntegrationQueue::DeleteBlock(Block* block)
{
    m_Capacity.fetch_sub(block->size, std::memory_order_relaxed);
    TOVAN_FREE(m_Label, block->memory);
    TOVAN_DELETE(block, m_Label);
}

void IntegrationQueue::Push(const void* element)
{
    Block* block = m_WriteBlock;
    uint64_t written = block->written.load(std::memory_order_relaxed);
    // The acquire pairs with the release in Pop: bytes counted as read have been copied out and
    // may be overwritten.
    uint64_t used = written - block->read.load(std::memory_order_acquire);
    // A block that cannot take a whole element is left as it is; the consumer moves past it
    // once it has read what it holds.
    if (block->size - used < m_ElementSize)
    {
        // The total includes at least the producer's own block, which the consumer cannot free
        // while it has no successor, so the new block holds at least one element.
        Block* grown = NewBlock(m_Capacity.load(std::memory_order_relaxed));
        block->next.store(grown, std::memory_order_release);
        m_WriteBlock = block = grown;
        written = 0;
        used = 0;
    }
    // The counters never wrap back; the mask gives the place in the ring. With 16 bytes and
    // elements of 12, the second element starts at 12: 4 bytes go to the end and 8 to the start.
    size_t position = size_t(written & (block->size - 1));
    size_t first = block->size - position < m_ElementSize ? block->size - position : m_ElementSize;
    memcpy(block->memory + position, element, first);
    if (first < m_ElementSize)
        memcpy(block->memory, static_cast<const uint8_t*>(element) + first, m_ElementSize - first);
    // Release order makes the element's bytes visible before the count that announces them.
    block->written.store(written + m_ElementSize, std::memory_order_release);

    // Linking a successor as soon as the block is exactly full lets the consumer free it without
    // waiting for another Push. The count in use may be out of date, which at worst links a block
    // early.
    if (block->size - (used + m_ElementSize) == 0)
    {
        Block* grown = NewBlock(m_Capacity.load(std::memory_order_relaxed));
        block->next.store(grown, std::memory_order_release);
        m_WriteBlock = grown;
    }
}

bool IntegrationQueue::AdvanceReadBlock()
{
    for (;;)
    {
        Block* block = m_ReadBlock;
        // The producer publishes a block's last write before linking the next block, so the
        // link is read first and the counter after it.
        Block* next = block->next.load(std::memory_order_acquire);
        // Read before the link, this count could miss a last element written in between, and the
        // block would be freed with that element unread.
        uint64_t written = block->written.load(std::memory_order_acquire);
        if (block->read.load(std::memory_order_relaxed) != written)
            return true;
        // Without a successor the producer still writes here, so the empty block must stay.
        if (next == nullptr)
            return false;
        m_ReadBlock = next;
        DeleteBlock(block);
    }
}

// Leaves the read counter alone, so repeated calls return the same element until Pop.
bool IntegrationQueue::Peek(void* element)
{
    if (!AdvanceReadBlock())
        return false;
    Block* block = m_ReadBlock;
    uint64_t read = block->read.load(std::memory_order_relaxed);
    size_t position = size_t(read & (block->size - 1));
    size_t first = block->size - position < m_ElementSize ? block->size - position : m_ElementSize;
    memcpy(element, block->memory + position, first);
    if (first < m_ElementSize)
        memcpy(static_cast<uint8_t*>(element) + first, block->memory, m_ElementSize - first);
    return true;
}

void IntegrationQueue::Pop()
{
    if (!AdvanceReadBlock())
        return;
    Block* block = m_ReadBlock;
    // Release order keeps the copy made by Peek ahead of the moment the producer may reuse the
    // space.
    block->read.store(block->read.load(std::memory_order_relaxed) + m_ElementSize, std::memory_order_release);
}

bool IntegrationQueue::IsEmpty()
{
    return !AdvanceReadBlock();
}

// Replaces the producer's block pointer as well, so no Push may run during the call.
void IntegrationQueue::FreeBlocks()
{
    Block* block = m_ReadBlock;
    while (block != nullptr)
    {
        Block* next = block->next.load(std::memory_order_acquire);
        DeleteBlock(block);
        block = next;
    }
    m_WriteBlock = m_ReadBlock = NewBlock(m_FirstBlockBytes);
}
