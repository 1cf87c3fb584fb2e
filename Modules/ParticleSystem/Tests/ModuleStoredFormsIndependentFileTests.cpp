// Older stored forms of the main, emission and shape modules, written by the independent writer in
// both byte orders and read through their stored type trees.
#include "Modules/ParticleSystem/Modules/ParticleSystemModules.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Serialization/SerializedFile.h"
#include "Runtime/Testing/Graphics/GraphicsTestSupport.h"
#include "Runtime/Testing/Player/PlayerTestSupport.h"
#include "Runtime/Testing/SerializedFileWriterTool.h"
#include "Runtime/Transfer/Transfer.h"
#include <gtest/gtest.h>
#include <string>

namespace moduleformtests
{
// An object holding one module of each of the three kinds, under the modules' stored names.
class StoredModuleForms : public Object
{
    DECLARE_OBJECT_CLASS(StoredModuleForms, Object)
public:
    using Super::Super;
    InitialModule m_Initial;
    EmissionModule m_Emission;
    ShapeModule m_Shape;
};
template<class TransferFunction>
void StoredModuleForms::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // These names must match the field names in the JSON that the tests pass to Read, since the
    // stored values are looked up under them.
    transfer.Transfer(m_Initial, "InitialModule");
    transfer.Transfer(m_Emission, "EmissionModule");
    transfer.Transfer(m_Shape, "ShapeModule");
}
// Read writes the same number, base plus 5211, as the stored classID, so the two have to change
// together.
IMPLEMENT_OBJECT_CLASS(StoredModuleForms, {.persistentTypeID = kFirstTestPersistentTypeID + 5211})
IMPLEMENT_TRANSFERS(StoredModuleForms)
}

namespace
{
using moduleformtests::StoredModuleForms;

// Returns one field description as JSON text. Field("enabled", "bool", true) gives {"name":
// "enabled", "type": "bool", "align": true}; without the third argument the align entry is left
// out altogether.
std::string Field(const char* name, const char* type, bool align = false)
{
    return std::string(R"({"name": ")") + name + R"(", "type": ")" + type + "\"" + (align ? R"(, "align": true})" : "}");
}

// A module record of `version` with "enabled" first, as every module stores it.
std::string Module(const char* name, int version, const std::string& fields)
{
    // The name is used twice, as the field name and as the type name. A comma always follows the
    // enabled field, so `fields` must hold at least one field for the JSON to stay well formed.
    return std::string(R"({"name": ")") + name + R"(", "type": ")" + name + R"(", "version": )" + std::to_string(version) +
        R"(, "fields": [)" + Field("enabled", "bool", true) + ", " + fields + "]}";
}

class ModuleFormsFromIndependentWriter : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The particle renderer's class set-up needs the renderers' environment.
        rendertest::EnsureRendererEnvironment();
        playertests::EnsurePlayerObjectModel();
        // The fixture owns this object and TearDown destroys it. A test calls Read on it several
        // times, so each test resets the module it examines between byte orders.
        m_Object = NewObject<StoredModuleForms>();
    }
    void TearDown() override { DestroySingleObject(m_Object); }

    // Wraps the field and value text in a description of one type and one object, has the writer
    // turn that into file bytes, then opens them from memory and reads the object into m_Object.
    // It returns void because the ASSERT macros need that, and a failed ASSERT leaves only this
    // function, not the calling test.
    void Read(bool bigEndian, const std::string& fields, const std::string& values)
    {
        const std::string description = std::string(R"({"bigEndian": )") + (bigEndian ? "true" : "false") +
            R"(, "types": [{"classID": )" + std::to_string(kFirstTestPersistentTypeID + 5211) +
            R"(, "className": "StoredModuleForms", "fields": [)" + fields + R"(]}], "objects": [{"id": 1, "type": 0, "values": {)" +
            values + "}}]}";
        // These bytes stay in scope until after Release, so they outlive the serialized file that
        // was opened on them.
        const std::vector<uint8_t> file = WriteSerializedFileWithPython(description);
        ASSERT_FALSE(file.empty());
        SerializedFile* serialized = SerializedFile::Create();
        ASSERT_EQ(serialized->OpenFromMemory(file.data(), file.size(), 0), kSerializedFileLoadSucceeded);
        const TypeTree* storedTree = nullptr;
        bool throughTree = false;
        // The first argument is the id given to the object in the description above.
        EXPECT_TRUE(serialized->ReadObject(1, 0, true, &storedTree, &throughTree, *m_Object));
        // Without this check a read that bypassed the stored type tree could still pass, and the
        // old forms would not have been exercised.
        EXPECT_TRUE(throughTree);
        serialized->Release();
    }

