/*
 * Reads a file in blocks through two slots, each pairing a buffer with its own read command. A
 * lock looks for the block in the slots, waits for a read still filling it or reads it on the
 * spot, and may then queue the following block into the other slot. The command's status decides
 * whether the bytes are served or replaced by zeros. ReadBlock overwrites a slot's command and
 * buffer, so its callers first make sure that no read is running there.
 */
#include "Runtime/Transfer/FileCacher.h"
#include <cstring>
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/FileEntryData.h"
#include "Runtime/Files/PathFunctions.h"
#include "Runtime/Memory/MemoryMacros.h"

namespace
{
const uint64_t kDefaultCacheSize = 7168;
const size_t kBufferAlignment = 16;
} // namespace

FileCacher::FileCacher(MemLabelIdentifier label, const char* path, uint64_t cacheSize, bool readAhead)
    : m_Label(label), m_CacheSize(cacheSize != 0 ? cacheSize : kDefaultCacheSize), m_Path(label), m_ReadAhead(readAhead)
{
    m_Path = ToAbsolutePath(core::string(path));
    FileEntryData entry;
    // When no file is found the size stays 0, so a lock is answered with an empty range and no
    // block read is started.
    m_Found = entry.SetPath(m_Path.c_str()) && entry.Exists() && !entry.IsDirectory();
    m_FileSize = m_Found ? entry.GetSize() : 0;
    if (m_Found && GetAsyncReadManager() == nullptr)
        ErrorStringFormat("Cannot read '%s': the asynchronous read manager has not been started.", m_Path.c_str());
    // Allocated even without a file, because LockCacheBlock answers an out-of-range block with
    // slot 0's buffer.
    for (Slot& slot : m_Slots)
        slot.buffer = static_cast<uint8_t*>(TOVAN_MALLOC_ALIGNED(m_Label, size_t(m_CacheSize), kBufferAlignment));
}

FileCacher::~FileCacher()
{
    for (Slot& slot : m_Slots)
    {
        // A read-ahead may still be writing into the buffer.
        AsyncReadWaitForCommand(slot.command);
        TOVAN_FREE(m_Label, slot.buffer);
    }
    AsyncReadCloseCachedFile(m_Path);
}

bool FileCacher::IsInProgress(const Slot& slot) const
{
    return slot.command.status.load(std::memory_order_acquire) == kAsyncReadInProgress;
}

bool FileCacher::ReadBlock(int32_t block, Slot& slot, bool synchronous)
{
    uint64_t offset = uint64_t(block) * m_CacheSize;
    // The sign is tested by itself: a negative block turned into an unsigned number could wrap in
    // the product and land inside the file.
    if (block < 0 || offset >= m_FileSize)
        return false;
    uint64_t left = m_FileSize - offset;
    AsyncReadCommand& command = slot.command;
    command.path = m_Path;
    command.buffer = slot.buffer;
    // In a 10000-byte file with 7168-byte blocks, block 1 asks for 2832 bytes. LockCacheBlock
    // derives the end pointer from this size.
    command.size = left < m_CacheSize ? left : m_CacheSize;
    command.offset = offset;
    command.cancel.store(0, std::memory_order_relaxed);
    // The slot names its block before the data arrives: a lock of that block waits for the read.
    slot.block = block;
    slot.queued = !synchronous;
    if (!synchronous)
    {
        ++m_Counts.queued;
        AsyncReadRequest(command);
        return true;
    }
    ++m_Counts.synchronous;
    AsyncReadCommandNow(command);
    return command.status.load(std::memory_order_acquire) == kAsyncReadDone;
}

// Empty slots carry block -1; LockCacheBlock turns negative blocks away first, so an empty slot is
// not taken for a match.
FileCacher::Slot* FileCacher::FindSlot(int32_t block)
{
    for (Slot& slot : m_Slots)
        if (slot.block == block)
            return &slot;
    return nullptr;
}

