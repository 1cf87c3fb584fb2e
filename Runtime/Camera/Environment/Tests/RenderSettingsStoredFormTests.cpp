// The render settings' stored form: the version 8 field descriptions, the byte-equal round trip
// with the independent Python writer, and the upgrades of older versions.
#include <gtest/gtest.h>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include "Runtime/Camera/Environment/RenderSettings.h"
#include "Runtime/Testing/Graphics/GraphicsTestSupport.h"
#include "Runtime/Objects/SerializeToMemory.h"
#include "Runtime/Serialization/SerializedFile.h"
#include "Runtime/Shaders/GraphicsHooks.h"
#include "Runtime/Testing/ChildProcess.h"
#include "Runtime/Testing/TemporaryFolder.h"
#include "Runtime/Testing/SerializedFileWriterTool.h"
#include "Runtime/Transfer/TransferFlags.h"
#include "Runtime/Transfer/TypeTree.h"

namespace
{
// The colour space the settings see while a file is read. The hook is a plain function pointer
// with no room for context, so the answer lives in a file-level variable that a test sets before
// reading.
int32_t s_StoredSettingsColorSpace = kGammaColorSpace;
int32_t AnswerStoredSettingsColorSpace() { return s_StoredSettingsColorSpace; }

// Builds the JSON the Python writer takes: one type of class 104 and one object with id 1, the id
// ReadFromPython asks for. Both values and oldNames are spliced in as they are, so each must
// already be a valid JSON object.
std::string SettingsDescription(int version, const std::string& values, const std::string& oldNames = "{}")
{
    return R"({"types": [{"classID": 104, "className": "RenderSettings", "renderSettings": true, "version": )" + std::to_string(version) +
           R"(, "oldNames": )" + oldNames + R"(}], "objects": [{"id": 1, "type": 0, "values": )" + values + "}]}";
}

// std::to_string prints six decimals, so 0.25 becomes 0.250000 and a component with finer digits
// would be rounded before it reaches the stored file.
std::string Color(float r, float g, float b, float a)
{
    return R"({"r": )" + std::to_string(r) + R"(, "g": )" + std::to_string(g) + R"(, "b": )" + std::to_string(b) + R"(, "a": )" + std::to_string(a) + "}";
}

class RenderSettingsStoredFormTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        rendertest::EnsureRendererEnvironment();
        s_StoredSettingsColorSpace = kGammaColorSpace;
        // The hook has to be in place before a read, because upgrading a version 5 file gives
        // results that depend on the active colour space.
        SetActiveColorSpaceQuery(&AnswerStoredSettingsColorSpace);
    }
    void TearDown() override
    {
        // The objects go first, while the colour space hook is still installed.
        for (Object* o : created)
            DestroySingleObject(o);
        SetActiveColorSpaceQuery(nullptr);
    }
    // The fixture keeps ownership: the pointer is valid until TearDown, and a test must not
    // destroy it itself.
    RenderSettings* NewSettings()
    {
        RenderSettings* settings = NewObject<RenderSettings>();
        created.push_back(settings);
        return settings;
    }
    // Reads the first object of the Python-written file into fresh settings; null on failure.
    RenderSettings* ReadFromPython(const std::string& description, std::vector<uint8_t>* fileOut = nullptr)
    {
        std::vector<uint8_t> file = WriteSerializedFileWithPython(description);
        // An empty buffer means the writer produced nothing; the caller gets null and stops at its
        // ASSERT.
        if (file.empty())
            return nullptr;
        SerializedFile* serialized = SerializedFile::Create();
        // The file is opened from the local buffer's own bytes, so that buffer must stay alive and
        // unchanged until Release. EXPECT is used because an ASSERT would return without a value,
        // which does not compile here.
        EXPECT_EQ(serialized->OpenFromMemory(file.data(), file.size(), 0), kSerializedFileLoadSucceeded);
        RenderSettings* settings = NewSettings();
        const TypeTree* storedTree = nullptr;
        bool throughTree = false;
        // Id 1 is the object SettingsDescription declares. The upgrades of older versions happen
        // inside this call, so the settings hold current-version values when it returns.
        const bool read = serialized->ReadObject(1, 0, true, &storedTree, &throughTree, *settings);
        serialized->Release();
        EXPECT_TRUE(read);
        if (fileOut != nullptr)
            *fileOut = file;
        return read ? settings : nullptr;
    }

    std::vector<Object*> created;
};

