// The render settings' stored form: class version 8, 27 fields directly under the root, and the
// upgrades of older data (versions 1 to 7) applied after every field was read.
#include "Runtime/Camera/Environment/RenderSettings.h"
#include "Runtime/Camera/Light/Light.h"
#include "Runtime/Graphics/Texture/Cubemap.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Image/TextureDecodeValues.h"
#include "Runtime/Shaders/GraphicsHooks.h"
#include "Runtime/ShaderRuntime/Material.h"
#include "Runtime/Transfer/Transfer.h"

namespace
{
void ScaleColor(ColorRGBAf& color, float factor)
{
    for (int i = 0; i < 4; ++i)
        color[i] *= factor;
}
}

template<class TransferFunction>
void RenderSettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(8);
    TRANSFER_WITH_FLAGS(m_Fog, kAlignBytesFlag);
    TRANSFER(m_FogColor);
    TRANSFER(m_FogMode);
    TRANSFER(m_FogDensity);
    TRANSFER(m_LinearFogStart);
    TRANSFER(m_LinearFogEnd);
    TRANSFER(m_AmbientSkyColor);
    TRANSFER(m_AmbientEquatorColor);
    TRANSFER(m_AmbientGroundColor);
    TRANSFER(m_AmbientIntensity);
    TRANSFER_WITH_FLAGS(m_AmbientMode, kAlignBytesFlag);
    TRANSFER(m_SubtractiveShadowColor);
    TRANSFER(m_SkyboxMaterial);
    TRANSFER(m_HaloStrength);
    TRANSFER(m_FlareStrength);
    TRANSFER(m_FlareFadeSpeed);
    TRANSFER(m_HaloTexture);
    TRANSFER(m_SpotCookie);
    TRANSFER(m_DefaultReflectionMode);
    TRANSFER(m_DefaultReflectionResolution);
    TRANSFER(m_ReflectionBounces);
    TRANSFER(m_ReflectionIntensity);
    TRANSFER(m_CustomReflection);
    TRANSFER(m_AmbientProbe);
    TRANSFER(m_GeneratedSkyboxReflection);
    TRANSFER(m_Sun);
    TRANSFER(m_IndirectSpecularColor);
    TransferConversions(transfer);
}

template<class TransferFunction>
void RenderSettings::TransferConversions(TransferFunction& transfer)
{
    // Version 1 kept one ambient colour; it is the flat ambient of every direction.
    if (transfer.IsVersionSmallerOrEqual(1))
    {
        transfer.Transfer(m_AmbientSkyColor, "m_AmbientLight");
        m_AmbientMode = kAmbientModeFlat;
        m_AmbientEquatorColor = m_AmbientSkyColor;
        m_AmbientGroundColor = m_AmbientSkyColor;
    }
    // Up to version 4 the flat ambient lived in the equator colour.
    if (transfer.IsVersionSmallerOrEqual(4) && m_AmbientMode == kAmbientModeFlat)
        m_AmbientSkyColor = m_AmbientEquatorColor;
    // Up to version 5 the intensities were linear values.
    if (transfer.IsVersionSmallerOrEqual(5))
    {
        if (m_AmbientMode != kAmbientModeTrilight && GetActiveColorSpace() == kLinearColorSpace)
            m_AmbientIntensity = LinearToGammaValue(m_AmbientIntensity);
        m_ReflectionIntensity = LinearToGammaValue(m_ReflectionIntensity);
    }
    // Up to version 6 the intensity scaled the colours when they were used.
    if (transfer.IsVersionSmallerOrEqual(6))
    {
        ScaleColor(m_AmbientSkyColor, m_AmbientIntensity);
        ScaleColor(m_AmbientEquatorColor, m_AmbientIntensity);
        ScaleColor(m_AmbientGroundColor, m_AmbientIntensity);
    }
    if (transfer.IsVersionSmallerOrEqual(7))
        transfer.Transfer(m_SubtractiveShadowColor, "m_MixedShadowColor");
}
IMPLEMENT_TRANSFERS(RenderSettings)
