/*
 * Checks the player settings through their stored form and through the process-wide state they
 * drive. Objects are written and read back either as plain bytes or together with a type tree, and
 * the tree path also reads a hand-written older layout to show renamed and converted fields.
 * Reading, CheckConsistency and AwakeFromLoad are separate steps, and several tests run them one
 * by one to show which step repairs or applies a value. Stack trace modes, the current device, the
 * cursor hook and the manager slots belong to the whole process, so tests that change them put
 * them back.
 */
#include <gtest/gtest.h>
#include <cstring>
#include "Runtime/Testing/Objects/ObjectTestClasses.h"
#include "Runtime/Testing/Objects/StoredLayoutSupport.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/Interface/RecordingGfxDevice.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/ManagerDefaults.h"
#include "Runtime/Settings/BuildSettings.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/Settings/QualitySettings.h"
#include "Runtime/Settings/TimeManager.h"
#include "Runtime/Shaders/GraphicsHooks.h"
#include "Runtime/Testing/Player/PlayerTestSupport.h"
#include "Platform/Linux/PlayerSettingsAccess.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Transfer/Transfer.h"

namespace playersettingstests
{
// Older stored settings, written by hand: version 12 with the old names of two fields.
class StoredOldPlayerSettings : public Object
{
    DECLARE_OBJECT_CLASS(StoredOldPlayerSettings, Object)
public:
    using Super::Super;
    // A member and not a constant, so a test can store this same layout under another version
    // number.
    int version = 12;
    ColorRGBAf m_SplashScreenBackgroundColor;
    // Arrives in the current class as m_StereoRenderingPath, where true becomes 1.
    bool singlePassStereoRendering = true;
    // Arrives in the current class as defaultScreenWidthWeb.
    int32_t defaultWebScreenWidth = 800;
    // Outside the accepted range on purpose: the read keeps the 7 and CheckConsistency brings it
    // down to 1.
    int32_t m_ActiveColorSpace = 7;
    dynamic_array<int32_t> m_StackTraceTypes;
};
template<class TransferFunction>
void StoredOldPlayerSettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(version);
    TRANSFER(m_SplashScreenBackgroundColor);
    TRANSFER(singlePassStereoRendering);
    // The bool takes one byte, so the stream is aligned before the 32-bit fields that follow.
    transfer.Align();
    TRANSFER(defaultWebScreenWidth);
    TRANSFER(m_ActiveColorSpace);
    TRANSFER(m_StackTraceTypes);
}
IMPLEMENT_OBJECT_CLASS(StoredOldPlayerSettings, {.persistentTypeID = kFirstTestPersistentTypeID + 2701})
IMPLEMENT_TRANSFERS(StoredOldPlayerSettings)
}

using namespace playersettingstests;

namespace
{
class PlayerSettingsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The object model has to exist before NewObject can make the settings.
        playertests::EnsurePlayerObjectModel();
        settings = NewObject<PlayerSettings>();
    }
    void TearDown() override { DestroySingleObject(settings); }
    PlayerSettings* settings = nullptr;
};

// Gives the exact bits, so a float can be compared without any tolerance. Copying with memcpy
// avoids reading a float through a pointer of another type.
uint32_t FloatBits(float value)
{
    uint32_t bits;
    memcpy(&bits, &value, sizeof(bits));
    return bits;
}

