// The collision module's defaults, stored form (with files of older versions from the independent
// writer), load-time clamps, animated rows and random seeding.
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <string>
#include "Modules/ParticleSystem/Core/ParticleSystemMainSettings.h"
#include "Modules/ParticleSystem/Core/ParticleSystemState.h"
#include "Modules/ParticleSystem/Internal/CollisionPlaneCache.h"
#include "Modules/ParticleSystem/Modules/ParticleSystemModules.h"
#include "Runtime/Testing/Particles/ParticleKernelFixtures.h"
#include "Runtime/Testing/Transfer/RecordTransferHelpers.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Serialization/SerializedFile.h"
#include "Runtime/Testing/Graphics/GraphicsTestSupport.h"
#include "Runtime/Testing/Player/PlayerTestSupport.h"
#include "Runtime/Testing/SerializedFileWriterTool.h"
#include "Runtime/Transfer/Transfer.h"

TEST(CollisionModuleSettings, NewModuleDefaults)
{
    CollisionModule m;
    EXPECT_FALSE(m.GetEnabled());
    EXPECT_EQ(m.type, kCollisionTypePlanes);
    EXPECT_EQ(m.collisionMode, kCollisionMode3D);
    EXPECT_EQ(m.quality, kCollisionQualityHigh);
    EXPECT_EQ(m.m_Bounce.GetMode(), kCurveModeConstant);
    EXPECT_EQ(m.m_Bounce.GetScalar(), 1.0f);
    EXPECT_EQ(m.m_Dampen.GetScalar(), 0.0f);
    EXPECT_EQ(m.m_EnergyLossOnCollision.GetScalar(), 0.0f);
    EXPECT_EQ(m.minKillSpeed, 0.0f);
    EXPECT_EQ(m.maxKillSpeed, 10000.0f);
    EXPECT_EQ(m.radiusScale, 1.0f);
    EXPECT_EQ(m.collidesWith.m_Bits, 0xFFFFFFFFu);
    EXPECT_EQ(m.maxCollisionShapes, 256);
    EXPECT_EQ(m.voxelSize, 0.5f);
    EXPECT_FALSE(m.collisionMessages);
    EXPECT_TRUE(m.collidesWithDynamic);
    EXPECT_EQ(m.GetCache(), nullptr);
    // The construction-time seed 0 in every lane.
    for (int lane = 0; lane < 4; ++lane)
    {
        // Each word after x is the one before it times 1812433253 plus 1, modulo 2^32. From seed 0
        // this gives y = 1, z = 1812433254 = 0x6C078966 and w = 0x714ACB3F.
        EXPECT_EQ(m.random.x[lane], 0u);
        EXPECT_EQ(m.random.y[lane], 1u);
        EXPECT_EQ(m.random.z[lane], 0x6C078966u);
        EXPECT_EQ(m.random.w[lane], 0x714ACB3Fu);
    }
}

