// The stored form of a mesh and of its vertex data: round trips through both readers and the
// independent writer, compressed meshes, layouts the engine no longer writes, and damaged data
// (each refused with one error, never read past).
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>
#include "Runtime/Graphics/Mesh/CompressedMesh.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Testing/Graphics/MeshTestSupport.h"
#include "Runtime/Math/ColorRGBA32.h"
#include "Runtime/Math/Vector2f.h"
#include "Runtime/Math/Vector4f.h"
#include "Runtime/Objects/SerializeToMemory.h"
#include "Runtime/Testing/Objects/StoredLayoutSupport.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/SerializedFileWriterTool.h"
#include "Runtime/Transfer/ByteArrayCache.h"
#include "Runtime/Transfer/Transfer.h"

using namespace meshtest;

namespace meshtest
{
// A mesh stored before the vertex data record existed: one array per channel.
class StoredMeshVersion5 : public NamedObject
{
    DECLARE_OBJECT_CLASS(StoredMeshVersion5, NamedObject)
public:
    using Super::Super;
    // The members keep the names the stored fields carry, since
    // VersionFiveArraysAndVersionOneSubMeshes stores this object and reads it back as a Mesh
    // through the type tree. Renaming one would change the stored layout under test.
    dynamic_array<Vector3f> m_Vertices;
    dynamic_array<Vector2f> m_UV;
};
template<class TransferFunction>
void StoredMeshVersion5::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // The version has to be 5 here although the class is a new one: it is what lets the reading
    // Mesh tell these per-channel arrays from its current version 8 layout.
    transfer.SetVersion(5);
    TRANSFER(m_Vertices);
    TRANSFER(m_UV);
}
// The two old-layout classes take different offsets, 1721 and 1722, from the first test type ID. A
// further class needs an offset of its own.
IMPLEMENT_OBJECT_CLASS(StoredMeshVersion5, {.persistentTypeID = kFirstTestPersistentTypeID + 1721})
IMPLEMENT_TRANSFERS(StoredMeshVersion5)

// The first sub-mesh layout, with a strip flag instead of a topology.
struct StoredSubMeshVersion1
{
    uint32_t firstByte = 0;
    uint32_t indexCount = 0;
    // Read as a flag in which any non-zero value means strip. The test stores 7, not 1, and
    // expects a triangle strip, and 0 gives plain triangles.
    uint32_t isTriStrip = 0;
    uint32_t firstVertex = 0;
    uint32_t vertexCount = 0;
    // The macro is given SubMesh and not the name of this struct, so that the stored type name is
    // the one the real sub-mesh has and just the version and fields differ.
    DECLARE_SERIALIZE_NO_PPTR(SubMesh)
};
template<class TransferFunction>
void StoredSubMeshVersion1::Transfer(TransferFunction& transfer)
{
    // Version 1 sits on the element, not on the mesh that holds it. The current sub-mesh is
    // version 2, so this number selects the conversion from isTriStrip to a topology.
    transfer.SetVersion(1);
    TRANSFER(firstByte);
    TRANSFER(indexCount);
    TRANSFER(isTriStrip);
    TRANSFER(firstVertex);
    TRANSFER(vertexCount);
}
// A mesh whose own version is current while its sub-meshes are old. That isolates the sub-mesh
// conversion: nothing else in the stored mesh asks for an upgrade.
class StoredMeshWithOldSubMeshes : public NamedObject
{
    DECLARE_OBJECT_CLASS(StoredMeshWithOldSubMeshes, NamedObject)
public:
    using Super::Super;
    dynamic_array<StoredSubMeshVersion1> m_SubMeshes;
};
template<class TransferFunction>
void StoredMeshWithOldSubMeshes::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(8);
    TRANSFER(m_SubMeshes);
}
IMPLEMENT_OBJECT_CLASS(StoredMeshWithOldSubMeshes, {.persistentTypeID = kFirstTestPersistentTypeID + 1722})
IMPLEMENT_TRANSFERS(StoredMeshWithOldSubMeshes)
}

