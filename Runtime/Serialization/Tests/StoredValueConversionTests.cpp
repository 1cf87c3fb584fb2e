/*
 * Checks how a field stored under one type name is read into a value of another type. Two helpers
 * build a one-field type tree by hand and run SafeBinaryRead over raw bytes: one goes through
 * Transfer, the other asks BeginTransfer for the conversion and calls it directly. Tests pick a
 * start value that differs from the expected result, so a value that was written can be told from
 * one left alone. The last tests query the conversion table itself, which is shared between tests
 * and so must be put back after a change.
 */
#include "Runtime/Objects/TypeManager.h"
#include "Runtime/Transfer/ByteArrayCache.h"
#include "Runtime/Transfer/SafeBinaryRead.h"
#include "Runtime/Transfer/StoredValueConversions.h"
#include "Runtime/Testing/Serialization/SerializationTestClasses.h"
#include "Runtime/Testing/LogCapture.h"
#include <gtest/gtest.h>
#include <cstring>
#include <vector>

namespace
{
// Reads the one stored field "v" (of `storedType`, stored as `bytes`) into a value of type R that
// starts as `initial`.
template<class R>
R ReadStoredAs(const char* storedType, std::vector<uint8_t> bytes, R initial, bool bigEndian = false)
{
    TypeTree tree;
    TypeTreeIterator root = tree.Root();
    tree.SetNodeName(root, "Base");
    tree.SetNodeType(root, "Holder");
    // The root holds just this one field, so both have the size of the byte buffer.
    tree.GetNode(root).m_ByteSize = int32_t(bytes.size());
    TypeTreeIterator field = tree.AddChildNode(root);
    tree.SetNodeName(field, "v");
    tree.SetNodeType(field, storedType);
    tree.GetNode(field).m_ByteSize = int32_t(bytes.size());
    ByteArrayCacheReader source(bytes.data(), bytes.size());
    SafeBinaryRead transfer;
    transfer.Init(tree.Root(), 0, bytes.size(), bigEndian ? TransferInstructionFlags(kSwapEndianess) : 0, kMemTempAlloc).InitRead(source, 0, bytes.size());
    R value = initial;
    transfer.Transfer(value, "v");
    // Expected for pairs without a conversion too, so the returned value alone shows whether
    // anything was written.
    EXPECT_TRUE(transfer.DidReadLastProperty());
    transfer.End();
    return value;
}

// Runs the conversion registered for (storedType, "Type*") on the one stored field "v".
const RTTI* ReadStoredAsType(const char* storedType, std::vector<uint8_t> bytes, const RTTI* initial)
{
    TypeTree tree;
    TypeTreeIterator root = tree.Root();
    tree.SetNodeName(root, "Base");
    tree.SetNodeType(root, "Holder");
    TypeTreeIterator field = tree.AddChildNode(root);
    tree.SetNodeName(field, "v");
    tree.SetNodeType(field, storedType);
    tree.GetNode(field).m_ByteSize = int32_t(bytes.size());
    ByteArrayCacheReader source(bytes.data(), bytes.size());
    SafeBinaryRead transfer;
    transfer.Init(tree.Root(), 0, bytes.size(), 0, kMemTempAlloc).InitRead(source, 0, bytes.size());
    ConversionFunction conversion = nullptr;
    // The stored type name differs from "Type*", so the field is found but not directly readable.
    // The conversion pointer stays null when no function is registered for the pair.
    EXPECT_EQ(transfer.BeginTransfer("v", "Type*", &conversion, false), SafeBinaryRead::kFieldOtherType);
    const RTTI* value = initial;
    if (conversion != nullptr)
    {
        // The conversion gets the address of the pointer, because the pointer itself is the value
        // being filled in.
        EXPECT_TRUE(conversion(&value, transfer));
    }
    transfer.EndTransfer();
    transfer.End();
    return value;
}

// A record the conversions must leave alone.
struct Record
{
    int32_t x = 3;
    static const char* GetTypeString() { return "Record"; }
    // Reads nothing, so x could change only if a conversion wrote over the record.
    template<class T> void Transfer(T&) {}
};

// Gives the value's bytes in the machine's own order, so it suits the reads without swapping; the
// big-endian test spells its bytes out.
template<class T>
std::vector<uint8_t> Bytes(T value)
{
    std::vector<uint8_t> bytes(sizeof(T));
    memcpy(bytes.data(), &value, sizeof(T));
    return bytes;
}

class StoredValueConversions : public ::testing::Test
{
protected:
    void SetUp() override { serializationtests::EnsureSerializationTestEnvironment(); }
};
}