TEST_F(PlayerSettingsTest, BinaryRoundTripRestoresEveryDefault)
{
    dynamic_array<uint8_t> bytes = playertests::WriteStreamed(*settings);
    // Every field set here gets a value other than its default, so finding the default afterwards
    // shows that the read restored it and not the constructor.
    PlayerSettings* scrambled = NewObject<PlayerSettings>();
    scrambled->macFullscreenMode = 3;
    scrambled->androidMaxAspectRatio = 1.0f;
    scrambled->m_StackTraceTypes.resize_initialized(2);
    scrambled->m_StackTraceTypes[0] = 2;
    scrambled->bundleVersion = "9.9";
    scrambled->m_SplashScreenSettings.m_SplashScreenLogoStyle = 7;
    scrambled->vrSettings.hololens.depthFormat = 5;
    scrambled->mobileMTRenderingBaked = true;
    ASSERT_TRUE(playertests::ReadStreamed(*scrambled, bytes));

    EXPECT_EQ(2, scrambled->macFullscreenMode);
    // The bits of the float nearest to 2.1: the exponent field 128 gives a factor of 2, and the
    // fraction 0x066666 makes the other factor about 1.05.
    EXPECT_EQ(0x40066666u, FloatBits(scrambled->androidMaxAspectRatio));
    // The array had 2 entries before the read, so the read must replace its size as well as its
    // values.
    ASSERT_EQ(6u, scrambled->m_StackTraceTypes.size());
    for (int32_t mode : scrambled->m_StackTraceTypes)
        EXPECT_EQ(1, mode);
    EXPECT_STREQ("1.0", scrambled->bundleVersion.c_str());
    EXPECT_EQ(1, scrambled->m_SplashScreenSettings.m_SplashScreenLogoStyle);
    EXPECT_EQ(1, scrambled->vrSettings.hololens.depthFormat);
    // The type tree has no node for this field, as a later test checks, yet a streamed read must
    // still put it back to false.
    EXPECT_FALSE(scrambled->mobileMTRenderingBaked);
    // Writing the object again covers the fields that are not checked by name above.
    EXPECT_TRUE(playertests::SameBytes(playertests::WriteStreamed(*scrambled), bytes));
    DestroySingleObject(scrambled);
}

TEST_F(PlayerSettingsTest, StoredFormEndsWithThreeBoolsAndNoPadding)
{
    dynamic_array<uint8_t> plain = playertests::WriteStreamed(*settings);
    settings->cloudEnabled = true;
    settings->enableNativePlatformBackendsForNewInputSystem = true;
    settings->disableOldInputManagerSupport = true;
    dynamic_array<uint8_t> flagged = playertests::WriteStreamed(*settings);
    ASSERT_EQ(plain.size(), flagged.size());
    ASSERT_GE(flagged.size(), 3u);
    // The three flags are the last fields written, so they must fill the last three bytes. Padding
    // after them would push a flag out of this range and leave a 0 where a 1 is expected.
    for (size_t i = flagged.size() - 3; i < flagged.size(); ++i)
    {
        EXPECT_EQ(0, plain[i]);
        EXPECT_EQ(1, flagged[i]);
    }
}

TEST_F(PlayerSettingsTest, CaptureDisplayModeIsWrittenAsStoredAndThenReplaced)
{
    PlayerSettings* windowed = NewObject<PlayerSettings>();
    windowed->macFullscreenMode = 1;
    dynamic_array<uint8_t> expectedOne = playertests::WriteStreamed(*windowed);

    settings->macFullscreenMode = 0;
    dynamic_array<uint8_t> written = playertests::WriteStreamed(*settings);
    // Writing has a side effect: the bytes hold the old 0, while the object itself is moved on to
    // 1.
    EXPECT_EQ(1, settings->macFullscreenMode);
    ASSERT_EQ(expectedOne.size(), written.size());
    size_t differences = 0;
    for (size_t i = 0; i < written.size(); ++i)
        if (written[i] != expectedOne[i])
        {
            ++differences;
            EXPECT_EQ(0, written[i]);
            EXPECT_EQ(1, expectedOne[i]);
        }
    // The integers 0 and 1 differ in one byte only, so a single difference of 0 against 1 shows
    // that the rest of the two stored forms is the same.
    EXPECT_EQ(1u, differences);

    // Reading the stored 0 ends at 1 too, so the old mode does not come back from existing data.
    ASSERT_TRUE(playertests::ReadStreamed(*windowed, written));
    EXPECT_EQ(1, windowed->macFullscreenMode);
    DestroySingleObject(windowed);
}

