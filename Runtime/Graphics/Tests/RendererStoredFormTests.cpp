// The stored form of the renderer fields: the layout against an independent writer, the stored
// field descriptions, bit fields through one byte, and stored layouts that lack fields.
#include <cstring>
#include <gtest/gtest.h>
#include "Runtime/Testing/Graphics/GraphicsTestSupport.h"
#include "Runtime/Objects/SerializeToMemory.h"
#include "Runtime/Testing/Objects/StoredLayoutSupport.h"
#include "Runtime/Testing/SerializedFileWriterTool.h"
#include "Runtime/Transfer/RemapPPtrTransfer.h"
#include "Runtime/Transfer/Transfer.h"
#include "Runtime/Transfer/TypeTree.h"

using namespace rendertest;

namespace rendertest
{
// A stored layout that knows only some of the renderer's fields, as an older file might.
class StoredRendererSubset : public Object
{
    DECLARE_OBJECT_CLASS(StoredRendererSubset, Object)
public:
    using Super::Super;
    // These initial values are what the subset stores. FieldsAStoredLayoutLacksKeepTheirValues
    // expects them in the reading renderer: usage 2 in probeFlags, layer -1 and order 5 in the
    // sorting key.
    uint8_t m_LightProbeUsage = 2;
    int16_t m_SortingLayer = -1;
    int16_t m_SortingOrder = 5;
};
template<class TransferFunction>
void StoredRendererSubset::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // The align flag pads this single byte to four, so the two 16-bit sorting fields start on a
    // four-byte boundary. Dropping it would shift what follows.
    TRANSFER_WITH_FLAGS(m_LightProbeUsage, kAlignBytesFlag);
    TRANSFER(m_SortingLayer);
    TRANSFER_WITH_FLAGS(m_SortingOrder, kAlignBytesFlag);
}
IMPLEMENT_OBJECT_CLASS(StoredRendererSubset, {.persistentTypeID = kFirstTestPersistentTypeID + 1704})
IMPLEMENT_TRANSFERS(StoredRendererSubset)
}

namespace
{
// Size with an empty material list: seven bytes padded to 8, two lightmap indices 4, eight floats
// 32, the material count 4, the batch range 4, three references of 12 bytes each 36, the layer id
// 4, and layer plus order 4. A new stored field changes this number and the description in
// WriteRendererFieldsWithPython together.
const size_t kRendererFieldBytes = 96;

class RendererStoredFormTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureRendererEnvironment();
        renderer = NewRendererObject<TestStripRenderer>("Stored");
        other = NewRendererObject<TestStripRenderer>("Other");
    }
    void TearDown() override
    {
        DestroyRendererObject(renderer);
        DestroyRendererObject(other);
    }
    // What the component part before the renderer fields takes.
    size_t ComponentPartSize()
    {
        Component* plain = NewObject<VisibilityRecorder>();
        dynamic_array<uint8_t> bytes;
        WriteObjectToByteArray(*plain, bytes);
        DestroySingleObject(plain);
        return bytes.size();
    }
    // The same values are spelled out in the description in WriteRendererFieldsWithPython, so a
    // change here has to be made there too. The realtime lightmap is left at its default, which is
    // why the description says 65535 with scale 1, 1 and offset 0, 0.
    void SetDistinctValues(Renderer& r)
    {
        r.SetCastShadows(2);
        r.SetReceiveShadows(true);
        r.SetDynamicOccludee(false);
        r.SetMotionVectors(2);
        r.SetLightProbeUsage(1);
        r.SetReflectionProbeUsage(3);
        r.SetLightmapIndex(7, kBakedLightmap);
        r.SetLightmapScaleOffset(Vector4f(2, 3, 0.5f, 0.25f), kBakedLightmap);
        r.SetSortingOrder(5);
    }
    Renderer* renderer = nullptr;
    Renderer* other = nullptr;
};

