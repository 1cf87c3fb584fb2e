/*
 * Builds an archive from bytes handed over in pieces, cutting them into separately compressed
 * chunks or writing them through as streamed entries. The block list and the directory of named
 * ranges grow in memory until Finish writes them out. With the blocks info at the end, data goes
 * straight into the final file behind a reserved header. With it in front, data first goes to a
 * ".tmp" file, because the section's size is unknown until all data is written, and Finish copies
 * it in behind the section. The calls must run Open, a begin call, the data and nodes, then
 * Finish; only Finish writes the header.
 */
#include "Runtime/Files/Archive/ArchiveStorageWriter.h"
#include <algorithm>
#include <map>
#include "Runtime/Core/Compression/Compression.h"
#include "Runtime/Core/Hash/CRC32.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Files/MemoryFileAccessor.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Memory/STLAllocator.h"

// Node path -> index in the directory.
struct ArchiveNodeIndex
{
    // The key is const because std::map requires its allocator's value type to be its own pair
    // type.
    typedef std::pair<const core::string, uint64_t> Value;
    std::map<core::string, uint64_t, std::less<core::string>, stl_allocator<Value, kMemFile>> paths;
};

namespace
{
const uint64_t kTemporaryCopyPiece = 32768;
const char kBeginBlockMessage[] = "BeginBlock must be called before adding any data to the archive '%s'!";
}

ArchiveStorageWriter::ArchiveStorageWriter()
    : m_PathIndex(TOVAN_NEW(ArchiveNodeIndex, kMemFile)())
    , m_UncompressedWritten(0)
    , m_DataWritten(0)
    , m_MetadataSize(0)
    , m_CRC(0)
    , m_Level(5)
    , m_ChunkSize(0)
    , m_Kind(kCompressionNone)
    , m_Compressor(nullptr)
    , m_Pending(kMemDynamicArray)
    , m_Output(kMemDynamicArray)
    , m_BlockBegun(false)
{
}

ArchiveStorageWriter::~ArchiveStorageWriter()
{
    if (m_Compressor)
        TOVAN_DELETE(m_Compressor, kMemFile);
    TOVAN_DELETE(m_PathIndex, kMemFile);
    m_File.Close();
}

bool ArchiveStorageWriter::WriteToFile(const void* bytes, uint64_t size)
{
    // An empty write succeeds without touching the file, so WriteStreamed may pass a null pointer
    // with size 0. A short write counts as a failure.
    uint64_t written = 0;
    return size == 0 || (m_File.Write(size, bytes, &written) && written == size);
}

bool ArchiveStorageWriter::ReserveHeader()
{
    // Only room is made here, since the header's sizes are known at the end. Seeking to the end
    // puts the next write right behind that room, and Finish later overwrites it from position 0.
    if (m_File.SetSize(m_Header.GetHeaderSize()) && m_File.Seek(0, kFileSeekEnd))
        return true;
    ErrorStringFormat("Unable to reserve header in the archive file: '%s'", m_Path.c_str());
    return false;
}

bool ArchiveStorageWriter::Open(const core::string& path, bool blocksInfoInFront)
{
    m_Path = path;
    m_PathIndex->paths.clear();
    m_BlocksInfo = ArchiveBlocksInfo();
    m_Directory = ArchiveDirectory();
    m_Header = ArchiveStorageHeader();
    m_UncompressedWritten = m_DataWritten = m_MetadataSize = 0;
    if (!blocksInfoInFront)
        m_Header.flags |= kArchiveBlocksInfoAtEnd;
    // The checksum runs only in front mode. In the other mode it stays 0, which is also what
    // Finish hands out.
    m_CRC = blocksInfoInFront ? CRC32Begin() : 0;
    m_TemporaryPath = path;
    m_TemporaryPath += ".tmp";
    const core::string& target = blocksInfoInFront ? m_TemporaryPath : m_Path;
    if (!m_File.Open(target.c_str(), kFileOpenWrite))
    {
        m_File.Close();
        ErrorStringFormat("Unable to open archive file for writing: '%s'", target.c_str());
        return false;
    }
    return blocksInfoInFront || ReserveHeader();
}

