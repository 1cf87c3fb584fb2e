#include "Modules/Physics/Tests/PhysicsTestFixture.h"

#include "External/PhysicsKit/Actor.h"
#include "External/PhysicsKit/Physics.h"
#include "External/PhysicsKit/Scene.h"
#include "Runtime/Objects/SerializeToMemory.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/Objects/StoredLayoutSupport.h"
#include "Runtime/Transfer/Transfer.h"
#include "Modules/Physics/Tests/PhysicsStoredForms.h"

namespace physicstests
{
// The member names double as the stored field names, so the misspelt threshold and the old trigger
// and iteration names must stay as they are: they are what the manager has to recognise when it
// reads this form.
template<class TransferFunction>
void StoredPhysicsVersion1::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(1);
    TRANSFER(m_BounceTreshold);
    TRANSFER(m_SolverIterationCount);
    transfer.Transfer(m_RaycastsHitTriggers, "m_RaycastsHitTriggers", kAlignBytesFlag);
}
IMPLEMENT_OBJECT_CLASS(StoredPhysicsVersion1, {.persistentTypeID = kFirstTestPersistentTypeID + 3501})
IMPLEMENT_TRANSFERS(StoredPhysicsVersion1)

template<class TransferFunction>
void StoredPhysicsMatrix::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(3);
    transfer.Transfer(m_EnablePCM, "m_EnablePCM", kAlignBytesFlag);
    transfer.Transfer(m_LayerCollisionMatrix, "m_LayerCollisionMatrix", kAlignBytesFlag);
}
IMPLEMENT_OBJECT_CLASS(StoredPhysicsMatrix, {.persistentTypeID = kFirstTestPersistentTypeID + 3502})
IMPLEMENT_TRANSFERS(StoredPhysicsMatrix)

using PhysicsSettings = PhysicsTest;

// The valid pairs are queried first and the log is checked to be empty before the bad query, so
// the message found at the end can come only from layer 32, one past the last. ASSERT stops at the
// first wrong pair instead of reporting a failure for each.
TEST_F(PhysicsSettings, FreshManagerCollidesEveryLayerPair)
{
    LogCapture log;
    for (int i = 0; i < PhysicsManager::kLayerCount; ++i)
        for (int j = 0; j < PhysicsManager::kLayerCount; ++j)
            ASSERT_FALSE(manager->GetIgnoreLayerCollision(i, j));
    EXPECT_EQ(log.Entries().size(), 0u);
    EXPECT_FALSE(manager->GetIgnoreLayerCollision(0, 32));
    EXPECT_TRUE(log.Contains("layer numbers must be between 0 and 31"));
}

// The pair is set as (3, 5) and cleared as (5, 3), so both the reads and the writes must treat the
// order of the layers as irrelevant.
TEST_F(PhysicsSettings, IgnoringLayersIsSymmetricAndRefiltersOnlyOnChange)
{
    pk::Physics& physics = *GetPhysicsSDK();
    pk::RigidDynamic* body = physics.createRigidDynamic(pk::Transform());
    pk::Shape* shape = physics.createShape(pk::Geometry::sphere(0.5f), *GetDefaultPhysXMaterial());
    // The low byte of the first word holds the layer, so this shape is on layer 3 and is touched
    // by the change to pair 3 and 5.
    shape->setSimulationFilterData(pk::FilterData{3, 0, 2, 0});
    body->attachShape(*shape);
    GetPhysicsScene()->addActor(*body);
    // The filter data set above was logged too; without this clear the first count would be 2.
    pk::calllog::clear();

    manager->IgnoreLayerCollision(3, 5, true);
    EXPECT_TRUE(manager->GetIgnoreLayerCollision(5, 3));
    EXPECT_TRUE(manager->GetIgnoreLayerCollision(3, 5));
    // Refiltering writes the same four words back to the shape, so the call itself is the
    // evidence, not a changed value.
    EXPECT_EQ(pk::calllog::countPrefix("Shape::setSimulationFilterData(3, 0, 2, 0)"), 1u);
    // The pair is already ignored, so nothing may be sent and the running count stays at 1. The
    // real change after it brings the count to 2.
    manager->IgnoreLayerCollision(3, 5, true);
    EXPECT_EQ(pk::calllog::countPrefix("Shape::setSimulationFilterData"), 1u);
    manager->IgnoreLayerCollision(5, 3, false);
    EXPECT_FALSE(manager->GetIgnoreLayerCollision(3, 5));
    EXPECT_EQ(pk::calllog::countPrefix("Shape::setSimulationFilterData"), 2u);
    body->release();
}

TEST_F(PhysicsSettings, SetterChecks)
{
    LogCapture log;
    // Zero is already refused, as the limit is exclusive, and the earlier value of 0.01 stays in
    // place.
    manager->SetDefaultContactOffset(0.0f);
    EXPECT_TRUE(log.Contains("The default contact offset must be greater than zero"));
    EXPECT_EQ(manager->GetDefaultContactOffset(), 0.01f);

    struct IterationCase { int value; int stored; };
    // Both iteration counts are clamped to 1 to 255 without being refused: -3 becomes 1, 256 and
    // 1000 become 255, and 7 passes unchanged.
    for (IterationCase c : {IterationCase{0, 1}, IterationCase{-3, 1}, IterationCase{1000, 255}, IterationCase{256, 255}, IterationCase{7, 7}})
    {
        manager->SetDefaultSolverIterations(c.value);
        manager->SetDefaultSolverVelocityIterations(c.value);
        EXPECT_EQ(manager->GetDefaultSolverIterations(), c.stored) << c.value;
        EXPECT_EQ(manager->GetDefaultSolverVelocityIterations(), c.stored) << c.value;
    }
}

