#pragma once
// Copies a rectangle of a texture into the bound draw framebuffer by drawing one triangle that
// covers the viewport with a small generated program. One per GL context, built on first use.
#include <cstdint>

class GfxDeviceGLES;
class GLFunctionsGLES;
struct DeviceDepthState;
struct DeviceStencilState;
struct DeviceBlendState;
struct DeviceRasterState;

// The source texts of a blit program for a GL level.
struct TextureBlitterSources
{
    char vertex[1024];
    char fragment[1536];
};
// Float variant: alphaMode 0 opaque, 1 keep alpha; sRGBMode 1 converts linear to sRGB.
void BuildTextureBlitterSources(int32_t glLevel, int32_t alphaMode, int32_t sRGBMode, TextureBlitterSources& sources);
// Pure-integer variant (integerKind 1 unsigned, 2 signed): fetches texels unfiltered and writes
// an integer colour, as integer attachments need.
void BuildIntegerTextureBlitterSources(int32_t glLevel, int32_t integerKind, TextureBlitterSources& sources);

class TextureBlitter
{
public:
    // Builds the program unless one exists; true when a program name exists.
    bool Init(GfxDeviceGLES& device, int32_t alphaMode, int32_t sRGBMode);
    bool Init(GfxDeviceGLES& device, int32_t sRGBMode) { return Init(device, 0, sRGBMode); }
    bool InitInteger(GfxDeviceGLES& device, int32_t integerKind);
    // uvOffsetAndScale: offset in x, y, scale in z, w.
    void Blit(GfxDeviceGLES& device, int32_t textureId, const float* uvOffsetAndScale);
    void BlitFull(GfxDeviceGLES& device, int32_t textureId);
    void BlitRect(GfxDeviceGLES& device, int32_t textureWidth, int32_t textureHeight, int32_t textureId,
                  int32_t srcX, int32_t srcY, int32_t srcWidth, int32_t srcHeight, int32_t dstX, int32_t dstY, int32_t dstWidth, int32_t dstHeight);
    void Release(GLFunctionsGLES& api);
    // A different sRGB mode releases the program so that the next Init rebuilds it.
    void SetMode(GLFunctionsGLES& api, int32_t sRGBMode);
    uint32_t GetProgram() const { return m_Program; }
    int32_t GetIntegerKind() const { return m_IntegerKind; }

private:
    bool Build(GfxDeviceGLES& device, const TextureBlitterSources& sources);

    uint32_t m_Program = 0;
    uint32_t m_VertexBuffer = 0;
    uint32_t m_IndexBuffer = 0;
    int32_t m_TextureLocation = 0;
    int32_t m_UVLocation = 0;
    const DeviceDepthState* m_DepthState = nullptr;
    const DeviceStencilState* m_StencilState = nullptr;
    const DeviceBlendState* m_BlendState = nullptr;
    const DeviceRasterState* m_RasterState = nullptr;
    uint8_t m_SRGBMode = 0;
    int32_t m_IntegerKind = 0;
};