bool ArchiveStorageWriter::StartBlock(bool streamed, int32_t kind, uint32_t level, uint64_t chunkSize)
{
    // A compressor is kept while the kind stays the same. One of another kind must go even when
    // the new kind is kCompressionNone, because FlushChunk compresses whenever a compressor
    // exists.
    if (m_Compressor && m_Compressor->GetCompressionType() != kind)
    {
        TOVAN_DELETE(m_Compressor, kMemFile);
        m_Compressor = nullptr;
    }
    m_ChunkSize = chunkSize;
    m_Level = level;
    m_Kind = kind;
    if (kind != kCompressionNone && m_Compressor == nullptr)
    {
        m_Compressor = CreateCompressor(kind, kMemFile);
        if (m_Compressor == nullptr)
            return false;
    }
    // No compressor of this engine can stream (LZ4 has no stream form).
    if (streamed && m_Compressor && !m_Compressor->BeginStreaming())
    {
        ErrorStringFormat("Compressing this format (%d) is not supported on this platform.", kind);
        return false;
    }
    // For chunked blocks this serves as a template: FlushChunk takes its flags for each chunk's
    // entry. For streamed blocks it is the entry itself, and its sizes grow with every write.
    m_CurrentBlock = ArchiveStorageBlock();
    m_CurrentBlock.flags = uint16_t((kind & kArchiveBlockCompressionMask) | (streamed ? kArchiveBlockStreamed : 0));
    m_BlockBegun = true;
    return true;
}

bool ArchiveStorageWriter::BeginBlockWithMode(bool streamed, int32_t kind, uint32_t level, uint64_t chunkSize)
{
    // The previous block is finished first, so that its pending bytes are still written with the
    // compressor, kind and flags they were added under.
    if (m_BlockBegun && !FinishBlock(true))
        return false;
    // With a chunk size of 0, WriteData would take 0 bytes per pass and its loop would never end.
    // Streamed blocks are cut by kStreamedChunkSize instead.
    FAIL_RETURN_VALUE_IF(!streamed && chunkSize == 0, false, "The chunk size of a block in the archive '%s' must be at least 1", m_Path.c_str());
    return StartBlock(streamed, kind, level, chunkSize);
}

bool ArchiveStorageWriter::BeginBlock(int32_t kind, uint32_t level, uint64_t chunkSize)
{
    return BeginBlockWithMode(false, kind, level, chunkSize);
}

bool ArchiveStorageWriter::BeginStreamedBlock(int32_t kind, uint32_t level)
{
    return BeginBlockWithMode(true, kind, level, kStreamedChunkSize);
}

bool ArchiveStorageWriter::IsBlockBegun()
{
    if (m_BlockBegun)
        return true;
    ErrorStringFormat(kBeginBlockMessage, m_Path.c_str());
    return false;
}

bool ArchiveStorageWriter::RequireBlock()
{
    return IsBlockBegun();
}

// The block stays begun, so more data may follow. In a chunked block the pending bytes become a
// shorter chunk of their own: 1000 bytes waiting under a chunk size of 4096 give an entry of 1000.
// The argument matters only to streamed blocks, where false lets the current entry keep growing.
bool ArchiveStorageWriter::Flush(bool closeStreamedBlock)
{
    return RequireBlock() && FinishBlock(closeStreamedBlock);
}

bool ArchiveStorageWriter::FlushChunk(const uint8_t* bytes, uint64_t size)
{
    // Flushing with nothing pending adds no entry, so the block list gets no empty chunks from
    // here.
    if (size == 0)
        return true;
    // The checksum covers the bytes before compression, so it does not depend on the codec's
    // result.
    if (IsFrontMode())
        m_CRC = CRC32Update(m_CRC, bytes, size_t(size));
    const uint8_t* stored = bytes;
    uint64_t storedSize = size;
    int32_t kind = kCompressionNone;
    if (m_Compressor)
    {
        // Room for the worst case lets the codec take its fast path; a result that is not
        // smaller than the chunk is stored as it is all the same.
        size_t capacity = m_Compressor->GetMaxCompressedSize(size_t(size));
        m_Output.resize_uninitialized(capacity);
        size_t produced = capacity;
        // A compressor that fails or gains nothing is no error; the chunk is stored raw. For a
        // chunk of 65536 bytes, a result of 65535 is kept and one of 65536 is not.
        if (capacity != 0 && m_Compressor->Compress(bytes, size_t(size), m_Output.data(), &produced) && produced < size)
        {
            stored = m_Output.data();
            storedSize = produced;
            kind = m_Kind;
        }
    }
    if (!WriteToFile(stored, storedSize))
    {
        ErrorStringFormat("Failed to write compressed chunk to the archive '%s'!", m_Path.c_str());
        return false;
    }
    // Counted only after the write succeeded. CopyTemporaryData and the final size check in Finish
    // both compare against m_DataWritten.
    m_UncompressedWritten += size;
    m_DataWritten += storedSize;
    ArchiveStorageBlock chunk;
    chunk.uncompressedSize = uint32_t(size);
    chunk.compressedSize = uint32_t(storedSize);
    // The kind is set per chunk, so one block can yield both compressed entries and raw ones, each
    // marked with how it was really stored.
    chunk.flags = uint16_t((m_CurrentBlock.flags & ~kArchiveBlockCompressionMask) | kind);
    m_BlocksInfo.blocks.push_back(chunk);
    m_CurrentBlock.uncompressedSize = m_CurrentBlock.compressedSize = 0;
    return true;
}

