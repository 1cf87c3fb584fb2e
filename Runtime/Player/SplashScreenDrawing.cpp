// One splash frame: the background (colour or slowly zooming texture), the current logo and
// the engine logo beneath it, each fading in and out, then the present.
#include "Runtime/Player/SplashScreen.h"
#include <algorithm>
#include <cmath>
#include "Runtime/Player/FramePresentation.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/Player/PlayerGraphicsDevice.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/Settings/ScreenManager.h"
#include "Runtime/Player/SplashScreenInternal.h"
#include "Runtime/Shaders/GraphicsHooks.h"

namespace
{
const int32_t kMetalRenderer = 16;
const int32_t kVulkanRenderer = 21;
const int32_t kLinearColorSpace = 1;
const float kLogoFadeSeconds = 0.8f;
const float kEngineLogoStripHeight = 0.21f;

// The sRGB curve: a straight line near zero and a power of 2.4 above it, so 0.5 becomes about
// 0.214. Values above 1 follow a plain power of 2.2 instead.
float SRGBToLinear(float x)
{
    if (x <= 0.04045f)
        return x / 12.92f;
    if (x < 1.0f)
        return powf((x + 0.055f) / 1.055f, 2.4f);
    if (x == 1.0f)
        return 1.0f;
    return powf(x, 2.2f);
}

// Devices whose back buffer converts to sRGB on write want linear tints in a linear project.
void ToDeviceColorSpace(ColorRGBAf& color)
{
    GfxDevice* device = GetPlayerGfxDevice();
    if (device == nullptr || GetActiveColorSpace() != kLinearColorSpace)
        return;
    int32_t renderer = device->GetRenderer();
    if (renderer != kMetalRenderer && renderer != kVulkanRenderer)
        return;
    // Alpha is left as it is, since the sRGB curve applies to the colour channels alone.
    color.r = SRGBToLinear(color.r);
    color.g = SRGBToLinear(color.g);
    color.b = SRGBToLinear(color.b);
}

// Passes all four channels on at half, so opaque white arrives as 0.5 in each; callers give the
// plain colour. Any conversion to linear has to come first, because the curve is not proportional
// and halving before it would give another colour. A renderer must be installed.
void DrawSplashQuad(const Rectf& rect, InstanceID texture, const ColorRGBAf& tint, const Rectf& uvs)
{
    ColorRGBAf halved(tint.r * 0.5f, tint.g * 0.5f, tint.b * 0.5f, tint.a * 0.5f);
    GetSplashScreenRenderer()->DrawQuad(rect, texture, halved, uvs);
}

// One logo to draw: area is in screen pixels with the origin at the bottom left, scale shrinks it
// to the box the logo is fitted into, and start and end are times on the splash clock that bound
// the fades.
struct SplashLogoDraw
{
    Rectf area;
    InstanceID texture;
    Rectf uvs;
    bool zoom;
    bool bottomAligned;
    ColorRGBAf tint;
    float aspect;
    float scale;
    double start;
    double end;
};

// Takes its own copy of the logo because it writes the faded alpha, the zoomed scale and the
// converted tint into it.
void DrawSplashLogo(SplashLogoDraw logo, double now, float logoZoom)
{
    // Written as a negated comparison so that a NaN aspect is refused along with zero and negative
    // ones; the fit below divides by it.
    if (logo.texture == kInstanceIDNone || !(logo.aspect > 0.0f))
        return;
    // The nearer of the two ends sets the fade. A 2 second logo is at 0.5 after 0.4 s, full from
    // 0.8 to 1.2 s and at 0.25 after 1.8 s. Outside its time the value is negative and nothing is
    // drawn.
    float fade = float(std::min(logo.end - now, now - logo.start)) / kLogoFadeSeconds;
    if (!(fade > 0.0f))
        return;
    logo.tint.a = std::min(fade, 1.0f);
    // The divisor falls to 1 as the end nears, so the logo grows slowly to its full scale. With a
    // zoom of 0.6 and 5 seconds left, the factor is 1 / 1.15, about 0.87.
    if (logo.zoom)
        logo.scale *= 1.0f / (0.05f * logoZoom * float(logo.end - now) + 1.0f);
    float boxWidth = logo.scale * logo.area.width;
    float boxHeight = logo.scale * logo.area.height;
    float boxX = logo.area.x + (logo.area.width - boxWidth) * 0.5f;
    float boxY = logo.bottomAligned ? logo.area.y : logo.area.y + (logo.area.height - boxHeight) * 0.5f;
    float width = boxWidth;
    float height = boxHeight;
    // Fits the logo inside the box without distortion. In a 400 x 200 box, an aspect of 1 gives
    // 200 x 200 and an aspect of 4 gives 400 x 100, centred in the box.
    if (boxWidth > boxHeight * logo.aspect)
        width = boxHeight * logo.aspect;
    else
        height = boxWidth / logo.aspect;
    Rectf fitted(boxX + (boxWidth - width) * 0.5f, boxY + (boxHeight - height) * 0.5f, width, height);
    ToDeviceColorSpace(logo.tint);
    DrawSplashQuad(fitted, logo.texture, logo.tint, logo.uvs);
}

void DrawBackground(const SplashScreenSettings& settings, const SplashScreenState& splash, ColorRGBAf tint, float width, float height, double now)
{
    SplashScreenRenderer& renderer = *GetSplashScreenRenderer();
    InstanceID landscape = settings.GetBackgroundLandscape();
    // The landscape texture decides for both orientations: without it the screen is filled with
    // the plain tint and the portrait texture is not considered.
    if (landscape == kInstanceIDNone || !renderer.TextureExists(landscape))
    {
        DrawSplashQuad(Rectf(0.0f, 0.0f, width, height), renderer.GetWhiteTexture(), tint, Rectf(0.0f, 0.0f, 1.0f, 1.0f));
        return;
    }
    InstanceID portrait = settings.GetBackgroundPortrait();
    bool usePortrait = portrait != kInstanceIDNone && renderer.TextureExists(portrait) && height > width;
    InstanceID texture = usePortrait ? portrait : landscape;
    float aspect = usePortrait ? settings.m_SplashScreenBackgroundPortraitAspect : settings.m_SplashScreenBackgroundLandscapeAspect;
    Rectf uvs = usePortrait ? settings.m_SplashScreenBackgroundPortraitUvs : settings.m_SplashScreenBackgroundLandscapeUvs;
    float visibleU = 1.0f, visibleV = 1.0f;
    // Crops the texture so that it covers the screen undistorted. At 1920 x 1080 with an aspect of
    // 4:3 the texture would be 1440 wide, so 1440 / 1920 = 0.75 of its height is shown. The second
    // test keeps a zero height or aspect from being divided by.
    if (width > height * aspect)
        visibleV = height * aspect / width;
    else if (height * aspect > 0.0f)
        visibleU = width / (height * aspect);
    float zoom = splash.backgroundZoom;
    float total = splash.totalDuration;
    float elapsed = float(now - splash.splashStart);
    // The share of the texture that is visible, which shrinks over time and so zooms in. With a
    // zoom of 1 and a total of 10 seconds it goes from 1 to 1 / 1.5, about 0.67. Past the total it
    // goes on shrinking, so the picture does not stop moving during the fade.
    float k = ((total - elapsed) * 0.05f * zoom + 1.0f) / (0.05f * zoom * total + 1.0f);
    float drawnWidth = k * visibleU * uvs.width;
    float drawnHeight = k * visibleV * uvs.height;
    Rectf drawn(uvs.x + (uvs.width - drawnWidth) * 0.5f, uvs.y + (uvs.height - drawnHeight) * 0.5f, drawnWidth, drawnHeight);
    DrawSplashQuad(Rectf(0.0f, 0.0f, width, height), texture, tint, drawn);
}

void DrawLogos(const SplashScreenSettings& settings, const SplashScreenState& splash, float width, float height, double now)
{
    float shortest = std::min(width, height);
    // A centred area between the full screen and its inner square: 1920 x 1080 gives x 210, y 0,
    // width 1500 and height 1080.
    Rectf area((width - shortest) / 4.0f, (height - shortest) / 4.0f, (width + shortest) / 2.0f, (height + shortest) / 2.0f);
    double end = splash.phaseStart + splash.phaseDuration;
    if (splash.appendEngineLogo)
    {
        // The listed logo stands on the middle line of the screen and uses the upper half, leaving
        // the lower half to the engine logo.
        DrawSplashLogo({Rectf(area.x, height / 2.0f, area.width, height / 2.0f), splash.currentTexture, splash.currentUVs, true, true,
                        splash.currentTint, splash.currentAspect, 0.8f, splash.phaseStart, end}, now, splash.logoZoom);
        // Centres the strip at 0.15 + 0.125 = 0.275 of the area's height. On a screen 1080 high
        // that is 297, so the strip runs from 183.6 to 410.4 and stays below the middle line at
        // 540.
        float stripY = area.y + 0.15f * area.height + 0.125f * area.height - 0.5f * kEngineLogoStripHeight * shortest;
        ColorRGBAf engineTint = settings.m_SplashScreenLogoStyle != 0 ? ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f) : ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f);
        const SplashSprite& engine = splash.engineLogo;
        Rectf engineUVs(engine.textureRect.x / engine.textureWidth, engine.textureRect.y / engine.textureHeight,
                        engine.textureRect.width / engine.textureWidth, engine.textureRect.height / engine.textureHeight);
        // Timed over the whole splash rather than the current phase and without zoom, so the
        // engine logo stays still while the logos above it change.
        DrawSplashLogo({Rectf(area.x, stripY, area.width, kEngineLogoStripHeight * shortest), engine.texture, engineUVs, false, false,
                        engineTint, splash.engineLogoAspect, 1.0f, splash.splashStart, splash.splashStart + splash.totalDuration},
                       now, splash.logoZoom);
        return;
    }
    float scale = 0.8f;
    // When the engine logo has the phase to itself, its box gets the strip's height, centred in
    // the area, instead of 0.8 of the full area. At 1080 high the box is 226.8 high and starts at
    // 426.6.
    if (splash.currentTexture != kInstanceIDNone && splash.currentTexture == splash.engineLogo.texture)
    {
        float centre = area.y + area.height * 0.5f;
        area.height = kEngineLogoStripHeight * shortest;
        area.y = centre - area.height * 0.5f;
        scale = 1.0f;
    }
    DrawSplashLogo({area, splash.currentTexture, splash.currentUVs, true, false, splash.currentTint, splash.currentAspect, scale,
                    splash.phaseStart, end}, now, splash.logoZoom);
}

