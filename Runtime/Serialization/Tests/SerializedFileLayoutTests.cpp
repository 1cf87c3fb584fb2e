// Files whose stored layout differs from the running class's (read through the stored tree), the
// script references of old versions, files opened through the file system, and the dump tool.
#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/File.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/FileSystemTypes.h"
#include "Runtime/Transfer/NameConversionRegistry.h"
#include "Runtime/Serialization/PreloadData.h"
#include "Runtime/Serialization/SerializedFileWriter.h"
#include "Runtime/Transfer/StoredValueConversions.h"
#include "Runtime/Serialization/Tests/SerializedFileFixture.h"
#include "Runtime/Testing/ChildProcess.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/TemporaryFolder.h"
#include <cstdlib>

using namespace serializedfiletests;

namespace
{
// TestAsset's fields with one changed: `name` replaced by `replacement` (empty: left out).
std::string FieldsWith(const std::string& name, const std::string& replacement)
{
    // Edits the JSON as text. The name must be one of the listed fields, since a failed search is
    // not checked, and the first closing brace after it is taken as the field's end, so the field
    // may hold no nested object.
    std::string fields = kTestAssetFieldsJson;
    std::string key = "{\"name\": \"" + name + "\"";
    size_t start = fields.find(key);
    size_t end = fields.find('}', start) + 1;
    if (replacement.empty())
    {
        // Take the separator after the field with it.
        end = fields.find('{', end);
        return fields.substr(0, start) + fields.substr(end);
    }
    return fields.substr(0, start) + replacement + fields.substr(end);
}

// Describes one object, identifier 1, of the only type, with no externals or script types. The
// field list and the values are passed separately so that a test can make the stored layout differ
// from the class while the values stay those of a sample.
std::string Description(int version, bool bigEndian, const std::string& fields, const std::string& values)
{
    return "{\"version\": " + std::to_string(version) + ", \"bigEndian\": " + (bigEndian ? "true" : "false") +
           ", \"types\": [{\"classID\": 30101, \"className\": \"TestAsset\", \"fields\": " + fields + "}], \"objects\": [{\"id\": 1, \"type\": 0, \"values\": " +
           values + "}]}";
}

class SerializedFileLayouts : public SerializedFileTest
{
protected:
    void SetUp() override
    {
        // The base comes first because it prepares the test environment and the reference hooks.
        // The conversions are for the tests below that store a field under another type than the
        // class has.
        SerializedFileTest::SetUp();
        RegisterAllStoredValueConversions();
    }
};
}

TEST_F(SerializedFileLayouts, StoredTreeWithoutAFieldLeavesItAtItsDefault)
{
    for (bool bigEndian : {false, true})
    {
        SCOPED_TRACE(bigEndian ? "big-endian" : "little-endian");
        // The values still name m_Short, but the field list decides what the tree and the data
        // contain, so the class finds no node for it.
        OpenedFile opened(WriteWithPython(Description(17, bigEndian, FieldsWith("m_Short", ""), SampleValuesJson(2))));
        ASSERT_EQ(opened.result, kSerializedFileLoadSucceeded) << opened.file->GetFailureReason();
        bool throughTree = false;
        TestAsset* asset = Read(*opened.file, 1, &throughTree);
        EXPECT_TRUE(throughTree);
        // One reset during the read is what gives the missing field its default, instead of
        // whatever the object held before.
        EXPECT_EQ(asset->resetCount, 1);
        EXPECT_EQ(asset->m_Short, 0);
        // Puts in the sample's own value, -300 - 2, so that ExpectSample can check that the fields
        // around the gap were read correctly.
        asset->m_Short = int16_t(-302);
        ExpectSample(*asset, 2);
    }
}

TEST_F(SerializedFileLayouts, RenamedFieldReadsFromItsOldName)
{
    // The conversion is registered for the class name, from the stored name to the current one. It
    // has to be in place before the read, which looks the fields up by name.
    RegisterAllowNameConversion("TestAsset", "m_OldInt", "m_Int");
    std::string values = SampleValuesJson(1);
    // The 7 characters are m_Int with both its quotes. The field list and the values must be
    // renamed alike, or the value would belong to no stored field.
    values.replace(values.find("\"m_Int\""), 7, "\"m_OldInt\"");
    OpenedFile opened(WriteWithPython(Description(17, false, FieldsWith("m_Int", "{\"name\": \"m_OldInt\", \"type\": \"int\"}"), values)));
    ASSERT_EQ(opened.result, kSerializedFileLoadSucceeded);
    ExpectSample(*Read(*opened.file, 1), 1);
}