bool ArchiveStorageWriter::WriteStreamed(const uint8_t* bytes, uint64_t size, bool close)
{
    if (IsFrontMode())
        m_CRC = CRC32Update(m_CRC, bytes, size_t(size));
    if (!WriteToFile(bytes, size))
    {
        ErrorStringFormat("Failed to write compressed stream to the archive '%s'!", m_Path.c_str());
        return false;
    }
    m_UncompressedWritten += size;
    m_DataWritten += size;
    // Both sizes grow alike because the bytes are stored as they came. WriteData limits each piece
    // to the room left in the entry, which keeps these 32-bit sums from wrapping.
    m_CurrentBlock.uncompressedSize += uint32_t(size);
    m_CurrentBlock.compressedSize += uint32_t(size);
    // An entry without bytes is not recorded, so closing right after WriteData has closed a full
    // entry adds nothing.
    if (close && m_CurrentBlock.uncompressedSize != 0)
    {
        m_BlocksInfo.blocks.push_back(m_CurrentBlock);
        m_CurrentBlock.uncompressedSize = m_CurrentBlock.compressedSize = 0;
    }
    return true;
}

bool ArchiveStorageWriter::FinishBlock(bool close)
{
    if ((m_CurrentBlock.flags & kArchiveBlockStreamed) == 0)
    {
        // Pending bytes are dropped even when the flush fails, so a later call does not write them
        // again.
        bool flushed = FlushChunk(m_Pending.data(), m_Pending.size());
        m_Pending.clear();
        return flushed;
    }
    // Nothing is pending for a streamed block: WriteData writes it through at once.
    return WriteStreamed(nullptr, 0, close);
}

bool ArchiveStorageWriter::WriteData(const void* data, uint64_t size)
{
    if (!RequireBlock())
        return false;
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    if (m_CurrentBlock.flags & kArchiveBlockStreamed)
    {
        // A streamed entry holds at most 0xFFFFFFFF bytes; the rest continues a new entry.
        while (size > 0)
        {
            // Never 0 here, because an entry that fills up is closed and its size reset. With
            // 0xFFFFFFF0 bytes in the entry and 32 to write, 15 fill and close it and 17 start the
            // next.
            uint64_t room = kStreamedChunkSize - m_CurrentBlock.uncompressedSize;
            uint64_t n = std::min(size, room);
            if (!WriteStreamed(bytes, n, n == room))
                return false;
            bytes += n;
            size -= n;
        }
        return true;
    }
    while (size > 0)
    {
        // Pending bytes are always fewer than a chunk here, so each pass takes at least one. With
        // a chunk size of 100 and nothing pending, 250 bytes give two chunks written directly and
        // 50 pending; 70 more complete a third chunk and leave 20.
        uint64_t n = std::min(m_ChunkSize - m_Pending.size(), size);
        if (m_Pending.empty() && n == m_ChunkSize)
        {
            // A whole chunk of the caller's bytes is compressed where it lies.
            if (!FlushChunk(bytes, n))
                return false;
        }
        else
        {
            size_t old = m_Pending.size();
            m_Pending.resize_uninitialized(old + size_t(n));
            memcpy(m_Pending.data() + old, bytes, size_t(n));
            if (m_Pending.size() == m_ChunkSize)
            {
                bool flushed = FlushChunk(m_Pending.data(), m_Pending.size());
                m_Pending.clear();
                if (!flushed)
                    return false;
            }
        }
        bytes += n;
        size -= n;
    }
    return true;
}

