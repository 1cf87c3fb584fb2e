#pragma once
// The texture identity of a reduced-resolution back buffer: a GPU texture id and a size but no
// pixels of its own. When the device renders into a smaller back buffer, the frame reaches the
// window through an ordinary textured draw of this texture with a copy material; the device binds
// the reduced buffer's colour surface under this texture's id.
// Main thread only.
#include "Runtime/Graphics/Texture/Texture.h"

class Material;

class LowerResBlitTexture final : public Texture
{
    DECLARE_OBJECT_CLASS_WITHOUT_TRANSFER(LowerResBlitTexture, Texture)
public:
    LowerResBlitTexture(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

    void MainThreadCleanup() override;
    // The device texture's sampling is not the object's to set.
    void ApplySettings() override {}
    int GetDataWidth() const override { return m_DataWidth; }
    int GetDataHeight() const override { return m_DataHeight; }
    int GetDimension() const override { return kTexDim2D; }
    void UnloadFromGfxDevice(bool) override {}
    void UploadToGfxDevice() override {}
    bool ExtractImage(ImageReference&, ImageBlitMode, bool, int) const override { return false; }

    // Takes the screen's size; the texel size follows in single precision.
    void SetSize(int width, int height);

private:
    int32_t m_DataWidth = 0;
    int32_t m_DataHeight = 0;
};

// The screen's blit texture, made on first use; it and its copy material live until clean-up.
LowerResBlitTexture* GetLowerResBlitTexture();
Material* GetLowerResBlitMaterial();
// Refreshes the texture's size from the screen, makes the copy material on first use and applies
// its first pass: the pass's result for the present, -1 when it could not be applied.
int32_t SetupLowerResBlit();
// The reduced surfaces went away: the device texture under the blit texture's id goes with them;
// the object stays for the next one.
void ReleaseLowerResBlitDeviceTexture();
// Destroys the texture and the material.
void CleanupLowerResBlit();
