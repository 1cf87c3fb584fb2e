/*
 * Parses and writes the archive's metadata: signature, header, block table and directory.
 * ReadArchiveSignature runs first and leaves the file just past the signature's NUL, where the
 * header readers expect it; the signature it stores then decides which reader applies and how the
 * offset getters compute. The older layouts are converted into the same header, block and node
 * structures as the current one, so later code can treat them alike. Output structures may be
 * partly filled when a reader returns anything but kArchiveReadOk. Numbers are stored big-endian.
 */
#include "Runtime/Files/Archive/ArchiveFormat.h"
#include <algorithm>
#include "Runtime/Core/Paths/PathNameUtility.h"
#include "Runtime/Files/File.h"
#include "Runtime/Files/FileSystemTypes.h"
#include "Runtime/Files/PathConfinement.h"

const char kArchiveSignatureFS[] = "TovanFS";
const char kArchiveSignatureWeb[] = "TovanWeb";
const char kArchiveSignatureRaw[] = "TovanRaw";
// ReadArchiveSignature takes this text's length as its limit, so a longer signature would have to
// replace it there.
const char kArchiveSignatureArchive[] = "TovanArchive";

namespace
{
// Two 32-bit sizes and 16 bits of flags: 4 + 4 + 2.
const uint32_t kBlockEntryBytes = 10;
// offset, size, flags and the path's NUL
const uint32_t kNodeFixedBytes = 21;
// The hash and the 32-bit block count that precede the entries.
const uint32_t kBlocksHeaderBytes = 20;

bool IsSignature(const core::string& text, const char* signature)
{
    return strcmp(text.c_str(), signature) == 0;
}

// A read can succeed and still deliver fewer bytes than asked; that counts as failure here, so
// callers need no count of their own.
bool ReadExact(File& file, void* buffer, uint64_t size)
{
    uint64_t read = 0;
    return file.Read(size, buffer, &read) && read == size;
}

bool WriteExact(File& file, const void* data, uint64_t size)
{
    uint64_t written = 0;
    return file.Write(size, data, &written) && written == size;
}

// Bytes left between the file's position and its end: no count read from the file may claim more
// entries than these bytes can hold.
uint64_t RemainingBytes(File& file)
{
    uint64_t size = file.GetSize();
    uint64_t position = file.GetPosition();
    return position < size ? size - position : 0;
}

// The extra byte is the terminating NUL, which is how the readers find the end. Text with a NUL
// inside would be cut there when read back.
bool WriteArchiveString(File& file, const core::string& text)
{
    return WriteExact(file, text.c_str(), text.size() + 1);
}

// The limit includes the NUL, so the longest accepted path has kArchiveMaxPathBytes - 1
// characters. Reaching the limit is invalid, while running out of file is short.
ArchiveReadResult ReadNodePath(File& file, core::string& path)
{
    path.clear();
    char c = 0;
    for (uint32_t i = 0; i < kArchiveMaxPathBytes; ++i)
    {
        if (!ReadExact(file, &c, 1))
            return kArchiveReadShort;
        if (c == 0)
            return kArchiveReadOk;
        path.push_back(c);
    }
    return kArchiveReadInvalid;
}
} // namespace

// The 27 covers three NULs (3), the format version (4), the total size (8) and three 32-bit fields
// (12). With "TovanFS", a 6-character engine version and a 12-character revision this gives 7 + 6
// + 12 + 27 = 52. Under the fixed rule the signature's length plays no part, and the same strings
// give 36 + 18 = 54.
uint64_t ArchiveStorageHeader::GetHeaderSize() const
{
    if (flags & kArchiveFixedHeaderSizeRule)
        return 36 + uint64_t(engineVersion.size()) + revision.size();
    return uint64_t(signatureLengthOnDisk) + engineVersion.size() + revision.size() + 27;
}

int64_t ArchiveStorageHeader::GetBlocksInfoOffset() const
{
    // Info at the end is located by counting back from the total size: 1000 bytes with 100 of info
    // gives 900. An unset total size, or one smaller than the info, has no such place and gives
    // -1.
    if (flags & kArchiveBlocksInfoAtEnd)
        return totalSize == 0 || totalSize < compressedBlocksInfoSize ? -1 : int64_t(totalSize - compressedBlocksInfoSize);
    if (IsLegacyWebOrRaw())
        return int64_t(signatureLengthOnDisk) + 1;
    return int64_t(GetHeaderSize());
}