TEST(CollisionModuleSettings, StreamedWriteStoresTheForceSwitchesInStoredOrder)
{
    CollisionModule m;
    const dynamic_array<uint8_t> bytes = WriteBinary(m);
    ASSERT_GE(bytes.size(), 20u);
    // The 1 at byte 18 is the third of the four bytes that start at 16. It belongs to
    // multiplyColliderForceByCollisionAngle, a force switch that is on in a new module. Storing
    // the switches in another order would move it, and files already written would be misread.
    const uint8_t expected[20] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0};
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(bytes[i], expected[i]) << "byte " << i;

    // Every field comes back through a streamed read.
    m.SetEnabled(true);
    m.type = kCollisionTypeWorld;
    m.collisionMode = kCollisionMode2D;
    m.colliderForce = 3.0f;
    m.multiplyColliderForceByParticleSize = true;
    m.planes[2].SetInstanceID(42);
    m.m_Bounce.Reset(kCurveModeRandomBetweenConstants, 0.5f);
    m.maxKillSpeed = 7.0f;
    m.collidesWith = BitField(0x5u);
    m.maxCollisionShapes = 9;
    m.quality = kCollisionQualityLow;
    m.voxelSize = 2.0f;
    m.collisionMessages = true;
    m.interiorCollisions = true;
    CollisionModule back;
    ASSERT_TRUE(ReadBinary(WriteBinary(m), back));
    EXPECT_TRUE(back.GetEnabled());
    EXPECT_EQ(back.type, kCollisionTypeWorld);
    EXPECT_EQ(back.collisionMode, kCollisionMode2D);
    EXPECT_EQ(back.colliderForce, 3.0f);
    EXPECT_TRUE(back.multiplyColliderForceByParticleSize);
    // This switch is not set by the test; it has to come back as its default, true.
    EXPECT_TRUE(back.multiplyColliderForceByCollisionAngle);
    EXPECT_EQ(back.planes[2].GetInstanceID(), 42);
    EXPECT_EQ(back.m_Bounce.GetMode(), kCurveModeRandomBetweenConstants);
    EXPECT_EQ(back.maxKillSpeed, 7.0f);
    EXPECT_EQ(back.collidesWith.m_Bits, 0x5u);
    EXPECT_EQ(back.maxCollisionShapes, 9);
    EXPECT_EQ(back.quality, kCollisionQualityLow);
    EXPECT_EQ(back.voxelSize, 2.0f);
    EXPECT_TRUE(back.collisionMessages);
    EXPECT_TRUE(back.interiorCollisions);
}

TEST(CollisionModuleSettings, LoadingBringsValuesIntoRange)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        const char* label;
        std::function<void(CollisionModule&)> store;
        std::function<void(const CollisionModule&)> check;
    };
    // Bounce is cut to 2 and energy loss to 1, while radius scale and voxel size are raised to
    // 0.01. NaN is treated field by field: a NaN bounce stays NaN, but a NaN voxel size becomes
    // the default 0.5.
    const Case cases[] = {
        {"bounce above 2", [](CollisionModule& m) { m.m_Bounce.SetScalar(3.0f); },
            [](const CollisionModule& m) { EXPECT_EQ(m.m_Bounce.GetScalar(), 2.0f); }},
        {"negative dampen", [](CollisionModule& m) { m.m_Dampen.SetScalar(-1.0f); },
            [](const CollisionModule& m) { EXPECT_EQ(m.m_Dampen.GetScalar(), 0.0f); }},
        {"energy loss above 1", [](CollisionModule& m) { m.m_EnergyLossOnCollision.SetScalar(4.0f); },
            [](const CollisionModule& m) { EXPECT_EQ(m.m_EnergyLossOnCollision.GetScalar(), 1.0f); }},
        {"NaN bounce stays", [nan](CollisionModule& m) { m.m_Bounce.SetScalar(nan); },
            [](const CollisionModule& m) { EXPECT_TRUE(std::isnan(m.m_Bounce.GetScalar())); }},
        {"min kill above max",
            [](CollisionModule& m) {
                m.minKillSpeed = 50.0f;
                m.maxKillSpeed = 20.0f;
            },
            [](const CollisionModule& m) {
                // The minimum gives way to the maximum: 50 against 20 becomes 20. It has no lower
                // bound of its own, so -5 stays in the next case.
                EXPECT_EQ(m.minKillSpeed, 20.0f);
                EXPECT_EQ(m.maxKillSpeed, 20.0f);
            }},
        {"negative min kill stays", [](CollisionModule& m) { m.minKillSpeed = -5.0f; },
            [](const CollisionModule& m) { EXPECT_EQ(m.minKillSpeed, -5.0f); }},
        {"negative max kill and force",
            [](CollisionModule& m) {
                m.maxKillSpeed = -1.0f;
                m.colliderForce = -2.0f;
            },
            [](const CollisionModule& m) {
                // The maximum is raised to 0 before the minimum is held to it. In the other order
                // the minimum, 0 in a new module, would first be pulled down to -1 and stay there.
                EXPECT_EQ(m.maxKillSpeed, 0.0f);
                EXPECT_EQ(m.colliderForce, 0.0f);
                EXPECT_EQ(m.minKillSpeed, 0.0f);
            }},
        {"radius scale 0", [](CollisionModule& m) { m.radiusScale = 0.0f; },
            [](const CollisionModule& m) { EXPECT_EQ(m.radiusScale, 0.01f); }},
        {"shapes -1", [](CollisionModule& m) { m.maxCollisionShapes = -1; },
            [](const CollisionModule& m) { EXPECT_EQ(m.maxCollisionShapes, 0); }},
        {"voxel size 0", [](CollisionModule& m) { m.voxelSize = 0.0f; }, [](const CollisionModule& m) { EXPECT_EQ(m.voxelSize, 0.01f); }},
        {"NaN voxel size", [nan](CollisionModule& m) { m.voxelSize = nan; }, [](const CollisionModule& m) { EXPECT_EQ(m.voxelSize, 0.5f); }},
        {"quality, type and mode kept",
            [](CollisionModule& m) {
                m.quality = 7;
                m.type = 5;
                m.collisionMode = 2;
            },
            [](const CollisionModule& m) {
                EXPECT_EQ(m.quality, 7);
                EXPECT_EQ(m.type, 5);
                EXPECT_EQ(m.collisionMode, 2);
            }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        CollisionModule stored;
        c.store(stored);
        CollisionModule loaded;
        ASSERT_TRUE(ReadBinary(WriteBinary(stored), loaded));
        // The round trip brings the raw value into a fresh module, and the ranges are applied
        // after it, in the same order as in the fixture's Read further down.
        loaded.CheckConsistency();
        c.check(loaded);
    }
}