// Has the external writer build a whole file holding one object, then cuts that object's bytes out
// of it. Fields without an entry in "values", such as m_Materials and the references, rest on the
// writer's own defaults. An empty result means the file was too short; the caller's size check
// turns that into a test failure.
std::vector<uint8_t> WriteRendererFieldsWithPython()
{
    // The writer knows basic fields only: the records are spelled out field by field.
    const char* description = R"({"types": [{"classID": 30123, "className": "RendererFields", "fields": [
        {"name": "m_Enabled", "type": "bool"}, {"name": "m_CastShadows", "type": "UInt8"},
        {"name": "m_ReceiveShadows", "type": "UInt8"}, {"name": "m_DynamicOccludee", "type": "UInt8"},
        {"name": "m_MotionVectors", "type": "UInt8"}, {"name": "m_LightProbeUsage", "type": "UInt8"},
        {"name": "m_ReflectionProbeUsage", "type": "UInt8", "align": true},
        {"name": "m_LightmapIndex", "type": "UInt16"}, {"name": "m_LightmapIndexDynamic", "type": "UInt16"},
        {"name": "sx", "type": "float"}, {"name": "sy", "type": "float"}, {"name": "ox", "type": "float"}, {"name": "oy", "type": "float"},
        {"name": "dsx", "type": "float"}, {"name": "dsy", "type": "float"}, {"name": "dox", "type": "float"}, {"name": "doy", "type": "float"},
        {"name": "m_Materials", "type": "vector", "element": "int", "align": true},
        {"name": "firstSubMesh", "type": "UInt16"}, {"name": "subMeshCount", "type": "UInt16"},
        {"name": "m_StaticBatchRoot", "type": "PPtr<Transform>"}, {"name": "m_ProbeAnchor", "type": "PPtr<Transform>"},
        {"name": "m_LightProbeVolumeOverride", "type": "PPtr<GameObject>", "align": true},
        {"name": "m_SortingLayerID", "type": "int"}, {"name": "m_SortingLayer", "type": "SInt16"},
        {"name": "m_SortingOrder", "type": "SInt16", "align": true}]}],
      "objects": [{"id": 1, "type": 0, "values": {"m_Enabled": 1, "m_CastShadows": 2, "m_ReceiveShadows": 1,
        "m_DynamicOccludee": 0, "m_MotionVectors": 2, "m_LightProbeUsage": 1, "m_ReflectionProbeUsage": 3,
        "m_LightmapIndex": 7, "m_LightmapIndexDynamic": 65535, "sx": 2, "sy": 3, "ox": 0.5, "oy": 0.25,
        "dsx": 1, "dsy": 1, "dox": 0, "doy": 0, "m_SortingOrder": 5}}]})";
    const std::vector<uint8_t> written = WriteSerializedFileWithPython(description);
    const std::string file(written.begin(), written.end());
    // The data offset is read from bytes 12 to 15, so anything shorter has no complete offset.
    if (file.size() < 16)
        return {};
    // Header fields are big-endian; the data offset is the fourth word and the one object starts there.
    const uint8_t* h = reinterpret_cast<const uint8_t*>(file.data());
    // Widening to size_t before the shift keeps a high first byte from reaching the sign bit of an
    // int. Bytes 00 00 10 00 give 4096.
    size_t dataOffset = (size_t(h[12]) << 24) | (size_t(h[13]) << 16) | (size_t(h[14]) << 8) | h[15];
    // Without this check a truncated file would put the end iterator below past the end of the
    // string.
    if (dataOffset + kRendererFieldBytes > file.size())
        return {};
    return std::vector<uint8_t>(file.begin() + long(dataOffset), file.begin() + long(dataOffset + kRendererFieldBytes));
}

// Looks up a field's flags by its path. A missing field also returns 0, which is a legitimate
// value (m_CastShadows has it), so the expectation inside is what tells the two apart.
uint32_t MetaFlags(const TypeTree& tree, const char* path)
{
    TypeTreeIterator it = tree.Root().FindChild(path);
    EXPECT_FALSE(it.IsNull()) << path;
    return it.IsNull() ? 0 : it.GetNode().m_MetaFlag;
}
}

TEST_F(RendererStoredFormTest, FieldsMatchTheIndependentWriter)
{
    SetDistinctValues(*renderer);
    dynamic_array<uint8_t> bytes;
    WriteObjectToByteArray(*renderer, bytes);
    const size_t start = ComponentPartSize();
    // Padding is counted from the start of the stream. The two writers can agree on it only if the
    // renderer fields begin at a multiple of four here, as they do at the start of the object's
    // data in the file.
    EXPECT_EQ(start % 4, 0u);
    // Has to stop the test on a mismatch: the memcmp at the end reads a fixed number of bytes from
    // this offset.
    ASSERT_EQ(bytes.size(), start + kRendererFieldBytes) << "an empty material list is the count 0 alone";
    std::vector<uint8_t> expected = WriteRendererFieldsWithPython();
    ASSERT_EQ(expected.size(), kRendererFieldBytes);
    EXPECT_EQ(memcmp(bytes.data() + start, expected.data(), kRendererFieldBytes), 0);
}

