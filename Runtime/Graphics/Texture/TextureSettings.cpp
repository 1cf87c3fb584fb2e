/*
 * Sampling settings are clamped, reduced to what the graphics caps report, and sent to a device as
 * one parameter block. ApplyTextureSettingsToCurrentDevice picks the device and hands over to
 * ApplyTextureSettings, which sends what ReduceTextureSettings computes and leaves the caller's
 * settings unchanged. The validate and adjust functions edit settings in place and are not called
 * on that path, so a caller that needs their effect runs them first. The anisotropy limits and the
 * warning flag are process-wide statics, shared by every texture.
 */
#include "Runtime/Graphics/Texture/TextureSettings.h"
#include <algorithm>
#include <cmath>
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/Interface/TextureUploadTypes.h"
#include "Runtime/Shaders/GraphicsCaps.h"

namespace
{
int32_t s_AnisoMinimum = 1;
int32_t s_AnisoMaximum = 16;
bool s_MirrorOnceWarningPrinted = false;

int32_t ClampWrap(int32_t wrap) { return std::clamp(wrap, int32_t(kTexWrapRepeat), int32_t(kTexWrapMirrorOnce)); }

void WarnMirrorOnceOnce()
{
    // Once set, the flag keeps later reductions silent until ResetMirrorOnceWarningForTests clears
    // it.
    if (s_MirrorOnceWarningPrinted)
        return;
    s_MirrorOnceWarningPrinted = true;
    PrintConsole("WARNING: Using mirror once wrap mode which is not supported by the platform. Using mirror wrap mode instead.\n");
}
}

void SetAnisoLimits(int32_t minimum, int32_t maximum)
{
    if (minimum < 1)
        ErrorString("gUserMinAniso < 1");
    if (maximum > 16)
        ErrorString("gUserMaxAniso > 16");
    // Storing new limits sends nothing to a device; a texture takes them up when its settings are
    // next reduced.
    s_AnisoMinimum = minimum;
    s_AnisoMaximum = maximum;
}

void GetAnisoLimits(int32_t& minimum, int32_t& maximum)
{
    minimum = s_AnisoMinimum;
    maximum = s_AnisoMaximum;
}

void ValidateTextureSettings(GLTextureSettings& settings)
{
    settings.m_FilterMode = std::clamp(settings.m_FilterMode, int32_t(kTexFilterNearest), int32_t(kTexFilterTrilinear));
    settings.m_WrapU = ClampWrap(settings.m_WrapU);
    settings.m_WrapV = ClampWrap(settings.m_WrapV);
    settings.m_WrapW = ClampWrap(settings.m_WrapW);
}

void AdjustSettingsForTextureFormat(GLTextureSettings& settings, TextureFormat format)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    const bool half = int32_t(format) >= 15 && int32_t(format) <= 17;
    // Falling back to nearest also switches anisotropy off, since GetEffectiveAnisotropy returns 1
    // for that filter. For both effects this must run before the settings are reduced.
    if ((half && !caps.hasHalfFloatFiltering) || (IsFloatTextureFormat(format) && !caps.hasFloatFiltering))
        settings.m_FilterMode = kTexFilterNearest;
}

void AdjustSettingsForRenderTextureFormat(GLTextureSettings& settings, int32_t renderTextureFormat)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    const int32_t f = renderTextureFormat;
    const bool half = f == 2 || f == 13 || f == 15;
    const bool single = f == 11 || f == 12 || f == 14;
    if ((half && !caps.hasHalfFloatFiltering) || (single && !caps.hasFloatFiltering) || (f == 1 && !caps.hasRenderTextureFormat1Filtering))
        settings.m_FilterMode = kTexFilterNearest;
}

int32_t GetEffectiveAnisotropy(const GLTextureSettings& settings)
{
    // Zero opts a texture out of the global minimum, and so does nearest filtering. With limits 4
    // and 8, an m_Aniso of 2 becomes 4 and 16 becomes 8, but 0 still gives 1.
    if (settings.m_Aniso == 0 || settings.m_FilterMode == kTexFilterNearest)
        return 1;
    int32_t aniso = std::max(settings.m_Aniso, s_AnisoMinimum);
    if (aniso >= s_AnisoMinimum)
        aniso = std::min(aniso, s_AnisoMaximum);
    return aniso;
}

GfxTextureParams ReduceTextureSettings(const GLTextureSettings& settings, int32_t dimension, bool hasMipMaps,
                                       int32_t colorSpace, int32_t shadowSamplingMode, bool isNonPowerOfTwo)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    GfxTextureParams params = {};
    params.dimension = dimension;
    params.wrapU = ClampWrap(settings.m_WrapU);
    params.wrapV = ClampWrap(settings.m_WrapV);
    params.wrapW = ClampWrap(settings.m_WrapW);
    // This has to come before the mirror-once step: axes forced to clamp here no longer ask for
    // mirror once, so they neither warn nor get replaced. Other dimensions keep their wrap modes
    // whatever npotSupport says.
    if (isNonPowerOfTwo && dimension == kTexDim2D && caps.npotSupport <= 1)
        params.wrapU = params.wrapV = params.wrapW = kTexWrapClamp;
    if (!caps.hasMirrorOnceWrap)
    {
        if (params.wrapU == kTexWrapMirrorOnce || params.wrapV == kTexWrapMirrorOnce || params.wrapW == kTexWrapMirrorOnce)
        {
            WarnMirrorOnceOnce();
            // The loop goes through pointers into params so that only the axes asking for mirror
            // once change; the others keep their mode.
            for (int32_t* wrap : {&params.wrapU, &params.wrapV, &params.wrapW})
                if (*wrap == kTexWrapMirrorOnce)
                    *wrap = kTexWrapMirror;
        }
    }
    params.filterMode = settings.m_FilterMode;
    // Trilinear differs from bilinear only by blending between mip levels, so without mips nothing
    // is lost.
    if (params.filterMode == kTexFilterTrilinear && !hasMipMaps)
        params.filterMode = kTexFilterBilinear;
    params.anisoLevel = GetEffectiveAnisotropy(settings);
    params.mipBias = settings.m_MipBias;
    params.hasMipMaps = hasMipMaps ? 1 : 0;
    params.colorSpace = colorSpace;
    params.shadowSamplingMode = shadowSamplingMode;
    return params;
}

void ApplyTextureSettings(const GLTextureSettings& settings, GfxDevice& device, int32_t textureId, int32_t dimension,
                          bool hasMipMaps, int32_t colorSpace, int32_t shadowSamplingMode, bool isNonPowerOfTwo)
{
    device.SetTextureParams(textureId, ReduceTextureSettings(settings, dimension, hasMipMaps, colorSpace, shadowSamplingMode, isNonPowerOfTwo));
}

void ApplyTextureSettingsToCurrentDevice(const GLTextureSettings& settings, int32_t textureId, int32_t dimension,
                                         bool hasMipMaps, int32_t colorSpace, int32_t shadowSamplingMode, bool isNonPowerOfTwo)
{
    GfxDevice* device = GetThreadOrMainGfxDevice();
    if (device != nullptr)
        ApplyTextureSettings(settings, *device, textureId, dimension, hasMipMaps, colorSpace, shadowSamplingMode, isNonPowerOfTwo);
}

void ResetMirrorOnceWarningForTests() { s_MirrorOnceWarningPrinted = false; }
