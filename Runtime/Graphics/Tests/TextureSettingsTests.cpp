// Sampling settings: change detection of the setters, the reduction to what the device supports,
// the anisotropy limits and the texture-id map.
#include <cmath>
#include <limits>
#include "Runtime/Testing/Graphics/TextureTestSupport.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Core/Logging/LogOutput.h"
#include "Runtime/Testing/LogCapture.h"

using namespace texturetest;

namespace
{
class TextureSettingsTest : public TextureDeviceTest
{
protected:
    // Anisotropy limits and the mirror-once warning are global state that outlives a test, so both
    // are put back before the base class tears the device down.
    void TearDown() override
    {
        SetAnisoLimits(1, 16);
        // The warning is given once until this reset. Without it, a later test that expects the
        // message would find none.
        ResetMirrorOnceWarningForTests();
        TextureDeviceTest::TearDown();
    }
};

// The log hook is a plain function with nowhere to carry state, so the lines live in a function
// static. They outlast a test, which is why the user of the hook clears them first.
std::vector<std::string>& ConsoleLines()
{
    static std::vector<std::string> lines;
    return lines;
}

// Only console output is recorded; other outputs return true untouched. Text beyond 511 characters
// is cut, because vsnprintf keeps the last byte for the terminator.
bool RecordConsoleText(int32_t outputType, const char* format, va_list args)
{
    if (outputType != kLogOutputConsole)
        return true;
    char text[512];
    vsnprintf(text, sizeof(text), format, args);
    ConsoleLines().push_back(text);
    return false;
}

// Fields other than these two keep the defaults of GLTextureSettings.
GLTextureSettings SettingsWith(int filter, int aniso)
{
    GLTextureSettings s;
    s.m_FilterMode = filter;
    s.m_Aniso = aniso;
    return s;
}
}

