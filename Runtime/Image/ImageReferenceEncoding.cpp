// The image record's file encoders: the format copies each codec needs, then the codec.
#include "Runtime/Image/ImageReference.h"

#include <cstdlib>
#include <tinyexr.h>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Files/FileHelpers.h"
#include "Runtime/Image/EXRHalfPlanes.h"
#include "Runtime/Image/ImageFileCodecs.h"

// The record itself when it has the format, else a copy in the scratch image.
static const ImageReference& ImageInFormat(const ImageReference& source, TextureFormat format, Image& scratch)
{
    // The result refers to either argument, so both must outlive it. An RGB24 source asked for as
    // RGB24 costs no copy and leaves the scratch image empty.
    if (source.GetFormat() == format)
        return source;
    // If the new layout is refused, the scratch image has no pixels and the blit does nothing;
    // callers therefore test the returned record again.
    scratch.ReformatImage(source.GetWidth(), source.GetHeight(), format);
    scratch.BlitImage(0, 0, source, 0, kImageBlitCopy, false);
    return scratch;
}

static bool EncodePNGInto(const ImageReference& image, dynamic_array<uint8_t>& output)
{
    if (!image.IsValidImage())
        return false;
    Image scratch;
    // The target is limited to these two because EncodeImageToPNG treats RGB24 as three channels
    // and anything else as four.
    const TextureFormat target = HasAlphaTextureFormat(image.GetFormat()) ? TextureFormat::RGBA32 : TextureFormat::RGB24;
    const ImageReference& source = ImageInFormat(image, target, scratch);
    // A valid input can still fail here: an Alpha8 row of 600000000 pixels fits in 32 bits, but as
    // RGBA32 it takes 2400000000 bytes and is refused.
    if (!source.IsValidImage())
        return false;
    output.reserve(output.size() + 4096);
    const size_t before = output.size();
    // AppendToByteArray reports no failure and copies nothing if the array did not grow, so
    // success also requires a larger output. Bytes already in the array stay in front, and a
    // failed encode may leave a partial file behind them.
    return EncodeImageToPNG(source.GetImageData(), source.GetWidth(), source.GetHeight(), source.GetRowBytes(), target,
                            &output, AppendToByteArray) &&
           output.size() > before;
}

bool ImageReference::EncodeToPNG(dynamic_array<uint8_t>& output) const { return EncodePNGInto(*this, output); }

bool ImageReference::EncodeToPNGFile(const char* path) const
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    if (!EncodePNGInto(*this, bytes))
        return false;
    // The file is written only after the whole picture has been encoded in memory, so a failed
    // encode never reaches the path.
    return WriteBytesToFile(bytes.data(), bytes.size(), core::string(path));
}

bool ImageReference::EncodeToJPG(dynamic_array<uint8_t>& output, int quality) const
{
    if (!IsValidImage())
        return false;
    Image scratch;
    const ImageReference& source = ImageInFormat(*this, TextureFormat::RGB24, scratch);
    if (!source.IsValidImage())
        return false;
    output.reserve(output.size() + 4096);
    const size_t before = output.size();
    // Alpha has been dropped by the RGB24 copy, as the encoder reads three bytes per pixel. The
    // quality is clamped to 0 to 100 there, so no check is needed here.
    return EncodeImageToJPG(source.GetImageData(), source.GetWidth(), source.GetHeight(), source.GetRowBytes(), quality,
                            &output, AppendToByteArray) &&
           output.size() > before;
}

static int EXRCompressionFromFlags(int flags)
{
    // The first match wins when several flags are set: ZIP, then RLE, then PIZ.
    if (flags & kEXRFlagCompressZIP)
        return TINYEXR_COMPRESSIONTYPE_ZIP;
    if (flags & kEXRFlagCompressRLE)
        return TINYEXR_COMPRESSIONTYPE_RLE;
    if (flags & kEXRFlagCompressPIZ)
        return TINYEXR_COMPRESSIONTYPE_PIZ;
    return TINYEXR_COMPRESSIONTYPE_NONE;
}