TEST_F(PlayerSettingsTest, SplashLogosSurviveBinaryRoundTrip)
{
    for (int i = 0; i < 3; ++i)
    {
        // The entries differ from each other, with IDs 10, 12 and 14 and durations 1.5, 2.5 and
        // 3.5, so a swapped or repeated entry would show.
        SplashScreenLogo& logo = settings->m_SplashScreenSettings.m_SplashScreenLogos.emplace_back();
        logo.logo.SetInstanceID(InstanceID(10 + 2 * i));
        logo.duration = 1.5f + float(i);
    }
    dynamic_array<uint8_t> bytes = playertests::WriteStreamed(*settings);
    PlayerSettings* copy = NewObject<PlayerSettings>();
    ASSERT_TRUE(playertests::ReadStreamed(*copy, bytes));
    ASSERT_EQ(3u, copy->m_SplashScreenSettings.m_SplashScreenLogos.size());
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(InstanceID(10 + 2 * i), copy->m_SplashScreenSettings.m_SplashScreenLogos[i].logo.GetInstanceID());
        EXPECT_EQ(1.5f + float(i), copy->m_SplashScreenSettings.m_SplashScreenLogos[i].duration);
    }
    DestroySingleObject(copy);
}

TEST_F(PlayerSettingsTest, TypeTreeRoundTripKeepsTheStoredForm)
{
    settings->companyName = "Company";
    settings->defaultScreenWidth = 1920;
    settings->vrSettings.daydream.enableVideoLayer = true;
    storedlayout::StoredObject stored;
    storedlayout::Store(*settings, stored);
    PlayerSettings* copy = NewObject<PlayerSettings>();
    ASSERT_TRUE(storedlayout::SafeRead(stored, *copy));
    EXPECT_STREQ("Company", copy->companyName.c_str());
    EXPECT_EQ(1920, copy->defaultScreenWidth);
    EXPECT_TRUE(copy->vrSettings.daydream.enableVideoLayer);
    // Comparing the streamed form of both objects also catches a field that the tree read lost and
    // that is not checked by name above.
    EXPECT_TRUE(playertests::SameBytes(playertests::WriteStreamed(*copy), playertests::WriteStreamed(*settings)));
    DestroySingleObject(copy);
}

TEST_F(PlayerSettingsTest, SplashFieldsAreDirectChildrenOfTheRoot)
{
    storedlayout::StoredObject stored;
    storedlayout::Store(*settings, stored);
    TypeTreeIterator root = stored.tree.Root();
    EXPECT_EQ(13, root.GetNode().m_Version);
    // In memory the splash fields are members of m_SplashScreenSettings. In the stored form that
    // struct has no node of its own, so its first field directly follows cursorHotspot under the
    // root.
    TypeTreeIterator hotspot = root.FindChild("cursorHotspot");
    ASSERT_TRUE(hotspot);
    EXPECT_STREQ("m_SplashScreenBackgroundColor", hotspot.Next().GetName());
    EXPECT_STREQ("ColorRGBA", hotspot.Next().GetType());
    EXPECT_NE(0u, hotspot.GetNode().m_MetaFlag & kInlineRecordFlag);
    TypeTreeIterator vr = root.FindChild("m_VirtualRealitySplashScreen");
    ASSERT_TRUE(vr);
    EXPECT_STREQ("m_HolographicTrackingLossScreen", vr.Next().GetName());
    EXPECT_STREQ("PPtr<Texture2D>", vr.Next().GetType());
    EXPECT_EQ(2, root.FindChild("m_SplashScreenBackgroundLandscapeUvs").GetNode().m_Version);
    EXPECT_STREQ("disableOldInputManagerSupport", root.Children().Last().GetName());
    EXPECT_FALSE(root.FindChild("mobileMTRenderingBaked"));
    TypeTreeIterator vrSettings = root.FindChild("vrSettings");
    ASSERT_TRUE(vrSettings);
    EXPECT_EQ(4u, vrSettings.ChildCount());
    EXPECT_STREQ("Google", vrSettings.FindChild("daydream").GetType());
}

class OldPlayerSettingsTest : public PlayerSettingsTest
{
protected:
    // Stores the old layout under the given version with its type tree, then reads it into the
    // current settings. The old object can go before the read because the stored copy holds all
    // that is needed. Only two stack trace entries are written, which leaves CheckConsistency some
    // to fill in.
    void ReadOld(int version, const ColorRGBAf& colour)
    {
        StoredOldPlayerSettings* old = NewObject<StoredOldPlayerSettings>();
        old->version = version;
        old->m_SplashScreenBackgroundColor = colour;
        old->m_StackTraceTypes.push_back(0);
        old->m_StackTraceTypes.push_back(2);
        storedlayout::StoredObject stored;
        storedlayout::Store(*old, stored);
        DestroySingleObject(old);
        ASSERT_TRUE(storedlayout::SafeRead(stored, *settings));
    }
};

