// The stored forms of the occlusion classes, cross-checked with the independent writer
// (tools/serialized_file_writer.py): the engine reads each file through its stored tree and writes
// back the very bytes that writer laid out, which are also spelled out here field by field.
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>
#include "Modules/OcclusionCulling/OcclusionCullingBackEnd.h"
#include "Modules/OcclusionCulling/OcclusionCullingData.h"
#include "Modules/OcclusionCulling/OcclusionCullingSettings.h"
#include "Modules/OcclusionCulling/OcclusionPortal.h"
#include "Runtime/Objects/SerializeToMemory.h"
#include "Runtime/Serialization/SerializedFile.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/Player/PlayerTestSupport.h"
#include "Runtime/Testing/SerializedFileWriterTool.h"

namespace
{
// Compares three accounts of the same stored object: bytes spelled out by hand, the file laid out
// by the Python writer and what the engine writes after reading that file. Cases supplies each
// class's field tree, its values and its expected bytes, built with StoredBytes. Description wraps
// tree and values into the writer's JSON, and ReadStored loads the resulting object. The second
// test uses the same path to feed in settings of an older version and count the rebake messages.
struct StoredBytes
{
    std::vector<uint8_t> bytes;
    // Emits the low byte first whatever the host's byte order: 3000000000 is 0xB2D05E00 and
    // becomes 00 5E D0 B2. Returning *this lets a layout be written as one chain.
    StoredBytes& Word(uint32_t value)
    {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(uint8_t(value >> (8 * i)));
        return *this;
    }
    // Copies the bit pattern instead of converting the value, so 1.5 is stored as 0x3FC00000.
    StoredBytes& Float(float value)
    {
        uint32_t bits;
        std::memcpy(&bits, &value, 4);
        return Word(bits);
    }
    StoredBytes& Byte(uint8_t value)
    {
        bytes.push_back(value);
        return *this;
    }
    // Pads with zeros to the next multiple of four, counted from the start of these bytes, and
    // adds nothing when already there. After a null reference and one flag, 13 bytes grow to 16.
    StoredBytes& Align()
    {
        while (bytes.size() % 4 != 0)
            bytes.push_back(0);
        return *this;
    }
    // A null reference: file id 0, path id 0 (64 bits).
    StoredBytes& NullReference() { return Word(0).Word(0).Word(0); }
};

// Just the "fields" member without enclosing braces, so it can be spliced into any Vector3f node.
// kGUID below is a complete node instead.
const char* const kXyz = R"("fields": [{"name": "x", "type": "float"}, {"name": "y", "type": "float"}, {"name": "z", "type": "float"}])";
const char* const kGUID = R"({"name": "m_SceneGUID", "type": "GUID", "fields": [{"name": "data[0]", "type": "unsigned int"},
    {"name": "data[1]", "type": "unsigned int"}, {"name": "data[2]", "type": "unsigned int"}, {"name": "data[3]", "type": "unsigned int"}]})";

struct Case
{
    const char* what;
    // A function and not a type pointer; the test calls it for the class name and to produce the
    // object.
    const RTTI* (*type)();
    int classID;
    int version;
    std::string fields;
    // JSON for the writer. Fields left out, such as m_GameObject or m_PVSData, are expected as
    // zeros: a null reference or an empty array.
    std::string values;
    std::vector<uint8_t> expected;
};