// Compares alpha as well as the colour channels, since the version 6 upgrade changes alpha too.
// The tolerance covers expected values written with seven digits.
void ExpectColor(const ColorRGBAf& c, float r, float g, float b, float a)
{
    EXPECT_NEAR(c.r, r, 1e-5f);
    EXPECT_NEAR(c.g, g, 1e-5f);
    EXPECT_NEAR(c.b, b, 1e-5f);
    EXPECT_NEAR(c.a, a, 1e-5f);
}
}

TEST_F(RenderSettingsStoredFormTest, FieldDescriptions)
{
    TypeTree tree;
    // The descriptions come from a live object's own transfer code, so a field added, renamed or
    // moved there shows up in this test.
    GenerateObjectTypeTree(*NewSettings(), tree);
    const TypeTreeIterator root = tree.Root();
    EXPECT_STREQ(root.GetType(), "RenderSettings");
    EXPECT_EQ(root.GetNode().m_Version, 8);
    // The order is part of the stored form, so the 27 names are matched by position and not looked
    // up.
    const char* const names[] = {"m_Fog", "m_FogColor", "m_FogMode", "m_FogDensity", "m_LinearFogStart", "m_LinearFogEnd",
                                 "m_AmbientSkyColor", "m_AmbientEquatorColor", "m_AmbientGroundColor", "m_AmbientIntensity",
                                 "m_AmbientMode", "m_SubtractiveShadowColor", "m_SkyboxMaterial", "m_HaloStrength", "m_FlareStrength",
                                 "m_FlareFadeSpeed", "m_HaloTexture", "m_SpotCookie", "m_DefaultReflectionMode",
                                 "m_DefaultReflectionResolution", "m_ReflectionBounces", "m_ReflectionIntensity", "m_CustomReflection",
                                 "m_AmbientProbe", "m_GeneratedSkyboxReflection", "m_Sun", "m_IndirectSpecularColor"};
    size_t index = 0;
    for (TypeTreeIterator child = root.Children(); !child.IsNull(); child = child.Next(), ++index)
    {
        // ASSERT stops the walk at the first surplus field, before names is indexed past its end.
        ASSERT_LT(index, std::size(names));
        EXPECT_STREQ(child.GetName(), names[index]);
    }
    // Catches the opposite case: a tree with fewer fields than the list ends the loop early
    // without any mismatch.
    EXPECT_EQ(index, std::size(names));
    EXPECT_STREQ(root.FindChild("m_SkyboxMaterial").GetType(), "PPtr<Material>");
    EXPECT_STREQ(root.FindChild("m_Sun").GetType(), "PPtr<Light>");
    EXPECT_STREQ(root.FindChild("m_CustomReflection").GetType(), "PPtr<Cubemap>");
    EXPECT_STREQ(root.FindChild("m_SpotCookie").GetType(), "PPtr<Texture2D>");
    EXPECT_STREQ(root.FindChild("m_FogColor").GetType(), "ColorRGBA");
    // The alignment flag belongs to the byte layout, so losing it on either field would move the
    // data that follows.
    EXPECT_NE(root.FindChild("m_AmbientMode").GetNode().m_MetaFlag & kAlignBytesFlag, 0u);
    EXPECT_NE(root.FindChild("m_Fog").GetNode().m_MetaFlag & kAlignBytesFlag, 0u);
    const TypeTreeIterator probe = root.FindChild("m_AmbientProbe");
    EXPECT_STREQ(probe.GetType(), "SphericalHarmonicsL2");
    // Single-digit indices are padded with a space inside the brackets, so the name is "sh[ 0]"
    // and not "sh[0]". The JSON in the round trip test has to spell it the same way.
    EXPECT_FALSE(probe.FindChild("sh[ 0]").IsNull());
    EXPECT_FALSE(probe.FindChild("sh[26]").IsNull());
}

