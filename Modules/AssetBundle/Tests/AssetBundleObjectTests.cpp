/*
 * Checks how a bundle object is stored, read back and searched, and which bundles a build refuses.
 * Two classes declared here write the older stored layouts, which are then read into today's
 * AssetBundle, and a Python writer produces versions 1 and 2 again from JSON. Searches by short
 * name or asset id go through tables derived from the container, so tests that fill it by hand
 * call BuildLookupTables before such a search. The last tests store files under "mem:" paths and
 * compare their class and script hashes with those in the build settings.
 */
#include <gtest/gtest.h>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include "Modules/AssetBundle/AssetBundle.h"
#include "Modules/AssetBundle/AssetBundleNames.h"
#include "Runtime/Objects/IdMap.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/SerializeToMemory.h"
#include "Runtime/Serialization/SerializedFile.h"
#include "Runtime/Serialization/SerializedFileWriter.h"
#include "Runtime/Settings/BuildSettings.h"
#include "Runtime/Testing/ChildProcess.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/Objects/ObjectTestClasses.h"
#include "Runtime/Testing/Objects/StoredLayoutSupport.h"
#include "Runtime/Testing/Serialization/PersistentManagerTestSupport.h"
#include "Runtime/Testing/SerializedFileWriterTool.h"
#include "Runtime/Testing/TemporaryFolder.h"
#include "Runtime/Transfer/Transfer.h"

namespace bundletests
{
// The first stored layout: paths straight to objects, no preload table.
class AssetBundleVersion1 : public NamedObject
{
    DECLARE_OBJECT_CLASS(AssetBundleVersion1, NamedObject)
public:
    using Super::Super;
    // A multimap, because one path may hold several objects. The reading test stores
    // "assets/rock.png" twice.
    std::multimap<core::string, PPtr<Object>, ResourcePathLess> m_Container;
    PPtr<Object> m_MainAsset;
};
// The order of the transfers is the stored layout. These lines must stay as they are when
// AssetBundle changes, or the test no longer covers version 1.
template<class TransferFunction>
void AssetBundleVersion1::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // The number goes into the stored type tree, where a reader can tell the old layout from
    // today's version 3.
    transfer.SetVersion(1);
    TRANSFER(m_Container);
    TRANSFER(m_MainAsset);
}
IMPLEMENT_OBJECT_CLASS(AssetBundleVersion1, {.persistentTypeID = kFirstTestPersistentTypeID + 1421})
IMPLEMENT_TRANSFERS(AssetBundleVersion1)

// The second: today's fields but the compatibility number and the path flags.
class AssetBundleVersion2 : public NamedObject
{
    DECLARE_OBJECT_CLASS(AssetBundleVersion2, NamedObject)
public:
    using Super::Super;
    dynamic_array<PPtr<Object>> m_PreloadTable;
    AssetBundle::Container m_Container;
    AssetInfo m_MainAsset;
    // Any value other than 0 would do. The reading test expects 0 in the new bundle, which shows
    // that this number is not taken over.
    uint32_t m_RuntimeCompatibility = 7;
    ConstantString m_AssetBundleName;
};
template<class TransferFunction>
void AssetBundleVersion2::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    // The align flag belongs to the layout as much as the order does, since it decides where the
    // next field starts.
    TRANSFER_WITH_FLAGS(m_PreloadTable, kAlignBytesFlag);
    TRANSFER(m_Container);
    TRANSFER(m_MainAsset);
    TRANSFER(m_RuntimeCompatibility);
    TRANSFER_WITH_FLAGS(m_AssetBundleName, kAlignBytesFlag);
}
IMPLEMENT_OBJECT_CLASS(AssetBundleVersion2, {.persistentTypeID = kFirstTestPersistentTypeID + 1422})
IMPLEMENT_TRANSFERS(AssetBundleVersion2)

// The class whose stored hashes are per script; the scripting runtime's own is not in this program.
class MonoBehaviour : public Object
{
    // Declared without a transfer, as the class has no fields of its own. The script hash test
    // needs just an object whose type is treated as a script.
    DECLARE_OBJECT_CLASS_WITHOUT_TRANSFER(MonoBehaviour, Object)
public:
    using Super::Super;
};
IMPLEMENT_OBJECT_CLASS(MonoBehaviour, {.persistentTypeID = kFirstTestPersistentTypeID + 1424})
}

using namespace bundletests;