TEST_F(OldPlayerSettingsTest, Version12ConvertsTheOldDefaultColourAndRenamedFields)
{
    ReadOld(12, kOldSplashBackgroundColor);
    EXPECT_TRUE(settings->m_SplashScreenSettings.m_SplashScreenBackgroundColor == kDefaultSplashBackgroundColor);
    EXPECT_EQ(1, settings->m_StereoRenderingPath);
    EXPECT_EQ(800, settings->defaultScreenWidthWeb);
    // The read does not limit values, so the 7 is still here until CheckConsistency runs below.
    EXPECT_EQ(7, settings->m_ActiveColorSpace);
    ASSERT_EQ(2u, settings->m_StackTraceTypes.size());
    // Awake before the consistency check applies the two entries present and no more.
    settings->AwakeFromLoad(kDefaultAwakeFromLoad);
    // The first stored entry is 0, which shows up as no stack trace for errors. Awake must cope
    // with an array shorter than six entries, since here it runs before the array is completed.
    EXPECT_EQ(kStackTraceNone, GetStackTraceLogType(kLogTypeError));
    settings->CheckConsistency();
    EXPECT_EQ(1, settings->m_ActiveColorSpace);
    ASSERT_EQ(6u, settings->m_StackTraceTypes.size());
    // The two stored entries stay as they are, and the four missing ones are filled with 1, the
    // default mode.
    const int32_t expected[] = {0, 2, 1, 1, 1, 1};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(expected[i], settings->m_StackTraceTypes[i]);
    // Awake changed the process-wide stack trace modes, so they are set back for the tests that
    // follow.
    SetAllStackTraceLogTypes(kStackTraceScriptOnly);
}

TEST_F(OldPlayerSettingsTest, OtherColoursAndVersion13KeepTheStoredColour)
{
    // The same colour as in the test above, but under version 13, where it counts as the user's
    // value and is not converted.
    ReadOld(13, kOldSplashBackgroundColor);
    EXPECT_TRUE(settings->m_SplashScreenSettings.m_SplashScreenBackgroundColor == kOldSplashBackgroundColor);
    ColorRGBAf nearly = kOldSplashBackgroundColor;
    // A difference in alpha alone is enough to keep the colour: version 12 data is converted just
    // on an exact match with the old default.
    nearly.a = 0.5f;
    ReadOld(12, nearly);
    EXPECT_TRUE(settings->m_SplashScreenSettings.m_SplashScreenBackgroundColor == nearly);
}

TEST_F(PlayerSettingsTest, ConsistencyClampsColourSpaceStackTracesAndThreshold)
{
    // Below the range, and raised to 0. Together with the 7 that becomes 1 in the version 12 test,
    // this pins both ends of the accepted range.
    settings->m_ActiveColorSpace = -3;
    // Two entries too many: the consistency check cuts the array to six just as it fills up a
    // shorter one.
    settings->m_StackTraceTypes.resize_initialized(8);
    settings->xboxOnePresentImmediateThreshold = 500;
    settings->CheckConsistency();
    EXPECT_EQ(0, settings->m_ActiveColorSpace);
    EXPECT_EQ(6u, settings->m_StackTraceTypes.size());
    EXPECT_EQ(100u, settings->xboxOnePresentImmediateThreshold);
}

TEST_F(PlayerSettingsTest, AutorotationKeepsPortraitWhenEverythingIsDisabled)
{
    // With the other three directions off, turning off portrait would leave no orientation at all,
    // so the setter switches portrait back on and logs it.
    settings->allowedAutorotateToPortraitUpsideDown = false;
    settings->allowedAutorotateToLandscapeRight = false;
    settings->allowedAutorotateToLandscapeLeft = false;
    {
        LogCapture log;
        settings->SetAutorotationAllowed(0, false);
        EXPECT_TRUE(log.Contains("all orientations are disabled for auto-rotation. Enabling Portrait"));
    }
    EXPECT_TRUE(settings->allowedAutorotateToPortrait);

    // The rule depends on the default orientation: once that is 1, portrait may be turned off
    // although nothing else is allowed.
    settings->defaultScreenOrientation = 1;
    settings->SetAutorotationAllowed(0, false);
    EXPECT_FALSE(settings->GetAutorotationAllowed(0));

    LogCapture log;
    // Valid indices run from 0 to 3. Outside them the getter answers false and the setter changes
    // nothing, and both log it.
    EXPECT_FALSE(settings->GetAutorotationAllowed(4));
    EXPECT_TRUE(log.Contains("orientation out of range"));
    settings->SetAutorotationAllowed(-1, true);
    EXPECT_TRUE(log.Contains("orientation out of range, ignoring"));
}