    StoredModuleForms* m_Object = nullptr;
};
}

TEST_F(ModuleFormsFromIndependentWriter, MainModuleGravityAndInheritVelocity)
{
    for (bool bigEndian : {false, true})
    {
        SCOPED_TRACE(bigEndian ? "big-endian" : "little-endian");
        // Clears what the little-endian pass left behind; otherwise the big-endian pass could
        // succeed on old values.
        m_Object->m_Initial.Reset();
        Read(bigEndian, Module("InitialModule", 2, Field("maxNumParticles", "int") + ", " + Field("gravityModifier", "float")),
            R"("InitialModule": {"enabled": 1, "maxNumParticles": 77, "gravityModifier": 0.5})");
        EXPECT_EQ(m_Object->m_Initial.maxNumParticles, 77);
        // Version 2 stores gravity as a bare float, which has to arrive as a constant curve with
        // that float as its scalar.
        EXPECT_EQ(m_Object->m_Initial.gravityModifier.GetMode(), kCurveModeConstant);
        EXPECT_EQ(m_Object->m_Initial.gravityModifier.GetScalar(), 0.5f);

        // There is no reset before this second read, so gravity and the particle limit may still
        // hold earlier values; only the field that version 1 stores is checked.
        Read(bigEndian, Module("InitialModule", 1, Field("inheritVelocity", "float")), R"("InitialModule": {"enabled": 1, "inheritVelocity": 0.3})");
        EXPECT_EQ(m_Object->m_Initial.oldInheritVelocity, 0.3f);
    }
}

TEST_F(ModuleFormsFromIndependentWriter, EmissionBurstsOfVersionThree)
{
    std::string fields = Field("m_BurstCount", "int");
    std::string values = R"("EmissionModule": {"enabled": 1, "m_BurstCount": 2)";
    // Burst 1 has different bounds, 5 and 9, and must become a random range. Burst 2 has equal
    // bounds, 4 and 4, and must collapse to a constant.
    const float counts[4] = {1, 5, 4, 0}, maxima[4] = {1, 9, 4, 0};
    for (int k = 0; k < 4; ++k)
    {
        // Version 3 keeps its bursts as flat numbered fields, so k = 1 yields cnt1, cntmax1 and
        // time1. All four slots are written although the burst count is 2.
        const std::string cnt = "cnt" + std::to_string(k), cntmax = "cntmax" + std::to_string(k), time = "time" + std::to_string(k);
        fields += ", " + Field(cnt.c_str(), "float") + ", " + Field(cntmax.c_str(), "float") + ", " + Field(time.c_str(), "float");
        values += ", \"" + cnt + "\": " + std::to_string(counts[k]) + ", \"" + cntmax + "\": " + std::to_string(maxima[k]) + ", \"" + time +
            "\": " + std::to_string(0.5 * k);
    }
    values += "}";
    for (bool bigEndian : {false, true})
    {
        SCOPED_TRACE(bigEndian ? "big-endian" : "little-endian");
        m_Object->m_Emission.Reset();
        Read(bigEndian, Module("EmissionModule", 3, fields), values);
        const EmissionModule& e = m_Object->m_Emission;
        EXPECT_EQ(e.m_BurstCount, 2);
        EXPECT_EQ(e.m_Bursts[1].countCurve.GetMode(), kCurveModeRandomBetweenConstants);
        EXPECT_EQ(e.m_Bursts[1].countCurve.GetMinScalar(), 5.0f);
        // GetScalar gives the upper bound of a random range and GetMinScalar the lower.
        EXPECT_EQ(e.m_Bursts[1].countCurve.GetScalar(), 9.0f);
        EXPECT_EQ(e.m_Bursts[1].time, 0.5f);
        // Index 2 lies past the burst count of 2, so this also shows that slots outside the active
        // bursts are converted.
        EXPECT_EQ(e.m_Bursts[2].countCurve.GetMode(), kCurveModeConstant);
        EXPECT_EQ(e.m_Bursts[2].countCurve.GetScalar(), 4.0f);
    }
}

