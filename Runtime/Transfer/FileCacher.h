#pragma once
// The block source of a serialized file on disk (or any path the file system resolves). Two
// block buffers are filled through the asynchronous read manager: a miss reads its block at once
// on the calling thread, and with read-ahead on, the block after the one just locked is read into
// the other buffer on the "AsyncReadManager" thread while the first is consumed. Runs of whole
// blocks bypass the buffers through DirectRead.
//
// Concurrency: one thread at a time (the one loading from the file); the cacher has no lock of
// its own. Only the queued read-ahead runs elsewhere, and a lock of its block waits for it.
// Lock counts are not consulted when a buffer is reused: the cursor holds one block at a time.
//
// Failures: bytes the file no longer holds are never served as data. A failed block or direct
// read yields zeros, is logged with the path and is counted (GetFailedReadCount), which makes the
// cursor fail the object it was reading. An engine without a read manager fails every read.
#include "Runtime/Files/AsyncReadCommand.h"
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Transfer/CacheReaderBase.h"

class FileCacher : public CacheReaderBase
{
public:
    // Reads the cacher has handed to the read manager since it was made.
    struct ReadCounts
    {
        uint64_t queued = 0;       // read-ahead of the next block
        uint64_t synchronous = 0;  // a block needed now
        uint64_t direct = 0;       // DirectRead
    };

    // The path is made absolute; the file's length is taken now and fixed for the cacher's life.
    FileCacher(MemLabelIdentifier label, const char* path, uint64_t cacheSize, bool readAhead);
    ~FileCacher() override;
    FileCacher(const FileCacher&) = delete;
    FileCacher& operator=(const FileCacher&) = delete;

    // Whether a file (not a folder) was there when the cacher was made.
    bool FileWasFound() const { return m_Found; }

    // A range running past the end of the file logs "m_FileSize - position < size"; the part the
    // file does not hold is zeroed.
    void DirectRead(void* destination, uint64_t position, uint64_t size) override;
    // A block that starts at or past the end of the file is answered empty (end == start).
    void LockCacheBlock(int32_t block, uint8_t** start, uint8_t** end) override;
    void UnlockCacheBlock(int32_t block) override;
    uint64_t GetCacheSize() const override { return m_CacheSize; }
    core::string GetPathName() const override { return m_Path; }
    uint64_t GetFileLength() const override { return m_FileSize; }

    const ReadCounts& GetReadCounts() const { return m_Counts; }

private:
    static const int kSlotCount = 2;
    struct Slot
    {
        uint8_t* buffer = nullptr;
        int32_t block = -1;  // -1: holds nothing
        int32_t locks = 0;
        bool queued = false; // the last read was a read-ahead
        AsyncReadCommand command;
    };

    // False, changing nothing, when the block starts at or past the end of the file. A queued read
    // answers true at once; a synchronous one answers whether it succeeded.
    [[nodiscard]] bool ReadBlock(int32_t block, Slot& slot, bool synchronous);
    Slot* FindSlot(int32_t block);
    Slot& ChooseSlotForMiss();
    bool IsInProgress(const Slot& slot) const;
    // The slot's block could not be read: its bytes become zeros, it is marked empty so that a
    // later lock reads again, and the failure is logged and counted.
    void FailBlock(Slot& slot, int32_t block);
    void StartReadAhead(const Slot& locked, int32_t block);

    MemLabelIdentifier m_Label;
    uint64_t m_CacheSize;
    uint64_t m_FileSize = 0;
    core::string m_Path;
    bool m_ReadAhead;
    bool m_Found = false;
    Slot m_Slots[kSlotCount];
    AsyncReadCommand m_DirectCommand;
    ReadCounts m_Counts;
};
