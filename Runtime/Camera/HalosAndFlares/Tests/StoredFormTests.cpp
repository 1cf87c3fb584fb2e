// The stored forms of the flare and halo classes: round trips through the engine's writer, files
// from the independent writer, old layer masks, defaults and hostile element counts.
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>
#include "Runtime/Camera/HalosAndFlares/Flare.h"
#include "Runtime/Camera/HalosAndFlares/Halo.h"
#include "Runtime/Camera/HalosAndFlares/LensFlare.h"
#include "Runtime/Camera/HalosAndFlares/Tests/HalosAndFlaresTestSupport.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Objects/RTTI.h"
#include "Runtime/Objects/SerializeToMemory.h"
#include "Runtime/Serialization/SerializedFile.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/SerializedFileWriterTool.h"
#include "Runtime/Transfer/TypeTree.h"

namespace
{
// Assets made here are destroyed through owned, while components from NewComponentAt go with their
// game object. A test can therefore stop early at a failed ASSERT and still leave nothing for the
// next one.
class StoredFormTest : public haloflaretest::HalosAndFlaresTest
{
protected:
    template<class T>
    T* NewAsset()
    {
        T* object = NewObject<T>();
        // Reset gives the asset its defaults. For a Flare that includes one element, which the
        // element counts in the tests below rely on.
        object->Reset();
        owned.push_back(object->GetInstanceID());
        return object;
    }
    // Reads the first object of a file from the independent writer into the object.
    bool ReadFromPython(const std::string& description, Object& object)
    {
        // The vector outlives the serialized file, which is opened on these bytes and released
        // before the function returns.
        std::vector<uint8_t> file = WriteSerializedFileWithPython(description);
        // No bytes from the writer counts as a failed read, so the caller's ASSERT_TRUE reports
        // it.
        if (file.empty())
            return false;
        SerializedFile* serialized = SerializedFile::Create();
        bool read = false;
        if (serialized->OpenFromMemory(file.data(), file.size(), 0) == kSerializedFileLoadSucceeded)
        {
            const TypeTree* storedTree = nullptr;
            bool throughTree = false;
            // Object 1 is the id that each description in these tests gives to its only object.
            read = serialized->ReadObject(1, 0, true, &storedTree, &throughTree, object);
        }
        serialized->Release();
        return read;
    }
};

const char kColorFields[] = R"([{"name": "r", "type": "float"}, {"name": "g", "type": "float"}, {"name": "b", "type": "float"}, {"name": "a", "type": "float"}])";

// The mask version is the version of the m_IgnoreLayers field alone; the class stays at version 1.
// That lets one description produce both old and current masks. m_GameObject and m_Flare are
// declared as fields but get no value.
std::string LensFlareDescription(int maskVersion, uint32_t mask)
{
    return std::string(R"({"types": [{"classID": 123, "className": "LensFlare", "version": 1, "fields": [
        {"name": "m_GameObject", "type": "PPtr<GameObject>"}, {"name": "m_Enabled", "type": "UInt8", "align": true},
        {"name": "m_Flare", "type": "PPtr<Flare>"},
        {"name": "m_Color", "type": "ColorRGBA", "fields": )") + kColorFields + R"(},
        {"name": "m_Brightness", "type": "float"}, {"name": "m_FadeSpeed", "type": "float"},
        {"name": "m_IgnoreLayers", "type": "BitField", "version": )" + std::to_string(maskVersion) +
           R"(, "fields": [{"name": "m_Bits", "type": "unsigned int"}]},
        {"name": "m_Directional", "type": "bool"}]}],
      "objects": [{"id": 1, "type": 0, "values": {"m_Enabled": 1, "m_Color": {"r": 0.5, "g": 0.25, "b": 1, "a": 0.75},
        "m_Brightness": 2.5, "m_FadeSpeed": 7, "m_IgnoreLayers": {"m_Bits": )" + std::to_string(mask) + R"(}, "m_Directional": 1}}]})";
}

