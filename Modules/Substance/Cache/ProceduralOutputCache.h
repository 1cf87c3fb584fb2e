#pragma once
// The output cache of procedural materials that load with caching (behaviours 4 and 5): each
// generated image LZ4-compressed in "<stable id>.cache", in a folder named by the material's
// hash (16 decimal byte values) inside the default bundle cache, listed in the folder's "__info".
//
// File layout, little-endian: magic 01 0D 00 F0, width and height (16 bits), kit pixel format,
// channel order, mip count (0: full chain), one reserved byte, compressed and uncompressed sizes
// (32 bits, never 0), then one LZ4 block; the file is exactly 20 + compressed size bytes.
//
// Every file read back is outside input: its sizes must agree with the file's length and with
// the mip chain its header and the output's format give, or it is refused (and, when loading,
// deleted so that the output is generated again).
//
// Threads: loading and writing on the generation worker, the availability check on the main
// thread; the bundle cache's own locks guard its bookkeeping.
#include <cstdint>
#include "Modules/Substance/SubstanceSystem.h"
#include "Runtime/Core/Containers/String.h"

struct ProceduralMaterialData;
struct ProceduralOutputInfo;

const uint32_t kOutputCacheMagic = 0xF0000D01u;
const size_t kOutputCacheHeaderSize = 20;

// The hash's folder in the default cache, made when missing; empty when there is none.
core::string GetOutputCacheFolder(const ProceduralMaterialData& block);
bool IsCachedDataAvailable(const ProceduralMaterialData& block);
// Reads every output's file into `images`; true only when all were read. Stable ids of the
// outputs read go into `loaded`; bad files are deleted and leave the list.
bool LoadOutputsFromCache(ProceduralMaterialData& block, SubstanceOutputMap& images, SubstanceStableIdSet& loaded);
void WriteOutputCache(ProceduralMaterialData& block, const SubstanceOutputMap& images, const SubstanceStableIdSet& skip);

// The bytes of an image's whole mip chain in the output's texture format; 0 when the size or the
// format is not one an image can have.
uint64_t OutputCacheImageSize(int32_t width, int32_t height, int32_t mipCount, int32_t textureFormat);
bool WriteCompressedCacheFile(int fd, const SubstanceTexture_& image, uint64_t uncompressedBytes);
// The image of a file of `fileLength` bytes, its buffer allocated for the generation system;
// false (nothing allocated) unless every size agrees.
bool ReadCompressedCacheFile(int fd, uint64_t fileLength, int32_t textureFormat, SubstanceTexture_& image);
