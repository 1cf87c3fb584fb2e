// The stored form of the line parameters against the independent Python writer: the current form
// gives equal bytes and reads back, and the older start/end form is converted on read.
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>
#include "Runtime/Graphics/Lines/LineParameters.h"
#include "Runtime/Objects/SerializeToMemory.h"
#include "Runtime/Serialization/SerializedFile.h"
#include "Runtime/Testing/Graphics/GraphicsTestSupport.h"
#include "Runtime/Testing/SerializedFileWriterTool.h"
#include "Runtime/Transfer/Transfer.h"

namespace linestoredtests
{
// An object holding only a parameter record, stored as "m_Parameters".
class StoredLineParameters : public Object
{
    DECLARE_OBJECT_CLASS(StoredLineParameters, Object)
public:
    // The object holds one reference to its block from construction until the destructor releases
    // it, so the pointer is valid for the object's whole life.
    StoredLineParameters(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode), block(LineParameters::Create(label)) {}
    ~StoredLineParameters() override { block->Release(); }
    LineParameters* block;
};
// One template serves both reading and writing. The name given here has to match the field name in
// the descriptions below, or the stored record would not be found.
template<class TransferFunction>
void StoredLineParameters::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(*block, "m_Parameters");
}
// This id and the classID 34950 written by Description must denote the same type, since that is
// how the stored object is matched to this class.
IMPLEMENT_OBJECT_CLASS(StoredLineParameters, {.persistentTypeID = kFirstTestPersistentTypeID + 4950})
IMPLEMENT_TRANSFERS(StoredLineParameters)
}

namespace
{
using linestoredtests::StoredLineParameters;

// The field tree of the current form, in the order the bytes are laid out. KEYS is a placeholder
// and not valid JSON; Description replaces it with the generated gradient fields. The align flags
// matter to the byte comparison, because they decide where padding goes.
const char* const kCurrentFields = R"({"name": "m_Parameters", "type": "LineParameters", "version": 2, "fields": [
    {"name": "widthMultiplier", "type": "float"},
    {"name": "widthCurve", "type": "AnimationCurve", "version": 2, "fields": [
        {"name": "m_Curve", "type": "vector", "align": true, "array": {"type": "Keyframe", "version": 2, "fields": [
            {"name": "time", "type": "float"}, {"name": "value", "type": "float"},
            {"name": "inSlope", "type": "float"}, {"name": "outSlope", "type": "float"}]}},
        {"name": "m_PreInfinity", "type": "int"}, {"name": "m_PostInfinity", "type": "int"}, {"name": "m_RotationOrder", "type": "int"}]},
    {"name": "colorGradient", "type": "Gradient", "version": 2, "fields": [
        KEYS
        {"name": "m_Mode", "type": "int"}, {"name": "m_NumColorKeys", "type": "UInt8"},
        {"name": "m_NumAlphaKeys", "type": "UInt8", "align": true}]},
    {"name": "numCornerVertices", "type": "int"}, {"name": "numCapVertices", "type": "int"},
    {"name": "alignment", "type": "int"}, {"name": "textureMode", "type": "int"},
    {"name": "generateLightingData", "type": "bool", "align": true}]})";

// The values differ from one another in most places, so that fields read in the wrong order show
// up. Only four colour keys and two alpha times are given, yet all eight slots of each are
// declared and take up bytes in the record.
const char* const kCurrentValues = R"({"m_Parameters": {"widthMultiplier": 0.5,
    "widthCurve": {"m_Curve": [{"time": 0, "value": 1, "inSlope": 0, "outSlope": 0}, {"time": 0.5, "value": 2, "inSlope": 0.5, "outSlope": -0.5},
                               {"time": 1, "value": 0.25, "inSlope": 0, "outSlope": 0}],
                   "m_PreInfinity": 1, "m_PostInfinity": 0, "m_RotationOrder": 4},
    "colorGradient": {"key0": {"r": 1, "g": 0, "b": 0, "a": 1}, "key1": {"r": 0, "g": 1, "b": 0, "a": 0},
                      "key2": {"r": 0, "g": 0, "b": 1, "a": 0}, "key3": {"r": 1, "g": 1, "b": 0, "a": 0},
                      "ctime0": 0, "ctime1": 16384, "ctime2": 32768, "ctime3": 65535, "atime0": 0, "atime1": 65535,
                      "m_Mode": 0, "m_NumColorKeys": 4, "m_NumAlphaKeys": 2},
    "numCornerVertices": 3, "numCapVertices": 2, "alignment": 1, "textureMode": 3, "generateLightingData": 1}})";

