/*
 * Checks which serialized files open, what their tables and objects then hold, and which damage
 * makes the open or a read fail. Most files come from the Python writer, through descriptions that
 * can override a header field, count or index; others come from SerializedFileWriter or are
 * patched byte by byte. OpenedFile opens them and keeps the result, which has to be a success
 * before tables or objects are looked at. Where a message matters, LogCapture is created before
 * the call that should log it.
 */
#include "Runtime/Objects/TypeManager.h"
#include "Runtime/Serialization/SerializedFileWriter.h"
#include "Runtime/Serialization/Tests/SerializedFileFixture.h"
#include "Runtime/Transfer/GenerateTypeTreeTransfer.h"
#include "Runtime/Transfer/StreamedBinaryWrite.h"
#include "Runtime/Transfer/TypeTree.h"
#include "Runtime/Testing/LogCapture.h"

using namespace serializedfiletests;

namespace
{
// Version 3 stores no meta flags, so its trees never match a class that aligns.
const int kVersions[] = {2, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17};
// Five samples cover each of the text lengths, 4 to 8, and each of the vector sizes, 1 to 4.
const int kObjectCount = 5;

// The engine's counterpart of SampleDescription: the same identifiers, external and script type,
// so that one set of expectations fits both files. The assets stay the caller's. The loop's test
// lowers its unsigned counter before the body runs, so five assets give indexes 4 down to 0 and an
// empty list gives none.
std::vector<uint8_t> WriteWithEngine(int version, bool bigEndian, const std::vector<TestAsset*>& assets, bool typeTrees = true)
{
    SerializedFileWriter writer(version, bigEndian);
    writer.SetTypeTreesEnabled(typeTrees);
    writer.AddExternalReference("library/other", GUID(1, 2, 3, 4), 3);
    // Matches SampleDescription, which also lists script types only from version 11.
    if (version >= 11)
        writer.AddScriptType(1, 77);
    // Added in reverse: the writer sorts the table.
    for (size_t i = assets.size(); i-- > 0;)
        writer.AddObject(int64_t(1 + 2 * i), *assets[i]);
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    writer.WriteToBytes(bytes);
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// The parameters are the format version and whether the file is big-endian.
class SerializedFileReading : public SerializedFileTest, public ::testing::WithParamInterface<std::tuple<int, bool>>
{
};
}

// Both writers, every version, both byte orders: the file opens with the same tables and every
// object reads back its values on the direct road (the stored tree equals the class's).
TEST_P(SerializedFileReading, BothWritersReadBackEveryObject)
{
    auto [version, bigEndian] = GetParam();
    std::vector<TestAsset*> samples;
    for (int i = 0; i < kObjectCount; ++i)
    {
        samples.push_back(NewObject<TestAsset>());
        m_Objects.push_back(samples.back());
        FillSample(*samples.back(), i);
    }
    // The index formulas behind this JSON and behind FillSample are the same, so both files hold
    // equal values.
    std::vector<uint8_t> fromPython = WriteWithPython(SampleDescription(version, bigEndian, kObjectCount));
    std::vector<uint8_t> fromEngine = WriteWithEngine(version, bigEndian, samples);

    for (std::vector<uint8_t>* bytes : {&fromPython, &fromEngine})
    {
        SCOPED_TRACE(bytes == &fromPython ? "python writer" : "engine writer");
        LogCapture log;
        OpenedFile opened(*bytes);
        ASSERT_EQ(opened.result, kSerializedFileLoadSucceeded) << opened.file->GetFailureReason();
        SerializedFile& file = *opened.file;
        EXPECT_EQ(file.GetFormatVersion(), version);
        EXPECT_EQ(file.IsBigEndian(), bigEndian);
        EXPECT_TRUE(file.HasTypeTrees());
        ASSERT_EQ(file.GetObjects().size(), size_t(kObjectCount));
        // The identifiers are 1, 3, 5, 7 and 9, so the highest is 2 * 5 - 1.
        EXPECT_EQ(file.GetHighestLocalIdentifier(), 2 * kObjectCount - 1);
        ASSERT_EQ(file.GetExternalReferenceCount(), 1u);
        EXPECT_EQ(file.GetExternalReference(0).path, "library/other");
        // For versions before 5 only the path of the external is checked, not its kind or guid.
        if (version >= 5)
        {
            EXPECT_EQ(file.GetExternalReference(0).kind, 3);
            EXPECT_TRUE(file.GetExternalReference(0).guid == (GUID(1, 2, 3, 4)));
        }
        if (version >= 11)
        {
            ASSERT_EQ(file.GetScriptTypes().size(), 1u);
            EXPECT_EQ(file.GetScriptTypes()[0].localIdentifier, 77);
        }
        for (int i = 0; i < kObjectCount; ++i)
        {
            int64_t id = 1 + 2 * i;
            EXPECT_EQ(file.GetType(id), TestAsset::GetTypeStatic());
            // Starts as the opposite of what is expected, so the check cannot pass unless Read has
            // set it.
            bool throughTree = true;
            TestAsset* asset = Read(file, id, &throughTree);
            EXPECT_FALSE(throughTree);
            ExpectSample(*asset, i);
            EXPECT_TRUE(asset->IsPersistent());
        }
        // A mismatch in size is logged while the read goes on, so a clean log is checked as well
        // as the values.
        EXPECT_EQ(log.CountOfType(kLogTypeError), 0u) << log.All();
    }
}

// Fourteen versions in two byte orders give 28 cases, each of which runs both writers.
INSTANTIATE_TEST_SUITE_P(Versions, SerializedFileReading, ::testing::Combine(::testing::ValuesIn(kVersions), ::testing::Bool()));

TEST_F(SerializedFileTest, HeaderRefusals)
{
    // Each case overrides one header field of an otherwise valid version 17 file, so the refusal
    // can be put down to that field alone.
    struct Case
    {
        const char* name;
        std::string extraTop;
        // A version above the newest has a result of its own, which lets a caller tell a newer
        // file from a damaged one. The value 100000 lies far beyond a file with one object, and
        // 4294967295 is the largest 32-bit number, to which nothing can be added in 32 bits
        // without wrapping round.
        SerializedFileLoadResult expected;
    } cases[] = {
        {"version 1", "\"header\": {\"version\": 1},", kSerializedFileLoadFailed},
        {"version 0", "\"header\": {\"version\": 0},", kSerializedFileLoadFailed},
        {"version 18", "\"header\": {\"version\": 18},", kSerializedFileLoadTooNew},
        {"endianness byte 2", "\"header\": {\"endianness\": 2},", kSerializedFileLoadFailed},
        {"metadata size all ones", "\"header\": {\"metadataSize\": 4294967295},", kSerializedFileLoadFailed},
        {"metadata one byte short", "\"header\": {\"metadataSize\": 100000},", kSerializedFileLoadFailed},
        {"file size zero", "\"header\": {\"fileSize\": 0},", kSerializedFileLoadFailed},
        {"file size past the data", "\"header\": {\"fileSize\": 100000},", kSerializedFileLoadFailed},
        {"data offset past the file size", "\"header\": {\"dataOffset\": 100000},", kSerializedFileLoadFailed},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        LogCapture log;
        OpenedFile opened(WriteWithPython(SampleDescription(17, false, 1, c.extraTop)));
        EXPECT_EQ(opened.result, c.expected);
    }

    LogCapture log;
    // Nineteen zero bytes hold no usable header. The open has to fail on the length or the content
    // without reading past the buffer.
    std::vector<uint8_t> short19(19, 0);
    OpenedFile tooShort(short19);
    EXPECT_EQ(tooShort.result, kSerializedFileLoadFailed);
}

TEST_F(SerializedFileTest, MetadataThatDoesNotEndAtItsSizeIsInvalid)
{
    std::vector<uint8_t> bytes = WriteWithPython(SampleDescription(17, false, 1));
    // Takes a copy, so bytes stays intact as the source of the patched files below.
    OpenedFile good(bytes);
    ASSERT_EQ(good.result, kSerializedFileLoadSucceeded);
    // The true size comes from the opened file and not from a constant, so the test still holds
    // when the sample's fields change.
    uint32_t metadataSize = good.file->GetHeader().metadataSize;
    // One byte to either side is the smallest error possible: the tables must end exactly at the
    // stated size, neither before it nor after it.
    for (uint32_t size : {metadataSize - 1, metadataSize + 1})
    {
        std::vector<uint8_t> patched = bytes;
        // The size is the first field of the header and is stored with its highest byte first,
        // although the rest of this file is little-endian. A size of 700 becomes 0, 0, 2, 188.
        patched[0] = uint8_t(size >> 24);
        patched[1] = uint8_t(size >> 16);
        patched[2] = uint8_t(size >> 8);
        patched[3] = uint8_t(size);
        OpenedFile opened(patched);
        EXPECT_EQ(opened.result, kSerializedFileLoadFailed);
    }
}

TEST_F(SerializedFileTest, EngineVersionIsCheckedOnlyForFilesWithoutTypeTrees)
{
    // The version text matters only when the file stores no type trees, has at least one object
    // and is not opened as built-in resources; the last three rows lift one condition each. After
    // a newline in the text comes a number that is judged by itself: 2 opens with any text before
    // it, while 3 is refused even with the matching version.
    struct Case
    {
        const char* engineVersionJson;
        bool typeTrees;
        int objects;
        uint32_t options;
        bool opens;
    } cases[] = {
        {"2017.2.0b11", false, 1, 0, true},
        {"anything at all\\n2", false, 1, 0, true},
        {"2017.2.0b11\\n3", false, 1, 0, false},
        {"2017.2.0b12", false, 1, 0, false},
        {"2017.2.0b12", true, 1, 0, true},
        {"2017.2.0b12", false, 0, 0, true},
        {"2017.2.0b12", false, 1, kSerializedFileIsBuiltinResources, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.engineVersionJson);
        // The doubled backslash in the cases survives into the JSON as an escape, which the Python
        // side turns into a real newline.
        std::string extra = std::string("\"engineVersion\": \"") + c.engineVersionJson + "\", \"typeTrees\": " + (c.typeTrees ? "true" : "false") + ",";
        LogCapture log;
        OpenedFile opened(WriteWithPython(SampleDescription(17, false, c.objects, extra)), c.options);
        EXPECT_EQ(opened.result == kSerializedFileLoadSucceeded, c.opens);
        // The message must appear exactly when the open is refused. A file opened from memory goes
        // by the name MemoryStream in it.
        EXPECT_EQ(log.Contains("Invalid serialized file version. File: \"MemoryStream\". Expected version: 2017.2.0b11. Actual version: "), !c.opens);
    }
}

TEST_F(SerializedFileTest, FileForAnotherBuildTargetIsRefused)
{
    LogCapture log;
    // Nothing but the build target differs from a sample file that opens.
    OpenedFile opened(WriteWithPython(SampleDescription(17, false, 1, "\"buildTarget\": 9,")));
    EXPECT_EQ(opened.result, kSerializedFileLoadFailed);
    EXPECT_TRUE(log.Contains("File's Build target is: 9\n"));
}

TEST_F(SerializedFileTest, ObjectLargerThanItsReadIsReported)
{
    LogCapture log;
    // The delta changes only the recorded size of object 4. Fields without a value in the
    // description are written empty, which gives the object the fixed length worked out below.
    std::vector<uint8_t> bytes = WriteWithPython(
        "{\"version\": 17, \"types\": [{\"classID\": 30101, \"className\": \"TestAsset\", \"fields\": " + std::string(kTestAssetFieldsJson) +
        "}], \"objects\": [{\"id\": 4, \"type\": 0, \"sizeDelta\": 4, \"values\": {\"m_Text\": \"ab\"}}, {\"id\": 6, \"type\": 0}]}");
    OpenedFile opened(bytes);
    // The open cannot notice the wrong size. It comes to light only when the object is read and
    // the bytes used are compared with the bytes recorded.
    ASSERT_EQ(opened.result, kSerializedFileLoadSucceeded);
    Read(*opened.file, 4);
    // 4 + 2 + 1 (aligned to 8), 4, 8, "ab" in 8, an empty array in 4, a reference in 12.
    EXPECT_TRUE(log.Contains("Mismatched serialization in the builtin class 'TestAsset'. (Read 44 bytes but expected 48 bytes)")) << log.All();
}

TEST_F(SerializedFileTest, OldFormTreeWithAbsurdChildCountFailsTheOpen)
{
    // Puts 5001 fields directly under the root of one tree. The file has no objects, so the
    // failure must come from loading the tree itself.
    std::string fields = "[";
    for (int i = 0; i < 5001; ++i)
        fields += std::string(i ? ", " : "") + "{\"name\": \"f" + std::to_string(i) + "\", \"type\": \"UInt8\"}";
    fields += "]";
    LogCapture log;
    OpenedFile opened(WriteWithPython("{\"version\": 11, \"types\": [{\"classID\": 30101, \"className\": \"TestAsset\", \"fields\": " + fields +
                                      "}], \"objects\": []}"));
    EXPECT_EQ(opened.result, kSerializedFileLoadFailed);
    EXPECT_TRUE(log.Contains("Fatal error while reading file. Header is invalid!"));
}

// Indexes, counts and order from the file are checked against their tables when the metadata loads.
TEST_F(SerializedFileTest, DamagedTablesMakeTheFileInvalid)
{
    // Each case damages one entry of a file with three objects, one type, one external and one
    // script type. Valid type and script type indexes are therefore 0 alone, with -1 allowed for
    // no script, and a script may lie in file 0 or 1. The huge counts ask for more entries than
    // the remaining bytes could hold.
    struct Case
    {
        const char* name;
        int version;
        std::string extraTop;
        std::string extraType;
    } cases[] = {
        {"identifiers not ascending", 17, "\"unsortedObjects\": true,", ""},
        {"type index outside the type table", 17, "\"objectTypeOverride\": 5,", ""},
        {"script type index outside the references", 17, "", "\"scriptTypeIndex\": 4,"},
        {"script type index below -1", 17, "", "\"scriptTypeIndex\": -3,"},
        {"script reference into a missing file", 17, "\"scriptTypes\": [{\"fileIndex\": 2, \"id\": 5}],", ""},
        {"negative script reference file", 14, "\"scriptTypes\": [{\"fileIndex\": -1, \"id\": 5}],", ""},
        {"type count beyond the bytes", 17, "\"counts\": {\"types\": 100000000},", ""},
        {"object count beyond the bytes", 15, "\"counts\": {\"objects\": 2000000000},", ""},
        {"script count beyond the bytes", 17, "\"counts\": {\"scripts\": 1000000},", ""},
        {"external count beyond the bytes", 9, "\"counts\": {\"externals\": 1000000},", ""},
        {"object bytes past the data", 17, "\"objectSizeDelta\": 100000,", ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        LogCapture log;
        OpenedFile opened(WriteWithPython(SampleDescription(c.version, false, 3, c.extraTop, c.extraType)));
        EXPECT_EQ(opened.result, kSerializedFileLoadFailed);
    }
}

TEST_F(SerializedFileTest, NegativeCountsMeanEmptyTables)
{
    // Negative counts are taken as zero, unlike the oversized ones above, which fail the open. The
    // tables really are empty, so the bytes after each count are where the reader expects them.
    OpenedFile opened(WriteWithPython("{\"version\": 17, \"types\": [], \"objects\": [], \"counts\": {\"types\": -5, \"objects\": -1, \"scripts\": -2}}"));
    ASSERT_EQ(opened.result, kSerializedFileLoadSucceeded);
    EXPECT_TRUE(opened.file->GetTypes().empty());
    EXPECT_TRUE(opened.file->GetObjects().empty());
}

TEST_F(SerializedFileTest, BigEndianFileWithoutTypeTreesFailsItsObjects)
{
    LogCapture log;
    // Without a tree nothing tells the reader where the fields lie whose bytes need swapping. The
    // tables can still be read, so the open succeeds and the failure falls on each object.
    OpenedFile opened(WriteWithPython(SampleDescription(17, true, 1, "\"typeTrees\": false,")));
    ASSERT_EQ(opened.result, kSerializedFileLoadSucceeded);
    // Starts true, so that the false below must have come from Read.
    bool ok = true;
    TestAsset* asset = Read(*opened.file, 1, nullptr, &ok);
    EXPECT_FALSE(ok);
    // Read returns the object even after a failure, and no unswapped value may have reached it.
    EXPECT_EQ(asset->m_Int, 0);
    EXPECT_TRUE(log.Contains("is big-endian and stores no type tree"));
}

TEST_F(SerializedFileTest, LittleEndianFileWithoutTypeTreesReadsDirectly)
{
    OpenedFile opened(WriteWithPython(SampleDescription(17, false, 2, "\"typeTrees\": false,")));
    ASSERT_EQ(opened.result, kSerializedFileLoadSucceeded);
    EXPECT_FALSE(opened.file->HasTypeTrees());
    // With no tree to compare, the bytes are taken to be in the class's own layout. Identifier 3
    // is sample 1, so the first object's size matters too.
    ExpectSample(*Read(*opened.file, 3), 1);
}

TEST_F(SerializedFileTest, Version16SplitsTypesByScriptAndRefusesMixedFlags)
{
    std::string type = "{\"classID\": 30101, \"className\": \"TestAsset\", \"fields\": " + std::string(kTestAssetFieldsJson) + "}";
    // In version 16 the script index is stored with each object and not with the type. The file
    // lists one type, but its objects use two scripts.
    std::string two = "{\"version\": 16, \"types\": [" + type + "], \"scriptTypes\": [{\"fileIndex\": 0, \"id\": 1}, {\"fileIndex\": 0, \"id\": 2}], ";
    {
        OpenedFile opened(WriteWithPython(two + "\"objects\": [{\"id\": 1, \"type\": 0, \"scriptTypeIndex\": 0}, {\"id\": 2, \"type\": 0, \"scriptTypeIndex\": 1}]}"));
        ASSERT_EQ(opened.result, kSerializedFileLoadSucceeded) << opened.file->GetFailureReason();
        // Loading splits the stored type in two, one for each script, so that every object's type
        // leads to the right script.
        ASSERT_EQ(opened.file->GetTypes().size(), 2u);
        const RTTI* type = nullptr;
        ScriptTypeReference script;
        MemLabelIdentifier label;
        ASSERT_TRUE(opened.file->GetObjectInfo(2, type, script, label));
        EXPECT_EQ(script.localIdentifier, 2);
        EXPECT_EQ(type, TestAsset::GetTypeStatic());
        // An identifier that is not in the file makes the call return false.
        EXPECT_FALSE(opened.file->GetObjectInfo(3, type, script, label));
    }
    LogCapture log;
    // Both objects use type 0 but disagree on a flag, which cannot be kept for the type as a
    // whole, so the file is refused.
    OpenedFile opened(WriteWithPython(two + "\"objects\": [{\"id\": 1, \"type\": 0, \"flags\": 0}, {\"id\": 2, \"type\": 0, \"flags\": 1}]}"));
    EXPECT_EQ(opened.result, kSerializedFileLoadFailed);
    EXPECT_TRUE(log.Contains("Invalid serialized file. File: \"MemoryStream\""));
}

TEST_F(SerializedFileTest, RenamedClassIdsReadAsTheirNewClass)
{
    // The stored class name matches neither class, which shows that the mapping goes by the
    // number.
    OpenedFile opened(WriteWithPython("{\"version\": 17, \"types\": [{\"classID\": 1011, \"className\": \"Old\", \"fields\": []}], "
                                      "\"objects\": [{\"id\": 1, \"type\": 0}]}"));
    ASSERT_EQ(opened.result, kSerializedFileLoadSucceeded);
    ASSERT_NE(opened.file->GetType(1), nullptr);
    EXPECT_EQ(opened.file->GetType(1)->persistentTypeID, 319);
}

TEST_F(SerializedFileTest, UnknownClassIdsGetBoundedPlaceholders)
{
    std::string types;
    // Every identifier from 500000 to 501099 is distinct and unknown, so each would need a
    // placeholder of its own. The bound lies somewhere below 1100, and passing it fails the open.
    for (int i = 0; i < 1100; ++i)
        types += std::string(i ? ", " : "") + "{\"classID\": " + std::to_string(500000 + i) + ", \"className\": \"X\", \"fields\": []}";
    OpenedFile many(WriteWithPython("{\"version\": 17, \"typeTrees\": false, \"types\": [" + types + "], \"objects\": []}"));
    EXPECT_EQ(many.result, kSerializedFileLoadFailed);

    OpenedFile one(WriteWithPython("{\"version\": 17, \"types\": [{\"classID\": 499999, \"className\": \"X\", \"fields\": []}], \"objects\": [{\"id\": 1, \"type\": 0}]}"));
    ASSERT_EQ(one.result, kSerializedFileLoadSucceeded);
    ASSERT_NE(one.file->GetType(1), nullptr);
    EXPECT_EQ(one.file->GetType(1)->persistentTypeID, 499999);
    // A placeholder keeps the stored number but has no factory, so no object can be made from it.
    // The object is still in the file's table, yet the list of producible identifiers below leaves
    // it out.
    EXPECT_EQ(one.file->GetType(1)->factory, nullptr);
    dynamic_array<int64_t> producible(kMemTempAlloc);
    one.file->GetProducibleLocalIdentifiers(producible);
    EXPECT_TRUE(producible.empty());
}

TEST_F(SerializedFileTest, BuiltinResourceObjectsAreHidden)
{
    OpenedFile opened(WriteWithPython(SampleDescription(17, false, 1)), kSerializedFileIsBuiltinResources);
    ASSERT_EQ(opened.result, kSerializedFileLoadSucceeded);
    // Nothing in the description sets these flags; they come from the option given when opening.
    EXPECT_EQ(Read(*opened.file, 1)->GetHideFlags(), 0x3Fu);
}

TEST_F(SerializedFileTest, BaseOffsetAndLengthSelectAStretchOfALargerFile)
{
    std::vector<uint8_t> inner = WriteWithPython(SampleDescription(17, false, 2));
    // Filler of 64 bytes before the file and 40 after it, with a nonzero value so that it cannot
    // pass for empty fields if it is read by mistake.
    std::vector<uint8_t> outer(64, 0xEE);
    outer.insert(outer.end(), inner.begin(), inner.end());
    outer.resize(outer.size() + 40, 0xEE);
    SerializedFile* file = SerializedFile::Create();
    // The last argument is a position in the whole buffer and not the length of the stretch, hence
    // 64 plus the inner size. Reading object 3 shows that the object offsets also count from the
    // start of the stretch.
    ASSERT_EQ(file->OpenFromMemory(outer.data(), outer.size(), 0, 64, int64_t(64 + inner.size())), kSerializedFileLoadSucceeded);
    ExpectSample(*Read(*file, 3), 1);
    file->Release();

    file = SerializedFile::Create();
    // One byte less cuts off the file's last byte. The byte is there in the buffer, but it lies
    // outside the stretch, so the size in the header no longer fits.
    EXPECT_EQ(file->OpenFromMemory(outer.data(), outer.size(), 0, 64, int64_t(64 + inner.size() - 1)), kSerializedFileLoadFailed);
    file->Release();
}

TEST_F(SerializedFileTest, AbsentIdentifiersReadNothing)
{
    OpenedFile opened(WriteWithPython(SampleDescription(17, false, 1)));
    ASSERT_EQ(opened.result, kSerializedFileLoadSucceeded);
    bool ok = true;
    // The file holds only identifier 1.
    TestAsset* asset = Read(*opened.file, 2, nullptr, &ok);
    EXPECT_FALSE(ok);
    // The lookup fails before the object is touched, so it has not even been reset.
    EXPECT_EQ(asset->resetCount, 0);
    EXPECT_FALSE(opened.file->IsAvailable(2));
    EXPECT_EQ(opened.file->GetType(2), nullptr);
}

TEST_F(SerializedFileTest, RetainKeepsTheFileUntilTheLastRelease)
{
    OpenedFile opened(WriteWithPython(SampleDescription(17, false, 1)));
    // OpenedFile already holds the reference that came with Create. This pair adds one and drops
    // it again, so the file must still be usable, and the destructor's release is the last.
    opened.file->Retain();
    opened.file->Release();
    EXPECT_TRUE(opened.file->IsAvailable(1));
}

// Fields written after an object's own follow the class's fields in the tree of a type of their
// own (told apart by its script type) and in the object's data; the class still reads its values
// from it, through the stored tree.
// A field the class no longer has is skipped through its stored node. A record of fixed size with
// an aligning field inside is marked as such (meta 0x8000) by writers, so the skip walks its
// fields and their padding instead of taking its unpadded size as the bytes to pass.
TEST_F(SerializedFileTest, ARetiredRecordWithPaddingInsideIsSkippedWhole)
{
    // The first record takes 8 bytes, a bool with 3 of padding and an int, where its fields alone
    // add up to 5. The second nests the same record and adds a byte, to show that the padding is
    // also found one level down.
    const char* const retired[] = {
        R"({"name": "m_Retired", "type": "Retired", "fields": [{"name": "m_On", "type": "bool", "align": true}, {"name": "m_Count", "type": "int"}]})",
        R"({"name": "m_Retired", "type": "Outer", "fields": [{"name": "m_Inner", "type": "Inner", "fields": [)"
        R"({"name": "m_On", "type": "bool", "align": true}, {"name": "m_Count", "type": "int"}]}, {"name": "m_Tail", "type": "UInt8"}]})",
    };
    const char* const values[] = {R"({"m_On": 1, "m_Count": 77})", R"({"m_Inner": {"m_On": 1, "m_Count": 77}, "m_Tail": 9})"};
    for (int i = 0; i < 2; ++i)
    {
        SCOPED_TRACE(retired[i]);
        std::string fields = kTestAssetFieldsJson;
        // Placed right after m_Int, so that all the remaining fields depend on the skip. Passing
        // only 5 bytes of the first record would start m_Short inside m_Count, whose nonzero value
        // would show.
        fields.insert(fields.find("{\"name\": \"m_Short\""), std::string(retired[i]) + ", ");
        std::string objectValues = SampleValuesJson(0);
        // Position 1 is just behind the opening brace.
        objectValues.insert(1, std::string("\"m_Retired\": ") + values[i] + ", ");
        const std::string description = "{\"version\": 17, \"types\": [{\"classID\": 30101, \"className\": \"TestAsset\", \"fields\": " + fields +
                                        "}], \"objects\": [{\"id\": 1, \"type\": 0, \"values\": " + objectValues + "}]}";
        OpenedFile opened(WriteWithPython(description));
        ASSERT_EQ(opened.result, kSerializedFileLoadSucceeded) << opened.file->GetFailureReason();
        bool throughTree = false;
        ExpectSample(*Read(*opened.file, 1, &throughTree), 0);
        EXPECT_TRUE(throughTree);
    }
}

TEST_F(SerializedFileTest, TrailingFieldsFollowTheObjectsOwnInTreeAndData)
{
    // Describe supplies the tree and Write the data, so both must pass the same fields in the same
    // order.
    struct Extra final : SerializedTrailingFields
    {
        int32_t value = 1234;
        void Describe(GenerateTypeTreeTransfer& transfer) override { transfer.Transfer(value, "m_Extra"); }
        void Write(StreamedBinaryWrite& transfer) override { transfer.Transfer(value, "m_Extra"); }
    } extra;
    TestAsset* plain = NewObject<TestAsset>();
    TestAsset* extended = NewObject<TestAsset>();
    m_Objects.push_back(plain);
    m_Objects.push_back(extended);
    // Both objects get the same sample, which leaves the trailing field as the only difference
    // between them.
    FillSample(*plain, 0);
    FillSample(*extended, 0);
    SerializedFileWriter writer;
    const int16_t script = writer.AddScriptType(0, 5);
    writer.AddObject(1, *plain);
    // The script index keeps this object's type apart from the plain one's. With a shared type,
    // one tree would have to describe two layouts.
    writer.AddObject(2, *extended, script, 0, &extra);
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    writer.WriteToBytes(bytes);

    OpenedFile opened(std::vector<uint8_t>(bytes.begin(), bytes.end()));
    ASSERT_EQ(opened.result, kSerializedFileLoadSucceeded) << opened.file->GetFailureReason();
    SerializedFile& file = *opened.file;
    ASSERT_EQ(file.GetTypes().size(), 2u);
    // The object table is in order of identifier, so entry 1 is object 2, the extended one.
    const TypeTableEntry& extendedType = file.GetTypes()[file.GetObjects()[1].typeIndex];
    ASSERT_NE(extendedType.tree, nullptr);
    EXPECT_EQ(extendedType.scriptTypeIndex, script);
    // Keeps the name of the last child of the root, because the trailing field has to come after
    // all of the class's own.
    std::string last;
    for (TypeTreeIterator child = extendedType.tree->Root().Children(); child; child = child.Next())
        last = child.GetName();
    EXPECT_EQ(last, "m_Extra");
    // The extra field is one int32_t, 4 bytes.
    EXPECT_EQ(file.GetObjects()[1].byteSize, file.GetObjects()[0].byteSize + 4u);

    // The same variable serves both reads, since Read sets it each time. The extended object's
    // tree has a field that the class lacks, so it is read through the tree, while the plain one
    // matches and is read directly.
    bool throughTree = false;
    ExpectSample(*Read(file, 2, &throughTree), 0);
    EXPECT_TRUE(throughTree);
    ExpectSample(*Read(file, 1, &throughTree), 0);
    EXPECT_FALSE(throughTree);
}
