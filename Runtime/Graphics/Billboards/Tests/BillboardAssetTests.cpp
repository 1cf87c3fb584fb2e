// The billboard asset: size changes and who hears of them, copy on write against a node's record,
// which geometry can be drawn, the stored form's older "rotated" images, and its bounds.
#include <gtest/gtest.h>
#include <cmath>
#include <limits>
#include <string>
#include <vector>
#include "Runtime/Graphics/Billboards/BillboardAsset.h"
#include "Runtime/Objects/SerializeToMemory.h"
#include "Runtime/Serialization/SerializedFile.h"
#include "Runtime/Testing/Graphics/GraphicsTestSupport.h"
#include "Runtime/Testing/SerializedFileWriterTool.h"

namespace
{
// The node points back at the object that contains it, so a copied CountingUser would still report
// to the original. The tests remove each node before its user leaves the scope, as the asset lives
// on until TearDown.
struct CountingUser : BillboardAssetUser
{
    CountingUser() { node.user = this; }
    void OnBillboardDeleted() override { ++deleted; }
    void OnBillboardChanged() override { ++changed; }
    BillboardAssetUserNode node;
    int deleted = 0;
    int changed = 0;
};

class BillboardAssetTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        rendertest::EnsureRendererEnvironment();
        asset = NewObject<BillboardAsset>();
    }
    void TearDown() override
    {
        if (asset != nullptr)
            DestroySingleObject(asset);
    }
    BillboardAsset* asset = nullptr;
};
}

TEST_F(BillboardAssetTest, SizeChangesNotifyUsersAndLeaveANodesRecordAlone)
{
    CountingUser first, second;
    asset->AddUser(first.node);
    asset->AddUser(second.node);
    asset->SetWidth(2.0f);
    EXPECT_EQ(first.changed, 1);
    EXPECT_EQ(second.changed, 1);

    // Takes a reference as a render node would. The asset's next real change therefore finds a
    // shared record and has to copy it, while setting an equal value must leave the pointer as it
    // is.
    SharedBillboardData* node = asset->AcquireSharedBillboardData();
    asset->SetWidth(2.0f);
    EXPECT_EQ(first.changed, 1) << "the same value notifies nobody";
    EXPECT_EQ(&asset->GetSharedBillboardData(), node) << "and copies nothing";
    asset->SetWidth(5.0f);
    EXPECT_NE(&asset->GetSharedBillboardData(), node);
    EXPECT_EQ(node->width, 2.0f) << "the node draws what it took";
    EXPECT_EQ(asset->GetWidth(), 5.0f);
    // The asset dropped its own reference to this record when it copied, so this is the last one
    // and the record is freed here.
    node->Release();

    // NaN never equals itself: both settings notify.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    asset->SetHeight(nan);
    asset->SetHeight(nan);
    // Widths 2 and 5 gave two notifications and the two NaN heights two more, which makes 4; the
    // repeated width 2 added none.
    EXPECT_EQ(first.changed, 4);
    // Arrays and the material change silently.
    const Vector2f vertices[3] = {{0, 0}, {1, 0}, {0, 1}};
    asset->SetVertices(vertices, 3);
    asset->SetMaterial(MaterialReference::FromInstanceID(7));
    EXPECT_EQ(first.changed, 4);

    asset->RemoveUser(first.node);
    asset->SetBottom(1.0f);
    EXPECT_EQ(first.changed, 4);
    // The second user stayed registered throughout: the four changes before, plus the bottom, make
    // 5, while the removed first user stays at 4.
    EXPECT_EQ(second.changed, 5);
    asset->RemoveUser(second.node);
}