namespace
{
class MeshStoredForm : public ::testing::Test, public MeshTest
{
protected:
    // The loop variable is a reference because the capabilities are shared state that the mesh
    // code reads later; a copy would leave them as they were. The value 15 sets the four lowest
    // bits of each entry.
    MeshStoredForm()
    {
        // Every vertex format is readable, so awakening converts nothing.
        for (uint32_t& dimensions : GetGraphicsCaps().vertexFormatSupport)
            dimensions = 15;
    }
};

// Triangles on sub-mesh 0, quads on sub-mesh 1, positions, normals, colours, texture
// coordinates, bone weights (so two streams), blend shapes of 1 and 2 frames, three bind poses.
Mesh* NewRichMesh()
{
    // The caller owns the mesh and has to pass it to DestroyMesh. Several tests depend on the
    // exact values below, so changing them means checking those tests' expected numbers as well.
    Mesh* mesh = NewMesh("Rich");
    Vector3f positions[8], normals[8];
    ColorRGBA32 colors[8];
    Vector2f uvs[8];
    BoneWeights4 weights[8];
    for (int i = 0; i < 8; ++i)
    {
        // x runs from 0 to 7, the widest of the three axes: y stays within 0 to 1 and z within
        // -1.75 to 0. The compressed round trip derives its tolerance from that range of 7.
        positions[i] = Vector3f(float(i), float(i % 3) * 0.5f, -float(i) * 0.25f);
        // Even vertices point along z and odd ones along y, so neighbours differ and every normal
        // has length 1.
        normals[i] = Vector3f(0.0f, i % 2 ? 1.0f : 0.0f, i % 2 ? 0.0f : 1.0f);
        // Red and blue differ at every vertex: vertex 0 has 0 and 200, vertex 7 has 70 and 193.
        // The device-order test needs this, as an exchange of equal values would go unnoticed.
        colors[i] = ColorRGBA32(uint8_t(10 * i), uint8_t(20 + i), uint8_t(200 - i), 255);
        uvs[i] = Vector2f(float(i) / 8.0f, 1.0f - float(i) / 8.0f);
        // The weights add up to 1 and the bones stay within the three bind poses set below. Vertex
        // 5, for example, gets bone 2 with 0.75 and bone 0 with 0.25.
        weights[i] = BoneWeights4{{0.75f, 0.25f, 0.0f, 0.0f}, {i % 3, (i + 1) % 3, 0, 0}};
    }
    mesh->SetVertices(positions, 8);
    mesh->SetNormals(normals, 8);
    mesh->SetColors32(colors, 8);
    mesh->SetUVs(0, uvs, 8);
    // Two sub-meshes have to exist before the calls below give indices to sub-mesh 1.
    mesh->SetSubMeshCount(2, false);
    const uint16_t triangles[6] = {0, 1, 2, 0, 2, 3};
    const uint16_t quads[8] = {0, 1, 2, 3, 4, 5, 6, 7};
    EXPECT_TRUE(mesh->SetIndices16(triangles, 6, 0, kMeshTopologyTriangles));
    EXPECT_TRUE(mesh->SetIndices16(quads, 8, 1, kMeshTopologyQuads));
    Matrix4x4f poses[3];
    for (int b = 0; b < 3; ++b)
    {
        poses[b].SetIdentity();
        // Row 0, column 3 gets the bone number, so the three otherwise equal identity matrices can
        // be told apart and a swapped or repeated pose shows up.
        poses[b].Get(0, 3) = float(b);
    }
    mesh->SetBindposes(poses, 3);
    EXPECT_TRUE(mesh->SetBoneWeights(weights, 8));
    // One hash for each of the three bind poses. The root hash set below repeats the second one,
    // so it names a bone that is in the list.
    const uint32_t hashes[3] = {0x1111, 0x2222, 0x3333};
    mesh->SetBoneNameHashes(hashes, 3);
    mesh->SetRootBoneNameHash(0x2222);
    mesh->SetMeshUsageFlags(6);
    BlendShapeData shapes;
    for (int frame = 0; frame < 3; ++frame)
    {
        // Each frame moves a single vertex: frame 0 moves vertex 1, frame 1 vertex 2 and frame 2
        // vertex 3. The constant 0.5 in x keeps the delta of frame 0 from being zero, since its z
        // is 0.
        Vector3f deltas[8] = {};
        deltas[frame + 1] = Vector3f(0.5f, 0.0f, float(frame));
        MeshBlendShape shape;
        // All frames hand in the same shapes.vertices, while shape describes the frame just added.
        // The frames must therefore be built in order, and shape is pushed after the call that
        // fills it.
        SetFrameVertices(deltas, nullptr, nullptr, shapes.vertices, shape, 8);
        shapes.shapes.push_back(shape);
        // The weights come out as 100, 50 and 100. Frame 0 makes up the first channel alone, and
        // frames 1 and 2 make up the second, where they rise from 50 to 100.
        shapes.fullWeights.push_back(frame == 0 ? 100.0f : float(frame) * 50.0f);
    }
    MeshBlendShapeChannel first, second;
    // The numbers are the first frame and the frame count. "open" covers frame 0 and "close"
    // frames 1 and 2, so the two channels together use the three frames exactly once.
    first.Set("open", 0, 1);
    second.Set("close", 1, 2);
    shapes.channels.push_back(first);
    shapes.channels.push_back(second);
    mesh->SetBlendShapeData(shapes);
    mesh->RecalculateBounds();
    return mesh;
}

void ExpectSameVertexData(const VertexData& a, const VertexData& b)
{
    // The layout is compared before the content: mask, counts, channel table and streams first,
    // then the raw bytes. A failure thus says whether the layout or just the data differs.
    EXPECT_EQ(a.GetChannelMask(), b.GetChannelMask());
    EXPECT_EQ(a.GetVertexCount(), b.GetVertexCount());
    EXPECT_EQ(a.GetDataSize(), b.GetDataSize());
    EXPECT_EQ(std::memcmp(a.GetChannels(), b.GetChannels(), sizeof(ChannelInfo) * kShaderChannelCount), 0);
    for (int s = 0; s < kMaxVertexStreams; ++s)
    {
        EXPECT_EQ(a.GetStream(s).channelMask, b.GetStream(s).channelMask);
        EXPECT_EQ(a.GetStream(s).offset, b.GetStream(s).offset);
        EXPECT_EQ(a.GetStream(s).stride, b.GetStream(s).stride);
    }
    // Either both hold data or neither does. The assertion leaves this function on a mismatch, so
    // memcmp below does not get a null pointer on one side. It ends just this helper, not the test
    // that called it.
    ASSERT_EQ(a.GetData() == nullptr, b.GetData() == nullptr);
    if (a.GetData() != nullptr)
    {
        EXPECT_EQ(std::memcmp(a.GetData(), b.GetData(), size_t(a.GetDataSize())), 0);
    }
}

void ExpectSameMesh(const Mesh& a, const Mesh& b)
{
    const SharedMeshData& x = a.GetSharedMeshData();
    const SharedMeshData& y = b.GetSharedMeshData();
    // Sizes are asserted, not merely expected, wherever a loop or a memcmp follows that uses the
    // size of the first mesh for both. Without the early return a shorter second array would be
    // read past its end.
    ASSERT_EQ(x.m_SubMeshes.size(), y.m_SubMeshes.size());
    for (size_t i = 0; i < x.m_SubMeshes.size(); ++i)
    {
        EXPECT_EQ(x.m_SubMeshes[i].firstByte, y.m_SubMeshes[i].firstByte);
        EXPECT_EQ(x.m_SubMeshes[i].indexCount, y.m_SubMeshes[i].indexCount);
        EXPECT_EQ(x.m_SubMeshes[i].topology, y.m_SubMeshes[i].topology);
        EXPECT_EQ(x.m_SubMeshes[i].firstVertex, y.m_SubMeshes[i].firstVertex);
        EXPECT_EQ(x.m_SubMeshes[i].vertexCount, y.m_SubMeshes[i].vertexCount);
        // Comparing memory demands bit-identical floats, which is stricter than ==: 0.0 and -0.0
        // would count as different. That suits a plain round trip, which must not alter a value.
        EXPECT_EQ(std::memcmp(&x.m_SubMeshes[i].localAABB, &y.m_SubMeshes[i].localAABB, sizeof(AABB)), 0);
    }
    // Blend shape vertices are compared by count here, as are the full weights further down. Their
    // values take part in the byte comparison against the independent writer, because DescribeMesh
    // spells them out.
    EXPECT_EQ(a.GetBlendShapeData().vertices.size(), b.GetBlendShapeData().vertices.size());
    ASSERT_EQ(a.GetBlendShapeData().channels.size(), b.GetBlendShapeData().channels.size());
    for (size_t c = 0; c < a.GetBlendShapeData().channels.size(); ++c)
    {
        EXPECT_STREQ(a.GetBlendShapeData().GetChannelName(int(c)), b.GetBlendShapeData().GetChannelName(int(c)));
        EXPECT_EQ(a.GetBlendShapeData().channels[c].frameIndex, b.GetBlendShapeData().channels[c].frameIndex);
        EXPECT_EQ(a.GetBlendShapeData().channels[c].frameCount, b.GetBlendShapeData().channels[c].frameCount);
    }
    EXPECT_EQ(a.GetBlendShapeData().fullWeights.size(), b.GetBlendShapeData().fullWeights.size());
    ASSERT_EQ(x.m_BindPose.size(), y.m_BindPose.size());
    EXPECT_EQ(std::memcmp(x.m_BindPose.data(), y.m_BindPose.data(), x.m_BindPose.size() * sizeof(Matrix4x4f)), 0);
    ASSERT_EQ(a.GetBoneNameHashes().size(), b.GetBoneNameHashes().size());
    EXPECT_EQ(std::memcmp(a.GetBoneNameHashes().data(), b.GetBoneNameHashes().data(), a.GetBoneNameHashes().size() * 4), 0);
    EXPECT_EQ(a.GetRootBoneNameHash(), b.GetRootBoneNameHash());
    EXPECT_EQ(a.GetMeshCompression(), b.GetMeshCompression());
    EXPECT_EQ(a.IsReadable(), b.IsReadable());
    EXPECT_EQ(a.GetKeepVertices(), b.GetKeepVertices());
    EXPECT_EQ(a.GetKeepIndices(), b.GetKeepIndices());
    ASSERT_EQ(x.m_IndexBuffer.size(), y.m_IndexBuffer.size());
    EXPECT_EQ(std::memcmp(x.m_IndexBuffer.data(), y.m_IndexBuffer.data(), x.m_IndexBuffer.size()), 0);
    ASSERT_EQ(x.m_Skin.size(), y.m_Skin.size());
    EXPECT_EQ(std::memcmp(x.m_Skin.data(), y.m_Skin.data(), x.m_Skin.size() * sizeof(BoneWeights4)), 0);
    ExpectSameVertexData(x.m_VertexData, y.m_VertexData);
    EXPECT_EQ(std::memcmp(&a.GetBounds(), &b.GetBounds(), sizeof(AABB)), 0);
    EXPECT_EQ(a.GetMeshUsageFlags(), b.GetMeshUsageFlags());
}

std::string RunMeshIndependentWriter(const std::string& description)
{
    // The tool returns a complete serialized file, while the readers here want the object's bytes
    // alone. Bytes 12 to 15 hold the offset of the data with the highest byte first, whatever byte
    // order the objects use; 00 00 10 00 means 4096. A file under 16 bytes, or an offset past its
    // end, gives an empty string. The result runs to the end of the file, so it may be longer than
    // the object.
    const std::vector<uint8_t> written = WriteSerializedFileWithPython(description);
    const std::string file(written.begin(), written.end());
    if (file.size() < 16)
        return {};
    const uint8_t* h = reinterpret_cast<const uint8_t*>(file.data());
    const size_t dataOffset = (size_t(h[12]) << 24) | (size_t(h[13]) << 16) | (size_t(h[14]) << 8) | h[15];
    return dataOffset <= file.size() ? file.substr(dataOffset) : std::string();
}

// The stored bytes spelled out field by field for the independent writer: records are written
// flattened (their binary form is their fields in order), arrays as a count field and then the
// elements' fields.
class MeshDescription
{
public:
    // The value is 64 bits wide so that an unsigned 32-bit number such as a name hash keeps its
    // value: 0xFFFFFFFF is written as 4294967295, not as -1. Booleans go through here too, as 0 or
    // 1.
    void Int(int64_t value, const char* type = "int", bool align = false) { Add(type, std::to_string(value), align); }
    void Float(float value)
    {
        char text[40];
        // Nine significant digits are enough to bring any finite 32-bit float back exactly; 0.1f
        // becomes 0.100000001. Fewer digits could change the last bit and make the byte comparison
        // fail.
        snprintf(text, sizeof(text), "%.9g", double(value));
        Add("float", text, false);
    }
    void Bytes(const uint8_t* bytes, size_t count)
    {
        // The list is joined with bare commas, as in [1,0,2,0,3,0].
        // BigEndianIndicesAreSwappedInPairs searches the JSON for exactly that text, so adding
        // spaces here would break it. With a count of 0 the pointer is not touched and the list is
        // [], which is why null may be passed.
        std::string list;
        for (size_t i = 0; i < count; ++i)
            list += (i ? "," : "") + std::to_string(bytes[i]);
        AddField(R"("type": "vector", "element": "UInt8", "align": true)", "[" + list + "]");
    }
    // The text goes between the quotes as it is, without escaping, so it must not contain a quote
    // or a backslash.
    void Text(const char* text) { AddField(R"("type": "string")", std::string("\"") + text + "\""); }
    // Handed to the writer as rows: it lays the elements out itself.
    void Matrix(const Matrix4x4f& m)
    {
        // Builds nested lists, one per row, in the form [[a, b, c, d], [e, ...]]. Get takes row
        // and then column, and the stored nodes run e00, e01, e02 in the same order.
        std::string rows;
        char text[40];
        for (int r = 0; r < 4; ++r)
        {
            rows += r ? ", [" : "[";
            for (int c = 0; c < 4; ++c)
            {
                snprintf(text, sizeof(text), "%s%.9g", c ? ", " : "", double(m.Get(r, c)));
                rows += text;
            }
            rows += "]";
        }
        AddField(R"("type": "Matrix4x4f")", "[" + rows + "]");
    }
    void Floats(const float* values, size_t count)
    {
        for (size_t i = 0; i < count; ++i)
            Float(values[i]);
    }
    void Align() { m_Fields.back().insert(m_Fields.back().size() - 1, R"(, "align": true)"); }
    std::string Json(bool bigEndian) const
    {
        // Fields and values are joined separately, since the JSON states the type layout once and
        // the object's values by field name. The two vectors grow together in AddField, which
        // keeps each name present on both sides.
        std::string fields, values;
        for (size_t i = 0; i < m_Fields.size(); ++i)
            fields += (i ? ", " : "") + m_Fields[i];
        for (size_t i = 0; i < m_Values.size(); ++i)
            values += (i ? ", " : "") + m_Values[i];
        return std::string(R"({"bigEndian": )") + (bigEndian ? "true" : "false") + R"(, "types": [{"classID": 43, "className": "Mesh", "fields": [)" +
               fields + R"(]}], "objects": [{"id": 1, "type": 0, "values": {)" + values + "}}]}";
    }

private:
    void Add(const char* type, const std::string& value, bool align)
    {
        AddField(std::string(R"("type": ")") + type + "\"" + (align ? R"(, "align": true)" : ""), value);
    }
    void AddField(const std::string& desc, const std::string& value)
    {
        // The name is taken from the position before the push, giving f0, f1, f2 and so on. Values
        // are looked up by name, so names have to be unique; the real member names would repeat
        // for every array element.
        const std::string name = "f" + std::to_string(m_Fields.size());
        m_Fields.push_back("{\"name\": \"" + name + "\", " + desc + "}");
        m_Values.push_back("\"" + name + "\": " + value);
    }
    std::vector<std::string> m_Fields;
    std::vector<std::string> m_Values;
};

void DescribeVertexData(MeshDescription& d, const VertexData& data)
{
    d.Int(data.GetChannelMask());
    d.Int(data.GetVertexCount(), "unsigned int");
    // The number of entries comes first, as for any array, and each entry follows as four single
    // bytes. The whole table is written, unused channels included.
    d.Int(kShaderChannelCount);
    for (int c = 0; c < kShaderChannelCount; ++c)
        for (uint8_t byte : {data.GetChannel(c).stream, data.GetChannel(c).offset, data.GetChannel(c).format, data.GetChannel(c).dimension})
            d.Int(byte, "UInt8");
    // The byte list carries its own count and is padded afterwards. The channel table before it
    // needs no padding, as its entries are 4 bytes each.
    d.Bytes(data.GetData(), size_t(data.GetDataSize()));
}

void DescribeMesh(MeshDescription& d, const Mesh& mesh)
{
    // The calls below must follow the stored order of the mesh's fields, which
    // TypeTreeIsTheStoredFormNodeByNode lists. A field added to Mesh, moved or retyped has to be
    // changed here as well, or the byte comparison fails from that point on.
    const SharedMeshData& data = mesh.GetSharedMeshData();
    d.Text(mesh.GetName());
    d.Int(int64_t(data.m_SubMeshes.size()));
    for (const SubMesh& s : data.m_SubMeshes)
    {
        // Five 4-byte values and two vectors of three floats make 20 + 24 = 44 bytes for each
        // sub-mesh, the size the round-trip test checks in the type tree.
        for (uint32_t value : {s.firstByte, s.indexCount, uint32_t(s.topology), s.firstVertex, s.vertexCount})
            d.Int(value, "unsigned int");
        d.Floats(&s.localAABB.m_Center.x, 3);
        d.Floats(&s.localAABB.m_Extent.x, 3);
    }
    const BlendShapeData& shapes = mesh.GetBlendShapeData();
    d.Int(int64_t(shapes.vertices.size()));
    for (const BlendShapeVertex& v : shapes.vertices)
    {
        d.Floats(&v.vertex.x, 3);
        d.Floats(&v.normal.x, 3);
        d.Floats(&v.tangent.x, 3);
        d.Int(v.index, "unsigned int");
    }
    d.Int(int64_t(shapes.shapes.size()));
    for (const MeshBlendShape& s : shapes.shapes)
    {
        d.Int(s.firstVertex, "unsigned int");
        d.Int(s.vertexCount, "unsigned int");
        d.Int(s.hasNormals, "bool");
        // The last flag asks for alignment because the record itself is 10 bytes: two 4-byte
        // numbers and two flags. Without the 2 bytes of padding the next shape would start at the
        // wrong offset.
        d.Int(s.hasTangents, "bool", true);
    }
    d.Int(int64_t(shapes.channels.size()));
    for (const MeshBlendShapeChannel& c : shapes.channels)
    {
        d.Text(c.name.c_str());
        d.Int(c.nameHash, "unsigned int");
        d.Int(c.frameIndex);
        d.Int(c.frameCount);
    }
    d.Int(int64_t(shapes.fullWeights.size()));
    d.Floats(shapes.fullWeights.data(), shapes.fullWeights.size());
    d.Int(int64_t(data.m_BindPose.size()));
    for (const Matrix4x4f& m : data.m_BindPose)
        d.Matrix(m);
    d.Int(int64_t(mesh.GetBoneNameHashes().size()));
    for (uint32_t hash : mesh.GetBoneNameHashes())
        d.Int(hash, "unsigned int");
    d.Int(mesh.GetRootBoneNameHash(), "unsigned int");
    // This and the next three are single bytes, and alignment is requested on the last. Together
    // they fill 4 bytes, so the index buffer's count after them starts on a 4-byte boundary.
    d.Int(mesh.GetMeshCompression(), "UInt8");
    d.Int(mesh.IsReadable(), "bool");
    d.Int(mesh.GetKeepVertices(), "bool");
    d.Int(mesh.GetKeepIndices(), "bool", true);
    d.Bytes(data.m_IndexBuffer.data(), data.m_IndexBuffer.size());
    d.Int(int64_t(data.m_Skin.size()));
    for (const BoneWeights4& w : data.m_Skin)
    {
        // Four weights first and then four bone indices, 32 bytes per vertex. All four pairs are
        // written even when the weight is 0.
        d.Floats(w.weight, 4);
        for (int32_t bone : w.boneIndex)
            d.Int(bone);
    }
    DescribeVertexData(d, data.m_VertexData);
    // An empty compressed record: seven float/int vectors and "m_UVInfo".
    for (int v = 0; v < 10; ++v)
    {
        // Ten packed vectors follow one another. Numbers 0 to 3 (positions, texture coordinates,
        // normals, tangents) and number 7 (colours) hold floats and also store a range and a
        // start; the other five hold integers and do not. Empty, a float vector takes 4 + 8 + 4 +
        // 1 + 3 = 20 bytes and an integer one 12, so the ten take 160. Since they are written
        // empty, this description fits meshes stored with plain fields.
        const bool isFloat = v < 4 || v == 7;
        d.Int(0, "unsigned int");
        if (isFloat)
        {
            d.Float(0.0f);
            d.Float(0.0f);
        }
        d.Bytes(nullptr, 0);
        d.Int(0, "UInt8", true);
    }
    d.Int(0, "unsigned int");
    d.Floats(&mesh.GetBounds().m_Center.x, 3);
    d.Floats(&mesh.GetBounds().m_Extent.x, 3);
    d.Int(mesh.GetMeshUsageFlags());
    // The baked convex and the baked triangle collision mesh, in that order, both stored with no
    // bytes.
    d.Bytes(nullptr, 0);
    d.Bytes(nullptr, 0);
}

dynamic_array<uint8_t> ToByteArray(const std::string& text)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    // The casts are needed because the string holds char while the array holds uint8_t. The size
    // comes from the string and not from a terminator, so zero bytes in the middle are kept.
    bytes.assign(reinterpret_cast<const uint8_t*>(text.data()), reinterpret_cast<const uint8_t*>(text.data()) + text.size());
    return bytes;
}