// Writes out the 24 repeated gradient fields: eight colours, then eight colour times, then eight
// alpha times. Each entry ends in a comma because m_Mode follows the placeholder.
std::string GradientKeyFields()
{
    std::string out;
    for (int i = 0; i < 8; ++i)
        out += R"({"name": "key)" + std::to_string(i) + R"(", "type": "ColorRGBA", "fields": [{"name": "r", "type": "float"}, {"name": "g", "type": "float"},
            {"name": "b", "type": "float"}, {"name": "a", "type": "float"}]}, )";
    // The prefix is the outer loop, so all the colour times come before the first alpha time;
    // swapping the loops would interleave them and change the layout.
    for (const char* prefix : {"ctime", "atime"})
        for (int i = 0; i < 8; ++i)
            out += R"({"name": ")" + std::string(prefix) + std::to_string(i) + R"(", "type": "UInt16"}, )";
    return out;
}

// Builds the writer's input: one type and one object of it. The fields are taken by value because
// the placeholder is replaced in place.
std::string Description(std::string fields, const std::string& values)
{
    // The search is case-sensitive, so names such as m_NumColorKeys do not match. The older form
    // has no gradient and passes through unchanged.
    const size_t keys = fields.find("KEYS");
    if (keys != std::string::npos)
        fields.replace(keys, 4, GradientKeyFields());
    return R"({"types": [{"classID": 34950, "className": "StoredLineParameters", "fields": [)" + fields + R"(]}],
        "objects": [{"id": 1, "type": 0, "values": )" + values + "}]}";
}

// Loads object 1, the id Description gives it, into a new object that the caller must destroy. The
// checks are EXPECT because ASSERT returns without a value and cannot be used in a function that
// returns one.
StoredLineParameters* ReadStored(const std::vector<uint8_t>& file)
{
    SerializedFile* serialized = SerializedFile::Create();
    EXPECT_EQ(serialized->OpenFromMemory(file.data(), file.size(), 0), kSerializedFileLoadSucceeded);
    StoredLineParameters* object = NewObject<StoredLineParameters>();
    const TypeTree* storedTree = nullptr;
    bool throughTree = false;
    EXPECT_TRUE(serialized->ReadObject(1, 0, true, &storedTree, &throughTree, *object));
    // The file is released before the object is handed back, so the tests read only what the
    // object itself holds.
    serialized->Release();
    return object;
}
}