uint64_t ArchiveStorageHeader::GetDataOffset() const
{
    // The legacy readers store the start of the data in compressedBlocksInfoSize, so for these
    // signatures the field is an offset and not a size.
    if (IsLegacyArchiveOrRaw() || IsLegacyWebOrRaw())
        return compressedBlocksInfoSize;
    if (flags & kArchiveBlocksInfoAtEnd)
        return GetHeaderSize();
    return GetHeaderSize() + compressedBlocksInfoSize;
}

uint64_t ArchiveStorageHeader::GetMetadataEnd() const
{
    if (IsLegacyWebOrRaw())
        return compressedBlocksInfoSize;
    // With the blocks info at the end, the metadata is complete only once the whole archive is
    // there.
    if (flags & kArchiveBlocksInfoAtEnd)
        return totalSize;
    return GetHeaderSize() + compressedBlocksInfoSize;
}

// Raw belongs to both legacy groups, so this test and IsLegacyWebOrRaw do not exclude each other.
bool ArchiveStorageHeader::IsLegacyArchiveOrRaw() const
{
    return IsSignature(signature, kArchiveSignatureArchive) || IsSignature(signature, kArchiveSignatureRaw);
}

bool ArchiveStorageHeader::IsLegacyWebOrRaw() const
{
    return IsSignature(signature, kArchiveSignatureWeb) || IsSignature(signature, kArchiveSignatureRaw);
}

// Has to match what WriteArchiveBlocksInfo writes: three blocks take 20 + 3 x 10 = 50 bytes.
uint64_t ArchiveBlocksInfo::GetSerializedSize() const
{
    return kBlocksHeaderBytes + uint64_t(kBlockEntryBytes) * blocks.size();
}

// Four bytes of node count, then the fixed fields and path of each node. A single node named
// "data" gives 4 + 4 + 21 = 29, the same as WriteArchiveDirectory writes.
uint64_t ArchiveDirectory::GetSerializedSize() const
{
    uint64_t size = 4;
    for (const ArchiveNode& node : nodes)
        size += node.path.size() + kNodeFixedBytes;
    return size;
}

// On failure the text keeps the characters read before the file ran out, so it must not be used
// then.
bool ReadArchiveString(File& file, core::string& text)
{
    text.clear();
    char c = 0;
    for (;;)
    {
        if (!ReadExact(file, &c, 1))
            return false;
        if (c == 0)
            return true;
        text.push_back(c);
    }
}

// Assembles the value byte by byte, which makes the result independent of the machine's byte
// order: 00 00 01 02 reads as 258. The value is left alone on failure.
bool ReadBigEndianUInt32(File& file, uint32_t& value)
{
    uint8_t bytes[4];
    if (!ReadExact(file, bytes, 4))
        return false;
    value = uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | bytes[3];
    return true;
}

bool ReadBigEndianUInt64(File& file, uint64_t& value)
{
    uint32_t high = 0, low = 0;
    if (!ReadBigEndianUInt32(file, high) || !ReadBigEndianUInt32(file, low))
        return false;
    value = uint64_t(high) << 32 | low;
    return true;
}

bool WriteBigEndianUInt32(File& file, uint32_t value)
{
    uint8_t bytes[4] = {uint8_t(value >> 24), uint8_t(value >> 16), uint8_t(value >> 8), uint8_t(value)};
    return WriteExact(file, bytes, 4);
}

bool WriteBigEndianUInt64(File& file, uint64_t value)
{
    // The high half goes first, in the order ReadBigEndianUInt64 expects; && keeps that order and
    // stops after a failed write.
    return WriteBigEndianUInt32(file, uint32_t(value >> 32)) && WriteBigEndianUInt32(file, uint32_t(value));
}

static bool WriteBigEndianUInt16(File& file, uint16_t value)
{
    uint8_t bytes[2] = {uint8_t(value >> 8), uint8_t(value)};
    return WriteExact(file, bytes, 2);
}