namespace
{
// index and size give the start and length of the asset's run in the preload table.
AssetInfo Info(int32_t index, int32_t size, InstanceID asset)
{
    AssetInfo info;
    info.preloadIndex = index;
    info.preloadSize = size;
    info.asset.SetInstanceID(asset);
    return info;
}

// Puts the entry into the container and nowhere else. Until BuildLookupTables runs again, short
// names and asset ids do not lead to it.
void AddEntry(AssetBundle& bundle, const char* path, const AssetInfo& info)
{
    bundle.GetContainer().insert(AssetBundle::Entry(path, info));
}

size_t Count(const AssetBundle::Range& range)
{
    return size_t(std::distance(range.first, range.second));
}

// Builds the bundle that many of the tests below share: one path with two assets, a second path
// with the same short name "rock", and a preload table of three objects. The caller destroys it.
AssetBundle* MakeBundle()
{
    testclasses::EnsureObjectModel();
    AssetBundle* bundle = NewObject<AssetBundle>();
    bundle->SetName("b");
    bundle->SetAssetBundleName("textures");
    bundle->GetDependenciesForWriting().push_back(ConstantString("shared"));
    // The loop fills the table with -10, -12 and -14. The expected ids in the preload test follow
    // from these values.
    bundle->GetPreloadTable().resize_initialized(3);
    for (int32_t i = 0; i < 3; ++i)
        bundle->GetPreloadTable()[size_t(i)].SetInstanceID(-(10 + 2 * i));
    // This slice is {-10, -12}. The next entry has the same path and the slice {-14}, and the
    // model has {-12, -14}, so the slices overlap in the table.
    AddEntry(*bundle, "assets/textures/rock.png", Info(0, 2, -10));
    AddEntry(*bundle, "assets/textures/rock.png", Info(2, 1, -14));
    AddEntry(*bundle, "assets/models/rock.fbx", Info(1, 2, -12));
    bundle->SetMainAsset(Info(0, 1, -10));
    // Has to come last, because the tables are derived from the container entries added above.
    bundle->BuildLookupTables();
    return bundle;
}
}

TEST(AssetBundleObject, WrittenBundleReadsBackEqualWithItsLayout)
{
    AssetBundle* bundle = MakeBundle();
    // A new bundle carries compatibility number 1, which CheckRuntimeCompatibility accepts further
    // down. Bundles of the older layouts end up with 0.
    EXPECT_EQ(bundle->GetRuntimeCompatibility(), 1u);
    dynamic_array<uint8_t> bytes;
    WriteObjectToByteArray(*bundle, bytes);
    AssetBundle* copy = NewObject<AssetBundle>();
    ASSERT_TRUE(ReadObjectFromByteArray(*copy, bytes));
    EXPECT_TRUE(SerializedDataEqual(*bundle, *copy));
    EXPECT_STREQ(copy->GetAssetBundleName(), "textures");
    ASSERT_EQ(copy->GetDependencies().size(), 1u);
    // Equal keys keep their stream order.
    const AssetBundle::Range rock = copy->GetPathRange("assets/textures/rock.png");
    ASSERT_EQ(Count(rock), 2u);
    // -10 was inserted before -14 under the same key, and writing and reading must not swap them.
    EXPECT_EQ(rock.first->second.asset.GetInstanceID(), -10);
    EXPECT_EQ(std::next(rock.first)->second.asset.GetInstanceID(), -14);

    TypeTree tree;
    GenerateObjectTypeTree(*bundle, tree);
    const std::string described = storedlayout::DescribeTree(tree);
    const char* const order[] = {"m_Name:string", "m_PreloadTable:vector", "m_Container:map", "first:string", "second:AssetInfo",
        "preloadIndex:int", "preloadSize:int", "asset:PPtr<Object>", "m_MainAsset:AssetInfo", "m_RuntimeCompatibility:unsigned int",
        "m_AssetBundleName:string", "m_Dependencies:vector", "m_IsStreamedSceneAssetBundle:bool", "m_PathFlags:int"};
    // The search moves forward from one field to the next, so a field that is present but stored
    // too early fails as well.
    size_t at = 0;
    for (const char* field : order)
    {
        const size_t found = described.find(field, at);
        ASSERT_NE(found, std::string::npos) << field << "\n" << described;
        at = found;
    }
    // The stored tree names version 3, one above the older layout with the highest number.
    EXPECT_NE(described.find(" v=3"), std::string::npos) << described;
    DestroySingleObject(bundle);
    DestroySingleObject(copy);
}

