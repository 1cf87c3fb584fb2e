// The JSON transfer kinds: the member protocol, the conversions of members into fields, versions,
// former field names and round trips of records, arrays, maps, strings and references.
#include "Runtime/Math/RectOffset.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Transfer/JSONRead.h"
#include "Runtime/Transfer/JSONWrite.h"
#include "Runtime/Transfer/NameConversionRegistry.h"
#include <gtest/gtest.h>
#include <map>
#include <string>

namespace
{
std::string Print(const JSONWrite& writer)
{
    core::string text;
    writer.OutputToString(text);
    return text.c_str();
}

// A field read from the member "v" of `json`, starting from `initial`; `read` tells whether the
// did-read flag was set.
template<class T>
T ReadMember(const char* json, T initial, bool& read, TransferMetaFlags metaFlags = kNoTransferFlags)
{
    // The reader parses a whole object, but the transfer touches only "v"; a text without that
    // member leaves the starting value in place.
    JSONRead reader(json, 0);
    EXPECT_FALSE(reader.GetParseResult().IsError()) << json;
    T value = initial;
    reader.Transfer(value, "v", metaFlags);
    // The flag is taken at once, as it describes the latest property read.
    read = reader.DidReadLastProperty();
    return value;
}

struct Inner
{
    int32_t m_Count = 0;
    float m_Scale = 0.0f;
    core::string m_Name;

    DECLARE_SERIALIZE(Inner)
};
template<class TransferFunction>
void Inner::Transfer(TransferFunction& transfer)
{
    // Declared before the fields, which puts serializedVersion in front of them in the written
    // text.
    transfer.SetVersion(3);
    TRANSFER(m_Count);
    TRANSFER(m_Scale);
    TRANSFER(m_Name);
}

struct Outer
{
    Inner m_Inner;
    dynamic_array<Inner> m_List;
    dynamic_array<int16_t> m_Shorts;
    std::map<int32_t, core::string> m_Map;
    bool m_Flag = false;
    uint8_t m_Toggle = 0;
    int64_t m_Big = 0;

    DECLARE_SERIALIZE(Outer)
};
template<class TransferFunction>
void Outer::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_Inner);
    TRANSFER(m_List);
    TRANSFER(m_Shorts);
    TRANSFER(m_Map);
    TRANSFER(m_Flag);
    // The flag makes this byte use JSON true and false; without it a byte is transferred as a
    // number.
    TRANSFER_WITH_FLAGS(m_Toggle, kJSONBoolByteFlag);
    TRANSFER(m_Big);
}

// Reads the data version inside the record being read, around a nested record that declares
// another version.
struct VersionProbe
{
    int version = 0;
    bool current = false;
    Inner m_Inner;
    DECLARE_SERIALIZE(VersionProbe)
};
template<class TransferFunction>
void VersionProbe::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    // Inner declares version 3 while this record declares 2. Transferring it first shows whether
    // the version lookup returns to the outer record afterwards.
    TRANSFER(m_Inner);
    version = transfer.GetDataVersion();
    current = transfer.IsCurrentVersion();
}

// A record holding one object reference, as a reference field transfers it.
struct Reference
{
    // Written as two members, m_FileID and m_PathID, and not as a plain number.
    InstanceID id = 0;
    DECLARE_SERIALIZE(Reference)
};
template<class TransferFunction>
void Reference::Transfer(TransferFunction& transfer)
{
    transfer.TransferPPtrInstanceID(id);
}

struct Renamed
{
    int32_t m_NewName = -1;
    // The name given here, not the struct's own name, is the one under which the former field name
    // is registered below.
    DECLARE_SERIALIZE(JSONTestRenamed)
};
template<class TransferFunction>
void Renamed::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_NewName);
}
}

TEST(JSONRead, IntegerFieldsConvertEveryKindOfMember)
{
    struct Case { const char* json; int32_t value; };
    // Fractions are cut toward zero and text is read up to the first character that does not fit.
    // Booleans, null and objects give 0, yet count as read. 4294967297 is 2^32 + 1, so its low 32
    // bits are 1. Infinity saturates to the largest 64-bit integer, whose low 32 bits are all
    // ones, which gives -1.
    const Case cases[] = {
        {"{\"v\":3.9}", 3},
        {"{\"v\":-3.9}", -3},
        {"{\"v\":\"42abc\"}", 42},
        {"{\"v\":\"  -7\"}", -7},
        {"{\"v\":true}", 0},
        {"{\"v\":null}", 0},
        {"{\"v\":{}}", 0},
        {"{\"v\":2147483647}", 2147483647},
        {"{\"v\":4294967297}", 1},
        // Beyond every integer form: truncated and saturated to 64 bits, the low 32 bits kept.
        {"{\"v\":NaN}", 0},
        {"{\"v\":Infinity}", -1},
        {"{\"v\":-Infinity}", 0},
        {"{\"v\":1e300}", -1},
        {"{\"v\":-1e300}", 0},
        {"{\"v\":18446744073709551615}", -1},
    };
    for (const Case& c : cases)
    {
        bool read = false;
        // Starting from 99 tells a written 0 from a field that was left alone.
        EXPECT_EQ(ReadMember<int32_t>(c.json, 99, read), c.value) << c.json;
        EXPECT_TRUE(read) << c.json;
    }

    // Starts as true, so the false expected below must come from the reader.
    bool read = true;
    EXPECT_EQ(ReadMember<int32_t>("{\"w\":1}", 99, read), 99);
    EXPECT_FALSE(read);
}

