/*
 * Opens one archive and serves reads from its uncompressed content as if the blocks were one plain
 * file. Open takes a counted hold on the file, parses the headers, checks the layout against the
 * file size and builds the offset tables that ReadAt needs to find a block. ReadRaw fetches bytes
 * of the data region through ReadFileAt. Legacy web archives carry their directory at the start of
 * the content, so AssembleDirectory picks it up from the bytes that ReadAt delivers. The file
 * mutex guards the file and its hold count; a separate mutex guards the directory while it is
 * being assembled.
 */
#include "Runtime/Files/Archive/ArchiveStorageReader.h"
#include <algorithm>
#include "Runtime/Core/Compression/Compression.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Files/MemoryFileAccessor.h"
#include "Runtime/Files/MemoryFileData.h"
#include "Runtime/Memory/MemoryMacros.h"

namespace
{
// A "TovanWeb" data region starts with the 5 LZMA property bytes and an 8-byte size that the
// decoder must not see.
const uint64_t kLZMAPropertyBytes = 5;
const uint64_t kLZMASizeBytes = 8;
const uint64_t kPendingDirectoryChunk = 8192;
// Stands for no usable position, so that the next read goes by its explicit offset.
const uint64_t kUnknownFilePosition = ~uint64_t(0);

bool IsSig(const ArchiveStorageHeader& header, const char* signature)
{
    return strcmp(header.signature.c_str(), signature) == 0;
}
} // namespace

// The count of 1 is the creator's own reference, given back with Release.
ArchiveStorageReader::ArchiveStorageReader(MemLabelIdentifier label)
    : m_Label(label)
    , m_ReferenceCount(1)
    , m_UncompressedOffsets(kMemFile)
    , m_FileOffsets(kMemFile)
    , m_ReadAheadEstimate(0)
    , m_PendingDirectory(nullptr)
    , m_PendingParsedSize(0)
    , m_DirectoryReady(false)
    , m_DirectoryFailed(false)
    , m_ManageFile(true)
    , m_DataStart(0)
    , m_FileReferenceCount(0)
    , m_NextFilePosition(kUnknownFilePosition)
    , m_MountPrefix(kMemString)
    , m_BaseFolder(kMemString)
    , m_SkipLZMASize(false)
    , m_Cache(kMemFile)
    , m_UseClock(0)
    , m_Decoders{}
    , m_DecodeCount(0)
{
}

// A pending directory is still held here when reading stopped before it was complete. The file is
// closed whatever the hold count says.
ArchiveStorageReader::~ArchiveStorageReader()
{
    DestroyCache();
    for (Decompressor*& decoder : m_Decoders)
    {
        if (decoder)
            TOVAN_DELETE(decoder, kMemFile);
        decoder = nullptr;
    }
    if (m_PendingDirectory)
        m_PendingDirectory->Release();
    m_File.Close();
}

