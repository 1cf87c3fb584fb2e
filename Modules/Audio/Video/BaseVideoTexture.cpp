/*
 * Keeps the pixels of a video picture in memory, converts decoded YCbCr or captured YUYV frames
 * into them and sends them to the graphics device. InitVideoMemory must come first: it allocates
 * the image and creates the device texture, after which a frame is converted and UploadTextureData
 * replaces the texture's contents. The image is stored bottom row first, so both converters flip
 * the picture. Waking a texture enters it in a shared list and builds the shared conversion
 * tables; the free functions at the end walk that list to update, pause, stop or notify the
 * textures.
 */
#include "Modules/Audio/Video/BaseVideoTexture.h"
#include <algorithm>
#include <climits>
#include <vector>
#include "Modules/Audio/Video/VideoPixelsWide.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/Interface/TextureUploadTypes.h"
#include "Runtime/Graphics/Texture/TextureSizes.h"
#include "Runtime/Image/ImageBlitting.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Shaders/GraphicsCaps.h"

IMPLEMENT_OBJECT_CLASS(BaseVideoTexture, {.persistentTypeID = 237, .isAbstract = true})

namespace
{
// Every live video texture once, in the order they woke.
std::vector<BaseVideoTexture*>& VideoTextureList()
{
    static std::vector<BaseVideoTexture*> s_List;
    return s_List;
}

// BT.601 studio range in 8.8 fixed point. The chroma tables carry the rounding constant; the luma
// table carries it too, so that full-scale luma 235 reaches 255 rather than 254.
struct ConversionTables
{
    int32_t crToRed[256];
    int32_t crToGreen[256];
    int32_t cbToGreen[256];
    int32_t cbToBlue[256];
    int32_t luma[256];
    uint8_t clampStorage[1024]; // addressed from -384 to 639 through Clamp()
};

ConversionTables s_Tables;
// Set by the first texture to wake. Both converters return without writing until then.
bool s_TablesBuilt = false;

void BuildConversionTables()
{
    if (s_TablesBuilt)
        return;
    for (int32_t i = 0; i < 256; ++i)
    {
        // Each constant is the factor times 128, less the 128 that rounds: 409 * 128 - 128 =
        // 52224. Neutral chroma 128 therefore leaves 128 >> 8 = 0 and adds no colour. Luma
        // likewise starts at 16, as 298 * 16 = 4768; for 235 it gives (65262 + 128) >> 8 = 255.
        s_Tables.crToRed[i] = (409 * i - 52224) >> 8;
        s_Tables.crToGreen[i] = (208 * i - 26496) >> 8;
        s_Tables.cbToGreen[i] = (100 * i - 12672) >> 8;
        s_Tables.cbToBlue[i] = (516 * i - 65920) >> 8;
        s_Tables.luma[i] = (298 * i - 4768 + 128) >> 8;
    }
    // Entry i stands for the value i - 384, so entries up to 384 hold 0 and those from 639 on hold
    // 255.
    for (int32_t i = 0; i < 1024; ++i)
        s_Tables.clampStorage[i] = uint8_t(std::clamp(i - 384, 0, 255));
    s_TablesBuilt = true;
}

// The chroma terms of one 2 x 2 block.
struct ChromaTerms
{
    int32_t red, green, blue;
};

// The green term is the amount to subtract from luma, while red and blue are added. WriteColour
// depends on these signs.
inline ChromaTerms TermsOf(uint8_t cb, uint8_t cr)
{
    return ChromaTerms{s_Tables.crToRed[cr], s_Tables.crToGreen[cr] + s_Tables.cbToGreen[cb], s_Tables.cbToBlue[cb]};
}

// A fixed address rather than a stored pointer: the byte stores of a conversion may alias any
// memory, and a pointer held in memory would be loaded again after each of them.
inline uint8_t Clamp(int32_t value)
{
    // There is no range check, so the table must cover every sum. The extremes both come from
    // blue: -19 - 258 = -277 and 278 + 256 = 534, well inside -384 to 639.
    return s_Tables.clampStorage[value + 384];
}

// Red, green and blue at byte offsets 1, 2 and 3 of the pixel.
inline void WriteColour(uint8_t* pixel, uint8_t y, const ChromaTerms& terms)
{
    // Byte 0 is deliberately left alone. It is this pixel's alpha when alpha comes first, but with
    // the base moved down for RGBA it is the byte before the pixel.
    const int32_t luma = s_Tables.luma[y];
    pixel[1] = Clamp(luma + terms.red);
    pixel[2] = Clamp(luma - terms.green);
    pixel[3] = Clamp(luma + terms.blue);
}
} // namespace