TEST(CollisionModuleSettings, RowsStoreUnclampedValues)
{
    ParticleSystemModules modules;
    ParticlePropertyTarget target = kernelfixtures::RowTarget::Of(modules);
    ParticleModulePropertyHandler& rows = g_CollisionModulePropertyHandler;
    CollisionModule& m = modules.m_CollisionModule;
    dynamic_array<ParticlePropertyEntry> table;
    rows.BuildPropertyTable(table);
    // With twelve rows the last index is 11; index 12, read at the end of this test, is past the
    // table and gives 0.
    ASSERT_EQ(table.size(), 12u);
    EXPECT_EQ(table[3].nameHash, PropertyNameHash("CollisionModule.m_Bounce.scalar"));
    EXPECT_EQ(table[9].valueKind, ValueKindOf(ParticlePropertyKind::kFloat));

    m.m_Bounce.Reset(kCurveModeCurve, 1.0f);
    // With these six keys the curve no longer qualifies as optimized. The write to the scalar row
    // below leaves the flag false, and it stores 5 although a load would cut that to 2.
    AnimationCurve& keys = m.m_Bounce.EditMaxCurve();
    for (int k = 0; k < 6; ++k)
        keys.AddKey(KeyframeTpl<float>(0.1f + 0.15f * float(k), float(k % 2)));
    rows.SetPropertyValue(target, 3, 5.0f);
    EXPECT_EQ(m.m_Bounce.GetScalar(), 5.0f);
    EXPECT_FALSE(m.m_Bounce.IsOptimized());
    // Row 9 drives a bool through a float: 0 is false, 0.5 is true, and a read gives 1 and not the
    // 0.5 that was written.
    rows.SetPropertyValue(target, 9, 0.0f);
    EXPECT_FALSE(m.collidesWithDynamic);
    rows.SetPropertyValue(target, 9, 0.5f);
    EXPECT_TRUE(m.collidesWithDynamic);
    EXPECT_EQ(rows.GetPropertyValue(target, 9), 1.0f);
    // A load would turn this 0 into 0.01 and the -3 below into 0; through the rows both are stored
    // as they come.
    rows.SetPropertyValue(target, 10, 0.0f);
    EXPECT_EQ(m.radiusScale, 0.0f);
    rows.SetPropertyValue(target, 11, -3.0f);
    EXPECT_EQ(m.colliderForce, -3.0f);
    EXPECT_EQ(rows.GetPropertyValue(target, 12), 0.0f);
}