TEST_F(SerializedFileLayouts, IntStoredWhereAFloatIsExpectedConverts)
{
    std::string values = SampleValuesJson(0);
    // The 14 characters cover the key, the colon and 0.5. A negative whole number tells conversion
    // from copying: the bits of the int -7 taken as a float are not a number, and would not
    // compare equal to -7.0.
    values.replace(values.find("\"m_Float\": 0.5"), 14, "\"m_Float\": -7");
    for (bool bigEndian : {false, true})
    {
        OpenedFile opened(WriteWithPython(Description(13, bigEndian, FieldsWith("m_Float", "{\"name\": \"m_Float\", \"type\": \"int\"}"), values)));
        ASSERT_EQ(opened.result, kSerializedFileLoadSucceeded);
        TestAsset* asset = Read(*opened.file, 1);
        EXPECT_EQ(asset->m_Float, -7.0f);
        // Back to sample 0's value, so that the remaining fields can be checked together,
        // including those stored after the converted one.
        asset->m_Float = 0.5f;
        ExpectSample(*asset, 0);
    }
}

// Version 3 stores no meta flags, so no class that aligns matches its trees: every object goes
// through its stored tree, which still knows the field sizes.
TEST_F(SerializedFileLayouts, Version3FilesReadThroughTheirTrees)
{
    // The two objects have identifiers 1 and 3, so identifier 3 below is sample 1: m_Int is -70000
    // - 1 and m_Short is -300 - 1.
    OpenedFile opened(WriteWithPython(SampleDescription(3, true, 2)));
    ASSERT_EQ(opened.result, kSerializedFileLoadSucceeded);
    bool throughTree = false;
    TestAsset* asset = Read(*opened.file, 3, &throughTree);
    EXPECT_TRUE(throughTree);
    // Fields up to the first one the writer aligned after; the tree cannot say where later ones lie.
    EXPECT_EQ(asset->m_Int, -70001);
    EXPECT_EQ(asset->m_Short, -301);
}

TEST_F(SerializedFileLayouts, StoredTreeAskingForMoreThanTheObjectReadsNoNeighbour)
{
    // The stored object ends 8 bytes early: its reference's path id lies where the next object's
    // bytes begin.
    LogCapture log;
    // A field the class lacks makes the stored tree differ from the class's, so the object is read
    // through the tree. It goes before m_Ref, which therefore stays last in the object, where the
    // missing bytes are.
    std::string fields = FieldsWith("m_Ref", "{\"name\": \"m_Extra\", \"type\": \"SInt64\"}, {\"name\": \"m_Ref\", \"type\": \"PPtr<Object>\"}");
    // The reference takes 12 bytes, 4 for the file and 8 for the path id. A size 8 bytes smaller
    // leaves the file part inside the object and the path id outside it.
    std::string description = "{\"version\": 17, \"types\": [{\"classID\": 30101, \"className\": \"TestAsset\", \"fields\": " + fields +
                              "}], \"objects\": [{\"id\": 1, \"type\": 0, \"sizeDelta\": -8, \"values\": " + SampleValuesJson(0) +
                              "}, {\"id\": 2, \"type\": 0, \"values\": " + SampleValuesJson(1) + "}]}";
    OpenedFile opened(WriteWithPython(description));
    ASSERT_EQ(opened.result, kSerializedFileLoadSucceeded);
    TestAsset* asset = Read(*opened.file, 1);
    // Reading on into object 2 would give some other reference. The path id has to count as
    // absent, which leaves none.
    EXPECT_EQ(asset->m_Ref.GetInstanceID(), kInstanceIDNone);
    // Restores sample 0's reference, so that the check below shows the fields before the cut were
    // not disturbed.
    asset->m_Ref.SetInstanceID(ReferenceHooks::ToInstanceID(1, 10));
    ExpectSample(*asset, 0);
    EXPECT_TRUE(log.Contains("Mismatched serialization in the builtin class 'TestAsset'.")) << log.All();
}