// Records a range of the uncompressed content and writes no data; the caller supplies the bytes.
// Every existing node is compared, so the cost of adding grows with the directory.
bool ArchiveStorageWriter::AddNode(const core::string& path, uint32_t flags, uint64_t offset, uint64_t size)
{
    if (m_PathIndex->paths.count(path) != 0)
    {
        ErrorStringFormat("Node '%s' already exists in the archive", path.c_str());
        return false;
    }
    for (const ArchiveNode& existing : m_Directory.nodes)
    {
        // Ranges are half-open: after a node covering 0 to 100, one starting at 100 is accepted
        // and one starting at 99 with a size of 2 is refused. An empty node is refused only
        // strictly inside another.
        if (existing.offset < offset + size && offset < existing.offset + existing.size)
        {
            ErrorStringFormat("Node '%s' overlaps with existing node '%s' in the archive", path.c_str(), existing.path.c_str());
            return false;
        }
    }
    // Must come before the push_back below, while the node count still equals the new node's
    // index.
    m_PathIndex->paths.emplace(path, m_Directory.nodes.size());
    ArchiveNode node;
    node.offset = offset;
    node.size = size;
    node.flags = flags;
    node.path = path;
    m_Directory.nodes.push_back(node);
    return true;
}

bool ArchiveStorageWriter::AddNodeAtEnd(const core::string& path, uint32_t flags, uint64_t size)
{
    // Continues after the node added last, not after the bytes written so far. Nothing compares
    // the two, so content has to be written in node order with no extra bytes between.
    uint64_t offset = m_Directory.nodes.empty() ? 0 : m_Directory.nodes.back().offset + m_Directory.nodes.back().size;
    return AddNode(path, flags, offset, size);
}

bool ArchiveStorageWriter::AddNodeWithData(const core::string& path, uint32_t flags, const void* bytes, uint64_t size)
{
    // The node comes before the data, so a duplicate path is refused before any content is
    // written. If the write then fails, the node stays in the directory.
    return RequireBlock() && AddNodeAtEnd(path, flags, size) && WriteData(bytes, size);
}

bool ArchiveStorageWriter::AddFile(const core::string& sourcePath, const core::string& nodePath, uint32_t flags)
{
    if (!RequireBlock())
        return false;
    FileEntryData source(sourcePath.c_str());
    if (source.IsDirectory())
        return AddNodeAtEnd(nodePath, flags | kArchiveNodeDirectory, 0);
    File input;
    if (!input.Open(sourcePath.c_str(), kFileOpenRead))
    {
        input.Close();
        ErrorStringFormat("Failed to read data from file '%s' when adding to the archive '%s'!", sourcePath.c_str(), m_Path.c_str());
        return false;
    }
    const uint64_t size = input.GetSize();
    if (!AddNodeAtEnd(nodePath, flags, size))
        return false;
    const bool streamed = (m_CurrentBlock.flags & kArchiveBlockStreamed) != 0;
    // Reading a chunk at a time lets WriteData compress straight from this buffer whenever nothing
    // is pending.
    const uint64_t piece = streamed ? kFileCopyPiece : m_ChunkSize;
    dynamic_array<uint8_t> buffer(kMemTempAlloc);
    // A small file gets a buffer of just its size; an empty one still gets 1 byte, though the loop
    // below never runs for it.
    buffer.resize_uninitialized(size_t(std::min(piece, std::max<uint64_t>(size, 1))));
    for (uint64_t done = 0; done < size;)
    {
        uint64_t n = std::min<uint64_t>(buffer.size(), size - done);
        uint64_t got = 0;
        // The node already claims the full size, so a file that delivers less than it reported
        // fails the call.
        if (!input.Read(n, buffer.data(), &got) || got != n)
        {
            ErrorStringFormat("Failed to read data from file '%s' when adding to the archive '%s'!", sourcePath.c_str(), m_Path.c_str());
            return false;
        }
        if (!WriteData(buffer.data(), n))
            return false;
        done += n;
    }
    return true;
}

bool ArchiveStorageWriter::WriteBlocksInfoAndDirectory()
{
    const uint64_t size = m_BlocksInfo.GetSerializedSize() + m_Directory.GetSerializedSize();
    // Both sizes are the same because the section is stored uncompressed. A size beyond 32 bits
    // would be cut here, but the check below then fails before the header is written.
    m_Header.compressedBlocksInfoSize = uint32_t(size);
    m_Header.uncompressedBlocksInfoSize = uint32_t(size);
    m_Header.flags = (m_Header.flags & ~0x7Fu) | kArchiveHasDirectory;
    m_Header.totalSize = m_Header.GetHeaderSize() + size + m_DataWritten;

    dynamic_array<uint8_t> buffer(kMemTempAlloc);
    buffer.resize_uninitialized(size_t(size));
    FileEntryData memoryEntry;
    CreateMemoryFileAccessorWithData(memoryEntry, kMemTempAlloc, kFileOpenReadWrite, buffer.data(), size, false);
    File memory;
    // The section is serialized into memory first. Ending exactly at the computed size proves that
    // the sizes put in the header match what was written.
    bool written = size <= UINT32_MAX && memory.OpenEntry(memoryEntry, kFileOpenReadWrite, 0) &&
                   WriteArchiveBlocksInfo(memory, m_BlocksInfo) && WriteArchiveDirectory(memory, m_Directory) &&
                   memory.GetPosition() == size;
    memory.Close();
    if (!written || !WriteToFile(buffer.data(), size))
    {
        ErrorStringFormat("Unable to write directory to archive file: '%s'", m_Path.c_str());
        return false;
    }
    return true;
}