TEST(CollisionModuleSettings, SeedRandomOffsetsTheLanes)
{
    CollisionModule m;
    ParticleSystemMainSettings settings;
    settings.randomSeed = 12345;
    m.SeedRandom(settings);
    // Neighbouring lanes are 367 apart: 12345 + 367 = 12712, then 13079 and 13446. The different
    // seeds give each lane a sequence of its own.
    const uint32_t expected[4] = {12345u, 12712u, 13079u, 13446u};
    for (int lane = 0; lane < 4; ++lane)
    {
        EXPECT_EQ(m.random.x[lane], expected[lane]);
        // The operands are unsigned, so the product wraps modulo 2^32 in a defined way.
        EXPECT_EQ(m.random.y[lane], expected[lane] * 1812433253u + 1u);
    }
}

TEST(CollisionModuleSettings, ScriptWrittenVoxelSizeGivesUsableKeys)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The usable size follows the same rules as a load: 0 and -3 become 0.01, NaN becomes 0.5 and
    // 2 stays. The value has to be bounded at this point because it was written straight to the
    // field and no CheckConsistency ran in between.
    const struct
    {
        float written, used;
    } cases[] = {{0.0f, 0.01f}, {-3.0f, 0.01f}, {nan, 0.5f}, {2.0f, 2.0f}};
    for (const auto& c : cases)
    {
        CollisionModule m;
        m.voxelSize = c.written;
        const float used = m.GetUsableVoxelSize();
        EXPECT_EQ(used, c.used);
        // A near point lies in a near cell, not in the out-of-range one a division by 0 gives.
        EXPECT_NE(PlaneCacheCell(0.3f, used), kPlaneCacheOutOfRangeCell);
        // A negative coordinate and a cell four times as wide have to give a usable key as well.
        EXPECT_NE(PlaneCacheCell(-0.3f, 4.0f * used), kPlaneCacheOutOfRangeCell);
    }
}

namespace collisionformtests
{
// An object whose one field of its own is the module, so that the module can be read out of a
// serialized file.
class StoredCollisionModule : public Object
{
    DECLARE_OBJECT_CLASS(StoredCollisionModule, Object)
public:
    using Super::Super;
    CollisionModule m_Collision;
};
template<class TransferFunction>
void StoredCollisionModule::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // This name has to match the field name in the description built by Read, or the stored module
    // would not be found.
    transfer.Transfer(m_Collision, "CollisionModule");
}
// Read puts the same sum, kFirstTestPersistentTypeID + 15801, into the file as the classID; the
// two have to change together.
IMPLEMENT_OBJECT_CLASS(StoredCollisionModule, {.persistentTypeID = kFirstTestPersistentTypeID + 15801})
IMPLEMENT_TRANSFERS(StoredCollisionModule)
}

namespace
{
using collisionformtests::StoredCollisionModule;

// Builds one JSON field, for example {"name": "bounce", "type": "float"}. The text is inserted
// without escaping, so a name or type must not contain quotes or backslashes.
std::string Field(const char* name, const char* type, bool align = false)
{
    return std::string(R"({"name": ")") + name + R"(", "type": ")" + type + "\"" + (align ? R"(, "align": true})" : "}");
}

class CollisionFormsFromIndependentWriter : public ::testing::Test
{
protected:
    void SetUp() override
    {
        rendertest::EnsureRendererEnvironment();
        playertests::EnsurePlayerObjectModel();
        // Created after both environment calls, once for each test, and released by
        // DestroySingleObject in TearDown rather than by delete.
        m_Object = NewObject<StoredCollisionModule>();
    }
    void TearDown() override { DestroySingleObject(m_Object); }

