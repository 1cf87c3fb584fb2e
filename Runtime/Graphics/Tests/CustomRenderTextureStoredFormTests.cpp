// The stored forms of RenderTexture and CustomRenderTexture: the layout against the independent
// Python writer, the flag bits, the zone array, safe reads of data that lack fields, the checks
// the awakening runs on stored values, and damaged data.
#include <cstring>
#include <string>
#include <vector>
#include "Runtime/Graphics/Texture/CustomRenderTexture.h"
#include "Runtime/Objects/SerializeToMemory.h"
#include "Runtime/Serialization/SerializedFile.h"
#include "Runtime/Testing/Graphics/RenderTextureTestSupport.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/Objects/StoredLayoutSupport.h"
#include "Runtime/Testing/SerializedFileWriterTool.h"

namespace
{
using rttest::RenderTextureTest;

// Offsets in the bytes of an object named "" (a 4-byte name).
const size_t kColorFormatOffset = 20;
const size_t kFlagBytesOffset = 24;
const size_t kDimensionOffset = 52;
const size_t kVolumeDepthOffset = 56;
const size_t kRenderTextureBytes = 60;
const size_t kZoneCountOffset = kRenderTextureBytes + 72;

struct FieldOptions
{
    bool withFlags = true;        // m_DoubleBuffered and m_WrapUpdateZones
    bool withPassIndex = true;    // inside each zone
};

std::string RenderTextureFields()
{
    return R"({"name": "m_Name", "type": "string"}, {"name": "m_Width", "type": "int"}, {"name": "m_Height", "type": "int"},
        {"name": "m_AntiAliasing", "type": "int"}, {"name": "m_DepthFormat", "type": "int"}, {"name": "m_ColorFormat", "type": "int"},
        {"name": "m_MipMap", "type": "bool"}, {"name": "m_GenerateMips", "type": "bool"}, {"name": "m_SRGB", "type": "bool", "align": true},
        {"name": "m_TextureSettings", "type": "GLTextureSettings", "version": 2, "fields": [
            {"name": "m_FilterMode", "type": "int"}, {"name": "m_Aniso", "type": "int"}, {"name": "m_MipBias", "type": "float"},
            {"name": "m_WrapU", "type": "int"}, {"name": "m_WrapV", "type": "int"}, {"name": "m_WrapW", "type": "int"}]},
        {"name": "m_Dimension", "type": "int"}, {"name": "m_VolumeDepth", "type": "int"})";
}

std::string Vector3Field(const char* name)
{
    return std::string(R"({"name": ")") + name + R"(", "type": "Vector3f", "fields": [{"name": "x", "type": "float"}, {"name": "y", "type": "float"}, {"name": "z", "type": "float"}]})";
}

std::string CustomFields(const FieldOptions& options)
{
    std::string zone = Vector3Field("updateZoneCenter") + ", " + Vector3Field("updateZoneSize") + R"(, {"name": "rotation", "type": "float"}, )";
    if (options.withPassIndex)
        zone += R"({"name": "passIndex", "type": "int"}, )";
    zone += R"({"name": "needSwap", "type": "bool", "align": true})";
    std::string fields = R"(, {"name": "m_Material", "type": "PPtr<Material>"}, {"name": "m_InitSource", "type": "int"},
        {"name": "m_InitMaterial", "type": "PPtr<Material>"},
        {"name": "m_InitColor", "type": "ColorRGBA", "fields": [{"name": "r", "type": "float"}, {"name": "g", "type": "float"},
            {"name": "b", "type": "float"}, {"name": "a", "type": "float"}]},
        {"name": "m_InitTexture", "type": "PPtr<Texture>"}, {"name": "m_UpdateMode", "type": "int"},
        {"name": "m_InitializationMode", "type": "int"}, {"name": "m_UpdateZoneSpace", "type": "int"},
        {"name": "m_CurrentUpdateZoneSpace", "type": "int"},
        {"name": "m_UpdateZones", "type": "vector", "align": true, "array": {"type": "UpdateZoneInfo", "fields": [)" + zone + R"(]}},
        {"name": "m_UpdatePeriod", "type": "float", "align": true}, {"name": "m_ShaderPass", "type": "unsigned int"},
        {"name": "m_CubemapFaceMask", "type": "unsigned int"})";
    if (options.withFlags)
        fields += R"(, {"name": "m_DoubleBuffered", "type": "bool", "align": true}, {"name": "m_WrapUpdateZones", "type": "bool", "align": true})";
    return fields;
}

