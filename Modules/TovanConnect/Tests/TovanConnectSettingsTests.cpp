/*
 * Checks the connect settings object from four sides: how its five service records are linked,
 * what Reset clears and keeps, which bytes it stores, and how it reads files through their type
 * tree. The fixture makes a fresh object for each test and destroys it afterwards. The byte test
 * compares the engine's output with a layout assembled by hand, then reads the output into a
 * second object. The file test joins JSON pieces into a description, lets a separate writer turn
 * it into a file and reads that file into the fixture's object.
 */
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Modules/TovanConnect/TovanConnectSettings.h"
#include "Runtime/Objects/SerializeToMemory.h"
#include "Runtime/Serialization/SerializedFile.h"
#include "Runtime/Testing/Objects/ObjectTestClasses.h"
#include "Runtime/Testing/SerializedFileWriterTool.h"

using namespace Tovan;

namespace
{
// The stored form, built byte by byte: a string is its 32-bit length, its characters and zeros
// up to a multiple of four.
struct StoredBytes
{
    std::vector<uint8_t> bytes;
    void Byte(uint8_t value) { bytes.push_back(value); }
    // Writes the low byte first whatever the machine's own order, so -2 becomes FE FF FF FF. The
    // cast to unsigned keeps the shift independent of the sign.
    void Int(int32_t value)
    {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(uint8_t(uint32_t(value) >> (8 * i)));
    }
    // Padding is counted from the start of the vector, so an expectation has to be built from the
    // object's first byte. A size that is already a multiple of four gets no zeros.
    void Align()
    {
        while (bytes.size() % 4 != 0)
            bytes.push_back(0);
    }
    void String(const std::string& text)
    {
        // The length leaves out the padding: "abc" becomes 03 00 00 00 61 62 63 00, "abcd" takes
        // eight bytes with no zeros after it, and an empty string is just its four length bytes.
        Int(int32_t(text.size()));
        bytes.insert(bytes.end(), text.begin(), text.end());
        Align();
    }
};

// The type description is cut into three pieces so that a test can leave out the ads record. This
// piece opens the "types" list and the field list and leaves both open. It has no outer brace, so
// the caller can put another key, such as the byte order, in front. The field order and the
// "align" marks have to follow TovanConnectSettings::Transfer.
const char* const kStoredTypes = R"("types": [{"classID": 310, "className": "TovanConnectSettings", "engineMeta": true, "fields": [
    {"name": "m_Enabled", "type": "bool"}, {"name": "m_TestMode", "type": "bool", "align": true},
    {"name": "m_TestEventUrl", "type": "string"}, {"name": "m_TestConfigUrl", "type": "string"},
    {"name": "m_TestInitMode", "type": "int", "align": true},
    {"name": "CrashReportingSettings", "type": "CrashReportingSettings", "align": true, "fields": [
      {"name": "m_EventUrl", "type": "string"}, {"name": "m_NativeEventUrl", "type": "string"},
      {"name": "m_Enabled", "type": "bool", "align": true}]},
    {"name": "TovanPurchasingSettings", "type": "TovanPurchasingSettings", "fields": [
      {"name": "m_Enabled", "type": "bool"}, {"name": "m_TestMode", "type": "bool", "align": true}]},
    {"name": "TovanAnalyticsSettings", "type": "TovanAnalyticsSettings", "fields": [
      {"name": "m_Enabled", "type": "bool"}, {"name": "m_InitializeOnStartup", "type": "bool"},
      {"name": "m_TestMode", "type": "bool", "align": true},
      {"name": "m_TestEventUrl", "type": "string"}, {"name": "m_TestConfigUrl", "type": "string", "align": true}]})";
// Optional middle piece. It starts with the comma that separates it from the analytics record and
// closes just its own record.
const char* const kStoredAds = R"(,
    {"name": "TovanAdsSettings", "type": "TovanAdsSettings", "fields": [
      {"name": "m_Enabled", "type": "bool"}, {"name": "m_InitializeOnStartup", "type": "bool"},
      {"name": "m_TestMode", "type": "bool", "align": true}, {"name": "m_GameId", "type": "string"}]})";