std::vector<Case> Cases()
{
    const std::string xyz = kXyz;
    const std::string gameObject = R"({"name": "m_GameObject", "type": "PPtr<GameObject>"})";
    std::vector<Case> cases;
    // 12 bytes of game object reference, 1 of flag, 3 of padding and 24 of vectors make 40.
    cases.push_back(Case{"portal: the open flag, three bytes of padding, then centre and size", &OcclusionPortal::GetTypeStatic, 41, 1,
                         gameObject + R"(, {"name": "m_Open", "type": "bool", "align": true}, {"name": "m_Center", "type": "Vector3f", )" + xyz +
                             R"(}, {"name": "m_Size", "type": "Vector3f", )" + xyz + "}",
                         R"({"m_Open": 0, "m_Center": {"x": 1.5, "y": 2.0, "z": -3.0}, "m_Size": {"x": 2.0, "y": 3.0, "z": 0.25}})",
                         StoredBytes().NullReference().Byte(0).Align().Float(1.5f).Float(2).Float(-3).Float(2).Float(3).Float(0.25f).bytes});
    // The same 40 bytes as the portal in another order: size comes before centre and the flag is
    // last, so the padding ends the object.
    cases.push_back(Case{"area: size and centre, then the view-volume flag and three bytes of padding", &OcclusionArea::GetTypeStatic, 192, 2,
                         gameObject + R"(, {"name": "m_Size", "type": "Vector3f", )" + xyz + R"(}, {"name": "m_Center", "type": "Vector3f", )" + xyz +
                             R"(}, {"name": "m_IsViewVolume", "type": "bool", "align": true})",
                         R"({"m_Size": {"x": 4.0, "y": 5.0, "z": 6.0}, "m_Center": {"x": -1.0, "y": 0.5, "z": 7.0}, "m_IsViewVolume": 0})",
                         StoredBytes().NullReference().Float(4).Float(5).Float(6).Float(-1).Float(0.5f).Float(7).Byte(0).Align().bytes});
    // There is no game object reference here; the object begins with the GUID. Its second word is
    // above the largest signed 32-bit value, so it has to be handled as unsigned. In all 16 + 12 +
    // 28 + 16 = 72 bytes.
    cases.push_back(Case{"settings: the GUID words, the data reference, then both arrays", &OcclusionCullingSettings::GetTypeStatic, 29, 2,
                         std::string(kGUID) + R"(, {"name": "m_OcclusionCullingData", "type": "PPtr<OcclusionCullingData>"},
                             {"name": "m_StaticRenderers", "type": "vector", "align": true, "array": {"type": "PPtr<Renderer>"}},
                             {"name": "m_Portals", "type": "vector", "align": true, "array": {"type": "PPtr<OcclusionPortal>"}})",
                         R"({"m_SceneGUID": {"data[0]": 7, "data[1]": 3000000000, "data[2]": 9, "data[3]": 10},
                             "m_StaticRenderers": [[0, 0], [0, 0]], "m_Portals": [[0, 0]]})",
                         StoredBytes()
                             .Word(7)
                             .Word(3000000000u)
                             .Word(9)
                             .Word(10)
                             .NullReference()
                             .Word(2)
                             .NullReference()
                             .NullReference()
                             .Word(1)
                             .NullReference()
                             .bytes});
    // The empty visibility array leaves only its zero count, which needs no padding. With 8 bytes
    // of name, the two counts and two entries of 32 the object takes 80 bytes. Every GUID word
    // differs, so swapped words would be noticed.
    cases.push_back(Case{"data: no visibility bytes and two scene entries", &OcclusionCullingData::GetTypeStatic, 363, 1,
                         R"({"name": "m_Name", "type": "string"}, {"name": "m_PVSData", "type": "vector", "element": "UInt8", "align": true},
                            {"name": "m_Scenes", "type": "vector", "align": true, "array": {"type": "OcclusionScene", "fields": [
                              {"name": "indexRenderers", "type": "int"}, {"name": "sizeRenderers", "type": "int"},
                              {"name": "indexPortals", "type": "int"}, {"name": "sizePortals", "type": "int"},
                              {"name": "scene", "type": "GUID", "fields": [{"name": "data[0]", "type": "unsigned int"},
                                {"name": "data[1]", "type": "unsigned int"}, {"name": "data[2]", "type": "unsigned int"},
                                {"name": "data[3]", "type": "unsigned int"}]}]}})",
                         R"({"m_Name": "d", "m_Scenes": [
                              {"indexRenderers": 0, "sizeRenderers": 3, "indexPortals": 0, "sizePortals": 1,
                               "scene": {"data[0]": 1, "data[1]": 2, "data[2]": 3, "data[3]": 4}},
                              {"indexRenderers": 3, "sizeRenderers": 2, "indexPortals": 1, "sizePortals": 0,
                               "scene": {"data[0]": 5, "data[1]": 6, "data[2]": 7, "data[3]": 8}}]})",
                         StoredBytes()
                             .Word(1)
                             .Byte('d')
                             .Align()
                             .Word(0)
                             .Word(2)
                             .Word(0).Word(3).Word(0).Word(1).Word(1).Word(2).Word(3).Word(4)
                             .Word(3).Word(2).Word(1).Word(0).Word(5).Word(6).Word(7).Word(8)
                             .bytes});
    return cases;
}

