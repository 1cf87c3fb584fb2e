/*
 * Tests the 2D physics settings: the layer matrix, the limits on numeric values, the effect of
 * gravity on the world, and reading and writing of stored data. Setters are checked on the
 * settings object and, where a value is mirrored, in the world or the Physics2DKit globals too.
 * Two small stored types write older or unusual layouts, which are then read into the real
 * settings by field name. The out-of-range and non-finite cases also count log messages, so a
 * capture must be in place before the calls it observes.
 */
#include "Modules/Physics2D/Tests/Physics2DTestFixture.h"

#include <cstring>
#include <limits>
#include "External/Physics2DKit/Common.h"
#include "Modules/Physics2D/Tests/Physics2DStoredForms.h"
#include "Runtime/Objects/SerializeToMemory.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/Objects/StoredLayoutSupport.h"
#include "Runtime/Transfer/Transfer.h"

namespace physics2dtests
{
// The stored names are the point of this type: they must stay as they are, because the settings
// have to recognise them and fill the contact offset, the trigger query switch and the callback
// switch.
template<class TransferFunction>
void StoredPhysics2DOldNames::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(3);
    TRANSFER(m_MinPenetrationForPenalty);
    TRANSFER(m_RaycastsHitTriggers);
    transfer.Transfer(m_DeleteStopsCallbacks, "m_DeleteStopsCallbacks", kAlignBytesFlag);
}
// The two stored types need different persistent ids, and the offset from the first test id keeps
// them in the range meant for tests.
IMPLEMENT_OBJECT_CLASS(StoredPhysics2DOldNames, {.persistentTypeID = kFirstTestPersistentTypeID + 5261})
IMPLEMENT_TRANSFERS(StoredPhysics2DOldNames)

template<class TransferFunction>
void StoredPhysics2DMatrix::Transfer(TransferFunction& transfer)
{
    // Keeps the matrix as a list of free length, so a test can store fewer or more rows than there
    // are layers.
    transfer.SetVersion(3);
    TRANSFER(m_VelocityIterations);
    TRANSFER(m_DefaultContactOffset);
    transfer.Transfer(m_LayerCollisionMatrix, "m_LayerCollisionMatrix", kAlignBytesFlag);
}
IMPLEMENT_OBJECT_CLASS(StoredPhysics2DMatrix, {.persistentTypeID = kFirstTestPersistentTypeID + 5262})
IMPLEMENT_TRANSFERS(StoredPhysics2DMatrix)

using Physics2DSettingsTest = Physics2DTest;

TEST_F(Physics2DSettingsTest, FreshSettingsCollideEveryLayerPair)
{
    // Reading valid layers must stay silent; the capture shows that none of the lookups in the
    // loops is reported as out of range.
    LogCapture log;
    for (int i = 0; i < Physics2DSettings::kLayerCount; ++i)
    {
        ASSERT_EQ(settings->GetLayerCollisionMask(i), 0xFFFFFFFFu);
        for (int j = 0; j < Physics2DSettings::kLayerCount; ++j)
            ASSERT_FALSE(settings->GetIgnoreLayerCollision(i, j));
    }
    EXPECT_EQ(log.Entries().size(), 0u);
}

TEST_F(Physics2DSettingsTest, LayerMatrixOperations)
{
    // Ignoring a pair is symmetric: it clears bit 5 in row 3 and bit 3 in row 5, so the order of
    // the two layers does not matter.
    settings->IgnoreLayerCollision(3, 5, true);
    EXPECT_TRUE(settings->GetIgnoreLayerCollision(5, 3));
    EXPECT_EQ(settings->GetLayerCollisionMask(3), ~(1u << 5));
    EXPECT_EQ(settings->GetLayerCollisionMask(5), ~(1u << 3));
    // A layer paired with itself has a single bit, which must be cleared once and not toggled back
    // by the symmetric write.
    settings->IgnoreLayerCollision(4, 4, true);
    EXPECT_EQ(settings->GetLayerCollisionMask(4), ~(1u << 4));
    // One row written exactly: the other rows keep their bit.
    settings->SetLayerCollisionMask(2, 0);
    // The lookup reads the row of its first argument. Row 2 is now empty while row 7 still has bit
    // 2, so the two directions give different answers.
    EXPECT_TRUE(settings->GetIgnoreLayerCollision(2, 7));
    EXPECT_FALSE(settings->GetIgnoreLayerCollision(7, 2));
    settings->IgnoreLayerCollision(3, 5, false);
    EXPECT_FALSE(settings->GetIgnoreLayerCollision(3, 5));
}