TEST_F(StoredFormTest, OldLayerMasksOfLensFlaresGainTheUserLayers)
{
    // A version 1 mask of 0x20 gains the upper sixteen bits: 0x20 | 0xFFFF0000 = 0xFFFF0020. A
    // version 1 mask of 0x06, the value Reset gives, must stay as it is, and a version 2 mask is
    // taken as stored even when it is 0x20.
    struct Case
    {
        int version;
        uint32_t stored, expected;
    } cases[] = {{1, 0x20u, 0xFFFF0020u}, {1, 0x06u, 0x06u}, {2, 0x20u, 0x20u}};
    for (const Case& c : cases)
    {
        // Passing false leaves the game object without an Activate call, since only the stored
        // fields matter here. Each case gets a new component, so no value carries over from the
        // case before.
        LensFlare* source = NewComponentAt<LensFlare>(Vector3f(0, 0, 0), false);
        ASSERT_TRUE(ReadFromPython(LensFlareDescription(c.version, c.stored), *source));
        EXPECT_EQ(source->GetIgnoreLayers(), c.expected) << c.version << " " << c.stored;
        EXPECT_EQ(source->GetBrightness(), 2.5f);
        EXPECT_EQ(source->GetFadeSpeed(), 7.0f);
        EXPECT_EQ(source->GetColor().g, 0.25f);
        EXPECT_TRUE(source->GetDirectional());
    }
}

// The four flags alternate, 0 1 0 1 in the first element and 1 0 1 0 in the second, so a reader
// that swaps two neighbouring flags or slips by one byte gives a wrong answer.
std::string FlareDescription()
{
    const std::string element = std::string(R"({"type": "FlareElement", "fields": [
        {"name": "m_ImageIndex", "type": "unsigned int"}, {"name": "m_Position", "type": "float"}, {"name": "m_Size", "type": "float"},
        {"name": "m_Color", "type": "ColorRGBA", "fields": )") + kColorFields + R"(},
        {"name": "m_UseLightColor", "type": "bool"}, {"name": "m_Rotate", "type": "bool"}, {"name": "m_Zoom", "type": "bool"}, {"name": "m_Fade", "type": "bool"}]})";
    return R"({"types": [{"classID": 121, "className": "Flare", "version": 1, "fields": [
        {"name": "m_Name", "type": "string"}, {"name": "m_FlareTexture", "type": "PPtr<Texture>"}, {"name": "m_TextureLayout", "type": "int"},
        {"name": "m_Elements", "type": "vector", "align": true, "array": )" + element + R"(},
        {"name": "m_UseFog", "type": "bool"}]}],
      "objects": [{"id": 1, "type": 0, "values": {"m_Name": "Sun", "m_TextureLayout": 3, "m_UseFog": 0, "m_Elements": [
        {"m_ImageIndex": 2, "m_Position": 1.5, "m_Size": 20, "m_Color": {"r": 1, "g": 0.5, "b": 0.25, "a": 1},
         "m_UseLightColor": 0, "m_Rotate": 1, "m_Zoom": 0, "m_Fade": 1},
        {"m_ImageIndex": 7, "m_Position": -1, "m_Size": 3, "m_Color": {"r": 0, "g": 0, "b": 0, "a": 0},
         "m_UseLightColor": 1, "m_Rotate": 0, "m_Zoom": 1, "m_Fade": 0}]}}]})";
}

// A behaviour's file: the game object reference and the enabled byte, then the class's own fields.
std::string BehaviourDescription(int classID, const char* className, const std::string& fields, const std::string& values)
{
    // The joining comma is written only when there are extra fields or values. FlareLayer and
    // HaloLayer have none, and a trailing comma would make the JSON invalid.
    return R"({"types": [{"classID": )" + std::to_string(classID) + R"(, "className": ")" + className + R"(", "version": 1, "fields": [
        {"name": "m_GameObject", "type": "PPtr<GameObject>"}, {"name": "m_Enabled", "type": "UInt8", "align": true})" +
           (fields.empty() ? "" : ", " + fields) + R"(]}],
      "objects": [{"id": 1, "type": 0, "values": {"m_Enabled": 0)" + (values.empty() ? "" : ", " + values) + "}}]}";
}

// The stored word is 40 * 2^24 + 30 * 2^16 + 20 * 2^8 + 10 = 673059850.
std::string HaloDescription()
{
    // The colour is one word, r in the low byte: (10, 20, 30, 40).
    return BehaviourDescription(122, "Halo",
                                R"({"name": "m_Color", "type": "ColorRGBA", "version": 2, "fields": [{"name": "rgba", "type": "unsigned int"}]},
                                   {"name": "m_Size", "type": "float"})",
                                R"("m_Color": {"rgba": 673059850}, "m_Size": 2.5)");
}