// The second, equal value must stop in the manager. If it went through, the log would show two
// gravity calls and four wake-ups instead of one call and one wake-up for each of the two bodies.
TEST_F(PhysicsSettings, SameGravityTwiceReachesTheSceneOnce)
{
    pk::Physics& physics = *GetPhysicsSDK();
    std::vector<pk::RigidDynamic*> bodies;
    for (int i = 0; i < 2; ++i)
    {
        bodies.push_back(physics.createRigidDynamic(pk::Transform(pk::Vec3(float(i) * 3.0f, 0, 0))));
        GetPhysicsScene()->addActor(*bodies.back());
    }
    pk::calllog::clear();
    manager->SetGravity(Vector3f(0.0f, -20.0f, 0.0f));
    manager->SetGravity(Vector3f(0.0f, -20.0f, 0.0f));
    EXPECT_EQ(pk::calllog::countPrefix("Scene::setGravity(0, -20, 0)"), 1u);
    EXPECT_EQ(pk::calllog::countPrefix("RigidDynamic::wakeUp"), 2u);
    for (pk::RigidDynamic* body : bodies)
        body->release();
}

// The manager and the kit end up with different values here: the manager returns the NaN it was
// given, while the scene keeps its former -9.81. The test uses isnan because NaN compares unequal
// even to itself.
TEST_F(PhysicsSettings, NonFiniteGravityIsStoredButRefusedByTheKit)
{
    LogCapture log;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    manager->SetGravity(Vector3f(0.0f, nan, 0.0f));
    EXPECT_TRUE(std::isnan(manager->GetGravity().y));
    EXPECT_EQ(log.Count("[Physics.PhysX] Scene::setGravity: invalid parameter"), 1u);
    EXPECT_EQ(GetPhysicsScene()->getGravity().y, -9.81f);
}

TEST_F(PhysicsSettings, StreamedWriteAndReadAreByteIdentical)
{
    manager->SetGravity(Vector3f(1.0f, -3.0f, 2.0f));
    manager->IgnoreLayerCollision(4, 9, true);
    manager->SetDefaultSolverIterations(12);
    manager->SetQueriesHitTriggers(false);
    dynamic_array<uint8_t> first(kMemTempAlloc), second(kMemTempAlloc);
    WriteObjectToByteArray(*manager, first);
    PhysicsManager* copy = NewObject<PhysicsManager>();
    // Gives the new manager its default values first, so the settings checked below must come from
    // the bytes read.
    copy->Reset();
    ASSERT_TRUE(ReadObjectFromByteArray(*copy, first));
    WriteObjectToByteArray(*copy, second);
    EXPECT_EQ(first.size(), second.size());
    // The size is tested again in the same expression because EXPECT_EQ doesn't stop the test, and
    // memcmp would otherwise read past the end of a shorter second array.
    EXPECT_TRUE(first.size() == second.size() && memcmp(first.data(), second.data(), first.size()) == 0);
    EXPECT_TRUE(copy->GetIgnoreLayerCollision(9, 4));
    EXPECT_EQ(copy->GetDefaultSolverIterations(), 12);
    DestroySingleObject(copy);
}

TEST_F(PhysicsSettings, FirstStoredFormReadsThroughOldNames)
{
    StoredPhysicsVersion1* old = NewObject<StoredPhysicsVersion1>();
    storedlayout::StoredObject stored;
    storedlayout::Store(*old, stored);
    ASSERT_TRUE(storedlayout::SafeRead(stored, *manager));
    // The next three values arrive through renamed fields: triggers from the raycast name, the
    // threshold from its misspelling and 9 iterations from the old count.
    EXPECT_FALSE(manager->GetQueriesHitTriggers());
    EXPECT_EQ(manager->GetBounceThreshold(), 1.5f);
    EXPECT_EQ(manager->GetDefaultSolverIterations(), 9);
    // Fields the old form lacks keep their values.
    EXPECT_EQ(manager->GetDefaultContactOffset(), 0.01f);
    DestroySingleObject(old);
}

// With 3 rows, rows 0 to 2 read as 0, 0x01010101 and 0x02020202 and the other 29 are filled with
// ones, so they collide with every layer. With 40 rows, the last 8 are dropped. The rows aren't
// symmetric (row 1 has bit 0, row 0 lacks bit 1), so reading must keep them as stored.
TEST_F(PhysicsSettings, StoredMatrixOfAnyRowCountReadsAs32Rows)
{
    for (size_t rows : {size_t(3), size_t(40)})
    {
        SCOPED_TRACE(rows);
        StoredPhysicsMatrix* source = NewObject<StoredPhysicsMatrix>();
        for (size_t i = 0; i < rows; ++i)
            source->m_LayerCollisionMatrix.push_back(uint32_t(i) * 0x01010101u);
        storedlayout::StoredObject stored;
        storedlayout::Store(*source, stored);
        ASSERT_TRUE(storedlayout::SafeRead(stored, *manager));
        for (int i = 0; i < PhysicsManager::kLayerCount; ++i)
            EXPECT_EQ(manager->GetLayerCollisionMask(i), size_t(i) < rows ? uint32_t(i) * 0x01010101u : 0xFFFFFFFFu) << i;
        DestroySingleObject(source);
    }
}
} // namespace physicstests