TEST(LineParametersStoredForm, PythonWrittenRecordIsByteEqualAndReads)
{
    rendertest::EnsureRendererEnvironment();
    const std::vector<uint8_t> file = WriteSerializedFileWithPython(Description(kCurrentFields, kCurrentValues));
    // Empty output means there is no file to read, so the test stops here.
    ASSERT_FALSE(file.empty());
    StoredLineParameters* object = ReadStored(file);
    const LineParameters& p = *object->block;
    EXPECT_EQ(p.widthMultiplier, 0.5f);
    // Fatal on a mismatch, because key 1 is accessed next.
    ASSERT_EQ(p.widthCurve.GetKeyCount(), 3);
    EXPECT_EQ(p.widthCurve.GetKey(1).outSlope, -0.5f);
    EXPECT_EQ(p.widthCurve.GetPreInfinityCode(), 1);
    EXPECT_EQ(p.widthCurve.GetRotationOrder(), 4);
    EXPECT_EQ(p.colorGradient.GetNumColorKeys(), 4);
    // Key times are 16-bit fractions of 65535, so 16384 lies about a quarter of the way along; the
    // raw integer is compared to avoid rounding.
    EXPECT_EQ(p.colorGradient.GetColorTime(1), 16384);
    EXPECT_EQ(p.numCornerVertices, 3);
    EXPECT_EQ(p.numCapVertices, 2);
    EXPECT_EQ(p.alignment, 1);
    EXPECT_EQ(p.textureMode, 3);
    EXPECT_EQ(p.generateLightingData, 1);

    // Written back, the engine's bytes equal the Python writer's object data, which ends the file.
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    WriteObjectToByteArray(*object, bytes, 0);
    // The subtraction below is unsigned and would wrap if the engine wrote more bytes than the
    // file has, sending the pointer out of range.
    ASSERT_LE(bytes.size(), file.size());
    // Comparing the tail also covers what the checks above skip, such as the remaining slopes, the
    // unused gradient slots and the padding.
    EXPECT_EQ(memcmp(bytes.data(), file.data() + file.size() - bytes.size(), bytes.size()), 0);
    DestroySingleObject(object);
}

TEST(LineParametersStoredForm, OlderStartEndFormIsConverted)
{
    rendertest::EnsureRendererEnvironment();
    // Version 1 has no multiplier, curve, gradient or cap count. The first three have to be built
    // from the start and end values on reading.
    const char* const fields = R"({"name": "m_Parameters", "type": "LineParameters", "version": 1, "fields": [
        {"name": "startWidth", "type": "float"}, {"name": "endWidth", "type": "float"},
        {"name": "m_StartColor", "type": "ColorRGBA", "version": 2, "fields": [{"name": "rgba", "type": "unsigned int"}]},
        {"name": "m_EndColor", "type": "ColorRGBA", "version": 2, "fields": [{"name": "rgba", "type": "unsigned int"}]},
        {"name": "numCornerVertices", "type": "int"}]})";
    // Red opaque, then blue transparent (r is the lowest byte).
    const char* const values = R"({"m_Parameters": {"startWidth": 0.5, "endWidth": 2, "m_StartColor": {"rgba": 4278190335},
        "m_EndColor": {"rgba": 16711680}, "numCornerVertices": 5}})";
    const std::vector<uint8_t> file = WriteSerializedFileWithPython(Description(fields, values));
    ASSERT_FALSE(file.empty());
    StoredLineParameters* object = ReadStored(file);
    const LineParameters& p = *object->block;
    // The multiplier comes out as the larger width, 2, and the keys as 0.5 / 2 = 0.25 and 2 / 2 =
    // 1. Multiplying back gives the stored widths of 0.5 and 2.
    EXPECT_EQ(p.widthMultiplier, 2.0f);
    ASSERT_EQ(p.widthCurve.GetKeyCount(), 2);
    EXPECT_EQ(p.widthCurve.GetKey(0).value, 0.25f);
    EXPECT_EQ(p.widthCurve.GetKey(1).value, 1.0f);
    // Present in both forms under the same name, so it arrives unconverted.
    EXPECT_EQ(p.numCornerVertices, 5);
    // The two packed colours are 0xFF0000FF and 0x00FF0000. With red in the lowest byte and alpha
    // in the highest, the start has red and alpha at 255, and the end has blue at 255 with alpha
    // 0.
    const ColorRGBAf start = p.colorGradient.Evaluate(0.0f);
    const ColorRGBAf end = p.colorGradient.Evaluate(1.0f);
    EXPECT_EQ(start.r, 1.0f);
    EXPECT_EQ(start.a, 1.0f);
    EXPECT_EQ(end.b, 1.0f);
    // Alpha must reach the gradient's separate alpha keys as well; converting the colour keys
    // alone would not give a transparent end.
    EXPECT_EQ(end.a, 0.0f);
    DestroySingleObject(object);
}