TEST_F(TextureSettingsTest, SettersApplyOnlyOnChangeAndANaNBiasAlways)
{
    Texture2D* texture = NewFilledTexture(4, 4, TextureFormat::RGBA32, false);
    // Creating the texture may already have recorded entries, so they are dropped and the count
    // covers the setters alone.
    params.clear();
    texture->SetFilterMode(kTexFilterNearest);
    texture->SetFilterMode(kTexFilterNearest);
    EXPECT_EQ(params.size(), 1u);

    params.clear();
    // NaN compares unequal even to itself, so a check of old against new value never sees "no
    // change" and both calls are applied.
    texture->SetMipMapBias(std::numeric_limits<float>::quiet_NaN());
    texture->SetMipMapBias(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(params.size(), 2u);

    params.clear();
    texture->SetWrapModeU(kTexWrapClamp);
    texture->SetWrapModeV(kTexWrapClamp);
    params.clear();
    // U and V are already clamped here, so only W changes. The single entry shows that all three
    // axes are compared, and the repeated call below adds nothing.
    texture->SetWrapMode(kTexWrapClamp);
    EXPECT_EQ(params.size(), 1u) << "W still differed";
    EXPECT_EQ(texture->GetWrapModeW(), kTexWrapClamp);
    texture->SetWrapMode(kTexWrapClamp);
    EXPECT_EQ(params.size(), 1u);
}

TEST_F(TextureSettingsTest, AnisotropyIsClampedIntoTheGlobalLimits)
{
    struct Case { int minimum, maximum, filter, aniso, expected; };
    // With limits 9 to 16, a level of 4 is raised to 9; with 1 to 16, 32 is cut to 16. Nearest
    // filtering and a level of 0 give 1 even though the minimum is 9, and limits of 1 to 1 bring 8
    // down to 1.
    const Case cases[] = {
        {9, 16, kTexFilterBilinear, 4, 9},
        {1, 16, kTexFilterBilinear, 32, 16},
        {9, 16, kTexFilterNearest, 4, 1},
        {9, 16, kTexFilterTrilinear, 0, 1},
        {1, 1, kTexFilterTrilinear, 8, 1},
    };
    for (const Case& c : cases)
    {
        SetAnisoLimits(c.minimum, c.maximum);
        EXPECT_EQ(GetEffectiveAnisotropy(SettingsWith(c.filter, c.aniso)), c.expected) << c.minimum << " " << c.aniso;
    }
}

TEST_F(TextureSettingsTest, ForcedAnisotropicModeReachesTheDevice)
{
    Texture2D* texture = NewFilledTexture(8, 8, TextureFormat::RGBA32, false);
    texture->SetAnisoLevel(4);
    params.clear();
    Texture::SetAnisotropicFilteringMode(kAnisotropicForceEnable);
    // This has to be an ASSERT: calling back() on an empty vector is undefined, so the test must
    // stop here if nothing was recorded.
    ASSERT_FALSE(params.empty());
    EXPECT_EQ(params.back().params.anisoLevel, 9);
    Texture::SetAnisotropicFilteringMode(kAnisotropicDisable);
    EXPECT_EQ(params.back().params.anisoLevel, 1);
    Texture::SetGlobalAnisotropicFilteringLimits(2, 3);
    // Passing -1 for both selects 9 and 16. Setting 2 and 3 just before keeps limits left by an
    // earlier call from passing for that result.
    Texture::SetGlobalAnisotropicFilteringLimits(-1, -1);
    int minimum = 0, maximum = 0;
    Texture::GetGlobalAnisotropicFilteringLimits(minimum, maximum);
    EXPECT_EQ(minimum, 9);
    EXPECT_EQ(maximum, 16);
}

TEST_F(TextureSettingsTest, OutOfRangeLimitsAreLoggedAndStored)
{
    LogCapture log;
    // Each value lies one step outside 1 to 16. Each is logged once and still stored as given, so
    // the getter returns 0 and 17.
    SetAnisoLimits(0, 17);
    EXPECT_EQ(log.Count("gUserMinAniso < 1"), 1u);
    EXPECT_EQ(log.Count("gUserMaxAniso > 16"), 1u);
    int minimum = 0, maximum = 0;
    GetAnisoLimits(minimum, maximum);
    EXPECT_EQ(minimum, 0);
    EXPECT_EQ(maximum, 17);
}

TEST_F(TextureSettingsTest, ReductionToWhatTheDeviceSupports)
{
    GLTextureSettings trilinear = SettingsWith(kTexFilterTrilinear, 1);
    // The two calls differ only in the third argument: false lowers trilinear to bilinear, true
    // keeps it.
    EXPECT_EQ(ReduceTextureSettings(trilinear, kTexDim2D, false, 0, 2, false).filterMode, kTexFilterBilinear);
    EXPECT_EQ(ReduceTextureSettings(trilinear, kTexDim2D, true, 0, 2, false).filterMode, kTexFilterTrilinear);

    GLTextureSettings wraps;
    // Out-of-range wrap values go to the nearest end: -4 becomes repeat and 9 becomes mirror once.
    wraps.m_WrapU = -4;
    wraps.m_WrapV = 9;
    GfxTextureParams clamped = ReduceTextureSettings(wraps, kTexDim2D, false, 0, 2, false);
    EXPECT_EQ(clamped.wrapU, kTexWrapRepeat);
    EXPECT_EQ(clamped.wrapV, kTexWrapMirrorOnce);

    GetGraphicsCaps().npotSupport = 1;
    // With this support level and the last argument true, a 2D texture is clamped on all three
    // axes, while a cube map keeps repeat.
    GfxTextureParams npot = ReduceTextureSettings(GLTextureSettings(), kTexDim2D, false, 0, 2, true);
    EXPECT_EQ(npot.wrapU, kTexWrapClamp);
    EXPECT_EQ(npot.wrapV, kTexWrapClamp);
    EXPECT_EQ(npot.wrapW, kTexWrapClamp);
    EXPECT_EQ(ReduceTextureSettings(GLTextureSettings(), kTexDimCUBE, false, 0, 2, true).wrapU, kTexWrapRepeat);
}

TEST_F(TextureSettingsTest, MirrorOnceWithoutSupportWarnsOnce)
{
    GetGraphicsCaps().hasMirrorOnceWrap = false;
    ConsoleLines().clear();
    LogOutputHook previous = GetLogOutputHook();
    SetLogOutputHook(RecordConsoleText);
    GLTextureSettings settings;
    settings.m_WrapU = kTexWrapMirrorOnce;
    settings.m_WrapW = kTexWrapMirrorOnce;
    GfxTextureParams first = ReduceTextureSettings(settings, kTexDim2D, false, 0, 2, false);
    ReduceTextureSettings(settings, kTexDim2D, false, 0, 2, false);
    // The hook is restored before the checks, because a failing ASSERT leaves the test at once and
    // would keep the recorder installed.
    SetLogOutputHook(previous);
    EXPECT_EQ(first.wrapU, kTexWrapMirror);
    EXPECT_EQ(first.wrapV, kTexWrapRepeat);
    EXPECT_EQ(first.wrapW, kTexWrapMirror);
    ASSERT_EQ(ConsoleLines().size(), 1u);
    EXPECT_EQ(ConsoleLines()[0], "WARNING: Using mirror once wrap mode which is not supported by the platform. Using mirror wrap mode instead.\n");
}

TEST_F(TextureSettingsTest, FloatFormatsWithoutFilteringArePointSampled)
{
    GetGraphicsCaps().hasFloatFiltering = false;
    GLTextureSettings settings;
    // Both calls change the same settings object, so the half format, which must leave bilinear
    // alone, goes before the float format, which lowers it to nearest.
    AdjustSettingsForTextureFormat(settings, TextureFormat::RGBAHalf);
    EXPECT_EQ(settings.m_FilterMode, kTexFilterBilinear);
    AdjustSettingsForTextureFormat(settings, TextureFormat::RGBAFloat);
    EXPECT_EQ(settings.m_FilterMode, kTexFilterNearest);
}

TEST_F(TextureSettingsTest, MasterTextureLimitIsNeverNegative)
{
    Texture::SetMasterTextureLimit(-3, false);
    EXPECT_EQ(Texture::GetMasterTextureLimit(), 0);
}

TEST_F(TextureSettingsTest, TextureIdMapForgetsACleanedUpTexture)
{
    Texture2D* uploaded = NewFilledTexture(4, 4, TextureFormat::RGBA32, false);
    Texture2D* never = NewFilledTexture(4, 4, TextureFormat::RGBA32, false);
    uploaded->UploadTexture();
    // The id is copied while the texture exists, since the object cannot be asked for it after
    // DestroyTexture.
    const TextureID id = uploaded->GetTextureID();
    EXPECT_EQ(Texture::FindTextureByID(id), uploaded);
    // A texture that was never uploaded is not in the map, so its id finds nothing.
    EXPECT_EQ(Texture::FindTextureByID(never->GetTextureID()), nullptr);
    DestroyTexture(uploaded);
    EXPECT_EQ(Texture::FindTextureByID(id), nullptr);
}
