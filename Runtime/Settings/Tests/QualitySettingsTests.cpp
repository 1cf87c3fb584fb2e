/*
 * Checks how the quality settings hold their list of levels, clamp values, remember the chosen
 * level and read stored data back. The fixture builds a settings object with default levels, a
 * fake screen manager and hooks that write what they receive into s_Pushed. Tests change a level
 * or a setting, then look at the object, at s_Pushed or at whether a resolution request is
 * pending. Reading is tested both from plain bytes and through a stored layout, the latter also
 * with an older class version rebuilt by hand at the top.
 */
#include <gtest/gtest.h>
#include <limits>
#include "Platform/Linux/PlayerPrefs.h"
#include "Runtime/Objects/SerializeToMemory.h"
#include "Runtime/Testing/Objects/ObjectTestClasses.h"
#include "Runtime/Testing/Objects/StoredLayoutSupport.h"
#include "Runtime/Settings/QualitySettings.h"
#include "Runtime/Settings/ScreenManager.h"
#include "Runtime/Testing/Player/PlayerTestSupport.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Transfer/Transfer.h"

// The older stored forms, written by hand. Their level records keep the level record's type
// name, which is how the stored data names them.
namespace oldquality
{
struct QualitySetting
{
    core::string name;
    int32_t shadowProjection = 1;
    bool syncToVBL = false;
    // Not stored itself: it decides whether syncToVBL is written, so one record can carry the
    // field while its neighbours lack it.
    bool storeSync = false;
    DECLARE_SERIALIZE_NO_PPTR(QualitySetting)
};
template<class TransferFunction>
void QualitySetting::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(1);
    TRANSFER_WITH_FLAGS(name, kAlignBytesFlag);
    TRANSFER(shadowProjection);
    if (storeSync)
        TRANSFER_WITH_FLAGS(syncToVBL, kAlignBytesFlag);
}

// Class version 2: six fixed records and the per-target defaults.
class StoredQualityVersion2 : public Object
{
    DECLARE_OBJECT_CLASS(StoredQualityVersion2, Object)
public:
    using Super::Super;
    QualitySetting records[6];
    // When false, the default level is left out of the stored form altogether, which is a
    // different case from storing a zero.
    bool storeStandalone = true;
    int32_t standalone = 1;
};
template<class TransferFunction>
void StoredQualityVersion2::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    // The six records are stored as separate named fields, not as an array, so these strings are
    // part of the old format and must stay as they are. They are not the level names a reader ends
    // up with.
    const char* const names[] = {"Fastest", "Fast", "Simple", "Good", "Beautiful", "Fantastic"};
    for (int i = 0; i < 6; ++i)
        transfer.Transfer(records[i], names[i]);
    if (storeStandalone)
        transfer.Transfer(standalone, "m_DefaultStandaloneQuality");
}
IMPLEMENT_OBJECT_CLASS(StoredQualityVersion2, {.persistentTypeID = kFirstTestPersistentTypeID + 2601})
IMPLEMENT_TRANSFERS(StoredQualityVersion2)
}