// Splits the pixels into one plane per channel, lets tinyexr build the file in its own memory,
// then copies that over the output. Unlike the PNG and JPG encoders it replaces what the array
// held, and the array is untouched until the writer has succeeded.
bool ImageReference::EncodeToEXR(dynamic_array<uint8_t>& output, int flags) const
{
    if (!IsValidImage())
        return false;
    // Taken from the original format, because the scratch copy has four channels even when the
    // source had no alpha.
    const bool alpha = HasAlphaTextureFormat(m_Format);
    Image scratch;
    const bool asIs = m_Format == TextureFormat::RGBAFloat || m_Format == TextureFormat::RGBFloat;
    const ImageReference& source = asIs ? *this : ImageInFormat(*this, TextureFormat::RGBAFloat, scratch);
    if (!source.IsValidImage())
        return false;
    // The step between source pixels and the number of planes are separate: RGB24 is read through
    // an RGBAFloat copy with a step of 4 but writes 3 planes.
    const int sourceChannels = source.GetFormat() == TextureFormat::RGBFloat ? 3 : 4;
    const int channels = alpha ? 4 : 3;
    const size_t planeSize = size_t(m_Width) * size_t(m_Height);

    // Planes in the header's alphabetical order: A, B, G, R (or B, G, R), from the last row up.
    // Half files get their planes rounded to half here, as the writer would round floats, so the
    // planes take half the memory and the writer only copies them.
    const bool storeFloats = (flags & kEXRFlagFloat) != 0;
    const size_t valueSize = storeFloats ? sizeof(float) : sizeof(uint16_t);
    dynamic_array<uint8_t, 16> planes(kMemTempAlloc);
    planes.resize_uninitialized(planeSize * channels * valueSize);
    if (planes.size() != planeSize * channels * valueSize)
        return false;
    unsigned char* planePointers[4] = {};
    uint16_t* halfPlanes[4] = {};
    for (int c = 0; c < channels; ++c)
    {
        // Planes lie back to back in one block. For 2 x 2 half values a plane takes 8 bytes, so
        // plane 2 starts at byte 16.
        planePointers[c] = planes.data() + planeSize * valueSize * c;
        halfPlanes[c] = reinterpret_cast<uint16_t*>(planePointers[c]);
    }
    // Source channel feeding each plane.
    const int sourceChannelOf[4] = {alpha ? 3 : 2, alpha ? 2 : 1, alpha ? 1 : 0, 0};
    size_t i = 0;
    // Rows are read from the last up while i moves forward through the planes: with width 4 and
    // height 3, y = 2 fills from 0, y = 1 from 4 and y = 0 from 8.
    for (int y = m_Height - 1; y >= 0; --y, i += size_t(m_Width))
    {
        const float* row = reinterpret_cast<const float*>(source.GetRowPtr(y));
        if (!storeFloats)
        {
            SplitRowIntoHalfPlanes(row, m_Width, sourceChannels, channels, sourceChannelOf, halfPlanes, i);
            continue;
        }
        for (int c = 0; c < channels; ++c)
        {
            float* plane = reinterpret_cast<float*>(planePointers[c]) + i;
            // For an RGB24 source, plane 0 is B and reads channel 2, so x = 1 takes row[1 * 4 +
            // 2].
            for (int x = 0; x < m_Width; ++x)
                plane[x] = row[x * sourceChannels + sourceChannelOf[c]];
        }
    }

    EXRChannelInfo channelInfo[4] = {};
    const char* names[4] = {"A", "B", "G", "R"};
    int inputTypes[4];
    int storedTypes[4];
    for (int c = 0; c < channels; ++c)
    {
        // Without alpha the names shift by one, so plane 0 is called "B". The zeroed struct and
        // the length less one keep the name terminated.
        strncpy(channelInfo[c].name, names[c + (alpha ? 0 : 1)], sizeof(channelInfo[c].name) - 1);
        inputTypes[c] = storeFloats ? TINYEXR_PIXELTYPE_FLOAT : TINYEXR_PIXELTYPE_HALF;
        storedTypes[c] = inputTypes[c];
    }
    EXRHeader header;
    InitEXRHeader(&header);
    header.num_channels = channels;
    // The header and image only borrow these local arrays and the planes. They must not go to
    // tinyexr's free functions, which would release memory that never came from malloc.
    header.channels = channelInfo;
    header.pixel_types = inputTypes;
    header.requested_pixel_types = storedTypes;
    header.compression_type = EXRCompressionFromFlags(flags);
    EXRImage exrImage;
    InitEXRImage(&exrImage);
    exrImage.num_channels = channels;
    exrImage.width = m_Width;
    exrImage.height = m_Height;
    exrImage.images = planePointers;

    unsigned char* memory = nullptr;
    const char* error = nullptr;
    const size_t size = SaveEXRImageToMemory(&exrImage, &header, &memory, &error);
    // The message belongs to the caller once it is set, and has to be released separately from the
    // file's memory.
    if (error != nullptr)
        FreeEXRErrorMessage(error);
    if (memory == nullptr || size == 0)
    {
        free(memory);
        return false;
    }
    // One block copy: an element-by-element assign of bytes costs as much as the writer itself.
    output.clear();
    output.resize_uninitialized(size);
    // The size is checked because the resize can fall short; the writer's block is freed either
    // way.
    const bool copied = output.size() == size;
    if (copied)
        memcpy(output.data(), memory, size);
    free(memory);
    return copied;
}
