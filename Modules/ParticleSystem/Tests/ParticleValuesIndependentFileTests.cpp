// Particle values in their older stored forms, written by the independent writer in both byte
// orders: the constants that lived in curves and the colours stored as four bytes.
#include "Modules/ParticleSystem/Curves/MinMaxCurve.h"
#include "Modules/ParticleSystem/Curves/MinMaxGradient.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Serialization/SerializedFile.h"
#include "Runtime/Testing/Player/PlayerTestSupport.h"
#include "Runtime/Testing/SerializedFileWriterTool.h"
#include "Runtime/Transfer/Transfer.h"
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace particlevaluetests
{
// An object holding one value of each kind.
class StoredParticleValues : public Object
{
    // A test-only class, so the stored forms can be read through the ordinary object path without
    // a whole particle system.
    DECLARE_OBJECT_CLASS(StoredParticleValues, Object)
public:
    using Super::Super;
    MinMaxCurve m_Curve;
    MinMaxGradient m_Gradient;
};
// The member names double as the stored field names, so they must match the "m_Curve" and
// "m_Gradient" used in the descriptions below.
template<class TransferFunction>
void StoredParticleValues::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TRANSFER(m_Curve);
    TRANSFER(m_Gradient);
}
// Read writes this same type ID as the classID of the stored type; the two must change together.
IMPLEMENT_OBJECT_CLASS(StoredParticleValues, {.persistentTypeID = kFirstTestPersistentTypeID + 5198})
IMPLEMENT_TRANSFERS(StoredParticleValues)
}

namespace
{
using particlevaluetests::StoredParticleValues;

// A template, not yet valid JSON: CURVE(maxCurve) and CURVE(minCurve) must be replaced by full
// field descriptions before use. Version 1 marks the older form, in which constants were kept in
// curves.
const char* const kCurveFields = R"({"name": "m_Curve", "type": "MinMaxCurve", "version": 1, "fields": [
    {"name": "minMaxState", "type": "UInt16", "align": true}, {"name": "scalar", "type": "float"},
    CURVE(maxCurve), CURVE(minCurve)]})";

// COLORS is replaced by one or two colour fields, so a case can leave out the minimum colour.
const char* const kGradientFields = R"({"name": "m_Gradient", "type": "MinMaxGradient", "version": 1, "fields": [
    {"name": "minMaxState", "type": "UInt16", "align": true}, COLORS]})";

// Describes a curve with its key array and wrap settings. The layout is given in full because the
// reader learns the stored form from this description.
std::string CurveField(const std::string& name)
{
    return R"({"name": ")" + name + R"(", "type": "AnimationCurve", "version": 2, "fields": [
        {"name": "m_Curve", "type": "vector", "align": true, "array": {"type": "Keyframe", "version": 2, "fields": [
            {"name": "time", "type": "float"}, {"name": "value", "type": "float"},
            {"name": "inSlope", "type": "float"}, {"name": "outSlope", "type": "float"}]}},
        {"name": "m_PreInfinity", "type": "int"}, {"name": "m_PostInfinity", "type": "int"}, {"name": "m_RotationOrder", "type": "int"}]})";
}

// The colour is a single 32-bit word here, not four floats, which is what makes the byte order
// matter.
std::string ColorField(const std::string& name)
{
    return R"({"name": ")" + name + R"(", "type": "ColorRGBA", "fields": [{"name": "rgba", "type": "unsigned int"}]})";
}

// Replaces the first occurrence only. A missing placeholder fails the test, but the assertion
// returns from this function alone, so the caller carries on with the unchanged text.
void Replace(std::string& text, const std::string& what, const std::string& with)
{
    const size_t at = text.find(what);
    ASSERT_NE(at, std::string::npos) << what;
    text.replace(at, what.size(), with);
}

// The word the writer must be given so that the stream holds b0 b1 b2 b3 in that order.
uint32_t WordOfStreamBytes(const uint8_t (&b)[4], bool bigEndian)
{
    // For the bytes 33 66 99 CC the word is 0x336699CC in a big-endian file and 0xCC996633 in a
    // little-endian one; both put 33 first in the stream.
    if (bigEndian)
        return uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | uint32_t(b[3]);
    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

// One object serves all reads of a test, so each case must reset the value it checks before it
// calls Read.
class ParticleValuesFromIndependentWriter : public ::testing::Test
{
protected:
    void SetUp() override
    {
        playertests::EnsurePlayerObjectModel();
        m_Object = NewObject<StoredParticleValues>();
    }
    void TearDown() override { DestroySingleObject(m_Object); }

    // Builds a file with one type and one object, opens it from memory and reads the object into
    // m_Object. The assertions leave only this function, so after a failure the caller's checks
    // see the values it had set before.
    void Read(bool bigEndian, const std::string& fields, const std::string& values)
    {
        const std::string description = std::string(R"({"bigEndian": )") + (bigEndian ? "true" : "false") +
            R"(, "types": [{"classID": )" + std::to_string(kFirstTestPersistentTypeID + 5198) +
            R"(, "className": "StoredParticleValues", "fields": [)" + fields + R"(]}], "objects": [{"id": 1, "type": 0, "values": {)" +
            values + "}}]}";
        // Declared before the serialized file and alive until after its release, so the bytes stay
        // valid for as long as they may be read.
        const std::vector<uint8_t> file = WriteSerializedFileWithPython(description);
        ASSERT_FALSE(file.empty());
        SerializedFile* serialized = SerializedFile::Create();
        ASSERT_EQ(serialized->OpenFromMemory(file.data(), file.size(), 0), kSerializedFileLoadSucceeded);
        const TypeTree* storedTree = nullptr;
        bool throughTree = false;
        // The 1 is the object's id from the description.
        EXPECT_TRUE(serialized->ReadObject(1, 0, true, &storedTree, &throughTree, *m_Object));
        // Shows that the read followed the stored type tree. The older layouts differ from the
        // current one, so a direct read would take the wrong bytes.
        EXPECT_TRUE(throughTree);
        serialized->Release();
    }

    StoredParticleValues* m_Object = nullptr;
};
}