namespace
{
// Holds the last values the hooks received. The -1 values mean that nothing was pushed since the
// last reset, so tests assign a fresh Pushed before the step they want to watch.
struct Pushed
{
    int anisotropic = -1;
    int textureLimit = -1;
    float lodBias = -1.0f;
    int maximumLOD = -1;
};
Pushed s_Pushed;

// Gives the settings a screen manager of fixed size; the handling of resolution requests stays
// that of the base class.
class CountingScreen : public ScreenManager
{
public:
    int GetWidth() const override { return 640; }
    int GetHeight() const override { return 480; }
};

ScreenManager* CreateCountingScreen()
{
    return new CountingScreen();
}

void DestroyCountingScreen(ScreenManager* screen)
{
    delete screen;
}

class QualitySettingsTest : public ::testing::Test
{
protected:
    // The remembered level is deleted first, since it would win over the default one. Hooks and
    // screen manager are installed before the settings object exists, so whatever it pushes or
    // requests has somewhere to go.
    void SetUp() override
    {
        playertests::EnsurePlayerObjectModel();
        PlayerPrefs::DeleteKey(core::string("TovanGraphicsQuality"));
        s_Pushed = Pushed();
        // The lambdas capture nothing, which is why their results go to a variable at file level
        // and not to a member of the fixture.
        SetQualitySettingsHooks({
            [](int32_t mode) { s_Pushed.anisotropic = mode; },
            [](int32_t limit) { s_Pushed.textureLimit = limit; },
            [](float bias, int32_t maximum) { s_Pushed.lodBias = bias; s_Pushed.maximumLOD = maximum; return true; },
        });
        SetScreenManagerFactory({&CreateCountingScreen, &DestroyCountingScreen});
        ASSERT_TRUE(CreateScreenManager());
        quality = NewObject<QualitySettings>();
        quality->Reset();
        quality->CheckConsistency();
    }
    // The object goes first, while the screen manager and the hooks it may use are still there.
    // Deleting the key keeps the level chosen by one test from reaching the next.
    void TearDown() override
    {
        DestroySingleObject(quality);
        ReleaseScreenManager();
        SetScreenManagerFactory({});
        SetQualitySettingsHooks({});
        PlayerPrefs::DeleteKey(core::string("TovanGraphicsQuality"));
    }
    // Asking uses the request up: a second call returns false until something requests the
    // resolution again. Each step of a test should therefore call this once.
    bool ResolutionRequested()
    {
        return GetScreenManager().ApplyPendingResolution();
    }