BaseVideoTexture::BaseVideoTexture(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode)
{
    m_TexelSize = Vector2f(1.0f / 16.0f, 1.0f / 16.0f);
}

BaseVideoTexture::~BaseVideoTexture()
{
    // Frees only the pixel memory; the device texture and the list entry are given up in
    // MainThreadCleanup.
    ReleaseVideoMemory();
}

void BaseVideoTexture::MainThreadCleanup()
{
    if (GfxDevice* device = GetThreadOrMainGfxDevice())
        device->DeleteTexture(GetTextureID());
    std::vector<BaseVideoTexture*>& list = VideoTextureList();
    auto found = std::find(list.begin(), list.end(), this);
    // A texture that never woke is not in the list, so a failed search is normal.
    if (found != list.end())
        list.erase(found);
    Super::MainThreadCleanup();
}

void BaseVideoTexture::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    std::vector<BaseVideoTexture*>& list = VideoTextureList();
    // Waking can happen more than once for the same object, and a second entry would make it
    // update twice a frame and leave a dangling pointer after cleanup, which erases just one.
    if (std::find(list.begin(), list.end(), this) == list.end())
        list.push_back(this);
    BuildConversionTables();
}

bool BaseVideoTexture::ExtractImage(ImageReference& destination, ImageBlitMode mode, bool, int) const
{
    if (m_ImageBuffer == nullptr)
        return false;
    // Wraps the existing pixels without copying them; the blit does the copying. A texture without
    // an image buffer has nothing to extract and returns false earlier.
    const ImageReference source(m_Width, m_Height, m_Width * 4, GetBufferTextureFormat(), m_ImageBuffer);
    BlitImage(destination, source, mode);
    return true;
}

int32_t BaseVideoTexture::GetDeviceColorSpace() const
{
    return GetActiveTextureColorSpace();
}

void BaseVideoTexture::ApplyVideoSamplerSettings()
{
    GfxDevice* device = GetThreadOrMainGfxDevice();
    if (device == nullptr)
        return;
    GfxTextureParams params = {};
    params.dimension = kTexDim2D;
    params.filterMode = 1;
    params.wrapU = params.wrapV = params.wrapW = 1;
    params.anisoLevel = 1;
    params.mipBias = 0.0f;
    params.hasMipMaps = 0;
    params.colorSpace = GetDeviceColorSpace();
    params.shadowSamplingMode = kShadowSamplingNone;
    device->SetTextureParams(GetTextureID(), params);
}