TEST(AssetBundleObject, OlderLayoutsReadWithoutTheFieldsTheyLack)
{
    testclasses::EnsureObjectModel();
    AssetBundleVersion1* first = NewObject<AssetBundleVersion1>();
    PPtr<Object> rock;
    rock.SetInstanceID(-20);
    first->m_Container.insert(std::make_pair(core::string("assets/rock.png"), rock));
    // A second entry under the same path, this time with a null object. It must survive the
    // reading, which is why two entries are expected.
    first->m_Container.insert(std::make_pair(core::string("assets/rock.png"), PPtr<Object>()));
    first->m_MainAsset = rock;
    storedlayout::StoredObject stored1;
    storedlayout::Store(*first, stored1);
    AssetBundle* bundle = NewObject<AssetBundle>();
    // Reads by the stored tree instead of by today's field order, so fields are matched by what
    // the old layout recorded.
    ASSERT_TRUE(storedlayout::SafeRead(stored1, *bundle));
    EXPECT_EQ(bundle->GetRuntimeCompatibility(), 0u);
    // The first layout has no path flags, and the value for a bundle without them is 3, which
    // turns on both kinds of short name.
    EXPECT_EQ(bundle->GetPathFlags(), 3);
    ASSERT_EQ(Count(bundle->GetAllEntries()), 2u);
    EXPECT_EQ(bundle->GetAllEntries().first->second.asset.GetInstanceID(), -20);
    // The old entry was a bare object pointer. It becomes the asset of the new entry, while the
    // preload slice stays empty.
    EXPECT_EQ(bundle->GetAllEntries().first->second.preloadSize, 0);
    // The main asset was also a bare pointer and is converted in the same way.
    EXPECT_EQ(bundle->GetMainAssetInfo().asset.GetInstanceID(), -20);
    core::string error;
    // The number is 0 here because the layout did not store one, and the check refuses the bundle
    // with a message that carries the name passed in.
    EXPECT_FALSE(bundle->CheckRuntimeCompatibility("b", error));
    EXPECT_EQ(error, "The AssetBundle 'b' could not be loaded because it is not compatible with this newer version of the Tovan runtime. Rebuild the AssetBundle to fix this error.");

    // The second layout: its compatibility number is not read, and without path flags both
    // short-name tables are built.
    AssetBundleVersion2* second = NewObject<AssetBundleVersion2>();
    second->m_Container.insert(AssetBundle::Entry("assets/textures/rock.png", Info(0, 0, -30)));
    second->m_AssetBundleName.AssignText("old", kMemString);
    storedlayout::StoredObject stored2;
    storedlayout::Store(*second, stored2);
    // The same bundle object is read into again, so nothing of the first layout may remain in it.
    ASSERT_TRUE(storedlayout::SafeRead(stored2, *bundle));
    // The stored value was 7. It is ignored, so bundles of this layout are refused just like those
    // of version 1.
    EXPECT_EQ(bundle->GetRuntimeCompatibility(), 0u);
    EXPECT_EQ(bundle->GetPathFlags(), 3);
    EXPECT_STREQ(bundle->GetAssetBundleName(), "old");
    // The test does not call BuildLookupTables here, so reading the object has to build the tables
    // itself.
    EXPECT_EQ(Count(bundle->GetPathRange("rock")), 1u);
    EXPECT_EQ(Count(bundle->GetPathRange("rock.png")), 1u);

    // Today's layout read through its tree keeps everything.
    AssetBundle* current = MakeBundle();
    storedlayout::StoredObject stored3;
    storedlayout::Store(*current, stored3);
    ASSERT_TRUE(storedlayout::SafeRead(stored3, *bundle));
    EXPECT_EQ(bundle->GetRuntimeCompatibility(), 1u);
    EXPECT_TRUE(bundle->CheckRuntimeCompatibility("b", error));
    // error still held the message from the refused bundle above, so a check that passes has to
    // empty it.
    EXPECT_TRUE(error.empty());
    for (Object* object : {(Object*)first, (Object*)second, (Object*)bundle, (Object*)current})
        DestroySingleObject(object);
}

