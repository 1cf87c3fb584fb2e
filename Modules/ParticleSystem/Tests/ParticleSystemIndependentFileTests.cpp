// Particle systems read from files of the independent writer: older layouts and their
// conversions, values out of range, a missing module, and big-endian files.
#include "Modules/ParticleSystem/Core/ParticleSystem.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Serialization/SerializedFile.h"
#include "Runtime/Testing/Graphics/GraphicsTestSupport.h"
#include "Runtime/Testing/Player/PlayerTestSupport.h"
#include "Runtime/Testing/SerializedFileWriterTool.h"
#include <gtest/gtest.h>
#include <string>

namespace
{
// A stored particle system of class version `version` holding only `fields` (type-tree field
// descriptions) with `values`.
std::string ParticleSystemFile(int version, bool bigEndian, const std::string& fields, const std::string& values)
{
    // Builds the JSON description for the writer. `fields` and `values` are pasted in as they are,
    // so each must be a comma-separated fragment without its outer brackets, and the names in both
    // must agree. The file holds one object, with id 1 and the type at index 0, and Read depends
    // on that id.
    return std::string(R"({"bigEndian": )") + (bigEndian ? "true" : "false") +
           R"(, "types": [{"classID": 198, "className": "ParticleSystem", "version": )" + std::to_string(version) +
           R"(, "fields": [)" + fields + R"(]}], "objects": [{"id": 1, "type": 0, "values": {)" + values + "}}]}";
}

// Keeps one live system per test and reads files over it. What a file does not mention keeps the
// value the system already had, so a test that reads several files has to reset whatever it checks
// in between.
class ParticleSystemFromIndependentWriter : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Adding a system adds its renderer, whose class set-up needs the renderers' environment.
        rendertest::EnsureRendererEnvironment();
        playertests::EnsurePlayerObjectModel();
        m_Object = CreateGameObject("Read", "Transform", "ParticleSystem", nullptr);
        m_System = m_Object->QueryComponent<ParticleSystem>();
    }
    void TearDown() override { DestroyGameObjectHierarchy(*m_Object); }

    // Reads the file's one object into the system.
    void Read(const std::string& description)
    {
        std::vector<uint8_t> file = WriteSerializedFileWithPython(description);
        // A fatal failure here ends only Read, not the test that called it; the caller goes on to
        // check values that were never read.
        ASSERT_FALSE(file.empty());
        SerializedFile* serialized = SerializedFile::Create();
        ASSERT_EQ(serialized->OpenFromMemory(file.data(), file.size(), 0), kSerializedFileLoadSucceeded);
        const TypeTree* storedTree = nullptr;
        bool throughTree = false;
        // EXPECT, not ASSERT, so that a failed read still reaches the Release below.
        EXPECT_TRUE(serialized->ReadObject(1, 0, true, &storedTree, &throughTree, *m_System));
        serialized->Release();
    }

    GameObject* m_Object = nullptr;
    ParticleSystem* m_System = nullptr;
};
} // namespace