void BaseVideoTexture::InitVideoMemory(int width, int height)
{
    const GraphicsCaps* caps = GetGraphicsCapsIfCreated();
    if ((!IsPowerOfTwoSize(width) || !IsPowerOfTwoSize(height)) && caps != nullptr && caps->npotSupport == 0)
        WarningString("Warning! Video texture requires non-power-of-two-textures support in hardware.");
    // A picture has at least one pixel: an empty size would divide by zero below.
    if (width <= 0 || height <= 0)
    {
        ErrorStringObjectFormat(GetInstanceID(), "Video texture size %d x %d is not valid", width, height);
        return;
    }
    m_Width = width;
    m_Height = height;
    m_TexelSize = Vector2f(1.0f / float(width), 1.0f / float(height));
    if (m_IsReadable)
    {
        // The spare row makes height + 1 necessary, and that sum is computed as an int, so the
        // largest int has to be refused first.
        if (height == INT_MAX)
        {
            ErrorString("integer overflow in addition");
            return;
        }
        const int64_t pixels = int64_t(height + 1) * int64_t(width);
        if (pixels > INT_MAX)
        {
            ErrorString("integer overflow in multiplication");
            return;
        }
        const size_t rowBytes = size_t(width) * 4;
        uint8_t* allocation = static_cast<uint8_t*>(TOVAN_MALLOC_ALIGNED(GetMemoryLabel(), size_t(pixels) * 4, 16));
        // The image starts one row into the allocation, leaving the spare row just below it in
        // memory. A 4 x 3 picture takes 4 * 4 * 4 = 64 bytes and its image begins at byte 16.
        // m_ImageBuffer is therefore not the pointer to free.
        m_ImageBuffer = reinterpret_cast<uint32_t*>(allocation + rowBytes);
        // Opaque black: alpha in the alpha byte of either layout.
        const uint32_t black = GetBufferTextureFormat() == TextureFormat::ARGB32 ? 0x000000FFu : 0xFF000000u;
        // The scalar YCbCr conversion writes colour bytes only, so its pixels stay opaque because
        // of this fill.
        std::fill(m_ImageBuffer, m_ImageBuffer + size_t(width) * size_t(height), black);
        // This creates the device texture that UploadTextureData later writes into, so it has to
        // happen before the first frame is uploaded.
        UploadImage(m_ImageBuffer);
        m_DidUpdateThisFrame = true;
    }
    ApplyVideoSamplerSettings();
}

void BaseVideoTexture::ReleaseVideoMemory()
{
    if (m_ImageBuffer == nullptr)
        return;
    // Steps back over the spare row to the address that was allocated. This relies on m_Width
    // being unchanged since the allocation.
    uint8_t* allocation = reinterpret_cast<uint8_t*>(m_ImageBuffer) - size_t(m_Width) * 4;
    TOVAN_FREE(GetMemoryLabel(), allocation);
    m_ImageBuffer = nullptr;
}

void BaseVideoTexture::UploadImage(const uint32_t* pixels)
{
    GfxDevice* device = GetThreadOrMainGfxDevice();
    if (device == nullptr)
        return;
    // The old texture is deleted and a new one made under the same ID, so the size and format may
    // differ from before.
    device->DeleteTexture(GetTextureID());
    TextureUploadDesc desc = {};
    desc.dimension = kTexDim2D;
    desc.data = pixels;
    desc.dataSize = uint64_t(m_Width) * uint64_t(m_Height) * 4;
    desc.width = m_Width;
    desc.height = m_Height;
    desc.graphicsFormat = GetGraphicsFormatForTexture(GetBufferTextureFormat(), GetDeviceColorSpace());
    desc.mipCount = 1;
    desc.uploadFlags = 0;
    device->UploadTexture2D(GetTextureID(), desc);
    AddTextureToIdMap(GetTextureID(), this);
}

void BaseVideoTexture::ReuploadImage()
{
    if (m_IsReadable && m_ImageBuffer != nullptr)
    {
        UploadImage(m_ImageBuffer);
        m_DidUpdateThisFrame = true;
    }
    // Applied after the upload, because that replaces the device texture the settings belong to.
    // Textures without readable pixels get the settings as well.
    ApplyVideoSamplerSettings();
}

void BaseVideoTexture::UploadTextureData()
{
    if (m_ImageBuffer == nullptr)
    {
        // With no pixels to send, a texture that is not readable still counts as updated, whereas
        // a readable one lacking its buffer does not.
        m_DidUpdateThisFrame = !m_IsReadable;
        return;
    }
    if (GfxDevice* device = GetThreadOrMainGfxDevice())
    {
        TextureSubUploadDesc desc = {};
        desc.data = m_ImageBuffer;
        desc.dataSize = uint64_t(m_Width) * uint64_t(m_Height) * 4;
        desc.mipLevel = 0;
        desc.width = m_Width;
        desc.height = m_Height;
        desc.graphicsFormat = GetGraphicsFormatForTexture(GetBufferTextureFormat(), GetDeviceColorSpace());
        device->UploadTextureSubData2D(GetTextureID(), desc);
    }
    m_DidUpdateThisFrame = true;
}

