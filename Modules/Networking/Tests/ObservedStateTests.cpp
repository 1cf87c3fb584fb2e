#include "Modules/Networking/ObservedStateSerializers.h"
#include "Modules/Networking/RakLite/BitStream.h"
#include "Modules/Networking/StatePacker.h"
#include "Modules/Networking/Tests/BitText.h"
#include "Runtime/Animation/AnimationStateSyncInterface.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Math/Quaternionf.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Testing/Objects/ObjectTestClasses.h"
#include "Runtime/Testing/Objects/SceneBuilding.h"
#include <gtest/gtest.h>
#include <vector>

using raklite::BitStream;

namespace
{
class ObservedStateTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        testclasses::EnsureObjectModel();
        object = &MakeTestGameObject("Observed", Vector3f(1, 2, 3), {});
    }
    void TearDown() override { DestroyObjectChecked(object, true); }

    GameObject* object = nullptr;
};

// Two states whose records the test sets and reads.
class FakeAnimationStates final : public AnimationStateSyncInterface
{
public:
    std::vector<AnimationStateRecord> states;
    int32_t GetStateCount(Component&) override { return int32_t(states.size()); }
    void GetStates(Component&, AnimationStateRecord* records, int32_t count) override
    {
        for (int32_t i = 0; i < count; ++i)
            records[i] = states[size_t(i)];
    }
    void SetStates(Component&, const AnimationStateRecord* records, int32_t count) override
    {
        states.assign(records, records + count);
    }
};
} // namespace

TEST_F(ObservedStateTest, ATransformMovedWithinItsToleranceSendsTenZeroBits)
{
    Transform& transform = *object->QueryTransform();
    BitStream first;
    dynamic_array<uint8_t> records(kMemNetwork);
    StatePacker initial(first, &records, nullptr, 0, false);
    EXPECT_TRUE(SerializeTransformState(transform, initial));

    transform.SetLocalPosition(Vector3f(1.000005f, 2, 3));
    BitStream second;
    dynamic_array<uint8_t> next(kMemNetwork);
    StatePacker update(second, &next, records.data(), int32_t(records.size()), false);
    EXPECT_FALSE(SerializeTransformState(transform, update));
    EXPECT_EQ(BitText(second), "0000000000");

    // The receiver applies the initial state to another transform.
    GameObject& copy = MakeTestGameObject("Copy", Vector3f(0, 0, 0), {});
    BitStream received(first.Data(), first.BytesUsed());
    dynamic_array<uint8_t> receivedRecords(kMemNetwork);
    StatePacker reader(received, &receivedRecords, nullptr, 0, true);
    DeserializeTransformState(*copy.QueryTransform(), reader);
    EXPECT_EQ(copy.QueryTransform()->GetLocalPosition().z, 3.0f);
    EXPECT_EQ(copy.QueryTransform()->GetLocalScale().x, 1.0f);
    GameObject* copyPointer = &copy;
    DestroyObjectChecked(copyPointer, true);
}

TEST_F(ObservedStateTest, AnimationStatesTravelOnlyWithTheStateInterface)
{
    Component& component = *object->QueryTransform();
    AnimationStateSyncInterface* saved = GetAnimationStateSyncInterface();
    SetAnimationStateSyncInterface(nullptr);
    BitStream stream;
    StatePacker packer(stream, false);
    EXPECT_FALSE(SerializeAnimationState(component, packer));
    EXPECT_EQ(stream.BitsUsed(), 0u);

    FakeAnimationStates fake;
    fake.states = {{1, 0.5f, 2.0f}, {0, 0.0f, 0.25f}};
    SetAnimationStateSyncInterface(&fake);
    EXPECT_TRUE(SerializeAnimationState(component, packer));
    EXPECT_EQ(stream.BitsUsed(), 2u * (1u + 32u + 32u));

    fake.states = {{0, 0, 0}, {1, 9, 9}};
    BitStream reading(stream.Data(), stream.BytesUsed());
    StatePacker reader(reading, true);
    (void)SerializeAnimationState(component, reader);
    EXPECT_EQ(fake.states[0].enabled, 1);
    EXPECT_EQ(fake.states[0].time, 2.0f);
    EXPECT_EQ(fake.states[1].enabled, 0);
    EXPECT_EQ(fake.states[1].weight, 0.0f);

    // A short update is not applied.
    fake.states = {{0, 7, 7}, {0, 7, 7}, {0, 7, 7}};
    BitStream cut(stream.Data(), stream.BytesUsed());
    StatePacker shortReader(cut, true);
    (void)SerializeAnimationState(component, shortReader);
    EXPECT_FALSE(shortReader.IsOk());
    EXPECT_EQ(fake.states[0].weight, 7.0f);
    SetAnimationStateSyncInterface(saved);
}
