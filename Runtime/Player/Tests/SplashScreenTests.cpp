/*
 * Drives the splash screen through its states with a fake clock, a recording renderer and a
 * counting device, and checks its timing, colours and quads. The fixture installs these globally
 * in SetUp and removes them in TearDown. A test changes the splash settings, begins the splash,
 * moves the clock and then updates or draws, since setting the clock alone changes no state. Where
 * states appear as numbers, 1 is showing logos, 2 is fading out and 3 is finished.
 */
#include <gtest/gtest.h>
#include <cmath>
#include <limits>
#include <vector>
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Settings/HeadlessScreenManager.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/Player/Tests/CountingGfxDevice.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/Settings/ScreenManager.h"
#include "Runtime/Player/SplashScreen.h"
#include "Runtime/Testing/Player/PlayerTestSupport.h"
#include "Runtime/Testing/FakeClock.h"

namespace
{
// All different, so the texture of a recorded quad tells the background, the engine logo and the
// game logo apart.
const InstanceID kEngineLogoSpriteId = 9001;
const InstanceID kEngineLogoTextureId = 9002;
const InstanceID kGameLogoSpriteId = 9101;
const InstanceID kGameLogoTextureId = 9102;
const InstanceID kWhiteTextureId = 9200;

struct RecordedQuad
{
    Rectf rect;
    InstanceID texture;
    ColorRGBAf color;
};

// Sprites and textures as fakes, drawing recorded.
class RecordingSplashRenderer : public SplashScreenRenderer
{
public:
    InstanceID FindEngineLogoSprite() override { return hasEngineLogo ? kEngineLogoSpriteId : kInstanceIDNone; }
    bool ResolveSprite(InstanceID sprite, SplashSprite& out) override
    {
        // The engine logo is 2:1 and the game logo 1:1 unless a test changes gameLogoHeight. Any
        // other id fails and leaves out untouched.
        if (sprite == kEngineLogoSpriteId)
        {
            out.texture = kEngineLogoTextureId;
            out.rect = Rectf(0.0f, 0.0f, 200.0f, 100.0f);
        }
        else if (sprite == kGameLogoSpriteId)
        {
            out.texture = kGameLogoTextureId;
            out.rect = Rectf(0.0f, 0.0f, 100.0f, gameLogoHeight);
        }
        else
            return false;
        out.textureRect = out.rect;
        out.textureWidth = 256.0f;
        out.textureHeight = 256.0f;
        return true;
    }
    bool TextureExists(InstanceID) override { return false; }
    InstanceID GetWhiteTexture() override { return kWhiteTextureId; }
    void Clear(const ColorRGBAf&, float, int32_t) override { ++clears; }
    void PushScreenSpace(int32_t, int32_t) override { ++pushes; }
    void PopScreenSpace() override { ++pops; }
    void DrawQuad(const Rectf& rect, InstanceID texture, const ColorRGBAf& color, const Rectf&) override
    {
        quads.push_back({rect, texture, color});
    }

    bool hasEngineLogo = true;
    float gameLogoHeight = 100.0f;
    int clears = 0;
    int pushes = 0;
    int pops = 0;
    std::vector<RecordedQuad> quads;
};

class SplashScreenTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        playertests::EnsurePlayerObjectModel();
        settings = NewObject<PlayerSettings>();
        settings->Reset();
        SetManagerInContext(kPlayerSettingsSlot, settings);
        SetScreenManagerFactory({[]() -> ScreenManager* { return new HeadlessScreenManager(); },
                                 [](ScreenManager* screen) { delete screen; }});
        // A fatal failure here makes the test framework skip the test body, but TearDown still
        // runs.
        ASSERT_TRUE(CreateScreenManager());
        SetGfxDevice(&device);
        SetSplashScreenRenderer(&renderer);
        SetSplashScreenClock(&FakeClock::Read, &clock);
        // The splash state outlives a test, so each one starts from a splash that has not begun.
        ResetSplashScreenForTests();
    }
    void TearDown() override
    {
        // The splash is reset while its clock, renderer and device are still installed. The global
        // pointers are cleared next, because the members they point to die with the fixture, and
        // the settings leave their slot before they are destroyed.
        ResetSplashScreenForTests();
        SetSplashScreenClock(nullptr, nullptr);
        SetSplashScreenRenderer(nullptr);
        SetGfxDevice(nullptr);
        ReleaseScreenManager();
        SetManagerInContext(kPlayerSettingsSlot, nullptr);
        DestroySingleObject(settings);
    }
    SplashScreenSettings& Splash() { return settings->GetSplashScreenSettings(); }
    void AddLogo(InstanceID sprite, float duration)
    {
        SplashScreenLogo logo;
        logo.logo.SetInstanceID(sprite);
        logo.duration = duration;
        Splash().m_SplashScreenLogos.push_back(logo);
    }
    // The state at each time since the splash began.
    std::vector<int> StatesAt(const std::vector<double>& times)
    {
        std::vector<int> states;
        for (double t : times)
        {
            // These are absolute clock values, so they count from the beginning of the splash only
            // when it began at 0. Each entry gets one update.
            clock.Set(t);
            UpdateSplashScreen();
            states.push_back(GetSplashScreenState());
        }
        return states;
    }

    PlayerSettings* settings = nullptr;
    CountingGfxDevice device;
    RecordingSplashRenderer renderer;
    FakeClock clock;
};
} // namespace