// Takes two rows at a time, since each chroma sample serves a 2 x 2 block of pixels. The wide
// routine does as many columns as it can, the scalar loop continues from there, and an odd last
// column is finished on its own. Missing planes or a missing image make the call do nothing.
void BaseVideoTexture::ConvertYCbCr420(const YCbCrFrame& frame)
{
    if (m_ImageBuffer == nullptr || frame.cb == nullptr || frame.y == nullptr || frame.cr == nullptr || !s_TablesBuilt)
        return;
    const size_t rowBytes = size_t(m_Width) * 4;
    // RGBA images start one byte lower, so offsets 1 to 3 land on red, green and blue there too.
    const bool alphaLast = GetBufferTextureFormat() == TextureFormat::RGBA32;
    const VideoPixelLayout layout = alphaLast ? VideoPixelLayout::kAlphaLast : VideoPixelLayout::kAlphaFirst;
    uint8_t* base = reinterpret_cast<uint8_t*>(m_ImageBuffer) - (alphaLast ? 1 : 0);
    // The picture never writes outside the image (and its spare row).
    const int32_t width = std::min(frame.width, m_Width);
    // A frame smaller than the image changes only the part it covers, counted from the top left.
    const int32_t height = std::min(frame.height, m_Height);
    const uint8_t* lumaOrigin = frame.y + ptrdiff_t(frame.offsetY) * frame.yStride + frame.offsetX;
    const ptrdiff_t chromaOrigin = ptrdiff_t(frame.offsetY / 2) * frame.uvStride + frame.offsetX / 2;
    for (int32_t y = 0; y < height; y += 2)
    {
        const uint8_t* lumaTop = lumaOrigin + ptrdiff_t(y) * frame.yStride;
        // y is even, so y | 1 is simply the next row.
        const uint8_t* lumaBottom = lumaOrigin + ptrdiff_t(y | 1) * frame.yStride;
        // As y is even the division is exact: row 6 with a stride of 100 gives 300, the start of
        // chroma row 3.
        const ptrdiff_t chromaRow = chromaOrigin + (ptrdiff_t(y) * frame.uvStride) / 2;
        const uint8_t* cb = frame.cb + chromaRow;
        const uint8_t* cr = frame.cr + chromaRow;
        // Source row y is image row height - 1 - y; the row below it in memory takes y + 1 (the
        // spare row for the last row of an odd height).
        uint8_t* rowTop = base + ptrdiff_t(m_Height - 1 - y) * ptrdiff_t(rowBytes);
        uint8_t* rowBottom = rowTop - rowBytes;
        int32_t x = 0;
        if (frame.uvStep == 1)
        {
            // Used only when chroma samples are adjacent. It is given the layout and the true
            // start of each pixel, so the one-byte shift is undone for it. The result is the
            // number of columns finished, and the chroma pointers move on by half of that.
            x = ConvertYCbCrRowPairWide(lumaTop, lumaBottom, cb, cr, rowTop + (alphaLast ? 1 : 0), rowBottom + (alphaLast ? 1 : 0), width, layout);
            cb += x / 2;
            cr += x / 2;
        }
        for (; x + 1 < width; x += 2)
        {
            const ChromaTerms terms = TermsOf(*cb, *cr);
            WriteColour(rowTop + x * 4, lumaTop[x], terms);
            WriteColour(rowTop + x * 4 + 4, lumaTop[x + 1], terms);
            WriteColour(rowBottom + x * 4, lumaBottom[x], terms);
            WriteColour(rowBottom + x * 4 + 4, lumaBottom[x + 1], terms);
            cb += frame.uvStep;
            cr += frame.uvStep;
        }
        // An odd width's last column: one pixel of each row from its own chroma sample.
        if (x < width)
        {
            const ChromaTerms terms = TermsOf(*cb, *cr);
            WriteColour(rowTop + x * 4, lumaTop[x], terms);
            WriteColour(rowBottom + x * 4, lumaBottom[x], terms);
        }
    }
}