bool ArchiveStorageWriter::CopyTemporaryData()
{
    File temporary;
    if (!temporary.Open(m_TemporaryPath.c_str(), kFileOpenRead))
    {
        temporary.Close();
        ErrorStringFormat("Unable to open temporary archive file for reading: '%s'", m_TemporaryPath.c_str());
        return false;
    }
    dynamic_array<uint8_t> buffer(kMemTempAlloc);
    buffer.resize_uninitialized(size_t(kTemporaryCopyPiece));
    uint64_t copied = 0;
    for (;;)
    {
        uint64_t got = 0;
        // End of file, a failed read and a failed write all leave the loop the same way; the byte
        // count below tells a full copy from a broken one.
        if (!temporary.Read(kTemporaryCopyPiece, buffer.data(), &got) || got == 0 || !WriteToFile(buffer.data(), got))
            break;
        copied += got;
    }
    temporary.Close();
    // Deleted whether or not the copy was complete, and only after closing it.
    FileEntryData(m_TemporaryPath.c_str()).Delete(false);
    if (copied != m_DataWritten)
    {
        ErrorStringFormat("Copying data failed when creating archive file: '%s'", m_Path.c_str());
        return false;
    }
    return true;
}

bool ArchiveStorageWriter::Finish(uint32_t* crc)
{
    if (!RequireBlock())
        return false;
    if (!FinishBlock(true))
    {
        ErrorStringFormat("Unable to process final block of to archive file: '%s'", m_Path.c_str());
        return false;
    }
    if (IsFrontMode())
    {
        // Closing comes first because the temporary file is read back later through another File,
        // and m_File now moves to the final path.
        if (!m_File.Close())
        {
            ErrorStringFormat("Failed to close temporary archive file: '%s'", m_TemporaryPath.c_str());
            return false;
        }
        if (!m_File.Open(m_Path.c_str(), kFileOpenWrite))
        {
            m_File.Close();
            ErrorStringFormat("Unable to open final archive file for writing: %s", m_Path.c_str());
            return false;
        }
        if (!ReserveHeader())
            return false;
        m_CRC = CRC32End(m_CRC);
    }
    // Written at the current position: behind the reserved header in front mode, behind the data
    // otherwise.
    if (!WriteBlocksInfoAndDirectory())
        return false;
    if (IsFrontMode() && !CopyTemporaryData())
        return false;
    // The header goes last, since its sizes and flags were settled only while writing the section.
    if (!m_File.Seek(0, kFileSeekBegin))
    {
        ErrorStringFormat("Unable to seek archive file: '%s'", m_Path.c_str());
        return false;
    }
    if (!WriteArchiveHeader(m_File, m_Header))
    {
        ErrorStringFormat("Unable to write header to archive file: '%s'", m_Path.c_str());
        return false;
    }
    // Header, section and data must add up to the whole file: 50, 200 and 1000 bytes require
    // exactly 1250.
    const uint64_t expected = m_DataWritten + m_Header.compressedBlocksInfoSize + m_Header.GetHeaderSize();
    const uint64_t actual = m_File.GetSize();
    if (actual != expected)
    {
        ErrorStringFormat("Mismatching archive size: '%s'. Expected %llu, got %llu", m_Path.c_str(), (unsigned long long)expected, (unsigned long long)actual);
        return false;
    }
    if (!m_File.Close())
    {
        ErrorStringFormat("Failed to close archive file: '%s'", m_Path.c_str());
        return false;
    }
    // Everything in the file that is not block data.
    m_MetadataSize = m_Header.GetHeaderSize() + m_Header.compressedBlocksInfoSize;
    // The caller may pass null when it does not need the checksum.
    if (crc)
        *crc = IsFrontMode() ? m_CRC : 0;
    return true;
}