// The dump tool, which reads a file's own stored tree, shows the engine's version-3 layout: every
// field of the class in order, with its type name.
TEST(AssetBundleObject, TheDumpToolShowsTheWrittenFieldsInOrder)
{
    // The path of the tool comes from the environment. Without it the test is skipped instead of
    // failing.
    const char* tool = getenv("TOVAN_SERIALIZEDFILE_DUMP");
    // CTest names the dump tool; runs outside CTest (the thread-sanitizer pass) have no tool built.
    if (tool == nullptr)
        GTEST_SKIP() << "TOVAN_SERIALIZEDFILE_DUMP is not set";
    testclasses::EnsureObjectModel();
    AssetBundle* bundle = NewObject<AssetBundle>();
    bundle->SetName("b");
    bundle->SetAssetBundleName("textures");
    bundle->GetDependenciesForWriting().push_back(ConstantString("shared"));
    // One entry with no asset is enough to make the container's nested fields part of the test.
    AddEntry(*bundle, "assets/textures/rock.png", Info(0, 0, kInstanceIDNone));
    SerializedFileWriter writer;
    // The bundle is stored under local id 1. The bytes are complete after WriteToBytes, so the
    // object can be destroyed before the tool runs.
    writer.AddObject(1, *bundle);
    dynamic_array<uint8_t> file(kMemTempAlloc);
    writer.WriteToBytes(file);
    DestroySingleObject(bundle);
    TemporaryFolder folder;
    // The bytes go through a std::string built from a range, because the file contains zero bytes
    // that would cut off a C string.
    folder.WriteFile("bundle", std::string(file.begin(), file.end()));

    const ChildResult result = RunProgram(tool, {folder.Join("bundle")});
    // The output is searched only after a clean exit. On failure the tool's own text is shown with
    // the assertion.
    ASSERT_EQ(result.exitCode, 0) << result.output;
    // Each field after the one before it; nested ones one tab deeper than their holder.
    const char* const order[] = {"Base Type:AssetBundle", "\tm_Name Type:string", "\tm_PreloadTable Type:vector", "\tm_Container Type:map",
        "\t\t\tfirst Type:string", "\t\t\tsecond Type:AssetInfo", "\t\t\t\tpreloadIndex Type:int", "\t\t\t\tpreloadSize Type:int",
        "\t\t\t\tasset Type:PPtr<Object>", "\tm_MainAsset Type:AssetInfo", "\tm_RuntimeCompatibility Type:unsigned int",
        "\tm_AssetBundleName Type:string", "\tm_Dependencies Type:vector", "\tm_IsStreamedSceneAssetBundle Type:bool", "\tm_PathFlags Type:int"};
    // As in the layout test above, the search continues from the last hit, which turns a list of
    // names into a check of their order.
    size_t at = 0;
    for (const char* field : order)
    {
        const size_t found = result.output.find(field, at);
        ASSERT_NE(found, std::string::npos) << field << "\n" << result.output;
        at = found;
    }
}