// Versions up to 10 keep a script object's script in its data; it is found through the stored tree.
TEST_F(SerializedFileLayouts, OldVersionsTakeTheScriptFromTheObjectData)
{
    std::string fields = "[{\"name\": \"m_GameObject\", \"type\": \"PPtr<GameObject>\"}, {\"name\": \"m_Enabled\", \"type\": \"UInt8\", \"align\": true}, "
                         "{\"name\": \"m_Script\", \"type\": \"PPtr<MonoScript>\"}]";
    for (int version : {5, 9, 10})
    {
        SCOPED_TRACE(version);
        // Both objects name the same script, in file 1, which is the first external. The second
        // object leaves m_Enabled and m_GameObject without values, so the script has to be found
        // by its place in the tree and not by what precedes it.
        auto describe = [&](const std::string& f, int64_t scriptID, const char* guid) {
            return "{\"version\": " + std::to_string(version) + ", \"types\": [{\"classID\": 114, \"className\": \"MonoBehaviour\", \"fields\": " + f +
                   "}], \"externals\": [{\"path\": \"library/x\", \"guid\": " + guid + "}], \"objects\": [{\"id\": 1, \"type\": 0, \"values\": "
                   "{\"m_Enabled\": 1, \"m_Script\": [1, " + std::to_string(scriptID) + "]}}, {\"id\": 2, \"type\": 0, \"values\": {\"m_Script\": [1, " +
                   std::to_string(scriptID) + "]}}]}";
        };
        {
            OpenedFile opened(WriteWithPython(describe(fields, 33, "[1, 1, 1, 1]")));
            ASSERT_EQ(opened.result, kSerializedFileLoadSucceeded) << opened.file->GetFailureReason();
            // Two objects with one script share a single reference, which is built while the file
            // opens, since the description lists no script types.
            ASSERT_EQ(opened.file->GetScriptTypes().size(), 1u);
            EXPECT_EQ(opened.file->GetScriptTypes()[0], (ScriptTypeReference{1, 33}));
            const RTTI* type = nullptr;
            ScriptTypeReference script;
            MemLabelIdentifier label;
            ASSERT_TRUE(opened.file->GetObjectInfo(2, type, script, label));
            // The script belongs to the object's type information, while its class stays the
            // MonoBehaviour of the type table.
            EXPECT_EQ(script, (ScriptTypeReference{1, 33}));
            EXPECT_EQ(type->persistentTypeID, 114);
        }
        {
            // The default resources' script 12000 was the terrain.
            OpenedFile opened(WriteWithPython(describe(fields, 12000, "[0, 0, 14, 0]")));
            ASSERT_EQ(opened.result, kSerializedFileLoadSucceeded);
            ASSERT_NE(opened.file->GetType(1), nullptr);
            // Here the script decides the class: the type table says 114, yet the object is
            // reported as 218. Both the guid and the identifier differ from the case above.
            EXPECT_EQ(opened.file->GetType(1)->persistentTypeID, 218);
        }
        // Captured only from here on, so that the message can come from no open but the failing
        // one.
        LogCapture log;
        // The tree has no m_Script field, although the values mention one. The whole open fails,
        // as no script can be determined for these objects.
        OpenedFile opened(WriteWithPython(describe("[{\"name\": \"m_Other\", \"type\": \"int\"}]", 33, "[1, 1, 1, 1]")));
        EXPECT_EQ(opened.result, kSerializedFileLoadFailed);
        EXPECT_TRUE(log.Contains("Script extraction failure"));
    }
}

TEST_F(SerializedFileLayouts, OpensThroughTheFileSystem)
{
    // The memory file system has to be acquired before a path under mem:/ can be written or
    // opened. The end of the test takes everything down in the reverse order, after both files
    // have been released.
    FileSystem* fileSystem = CreateFileSystem();
    ASSERT_NE(fileSystem->AcquireMemoryFileSystem(), nullptr);
    CreateAsyncReadManager();
    std::vector<TestAsset*> samples;
    SerializedFileWriter writer(17, true);
    for (int i = 0; i < 40; ++i)
    {
        TestAsset* sample = NewObject<TestAsset>();
        m_Objects.push_back(sample);
        FillSample(*sample, i);
        // Identifiers run from 10 to 49, so sample i is object 10 + i. Forty objects of differing
        // length make the data much longer than one of the 64-byte blocks used below.
        writer.AddObject(10 + i, *sample);
    }
    ASSERT_TRUE(writer.WriteToFile("mem:/level0"));

    // Small blocks so that objects and the metadata straddle block ends.
    SerializedFile* file = SerializedFile::Create();
    ASSERT_EQ(file->Open("mem:/level0", ResourceImageGroup(), 64, 0, 0), kSerializedFileLoadSucceeded);
    EXPECT_EQ(file->GetPathName(), "mem:/level0");
    for (int i = 0; i < 40; ++i)
        ExpectSample(*Read(*file, 10 + i), i);
    file->Release();

    SerializedFile* missing = SerializedFile::Create();
    EXPECT_EQ(missing->Open("mem:/nothing", ResourceImageGroup(), 7168, 0, 0), kSerializedFileLoadFailed);
    // A failed open still leaves an object from Create, which has to be released.
    missing->Release();
    // Reads go through this manager, so it is destroyed only after the last file is released, and
    // before the file systems under it.
    DestroyAsyncReadManager();
    fileSystem->ReleaseMemoryFileSystem();
    DestroyFileSystem();
}