TEST_F(BillboardAssetTest, OnlyGeometryThatSixteenBitIndicesCanDrawIsDrawable)
{
    struct Case
    {
        const char* what;
        int32_t vertices;
        std::vector<uint16_t> indices;
        bool drawable;
    };
    // With 3 vertices the valid indices are 0 to 2, so index 3 fails. Five indices pass although
    // they do not make whole triangles, because only the range of each index is tested. At the
    // limit of 65535 vertices the highest valid index is 65534; 70000 vertices fail on the count
    // alone, even with small indices.
    const Case cases[] = {
        {"a triangle", 3, {0, 1, 2}, true},
        {"an odd index count", 3, {0, 1, 2, 2, 1}, true},
        {"no vertices", 0, {0, 1, 2}, false},
        {"no indices", 3, {}, false},
        {"an index past the vertices", 3, {0, 1, 3}, false},
        {"more vertices than 16-bit indices address", 70000, {0, 1, 2}, false},
        {"exactly the most vertices", 65535, {0, 1, 65534}, true},
    };
    for (const Case& c : cases)
    {
        // The positions can all be zero, since only the vertex count and the index values decide
        // the result.
        std::vector<Vector2f> vertices(size_t(c.vertices), Vector2f(0, 0));
        asset->SetVertices(vertices.data(), c.vertices);
        // All cases share one asset, so both arrays are replaced before the flag is read and
        // nothing of the previous case remains. For the case without indices data() may be null,
        // and the count of 0 goes with it.
        asset->SetIndices(c.indices.data(), int32_t(c.indices.size()));
        EXPECT_EQ(asset->IsDrawable(), c.drawable) << c.what;
    }
}

TEST_F(BillboardAssetTest, BoundsSpanTheQuadAboveTheBottom)
{
    // A new asset has zero width, height and bottom, so its box is a point at the origin.
    const AABB empty = asset->GetBounds();
    EXPECT_EQ(empty.m_Center, Vector3f(0, 0, 0));
    EXPECT_EQ(empty.m_Extent, Vector3f(0, 0, 0));
    asset->SetWidth(4.0f);
    asset->SetHeight(2.0f);
    asset->SetBottom(1.0f);
    const AABB bounds = asset->GetBounds();
    // The quad reaches from y = 1 to y = 1 + 2 = 3, which puts the centre at 2 with a half height
    // of 1. The half width 4 / 2 = 2 is used for both x and z, so the box still holds the quad
    // when it turns about the vertical axis.
    EXPECT_EQ(bounds.m_Center, Vector3f(0, 2, 0));
    EXPECT_EQ(bounds.m_Extent, Vector3f(2, 1, 2));
}

TEST_F(BillboardAssetTest, ResetKeepsTheMaterialAndTellsNobody)
{
    CountingUser user;
    asset->AddUser(user.node);
    asset->SetWidth(3.0f);
    asset->SetMaterial(MaterialReference::FromInstanceID(9));
    asset->Reset();
    EXPECT_EQ(asset->GetWidth(), 0.0f);
    EXPECT_EQ(asset->GetMaterial().GetInstanceID(), 9);
    // The one notification is that of SetWidth. Reset sets the width back to 0 without a call, so
    // a user that keeps sizes does not learn of it this way.
    EXPECT_EQ(user.changed, 1);
    asset->RemoveUser(user.node);
}

TEST_F(BillboardAssetTest, TheStoredFormRoundTrips)
{
    asset->SetWidth(1.5f);
    asset->SetHeight(2.5f);
    asset->SetBottom(-0.5f);
    // The third image has negative z and w, the mark of a rotated image, and the signs have to
    // survive storing. The numbers are exact in binary, so they can be compared for equality.
    const Vector4f images[3] = {{0, 0, 0.5f, 0.5f}, {0.5f, 0, 0.5f, 0.5f}, {0, 0.5f, -0.5f, -0.5f}};
    asset->SetImageTexCoords(images, 3);
    const Vector2f vertices[3] = {{-1, 0}, {1, 0}, {0, 1}};
    asset->SetVertices(vertices, 3);
    const uint16_t indices[3] = {0, 1, 2};
    asset->SetIndices(indices, 3);
    BillboardAsset* copy = NewObject<BillboardAsset>();
    CopyObjectData(*asset, *copy);
    EXPECT_EQ(copy->GetWidth(), 1.5f);
    EXPECT_EQ(copy->GetHeight(), 2.5f);
    EXPECT_EQ(copy->GetBottom(), -0.5f);
    ASSERT_EQ(copy->GetImageCount(), 3);
    EXPECT_EQ(copy->GetImageTexCoords()[2].w, -0.5f);
    ASSERT_EQ(copy->GetIndexCount(), 3);
    // No setter was called on the copy, so reading the stored form must itself leave the drawable
    // flag matching the arrays it loaded.
    EXPECT_TRUE(copy->IsDrawable());
    DestroySingleObject(copy);
}