bool ReadSwapped(Object& object, const dynamic_array<uint8_t>& bytes)
{
    ByteArrayCacheReader source(bytes);
    // The last argument turns byte swapping on; ReadVertexData passes false in the same place. The
    // flags keep the reader on the plain fields, so no compressed data is decoded.
    StreamedBinaryRead transfer(kIgnoreHierarchyLinks, object.GetMemoryLabel(), true);
    transfer.GetCachedReader().InitRead(source, 0, bytes.size());
    object.TransferStreamedRead(transfer);
    // The cached reader is closed before the error state is asked for. The result says whether the
    // bytes could be read, not whether their content was sensible.
    transfer.GetCachedReader().End();
    return !transfer.HasReadError();
}

// Reads one vertex data record from hand-made bytes.
bool ReadVertexData(VertexData& record, const std::vector<uint8_t>& bytes)
{
    // True means the bytes did not run out, which is not the same as the record being accepted. A
    // layout that can be read but is refused still returns true and has to be asked for through
    // TakeReadRefusal.
    ByteArrayCacheReader source(bytes.data(), bytes.size());
    StreamedBinaryRead transfer(0, kMemTempAlloc, false);
    transfer.GetCachedReader().InitRead(source, 0, bytes.size());
    record.Transfer(transfer);
    transfer.GetCachedReader().End();
    return !transfer.HasReadError();
}