TEST_F(StoredFormTest, FlareFromTheIndependentWriter)
{
    Flare* flare = NewAsset<Flare>();
    ASSERT_TRUE(ReadFromPython(FlareDescription(), *flare));
    EXPECT_STREQ(flare->GetName(), "Sun");
    EXPECT_EQ(flare->GetTextureLayout(), 3);
    EXPECT_FALSE(flare->GetUseFog());
    // The new asset already held one element from Reset, so a size of two shows that reading
    // replaces the list instead of adding to it. ASSERT stops the test before the indexing below
    // if the size is wrong.
    ASSERT_EQ(flare->GetElements().size(), 2u);
    const FlareElement& first = flare->GetElements()[0];
    EXPECT_EQ(first.m_ImageIndex, 2u);
    EXPECT_EQ(first.m_Position, 1.5f);
    EXPECT_EQ(first.m_Size, 20.0f);
    EXPECT_EQ(first.m_Color.b, 0.25f);
    EXPECT_FALSE(first.m_UseLightColor);
    EXPECT_TRUE(first.m_Rotate);
    EXPECT_FALSE(first.m_Zoom);
    EXPECT_TRUE(first.m_Fade);
    const FlareElement& second = flare->GetElements()[1];
    EXPECT_EQ(second.m_ImageIndex, 7u);
    EXPECT_TRUE(second.m_UseLightColor);
    EXPECT_FALSE(second.m_Fade);
}

TEST_F(StoredFormTest, HaloFromTheIndependentWriter)
{
    Halo* halo = NewComponentAt<Halo>(Vector3f(0, 0, 0), false);
    ASSERT_TRUE(ReadFromPython(HaloDescription(), *halo));
    EXPECT_EQ(halo->GetColor().GetUInt32(), ColorRGBA32(10, 20, 30, 40).GetUInt32());
    EXPECT_EQ(halo->GetSize(), 2.5f);
    // The description stores the enabled byte as 0, so this shows that the base class's field is
    // read along with the halo's own.
    EXPECT_FALSE(halo->GetEnabled());
}