// In the version 1 form, a constant is the value of the curve's first key times the stored scalar.
TEST_F(ParticleValuesFromIndependentWriter, VersionOneConstantsComeFromTheFirstKeysOfTheCurves)
{
    std::string fields = kCurveFields;
    Replace(fields, "CURVE(maxCurve)", CurveField("maxCurve"));
    Replace(fields, "CURVE(minCurve)", CurveField("minCurve"));
    struct Case
    {
        const char* label;
        const char* values;
        float minScalar, scalar;
    };
    // First case: the maximum is 2 * 4 = 8 and the minimum 0.5 * 4 = 2. The second key of maxCurve
    // would give 28, so taking the wrong key is noticed. Without keys both constants are 0, even
    // though the scalar is 4.
    const Case cases[] = {
        {"first keys", R"("m_Curve": {"minMaxState": 3, "scalar": 4,
            "maxCurve": {"m_Curve": [{"time": 0, "value": 2}, {"time": 1, "value": 7}], "m_PreInfinity": 2, "m_PostInfinity": 2, "m_RotationOrder": 4},
            "minCurve": {"m_Curve": [{"time": 0, "value": 0.5}], "m_PreInfinity": 2, "m_PostInfinity": 2, "m_RotationOrder": 4}})",
            2.0f, 8.0f},
        {"keyless curves", R"("m_Curve": {"minMaxState": 3, "scalar": 4})", 0.0f, 0.0f},
    };
    for (bool bigEndian : {false, true})
        for (const Case& c : cases)
        {
            SCOPED_TRACE(std::string(c.label) + (bigEndian ? ", big-endian" : ""));
            // Starts in another mode and with the value 1, so neither expected result can be left
            // over from before the read.
            m_Object->m_Curve.Reset(kCurveModeConstant, 1.0f);
            Read(bigEndian, fields, c.values);
            const MinMaxCurve& curve = m_Object->m_Curve;
            // The stored state 3 must come back as this mode.
            EXPECT_EQ(curve.GetMode(), kCurveModeRandomBetweenConstants);
            EXPECT_EQ(curve.GetMinScalar(), c.minScalar);
            EXPECT_EQ(curve.GetScalar(), c.scalar);
            // With 1.0 as the second argument the result is the upper constant, 8 in the first
            // case, whatever the time.
            EXPECT_EQ(curve.Evaluate(0.5f, 1.0f), c.scalar);
        }
}

TEST_F(ParticleValuesFromIndependentWriter, VersionOneColoursAreFourBytesInStreamOrder)
{
    struct Case
    {
        const char* label;
        bool storesMin;
        uint8_t maxBytes[4], minBytes[4];
        ColorRGBAf max, min;
    };
    // The second row's bytes all differ within minBytes, so any swapped pair is seen: 0x33 is 51,
    // and 51 / 255 is 0.2. The first row stores no minimum colour, which must then read as opaque
    // white.
    const Case cases[] = {
        {"opaque red", false, {0xFF, 0x00, 0x00, 0xFF}, {}, ColorRGBAf(1, 0, 0, 1), ColorRGBAf(1, 1, 1, 1)},
        {"every byte its own", true, {0x00, 0xFF, 0x00, 0x80}, {0x33, 0x66, 0x99, 0xCC},
            ColorRGBAf(0, 1, 0, 128 / 255.0f), ColorRGBAf(0.2f, 0.4f, 0.6f, 0.8f)},
    };
    for (bool bigEndian : {false, true})
        for (const Case& c : cases)
        {
            SCOPED_TRACE(std::string(c.label) + (bigEndian ? ", big-endian" : ""));
            std::string fields = kGradientFields;
            // The stored field list follows the case: with no minColor in the type, the reader has
            // to supply that colour itself.
            Replace(fields, "COLORS", c.storesMin ? ColorField("minColor") + ", " + ColorField("maxColor") : ColorField("maxColor"));
            // The word is chosen for the file's byte order, so the stream holds the same four
            // bytes in both runs and the expected colours do not change.
            std::string values = R"("m_Gradient": {"minMaxState": 0, "maxColor": {"rgba": )" + std::to_string(WordOfStreamBytes(c.maxBytes, bigEndian)) + "}";
            if (c.storesMin)
                values += R"(, "minColor": {"rgba": )" + std::to_string(WordOfStreamBytes(c.minBytes, bigEndian)) + "}";
            values += "}";
            m_Object->m_Gradient.Reset(kGradientModeColor);
            // Set to transparent black, so the white expected in the first case must come from the
            // read and not from the reset.
            m_Object->m_Gradient.GetMinColor() = ColorRGBAf(0, 0, 0, 0);
            Read(bigEndian, fields, values);
            const MinMaxGradient& g = m_Object->m_Gradient;
            EXPECT_EQ(g.GetMode(), kGradientModeColor);
            // Prints the four components, because the comparison alone would not say which one
            // differs.
            EXPECT_TRUE(g.GetMaxColor() == c.max) << g.GetMaxColor().r << " " << g.GetMaxColor().g << " " << g.GetMaxColor().b << " " << g.GetMaxColor().a;
            EXPECT_TRUE(g.GetMinColor() == c.min) << g.GetMinColor().r << " " << g.GetMinColor().g << " " << g.GetMinColor().b << " " << g.GetMinColor().a;
        }
}
