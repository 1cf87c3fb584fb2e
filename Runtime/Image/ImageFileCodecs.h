#pragma once
// PNG, JPG and EXR files to and from plain pixel memory, through libpng, libjpeg-turbo and
// tinyexr. Files hold their rows in reverse: the first file row is the image's last row.
//
// Decoders read outside bytes: they refuse headers above kMaxDecodedImageDimension on either side
// before anything is allocated, bound the libraries' own memory, and turn every library error
// into a failed decoder instead of a crash.
#include <cstddef>
#include <cstdint>
#include "Runtime/Image/TextureFormat.h"

const int kMaxDecodedImageDimension = 16384;

// Receives encoded bytes in order; the output is the caller's.
typedef void (*ImageAppendFunction)(void* output, const void* bytes, size_t count);
// Appends to a dynamic_array<uint8_t>, growing it by at least half its capacity.
void AppendToByteArray(void* output, const void* bytes, size_t count);

// RGB24 gives an RGB file (colour type 2), any other format is read as RGBA32 (colour type 6).
[[nodiscard]] bool EncodeImageToPNG(const void* pixels, int width, int height, int rowBytes, TextureFormat format, void* output,
                                    ImageAppendFunction append);
// RGB24 pixels; quality 0..100 (clamped).
[[nodiscard]] bool EncodeImageToJPG(const void* pixels, int width, int height, int rowBytes, int quality, void* output,
                                    ImageAppendFunction append);

// Bits of the EXR flags.
enum EXRFlags : int32_t
{
    kEXRFlagFloat = 1,       // 32-bit float channels instead of half
    kEXRFlagCompressZIP = 2,
    kEXRFlagCompressRLE = 4,
    kEXRFlagCompressPIZ = 8,
};

// Reads up to count bytes into destination and answers how many it read.
typedef size_t (*ImageReadFunction)(void* user, void* destination, size_t count);

// One file decoded once: open (which reads the header), Decode, destroy. After any failure the
// decoder stays failed with a size of 0 x 0.
class ImageDecoder
{
public:
    ImageDecoder() = default;
    virtual ~ImageDecoder() = default;
    ImageDecoder(const ImageDecoder&) = delete;
    ImageDecoder& operator=(const ImageDecoder&) = delete;

    // Stores the reader and reads the header.
    void SetReader(void* user, ImageReadFunction read);
    // Reads from memory the caller keeps until the decoder is destroyed.
    void OpenMemory(const void* data, size_t size);
    // Writes width x height pixels of the format (rows of rowBytes); flip puts the first file row
    // last.
    virtual void Decode(void* pixels, int rowBytes, bool flip, TextureFormat format) = 0;

    // The memory reader: copies what remains, up to count bytes.
    size_t ReadFromMemory(void* destination, size_t count);

    bool HasFailed() const { return m_Failed; }
    int GetWidth() const { return m_Width; }
    int GetHeight() const { return m_Height; }

protected:
    virtual void ReadHeader() = 0;
    void Fail();

    bool m_Failed = false;
    int32_t m_Width = 0;
    int32_t m_Height = 0;
    void* m_ReadUser = nullptr;
    ImageReadFunction m_Read = nullptr;
    const uint8_t* m_Cursor = nullptr;
    size_t m_Remaining = 0;
};

struct PngDecodeState;
struct JpegDecodeState;

// Targets: ARGB32, BGRA32, RGBA32.
class PngImageDecoder : public ImageDecoder
{
public:
    ~PngImageDecoder() override;
    void Decode(void* pixels, int rowBytes, bool flip, TextureFormat format) override;

protected:
    void ReadHeader() override;

private:
    void DestroyState();
    PngDecodeState* m_State = nullptr;
};

// Targets: RGB24, RGBA32, ARGB32, BGR24, BGRA32.
class JpegImageDecoder : public ImageDecoder
{
public:
    ~JpegImageDecoder() override;
    void Decode(void* pixels, int rowBytes, bool flip, TextureFormat format) override;

protected:
    void ReadHeader() override;

private:
    void DestroyState();
    JpegDecodeState* m_State = nullptr;
};

// The 8 x 8 RGB24 image shown in place of data that cannot be decoded: a red '?' on white.
const int kErrorImageSize = 8;
const int kErrorImageBytes = kErrorImageSize * kErrorImageSize * 3;
void WriteErrorImage(uint8_t* destination);