// Describes a file with a single type and a single object whose id is 1, the id ReadStored asks
// for. The pieces are pasted in without escaping, so fields and values must already be valid JSON.
std::string Description(int classID, const char* className, int version, const std::string& fields, const std::string& values)
{
    return std::string(R"({"types": [{"classID": )") + std::to_string(classID) + R"(, "className": ")" + className + R"(", "version": )" +
           std::to_string(version) + R"(, "fields": [)" + fields + R"(]}], "objects": [{"id": 1, "type": 0, "values": )" + values + "}]}";
}

// The header stores its words high byte first, unlike the object data. Four bytes must be present
// from `at`, which the caller checks beforehand.
uint32_t BigEndianWord(const std::vector<uint8_t>& file, size_t at)
{
    return (uint32_t(file[at]) << 24) | (uint32_t(file[at + 1]) << 16) | (uint32_t(file[at + 2]) << 8) | uint32_t(file[at + 3]);
}

class OcclusionStoredFormTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        playertests::EnsurePlayerObjectModel();
        SetOcclusionCullingInterface(&backEnd);
    }
    void TearDown() override { SetOcclusionCullingInterface(nullptr); }

    // Reads object 1 of the writer's file into `object`; `throughTree` says whether the stored
    // tree differed from the class's own, so that the read had to follow it.
    static bool ReadStored(const std::vector<uint8_t>& file, Object& object, bool& throughTree)
    {
        // There is one exit only: a failed open makes the && below skip the read, and Release is
        // still reached.
        SerializedFile* serialized = SerializedFile::Create();
        bool ok = serialized->OpenFromMemory(file.data(), file.size(), 0) == kSerializedFileLoadSucceeded;
        const TypeTree* tree = nullptr;
        // Cleared first, so a file that fails to open reports false.
        throughTree = false;
        ok = ok && serialized->ReadObject(1, 0, true, &tree, &throughTree, object);
        serialized->Release();
        return ok;
    }

    OcclusionCullingBackEnd backEnd;
};
} // namespace