// The dump tool shows both writers' files with the same content.
TEST_F(SerializedFileLayouts, DumpToolPrintsFilesOfBothWriters)
{
    const char* tool = getenv("TOVAN_SERIALIZEDFILE_DUMP");
    // CTest names the dump tool; runs outside CTest (the thread-sanitizer pass) have no tool built.
    if (tool == nullptr)
        GTEST_SKIP() << "TOVAN_SERIALIZEDFILE_DUMP is not set";
    TemporaryFolder folder;
    std::vector<uint8_t> python = WriteWithPython(SampleDescription(15, true, 2));
    folder.WriteFile("python", std::string(python.begin(), python.end()));
    SerializedFileWriter writer(15, true);
    // Repeats by hand what SampleDescription puts into the Python file: the same external, script
    // type and identifiers 1 and 3. The two outputs are searched for the same strings, so a change
    // there is needed here too.
    writer.AddExternalReference("library/other", GUID(1, 2, 3, 4), 3);
    writer.AddScriptType(1, 77);
    for (int i = 0; i < 2; ++i)
    {
        TestAsset* sample = NewObject<TestAsset>();
        m_Objects.push_back(sample);
        FillSample(*sample, i);
        writer.AddObject(1 + 2 * i, *sample);
    }
    dynamic_array<uint8_t> engine(kMemTempAlloc);
    writer.WriteToBytes(engine);
    // Built from iterators and not from a C string, because the bytes contain zeros that would end
    // it early.
    folder.WriteFile("engine", std::string(engine.begin(), engine.end()));

    for (const char* name : {"python", "engine"})
    {
        SCOPED_TRACE(name);
        ChildResult result = RunProgram(tool, {folder.Join(name)});
        EXPECT_EQ(result.exitCode, 0) << result.output;
        // Script types are numbered from 0 but externals from 1, since file index 0 in a reference
        // means the file itself. The script type's file 1 is thus library/other.
        for (const char* expected : {"format version 15", "byte order big-endian", "engine version \"2017.2.0b11\"", "Types (1)",
                                     "(id 30101)", "Base Type:TestAsset", "\tm_Text Type:string ByteSize:-1", "Objects (2)", "id 3 start",
                                     "Script types (1)", "[0] file 1 id 77", "[1] \"library/other\" kind 3 guid 00000001 00000002 00000003 00000004"})
            EXPECT_NE(result.output.find(expected), std::string::npos) << expected << "\n" << result.output;
    }
    folder.WriteFile("broken", "not a serialized file at all");
    ChildResult broken = RunProgram(tool, {folder.Join("broken")});
    // Bad input must end in an ordinary exit code and a message, which a crash would not give.
    EXPECT_EQ(broken.exitCode, 1);
    EXPECT_NE(broken.output.find("not a readable serialized file"), std::string::npos);
}