void Put32(std::vector<uint8_t>& bytes, uint32_t value)
{
    // Writes the lowest byte first, so 0x12345678 becomes 78 56 34 12, independent of the
    // machine's own order. That matches the reader above, which is set not to swap.
    for (int i = 0; i < 4; ++i)
        bytes.push_back(uint8_t(value >> (8 * i)));
}

// Mask, count, n entries of (stream, offset, format, dimension), then a zeroed blob.
std::vector<uint8_t> StoredVertexData(uint32_t mask, uint32_t count, const std::vector<ChannelInfo>& channels, uint32_t dataSize, uint32_t storedCount = ~0u)
{
    std::vector<uint8_t> bytes;
    Put32(bytes, mask);
    Put32(bytes, count);
    // storedCount lets a test claim a number of entries that differs from those that follow. The
    // default ~0u means the true number is written.
    Put32(bytes, storedCount != ~0u ? storedCount : uint32_t(channels.size()));
    for (const ChannelInfo& c : channels)
        bytes.insert(bytes.end(), {c.stream, c.offset, c.format, c.dimension});
    Put32(bytes, dataSize);
    // The data bytes get the value 0x5A, and the padding after them is zero. For 8 channels and 47
    // data bytes the size is 12 + 32 + 4 + 47 = 95, so one byte is added to reach 96.
    bytes.resize(bytes.size() + dataSize, 0x5A);
    while (bytes.size() % 4)
        bytes.push_back(0);
    return bytes;
}
}

TEST_F(MeshStoredForm, RoundTripsThroughBothReadersWithATypeTreeOfVersion8)
{
    Mesh* source = NewRichMesh();
    // Makes sure the source really spreads over two streams. If it came down to one, the round
    // trip would still pass but would no longer test stream offsets.
    ASSERT_EQ(source->GetVertexData().GetActiveStreamCount(), 2);
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    WriteObjectToByteArray(*source, bytes);
    Mesh* streamed = NewMesh("Rich");
    ASSERT_TRUE(ReadObjectFromByteArray(*streamed, bytes));
    ExpectSameMesh(*source, *streamed);
    EXPECT_EQ(streamed->GetTriangleCollisionMesh(), nullptr);
    EXPECT_EQ(streamed->GetConvexCollisionMesh(), nullptr);

    storedlayout::StoredObject stored;
    // The second road: the object is stored together with its type tree, and the read goes by that
    // tree instead of relying on the bytes being in the current order. Both roads have to give the
    // same mesh.
    storedlayout::Store(*source, stored);
    TypeTreeIterator root = stored.tree.Root();
    EXPECT_STREQ(root.GetName(), "Base");
    EXPECT_STREQ(root.GetType(), "Mesh");
    EXPECT_EQ(root.GetNode().m_Version, 8);
    TypeTreeIterator subMesh = root.FindChild("m_SubMeshes").ArrayElement();
    EXPECT_STREQ(subMesh.GetType(), "SubMesh");
    EXPECT_EQ(subMesh.GetNode().m_Version, 2);
    EXPECT_EQ(subMesh.GetNode().m_ByteSize, 44);
    Mesh* typeTreeRead = NewMesh("Rich");
    ASSERT_TRUE(storedlayout::SafeRead(stored, *typeTreeRead));
    ExpectSameMesh(*source, *typeTreeRead);
    for (Mesh* mesh : {source, streamed, typeTreeRead})
        DestroyMesh(mesh);
}

TEST_F(MeshStoredForm, IndependentWriterProducesTheSameBytesAndReadsBack)
{
    Mesh* source = NewRichMesh();
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    WriteObjectToByteArray(*source, bytes);
    MeshDescription description;
    DescribeMesh(description, *source);
    const std::string written = RunMeshIndependentWriter(description.Json(false));
    // The writer's result may have further bytes after the object, so it has to be at least as
    // long and just the common part is compared. The assertion also stops the test when the writer
    // returned nothing, before memcmp would read past an empty string.
    ASSERT_GE(written.size(), bytes.size());
    EXPECT_EQ(std::memcmp(written.data(), bytes.data(), bytes.size()), 0);
    Mesh* read = NewMesh("Rich");
    // The other direction: the mesh is read from the independent writer's bytes, not from the
    // engine's own. An error shared by the engine's writer and reader would cancel out in a pure
    // round trip, but not here.
    ASSERT_TRUE(ReadObjectFromByteArray(*read, ToByteArray(written)));
    ExpectSameMesh(*source, *read);
    DestroyMesh(source);
    DestroyMesh(read);
}

// Every element distinct, so any other element order reads back a different matrix.
TEST_F(MeshStoredForm, BindPosesStoredRowByRowLoadElementByElement)
{
    Mesh* source = NewRichMesh();
    Matrix4x4f poses[2];
    for (int b = 0; b < 2; ++b)
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                poses[b].Get(r, c) = float(100 * b + 10 * r + c) + 0.25f;
    // Replaces the three poses of the rich mesh. The values encode their place: pose 1, row 2,
    // column 3 holds 123.25. A fraction of 0.25 is exact in binary, so the check below can ask for
    // equality.
    source->SetBindposes(poses, 2);
    MeshDescription description;
    DescribeMesh(description, *source);
    const std::string written = RunMeshIndependentWriter(description.Json(false));
    Mesh* read = NewMesh("Rich");
    ASSERT_TRUE(ReadObjectFromByteArray(*read, ToByteArray(written)));
    const dynamic_array<Matrix4x4f>& loaded = read->GetSharedMeshData().m_BindPose;
    ASSERT_EQ(loaded.size(), 2u);
    for (int b = 0; b < 2; ++b)
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                EXPECT_EQ(loaded[b].Get(r, c), float(100 * b + 10 * r + c) + 0.25f) << b << ": row " << r << ", column " << c;
    // Writes the loaded mesh once more, so that the element order is checked on the way out too.
    // If reading and writing both transposed, the loop above would already have failed.
    dynamic_array<uint8_t> rewritten(kMemTempAlloc);
    WriteObjectToByteArray(*read, rewritten);
    ASSERT_LE(rewritten.size(), written.size());
    EXPECT_EQ(std::memcmp(written.data(), rewritten.data(), rewritten.size()), 0);
    DestroyMesh(source);
    DestroyMesh(read);
}

TEST_F(MeshStoredForm, BigEndianIndicesAreSwappedInPairs)
{
    Mesh* source = NewQuadMesh();
    // Three different small values, so that both a missing swap and a swap over the wrong width
    // are visible: without swapping, index 1 would read as 256.
    const uint16_t indices[3] = {1, 2, 3};
    ASSERT_TRUE(source->SetIndices16(indices, 3, 0, kMeshTopologyTriangles));
    MeshDescription description;
    DescribeMesh(description, *source);
    // The description carries the little-endian blob; the big-endian file holds bytes 00 01 00 02.
    std::string json = description.Json(true);
    const std::string littleEndian = "[1,0,2,0,3,0]";
    const size_t at = json.find(littleEndian);
    ASSERT_NE(at, std::string::npos);
    // The index buffer is stored as single bytes, which the writer does not reorder for a
    // big-endian file. The test has to exchange each pair itself, so that the blob looks as a
    // big-endian machine would have stored it. The search before this must have found the text, or
    // replace would be given an invalid position.
    json.replace(at, littleEndian.size(), "[0,1,0,2,0,3]");
    const std::string written = RunMeshIndependentWriter(json);
    Mesh* read = NewMesh();
    ASSERT_TRUE(ReadSwapped(*read, ToByteArray(written)));
    ASSERT_EQ(read->GetIndexCount(), 3u);
    // Checks two neighbouring indices. Had the bytes been swapped in groups of four, the two would
    // have come out in exchanged places.
    EXPECT_EQ(read->GetSharedMeshData().GetIndices()[0], 1);
    EXPECT_EQ(read->GetSharedMeshData().GetIndices()[1], 2);
    DestroyMesh(source);
    DestroyMesh(read);
}