TEST_F(RendererStoredFormTest, StoredFieldDescriptions)
{
    TypeTree tree;
    GenerateObjectTypeTree(*renderer, tree);
    struct Row
    {
        const char* path;
        const char* type;
        uint32_t flags;
    };
    // A selection of the fields, not the full list. The four rows that contain 0x4000 are the same
    // four that the writer's description marks with "align": true, so the two tables have to
    // change together.
    const Row rows[] = {
        {"m_Enabled", "bool", 0x1},
        {"m_CastShadows", "UInt8", 0},
        {"m_ReceiveShadows", "UInt8", 0x100},
        {"m_DynamicOccludee", "UInt8", 0x100},
        {"m_ReflectionProbeUsage", "UInt8", 0x4000},
        {"m_LightmapIndex", "UInt16", 0x800001},
        {"m_LightmapTilingOffset", "Vector4f", 0xA00001},
        {"m_Materials", "vector", 0x4000},
        {"m_StaticBatchInfo", "StaticBatchInfo", 0x1},
        {"m_StaticBatchRoot", "PPtr<Transform>", 0x1},
        {"m_LightProbeVolumeOverride", "PPtr<GameObject>", 0x4000},
        {"m_SortingLayerID", "int", 0x800001},
        {"m_SortingLayer", "SInt16", 0x1},
        {"m_SortingOrder", "SInt16", 0x4001},
    };
    for (const Row& row : rows)
    {
        TypeTreeIterator it = tree.Root().FindChild(row.path);
        // Stops before the type of a missing field is asked for; the path in the message names the
        // row.
        ASSERT_FALSE(it.IsNull()) << row.path;
        EXPECT_STREQ(it.GetType(), row.type) << row.path;
        EXPECT_EQ(MetaFlags(tree, row.path), row.flags) << row.path;
    }
    // Record children take their parent's flags (the type-tree generator's rule for every class).
    EXPECT_STREQ(tree.Root().FindChild("m_LightmapTilingOffset.w").GetType(), "float");
    EXPECT_STREQ(tree.Root().FindChild("m_StaticBatchInfo.subMeshCount").GetType(), "UInt16");
    // The element type is reached through ArrayElement rather than a dotted path, because the
    // vector node describes the array and not the references in it.
    TypeTreeIterator element = tree.Root().FindChild("m_Materials").ArrayElement();
    ASSERT_FALSE(element.IsNull());
    EXPECT_STREQ(element.GetType(), "PPtr<Material>");
}

TEST_F(RendererStoredFormTest, RoundTripKeepsEveryBitField)
{
    SetDistinctValues(*renderer);
    // Renderers start enabled, so only a false value shows that the read really changed the flag.
    renderer->SetEnabled(false);
    renderer->SetMaterialCount(2);
    // Slot 0 stays empty on purpose of the index: the id has to come back in slot 1, which a read
    // that lost the order or the count would miss.
    renderer->SetMaterial(MaterialReference::FromInstanceID(31), 1);
    // Follows SetMaterialCount because that call cuts the range's sub-mesh count down to the
    // number of materials. With two materials a count of 2 fits.
    renderer->SetStaticBatchInfo(4, 2);
    renderer->SetProbeAnchor(77);
    dynamic_array<uint8_t> bytes;
    WriteObjectToByteArray(*renderer, bytes);
    // Bits outside the stored fields stay as they are in the reading object.
    other->GetRendererDataForWrite().probeFlags |= 0x80;
    other->GetRendererDataForWrite().flags |= kVisibleBit;
    ASSERT_TRUE(ReadObjectFromByteArray(*other, bytes));

    const RendererData& a = renderer->GetRendererData();
    const RendererData& b = other->GetRendererData();
    EXPECT_EQ(b.typeByte, a.typeByte);
    // The OR promotes to int, so the cast brings the expected value back to the width of the
    // stored byte.
    EXPECT_EQ(b.flags, uint8_t(a.flags | kVisibleBit));
    EXPECT_EQ(b.probeFlags, uint8_t(a.probeFlags | 0x80));
    // From here on the checks use literal numbers. Comparing the two objects alone would also pass
    // if a setter had stored the wrong value in the first place.
    EXPECT_EQ(b.lightmapIndex, 7);
    EXPECT_EQ(b.lightmapScaleOffset, Vector4f(2, 3, 0.5f, 0.25f));
    EXPECT_EQ(b.staticBatchInfo.firstSubMesh, 4);
    EXPECT_EQ(b.staticBatchInfo.subMeshCount, 2);
    EXPECT_FALSE(other->GetEnabled());
    EXPECT_EQ(other->GetMaterialID(1), 31);
    EXPECT_EQ(other->GetProbeAnchor(), 77);
    EXPECT_EQ(other->GetSortingOrder(), 5);
}