TEST_F(Physics2DSettingsTest, LayersOutOfRangeAreReportedAndChangeNothing)
{
    {
        // The inner block ends this capture before the next begins, which keeps the first message
        // out of the later counts.
        LogCapture log;
        settings->IgnoreLayerCollision(-1, 3, true);
        ASSERT_EQ(log.Entries().size(), 1u);
        EXPECT_EQ(log.Entries()[0].message, "Failed IgnoreLayerCollision : layer numbers must be between 0 and 31");
    }
    LogCapture log;
    settings->IgnoreLayerCollision(3, 32, true);
    settings->SetLayerCollisionMask(32, 0);
    // An invalid layer reads as colliding with everything, in line with the false that the pair
    // lookup returns for layer 40.
    EXPECT_EQ(settings->GetLayerCollisionMask(32), 0xFFFFFFFFu);
    EXPECT_FALSE(settings->GetIgnoreLayerCollision(0, 40));
    EXPECT_EQ(log.Count("Failed IgnoreLayerCollision : layer numbers must be between 0 and 31"), 1u);
    EXPECT_EQ(log.Count("Failed SetLayerCollisionMask : layer numbers must be between 0 and 31"), 1u);
    EXPECT_EQ(log.Count("Failed GetLayerCollisionMask : layer numbers must be between 0 and 31"), 1u);
    EXPECT_EQ(log.Count("Failed GetIgnoreLayerCollision : layer numbers must be between 0 and 31"), 1u);
    // Layer 3 was valid in the refused calls, so this also shows that no half of a pair was
    // written before the other layer was rejected.
    for (int i = 0; i < Physics2DSettings::kLayerCount; ++i)
        EXPECT_EQ(settings->GetLayerCollisionMask(i), 0xFFFFFFFFu) << i;
}

TEST_F(Physics2DSettingsTest, SettersKeepValuesInRange)
{
    struct IterationCase { int32_t value; int32_t stored; };
    // Iteration counts are held between 1 and 255: zero and negative values rise to 1, the largest
    // integer falls to 255, and 12 passes unchanged.
    for (const IterationCase& c : {IterationCase{0, 1}, IterationCase{-5, 1}, IterationCase{0x7FFFFFFF, 255}, IterationCase{12, 12}})
    {
        settings->SetVelocityIterations(c.value);
        settings->SetPositionIterations(c.value);
        EXPECT_EQ(settings->GetVelocityIterations(), c.stored) << c.value;
        EXPECT_EQ(settings->GetPositionIterations(), c.stored) << c.value;
    }
    settings->SetTuning(Physics2DSettings::kDefaultContactOffset, 5.0f);
    EXPECT_EQ(settings->GetTuning(Physics2DSettings::kDefaultContactOffset), 1.0f);
    // The offset is mirrored in a library global, which has to receive the clamped 1.0 and not the
    // requested 5.0.
    EXPECT_EQ(Physics2DKit::b2_polygonRadius, 1.0f);
    settings->SetTuning(Physics2DSettings::kDefaultContactOffset, 0.0f);
    EXPECT_EQ(settings->GetTuning(Physics2DSettings::kDefaultContactOffset), 0.0001f);
    settings->SetTuning(Physics2DSettings::kMaxRotationSpeed, 2000000.0f);
    EXPECT_EQ(settings->GetTuning(Physics2DSettings::kMaxRotationSpeed), 1000000.0f);
    // The setting is in degrees and the library works in radians, so the limit of 1,000,000
    // arrives as about 17453.29.
    EXPECT_FLOAT_EQ(Physics2DKit::b2_maxRotation, 1000000.0f * 0.017453292f);
    settings->SetContactArrowScale(0.05f);
    EXPECT_EQ(settings->GetContactArrowScale(), 0.1f);
}

TEST_F(Physics2DSettingsTest, NonFiniteValuesAreRefusedAndTheOldValueKept)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    LogCapture log;
    // One bad component is enough to refuse the whole vector; the finite 0 beside it must not be
    // stored either.
    settings->SetGravity(Vector2f(nan, 0.0f));
    settings->SetGravity(Vector2f(0.0f, -inf));
    EXPECT_EQ(settings->GetGravity().y, -9.81f);
    EXPECT_EQ(World().GetGravity().y, -9.81f);
    settings->SetTuning(Physics2DSettings::kBaumgarteScale, nan);
    EXPECT_EQ(settings->GetTuning(Physics2DSettings::kBaumgarteScale), 0.2f);
    // Three refused calls, three warnings: two for gravity and one for the tuning value.
    EXPECT_EQ(log.CountOfType(kLogTypeWarning), 3u);
}