TEST_F(SplashScreenTest, ADisabledSplashIsFinishedBeforeItBeginsAndDrawsNothing)
{
    Splash().m_ShowTovanSplashScreen = false;
    // Finished does not follow from the state here: a disabled splash counts as finished while its
    // state stays at not begun, and the draw below does not begin it.
    EXPECT_TRUE(IsSplashScreenFinished());
    EXPECT_FALSE(IsSplashScreenEnabled());
    DrawSplashScreenOverFrame();
    EXPECT_EQ(GetSplashScreenState(), kSplashNotBegun);
    EXPECT_EQ(device.presents, 0);
    EXPECT_TRUE(renderer.quads.empty());
}

TEST_F(SplashScreenTest, TheEngineLogoAloneShowsTwoSecondsThenFadesHalfASecond)
{
    Splash().m_ShowTovanSplashLogo = true;
    EXPECT_FALSE(IsSplashScreenFinished()) << "enabled, not begun";
    BeginSplashScreen();
    // The samples on both sides of each edge show that a phase is over exactly at its end: 1.99
    // still shows the logo and 2.0 fades, 2.49 still fades and 2.5 is finished.
    EXPECT_EQ(StatesAt({0.0, 1.99, 2.0, 2.49, 2.5}), (std::vector<int>{1, 1, 2, 2, 3}));
    EXPECT_TRUE(IsSplashScreenFinished());
}

TEST_F(SplashScreenTest, LogoDurationsAreAtLeastTwoSecondsAndAtMostTheFiniteMaximum)
{
    // 0.5 and NaN are both raised to 2 seconds, 3 is kept, and infinity is cut to
    // kMaxSplashLogoSeconds. lastShowing lies 0.01 before the end of the logo phase, fadeBegins
    // exactly on it.
    struct Case
    {
        float duration;
        double lastShowing;
        double fadeBegins;
    } cases[] = {
        {0.5f, 1.99, 2.0},
        {std::numeric_limits<float>::quiet_NaN(), 1.99, 2.0},
        {3.0f, 2.99, 3.0},
        {std::numeric_limits<float>::infinity(), kMaxSplashLogoSeconds - 0.01, kMaxSplashLogoSeconds},
    };
    for (const Case& c : cases)
    {
        // Without the reset and the cleared list, a case would start from the finished splash of
        // the one before and show its logo as well.
        ResetSplashScreenForTests();
        Splash().m_ShowTovanSplashLogo = false;
        Splash().m_SplashScreenLogos.clear();
        AddLogo(kGameLogoSpriteId, c.duration);
        clock.Set(0.0);
        BeginSplashScreen();
        EXPECT_EQ(StatesAt({c.lastShowing, c.fadeBegins, c.fadeBegins + 0.5}), (std::vector<int>{1, 2, 3})) << c.duration;
    }
}

TEST_F(SplashScreenTest, AnEmptyListWithoutTheEngineLogoFadesAtTheFirstPhaseChange)
{
    Splash().m_ShowTovanSplashLogo = false;
    BeginSplashScreen();
    // There is no logo phase, so the first update at 0.0 already fades, and the half second ends
    // at 0.5.
    EXPECT_EQ(StatesAt({0.0, 0.49, 0.5}), (std::vector<int>{2, 2, 3}));
}

TEST_F(SplashScreenTest, BackgroundOverlayPullsTowardsMidGrey)
{
    // Style 1 only darkens and style 0 lightens. At full opacity 0.9 drops to 0.5 and 0.1 rises to
    // 0.5, while 0.3 with style 1 is already below mid grey and stays. At opacity 0 the colour is
    // unchanged.
    struct Case
    {
        float grey;
        int style;
        float opacity;
        float expected;
    } cases[] = {
        {0.9f, 1, 1.0f, 0.5f},
        {0.9f, 1, 0.0f, 0.9f},
        {0.1f, 0, 1.0f, 0.5f},
        {0.3f, 1, 1.0f, 0.3f},
    };
    for (const Case& c : cases)
    {
        Splash().m_SplashScreenBackgroundColor = ColorRGBAf(c.grey, c.grey, c.grey, 1.0f);
        Splash().m_SplashScreenLogoStyle = c.style;
        Splash().m_SplashScreenOverlayOpacity = c.opacity;
        ColorRGBAf color = GetSplashBackgroundColor();
        EXPECT_NEAR(color.r, c.expected, 1e-6) << c.grey << " style " << c.style;
        EXPECT_NEAR(color.g, c.expected, 1e-6);
        EXPECT_NEAR(color.b, c.expected, 1e-6);
        EXPECT_NEAR(color.a, 1.0f, 1e-6);
    }
}

