#pragma once
// The start-up splash screen's configuration and the per-device VR options. Both are stored
// inside the player settings: the splash fields inline among its own fields, the VR options
// under "vrSettings".
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Math/ColorRGBAf.h"
#include "Runtime/Math/Rectf.h"
#include "Runtime/Settings/PlayerSettingsReferences.h"
#include "Runtime/Transfer/SerializeMacros.h"

// Meta flag of small records that text forms write on one line (colours, 2D points).
const TransferMetaFlags kInlineRecordFlag = 0x200000;

struct SplashScreenLogo
{
    SpriteReference logo;
    float duration = 0.0f;

    DECLARE_SERIALIZE(SplashScreenLogo)
};

template<class TransferFunction>
void SplashScreenLogo::Transfer(TransferFunction& transfer)
{
    TRANSFER(logo);
    TRANSFER(duration);
    transfer.Align();
}

// The background colour older settings carried as their default; reads of such data take the
// current default instead.
extern const ColorRGBAf kOldSplashBackgroundColor;
extern const ColorRGBAf kDefaultSplashBackgroundColor;

class SplashScreenSettings
{
public:
    SplashScreenSettings();
    // Every default; the logo list's storage is released.
    void Reset();

    float GetBackgroundLandscapeAspect() const { return m_SplashScreenBackgroundLandscapeAspect; }
    float GetBackgroundPortraitAspect() const { return m_SplashScreenBackgroundPortraitAspect; }
    Rectf& GetBackgroundLandscapeUvs() { return m_SplashScreenBackgroundLandscapeUvs; }
    Rectf& GetBackgroundPortraitUvs() { return m_SplashScreenBackgroundPortraitUvs; }
    InstanceID GetBackgroundLandscape() const { return m_SplashScreenBackgroundLandscape.GetInstanceID(); }
    InstanceID GetBackgroundPortrait() const { return m_SplashScreenBackgroundPortrait.GetInstanceID(); }

    // The fields in stored order, without a node of their own; the caller's node is the player
    // settings' root, whose version tells whether the old default colour is converted.
    template<class TransferFunction> void Transfer(TransferFunction& transfer);

    bool m_ShowTovanSplashScreen;
    bool m_ShowTovanSplashLogo;
    int32_t m_SplashScreenLogoStyle;
    int32_t m_SplashScreenAnimation;
    int32_t m_SplashScreenDrawMode;
    float m_SplashScreenBackgroundAnimationZoom;
    float m_SplashScreenLogoAnimationZoom;
    float m_SplashScreenBackgroundLandscapeAspect;
    float m_SplashScreenBackgroundPortraitAspect;
    float m_SplashScreenOverlayOpacity;
    Rectf m_SplashScreenBackgroundLandscapeUvs;
    Rectf m_SplashScreenBackgroundPortraitUvs;
    dynamic_array<SplashScreenLogo> m_SplashScreenLogos;
    TextureReference m_SplashScreenBackgroundLandscape;
    TextureReference m_SplashScreenBackgroundPortrait;
    ColorRGBAf m_SplashScreenBackgroundColor;
    TextureReference m_VirtualRealitySplashScreen;
};

namespace splash_detail
{
// A rectangle as the splash record stores it: a "Rectf" node of version 2.
struct StoredRect
{
    float x, y, width, height;
    DECLARE_SERIALIZE_NO_PPTR(Rectf)
};
template<class TransferFunction>
void StoredRect::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    TRANSFER(x);
    TRANSFER(y);
    TRANSFER(width);
    TRANSFER(height);
}

template<class TransferFunction>
void TransferRect(TransferFunction& transfer, Rectf& rect, const char* name)
{
    StoredRect stored{rect.x, rect.y, rect.width, rect.height};
    transfer.Transfer(stored, name);
    if constexpr (TransferFunction::kIsReading)
        rect = Rectf(stored.x, stored.y, stored.width, stored.height);
}
}