// Older bundles as the independent writer lays them out read without the fields they lack: no
// compatibility number (0, so they are refused), the first layout without preload slices.
TEST(AssetBundleObject, OlderLayoutsOfTheIndependentWriterRead)
{
    testclasses::EnsureObjectModel();
    const std::string reference = R"({"name": "asset", "type": "PPtr<Object>"})";
    // This is a complete JSON object for the AssetInfo type. The cases cut off its opening brace
    // with substr(1) and put a brace and a "name" member in front, so one description serves both
    // the container entry and the main asset.
    const std::string info = R"({"type": "AssetInfo", "fields": [{"name": "preloadIndex", "type": "int"}, {"name": "preloadSize", "type": "int"}, )" +
                             reference + "]}";
    const std::string name = R"({"name": "m_Name", "type": "string"})";
    // One older layout: fields describes its type tree and values the object stored with it, both
    // as JSON. The last two members hold what the bundle must contain after reading.
    struct Case
    {
        const char* what;
        int version;
        std::string fields;
        std::string values;
        int32_t preloadSize;
        const char* bundleName;
    };
    // Both cases store "assets/rock.png" twice. Version 1 gives bare object references and so
    // expects a preload size of 0 and no bundle name. Version 2 gives slices of size 1, the name
    // "old" and a compatibility number 7 that must not arrive.
    const Case cases[] = {
        {"version 1: paths straight to objects", 1,
            name + R"(, {"name": "m_Container", "type": "map", "array": {"type": "pair", "fields": [{"name": "first", "type": "string"}, )" +
                R"({"name": "second", "type": "PPtr<Object>"}]}}, {"name": "m_MainAsset", "type": "PPtr<Object>"})",
            R"({"m_Name": "b", "m_Container": [{"first": "assets/rock.png", "second": [0, 0]}, {"first": "assets/rock.png", "second": [0, 0]}]})", 0,
            ""},
        {"version 2: no path flags, its compatibility number not read", 2,
            name + R"(, {"name": "m_PreloadTable", "type": "vector", "align": true, "array": {"type": "PPtr<Object>"}},)" +
                R"( {"name": "m_Container", "type": "map", "array": {"type": "pair", "fields": [{"name": "first", "type": "string"}, )" +
                std::string(R"({"name": "second", )") + info.substr(1) + R"(]}}, {"name": "m_MainAsset", )" + info.substr(1) +
                R"(, {"name": "m_RuntimeCompatibility", "type": "unsigned int"}, {"name": "m_AssetBundleName", "type": "string", "align": true})",
            R"({"m_Name": "b", "m_PreloadTable": [[0, 0]], "m_Container": [{"first": "assets/rock.png", "second": {"preloadIndex": 0, "preloadSize": 1}},)"
            R"( {"first": "assets/rock.png", "second": {"preloadIndex": 0, "preloadSize": 1}}], "m_RuntimeCompatibility": 7, "m_AssetBundleName": "old"})",
            1, "old"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The file does not come from the engine's own writer, so a mistake shared by that writer
        // and the reader cannot hide here.
        const std::vector<uint8_t> file = WriteSerializedFileWithPython(std::string(R"({"types": [{"classID": 142, "className": "AssetBundle", "version": )") +
                                                                        std::to_string(c.version) + R"(, "fields": [)" + c.fields +
                                                                        R"(]}], "objects": [{"id": 1, "type": 0, "values": )" + c.values + "}]}");
        // Without a file there is nothing to open, so the test stops at this point.
        ASSERT_FALSE(file.empty());
        SerializedFile* serialized = SerializedFile::Create();
        ASSERT_EQ(serialized->OpenFromMemory(file.data(), file.size(), 0), kSerializedFileLoadSucceeded);
        AssetBundle* bundle = NewObject<AssetBundle>();
        const TypeTree* storedTree = nullptr;
        bool throughTree = false;
        LogCapture log;
        // The result is kept in a variable so that the serialized file is released whether or not
        // the read succeeded. The checks below use the bundle alone.
        const bool read = serialized->ReadObject(1, 0, true, &storedTree, &throughTree, *bundle);
        serialized->Release();
        EXPECT_TRUE(read);
        // The stored version differs from today's, so the reader must have gone through the file's
        // own tree instead of the current field order.
        EXPECT_TRUE(throughTree);
        // Missing fields are normal for an old bundle and must not produce a message.
        EXPECT_TRUE(log.Entries().empty()) << log.All();
        EXPECT_STREQ(bundle->GetName(), "b");
        EXPECT_EQ(bundle->GetRuntimeCompatibility(), 0u);
        EXPECT_EQ(bundle->GetPathFlags(), 3);
        EXPECT_STREQ(bundle->GetAssetBundleName(), c.bundleName);
        // Both entries of the one key, in stream order.
        ASSERT_EQ(Count(bundle->GetAllEntries()), 2u);
        for (auto entry = bundle->GetAllEntries().first; entry != bundle->GetAllEntries().second; ++entry)
        {
            EXPECT_EQ(entry->second.preloadIndex, 0);
            EXPECT_EQ(entry->second.preloadSize, c.preloadSize);
        }
        // Both entries share the short name "rock", and the tables for it were built by the read.
        EXPECT_EQ(Count(bundle->GetPathRange("rock")), 2u);
        DestroySingleObject(bundle);
    }
}

TEST(AssetBundleObject, AHugeStoredCountFailsWithoutAllocating)
{
    AssetBundle* bundle = MakeBundle();
    dynamic_array<uint8_t> bytes;
    WriteObjectToByteArray(*bundle, bytes);
    // Fixes the buffer at 200 bytes, far fewer than the count written below would need.
    bytes.resize_initialized(200, 0);
    // The preload table's count follows the name's length and characters.
    uint32_t nameLength = 0;
    std::memcpy(&nameLength, bytes.data(), 4);
    // Strings are padded to a multiple of 4. The name "b" has length 1, so the count sits at 4 +
    // ((1 + 3) & ~3) = 8.
    const size_t countAt = 4 + ((nameLength + 3) & ~3u);
    // The largest positive 32-bit count. It passes a test for negative values, so the reader has
    // to compare it with the bytes that are left.
    const int32_t huge = 0x7FFFFFFF;
    std::memcpy(bytes.data() + countAt, &huge, 4);
    AssetBundle* copy = NewObject<AssetBundle>();
    LogCapture log;
    EXPECT_FALSE(ReadObjectFromByteArray(*copy, bytes));
    // The table must not have been sized by the stored count before the read failed. A small
    // capacity is allowed, one near the count is not.
    EXPECT_LT(copy->GetPreloadTable().capacity(), 1000u);
    DestroySingleObject(bundle);
    DestroySingleObject(copy);
}

TEST(AssetBundleObject, PathsNamesAndFileNamesAsThePathFlagsAllow)
{
    AssetBundle* bundle = MakeBundle();
    // A key without a folder is still a container key, found by its whole text.
    AddEntry(*bundle, "looseasset", Info(0, 0, -16));
    // Backslashes and capitals are normalized before the search, so this finds the two entries of
    // "assets/textures/rock.png".
    EXPECT_EQ(Count(bundle->GetPathRange("Assets\\Textures\\Rock.PNG")), 2u);
    struct Case
    {
        int32_t flags;
        const char* query;
        size_t found;
    };
    // Flag 1 allows names without the extension, flag 2 file names with it, and 3 allows both.
    // "rock" then finds the two pictures and the model, 3 in all, while "rock.png" finds 2. Whole
    // container keys work under flags 0 and 3 alike. "textures/rock" finds nothing, because a part
    // of a folder path is not a short name.
    const Case cases[] = {
        {3, "rock", 3}, {3, "rock.png", 2}, {3, "textures/rock", 0}, {3, "rock.fbx", 1},
        {0, "rock", 0}, {0, "rock.png", 0}, {0, "assets/models/rock.fbx", 1}, {0, "LooseAsset", 1}, {3, "looseasset", 1},
        {1, "rock", 3}, {1, "rock.png", 0},
        {2, "rock", 0}, {2, "rock.png", 2},
    };
    for (const Case& c : cases)
    {
        // The flags decide which tables get built, so they are set first and the tables are
        // rebuilt for every case.
        bundle->SetPathFlags(c.flags);
        bundle->BuildLookupTables();
        EXPECT_EQ(Count(bundle->GetPathRange(c.query)), c.found) << "flags " << c.flags << " query " << c.query;
    }
    DestroySingleObject(bundle);
}

TEST(AssetBundleObject, PreloadSlicesAndTheirLimits)
{
    AssetBundle* bundle = MakeBundle();
    dynamic_array<int32_t> ids(kMemTempAlloc);
    // An asset under two paths answers with the first in key order ("assets/textures/rock.png"
    // sorts after "assets/models/rock.fbx", whose asset is another one).
    ASSERT_TRUE(bundle->GetPreloadData(-10, ids));
    // The entry for -10 has the slice from 0 of length 2, and the table starts with -10 and -12.
    // The asset itself is in the result because its slice lists it.
    EXPECT_EQ(ids.size(), 2u);
    EXPECT_EQ(ids[0], -10);
    EXPECT_EQ(ids[1], -12);
    // An id that the bundle does not contain gives false, and so does the null id 0. The list
    // keeps the two ids from before.
    EXPECT_FALSE(bundle->GetPreloadData(-99, ids));
    EXPECT_FALSE(bundle->GetPreloadData(0, ids));
    EXPECT_EQ(ids.size(), 2u);

    // A damaged slice: one error, nothing appended.
    AddEntry(*bundle, "assets/broken.png", Info(2, 0x7FFFFFFF, -40));
    // A start below 0 is out of range whatever its length. For the entry before it, 2 + 0x7FFFFFFF
    // does not fit into 32 bits, so the limit check must not rely on a 32-bit sum.
    AddEntry(*bundle, "assets/negative.png", Info(-1, 1, -42));
    bundle->BuildLookupTables();
    for (InstanceID id : {-40, -42})
    {
        LogCapture log;
        // The result is still true, since the asset does belong to the bundle. Only its slice is
        // rejected, with an error that names the bundle object.
        EXPECT_TRUE(bundle->GetPreloadData(id, ids));
        EXPECT_EQ(log.CountOfType(kLogTypeError), 1u) << log.All();
        EXPECT_TRUE(log.Contains("'b'"));
    }
    EXPECT_EQ(ids.size(), 2u);
    DestroySingleObject(bundle);
}

TEST(AssetBundleNames, FolderNamesAndMountPaths)
{
    // Pairs of a file name and the folder expected for it. The ending ".sharedAssets" is dropped,
    // so a scene and its shared assets get the same folder, while ".resS" stays in the name. The
    // prefix is compared with its case, which is why "cab-1" gets no folder.
    const char* const cases[][2] = {
        {"CAB", "CAB/"},
        {"CAB-0f3a", "CAB-0f3a/"},
        {"BuildPlayer-Level1.sharedAssets", "BuildPlayer-Level1/"},
        {"CustomAssetBundle-x.resS", "CustomAssetBundle-x.resS/"},
        {"cab-1", ""},
        {"globalgamemanagers", ""},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(GetArchiveFolderName(c[0]), c[1]) << c[0];
        // For a name without a folder the mount path is just "archive:/".
        EXPECT_EQ(GetArchiveMountPath(c[0]), core::string("archive:/") + c[1]) << c[0];
    }
    EXPECT_TRUE(IsAssetBundleArchiveFileName("BuildPlayer-Forest"));
    // The prefix alone is not enough for a scene archive; a dash and a name have to follow it.
    EXPECT_FALSE(IsAssetBundleArchiveFileName("BuildPlayer"));
    EXPECT_FALSE(IsAssetBundleArchiveFileName("cab-1"));
}

class AssetBundleLookupInFileTest : public persistenttests::PersistentManagerTest
{
};

TEST_F(AssetBundleLookupInFileTest, FindAssetSkipsTheNullEntryAndPicksTheFirstOfTheType)
{
    {
        persistenttests::FixtureFile fixture("mem:/bundle/CAB-1");
        fixture.Add<persistenttests::LinkedAsset>(1);
        fixture.Add<persistenttests::RecursiveAsset>(2);
        fixture.Add<persistenttests::LinkedAsset>(3);
    }
    PersistentManager& pm = StartManager();
    const InstanceID linked = pm.GetInstanceIDFromPathAndLocalID("mem:/bundle/CAB-1", 1);
    const InstanceID recursive = pm.GetInstanceIDFromPathAndLocalID("mem:/bundle/CAB-1", 2);
    const InstanceID later = pm.GetInstanceIDFromPathAndLocalID("mem:/bundle/CAB-1", 3);
    AssetBundle* bundle = NewObject<AssetBundle>();
    // The four entries share the short name "rock" and are visited in key order: a null asset, one
    // of the wrong type, then two that fit.
    AddEntry(*bundle, "a/rock.png", Info(0, 0, 0));
    AddEntry(*bundle, "b/rock.png", Info(0, 0, recursive));
    AddEntry(*bundle, "c/rock.png", Info(0, 0, linked));
    AddEntry(*bundle, "d/rock.png", Info(0, 0, later));
    bundle->BuildLookupTables();
    // Types come from the file without loading anything.
    EXPECT_EQ(bundle->GetAssetType(linked), persistenttests::LinkedAsset::GetTypeStatic());
    EXPECT_EQ(bundle->GetAssetType(recursive), persistenttests::RecursiveAsset::GetTypeStatic());
    // Asking for the types has left the object unloaded, so the types were read from the file's
    // own records.
    EXPECT_EQ(FindObjectInIdMap(linked), nullptr);
    // The search passes over the null entry in "a/" and the RecursiveAsset in "b/" and stops at
    // "c/". It returns the object itself, so the match is loaded at this point.
    Object* found = bundle->FindAsset("rock", persistenttests::LinkedAsset::GetTypeStatic());
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->GetInstanceID(), linked);
    // Entries with that name exist but none has this type, so the answer is null and not the
    // nearest match.
    EXPECT_EQ(bundle->FindAsset("rock", AssetBundle::GetTypeStatic()), nullptr);
    DestroySingleObject(bundle);
    DestroyLoaded({linked, recursive, later});
}

