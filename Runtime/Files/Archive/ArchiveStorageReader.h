#pragma once
// Opens one archive that starts at an offset inside a file and serves reads of its uncompressed
// content at any position. Compressed blocks are decoded on demand into a cache of decoded blocks
// that every reading thread shares.
//
// Concurrency: ReadAt and ReadFromBlock may be called from any number of threads at once. The
// archive File and its open count are guarded by the file mutex, the cache list and its clock by
// the cache mutex; the cache mutex is never held while the file mutex is taken. A block decoded
// whole is decoded by one thread while the others that want it sleep on that entry's event and
// then copy from it together; a streamed block's entry serves one reader at a time, because its
// decoded window moves.
//
// Lifetime: reference counted, created with one reference; the release that reaches zero
// destroys the reader under the label it was created with. Users that read bracket their reads
// with OpenFile and CloseFile: the archive file is open while any of them holds it.
#include <atomic>
#include "Runtime/Files/Archive/ArchiveFormat.h"
#include "Runtime/Files/File.h"
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Threads/Mutex.h"

class Decompressor;
class MemoryFileData;
struct ArchiveCachedBlock;

class ArchiveStorageReader
{
public:
    // Decoded windows of streamed blocks, and the compressed pieces that feed them.
    static const uint32_t kStreamWindowSize = 65536;
    static const int32_t kDecoderKindCount = 5;

    explicit ArchiveStorageReader(MemLabelIdentifier label);
    virtual ~ArchiveStorageReader();
    ArchiveStorageReader(const ArchiveStorageReader&) = delete;
    ArchiveStorageReader& operator=(const ArchiveStorageReader&) = delete;

    // Reads and checks the headers of the archive at startOffset. kArchiveReadInvalid logs
    // "Unable to read header from archive file: <path>" (a file that cannot be opened logs its own
    // message); kArchiveReadShort logs nothing, since the data may still be arriving. On success
    // the file stays open for the caller, who gives that hold back with CloseFile. With
    // manageFile false the file stays open even after the last CloseFile.
    ArchiveReadResult Open(const FileEntryData& entry, uint64_t startOffset, bool manageFile);
    ArchiveReadResult OpenPath(const core::string& path, uint64_t startOffset);

    // Counted opening of the archive file; false, with "Unable to open archive file: <path>"
    // logged, when it cannot be opened.
    bool OpenFile();
    // The last hold closes the file and drops every decoded block.
    void CloseFile();

    void Retain() { m_ReferenceCount.fetch_add(1, std::memory_order_relaxed); }
    void Release();

    // Uncompressed content bytes. False without an opened archive, for a position at or beyond
    // the content's end, and when a block fails to decode; true with fewer bytes (possibly none)
    // when the data has not arrived yet.
    [[nodiscard]] bool ReadAt(uint64_t position, uint64_t size, void* buffer, uint64_t* bytesRead);
    // Bytes of one block from an offset inside it; the caller keeps size within the block.
    [[nodiscard]] bool ReadFromBlock(uint32_t block, uint64_t offset, uint64_t size, void* buffer, uint64_t* bytesRead);
    // Some block is a compressed stream (kind other than 0 with the streamed flag).
    bool HasStreamedCompressedBlocks() const;

    // An archive whose directory lies in its content ("TovanWeb") has it once the content's first
    // bytes were read; this reads them. True when the directory is ready.
    bool ReadDirectoryFromContent();
    bool IsDirectoryReady() const { return m_DirectoryReady.load(std::memory_order_acquire); }
    // Valid once IsDirectoryReady.
    const ArchiveDirectory& GetDirectory() const { return m_Directory; }
    const ArchiveStorageHeader& GetHeader() const { return m_Header; }
    const ArchiveBlocksInfo& GetBlocksInfo() const { return m_BlocksInfo; }
    uint64_t GetContentSize() const { return m_UncompressedOffsets.empty() ? 0 : m_UncompressedOffsets.back(); }
    const char* GetPath() const { return m_Entry.GetPath(); }

    // How many bytes a streaming consumer should buffer ahead: the largest block's compressed
    // size expanded by the best compression ratio, at most the largest block.
    uint64_t GetReadAheadEstimate() const { return m_ReadAheadEstimate; }
    // Blocks decoded whole plus streams started; for tests and statistics.
    uint64_t GetDecodeCount() const { return m_DecodeCount.load(std::memory_order_relaxed); }

    // Set by whoever mounts the reader: the text in front of its node paths, and the folder that
    // holds its archive file.
    core::string& GetMountPrefix() { return m_MountPrefix; }
    core::string& GetBaseFolder() { return m_BaseFolder; }

private:
    ArchiveReadResult ReadHeaders(uint64_t startOffset);
    ArchiveReadResult ReadBlocksInfoSection(uint64_t startOffset);
    // Refuses layouts that claim more than the file holds (the caps of ArchiveFormat.h).
    bool IsLayoutSound(uint64_t startOffset);
    void BuildOffsetTables();
    void DropOpenHold();

    bool ReadRaw(uint64_t position, uint64_t size, void* buffer, uint64_t* bytesRead);
    // File::ReadAt, or File::Read when the file stands at the position already; under the file
    // mutex.
    bool ReadFileAt(uint64_t filePosition, uint64_t size, void* buffer, uint64_t* bytesRead);

    // The cache (ArchiveBlockCache.cpp).
    ArchiveCachedBlock* AcquireBlock(uint32_t block, uint64_t offset, int32_t& status);
    void FinishUse(ArchiveCachedBlock& entry);
    void ResetEntry(ArchiveCachedBlock& entry, uint32_t block);
    int32_t DecodeWholeBlock(ArchiveCachedBlock& entry);
    int32_t DecodeNextWindow(ArchiveCachedBlock& entry);
    Decompressor* GetDecompressor(int32_t kind);
    void DestroyCache();

    // Directory assembly from the first content bytes.
    void AssembleDirectory(uint64_t position, const void* bytes, uint64_t size);
    ArchiveReadResult ParseDirectoryFrom(MemoryFileData& data);

    MemLabelIdentifier m_Label;
    std::atomic<int32_t> m_ReferenceCount;

    ArchiveStorageHeader m_Header;
    ArchiveBlocksInfo m_BlocksInfo;
    ArchiveDirectory m_Directory;
    dynamic_array<uint64_t> m_UncompressedOffsets;
    dynamic_array<uint64_t> m_FileOffsets;
    uint64_t m_ReadAheadEstimate;

    MemoryFileData* m_PendingDirectory;
    // Pending bytes at the last parse that found the directory incomplete.
    uint64_t m_PendingParsedSize;
    Mutex m_DirectoryMutex;
    std::atomic<bool> m_DirectoryReady;
    bool m_DirectoryFailed;

    FileEntryData m_Entry;
    File m_File;
    bool m_ManageFile;
    uint64_t m_DataStart;
    int32_t m_FileReferenceCount;
    // Where the last raw read left the file when it read all it asked for; kUnknownFilePosition
    // otherwise, and whenever the file was opened, moved or closed by anything else.
    uint64_t m_NextFilePosition;
    Mutex m_FileMutex;

    core::string m_MountPrefix;
    core::string m_BaseFolder;
    bool m_SkipLZMASize;

    dynamic_array<ArchiveCachedBlock*> m_Cache;
    Mutex m_CacheMutex;
    int32_t m_UseClock;
    Decompressor* m_Decoders[kDecoderKindCount];
    std::atomic<uint64_t> m_DecodeCount;
};
