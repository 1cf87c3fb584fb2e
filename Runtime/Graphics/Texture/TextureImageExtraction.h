#pragma once
// The decode steps of texture uploads: copying one image of loaded pixel data into an image of any
// format and size (with mip choice and software block decoding), and the job that decrunches the
// pixels of an asynchronous upload request.
#include <atomic>
#include <cstdint>
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Image/ImageReference.h"
#include "Runtime/Jobs/JobTypes.h"

struct SharedTextureData;

// An image the conversion before upload makes from the payload, in the ring after it: every image
// with all its mips, imageSize bytes each. Zero sizes when the upload does not use it.
struct DerivedUploadImage
{
    uint8_t* pixels = nullptr;
    uint64_t imageSize = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t imageCount = 0;
    TextureFormat format = TextureFormat::None;
    int32_t mipCount = 0;

    bool IsUsed() const { return width > 0 && height > 0 && imageCount > 0 && mipCount > 0; }
    uint64_t TotalBytes() const { return IsUsed() ? imageSize * uint64_t(imageCount) : 0; }
};

// What the texture classes put into an asynchronous upload request and what the decrunch job reads
// and replaces.
struct AsyncTextureUploadRequest
{
    AsyncTextureUploadRequest() : path(kMemString), name(kMemString) {}
    AsyncTextureUploadRequest(const AsyncTextureUploadRequest&) = delete;
    AsyncTextureUploadRequest& operator=(const AsyncTextureUploadRequest&) = delete;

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
    // With needsConversion: A scaled to the GPU size in convertedFormat (the main texture unless
    // the texture is always padded), B padded to it in the stored format (the main texture of an
    // always padded texture, otherwise the unscaled one).
    DerivedUploadImage derivedA;
    DerivedUploadImage derivedB;

    // What the upload manager reads besides the above (the texture fills them when it queues).
    int32_t mainTextureId = 0;
    int64_t faceSize = 0;       // one cube face after decrunching
    int64_t arrayDataSize = 0;  // bytes passed to the array uploads
    int32_t layerCount = 0;
    int32_t depth = 0;          // 3D depth or array slice count
    uint32_t uploadOption = 0;
    float mipBias = 0.0f;
    int32_t colorSpace = 0;
    core::string path;          // the resource file holding the payload at streamOffset
    core::string name;          // the texture's name, for messages and the device label

    // Kept by the upload manager.
    AsyncTextureUploadRequest* link = nullptr;  // pool or queue membership; one at a time
    // Starts at 1 and grows by one when the upload finishes or fails; (command, counter) identifies
    // one upload because commands are recycled.
    std::atomic<int32_t> completionCounter{1};
    uint64_t allocatedBytes = 0;
    bool readFailed = false;
    // The job a payload needs before its upload: 0 not started, 1 the conversion, 2 the decrunch.
    uint8_t conversionState = 0;
    JobFence jobFence;
};

inline int GetRequestMipCount(const AsyncTextureUploadRequest& r) { return int(r.packedMipsAndDimension & 0xFF); }
inline int GetRequestDimension(const AsyncTextureUploadRequest& r) { return int((r.packedMipsAndDimension >> 14) & 0xF); }
inline uint32_t PackRequestMipsAndDimension(int mipCount, int dimension) { return uint32_t(mipCount & 0xFF) | (uint32_t(dimension & 0xF) << 14); }
// The rest of the packed word: anisotropy bits 8..13, usage mode 18..21, filter mode 22..24, wrap
// U, V and W two bits each from bit 25.
inline int GetRequestAniso(const AsyncTextureUploadRequest& r) { return int((r.packedMipsAndDimension >> 8) & 0x3F); }
inline int GetRequestUsageMode(const AsyncTextureUploadRequest& r) { return int((r.packedMipsAndDimension >> 18) & 0xF); }
inline int GetRequestFilterMode(const AsyncTextureUploadRequest& r) { return int((r.packedMipsAndDimension >> 22) & 0x7); }
inline int GetRequestWrap(const AsyncTextureUploadRequest& r, int axis) { return int((r.packedMipsAndDimension >> (25 + 2 * axis)) & 0x3); }
inline uint32_t PackRequestSampling(int aniso, int usageMode, int filterMode, int wrapU, int wrapV, int wrapW)
{
    return (uint32_t(aniso & 0x3F) << 8) | (uint32_t(usageMode & 0xF) << 18) | (uint32_t(filterMode & 0x7) << 22) |
           (uint32_t(wrapU & 3) << 25) | (uint32_t(wrapV & 3) << 27) | (uint32_t(wrapW & 3) << 29);
}

void DoDeCruncherJob(AsyncTextureUploadRequest* request);
// Fills the derived images of a request that needs conversion from its payload, image by image and
// mip by mip: A scaled (bilinear), B padded (copied at the origin, its last row and column
// repeated; block rows copied for a block-compressed source). Crunched payloads are decrunched
// first; when that fails ("Decrunching failed.") the request is marked failed, so that unfilled
// images are never uploaded.
void DoConvertBeforeUploadJob(AsyncTextureUploadRequest* request);
// A crunched record unpacked into a temporary record over a "TempAlloc" block; null (after
// "Decrunching failed.") when it cannot be unpacked. Given back with ReleaseDecrunchedImageData.
SharedTextureData* DecrunchImageData(const SharedTextureData& source);
void ReleaseDecrunchedImageData(SharedTextureData* record);
[[nodiscard]] bool ExtractImageFromTextureData(const SharedTextureData& source, ImageReference& destination, ImageBlitMode mode,
                                               bool chooseMip, int image);
// The mip level whose size best matches the destination size, at most mipCount - 1.
int ChooseMipLevelForSize(int sourceWidth, int sourceHeight, int destinationWidth, int destinationHeight, int mipCount);
