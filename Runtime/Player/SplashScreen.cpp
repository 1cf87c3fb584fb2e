/*
 * Runs the splash as a timed state machine over one shared record. Beginning it stamps the start
 * times, takes zooms, engine logo and total time from the player settings and selects logo 0.
 * Later updates compare the clock with the start and length of the current phase, then move to the
 * next logo, start the fade or finish. The drawing reads the same record, so a frame shows what
 * the last update selected. Clock and renderer are kept outside the record, so a reset leaves them
 * installed.
 */
#include "Runtime/Player/SplashScreen.h"
#include <cmath>
#include "Platform/Linux/RuntimeEnvironment.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/Player/SplashScreenInternal.h"

namespace
{
const double kFadeOutSeconds = 0.5;
const float kMinLogoSeconds = 2.0f;

double PlatformClock(void*)
{
    return GetTimeSinceStartup();
}

SplashClockFunction s_Clock = &PlatformClock;
void* s_ClockUserData = nullptr;
SplashScreenRenderer* s_Renderer = nullptr;
SplashScreenState s_Splash;

// max(duration, 2) with a non-number as 2, and never past the finite maximum.
float LogoSeconds(float duration)
{
    // NaN compares false with everything, so without its own test it would pass both comparisons
    // and come back as the duration. For example, 0.5 gives 2, 5 stays 5 and 90 gives 60.
    if (std::isnan(duration) || duration < kMinLogoSeconds)
        return kMinLogoSeconds;
    return duration > kMaxSplashLogoSeconds ? kMaxSplashLogoSeconds : duration;
}

// A sprite whose rectangle or texture has no area cannot give an aspect or UVs.
bool ResolveUsableSprite(InstanceID sprite, SplashSprite& out)
{
    if (s_Renderer == nullptr || sprite == kInstanceIDNone || !s_Renderer->ResolveSprite(sprite, out))
        return false;
    // The renderer may have filled out by the time this fails, so callers use it only after true.
    return out.rect.width > 0.0f && out.rect.height > 0.0f && out.textureWidth > 0.0f && out.textureHeight > 0.0f;
}

// Needs a texture size above zero, which ResolveUsableSprite has checked. A 128 x 128 rectangle at
// (64, 0) in a 256 x 256 texture gives (0.25, 0, 0.5, 0.5).
Rectf SpriteUVs(const SplashSprite& sprite)
{
    return Rectf(sprite.textureRect.x / sprite.textureWidth, sprite.textureRect.y / sprite.textureHeight,
                 sprite.textureRect.width / sprite.textureWidth, sprite.textureRect.height / sprite.textureHeight);
}

const ColorRGBAf kWhite(1.0f, 1.0f, 1.0f, 1.0f);
const ColorRGBAf kBlack(0.0f, 0.0f, 0.0f, 1.0f);

// A null entry means the engine logo is shown without being in the list, so there is no duration
// to read and it gets the minimum of 2 seconds.
void SetupEngineSplashLogo(const SplashScreenSettings& settings, const SplashScreenLogo* entry)
{
    s_Splash.phaseDuration = entry != nullptr ? LogoSeconds(entry->duration) : kMinLogoSeconds;
    s_Splash.currentAspect = s_Splash.engineLogoAspect;
    s_Splash.currentTexture = s_Splash.engineLogo.texture;
    s_Splash.currentTint = settings.m_SplashScreenLogoStyle != 0 ? kWhite : kBlack;
    s_Splash.currentUVs = SpriteUVs(s_Splash.engineLogo);
}

// False means that the index is past the end of the list, which ends the logos. An entry whose
// sprite cannot be used still returns true and takes up its time.
bool SelectSplashLogo(const SplashScreenSettings& settings, size_t index)
{
    if (index >= settings.m_SplashScreenLogos.size())
    {
        s_Splash.currentTexture = kInstanceIDNone;
        return false;
    }
    const SplashScreenLogo& entry = settings.m_SplashScreenLogos[index];
    InstanceID sprite = entry.logo.GetInstanceID();
    // The test against none matters: engineLogoSprite is none until an engine logo resolves, and
    // an entry without a sprite would otherwise match it.
    if (sprite != kInstanceIDNone && sprite == s_Splash.engineLogoSprite)
    {
        SetupEngineSplashLogo(settings, &entry);
        return true;
    }
    SplashSprite resolved;
    if (ResolveUsableSprite(sprite, resolved))
    {
        s_Splash.currentAspect = resolved.rect.width / resolved.rect.height;
        s_Splash.currentTexture = resolved.texture;
        s_Splash.currentTint = kWhite;
        s_Splash.currentUVs = SpriteUVs(resolved);
    }
    else
    {
        // Unresolved or without area: the phase passes empty.
        s_Splash.currentTexture = kInstanceIDNone;
    }
    s_Splash.phaseDuration = LogoSeconds(entry.duration);
    return true;
}

void SetupSplashScreen(const SplashScreenSettings& settings)
{
    switch (settings.m_SplashScreenAnimation)
    {
        case 1: s_Splash.backgroundZoom = 0.2f; s_Splash.logoZoom = 0.6f; break;
        case 2:
            s_Splash.backgroundZoom = settings.m_SplashScreenBackgroundAnimationZoom;
            s_Splash.logoZoom = settings.m_SplashScreenLogoAnimationZoom;
            break;
        default: s_Splash.backgroundZoom = 0.0f; s_Splash.logoZoom = 0.0f; break;
    }
    InstanceID engineLogo = s_Renderer != nullptr ? s_Renderer->FindEngineLogoSprite() : kInstanceIDNone;
    SplashSprite engineSprite;
    if (!ResolveUsableSprite(engineLogo, engineSprite))
        return;
    s_Splash.engineLogoSprite = engineLogo;
    s_Splash.engineLogo = engineSprite;
    s_Splash.engineLogoAspect = engineSprite.rect.width / engineSprite.rect.height;

    // Sums the limited durations, the same values the phases use: entries of 1, 3 and 90 seconds
    // make 2 + 3 + 60 = 65.
    float total = 0.0f;
    bool listNamesEngineLogo = false;
    for (const SplashScreenLogo& entry : settings.m_SplashScreenLogos)
    {
        total += LogoSeconds(entry.duration);
        listNamesEngineLogo = listNamesEngineLogo || entry.logo.GetInstanceID() == engineLogo;
    }
    s_Splash.totalDuration = total < kMinLogoSeconds ? kMinLogoSeconds : total;
    // A list that names the engine logo gives it a phase of its own, so it is not also drawn
    // beneath the other logos.
    s_Splash.appendEngineLogo = settings.m_ShowTovanSplashLogo && !listNamesEngineLogo;

    s_Splash.logoIndex = 0;
    // Selecting index 0 fails just for an empty list. The engine logo then becomes the single
    // phase, and the append flag is cleared so that it is not drawn a second time.
    if (!SelectSplashLogo(settings, 0) && settings.m_ShowTovanSplashLogo)
    {
        s_Splash.appendEngineLogo = false;
        SetupEngineSplashLogo(settings, nullptr);
    }
}

const SplashScreenSettings* Settings()
{
    PlayerSettings* settings = GetPlayerSettingsPtr();
    return settings != nullptr ? &settings->GetSplashScreenSettings() : nullptr;
}
} // namespace