FileCacher::Slot& FileCacher::ChooseSlotForMiss()
{
    // Slot 1 unless a read-ahead is filling it; then slot 0, once its own read (if any) is done.
    if (!IsInProgress(m_Slots[1]))
        return m_Slots[1];
    AsyncReadWaitForCommand(m_Slots[0].command);
    return m_Slots[0];
}

void FileCacher::FailBlock(Slot& slot, int32_t block)
{
    memset(slot.buffer, 0, size_t(m_CacheSize));
    slot.block = -1;
    ErrorStringFormat("Could not read block %d (%llu bytes at %llu) of '%s'.", block, (unsigned long long)slot.command.size,
                      (unsigned long long)slot.command.offset, m_Path.c_str());
    RecordFailedRead();
}

void FileCacher::LockCacheBlock(int32_t block, uint8_t** start, uint8_t** end)
{
    if (block < 0 || uint64_t(block) * m_CacheSize >= m_FileSize)
    {
        // Nothing of the file lies there; the cursor's bounds check keeps reads out of it.
        *start = *end = m_Slots[0].buffer;
        return;
    }
    Slot* slot = FindSlot(block);
    if (slot == nullptr)
    {
        slot = &ChooseSlotForMiss();
        if (!ReadBlock(block, *slot, true))
            FailBlock(*slot, block);
    }
    else
    {
        AsyncReadWaitForCommand(slot->command);
        // A read-ahead that failed (cancelled at shutdown, or the file changed) gets one more
        // attempt on this thread before its bytes are given up.
        if (slot->command.status.load(std::memory_order_acquire) != kAsyncReadDone && (!slot->queued || !ReadBlock(block, *slot, true)))
            FailBlock(*slot, block);
    }
    slot->locks = 1;
    *start = slot->buffer;
    *end = slot->buffer + slot->command.size;
    if (m_ReadAhead)
        StartReadAhead(*slot, block + 1);
}

// The slots alternate in a forward pass that starts with both idle: block 0 goes to slot 1 and
// block 1 is queued into slot 0; locking block 1 then queues block 2 into slot 1. If the other
// slot is still busy or already holds the block, nothing is started.
void FileCacher::StartReadAhead(const Slot& locked, int32_t block)
{
    Slot& other = &locked == &m_Slots[0] ? m_Slots[1] : m_Slots[0];
    if (!IsInProgress(other) && other.block != block)
        (void)ReadBlock(block, other, false); // past the end of the file nothing is read
}

// The slot keeps its block number and bytes, so locking the same block again needs no read until
// the slot is reused.
void FileCacher::UnlockCacheBlock(int32_t block)
{
    for (Slot& slot : m_Slots)
        if (slot.block == block && slot.locks == 1)
        {
            slot.locks = 0;
            return;
        }
}

void FileCacher::DirectRead(void* destination, uint64_t position, uint64_t size)
{
    uint8_t* out = static_cast<uint8_t*>(destination);
    // For a 10000-byte file, position 9000 and size 2000 give 1000 held bytes: the second thousand
    // is zeroed and the read shrinks to 1000.
    uint64_t held = position < m_FileSize ? m_FileSize - position : 0;
    if (held < size)
    {
        ErrorString("m_FileSize - position < size");
        memset(out + held, 0, size_t(size - held));
        size = held;
    }
    if (size == 0)
        return;
    // A command of its own lets this read run while a slot's read-ahead is still in progress.
    m_DirectCommand.path = m_Path;
    m_DirectCommand.buffer = out;
    m_DirectCommand.size = size;
    m_DirectCommand.offset = position;
    ++m_Counts.direct;
    AsyncReadCommandNow(m_DirectCommand);
    if (m_DirectCommand.status.load(std::memory_order_acquire) == kAsyncReadDone)
        return;
    memset(out, 0, size_t(size));
    ErrorStringFormat("Could not read %llu bytes at %llu from '%s'.", (unsigned long long)size, (unsigned long long)position, m_Path.c_str());
    RecordFailedRead();
}