std::string Description(int classID, const char* className, const std::string& fields, const std::string& values)
{
    return R"({"types": [{"classID": )" + std::to_string(classID) + R"(, "className": ")" + className + R"(", "engineMeta": true, "fields": [)" + fields +
           R"(]}], "objects": [{"id": 1, "type": 0, "values": )" + values + "}]}";
}

const char kRenderTextureValues[] = R"("m_Width": 64, "m_Height": 32, "m_AntiAliasing": 1, "m_DepthFormat": 0, "m_ColorFormat": 2,
    "m_MipMap": 1, "m_GenerateMips": 0, "m_SRGB": 1,
    "m_TextureSettings": {"m_FilterMode": 1, "m_Aniso": 1, "m_MipBias": 0.0, "m_WrapU": 1, "m_WrapV": 1, "m_WrapW": 1},
    "m_Dimension": 2, "m_VolumeDepth": 1)";

std::string ZoneValues(int count, bool withPassIndex)
{
    std::string items;
    for (int i = 0; i < count; ++i)
    {
        items += (i ? ", " : "") + std::string(R"({"updateZoneCenter": {"x": 0.25, "y": 0.5, "z": )") + std::to_string(i) +
                 R"(}, "updateZoneSize": {"x": 0.5, "y": 1.0, "z": 1.0}, "rotation": 30.0, )" +
                 (withPassIndex ? R"("passIndex": )" + std::to_string(i) + ", " : std::string()) +
                 R"("needSwap": )" + (i == 1 ? "1" : "0") + "}";
    }
    return "[" + items + "]";
}

std::string CustomValues(int zoneCount, bool withPassIndex)
{
    return std::string("{") + kRenderTextureValues + R"(, "m_InitSource": 1, "m_InitColor": {"r": 0.5, "g": 0.25, "b": 1.0, "a": 1.0},
        "m_UpdateMode": 1, "m_InitializationMode": 0, "m_UpdateZoneSpace": 0, "m_CurrentUpdateZoneSpace": 0,
        "m_UpdateZones": )" + ZoneValues(zoneCount, withPassIndex) + R"(, "m_UpdatePeriod": 0.5, "m_ShaderPass": 1,
        "m_CubemapFaceMask": 4294967295, "m_DoubleBuffered": 1, "m_WrapUpdateZones": 1})";
}

class CustomRenderTextureStoredFormTest : public RenderTextureTest
{
protected:
    CustomRenderTexture* NewCustom()
    {
        CustomRenderTexture* texture = NewObject<CustomRenderTexture>();
        Track(texture);
        return texture;
    }

    // The texture the Python values describe, made through the engine's own setters.
    CustomRenderTexture* NewDescribedCustom(int zoneCount)
    {
        CustomRenderTexture* texture = NewCustom();
        DescribeRenderTexture(*texture);
        std::vector<UpdateZoneInfo> zones(static_cast<size_t>(zoneCount));
        for (int i = 0; i < zoneCount; ++i)
        {
            zones[i] = {Vector3f(0.25f, 0.5f, float(i)), Vector3f(0.5f, 1.0f, 1.0f), 30.0f, i, i == 1};
        }
        texture->SetUpdateZones(zones.data(), zoneCount);
        texture->SetInitializationSource(kCRTInitFromMaterial);
        texture->SetInitializationColor(ColorRGBAf(0.5f, 0.25f, 1.0f, 1.0f));
        texture->SetUpdateMode(kCRTUpdateRealtime);
        texture->SetInitializationMode(kCRTUpdateOnLoad);
        texture->SetUpdatePeriod(0.5f);
        texture->SetShaderPass(1);
        texture->SetDoubleBuffered(true);
        texture->SetWrapUpdateZones(true);
        return texture;
    }

    static void DescribeRenderTexture(RenderTexture& texture)
    {
        texture.SetWidth(64);
        texture.SetHeight(32);
        texture.SetDepthFormat(kDepthFormatNone);
        texture.SetColorFormat(2);
        texture.SetMipMap(true);
        texture.SetAutoGenerateMips(false);
        texture.SetSRGBReadWrite(true);
    }

    // The object's bytes as the Python writer stores them (they end its file).
    static std::vector<uint8_t> PythonObjectBytes(const std::string& description, size_t size)
    {
        std::vector<uint8_t> file = WriteSerializedFileWithPython(description);
        if (file.size() < size)
            return {};
        return std::vector<uint8_t>(file.end() - std::ptrdiff_t(size), file.end());
    }

