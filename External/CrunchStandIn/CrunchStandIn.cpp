/*
 * Reads texture streams that start with "TCRN" and copies their stored blocks out one level at a
 * time. The information query and the begin call run the same header parse into a local record;
 * begin then keeps that record in a context together with the caller's data pointer. Unpacking
 * decodes nothing: it copies rows of blocks straight from the caller's memory at the offsets the
 * parse has checked. The stream must therefore stay in place and unchanged until the context is
 * ended.
 */
#include "External/CrunchStandIn/CrunchStandIn.h"
#include <cstdlib>
#include <cstring>
#include "Runtime/Core/Hash/CRC32.h"

namespace
{
const size_t kFixedHeaderBytes = 20;
const size_t kCrcBytes = 4;
const size_t kLevelEntryBytes = 8;

struct LevelEntry
{
    uint32_t offset;
    uint32_t size;
};

struct Header
{
    uint32_t width;
    uint32_t height;
    uint32_t levels;
    uint32_t faces;
    uint32_t format;
    // Room for the largest counts ReadCounts accepts, 16 x 6 = 96. An entry sits at level x faces
    // + face, so only the first levels x faces are filled.
    LevelEntry entries[kCrunchMaxLevels * kCrunchMaxFaces];
};

// Assembled byte by byte, so neither the alignment of the stream nor the byte order of the host
// matters.
uint32_t Read16(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
uint32_t Read32(const uint8_t* p) { return Read16(p) | Read16(p + 2) << 16; }

uint32_t FullChainLevels(uint32_t width, uint32_t height)
{
    uint32_t largest = width > height ? width : height;
    uint32_t levels = 0;
    // One level per halving down to 1: a largest side of 5 goes 5, 2, 1 and gives 3 levels.
    for (; largest != 0; largest >>= 1)
        ++levels;
    return levels;
}

uint32_t LevelDimension(uint32_t size, uint32_t level)
{
    // The short side of a long texture reaches zero first: 2 >> 3 is 0, and the level is still 1
    // texel wide.
    uint32_t value = size >> level;
    return value == 0 ? 1 : value;
}

uint64_t LevelBytes(const Header& header, uint32_t level)
{
    // Partly covered blocks count whole: a 10 x 5 texture at level 1 is 5 x 2, so 2 x 1 blocks, 16
    // bytes in DXT1.
    uint64_t blocksX = (LevelDimension(header.width, level) + 3) / 4;
    uint64_t blocksY = (LevelDimension(header.height, level) + 3) / 4;
    return blocksX * blocksY * CrunchBytesPerBlock(header.format);
}

bool ReadCounts(const uint8_t* bytes, size_t size, Header& header)
{
    // The size test comes first so that the fixed fields below are read only when they are
    // present.
    if (bytes == nullptr || size < kFixedHeaderBytes + kCrcBytes || std::memcmp(bytes, "TCRN", 4) != 0 ||
        Read16(bytes + 4) != kCrunchStandInVersion)
        return false;
    header.width = Read32(bytes + 8);
    header.height = Read32(bytes + 12);
    header.levels = bytes[16];
    header.faces = bytes[17];
    header.format = bytes[18];
    // Format codes 3 to 8 pass too, though the enum has no names for them; they count as 16-byte
    // blocks.
    return header.width >= 1 && header.width <= kCrunchMaxDimension && header.height >= 1 &&
           header.height <= kCrunchMaxDimension && header.levels >= 1 && header.levels <= kCrunchMaxLevels &&
           header.levels <= FullChainLevels(header.width, header.height) && header.faces >= 1 &&
           header.faces <= kCrunchMaxFaces && header.format < kCrunchFormatCount && bytes[19] == 0;
}

// Every header check, in the order the bytes are read; nothing is trusted before it is checked.
bool ParseHeader(const void* data, size_t size, Header& header)
{
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    if (!ReadCounts(bytes, size, header))
        return false;
    const size_t entryCount = size_t(header.levels) * header.faces;
    const size_t headerBytes = kFixedHeaderBytes + entryCount * kLevelEntryBytes + kCrcBytes;
    // Both tests must precede the CRC, which reads up to headerBytes.
    if (Read16(bytes + 6) != headerBytes || size < headerBytes)
        return false;
    if (ComputeCRC32(bytes, headerBytes - kCrcBytes) != Read32(bytes + headerBytes - kCrcBytes))
        return false;
    for (uint32_t level = 0; level < header.levels; ++level)
    {
        for (uint32_t face = 0; face < header.faces; ++face)
        {
            size_t index = size_t(level) * header.faces + face;
            const uint8_t* entry = bytes + kFixedHeaderBytes + index * kLevelEntryBytes;
            LevelEntry& e = header.entries[index];
            e.offset = Read32(entry);
            e.size = Read32(entry + 4);
            // The sum is made in 64 bits because an offset near the top of 32 bits plus the size
            // would wrap round to a small number and pass.
            if (e.offset < headerBytes || uint64_t(e.offset) + e.size > size || e.size != LevelBytes(header, level))
                return false;
        }
    }
    return true;
}
}

struct CrunchUnpackContext
{
    const uint8_t* data;
    size_t size;
    Header header;
};

uint32_t CrunchBytesPerBlock(uint32_t format)
{
    if (format == kCrunchFormatDXT1 || format == kCrunchFormatDXT5A || format == kCrunchFormatETC1)
        return 8;
    return format < kCrunchFormatCount ? 16 : 0;
}

CrunchUnpackContext* CrunchBeginUnpacking(const void* data, size_t size)
{
    Header header;
    if (!ParseHeader(data, size, header))
        return nullptr;
    // The kit's own working memory comes from the C library, as the original kit's default does.
    CrunchUnpackContext* context = static_cast<CrunchUnpackContext*>(std::malloc(sizeof(CrunchUnpackContext)));
    if (context == nullptr)
        return nullptr;
    // malloc runs no constructors, so each field is assigned here; the type has to stay plain
    // data.
    context->data = static_cast<const uint8_t*>(data);
    context->size = size;
    context->header = header;
    return context;
}

bool CrunchGetTextureInfo(const void* data, size_t size, CrunchTextureInfo* info)
{
    Header header;
    if (info == nullptr || info->structSize != sizeof(CrunchTextureInfo) || !ParseHeader(data, size, header))
        return false;
    info->width = header.width;
    info->height = header.height;
    info->levels = header.levels;
    info->faces = header.faces;
    info->bytesPerBlock = CrunchBytesPerBlock(header.format);
    info->format = header.format;
    std::memset(info->reserved, 0, sizeof(info->reserved));
    return true;
}

bool CrunchUnpackLevel(CrunchUnpackContext* context, void* const* destinations, size_t destinationSize, uint32_t rowPitch,
                       uint32_t levelIndex)
{
    if (context == nullptr || destinations == nullptr || levelIndex >= kCrunchMaxLevels)
        return false;
    const Header& header = context->header;
    if (levelIndex >= header.levels || header.format == kCrunchFormatDXT3 || header.format >= kCrunchFormatETC1)
        return false;
    const uint64_t blockBytes = CrunchBytesPerBlock(header.format);
    const uint64_t blocksX = (LevelDimension(header.width, levelIndex) + 3) / 4;
    const uint64_t blocksY = (LevelDimension(header.height, levelIndex) + 3) / 4;
    const uint64_t rowBytes = blocksX * blockBytes;
    if (rowPitch == 0)
        rowPitch = uint32_t(rowBytes);
    // The last row needs no padding after it: 3 rows of 32 bytes at pitch 64 need 2 x 64 + 32 =
    // 160 bytes. blocksY is at least 1, so the subtraction cannot wrap.
    if (rowPitch < rowBytes || (blocksY - 1) * rowPitch + rowBytes > destinationSize)
        return false;
    // All destinations are checked before the first copy, so a null one fails with no face
    // written.
    for (uint32_t face = 0; face < header.faces; ++face)
    {
        if (destinations[face] == nullptr)
            return false;
    }
    for (uint32_t face = 0; face < header.faces; ++face)
    {
        const LevelEntry& entry = header.entries[size_t(levelIndex) * header.faces + face];
        const uint8_t* source = context->data + entry.offset;
        uint8_t* destination = static_cast<uint8_t*>(destinations[face]);
        // Rows are packed tightly in the stream and rowPitch apart in the destination; padding
        // bytes between rows are left as they were.
        for (uint64_t row = 0; row < blocksY; ++row)
            std::memcpy(destination + row * rowPitch, source + row * rowBytes, size_t(rowBytes));
    }
    return true;
}

bool CrunchEndUnpacking(CrunchUnpackContext* context)
{
    if (context == nullptr)
        return false;
    std::free(context);
    return true;
}