ArchiveReadResult ReadArchiveSignature(File& file, ArchiveStorageHeader& header)
{
    // No signature is longer than "TovanArchive": a longer text is no archive, however long.
    core::string text;
    char c = 0;
    for (;;)
    {
        if (!ReadExact(file, &c, 1))
            return kArchiveReadShort;
        if (c == 0)
            break;
        // Tested after the NUL check, so a signature of exactly 12 characters still passes and a
        // thirteenth character is refused.
        if (text.size() >= strlen(kArchiveSignatureArchive))
            return kArchiveReadInvalid;
        text.push_back(c);
    }
    header.signature = text;
    // Taken before the signature may be replaced below: GetHeaderSize needs the length that is
    // really in the file, 8 for "TovanWeb" even when the header then says "TovanFS".
    header.signatureLengthOnDisk = uint32_t(text.size());
    if (IsSignature(text, kArchiveSignatureFS) || IsSignature(text, kArchiveSignatureRaw) || IsSignature(text, kArchiveSignatureArchive))
        return kArchiveReadOk;
    if (!IsSignature(text, kArchiveSignatureWeb))
        return kArchiveReadInvalid;
    // The Web signature is shared by two layouts, and only the version after it tells them apart.
    // The version is peeked at and the position restored, because both header readers read it
    // again themselves.
    uint64_t versionPosition = file.GetPosition();
    uint32_t version = 0;
    if (!ReadBigEndianUInt32(file, version))
        return kArchiveReadShort;
    // From here on such an archive is handled as the current format, which sends it to
    // ReadArchiveHeader and makes IsLegacyWebOrRaw false.
    if (version == kArchiveFormatVersion)
        header.signature = kArchiveSignatureFS;
    return file.Seek(int64_t(versionPosition), kFileSeekBegin) ? kArchiveReadOk : kArchiveReadShort;
}

// Expects the signature to be read already and the file to stand at the format version. Fields are
// read in the order WriteArchiveHeader writes them.
ArchiveReadResult ReadArchiveHeader(File& file, ArchiveStorageHeader& header)
{
    if (!IsSignature(header.signature, kArchiveSignatureFS))
        return kArchiveReadInvalid;
    if (!ReadBigEndianUInt32(file, header.formatVersion))
        return kArchiveReadShort;
    // Lower versions are accepted and read with the same field layout.
    if (header.formatVersion > kArchiveFormatVersion)
        return kArchiveReadInvalid;
    if (!ReadArchiveString(file, header.engineVersion) || !ReadArchiveString(file, header.revision) ||
        !ReadBigEndianUInt64(file, header.totalSize) || !ReadBigEndianUInt32(file, header.compressedBlocksInfoSize) ||
        !ReadBigEndianUInt32(file, header.uncompressedBlocksInfoSize) || !ReadBigEndianUInt32(file, header.flags))
        return kArchiveReadShort;
    // Equal sizes are allowed, so info that was stored without gaining from compression still
    // passes.
    if (header.compressedBlocksInfoSize > header.uncompressedBlocksInfoSize)
        return kArchiveReadInvalid;
    return kArchiveReadOk;
}

// The sizes and flags are written as given, so they must be final before this call. Unlike the
// reading side, where ReadArchiveSignature takes the signature, this writes it together with the
// rest.
bool WriteArchiveHeader(File& file, const ArchiveStorageHeader& header)
{
    return WriteArchiveString(file, header.signature) && WriteBigEndianUInt32(file, header.formatVersion) &&
           WriteArchiveString(file, header.engineVersion) && WriteArchiveString(file, header.revision) &&
           WriteBigEndianUInt64(file, header.totalSize) && WriteBigEndianUInt32(file, header.compressedBlocksInfoSize) &&
           WriteBigEndianUInt32(file, header.uncompressedBlocksInfoSize) && WriteBigEndianUInt32(file, header.flags);
}