TEST_F(MeshStoredForm, CompressedMeshStoresEmptyPlainFieldsAndDecodesWithinTheCodecStep)
{
    Mesh* source = NewRichMesh();
    BoneWeights4 weights[8] = {};
    // One bone at full weight, with an index that differs from the default 0, and below it four
    // equal weights that do not divide evenly in the codec. The remaining vertices keep zero
    // weights.
    weights[0] = BoneWeights4{{1.0f, 0, 0, 0}, {5, 0, 0, 0}};
    weights[1] = BoneWeights4{{0.25f, 0.25f, 0.25f, 0.25f}, {1, 2, 3, 4}};
    ASSERT_TRUE(source->SetBoneWeights(weights, 8));
    source->SetMeshCompression(2);
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    // Flags are 0 here because kIgnoreHierarchyLinks would store the plain data instead, as
    // KeepingPlainDataSkipsCompression shows.
    WriteObjectToByteArray(*source, bytes, 0);
    Mesh* read = NewMesh();
    ASSERT_TRUE(ReadObjectFromByteArray(*read, bytes, 0));
    ASSERT_EQ(read->GetVertexCount(), 8u);
    std::vector<Vector3f> before(8), after(8);
    source->GetVertices(before.data());
    read->GetVertices(after.data());
    // 16 position bits over a range of 7 units.
    const float step = 7.0f / 65535.0f;
    // One step is about 0.000107. Rounding to the nearest step would stay within half of it, so a
    // full step leaves some room for float arithmetic.
    for (int i = 0; i < 8; ++i)
        EXPECT_NEAR(before[i].x, after[i].x, step) << i;
    EXPECT_EQ(read->GetIndexCount(), source->GetIndexCount());
    const BoneWeights4* skin = read->GetSkin().data();
    ASSERT_EQ(read->GetSkin().size(), 8u);
    EXPECT_EQ(skin[0].weight[0], 1.0f);
    EXPECT_EQ(skin[0].weight[1], 0.0f);
    EXPECT_EQ(skin[0].boneIndex[0], 5);
    EXPECT_EQ(skin[0].boneIndex[1], 0);
    // Weights are stored in steps of 1/31. 0.25 * 31 = 7.75 is cut to 7, and the last weight takes
    // what is missing from the total: 31 - 3 * 7 = 10. The sum thus stays exactly 1, though the
    // four equal weights come back unequal.
    EXPECT_FLOAT_EQ(skin[1].weight[0], 7.0f / 31.0f);
    EXPECT_FLOAT_EQ(skin[1].weight[3], 10.0f / 31.0f);
    EXPECT_EQ(skin[1].boneIndex[3], 4);

    // The plain fields were stored empty: read as plain data, nothing is left.
    Mesh* plainRead = NewMesh();
    // The same bytes are read again with the flag that leaves the compressed record undecoded.
    // What arrives then is what the plain fields held.
    ASSERT_TRUE(ReadObjectFromByteArray(*plainRead, bytes, kIgnoreHierarchyLinks));
    EXPECT_EQ(plainRead->GetVertexCount(), 0u);
    EXPECT_EQ(plainRead->GetIndexCount(), 0u);
    EXPECT_TRUE(plainRead->GetSkin().empty());
    for (Mesh* mesh : {source, read, plainRead})
        DestroyMesh(mesh);
}

TEST_F(MeshStoredForm, KeepingPlainDataSkipsCompression)
{
    Mesh* source = NewRichMesh();
    // The highest compression level is set, yet the mesh must come back bit for bit.
    // ExpectSameMesh would reject the rounding of the packed form, and it also checks that the
    // level itself is still stored.
    source->SetMeshCompression(3);
    dynamic_array<uint8_t> plain(kMemTempAlloc), compressed(kMemTempAlloc);
    WriteObjectToByteArray(*source, plain, kIgnoreHierarchyLinks);
    Mesh* read = NewMesh("Rich");
    ASSERT_TRUE(ReadObjectFromByteArray(*read, plain, kIgnoreHierarchyLinks));
    ExpectSameMesh(*source, *read);
    DestroyMesh(source);
    DestroyMesh(read);
}

TEST_F(MeshStoredForm, AStoredLevelAboveThreeIsWrittenAsThree)
{
    Mesh* source = NewQuadMesh();
    source->SetMeshCompression(9);
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    WriteObjectToByteArray(*source, bytes, 0);
    Mesh* read = NewMesh();
    ASSERT_TRUE(ReadObjectFromByteArray(*read, bytes, 0));
    // The level comes back as 3, not 9. The vertex count below shows that the mesh was also packed
    // in a form that can be decoded.
    EXPECT_EQ(read->GetMeshCompression(), 3);
    EXPECT_EQ(read->GetVertexCount(), 4u);
    DestroyMesh(source);
    DestroyMesh(read);
}

TEST_F(MeshStoredForm, DecodingIntoAMeshWithDeviceOrderColoursSwapsOnce)
{
    // The capability is shared by all tests in the process, so it is set back at the end of this
    // one.
    GetGraphicsCaps().hasSwappedColorByteOrder = true;
    Mesh* source = NewRichMesh();
    source->SetMeshCompression(1);
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    WriteObjectToByteArray(*source, bytes, 0);
    Mesh* read = NewRichMesh();
    // Puts the target's existing colours into device order first. Decoding then meets a mesh whose
    // flag already says exchanged, and the new colours have to be brought into line with that flag
    // exactly once.
    read->UpdateColorOrder(true);
    ASSERT_TRUE(read->GetMeshFlags() & kMeshColorsInDeviceOrder);
    ASSERT_TRUE(ReadObjectFromByteArray(*read, bytes, 0));
    std::vector<ColorRGBA32> expected(8), actual(8);
    // Both reads return colours in their normal order, whatever the order in memory. If decoding
    // had not exchanged red and blue, or had done it twice, the target's red and blue would appear
    // swapped here.
    source->GetColors32(expected.data());
    read->GetColors32(actual.data());
    EXPECT_TRUE(read->GetMeshFlags() & kMeshColorsInDeviceOrder);
    for (int i = 0; i < 8; ++i)
    {
        EXPECT_EQ(expected[i].r, actual[i].r) << i;
        EXPECT_EQ(expected[i].b, actual[i].b) << i;
    }
    // Looks past the accessor at the bytes themselves. For vertex 0 the first byte must be 200,
    // the blue value; unexchanged it would be the red value 0.
    const uint8_t* raw = read->GetVertexData().GetChannelPointer(kShaderChannelColor);
    EXPECT_EQ(raw[0], expected[0].b);  // held red-blue exchanged in memory
    GetGraphicsCaps().hasSwappedColorByteOrder = false;
    DestroyMesh(source);
    DestroyMesh(read);
}

TEST_F(MeshStoredForm, VersionFiveArraysAndVersionOneSubMeshes)
{
    StoredMeshVersion5* old = NewObject<StoredMeshVersion5>();
    for (int i = 0; i < 3; ++i)
        old->m_Vertices.push_back(Vector3f(float(i), 1, 2));
    // Two texture coordinates for three vertices, so the upgrade also has to cope with an array
    // shorter than the vertex count.
    old->m_UV.push_back(Vector2f(0.5f, 0.25f));
    old->m_UV.push_back(Vector2f(1.0f, 0.75f));
    storedlayout::StoredObject stored;
    storedlayout::Store(*old, stored);
    DestroySingleObject(old);
    Mesh* read = NewMesh();
    ASSERT_TRUE(storedlayout::SafeRead(stored, *read));
    EXPECT_EQ(read->GetVertexCount(), 3u);
    // 9 is 1 + 8: bit 0 for positions and bit 3 for the first texture coordinate set, the two
    // arrays that were stored.
    EXPECT_EQ(read->GetAvailableChannels(), 9u);
    float uvs[6] = {};
    read->GetUVs(0, uvs, 2);
    // The buffer has two floats for each of three vertices, so elements 2 and 3 belong to the
    // second vertex. Nothing is checked for the third, which had no stored coordinate.
    EXPECT_EQ(uvs[2], 1.0f);
    EXPECT_EQ(uvs[3], 0.75f);
    DestroyMesh(read);

    struct Case { uint32_t isTriStrip; int32_t topology; };
    for (const Case& c : {Case{7, kMeshTopologyTriangleStrip}, Case{0, kMeshTopologyTriangles}})
    {
        StoredMeshWithOldSubMeshes* oldSubMeshes = NewObject<StoredMeshWithOldSubMeshes>();
        StoredSubMeshVersion1 subMesh;
        subMesh.isTriStrip = c.isTriStrip;
        // The sub-mesh is otherwise all zeros. Having no indices, it does not reach outside the
        // empty index buffer and is kept.
        oldSubMeshes->m_SubMeshes.push_back(subMesh);
        storedlayout::StoredObject storedSubMeshes;
        storedlayout::Store(*oldSubMeshes, storedSubMeshes);
        DestroySingleObject(oldSubMeshes);
        Mesh* withOld = NewMesh();
        ASSERT_TRUE(storedlayout::SafeRead(storedSubMeshes, *withOld));
        ASSERT_EQ(withOld->GetSubMeshCount(), 1u);
        EXPECT_EQ(withOld->GetSubMesh(0).topology, c.topology);
        DestroyMesh(withOld);
    }
}