TEST_F(OcclusionStoredFormTest, TheEngineWritesBackWhatTheIndependentWriterLaidOut)
{
    for (const Case& c : Cases())
    {
        SCOPED_TRACE(c.what);
        const std::vector<uint8_t> file = WriteSerializedFileWithPython(Description(c.classID, c.type()->className, c.version, c.fields, c.values));
        // Covers the header word read from bytes 12 to 15 below, and stops here if the writer
        // returned nothing.
        ASSERT_GT(file.size(), 16u);
        // The first object starts at the header's data offset.
        const size_t start = BigEndianWord(file, 12);
        // Must come before the comparison, which would otherwise form iterators past the end of
        // the file.
        ASSERT_LE(start + c.expected.size(), file.size());
        // Checks the hand-written bytes against the writer before the engine is involved, so a
        // mismatch here points to the layout and not to the engine's reading.
        EXPECT_EQ(std::vector<uint8_t>(file.begin() + start, file.begin() + start + c.expected.size()), c.expected) << "the writer's layout";

        Object* object = Object::Produce(c.type(), c.type(), kInstanceIDNone, kMemBaseObject, kCreateObjectDefault);
        ASSERT_NE(object, nullptr);
        LogCapture log;
        bool throughTree = false;
        ASSERT_TRUE(ReadStored(file, *object, throughTree));
        dynamic_array<uint8_t> ours(kMemTempAlloc);
        WriteObjectToByteArray(*object, ours);
        // A memory stream leaves out a component's link to its game object.
        const size_t link = object->IsDerivedFrom(Component::GetTypeStatic()) ? 12 : 0;
        // Only the expected side is shortened. A portal is 40 bytes in the file and 40 - 12 = 28
        // in the memory stream, while objects that are not components are compared whole.
        EXPECT_EQ(std::vector<uint8_t>(ours.begin(), ours.end()), std::vector<uint8_t>(c.expected.begin() + link, c.expected.end()));
        EXPECT_TRUE(log.Entries().empty()) << log.All();
        if (object->Is<OcclusionCullingData>())
        {
            EXPECT_EQ(static_cast<OcclusionCullingData*>(object)->GetDatabase(), nullptr) << "no bytes, no database";
        }
        if (object->Is<OcclusionCullingSettings>())
        {
            EXPECT_EQ(static_cast<OcclusionCullingSettings*>(object)->m_SceneGUID, GUID(7, 3000000000u, 9, 10));
        }
        DestroySingleObject(object);
    }
}

// The message depends on the old visibility array having content, not on the version: all three
// files are version 1, but only the one holding a byte is reported.
TEST_F(OcclusionStoredFormTest, OldSettingsWithVisibilityBytesAreToldToRebakeOnce)
{
    struct OldCase
    {
        const char* what;
        bool withField;
        const char* bytes;
        // How often the rebake message must appear during one read.
        size_t messages;
    };
    const OldCase cases[] = {
        {"one byte of old visibility", true, "[5]", 1},
        {"an empty old block", true, "[]", 0},
        {"no old block at all", false, "", 0},
    };
    for (const OldCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Version 1 without portals: the missing field keeps its value.
        std::string fields = std::string(kGUID) + R"(, {"name": "m_OcclusionCullingData", "type": "PPtr<OcclusionCullingData>"},
            {"name": "m_StaticRenderers", "type": "vector", "align": true, "array": {"type": "PPtr<Renderer>"}})";
        // The closing brace is left off, so the old array can still be appended before it is
        // added.
        std::string values = R"({"m_SceneGUID": {"data[0]": 1, "data[1]": 2, "data[2]": 3, "data[3]": 4}, "m_StaticRenderers": [[0, 0]])";
        if (c.withField)
        {
            // Tree and values are extended together, and the old array is the last field in both.
            fields += R"(, {"name": "m_PVSData", "type": "vector", "element": "UInt8", "align": true})";
            values += std::string(R"(, "m_PVSData": )") + c.bytes;
        }
        values += "}";
        const std::vector<uint8_t> file = WriteSerializedFileWithPython(Description(29, "OcclusionCullingSettings", 1, fields, values));
        OcclusionCullingSettings* settings = NewObject<OcclusionCullingSettings>();
        // Started just before the read, so messages from earlier steps or other cases are not
        // counted.
        LogCapture log;
        bool throughTree = false;
        ASSERT_TRUE(ReadStored(file, *settings, throughTree));
        // The stored tree lacks m_Portals and carries version 1, so it cannot match the class's
        // own.
        EXPECT_TRUE(throughTree) << "an older version";
        EXPECT_EQ(log.Count("Occlusion culling data is out of date. Please rebake"), c.messages) << log.All();
        EXPECT_EQ(settings->m_SceneGUID, GUID(1, 2, 3, 4));
        EXPECT_EQ(settings->m_StaticRenderers.size(), 1u);
        // Nothing in the file fills this array, so it keeps the empty state of the new object.
        EXPECT_TRUE(settings->m_Portals.empty());
        DestroySingleObject(settings);
    }
}