namespace
{
// Builds the JSON from which the writer tool makes a file with one asset: the type's fields and
// the object's values. An empty `rotated` leaves that field out of both, so that type and values
// keep matching. The values stay without their closing brace until the optional field has been
// appended.
std::string AssetDescription(int version, const std::string& rotated)
{
    const std::string vector4 = R"({"type": "Vector4f", "fields": [{"name": "x", "type": "float"}, {"name": "y", "type": "float"},
        {"name": "z", "type": "float"}, {"name": "w", "type": "float"}]})";
    std::string fields = R"({"name": "m_Name", "type": "string"}, {"name": "width", "type": "float"}, {"name": "bottom", "type": "float"},
        {"name": "height", "type": "float"}, {"name": "imageTexCoords", "type": "vector", "align": true, "array": )" + vector4 + "}";
    std::string values = R"({"m_Name": "Tree", "width": 2, "bottom": 0, "height": 3,
        "imageTexCoords": [{"x": 0, "y": 0, "z": 0.5, "w": 0.25}, {"x": 0.5, "y": 0, "z": 0.5, "w": 0.25}])";
    if (!rotated.empty())
    {
        fields += R"(, {"name": "rotated", "type": "vector", "align": true, "array": {"type": "UInt8"}})";
        values += R"(, "rotated": )" + rotated;
    }
    values += "}";
    return R"({"types": [{"classID": 226, "className": "BillboardAsset", "version": )" + std::to_string(version) + R"(, "fields": [)" + fields +
           R"(]}], "objects": [{"id": 1, "type": 0, "values": )" + values + "}]}";
}

// Returns void because ASSERT_EQ leaves the function with a plain return. A file that does not
// open ends only this helper, and the caller goes on to its own checks. The object read is the one
// with id 1, as AssetDescription writes it.
void ReadInto(const std::vector<uint8_t>& file, BillboardAsset& asset)
{
    SerializedFile* serialized = SerializedFile::Create();
    ASSERT_EQ(serialized->OpenFromMemory(file.data(), file.size(), 0), kSerializedFileLoadSucceeded);
    const TypeTree* storedTree = nullptr;
    bool throughTree = false;
    EXPECT_TRUE(serialized->ReadObject(1, 0, true, &storedTree, &throughTree, asset));
    serialized->Release();
}
}

TEST_F(BillboardAssetTest, OlderFilesNegateTheRotatedImagesUpToTheImageCount)
{
    struct Case
    {
        int version;
        const char* rotated;
        float secondZ;
    };
    // A longer array stops at the images; the current version never reads the field.
    const Case cases[] = {{1, "[0, 1]", -0.5f}, {1, "[0, 1, 1, 1]", -0.5f}, {1, "", 0.5f}, {2, "[1, 1]", 0.5f}};
    for (const Case& c : cases)
    {
        const std::vector<uint8_t> file = WriteSerializedFileWithPython(AssetDescription(c.version, c.rotated));
        ASSERT_FALSE(file.empty());
        BillboardAsset* read = NewObject<BillboardAsset>();
        ReadInto(file, *read);
        ASSERT_EQ(read->GetImageCount(), 2) << c.rotated;
        // The first image is never negated: its flag is 0 in the version 1 arrays, absent in one
        // case, and the 1 in the version 2 file is not read.
        EXPECT_EQ(read->GetImageTexCoords()[0].z, 0.5f) << c.rotated;
        EXPECT_EQ(read->GetImageTexCoords()[1].z, c.secondZ) << c.version << " " << c.rotated;
        // The stored w of 0.25 is half the stored z of 0.5 and both change sign together, so a
        // rotated image reads -0.5 and -0.125.
        EXPECT_EQ(read->GetImageTexCoords()[1].w, c.secondZ * 0.5f) << c.version << " " << c.rotated;
        EXPECT_EQ(read->GetHeight(), 3.0f);
        DestroySingleObject(read);
    }
}
