/*
 * Exercises the in-memory operations on objects: writing to and reading from byte arrays,
 * comparing, copying, collecting references and remapping them. Most tests build small graphs of
 * LinkedObject, whose strong, weak, list and direct references each take a different path through
 * the transfers. The fixture's Make creates the objects and TearDown destroys them, so they stay
 * alive for the whole test. Remapping tests plug in a RecordingFunctor, which shows both what the
 * transfer visits and what it does with the answer.
 */
#include "Runtime/Objects/IdMap.h"
#include "Runtime/Testing/Objects/ObjectTestClasses.h"
#include "Runtime/Serialization/CollectReferences.h"
#include "Runtime/Transfer/RemapPPtrTransfer.h"
#include "Runtime/Objects/SerializeToMemory.h"
#include "Runtime/Testing/Serialization/SerializationTestClasses.h"
#include "Runtime/Testing/LogCapture.h"
#include <gtest/gtest.h>
#include <vector>

using namespace serializationtests;

namespace
{
class SerializeToMemory : public ::testing::Test
{
protected:
    void SetUp() override { EnsureSerializationTestEnvironment(); }
    void TearDown() override
    {
        for (Object* o : m_Objects)
            DestroySingleObject(o);
    }
    // The fixture keeps ownership: a test must not destroy the returned object itself, or TearDown
    // would destroy it a second time.
    template<class T>
    T* Make()
    {
        T* object = NewObject<T>();
        m_Objects.push_back(object);
        return object;
    }
    std::vector<Object*> m_Objects;
};

// Records every reference it is shown, with its flags; answers a fixed id.
class RecordingFunctor : public ReferenceRemapFunctor
{
public:
    // The answer ignores the incoming id, so after a remap that writes back, every reference has
    // been offered the same target.
    InstanceID operator()(InstanceID id, TransferMetaFlags flags) override
    {
        seen.push_back({id, flags});
        return answer;
    }
    std::vector<std::pair<InstanceID, TransferMetaFlags>> seen;
    InstanceID answer = 0;
};
}

TEST_F(SerializeToMemory, WritingReplacesTheArrayContent)
{
    LogCapture log;
    Object* empty = Make<testclasses::TestTexture2D>(); // stores no fields
    dynamic_array<uint8_t> bytes;
    bytes.push_back(1);
    WriteObjectToByteArray(*empty, bytes);
    // The byte pushed beforehand must be gone, even though the object itself writes nothing.
    EXPECT_EQ(bytes.size(), 0u);

    LinkedObject* linked = Make<LinkedObject>();
    linked->m_Value = 5;
    WriteObjectToByteArray(*linked, bytes);
    // Written twice on purpose: appending would give 88 bytes instead of the 44 expected below.
    WriteObjectToByteArray(*linked, bytes);
    EXPECT_EQ(bytes.size(), 12u + 12u + 4u + 12u + 4u);
    // The array is left with no spare room after the write.
    EXPECT_EQ(bytes.capacity(), bytes.size());
    EXPECT_TRUE(log.Entries().empty());
}

TEST_F(SerializeToMemory, ExtraBytesAfterTheObjectAreAccepted)
{
    LinkedObject* linked = Make<LinkedObject>();
    linked->m_Value = 77;
    dynamic_array<uint8_t> bytes;
    WriteObjectToByteArray(*linked, bytes);
    // The read has to stop at the object's own end and still succeed, without logging the eight
    // leftover bytes.
    for (int i = 0; i < 8; ++i)
        bytes.push_back(0xEE);
    LogCapture log;
    LinkedObject* copy = Make<LinkedObject>();
    EXPECT_TRUE(ReadObjectFromByteArray(*copy, bytes));
    EXPECT_EQ(copy->m_Value, 77);
    EXPECT_TRUE(log.Entries().empty());
}

TEST_F(SerializeToMemory, EqualDataIsNotCopiedAgain)
{
    LinkedObject* a = Make<LinkedObject>();
    LinkedObject* b = Make<LinkedObject>();
    a->m_Value = b->m_Value = 3;
    EXPECT_TRUE(SerializedDataEqual(*a, *b));
    CopyObjectDataIfChanged(*a, *b);
    // awakeCount reveals whether a copy took place: it stays 0 while the data is equal and becomes
    // 1 after the single real copy below.
    EXPECT_EQ(b->awakeCount, 0);
    a->m_Value = 4;
    EXPECT_FALSE(SerializedDataEqual(*a, *b));
    CopyObjectDataIfChanged(*a, *b);
    EXPECT_EQ(b->m_Value, 4);
    EXPECT_EQ(b->awakeCount, 1);
}

TEST_F(SerializeToMemory, CopyingBetweenDifferentClassesChangesNothing)
{
    LinkedObject* source = Make<LinkedObject>();
    source->m_Value = 9;
    TransferSample* destination = Make<TransferSample>();
    destination->m_B = 1;
    LogCapture log;
    // The class check comes before any data is moved, so the destination keeps its value and one
    // message is logged.
    CopyObjectData(*source, *destination);
    EXPECT_EQ(log.Count("Source and Destination Types do not match"), 1u);
    EXPECT_EQ(destination->m_B, 1);
}