TEST_F(MeshStoredForm, VertexDataChannelListForms)
{
    // The sizes are 12, 4, 8 and 16 bytes. The offsets are all 0, so the expected stride can come
    // just from laying the channels out again.
    const ChannelInfo f3 = {0, 0, kChannelFormatFloat, 3}, color = {0, 0, kChannelFormatColor, 1}, f2 = {0, 0, kChannelFormatFloat, 2}, f4 = {0, 0, kChannelFormatFloat, 4};
    VertexData six;
    ASSERT_TRUE(ReadVertexData(six, StoredVertexData(0, 10, {f3, f3, color, f2, f2, f4}, 600)));
    // The stored mask was 0, so the result comes from the six entries. They land on bits 0 to 4
    // and 7, which is 0x9F: the sixth old channel moves from place 5 to place 7. The stride is 12
    // + 12 + 4 + 8 + 8 + 16 = 60, which for 10 vertices gives the 600 bytes stored.
    EXPECT_EQ(six.GetChannelMask(), 0x9Fu);
    EXPECT_EQ(six.GetStream(0).stride, 60);
    // Colour was stored with dimension 1, one packed value, and is turned into four components.
    EXPECT_EQ(six.GetChannel(kShaderChannelColor).dimension, 4);
    EXPECT_FALSE(six.TakeReadRefusal());
    six.Deallocate();

    VertexData none;
    // With no entries the layout has to come from the mask alone. 0x3F sets the six old channel
    // bits, and the result is the same mask and stride as with the six entries.
    ASSERT_TRUE(ReadVertexData(none, StoredVertexData(0x3F, 10, {}, 600)));
    EXPECT_EQ(none.GetChannelMask(), 0x9Fu);
    EXPECT_EQ(none.GetStream(0).stride, 60);
    EXPECT_EQ(none.GetDataSize(), 600u);
    none.Deallocate();

    VertexData seven;
    LogCapture log;
    // Seven entries match none of the accepted forms. The bytes are still consumed without a read
    // error, one message is logged and the record ends up with no channels.
    ASSERT_TRUE(ReadVertexData(seven, StoredVertexData(0x3F, 10, {f3, f3, f3, f3, f3, f3, f3}, 8)));
    EXPECT_EQ(log.Count("Unknown shader channel count"), 1u);
    EXPECT_EQ(seven.GetChannelMask(), 0u);
    seven.Deallocate();

    // Stored offsets are recomputed: a gap after the position is closed.
    VertexData gapped;
    const ChannelInfo position = {0, 0, kChannelFormatFloat, 3}, normal = {0, 16, kChannelFormatFloat, 3};
    const ChannelInfo empty = {};
    ASSERT_TRUE(ReadVertexData(gapped, StoredVertexData(3, 2, {position, normal, empty, empty, empty, empty, empty, empty}, 48)));
    // The position takes 12 bytes, so the normal moves from its stored offset 16 to 12. The stride
    // becomes 24, and two vertices need the 48 bytes given.
    EXPECT_EQ(gapped.GetChannel(kShaderChannelNormal).offset, 12);
    EXPECT_EQ(gapped.GetDataSize(), 48u);
    gapped.Deallocate();
}

TEST_F(MeshStoredForm, HostileVertexDataIsRefusedBeforeAnythingReadsIt)
{
    const ChannelInfo f3 = {0, 0, kChannelFormatFloat, 3}, empty = {};
    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes;
        // True where the bytes themselves run out, so that the transfer reports the failure. False
        // where they can be read to the end and the record has to refuse them on its own.
        bool readError;
    };
    // Eight entries, the current form, of which just the position is in use. Four vertices of 12
    // bytes need 48, so the 47 bytes in one case below are short by a single byte.
    const std::vector<ChannelInfo> positions = {f3, empty, empty, empty, empty, empty, empty, empty};
    std::vector<ChannelInfo> badFormat = positions, badDimension = positions, badStream = positions;
    badFormat[0].format = 13;
    badDimension[0].dimension = 9;
    badStream[0].stream = 4;
    // The first case promises 0x7FFFFFFF entries with 4 bytes left to read. In the last,
    // 0x40000000 vertices of 12 bytes make 3 * 2^32, which cut to 32 bits is 0; a size check done
    // in 32 bits would find 48 bytes plenty. The rest break one field of the channel entry each.
    const Case cases[] = {
        {"a channel count of 0x7FFFFFFF", StoredVertexData(1, 4, {}, 0, 0x7FFFFFFF), true},
        {"data smaller than the layout", StoredVertexData(1, 4, positions, 47), false},
        {"a format past the table", StoredVertexData(1, 4, badFormat, 48), false},
        {"a dimension above 4", StoredVertexData(1, 4, badDimension, 48), false},
        {"a stream above 3", StoredVertexData(1, 4, badStream, 48), false},
        {"a vertex count whose layout overflows 32 bits", StoredVertexData(1, 0x40000000, positions, 48), false},
    };
    for (const Case& c : cases)
    {
        VertexData record;
        LogCapture log;
        const bool read = ReadVertexData(record, c.bytes);
        EXPECT_EQ(read, !c.readError) << c.what;
        if (!c.readError)
        {
            EXPECT_TRUE(record.TakeReadRefusal()) << c.what;
        }
        // Holds for both kinds of failure: no data pointer and no channels remain, so code that
        // uses the record afterwards finds it empty.
        EXPECT_EQ(record.GetData(), nullptr) << c.what;
        EXPECT_EQ(record.GetChannelMask(), 0u) << c.what;
        record.Deallocate();
    }
}