TEST_F(AssetBundleLookupInFileTest, StoredClassHashesAreCheckedAgainstThisBuild)
{
    {
        persistenttests::FixtureFile fixture("mem:/bundle/CAB-2");
        // Without type trees an object can be read just by this build's own layout, which is why
        // the class hashes matter for this file. The second file keeps its trees and serves as the
        // counterpart.
        fixture.GetWriter().SetTypeTreesEnabled(false);
        fixture.Add<persistenttests::LinkedAsset>(1);
    }
    {
        persistenttests::FixtureFile fixture("mem:/bundle/CAB-3");
        fixture.Add<persistenttests::LinkedAsset>(1);
    }
    PersistentManager& pm = StartManager();
    const InstanceID stored = pm.GetInstanceIDFromPathAndLocalID("mem:/bundle/CAB-2", 1);
    const InstanceID withTrees = pm.GetInstanceIDFromPathAndLocalID("mem:/bundle/CAB-3", 1);
    // Both objects are loaded before the hashes are compared, so the files are known to be
    // readable in themselves.
    ASSERT_NE(DereferenceInstanceID(stored), nullptr);
    ASSERT_NE(DereferenceInstanceID(withTrees), nullptr);

    BuildSettings* build = NewObject<BuildSettings>();
    // The check takes no build settings as a parameter. It finds them in this manager slot, so
    // they have to be set before the first call.
    SetManagerInContext(kBuildSettingsSlot, build);
    core::string error;
    // The writer stores zero hashes: a class this build does not list passes.
    EXPECT_TRUE(CheckTypeCompatibility("mem:/bundle/CAB-2", "b", error));
    Hash128 other;
    // One byte that is not 0 makes this hash differ from the stored one.
    other.bytes[3] = 9;
    // From here on the build lists the class with a different hash. The same file that passed a
    // moment ago must now be refused.
    build->AddRuntimeClassHash(persistenttests::LinkedAsset::GetTypeStatic(), other);
    EXPECT_FALSE(CheckTypeCompatibility("mem:/bundle/CAB-2", "b", error));
    EXPECT_EQ(error, "The AssetBundle 'b' could not be loaded because it contains run-time classes of incompatible version. Rebuild the AssetBundle to fix this error.");
    // A file with type trees reads whatever its hashes.
    EXPECT_TRUE(CheckTypeCompatibility("mem:/bundle/CAB-3", "b", error));
    // The slot is emptied before the settings are destroyed, so that the context does not keep a
    // pointer to an object that is gone.
    SetManagerInContext(kBuildSettingsSlot, nullptr);
    DestroySingleObject(build);
    DestroyLoaded({stored, withTrees});
}