// Has to come last: after its own record it closes the field list, the type and the "types" list
// that the first piece opened.
const char* const kStoredPerformance = R"(,
    {"name": "PerformanceReportingSettings", "type": "PerformanceReportingSettings", "fields": [
      {"name": "m_Enabled", "type": "bool", "align": true}]}]}])";

class TovanConnectSettingsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The object model has to be set up before NewObject can make an engine object. Reset then
        // puts the switches at the defaults that the tests start from.
        testclasses::EnsureObjectModel();
        settings = NewObject<TovanConnectSettings>();
        settings->Reset();
    }
    void TearDown() override { DestroySingleObject(settings); }

    // Reads object 1 of a file of the independent writer through its type tree.
    bool ReadStored(const std::string& description)
    {
        const std::vector<uint8_t> file = WriteSerializedFileWithPython(description);
        // An empty result means that the writer produced no file, which counts as a failed read.
        if (file.empty())
            return false;
        SerializedFile* serialized = SerializedFile::Create();
        // Each later step runs only if the ones before it succeeded, but Release is reached either
        // way. The file's bytes are a local that outlives the SerializedFile, so they stay valid
        // for the whole read.
        bool ok = serialized->OpenFromMemory(file.data(), file.size(), 0) == kSerializedFileLoadSucceeded;
        const TypeTree* tree = nullptr;
        bool throughTree = false;
        ok = ok && serialized->ReadObject(1, 0, false, &tree, &throughTree, *settings);
        serialized->Release();
        // A read that succeeds without going through the type tree counts as a failure too, since
        // the tree is what these files are meant to exercise.
        return ok && throughTree;
    }

    TovanConnectSettings* settings = nullptr;
};
}

TEST_F(TovanConnectSettingsTest, ConstructionLinksTheFiveRecordsWithTheirDefaults)
{
    const dynamic_array<ConnectServiceSettings*>& sections = settings->GetSections();
    ASSERT_EQ(sections.size(), 5u);
    // The order is that of the AddSection calls in the constructor, which is also the order in
    // which Transfer stores the records.
    const ConnectServiceSettings* expected[] = {&settings->GetCrashReporting(), &settings->GetPurchasing(),
        &settings->GetAnalytics(), &settings->GetAds(), &settings->GetPerformanceReporting()};
    for (size_t i = 0; i < 5; ++i)
    {
        // Compares addresses, not contents: a section has to be the very member that the getter
        // returns, so a change made through either one shows in the other.
        EXPECT_EQ(sections[i], expected[i]) << i;
        EXPECT_EQ(sections[i]->GetOwner(), settings) << i;
        EXPECT_FALSE(sections[i]->GetEnabled()) << i;
    }
    EXPECT_TRUE(settings->GetAnalytics().m_InitializeOnStartup);
    EXPECT_TRUE(settings->GetAds().m_InitializeOnStartup);
    EXPECT_FALSE(settings->GetAds().m_TestMode);
}