TEST_F(RenderSettingsStoredFormTest, PythonVersion8ReadsAndWritesBackByteEqual)
{
    // The numbers are exactly representable as floats, so text parsing cannot introduce a rounding
    // difference into the byte comparison below.
    const std::string values = R"({"m_Fog": 1, "m_FogColor": )" + Color(0.25f, 0.5f, 0.75f, 1) + R"(, "m_FogMode": 1, "m_FogDensity": 0.5,
        "m_LinearFogStart": 3, "m_LinearFogEnd": 70, "m_AmbientSkyColor": )" + Color(0.5f, 0.5f, 0.5f, 1) +
                               R"(, "m_AmbientIntensity": 1.25, "m_AmbientMode": 4, "m_HaloStrength": 0.75, "m_ReflectionBounces": 3,
        "m_DefaultReflectionResolution": 256, "m_ReflectionIntensity": 0.5, "m_AmbientProbe": {"sh[ 0]": 0.125, "sh[10]": 2, "sh[26]": -1},
        "m_IndirectSpecularColor": )" + Color(0, 0, 0, 1) + "}";
    std::vector<uint8_t> file;
    RenderSettings* settings = ReadFromPython(SettingsDescription(8, values), &file);
    ASSERT_NE(settings, nullptr);
    EXPECT_TRUE(settings->GetUseFog());
    EXPECT_EQ(settings->GetFogMode(), kFogModeLinear);
    EXPECT_FLOAT_EQ(settings->GetLinearFogEnd(), 70.0f);
    EXPECT_FLOAT_EQ(settings->GetAmbientIntensity(), 1.25f);
    EXPECT_EQ(settings->GetAmbientMode(), kAmbientModeCustom);
    EXPECT_EQ(settings->GetReflectionBounces(), 3);
    EXPECT_EQ(settings->GetAmbientProbe().sh[10], 2.0f);
    EXPECT_EQ(settings->GetAmbientProbe().sh[26], -1.0f);
    ExpectColor(settings->GetFogColor(), 0.25f, 0.5f, 0.75f, 1);

    dynamic_array<uint8_t> bytes;
    WriteObjectToByteArray(*settings, bytes, 0);
    // Guards the subtraction below: the sizes are unsigned, so an object larger than the file
    // would wrap round to a huge offset.
    ASSERT_LE(bytes.size(), file.size());
    // Only the tail is compared, because the file has its own data before the object. With a
    // 1000-byte file and a 300-byte object, the comparison would start at offset 700.
    EXPECT_EQ(memcmp(bytes.data(), file.data() + file.size() - bytes.size(), bytes.size()), 0) << "the object data ends the file";

    // Reading the written bytes into a second object checks the in-memory path as well, separately
    // from the file reader used above.
    RenderSettings* copy = NewSettings();
    ASSERT_TRUE(ReadObjectFromByteArray(*copy, bytes, 0));
    EXPECT_EQ(copy->GetAmbientProbe().sh[0], 0.125f);
    EXPECT_EQ(copy->GetDefaultReflectionResolution(), 256);
}

