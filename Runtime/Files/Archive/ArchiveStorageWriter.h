#pragma once
// Writes a "TovanFS" archive. Data goes in blocks: a chunked block is cut into pieces of a fixed
// chunk size, each compressed on its own and recorded as its own block entry (stored as it is
// when compression does not make it smaller); a streamed block is one stream recorded as one
// entry, split only at the 32-bit size limit. Nodes name ranges of the uncompressed data; paths
// are unique and ranges never overlap.
//
// Finish lays out header, blocks-info and directory either after the data (written straight into
// the archive) or in front of it (the data first goes to "<path>.tmp", then is copied behind the
// metadata, and a CRC-32 of the uncompressed bytes is kept). Every failure is logged once and
// answered false; the writer then leaves what it wrote for its owner to discard. One writer
// writes one archive.
#include "Runtime/Files/Archive/ArchiveFormat.h"
#include "Runtime/Files/File.h"

class Compressor;
struct ArchiveNodeIndex;

class ArchiveStorageWriter
{
public:
    static const uint64_t kStreamedChunkSize = 0xFFFFFFFFu;
    static const uint64_t kFileCopyPiece = 131072;

    ArchiveStorageWriter();
    ~ArchiveStorageWriter();
    ArchiveStorageWriter(const ArchiveStorageWriter&) = delete;
    ArchiveStorageWriter& operator=(const ArchiveStorageWriter&) = delete;

    [[nodiscard]] bool Open(const core::string& path, bool blocksInfoInFront);
    // Closes the current block, then starts a chunked one (kind 0 stores, kind 2 is LZ4).
    [[nodiscard]] bool BeginBlock(int32_t kind, uint32_t level, uint64_t chunkSize);
    // Only kind 0 can be streamed: no compressor of this engine streams.
    [[nodiscard]] bool BeginStreamedBlock(int32_t kind, uint32_t level);
    [[nodiscard]] bool BeginBlockWithMode(bool streamed, int32_t kind, uint32_t level, uint64_t chunkSize);
    [[nodiscard]] bool WriteData(const void* bytes, uint64_t size);
    [[nodiscard]] bool Flush(bool closeStreamedBlock);
    bool IsBlockBegun();

    [[nodiscard]] bool AddNode(const core::string& path, uint32_t flags, uint64_t offset, uint64_t size);
    // At the end of the last node added (0 for the first).
    [[nodiscard]] bool AddNodeAtEnd(const core::string& path, uint32_t flags, uint64_t size);
    [[nodiscard]] bool AddNodeWithData(const core::string& path, uint32_t flags, const void* bytes, uint64_t size);
    // A file's content as a node at the end, or a directory node.
    [[nodiscard]] bool AddFile(const core::string& sourcePath, const core::string& nodePath, uint32_t flags);

    // crc: the CRC-32 of every uncompressed byte with the blocks-info in front, else 0.
    [[nodiscard]] bool Finish(uint32_t* crc);

    const ArchiveBlocksInfo& GetBlocksInfo() const { return m_BlocksInfo; }
    const ArchiveDirectory& GetDirectory() const { return m_Directory; }
    const ArchiveStorageHeader& GetHeader() const { return m_Header; }
    uint64_t GetPendingSize() const { return m_Pending.size(); }
    uint64_t GetMetadataSize() const { return m_MetadataSize; }

private:
    bool StartBlock(bool streamed, int32_t kind, uint32_t level, uint64_t chunkSize);
    bool FinishBlock(bool close);
    bool FlushChunk(const uint8_t* bytes, uint64_t size);
    bool WriteStreamed(const uint8_t* bytes, uint64_t size, bool close);
    bool WriteToFile(const void* bytes, uint64_t size);
    bool ReserveHeader();
    bool WriteBlocksInfoAndDirectory();
    bool CopyTemporaryData();
    bool RequireBlock();
    bool IsFrontMode() const { return (m_Header.flags & kArchiveBlocksInfoAtEnd) == 0; }

    core::string m_Path;
    core::string m_TemporaryPath;
    File m_File;
    ArchiveNodeIndex* m_PathIndex;
    ArchiveStorageHeader m_Header;
    ArchiveBlocksInfo m_BlocksInfo;
    ArchiveDirectory m_Directory;
    uint64_t m_UncompressedWritten;
    uint64_t m_DataWritten;
    uint64_t m_MetadataSize;
    uint32_t m_CRC;
    uint32_t m_Level;
    uint64_t m_ChunkSize;
    int32_t m_Kind;
    Compressor* m_Compressor;
    dynamic_array<uint8_t> m_Pending;
    dynamic_array<uint8_t> m_Output;
    ArchiveStorageBlock m_CurrentBlock;
    bool m_BlockBegun;
};