TEST_F(Physics2DSettingsTest, GravityWakesSleepingDynamicBodiesOnlyWhenNotZero)
{
    Physics2DKit::b2BodyDef def;
    def.type = Physics2DKit::b2_dynamicBody;
    // The bodies are created asleep, so being awake later can only come from the gravity setter.
    def.awake = false;
    Physics2DKit::b2Body* falling = World().CreateBody(&def);
    // The definition is used again for the second body, now with gravity switched off, which makes
    // it the one that has no reason to wake.
    def.gravityScale = 0.0f;
    Physics2DKit::b2Body* floating = World().CreateBody(&def);
    settings->SetGravity(Vector2f(0.0f, 0.0f));
    EXPECT_FALSE(falling->IsAwake());
    // The same non-zero gravity again still wakes the sleepers.
    settings->SetGravity(Vector2f(0.0f, -9.81f));
    settings->SetGravity(Vector2f(0.0f, -9.81f));
    EXPECT_TRUE(falling->IsAwake());
    EXPECT_FALSE(floating->IsAwake());
    // These bodies were made directly in the world, with no component to own them, so the test
    // removes them itself.
    World().DestroyBody(falling);
    World().DestroyBody(floating);
}

TEST_F(Physics2DSettingsTest, StreamedWriteAndReadAreByteIdentical)
{
    // Values unlike the defaults are chosen, so a field lost in the round trip shows up as a
    // difference.
    settings->SetGravity(Vector2f(1.0f, -3.0f));
    settings->IgnoreLayerCollision(4, 9, true);
    settings->SetVelocityIterations(12);
    settings->SetQueriesHitTriggers(false);
    settings->SetTuning(Physics2DSettings::kTimeToSleep, 0.75f);
    dynamic_array<uint8_t> first(kMemTempAlloc), second(kMemTempAlloc);
    WriteObjectToByteArray(*settings, first);
    Physics2DSettings* copy = NewObject<Physics2DSettings>();
    copy->Reset();
    ASSERT_TRUE(ReadObjectFromByteArray(*copy, first));
    // Writing the copy again and comparing the bytes also covers fields that have no check of
    // their own below.
    WriteObjectToByteArray(*copy, second);
    EXPECT_TRUE(first.size() == second.size() && memcmp(first.data(), second.data(), first.size()) == 0);
    EXPECT_TRUE(copy->GetIgnoreLayerCollision(9, 4));
    EXPECT_EQ(copy->GetVelocityIterations(), 12);
    EXPECT_FALSE(copy->GetQueriesHitTriggers());
    EXPECT_EQ(copy->GetGravity().y, -3.0f);
    EXPECT_EQ(copy->GetTuning(Physics2DSettings::kTimeToSleep), 0.75f);
    DestroySingleObject(copy);
}

TEST_F(Physics2DSettingsTest, OldFieldNamesReadIntoTheirNewFields)
{
    StoredPhysics2DOldNames* old = NewObject<StoredPhysics2DOldNames>();
    storedlayout::StoredObject stored;
    storedlayout::Store(*old, stored);
    // The values come from the stored type's own initial values; the read has to match fields by
    // name, since the layouts differ.
    ASSERT_TRUE(storedlayout::SafeRead(stored, *settings));
    EXPECT_FALSE(settings->GetQueriesHitTriggers());
    EXPECT_TRUE(settings->GetChangeStopsCallbacks());
    EXPECT_EQ(settings->GetTuning(Physics2DSettings::kDefaultContactOffset), 0.05f);
    // Fields the old form lacks keep their values.
    EXPECT_EQ(settings->GetVelocityIterations(), 8);
    DestroySingleObject(old);
}

TEST_F(Physics2DSettingsTest, StoredMatrixOfAnyRowCountReadsAs32RowsAndTheCheckBoundsValues)
{
    // One count is below the 32 rows the settings hold and one above. Row i stores i times
    // 0x01010101, so row 2 is 0x02020202. Missing rows must read as colliding with everything, and
    // rows from 32 on are dropped.
    for (size_t rows : {size_t(3), size_t(40)})
    {
        SCOPED_TRACE(rows);
        StoredPhysics2DMatrix* source = NewObject<StoredPhysics2DMatrix>();
        for (size_t i = 0; i < rows; ++i)
            source->m_LayerCollisionMatrix.push_back(uint32_t(i) * 0x01010101u);
        storedlayout::StoredObject stored;
        storedlayout::Store(*source, stored);
        ASSERT_TRUE(storedlayout::SafeRead(stored, *settings));
        // The consistency check brings the stored iteration count and contact offset down to their
        // limits, 255 and 1.0, the same ones the setters apply.
        settings->CheckConsistency();
        for (int i = 0; i < Physics2DSettings::kLayerCount; ++i)
            EXPECT_EQ(settings->GetLayerCollisionMask(i), size_t(i) < rows ? uint32_t(i) * 0x01010101u : 0xFFFFFFFFu) << i;
        EXPECT_EQ(settings->GetVelocityIterations(), 255);
        EXPECT_EQ(settings->GetTuning(Physics2DSettings::kDefaultContactOffset), 1.0f);
        DestroySingleObject(source);
    }
}
} // namespace physics2dtests