TEST_F(StoredValueConversions, IntegersWidenBySignednessAndNarrowByLowBytes)
{
    // The stored type decides the extension: SInt8 -1 is sign-extended to 0xFFFF, which is 65535
    // as uint16_t, while UInt16 0xFFFF below is zero-extended and stays 65535 as int64_t.
    EXPECT_EQ(ReadStoredAs<uint16_t>("SInt8", Bytes<int8_t>(-1), 0), 65535);
    EXPECT_EQ(ReadStoredAs<uint64_t>("SInt8", Bytes<int8_t>(-1), 0), 0xFFFFFFFFFFFFFFFFull);
    EXPECT_EQ(ReadStoredAs<int8_t>("UInt8", Bytes<uint8_t>(255), 0), -1);
    EXPECT_EQ(ReadStoredAs<int64_t>("UInt16", Bytes<uint16_t>(0xFFFF), 0), 0xFFFF);
    EXPECT_EQ(ReadStoredAs<int64_t>("int", Bytes<int32_t>(-2), 0), -2);
    EXPECT_EQ(ReadStoredAs<int64_t>("unsigned int", Bytes<uint32_t>(0xFFFFFFFEu), 0), 0xFFFFFFFELL);
    // Narrowing keeps the low 16 bits, 0x9ABC, which is -25924 as a signed value.
    EXPECT_EQ(ReadStoredAs<int16_t>("UInt64", Bytes<uint64_t>(0x123456789ABCull), 0), int16_t(0x9ABC));
    EXPECT_EQ(ReadStoredAs<int32_t>("bool", {1}, 0), 1);
    EXPECT_EQ(ReadStoredAs<uint8_t>("bool", {2}, 0), 2); // the stored byte as it is
}

TEST_F(StoredValueConversions, BoolIsOneForAnyNonZeroValue)
{
    // 2^32 has all low 32 bits clear, so narrowing before the comparison with zero would give
    // false. Likewise -256 is 0xFF00, whose low byte is zero.
    EXPECT_TRUE(ReadStoredAs<bool>("UInt64", Bytes<uint64_t>(0x100000000ull), false));
    EXPECT_FALSE(ReadStoredAs<bool>("UInt64", Bytes<uint64_t>(0), true));
    EXPECT_TRUE(ReadStoredAs<bool>("SInt16", Bytes<int16_t>(-256), false));
    // A stored bool byte other than 0 or 1 must not become an invalid bool.
    bool fromByte = ReadStoredAs<bool>("bool", {2}, false);
    // The byte is copied out because comparing the bool itself would not reveal a representation
    // of 2.
    uint8_t representation;
    memcpy(&representation, &fromByte, 1);
    EXPECT_EQ(representation, 1);
}

TEST_F(StoredValueConversions, FloatingPoint)
{
    // 16777217 is 2^24 + 1, which a float cannot hold. It lies halfway between two floats and
    // rounds to the even one, 16777216.
    EXPECT_EQ(ReadStoredAs<float>("int", Bytes<int32_t>(16777217), 0.0f), 16777216.0f);
    EXPECT_EQ(ReadStoredAs<float>("int", Bytes<int32_t>(-3), 0.0f), -3.0f);
    // Widening keeps the rounded float exactly, so the result equals double(0.1f) and not the
    // double 0.1.
    EXPECT_EQ(ReadStoredAs<double>("float", Bytes<float>(0.1f), 0.0), double(0.1f));
    EXPECT_EQ(ReadStoredAs<float>("double", Bytes<double>(0.1), 0.0f), 0.1f);
}

TEST_F(StoredValueConversions, TypeIds)
{
    const RTTI* known = FindTypeByName("TransferSample");
    ASSERT_NE(known, nullptr);
    // A non-null start value makes a null result proof that the conversion wrote null.
    const RTTI* sentinel = known;
    EXPECT_EQ(ReadStoredAsType("int", Bytes<int32_t>(-1), sentinel), nullptr);
    EXPECT_EQ(ReadStoredAsType("UInt16", Bytes<uint16_t>(0xFFFF), sentinel), nullptr);
    // Here the start value is null, so getting the known type back must come from the lookup.
    EXPECT_EQ(ReadStoredAsType("int", Bytes<int32_t>(known->persistentTypeID), nullptr), known);
    EXPECT_EQ(ReadStoredAsType("unsigned int", Bytes<uint32_t>(uint32_t(known->persistentTypeID)), nullptr), known);
    // An id no class registered gives null: values in object data never create type records.
    EXPECT_EQ(ReadStoredAsType("int", Bytes<int32_t>(987654), sentinel), nullptr);
    // Looks the id up again after the read, to show that the conversion did not register it.
    EXPECT_EQ(FindTypeByPersistentID(987654), nullptr);
}