TEST_F(ParticleSystemFromIndependentWriter, MainSettingsOfEveryStoredVersion)
{
    struct Case
    {
        const char* label;
        int version;
        const char* fields;
        const char* values;
        float lengthInSec, simulationSpeed, startDelay;
        int32_t scalingMode, moveWithTransform, randomSeed;
        bool autoRandomSeed, prewarm;
    };
    // Each case stores one or two fields; the remaining columns are the defaults 5, 1, 0, 1, 0, 0,
    // true, false. Lengths are held between 0.1 and 100000 and a speed of 500 drops to 100.
    // Version 1 gets scaling mode 2, a version 3 seed other than 0 turns the automatic seed off,
    // the version 4 flag is turned round (1 becomes 0, 0 becomes 1), and prewarm is dropped
    // without looping.
    const Case cases[] = {
        {"old speed name", 5, R"({"name": "speed", "type": "float"})", R"("speed": 2.5)", 5.0f, 2.5f, 0.0f, 1, 0, 0, true, false},
        {"cycle too short, speed too high", 5, R"({"name": "lengthInSec", "type": "float"}, {"name": "simulationSpeed", "type": "float"})",
            R"("lengthInSec": 0, "simulationSpeed": 500)", 0.1f, 100.0f, 0.0f, 1, 0, 0, true, false},
        {"cycle too long", 5, R"({"name": "lengthInSec", "type": "float"})", R"("lengthInSec": 1e9)", 100000.0f, 1.0f, 0.0f, 1, 0, 0, true, false},
        {"version 1 delay", 1, R"({"name": "startDelay", "type": "float"})", R"("startDelay": 2.5)", 5.0f, 1.0f, 2.5f, 2, 0, 0, true, false},
        {"version 3 seed", 3, R"({"name": "randomSeed", "type": "int"})", R"("randomSeed": 1234)", 5.0f, 1.0f, 0.0f, 1, 0, 1234, false, false},
        {"version 3 seed 0", 3, R"({"name": "randomSeed", "type": "int"})", R"("randomSeed": 0)", 5.0f, 1.0f, 0.0f, 1, 0, 0, true, false},
        {"version 4 moving", 4, R"({"name": "moveWithTransform", "type": "bool", "align": true})", R"("moveWithTransform": 1)", 5.0f, 1.0f, 0.0f, 1, 0, 0, true, false},
        {"version 4 still", 4, R"({"name": "moveWithTransform", "type": "bool", "align": true})", R"("moveWithTransform": 0)", 5.0f, 1.0f, 0.0f, 1, 1, 0, true, false},
        {"prewarm without looping", 5, R"({"name": "looping", "type": "bool"}, {"name": "prewarm", "type": "bool", "align": true})",
            R"("looping": 0, "prewarm": 1)", 5.0f, 1.0f, 0.0f, 1, 0, 0, true, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        // The cases share one system, so without the reset a value read in one case would still be
        // there in the next, whose file does not store it. The seed is set to 0 by hand because
        // the cases without a stored seed expect that value.
        m_System->GetMainSettings().Reset();
        m_System->GetMainSettings().randomSeed = 0;
        Read(ParticleSystemFile(c.version, false, c.fields, c.values));
        const ParticleSystemMainSettings& s = m_System->GetMainSettings();
        EXPECT_EQ(s.lengthInSec, c.lengthInSec);
        EXPECT_EQ(s.simulationSpeed, c.simulationSpeed);
        // The delay is a curve now, while the version 1 file stores a plain number; 2.5 has to
        // arrive as a constant curve of 2.5.
        EXPECT_EQ(s.startDelay.GetMode(), kCurveModeConstant);
        EXPECT_EQ(s.startDelay.GetScalar(), c.startDelay);
        EXPECT_EQ(s.scalingMode, c.scalingMode);
        EXPECT_EQ(s.moveWithTransform, c.moveWithTransform);
        EXPECT_EQ(s.randomSeed, c.randomSeed);
        EXPECT_EQ(s.autoRandomSeed, c.autoRandomSeed);
        EXPECT_EQ(s.prewarm, c.prewarm);
    }
}

TEST_F(ParticleSystemFromIndependentWriter, AfterTheRead)
{
    // No noise module in the file: the module keeps what it held. A scaling mode other than the
    // one held asks for the emitter to be refreshed.
    m_System->GetModules()->m_NoiseModule.SetEnabled(true);
    m_System->GetState().emitterRefreshRequested = false;
    // The file lists the size module with only its enabled flag and leaves the noise module out,
    // so one read shows both a module being switched on and a module being left alone.
    Read(ParticleSystemFile(5, false, R"({"name": "scalingMode", "type": "int"}, {"name": "SizeModule", "type": "SizeModule",
        "fields": [{"name": "enabled", "type": "bool", "align": true}]})", R"("scalingMode": 0, "SizeModule": {"enabled": 1})"));
    EXPECT_EQ(m_System->GetMainSettings().scalingMode, 0);
    EXPECT_TRUE(m_System->GetState().emitterRefreshRequested);
    EXPECT_TRUE(m_System->GetState().proceduralInvalidated);
    EXPECT_TRUE(m_System->GetModules()->m_SizeModule.GetEnabled());
    EXPECT_TRUE(m_System->GetModules()->m_NoiseModule.GetEnabled());

    // The request stays set until something clears it, so it is cleared by hand; the second file
    // stores the mode 0 that the first read already left in place.
    m_System->GetState().emitterRefreshRequested = false;
    Read(ParticleSystemFile(5, false, R"({"name": "scalingMode", "type": "int"})", R"("scalingMode": 0)"));
    EXPECT_FALSE(m_System->GetState().emitterRefreshRequested) << "the same scaling mode";
}

TEST_F(ParticleSystemFromIndependentWriter, BigEndianFileReadsTheSame)
{
    for (bool bigEndian : {false, true})
    {
        SCOPED_TRACE(bigEndian);
        // Without the reset the second pass could succeed on the values left by the first, even if
        // the big-endian file were read wrongly.
        m_System->GetMainSettings().Reset();
        // The seed 305419896 is 0x12345678, whose four bytes all differ, so reading it in the
        // wrong byte order gives another number.
        Read(ParticleSystemFile(5, bigEndian, R"({"name": "lengthInSec", "type": "float"}, {"name": "stopAction", "type": "int"},
            {"name": "randomSeed", "type": "int"})", R"("lengthInSec": 7.25, "stopAction": 2, "randomSeed": 305419896)"));
        EXPECT_EQ(m_System->GetMainSettings().lengthInSec, 7.25f);
        EXPECT_EQ(m_System->GetMainSettings().stopAction, 2);
        EXPECT_EQ(m_System->GetMainSettings().randomSeed, 305419896);
    }
}

TEST_F(ParticleSystemFromIndependentWriter, VersionOneInheritedVelocityMovesIntoItsModule)
{
    // The share moves only if the system's own version is 1 and the old share is not 0. The
    // initial module is stored as version 1 in each case, so the third case shows that the
    // system's version decides: 0.5 is ignored there and the module stays off with 0.25.
    struct Case
    {
        const char* label;
        int systemVersion;
        float oldShare;
        bool enabled;
        float share;
    };
    // What a file keeps is the module's own stored state, here on with a share of 0.25.
    const Case cases[] = {
        {"version 1 with a share", 1, 0.5f, true, 0.5f},
        {"version 1 without a share", 1, 0.0f, false, 0.25f},
        {"version 2", 2, 0.5f, false, 0.25f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        m_System->GetModules()->ResetAll();
        // Each record says that a child aligns (meta 0x8000): the writer leaves that to the caller.
        const std::string fields = R"({"name": "InitialModule", "type": "InitialModule", "version": 1, "meta": 32768, "fields": [
            {"name": "enabled", "type": "bool", "align": true}, {"name": "inheritVelocity", "type": "float"}]},
            {"name": "InheritVelocityModule", "type": "InheritVelocityModule", "meta": 32768, "fields": [
            {"name": "enabled", "type": "bool", "align": true}, {"name": "m_Mode", "type": "int"}]})";
        // std::to_string writes 0.5 as 0.500000, which is a valid JSON number. The module is
        // stored as switched off, so where it ends up enabled, the conversion did it.
        const std::string values = R"("InitialModule": {"enabled": 1, "inheritVelocity": )" + std::to_string(c.oldShare) +
            R"(}, "InheritVelocityModule": {"enabled": 0, "m_Mode": 1})";
        // The file stores no curve for this module, so the 0.25 set here survives the read unless
        // the conversion replaces it. That tells a moved share of 0.5 from an untouched one.
        m_System->GetModules()->m_InheritVelocityModule.m_Curve.Reset(kCurveModeConstant, 0.25f);
        Read(ParticleSystemFile(c.systemVersion, false, fields, values));
        const InheritVelocityModule& inherit = m_System->GetModules()->m_InheritVelocityModule;
        EXPECT_EQ(inherit.GetEnabled(), c.enabled);
        EXPECT_EQ(inherit.m_Curve.GetMode(), kCurveModeConstant);
        EXPECT_EQ(inherit.m_Curve.GetScalar(), c.share);
        EXPECT_EQ(inherit.m_Mode, 1) << "the stored mode stays";
    }
}
