/*
 * Checks what ReportSerializationSizeMismatch logs when a read consumes a different number of
 * bytes than the object's data holds. The first test gets its figures from a real streamed read;
 * the others pass made-up sizes, since only the wording depends on them. The wording is chosen by
 * the RTTI record handed in: with a factory, without one, null, or a script behaviour. Each report
 * must give one log entry, captured by a LogCapture that is alive during the call.
 */
#include "Runtime/Testing/Objects/ObjectTestClasses.h"
#include "Runtime/Objects/TypeManager.h"
#include "Runtime/Transfer/ByteArrayCache.h"
#include "Runtime/Serialization/SerializationSizeMismatch.h"
#include "Runtime/Objects/SerializeToMemory.h"
#include "Runtime/Transfer/StreamedBinaryRead.h"
#include "Runtime/Testing/Serialization/SerializationTestClasses.h"
#include "Runtime/Transfer/Transfer.h"
#include "Runtime/Testing/LogCapture.h"
#include <gtest/gtest.h>

namespace sizemismatchtests
{
// Six ints: 24 bytes of stored data.
class SizedAsset : public Object
{
    DECLARE_OBJECT_CLASS(SizedAsset, Object)
public:
    using Super::Super;
    int32_t m_Values[6] = {1, 2, 3, 4, 5, 6};
};
template<class TransferFunction>
void SizedAsset::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    for (int32_t& value : m_Values)
        transfer.Transfer(value, "value");
}
IMPLEMENT_OBJECT_CLASS(SizedAsset, {.persistentTypeID = kFirstTestPersistentTypeID + 1401})
IMPLEMENT_TRANSFERS(SizedAsset)

Object* ProduceNothing(MemLabelIdentifier, ObjectCreationMode)
{
    // Never needs to run here: MakeType only takes its address, so that a record has a non-null
    // factory.
    return nullptr;
}
}

using namespace sizemismatchtests;

namespace
{
class SerializationSizeMismatch : public ::testing::Test
{
protected:
    void SetUp() override { serializationtests::EnsureSerializationTestEnvironment(); }
    // The name function outlives a single test, so it is cleared here, which also happens when an
    // ASSERT leaves the test early.
    void TearDown() override { SetLoadedScriptClassNameFunction(nullptr); }
};

// Builds a record by hand, without registering it. The factory pointer is what separates a builtin
// class from one known only by its type id.
RTTI MakeType(const char* name, int32_t persistentID, bool builtin)
{
    RTTI type{};
    type.className = name;
    type.classNamespace = "";
    type.persistentTypeID = persistentID;
    type.factory = builtin ? &ProduceNothing : nullptr;
    return type;
}
}

TEST_F(SerializationSizeMismatch, BuiltinClassIsNamedWithTheFiguresOfItsRead)
{
    // The object table gives the object 28 bytes; its transfer reads 24.
    SizedAsset* asset = NewObject<SizedAsset>();
    dynamic_array<uint8_t> bytes;
    WriteObjectToByteArray(*asset, bytes);
    // Pins the starting size, so the four padding bytes below give exactly 24 + 4 = 28.
    ASSERT_EQ(bytes.size(), 24u);
    for (int i = 0; i < 4; ++i)
        bytes.push_back(0);
    ByteArrayCacheReader source(bytes);
    StreamedBinaryRead transfer(kIgnoreHierarchyLinks);
    transfer.GetCachedReader().InitRead(source, 0, bytes.size());
    asset->TransferStreamedRead(transfer);
    // End gives the bytes consumed, 24, although the reader was opened over all 28.
    uint64_t read = transfer.GetCachedReader().End();

    RTTI testAsset = MakeType("TestAsset", 93299, true);
    LogCapture log;
    // The expected size goes in before the read size, while the message prints them the other way
    // round. The name comes from the record, so the text says TestAsset though the object is a
    // SizedAsset.
    ReportSerializationSizeMismatch(&testAsset, int64_t(bytes.size()), int64_t(read), asset);
    ASSERT_EQ(log.Entries().size(), 1u);
    EXPECT_EQ(log.Entries()[0].message, "Mismatched serialization in the builtin class 'TestAsset'. (Read 24 bytes but expected 28 bytes)");
    EXPECT_EQ(log.Entries()[0].type, kLogTypeError);
    EXPECT_EQ(log.Entries()[0].instanceId, asset->GetInstanceID());
    DestroySingleObject(asset);
}

TEST_F(SerializationSizeMismatch, ClassesWithoutAFactoryOrRecord)
{
    RTTI unregistered = MakeType("[UNREGISTERED]", 1234, false);
    struct Case
    {
        const RTTI* type;
        const char* message;
    };
    const Case cases[] = {
        {nullptr, "Mismatched serialization in an unknown class. (Read 8 bytes but expected 12 bytes)"},
        {&unregistered, "Mismatched serialization in the unknown class with type id '1234'. (Read 8 bytes but expected 12 bytes)"},
    };
    for (const Case& c : cases)
    {
        // A fresh capture per case keeps the count at one entry.
        LogCapture log;
        ReportSerializationSizeMismatch(c.type, 12, 8, nullptr);
        ASSERT_EQ(log.Entries().size(), 1u);
        EXPECT_EQ(log.Entries()[0].message, c.message);
        // With no object passed, the entry carries instance id 0.
        EXPECT_EQ(log.Entries()[0].instanceId, 0);
    }
}

TEST_F(SerializationSizeMismatch, ScriptBehaviourIsNamedByItsLoadedScript)
{
    const RTTI* behaviourType = FindTypeByName("TestScriptBehaviour");
    ASSERT_NE(behaviourType, nullptr);
    Object* behaviour = NewObject<testclasses::TestScriptBehaviour>();
    // Here the read runs past the data, 40 bytes against 36, and is reported just like a short
    // read.
    const char* kTail = " has a different serialization layout when loading. (Read 40 bytes but expected 36 bytes)\n"
                        "Did you #ifdef TOVAN_EDITOR a section of your serialized properties in any of your scripts?";
    {
        LogCapture log;
        ReportSerializationSizeMismatch(behaviourType, 36, 40, behaviour);
        ASSERT_EQ(log.Entries().size(), 1u);
        EXPECT_EQ(log.Entries()[0].message, std::string("A script behaviour (script unknown or not yet loaded)") + kTail);
    }
    // Installed only after the first block, which needs the state without a name function to get
    // the "script unknown" wording.
    SetLoadedScriptClassNameFunction([](Object&, core::string& name) {
        name = "Game.Player";
        return true;
    });
    {
        LogCapture log;
        ReportSerializationSizeMismatch(behaviourType, 36, 40, behaviour);
        ASSERT_EQ(log.Entries().size(), 1u);
        EXPECT_EQ(log.Entries()[0].message, std::string("A script behaviour (probably Game.Player?)") + kTail);
    }
    DestroySingleObject(behaviour);
}