// The independent writer's object bytes, read by the engine and written again, come back equal:
// the object's data ends the file.
TEST_F(StoredFormTest, EveryClassFromTheIndependentWriterWritesBackItsOwnBytes)
{
    struct Case
    {
        const char* name;
        std::string description;
        Object* object;
    };
    // The lens flare uses mask version 2 on purpose: a version 1 mask of 0x55 could be changed
    // while reading, and the bytes written back would then differ from the file.
    const Case cases[] = {
        {"Flare", FlareDescription(), NewAsset<Flare>()},
        {"LensFlare", LensFlareDescription(2, 0x55u), NewComponentAt<LensFlare>(Vector3f(0, 0, 0), false)},
        {"FlareLayer", BehaviourDescription(124, "FlareLayer", "", ""), NewComponentAt<FlareLayer>(Vector3f(0, 0, 0), false)},
        {"Halo", HaloDescription(), NewComponentAt<Halo>(Vector3f(0, 0, 0), false)},
        {"HaloLayer", BehaviourDescription(125, "HaloLayer", "", ""), NewComponentAt<HaloLayer>(Vector3f(0, 0, 0), false)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> file = WriteSerializedFileWithPython(c.description);
        ASSERT_FALSE(file.empty());
        ASSERT_TRUE(ReadFromPython(c.description, *c.object));
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        WriteObjectToByteArray(*c.object, bytes, 0);
        // This must hold before the next line, where file.size() - bytes.size() is unsigned and
        // would wrap to a huge offset if the object were larger than the file.
        ASSERT_LE(bytes.size(), file.size());
        EXPECT_EQ(std::memcmp(bytes.data(), file.data() + file.size() - bytes.size(), bytes.size()), 0);
    }
}

TEST_F(StoredFormTest, FiveClassesRoundTripThroughTheEngineWriter)
{
    Flare* flare = NewAsset<Flare>();
    flare->SetTextureLayout(4);
    // Reset has already left one element, so this becomes the second, at index 1. Its values
    // differ from the default element, so the two can be told apart after the round trip.
    flare->GetElements().push_back(FlareElement{5, 2.0f, 9.0f, ColorRGBAf(0.1f, 0.2f, 0.3f, 0.4f), false, true, false, true});
    LensFlare* source = NewComponentAt<LensFlare>(Vector3f(0, 0, 0), false);
    source->SetBrightness(3.0f);
    source->SetIgnoreLayers(0x55u);
    source->SetDirectional(true);
    source->SetFlare(flare->GetInstanceID());
    FlareLayer* layer = NewComponentAt<FlareLayer>(Vector3f(0, 0, 0), false);
    layer->SetEnabled(false);
    Halo* halo = NewComponentAt<Halo>(Vector3f(0, 0, 0), false);
    HaloLayer* haloLayer = NewComponentAt<HaloLayer>(Vector3f(0, 0, 0), false);

    // Each object is paired with a fresh copy of the same class. The checks after the loop pick
    // copies by position, 0 for the flare, 1 for the lens flare and 2 for the flare layer, so keep
    // that order when adding cases.
    struct Case
    {
        Object* object;
        Object* copy;
    } cases[] = {
        {flare, NewAsset<Flare>()},
        {source, NewComponentAt<LensFlare>(Vector3f(0, 0, 0), false)},
        {layer, NewComponentAt<FlareLayer>(Vector3f(0, 0, 0), false)},
        {halo, NewComponentAt<Halo>(Vector3f(0, 0, 0), false)},
        {haloLayer, NewComponentAt<HaloLayer>(Vector3f(0, 0, 0), false)},
    };
    for (const Case& c : cases)
    {
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        WriteObjectToByteArray(*c.object, bytes);
        ASSERT_TRUE(ReadObjectFromByteArray(*c.copy, bytes)) << c.object->GetType()->className;
        // Writing the copy again and comparing the bytes covers all stored fields at once,
        // including those no getter is asked for. The sizes are asserted first because memcmp
        // reads bytes.size() bytes from both buffers.
        dynamic_array<uint8_t> again(kMemTempAlloc);
        WriteObjectToByteArray(*c.copy, again);
        ASSERT_EQ(again.size(), bytes.size()) << c.object->GetType()->className;
        EXPECT_EQ(std::memcmp(again.data(), bytes.data(), bytes.size()), 0) << c.object->GetType()->className;
    }
    // Equal bytes alone would also result if a field were left out of both writes, so a few values
    // that were set above are read back directly.
    const LensFlare& copy = *static_cast<LensFlare*>(cases[1].copy);
    EXPECT_EQ(copy.GetIgnoreLayers(), 0x55u);
    EXPECT_EQ(copy.GetFlare().GetInstanceID(), flare->GetInstanceID());
    const Flare& flareCopy = *static_cast<Flare*>(cases[0].copy);
    ASSERT_EQ(flareCopy.GetElements().size(), 2u);
    EXPECT_EQ(flareCopy.GetElements()[1].m_ImageIndex, 5u);
    EXPECT_FALSE(static_cast<FlareLayer*>(cases[2].copy)->GetEnabled());
}

TEST_F(StoredFormTest, FlareTypeTreeAndElementLayout)
{
    // The size is three 4-byte fields, a colour of four floats and four one-byte flags: 12 + 16 +
    // 4 = 32. A new field or padding would break the build here.
    static_assert(sizeof(FlareElement) == 32, "an element is stored as 32 bytes");
    Flare* flare = NewAsset<Flare>();
    TypeTree tree;
    GenerateObjectTypeTree(*flare, tree);
    const char* names[] = {"m_Name", "m_FlareTexture", "m_TextureLayout", "m_Elements", "m_UseFog"};
    for (const char* name : names)
        EXPECT_FALSE(tree.Root().FindChild(name).IsNull()) << name;
    EXPECT_STREQ(tree.Root().FindChild("m_FlareTexture").GetType(), "PPtr<Texture>");
    EXPECT_STREQ(tree.Root().FindChild("m_Elements").GetType(), "vector");

    LensFlare* source = NewComponentAt<LensFlare>(Vector3f(0, 0, 0), false);
    TypeTree sourceTree;
    GenerateObjectTypeTree(*source, sourceTree);
    TypeTreeIterator mask = sourceTree.Root().FindChild("m_IgnoreLayers");
    EXPECT_STREQ(mask.GetType(), "BitField");
    // This is the version that OldLayerMasksOfLensFlaresGainTheUserLayers expects to be read
    // unchanged. If the writer gave a lower one, masks saved now could be altered on their next
    // load.
    EXPECT_EQ(mask.GetNode().m_Version, 2);
    EXPECT_STREQ(sourceTree.Root().FindChild("m_Flare").GetType(), "PPtr<Flare>");
    EXPECT_STREQ(sourceTree.Root().FindChild("m_Color").GetType(), "ColorRGBA");
}

TEST_F(StoredFormTest, FlareResetKeepsTheTextureAndLeavesOneElement)
{
    Texture2D* texture = NewTexture(8, 8);
    Flare* flare = NewAsset<Flare>();
    flare->SetTexture(PPtr<Texture>(texture));
    // Five elements, fog switched off and layout 5 give Reset something to undo. The texture set
    // above is the one setting that has to survive it.
    flare->GetElements().resize_initialized(5, FlareElement{9, 9, 9, ColorRGBAf(0, 0, 0, 0), false, true, false, false});
    flare->SetUseFog(false);
    flare->SetTextureLayout(5);
    flare->Reset();
    EXPECT_EQ(flare->GetTexture().GetInstanceID(), texture->GetInstanceID());
    EXPECT_TRUE(flare->GetUseFog());
    EXPECT_EQ(flare->GetTextureLayout(), 0);
    // Reset shrinks the list back to a single default element; it does not empty it.
    ASSERT_EQ(flare->GetElements().size(), 1u);
    const FlareElement& e = flare->GetElements()[0];
    EXPECT_EQ(e.m_ImageIndex, 0u);
    EXPECT_EQ(e.m_Position, 0.0f);
    EXPECT_EQ(e.m_Size, 0.5f);
    EXPECT_EQ(e.m_Color.r, 1.0f);
    EXPECT_EQ(e.m_Color.g, 1.0f);
    EXPECT_EQ(e.m_Color.b, 1.0f);
    EXPECT_EQ(e.m_Color.a, 0.0f);
    EXPECT_TRUE(e.m_UseLightColor);
    EXPECT_FALSE(e.m_Rotate);
    EXPECT_TRUE(e.m_Zoom);
    EXPECT_TRUE(e.m_Fade);

    LensFlare* source = NewComponentAt<LensFlare>(Vector3f(0, 0, 0), false);
    source->SetFlare(flare->GetInstanceID());
    source->Reset();
    EXPECT_EQ(source->GetFlare().GetInstanceID(), flare->GetInstanceID()) << "reset keeps the flare";
    EXPECT_EQ(source->GetIgnoreLayers(), 6u);
    EXPECT_EQ(source->GetFadeSpeed(), 3.0f);
}

// Damages the element count inside otherwise valid bytes and checks that reading neither fills the
// list nor keeps a wrong size.
TEST_F(StoredFormTest, AnElementCountBeyondTheBytesLeftFailsCleanly)
{
    Flare* flare = NewAsset<Flare>();
    // A recognisable layout value serves to find the count: m_TextureLayout is stored directly
    // before m_Elements, so the count is the four bytes that follow the marker.
    const int32_t marker = 0x5A5A5A5A;
    flare->SetTextureLayout(marker);
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    WriteObjectToByteArray(*flare, bytes);
    size_t countAt = 0;
    // The search moves byte by byte and so assumes no alignment. The bound of i + 8 leaves room
    // for both the marker and the count after it.
    for (size_t i = 0; i + 8 <= bytes.size(); ++i)
    {
        int32_t value;
        std::memcpy(&value, bytes.data() + i, 4);
        if (value == marker)
        {
            countAt = i + 4;
            break;
        }
    }
    // Zero can stand for not found, because a match sets countAt to at least 4.
    ASSERT_NE(countAt, 0u);
    // Only one element is really stored. A count of 20000 would need 20000 * 32 = 640000 bytes,
    // 0x7FFFFFFF times 32 does not fit in 32 bits, and -1 becomes the largest value if taken as
    // unsigned.
    const int32_t counts[] = {20000, 0x7FFFFFFF, -1};
    for (int32_t count : counts)
    {
        std::memcpy(bytes.data() + countAt, &count, 4);
        // A fresh copy for each count keeps the result of one damaged read out of the next.
        Flare* copy = NewAsset<Flare>();
        LogCapture log;
        const bool read = ReadObjectFromByteArray(*copy, bytes);
        // The reader may either report failure or succeed with an empty list. After a failure the
        // single element from Reset may still be there, which is why the next check allows a size
        // of one.
        EXPECT_TRUE(!read || copy->GetElements().empty()) << count;
        EXPECT_LE(copy->GetElements().size(), 1u);
    }
}
}