    static bool ReadFromPythonFile(const std::string& description, Object& target)
    {
        std::vector<uint8_t> file = WriteSerializedFileWithPython(description);
        SerializedFile* serialized = SerializedFile::Create();
        const bool opened = serialized->OpenFromMemory(file.data(), file.size(), 0) == kSerializedFileLoadSucceeded;
        const TypeTree* storedTree = nullptr;
        bool throughTree = false;
        const bool read = opened && serialized->ReadObject(1, 0, true, &storedTree, &throughTree, target);
        serialized->Release();
        return read;
    }
};

TEST_F(CustomRenderTextureStoredFormTest, FlagBitsTravelAsThreeBytesAndReadBackAlone)
{
    RenderTexture* source = NewRenderTexture();
    DescribeRenderTexture(*source);
    dynamic_array<uint8_t> bytes;
    WriteObjectToByteArray(*source, bytes, 0);
    ASSERT_EQ(bytes.size(), kRenderTextureBytes);
    const uint8_t expectedFlags[4] = {1, 0, 1, 0};
    EXPECT_EQ(memcmp(bytes.data() + kFlagBytesOffset, expectedFlags, 4), 0);

    const std::vector<uint8_t> python = PythonObjectBytes(Description(84, "RenderTexture", RenderTextureFields(), std::string("{") + kRenderTextureValues + "}"), bytes.size());
    ASSERT_EQ(python.size(), bytes.size());
    EXPECT_EQ(memcmp(python.data(), bytes.data(), bytes.size()), 0);

    // Bits the form does not hold survive the read; the three stored bits are set or cleared.
    RenderTexture* target = NewRenderTexture();
    target->SetEnableRandomWrite(true);
    ASSERT_TRUE(ReadObjectFromByteArray(*target, bytes, 0));
    EXPECT_EQ(target->GetFlags(), uint32_t(kRTFlagMipMap | kRTFlagSRGB | kRTFlagRandomWrite | kRTFlagAllowVerticalFlip));
    EXPECT_EQ(target->GetWidth(), 64);
    EXPECT_EQ(target->GetColorFormat(), 2);
}

TEST_F(CustomRenderTextureStoredFormTest, CustomPartIsNinetySixBytesPlusThirtySixPerZone)
{
    for (int zoneCount : {0, 3})
    {
        SCOPED_TRACE(zoneCount);
        CustomRenderTexture* source = NewDescribedCustom(zoneCount);
        dynamic_array<uint8_t> bytes;
        WriteObjectToByteArray(*source, bytes, 0);
        ASSERT_EQ(bytes.size(), kRenderTextureBytes + 96 + 36 * size_t(zoneCount));
        int32_t storedCount = -1;
        memcpy(&storedCount, bytes.data() + kZoneCountOffset, 4);
        EXPECT_EQ(storedCount, zoneCount);

        const std::vector<uint8_t> python = PythonObjectBytes(Description(86, "CustomRenderTexture", RenderTextureFields() + CustomFields({}), CustomValues(zoneCount, true)), bytes.size());
        ASSERT_EQ(python.size(), bytes.size());
        EXPECT_EQ(memcmp(python.data(), bytes.data(), bytes.size()), 0);

        CustomRenderTexture* streamed = NewCustom();
        ASSERT_TRUE(ReadObjectFromByteArray(*streamed, bytes, 0));
        storedlayout::StoredObject stored;
        storedlayout::Store(*source, stored);
        CustomRenderTexture* typeTreeRead = NewCustom();
        ASSERT_TRUE(storedlayout::SafeRead(stored, *typeTreeRead));
        for (CustomRenderTexture* read : {streamed, typeTreeRead})
        {
            EXPECT_EQ(read->GetInitSource(), 1);
            EXPECT_EQ(read->GetInitColor(), ColorRGBAf(0.5f, 0.25f, 1.0f, 1.0f));
            EXPECT_EQ(read->GetUpdateMode(), kCRTUpdateRealtime);
            EXPECT_EQ(read->GetInitializationMode(), kCRTUpdateOnLoad);
            EXPECT_FLOAT_EQ(read->GetUpdatePeriod(), 0.5f);
            EXPECT_EQ(read->GetShaderPass(), 1u);
            EXPECT_TRUE(read->GetDoubleBuffered());
            EXPECT_TRUE(read->GetWrapUpdateZones());
            ASSERT_EQ(read->GetUpdateZones().size(), size_t(zoneCount));
            for (int i = 0; i < zoneCount; ++i)
            {
                const UpdateZoneInfo& zone = read->GetUpdateZones()[i];
                EXPECT_FLOAT_EQ(zone.updateZoneCenter.z, float(i));
                EXPECT_FLOAT_EQ(zone.rotation, 30.0f);
                EXPECT_EQ(zone.passIndex, i);
                EXPECT_EQ(zone.needSwap, i == 1);
            }
        }
    }
}