void DrawSplashContent(const SplashScreenSettings& settings, float width, float height)
{
    const SplashScreenState& splash = GetSplashScreenStateRecord();
    double now = SplashNow();
    ColorRGBAf tint = GetSplashBackgroundColor();
    ToDeviceColorSpace(tint);
    if (splash.state == kSplashFadingOut)
    {
        // Eases the background out with a smoothstep: 0.125 s into the fade alpha is about 0.84,
        // and at 0.25 s it is 0.5. The 0.5 and 2 match the length of the fade phase set by the
        // state machine, so they have to change together.
        float elapsed = float(now - splash.phaseStart);
        float s = elapsed > 0.5f ? 1.0f : std::clamp(2.0f * elapsed, 0.0f, 1.0f);
        tint.a = 1.0f - (3.0f * s * s - 2.0f * s * s * s);
    }
    DrawBackground(settings, splash, tint, width, height, now);
    // No logo is drawn in the fade phase, as each logo has its own fade at the end of its time.
    if (splash.state == kSplashShowingLogos)
        DrawLogos(settings, splash, width, height, now);
}

void PresentSplashFrame(GfxDevice& device)
{
    // The lower-resolution blit is set up before the present, which draws it.
    (void)LowerResBlitForPresent();
    // sRGB write is device state that outlives the splash, so the value found here is put back
    // after the present.
    bool previousSRGB = device.GetSRGBWrite();
    device.SetSRGBWrite(GetActiveColorSpace() == kLinearColorSpace);
    device.SetInvertProjectionMatrix(false);
    PresentGfxDeviceFrame(device);
    device.SetSRGBWrite(previousSRGB);
}
} // namespace