TEST_F(PlayerSettingsTest, StackTraceIndexOutsideTheTableIsRefused)
{
    LogCapture log;
    settings->SetStackTraceType(6, 0);
    settings->SetStackTraceType(-1, 0);
    EXPECT_EQ(0, settings->GetStackTraceType(6));
    // Two refused writes and one refused read make three errors. The table has six entries, so 5
    // is the last valid index.
    EXPECT_EQ(3u, log.CountOfType(kLogTypeError));
    settings->SetStackTraceType(3, 2);
    EXPECT_EQ(2, settings->GetStackTraceType(3));
    SetAllStackTraceLogTypes(kStackTraceScriptOnly);
}

TEST_F(PlayerSettingsTest, MacFullscreenModeZeroBecomesWindowWithAWarning)
{
    LogCapture log;
    settings->SetMacFullscreenMode(0);
    EXPECT_EQ(1, settings->macFullscreenMode);
    EXPECT_EQ(1u, log.Count("MacFullscreenMode.CaptureDisplay is deprecated"));
}

TEST_F(PlayerSettingsTest, AspectRatioSupport)
{
    settings->m_SupportedAspectRatios.ratio4x3 = false;
    // 1024 / 768 is 4:3, the ratio just switched off. The next two sizes are still accepted under
    // other entries.
    EXPECT_FALSE(settings->IsAspectRatioSupported(1024, 768));
    EXPECT_TRUE(settings->IsAspectRatioSupported(1000, 500));
    EXPECT_TRUE(settings->IsAspectRatioSupported(0, 600));
    // 0 by 600 has no usable ratio and falls under Others, so it is refused from here on, while
    // 1920 by 1080 is 16:9 and has an entry of its own.
    settings->m_SupportedAspectRatios.Others = false;
    EXPECT_FALSE(settings->IsAspectRatioSupported(0, 600));
    EXPECT_TRUE(settings->IsAspectRatioSupported(1920, 1080));
}

// The cursor hook is a plain function pointer, so what it was called with is noted in globals. The
// test sets the counter to 0 before its first awake.
int s_CursorCalls = 0;
Vector2f s_CursorHotspot;
void RecordCursor(Object* texture, const Vector2f& hotspot)
{
    EXPECT_EQ(nullptr, texture);
    ++s_CursorCalls;
    s_CursorHotspot = hotspot;
}
TEST_F(PlayerSettingsTest, AwakeAppliesTheCursorOnlyWithADevice)
{
    SetDefaultCursorHook(&RecordCursor);
    settings->cursorHotspot = Vector2f(3.0f, 4.0f);
    s_CursorCalls = 0;
    // The first half of the test depends on this: with no device, awake must leave the cursor
    // alone.
    ASSERT_FALSE(IsGfxDevice());
    settings->AwakeFromLoad(AwakeFromLoadMode(2));
    EXPECT_EQ(0, s_CursorCalls);
    RecordingGfxDevice device;
    SetGfxDevice(&device);
    settings->AwakeFromLoad(AwakeFromLoadMode(2));
    // The two awakes with a device present set the cursor once between them, not once each.
    settings->AwakeFromLoad(kDidLoadFromDisk);
    EXPECT_EQ(1, s_CursorCalls);
    EXPECT_EQ(3.0f, s_CursorHotspot.x);
    // The device lives on this stack, so the global pointer to it is cleared before the test
    // returns.
    SetGfxDevice(nullptr);
    SetDefaultCursorHook(nullptr);
    SetAllStackTraceLogTypes(kStackTraceScriptOnly);
}