TEST_F(StoredValueConversions, UnregisteredPairsKeepTheValue)
{
    // The stored 9 would fit an int32_t, yet the 5 stays: what counts is whether the pair is
    // registered, not whether the value fits.
    EXPECT_EQ(ReadStoredAs<int32_t>("SInt64", Bytes<int64_t>(9), 5), 5);
    EXPECT_EQ(ReadStoredAs<int32_t>("float", Bytes<float>(2.0f), 5), 5);
    EXPECT_EQ(ReadStoredAs<double>("int", Bytes<int32_t>(2), 5.0), 5.0);
    // A conversion is only written into a field of the requested type's width.
    EXPECT_EQ(ReadStoredAs<Record>("int", Bytes<int32_t>(9), Record()).x, 3);
}

TEST_F(StoredValueConversions, BigEndianValuesAreSwappedBeforeConverting)
{
    // Big-endian 01 02 is 0x0102 = 258; without the swap it would be 0x0201 = 513. The swap works
    // on the stored width of two bytes, before widening to four.
    EXPECT_EQ(ReadStoredAs<int32_t>("UInt16", {0x01, 0x02}, 0, true), 258);
    EXPECT_EQ(ReadStoredAs<float>("int", {0xFF, 0xFF, 0xFF, 0xFE}, 0.0f, true), -2.0f);
    // Stored and requested type match here, so this covers swapping without any conversion.
    EXPECT_EQ(ReadStoredAs<int32_t>("int", {0x00, 0x00, 0x01, 0x02}, 0, true), 258);
}

TEST_F(StoredValueConversions, RegistryHoldsEveryBuiltInPair)
{
    const char* const integers[] = {"UInt64", "SInt64", "int", "unsigned int", "UInt16", "SInt16", "UInt8", "SInt8", "bool"};
    // SInt64 is missing here on purpose of the check at the end: it can be requested but has no
    // conversions as a stored type. Pairs of equal names, such as int to int, are registered as
    // well.
    const char* const storedIntegers[] = {"UInt64", "int", "unsigned int", "UInt16", "SInt16", "UInt8", "SInt8", "bool"};
    for (const char* stored : storedIntegers)
        for (const char* requested : integers)
            EXPECT_NE(FindStoredValueConversion(stored, requested), nullptr) << stored << " -> " << requested;
    // Type ids convert from the 16-bit and 32-bit integers; the 8-bit, 64-bit and bool types have
    // no such entry.
    for (const char* stored : {"int", "unsigned int", "UInt16", "SInt16"})
        EXPECT_NE(FindStoredValueConversion(stored, "Type*"), nullptr) << stored;
    for (const char* stored : {"UInt64", "UInt8", "SInt8", "bool", "SInt64"})
        EXPECT_EQ(FindStoredValueConversion(stored, "Type*"), nullptr) << stored;
    EXPECT_NE(FindStoredValueConversion("int", "float"), nullptr);
    EXPECT_NE(FindStoredValueConversion("float", "double"), nullptr);
    EXPECT_NE(FindStoredValueConversion("double", "float"), nullptr);
    EXPECT_EQ(FindStoredValueConversion("unsigned int", "float"), nullptr);
    for (const char* requested : integers)
        EXPECT_EQ(FindStoredValueConversion("SInt64", requested), nullptr) << requested;
}

TEST_F(StoredValueConversions, RegisteringAPairAgainReplacesItsFunction)
{
    // Kept to check at the end that the built-in function is back.
    ConversionFunction original = FindStoredValueConversion("int", "float");
    ConversionFunction replacement = [](void* data, SafeBinaryRead&) {
        // Ignores the stored data, so a result of 7 can come only from this function. The
        // destination is untyped, hence the memcpy.
        float seven = 7.0f;
        memcpy(data, &seven, sizeof(seven));
        return true;
    };
    RegisterStoredValueConversion("int", "float", replacement);
    EXPECT_EQ(FindStoredValueConversion("int", "float"), replacement);
    EXPECT_EQ(ReadStoredAs<float>("int", Bytes<int32_t>(1), 0.0f), 7.0f);
    // Registers the built-in functions over the replacement. Without this, later tests in the same
    // process would read every int stored for a float as 7.
    RegisterAllStoredValueConversions();
    EXPECT_EQ(FindStoredValueConversion("int", "float"), original);
}