ArchiveReadResult ReadArchiveBlocksInfo(File& file, ArchiveBlocksInfo& blocks)
{
    uint32_t count = 0;
    if (!ReadExact(file, blocks.hash, sizeof(blocks.hash)) || !ReadBigEndianUInt32(file, count))
        return kArchiveReadShort;
    // The count is checked before it sizes an allocation, and multiplied in 64 bits so the product
    // cannot wrap. With 35 bytes left, three entries fit and a count of four is invalid.
    if (count > kArchiveMaxBlockCount || uint64_t(count) * kBlockEntryBytes > RemainingBytes(file))
        return kArchiveReadInvalid;
    blocks.blocks.clear();
    blocks.blocks.reserve(count);
    uint8_t entry[kBlockEntryBytes];
    for (uint32_t i = 0; i < count; ++i)
    {
        if (!ReadExact(file, entry, sizeof(entry)))
            return kArchiveReadShort;
        ArchiveStorageBlock block;
        block.uncompressedSize = uint32_t(entry[0]) << 24 | uint32_t(entry[1]) << 16 | uint32_t(entry[2]) << 8 | entry[3];
        block.compressedSize = uint32_t(entry[4]) << 24 | uint32_t(entry[5]) << 16 | uint32_t(entry[6]) << 8 | entry[7];
        block.flags = uint16_t(entry[8] << 8 | entry[9]);
        blocks.blocks.push_back(block);
    }
    return kArchiveReadOk;
}

bool WriteArchiveBlocksInfo(File& file, const ArchiveBlocksInfo& blocks)
{
    if (!WriteExact(file, blocks.hash, sizeof(blocks.hash)) || !WriteBigEndianUInt32(file, uint32_t(blocks.blocks.size())))
        return false;
    for (const ArchiveStorageBlock& block : blocks.blocks)
        if (!WriteBigEndianUInt32(file, block.uncompressedSize) || !WriteBigEndianUInt32(file, block.compressedSize) ||
            !WriteBigEndianUInt16(file, block.flags))
            return false;
    return true;
}

static ArchiveReadResult ReadNodeList(File& file, ArchiveDirectory& directory)
{
    uint32_t count = 0;
    if (!ReadBigEndianUInt32(file, count))
        return kArchiveReadShort;
    // 21 bytes is the least a node can take, with an empty path. The test only bounds the
    // reservation; nodes with longer paths may still run out of bytes in the loop.
    if (count > kArchiveMaxNodeCount || uint64_t(count) * kNodeFixedBytes > RemainingBytes(file))
        return kArchiveReadInvalid;
    directory.nodes.clear();
    directory.nodes.reserve(count);
    for (uint32_t i = 0; i < count; ++i)
    {
        ArchiveNode node;
        if (!ReadBigEndianUInt64(file, node.offset) || !ReadBigEndianUInt64(file, node.size) || !ReadBigEndianUInt32(file, node.flags))
            return kArchiveReadShort;
        ArchiveReadResult result = ReadNodePath(file, node.path);
        if (result != kArchiveReadOk)
            return result;
        directory.nodes.push_back(node);
    }
    return kArchiveReadOk;
}

ArchiveReadResult ReadArchiveDirectory(File& file, const ArchiveStorageHeader& header, ArchiveDirectory& directory)
{
    // This layout keeps its directory beside its block table, and ReadLegacyArchive reads both in
    // one pass.
    if (IsSignature(header.signature, kArchiveSignatureArchive))
        return kArchiveReadInvalid;
    if (header.IsLegacyWebOrRaw())
        return ReadLegacyDirectory(file, directory);
    return ReadNodeList(file, directory);
}

// Writes the layout ReadNodeList reads, with 64-bit offsets and sizes and stored flags; there is
// no writer here for the legacy directory.
bool WriteArchiveDirectory(File& file, const ArchiveDirectory& directory)
{
    if (!WriteBigEndianUInt32(file, uint32_t(directory.nodes.size())))
        return false;
    for (const ArchiveNode& node : directory.nodes)
        if (!WriteBigEndianUInt64(file, node.offset) || !WriteBigEndianUInt64(file, node.size) ||
            !WriteBigEndianUInt32(file, node.flags) || !WriteArchiveString(file, node.path))
            return false;
    return true;
}

// Legacy directories store no flags, so they are derived from the name: "level0" and
// "resources.assets" count as serialized files, "movie.resS" gets 0.
uint32_t GetLegacyNodeFlags(const core::string& path)
{
    core::string extension = GetPathExtension(path);
    bool serialized = extension.empty() || extension == "assets" || extension == "sharedAssets";
    return serialized ? uint32_t(kArchiveNodeSerializedFile) : 0u;
}

