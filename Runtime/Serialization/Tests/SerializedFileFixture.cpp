/*
 * Produces the sample objects of the serialized file tests in three forms from one index: JSON for
 * the Python writer, a filled TestAsset, and expectations. A test usually turns a description into
 * bytes, opens them with OpenedFile, then hands what Read returns to ExpectSample. The formulas in
 * SampleValuesJson, FillSample and ExpectSample are separate copies and must change together. The
 * fixture owns the objects in m_Objects and destroys them in TearDown.
 */
#include "Runtime/Serialization/Tests/SerializedFileFixture.h"
#include "Runtime/Testing/Serialization/SerializationTestClasses.h"
#include "Runtime/Testing/ChildProcess.h"
#include "Runtime/Testing/TemporaryFolder.h"
#include "Runtime/Testing/SerializedFileWriterTool.h"
#include <cstdlib>

namespace serializedfiletests
{
// The order here is the stored order. FieldsWith in the layout tests cuts entries out by their
// exact text, spacing included.
const char kTestAssetFieldsJson[] =
    R"([{"name": "m_Int", "type": "int"}, {"name": "m_Short", "type": "SInt16"}, {"name": "m_Byte", "type": "UInt8", "align": true},)"
    R"( {"name": "m_Float", "type": "float"}, {"name": "m_Double", "type": "double"}, {"name": "m_Text", "type": "string"},)"
    R"( {"name": "m_Values", "type": "vector", "element": "int"}, {"name": "m_Ref", "type": "PPtr<Object>"}])";

// Lengths run from 4 (index 0) to 8 (index 4), then repeat.
static std::string Text(int index)
{
    return std::string("text") + std::string(size_t(index % 5), 'x');
}

std::string SampleValuesJson(int index)
{
    // Holds 1 to 4 elements: index 2 gives [-2, 998, 1998].
    std::string values = "[";
    for (int i = 0; i <= index % 4; ++i)
        values += (i ? ", " : "") + std::to_string(i * 1000 - index);
    values += "]";
    // The .5 and .25 fractions are exact in binary, so ExpectSample compares without a tolerance.
    // m_Byte is not wrapped here as it is by FillSample's cast, so the two agree up to index 55.
    return "{\"m_Int\": " + std::to_string(-70000 - index) + ", \"m_Short\": " + std::to_string(-300 - index) + ", \"m_Byte\": " +
           std::to_string(200 + index) + ", \"m_Float\": " + std::to_string(index) + ".5, \"m_Double\": " + std::to_string(index) +
           ".25, \"m_Text\": \"" + Text(index) + "\", \"m_Values\": " + values + ", \"m_Ref\": [1, " + std::to_string(10 + index) + "]}";
}

void FillSample(TestAsset& asset, int index)
{
    asset.m_Int = -70000 - index;
    asset.m_Short = int16_t(-300 - index);
    asset.m_Byte = uint8_t(200 + index);
    asset.m_Float = float(index) + 0.5f;
    asset.m_Double = double(index) + 0.25;
    asset.m_Text = Text(index).c_str();
    asset.m_Values.clear();
    for (int i = 0; i <= index % 4; ++i)
        asset.m_Values.push_back(i * 1000 - index);
    asset.m_Ref.SetInstanceID(ReferenceHooks::ToInstanceID(1, 10 + index));
}

void ExpectSample(const TestAsset& asset, int index)
{
    SCOPED_TRACE("object " + std::to_string(index));
    EXPECT_EQ(asset.m_Int, -70000 - index);
    EXPECT_EQ(asset.m_Short, -300 - index);
    EXPECT_EQ(asset.m_Byte, uint8_t(200 + index));
    EXPECT_EQ(asset.m_Float, float(index) + 0.5f);
    EXPECT_EQ(asset.m_Double, double(index) + 0.25);
    EXPECT_STREQ(asset.m_Text.c_str(), Text(index).c_str());
    // Leaves the function on a wrong size, because the loop below would index past the end.
    ASSERT_EQ(asset.m_Values.size(), size_t(index % 4 + 1));
    for (int i = 0; i <= index % 4; ++i)
        EXPECT_EQ(asset.m_Values[size_t(i)], i * 1000 - index);
    EXPECT_EQ(asset.m_Ref.GetInstanceID(), ReferenceHooks::ToInstanceID(1, 10 + index));
}

std::string SampleDescription(int version, bool bigEndian, int count, const std::string& extraTop, const std::string& extraType)
{
    std::string objects;
    for (int i = 0; i < count; ++i)
        objects += std::string(i ? ", " : "") + "{\"id\": " + std::to_string(1 + 2 * i) + ", \"type\": 0, \"values\": " + SampleValuesJson(i) + "}";
    // The extras are followed directly by another key, so they must end with a comma. The default
    // script type gives way when extraTop brings its own, which keeps the key single.
    return "{" + extraTop + "\"version\": " + std::to_string(version) + ", \"bigEndian\": " + (bigEndian ? "true" : "false") +
           ", \"types\": [{" + extraType + "\"classID\": 30101, \"className\": \"TestAsset\", \"fields\": " + kTestAssetFieldsJson +
           "}], \"objects\": [" + objects + "], \"externals\": [{\"path\": \"library/other\", \"guid\": [1, 2, 3, 4], \"kind\": 3}]" +
           (version >= 11 && extraTop.find("scriptTypes") == std::string::npos ? ", \"scriptTypes\": [{\"fileIndex\": 1, \"id\": 77}]" : "") + "}";
}

std::vector<uint8_t> WriteWithPython(const std::string& descriptionJson)
{
    return WriteSerializedFileWithPython(descriptionJson);
}

OpenedFile::OpenedFile(std::vector<uint8_t> data, uint32_t options) : bytes(std::move(data))
{
    file = SerializedFile::Create();
    result = file->OpenFromMemory(bytes.data(), bytes.size(), options);
}

OpenedFile::~OpenedFile()
{
    // The file is let go here, while bytes still exists.
    file->Release();
}

void SerializedFileTest::SetUp()
{
    serializationtests::EnsureSerializationTestEnvironment();
    m_Hooks = new ReferenceHooks();
}

void SerializedFileTest::TearDown()
{
    // The objects go before the hooks, the reverse of how they came.
    for (Object* o : m_Objects)
        DestroySingleObject(o);
    delete m_Hooks;
}

TestAsset* SerializedFileTest::Read(SerializedFile& file, int64_t id, bool* throughTree, bool* ok)
{
    TestAsset* asset = NewObject<TestAsset>();
    // Recorded before the read, so TearDown destroys it even when the read fails.
    m_Objects.push_back(asset);
    bool tree = false;
    bool read = file.ReadObject(id, 0, true, nullptr, &tree, *asset);
    if (throughTree != nullptr)
        *throughTree = tree;
    if (ok != nullptr)
        *ok = read;
    return asset;
}
}