TEST(JSONRead, NarrowFieldsKeepTheLowBits)
{
    bool read = false;
    // 70000 - 65536 = 4464; the text form below is cut in the same way.
    EXPECT_EQ(ReadMember<uint16_t>("{\"v\":70000}", 0, read), 4464);
    EXPECT_EQ(ReadMember<uint16_t>("{\"v\":\"70000\"}", 0, read), 4464);
    // -1 has all bits set, and the low 16 of them are 65535.
    EXPECT_EQ(ReadMember<uint16_t>("{\"v\":-1}", 0, read), 65535);
    EXPECT_EQ(ReadMember<uint8_t>("{\"v\":257}", 0, read), 1);
    EXPECT_EQ(ReadMember<uint8_t>("{\"v\":true}", 5, read, kJSONBoolByteFlag), 1);
    EXPECT_EQ(ReadMember<uint8_t>("{\"v\":false}", 5, read, kJSONBoolByteFlag), 0);
    // Without the flag a boolean is no number and gives 0, even for true. The 5 shows that the
    // field was written.
    EXPECT_EQ(ReadMember<uint8_t>("{\"v\":true}", 5, read), 0);
    // This value and the one below need exact 64-bit integers, since going through a double would
    // not preserve the first.
    EXPECT_EQ(ReadMember<uint64_t>("{\"v\":18446744073709551615}", 0, read), 18446744073709551615ull);
    EXPECT_EQ(ReadMember<int64_t>("{\"v\":-9223372036854775808}", 0, read), std::numeric_limits<int64_t>::min());
}

TEST(JSONRead, FloatFieldsReadNumbersAndPlainDecimalText)
{
    bool read = false;
    // Text is read without its exponent, so "1.5e3" gives 1.5 and not 1500.
    EXPECT_EQ(ReadMember<float>("{\"v\":\"1.5e3\"}", 0.0f, read), 1.5f);
    EXPECT_EQ(ReadMember<float>("{\"v\":0.25}", 0.0f, read), 0.25f);
    EXPECT_EQ(ReadMember<float>("{\"v\":7}", 0.0f, read), 7.0f);
    // A number beyond the float range becomes infinity.
    EXPECT_EQ(ReadMember<float>("{\"v\":1e300}", 0.0f, read), std::numeric_limits<float>::infinity());
    // A member of an unsuitable kind sets the field to 0 and still counts as read.
    EXPECT_EQ(ReadMember<float>("{\"v\":[1]}", 3.0f, read), 0.0f);
    EXPECT_TRUE(read);
}

TEST(JSONRead, FieldFormsClearTheFlagAndSkipFlaggedFields)
{
    // The reader's option and the field's flag work together: b is present in the text but is
    // skipped, because both are set.
    JSONRead reader("{\"a\":1,\"b\":2}", kJSONSkipFlaggedFields);
    int32_t a = 0, b = 0, c = 5;
    reader.TransferInt32Field(a, "a");
    EXPECT_TRUE(reader.DidReadLastProperty());
    reader.TransferInt32Field(b, "b", kJSONSkippableFieldFlag);
    EXPECT_FALSE(reader.DidReadLastProperty());
    // The member is missing, so c keeps 5 and the flag stays clear.
    reader.TransferInt32Field(c, "c");
    EXPECT_FALSE(reader.DidReadLastProperty());
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 0);
    EXPECT_EQ(c, 5);

    InstanceID id = 7;
    JSONRead references("{\"instanceID\":1234}", 0);
    // Looks for instanceID in the current node, here the root.
    references.ReadInstanceID(id);
    EXPECT_EQ(id, 1234);
    // The name does not exist, yet the node is opened and has to be closed by EndNode. Reading a
    // reference inside it gives 0 instead of keeping 1234.
    references.BeginNode("none");
    references.ReadInstanceID(id);
    EXPECT_EQ(id, 0);
    references.EndNode();
}