ArchiveReadResult ReadLegacyDirectory(File& file, ArchiveDirectory& directory)
{
    uint32_t count = 0;
    if (!ReadBigEndianUInt32(file, count))
        return kArchiveReadShort;
    // path NUL, offset, size
    const uint32_t kLegacyNodeBytes = 9;
    // Unlike ReadNodeList, the count is not held against the remaining bytes, so an incomplete
    // directory ends as short and not as invalid. A count of 1000 with 90 bytes at hand reserves
    // room for 10 nodes.
    if (count > kArchiveMaxNodeCount)
        return kArchiveReadInvalid;
    directory.nodes.clear();
    // The directory may still be arriving: reserve only what the bytes seen so far can hold.
    directory.nodes.reserve(std::min<uint64_t>(count, RemainingBytes(file) / kLegacyNodeBytes));
    for (uint32_t i = 0; i < count; ++i)
    {
        ArchiveNode node;
        ArchiveReadResult result = ReadNodePath(file, node.path);
        if (result != kArchiveReadOk)
            return result;
        // Here the path comes first and the numbers are 32 bits wide; they are widened into the
        // common node structure.
        uint32_t offset = 0, size = 0;
        if (!ReadBigEndianUInt32(file, offset) || !ReadBigEndianUInt32(file, size))
            return kArchiveReadShort;
        node.offset = offset;
        node.size = size;
        node.flags = GetLegacyNodeFlags(node.path);
        directory.nodes.push_back(node);
    }
    return kArchiveReadOk;
}

// Reads the header shared by Web and Raw and describes the whole content as a single block, so the
// rest of the reading code sees an ordinary block list.
ArchiveReadResult ReadLegacyWebHeader(File& file, ArchiveStorageHeader& header, ArchiveBlocksInfo& blocks)
{
    if (!header.IsLegacyWebOrRaw())
        return kArchiveReadInvalid;
    if (!ReadBigEndianUInt32(file, header.formatVersion) || !ReadArchiveString(file, header.engineVersion) ||
        !ReadArchiveString(file, header.revision))
        return kArchiveReadShort;
    uint8_t skipped[20];
    if (header.formatVersion >= 4 && !ReadExact(file, skipped, 20))  // hash and CRC
        return kArchiveReadShort;
    uint32_t minimumStreamed = 0, headerSize = 0, levelsBeforeStreaming = 0, levelCount = 0;
    if (!ReadBigEndianUInt32(file, minimumStreamed) || !ReadBigEndianUInt32(file, headerSize) ||
        !ReadBigEndianUInt32(file, levelsBeforeStreaming) || !ReadBigEndianUInt32(file, levelCount))
        return kArchiveReadShort;
    // At least one level is needed because the block's sizes come from the level table, at eight
    // bytes a level.
    if (levelCount == 0 || uint64_t(levelCount) * 8 > RemainingBytes(file))
        return kArchiveReadInvalid;
    if (levelsBeforeStreaming > levelCount)
        return kArchiveReadShort;
    uint32_t compressed = 0, uncompressed = 0;
    // Each pass overwrites the pair, so the last level's sizes remain and become the block's.
    // Levels of (40, 100) and (90, 250) give a block of 90 compressed and 250 uncompressed bytes.
    for (uint32_t i = 0; i < levelCount; ++i)
        if (!ReadBigEndianUInt32(file, compressed) || !ReadBigEndianUInt32(file, uncompressed))
            return kArchiveReadShort;
    uint32_t completeSize = 0, dataHeaderSize = 0;
    // These fields exist only from versions 2 and 3 on. In version 1 the total size stays 0; the
    // second value is read only to move past it.
    if (header.formatVersion >= 2 && !ReadBigEndianUInt32(file, completeSize))
        return kArchiveReadShort;
    if (header.formatVersion >= 3 && !ReadBigEndianUInt32(file, dataHeaderSize))
        return kArchiveReadShort;

    header.totalSize = completeSize;
    // The header's size is where the data begins, and GetDataOffset and GetMetadataEnd return this
    // field for Web and Raw.
    header.compressedBlocksInfoSize = headerSize;
    header.uncompressedBlocksInfoSize = headerSize;
    header.flags = 0;
    ArchiveStorageBlock block;
    block.uncompressedSize = uncompressed;
    block.compressedSize = compressed;
    bool web = IsSignature(header.signature, kArchiveSignatureWeb);
    // Web and Raw differ here only in the value 1 that a Web block carries.
    block.flags = uint16_t((web ? 1 : 0) | kArchiveBlockStreamed);
    blocks.blocks.clear();
    blocks.blocks.push_back(block);
    return kArchiveReadOk;
}

