/*
 * Gives the splash configuration two different starting states: construction leaves its switches
 * off and its numbers at zero, while Reset fills in the defaults, so an object meant to hold the
 * defaults needs Reset after construction.
 */
#include "Runtime/Settings/SplashScreenSettings.h"

// Transfer compares a read colour with this value, so changing a channel would stop old data from
// being converted.
const ColorRGBAf kOldSplashBackgroundColor(34.0f / 255.0f, 44.0f / 255.0f, 54.0f / 255.0f, 1.0f);
const ColorRGBAf kDefaultSplashBackgroundColor(35.0f / 255.0f, 31.0f / 255.0f, 32.0f / 255.0f, 1.0f);

SplashScreenSettings::SplashScreenSettings()
    : m_ShowTovanSplashScreen(false)
    , m_ShowTovanSplashLogo(false)
    , m_SplashScreenLogoStyle(0)
    , m_SplashScreenAnimation(0)
    , m_SplashScreenDrawMode(0)
    , m_SplashScreenBackgroundAnimationZoom(0.0f)
    , m_SplashScreenLogoAnimationZoom(0.0f)
    , m_SplashScreenBackgroundLandscapeAspect(0.0f)
    , m_SplashScreenBackgroundPortraitAspect(0.0f)
    , m_SplashScreenOverlayOpacity(0.0f)
{
}

void SplashScreenSettings::Reset()
{
    m_ShowTovanSplashScreen = true;
    m_ShowTovanSplashLogo = true;
    m_SplashScreenLogoStyle = 1;
    m_SplashScreenAnimation = 1;
    m_SplashScreenDrawMode = 0;
    m_SplashScreenBackgroundAnimationZoom = 1.0f;
    m_SplashScreenLogoAnimationZoom = 1.0f;
    m_SplashScreenBackgroundLandscapeAspect = 1.0f;
    m_SplashScreenBackgroundPortraitAspect = 1.0f;
    m_SplashScreenOverlayOpacity = 1.0f;
    // Spans 0 to 1 on both axes, which covers the whole image.
    m_SplashScreenBackgroundLandscapeUvs = Rectf(0.0f, 0.0f, 1.0f, 1.0f);
    m_SplashScreenBackgroundPortraitUvs = Rectf(0.0f, 0.0f, 1.0f, 1.0f);
    m_SplashScreenLogos.clear_dealloc();
    m_SplashScreenBackgroundLandscape = TextureReference();
    m_SplashScreenBackgroundPortrait = TextureReference();
    // The same colour that Transfer puts in place of the old default, so reset and converted
    // settings agree.
    m_SplashScreenBackgroundColor = kDefaultSplashBackgroundColor;
    m_VirtualRealitySplashScreen = TextureReference();
}
