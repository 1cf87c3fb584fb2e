#pragma once
// The base of the textures whose pixels change while the game runs (movies and webcams): a CPU
// image of the current frame with one spare row in front of it, the GPU texture that shows it,
// the conversions of decoded YCbCr pictures into that image, and the process-wide list through
// which the engine updates, pauses and stops every video texture at once.
// Threads: main thread only.
#include <cstdint>
#include "Runtime/Graphics/Texture/Texture.h"

// A decoded picture handed to ConvertYCbCr420: 8-bit planes, the picture's size and its offset
// inside the coded planes; the chroma pointers advance by chromaStep per two luma pixels.
struct YCbCrFrame
{
    const uint8_t* y = nullptr;
    const uint8_t* cb = nullptr;
    const uint8_t* cr = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    int32_t yStride = 0;
    int32_t uvStride = 0;
    int32_t offsetX = 0;
    int32_t offsetY = 0;
    int32_t uvStep = 1;
};

class BaseVideoTexture : public Texture
{
    DECLARE_OBJECT_CLASS_WITHOUT_TRANSFER(BaseVideoTexture, Texture)
public:
    BaseVideoTexture(MemLabelIdentifier label, ObjectCreationMode mode);
    ~BaseVideoTexture() override;

    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    size_t GetRuntimeMemorySize() const override { return size_t(m_Width) * size_t(m_Height) * 4; }
    int GetDataWidth() const override { return m_Width; }
    int GetDataHeight() const override { return m_Height; }
    int GetDimension() const override { return kTexDim2D; }
    void UnloadFromGfxDevice(bool) override {}
    void UploadToGfxDevice() override {}
    bool ExtractImage(ImageReference& destination, ImageBlitMode mode, bool chooseMip, int image) const override;

    // Allocates an opaque black image of the size (the caller releases an older one first) and
    // uploads it. Zero or overflowing sizes are refused with a logged error and leave no image.
    virtual void InitVideoMemory(int width, int height);
    virtual void ReleaseVideoMemory();
    // The first pixel of the bottom row, or null.
    virtual uint32_t* GetImageBuffer() const { return m_ImageBuffer; }
    // The whole image over the GPU texture, as one sub-image upload.
    virtual void UploadTextureData();
    // Fetches a new frame; called by the list update while playing.
    virtual void Update() = 0;
    virtual void Play() { m_IsPlaying = true; }
    virtual void Pause() { m_IsPlaying = false; }
    virtual void Stop() { m_IsPlaying = false; }
    virtual bool IsPlaying() const { return m_IsPlaying; }
    // Two notifications that no video texture gives behaviour to.
    virtual void NotifyFirst() {}
    virtual void NotifySecond() {}
    virtual int GetVideoRotationAngle() const { return 0; }
    virtual bool IsVideoVerticallyMirrored() const { return false; }
    // 5 "ARGB 32 bit" here and for webcams, 4 "RGBA 32 bit" for movies.
    virtual TextureFormat GetBufferTextureFormat() const { return TextureFormat::ARGB32; }

    // A new texture from the pixels (replacing the GPU texture), or the image again when the device
    // needs the texture back.
    void UploadImage(const uint32_t* pixels);
    void ReuploadImage();

    // Fill the image; they do not upload. ConvertYUYV reads packed Y0 Cb Y1 Cr rows whose length
    // (in pixels) is rowLength and always writes "ARGB 32 bit".
    void ConvertYCbCr420(const YCbCrFrame& frame);
    void ConvertYUYV(const uint8_t* source, int rowLength);
    void ConvertYUYV(const uint8_t* source) { ConvertYUYV(source, m_Width); }

    bool DidUpdateThisFrame() const { return m_DidUpdateThisFrame; }
    void SetDidUpdateThisFrame(bool value) { m_DidUpdateThisFrame = value; }
    bool IsReadable() const override { return m_IsReadable; }

protected:
    void SetPlayingFlag(bool playing) { m_IsPlaying = playing; }

private:
    void ApplyVideoSamplerSettings();
    int32_t GetDeviceColorSpace() const;

    uint32_t* m_ImageBuffer = nullptr;
    int32_t m_Width = 16;
    int32_t m_Height = 16;
    bool m_IsPlaying = false;
    bool m_DidUpdateThisFrame = false;
    bool m_IsReadable = true;
};

// The list operations over every live video texture, in list order.
void UpdateVideoTextures();
void PauseVideoTextures();
void StopVideoTextures();
void NotifyVideoTexturesFirst();
void NotifyVideoTexturesSecond();
// How many video textures are alive (awake and not yet cleaned up).
size_t GetVideoTextureCount();