TEST_F(SerializeToMemory, CopyingKeepsReferencesAndDirectPointers)
{
    LinkedObject* target = Make<LinkedObject>();
    LinkedObject* source = Make<LinkedObject>();
    source->m_Strong = PPtr<Object>(target);
    source->m_Direct = target;
    LinkedObject* destination = Make<LinkedObject>();
    CopyObjectData(*source, *destination);
    EXPECT_EQ(destination->m_Strong.GetInstanceID(), target->GetInstanceID());
    // The raw pointer comes through as the same address, so the copy refers to the target itself
    // and not to a duplicate.
    EXPECT_EQ(destination->m_Direct, target);
}

TEST_F(SerializeToMemory, CollectingFollowsStrongReferencesOnceInIdOrder)
{
    LinkedObject* a = Make<LinkedObject>();
    LinkedObject* b = Make<LinkedObject>();
    LinkedObject* weak = Make<LinkedObject>();
    a->m_Strong = PPtr<Object>(b);
    // Closes a cycle between a and b; collecting must notice ids it has already visited or it
    // would never finish.
    b->m_Strong = PPtr<Object>(a);
    a->m_Weak = PPtr<Object>(weak);
    b->m_List.push_back(PPtr<Object>(a));
    // An id without an object behind it is left out of the object list. Starting from b, the
    // result is b itself and a: the second mention of a adds nothing, and the weak target is not
    // followed.
    b->m_List.push_back(PPtr<Object>::FromInstanceID(123456)); // resolves to nothing

    dynamic_array<Object*> objects;
    CollectReferencedObjects(PPtr<Object>(b), objects);
    ASSERT_EQ(objects.size(), 2u);
    // Run-time ids count down, so b (made later) has the smaller id.
    EXPECT_EQ(objects[0], b);
    EXPECT_EQ(objects[1], a);
}

TEST_F(SerializeToMemory, CollectingALongChainDoesNotRecurse)
{
    // Deep enough that one nested call per link would risk exhausting the stack.
    const int kLength = 200000;
    std::vector<LinkedObject*> chain;
    for (int i = 0; i < kLength; ++i)
    {
        chain.push_back(Make<LinkedObject>());
        if (i > 0)
            chain[i - 1]->m_Strong = PPtr<Object>(chain[i]);
    }
    InstanceIDSet ids;
    CollectReferencedInstanceIDs(PPtr<Object>(chain[0]), ids);
    // The root counts too, while the empty strong reference of the last link adds no id.
    EXPECT_EQ(ids.size(), size_t(kLength));
}

TEST_F(SerializeToMemory, RemappingSeesEveryReferenceWithItsFlags)
{
    LinkedObject* other = Make<LinkedObject>();
    LinkedObject* object = Make<LinkedObject>();
    object->m_Strong = PPtr<Object>::FromInstanceID(10);
    object->m_Weak = PPtr<Object>::FromInstanceID(12);
    object->m_List.push_back(PPtr<Object>::FromInstanceID(14));
    object->m_Direct = other;

    // The order matters: the pass without write-back must leave the ids alone, which the second
    // pass confirms by still seeing 10 first. Once write-back has run, the original ids are gone.
    for (bool writeBack : {false, true})
    {
        RecordingFunctor functor;
        functor.answer = other->GetInstanceID();
        RemapPPtrTransfer transfer(0, writeBack);
        transfer.SetGenerateIDFunctor(&functor);
        object->TransferRemapPPtr(transfer);
        // Four visits: strong, weak, the one list element and the direct pointer.
        ASSERT_EQ(functor.seen.size(), 4u);
        EXPECT_EQ(functor.seen[0], (std::pair<InstanceID, TransferMetaFlags>{10, kStrongPPtrMask}));
        EXPECT_EQ(functor.seen[1].second, 0u);
        EXPECT_EQ(functor.seen[2].second, uint32_t(kStrongPPtrMask));
        // A direct pointer is shown to the functor as the instance id of its target.
        EXPECT_EQ(functor.seen[3].first, other->GetInstanceID());
        EXPECT_EQ(object->m_Weak.GetInstanceID(), writeBack ? other->GetInstanceID() : 12);
    }
}

TEST_F(SerializeToMemory, DirectPointerRemappedToAnotherClassBecomesNull)
{
    LinkedObject* object = Make<LinkedObject>();
    object->m_Direct = Make<LinkedObject>();
    Object* camera = Make<testclasses::TestCamera>();
    RecordingFunctor functor;
    // The answer names a live object, so the null below comes from its class not fitting the
    // pointer, not from a failed lookup.
    functor.answer = camera->GetInstanceID();
    RemapPPtrTransfer transfer(0, true);
    transfer.SetGenerateIDFunctor(&functor);
    object->TransferRemapPPtr(transfer);
    EXPECT_EQ(object->m_Direct, nullptr);
}