// The dump tool links the engine's classes whole: it knows them without naming any, and prints an
// object written by the engine through the object's own class.
TEST_F(SerializedFileLayouts, DumpToolPrintsEngineObjectsThroughTheirClasses)
{
    const char* tool = getenv("TOVAN_SERIALIZEDFILE_DUMP");
    if (tool == nullptr)
        GTEST_SKIP() << "TOVAN_SERIALIZEDFILE_DUMP is not set";
    ChildResult classes = RunProgram(tool, {"--classes"});
    EXPECT_EQ(classes.exitCode, 0) << classes.output;
    // Each string spans a whole line, newlines included, so that an identifier or a base class
    // matches exactly and not as a part of a longer one.
    for (const char* expected : {"\n  1 GameObject : EditorExtension\n", "\n  2 Component : EditorExtension\n", "\n  4 Transform : Component\n",
                                 "\n  8 Behaviour : Component\n", "\n  150 PreloadData : NamedObject\n"})
        EXPECT_NE(classes.output.find(expected), std::string::npos) << expected << "\n" << classes.output;
    EXPECT_EQ(classes.output.find("Test"), std::string::npos) << "no test class is linked into the tool";

    PreloadData* preload = NewObject<PreloadData>();
    m_Objects.push_back(preload);
    preload->SetName("preload list");
    // Only entry 1 differs from the rest, which is enough to show that the elements print in
    // order.
    for (int i = 0; i < 20; ++i)
        preload->GetDependencies().push_back(ConstantString(i == 1 ? "level1" : "sharedassets0.assets"));
    TemporaryFolder folder;
    for (bool bigEndian : {false, true})
    {
        SCOPED_TRACE(bigEndian);
        SerializedFileWriter writer(17, bigEndian);
        writer.AddObject(1, *preload);
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        writer.WriteToBytes(bytes);
        folder.WriteFile("preload", std::string(bytes.begin(), bytes.end()));
        ChildResult result = RunProgram(tool, {folder.Join("preload"), "--no-trees"});
        EXPECT_EQ(result.exitCode, 0) << result.output;
        // A long array prints its first 16 elements, [0] to [15], and then dots, while the heading
        // still gives the full count of 20. The check for [16] below makes sure that the cut comes
        // no later.
        for (const char* expected : {"Object values\n  id 1 PreloadData\n", "    m_Name \"preload list\"\n", "    m_Assets (vector)\n      Array (0 elements)\n",
                                     "    m_Dependencies (vector)\n      Array (20 elements)\n        [0] \"sharedassets0.assets\"\n        [1] \"level1\"\n",
                                     "        [15] \"sharedassets0.assets\"\n        ...\n"})
            EXPECT_NE(result.output.find(expected), std::string::npos) << expected << "\n" << result.output;
        EXPECT_EQ(result.output.find("[16]"), std::string::npos) << result.output;
    }
}

// References print as the file stores them, resolved through the file's own reference table as the
// player resolves them: targets in the file and in a file it names stay apart, and a null one stays
// null. (Read without that table, every reference printed as null.)
TEST_F(SerializedFileLayouts, DumpToolPrintsReferencesAsTheFileStoresThem)
{
    const char* tool = getenv("TOVAN_SERIALIZEDFILE_DUMP");
    if (tool == nullptr)
        GTEST_SKIP() << "TOVAN_SERIALIZEDFILE_DUMP is not set";
    // Of the four references, two point into the file, one into its first external, and one is
    // null. Objects 2 and 3 are not in the file, so the tool has to print a reference without
    // finding its target.
    const std::string description =
        "{\"version\": 17, \"externals\": [{\"path\": \"sharedassets0.assets\", \"guid\": [0, 0, 0, 0], \"kind\": 0}],"
        " \"types\": [{\"classID\": 150, \"className\": \"PreloadData\", \"fields\": [{\"name\": \"m_Name\", \"type\": \"string\"},"
        " {\"name\": \"m_Assets\", \"type\": \"vector\", \"align\": true, \"array\": {\"type\": \"PPtr<Object>\"}},"
        " {\"name\": \"m_Dependencies\", \"type\": \"vector\", \"align\": true, \"array\": {\"type\": \"string\"}}]}],"
        " \"objects\": [{\"id\": 1, \"type\": 0, \"values\": {\"m_Name\": \"refs\", \"m_Assets\": [[0, 2], [0, 3], [1, 7], [0, 0]]}}]}";
    std::vector<uint8_t> bytes = WriteWithPython(description);
    TemporaryFolder folder;
    folder.WriteFile("refs", std::string(bytes.begin(), bytes.end()));
    ChildResult result = RunProgram(tool, {folder.Join("refs"), "--no-trees"});
    EXPECT_EQ(result.exitCode, 0) << result.output;
    // Builds the exact lines of one array element, indentation included. Joined into one search
    // string, the four elements must appear directly after one another and in the stored order.
    auto reference = [](int index, int fileID, int pathID) {
        return "        [" + std::to_string(index) + "] (PPtr<Object>)\n          m_FileID " + std::to_string(fileID) + "\n          m_PathID " +
               std::to_string(pathID) + "\n";
    };
    EXPECT_NE(result.output.find(reference(0, 0, 2) + reference(1, 0, 3) + reference(2, 1, 7) + reference(3, 0, 0)), std::string::npos)
        << result.output;
}
