#pragma once
// The bytes of the archive container on disk and the records they decode into.
//
// An archive is a header, a block table (the blocks-info, optionally followed by a directory of
// named nodes) and a data region of stored or compressed blocks. The blocks, decoded and put end
// to end, form one uncompressed content range; each node names a byte range of it. Integers are
// big-endian; texts end with one NUL and have no length prefix; nothing is aligned.
//
// The current form "TovanFS" is read and written; the older forms "TovanWeb", "TovanRaw" and
// "TovanArchive" are only read. Every routine works on an open File at its current position.
// Readers answer kArchiveReadOk, kArchiveReadShort (a read came up short) or kArchiveReadInvalid
// (the bytes are not this form, or they describe more than the file can hold); they may leave
// records partly filled, which callers discard.
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/String.h"

class File;

enum ArchiveReadResult : int32_t
{
    kArchiveReadOk = 0,
    kArchiveReadShort = 1,
    kArchiveReadInvalid = -1,
};

enum ArchiveHeaderFlags : uint32_t
{
    kArchiveBlocksInfoCompressionMask = 0x3F,
    kArchiveHasDirectory = 0x40,
    kArchiveBlocksInfoAtEnd = 0x80,
    // The header occupies 36 + len(engine version) + len(revision) bytes.
    kArchiveFixedHeaderSizeRule = 0x100,
};

enum ArchiveBlockFlags : uint16_t
{
    kArchiveBlockCompressionMask = 0x3F,
    // One compression stream decoded progressively from its start.
    kArchiveBlockStreamed = 0x40,
};

enum ArchiveNodeFlags : uint32_t
{
    kArchiveNodeDirectory = 0x1,
    kArchiveNodeSerializedFile = 0x4,
};

extern const char kArchiveSignatureFS[];       // "TovanFS"
extern const char kArchiveSignatureWeb[];      // "TovanWeb"
extern const char kArchiveSignatureRaw[];      // "TovanRaw"
extern const char kArchiveSignatureArchive[];  // "TovanArchive"

const uint32_t kArchiveFormatVersion = 6;
const uint32_t kArchiveLegacyIndexedVersion = 5;

// What a hostile archive may claim before anything is sized by it. Every count is also checked
// against the bytes that remain, every 64-bit sum against the archive's total and file size.
const uint32_t kArchiveMaxBlockCount = 1u << 20;
const uint32_t kArchiveMaxNodeCount = 1u << 20;
// A block decoded in one piece is held whole in memory; streamed blocks are decoded in windows.
const uint32_t kArchiveMaxBlockSize = 64u << 20;
// The decoded blocks-info is held whole in memory as well.
const uint32_t kArchiveMaxBlocksInfoSize = 64u << 20;
// Node paths, their NUL included: one more than the longest path an entry holds.
const uint32_t kArchiveMaxPathBytes = 1040;

struct ArchiveStorageHeader
{
    core::string signature{kArchiveSignatureFS};
    uint32_t formatVersion = kArchiveFormatVersion;
    core::string engineVersion{"5.x.x"};
    core::string revision{"2017.2.0b11"};
    uint64_t totalSize = 0;
    uint32_t compressedBlocksInfoSize = 0;
    uint32_t uncompressedBlocksInfoSize = 0;
    uint32_t flags = 0;
    // Characters of the signature as it stands in the file: a "TovanWeb" of version 6 is read as
    // "TovanFS" but still occupies its own eight characters.
    uint32_t signatureLengthOnDisk = 7;

    uint64_t GetHeaderSize() const;
    // -1 when the blocks-info lies at the end and the total size is unknown (0).
    int64_t GetBlocksInfoOffset() const;
    uint64_t GetDataOffset() const;
    uint64_t GetMetadataEnd() const;
    bool IsLegacyArchiveOrRaw() const;
    bool IsLegacyWebOrRaw() const;
};

struct ArchiveStorageBlock
{
    uint32_t uncompressedSize = 0;
    uint32_t compressedSize = 0;
    uint16_t flags = 0;

    int32_t GetCompression() const { return flags & kArchiveBlockCompressionMask; }
    bool IsStreamed() const { return (flags & kArchiveBlockStreamed) != 0; }
};

struct ArchiveBlocksInfo
{
    uint8_t hash[16] = {};
    dynamic_array<ArchiveStorageBlock> blocks = dynamic_array<ArchiveStorageBlock>(kMemFile);

    // 20 + 10 x block count.
    uint64_t GetSerializedSize() const;
};

struct ArchiveNode
{
    uint64_t offset = 0;
    uint64_t size = 0;
    uint32_t flags = 0;
    core::string path;
};

struct ArchiveDirectory
{
    dynamic_array<ArchiveNode> nodes = dynamic_array<ArchiveNode>(kMemFile);

    // 4 + the sum of len(path) + 21.
    uint64_t GetSerializedSize() const;
};

[[nodiscard]] bool ReadArchiveString(File& file, core::string& text);
[[nodiscard]] bool ReadBigEndianUInt32(File& file, uint32_t& value);
[[nodiscard]] bool ReadBigEndianUInt64(File& file, uint64_t& value);
[[nodiscard]] bool WriteBigEndianUInt32(File& file, uint32_t value);
[[nodiscard]] bool WriteBigEndianUInt64(File& file, uint64_t value);

// The signature; a "TovanWeb" of version 6 becomes "TovanFS" and the file is left where its
// version begins.
ArchiveReadResult ReadArchiveSignature(File& file, ArchiveStorageHeader& header);
// The TovanFS fields after the signature.
ArchiveReadResult ReadArchiveHeader(File& file, ArchiveStorageHeader& header);
[[nodiscard]] bool WriteArchiveHeader(File& file, const ArchiveStorageHeader& header);
ArchiveReadResult ReadArchiveBlocksInfo(File& file, ArchiveBlocksInfo& blocks);
[[nodiscard]] bool WriteArchiveBlocksInfo(File& file, const ArchiveBlocksInfo& blocks);
// TovanFS nodes, or the legacy directory for "TovanWeb"/"TovanRaw" headers.
ArchiveReadResult ReadArchiveDirectory(File& file, const ArchiveStorageHeader& header, ArchiveDirectory& directory);
[[nodiscard]] bool WriteArchiveDirectory(File& file, const ArchiveDirectory& directory);
ArchiveReadResult ReadLegacyDirectory(File& file, ArchiveDirectory& directory);
// "TovanWeb"/"TovanRaw": the streamed header, describing the data region as one streamed block.
ArchiveReadResult ReadLegacyWebHeader(File& file, ArchiveStorageHeader& header, ArchiveBlocksInfo& blocks);
// "TovanArchive" (version 5) whole, or "TovanRaw" with its directory.
ArchiveReadResult ReadLegacyArchive(File& file, ArchiveStorageHeader& header, ArchiveBlocksInfo& blocks, ArchiveDirectory& directory);
// The file begins with one of the four signatures, its NUL included.
bool IsArchiveFile(File& file);

// Flags of a node of the legacy directory: serialized file when the extension of the last path
// component is empty, "assets" or "sharedAssets".
uint32_t GetLegacyNodeFlags(const core::string& path);
// Every node range lies inside [0, contentSize) and no path is absolute or climbs with "..".
bool AreArchiveNodesValid(const ArchiveDirectory& directory, uint64_t contentSize);