// Gives the switches, addresses and IDs values that differ from the defaults, then checks which of
// them Reset puts back. The references to the analytics and ads records are taken before Reset and
// read after it, so Reset has to change the records in place.
TEST_F(TovanConnectSettingsTest, ResetKeepsAddressesAndEmptiesTheGameId)
{
    settings->SetEnabled(true);
    settings->SetTestMode(true);
    settings->SetTestInitMode(3);
    settings->SetTestEventUrl(core::string("https://events.test"));
    settings->SetTestConfigUrl(core::string("https://config.test"));
    settings->GetCrashReporting().m_EventUrl = "crash";
    settings->GetCrashReporting().SetEnabled(true);
    settings->GetPurchasing().m_TestMode = true;
    TovanAnalyticsSettings& analytics = settings->GetAnalytics();
    analytics.m_TestEventUrl = "a-events";
    analytics.m_TestConfigUrl = "a-config";
    analytics.m_InitializeOnStartup = false;
    analytics.m_TestMode = true;
    TovanAdsSettings& ads = settings->GetAds();
    ads.SetGameId(1, core::string("12345"));
    EXPECT_EQ(ads.GetGameId(7), "12345") << "the platform selects nothing";
    // Stores the ID's current value back into itself, which has to leave it intact.
    ads.SetGameId(2, ads.GetGameId(2));
    EXPECT_EQ(ads.GetGameId(2), "12345");
    ads.SetEnabled(true);
    ads.SetInitializeOnStartup(false);
    ads.SetTestMode(true);

    settings->Reset();
    EXPECT_FALSE(settings->GetEnabled());
    EXPECT_FALSE(settings->GetTestMode());
    EXPECT_EQ(settings->GetTestInitMode(), 0);
    EXPECT_EQ(settings->GetTestEventUrl(), "https://events.test");
    EXPECT_EQ(settings->GetTestConfigUrl(), "https://config.test");
    EXPECT_EQ(settings->GetCrashReporting().m_EventUrl, "crash");
    EXPECT_FALSE(settings->GetCrashReporting().GetEnabled());
    EXPECT_FALSE(settings->GetPurchasing().m_TestMode);
    EXPECT_EQ(analytics.m_TestEventUrl, "a-events");
    EXPECT_EQ(analytics.m_TestConfigUrl, "a-config");
    // Starting up with the game is on by default, so Reset turns this switch back on while the
    // others go off.
    EXPECT_TRUE(analytics.m_InitializeOnStartup);
    EXPECT_FALSE(analytics.m_TestMode);
    // Unlike the test addresses, the game ID doesn't survive Reset.
    EXPECT_TRUE(ads.GetGameId(0).empty());
    EXPECT_FALSE(ads.GetEnabled());
    EXPECT_TRUE(ads.m_InitializeOnStartup);
    EXPECT_FALSE(ads.m_TestMode);
}

// Stores strings of 0, 1, 3 and 4 characters, which need 0, 3, 1 and 0 zeros of padding, and
// compares the whole output byte by byte. A change to the order, width or alignment of a stored
// field shows up here.
TEST_F(TovanConnectSettingsTest, StringsOfEveryPaddingLengthStoreWithZeroPadding)
{
    settings->SetEnabled(true);
    settings->SetTestEventUrl(core::string(""));
    settings->SetTestConfigUrl(core::string("a"));
    settings->SetTestInitMode(-2);
    settings->GetCrashReporting().m_EventUrl = "abc";
    settings->GetCrashReporting().m_NativeEventUrl = "abcd";
    settings->GetCrashReporting().SetEnabled(true);
    settings->GetPurchasing().m_TestMode = true;
    settings->GetAnalytics().m_TestEventUrl = "xyz";
    settings->GetAnalytics().m_TestConfigUrl = "q";
    settings->GetAds().SetGameId(0, core::string("game"));
    settings->GetPerformanceReporting().SetEnabled(true);

    StoredBytes expected;
    // The two switches take one byte each and two zeros fill the group to four. Nothing comes
    // before them, so the base class may not add bytes of its own to this form.
    expected.Byte(1), expected.Byte(0), expected.Align();
    expected.String(""), expected.String("a"), expected.Int(-2);
    expected.String("abc"), expected.String("abcd"), expected.Byte(1), expected.Align();
    expected.Byte(0), expected.Byte(1), expected.Align();
    // The middle byte is the start-up switch, still at its default of on. With the enabled and
    // test bytes it makes three, so one zero follows. The ads record below begins the same way.
    expected.Byte(0), expected.Byte(1), expected.Byte(0), expected.Align();
    expected.String("xyz"), expected.String("q");
    expected.Byte(0), expected.Byte(1), expected.Byte(0), expected.Align();
    expected.String("game");
    // The last record is one byte and three zeros, which brings the whole object to 80 bytes.
    expected.Byte(1), expected.Align();

    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    WriteObjectToByteArray(*settings, bytes);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.end()), expected.bytes);

    // Reads into a second object, so a value can only match if it came through the bytes.
    TovanConnectSettings* read = NewObject<TovanConnectSettings>();
    read->Reset();
    ASSERT_TRUE(ReadObjectFromByteArray(*read, bytes));
    EXPECT_TRUE(SerializedDataEqual(*settings, *read));
    EXPECT_EQ(read->GetTestConfigUrl(), "a");
    EXPECT_EQ(read->GetTestInitMode(), -2);
    EXPECT_EQ(read->GetCrashReporting().m_NativeEventUrl, "abcd");
    EXPECT_EQ(read->GetAds().GetGameId(0), "game");
    // Section 3 is the ads record. The stored form holds no owner, so the link made by the second
    // object's constructor has to survive the read.
    EXPECT_EQ(read->GetSections()[3]->GetOwner(), read) << "owners are run-time state";
    DestroySingleObject(read);
}