ColorRGBAf GetSplashBackgroundColor()
{
    PlayerSettings* playerSettings = GetPlayerSettingsPtr();
    if (playerSettings == nullptr)
        return ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f);
    const SplashScreenSettings& settings = playerSettings->GetSplashScreenSettings();
    SplashScreenRenderer* renderer = GetSplashScreenRenderer();
    InstanceID landscape = settings.GetBackgroundLandscape();
    // A background texture is to be shown in its own colours, so the tint is white and the overlay
    // is skipped.
    if (renderer != nullptr && landscape != kInstanceIDNone && renderer->TextureExists(landscape))
        return ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    ColorRGBAf c = settings.m_SplashScreenBackgroundColor;
    float opacity = settings.m_SplashScreenOverlayOpacity;
    if (!(opacity > 0.0f))
        return c;
    if (settings.m_SplashScreenLogoStyle == 1)
    {
        // Towards black, so that the brightest channel drops to 0.5 at full opacity.
        float m = std::max(c.r, std::max(c.g, c.b));
        if (m > 0.5f)
        {
            // With opaque (1, 0.5, 0) and opacity 1, m is 1 and t is 0.5, which gives (0.5, 0.25,
            // 0). This equals blending opaque black over the colour, so alpha moves towards 1. The
            // test above also keeps m away from zero.
            float t = (1.0f - 0.5f / m) * opacity;
            return ColorRGBAf(c.r * (1.0f - t), c.g * (1.0f - t), c.b * (1.0f - t), c.a * (1.0f - t) + t);
        }
        return c;
    }
    // Towards white, so that the darkest channel rises to 0.5 at full opacity.
    float m = std::min(c.r, std::min(c.g, c.b));
    if (m < 0.5f)
    {
        // With (0, 0.2, 0.4) and opacity 1, m is 0 and t is 0.5, which gives (0.5, 0.6, 0.7). As m
        // is below 0.5, the divisor stays above 0.5.
        float t = (1.0f - 0.5f / (1.0f - m)) * opacity;
        return ColorRGBAf(c.r * (1.0f - t) + t, c.g * (1.0f - t) + t, c.b * (1.0f - t) + t, c.a * (1.0f - t) + t);
    }
    return c;
}