TEST(JSONRead, NamelessReadsWalkTheCurrentArray)
{
    JSONRead reader("{\"list\":[10,20]}", 0);
    reader.BeginNode("list");
    EXPECT_EQ(reader.GetArraySize(), 2);
    // The third slot starts at -1 to show that a read past the two elements leaves it alone.
    int32_t values[3] = {0, 0, -1};
    for (int32_t& value : values)
    {
        // Without clearing, the flag from the second element could still be set after the third
        // read, which finds nothing.
        reader.ClearDidRead();
        // A null name takes the next element of the open array.
        reader.TransferInt32(value, nullptr);
    }
    EXPECT_FALSE(reader.DidReadLastProperty());
    reader.EndNode();
    EXPECT_EQ(values[0], 10);
    EXPECT_EQ(values[1], 20);
    EXPECT_EQ(values[2], -1);
}

TEST(JSONRead, DataVersionComesFromTheValueBeingRead)
{
    struct Case { const char* json; int version; };
    // A version may be text or a number, and a record without one counts as version 1. In the last
    // case the nested record has a version, which must not be taken for the outer one.
    const Case cases[] = {
        {"{\"v\":{\"serializedVersion\":\"3\",\"m_Inner\":{\"serializedVersion\":\"3\"}}}", 3},
        {"{\"v\":{\"serializedVersion\":2,\"m_Inner\":{}}}", 2},
        {"{\"v\":{\"m_Inner\":{\"serializedVersion\":\"2\"}}}", 1},
    };
    for (const Case& c : cases)
    {
        bool read = false;
        VersionProbe probe = ReadMember<VersionProbe>(c.json, VersionProbe(), read);
        EXPECT_EQ(probe.version, c.version) << c.json;
        // The record declares version 2, so only data of version 2 is current.
        EXPECT_EQ(probe.current, c.version == 2) << c.json;
    }

    // A node opened with BeginNode is searched as well, after the current one.
    JSONRead reader("{\"serializedVersion\":\"5\",\"n\":{}}", 0);
    // The inner node has no version of its own, so the 5 of the enclosing root is found.
    reader.BeginNode("n");
    EXPECT_EQ(reader.GetDataVersion(), 5);
    reader.EndNode();
}

TEST(JSONRead, FormerFieldNamesReadOldText)
{
    // The conversion must be known before the reads below; it belongs to this type name and maps
    // the old field name to the new one.
    RegisterAllowNameConversion("JSONTestRenamed", "m_OldName", "m_NewName");
    bool read = false;
    EXPECT_EQ(ReadMember<Renamed>("{\"v\":{\"m_OldName\":4}}", Renamed(), read).m_NewName, 4);
    // When both names are present the current one wins, whichever comes first in the text.
    EXPECT_EQ(ReadMember<Renamed>("{\"v\":{\"m_OldName\":4,\"m_NewName\":5}}", Renamed(), read).m_NewName, 5);
    EXPECT_EQ(ReadMember<Renamed>("{\"v\":{\"m_NewName\":5,\"m_OldName\":4}}", Renamed(), read).m_NewName, 5);
    // Neither name is present, so the default of -1 remains.
    EXPECT_EQ(ReadMember<Renamed>("{\"v\":{\"m_Other\":4}}", Renamed(), read).m_NewName, -1);
}

TEST(JSONRead, ArraysOfAnotherKindAreLeftAndLogged)
{
    Outer outer;
    outer.m_Shorts = {1, 2};
    {
        LogCapture log;
        JSONRead reader("{\"v\":{\"m_Shorts\":5}}", 0);
        reader.Transfer(outer, "v");
        EXPECT_TRUE(log.Contains("Unexpected node type."));
        // The number 5 is no array, so the two old elements are kept.
        EXPECT_EQ(outer.m_Shorts.size(), 2u);
    }
    JSONRead reader("{\"v\":{\"m_Shorts\":null}}", 0);
    reader.Transfer(outer, "v");
    // Null differs from a wrong kind: it empties the array.
    EXPECT_TRUE(outer.m_Shorts.empty());
}