// A stored layout may pack the channels so that positions sit off their natural alignment (here
// a stride that is not a multiple of 4); everything that reads them afterwards copies each value.
// The input is one the mesh reader's fuzz target found (tree road, little-endian).
TEST_F(MeshStoredForm, PositionsAtAnOddStrideAreReadThroughCopies)
{
    const char* root = getenv("TOVAN_SOURCE_DIR");
    ASSERT_NE(root, nullptr) << "TOVAN_SOURCE_DIR names the checkout (set by CTest)";
    std::ifstream file(std::string(root) + "/Runtime/Graphics/Fuzz/Reproducers/MeshReadFuzz/mesh-read-misaligned-vector3", std::ios::binary);
    const std::string input((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // At least two bytes are needed, because the first is not part of the mesh and is skipped
    // below.
    ASSERT_GT(input.size(), 1u);
    Mesh* mesh = NewMesh("Misaligned");
    storedlayout::StoredObject stored;
    // Storing an empty mesh supplies the type tree; its bytes are then replaced by those of the
    // input. The input is therefore read with the current tree, so a change to the stored layout
    // can alter what it decodes to.
    storedlayout::Store(*mesh, stored);
    stored.bytes.assign(reinterpret_cast<const uint8_t*>(input.data()) + 1, reinterpret_cast<const uint8_t*>(input.data()) + input.size());
    LogCapture log;
    (void)storedlayout::SafeRead(stored, *mesh);
    const VertexData& data = mesh->GetVertexData();
    // These two assertions guard the purpose of the test: should the input no longer produce
    // positions at a stride off a multiple of 4, the test fails instead of passing without having
    // tried anything.
    ASSERT_TRUE(data.HasChannel(kShaderChannelVertex));
    ASSERT_NE(data.GetChannelStride(kShaderChannelVertex) % 4, 0u);
    std::vector<Vector3f> positions(data.GetVertexCount());
    // The calls from here on have no expected values. They pass if each gets through the
    // misaligned positions without a fault, such as one raised by an alignment check in the build.
    mesh->GetVertices(positions.data());
    mesh->RecalculateBounds();
    (void)mesh->GetBonesBounds();
    mesh->RecalculateNormals();
    mesh->RecalculateTangents();
    DestroyMesh(mesh);
}

TEST_F(MeshStoredForm, HostileMeshPartsAreDroppedWithOneErrorEach)
{
    struct Case
    {
        const char* what;
        // Changes a good mesh in memory before it is written. The damage goes through const_cast
        // because it has to bypass the setters.
        void (*damage)(Mesh& mesh);
        const char* message;
    };
    const Case cases[] = {
        {"sub-mesh past the index buffer", [](Mesh& mesh) {
             const uint16_t indices[3] = {0, 1, 2};
             (void)mesh.SetIndices16(indices, 3, 0, kMeshTopologyTriangles, false);
             // Three 16-bit indices fill 6 bytes, while 300 would need 600.
             const_cast<SubMesh&>(mesh.GetSubMesh(0)).indexCount = 300;
         }, "outside the index buffer"},
        {"index past the vertices", [](Mesh& mesh) {
             const uint16_t indices[3] = {0, 1, 2};
             (void)mesh.SetIndices16(indices, 3, 0, kMeshTopologyTriangles, false);
             // The quad mesh has 4 vertices, so 3 is the highest valid index and 9 is past it.
             const_cast<uint16_t*>(mesh.GetSharedMeshData().GetIndices())[2] = 9;
         }, "at or above the vertex count"},
        {"index past the vertices among eight compared at once", [](Mesh& mesh) {
             const uint16_t indices[12] = {0, 1, 2, 0, 2, 3, 0, 1, 2, 0, 2, 3};
             (void)mesh.SetIndices16(indices, 12, 0, kMeshTopologyTriangles, false);
             // Twelve indices make one group of eight and a rest of four, and position 5 lies
             // inside the group. 40000 taken as a signed 16-bit number is -25536, so a signed
             // comparison would wrongly see it as below the vertex count.
             const_cast<uint16_t*>(mesh.GetSharedMeshData().GetIndices())[5] = 40000;
         }, "at or above the vertex count"},
    };
    for (const Case& c : cases)
    {
        Mesh* source = NewQuadMesh();
        c.damage(*source);
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        WriteObjectToByteArray(*source, bytes);
        Mesh* read = NewMesh();
        LogCapture log;
        // The read as a whole succeeds: a bad sub-mesh costs the mesh that sub-mesh's indices,
        // reported once, and not the rest of its data.
        ASSERT_TRUE(ReadObjectFromByteArray(*read, bytes)) << c.what;
        EXPECT_EQ(log.Count(c.message), 1u) << c.what;
        EXPECT_EQ(read->GetSubMesh(0).indexCount, 0u) << c.what;
        DestroyMesh(source);
        DestroyMesh(read);
    }
}

TEST_F(MeshStoredForm, CorruptCompressedMeshesLeaveTheMeshUnchanged)
{
    struct Case
    {
        const char* what;
        void (*damage)(CompressedMesh& record);
    };
    // Each entry breaks one rule of the packed record. Ten position values are no whole number of
    // x, y, z triples, 40 bits exceed the 32-bit integers being packed, and index 500 lies far
    // past the quad's 4 vertices.
    const Case cases[] = {
        {"10 position values", [](CompressedMesh& r) { r.m_Vertices.m_NumItems = 10; }},
        {"bit size 40", [](CompressedMesh& r) { r.m_Triangles.m_BitSize = 40; }},
        {"float bit size 25", [](CompressedMesh& r) { r.m_Vertices.m_BitSize = 25; }},
        {"data shorter than the items", [](CompressedMesh& r) { r.m_Vertices.m_Data.resize_uninitialized(1); }},
        {"an index past the vertices", [](CompressedMesh& r) { const uint16_t big[3] = {0, 1, 500}; r.m_Triangles.Pack(big, 3); }},
        {"texture coordinates past their items", [](CompressedMesh& r) { r.m_UVInfo = 0x7; r.m_UV.m_NumItems = 2; }},
        {"weights past the vertices", [](CompressedMesh& r) {
             // 31 is the full weight, so each item completes a vertex by itself. Forty items
             // therefore describe 40 vertices where the mesh has 4.
             std::vector<uint32_t> weights(40, 31), bones(40, 1);
             r.m_Weights.Pack(weights.data(), 40);
             r.m_BoneIndices.Pack(bones.data(), 40);
         }},
        {"bone indices running out", [](CompressedMesh& r) {
             // Two full weights finish two vertices and need one bone index each, but a single
             // index is stored.
             const uint32_t weights[2] = {31, 31}, bones[1] = {1};
             r.m_Weights.Pack(weights, 2);
             r.m_BoneIndices.Pack(bones, 1);
         }},
    };
    Mesh* source = NewQuadMesh();
    for (const Case& c : cases)
    {
        CompressedMesh record;
        // The record is encoded afresh for every case, so the damage of one does not carry over
        // into the next.
        record.Encode(*source, kMeshCompressionBitSizes[2]);
        c.damage(record);
        // The target already holds a quad. Its 4 vertices and 6 indices must still be there after
        // the refusal, which an empty target could not show.
        Mesh* target = NewQuadMesh();
        LogCapture log;
        EXPECT_FALSE(record.Decode(*target)) << c.what;
        EXPECT_EQ(log.Count("Corrupt compressed mesh"), 1u) << c.what;
        EXPECT_EQ(target->GetVertexCount(), 4u) << c.what;
        EXPECT_EQ(target->GetIndexCount(), 6u) << c.what;
        DestroyMesh(target);
    }
    DestroyMesh(source);
}

// Every node of the generated tree, flags included, as the stored form gives it.
TEST_F(MeshStoredForm, TypeTreeIsTheStoredFormNodeByNode)
{
    Mesh* mesh = NewMesh("Tree");
    TypeTree tree;
    // The mesh has no content, which does not matter: the tree describes the types of the fields
    // and not the data in them.
    GenerateObjectTypeTree(*mesh, tree);
    // Each line gives name, type, byte size and flags, indented by depth, with the version where
    // one is printed. A size of -1 marks a node whose length varies, which passes up to whatever
    // contains it. Fixed sizes are sums without padding, such as 4 + 4 + 1 + 1 = 10 for
    // MeshBlendShape. The packed vectors come with or without m_Range and m_Start, the same split
    // that DescribeMesh makes.
    const char* const expected =
        "Base:Mesh -1 flags=0x8000 v=8\n"
        "  m_Name:string -1 flags=0x8001\n"
        "    Array:Array -1 flags=0x4001 array\n"
        "      size:int 4 flags=0x1\n"
        "      data:char 1 flags=0x1\n"
        "  m_SubMeshes:vector -1 flags=0x4001\n"
        "    Array:Array -1 flags=0x1 array\n"
        "      size:int 4 flags=0x1\n"
        "      data:SubMesh 44 flags=0x1 v=2\n"
        "        firstByte:unsigned int 4 flags=0x1\n"
        "        indexCount:unsigned int 4 flags=0x1\n"
        "        topology:int 4 flags=0x1\n"
        "        firstVertex:unsigned int 4 flags=0x1\n"
        "        vertexCount:unsigned int 4 flags=0x1\n"
        "        localAABB:AABB 24 flags=0x1\n"
        "          m_Center:Vector3f 12 flags=0x1\n"
        "            x:float 4 flags=0x1\n"
        "            y:float 4 flags=0x1\n"
        "            z:float 4 flags=0x1\n"
        "          m_Extent:Vector3f 12 flags=0x1\n"
        "            x:float 4 flags=0x1\n"
        "            y:float 4 flags=0x1\n"
        "            z:float 4 flags=0x1\n"
        "  m_Shapes:BlendShapeData -1 flags=0x8001\n"
        "    vertices:vector -1 flags=0x4001\n"
        "      Array:Array -1 flags=0x1 array\n"
        "        size:int 4 flags=0x1\n"
        "        data:BlendShapeVertex 40 flags=0x1\n"
        "          vertex:Vector3f 12 flags=0x1\n"
        "            x:float 4 flags=0x1\n"
        "            y:float 4 flags=0x1\n"
        "            z:float 4 flags=0x1\n"
        "          normal:Vector3f 12 flags=0x1\n"
        "            x:float 4 flags=0x1\n"
        "            y:float 4 flags=0x1\n"
        "            z:float 4 flags=0x1\n"
        "          tangent:Vector3f 12 flags=0x1\n"
        "            x:float 4 flags=0x1\n"
        "            y:float 4 flags=0x1\n"
        "            z:float 4 flags=0x1\n"
        "          index:unsigned int 4 flags=0x1\n"
        "    shapes:vector -1 flags=0xC001\n"
        "      Array:Array -1 flags=0x8001 array\n"
        "        size:int 4 flags=0x1\n"
        "        data:MeshBlendShape 10 flags=0x8001\n"
        "          firstVertex:unsigned int 4 flags=0x1\n"
        "          vertexCount:unsigned int 4 flags=0x1\n"
        "          hasNormals:bool 1 flags=0x1\n"
        "          hasTangents:bool 1 flags=0x4001\n"
        "    channels:vector -1 flags=0xC001\n"
        "      Array:Array -1 flags=0x8001 array\n"
        "        size:int 4 flags=0x1\n"
        "        data:MeshBlendShapeChannel -1 flags=0x8001\n"
        "          name:string -1 flags=0x8001\n"
        "            Array:Array -1 flags=0x4001 array\n"
        "              size:int 4 flags=0x1\n"
        "              data:char 1 flags=0x1\n"
        "          nameHash:unsigned int 4 flags=0x1\n"
        "          frameIndex:int 4 flags=0x1\n"
        "          frameCount:int 4 flags=0x1\n"
        "    fullWeights:vector -1 flags=0x4001\n"
        "      Array:Array -1 flags=0x1 array\n"
        "        size:int 4 flags=0x1\n"
        "        data:float 4 flags=0x1\n"
        "  m_BindPose:vector -1 flags=0x4001\n"
        "    Array:Array -1 flags=0x1 array\n"
        "      size:int 4 flags=0x1\n"
        "      data:Matrix4x4f 64 flags=0x1\n"
        "        e00:float 4 flags=0x1\n"
        "        e01:float 4 flags=0x1\n"
        "        e02:float 4 flags=0x1\n"
        "        e03:float 4 flags=0x1\n"
        "        e10:float 4 flags=0x1\n"
        "        e11:float 4 flags=0x1\n"
        "        e12:float 4 flags=0x1\n"
        "        e13:float 4 flags=0x1\n"
        "        e20:float 4 flags=0x1\n"
        "        e21:float 4 flags=0x1\n"
        "        e22:float 4 flags=0x1\n"
        "        e23:float 4 flags=0x1\n"
        "        e30:float 4 flags=0x1\n"
        "        e31:float 4 flags=0x1\n"
        "        e32:float 4 flags=0x1\n"
        "        e33:float 4 flags=0x1\n"
        "  m_BoneNameHashes:vector -1 flags=0x4001\n"
        "    Array:Array -1 flags=0x1 array\n"
        "      size:int 4 flags=0x1\n"
        "      data:unsigned int 4 flags=0x1\n"
        "  m_RootBoneNameHash:unsigned int 4 flags=0x1\n"
        "  m_MeshCompression:UInt8 1 flags=0x1\n"
        "  m_IsReadable:bool 1 flags=0x1\n"
        "  m_KeepVertices:bool 1 flags=0x1\n"
        "  m_KeepIndices:bool 1 flags=0x4001\n"
        "  m_IndexBuffer:vector -1 flags=0x4001\n"
        "    Array:Array -1 flags=0x1 array\n"
        "      size:int 4 flags=0x1\n"
        "      data:UInt8 1 flags=0x1\n"
        "  m_Skin:vector -1 flags=0x4001\n"
        "    Array:Array -1 flags=0x1 array\n"
        "      size:int 4 flags=0x1\n"
        "      data:BoneWeights4 32 flags=0x1\n"
        "        weight[0]:float 4 flags=0x1\n"
        "        weight[1]:float 4 flags=0x1\n"
        "        weight[2]:float 4 flags=0x1\n"
        "        weight[3]:float 4 flags=0x1\n"
        "        boneIndex[0]:int 4 flags=0x1\n"
        "        boneIndex[1]:int 4 flags=0x1\n"
        "        boneIndex[2]:int 4 flags=0x1\n"
        "        boneIndex[3]:int 4 flags=0x1\n"
        "  m_VertexData:VertexData -1 flags=0xC001\n"
        "    m_CurrentChannels:int 4 flags=0x1\n"
        "    m_VertexCount:unsigned int 4 flags=0x1\n"
        "    m_Channels:vector -1 flags=0x8001\n"
        "      Array:Array -1 flags=0x4001 array\n"
        "        size:int 4 flags=0x1\n"
        "        data:ChannelInfo 4 flags=0x1\n"
        "          stream:UInt8 1 flags=0x1\n"
        "          offset:UInt8 1 flags=0x1\n"
        "          format:UInt8 1 flags=0x1\n"
        "          dimension:UInt8 1 flags=0x1\n"
        "    m_DataSize:TypelessData -1 flags=0x4001 array\n"
        "      size:int 4 flags=0x1\n"
        "      data:UInt8 1 flags=0x1\n"
        "  m_CompressedMesh:CompressedMesh -1 flags=0x8001\n"
        "    m_Vertices:PackedBitVector -1 flags=0x8001\n"
        "      m_NumItems:unsigned int 4 flags=0x1\n"
        "      m_Range:float 4 flags=0x1\n"
        "      m_Start:float 4 flags=0x1\n"
        "      m_Data:vector -1 flags=0x4001\n"
        "        Array:Array -1 flags=0x1 array\n"
        "          size:int 4 flags=0x1\n"
        "          data:UInt8 1 flags=0x1\n"
        "      m_BitSize:UInt8 1 flags=0x4001\n"
        "    m_UV:PackedBitVector -1 flags=0x8001\n"
        "      m_NumItems:unsigned int 4 flags=0x1\n"
        "      m_Range:float 4 flags=0x1\n"
        "      m_Start:float 4 flags=0x1\n"
        "      m_Data:vector -1 flags=0x4001\n"
        "        Array:Array -1 flags=0x1 array\n"
        "          size:int 4 flags=0x1\n"
        "          data:UInt8 1 flags=0x1\n"
        "      m_BitSize:UInt8 1 flags=0x4001\n"
        "    m_Normals:PackedBitVector -1 flags=0x8001\n"
        "      m_NumItems:unsigned int 4 flags=0x1\n"
        "      m_Range:float 4 flags=0x1\n"
        "      m_Start:float 4 flags=0x1\n"
        "      m_Data:vector -1 flags=0x4001\n"
        "        Array:Array -1 flags=0x1 array\n"
        "          size:int 4 flags=0x1\n"
        "          data:UInt8 1 flags=0x1\n"
        "      m_BitSize:UInt8 1 flags=0x4001\n"
        "    m_Tangents:PackedBitVector -1 flags=0x8001\n"
        "      m_NumItems:unsigned int 4 flags=0x1\n"
        "      m_Range:float 4 flags=0x1\n"
        "      m_Start:float 4 flags=0x1\n"
        "      m_Data:vector -1 flags=0x4001\n"
        "        Array:Array -1 flags=0x1 array\n"
        "          size:int 4 flags=0x1\n"
        "          data:UInt8 1 flags=0x1\n"
        "      m_BitSize:UInt8 1 flags=0x4001\n"
        "    m_Weights:PackedBitVector -1 flags=0x8001\n"
        "      m_NumItems:unsigned int 4 flags=0x1\n"
        "      m_Data:vector -1 flags=0x4001\n"
        "        Array:Array -1 flags=0x1 array\n"
        "          size:int 4 flags=0x1\n"
        "          data:UInt8 1 flags=0x1\n"
        "      m_BitSize:UInt8 1 flags=0x4001\n"
        "    m_NormalSigns:PackedBitVector -1 flags=0x8001\n"
        "      m_NumItems:unsigned int 4 flags=0x1\n"
        "      m_Data:vector -1 flags=0x4001\n"
        "        Array:Array -1 flags=0x1 array\n"
        "          size:int 4 flags=0x1\n"
        "          data:UInt8 1 flags=0x1\n"
        "      m_BitSize:UInt8 1 flags=0x4001\n"
        "    m_TangentSigns:PackedBitVector -1 flags=0x8001\n"
        "      m_NumItems:unsigned int 4 flags=0x1\n"
        "      m_Data:vector -1 flags=0x4001\n"
        "        Array:Array -1 flags=0x1 array\n"
        "          size:int 4 flags=0x1\n"
        "          data:UInt8 1 flags=0x1\n"
        "      m_BitSize:UInt8 1 flags=0x4001\n"
        "    m_FloatColors:PackedBitVector -1 flags=0x8001\n"
        "      m_NumItems:unsigned int 4 flags=0x1\n"
        "      m_Range:float 4 flags=0x1\n"
        "      m_Start:float 4 flags=0x1\n"
        "      m_Data:vector -1 flags=0x4001\n"
        "        Array:Array -1 flags=0x1 array\n"
        "          size:int 4 flags=0x1\n"
        "          data:UInt8 1 flags=0x1\n"
        "      m_BitSize:UInt8 1 flags=0x4001\n"
        "    m_BoneIndices:PackedBitVector -1 flags=0x8001\n"
        "      m_NumItems:unsigned int 4 flags=0x1\n"
        "      m_Data:vector -1 flags=0x4001\n"
        "        Array:Array -1 flags=0x1 array\n"
        "          size:int 4 flags=0x1\n"
        "          data:UInt8 1 flags=0x1\n"
        "      m_BitSize:UInt8 1 flags=0x4001\n"
        "    m_Triangles:PackedBitVector -1 flags=0x8001\n"
        "      m_NumItems:unsigned int 4 flags=0x1\n"
        "      m_Data:vector -1 flags=0x4001\n"
        "        Array:Array -1 flags=0x1 array\n"
        "          size:int 4 flags=0x1\n"
        "          data:UInt8 1 flags=0x1\n"
        "      m_BitSize:UInt8 1 flags=0x4001\n"
        "    m_UVInfo:unsigned int 4 flags=0x1\n"
        "  m_LocalAABB:AABB 24 flags=0x1\n"
        "    m_Center:Vector3f 12 flags=0x1\n"
        "      x:float 4 flags=0x1\n"
        "      y:float 4 flags=0x1\n"
        "      z:float 4 flags=0x1\n"
        "    m_Extent:Vector3f 12 flags=0x1\n"
        "      x:float 4 flags=0x1\n"
        "      y:float 4 flags=0x1\n"
        "      z:float 4 flags=0x1\n"
        "  m_MeshUsageFlags:int 4 flags=0x1\n"
        "  m_BakedConvexCollisionMesh:vector -1 flags=0x4001\n"
        "    Array:Array -1 flags=0x1 array\n"
        "      size:int 4 flags=0x1\n"
        "      data:UInt8 1 flags=0x1\n"
        "  m_BakedTriangleCollisionMesh:vector -1 flags=0x4001\n"
        "    Array:Array -1 flags=0x1 array\n"
        "      size:int 4 flags=0x1\n"
        "      data:UInt8 1 flags=0x1\n";
    // The whole tree is compared as one text, so a changed name, type, size, flag or order of
    // fields fails here. An intended change to the layout needs this list and DescribeMesh updated
    // together.
    EXPECT_EQ(storedlayout::DescribeTree(tree), expected);
    DestroyMesh(mesh);
}