// The thread that drops the last reference deletes the reader. The acquire-release order lets it
// see what the other holders wrote before they let go.
void ArchiveStorageReader::Release()
{
    if (m_ReferenceCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
    {
        // Copied out first, because the member goes away with the object that is being deleted.
        MemLabelIdentifier label = m_Label;
        ArchiveStorageReader* self = this;
        TOVAN_DELETE(self, label);
    }
}

ArchiveReadResult ArchiveStorageReader::OpenPath(const core::string& path, uint64_t startOffset)
{
    FileEntryData entry;
    if (!entry.SetPath(path.c_str()))
        return kArchiveReadInvalid;
    return Open(entry, startOffset, true);
}

// On success the hold taken by OpenFile stays until CloseFile is called; on failure it is dropped
// here. An invalid archive is logged, while a short one is only returned, so that the caller can
// decide whether that is an error. When manageFile is false, CloseFile does nothing and the file
// stays open.
ArchiveReadResult ArchiveStorageReader::Open(const FileEntryData& entry, uint64_t startOffset, bool manageFile)
{
    m_Entry = entry;
    m_ManageFile = manageFile;
    if (!OpenFile())
        return kArchiveReadInvalid;
    ArchiveReadResult result = ReadHeaders(startOffset);
    {
        Mutex::AutoLock lock(m_FileMutex);
        m_NextFilePosition = kUnknownFilePosition;  // the headers were read with seeks of their own
    }
    if (result == kArchiveReadOk && !IsLayoutSound(startOffset))
        result = kArchiveReadInvalid;
    if (result != kArchiveReadOk)
    {
        if (result == kArchiveReadInvalid)
            ErrorStringFormat("Unable to read header from archive file: %s", m_Entry.GetPath());
        DropOpenHold();
        // The header readers may already have marked the directory ready before the layout check
        // refused the archive.
        m_DirectoryReady.store(false, std::memory_order_release);
        return result;
    }
    BuildOffsetTables();
    return kArchiveReadOk;
}

// Unlike CloseFile, this works whatever m_ManageFile says and leaves the cache alone.
void ArchiveStorageReader::DropOpenHold()
{
    Mutex::AutoLock lock(m_FileMutex);
    if (m_FileReferenceCount > 0 && --m_FileReferenceCount == 0)
        m_File.Close();
}

// Only the first hold opens the file and later ones just count: after two calls, two closes are
// needed before the file really shuts. A failed open leaves the count at 0.
bool ArchiveStorageReader::OpenFile()
{
    Mutex::AutoLock lock(m_FileMutex);
    if (m_FileReferenceCount == 0)
        m_NextFilePosition = kUnknownFilePosition;
    if (m_FileReferenceCount == 0 && !m_File.OpenEntry(m_Entry, kFileOpenRead, 0))
    {
        m_File.Close();
        ErrorStringFormat("Unable to open archive file: %s", m_Entry.GetPath());
        return false;
    }
    ++m_FileReferenceCount;
    return true;
}

// The decoded data in the cache lives only as long as the file is held, so the last hold takes the
// cache with it.
void ArchiveStorageReader::CloseFile()
{
    if (!m_ManageFile)
        return;
    bool closed = false;
    {
        Mutex::AutoLock lock(m_FileMutex);
        if (m_FileReferenceCount > 0 && --m_FileReferenceCount == 0)
        {
            m_File.Close();
            closed = true;
        }
    }
    // The cache mutex is never taken inside the file mutex.
    if (closed)
        DestroyCache();
}

// Chooses the parser by signature. The "TovanArchive" and "TovanRaw" forms yield their directory
// at once, the current form may have it behind its blocks-info, and "TovanWeb" leaves it to be
// found in the content.
ArchiveReadResult ArchiveStorageReader::ReadHeaders(uint64_t startOffset)
{
    if (!m_File.Seek(int64_t(startOffset), kFileSeekBegin))
        return kArchiveReadShort;
    // A file too short to hold a signature also counts as invalid here, not as short.
    if (ReadArchiveSignature(m_File, m_Header) != kArchiveReadOk)
        return kArchiveReadInvalid;

    ArchiveReadResult result;
    if (IsSig(m_Header, kArchiveSignatureArchive) || IsSig(m_Header, kArchiveSignatureRaw))
    {
        result = ReadLegacyArchive(m_File, m_Header, m_BlocksInfo, m_Directory);
        m_DirectoryReady.store(result == kArchiveReadOk, std::memory_order_release);
    }
    else if (IsSig(m_Header, kArchiveSignatureWeb))
    {
        result = ReadLegacyWebHeader(m_File, m_Header, m_BlocksInfo);
        m_DirectoryReady.store(false, std::memory_order_release);
    }
    else
    {
        result = ReadArchiveHeader(m_File, m_Header);
        if (result == kArchiveReadOk)
            result = ReadBlocksInfoSection(startOffset);
    }
    if (result != kArchiveReadOk)
        return result;

    // Header offsets count from the start of the archive, which may itself lie inside a larger
    // file.
    m_DataStart = startOffset + m_Header.GetDataOffset();
    if (m_DataStart > m_File.GetSize())
        return kArchiveReadInvalid;
    // ReadRaw hides the 8 size bytes, so they come off the first block as well: 100 stored bytes
    // become 92. The test for more than 8 keeps the unsigned subtraction from wrapping.
    if (IsSig(m_Header, kArchiveSignatureWeb) && !m_BlocksInfo.blocks.empty() && m_BlocksInfo.blocks[0].compressedSize > kLZMASizeBytes)
    {
        m_SkipLZMASize = true;
        m_BlocksInfo.blocks[0].compressedSize -= uint32_t(kLZMASizeBytes);
    }
    return kArchiveReadOk;
}

// Loads the blocks-info whole, decodes it when the header names a compression, and parses it
// through a memory file.
ArchiveReadResult ArchiveStorageReader::ReadBlocksInfoSection(uint64_t startOffset)
{
    const int64_t offset = m_Header.GetBlocksInfoOffset();
    const uint64_t fileSize = m_File.GetSize();
    const uint64_t compressedSize = m_Header.compressedBlocksInfoSize;
    const uint64_t uncompressedSize = m_Header.uncompressedBlocksInfoSize;
    // The blocks-info is held in memory: it must lie inside the file, and its decoded size is
    // capped, so that a header alone can never size an allocation.
    if (offset < 0 || startOffset > fileSize || uint64_t(offset) > fileSize - startOffset ||
        compressedSize > fileSize - startOffset - uint64_t(offset) || uncompressedSize > kArchiveMaxBlocksInfoSize)
        return kArchiveReadInvalid;
    if (!m_File.Seek(int64_t(startOffset + uint64_t(offset)), kFileSeekBegin))
        return kArchiveReadShort;

    // An unknown compression is refused before any buffer is allocated.
    const int32_t kind = int32_t(m_Header.flags & kArchiveBlocksInfoCompressionMask);
    Decompressor* decoder = nullptr;
    if (kind != kCompressionNone)
    {
        decoder = CreateDecompressor(kind, kMemTempAlloc);
        if (decoder == nullptr)
            return kArchiveReadInvalid;
    }
    dynamic_array<uint8_t> compressed(kMemTempAlloc);
    dynamic_array<uint8_t> decoded(kMemTempAlloc);
    compressed.resize_uninitialized(size_t(compressedSize));
    uint64_t read = 0;
    ArchiveReadResult result = kArchiveReadOk;
    if (compressedSize != 0 && (!m_File.Read(compressedSize, compressed.data(), &read) || read != compressedSize))
        result = kArchiveReadShort;
    if (result == kArchiveReadOk && decoder)
    {
        decoded.resize_uninitialized(size_t(uncompressedSize));
        size_t in = size_t(compressedSize);
        size_t out = size_t(uncompressedSize);
        // The decoded length must match the header exactly, since the parser below is given the
        // whole buffer.
        if (!decoder->Decompress(compressed.data(), &in, decoded.data(), &out) || out != uncompressedSize)
            result = kArchiveReadShort;
    }
    if (decoder)
        TOVAN_DELETE(decoder, kMemTempAlloc);
    if (result != kArchiveReadOk)
        return result;

    dynamic_array<uint8_t>& bytes = decoder ? decoded : compressed;
    FileEntryData memoryEntry;
    CreateMemoryFileAccessorWithData(memoryEntry, kMemTempAlloc, kFileOpenRead, bytes.data(), bytes.size(), false);
    File memory;
    if (!memory.OpenEntry(memoryEntry, kFileOpenRead, 0))
        return kArchiveReadShort;
    result = ReadArchiveBlocksInfo(memory, m_BlocksInfo);
    // The directory follows directly on the blocks-info, so it is read from the position where
    // that parser stopped; the two calls cannot be swapped.
    if (result == kArchiveReadOk && (m_Header.flags & kArchiveHasDirectory))
        result = ReadArchiveDirectory(memory, m_Header, m_Directory);
    memory.Close();
    // An archive without the directory flag is marked ready too: it simply has no nodes, and its
    // content is not searched for any.
    m_DirectoryReady.store(result == kArchiveReadOk, std::memory_order_release);
    return result;
}

// Runs before the offset tables exist and before any block is read, so that later code can rely on
// the sizes. The 64-bit totals add 32-bit sizes and would need more than four billion blocks to
// wrap.
bool ArchiveStorageReader::IsLayoutSound(uint64_t startOffset)
{
    uint64_t compressedTotal = 0;
    uint64_t uncompressedTotal = 0;
    for (const ArchiveStorageBlock& block : m_BlocksInfo.blocks)
    {
        // Content cannot come out of no bytes at all.
        if (block.compressedSize == 0 && block.uncompressedSize != 0)
            return false;
        // Blocks decoded whole are held whole; streamed ones only a window at a time.
        if (!block.IsStreamed() && block.uncompressedSize > kArchiveMaxBlockSize)
            return false;
        // An LZ4 block cannot expand more than 255 times: a claim beyond that is no LZ4 block,
        // and would size the decode buffer far beyond the file.
        const bool lz4 = block.GetCompression() == kCompressionLZ4 || block.GetCompression() == kCompressionLZ4HC;
        // A block of 100 bytes may claim at most 100 * 255 + 16 = 25516. The product is formed in
        // 64 bits because 20,000,000 * 255 would already pass the 32-bit range.
        if (lz4 && block.compressedSize != block.uncompressedSize && block.uncompressedSize > uint64_t(block.compressedSize) * 255 + 16)
            return false;
        compressedTotal += block.compressedSize;
        uncompressedTotal += block.uncompressedSize;
    }
    const uint64_t fileSize = m_File.GetSize();
    const uint64_t skipped = m_SkipLZMASize ? kLZMASizeBytes : 0;
    // The 8 hidden size bytes were taken off the first block but still occupy the file, so they
    // are added back. Comparing m_DataStart first keeps the subtraction from wrapping.
    if (m_DataStart > fileSize || compressedTotal + skipped > fileSize - m_DataStart)
        return false;
    const bool currentForm = !m_Header.IsLegacyArchiveOrRaw() && !m_Header.IsLegacyWebOrRaw();
    // A total of 0 means unknown and leaves only the file size as a bound. With a total of 1000
    // and a blocks-info of 100 at the end, the data ends at 900; a data offset of 64 then leaves
    // room for 836 compressed bytes.
    if (currentForm && m_Header.totalSize != 0)
    {
        // The data region lies between the header and the blocks-info.
        const uint64_t dataEnd = (m_Header.flags & kArchiveBlocksInfoAtEnd) ? m_Header.totalSize - m_Header.compressedBlocksInfoSize : m_Header.totalSize;
        if (m_Header.totalSize > fileSize - startOffset || m_Header.GetDataOffset() > dataEnd || compressedTotal > dataEnd - m_Header.GetDataOffset())
            return false;
    }
    // A directory that is still to come from the content gets the same check later, in
    // ParseDirectoryFrom.
    return !IsDirectoryReady() || AreArchiveNodesValid(m_Directory, uncompressedTotal);
}

// Each table has one entry more than there are blocks, and the last is the total: blocks of 100
// and 50 bytes give 0, 100, 150. ReadAt searches the uncompressed table. The read-ahead estimate
// is worked out in the same pass.
void ArchiveStorageReader::BuildOffsetTables()
{
    const size_t count = m_BlocksInfo.blocks.size();
    m_UncompressedOffsets.resize_uninitialized(count + 1);
    m_FileOffsets.resize_uninitialized(count + 1);
    m_UncompressedOffsets[0] = 0;
    m_FileOffsets[0] = 0;
    uint64_t estimate = 65536;
    uint64_t largestBlock = 0;
    // The best ratio compressed / uncompressed, as the pair that gives it: compared by
    // cross-multiplication in 64 bits, so no float ever turns into an integer.
    uint64_t bestCompressed = 1, bestUncompressed = 0;
    for (size_t i = 0; i < count; ++i)
    {
        const ArchiveStorageBlock& block = m_BlocksInfo.blocks[i];
        m_UncompressedOffsets[i + 1] = m_UncompressedOffsets[i] + block.uncompressedSize;
        m_FileOffsets[i + 1] = m_FileOffsets[i] + block.compressedSize;
        largestBlock = std::max<uint64_t>(largestBlock, block.uncompressedSize);
        // Streamed blocks are decoded in windows, so their full size says nothing about how much
        // to read at once.
        if (!block.IsStreamed())
            estimate = std::max<uint64_t>(estimate, block.compressedSize);
        // With 100 of 200 as the best so far, a block of 100 of 400 wins because 100 * 200 is less
        // than 100 * 400. Blocks with a zero size have no ratio and are passed over.
        if (block.compressedSize != 0 && block.uncompressedSize != 0 &&
            (bestUncompressed == 0 || uint64_t(block.compressedSize) * bestUncompressed < bestCompressed * block.uncompressedSize))
        {
            bestCompressed = block.compressedSize;
            bestUncompressed = block.uncompressedSize;
        }
    }
    // Scales the compressed amount to what it decodes to: 65536 at 100 to 400 gives 262144, which
    // is then cut to the largest block. Both factors are below 2^32, so the product fits in 64
    // bits.
    if (bestUncompressed != 0)
        estimate = estimate * bestUncompressed / bestCompressed;
    if (largestBlock != 0)
        estimate = std::min(estimate, largestBlock);
    m_ReadAheadEstimate = estimate;
}

bool ArchiveStorageReader::HasStreamedCompressedBlocks() const
{
    for (const ArchiveStorageBlock& block : m_BlocksInfo.blocks)
        if (block.IsStreamed() && block.GetCompression() != kCompressionNone)
            return true;
    return false;
}

// The caller holds the file mutex, which guards both the stream and the remembered position.
bool ArchiveStorageReader::ReadFileAt(uint64_t filePosition, uint64_t size, void* buffer, uint64_t* bytesRead)
{
    // Blocks are mostly read in file order, each from where the last one ended: Read goes on from
    // there. A seek would make a buffered stream drop the bytes it holds and, for a position
    // inside a page, read that page again from its start (two more reads a block).
    bool read = false;
    if (filePosition == m_NextFilePosition && size != 0)
        read = m_File.Read(size, buffer, bytesRead);
    // Read answers false for an end of the bytes (more may be arriving) as for an error; ReadAt
    // tells the two apart, and starts afresh from a stream that stopped at its end.
    if (!read)
        read = m_File.ReadAt(filePosition, size, buffer, bytesRead);
    // Only a full read leaves the stream at a known place; after a short or failed one the next
    // call uses its explicit offset.
    m_NextFilePosition = read && *bytesRead == size ? filePosition + size : kUnknownFilePosition;
    return read;
}

// Positions count in the data region as the decoder sees it, without the 8 size bytes. With the
// data at 100, reading 10 bytes from position 3 takes 2 bytes at 103 and, past the gap, 8 bytes at
// 113. Fewer bytes than asked for is a success with a smaller count.
bool ArchiveStorageReader::ReadRaw(uint64_t position, uint64_t size, void* buffer, uint64_t* bytesRead)
{
    Mutex::AutoLock lock(m_FileMutex);
    *bytesRead = 0;
    uint8_t* out = static_cast<uint8_t*>(buffer);
    if (m_SkipLZMASize && position < kLZMAPropertyBytes)
    {
        uint64_t head = std::min(size, kLZMAPropertyBytes - position);
        uint64_t got = 0;
        if (!ReadFileAt(m_DataStart + position, head, out, &got))
            return false;
        *bytesRead = got;
        // If the first part came up short, nothing behind the gap may follow it, or the result
        // would have a hole.
        if (got < head || head == size)
            return true;
        out += head;
        size -= head;
        position = kLZMAPropertyBytes;
    }
    uint64_t filePosition = m_DataStart + position + (m_SkipLZMASize ? kLZMASizeBytes : 0);
    uint64_t got = 0;
    if (!ReadFileAt(filePosition, size, out, &got))
        return false;
    *bytesRead += got;
    return true;
}

// Walks the blocks from the one that holds the position. With offsets 0, 100, 150, a read of 50
// bytes at 120 starts in block 1 at offset 20 and yields the 30 bytes left. A position at or past
// the end fails, while a read that merely runs over the end is cut.
bool ArchiveStorageReader::ReadAt(uint64_t position, uint64_t size, void* buffer, uint64_t* bytesRead)
{
    if (bytesRead)
        *bytesRead = 0;
    if (m_UncompressedOffsets.empty() || position >= GetContentSize())
        return false;
    // The last block whose start is at or before the position.
    size_t block = size_t(std::upper_bound(m_UncompressedOffsets.begin(), m_UncompressedOffsets.end(), position) - m_UncompressedOffsets.begin()) - 1;
    uint8_t* out = static_cast<uint8_t*>(buffer);
    uint64_t done = 0;
    const size_t blockCount = m_BlocksInfo.blocks.size();
    for (; done < size && block < blockCount; ++block)
    {
        // Only the first block is entered part way; the following ones are read from their start.
        uint64_t offset = done == 0 ? position - m_UncompressedOffsets[block] : 0;
        uint64_t amount = std::min(size - done, uint64_t(m_BlocksInfo.blocks[block].uncompressedSize) - offset);
        if (amount == 0)
            continue;  // an empty block holds nothing to read
        uint64_t got = 0;
        if (!ReadFromBlock(uint32_t(block), offset, amount, out + done, &got))
            return false;
        done += got;
        if (got < amount)
            break;  // the rest has not arrived yet
    }
    // Any read may complete the directory as a side effect, which is how ReadDirectoryFromContent
    // gets its result.
    if (!IsDirectoryReady() && done != 0)
        AssembleDirectory(position, buffer, done);
    if (bytesRead)
        *bytesRead = done;
    return true;
}

// Reads the content from the start and throws the bytes away; ReadAt passes them on to
// AssembleDirectory. It stops when the directory is ready, has failed, or no more bytes come.
bool ArchiveStorageReader::ReadDirectoryFromContent()
{
    static const uint64_t kPiece = 65536;
    dynamic_array<uint8_t> piece(kMemTempAlloc);
    piece.resize_uninitialized(size_t(kPiece));
    for (uint64_t position = 0; !IsDirectoryReady() && position < GetContentSize();)
    {
        uint64_t got = 0;
        if (!ReadAt(position, kPiece, piece.data(), &got) || got == 0)
            break;
        position += got;
        // Another thread's read may be setting the failure flag, so it is looked at under the
        // mutex.
        Mutex::AutoLock lock(m_DirectoryMutex);
        if (m_DirectoryFailed)
            break;
    }
    return IsDirectoryReady();
}

// Parses into a local directory and takes it over only when it is complete and its nodes lie
// within the content, so a short attempt leaves m_Directory as it was. The caller holds the
// directory mutex and publishes the result.
ArchiveReadResult ArchiveStorageReader::ParseDirectoryFrom(MemoryFileData& data)
{
    FileEntryData entry;
    MakeEntryForAccessor(entry, kMemFile, TOVAN_NEW(MemoryFileAccessor, kMemFile)(kMemFile, &data, kFileOpenRead));
    File file;
    if (!file.OpenEntry(entry, kFileOpenRead, 0))
        return kArchiveReadShort;
    ArchiveDirectory directory;
    ArchiveReadResult result = ReadArchiveDirectory(file, m_Header, directory);
    file.Close();
    if (result == kArchiveReadOk && !AreArchiveNodesValid(directory, GetContentSize()))
        result = kArchiveReadInvalid;
    if (result == kArchiveReadOk)
        m_Directory = directory;
    return result;
}

void ArchiveStorageReader::AssembleDirectory(uint64_t position, const void* bytes, uint64_t size)
{
    Mutex::AutoLock lock(m_DirectoryMutex);
    if (IsDirectoryReady() || m_DirectoryFailed)
        return;
    ArchiveReadResult result = kArchiveReadShort;
    // The first bytes are tried straight from the caller's buffer, so a directory that fits into
    // one read is never copied into the pending store.
    if (position == 0 && m_PendingDirectory == nullptr)
    {
        MemoryFileDataContiguous borrowed(kMemFile, const_cast<void*>(bytes), size, false);
        result = ParseDirectoryFrom(borrowed);
    }
    if (result == kArchiveReadShort)
    {
        if (m_PendingDirectory == nullptr)
            m_PendingDirectory = TOVAN_NEW(MemoryFileDataBlocks, kMemFile)(kMemFile, kPendingDirectoryChunk);
        // Only bytes that continue (or overlap the end of) what is pending add anything.
        if (position <= m_PendingDirectory->GetSize() && position + size > m_PendingDirectory->GetSize())
        {
            // With 8000 bytes pending, a read of 4000 at 6000 extends them to 10000, while one at
            // 9000 would leave a gap and is ignored.
            m_PendingDirectory->Write(position, size, bytes);
            // Parsing again only once the pending bytes have doubled (or the content is all there)
            // keeps a long directory arriving in small reads from being parsed over and over.
            const uint64_t pending = m_PendingDirectory->GetSize();
            // After a parse at 8000 bytes the next one waits for 16000, unless the content ends
            // earlier. The first pass always parses, as the last parsed size is still 0.
            if (pending >= 2 * m_PendingParsedSize || pending == GetContentSize())
            {
                result = ParseDirectoryFrom(*m_PendingDirectory);
                m_PendingParsedSize = pending;
            }
            // A directory is held in memory like the blocks-info, and capped alike.
            if (result == kArchiveReadShort && pending > kArchiveMaxBlocksInfoSize)
                result = kArchiveReadInvalid;
        }
    }
    // Failure is final: later reads still deliver content but no longer look for a directory.
    if (result == kArchiveReadInvalid)
    {
        m_DirectoryFailed = true;
        ErrorStringFormat("Unable to read directory from archive file: %s", m_Entry.GetPath());
    }
    if (result != kArchiveReadShort && m_PendingDirectory)
    {
        m_PendingDirectory->Release();
        m_PendingDirectory = nullptr;
    }
    // Set last, after m_Directory has been filled, so a thread that sees the flag through an
    // acquiring load also sees the nodes.
    if (result == kArchiveReadOk)
        m_DirectoryReady.store(true, std::memory_order_release);
}
