#pragma once
// The decode steps of texture uploads: copying one image of loaded pixel data into an image of any
// format and size (with mip choice and software block decoding), and the job that decrunches the
// pixels of an asynchronous upload request.
#include <cstdint>
#include "Runtime/Image/ImageReference.h"

struct SharedTextureData;

// What the texture classes put into an asynchronous upload request and what the decrunch job reads
// and replaces.
struct AsyncTextureUploadRequest
{
    const uint8_t* sourcePixels = nullptr;
    uint64_t dataSize = 0;
    uint64_t imageSize = 0;            // one image; written for cubes
    TextureFormat format = TextureFormat::None;
    uint32_t packedMipsAndDimension = 0; // low byte mip count, bits 14..17 the texture dimension
    int32_t width = 0;
    int32_t height = 0;
    void* decompressedPixels = nullptr; // under the job label, freed by the request's owner

    // Filled by FillAsyncUploadRequest.
    uint64_t streamOffset = 0;
    int32_t mipsToSkip = 0;
    int32_t imageCount = 1;
    bool hasMipMaps = false;
    bool needsConversion = false;
    TextureFormat convertedFormat = TextureFormat::None;
    int32_t gpuWidth = 0;
    int32_t gpuHeight = 0;
    bool hasUnscaledTexture = false;
    int32_t unscaledTextureId = 0;
};

inline int GetRequestMipCount(const AsyncTextureUploadRequest& r) { return int(r.packedMipsAndDimension & 0xFF); }
inline int GetRequestDimension(const AsyncTextureUploadRequest& r) { return int((r.packedMipsAndDimension >> 14) & 0xF); }
inline uint32_t PackRequestMipsAndDimension(int mipCount, int dimension) { return uint32_t(mipCount & 0xFF) | (uint32_t(dimension & 0xF) << 14); }

void DoDeCruncherJob(AsyncTextureUploadRequest* request);
// A crunched record unpacked into a temporary record over a "TempAlloc" block; null (after
// "Decrunching failed.") when it cannot be unpacked. Given back with ReleaseDecrunchedImageData.
SharedTextureData* DecrunchImageData(const SharedTextureData& source);
void ReleaseDecrunchedImageData(SharedTextureData* record);
[[nodiscard]] bool ExtractImageFromTextureData(const SharedTextureData& source, ImageReference& destination, ImageBlitMode mode,
                                               bool chooseMip, int image);
// The mip level whose size best matches the destination size, at most mipCount - 1.
int ChooseMipLevelForSize(int sourceWidth, int sourceHeight, int destinationWidth, int destinationHeight, int mipCount);