// Every 4 source bytes hold luma, Cb, luma, Cr for two neighbouring pixels, which share the
// chroma. The row length is in pixels, hence the factor 2 for bytes.
void BaseVideoTexture::ConvertYUYV(const uint8_t* source, int rowLength)
{
    if (m_ImageBuffer == nullptr || source == nullptr || !s_TablesBuilt)
        return;
    const size_t rowBytes = size_t(m_Width) * 4;
    // Counts whole pairs: a width of 640 gives 320, 5 gives 2, and anything below 2 gives none.
    const int32_t pairs = m_Width >= 2 ? ((m_Width - 2) >> 1) + 1 : 0;
    uint8_t* base = reinterpret_cast<uint8_t*>(m_ImageBuffer);
    for (int32_t row = 0; row < m_Height; ++row)
    {
        // The first captured row is the texture's top row.
        uint8_t* out = base + ptrdiff_t(m_Height - 1 - row) * ptrdiff_t(rowBytes);
        const uint8_t* in = source + ptrdiff_t(row) * ptrdiff_t(rowLength) * 2;
        // Returns how many pairs are already done. Each took 4 source bytes and produced 8, so
        // both pointers skip ahead before the scalar loop takes the rest.
        const int32_t widePairs = ConvertYuyvRowWide(in, out, pairs);
        in += ptrdiff_t(widePairs) * 4;
        out += ptrdiff_t(widePairs) * 8;
        for (int32_t pair = widePairs; pair < pairs; ++pair, in += 4, out += 8)
        {
            const ChromaTerms terms = TermsOf(in[1], in[3]);
            out[0] = 255;
            WriteColour(out, in[0], terms);
            out[4] = 255;
            WriteColour(out + 4, in[2], terms);
        }
    }
}

void UpdateVideoTextures()
{
    // A texture's update may destroy textures: walk a copy and skip those gone meanwhile.
    const std::vector<BaseVideoTexture*> snapshot = VideoTextureList();
    for (BaseVideoTexture* texture : snapshot)
    {
        const std::vector<BaseVideoTexture*>& live = VideoTextureList();
        // The pointer is only compared until it is found in the live list, because the object
        // behind it may be gone.
        if (std::find(live.begin(), live.end(), texture) == live.end())
            continue;
        // Cleared for paused textures too, and before Update, so that an upload made during the
        // update leaves the flag set for this frame.
        texture->SetDidUpdateThisFrame(false);
        if (texture->IsPlaying())
            texture->Update();
    }
}

void PauseVideoTextures()
{
    // The loop runs over a temporary copy, so Pause may change the list. Entries are not looked up
    // again as in UpdateVideoTextures, so Pause must not destroy another texture.
    for (BaseVideoTexture* texture : std::vector<BaseVideoTexture*>(VideoTextureList()))
        texture->Pause();
}

void StopVideoTextures()
{
    for (BaseVideoTexture* texture : std::vector<BaseVideoTexture*>(VideoTextureList()))
    {
        texture->Stop();
        // The device copy is dropped after stopping and then created again, in that order. The
        // walk uses a copy of the list, as for pausing.
        texture->UnloadFromGfxDevice(false);
        texture->UploadToGfxDevice();
    }
}

void NotifyVideoTexturesFirst()
{
    // Walks the list itself, not a copy, so NotifyFirst must not create or destroy video textures:
    // a change to the vector would invalidate the loop.
    for (BaseVideoTexture* texture : VideoTextureList())
        texture->NotifyFirst();
}

void NotifyVideoTexturesSecond()
{
    // The same rule holds for NotifySecond, as this loop also runs on the live list.
    for (BaseVideoTexture* texture : VideoTextureList())
        texture->NotifySecond();
}

size_t GetVideoTextureCount()
{
    // Counts textures that have woken and not yet been cleaned up, whether or not they are
    // playing.
    return VideoTextureList().size();
}
