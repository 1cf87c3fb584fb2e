#pragma once
// The crunch stand-in kit: begin unpacking, texture information, unpack level, end unpacking,
// over the "TCRN" container. Layout (little-endian):
//   0  "TCRN"
//   4  uint16 version (1)
//   6  uint16 header bytes: 24 + 8 x levels x faces
//   8  uint32 width, uint32 height (1 to kCrunchMaxDimension)
//   16 uint8 levels (1 to 16, at most the full chain of width x height), uint8 faces (1 to 6),
//      uint8 crunch format (0 to 10), uint8 reserved (0)
//   20 per level, per face within it: uint32 offset, uint32 size of that level's DXT blocks
//      (offset at or after the header, the range inside the stream, size exactly the level's
//      blocks: ceil(w / 4) x ceil(h / 4) x block bytes)
//   .. uint32 CRC-32 of every header byte before it
// Every check is made on the whole header before a context exists, so a damaged or foreign
// stream is refused without anything allocated. The calls keep no shared state: contexts on
// different threads are independent.
#include <cstddef>
#include <cstdint>

const uint32_t kCrunchStandInVersion = 1;
const uint32_t kCrunchMaxDimension = 16384;
const uint32_t kCrunchMaxLevels = 16;
const uint32_t kCrunchMaxFaces = 6;

// Crunch format codes. The stand-in unpacks DXT1, the DXT5 variants and DXT5A; DXT3 and ETC1
// are known but cannot be unpacked.
enum CrunchFormat : uint32_t
{
    kCrunchFormatDXT1 = 0,
    kCrunchFormatDXT3 = 1,
    kCrunchFormatDXT5 = 2,
    kCrunchFormatDXT5A = 9,
    kCrunchFormatETC1 = 10,
    kCrunchFormatCount = 11,
};

// 40 bytes; structSize must be set to sizeof(CrunchTextureInfo) by the caller.
struct CrunchTextureInfo
{
    uint32_t structSize;
    uint32_t width;
    uint32_t height;
    uint32_t levels;
    uint32_t faces;
    uint32_t bytesPerBlock;
    uint32_t format;
    uint32_t reserved[3];
};
static_assert(sizeof(CrunchTextureInfo) == 40, "the information record is 40 bytes");

struct CrunchUnpackContext;

// Null for a stream that fails any header check.
CrunchUnpackContext* CrunchBeginUnpacking(const void* data, size_t size);
[[nodiscard]] bool CrunchGetTextureInfo(const void* data, size_t size, CrunchTextureInfo* info);
// Writes level levelIndex of every face into destinations[face] (one pointer per stored face),
// rows of blocks rowPitch bytes apart. Fails, writing nothing, for a level index not stored, a
// row pitch below the level's row of blocks, a destination smaller than the level needs at that
// pitch, and the formats the stand-in cannot unpack (DXT3, ETC1).
[[nodiscard]] bool CrunchUnpackLevel(CrunchUnpackContext* context, void* const* destinations, size_t destinationSize,
                                     uint32_t rowPitch, uint32_t levelIndex);
// Releases the context; false for a null context.
[[nodiscard]] bool CrunchEndUnpacking(CrunchUnpackContext* context);

// Bytes of one 4 x 4 block of a crunch format (8 or 16); 0 for codes above ETC1.
uint32_t CrunchBytesPerBlock(uint32_t format);