TEST_F(ModuleFormsFromIndependentWriter, ShapeKindsRadiusAndRandomDirection)
{
    struct Case
    {
        const char* label;
        int version;
        std::string fields;
        const char* values;
        int32_t type;
        // Where a case stores nothing for one of these, it expects 1 for thickness, radius and
        // each scale component, and 0 for random direction.
        float thickness, radius, randomDirection;
        Vector3f scale;
    };
    // The first case stores type 7 with a thickness of 1 yet expects a cone with thickness 0: the
    // old shell type decides and overrides the stored number. The box case expects its three sizes
    // in the scale, and the last case expects a stored true to become an amount of 1.
    const Case cases[] = {
        {"legacy cone shell", 4, Field("type", "int") + ", " + Field("radiusThickness", "float"),
            R"("ShapeModule": {"enabled": 1, "type": 7, "radiusThickness": 1})", kCone, 0.0f, 1.0f, 0.0f, Vector3f(1, 1, 1)},
        {"box size", 4, Field("type", "int") + ", " + Field("boxX", "float") + ", " + Field("boxY", "float") + ", " + Field("boxZ", "float"),
            R"("ShapeModule": {"enabled": 1, "type": 5, "boxX": 2, "boxY": 3, "boxZ": 4})", kBox, 1.0f, 1.0f, 0.0f, Vector3f(2, 3, 4)},
        {"plain radius", 3, Field("type", "int") + ", " + Field("radius", "float"),
            R"("ShapeModule": {"enabled": 1, "type": 0, "radius": 2.5})", kSphere, 1.0f, 2.5f, 0.0f, Vector3f(1, 1, 1)},
        {"random direction", 2, Field("type", "int") + ", " + Field("randomDirection", "bool", true),
            R"("ShapeModule": {"enabled": 1, "type": 0, "randomDirection": 1})", kSphere, 1.0f, 1.0f, 1.0f, Vector3f(1, 1, 1)},
    };
    for (bool bigEndian : {false, true})
        for (const Case& c : cases)
        {
            SCOPED_TRACE(std::string(c.label) + (bigEndian ? ", big-endian" : ""));
            ShapeModule& shape = m_Object->m_Shape;
            shape.Reset();
            // Starts from a mode other than the one expected below, so that the check on older
            // versions proves the read itself changed it.
            shape.radius.mode = kModeLoop;
            Read(bigEndian, Module("ShapeModule", c.version, c.fields), c.values);
            EXPECT_EQ(shape.type, c.type);
            EXPECT_EQ(shape.radiusThickness, c.thickness);
            EXPECT_EQ(shape.radius.value, c.radius);
            EXPECT_EQ(shape.randomDirectionAmount, c.randomDirection);
            EXPECT_EQ(shape.m_Scale.x, c.scale.x);
            EXPECT_EQ(shape.m_Scale.y, c.scale.y);
            EXPECT_EQ(shape.m_Scale.z, c.scale.z);
            // Applies to the version 2 case too, which stores no radius at all, so the mode
            // depends on the version and not on the field being present.
            if (c.version <= 3)
            {
                EXPECT_EQ(shape.radius.mode, kModeRandom);
            }
        }
}