void DrawSplashScreen(bool clear)
{
    SplashScreenState& splash = GetSplashScreenStateRecord();
    SplashScreenRenderer* renderer = GetSplashScreenRenderer();
    if (renderer != nullptr && renderer->VRDeviceShowsSplash())
    {
        splash.state = kSplashFinished;
        return;
    }
    // Comes before the device checks, so the splash keeps its timing on frames that cannot be
    // drawn.
    UpdateSplashScreen();
    GfxDevice* device = GetPlayerGfxDevice();
    PlayerSettings* playerSettings = GetPlayerSettingsPtr();
    ScreenManager* screen = GetScreenManagerPtr();
    if (device == nullptr || playerSettings == nullptr || screen == nullptr)
        return;
    // The frame is given up after a recovery attempt, whatever its answer; the next call tests the
    // device again.
    if (!device->IsValidState())
    {
        (void)device->HandleInvalidState();
        return;
    }
    // A caller may already be inside a device frame. Only a frame begun here is ended here.
    bool beganFrame = !device->IsInsideFrame();
    if (beganFrame)
        device->BeginFrame();
    const SplashScreenSettings& settings = playerSettings->GetSplashScreenSettings();
    float width = roundf(float(screen->GetWidth()));
    float height = roundf(float(screen->GetHeight()));
    if (renderer != nullptr)
    {
        if (clear)
            renderer->Clear(settings.m_SplashScreenBackgroundColor, 1.0f, 0);
        renderer->PushScreenSpace(int32_t(width), int32_t(height));
        // The update above may just have finished the splash, in which case the frame is still
        // presented but without splash content.
        if (splash.state != kSplashFinished)
            DrawSplashContent(settings, width, height);
    }
    if (beganFrame)
        device->EndFrame();
    PresentSplashFrame(*device);
    if (renderer != nullptr)
        renderer->PopScreenSpace();
}

void DrawSplashScreenOverFrame()
{
    SplashScreenState& splash = GetSplashScreenStateRecord();
    // Updating a splash that has not begun would begin it even when it is disabled, so that case
    // is left to the enabled test below.
    if (splash.state != kSplashNotBegun)
        UpdateSplashScreen();
    bool active = splash.state != kSplashNotBegun || IsSplashScreenEnabled();
    // While fading there is no clear, so the transparent background lets the cameras' image show
    // through. The state was updated above, so this already holds on the frame where the fade
    // starts.
    if (active && splash.state != kSplashFinished)
        DrawSplashScreen(splash.state != kSplashFadingOut);
}