TEST_F(CustomRenderTextureStoredFormTest, SafeReadKeepsWhatTheDataLacks)
{
    FieldOptions options;
    options.withFlags = false;
    options.withPassIndex = false;
    CustomRenderTexture* target = NewCustom();
    ASSERT_TRUE(ReadFromPythonFile(Description(86, "CustomRenderTexture", RenderTextureFields() + CustomFields(options), CustomValues(2, false)), *target));
    EXPECT_FALSE(target->GetDoubleBuffered());
    EXPECT_FALSE(target->GetWrapUpdateZones());
    ASSERT_EQ(target->GetUpdateZones().size(), 2u);
    EXPECT_EQ(target->GetUpdateZones()[0].passIndex, -1);
    EXPECT_EQ(target->GetUpdateZones()[1].passIndex, -1);
    EXPECT_TRUE(target->GetUpdateZones()[1].needSwap);
    // An unsigned mask with every bit set selects all six faces.
    EXPECT_EQ(target->GetCubemapFaceMask() & 0x3Fu, 0x3Fu);
    EXPECT_EQ(target->GetShaderPass(), 1u);
}

TEST_F(CustomRenderTextureStoredFormTest, AwakeningResetsEachBadStoredValueWithItsOwnError)
{
    RenderTexture* source = NewRenderTexture();
    dynamic_array<uint8_t> bytes;
    WriteObjectToByteArray(*source, bytes, 0);
    const int32_t format = 99, dimension = 9, volumeDepth = 0;
    memcpy(bytes.data() + kColorFormatOffset, &format, 4);
    memcpy(bytes.data() + kDimensionOffset, &dimension, 4);
    memcpy(bytes.data() + kVolumeDepthOffset, &volumeDepth, 4);
    RenderTexture* target = NewRenderTexture();
    ASSERT_TRUE(ReadObjectFromByteArray(*target, bytes, 0));
    LogCapture log;
    target->AwakeFromLoad(kDefaultAwakeFromLoad);
    EXPECT_EQ(log.Entries().size(), 3u);
    EXPECT_TRUE(log.Contains("invalid color format (99)"));
    EXPECT_TRUE(log.Contains("invalid dimension (9)"));
    EXPECT_TRUE(log.Contains("invalid volume depth (0)"));
    EXPECT_EQ(target->GetColorFormat(), kRTFormatARGB32);
    EXPECT_EQ(target->GetDimension(), kTexDim2D);
    EXPECT_EQ(target->GetVolumeDepth(), 1);
}

TEST_F(CustomRenderTextureStoredFormTest, DamagedDataFailsCleanly)
{
    CustomRenderTexture* source = NewDescribedCustom(3);
    dynamic_array<uint8_t> bytes;
    WriteObjectToByteArray(*source, bytes, 0);
    {
        // More zones than bytes left.
        dynamic_array<uint8_t> damaged(bytes);
        const int32_t count = 1000000;
        memcpy(damaged.data() + kZoneCountOffset, &count, 4);
        CustomRenderTexture* target = NewCustom();
        LogCapture log;
        EXPECT_FALSE(ReadObjectFromByteArray(*target, damaged, 0));
        EXPECT_FALSE(log.Entries().empty());
        EXPECT_TRUE(target->GetUpdateZones().empty());
    }
    // Every truncation stays inside the bytes and reports the failure.
    for (size_t size = 0; size < bytes.size(); size += 5)
    {
        dynamic_array<uint8_t> truncated;
        truncated.assign(bytes.begin(), bytes.begin() + std::ptrdiff_t(size));
        CustomRenderTexture* target = NewCustom();
        LogCapture log;
        EXPECT_FALSE(ReadObjectFromByteArray(*target, truncated, 0)) << size;
        DestroySingleObject(target);
    }
}
}