TEST_F(SplashScreenTest, TheFirstRenderedFrameBeginsAnEnabledSplashAndDrawsIt)
{
    Splash().m_ShowTovanSplashLogo = true;
    clock.Set(1.0);
    // BeginSplashScreen is not called: the draw itself has to begin the splash, open a frame,
    // present it once and end it.
    DrawSplashScreenOverFrame();
    EXPECT_EQ(GetSplashScreenState(), kSplashShowingLogos);
    EXPECT_EQ(device.presents, 1);
    EXPECT_EQ(renderer.clears, 1);
    EXPECT_EQ(renderer.pushes, renderer.pops);
    ASSERT_FALSE(renderer.quads.empty());
    EXPECT_EQ(renderer.quads[0].texture, kWhiteTextureId) << "the background first";
    EXPECT_FALSE(device.IsInsideFrame()) << "the frame it began is ended";
}

TEST_F(SplashScreenTest, TheEngineLogoIsDrawnInItsStripOnceItHasFadedIn)
{
    Splash().m_ShowTovanSplashLogo = true;
    Splash().m_SplashScreenAnimation = 0;
    BeginSplashScreen();
    clock.Set(1.0);
    DrawSplashScreen(true);
    // Fatal on a mismatch, because quads[1] is read next: quad 0 is the background, quad 1 the
    // logo.
    ASSERT_EQ(renderer.quads.size(), 2u);
    const RecordedQuad& logo = renderer.quads[1];
    EXPECT_EQ(logo.texture, kEngineLogoTextureId);
    // 640 x 480: the strip is 0.21 x 480 high, the logo 2:1 fills its height.
    EXPECT_NEAR(logo.rect.height, 0.21f * 480.0f, 1e-3);
    // 0.21 x 480 is 100.8 high, so the width is 201.6 and, centred on 320, the logo runs from
    // 219.2 to 420.8.
    EXPECT_NEAR(logo.rect.width, 2.0f * 0.21f * 480.0f, 1e-3);
    EXPECT_NEAR(logo.rect.x + logo.rect.width / 2.0f, 320.0f, 1e-3);
    EXPECT_NEAR(logo.color.a, 0.5f, 1e-6) << "full alpha, halved like every vertex colour";
}

TEST_F(SplashScreenTest, TheFadeOutLowersTheBackgroundAlongTheSmoothStep)
{
    Splash().m_ShowTovanSplashLogo = false;
    BeginSplashScreen();
    // Run before the clock moves, so that the fade begins at 0 and 0.25 is the middle of its half
    // second.
    UpdateSplashScreen();
    ASSERT_EQ(GetSplashScreenState(), kSplashFadingOut) << "nothing to show: the fade begins at 0";
    clock.Set(0.25);
    DrawSplashScreen(false);
    ASSERT_EQ(renderer.quads.size(), 1u) << "no logo while fading";
    // Halfway, the smooth step gives 3 x 0.25 - 2 x 0.125 = 0.5, which leaves half the opacity.
    // The second 0.5 is the halving of vertex colours.
    EXPECT_NEAR(renderer.quads[0].color.a, 0.5f * 0.5f, 1e-6);
    // Nothing is cleared when false is passed, so what the frame already holds shows through the
    // fading background.
    EXPECT_EQ(renderer.clears, 0);
}

TEST_F(SplashScreenTest, ADegenerateLogoPassesAsAnEmptyPhase)
{
    Splash().m_ShowTovanSplashLogo = false;
    // A height of 0 leaves no usable aspect ratio, so the logo is not drawn.
    renderer.gameLogoHeight = 0.0f;
    AddLogo(kGameLogoSpriteId, 2.0f);
    BeginSplashScreen();
    clock.Set(1.0);
    DrawSplashScreen(true);
    ASSERT_EQ(renderer.quads.size(), 1u) << "only the background";
    // The undrawn logo still takes its full 2 seconds before the fade.
    EXPECT_EQ(StatesAt({1.99, 2.0}), (std::vector<int>{1, 2}));
}