    // Writes a one-object file whose module has the given version and, after an aligned enabled
    // flag, just the fields passed in, then loads it into m_Object. A value that the file lacks
    // can survive from before, as the minScalar in the version 1 test does, so callers reset the
    // module first. The names in fields and values must agree.
    void Read(bool bigEndian, int version, const std::string& fields, const std::string& values)
    {
        const std::string module = R"({"name": "CollisionModule", "type": "CollisionModule", "version": )" + std::to_string(version) +
            R"(, "fields": [)" + Field("enabled", "bool", true) + ", " + fields + "]}";
        const std::string description = std::string(R"({"bigEndian": )") + (bigEndian ? "true" : "false") +
            R"(, "types": [{"classID": )" + std::to_string(kFirstTestPersistentTypeID + 15801) +
            R"(, "className": "StoredCollisionModule", "fields": [)" + module + R"(]}], "objects": [{"id": 1, "type": 0, "values": {"CollisionModule": {"enabled": 1, )" +
            values + "}}}]}";
        const std::vector<uint8_t> file = WriteSerializedFileWithPython(description);
        ASSERT_FALSE(file.empty());
        SerializedFile* serialized = SerializedFile::Create();
        ASSERT_EQ(serialized->OpenFromMemory(file.data(), file.size(), 0), kSerializedFileLoadSucceeded);
        const TypeTree* storedTree = nullptr;
        bool throughTree = false;
        EXPECT_TRUE(serialized->ReadObject(1, 0, true, &storedTree, &throughTree, *m_Object));
        // The described layout is not that of the current class, so the data has to be matched
        // through the stored type tree; a straight binary read would put bytes into the wrong
        // fields.
        EXPECT_TRUE(throughTree);
        serialized->Release();
        m_Object->m_Collision.CheckConsistency();
    }

    StoredCollisionModule* m_Object = nullptr;
};
}

TEST_F(CollisionFormsFromIndependentWriter, VersionOneFloatsBecomeConstantCurves)
{
    for (bool bigEndian : {false, true})
    {
        SCOPED_TRACE(bigEndian ? "big-endian" : "little-endian");
        CollisionModule& m = m_Object->m_Collision;
        // Both byte orders load into the same object. Without a reset, values from the first round
        // could hide a failed second one.
        m.Reset();
        // The version 1 file holds a plain float and no minScalar. The converted curve takes the
        // float as its scalar, becomes constant and leaves this 0.25 as it was.
        m.m_Bounce.SetMinScalar(0.25f);
        Read(bigEndian, 1, Field("dampen", "float") + ", " + Field("bounce", "float") + ", " + Field("energyLossOnCollision", "float"),
            R"("dampen": 0.3, "bounce": 0.8, "energyLossOnCollision": 0.1)");
        EXPECT_EQ(m.m_Dampen.GetMode(), kCurveModeConstant);
        EXPECT_EQ(m.m_Dampen.GetScalar(), 0.3f);
        EXPECT_EQ(m.m_Bounce.GetScalar(), 0.8f);
        EXPECT_EQ(m.m_Bounce.GetMinScalar(), 0.25f);
        EXPECT_EQ(m.m_EnergyLossOnCollision.GetScalar(), 0.1f);
    }
}

TEST_F(CollisionFormsFromIndependentWriter, VersionTwoWorldMode3DLoadsTheSmallestRadiusScale)
{
    // Just the first case triggers the conversion: version 2, type 1 and mode 0 together turn the
    // stored 0.7 into 0.01, the value a load also gives for a radius scale of 0. The other three
    // change one of the conditions each and keep 0.7.
    const struct
    {
        int version, type, mode;
        float radiusScale;
    } cases[] = {{2, 1, 0, 0.01f}, {2, 0, 0, 0.7f}, {2, 1, 1, 0.7f}, {3, 1, 0, 0.7f}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE("version " + std::to_string(c.version) + " type " + std::to_string(c.type) + " mode " + std::to_string(c.mode));
        m_Object->m_Collision.Reset();
        Read(false, c.version, Field("type", "int") + ", " + Field("collisionMode", "int") + ", " + Field("radiusScale", "float"),
            "\"type\": " + std::to_string(c.type) + ", \"collisionMode\": " + std::to_string(c.mode) + R"(, "radiusScale": 0.7)");
        EXPECT_EQ(m_Object->m_Collision.type, c.type);
        EXPECT_EQ(m_Object->m_Collision.radiusScale, c.radiusScale);
    }
}