TEST_F(PlayerSettingsTest, SlotAccessAndHooks)
{
    // With an empty slot the answer is -1, which lies outside the accepted 0 to 1, so missing
    // settings can be told from a stored 0.
    EXPECT_EQ(-1, GetActiveColorSpace());
    SetManagerInContext(kPlayerSettingsSlot, settings);
    settings->companyName = "Maker";
    settings->productName = "Game";
    EXPECT_EQ(0, GetActiveColorSpace());
    PlayerSettingsNames names;
    EXPECT_TRUE(GetPlayerSettingsNames(names));
    EXPECT_STREQ("Maker", names.companyName.c_str());
    EXPECT_STREQ("Game", names.productName.c_str());
    // The slot is emptied before TearDown destroys the settings it points to.
    SetManagerInContext(kPlayerSettingsSlot, nullptr);
    EXPECT_FALSE(GetPlayerSettingsNames(names));
}
}

namespace
{
TEST_F(PlayerSettingsTest, TruncatedDataFailsCleanly)
{
    dynamic_array<uint8_t> bytes = playertests::WriteStreamed(*settings);
    // Cuts at nothing, early, halfway and one byte short. The stored form ends in a bool without
    // padding, so even the last byte is real data and its loss must fail the read.
    for (size_t keep : {size_t(0), size_t(17), bytes.size() / 2, bytes.size() - 1})
    {
        dynamic_array<uint8_t> cut;
        cut.assign(bytes.begin(), bytes.begin() + keep);
        PlayerSettings* reader = NewObject<PlayerSettings>();
        LogCapture log;
        EXPECT_FALSE(playertests::ReadStreamed(*reader, cut)) << keep;
        // A failed read may leave the object partly filled. The later load steps and the
        // destruction must still cope with it.
        reader->CheckConsistency();
        reader->AwakeFromLoad(kDefaultAwakeFromLoad);
        DestroySingleObject(reader);
    }
    SetAllStackTraceLogTypes(kStackTraceScriptOnly);
}
}

// Asking for a settings manager whose slot is still empty is a caller's ordering fault: it is
// logged and answered with the class's defaults, never a null reference; the stand-in takes no
// slot, and a loaded manager is answered once it is there.
TEST(SettingsManagerAccessors, AnEmptySlotAnswersTheDefaultsWithOneError)
{
    playertests::EnsurePlayerObjectModel();
    struct Case
    {
        ManagerContextSlot slot;
        // Each getter returns its own class, so the lambdas below wrap them to return the shared
        // base, and one table can hold all four.
        Object& (*get)();
        const char* message;
    };
    const Case cases[] = {
        {kTimeManagerSlot, [] () -> Object& { return GetTimeManager(); }, "The time manager was asked for before it was loaded"},
        {kBuildSettingsSlot, [] () -> Object& { return GetBuildSettings(); }, "The build settings were asked for before they were loaded"},
        {kQualitySettingsSlot, [] () -> Object& { return GetQualitySettings(); }, "The quality settings were asked for before they were loaded"},
        {kPlayerSettingsSlot, [] () -> Object& { return GetPlayerSettings(); }, "The player settings were asked for before they were loaded"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.message);
        // Another test may have loaded a manager into this slot. It is set aside here and put back
        // after the block, so the check does not depend on the order of tests.
        Object* loaded = GetManagerContext().managers[c.slot];
        GetManagerContext().managers[c.slot] = nullptr;
        {
            LogCapture log;
            Object& standIn = c.get();
            // Counted before the second call below, so the single error belongs to the first
            // request.
            EXPECT_EQ(log.CountOfType(kLogTypeError), 1u) << log.All();
            EXPECT_TRUE(log.Contains(c.message)) << log.All();
            EXPECT_EQ(GetManagerContext().managers[c.slot], nullptr) << "the stand-in takes no slot";
            EXPECT_EQ(&c.get(), &standIn) << "one stand-in per class";
        }
        GetManagerContext().managers[c.slot] = loaded;
        if (loaded != nullptr)
        {
            EXPECT_EQ(&c.get(), loaded);
        }
    }
    EXPECT_FLOAT_EQ(static_cast<TimeManager&>(UnloadedManagerDefaults<TimeManager>(kMemManager)).GetFixedDeltaTime(), 0.02f);
}