TEST_F(RendererStoredFormTest, FieldsAStoredLayoutLacksKeepTheirValues)
{
    StoredRendererSubset* source = NewObject<StoredRendererSubset>();
    storedlayout::StoredObject stored;
    storedlayout::Store(*source, stored);
    // The stored form is read after its source is gone, so it has to stand on its own.
    DestroySingleObject(source);

    other->GetRendererDataForWrite().probeFlags |= 0x80;
    ASSERT_TRUE(storedlayout::SafeRead(stored, *other));
    // The component default 0x05 is the occludee bit plus light probe usage 1. The read replaces
    // the usage with 2 and leaves the occludee bit and the foreign bit 0x80, which gives 0x86.
    EXPECT_EQ(other->GetRendererData().probeFlags, uint8_t(0x80 | kDynamicOccludeeBit | 2)) << "occludee stays 1, usage read";
    // The layout holds none of the fields packed in this byte, so it keeps the component default.
    EXPECT_EQ(other->GetRendererData().flags, 0x45);
    other->AwakeFromLoad(kDidLoadFromDisk);
    // Each half of the key is the signed value plus 0x8000: layer -1 gives 0x7FFF and order 5
    // gives 0x8005. The layout has no m_SortingLayerID, and the layer still comes out as it was
    // read.
    EXPECT_EQ(other->GetRendererData().sortingKey, 0x7FFF8005u);
}

namespace
{
struct RecordingRemap : ReferenceRemapFunctor
{
    InstanceID operator()(InstanceID id, TransferMetaFlags flags) override
    {
        // Recorded before mapping, so the list holds the old ids whether or not the transfer
        // writes the new ones back.
        seen.push_back({id, flags});
        // Only the renderer's own references move; the game object link stays.
        return id >= 5 && id <= 9 ? id + 100 : id;
    }
    std::vector<std::pair<InstanceID, TransferMetaFlags>> seen;
};
}

TEST_F(RendererStoredFormTest, RemappingVisitsEveryReferenceInOrder)
{
    renderer->SetMaterialCount(2);
    renderer->SetMaterial(MaterialReference::FromInstanceID(5), 0);
    renderer->SetMaterial(MaterialReference::FromInstanceID(6), 1);
    renderer->SetStaticBatchRoot(7);
    renderer->SetProbeAnchor(8);
    renderer->SetLightProbeVolumeOverride(9);
    // The order matters: the pass without write-back leaves 5 to 9 in place for the second pass to
    // find. The other way round, the first pass would leave 105 to 109 and the expected ids would
    // no longer match.
    for (bool writeBack : {false, true})
    {
        RecordingRemap remap;
        RemapPPtrTransfer transfer(0, writeBack);
        transfer.SetGenerateIDFunctor(&remap);
        renderer->TransferRemapPPtr(transfer);
        // The base class part may visit references of its own first, such as the game object link,
        // so the test looks at the last five. The assertion also keeps the subtraction below from
        // going under the start of the list.
        ASSERT_GE(remap.seen.size(), 5u);
        const auto* last = remap.seen.data() + remap.seen.size() - 5;
        const InstanceID expected[] = {5, 6, 7, 8, 9};
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(last[i].first, expected[i]) << i;
        EXPECT_NE(last[2].second & kHideInEditorMask, 0u) << "the batch root is visited as a hidden field";
        EXPECT_EQ(renderer->GetMaterialID(1), writeBack ? 106 : 6);
        EXPECT_EQ(renderer->GetProbeAnchor(), writeBack ? 108 : 8);
    }
    // Holds after the loop because its last pass wrote back: 9 became 109.
    EXPECT_EQ(renderer->GetLightProbeVolumeOverride(), 109);
}