TEST_F(AssetBundleLookupInFileTest, StoredScriptHashesAreCheckedAgainstThisBuildsScripts)
{
    {
        persistenttests::FixtureFile fixture("mem:/bundle/CAB-4");
        // As in the class test, the trees are left out so that the hashes decide.
        fixture.GetWriter().SetTypeTreesEnabled(false);
        fixture.Add<bundletests::MonoBehaviour>(1);
    }
    PersistentManager& pm = StartManager();
    const InstanceID script = pm.GetInstanceIDFromPathAndLocalID("mem:/bundle/CAB-4", 1);
    ASSERT_NE(DereferenceInstanceID(script), nullptr);
    BuildSettings* build = NewObject<BuildSettings>();
    SetManagerInContext(kBuildSettingsSlot, build);
    core::string error;
    // The build has no hashes listed yet, and a script it does not know passes.
    EXPECT_TRUE(CheckTypeCompatibility("mem:/bundle/CAB-4", "b", error));
    // A script entry is compared with this build's hash for its script, not for its class.
    Hash128 other;
    other.bytes[5] = 3;
    // This hash would make an ordinary class fail. The entry is a script, so the call after it
    // must still succeed.
    build->AddRuntimeClassHash(bundletests::MonoBehaviour::GetTypeStatic(), other);
    EXPECT_TRUE(CheckTypeCompatibility("mem:/bundle/CAB-4", "b", error));
    // Now the build lists a hash for the entry's script, and it differs from the stored one. The
    // refusal has a message of its own that speaks of scripts instead of run-time classes.
    build->AddScriptHash(Hash128(), other);
    EXPECT_FALSE(CheckTypeCompatibility("mem:/bundle/CAB-4", "b", error));
    EXPECT_EQ(error, "The AssetBundle 'b' could not be loaded because it references scripts that are not compatible with the currently loaded ones. Rebuild the AssetBundle to fix this error.");
    SetManagerInContext(kBuildSettingsSlot, nullptr);
    DestroySingleObject(build);
    DestroyLoaded({script});
}