template<class TransferFunction>
void SplashScreenSettings::Transfer(TransferFunction& transfer)
{
    TRANSFER_WITH_FLAGS(m_SplashScreenBackgroundColor, kInlineRecordFlag);
    if constexpr (TransferFunction::kIsReading)
        if (transfer.IsVersionSmallerOrEqual(12) && m_SplashScreenBackgroundColor == kOldSplashBackgroundColor)
            m_SplashScreenBackgroundColor = kDefaultSplashBackgroundColor;
    TRANSFER(m_ShowTovanSplashScreen);
    TRANSFER(m_ShowTovanSplashLogo);
    transfer.Align();
    TRANSFER(m_SplashScreenOverlayOpacity);
    TRANSFER(m_SplashScreenAnimation);
    TRANSFER(m_SplashScreenLogoStyle);
    TRANSFER(m_SplashScreenDrawMode);
    transfer.Align();
    TRANSFER(m_SplashScreenBackgroundAnimationZoom);
    TRANSFER(m_SplashScreenLogoAnimationZoom);
    TRANSFER(m_SplashScreenBackgroundLandscapeAspect);
    TRANSFER(m_SplashScreenBackgroundPortraitAspect);
    splash_detail::TransferRect(transfer, m_SplashScreenBackgroundLandscapeUvs, "m_SplashScreenBackgroundLandscapeUvs");
    splash_detail::TransferRect(transfer, m_SplashScreenBackgroundPortraitUvs, "m_SplashScreenBackgroundPortraitUvs");
    TRANSFER_WITH_FLAGS(m_SplashScreenLogos, kAlignBytesFlag);
    TRANSFER(m_SplashScreenBackgroundLandscape);
    TRANSFER(m_SplashScreenBackgroundPortrait);
    TRANSFER(m_VirtualRealitySplashScreen);
}

// Options of VR devices: stored and handed on, not acted on by this player.
struct VRDeviceNone
{
    DECLARE_SERIALIZE_NO_PPTR(DeviceNone)
};
template<class TransferFunction>
void VRDeviceNone::Transfer(TransferFunction&)
{
}

struct VRCardboardSettings
{
    int32_t depthFormat = 0;
    bool enableTransitionView = false;
    DECLARE_SERIALIZE_NO_PPTR(Google)
};
template<class TransferFunction>
void VRCardboardSettings::Transfer(TransferFunction& transfer)
{
    TRANSFER(depthFormat);
    transfer.Align();
    TRANSFER(enableTransitionView);
}

struct VRDaydreamSettings
{
    int32_t depthFormat = 0;
    bool useSustainedPerformanceMode = false;
    bool enableVideoLayer = false;
    bool useProtectedVideoMemory = false;
    DECLARE_SERIALIZE_NO_PPTR(Google)
};
template<class TransferFunction>
void VRDaydreamSettings::Transfer(TransferFunction& transfer)
{
    TRANSFER(depthFormat);
    TRANSFER(useSustainedPerformanceMode);
    TRANSFER(enableVideoLayer);
    TRANSFER(useProtectedVideoMemory);
    transfer.Align();
}

struct VRHoloLensSettings
{
    int32_t depthFormat = 1;
    DECLARE_SERIALIZE_NO_PPTR(HoloLens)
};
template<class TransferFunction>
void VRHoloLensSettings::Transfer(TransferFunction& transfer)
{
    TRANSFER(depthFormat);
}

struct VRSettings
{
    VRDeviceNone none;
    VRCardboardSettings cardboard;
    VRDaydreamSettings daydream;
    VRHoloLensSettings hololens;

    void Reset() { *this = VRSettings(); }
    DECLARE_SERIALIZE_NO_PPTR(VRSettings)
};
template<class TransferFunction>
void VRSettings::Transfer(TransferFunction& transfer)
{
    TRANSFER_WITH_FLAGS(none, kAlignBytesFlag);
    TRANSFER_WITH_FLAGS(cardboard, kAlignBytesFlag);
    TRANSFER_WITH_FLAGS(daydream, kAlignBytesFlag);
    TRANSFER_WITH_FLAGS(hololens, kAlignBytesFlag);
}