TEST_F(TovanConnectSettingsTest, StoredFilesReadThroughTheirTypeTree)
{
    // Fields left out here but declared in the types are stored as zero. The ads values are always
    // given, but they reach the file only when the types declare the ads record. The closing brace
    // ends the object that the caller opened.
    const std::string values = R"("objects": [{"id": 1, "type": 0, "values": {"m_Enabled": 1, "m_TestMode": 1,
        "m_TestEventUrl": "ev", "m_TestConfigUrl": "cfg", "m_TestInitMode": 258,
        "CrashReportingSettings": {"m_EventUrl": "c", "m_Enabled": 1},
        "TovanAnalyticsSettings": {"m_Enabled": 1, "m_TestEventUrl": "t"},
        "TovanAdsSettings": {"m_Enabled": 1, "m_GameId": "g"}}}]})";
    // A file written without the ads record keeps the ads defaults and reads everything else.
    settings->GetAds().SetGameId(0, core::string(""));
    // No ads piece between the other two, so the file's type tree has no such record.
    ASSERT_TRUE(ReadStored(std::string("{") + kStoredTypes + kStoredPerformance + ", " + values));
    EXPECT_TRUE(settings->GetEnabled());
    EXPECT_TRUE(settings->GetTestMode());
    EXPECT_EQ(settings->GetTestEventUrl(), "ev");
    EXPECT_EQ(settings->GetTestConfigUrl(), "cfg");
    EXPECT_EQ(settings->GetTestInitMode(), 258);
    EXPECT_EQ(settings->GetCrashReporting().m_EventUrl, "c");
    EXPECT_TRUE(settings->GetCrashReporting().GetEnabled());
    EXPECT_TRUE(settings->GetAnalytics().GetEnabled());
    // The type tree declares this field and the values omit it, so the file holds a zero that
    // replaces the default of on. The ads record below is missing from the tree altogether, so its
    // own start-up switch stays on.
    EXPECT_FALSE(settings->GetAnalytics().m_InitializeOnStartup) << "stored as zero";
    EXPECT_EQ(settings->GetAnalytics().m_TestEventUrl, "t");
    const TovanAdsSettings& ads = settings->GetAds();
    EXPECT_FALSE(ads.GetEnabled());
    EXPECT_TRUE(ads.m_InitializeOnStartup);
    EXPECT_FALSE(ads.m_TestMode);
    EXPECT_TRUE(ads.GetGameId(0).empty());

    // A big-endian file's initialisation mode comes back in this machine's order.
    ASSERT_TRUE(ReadStored(std::string(R"({"bigEndian": true, )") + kStoredTypes + kStoredAds + kStoredPerformance + ", " + values));
    // 258 is 0x00000102, stored here as 00 00 01 02. Read without swapping on a little-endian
    // machine it would be 0x02010000, or 33619968.
    EXPECT_EQ(settings->GetTestInitMode(), 258);
    // The first file left the ads record at its defaults, so these two values can only come from
    // the second one.
    EXPECT_EQ(settings->GetAds().GetGameId(0), "g");
    EXPECT_TRUE(settings->GetAds().GetEnabled());
    EXPECT_TRUE(settings->GetAnalytics().GetEnabled());
}