namespace
{
// Follows two positions, first to the info and then to the directory, and turns the block table
// that comes after the nodes into sizes. The file must stand just past the signature, since the
// archive's start is counted back from there: after 13 signature bytes and this 8-byte field,
// position 21 means start 0.
ArchiveReadResult ReadIndexedArchive(File& file, ArchiveStorageHeader& header, ArchiveBlocksInfo& blocks, ArchiveDirectory& directory)
{
    uint64_t infoPosition = 0;
    if (!ReadBigEndianUInt64(file, infoPosition))
        return kArchiveReadShort;
    // Positions are relative to the archive's start, which is where the signature began.
    const uint64_t start = file.GetPosition() - 8 - (strlen(kArchiveSignatureArchive) + 1);
    // Compared with the bytes after the start before anything is added, so a huge position cannot
    // wrap around.
    if (infoPosition > file.GetSize() - start || !file.Seek(int64_t(start + infoPosition), kFileSeekBegin))
        return kArchiveReadInvalid;
    if (!ReadBigEndianUInt32(file, header.formatVersion))
        return kArchiveReadShort;
    if (header.formatVersion != kArchiveLegacyIndexedVersion)
        return kArchiveReadInvalid;
    uint8_t skipped[24];
    uint32_t directoryPosition = 0;
    if (!ReadArchiveString(file, header.engineVersion) || !ReadArchiveString(file, header.revision) ||
        !ReadExact(file, skipped, sizeof(skipped)) || !ReadBigEndianUInt32(file, directoryPosition))
        return kArchiveReadShort;
    // infoPosition is already known to lie within the file, so adding a 32-bit value to it does
    // not overflow.
    if (infoPosition + directoryPosition > file.GetSize() - start ||
        !file.Seek(int64_t(start + infoPosition + directoryPosition), kFileSeekBegin))
        return kArchiveReadInvalid;
    uint32_t dataOffset = 0;
    if (!ReadBigEndianUInt32(file, dataOffset))
        return kArchiveReadShort;
    ArchiveReadResult result = ReadNodeList(file, directory);
    if (result != kArchiveReadOk)
        return result;

    uint32_t count = 0;
    if (!ReadBigEndianUInt32(file, count))
        return kArchiveReadShort;
    // (count + 1) x (8 + 16) bytes follow.
    if (count > kArchiveMaxBlockCount || (uint64_t(count) + 1) * 24 > RemainingBytes(file))
        return kArchiveReadInvalid;
    // The table holds boundaries and not sizes: count blocks need count + 1 offsets, and the
    // uncompressed ones all come before the compressed entries.
    dynamic_array<uint64_t> uncompressedOffsets(kMemTempAlloc);
    uncompressedOffsets.resize_uninitialized(size_t(count) + 1);
    for (uint64_t& offset : uncompressedOffsets)
        if (!ReadBigEndianUInt64(file, offset))
            return kArchiveReadShort;
    blocks.blocks.clear();
    blocks.blocks.reserve(count);
    uint64_t previousCompressed = 0;
    // Each pass closes the block pushed by the previous one and then opens its own; the last entry
    // only closes. Uncompressed offsets 0, 100, 250 with compressed offsets 0, 60, 160 give two
    // blocks, 60 to 100 bytes and 100 to 150 bytes.
    for (uint32_t i = 0; i <= count; ++i)
    {
        uint64_t compressedOffset = 0;
        uint32_t kind = 0, streamed = 0;
        if (!ReadBigEndianUInt64(file, compressedOffset) || !ReadBigEndianUInt32(file, kind) || !ReadBigEndianUInt32(file, streamed))
            return kArchiveReadShort;
        if (i > 0)
        {
            // Offsets that run backwards or sizes beyond 32 bits describe no block.
            uint64_t compressedSize = compressedOffset - previousCompressed;
            // The unsigned differences may wrap when offsets run backwards, which is why the order
            // is tested before either size is used.
            uint64_t uncompressedSize = uncompressedOffsets[i] - uncompressedOffsets[i - 1];
            if (compressedOffset < previousCompressed || uncompressedOffsets[i] < uncompressedOffsets[i - 1] ||
                compressedSize > UINT32_MAX || uncompressedSize > UINT32_MAX)
                return kArchiveReadInvalid;
            // back() is still the previous pass's block, so its sizes must be set before the next
            // block is pushed.
            blocks.blocks.back().compressedSize = uint32_t(compressedSize);
            blocks.blocks.back().uncompressedSize = uint32_t(uncompressedSize);
        }
        if (i < count)
        {
            ArchiveStorageBlock block;
            block.flags = uint16_t((kind & kArchiveBlockCompressionMask) | ((streamed & 1) ? kArchiveBlockStreamed : 0));
            blocks.blocks.push_back(block);
        }
        previousCompressed = compressedOffset;
    }
    // GetDataOffset returns this field for the indexed layout, so the data's start is stored here
    // in place of a size.
    header.compressedBlocksInfoSize = dataOffset;
    header.uncompressedBlocksInfoSize = dataOffset;
    header.flags = kArchiveHasDirectory;
    return kArchiveReadOk;
}
} // namespace