    QualitySettings* quality = nullptr;
};

TEST_F(QualitySettingsTest, DefaultsAreSixLevelsWithUltraCurrent)
{
    EXPECT_EQ(quality->GetLevelCount(), 6);
    EXPECT_EQ(quality->GetQualityLevel(), 5);
    dynamic_array<core::string> names = quality->GetQualityNames();
    ASSERT_EQ(names.size(), 6u);
    EXPECT_STREQ(names[0].c_str(), "Very Low");
    EXPECT_STREQ(names[5].c_str(), "Ultra");
    const QualitySetting& high = quality->GetLevel(3);
    EXPECT_EQ(high.pixelLightCount, 2);
    EXPECT_EQ(high.shadowCascades, 2);
    EXPECT_EQ(high.shadowDistance, 40.0f);
    EXPECT_TRUE(high.softVegetation);
    EXPECT_FALSE(high.softParticles);
    EXPECT_EQ(high.particleRaycastBudget, 256);
    EXPECT_EQ(quality->GetLevel(5).particleRaycastBudget, 4096);
    EXPECT_EQ(quality->GetLevel(0).textureQuality, 1);
    EXPECT_EQ(quality->GetLevel(1).textureQuality, 0);
}

TEST_F(QualitySettingsTest, LevelsAreClampedAndRemembered)
{
    // With six levels the valid indexes are 0 to 5, so 9 becomes 5 and -3 becomes 0. The
    // preference holds the clamped index, not the one asked for.
    quality->SetQualityLevel(9, false);
    EXPECT_EQ(quality->GetQualityLevel(), 5);
    EXPECT_EQ(PlayerPrefs::GetInt(core::string("TovanGraphicsQuality"), -1), 5);
    quality->SetQualityLevel(-3, false);
    EXPECT_EQ(quality->GetQualityLevel(), 0);
    EXPECT_EQ(PlayerPrefs::GetInt(core::string("TovanGraphicsQuality"), -1), 0);
    // Anisotropic mode and texture limit are pushed even though the second argument is false; that
    // flag holds back only the resolution request.
    EXPECT_EQ(s_Pushed.anisotropic, 0);
    EXPECT_EQ(s_Pushed.textureLimit, 1);
}

// The texture area and the level-of-detail area install their hooks separately: the second
// install keeps the first one's slots.
TEST_F(QualitySettingsTest, EachAreasHooksSurviveAnotherAreasInstall)
{
    SetQualitySettingsHooks({});
    SetQualitySettingsHooks({[](int32_t mode) { s_Pushed.anisotropic = mode; }, [](int32_t limit) { s_Pushed.textureLimit = limit; }, nullptr});
    // A null slot here means "leave what is installed". Level 0 then has to reach the hooks of
    // both installs.
    SetQualitySettingsHooks({nullptr, nullptr, [](float bias, int32_t maximum) { s_Pushed.lodBias = bias; s_Pushed.maximumLOD = maximum; return true; }});
    s_Pushed = Pushed();
    quality->SetQualityLevel(0, true);
    EXPECT_EQ(s_Pushed.anisotropic, 0);
    EXPECT_EQ(s_Pushed.textureLimit, 1);
    // Only checks that the third hook ran; the exact limit is covered by the test of the stripped
    // floor.
    EXPECT_NE(s_Pushed.maximumLOD, -1);
}

TEST_F(QualitySettingsTest, RememberedLevelWinsOverTheStoredOne)
{
    quality->GetLevelsForEditing().resize(4);
    // Four levels are left, so the remembered 12 has to end up at the last index, 3, when the
    // object awakes.
    PlayerPrefs::SetInt(core::string("TovanGraphicsQuality"), 12);
    quality->AwakeFromLoad(kDefaultAwakeFromLoad);
    EXPECT_EQ(quality->GetQualityLevel(), 3);
}

TEST_F(QualitySettingsTest, ExpensiveChangesRequestTheResolutionAgainOnlyWhenSamplesOrSyncChange)
{
    quality->SetQualityLevel(3, false);
    EXPECT_FALSE(ResolutionRequested());
    // Levels 3 and 4 differ in samples or sync, so this step requests the resolution. Levels 4 and
    // 5 agree in both, so the next one does not. Going back to 3 differs again, but false
    // withholds the request.
    quality->SetQualityLevel(4, true);
    EXPECT_TRUE(ResolutionRequested());
    quality->SetQualityLevel(5, true);
    EXPECT_FALSE(ResolutionRequested());
    quality->SetQualityLevel(3, false);
    EXPECT_FALSE(ResolutionRequested());
}

TEST_F(QualitySettingsTest, SettersClampTheCurrentLevel)
{
    // Sample and cascade counts go down to a supported value: 3 becomes 2 for both.
    quality->SetAntiAliasing(3);
    EXPECT_EQ(quality->GetCurrent().antiAliasing, 2);
    quality->SetShadowCascades(3);
    EXPECT_EQ(quality->GetCurrent().shadowCascades, 2);
    // This setter stores a negative count as given; it is the consistency check that raises it to
    // 0.
    quality->SetPixelLightCount(-1);
    EXPECT_EQ(quality->GetCurrent().pixelLightCount, -1);
    quality->CheckConsistency();
    EXPECT_EQ(quality->GetCurrent().pixelLightCount, 0);
    Vector3f splits(-1.0f, 0.5f, 2.0f);
    // The vector is taken by reference and clamped in place to the range 0 to 1, so the caller
    // sees -1 turned into 0 and 2 into 1.
    quality->SetShadowCascade4Split(splits);
    EXPECT_EQ(splits.x, 0.0f);
    EXPECT_EQ(splits.z, 1.0f);
    quality->SetAsyncUploadBufferSize(1000);
    EXPECT_EQ(quality->GetCurrent().asyncUploadBufferSize, 512);
    quality->SetResolutionScalingFixedDPIFactor(0.0f);
    EXPECT_FLOAT_EQ(quality->GetCurrent().resolutionScalingFixedDPIFactor, 0.1f);
    // A count of 5 is held to 2. The pending request found below comes from the setters alone, as
    // no level change takes place in this test.
    quality->SetVSyncCount(5);
    EXPECT_EQ(quality->GetCurrent().vSyncCount, 2);
    EXPECT_TRUE(ResolutionRequested());
}

TEST_F(QualitySettingsTest, LODLimitsUseTheStrippedFloor)
{
    quality->SetStrippedMaximumLODLevel(2);
    // The bias has to differ from the current one, or nothing would be pushed. The maximum pushed
    // with it is the stripped floor of 2, which wins over a lower maximum in the level itself.
    quality->SetLODBias(1.25f);
    EXPECT_EQ(s_Pushed.lodBias, 1.25f);
    EXPECT_EQ(s_Pushed.maximumLOD, 2);
    // The upper bound is 7, so 9 is pushed as 7.
    quality->SetMaximumLODLevel(9);
    EXPECT_EQ(s_Pushed.maximumLOD, 7);
    // The current bias again pushes nothing.
    s_Pushed.lodBias = -1.0f;
    quality->SetLODBias(1.25f);
    EXPECT_EQ(s_Pushed.lodBias, -1.0f);
}

TEST_F(QualitySettingsTest, ConsistencyCheckBoundsStoredSizesAndFractions)
{
    // The reference stays valid because the check corrects the levels in place and the list is not
    // resized in this test.
    QualitySetting& level = quality->GetLevelsForEditing()[0];
    level.asyncUploadBufferSize = 1 << 30;
    level.asyncUploadTimeSlice = -4;
    level.particleRaycastBudget = -1;
    // Comparisons with NaN are false, so a plain clamp can let it through. The check must turn it
    // into the lower bound of each field: 0 for the split, 0.1 for the DPI factor and 0.01 for the
    // bias.
    level.shadowCascade2Split = std::numeric_limits<float>::quiet_NaN();
    level.resolutionScalingFixedDPIFactor = std::numeric_limits<float>::quiet_NaN();
    level.lodBias = std::numeric_limits<float>::quiet_NaN();
    quality->SetCurrentIndexForEditing(-2);
    quality->CheckConsistency();
    EXPECT_EQ(level.asyncUploadBufferSize, 512);
    EXPECT_EQ(level.asyncUploadTimeSlice, 1);
    EXPECT_EQ(level.particleRaycastBudget, 0);
    EXPECT_EQ(level.shadowCascade2Split, 0.0f);
    EXPECT_FLOAT_EQ(level.resolutionScalingFixedDPIFactor, 0.1f);
    EXPECT_FLOAT_EQ(level.lodBias, 0.01f);
    EXPECT_EQ(quality->GetQualityLevel(), 0);
}

TEST_F(QualitySettingsTest, EmptyStoredListBecomesTheHighLevel)
{
    quality->GetLevelsForEditing().clear();
    // Index 4 has no level once the list is rebuilt with a single entry, so the check must also
    // bring the index back to 0.
    quality->SetCurrentIndexForEditing(4);
    quality->CheckConsistency();
    ASSERT_EQ(quality->GetLevelCount(), 1);
    EXPECT_STREQ(quality->GetCurrent().name.c_str(), "High");
    EXPECT_EQ(quality->GetQualityLevel(), 0);
}

TEST_F(QualitySettingsTest, StoredFormReadsBack)
{
    quality->SetQualityLevel(2, false);
    // Changes the current level, 2, so the distance reads back only if both the level list and the
    // current index survive.
    quality->SetShadowDistance(33.0f);
    quality->SetStrippedMaximumLODLevel(1);
    dynamic_array<uint8_t> bytes;
    WriteObjectToByteArray(*quality, bytes);
    QualitySettings* copy = NewObject<QualitySettings>();
    ASSERT_TRUE(ReadObjectFromByteArray(*copy, bytes));
    EXPECT_EQ(copy->GetLevelCount(), 6);
    EXPECT_EQ(copy->GetQualityLevel(), 2);
    EXPECT_EQ(copy->GetShadowDistance(), 33.0f);
    EXPECT_EQ(copy->GetStrippedMaximumLODLevel(), 1);
    EXPECT_EQ(copy->GetLevel(5).antiAliasing, 2);

    storedlayout::StoredObject form;
    storedlayout::Store(*quality, form);
    EXPECT_EQ(form.tree.Root().GetNode().m_Version, 5);
    // The second way of reading matches fields against the stored layout instead of relying on
    // their order in the bytes. It runs over the object the first read has already filled.
    ASSERT_TRUE(storedlayout::SafeRead(form, *copy));
    EXPECT_EQ(copy->GetShadowDistance(), 33.0f);
    DestroySingleObject(copy);
}

// Cut anywhere, the stored form fails cleanly and the consistency check leaves a usable list.
TEST_F(QualitySettingsTest, TruncatedStoredFormLeavesAUsableList)
{
    dynamic_array<uint8_t> whole;
    WriteObjectToByteArray(*quality, whole);
    QualitySettings* copy = NewObject<QualitySettings>();
    // The length stays below the full size, so each read must fail. The same copy is used
    // throughout, which means every cut is read over whatever the one before left behind.
    for (size_t length = 0; length < whole.size(); length += 3)
    {
        dynamic_array<uint8_t> cut;
        cut.assign(whole.begin(), whole.begin() + length);
        {
            LogCapture log;
            EXPECT_FALSE(ReadObjectFromByteArray(*copy, cut)) << length;
        }
        // Must come before the level is used: a failed read can leave an empty list or an index
        // beyond its end.
        copy->CheckConsistency();
        ASSERT_GE(copy->GetLevelCount(), 1);
        EXPECT_LT(copy->GetQualityLevel(), copy->GetLevelCount());
        EXPECT_GE(copy->GetQualityLevel(), 0);
    }
    DestroySingleObject(copy);
}

TEST_F(QualitySettingsTest, ClassVersionTwoReadsTheSixOldRecords)
{
    oldquality::StoredQualityVersion2* old = NewObject<oldquality::StoredQualityVersion2>();
    // Only record 1 stores the old sync switch, and it must become a sync count of 1. Record 4,
    // without the field, ends with 0.
    old->records[1].storeSync = true;
    old->records[1].syncToVBL = true;
    storedlayout::StoredObject form;
    storedlayout::Store(*old, form);
    ASSERT_TRUE(storedlayout::SafeRead(form, *quality));
    ASSERT_EQ(quality->GetLevelCount(), 6);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(quality->GetLevel(i).shadowProjection, 0) << i;
    // The old records have empty names and sit under old field names, yet the levels come out with
    // the current default names. Values the old form lacks, such as the raycast budget, also match
    // the defaults.
    EXPECT_STREQ(quality->GetLevel(0).name.c_str(), "Very Low");
    EXPECT_STREQ(quality->GetLevel(5).name.c_str(), "Ultra");
    EXPECT_EQ(quality->GetLevel(1).vSyncCount, 1);
    EXPECT_EQ(quality->GetLevel(4).vSyncCount, 0);
    EXPECT_EQ(quality->GetLevel(5).particleRaycastBudget, 4096);
    EXPECT_EQ(quality->GetQualityLevel(), 1);

    // Without a stored default the level becomes 3; it does not stay at the 1 left by the read
    // before.
    old->storeStandalone = false;
    storedlayout::Store(*old, form);
    ASSERT_TRUE(storedlayout::SafeRead(form, *quality));
    EXPECT_EQ(quality->GetQualityLevel(), 3);
    DestroySingleObject(old);
}
}

TEST_F(QualitySettingsTest, ALoadedListWithoutLevelsGetsTheHighLevel)
{
    quality->GetLevelsForEditing().clear();
    // No explicit consistency check follows: awaking after a load must repair the empty list by
    // itself.
    quality->AwakeFromLoad(kDidLoadFromDisk);
    ASSERT_EQ(quality->GetLevelCount(), 1);
    EXPECT_STREQ(quality->GetCurrent().name.c_str(), "High");
}