// Each row stores an old version and lists the values expected after its upgrade. Rows with
// several fields at work keep the remaining inputs at 1 or unset, so a wrong result points to one
// upgrade step.
TEST_F(RenderSettingsStoredFormTest, OlderVersionsAreUpgraded)
{
    struct Case
    {
        const char* label;
        int version;
        // Selects the colour space reported during the read; the version 5 rows need linear space
        // for their intensity conversion to show.
        bool linear;
        std::string values;
        int32_t mode;
        ColorRGBAf sky, equator, ground, shadow;
        float intensity, reflectionIntensity;
    };
    // Up to version 7 the shadow colour is stored under its old name; unset values are zero.
    const ColorRGBAf defaultShadow(0, 0, 0, 0);
    // In version 1 one colour fills sky, equator and ground. In version 4 stored mode 3 becomes
    // flat and the equator's green 0.5 replaces the red sky. In version 5 under linear space 0.5
    // becomes 1.055 * 0.5^(1/2.4) - 0.055 = 0.735357; gradient mode leaves the ambient intensity
    // at 0.5 but still converts the reflection intensity. In version 6 a sky of (0.5, 0.5, 0.5, 1)
    // times intensity 2 gives (1, 1, 1, 2), alpha included, while the intensity stays 2.
    const Case cases[] = {
        {"version 1 single colour", 1, false,
         R"({"m_AmbientLight": )" + Color(0.2f, 0.4f, 0.6f, 1) + R"(, "m_AmbientIntensity": 1, "m_ReflectionIntensity": 1})", kAmbientModeFlat,
         ColorRGBAf(0.2f, 0.4f, 0.6f, 1), ColorRGBAf(0.2f, 0.4f, 0.6f, 1), ColorRGBAf(0.2f, 0.4f, 0.6f, 1), defaultShadow, 1, 1},
        {"version 4 flat ambient kept in the equator colour", 4, false,
         R"({"m_AmbientSkyColor": )" + Color(1, 0, 0, 1) + R"(, "m_AmbientEquatorColor": )" + Color(0, 0.5f, 0, 1) +
             R"(, "m_AmbientMode": 3, "m_AmbientIntensity": 1, "m_ReflectionIntensity": 1})",
         kAmbientModeFlat, ColorRGBAf(0, 0.5f, 0, 1), ColorRGBAf(0, 0.5f, 0, 1), ColorRGBAf(0, 0, 0, 0), defaultShadow, 1, 1},
        {"version 5 linear, skybox mode", 5, true, R"({"m_AmbientMode": 0, "m_AmbientIntensity": 0.5, "m_ReflectionIntensity": 0.5})",
         kAmbientModeSkybox, ColorRGBAf(0, 0, 0, 0), ColorRGBAf(0, 0, 0, 0), ColorRGBAf(0, 0, 0, 0), defaultShadow, 0.7353570f, 0.7353570f},
        {"version 5 linear, gradient mode", 5, true, R"({"m_AmbientMode": 1, "m_AmbientIntensity": 0.5, "m_ReflectionIntensity": 0.5})",
         kAmbientModeTrilight, ColorRGBAf(0, 0, 0, 0), ColorRGBAf(0, 0, 0, 0), ColorRGBAf(0, 0, 0, 0), defaultShadow, 0.5f, 0.7353570f},
        {"version 6 intensity scales the colours", 6, false,
         R"({"m_AmbientSkyColor": )" + Color(0.5f, 0.5f, 0.5f, 1) + R"(, "m_AmbientMode": 1, "m_AmbientIntensity": 2, "m_ReflectionIntensity": 1})",
         kAmbientModeTrilight, ColorRGBAf(1, 1, 1, 2), ColorRGBAf(0, 0, 0, 0), ColorRGBAf(0, 0, 0, 0), defaultShadow, 2, 1},
        {"version 7 mixed shadow colour", 7, false,
         R"({"m_MixedShadowColor": )" + Color(0.1f, 0.2f, 0.3f, 1) + R"(, "m_AmbientMode": 1, "m_AmbientIntensity": 1, "m_ReflectionIntensity": 1})",
         kAmbientModeTrilight, ColorRGBAf(0, 0, 0, 0), ColorRGBAf(0, 0, 0, 0), ColorRGBAf(0, 0, 0, 0), ColorRGBAf(0.1f, 0.2f, 0.3f, 1), 1, 1},
    };
    for (const Case& c : cases)
    {
        // Failures in ExpectColor are reported at the helper's own location, so the label is what
        // tells the cases apart.
        SCOPED_TRACE(c.label);
        // Must come before the read, since the conversion happens there and not in the getters
        // checked below.
        s_StoredSettingsColorSpace = c.linear ? kLinearColorSpace : kGammaColorSpace;
        RenderSettings* settings = ReadFromPython(SettingsDescription(c.version, c.values));
        ASSERT_NE(settings, nullptr);
        EXPECT_EQ(settings->GetAmbientMode(), c.mode);
        ExpectColor(settings->GetAmbientSkyColor(), c.sky.r, c.sky.g, c.sky.b, c.sky.a);
        ExpectColor(settings->GetAmbientEquatorColor(), c.equator.r, c.equator.g, c.equator.b, c.equator.a);
        ExpectColor(settings->GetAmbientGroundColor(), c.ground.r, c.ground.g, c.ground.b, c.ground.a);
        ExpectColor(settings->GetSubtractiveShadowColor(), c.shadow.r, c.shadow.g, c.shadow.b, c.shadow.a);
        EXPECT_NEAR(settings->GetAmbientIntensity(), c.intensity, 1e-5f);
        EXPECT_NEAR(settings->GetReflectionIntensity(), c.reflectionIntensity, 1e-5f);
    }
}

TEST_F(RenderSettingsStoredFormTest, OldIntensityNameIsAccepted)
{
    // The map runs from the current name to the one written in the file. Version 8 is the current
    // version, so the value has to arrive through the accepted old name and not through a version
    // upgrade.
    RenderSettings* settings = ReadFromPython(SettingsDescription(8, R"({"m_AmbientSkyboxAmount": 0.375})", R"({"m_AmbientIntensity": "m_AmbientSkyboxAmount"})"));
    ASSERT_NE(settings, nullptr);
    EXPECT_FLOAT_EQ(settings->GetAmbientIntensity(), 0.375f);
}
