// libFuzzer target: any bytes decoded as the texture loader does (first byte 0xFF: JPG, 0x89:
// PNG; anything else is tried with both). What must hold: a failed decoder reports 0 x 0, an
// accepted header is within the size limit, every target format decodes without reading or
// writing outside its buffers, and libpng and libjpeg errors come back as failures.
#include <cstddef>
#include <cstdint>
#include <vector>
#include "Runtime/Image/ImageFileCodecs.h"
#include "Runtime/Testing/Fuzz/FuzzSupport.h"

namespace
{
// Large accepted images are not decoded: the time goes to the many small ones.
const int64_t kLargestDecodedPixelCount = 1024 * 1024;

template<class Decoder>
void DecodeAs(const uint8_t* data, size_t size, TextureFormat format)
{
    Decoder decoder;
    decoder.OpenMemory(data, size);
    if (decoder.HasFailed())
    {
        FUZZ_CHECK(decoder.GetWidth() == 0 && decoder.GetHeight() == 0);
        return;
    }
    FUZZ_CHECK(decoder.GetWidth() > 0 && decoder.GetWidth() <= kMaxDecodedImageDimension);
    FUZZ_CHECK(decoder.GetHeight() > 0 && decoder.GetHeight() <= kMaxDecodedImageDimension);
    const int64_t pixels = int64_t(decoder.GetWidth()) * decoder.GetHeight();
    if (pixels > kLargestDecodedPixelCount)
        return;
    const int bytesPerPixel = GetBytesFromTextureFormat(format);
    std::vector<uint8_t> target(size_t(pixels * bytesPerPixel));
    decoder.Decode(target.data(), decoder.GetWidth() * bytesPerPixel, (size & 1) != 0, format);
    if (decoder.HasFailed())
        FUZZ_CHECK(decoder.GetWidth() == 0 && decoder.GetHeight() == 0);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const TextureFormat pngFormats[] = {TextureFormat::ARGB32, TextureFormat::RGBA32, TextureFormat::BGRA32};
    const TextureFormat jpgFormats[] = {TextureFormat::RGB24, TextureFormat::RGBA32, TextureFormat::BGRA32};
    const uint8_t first = size != 0 ? data[0] : 0;
    if (first != 0xFF)
        DecodeAs<PngImageDecoder>(data, size, pngFormats[size % 3]);
    if (first != 0x89)
        DecodeAs<JpegImageDecoder>(data, size, jpgFormats[size % 3]);
    return 0;
}
