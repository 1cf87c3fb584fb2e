#pragma once
// A texture's sampling settings, the process-wide anisotropy limits that clamp them, and the one
// step that reduces them to what the device and format support and hands them to the device.
#include <cstdint>
#include "Runtime/Image/TextureFormat.h"
#include "Runtime/Transfer/SerializeMacros.h"

class GfxDevice;
struct GfxTextureParams;

enum TextureFilterMode : int32_t
{
    kTexFilterNearest = 0,
    kTexFilterBilinear = 1,
    kTexFilterTrilinear = 2,
};

enum TextureWrapMode : int32_t
{
    kTexWrapRepeat = 0,
    kTexWrapClamp = 1,
    kTexWrapMirror = 2,
    kTexWrapMirrorOnce = 3,
};

enum TextureDimension : int32_t
{
    kTexDimNone = 0,
    kTexDimAny = 1,
    kTexDim2D = 2,
    kTexDim3D = 3,
    kTexDimCUBE = 4,
    kTexDim2DArray = 5,
    kTexDimCubeArray = 6,
};

// Textures that do not ask for depth comparison.
const int32_t kShadowSamplingNone = 2;

struct GLTextureSettings
{
    int32_t m_FilterMode = kTexFilterBilinear;
    int32_t m_Aniso = 1;
    float m_MipBias = 0.0f;
    int32_t m_WrapU = kTexWrapRepeat;
    int32_t m_WrapV = kTexWrapRepeat;
    int32_t m_WrapW = kTexWrapRepeat;

    DECLARE_SERIALIZE_NO_PPTR(GLTextureSettings)
};

// The global limits start at (1, 16). Values outside the sane range are logged and stored anyway.
void SetAnisoLimits(int32_t minimum, int32_t maximum);
void GetAnisoLimits(int32_t& minimum, int32_t& maximum);

void ValidateTextureSettings(GLTextureSettings& settings);
// Point filtering for half and float formats the device cannot filter.
void AdjustSettingsForTextureFormat(GLTextureSettings& settings, TextureFormat format);
// The same for render-texture formats: point filtering for half, float and depth formats the
// device cannot filter.
void AdjustSettingsForRenderTextureFormat(GLTextureSettings& settings, int32_t renderTextureFormat);
// The anisotropy the apply step sends under the current limits.
int32_t GetEffectiveAnisotropy(const GLTextureSettings& settings);
// The parameters the apply step sends, without sending them (prints the mirror-once warning).
GfxTextureParams ReduceTextureSettings(const GLTextureSettings& settings, int32_t dimension, bool hasMipMaps,
                                       int32_t colorSpace, int32_t shadowSamplingMode, bool isNonPowerOfTwo);
void ApplyTextureSettings(const GLTextureSettings& settings, GfxDevice& device, int32_t textureId, int32_t dimension,
                          bool hasMipMaps, int32_t colorSpace, int32_t shadowSamplingMode, bool isNonPowerOfTwo);
// The calling thread's device, else the main device; nothing without a device.
void ApplyTextureSettingsToCurrentDevice(const GLTextureSettings& settings, int32_t textureId, int32_t dimension,
                                         bool hasMipMaps, int32_t colorSpace, int32_t shadowSamplingMode, bool isNonPowerOfTwo);

// Tests: lets the mirror-once warning print again.
void ResetMirrorOnceWarningForTests();

template<class TransferFunction>
void GLTextureSettings::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    TRANSFER(m_FilterMode);
    TRANSFER(m_Aniso);
    TRANSFER(m_MipBias);
    if constexpr (requires { transfer.IsOldVersion(1); })
    {
        // Data of version 1 kept one wrap mode for all three axes.
        if (transfer.IsOldVersion(1))
        {
            int32_t m_WrapMode = m_WrapU;
            TRANSFER(m_WrapMode);
            m_WrapU = m_WrapV = m_WrapW = m_WrapMode;
            return;
        }
    }
    TRANSFER(m_WrapU);
    TRANSFER(m_WrapV);
    TRANSFER(m_WrapW);
}