TEST(JSONTransfer, RecordsRoundTrip)
{
    Outer outer;
    outer.m_Inner.m_Count = -5;
    outer.m_Inner.m_Scale = 0.5f;
    outer.m_Inner.m_Name = "name \"quoted\"";
    outer.m_List.resize(2);
    outer.m_List[1].m_Count = 9;
    outer.m_Shorts = {-3, 4};
    // Inserted as 2 and then -1, but the map is ordered, so the text checked below lists -1 first.
    outer.m_Map[2] = "two";
    outer.m_Map[-1] = "minus one";
    outer.m_Flag = true;
    outer.m_Toggle = 1;
    // Outside the 32-bit range, so a cut to 32 bits would show.
    outer.m_Big = -9000000000ll;

    JSONWrite writer;
    writer.Transfer(outer, "outer");
    std::string text = Print(writer);
    // Pins the version in front of the fields and the fields in declaration order.
    EXPECT_NE(text.find("\"m_Inner\":{\"serializedVersion\":\"3\",\"m_Count\":-5,\"m_Scale\":0.5,"), std::string::npos) << text;
    EXPECT_NE(text.find("\"m_Map\":[{\"first\":-1,\"second\":\"minus one\"},{\"first\":2,\"second\":\"two\"}]"), std::string::npos) << text;
    EXPECT_NE(text.find("\"m_Flag\":true,\"m_Toggle\":true"), std::string::npos) << text;

    JSONRead reader(text.c_str(), 0);
    Outer back;
    // An entry that is not in the text, to show that reading replaces the map and does not merge
    // into it.
    back.m_Map[7] = "dropped";
    reader.Transfer(back, "outer");
    EXPECT_TRUE(reader.DidReadLastProperty());
    EXPECT_EQ(back.m_Inner.m_Count, -5);
    EXPECT_EQ(back.m_Inner.m_Scale, 0.5f);
    EXPECT_STREQ(back.m_Inner.m_Name.c_str(), "name \"quoted\"");
    ASSERT_EQ(back.m_List.size(), 2u);
    EXPECT_EQ(back.m_List[1].m_Count, 9);
    ASSERT_EQ(back.m_Shorts.size(), 2u);
    EXPECT_EQ(back.m_Shorts[0], -3);
    // The size is checked before the lookup below, because operator[] would add a missing key.
    EXPECT_EQ(back.m_Map.size(), 2u);
    EXPECT_STREQ(back.m_Map[-1].c_str(), "minus one");
    EXPECT_TRUE(back.m_Flag);
    EXPECT_EQ(back.m_Toggle, 1);
    EXPECT_EQ(back.m_Big, -9000000000ll);
}

TEST(JSONWrite, VersionsAreStringsAndTheLastDeclarationWins)
{
    JSONWrite writer;
    writer.WriteDataVersion(2);
    writer.SetVersion(1);
    writer.SetVersion(4);
    // Three declarations leave one member: a later version overwrites the earlier one instead of
    // adding a second serializedVersion.
    EXPECT_EQ(Print(writer), "{\"serializedVersion\":\"4\"}");
}

TEST(JSONWrite, AppendingToAValueThatHoldsNoMembersFails)
{
    LogCapture log;
    JSONWrite writer;
    int32_t number = 3;
    writer.Transfer(number, "n");
    // Replaces the whole root, including "n", with a plain string that cannot hold members.
    writer.SetStringNode("root replaced by text");
    writer.WriteDataVersion(2);
    EXPECT_TRUE(log.Contains("Unexpected node type."));
    // The rejected version leaves the text as it was.
    EXPECT_EQ(Print(writer), "\"root replaced by text\"");
}

TEST(JSONTransfer, ReferencesAreFileAndPathPairs)
{
    Reference reference;
    reference.id = 1234;
    JSONWrite writer;
    writer.Transfer(reference, "r");
    // The instance ID goes into m_FileID, and m_PathID is written as 0.
    EXPECT_EQ(Print(writer), "{\"r\":{\"m_FileID\":1234,\"m_PathID\":0}}");

    JSONRead reader("{\"r\":{\"m_FileID\":77,\"m_PathID\":0}}", 0);
    reader.Transfer(reference, "r");
    // Reading takes m_FileID back as the ID and replaces the 1234 held before.
    EXPECT_EQ(reference.id, 77);
}

TEST(JSONTransfer, RectOffsetIsFourIntegers)
{
    RectOffset offset;
    offset.m_Left = 1;
    offset.m_Right = -2;
    offset.m_Top = 3;
    offset.m_Bottom = 4;
    JSONWrite writer;
    writer.Transfer(offset, "o");
    // No version is written for this type, so the four members stand alone.
    EXPECT_EQ(Print(writer), "{\"o\":{\"m_Left\":1,\"m_Right\":-2,\"m_Top\":3,\"m_Bottom\":4}}");

    RectOffset back;
    back.m_Bottom = 9;
    // The general conversions apply here too: -2.5 is cut to -2 and the text "3" becomes 3.
    // m_Bottom is missing from the text and keeps the 9 set above.
    JSONRead reader("{\"o\":{\"m_Left\":1,\"m_Right\":-2.5,\"m_Top\":\"3\"}}", 0);
    reader.Transfer(back, "o");
    EXPECT_EQ(back.m_Left, 1);
    EXPECT_EQ(back.m_Right, -2);
    EXPECT_EQ(back.m_Top, 3);
    EXPECT_EQ(back.m_Bottom, 9);
}