SplashScreenState& GetSplashScreenStateRecord()
{
    return s_Splash;
}

SplashScreenRenderer* GetSplashScreenRenderer()
{
    return s_Renderer;
}

double SplashNow()
{
    return s_Clock(s_ClockUserData);
}

void SetSplashScreenRenderer(SplashScreenRenderer* renderer)
{
    s_Renderer = renderer;
}

void SetSplashScreenClock(SplashClockFunction clock, void* userData)
{
    s_Clock = clock != nullptr ? clock : &PlatformClock;
    s_ClockUserData = clock != nullptr ? userData : nullptr;
}

void BeginSplashScreen()
{
    s_Splash.state = kSplashShowingLogos;
    // The clock is read once, so the first logo and the whole splash share exactly the same start.
    s_Splash.phaseStart = SplashNow();
    s_Splash.splashStart = s_Splash.phaseStart;
    if (const SplashScreenSettings* settings = Settings())
        SetupSplashScreen(*settings);
}

void BeginSplashScreenFade()
{
    s_Splash.state = kSplashFadingOut;
    s_Splash.phaseDuration = kFadeOutSeconds;
    s_Splash.phaseStart = SplashNow();
}

bool IsSplashScreenFadingOrFinished()
{
    // Relies on the numeric order of the states: fading out and finished both lie above showing
    // logos.
    return s_Splash.state > kSplashShowingLogos;
}

bool IsSplashScreenEnabled()
{
    const SplashScreenSettings* settings = Settings();
    return settings != nullptr && settings->m_ShowTovanSplashScreen;
}

bool IsSplashScreenFinished()
{
    // A splash that has not begun counts as finished only when it is disabled. In the other states
    // the question itself advances the state machine, so a script that just polls still reaches
    // the end.
    if (s_Splash.state == kSplashNotBegun)
        return !IsSplashScreenEnabled();
    UpdateSplashScreen();
    return s_Splash.state == kSplashFinished;
}

void UpdateSplashScreen()
{
    if (s_Splash.state == kSplashNotBegun)
    {
        BeginSplashScreen();
        return;
    }
    if (s_Splash.state == kSplashFinished)
        return;
    double now = SplashNow();
    // The subtraction is done in double before narrowing, so a large clock value does not cost the
    // short difference its precision.
    if (float(now - s_Splash.phaseStart) < float(s_Splash.phaseDuration))
        return;
    if (s_Splash.state == kSplashShowingLogos)
    {
        s_Splash.logoIndex += 1;
        const SplashScreenSettings* settings = Settings();
        if (settings != nullptr && SelectSplashLogo(*settings, s_Splash.logoIndex))
        {
            // The next logo starts now, not at the planned end of the last one, so a stall does
            // not shorten it: a 2 second logo begun at 10.0 and updated at 12.3 hands over at
            // 12.3. One call makes at most one transition.
            s_Splash.phaseStart = now;
            return;
        }
        BeginSplashScreenFade();
        return;
    }
    s_Splash.state = kSplashFinished;
    s_Splash.phaseStart = now;
}

SplashScreenStateValue GetSplashScreenState()
{
    return SplashScreenStateValue(s_Splash.state);
}

void ResetSplashScreenForTests()
{
    s_Splash = SplashScreenState();
}