// Fills header, blocks and directory in one call for the Archive and Raw signatures. Web is
// refused.
ArchiveReadResult ReadLegacyArchive(File& file, ArchiveStorageHeader& header, ArchiveBlocksInfo& blocks, ArchiveDirectory& directory)
{
    if (IsSignature(header.signature, kArchiveSignatureArchive))
        return ReadIndexedArchive(file, header, blocks, directory);
    if (!IsSignature(header.signature, kArchiveSignatureRaw))
        return kArchiveReadInvalid;
    // Counted back over the signature and its NUL, 9 bytes, so that an archive which does not
    // begin at position 0 is still read correctly.
    const uint64_t start = file.GetPosition() - (strlen(kArchiveSignatureRaw) + 1);
    ArchiveReadResult result = ReadLegacyWebHeader(file, header, blocks);
    if (result != kArchiveReadOk)
        return result;
    // The Raw directory sits at the start of the data and can be read straight from the file, so
    // the position moves there first.
    if (header.GetDataOffset() > file.GetSize() - start || !file.Seek(int64_t(start + header.GetDataOffset()), kFileSeekBegin))
        return kArchiveReadInvalid;
    return ReadLegacyDirectory(file, directory);
}

// Reads from the current position and does not restore it, so a caller that goes on to parse must
// seek back. Only the signature is looked at, not the version or anything after it.
bool IsArchiveFile(File& file)
{
    char text[16];
    size_t length = 0;
    char c = 0;
    while (length < sizeof(text) && ReadExact(file, &c, 1))
    {
        text[length++] = c;
        if (c == 0)
            break;
    }
    // Covers an empty file, one that ends before a NUL, and 16 bytes without one; strcmp below
    // needs the terminator.
    if (length == 0 || text[length - 1] != 0)
        return false;
    const char* signatures[] = {kArchiveSignatureFS, kArchiveSignatureWeb, kArchiveSignatureRaw, kArchiveSignatureArchive};
    for (const char* signature : signatures)
        if (strcmp(text, signature) == 0)
            return true;
    return false;
}

// Node paths have to be relative and without parent components. An empty path is let through.
static bool IsUnsafeNodePath(const core::string& path)
{
    return path.empty() ? false : (path[0] == '/' || path[0] == '\\' || PathHasParentComponent(path.c_str()));
}

// contentSize is the size of the uncompressed content, in which node offsets are counted. An empty
// directory is valid, and nodes that overlap are not rejected.
bool AreArchiveNodesValid(const ArchiveDirectory& directory, uint64_t contentSize)
{
    for (const ArchiveNode& node : directory.nodes)
    {
        // The first test keeps the subtraction from wrapping, and no sum is formed that could
        // overflow. With 100 bytes of content, a node at 90 may have 10 bytes but not 11, and an
        // empty node may start at 100.
        if (node.offset > contentSize || node.size > contentSize - node.offset)
            return false;
        if (IsUnsafeNodePath(node.path))
            return false;
    }
    return true;
}
